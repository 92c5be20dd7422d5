// The fast engine's coprocessor-1 handlers against the forms' routines, in
// both byte orders: random words of every handled form, on registers filled
// from boundary tables (zeros, denormals, the ends of the host path's range,
// infinities, NaNs, integers near the conversion limits) and random values,
// in random recorded formats, under random FCSR modes, enables, causes and
// condition codes. Where a handler declines, nothing may have changed;
// where it takes the word, registers, formats, FCSR and memory must be
// exactly what the routine leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "fast-fp.h"
#include "fp_fixture.h"
#include "frame.h"
#include "idecode.h"

using namespace fp_test;

namespace {

constexpr uint32_t data_base = 0x80030000;
constexpr unsigned data_size = 64;

struct row_leaf {
  template <itable_index I>
  int hit() { return I; }
  int refuse() { return -1; }
  int bad_switch() { return -1; }
};

// The routine a word goes to, as the engine's decoder finds it (-1: none).
int row_of(uint32_t w) {
  row_leaf leaf;
  int row = idecode_tree(w, leaf);
  if (row < 0 || (w & idecode_recheck[row].mask) != idecode_recheck[row].value) return -1;
  return row;
}

// Runs a word fast_fp_decode gave op through its handler, as the engine's
// handler of that operation does.
template <bool Big, class Mem, size_t... K>
bool fast_fp_run(fast_fp_op op, sim_cpu *cpu, const fast_fp_fields &f, Mem &mem,
                 std::index_sequence<K...>) {
  using handler = bool (*)(sim_cpu *, const fast_fp_fields &, Mem &);
  static constexpr handler handlers[] = {[](sim_cpu *c, const fast_fp_fields &g, Mem &m) {
    return fast_fp_exec<fast_fp_op(K), Big>(c, g, m);
  }...};
  return handlers[op](cpu, f, mem);
}

template <bool Big, class Mem>
bool fast_fp_run(fast_fp_op op, sim_cpu *cpu, const fast_fp_fields &f, Mem &mem) {
  return fast_fp_run<Big>(op, cpu, f, mem, std::make_index_sequence<nr_fast_fp_ops>());
}

// Everything a handler or a routine may change.
struct image {
  fp_word fgr[32];
  FP_formats state[32];
  unsigned_word gpr[32];
  unsigned_word fcsr;
  unsigned char mem[data_size];
  bool operator==(const image &o) const {
    return std::memcmp(fgr, o.fgr, sizeof fgr) == 0 &&
           std::memcmp(state, o.state, sizeof state) == 0 &&
           std::memcmp(gpr + 1, o.gpr + 1, sizeof gpr - sizeof gpr[0]) == 0 && fcsr == o.fcsr &&
           std::memcmp(mem, o.mem, sizeof mem) == 0;
  }
};

std::string describe(const image &m) {
  std::string s;
  char b[64];
  for (int i = 0; i < 8; i++) {
    std::snprintf(b, sizeof b, "f%d=%08x/%x ", i, m.fgr[i], unsigned(m.state[i]));
    s += b;
  }
  std::snprintf(b, sizeof b, "fcsr=%08x gpr2=%08x", m.fcsr, m.gpr[2]);
  return s + b;
}

uint64_t double_pattern(std::mt19937_64 &rng) {
  static constexpr uint64_t exps[] = {0,    1,    2,    62,   63,   64,   500,  1000, 1022,
                                      1023, 1024, 1052, 1053, 1054, 1100, 2022, 2023, 2024,
                                      2046, 2047};
  static constexpr uint64_t fracs[] = {0, 1, 0x8000000000000ull, 0xfffffffffffffull,
                                       0x5555555555555ull};
  switch (rng() % 4) {
  case 0: return rng();
  case 1:  // nearby magnitudes, so that sums cancel and products stay in range
    return (rng() & 0x800fffffffffffffull) | uint64_t(1023 - 8 + rng() % 16) << 52;
  case 2:  // few significant bits, so that results are often exact
    return (rng() & 0x800f000000000000ull) | uint64_t(1023 - 8 + rng() % 40) << 52;
  default:
    return (rng() & 1) << 63 | exps[rng() % std::size(exps)] << 52 |
           (rng() % 3 ? fracs[rng() % std::size(fracs)] : rng() & 0xfffffffffffffull);
  }
}

uint32_t single_pattern(std::mt19937_64 &rng) {
  static constexpr uint32_t exps[] = {0, 1, 2, 126, 127, 128, 150, 157, 158, 200, 253, 254, 255};
  static constexpr uint32_t fracs[] = {0, 1, 0x400000, 0x7fffff, 0x2aaaaa};
  switch (rng() % 5) {
  case 0: return uint32_t(rng());
  case 1: return (uint32_t(rng()) & 0x807fffffu) | uint32_t(127 - 6 + rng() % 12) << 23;
  case 2: return (uint32_t(rng()) & 0x807c0000u) | uint32_t(127 - 6 + rng() % 30) << 23;
  case 3: {  // integers near the conversion limits
    static constexpr int64_t words[] = {0, 1, -1, 7, 1 << 24, (1 << 24) + 1, -(1 << 24) - 3,
                                        INT32_MAX, INT32_MIN, INT32_MAX - 64};
    return uint32_t(words[rng() % std::size(words)]);
  }
  default:
    return uint32_t(rng() & 1) << 31 | exps[rng() % std::size(exps)] << 23 |
           (rng() % 3 ? fracs[rng() % std::size(fracs)] : uint32_t(rng()) & 0x7fffff);
  }
}

// A random word of each handled form; the registers are few, so that
// sources and destinations often coincide.
uint32_t random_word(fast_fp_op op, std::mt19937_64 &rng) {
  auto any = [&] { return uint32_t(rng() % 8); };
  auto even = [&] { return uint32_t(rng() % 4) * 2; };
  auto mem = [&](uint32_t major) {
    uint32_t off = uint32_t(rng() % (data_size - 4));
    if (rng() % 4) off &= major == 0x35 || major == 0x3d ? ~7u : ~3u;
    return major << 26 | 9u << 21 | (major == 0x35 || major == 0x3d ? even() : any()) << 16 | off;
  };
  switch (op) {
  case fast_fp_add_d: return op3(D, f_add, even(), even(), even());
  case fast_fp_sub_d: return op3(D, f_sub, even(), even(), even());
  case fast_fp_mul_d: return op3(D, f_mul, even(), even(), even());
  case fast_fp_div_d: return op3(D, f_div, even(), even(), even());
  case fast_fp_sqrt_d: return op2(D, f_sqrt, even(), even());
  case fast_fp_add_s: return op3(S, f_add, any(), any(), any());
  case fast_fp_sub_s: return op3(S, f_sub, any(), any(), any());
  case fast_fp_mul_s: return op3(S, f_mul, any(), any(), any());
  case fast_fp_div_s: return op3(S, f_div, any(), any(), any());
  case fast_fp_sqrt_s: return op2(S, f_sqrt, any(), any());
  case fast_fp_mov_d: return op2(D, f_mov, even(), even());
  case fast_fp_neg_d: return op2(D, f_neg, even(), even());
  case fast_fp_abs_d: return op2(D, f_abs, even(), even());
  case fast_fp_mov_s: return op2(S, f_mov, any(), any());
  case fast_fp_neg_s: return op2(S, f_neg, any(), any());
  case fast_fp_abs_s: return op2(S, f_abs, any(), any());
  case fast_fp_c_d: return c_cond(D, uint32_t(rng() % 16), uint32_t(rng() % 8), even(), even());
  case fast_fp_c_s: return c_cond(S, uint32_t(rng() % 16), uint32_t(rng() % 8), any(), any());
  case fast_fp_cvt_d_s: return op2(S, f_cvt_d, even(), any());
  case fast_fp_cvt_d_w: return op2(W, f_cvt_d, even(), any());
  case fast_fp_cvt_s_d: return op2(D, f_cvt_s, any(), even());
  case fast_fp_cvt_s_w: return op2(W, f_cvt_s, any(), any());
  case fast_fp_trunc_w_d: return op2(D, f_trunc_w, any(), even());
  case fast_fp_trunc_w_s: return op2(S, f_trunc_w, any(), any());
  case fast_fp_ldc1: return mem(0x35);
  case fast_fp_sdc1: return mem(0x3d);
  case fast_fp_lwc1: return mem(0x31);
  case fast_fp_swc1: return mem(0x39);
  case fast_fp_mtc1: return mtc1(uint32_t(rng() % 4), any());
  case fast_fp_mfc1: return mfc1(uint32_t(rng() % 4), any());
  default: return 0;
  }
}

class FastFp : public FpSim, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    sd = sim_client::open_debug({GetParam() ? "--endian=big" : "--endian=little"});
    ASSERT_NE(sd, nullptr) << sim_client::captured();
    ASSERT_EQ(sim_create_inferior(sd, nullptr, nullptr, nullptr), SIM_RC_OK);
    cpu = STATE_CPU(sd, 0);
  }

  // Fills the registers, formats, FCSR and memory at random.
  void randomize(std::mt19937_64 &rng) {
    static constexpr FP_formats formats[] = {fmt_single, fmt_double, fmt_uninterpreted,
                                             fmt_word, fmt_long, fmt_unknown};
    for (int r = 0; r < 8; r += 2) {
      uint64_t v = rng() % 2 ? double_pattern(rng)
                             : uint64_t(single_pattern(rng)) << 32 | single_pattern(rng);
      cpu->fgr[r] = uint32_t(v);
      cpu->fgr[r + 1] = uint32_t(v >> 32);
      // Mostly formats a handler reads, so that most words are taken.
      for (int i = 0; i < 2; i++)
        cpu->fpr_state[r + i] = rng() % 4 ? formats[rng() % 3] : formats[rng() % 6];
    }
    for (int r = 1; r < 4; r++) cpu->registers[r] = single_pattern(rng);
    cpu->registers[9] = data_base;
    fcsr() = 0;
    if (rng() % 3 == 0) fcsr() = uint32_t(rng()) & fcsr_MASK;
    else if (rng() % 2) fcsr() = uint32_t(rng()) & 0xfe83f07c;  // nearest, no flush, no enable
    for (unsigned i = 0; i < data_size; i++) mem[i] = (unsigned char)rng();
  }

  image snapshot(const unsigned char *m) const {
    image s;
    std::memcpy(s.fgr, cpu->fgr, sizeof s.fgr);
    std::memcpy(s.state, cpu->fpr_state, sizeof s.state);
    std::memcpy(s.gpr, cpu->registers, sizeof s.gpr);
    s.fcsr = fcsr_value();
    std::memcpy(s.mem, m, data_size);
    return s;
  }
  void restore(const image &s) {
    std::memcpy(cpu->fgr, s.fgr, sizeof s.fgr);
    std::memcpy(cpu->fpr_state, s.state, sizeof s.state);
    std::memcpy(cpu->registers, s.gpr, sizeof s.gpr);
    fcsr() = s.fcsr;
  }
  unsigned_word fcsr_value() const { return cpu->registers[FCR31IDX]; }

  // Host storage of the data buffer; every few accesses a miss.
  struct buffer_mem {
    unsigned char *base;
    bool miss;
    const unsigned_1 *read(address_word a) { return at(a); }
    unsigned_1 *write(address_word a, unsigned) { return at(a); }
    unsigned_1 *at(address_word a) {
      if (miss || a < data_base || a >= data_base + data_size) return nullptr;
      return base + (a - data_base);
    }
  };

  template <bool Big>
  void run_trials() {
    std::mt19937_64 rng(GetParam() ? 5 : 3);
    for (int k = fast_fp_none + 1; k < nr_fast_fp_ops; k++) {
      const fast_fp_op op = fast_fp_op(k);
      int taken = 0;
      for (int trial = 0; trial < 10000; trial++) {
        uint32_t w = random_word(op, rng);
        int row = row_of(w);
        ASSERT_GE(row, 0) << std::hex << w;
        ASSERT_EQ(fast_fp_decode(row, w), op) << std::hex << w;
        randomize(rng);
        const image before = snapshot(mem);
        buffer_mem m{mem, rng() % 16 == 0};
        fast_fp_fields f{insn_rs(w), insn_rt(w), insn_rd(w), insn_sa(w),
                         uint32_t(sign_extend16(insn_imm(w)))};
        if (!fast_fp_run<Big>(op, cpu, f, m)) {
          ASSERT_TRUE(snapshot(mem) == before) << "declined but changed, op " << k << std::hex
                                               << " word " << w << "\n" << describe(before);
          continue;
        }
        ++taken;
        ASSERT_EQ(cpu->registers[0], 0u);
        const image fast = snapshot(mem);
        // The routine from the same state, its memory through the simulator.
        restore(before);
        ASSERT_EQ(sim_write(sd, data_base, before.mem, data_size), int(data_size));
        sim_client::captured().clear();
        cpu->registers[0] = 0;
        semantic_bodies[row](sd, cpu, w, code_base);
        unsigned char routine_mem[data_size];
        ASSERT_EQ(sim_read(sd, data_base, routine_mem, data_size), int(data_size));
        const image slow = snapshot(routine_mem);
        ASSERT_TRUE(fast == slow) << "op " << k << std::hex << " word " << w << "\nbefore  "
                                  << describe(before) << "\nfast    " << describe(fast)
                                  << "\nroutine " << describe(slow);
        ASSERT_EQ(sim_client::captured(), "");
      }
      // The handlers take the common case: a dead fast path would pass the
      // comparison above without testing anything.
      EXPECT_GT(taken, 500) << "op " << k;
    }
  }

  unsigned char mem[data_size];
};

TEST_P(FastFp, HandlersDoExactlyWhatTheRoutinesDo) {
  if (GetParam())
    run_trials<true>();
  else
    run_trials<false>();
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, FastFp, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Big" : "Little"; });

// Words the routines must run: odd registers of a double, other formats.
TEST(FastFpDecode, LeavesReservedAndOtherFormatsToTheRoutines) {
  const uint32_t words[] = {
      op3(D, f_add, 1, 2, 4), op3(D, f_mul, 0, 3, 4), op3(D, f_sub, 0, 2, 5),
      op2(D, f_sqrt, 0, 1),   op3(PS, f_add, 0, 2, 4), op3(W, f_add, 0, 2, 4),
      op2(L, f_cvt_d, 0, 2),  op2(S, f_cvt_d, 1, 2),  op2(D, f_cvt_s, 0, 3),
      op2(W, f_trunc_w, 0, 2), c_cond(D, 2, 0, 1, 2), c_cond(PS, 2, 0, 2, 4),
      0xd5210000u /* ldc1 $f1 */, 0xf5230000u /* sdc1 $f3 */,
  };
  for (uint32_t w : words) {
    int row = row_of(w);
    if (row >= 0) {
      EXPECT_EQ(fast_fp_decode(row, w), fast_fp_none) << std::hex << w;
    }
  }
}

}  // namespace
