// The fast engine against the per-instruction engine (forced with
// MIPSIM_STEP_ENGINE=1): the same programs, stopped every few thousand ticks,
// single-stepped after each stop and with memory regions added and removed
// at some stops, must show the same registers, simulated time and output at
// every stop and end alike; profiled, the fast engine's per-block counts
// against the plain loop's per-word counts, per form, and the PC histograms. Also self-modifying code,
// a stop requested from another thread, and random programs against qemu.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "fast-jit.h"
#include "itable.h"
#include "kelv.h"
#include "sim-engine.h"
#include "sim-events.h"
#include "sim-profile.h"
#include "common/command.h"
#include "common/programs.h"
#include "common/run_mipsim.h"
#include "common/sim_client.h"

using namespace sim_client;

namespace {

struct snapshot {
  std::vector<uint32_t> regs;
  std::vector<uint32_t> fgr;
  // The HI/LO histories that the distance rules read: times and addresses.
  std::vector<int64_t> hilo;
  int64_t time;
  std::string out;
  enum sim_stop reason;
  int sigrc;
  std::vector<uint32_t> counts;  // per-form profile counts (with --profile-insn)
  std::vector<uint32_t> pc_counts;  // the PC histogram and its overflow (--profile-pc)
  bool operator==(const snapshot &) const = default;
};

void halt_here(SIM_DESC sd, void *) {
  sim_engine_halt(sd, nullptr, nullptr, 0, sim_stopped, SIM_SIGTRAP);
}

class Engines : public ::testing::Test {
 protected:
  void open(const std::string &name, bool step_engine) {
    close();
    if (step_engine)
      setenv("MIPSIM_STEP_ENGINE", "1", 1);
    else
      unsetenv("MIPSIM_STEP_ENGINE");
    std::string path = program_path(name);
    abfd = kelv_openr(path.c_str(), nullptr);
    ASSERT_NE(abfd, nullptr) << path;
    ASSERT_TRUE(kelv_check_format(abfd, kelv_object));
    sd = open_debug(options, true, abfd);
    ASSERT_NE(sd, nullptr) << captured();
    ASSERT_EQ(sim_load(sd, path.c_str(), nullptr, 0), SIM_RC_OK) << captured();
    ASSERT_EQ(sim_create_inferior(sd, abfd, nullptr, nullptr), SIM_RC_OK);
    captured().clear();
  }
  void close() {
    if (sd) close_sim(sd);
    if (abfd) kelv_close(abfd);
    sd = nullptr;
    abfd = nullptr;
    unsetenv("MIPSIM_STEP_ENGINE");
  }
  void TearDown() override { close(); }

  snapshot resume(int step) {
    sim_resume(sd, step, 0);
    snapshot s;
    sim_stop_reason(sd, &s.reason, &s.sigrc);
    sim_cpu *cpu = STATE_CPU(sd, 0);
    s.regs.assign(cpu->registers, cpu->registers + NR_REGISTERS);
    s.fgr.assign(cpu->fgr, cpu->fgr + 32);
    for (const hilo_history *h : {&cpu->hi_history, &cpu->lo_history})
      s.hilo.insert(s.hilo.end(), {h->mt.timestamp, h->mt.cia, h->mf.clear_from, h->mf.cia});
    s.hilo.insert(s.hilo.end(), {cpu->hilo_op.timestamp, cpu->hilo_op.cia});
    s.time = sim_events_time(sd);
    s.out = captured();
    PROFILE_DATA &p = cpu->base.profile_data;
    if (p.insn_count_flush) p.insn_count_flush(cpu);
    if (p.insn_count) s.counts.assign(p.insn_count, p.insn_count + nr_itable_entries);
    if (p.profile_pc_count)
      s.pc_counts.assign(p.profile_pc_count,
                         p.profile_pc_count + p.profile_pc_allocated_buckets + 1);
    return s;
  }

  // The program's stops: every `period` ticks for the first `stops` stops,
  // each followed by two single steps, and a memory region added at every
  // third stop and removed at the next; then it runs to its end (or to a
  // fault).
  std::vector<snapshot> trace(const std::string &name, bool step_engine, int64_t period,
                              int stops) {
    open(name, step_engine);
    std::vector<snapshot> seen;
    if (!sd) return seen;
    for (int n = 0;; ++n) {
      if (n < stops) sim_events_schedule(sd, period, halt_here, nullptr);
      seen.push_back(resume(0));
      // Anything but one of the periodic stops ends the run (an exit, or a
      // fault the program makes on purpose).
      if (seen.back().reason != sim_stopped || seen.back().sigrc != SIGTRAP) break;
      if (n % 3 == 0) sim_do_command(sd, "memory region 0x40000000,0x2000");
      if (n % 3 == 1) sim_do_command(sd, "memory delete 0x40000000");
      for (int k = 0; k < 2; ++k) {
        seen.push_back(resume(1));
        if (seen.back().reason != sim_stopped) {
          close();
          return seen;
        }
      }
    }
    close();
    return seen;
  }

  std::vector<std::string> options;  // simulator options of open()
  SIM_DESC sd = nullptr;
  kelv *abfd = nullptr;
};

const char *const engine_programs[] = {
    "acceptance_algo",          "acceptance_algo_eb",       "acceptance_corner",
    "acceptance_atomics",       "acceptance_structs",       "acceptance_fpmath",
    "acceptance_fpops",         "acceptance_fpreal_O0_eb",  "acceptance_traps_overflow",
    "acceptance_traps_misaligned_eb", "acceptance_traps_divzero", "mips_engine_smc",
    "mips_engine_smc_eb",       "mips_engine_slots",        "mips_engine_slots_eb",
    "mips_engine_count",        "mips_engine_hilo",         "mips_engine_hilo_eb",
    "mips_engine_hilo_mf",      "mips_engine_pagend",       "mips_engine_pagend_eb",
    "mips_engine_random",       "mips_engine_random_eb",    "mips_engine_unaligned",
    "mips_engine_unaligned_eb", "mips_engine_feed",      "mips_engine_feed_eb",
    "mips_engine_muldiv",       "mips_engine_muldiv_eb",    "mips_engine_pairend",
    "mips_engine_pairend_eb",   "mips_engine_beside",       "mips_engine_beside_eb"};

TEST_F(Engines, SameStopsRegistersTimeAndOutput) {
  for (const char *p : engine_programs) {
    for (int64_t period : {7, 293, 2999}) {
      std::vector<snapshot> fast = trace(p, false, period, 150);
      std::vector<snapshot> step = trace(p, true, period, 150);
      if (period < 100) {
        ASSERT_GT(step.size(), 3u) << p << " stopped only at its end";
      }
      ASSERT_EQ(fast.size(), step.size()) << p << " every " << period;
      for (size_t i = 0; i < fast.size(); ++i)
        ASSERT_TRUE(fast[i] == step[i]) << p << " every " << period << ": stop " << i
                                        << " at time " << step[i].time << " (fast engine "
                                        << fast[i].time << ")";
    }
  }
}

// Profiled, the fast engine counts the words of its blocks (whole blocks,
// parts cut by the countdown, blocks left early, skipped slots, pages
// decoded again) where the plain loop counts every word it runs: both must
// give the same stops and the same per-form counts at every stop; so must
// the PC histogram, sampled by events every few ticks besides the stops.
TEST_F(Engines, ProfiledBlocksCountAsThePlainLoop) {
  struct profile_case {
    std::vector<std::string> options;
    int64_t period;
  };
  const profile_case cases[] = {
      {{"--profile-insn"}, 7},
      {{"--profile-insn"}, 293},
      {{"--profile-insn", "--profile-pc-frequency=5", "--profile-pc-granularity=4"}, 293},
  };
  for (const profile_case &c : cases) {
    options = c.options;
    const bool pc = c.options.size() > 1;
    for (const char *p : engine_programs) {
      std::vector<snapshot> blocks = trace(p, false, c.period, 150);
      std::vector<snapshot> plain = trace(p, true, c.period, 150);
      ASSERT_FALSE(plain.empty()) << p;
      ASSERT_FALSE(plain.back().counts.empty()) << p << ": nothing counted";
      ASSERT_EQ(plain.back().pc_counts.empty(), !pc) << p;
      ASSERT_EQ(blocks.size(), plain.size()) << p;
      for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_TRUE(blocks[i] == plain[i]) << p << " every " << c.period << (pc ? " (PC)" : "")
                                           << ": stop " << i << " at time " << plain[i].time
                                           << " (blocks " << blocks[i].time << ")";
    }
  }
}

// The random programs (every form the fast engine runs, in blocks, slots and
// skipped slots) print the same under mipsim as under qemu, in both byte
// orders.
TEST(RandomPrograms, SameOutputAsQemu) {
  struct order {
    const char *program, *linux_program, *qemu;
  };
  for (order o : {order{"mips_engine_random", "linux/random_el", "qemu-mipsel"},
                  order{"mips_engine_random_eb", "linux/random_eb", "qemu-mips"}}) {
    std::string qemu = run_command(std::string("command -v ") + o.qemu);
    if (qemu.empty()) GTEST_SKIP() << o.qemu << " is not installed";
    qemu.erase(qemu.find_last_not_of('\n') + 1);
    int status = -1;
    std::string expected = run_command(qemu + " " + program_path(o.linux_program), "", &status);
    ASSERT_EQ(status, 0) << o.qemu;
    ASSERT_EQ(lines_of(expected).size(), 400u) << o.qemu;
    run_result r = run(o.program);
    EXPECT_EQ(r.status, 0) << o.program << r.err;
    std::vector<std::string> want = lines_of(expected), got = lines_of(r.out);
    ASSERT_EQ(got.size(), want.size()) << o.program << r.err;
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(got[i], want[i]) << o.program << ": the first block that differs";
  }
}

TEST_F(Engines, SelfModifyingCodeRunsAsWritten) {
  for (const char *p :
       {"mips_engine_smc", "mips_engine_smc_eb", "mips_engine_pagend", "mips_engine_pagend_eb"}) {
    open(p, false);
    snapshot end = resume(0);
    EXPECT_EQ(end.reason, sim_exited) << p;
    EXPECT_EQ(end.sigrc, 0) << p << ": a case ran the code as it was before its rewrite";
    close();
  }
}

// Code rewritten from outside while the program is stopped in its loop: a
// word of the loop written by sim_write, then the whole program loaded again
// over it (which writes the old word back). The fast engine must run each
// version from the next resume on, exactly as the per-instruction engine.
TEST_F(Engines, CodeWrittenWhileStoppedRunsAsWritten) {
  auto run = [this](bool step_engine, bool patch) {
    open("mips_engine_count", step_engine);
    std::vector<snapshot> seen;
    if (!sd) return seen;
    const uint32_t addu = STATE_CPU(sd, 0)->registers[PCIDX] + 16;  // addu $a0, $a0, $t0
    sim_events_schedule(sd, 100000, halt_here, nullptr);
    seen.push_back(resume(0));
    if (patch) {
      const unsigned char subu[4] = {0x23, 0x20, 0x88, 0x00};  // subu $a0, $a0, $t0
      EXPECT_EQ(sim_write(sd, addu, subu, 4), 4);
    }
    sim_events_schedule(sd, 100000, halt_here, nullptr);
    seen.push_back(resume(0));
    if (patch) {
      std::string path = program_path("mips_engine_count");
      EXPECT_EQ(sim_load(sd, path.c_str(), nullptr, 0), SIM_RC_OK);
    }
    sim_events_schedule(sd, 100000, halt_here, nullptr);
    seen.push_back(resume(0));
    seen.push_back(resume(0));
    close();
    return seen;
  };
  std::vector<snapshot> plain = run(false, false);
  std::vector<snapshot> fast = run(false, true);
  std::vector<snapshot> step = run(true, true);
  ASSERT_EQ(fast.size(), 4u);
  ASSERT_EQ(step.size(), 4u);
  EXPECT_EQ(step[3].reason, sim_exited);
  EXPECT_NE(plain[1].regs, step[1].regs) << "the written word did not run";
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(fast[i] == step[i]) << "stop " << i << " at time " << step[i].time;
}

// Code rewritten in every round of a long loop, each rewrite dropping a
// strand that the next entry writes again, fills the strands' area several
// times over: it starts again between runs of the strands, the block about
// to run going on from a head at the same word. Plain and profiled (the
// strands differ), the program must end with status 0 (every rewritten
// word ran as written) and as in the per-instruction engine, in its stops,
// time and per-form counts.
TEST_F(Engines, AreaStartingAgainRunsAsTheStepEngine) {
#if FAST_JIT
  const char *const restart_programs[] = {"mips_engine_restart", "mips_engine_restart_eb"};
#else
  // No strands (as in the sanitizers' build, where the handlers run slowly):
  // a few rounds only rewrite code.
  const char *const restart_programs[] = {"mips_engine_restart_few", "mips_engine_restart_few_eb"};
#endif
  for (const bool profiled : {false, true}) {
    options.assign(profiled ? 1 : 0, "--profile-insn");
    const char *const how = profiled ? " (profiled)" : "";
    for (const char *p : restart_programs) {
      std::vector<snapshot> fast = trace(p, false, 997, 1000);
      std::vector<snapshot> step = trace(p, true, 997, 1000);
      ASSERT_FALSE(step.empty()) << p;
      EXPECT_EQ(step.back().reason, sim_exited) << p;
      EXPECT_EQ(step.back().sigrc, 0) << p;
      const std::vector<uint32_t> &counts = step.back().counts;
      EXPECT_EQ(std::any_of(counts.begin(), counts.end(), [](uint32_t n) { return n != 0; }),
                profiled)
          << p;
      ASSERT_EQ(fast.size(), step.size()) << p << how;
      for (size_t i = 0; i < fast.size(); ++i)
        ASSERT_TRUE(fast[i] == step[i]) << p << how << ": stop " << i << " at time "
                                        << step[i].time << " (fast engine " << fast[i].time
                                        << ")";
    }
  }
}

// A region whose size is no multiple of the word, wider than the RAM (so the
// fast engine reaches it without its TLB): accesses of its last bytes, and a
// word over its end that faults, as in the per-instruction engine.
TEST_F(Engines, RegionEndAsInTheStepEngine) {
  options = {"--memory-region=0x50000000,0x300003"};
  for (const char *p : {"mips_engine_regionend", "mips_engine_regionend_eb"}) {
    for (int64_t period : {3, 1000}) {
      std::vector<snapshot> fast = trace(p, false, period, 10);
      std::vector<snapshot> step = trace(p, true, period, 10);
      ASSERT_FALSE(step.empty()) << p;
      EXPECT_EQ(step.back().reason, sim_stopped) << p;
      EXPECT_EQ(step.back().sigrc, SIGBUS) << p << ": the word over the end did not fault";
      ASSERT_EQ(fast.size(), step.size()) << p << " every " << period;
      for (size_t i = 0; i < fast.size(); ++i)
        EXPECT_TRUE(fast[i] == step[i]) << p << " every " << period << ": stop " << i;
    }
  }
}

// A slide through zeroed memory, run once and then again: the pages the
// fast engine decodes on the second pass are more than it keeps at once, so
// it drops them all and decodes again on the way, and the program must end
// as in the per-instruction engine (stops, counts and all); the process
// must stay far below the memory that keeping every page decoded would take
// (about 300 MB for the 4096 pages).
TEST_F(Engines, SlideThroughMemoryAsInTheStepEngine) {
  options = {"--memory-region=0x60000000,0x1000000", "--profile-insn"};
  std::vector<snapshot> fast = trace("mips_engine_slide", false, 997, 6);
  std::vector<snapshot> step = trace("mips_engine_slide", true, 997, 6);
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(step.back().reason, sim_exited);
  EXPECT_EQ(step.back().sigrc, 2);
  ASSERT_EQ(fast.size(), step.size());
  for (size_t i = 0; i < fast.size(); ++i)
    ASSERT_TRUE(fast[i] == step[i]) << "stop " << i << " at time " << step[i].time
                                    << " (fast engine " << fast[i].time << ")";
}

TEST(SlideThroughMemory, KeepsFewDecodedPages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized process's memory is the sanitizer's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "a sanitized process's memory is the sanitizer's";
#endif
#endif
  run_result r = run("mips_engine_slide", {"--memory-region=0x60000000,0x1000000"});
  EXPECT_EQ(r.status, 2) << r.err;
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 128 * 1024) << "KB at most, of the largest child";
}

// The fast engine's handlers chain by calls in tail position; however the
// compiler made them, a long run must stay within a small stack.
TEST_F(Engines, LongRunFitsASmallStack) {
  open("mips_engine_count", true);
  snapshot whole = resume(0);
  close();
  open("mips_engine_count", false);
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
  auto *fixture = this;
  struct run_args {
    decltype(fixture) self;
    snapshot end;
  } args{this, {}};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void *p) -> void * {
                  auto *a = static_cast<run_args *>(p);
                  a->end = a->self->resume(0);
                  return nullptr;
                },
                &args),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(args.end == whole) << "time " << args.end.time << ", per-instruction engine "
                                 << whole.time;
}

TEST_F(Engines, StopFromAnotherThreadResumesToTheSameEnd) {
  open("mips_engine_count", false);
  snapshot whole = resume(0);
  ASSERT_EQ(whole.reason, sim_exited);
  close();

  open("mips_engine_count", false);
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sim_stop(sd);
  });
  snapshot stopped = resume(0);
  stopper.join();
  snapshot end = stopped;
  if (stopped.reason == sim_stopped) {
    EXPECT_EQ(stopped.sigrc, SIGINT);
    EXPECT_LT(stopped.time, whole.time);
    end = resume(0);
  }
  EXPECT_EQ(end.reason, sim_exited);
  EXPECT_EQ(end.sigrc, whole.sigrc);
  EXPECT_EQ(end.time, whole.time);
  EXPECT_EQ(end.regs, whole.regs);
}

}  // namespace
