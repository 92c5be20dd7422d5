// Results at the ends of the range as a MIPS FPU gives them, run as
// instructions on both engines (the fast engine, the default, and the
// per-instruction one): every invalid conversion to word writes 0x7fffffff
// whatever the sign, and with the flush bit set a tiny result is the zero of
// its sign or, rounding toward plus infinity for a positive result and toward
// minus infinity for a negative one, the smallest normal of its sign.
#include <cstdlib>

#include "fp_fixture.h"

using namespace fp_test;

namespace {

class RangeEnds : public FpSim, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) setenv("MIPSIM_STEP_ENGINE", "1", 1);
    FpSim::SetUp();
  }
  void TearDown() override {
    FpSim::TearDown();
    unsetenv("MIPSIM_STEP_ENGINE");
  }
  // f2 (and f3) holds `in` in `from`.
  void set_source(uint32_t from, uint64_t in) {
    if (from == D)
      set_double(2, in);
    else
      set_single(2, uint32_t(in));
  }
};

constexpr uint32_t to_word_forms[] = {f_round_w, f_trunc_w, f_ceil_w, f_floor_w, f_cvt_w};

TEST_P(RangeEnds, InvalidConversionToWordGivesTheLargestWord) {
  struct row {
    const char *what;
    uint32_t fmt;
    uint64_t in;
  } rows[] = {
      {"signalling NaN", S, 0x7fbfffff},        {"quiet NaN", S, 0x7fc00000},
      {"negative NaN", S, 0xffc00000},          {"+inf", S, 0x7f800000},
      {"-inf", S, 0xff800000},                  {"2^31", S, 0x4f000000},
      {"below -2^31", S, 0xcf000001},           {"-max", S, 0xff7fffff},
      {"double NaN", D, 0xfff0000000000001},    {"double -inf", D, 0xfff0000000000000},
      {"double 2^31", D, 0x41e0000000000000},   {"double -2^31 - 1", D, 0xc1e0000000200000},
      {"double -2^63", D, 0xc3e0000000000000},
  };
  for (const row &r : rows)
    for (uint32_t funct : to_word_forms)
      for (uint32_t rm = 0; rm < 4; rm++) {
        set_source(r.fmt, r.in);
        fcsr() = rm;
        ASSERT_EQ(run({op2(r.fmt, funct, 0, 2)}), exited0) << r.what;
        EXPECT_EQ(cpu->fgr[0], 0x7fffffffu) << r.what << " funct " << funct << " rm " << rm;
        EXPECT_EQ(cause(), V) << r.what << " funct " << funct << " rm " << rm;
        EXPECT_EQ(flags(), V) << r.what << " funct " << funct << " rm " << rm;
        EXPECT_EQ(cpu->fpr_state[0], fmt_word);
      }
}

// Just beyond -2^31 the form's rounding decides between the smallest word
// and an invalid conversion; -2^31 itself is exact.
TEST_P(RangeEnds, ConversionNearTheSmallestWordByForm) {
  constexpr uint32_t small = 0x80000000, big = 0x7fffffff;
  struct row {
    const char *what;
    uint32_t fmt;
    uint64_t in;
    // round, trunc, ceil, floor, then cvt under RM 0..3
    uint32_t out[8];
    uint32_t cause[8];
  } rows[] = {
      {"-2^31", S, 0xcf000000, {small, small, small, small, small, small, small, small}, {}},
      {"-2^31 - 0.5",
       D,
       0xc1e0000000100000,
       {small, small, small, big, small, small, small, big},
       {I, I, I, V, I, I, I, V}},
      {"2^31 - 0.5",
       D,
       0x41dfffffffe00000,
       {big, big, big, big, big, big, big, big},
       {V, I, V, I, V, I, V, I}},
  };
  for (const row &r : rows)
    for (int k = 0; k < 8; k++) {
      set_source(r.fmt, r.in);
      fcsr() = k < 4 ? 0 : uint32_t(k - 4);
      ASSERT_EQ(run({op2(r.fmt, to_word_forms[k < 4 ? k : 4], 0, 2)}), exited0) << r.what;
      EXPECT_EQ(cpu->fgr[0], r.out[k]) << r.what << " case " << k;
      EXPECT_EQ(cause(), r.cause[k]) << r.what << " case " << k;
    }
}

TEST_P(RangeEnds, EnabledInvalidConversionStoresNothing) {
  set_single(2, 0xff800000);
  set_single(0, 0x12345678);
  fcsr() = enable(V);
  EXPECT_EQ(run({op2(S, f_trunc_w, 0, 2)}), fpe);
  EXPECT_EQ(cpu->fgr[0], 0x12345678u);
  EXPECT_EQ(cpu->fpr_state[0], fmt_single);
  EXPECT_EQ(cause(), V);
}

TEST_P(RangeEnds, FlushedTinyResultByRoundingMode) {
  constexpr uint64_t min_s = 0x00800000, neg_min_s = 0x80800000, neg0_s = 0x80000000;
  constexpr uint64_t min_d = 0x0010000000000000, neg_min_d = 0x8010000000000000,
                     neg0_d = 0x8000000000000000;
  const uint32_t FS = fcsr_FS;
  struct row {
    const char *what;
    uint32_t insn;
    uint32_t fs;
    uint64_t a, b;
    uint64_t out[4];  // under RM 0..3
  } rows[] = {
      {"mul.s inexact", op3(S, f_mul, 0, 2, 4), FS, 0x00800001, 0x3f000000, {0, 0, min_s, 0}},
      {"mul.s negative", op3(S, f_mul, 0, 2, 4), FS, 0x80800001, 0x3f000000,
       {neg0_s, neg0_s, neg0_s, neg_min_s}},
      {"mul.s far below", op3(S, f_mul, 0, 2, 4), FS, 0x00800000, 0x00800000, {0, 0, min_s, 0}},
      {"div.s exact", op3(S, f_div, 0, 2, 4), FS, 0x80800000, 0x40000000,
       {neg0_s, neg0_s, neg0_s, neg_min_s}},
      {"sub.s exact", op3(S, f_sub, 0, 2, 4), FS, 0x00800001, 0x00800000, {0, 0, min_s, 0}},
      {"recip.s", op2(S, f_recip, 0, 2), FS, 0x7f000000, 0, {0, 0, min_s, 0}},
      {"mul.d inexact", op3(D, f_mul, 0, 2, 4), FS, 0x0010000000000001, 0x3fe0000000000000,
       {0, 0, min_d, 0}},
      {"mul.d negative", op3(D, f_mul, 0, 2, 4), FS, 0x8010000000000001, 0x3fe0000000000000,
       {neg0_d, neg0_d, neg0_d, neg_min_d}},
      {"add.d exact", op3(D, f_add, 0, 2, 4), FS, 0x0010000000000001, 0x8010000000000000,
       {0, 0, min_d, 0}},
      {"cvt.s.d", op2(D, f_cvt_s, 0, 2), FS, 0x3800000000000000, 0, {0, 0, min_s, 0}},
      {"cvt.s.d negative", op2(D, f_cvt_s, 0, 2), FS, 0xb800000000000000, 0,
       {neg0_s, neg0_s, neg0_s, neg_min_s}},
      // Without the flush bit the denormal is written.
      {"mul.s no flush", op3(S, f_mul, 0, 2, 4), 0, 0x00800001, 0x3f000000,
       {0x00400000, 0x00400000, 0x00400001, 0x00400000}},
  };
  for (const row &r : rows)
    for (uint32_t rm = 0; rm < 4; rm++) {
      bool dbl = insn_fmt(r.insn) == fmt_double && (r.insn & 63) != f_cvt_s;
      set_operands(r.insn, r.a, r.b);
      fcsr() = r.fs | rm;
      ASSERT_EQ(run({r.insn}), exited0) << r.what << sim_client::captured();
      EXPECT_EQ(dbl ? pair(0) : cpu->fgr[0], r.out[rm]) << r.what << " rm " << rm;
      EXPECT_EQ(cause(), U | I) << r.what << " rm " << rm;
      EXPECT_EQ(flags(), U | I) << r.what << " rm " << rm;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RangeEnds, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Step" : "Fast"; });

}  // namespace
