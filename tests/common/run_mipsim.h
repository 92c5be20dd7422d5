// Runs the real mipsim (MIPSIM_BIN) on a test program in a fresh temporary
// directory and collects what it printed, how it ended and the files it was
// asked to leave behind. Shared by the tests that drive the mipsim binary.
#ifndef TESTS_COMMON_RUN_MIPSIM_H
#define TESTS_COMMON_RUN_MIPSIM_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/programs.h"

struct run_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal if mipsim itself died
  std::map<std::string, std::string> files;  // requested files of the directory
};

// Runs `mipsim args... prog` in a fresh directory named after `tag` (the file
// services, the profile report and the cache trace write there), with
// `input` as standard input (/dev/null when absent). The files named in
// `keep` are read back from the directory; absent ones are left out.
inline run_result run_mipsim(const std::string &tag, const std::string &prog,
                             const std::vector<std::string> &args,
                             const std::optional<std::string> &input = std::nullopt,
                             const std::vector<std::string> &keep = {}) {
  TempDir dir(tag);
  const std::string &d = dir.path();
  std::string in = input ? d + "/stdin" : "/dev/null";
  std::string out = d + "/stdout", err = d + "/stderr";
  if (input) write_file(in, *input);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(d.c_str()) != 0) _exit(126);
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fi < 0 || fo < 0 || fe < 0) _exit(126);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    alarm(60);  // a runaway program must not hang the test
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("mipsim"));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(const_cast<char *>(prog.c_str()));
    argv.push_back(nullptr);
    execv(MIPSIM_BIN, argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run_result r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_text(out);
  r.err = read_text(err);
  for (const auto &k : keep)
    if (file_exists(d + "/" + k)) r.files[k] = read_text(d + "/" + k);
  return r;
}

// Runs the built test program `name` (see run_mipsim).
inline run_result run(const std::string &name, const std::vector<std::string> &args = {},
                      const std::vector<std::string> &keep = {}) {
  return run_mipsim(name, program_path(name), args, std::nullopt, keep);
}

inline bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

#endif
