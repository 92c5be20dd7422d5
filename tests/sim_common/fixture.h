// Shared set-up of the framework tests: a host callback table that captures
// the console and error output, and descriptors opened through the test
// target with a given command line.
#ifndef TESTS_SIM_COMMON_FIXTURE_H
#define TESTS_SIM_COMMON_FIXTURE_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/host_capture.h"
#include "test-target.h"

namespace fixture {

inline std::string &out = host_capture::out();  // console output
inline std::string &err = host_capture::err();  // error output

// The default table with its printing captured.
inline host_callback *capturing_callback() {
  static host_callback cb;
  host_capture::capture(cb);
  return &cb;
}

class Sim : public ::testing::Test {
 protected:
  void SetUp() override {
    out.clear();
    err.clear();
    sim_config_reset();
    sim_io_poll_quit_reset();
    test_target::reset();
  }

  void TearDown() override {
    for (SIM_DESC sd : opened_)
      if (STATE_MODULES(sd) != nullptr)
        sim_close(sd, 0);
  }

  // Opens through the test target; word 0 is the program's own name.
  SIM_DESC open(std::vector<std::string> words, SIM_OPEN_KIND kind = SIM_OPEN_STANDALONE) {
    std::vector<char *> &argv = argvs_.emplace_back();
    for (const std::string &w : words)
      argv.push_back(strings_.emplace_back(w).data());
    argv.push_back(nullptr);
    SIM_DESC sd = sim_open(kind, capturing_callback(), nullptr, argv.data());
    if (sd)
      opened_.push_back(sd);
    return sd;
  }

 private:
  std::deque<std::string> strings_;
  std::deque<std::vector<char *>> argvs_;
  std::vector<SIM_DESC> opened_;
};

}  // namespace fixture

#endif
