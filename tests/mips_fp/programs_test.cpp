// Hard-float programs run under the real mipsim: their output must match the
// output recorded from an independent emulator, and enabled exceptions must
// stop the run with the floating-point signal.
#include <gtest/gtest.h>

#include "common/run_mipsim.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

class Recorded : public ::testing::TestWithParam<const char *> {};

// Under the fast engine (the default) and the per-instruction engine.
TEST_P(Recorded, MatchesReferenceEmulator) {
  std::string name = GetParam();
  for (bool step : {false, true}) {
    if (step)
      setenv("MIPSIM_STEP_ENGINE", "1", 1);
    run_result r = run(name);
    unsetenv("MIPSIM_STEP_ENGINE");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_text(std::string(FP_EXPECTED_DIR) + "/" + name + ".out"))
        << (step ? "step engine " : "fast engine ") << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Recorded,
                         ::testing::Values("fp_arith", "fp_arith_eb", "fp_convert", "fp_convert_eb",
                                           "fp_to_word", "fp_to_word_eb"));

class Stops : public ::testing::TestWithParam<const char *> {};

TEST_P(Stops, EnabledExceptionStopsWithTheFloatingPointSignal) {
  run_result r = run(GetParam());
  EXPECT_EQ(r.status, SIGFPE);
  EXPECT_EQ(r.out, "before\n");
  EXPECT_NE(r.err.find("program stopped with signal 8.\n"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, Stops, ::testing::Values("fp_stop_1", "fp_stop_2", "fp_stop_3"));

}  // namespace
