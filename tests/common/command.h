// Running a shell command (the LLVM tools the tests compare with, or a
// program under test) and splitting what it printed into lines.
#ifndef TESTS_COMMON_COMMAND_H
#define TESTS_COMMON_COMMAND_H

#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

// The standard output of `command` run by the shell, with `input` (when not
// empty) as its standard input. Its exit status goes to `status` when given
// (128 + the signal when one ended it). Throws when it cannot be started.
inline std::string run_command(const std::string &command, const std::string &input = "",
                               int *status = nullptr) {
  std::string cmd = command;
  std::optional<TempFile> in;
  if (!input.empty()) {
    in.emplace(input);
    cmd += std::string(" < '") + in->path() + "'";
  }
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run " + cmd);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int w = pclose(p);
  if (status != nullptr) *status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
  return out;
}

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The lines of `text` that start with `prefix`.
inline std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
  std::vector<std::string> lines;
  for (std::string &l : lines_of(text))
    if (l.compare(0, prefix.size(), prefix) == 0) lines.push_back(std::move(l));
  return lines;
}

#endif
