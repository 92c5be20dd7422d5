// The warnings a debugger client gets when it resumes after a stop: the
// processor keeps the signal of the exception it suspended, and each resume
// either delivers it, drops it, or meets a signal that matches nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "kelv.h"
#include "common/programs.h"
#include "common/sim_client.h"

using namespace sim_client;

namespace {

enum { PC = 37 };

struct resume_case {
  const char *what;
  int step;
  int sig;                  // signal handed to the resume
  const char *messages;     // everything the resume printed
  enum sim_stop reason;
  int sigrc;
};

TEST(ExceptionProtocol, ResumeWarnings) {
  std::string path = program_path("trace_small");
  kelv *abfd = kelv_openr(path.c_str(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kelv_check_format(abfd, kelv_object));
  SIM_DESC sd = open_debug({}, true, abfd);
  ASSERT_NE(sd, nullptr) << captured();
  ASSERT_EQ(sim_load(sd, path.c_str(), nullptr, 0), SIM_RC_OK) << captured();
  ASSERT_EQ(sim_create_inferior(sd, abfd, nullptr, nullptr), SIM_RC_OK);
  ASSERT_TRUE(write_word(sd, 0x80001000, 0x0000000E));  // reserved instruction
  ASSERT_TRUE(write_word(sd, 0x80001010, 0x0000000D));  // break 0
  store_reg(sd, PC, 0x80001000);

  const char *ri = "ReservedInstruction at PC = 0x80001000\n";
  const resume_case cases[] = {
      {"a signal with nothing suspended", 0, SIGINT,
       "Warning, ignoring spontanous exception signal (2)\n", sim_stopped, SIGILL},
      {"no signal: the suspended one is dropped", 0, 0,
       "Warning, resuming but ignoring pending exception signal (4)\n", sim_stopped, SIGILL},
      {"another signal than the suspended one", 0, SIGBUS,
       "Warning, resuming with mismatched exception signal (4 vs 7)\n", sim_stopped, SIGILL},
      {"the suspended signal is delivered quietly", 0, SIGILL, "", sim_stopped, SIGILL},
  };
  for (const resume_case &c : cases) {
    captured().clear();
    sim_resume(sd, c.step, c.sig);
    enum sim_stop reason;
    int sigrc;
    sim_stop_reason(sd, &reason, &sigrc);
    EXPECT_EQ(captured(), std::string(c.messages) + ri) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(sigrc, c.sigrc) << c.what;
    EXPECT_EQ(fetch_reg(sd, PC), 0x80001000u) << c.what;
  }

  // A breakpoint suspends SIGTRAP, which a plain resume drops without a
  // warning; a single step suspends nothing.
  store_reg(sd, PC, 0x80001010);
  const resume_case traps[] = {
      {"breakpoint after the reserved instruction", 0, 0,
       "Warning, resuming but ignoring pending exception signal (4)\n", sim_stopped, SIGTRAP},
      {"breakpoint again, no signal", 0, 0, "", sim_stopped, SIGTRAP},
      // Delivered, it continues at the exception vector, where the default
      // firmware's halt sequence ends the program with status 47.
      {"breakpoint delivered", 0, SIGTRAP, "", sim_exited, 47},
  };
  for (const resume_case &c : traps) {
    captured().clear();
    sim_resume(sd, c.step, c.sig);
    enum sim_stop reason;
    int sigrc;
    sim_stop_reason(sd, &reason, &sigrc);
    EXPECT_EQ(captured(), c.messages) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(sigrc, c.sigrc) << c.what;
  }
  store_reg(sd, PC, 0x80001020);  // zero words: no-operations
  const resume_case steps[] = {
      {"step after a breakpoint", 1, 0, "", sim_stopped, SIGTRAP},
      {"a signal after a step matches nothing", 1, SIGILL,
       "Warning, ignoring spontanous exception signal (4)\n", sim_stopped, SIGTRAP},
  };
  for (const resume_case &c : steps) {
    captured().clear();
    sim_resume(sd, c.step, c.sig);
    enum sim_stop reason;
    int sigrc;
    sim_stop_reason(sd, &reason, &sigrc);
    EXPECT_EQ(captured(), c.messages) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(sigrc, c.sigrc) << c.what;
  }
  kelv_close(abfd);
  close_sim(sd);
}

}  // namespace
