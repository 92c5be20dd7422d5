// Hard-float programs run under the real mipsim: their output must match the
// output recorded from an independent emulator, and enabled exceptions must
// stop the run with the floating-point signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct run_result {
  std::string out, err;
  int status = -1;  // exit status, or 128 + signal if mipsim itself died
};

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

run_result run(const std::string &name) {
  std::string prog = std::string(MIPS_PROGRAM_DIR) + "/" + name;
  std::string base = std::string(TEST_BINARY_DIR) + "/mips_fp_" + name;
  std::string out = base + ".stdout", err = base + ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fi = open("/dev/null", O_RDONLY);
    if (fo < 0 || fe < 0 || fi < 0) _exit(126);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    alarm(60);  // a runaway program must not hang the test
    execl(MIPSIM_BIN, "mipsim", prog.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run_result r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = slurp(out);
  r.err = slurp(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

class Recorded : public ::testing::TestWithParam<const char *> {};

TEST_P(Recorded, MatchesReferenceEmulator) {
  std::string name = GetParam();
  run_result r = run(name);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, slurp(std::string(FP_EXPECTED_DIR) + "/" + name + ".out")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, Recorded,
                         ::testing::Values("fp_arith", "fp_arith_eb", "fp_convert", "fp_convert_eb"));

class Stops : public ::testing::TestWithParam<const char *> {};

TEST_P(Stops, EnabledExceptionStopsWithTheFloatingPointSignal) {
  run_result r = run(GetParam());
  EXPECT_EQ(r.status, SIGFPE);
  EXPECT_EQ(r.out, "before\n");
  EXPECT_NE(r.err.find("program stopped with signal 8.\n"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, Stops, ::testing::Values("fp_stop_1", "fp_stop_2", "fp_stop_3"));

}  // namespace
