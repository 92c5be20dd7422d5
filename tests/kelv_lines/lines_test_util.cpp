#include "lines_test_util.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

std::string run_command(const std::string &command, const std::string &input) {
  std::string cmd = command;
  std::string in_path;
  if (!input.empty()) {
    char tmpl[] = "/tmp/kelv_lines_inXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    in_path = tmpl;
    std::ofstream(in_path) << input;
    cmd += " < " + in_path;
  }
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("popen " + cmd);
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  if (!in_path.empty()) unlink(in_path.c_str());
  return out;
}

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

LineAnswer nearest_line(kelv *abfd, asection *sec, asymbol **syms, kelv_vma offset) {
  const char *file = nullptr, *func = nullptr;
  unsigned line = 0;
  LineAnswer a;
  a.found = kelv_find_nearest_line(abfd, sec, syms, offset, &file, &func, &line);
  if (file != nullptr) a.file = file;
  if (func != nullptr) a.function = func;
  a.line = line;
  return a;
}
