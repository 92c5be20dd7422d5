// The stand-alone driver, run as a process on the test target: usage, help,
// option errors and the exit-status table.
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/programs.h"

extern char **environ;

namespace {

struct result {
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;   // the signal that ended the process
  std::string out;
  std::string err;
};

// Runs the driver (under the name PROGRAM_NAME when given). With
// INTERRUPT_WHEN set, it is sent a SIGINT as soon as that file exists.
result run(std::vector<std::string> args, const char *program_name = TEST_DRIVER,
           const std::string &interrupt_when = "") {
  // Tests may run in parallel processes: names of this process's own.
  const std::string base = testing::TempDir() + "driver_" + std::to_string(getpid());
  std::string out_file = base + ".out";
  std::string err_file = base + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), program_name);
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  result r;
  if (posix_spawn(&pid, program_name, &actions, nullptr, argv.data(), environ) != 0)
    return r;
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  bool reaped = false;
  if (!interrupt_when.empty()) {
    struct stat st;
    for (int i = 0; i < 2000 && stat(interrupt_when.c_str(), &st) != 0; i++) {
      if (waitpid(pid, &wstatus, WNOHANG) == pid) {
        reaped = true;  // ended before it began to spin
        break;
      }
      usleep(10000);
    }
    if (!reaped)
      kill(pid, SIGINT);
    unlink(interrupt_when.c_str());
  }
  if (!reaped)
    waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus))
    r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus))
    r.signal = WTERMSIG(wstatus);
  r.out = read_text(out_file);
  r.err = read_text(err_file);
  unlink(out_file.c_str());
  unlink(err_file.c_str());
  return r;
}

const std::string program = program_path("fixture_el");

TEST(Driver, NoProgramWordPrintsUsage) {
  result r = run({"-v"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Usage: mipsim_testdriver [options] program [program args]\n"
            "Run `mipsim_testdriver --help' for full list of options.\n");
}

TEST(Driver, HelpListsTheOptionsAndExitsZero) {
  result r = run({"--help", "ignored-program"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: mipsim_testdriver [options] program [program args]\nOptions:\n", 0), 0u);
  EXPECT_NE(r.out.find("  -v, --verbose               Verbose output\n"), std::string::npos);
  EXPECT_NE(r.out.find("                Note: Very few simulators support this.\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(Driver, OptionErrorsFailTheOpen) {
  struct row {
    std::vector<std::string> args;
    std::string diagnostic;
  };
  // The scanner names the program by its first word, as given.
  const std::string self = TEST_DRIVER;
  const row rows[] = {
      {{"--bogus", "prog"}, self + ": unrecognized option '--bogus'\n"},
      {{"--endian"}, self + ": option '--endian' requires an argument\n"},
      {{"--endian=middle", "prog"}, "Invalid endian specification `middle'\n"},
  };
  for (const row &rw : rows) {
    result r = run(rw.args);
    EXPECT_EQ(r.status, 1) << rw.args[0];
    EXPECT_EQ(r.err, rw.diagnostic);
  }
}

TEST(Driver, ArchitectureInfoListsTheMipsMachines) {
  result r = run({"--architecture-info"});
  EXPECT_EQ(r.out.rfind("Possible architectures:", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" mips"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.status, 1);  // then no program word
}

TEST(Driver, BadDescriptorMagicAborts) {
  result r = run({"--test-bad-magic"});  // checked before the program word
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_EQ(r.err, "Internal error - bad magic number in simulator struct\n");
}

TEST(Driver, UnopenableProgram) {
  result r = run({"--target=srec", "/nonexistent/prog"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("mipsim_testdriver: can't open \"/nonexistent/prog\": ", 0), 0u) << r.err;
}

TEST(DriverRun, ExitStatusTable) {
  struct row {
    const char *option;
    int status;
    const char *message;
  };
  const row rows[] = {
      {"--test-exit=3", 3, ""},
      {"--test-exit=0", 0, ""},
      {"--test-exit=258", 2, ""},  // the host keeps the low eight bits
      {"--test-stop=66", 5, "program stopped with signal 5.\n"},
      {"--test-stop=70", 2, "program stopped with signal 2.\n"},
      {"--test-stop=64", 0, ""},
      {"--test-signalled=72", 6, "program stopped with signal 6.\n"},
      {"--test-reason=7:4", 4, "program in undefined state (7:4)\n"},
  };
  for (const row &rw : rows) {
    result r = run({rw.option, program, "arg"});
    EXPECT_EQ(r.status, rw.status) << rw.option;
    EXPECT_EQ(r.err, rw.message) << rw.option;
  }
}

TEST(DriverRun, VerbosePrintsTheProgramLine) {
  result r = run({"-v", program});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("mipsim_testdriver " + program + "\n"), std::string::npos) << r.out;
}

TEST(DriverRun, InterruptStopsTheRunWithSigint) {
  const std::string ready = testing::TempDir() + "spin_" + std::to_string(getpid());
  result r = run({"--test-spin=" + ready, program}, TEST_DRIVER, ready);
  EXPECT_EQ(r.status, SIGINT);
  EXPECT_EQ(r.err, "program stopped with signal 2.\n");
}

TEST(DriverRun, StepModeRunsOneInstruction) {
  // A program name that ends in "step" (and is longer than that) steps.
  const std::string dir = testing::TempDir() + "driver_" + std::to_string(getpid()) + "/";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string stepper = dir + "drvstep";
  unlink(stepper.c_str());
  ASSERT_EQ(symlink(TEST_DRIVER, stepper.c_str()), 0);
  result r = run({"--test-spin", program}, stepper.c_str());
  EXPECT_EQ(r.status, SIGTRAP);
  EXPECT_EQ(r.err, "program stopped with signal 5.\n");
  unlink(stepper.c_str());

  std::string plain = dir + "step";
  unlink(plain.c_str());
  ASSERT_EQ(symlink(TEST_DRIVER, plain.c_str()), 0);
  // Exactly "step" runs normally, until the interrupt.
  const std::string ready = dir + "ready";
  r = run({"--test-spin=" + ready, program}, plain.c_str(), ready);
  EXPECT_EQ(r.status, SIGINT);
  unlink(plain.c_str());
  rmdir(dir.c_str());
}

}  // namespace
