// A simulator opened for a debugger with no program: instruction words are
// written at `code_base`, followed by the halting break, and run from there.
// Coprocessor-1 words are encoded here by their fields.
#ifndef TESTS_MIPS_FP_FP_FIXTURE_H
#define TESTS_MIPS_FP_FP_FIXTURE_H

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "cp1.h"
#include "semantics.h"
#include "common/sim_client.h"

namespace fp_test {

using stop = std::pair<enum sim_stop, int>;
// The second member is the exit status here and a signal number in the two stops below. The status
// is zero because run() clears A0 and the halt exits with it.
inline const stop exited0{sim_exited, 0};
inline const stop fpe{sim_stopped, SIGFPE};
inline const stop ill{sim_stopped, SIGILL};

// rs values of the arithmetic formats.
enum : uint32_t { S = 16, D = 17, W = 20, L = 21, PS = 22 };

// The fields are not masked, so an oversized value would spill into its neighbour. op3(S, f_add,
// 0, 2, 4) becomes 0x46041000: opcode 0x11, format 16, ft 4, fs 2, fd 0.
constexpr uint32_t cop1(uint32_t rs, uint32_t ft, uint32_t fs, uint32_t fd, uint32_t funct) {
  return (0x11u << 26) | (rs << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}
enum : uint32_t {
  f_add = 0, f_sub = 1, f_mul = 2, f_div = 3, f_sqrt = 4, f_abs = 5, f_mov = 6, f_neg = 7,
  f_round_w = 12, f_trunc_w = 13, f_ceil_w = 14, f_floor_w = 15, f_movcf = 17, f_movz = 18,
  f_movn = 19, f_recip = 21, f_rsqrt = 22, f_cvt_s = 32, f_cvt_d = 33, f_cvt_w = 36,
};
constexpr uint32_t op3(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft) {
  return cop1(fmt, ft, fs, fd, funct);
}
constexpr uint32_t op2(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs) { return cop1(fmt, 0, fs, fd, funct); }
// The condition code uses the upper three bits of the fd field, hence the shift by 2: code 3 lands
// as 0x300 in the word.
constexpr uint32_t c_cond(uint32_t fmt, uint32_t cond, uint32_t cc, uint32_t fs, uint32_t ft) {
  return cop1(fmt, ft, fs, cc << 2, 0x30 | cond);
}
constexpr uint32_t mfc1(uint32_t rt, uint32_t fs) { return cop1(0, rt, fs, 0, 0); }
constexpr uint32_t cfc1(uint32_t rt, uint32_t fs) { return cop1(2, rt, fs, 0, 0); }
constexpr uint32_t mtc1(uint32_t rt, uint32_t fs) { return cop1(4, rt, fs, 0, 0); }
constexpr uint32_t ctc1(uint32_t rt, uint32_t fs) { return cop1(6, rt, fs, 0, 0); }
// The cast to 16 bits keeps the sign bits of a negative offset from overwriting the fields above
// it.
constexpr uint32_t bc1(uint32_t cc, bool nd, bool tf, int16_t offset) {
  return (0x11u << 26) | (8u << 21) | (cc << 18) | (uint32_t(nd) << 17) | (uint32_t(tf) << 16) |
         uint16_t(offset);
}
constexpr uint32_t movcf(uint32_t fmt, uint32_t fd, uint32_t fs, uint32_t cc, bool tf) {
  return cop1(fmt, (cc << 2) | uint32_t(tf), fs, fd, f_movcf);
}
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int16_t imm) {
  return (9u << 26) | (rs << 21) | (rt << 16) | uint16_t(imm);
}
constexpr uint32_t halt = 0x03ff000d;  // break with the halt code: exit with A0
constexpr uint32_t nop = 0;

inline constexpr uint32_t code_base = 0x80010000;

// Opens one simulator per test and gives direct access to its registers. A test loads operands
// through the setters, assigns fcsr(), calls run() and inspects what is left. Only the PC, A0 and
// the captured output are reset by run() itself.
class FpSim : public ::testing::Test {
 protected:
  void SetUp() override {
    sd = sim_client::open_debug({});
    ASSERT_NE(sd, nullptr) << sim_client::captured();
    ASSERT_EQ(sim_create_inferior(sd, nullptr, nullptr, nullptr), SIM_RC_OK);
    cpu = STATE_CPU(sd, 0);
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then sd may still be null.
    if (sd) sim_client::close_sim(sd);
  }
  // Runs the words (then the halt) from code_base.
  stop run(std::vector<uint32_t> words) {
    // The vector was passed by value, so the caller's copy does not gain the halt.
    words.push_back(halt);
    for (size_t i = 0; i < words.size(); i++)
      EXPECT_TRUE(sim_client::write_word(sd, code_base + 4 * uint32_t(i), words[i]));
    cpu->registers[PCIDX] = code_base;
    cpu->registers[4] = 0;
    sim_client::captured().clear();
    sim_resume(sd, 0, 0);
    enum sim_stop reason;
    int sigrc;
    sim_stop_reason(sd, &reason, &sigrc);
    return {reason, sigrc};
  }
  void set_single(int r, uint32_t v) {
    cpu->fgr[r] = v;
    cpu->fpr_state[r] = fmt_single;
  }
  // The low word goes to r and the high word to r + 1, and both need the double tag; r must
  // therefore be at most 30.
  void set_double(int r, uint64_t v) {
    cpu->fgr[r] = uint32_t(v);
    cpu->fgr[r + 1] = uint32_t(v >> 32);
    cpu->fpr_state[r] = cpu->fpr_state[r + 1] = fmt_double;
  }
  void set_word(int r, uint32_t v) {
    cpu->fgr[r] = v;
    cpu->fpr_state[r] = fmt_word;
  }
  // f2 = a and f4 = b in the format of the instruction (double or single).
  void set_operands(uint32_t insn, uint64_t a, uint64_t b) {
    if (insn_fmt(insn) == 1) {
      set_double(2, a);
      set_double(4, b);
    } else {
      // Every format other than double lands here, words and longs included, and loses its upper
      // 32 bits.
      set_single(2, uint32_t(a));
      set_single(4, uint32_t(b));
    }
  }
  uint64_t pair(int r) const { return (uint64_t(cpu->fgr[r + 1]) << 32) | cpu->fgr[r]; }
  // A reference, so tests can assign the whole register, which also clears old causes and flags.
  uint32_t &fcsr() { return cpu->registers[FCR31IDX]; }
  uint32_t cause() { return (fcsr() >> 12) & 0x3f; }
  uint32_t flags() { return (fcsr() >> 2) & 0x1f; }

  SIM_DESC sd = nullptr;
  sim_cpu *cpu = nullptr;
};

// Exception bits as the cause, flag and enable fields hold them.
enum : uint32_t { I = FP_EXC_I, U = FP_EXC_U, O = FP_EXC_O, Z = FP_EXC_Z, V = FP_EXC_V, E = FP_EXC_E };
// Not for E: it has no enable, and shifted by 7 it would land on bit 12, the inexact cause.
constexpr uint32_t enable(uint32_t bits) { return bits << 7; }

}  // namespace fp_test

#endif
