// A debugger-style client using only the simulator interface: it loads a
// program, single-steps it checking registers and memory, changes a register
// and a memory word the program then uses; and the stops of faults.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "kelv.h"
#include "sim-events.h"
#include "common/files.h"
#include "common/programs.h"
#include "common/sim_client.h"

using namespace sim_client;

namespace {

enum { T0 = 8, T1 = 9, T2 = 10, T3 = 11, A0 = 4, A1 = 5, STATUS = 32, CAUSE = 36, PC = 37, EPC = 88 };

using stop = std::pair<enum sim_stop, int>;

class DebugClient : public ::testing::Test {
 protected:
  void load(const char *name, std::vector<std::string> options = {}) {
    std::string path = program_path(name);
    abfd = kelv_openr(path.c_str(), nullptr);
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(kelv_check_format(abfd, kelv_object));
    sd = open_debug(options, true, abfd);
    ASSERT_NE(sd, nullptr) << captured();
    ASSERT_EQ(sim_load(sd, path.c_str(), nullptr, 0), SIM_RC_OK) << captured();
    // A debugger load reports the sections, the start address and the rate.
    EXPECT_NE(captured().find("Start address 0x"), std::string::npos) << captured();
    ASSERT_EQ(sim_create_inferior(sd, abfd, nullptr, nullptr), SIM_RC_OK);
    captured().clear();
  }
  void TearDown() override {
    if (abfd) kelv_close(abfd);
    if (sd) close_sim(sd);
  }
  // Runs (or steps) and returns the stop as (reason, signal or status).
  stop run(int step, int sig = 0) {
    sim_resume(sd, step, sig);
    enum sim_stop reason;
    int sigrc;
    sim_stop_reason(sd, &reason, &sigrc);
    return {reason, sigrc};
  }
  SIM_DESC sd = nullptr;
  kelv *abfd = nullptr;
};

const stop stepped{sim_stopped, SIGTRAP};

TEST_F(DebugClient, SingleStepsAProgram) {
  load("mips_target_step");
  uint32_t start = fetch_reg(sd, PC);
  EXPECT_EQ(start, uint32_t(abfd->start_address));

  ASSERT_EQ(run(1), stepped);  // lui t0
  EXPECT_EQ(fetch_reg(sd, PC), start + 4);
  ASSERT_EQ(run(1), stepped);  // addiu t0: &input
  uint32_t input = fetch_reg(sd, T0);
  EXPECT_EQ(read_word(sd, input), 7);
  EXPECT_EQ(fetch_reg(sd, PC), start + 8);
  ASSERT_EQ(run(1), stepped);  // addiu t1, zero, 5
  EXPECT_EQ(fetch_reg(sd, T1), 5u);

  // Change what the next instructions read.
  ASSERT_EQ(store_reg(sd, A1, 100), 4);
  ASSERT_TRUE(write_word(sd, input, 30));

  ASSERT_EQ(run(1), stepped);  // lw t2
  EXPECT_EQ(fetch_reg(sd, T2), 30u);
  ASSERT_EQ(run(1), stepped);  // addu t3, t2, a1
  EXPECT_EQ(fetch_reg(sd, T3), 130u);
  ASSERT_EQ(run(1), stepped);  // sw t3, 4(t0)
  EXPECT_EQ(read_word(sd, input + 4), 130);
  ASSERT_EQ(run(1), stepped);  // addiu a0
  EXPECT_EQ(fetch_reg(sd, A0), 130u);
  EXPECT_EQ(run(1), (stop{sim_exited, 130}));

  sim_do_command(sd, "no-such-command");
  EXPECT_NE(captured().find("Error: \"no-such-command\" is not a valid MIPS simulator command.\n"),
            std::string::npos)
      << captured();
  sim_info(sd, 0);
}

TEST_F(DebugClient, MisalignedJumpTargetStopsWithBusError) {
  load("mips_target_faults");
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGBUS}));
  EXPECT_EQ(fetch_reg(sd, PC), 0x80020102u);
}

TEST_F(DebugClient, JumpToUnmappedMemoryStopsWithBusError) {
  load("mips_target_faults");
  store_reg(sd, PC, fetch_reg(sd, PC) + 16);  // unmapped_jump
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGBUS}));
  EXPECT_NE(captured().find("mips-core: 4 byte read to unmapped address 0x10000000 at 0x10000000\n"),
            std::string::npos)
      << captured();
  EXPECT_EQ(fetch_reg(sd, PC), 0x10000000u);
}

TEST_F(DebugClient, ReservedInstructionStopsAndCanBeDelivered) {
  load("mips_target_faults");
  uint32_t at = fetch_reg(sd, PC) + 28;  // reserved
  store_reg(sd, PC, at);
  uint32_t cause_before = fetch_reg(sd, CAUSE);
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGILL}));
  EXPECT_NE(captured().find("ReservedInstruction at PC = 0x" + std::string(pr_addr(at)) + "\n"),
            std::string::npos)
      << captured();
  // The client sees the registers of the faulting instruction.
  EXPECT_EQ(fetch_reg(sd, PC), at);
  EXPECT_EQ(fetch_reg(sd, CAUSE), cause_before);
  // Delivering the signal continues in the vectored state: the word runs
  // again at EPC and stops the same way; the first exception's Cause, EPC
  // and EXL are now visible.
  EXPECT_EQ(run(0, SIGILL), (stop{sim_stopped, SIGILL}));
  EXPECT_EQ(fetch_reg(sd, CAUSE), 0x28u);
  EXPECT_EQ(fetch_reg(sd, EPC), at);
  EXPECT_NE(fetch_reg(sd, STATUS) & 2, 0u);
}

// An exception in a delay slot is recorded against the branch (EPC, BD);
// one taken while EXL is already set leaves EPC alone and clears BD. Each
// delivered signal resumes in the vectored state, where the branch runs again.
TEST_F(DebugClient, ReservedInstructionInADelaySlot) {
  load("mips_target_faults");
  ASSERT_TRUE(write_word(sd, 0x80001000, 0x08000800));  // j 0x80002000
  ASSERT_TRUE(write_word(sd, 0x80001004, 0x0000000E));  // reserved, in the slot
  store_reg(sd, PC, 0x80001000);
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGILL}));
  EXPECT_NE(captured().find("ReservedInstruction at PC = 0x80001004\n"), std::string::npos)
      << captured();
  EXPECT_EQ(run(0, SIGILL), (stop{sim_stopped, SIGILL}));
  EXPECT_EQ(fetch_reg(sd, CAUSE), 0x80000028u);
  EXPECT_EQ(fetch_reg(sd, EPC), 0x80001000u);
  EXPECT_EQ(run(0, SIGILL), (stop{sim_stopped, SIGILL}));
  EXPECT_EQ(fetch_reg(sd, CAUSE), 0x28u);
  EXPECT_EQ(fetch_reg(sd, EPC), 0x80001000u);
}

// A delay-slot word in unmapped memory faults with the branch as EPC; the
// delivered bus error continues at the exception vector, where the default
// firmware's halt sequence ends the program with status 47.
TEST_F(DebugClient, UnmappedDelaySlotWordAndTheHaltSequence) {
  load("mips_target_faults");
  ASSERT_TRUE(write_word(sd, 0xBFFFFFFC, 0x0C000000));  // jal 0xc0000000: slot unmapped
  store_reg(sd, PC, 0xBFFFFFFC);
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGBUS}));
  EXPECT_NE(captured().find("mips-core: 4 byte read to unmapped address 0xc0000000 at 0xc0000000\n"),
            std::string::npos)
      << captured();
  EXPECT_EQ(fetch_reg(sd, 31), 0xC0000004u);  // the link is already written
  EXPECT_EQ(run(0, SIGBUS), (stop{sim_exited, 47}));
  EXPECT_EQ(fetch_reg(sd, CAUSE), 0x8000001Cu);
  EXPECT_EQ(fetch_reg(sd, EPC), 0xBFFFFFFCu);
}

// The interrupt event waits while Status IE is clear and is taken at the
// first instruction boundary after IE is set: EPC is the next instruction,
// Cause holds code 0, and the run continues at the vector (here the halt
// sequence of the default firmware).
TEST_F(DebugClient, InterruptWaitsForIE) {
  load("mips_target_faults");
  ASSERT_TRUE(write_word(sd, 0x80001010, 0x34080001));  // ori t0, zero, 1
  ASSERT_TRUE(write_word(sd, 0x80001014, 0x40886000));  // mtc0 t0, Status: IE on, BEV off
  ASSERT_TRUE(write_word(sd, 0x8000101C, 0x0000000E));  // stops the run if no interrupt came
  store_reg(sd, STATUS, 0);
  store_reg(sd, CAUSE, 0xFFFFFFFF);
  store_reg(sd, PC, 0x80001000);
  sim_events_schedule(sd, 1, interrupt_event, nullptr);
  EXPECT_EQ(run(0), (stop{sim_exited, 47}));
  EXPECT_EQ(fetch_reg(sd, EPC), 0x80001018u);
  EXPECT_EQ(fetch_reg(sd, CAUSE), 0u);
  EXPECT_EQ(fetch_reg(sd, STATUS), 0x3u);
}

// A system call in a delay slot while EXL is set leaves the delay-slot bit
// alone and restarts at the vector; a later exception outside any delay slot
// must not be recorded as one.
TEST_F(DebugClient, RestartOutOfADelaySlotForgetsTheSlot) {
  load("mips_target_faults", {"--firmware=none"});
  ASSERT_TRUE(write_word(sd, 0x80001000, 0x08000800));  // j 0x80002000
  ASSERT_TRUE(write_word(sd, 0x80001004, 0x0000000C));  // syscall, in the slot
  ASSERT_TRUE(write_word(sd, 0x80000180, 0x42000018));  // eret, at the vector
  ASSERT_TRUE(write_word(sd, 0x80003000, 0x0000000E));  // reserved, at EPC
  store_reg(sd, STATUS, 0x00000002);                    // EXL set, BEV clear
  store_reg(sd, EPC, 0x80003000);
  store_reg(sd, PC, 0x80001000);
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGILL}));
  EXPECT_NE(captured().find("ReservedInstruction at PC = 0x80003000\n"), std::string::npos)
      << captured();
  EXPECT_EQ(run(0, SIGILL), (stop{sim_stopped, SIGILL}));
  EXPECT_EQ(fetch_reg(sd, CAUSE), 0x28u);  // no BD
  EXPECT_EQ(fetch_reg(sd, EPC), 0x80003000u);
}

// A branch-likely form that is not taken writes one cache-trace record for
// the slot it skips; nothing else writes records.
TEST_F(DebugClient, SkippedDelaySlotWritesOneDineroRecord) {
  std::string file = std::string(TEST_BINARY_DIR) + "/mips_target_trace.din";
  std::remove(file.c_str());
  load("mips_target_faults", {"--dinero-trace", "--dinero-file=" + file});
  ASSERT_TRUE(write_word(sd, 0x80001000, 0x50010003));  // beql zero, at: not taken
  ASSERT_TRUE(write_word(sd, 0x80001004, 0x0000000E));  // skipped
  ASSERT_TRUE(write_word(sd, 0x80001008, 0x10000002));  // b: taken, slot runs
  ASSERT_TRUE(write_word(sd, 0x8000100C, 0x00000000));
  ASSERT_TRUE(write_word(sd, 0x80001014, 0x03FF000D));  // exit with status a0
  store_reg(sd, 1, 1);
  store_reg(sd, A0, 3);
  store_reg(sd, PC, 0x80001000);
  EXPECT_EQ(run(0), (stop{sim_exited, 3}));
  close_sim(sd);
  sd = nullptr;
  EXPECT_EQ(read_text(file), "2 80001004 ; width 4 ; load instruction\n");
}

// Three stop requests before the simulator takes any: the third finds no
// room among the held events and is dropped; the two held ones stop the
// run, and it then goes on to its end.
TEST_F(DebugClient, ThirdStopRequestIsDropped) {
  load("mips_target_step");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sim_stop(sd), 1);
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGINT}));
  EXPECT_EQ(run(0), (stop{sim_stopped, SIGINT}));
  EXPECT_EQ(run(0), (stop{sim_exited, 7}));
}

// A breakpoint in a delay slot: the stop reports the slot's address and
// keeps the branch pending, so that resuming there (after the client put the
// slot's word back) runs the slot and goes on at the target, and a single
// step stops at the target; a client that stores another PC drops the
// branch. In both engines and both byte orders.
TEST_F(DebugClient, BreakpointInADelaySlotKeepsTheBranch) {
  constexpr uint32_t slot = 0x80001008, target = 0x80001014;
  constexpr uint32_t slot_word = 0x25080001;  // addiu t0, t0, 1
  struct how {
    const char *what;
    int step;            // resume by a single step first
    uint32_t pc;         // the PC the client stores (0: none)
    int status;          // of the program: t0 at the end
  };
  const how hows[] = {{"resume", 0, 0, 1}, {"step", 1, 0, 1}, {"another PC", 0, slot + 4, 48}};
  for (const char *program : {"mips_target_faults", "mips_target_faults_eb"}) {
    for (bool step_engine : {false, true}) {
      for (const how &h : hows) {
        SCOPED_TRACE(std::string(program) + (step_engine ? ", step engine, " : ", fast engine, ") +
                     h.what);
        if (step_engine)
          setenv("MIPSIM_STEP_ENGINE", "1", 1);
        else
          unsetenv("MIPSIM_STEP_ENGINE");
        TearDown();
        sd = nullptr;
        abfd = nullptr;
        load(program);
        const uint32_t code[] = {
            0x24080000,  // addiu t0, zero, 0
            0x10000003,  // b target
            0x0000014D,  // the slot: break 5
            0x25080010,  // addiu t0, t0, 16: after the slot
            0x25080020,  // addiu t0, t0, 32
            0x01002021,  // target: addu a0, t0, zero
            0x03FF000D,  // exit with status a0
        };
        for (uint32_t i = 0; i < 7; ++i) ASSERT_TRUE(write_word(sd, 0x80001000 + 4 * i, code[i]));
        store_reg(sd, PC, 0x80001000);
        ASSERT_EQ(run(0), stepped);
        EXPECT_EQ(fetch_reg(sd, PC), slot);
        ASSERT_TRUE(write_word(sd, slot, slot_word));
        if (h.pc) store_reg(sd, PC, h.pc);
        if (h.step) {
          ASSERT_EQ(run(1), stepped);
          EXPECT_EQ(fetch_reg(sd, PC), target);
          EXPECT_EQ(fetch_reg(sd, T0), 1u);
        }
        EXPECT_EQ(run(0), (stop{sim_exited, h.status}));
      }
    }
  }
  unsetenv("MIPSIM_STEP_ENGINE");
}

// A program whose sections the memory map cannot hold is refused before any
// byte of it is written, naming the section, its place and why; with room
// for each in turn it loads whole and runs.
TEST_F(DebugClient, LoadRefusesSectionsWithoutRoom) {
  const std::string path = program_path("mips_target_room");
  const std::string head = "mipsim: can't load section ", file = " of \"" + path + "\" ";
  const std::string room = "; give it room with --memory-region ADDRESS,SIZE\n";
  const std::string far = "--memory-region=0x10000000,0x1000";
  struct row {
    std::vector<std::string> options;
    std::string error;  // none: the program loads and runs
  };
  const row rows[] = {
      {{}, head + ".far" + file + "(address 0x10000000, size 0x4): no memory at 0x10000000" + room},
      {{far, "--memory-region=0x90000000,0x2000,0x1000"},
       head + ".wide" + file +
           "(address 0x90000000, size 0x1004): at 0x90001000 it shares memory with its own bytes "
           "at 0x90000000" + room},
      {{far, "--memory-region=0x90000000,0x2000"},
       head + ".alias" + file +
           "(address 0xa0020000, size 0x4): at 0xa0020000 it shares memory with section .text at "
           "0x80020000" + room},
      {{far, "--memory-region=0x90000000,0x2000", "--memory-region=0xa0000000,0x100000"}, ""},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.options.empty() ? "default map" : r.options.back());
    abfd = kelv_openr(path.c_str(), nullptr);
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(kelv_check_format(abfd, kelv_object));
    sd = open_debug(r.options, true, abfd);
    ASSERT_NE(sd, nullptr) << captured();
    if (r.error.empty()) {
      ASSERT_EQ(sim_load(sd, path.c_str(), nullptr, 0), SIM_RC_OK) << captured();
      ASSERT_EQ(sim_create_inferior(sd, abfd, nullptr, nullptr), SIM_RC_OK);
      EXPECT_EQ(run(0), (stop{sim_exited, 5}));
    } else {
      EXPECT_EQ(sim_load(sd, path.c_str(), nullptr, 0), SIM_RC_FAIL);
      EXPECT_EQ(captured(), r.error);
      EXPECT_EQ(read_word(sd, 0x80020000), 0);  // nothing was written
    }
    TearDown();
    sd = nullptr;
    abfd = nullptr;
  }
}

}  // namespace
