// The coprocessor-1 model called directly: format tracking of the register
// file, the control registers, status recording, the step operations and
// the paired-single helpers. Paths that raise an exception are run as
// instructions in forms_test.cpp.
#include "fp_fixture.h"

using namespace fp_test;

namespace {

// The empty subclass gives these tests a suite name of their own while the simulator setup stays
// in FpSim. The second argument of the model calls is the PC, which the format-mismatch reports
// print, so most tests can pass 0.
class Cp1Model : public FpSim {};

TEST_F(Cp1Model, RawRegisterTakesItsFirstReadersFormat) {
  store_fpr(cpu, 0x80001000, 2, fmt_uninterpreted_32, 0x3f800000);
  EXPECT_EQ(cpu->fpr_state[2], fmt_uninterpreted);
  // The first typed read of a raw register settles its format; this is silent, as the empty
  // capture below shows.
  EXPECT_EQ(value_fpr(cpu, 0x80001000, 2, fmt_single), 0x3f800000u);
  EXPECT_EQ(cpu->fpr_state[2], fmt_single);
  EXPECT_EQ(sim_client::captured(), "");

  // Read as a double pair: reported, unknown, the fixed pattern.
  EXPECT_EQ(value_fpr(cpu, 0x80001000, 2, fmt_double), 0x7ff7ffffffffffffu);
  EXPECT_EQ(sim_client::captured(),
            "FPR 2 (format single) being accessed with format double - setting to unknown "
            "(PC = 0x80001000)\n");
  EXPECT_EQ(cpu->fpr_state[2], fmt_unknown);
  // Captured output accumulates and is compared whole, so it is cleared after each report.
  sim_client::captured().clear();
  struct {
    FP_formats fmt;
    uint64_t pattern;
    const char *name;
  } unknown_reads[] = {{fmt_word, 0x7fffffff, "word"},
                       {fmt_single, 0x7fbfffff, "single"},
                       {fmt_long, 0x7fffffffffffffff, "long"},
                       {fmt_ps, 0x7fbfffff7fbfffff, "ps"}};
  for (auto &r : unknown_reads) {
    EXPECT_EQ(value_fpr(cpu, 0x80001004, 2, r.fmt), r.pattern) << r.name;
    // Each read leaves the register unknown, so no store is needed between rows and the message
    // names <unknown> every time.
    EXPECT_EQ(sim_client::captured(), std::string("FPR 2 (format <unknown>) being accessed with format ") +
                                          r.name + " - setting to unknown (PC = 0x80001004)\n");
    sim_client::captured().clear();
  }
  // A good write makes the register trusted again.
  store_fpr(cpu, 0x80001000, 2, fmt_double, 0x4000000000000000);
  EXPECT_EQ(value_fpr(cpu, 0x80001000, 2, fmt_double), 0x4000000000000000u);
  // The odd register of the pair holds the upper word, and both registers record the format.
  EXPECT_EQ(cpu->fgr[3], 0x40000000u);
  EXPECT_EQ(cpu->fpr_state[3], fmt_double);
}

TEST_F(Cp1Model, UninterpretedPairsAndNames) {
  store_fpr(cpu, 0, 4, fmt_uninterpreted_64, 0x1122334455667788);
  EXPECT_EQ(cpu->fgr[4], 0x55667788u);
  EXPECT_EQ(cpu->fgr[5], 0x11223344u);
  EXPECT_EQ(cpu->fpr_state[4], fmt_uninterpreted);
  EXPECT_EQ(cpu->fpr_state[5], fmt_uninterpreted);
  // Reading as uninterpreted returns the bits without settling a format, unlike a typed read.
  EXPECT_EQ(value_fpr(cpu, 0, 4, fmt_uninterpreted), 0x1122334455667788u);
  EXPECT_EQ(cpu->fpr_state[4], fmt_uninterpreted);
  const std::pair<FP_formats, const char *> names[] = {
      {fmt_single, "single"},       {fmt_double, "double"},
      {fmt_word, "word"},           {fmt_long, "long"},
      {fmt_ps, "ps"},               {fmt_unknown, "<unknown>"},
      {fmt_uninterpreted, "<uninterpreted>"}, {fmt_uninterpreted_32, "<uninterpreted_32>"},
      {fmt_uninterpreted_64, "<uninterpreted_64>"}, {FP_formats(2), "<format error>"}};
  for (auto &[fmt, name] : names) EXPECT_STREQ(fpu_format_name(fmt), name);
}

TEST_F(Cp1Model, ControlRegisterViews) {
  store_fcr(cpu, 0, 25, 0x1);
  // Bit 0 of register 25 lands in FCSR bit 23, while bits 1 to 7 land in bits 25 to 31, stepping
  // over FS at bit 24. A write replaces all eight conditions, so the 0xfe below also clears bit
  // 23.
  EXPECT_EQ(fcsr(), 0x00800000u);
  store_fcr(cpu, 0, 25, 0xfe);
  EXPECT_EQ(fcsr(), 0xfe000000u);
  EXPECT_EQ(value_fcr(cpu, 0, 25), 0xfeu);
  fcsr() = 0x00000f83;  // enables and RM
  // Bit 2 of register 28 is FS. The write replaces the enables and RM as well, so 0xf83
  // disappears; with no enable left, the cause stored through register 26 next cannot trap.
  store_fcr(cpu, 0, 28, 0x4);
  EXPECT_EQ(fcsr(), fcsr_FS);
  EXPECT_EQ(value_fcr(cpu, 0, 28), 0x4u);
  store_fcr(cpu, 0, 26, 0x0000107c);  // cause I and every flag; I not enabled
  EXPECT_EQ(value_fcr(cpu, 0, 26), 0x0000107cu);
  EXPECT_EQ(value_fcr(cpu, 0, 31), fcsr_FS | 0x0000107c);
  store_fcr(cpu, 0, 30, 0xffffffff);  // no such register: ignored
  EXPECT_EQ(value_fcr(cpu, 0, 30), 0u);
  cpu->registers[FCR0IDX] = 0x00000a00;
  EXPECT_EQ(value_fcr(cpu, 0, 0), 0xa00u);
  EXPECT_EQ(rounding_mode(3), sim_fpu_round_down);
  // This relies on FS still being set from the write to register 28 above.
  EXPECT_EQ(denorm_mode(cpu), sim_fpu_denorm_zero);
}

TEST_F(Cp1Model, StatusBecomesCausesAndStickyFlags) {
  update_fcsr(cpu, 0, sim_fpu_status(sim_fpu_status_inexact | sim_fpu_status_overflow));
  EXPECT_EQ(cause(), O | I);
  EXPECT_EQ(flags(), O | I);
  update_fcsr(cpu, 0, sim_fpu_status(sim_fpu_status_invalid_div0));
  EXPECT_EQ(cause(), Z);
  EXPECT_EQ(flags(), O | I | Z);  // flags accumulate
  update_fcsr(cpu, 0, sim_fpu_status_invalid_qnan);
  EXPECT_EQ(cause(), 0u);
  fcsr() |= (I << 12) | enable(I);  // a pending enabled cause...
  update_fcsr(cpu, 0, sim_fpu_status(0));  // ...is only cleared
  EXPECT_EQ(cause(), 0u);
  update_fcsr(cpu, 0, sim_fpu_status(sim_fpu_status_invalid_cvi | sim_fpu_status_rounded |
                                     sim_fpu_status_denorm | sim_fpu_status_underflow));
  // Rounded and denorm set no cause of their own; the conversion error gives V and the underflow
  // U.
  EXPECT_EQ(cause(), V | U);
}

TEST_F(Cp1Model, ReciprocalSteps) {
  struct row {
    const char *what;
    uint64_t result;
    uint32_t cause;
  } rows[] = {
      {"recip1 2.0", fp_recip1(cpu, 0, 0x40000000, fmt_single), 0},
      {"recip1 +0", fp_recip1(cpu, 0, 0x00000000, fmt_single), Z},
      {"recip1 -0", fp_recip1(cpu, 0, 0x80000000, fmt_single), Z},
      {"recip1 -inf", fp_recip1(cpu, 0, 0xff800000, fmt_single), 0},
      {"recip1.d +0", fp_recip1(cpu, 0, 0, fmt_double), Z},
      {"rsqrt1 4.0", fp_rsqrt1(cpu, 0, 0x40800000, fmt_single), 0},
      {"rsqrt1 +inf", fp_rsqrt1(cpu, 0, 0x7f800000, fmt_single), 0},
      {"rsqrt1 -inf", fp_rsqrt1(cpu, 0, 0xff800000, fmt_single), V},
      {"rsqrt1 -4", fp_rsqrt1(cpu, 0, 0xc0800000, fmt_single), V},
      {"recip2 2, 0.5", fp_recip2(cpu, 0, 0x40000000, 0x3f000000, fmt_single), 0},
      {"recip2 2, 0.25", fp_recip2(cpu, 0, 0x40000000, 0x3e800000, fmt_single), 0},
      {"rsqrt2 2, 0.5", fp_rsqrt2(cpu, 0, 0x40000000, 0x3f000000, fmt_single), 0},
      {"rsqrt2 1, 0.5", fp_rsqrt2(cpu, 0, 0x3f800000, 0x3f000000, fmt_single), 0},
      {"rsqrt2.d 1, 0.5", fp_rsqrt2(cpu, 0, 0x3ff0000000000000, 0x3fe0000000000000, fmt_double), 0},
  };
  // A zero gives the largest finite number of its sign, not infinity. The second steps are recip2
  // = -(a * b - 1) and rsqrt2 = -(a * b - 1) / 2: for 2 and 0.25 recip2 gives 0.5, for 1 and 0.5
  // rsqrt2 gives 0.25, and a product of exactly 1 gives -0.
  const uint64_t expect[] = {0x3f000000, 0x7f7fffff, 0xff7fffff, 0x80000000, 0x7fefffffffffffff,
                             0x3f000000, 0x00000000, 0x7fc00000, 0x7fc00000, 0x80000000,
                             0x3f000000, 0x80000000, 0x3e800000, 0x3fd0000000000000};
  // The rows were computed in order; check the last cause separately.
  for (size_t i = 0; i < std::size(rows); i++) EXPECT_EQ(rows[i].result, expect[i]) << rows[i].what;
  fcsr() = 0;
  fp_recip1(cpu, 0, 0, fmt_single);
  EXPECT_EQ(cause(), Z);
  // FCSR is not cleared in between, so this also shows V replacing Z.
  fp_rsqrt1(cpu, 0, 0xff800000, fmt_single);
  EXPECT_EQ(cause(), V);
  // Formats other than single, double and paired single: 0, FCSR untouched.
  fcsr() = 0x1234 << 2;
  EXPECT_EQ(fp_recip1(cpu, 0, 0x40000000, fmt_word), 0u);
  EXPECT_EQ(fp_rsqrt1(cpu, 0, 0x40000000, fmt_long), 0u);
  // The value 0x48d0 has a cause bit set (bit 14), so even a mere clearing of the causes would
  // show.
  EXPECT_EQ(fcsr(), 0x1234u << 2);
}

TEST_F(Cp1Model, MultiplyAddRoundsTheProductFirst) {
  // (1 + 2^-23)^2 = 1 + 2^-22 + 2^-46: the product rounds to 1 + 2^-22
  // before 1 + 2^-22 is subtracted, so the difference is exactly 0.
  EXPECT_EQ(fp_msub(cpu, 0, 0x3f800001, 0x3f800001, 0x3f800002, fmt_single), 0u);
  EXPECT_EQ(cause(), I);
  EXPECT_EQ(fp_madd(cpu, 0, 0x40000000, 0x40400000, 0x3f800000, fmt_single), 0x40e00000u);  // 7
  // The whole sum is negated: -(2 * 3 + 1) = -7.
  EXPECT_EQ(fp_nmadd(cpu, 0, 0x40000000, 0x40400000, 0x3f800000, fmt_single), 0xc0e00000u);
}

TEST_F(Cp1Model, PairedSingleHelpers) {
  uint64_t p = pack_ps(cpu, 0, 0x3f800000, 0x40000000, fmt_single);
  EXPECT_EQ(p, 0x3f80000040000000u);
  EXPECT_EQ(ps_upper(cpu, 0, p), 0x3f800000u);
  EXPECT_EQ(ps_lower(cpu, 0, p), 0x40000000u);
  EXPECT_EQ(convert_ps(cpu, 0, 0, 0x0000000300000005, fmt_word, fmt_ps), 0x4040000040a00000u);
  // Mode 1 rounds toward zero: 2.5 and 1.5 become 2 and 1. The lower half tells the modes apart,
  // since rounding to nearest would give 2 for both.
  EXPECT_EQ(convert_ps(cpu, 0, 1, 0x402000003fc00000, fmt_ps, fmt_word), 0x0000000200000001u);
  EXPECT_EQ(cause(), I);
  EXPECT_EQ(fp_add(cpu, 0, 0x3f8000003f800000, 0x4000000040400000, fmt_ps), 0x4040000040800000u);
  // The reduction adds within each operand: 1 + 2 = 3 from the first goes to the upper half, 3 + 4
  // = 7 from the second to the lower.
  EXPECT_EQ(fp_add_r(cpu, 0, 0x3f80000040000000, 0x4040000040800000, fmt_ps), 0x4040000040e00000u);
  // A paired compare writes two condition codes, the lower half's to the given one and the upper
  // half's to the next.
  fp_cmp(cpu, 0, 0x3f80000040000000, 0x3f80000040400000, fmt_ps, 0, 2 /* eq */, 2);
  EXPECT_FALSE(get_fcc(cpu, 2));  // lower halves 2 and 3
  EXPECT_TRUE(get_fcc(cpu, 3));   // upper halves equal
}

// Formats and modes no caller passes are internal errors that end the process.
TEST_F(Cp1Model, ImpossibleFormatOrModeAborts) {
  // RM codes run from 0 to 3, so 4 is the first bad one. EXPECT_DEATH runs its statement in a
  // child process, so the abort does not end the test run; the empty patterns below accept
  // whatever is printed.
  EXPECT_DEATH(rounding_mode(4), "Bad switch\n");
  EXPECT_DEATH(fp_add(cpu, 0, 0, 0, fmt_word), "");
  EXPECT_DEATH(convert(cpu, 0, 0, 0, fmt_ps, fmt_single), "");
}

}  // namespace
