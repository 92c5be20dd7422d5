// Runs the real mipsim on a test program in a fresh temporary directory
// (the profile report writes gmon.out and the cache trace trace.din to the
// working directory) and collects what it left behind.
#ifndef TESTS_SIM_TRACE_RUN_H
#define TESTS_SIM_TRACE_RUN_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct run_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal if mipsim itself died
  std::map<std::string, std::string> files;  // requested files of the directory
};

inline std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

inline std::string program(const std::string &name) {
  return std::string(MIPS_PROGRAM_DIR) + "/" + name;
}

// Runs `mipsim args... program`; the files named in `keep` are read back
// from the working directory (absent ones are left out of `files`).
inline run_result run(const std::string &name, const std::vector<std::string> &args,
                      const std::vector<std::string> &keep = {}) {
  char tmpl[] = "/tmp/sim_trace.XXXXXX";
  const char *dir = mkdtemp(tmpl);
  std::string d = dir ? dir : "/tmp";
  std::string out = d + "/stdout.txt", err = d + "/stderr.txt";
  std::string prog = program(name);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(d.c_str()) != 0) _exit(126);
    int fi = open("/dev/null", O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fi < 0 || fo < 0 || fe < 0) _exit(126);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    alarm(60);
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
  r.out = slurp(out);
  r.err = slurp(err);
  for (const auto &k : keep)
    if (exists(d + "/" + k)) r.files[k] = slurp(d + "/" + k);
  std::string cmd = "rm -rf '" + d + "'";
  if (std::system(cmd.c_str()) != 0) r.status = -2;
  return r;
}

inline bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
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
