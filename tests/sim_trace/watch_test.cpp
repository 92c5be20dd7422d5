// Watchpoints: cycle counts and program-counter ranges that stop the run,
// the listing and the delete errors. A stop by a breakpoint action is an
// interrupt stop (exit status 2); the instruction profile tells how many
// instructions ran before it.
#include <gtest/gtest.h>

#include "common/command.h"
#include "common/run_mipsim.h"

namespace {

constexpr int interrupted = 2;

unsigned long insns_run(const run_result &r) {
  size_t at = r.out.find("  Total: ");
  if (at == std::string::npos) return 0;
  std::string digits;
  for (size_t i = at + 9; i < r.out.size() && (isdigit(r.out[i]) || r.out[i] == ','); i++)
    if (r.out[i] != ',') digits += r.out[i];
  return digits.empty() ? 0 : std::stoul(digits);
}

run_result run_counted(const std::string &name, const std::vector<std::string> &watch) {
  std::vector<std::string> args = {"--profile-insn", "--verbose"};
  args.insert(args.end(), watch.begin(), watch.end());
  return run(name, args);
}

TEST(CyclesWatchpoint, StopsAfterExactlyNInstructions) {
  // The loop program: four set-up instructions, then addiu, nop, bne and
  // its delay slot, round and round.
  for (unsigned long n : {1ul, 4ul, 5ul, 6ul, 9ul, 1000ul, 123457ul}) {
    run_result r = run_counted("trace_hotloop", {"--watch-cycles-breakpoint=" + std::to_string(n)});
    EXPECT_EQ(r.status, interrupted) << n << "\n" << r.err;
    EXPECT_EQ(insns_run(r), n) << r.out;
  }
  // Events never run between a branch and its delay slot: a count that
  // ends on the branch stops after the slot.
  EXPECT_EQ(insns_run(run_counted("trace_hotloop", {"--watch-cycles-breakpoint=7"})), 8u);
  // A count beyond the program's end changes nothing.
  EXPECT_EQ(run("trace_hotloop", {"--watch-cycles-breakpoint=10000000"}).status, 0);
  // So does one beyond the 32-bit event countdown, armed before any other
  // event is queued.
  EXPECT_EQ(run("trace_hotloop", {"--watch-cycles-breakpoint=3000000000"}).status, 0);
}

// The loop program runs 200 million instructions, far longer than one
// millisecond of run time even at the fast engine's rate.
TEST(ClockWatchpoint, StopsAfterTheRunTime) {
  run_result r = run_counted("trace_hotloop_longest", {"--watch-clock-breakpoint=1"});
  EXPECT_EQ(r.status, interrupted) << r.err;
  EXPECT_GT(insns_run(r), 0u);
  EXPECT_LT(insns_run(r), 200000006u);
}

// PC watchpoints in the small program: its words run at entry + 0 to
// + 0x38, then a call to entry + 0x100 and back.
TEST(PcWatchpoint, AddressesRangesAndNegation) {
  run_result t = run("trace_small", {"--trace-insn"});
  size_t at = t.err.find(" 0x8002");
  ASSERT_NE(at, std::string::npos) << t.err;
  unsigned entry = static_cast<unsigned>(std::stoul(t.err.substr(at + 3, 8), nullptr, 16));
  auto addr = [entry](unsigned offset) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", entry + offset);
    return std::string(text);
  };
  struct pc_case {
    std::string arg;
    int status;
    unsigned long insns;  // run before the stop
  };
  for (const pc_case &c : {
           pc_case{addr(0x10), interrupted, 4},                     // stops before the word runs
           pc_case{addr(0x10) + "," + addr(0x40), interrupted, 4},  // first entry into the range
           pc_case{"!" + addr(0) + "," + addr(0xff), interrupted, 12},   // leaves it by the call
           pc_case{"!" + addr(0) + "," + addr(0x100), 0, 16},        // bounds are inclusive
           pc_case{addr(0x100), interrupted, 12},
           pc_case{addr(0x18), 0, 16},  // a skipped slot is never reached
       }) {
    run_result r = run_counted("trace_small", {"--watch-pc-breakpoint=" + c.arg});
    EXPECT_EQ(r.status, c.status) << c.arg << "\n" << r.err;
    EXPECT_EQ(insns_run(r), c.insns) << c.arg;
  }
}

TEST(WatchOptions, InfoListsInCreationOrder) {
  run_result r = run("trace_small", {"--watch-cycles-breakpoint=+100", "--watch-pc-int=!0x10,0x20",
                                     "--watch-clock-breakpoint=5000", "--watch-pc-breakpoint=077",
                                     "--watch-delete=0x2", "--watch-info"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Watchpoints:\n"
            "  1: watch cycles breakpoint +0x64\n"
            "  3: watch clock breakpoint 0x1388\n"
            "  4: watch pc breakpoint 0x3f\n");
}

TEST(WatchOptions, DeleteErrors) {
  struct delete_case {
    std::vector<std::string> args;
    int status;
    const char *message;
  };
  for (const delete_case &c : {
           delete_case{{"--watch-delete=5"}, 1, "Watchpoint 5 not found\n"},
           delete_case{{"--watch-cycles-breakpoint=3", "--watch-delete=2"}, 1, "Watchpoint 2 not found\n"},
           delete_case{{"--watch-delete=pc"}, 1, "No PC watchpoints found\n"},
           delete_case{{"--watch-delete=CLOCK"}, 1, "No CLOCK watchpoints found\n"},
           delete_case{{"--watch-delete=cycles"}, 1, "No CYCLES watchpoints found\n"},
           delete_case{{"--watch-delete=bogus"}, 1, "Unknown watchpoint type `bogus'\n"},
           delete_case{{"--watch-delete=all"}, 0, ""},
           // A deleted watchpoint no longer stops the run.
           delete_case{{"--watch-cycles-breakpoint=3", "--watch-delete=1"}, 0, ""},
           delete_case{{"--watch-cycles-breakpoint=3", "--watch-delete=Cycles"}, 0, ""},
       }) {
    run_result r = run("trace_small", c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.args.back() << "\n" << r.err;
  }
}

}  // namespace
