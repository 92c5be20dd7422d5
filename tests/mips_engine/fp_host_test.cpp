// The host floating-point fast path against the soft-float unit: wherever the
// host path takes a case, the result bits and the inexact status must be the
// soft-float unit's (round to nearest, no flush), on boundary operands
// (exponents at and around the ends of the ranges the path accepts, crossed
// with edge significands) and on many random ones.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "fp-host.h"
#include "sim-fpu.h"

namespace {

constexpr fp_host_op ops[] = {fp_host_add, fp_host_sub, fp_host_mul, fp_host_div, fp_host_sqrt};

int soft_double(fp_host_op op, uint64_t a, uint64_t b, uint64_t *out) {
  sim_fpu l, r, ans;
  sim_fpu_64to(&l, a);
  sim_fpu_64to(&r, b);
  int st;
  switch (op) {
  case fp_host_add: st = sim_fpu_add(&ans, &l, &r); break;
  case fp_host_sub: st = sim_fpu_sub(&ans, &l, &r); break;
  case fp_host_mul: st = sim_fpu_mul(&ans, &l, &r); break;
  case fp_host_div: st = sim_fpu_div(&ans, &l, &r); break;
  default: st = sim_fpu_sqrt(&ans, &l); break;
  }
  st |= sim_fpu_round_64(&ans, sim_fpu_round_near, sim_fpu_denorm_default);
  sim_fpu_to64(out, &ans);
  return st;
}

int soft_single(fp_host_op op, uint32_t a, uint32_t b, uint32_t *out) {
  sim_fpu l, r, ans;
  sim_fpu_32to(&l, a);
  sim_fpu_32to(&r, b);
  int st;
  switch (op) {
  case fp_host_add: st = sim_fpu_add(&ans, &l, &r); break;
  case fp_host_sub: st = sim_fpu_sub(&ans, &l, &r); break;
  case fp_host_mul: st = sim_fpu_mul(&ans, &l, &r); break;
  case fp_host_div: st = sim_fpu_div(&ans, &l, &r); break;
  default: st = sim_fpu_sqrt(&ans, &l); break;
  }
  st |= sim_fpu_round_32(&ans, sim_fpu_round_near, sim_fpu_denorm_default);
  sim_fpu_to32(out, &ans);
  return st;
}

constexpr int ignored = sim_fpu_status_rounded;

// Operands: boundary exponents crossed with edge significands and both
// signs, then random bit patterns and random values of nearby magnitude.
std::vector<uint64_t> doubles() {
  std::vector<uint64_t> v;
  for (uint64_t e : {0, 1, 2, 62, 63, 64, 65, 500, 1022, 1023, 1024, 1500, 2022, 2023, 2024, 2046, 2047})
    for (uint64_t m : {0ull, 1ull, 2ull, 0x8000000000000ull, 0xfffffffffffffull, 0xffffffffffffeull,
                       0x5555555555555ull})
      for (uint64_t s : {0ull, 1ull}) v.push_back(s << 63 | e << 52 | m);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 400; ++i) v.push_back(rng());
  for (int i = 0; i < 400; ++i)
    v.push_back((rng() & 0x800fffffffffffffull) | uint64_t(1023 - 40 + rng() % 80) << 52);
  return v;
}

std::vector<uint32_t> singles() {
  std::vector<uint32_t> v;
  for (uint32_t e : {0, 1, 2, 23, 24, 25, 100, 126, 127, 128, 200, 253, 254, 255})
    for (uint32_t m : {0u, 1u, 2u, 0x400000u, 0x7fffffu, 0x7ffffeu, 0x2aaaaau})
      for (uint32_t s : {0u, 1u}) v.push_back(s << 31 | e << 23 | m);
  std::mt19937 rng(11);
  for (int i = 0; i < 400; ++i) v.push_back(rng());
  for (int i = 0; i < 400; ++i) v.push_back((rng() & 0x807fffffu) | (127 - 20 + rng() % 40) << 23);
  return v;
}

// Every operation on every pair of v that the host path takes gives the
// soft-float unit's bits and flags; enough pairs are taken, inexact and exact.
template <class T, class Host, class Soft>
void expect_soft_float_wherever_taken(const std::vector<T> &v, Host host_op, Soft soft_op) {
  long taken = 0, inexact_seen = 0, exact_seen = 0;
  for (fp_host_op op : ops)
    for (T a : v)
      for (T b : v) {
        T host, soft;
        bool inexact;
        if (!host_op(op, a, b, &host, &inexact)) continue;
        ++taken;
        (inexact ? inexact_seen : exact_seen)++;
        int st = soft_op(op, a, b, &soft);
        ASSERT_EQ(host, soft) << "op " << op << std::hex << " a " << a << " b " << b;
        ASSERT_EQ(inexact, (st & sim_fpu_status_inexact) != 0)
            << "op " << op << std::hex << " a " << a << " b " << b;
        ASSERT_EQ(st & ~(ignored | sim_fpu_status_inexact), 0)
            << "op " << op << std::hex << " a " << a << " b " << b;
        if (op == fp_host_sqrt) break;
      }
  EXPECT_GT(taken, 100000);
  EXPECT_GT(inexact_seen, 1000);
  EXPECT_GT(exact_seen, 100);
}

TEST(FpHost, DoubleMatchesSoftFloatWhereverTaken) {
  expect_soft_float_wherever_taken(doubles(), fp_host_double, soft_double);
}

TEST(FpHost, SingleMatchesSoftFloatWhereverTaken) {
  expect_soft_float_wherever_taken(singles(), fp_host_single, soft_single);
}

// The two ways of finding a double product inexact agree with the
// soft-float unit on every product the path takes, whichever one this host
// uses: the integer product of the significands, and the FMA residual where
// the host has one.
TEST(FpHost, ProductResidualsAgreeWithTheSoftFloatUnit) {
  std::vector<uint64_t> v = doubles();
  std::mt19937_64 rng(13);
  // Short significands, so that many products are exact.
  for (int i = 0; i < 300; ++i)
    v.push_back((rng() & 0x800fff0000000000ull) | uint64_t(1023 - 30 + rng() % 60) << 52);
  long exact = 0;
  for (uint64_t a : v)
    for (uint64_t b : v) {
      uint64_t host, soft;
      bool inexact;
      if (!fp_host_double(fp_host_mul, a, b, &host, &inexact) || (a << 1) == 0 || (b << 1) == 0)
        continue;
      bool want = (soft_double(fp_host_mul, a, b, &soft) & sim_fpu_status_inexact) != 0;
      exact += !want;
      ASSERT_EQ(fp_host_detail::product_inexact_by_integers(a, b), want) << std::hex << a << " " << b;
#if defined(__x86_64__)
      if (fp_host_detail::has_fma) {
        ASSERT_EQ(fp_host_detail::product_inexact_by_fma(std::bit_cast<double>(a),
                                                         std::bit_cast<double>(b),
                                                         std::bit_cast<double>(host)),
                  want)
            << std::hex << a << " " << b;
      }
#endif
    }
  EXPECT_GT(exact, 1000);
}

// What the path must refuse: denormals, infinities and NaNs in, a zero
// divisor, and results that leave the normal range or come close to its
// bottom. Zeros in are taken (x + 0, 0 * x, 0 / x give their exact results).
TEST(FpHost, RefusesWhatOnlyTheSoftFloatUnitGetsRight) {
  uint64_t r;
  bool inexact;
  const uint64_t one = 0x3ff0000000000000ull, huge = 0x7e00000000000000ull,
                 tiny = 0x0400000000000000ull;
  for (uint64_t special : {1ull, 0x7ff0000000000000ull, 0x7ff8000000000000ull,
                           0x8000000000000001ull})
    EXPECT_FALSE(fp_host_double(fp_host_add, special, one, &r, &inexact)) << std::hex << special;
  EXPECT_FALSE(fp_host_double(fp_host_mul, 0, 0x7ff0000000000000ull, &r, &inexact));  // 0 * inf
  EXPECT_FALSE(fp_host_double(fp_host_div, one, 0x8000000000000000ull, &r, &inexact));
  EXPECT_FALSE(fp_host_double(fp_host_sqrt, 0x8000000000000000ull, 0, &r, &inexact));
  EXPECT_FALSE(fp_host_double(fp_host_mul, huge, huge, &r, &inexact));      // overflow
  EXPECT_FALSE(fp_host_double(fp_host_mul, tiny, tiny, &r, &inexact));      // underflow
  EXPECT_FALSE(fp_host_double(fp_host_sqrt, one | 1ull << 63, 0, &r, &inexact));
  uint32_t s;
  EXPECT_FALSE(fp_host_single(fp_host_div, 0x3f800000u, 0, &s, &inexact));  // by zero
  EXPECT_FALSE(fp_host_single(fp_host_mul, 0x7f000000u, 0x7f000000u, &s, &inexact));
  EXPECT_FALSE(fp_host_single(fp_host_mul, 0x00800000u, 0x3f000000u, &s, &inexact));
}

}  // namespace
