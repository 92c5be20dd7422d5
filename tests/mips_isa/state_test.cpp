// Processor state after single instructions, seen through the simulator
// interface: short hand-encoded sequences are written into memory, run, and
// the registers inspected at the stop.
#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <string>

#include "common/sim_client.h"
#include "sim-utils.h"

namespace {

// Instruction encodings.
constexpr uint32_t rtype(unsigned funct, unsigned rs, unsigned rt, unsigned rd, unsigned sa = 0) {
  return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
constexpr uint32_t itype(unsigned op, unsigned rs, unsigned rt, unsigned imm) {
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xffff);
}
constexpr uint32_t addiu(unsigned rt, unsigned rs, int imm) { return itype(0x09, rs, rt, unsigned(imm)); }
constexpr uint32_t lui(unsigned rt, unsigned imm) { return itype(0x0f, 0, rt, imm); }
constexpr uint32_t ori(unsigned rt, unsigned rs, unsigned imm) { return itype(0x0d, rs, rt, imm); }
constexpr uint32_t exit_a0 = 0x0000ffcd;  // BREAK with the low halt code
enum : unsigned { zero = 0, a0 = 4, t0 = 8, t1 = 9, t2 = 10 };

// A simulator opened for a debugger, without a program file.
class Machine : public testing::Test {
 protected:
  void SetUp() override {
    sd_ = sim_client::open_debug({});
    ASSERT_NE(sd_, nullptr);
  }
  void TearDown() override {
    if (sd_) sim_client::close_sim(sd_);
  }

  static constexpr uint32_t code = 0x80020000;

  void load(std::initializer_list<uint32_t> words) {
    uint32_t at = code;
    for (uint32_t w : words) {
      ASSERT_TRUE(sim_client::write_word(sd_, at, w));
      at += 4;
    }
    pc(code);
  }

  void pc(uint32_t v) { set(PCIDX, v); }
  void set(int rn, uint32_t v) { sim_client::store_reg(sd_, rn, v); }
  uint32_t reg(int rn) { return sim_client::fetch_reg(sd_, rn); }

  // Runs (or single-steps) and returns the stop: reason and number.
  std::pair<enum sim_stop, int> resume(bool step = false) {
    sim_resume(sd_, step ? 1 : 0, 0);
    enum sim_stop reason;
    int sigrc;
    sim_stop_reason(sd_, &reason, &sigrc);
    return {reason, sigrc};
  }

  sim_cpu *cpu() { return STATE_CPU(sd_, 0); }

  SIM_DESC sd_ = nullptr;
};

TEST_F(Machine, OverflowLeavesTheDestination) {
  load({lui(t0, 0x7fff), ori(t0, t0, 0xffff), addiu(t1, zero, 1), addiu(t2, zero, 0x55),
        rtype(0x20, t0, t1, t2),  // add t2, t0, t1
        exit_a0});
  auto [reason, sig] = resume();
  EXPECT_EQ(reason, sim_stopped);
  EXPECT_EQ(sig, SIGFPE);
  EXPECT_EQ(reg(t2), 0x55u);
  EXPECT_EQ(reg(PCIDX), code + 16);  // the client sees the ADD
  EXPECT_EQ(cpu()->exc_suspend_registers[CAUSEIDX], uint32_t(IntegerOverflow) << 2);
  EXPECT_EQ(cpu()->exc_suspend_registers[EPCIDX], code + 16);
}

TEST_F(Machine, WrappingFormsNeverTrap) {
  load({lui(t0, 0x7fff), ori(t0, t0, 0xffff), addiu(t1, zero, 1),
        rtype(0x21, t0, t1, t2),         // addu: 0x80000000
        rtype(0x23, t2, t1, a0),         // subu: back to 0x7fffffff
        rtype(0x02, zero, a0, a0, 24),   // srl a0, a0, 24: 0x7f
        exit_a0});
  auto [reason, status] = resume();
  EXPECT_EQ(reason, sim_exited);
  EXPECT_EQ(status, 0x7f);
  EXPECT_EQ(reg(t2), 0x80000000u);
}

TEST_F(Machine, MisalignedLoadRecordsTheAddress) {
  load({lui(t0, 0x8002), addiu(t1, zero, 7), itype(0x23, t0, t1, 2),  // lw t1, 2(t0)
        exit_a0});
  auto [reason, sig] = resume();
  EXPECT_EQ(reason, sim_stopped);
  EXPECT_EQ(sig, SIGBUS);
  EXPECT_EQ(cpu()->cop0_gpr[8], 0x80020002u);
  EXPECT_EQ(reg(t1), 7u);
  EXPECT_NE(sim_client::captured().find("mips-core: 4 byte read to unaligned address 0x80020002 at 0x80020008"),
            std::string::npos)
      << sim_client::captured();
}

// A value written to register 0 stays visible until the next instruction's
// frame clears it.
TEST_F(Machine, RegisterZeroHoldsAWriteUntilTheNextInstruction) {
  load({addiu(zero, zero, 5), addiu(t0, zero, 0), exit_a0});
  resume(true);
  EXPECT_EQ(reg(0), 5u);
  resume(true);
  EXPECT_EQ(reg(0), 0u);
  EXPECT_EQ(reg(t0), 0u);
}

// MOVZ tests rt before it writes rd, so rd = rt with rt = 0 copies rs.
TEST_F(Machine, MovzReadsItsTestFirst) {
  load({addiu(t1, zero, 9), addiu(t0, zero, 0),
        rtype(0x0a, t1, t0, t0),  // movz t0, t1, t0
        rtype(0x25, t0, zero, a0), exit_a0});
  auto [reason, status] = resume();
  EXPECT_EQ(reason, sim_exited);
  EXPECT_EQ(status, 9);
}

}  // namespace
