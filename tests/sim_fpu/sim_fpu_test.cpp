// The soft-float unit's own rules: unpacking and packing, the rounding
// statuses (rounded, denormal, the default and flush modes), the invalid
// cases by kind, maximum and minimum, integer conversions, comparisons and
// printing. IEEE results themselves are checked against the host in
// oracle_test.cpp.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sim-fpu.h"

namespace {

// Unpacks a single pattern without rounding it, so the class, fraction and exponent seen
// afterwards come straight from the bits. With s64, p32 and p64 it lets the tests state operands
// and results as patterns.
sim_fpu s32(uint32_t b) {
  sim_fpu f;
  sim_fpu_32to(&f, b);
  return f;
}
sim_fpu s64(uint64_t b) {
  sim_fpu f;
  sim_fpu_64to(&f, b);
  return f;
}
// Packing takes no rounding mode. A test of directed rounding must therefore call sim_fpu_round_32
// on the value first and pack what that leaves.
uint32_t p32(const sim_fpu &f) {
  unsigned32 b;
  sim_fpu_to32(&b, &f);
  return b;
}
uint64_t p64(const sim_fpu &f) {
  unsigned64 b;
  sim_fpu_to64(&b, &f);
  return b;
}
// Builds a number directly, worth fraction / 2^60 * 2^exp since IMPLICIT_1 is bit 60: num(0,
// 0x1800000000000000, -150) is 1.5 * 2^-150. Nothing is checked or normalised, and the class is
// number even below the single range, so a caller can make values that unpacking would not.
sim_fpu num(int sign, unsigned64 fraction, int exp) { return {sim_fpu_class_number, sign, fraction, exp}; }

// The counter is 64 bits wide because a 32-bit one would wrap before passing 0xffffffff and the
// loop would not end. The stride of 4093 is odd, so the low fraction bits vary too, and the
// signalling NaNs it meets must come back unquieted.
TEST(SoftFloatPack, RoundTripsEveryPattern) {
  // A stride through all 32-bit patterns (every exponent and both signs) and
  // random 64-bit ones; unpack runs its own pack-back check too.
  for (uint64_t b = 0; b <= 0xffffffffu; b += 4093) EXPECT_EQ(p32(s32(uint32_t(b))), b);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; i++) {
    uint64_t b = rng();
    ASSERT_EQ(p64(s64(b)), b);
    unsigned32 h, l;
    sim_fpu f;
    // The two-word form takes and returns the high word first, and must rebuild the same 64 bits
    // as the one-word form.
    sim_fpu_232to(&f, uint32_t(b >> 32), uint32_t(b));
    sim_fpu_to232(&h, &l, &f);
    ASSERT_EQ((uint64_t(h) << 32) | l, b);
  }
}

TEST(SoftFloatPack, UnpackedForms) {
  sim_fpu d = s32(0x00000001);
  EXPECT_EQ(d.class_, sim_fpu_class_denorm);
  // A denormal is stored normalised: the smallest single, 2^-149, has its one bit moved up to
  // IMPLICIT_1 and its exponent lowered to -149. Only the class still tells that it was a
  // denormal.
  EXPECT_EQ(d.fraction, IMPLICIT_1);
  EXPECT_EQ(d.normal_exp, -149);
  EXPECT_EQ(s64(1).normal_exp, -1074);
  sim_fpu n = s32(0x7f800001);
  EXPECT_EQ(n.class_, sim_fpu_class_snan);
  // A NaN's fraction is not normalised. Its payload is just moved up by the 37 places between a
  // single's last bit and bit 0 (60 - 23).
  EXPECT_EQ(n.fraction, unsigned64(1) << 37);
  // The quiet bit is added at packing because of the class alone. The fraction here still lacks
  // it, yet 0x7f800001 packs as 0x7fc00001.
  n.class_ = sim_fpu_class_qnan;
  EXPECT_EQ(p32(n), 0x7fc00001u);
  sim_fpu z = s32(0x80000000);
  EXPECT_EQ(z.class_, sim_fpu_class_zero);
  EXPECT_EQ(z.sign, 1);
  EXPECT_EQ(p32(sim_fpu_qnan), 0x7fc00000u);
  EXPECT_EQ(p64(sim_fpu_qnan), 0x7ff8000000000000u);
  EXPECT_EQ(p32(sim_fpu_max32), 0x7f7fffffu);
  EXPECT_EQ(p64(sim_fpu_max64), 0x7fefffffffffffffu);
}

// No row goes through sim_fpu_round_32, so these are the limits of packing alone. In the first row
// the 23 fraction bits are all ones and bit 36, half a unit, is set. Rounding up carries to 2.0,
// and exponent 127 becomes 128, which is infinity. The same fraction at exponent 126 gives 2^127,
// still finite.
TEST(SoftFloatPack, PackRoundsAndLimits) {
  struct row {
    sim_fpu f;
    uint32_t single;
  } rows[] = {
      {num(0, 0x1ffffff000000000, 127), 0x7f800000},  // carry out of the top exponent
      {num(0, 0x1ffffff000000000, 126), 0x7f000000},
      {num(1, IMPLICIT_1, -160), 0x80000000},        // far below the denormals
      {num(0, IMPLICIT_1, -149), 0x00000001},
      {num(0, 0x1fffffffffffffff, -149), 0x00000001},  // denormal range truncates
      {sim_fpu_max64, 0x7f800000},
  };
  for (const row &r : rows) EXPECT_EQ(p32(r.f), r.single) << std::hex << r.f.fraction;
}

TEST(SoftFloatPack, FractionImportExport) {
  sim_fpu f;
  sim_fpu_fractionto(&f, 1, 3, 0x400000, 23);  // 1.5 * 2^3
  EXPECT_EQ(p32(f), 0xc1400000u);
  // The fraction goes in and out without its leading one, and the last argument is its width in
  // bits. Read back at width 64, the same .5 moves up 41 places to bit 63. The sign shows only in
  // the packed -12.0.
  EXPECT_EQ(sim_fpu_tofraction(&f, 23), 0x400000u);
  EXPECT_EQ(sim_fpu_tofraction(&f, 64), unsigned64(0x400000) << 41);
}

TEST(SoftFloatPackDeathTest, BrokenValueFailsItsCheck) {
  sim_fpu bad = num(0, 1, 0);  // fraction below the implicit one
  // The packing runs in a child process that must die with this text on stderr. Rewording the
  // assertion or renaming its source file breaks the test, while the line number is left open.
  EXPECT_DEATH(p32(bad), "sim-fpu.cpp:[0-9]+: assertion failed - src->fraction >= IMPLICIT_1");
}

// The class is checked apart from the packed bits because they can differ: 2^-151 rounded up packs
// as the smallest denormal but keeps the class number, while 1.5 * 2^-150 gives the same bits with
// class denorm.
struct round_row {
  const char *what;
  sim_fpu in;
  sim_fpu_round round;
  sim_fpu_denorm denorm;
  uint32_t out;
  sim_fpu_class cls;
  int status;
};

TEST(SoftFloatRound, SingleStatuses) {
  // R means the fraction was incremented. It stays clear when a limit value replaces the result
  // outright, as in "max * 2 near", and is set when the increment itself carries into overflow.
  // Statuses are compared whole, so an extra bit fails a row as much as a missing one.
  const int R = sim_fpu_status_rounded, X = sim_fpu_status_inexact, U = sim_fpu_status_underflow,
            O = sim_fpu_status_overflow, D = sim_fpu_status_denorm;
  // A single's last fraction bit is bit 37, so bit 36 is half a unit. 1ull << 36 is a tie between
  // 0 and 1 units and goes to the even 0; 3ull << 36 is a tie between 1 and 2 units and goes to 2,
  // giving 0x3f800002.
  const sim_fpu_round near = sim_fpu_round_near;
  // In the default mode tininess is judged after rounding to 24 bits with the exponent unbounded.
  // At 2^-127, 0x1ffffff800000000 has bit 36 set and rounds up to 2^-126, so it is not tiny.
  // 0x1fffffe800000000 has bit 36 clear and stays below 2^-126, so it is tiny, although the
  // coarser denormal step (bit 38) then rounds it up to the smallest normal.
  const sim_fpu_denorm dflt = sim_fpu_denorm_default;
  // The flush rows lose values that a denormal could hold exactly, hence underflow and inexact.
  // Under sim_fpu_round_default the range is not enforced: 2^200 stays a number with status 0, and
  // infinity appears only when it is packed.
  round_row rows[] = {
      {"1 + 2^-24 ties to even", num(0, IMPLICIT_1 | (1ull << 36), 0), near, dflt, 0x3f800000,
       sim_fpu_class_number, X},
      {"1 + 3 * 2^-24 rounds up", num(0, IMPLICIT_1 | (3ull << 36), 0), near, dflt, 0x3f800002,
       sim_fpu_class_number, R | X},
      {"2^-150 to zero", num(0, IMPLICIT_1, -150), near, dflt, 0, sim_fpu_class_zero, U | X},
      {"1.5 * 2^-150 to the smallest denormal", num(0, 0x1800000000000000, -150), near, dflt, 1,
       sim_fpu_class_denorm, R | X | D | U},
      {"2^-151 up", num(0, IMPLICIT_1, -151), sim_fpu_round_up, dflt, 1, sim_fpu_class_number, U | X},
      {"-2^-151 up", num(1, IMPLICIT_1, -151), sim_fpu_round_up, dflt, 0x80000000,
       sim_fpu_class_zero, U | X},
      {"exact denormal", num(0, IMPLICIT_1, -140), near, dflt, 0x00000200, sim_fpu_class_denorm, D},
      {"flush 2^-127", num(0, IMPLICIT_1, -127), near, sim_fpu_denorm_zero, 0, sim_fpu_class_zero,
       U | X},
      {"flush keeps the sign", num(1, IMPLICIT_1, -127), near, sim_fpu_denorm_zero, 0x80000000,
       sim_fpu_class_zero, U | X},
      {"rounded up to the smallest normal, not tiny", num(0, 0x1ffffff800000000, -127), near, dflt,
       0x00800000, sim_fpu_class_number, R | X},
      {"rounded up to the smallest normal, tiny", num(0, 0x1fffffe800000000, -127), near, dflt,
       0x00800000, sim_fpu_class_number, R | X | U},
      {"underflow_inexact mode", num(0, 0x1ffffff800000000, -127), near,
       sim_fpu_denorm_underflow_inexact, 0x00800000, sim_fpu_class_number, R | X | U},
      {"max * 2 near", num(0, sim_fpu_max32.fraction, 128), near, dflt, 0x7f800000,
       sim_fpu_class_infinity, O | X},
      {"max * 2 zero", num(0, sim_fpu_max32.fraction, 128), sim_fpu_round_zero, dflt, 0x7f7fffff,
       sim_fpu_class_number, O | X},
      {"max * 2 down", num(0, sim_fpu_max32.fraction, 128), sim_fpu_round_down, dflt, 0x7f7fffff,
       sim_fpu_class_number, O | X},
      {"-max * 2 down", num(1, sim_fpu_max32.fraction, 128), sim_fpu_round_down, dflt, 0xff800000,
       sim_fpu_class_infinity, O | X},
      {"carry into overflow", num(0, 0x1ffffffe00000000, 127), near, dflt, 0x7f800000,
       sim_fpu_class_infinity, R | X | O},
      {"default mode leaves big values", num(0, IMPLICIT_1, 200), sim_fpu_round_default, dflt,
       0x7f800000, sim_fpu_class_number, 0},
      {"default mode, far below", num(0, IMPLICIT_1, -151), sim_fpu_round_default, dflt, 0,
       sim_fpu_class_number, 0},
      {"default mode denormal", num(0, IMPLICIT_1, -140), sim_fpu_round_default, dflt, 0x00000200,
       sim_fpu_class_denorm, D},
  };
  for (round_row &r : rows) {
    // Rounding works in place, so it is given a copy of the row's input.
    sim_fpu f = r.in;
    int status = sim_fpu_round_32(&f, r.round, r.denorm);
    EXPECT_EQ(status, r.status) << r.what;
    EXPECT_EQ(f.class_, r.cls) << r.what;
    EXPECT_EQ(p32(f), r.out) << r.what;
  }
}

TEST(SoftFloatRound, SpecialClasses) {
  sim_fpu f = s32(0x7f812345);
  EXPECT_EQ(sim_fpu_round_32(&f, sim_fpu_round_near, sim_fpu_denorm_default),
            sim_fpu_status_invalid_snan);
  // Rounding a signalling NaN reports it and makes it quiet with its payload kept: 0x7f812345
  // gains bit 22 and becomes 0x7fc12345.
  EXPECT_EQ(p32(f), 0x7fc12345u);
  // A quiet NaN, a negative zero and a negative infinity pass through unchanged and raise nothing.
  for (uint32_t b : {0x7fc00001u, 0x80000000u, 0xff800000u}) {
    f = s32(b);
    EXPECT_EQ(sim_fpu_round_32(&f, sim_fpu_round_near, sim_fpu_denorm_default), 0);
    EXPECT_EQ(p32(f), b);
  }
  // The 0xff fills the eight bits below a double's last fraction bit. Rounding toward zero drops
  // them, so nothing carries, the largest double remains and the status is inexact without
  // overflow.
  f = num(0, sim_fpu_max64.fraction | 0xff, 1023);  // double carry into overflow
  EXPECT_EQ(sim_fpu_round_64(&f, sim_fpu_round_zero, sim_fpu_denorm_default),
            sim_fpu_status_inexact);
  EXPECT_EQ(p64(f), 0x7fefffffffffffffu);
}

// Results are packed without a rounding step, which works because these are exact or special. A
// signalling NaN on the right wins over a quiet one on the left and keeps its payload, so "qnan +
// snan" gives 0x7fc00001. A quiet NaN alone raises no status. Infinity over zero is an exact
// infinity, not a division by zero, and two infinities of the same sign are invalid for the
// maximum.
TEST(SoftFloatArith, InvalidKindsAndSpecials) {
  const sim_fpu pinf = s32(0x7f800000), ninf = s32(0xff800000), one = sim_fpu_one,
                mone = s32(0xbf800000), zero = sim_fpu_zero, nzero = s32(0x80000000),
                snan = s32(0x7f800001), qnan = s32(0x7fc00005);
  struct row {
    const char *what;
    sim_fpu_op2 *op;
    sim_fpu l, r;
    uint32_t out;
    int status;
  } rows[] = {
      {"1 + -1", sim_fpu_add, one, mone, 0x00000000, 0},
      {"-0 + -0", sim_fpu_add, nzero, nzero, 0x80000000, 0},
      {"+0 + -0", sim_fpu_add, zero, nzero, 0x00000000, 0},
      {"-0 - +0", sim_fpu_sub, nzero, zero, 0x80000000, 0},
      {"inf + -inf", sim_fpu_add, pinf, ninf, 0x7fc00000, sim_fpu_status_invalid_isi},
      {"inf - inf", sim_fpu_sub, pinf, pinf, 0x7fc00000, sim_fpu_status_invalid_isi},
      {"inf - -inf", sim_fpu_sub, pinf, ninf, 0x7f800000, 0},
      {"inf * 0", sim_fpu_mul, pinf, zero, 0x7fc00000, sim_fpu_status_invalid_imz},
      {"-2 * 0", sim_fpu_mul, s32(0xc0000000), zero, 0x80000000, 0},
      {"1 / 0", sim_fpu_div, one, zero, 0x7f800000, sim_fpu_status_invalid_div0},
      {"-1 / 0", sim_fpu_div, mone, zero, 0xff800000, sim_fpu_status_invalid_div0},
      {"0 / 0", sim_fpu_div, zero, zero, 0x7fc00000, sim_fpu_status_invalid_zdz},
      {"inf / inf", sim_fpu_div, pinf, ninf, 0x7fc00000, sim_fpu_status_invalid_idi},
      {"inf / 0", sim_fpu_div, pinf, zero, 0x7f800000, 0},
      {"qnan + snan", sim_fpu_add, qnan, snan, 0x7fc00001, sim_fpu_status_invalid_snan},
      {"1 * qnan", sim_fpu_mul, one, qnan, 0x7fc00005, 0},
      {"max 0.5, 0", sim_fpu_max, s32(0x3f000000), zero, 0x3f000000, 0},
      {"max -0, +0", sim_fpu_max, nzero, zero, 0x00000000, 0},
      {"min -0, +0", sim_fpu_min, nzero, zero, 0x80000000, 0},
      {"max inf, inf", sim_fpu_max, pinf, pinf, 0x7fc00000, sim_fpu_status_invalid_isi},
      {"min -inf, 1", sim_fpu_min, ninf, one, 0xff800000, 0},
      {"max -inf, 1", sim_fpu_max, ninf, one, 0x3f800000, 0},
      {"max -1, -2", sim_fpu_max, mone, s32(0xc0000000), 0xbf800000, 0},
      {"min -1, -2", sim_fpu_min, mone, s32(0xc0000000), 0xc0000000, 0},
      {"max 3, qnan", sim_fpu_max, s32(0x40400000), qnan, 0x7fc00005, 0},
  };
  for (row &r : rows) {
    sim_fpu f;
    EXPECT_EQ(r.op(&f, &r.l, &r.r), r.status) << r.what;
    EXPECT_EQ(p32(f), r.out) << r.what;
  }
}

TEST(SoftFloatArith, StickyBitsAndUnaryOperations) {
  sim_fpu f;
  // 1 + 2^-59 aligns exactly; 1 + 2^-62 keeps only a sticky bit, which
  // directed rounding still sees.
  sim_fpu small = num(0, IMPLICIT_1, -59);
  EXPECT_EQ(sim_fpu_add(&f, &sim_fpu_one, &small), 0);
  // 2^-59 lands on bit 1 (60 - 59), so the sum is held in full.
  EXPECT_EQ(f.fraction, IMPLICIT_1 | 2);
  // 2^-62 would land two places below bit 0. It is shifted out and leaves bit 0 set in its place,
  // which also makes the status inexact.
  small.normal_exp = -62;
  EXPECT_EQ(sim_fpu_add(&f, &sim_fpu_one, &small), sim_fpu_status_inexact);
  EXPECT_EQ(f.fraction, IMPLICIT_1 | 1);
  sim_fpu_round_32(&f, sim_fpu_round_up, sim_fpu_denorm_default);
  EXPECT_EQ(p32(f), 0x3f800001u);
  // The sticky bit has to count in a subtraction too: 1 - 2^-62 lies just below one, so rounding
  // toward zero must give 0x3f7fffff and not 1.
  EXPECT_EQ(sim_fpu_sub(&f, &sim_fpu_one, &small), sim_fpu_status_inexact);
  sim_fpu_round_32(&f, sim_fpu_round_zero, sim_fpu_denorm_default);
  EXPECT_EQ(p32(f), 0x3f7fffffu);
  sim_fpu three = s32(0x40400000), four = s32(0x40800000);
  EXPECT_EQ(sim_fpu_div(&f, &sim_fpu_one, &three), sim_fpu_status_inexact);
  // A third has no finite binary form, so the quotient's lowest bit must be set to show the lost
  // remainder.
  EXPECT_EQ(f.fraction & 1, 1u);
  EXPECT_EQ(sim_fpu_inv(&f, &four), 0);
  EXPECT_EQ(p32(f), 0x3e800000u);
  EXPECT_EQ(sim_fpu_sqrt(&f, &four), 0);
  EXPECT_EQ(p32(f), 0x40000000u);
  EXPECT_EQ(sim_fpu_sqrt(&f, &sim_fpu_two), sim_fpu_status_inexact);
  // Negative zero is the one negative operand here with a valid root, itself; -1 below gives the
  // default NaN.
  sim_fpu r = s32(0x80000000);
  EXPECT_EQ(sim_fpu_sqrt(&f, &r), 0);
  EXPECT_EQ(p32(f), 0x80000000u);
  r = s32(0xbf800000);
  EXPECT_EQ(sim_fpu_sqrt(&f, &r), sim_fpu_status_invalid_sqrt);
  EXPECT_EQ(p32(f), 0x7fc00000u);
  r = s32(0x7f800003);
  EXPECT_EQ(sim_fpu_sqrt(&f, &r), sim_fpu_status_invalid_snan);
  EXPECT_EQ(p32(f), 0x7fc00000u);  // no payload through a square root
  // Negation and absolute value work in place; NaNs keep their sign.
  r = s32(0xffc00007);
  EXPECT_EQ(sim_fpu_neg(&r, &r), 0);
  EXPECT_EQ(p32(r), 0xffc00007u);
  r = s32(0x7f800003);
  EXPECT_EQ(sim_fpu_abs(&r, &r), sim_fpu_status_invalid_snan);
  EXPECT_EQ(p32(r), 0x7fc00003u);
  r = s32(0xc0000000);
  sim_fpu_abs(&r, &r);
  EXPECT_EQ(p32(r), 0x40000000u);
}

TEST(SoftFloatConvert, IntegersIn) {
  sim_fpu f;
  // The magnitude 2^31 does not fit a signed 32-bit integer, so a plain negation would overflow.
  // The result must still be exactly 1.0 * 2^31 with the sign set.
  sim_fpu_i32to(&f, INT32_MIN, sim_fpu_round_near);
  EXPECT_EQ(f.sign, 1);
  EXPECT_EQ(f.fraction, IMPLICIT_1);
  EXPECT_EQ(f.normal_exp, 31);
  // The value spans 63 bits but the fraction holds 61, so the final one is shifted out and kept as
  // a sticky bit 0. The conversion itself returns 0; the loss shows as inexact only when the value
  // is rounded later.
  EXPECT_EQ(sim_fpu_i64to(&f, (int64_t(1) << 62) + 1, sim_fpu_round_near), 0);
  EXPECT_EQ(f.normal_exp, 62);
  EXPECT_EQ(f.fraction, IMPLICIT_1 + 1);
  // All 64 bits are ones and three are shifted out, leaving 61 ones. Bit 0 is already set, so the
  // sticky bit changes nothing.
  sim_fpu_u64to(&f, ~uint64_t(0), sim_fpu_round_near);
  EXPECT_EQ(f.normal_exp, 63);
  EXPECT_EQ(f.fraction, 0x1fffffffffffffffu);
  sim_fpu_u32to(&f, 0, sim_fpu_round_near);
  EXPECT_EQ(f.class_, sim_fpu_class_zero);
}

TEST(SoftFloatConvert, IntegersOut) {
  // The range is checked after rounding. 2147483647.5 to nearest ties to 2147483648, which does
  // not fit, so it is invalid and saturates; toward zero it is INT32_MAX and merely inexact. In
  // the same way -2147483648.5 fits to nearest but not when rounded down. An invalid conversion
  // does not report inexact as well.
  const int X = sim_fpu_status_inexact, V = sim_fpu_status_invalid_cvi;
  struct row {
    double v;
    sim_fpu_round round;
    int32_t out;
    int status;
  } rows[] = {
      {2.5, sim_fpu_round_near, 2, X},          {3.5, sim_fpu_round_near, 4, X},
      {-2.5, sim_fpu_round_near, -2, X},        {0.5, sim_fpu_round_near, 0, X},
      {0.6, sim_fpu_round_near, 1, X},          {2.5, sim_fpu_round_up, 3, X},
      {0.3, sim_fpu_round_up, 1, X},            {-2.5, sim_fpu_round_down, -3, X},
      {2.9, sim_fpu_round_zero, 2, X},          {2147483647.5, sim_fpu_round_near, INT32_MAX, V},
      {2147483647.5, sim_fpu_round_zero, INT32_MAX, X},
      {-2147483648.5, sim_fpu_round_near, INT32_MIN, X},
      {-2147483648.5, sim_fpu_round_down, INT32_MIN, V},
      {-2147483648.0, sim_fpu_round_near, INT32_MIN, 0},
      {__builtin_nan(""), sim_fpu_round_near, INT32_MIN, V},
      {__builtin_inf(), sim_fpu_round_near, INT32_MAX, V},
      {-__builtin_inf(), sim_fpu_round_near, INT32_MIN, V},
  };
  for (row &r : rows) {
    sim_fpu f;
    sim_fpu_d2(&f, r.v);
    signed32 i;
    EXPECT_EQ(sim_fpu_to32i(&i, &f, r.round), r.status) << r.v << " mode " << r.round;
    EXPECT_EQ(i, r.out) << r.v << " mode " << r.round;
  }
  // Unsigned conversions follow other rules: a negative value or a NaN gives 0, too large a value
  // gives the maximum, and a fraction is cut off even in the nearest mode (0.9 gives 0). The
  // status is 0 in all these cases.
  struct urow {
    double v;
    uint32_t out;
  } urows[] = {{-1.0, 0}, {4294967296.0, 0xffffffff}, {0.9, 0}, {3.9, 3}, {__builtin_nan(""), 0}};
  for (urow &r : urows) {
    sim_fpu f;
    sim_fpu_d2(&f, r.v);
    unsigned32 u;
    EXPECT_EQ(sim_fpu_to32u(&u, &f, sim_fpu_round_near), 0);
    EXPECT_EQ(u, r.out) << r.v;
  }
  sim_fpu f;
  // This is 2^64, one above the largest result.
  sim_fpu_d2(&f, 18446744073709551616.0);
  unsigned64 u;
  sim_fpu_to64u(&u, &f, sim_fpu_round_near);
  EXPECT_EQ(u, ~uint64_t(0));
}

TEST(SoftFloatConvert, HostDoubles) {
  sim_fpu f = s32(0x7f800001);
  // The union gives the bits of the double, needed because a NaN never compares equal to itself.
  // The single's payload bit 0 moves up 29 places (52 - 23), and the quiet bit is set on the way.
  sim_fpu_map m;
  m.d = sim_fpu_2d(&f);
  EXPECT_EQ(m.i, 0x7ff8000020000000u);
  f = s32(0x00000001);
  EXPECT_EQ(sim_fpu_2d(&f), 0x1p-149);
  sim_fpu_d2(&f, -0.0);
  // The class code is tested because -0.0 == 0.0 would hold for either sign.
  EXPECT_EQ(sim_fpu_is(&f), 9);
}

TEST(SoftFloatCompare, CodesAndRelations) {
  const sim_fpu one = sim_fpu_one, two = sim_fpu_two, pinf = s32(0x7f800000),
                qnan = s32(0x7fc00000), snan = s32(0x7f800001), zero = sim_fpu_zero,
                nzero = s32(0x80000000);
  sim_fpu nden = s32(0x80000001);
  EXPECT_EQ(sim_fpu_is(&zero), 10);
  EXPECT_EQ(sim_fpu_is(&nzero), 9);
  EXPECT_EQ(sim_fpu_is(&pinf), 4);
  EXPECT_EQ(sim_fpu_is(&nden), 7);
  EXPECT_EQ(sim_fpu_is(&snan), 1);
  // The comparison code reads like the class of left minus right: 5 for less, 6 for greater, 10
  // (positive zero) for equal. Two equal infinities therefore give 2, as a NaN operand does, and
  // not 10.
  EXPECT_EQ(sim_fpu_cmp(&one, &two), 5);
  EXPECT_EQ(sim_fpu_cmp(&two, &one), 6);
  EXPECT_EQ(sim_fpu_cmp(&one, &one), 10);
  EXPECT_EQ(sim_fpu_cmp(&snan, &one), 2);
  EXPECT_EQ(sim_fpu_cmp(&pinf, &pinf), 2);
  EXPECT_EQ(sim_fpu_cmp(&pinf, &one), 4);
  int is;
  // With a NaN operand a relation is reported as invalid and is false, except "not equal", which
  // is true. The answer comes back through the pointer because the return value is the status.
  EXPECT_EQ(sim_fpu_lt(&is, &one, &qnan), sim_fpu_status_invalid_qnan);
  EXPECT_EQ(is, 0);
  EXPECT_EQ(sim_fpu_ne(&is, &one, &qnan), sim_fpu_status_invalid_qnan);
  EXPECT_EQ(is, 1);
  EXPECT_EQ(sim_fpu_eq(&is, &qnan, &snan), sim_fpu_status_invalid_snan);
  EXPECT_EQ(sim_fpu_eq(&is, &zero, &nzero), 0);
  EXPECT_EQ(is, 1);
  // These forms return the relation directly, so a caller gets no status.
  EXPECT_TRUE(sim_fpu_is_lt(&one, &two));
  EXPECT_TRUE(sim_fpu_is_le(&one, &one));
  EXPECT_TRUE(sim_fpu_is_ge(&two, &one));
  EXPECT_FALSE(sim_fpu_is_gt(&one, &two));
  EXPECT_TRUE(sim_fpu_is_ne(&one, &two));
  EXPECT_TRUE(sim_fpu_is_lt(&nden, &zero));
  sim_fpu g = num(0, IMPLICIT_1 | 0x7f, 0);
  // The second argument picks the format, 1 for double and 0 for single. The single's guard bits
  // sit 30 places higher, and both calls bring them down to the same 0x7f.
  EXPECT_EQ(sim_fpu_guard(&g, 1), 0x7fu);
  g.fraction = IMPLICIT_1 | (0x7full << 30);
  EXPECT_EQ(sim_fpu_guard(&g, 0), 0x7fu);
}

// Records each print call with its format and rendered text.
std::vector<std::string> calls;
// Matches the printer's callback, whose first pointer is passed through and not used here. Keeping
// the format beside the text shows which call produced it. Text beyond 63 characters would be cut.
// The list is shared, so a test must clear it before each print.
void record(void *, const char *fmt, ...) {
  char buf[64];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  calls.push_back(std::string(fmt) + "=" + buf);
}

TEST(SoftFloatPrint, ValuesAndStatuses) {
  calls.clear();
  // The 4 limits the output to four fraction bits after the point.
  sim_fpu_printn_fpu(&sim_fpu_one, record, 4, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"%s=+", "1.=1.", "0=0", "0=0", "0=0", "0=0",
                                             "*2^%+d=*2^+0"}));
  calls.clear();
  sim_fpu_print_fpu(&sim_fpu_one, record, nullptr);
  EXPECT_EQ(calls.size(), 3u + 60 + 14);  // sign, "1.", 60 bits with 14 commas, exponent
  // Entries 0 and 1 are the sign and "1.", 2 to 5 the first four bits, so the first comma is entry
  // 6. Sixty bits make 15 groups with 14 commas between them.
  EXPECT_EQ(calls[6], ",=,");
  calls.clear();
  sim_fpu ninf = s32(0xff800000);
  sim_fpu_print_fpu(&ninf, record, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"%s=-", "INF=INF"}));
  calls.clear();
  sim_fpu_printn_fpu(&sim_fpu_qnan, record, 0, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"%s=+", "0.=0.", "*QuietNaN=*QuietNaN"}));
  calls.clear();
  sim_fpu_print_status(sim_fpu_status_inexact | sim_fpu_status_overflow, record, nullptr);
  // The separator is passed as the %s argument, empty for the first status and a comma after that,
  // so the formats themselves do not change with position.
  EXPECT_EQ(calls, (std::vector<std::string>{"%sX=X", "%sO=,O"}));
  calls.clear();
  sim_fpu_print_status(sim_fpu_status_invalid_snan | sim_fpu_status_underflow, record, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"%sSNaN=SNaN", "%sU=,U"}));
  calls.clear();
  sim_fpu_print_status(sim_fpu_status_invalid_div0, record, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"%s/=/"}));
  calls.clear();
  sim_fpu_print_status(0, record, nullptr);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
