// Running a shell command (the LLVM tools the kelv tests compare with) and
// splitting what it printed into lines.
#ifndef TESTS_COMMON_COMMAND_OUTPUT_H
#define TESTS_COMMON_COMMAND_OUTPUT_H

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// The standard output of `command` run by the shell; empty when it could not
// be started.
inline std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

#endif
