// A simulator opened on the framework's test target, with its console and
// error output captured and fatal errors turned into a C++ exception.
#ifndef TESTS_SIM_MEMORY_SIM_FIXTURE_H
#define TESTS_SIM_MEMORY_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/host_capture.h"
#include "test-target.h"

namespace sim_memory_test {

// Thrown by the callback's error entry: the fatal message is already in err.
struct fatal_error {};

[[noreturn]] inline void throw_fatal(host_callback *, const char *, ...) { throw fatal_error{}; }

class SimTest : public ::testing::Test {
 protected:
  host_callback cb{};
  SIM_DESC sd = nullptr;

  void SetUp() override {
    test_target::reset();
    sim_config_reset();
    host_capture::out().clear();
    host_capture::err().clear();
    host_capture::capture(cb);
    cb.error = throw_fatal;
  }

  void TearDown() override {
    if (sd)
      sim_close(sd, 0);
    sim_config_reset();
  }

  // Opens with the given options (debugger open: no program name).
  void open(std::vector<std::string> options = {}, bool keep_memory = false) {
    std::vector<char *> argv;
    std::string name = "memtest";
    argv.push_back(name.data());
    for (std::string &o : options)
      argv.push_back(o.data());
    argv.push_back(nullptr);
    sd = sim_open(SIM_OPEN_DEBUG, &cb, nullptr, argv.data());
    ASSERT_NE(sd, nullptr) << host_capture::err();
    // Start from no memory: the test target attaches a default region.
    if (!keep_memory)
      command("memory-delete all");
  }

  // A run-time command; its messages land in out/err.
  void command(const std::string &cmd) { sim_do_command(sd, cmd.c_str()); }

  sim_cpu *cpu() { return STATE_CPU(sd, 0); }
  std::string &out() { return host_capture::out(); }
  std::string &err() { return host_capture::err(); }

  // Runs `body` inside a run and returns the stop (reason, host signal).
  template <class F>
  std::pair<enum sim_stop, int> run(F body) {
    test_target::state().engine = [body](SIM_DESC s, const test_target::engine_entry &) {
      body(s);
    };
    sim_resume(sd, 0, 0);
    enum sim_stop reason;
    int sig;
    sim_stop_reason(sd, &reason, &sig);
    return {reason, sig};
  }
};

}  // namespace sim_memory_test

#endif
