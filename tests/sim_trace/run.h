// Runs the real mipsim on a test program in a fresh temporary directory
// (the profile report writes gmon.out and the cache trace trace.din to the
// working directory) and collects what it left behind.
#ifndef TESTS_SIM_TRACE_RUN_H
#define TESTS_SIM_TRACE_RUN_H

#include "../common/run_mipsim.h"

#include <sstream>
#include <string>
#include <vector>

// Runs `mipsim args... program`; the files named in `keep` are read back
// from the working directory (absent ones are left out of `files`).
inline run_result run(const std::string &name, const std::vector<std::string> &args,
                      const std::vector<std::string> &keep = {}) {
  return run_mipsim("sim_trace", program(name), args, std::nullopt, keep);
}

// The lines of `text` that start with `prefix`.
inline std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  return lines;
}

#endif
