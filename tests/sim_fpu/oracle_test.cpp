// The soft-float unit against the host's IEEE-754 arithmetic: add, subtract,
// multiply, divide, square root and the conversions, in the four rounding
// modes, on boundary operands and seeded random ones; result bits and the
// five IEEE flags must agree.
//
// Where this unit defines its own result, the expected value follows the
// unit's rule instead of the host's (stated at each place):
//  - NaN results: a signalling operand first (made quiet), then a quiet one,
//    left before right; square root and invalid operations give the default
//    NaN 0x7fc00000 / 0x7ff8000000000000 (the host's default NaN is negative
//    and it prefers the first operand).
//  - Invalid conversions to an integer: a NaN gives the most negative
//    integer, an infinity or an out-of-range value saturates by sign (the
//    host gives the most negative integer for all of them).
//  - An exact zero sum of operands of opposite sign is +0 in every mode: the
//    unit's addition takes no rounding mode (the coprocessor model gives -0
//    when rounding down; see the coprocessor tests).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "sim-fpu.h"

namespace {

struct mode {
  sim_fpu_round unit;
  int host;
  const char *name;
};
constexpr mode modes[] = {
    {sim_fpu_round_near, FE_TONEAREST, "near"},
    {sim_fpu_round_zero, FE_TOWARDZERO, "zero"},
    {sim_fpu_round_up, FE_UPWARD, "up"},
    {sim_fpu_round_down, FE_DOWNWARD, "down"},
};

constexpr int ieee_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

// The statuses the coprocessor records as invalid operation: all invalid
// kinds but a quiet NaN operand and division by zero (its own flag).
constexpr int invalid_statuses = sim_fpu_status_invalid_snan | sim_fpu_status_invalid_isi |
                                 sim_fpu_status_invalid_idi | sim_fpu_status_invalid_zdz |
                                 sim_fpu_status_invalid_imz | sim_fpu_status_invalid_cvi |
                                 sim_fpu_status_invalid_cmp | sim_fpu_status_invalid_sqrt;

// A status set as host flags, grouped the way the coprocessor records them.
int unit_flags(int status) {
  int f = 0;
  if (status & invalid_statuses) f |= FE_INVALID;
  if (status & sim_fpu_status_invalid_div0) f |= FE_DIVBYZERO;
  if (status & sim_fpu_status_overflow) f |= FE_OVERFLOW;
  if (status & sim_fpu_status_underflow) f |= FE_UNDERFLOW;
  if (status & sim_fpu_status_inexact) f |= FE_INEXACT;
  return f;
}

// Runs fn under a host rounding mode and returns the raised flags.
template <class Fn>
int under_host_mode(int host_mode, Fn fn) {
  std::fesetround(host_mode);
  std::feclearexcept(FE_ALL_EXCEPT);
  fn();
  // The operation's result is stored (volatile) before the flags are read.
  asm volatile("" ::: "memory");
  int flags = std::fetestexcept(ieee_flags);
  std::fesetround(FE_TONEAREST);
  return flags;
}

template <class T>
struct fmt;
template <>
struct fmt<float> {
  using bits = uint32_t;
  static constexpr bits quiet = 0x00400000, default_nan = 0x7fc00000;
  static constexpr int width = 32;
  static void unpack(sim_fpu *f, bits b) { sim_fpu_32to(f, b); }
  static bits pack(const sim_fpu *f) {
    unsigned32 b;
    sim_fpu_to32(&b, f);
    return b;
  }
  static int round(sim_fpu *f, sim_fpu_round r) { return sim_fpu_round_32(f, r, sim_fpu_denorm_default); }
};
template <>
struct fmt<double> {
  using bits = uint64_t;
  static constexpr bits quiet = 0x0008000000000000ull, default_nan = 0x7ff8000000000000ull;
  static constexpr int width = 64;
  static void unpack(sim_fpu *f, bits b) { sim_fpu_64to(f, b); }
  static bits pack(const sim_fpu *f) {
    unsigned64 b;
    sim_fpu_to64(&b, f);
    return b;
  }
  static int round(sim_fpu *f, sim_fpu_round r) { return sim_fpu_round_64(f, r, sim_fpu_denorm_default); }
};

template <class T>
T from_bits(typename fmt<T>::bits b) {
  T v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
template <class T>
typename fmt<T>::bits to_bits(T v) {
  typename fmt<T>::bits b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

template <class B>
bool is_nan_bits(B b, int width) {
  int fb = width == 32 ? 23 : 52;
  B expmax = (B(1) << (width - 1 - fb)) - 1;
  return ((b >> fb) & expmax) == expmax && (b & ((B(1) << fb) - 1)) != 0;
}
template <class B>
bool is_snan_bits(B b, int width, B quiet) {
  return is_nan_bits(b, width) && !(b & quiet);
}

enum class op { add, sub, mul, div, sqrt };
constexpr op binary_ops[] = {op::add, op::sub, op::mul, op::div};
const char *op_name(op o) {
  static const char *names[] = {"add", "sub", "mul", "div", "sqrt"};
  return names[int(o)];
}

template <class T>
T host_op(op o, T a, T b) {
  volatile T x = a, y = b;
  switch (o) {
    case op::add: return x + y;
    case op::sub: return x - y;
    case op::mul: return x * y;
    case op::div: return x / y;
    case op::sqrt: return std::sqrt(x);
  }
  return 0;
}

int unit_op(op o, sim_fpu *r, const sim_fpu *a, const sim_fpu *b) {
  switch (o) {
    case op::add: return sim_fpu_add(r, a, b);
    case op::sub: return sim_fpu_sub(r, a, b);
    case op::mul: return sim_fpu_mul(r, a, b);
    case op::div: return sim_fpu_div(r, a, b);
    case op::sqrt: return sim_fpu_sqrt(r, a);
  }
  return 0;
}

// Collects mismatches; reports the first few in full.
struct failures {
  int count = 0;
  void report(const std::string &what) {
    if (++count <= 20) ADD_FAILURE() << what;
  }
  ~failures() { EXPECT_EQ(count, 0) << "mismatches in total"; }
};

std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

template <class T>
void check_op(failures &fails, op o, const mode &m, typename fmt<T>::bits ab, typename fmt<T>::bits bb) {
  using F = fmt<T>;
  using B = typename F::bits;
  volatile T hv{};
  int hflags = under_host_mode(m.host, [&] { hv = host_op<T>(o, from_bits<T>(ab), from_bits<T>(bb)); });
  T hr = hv;
  B expect = to_bits(hr);
  if (std::isnan(hr)) {
    // The unit's NaN rule.
    B q = F::quiet;
    bool a_nan = is_nan_bits(ab, F::width), b_nan = o != op::sqrt && is_nan_bits(bb, F::width);
    if (o == op::sqrt || (!a_nan && !b_nan))
      expect = F::default_nan;
    else if (is_snan_bits(ab, F::width, q))
      expect = ab | q;
    else if (b_nan && is_snan_bits(bb, F::width, q))
      expect = bb | q;
    else
      expect = a_nan ? ab : bb;
  } else if ((o == op::add || o == op::sub) && hr == 0 && m.unit == sim_fpu_round_down) {
    // The unit's exact zero sum: negative only when both operands are.
    B sign = B(1) << (F::width - 1);
    bool as = ab & sign, bs = bool(bb & sign) != (o == op::sub);
    expect = (as && bs) ? sign : 0;
  }
  sim_fpu a, b, r;
  F::unpack(&a, ab);
  F::unpack(&b, bb);
  int status = unit_op(o, &r, &a, &b);
  status |= F::round(&r, m.unit);
  B got = F::pack(&r);
  int uflags = unit_flags(status);
  if (got != expect || uflags != hflags)
    fails.report(std::string(op_name(o)) + (F::width == 32 ? ".s " : ".d ") + m.name + " " + hex(ab) +
                 ", " + hex(bb) + ": got " + hex(got) + " flags " + hex(uint64_t(uflags)) +
                 ", expected " + hex(expect) + " flags " + hex(uint64_t(hflags)));
}

const std::vector<uint32_t> single_boundaries = [] {
  std::vector<uint32_t> v = {
      0x00000000, 0x00000001, 0x00000002, 0x00000003, 0x007fffff, 0x00400000, 0x00800000,
      0x00800001, 0x00ffffff, 0x01000000, 0x0c000000, 0x1f800000, 0x33800000, 0x34000000,
      0x34400000, 0x3dcccccd, 0x3effffff, 0x3f000000, 0x3f000001, 0x3f7ffffe, 0x3f7fffff,
      0x3f800000, 0x3f800001, 0x3fc00000, 0x3fffffff, 0x40000000, 0x40400000, 0x4b800000,
      0x4b800001, 0x5f000000, 0x72000000, 0x7effffff, 0x7f000000, 0x7f7ffffe, 0x7f7fffff,
      0x7f800000, 0x7fc00000, 0x7fc12345, 0x7f800001, 0x7fa00000};
  size_t n = v.size();
  for (size_t i = 0; i < n; i++) v.push_back(v[i] | 0x80000000u);
  return v;
}();

const std::vector<uint64_t> double_boundaries = [] {
  std::vector<uint64_t> v = {
      0x0000000000000000, 0x0000000000000001, 0x0000000000000002, 0x000fffffffffffff,
      0x0008000000000000, 0x0010000000000000, 0x0010000000000001, 0x001fffffffffffff,
      0x0020000000000000, 0x1ff0000000000000, 0x3ca0000000000000, 0x3cb0000000000000,
      0x3cb8000000000000, 0x3fb999999999999a, 0x3fdfffffffffffff, 0x3fe0000000000000,
      0x3fe0000000000001, 0x3feffffffffffffe, 0x3fefffffffffffff, 0x3ff0000000000000,
      0x3ff0000000000001, 0x3ff8000000000000, 0x3fffffffffffffff, 0x4000000000000000,
      0x4008000000000000, 0x4340000000000000, 0x4340000000000001, 0x41dfffffffc00000,
      0x41e0000000000000, 0x43e0000000000000, 0x7fdfffffffffffff, 0x7fe0000000000000,
      0x7feffffffffffffe, 0x7fefffffffffffff, 0x7ff0000000000000, 0x7ff8000000000000,
      0x7ff8000012345678, 0x7ff0000000000001, 0x7ff4000000000000};
  size_t n = v.size();
  for (size_t i = 0; i < n; i++) v.push_back(v[i] | 0x8000000000000000ull);
  return v;
}();

// Random operands: raw patterns, values of nearby magnitude, and near
// cancellations (the second operand a few units from minus the first).
template <class B>
std::vector<std::pair<B, B>> random_pairs(int width, int count, uint32_t seed) {
  std::mt19937_64 rng(seed);
  int fb = width == 32 ? 23 : 52;
  int bias = width == 32 ? 127 : 1023;
  B sign = B(1) << (width - 1);
  B frac_mask = (B(1) << fb) - 1;
  auto near_exp = [&](int e) {
    B f = B(rng()) & frac_mask;
    return (B(e) << fb) | f | (rng() & 1 ? sign : 0);
  };
  std::vector<std::pair<B, B>> v;
  for (int i = 0; i < count; i++) {
    B a, b;
    switch (i % 4) {
      case 0:
        a = B(rng());
        b = B(rng());
        break;
      case 1: {
        int e = bias - 40 + int(rng() % 80);
        a = near_exp(e);
        b = near_exp(e - 30 + int(rng() % 60));
        break;
      }
      case 2: {
        a = near_exp(1 + int(rng() % (2 * bias)));
        b = (a ^ sign) + B(rng() % 5) - 2;
        break;
      }
      default: {  // tiny results: operands at the bottom of the range
        int span = width == 32 ? 60 : 120;
        a = near_exp(1 + int(rng() % span));
        b = near_exp(bias - span / 2 + int(rng() % span));
        if (rng() & 1) a &= frac_mask;  // a denormal
        break;
      }
    }
    v.push_back({a, b});
  }
  return v;
}

template <class T>
void run_arithmetic(const std::vector<typename fmt<T>::bits> &bounds, uint32_t seed) {
  using B = typename fmt<T>::bits;
  failures fails;
  for (const mode &m : modes) {
    for (B a : bounds) {
      check_op<T>(fails, op::sqrt, m, a, 0);
      for (B b : bounds)
        for (op o : binary_ops) check_op<T>(fails, o, m, a, b);
    }
    for (auto [a, b] : random_pairs<B>(fmt<T>::width, 3000, seed)) {
      check_op<T>(fails, op::sqrt, m, a, 0);
      check_op<T>(fails, op::sqrt, m, a & ~(B(1) << (fmt<T>::width - 1)), 0);
      for (op o : binary_ops) check_op<T>(fails, o, m, a, b);
    }
  }
}

TEST(SoftFloatOracle, SingleArithmetic) { run_arithmetic<float>(single_boundaries, 1); }
TEST(SoftFloatOracle, DoubleArithmetic) { run_arithmetic<double>(double_boundaries, 2); }

// Double to single rounding, single to double widening.
TEST(SoftFloatOracle, FloatConversions) {
  failures fails;
  std::vector<uint64_t> doubles = double_boundaries;
  for (auto [a, b] : random_pairs<uint64_t>(64, 3000, 3)) {
    doubles.push_back(a);
    // Doubles around the single range limits and its denormals.
    doubles.push_back((b & 0x800fffffffffffffull) | (uint64_t(1023 - 160 + (a % 320)) << 52));
  }
  for (const mode &m : modes) {
    for (uint64_t d : doubles) {
      volatile float hv{};
      int hflags = under_host_mode(m.host, [&] {
        volatile double x = from_bits<double>(d);
        hv = float(x);
      });
      float hr = hv;
      sim_fpu f;
      sim_fpu_64to(&f, d);
      int status = sim_fpu_round_32(&f, m.unit, sim_fpu_denorm_default);
      unsigned32 got;
      sim_fpu_to32(&got, &f);
      if (got != to_bits(hr) || unit_flags(status) != hflags)
        fails.report(std::string("cvt.s.d ") + m.name + " " + hex(d) + ": got " + hex(got) +
                     " expected " + hex(to_bits(hr)));
    }
  }
  for (uint32_t s : single_boundaries) {
    double hr = double(from_bits<float>(s));
    sim_fpu f;
    sim_fpu_32to(&f, s);
    int status = sim_fpu_round_64(&f, sim_fpu_round_near, sim_fpu_denorm_default);
    unsigned64 got;
    sim_fpu_to64(&got, &f);
    // The host widens a signalling NaN quietly; the unit reports it.
    bool snan = is_snan_bits(s, 32, 0x00400000u);
    if (got != to_bits(hr) || status != (snan ? sim_fpu_status_invalid_snan : 0))
      fails.report("cvt.d.s " + hex(s) + ": got " + hex(got) + " expected " + hex(to_bits(hr)));
  }
}

// Integers to single and double.
TEST(SoftFloatOracle, IntegerToFloat) {
  failures fails;
  std::vector<int64_t> ints = {0, 1, -1, 2, 16777216, 16777217, -16777217, 16777219, INT32_MAX,
                               INT32_MIN, INT32_MIN + 1, (int64_t(1) << 53) + 1, INT64_MAX,
                               INT64_MIN, INT64_MIN + 1, (int64_t(1) << 62) + 1};
  std::mt19937_64 rng(4);
  for (int i = 0; i < 2000; i++) ints.push_back(int64_t(rng()) >> (rng() % 63));
  for (const mode &m : modes) {
    for (int64_t i : ints) {
      volatile float hs{};
      volatile double hd{};
      int fs = under_host_mode(m.host, [&] { volatile int64_t x = i; hs = float(x); });
      int fd = under_host_mode(m.host, [&] { volatile int64_t x = i; hd = double(x); });
      sim_fpu f;
      sim_fpu_i64to(&f, i, m.unit);
      sim_fpu g = f;
      int ss = sim_fpu_round_32(&f, m.unit, sim_fpu_denorm_default);
      int sd = sim_fpu_round_64(&g, m.unit, sim_fpu_denorm_default);
      unsigned32 s;
      unsigned64 d;
      sim_fpu_to32(&s, &f);
      sim_fpu_to64(&d, &g);
      if (s != to_bits(hs) || unit_flags(ss) != fs || d != to_bits(hd) || unit_flags(sd) != fd)
        fails.report(std::string("cvt from ") + std::to_string(i) + " " + m.name + ": single " +
                     hex(s) + "/" + hex(uint64_t(unit_flags(ss))) + " expected " + hex(to_bits(hs)) +
                     "/" + hex(uint64_t(fs)) + ", double " + hex(d) + "/" + hex(uint64_t(unit_flags(sd))) +
                     " expected " + hex(to_bits(hd)) + "/" + hex(uint64_t(fd)));
      if (i >= INT32_MIN && i <= INT32_MAX) {
        sim_fpu h;
        sim_fpu_i32to(&h, int32_t(i), m.unit);
        int s32 = sim_fpu_round_32(&h, m.unit, sim_fpu_denorm_default);
        sim_fpu_to32(&s, &h);
        if (s != to_bits(hs) || unit_flags(s32) != fs)
          fails.report(std::string("cvt.s.w ") + std::to_string(i) + " " + m.name);
      }
    }
  }
}

// Single and double to 32- and 64-bit signed integers, rounded by mode.
template <class T>
void run_to_integer(failures &fails, const std::vector<typename fmt<T>::bits> &values) {
  for (const mode &m : modes) {
    for (auto b : values) {
      T x = from_bits<T>(b);
      sim_fpu f;
      fmt<T>::unpack(&f, b);
      // The unit's rule for invalid conversions.
      auto saturate = [&](int64_t min, int64_t max) { return std::isnan(x) ? min : (std::signbit(x) ? min : max); };

      volatile long long h64 = 0;
      int fl64 = under_host_mode(m.host, [&] { volatile T v = x; h64 = std::llrint(v); });
      signed64 u64;
      int s64 = sim_fpu_to64i(&u64, &f, m.unit);
      long long e64 = (fl64 & FE_INVALID) ? saturate(INT64_MIN, INT64_MAX) : h64;
      if (fl64 & FE_INVALID) fl64 = FE_INVALID;
      if (u64 != e64 || unit_flags(s64) != fl64)
        fails.report(std::string("to64i ") + m.name + " " + hex(b) + ": got " + std::to_string(u64) +
                     " expected " + std::to_string(e64));

      bool in32 = !(fl64 & FE_INVALID) && h64 >= INT32_MIN && h64 <= INT32_MAX;
      int fl32 = in32 ? fl64 : FE_INVALID;
      long long e32 = in32 ? h64 : saturate(INT32_MIN, INT32_MAX);
      signed32 u32;
      int s32 = sim_fpu_to32i(&u32, &f, m.unit);
      if (u32 != e32 || unit_flags(s32) != fl32)
        fails.report(std::string("to32i ") + m.name + " " + hex(b) + ": got " + std::to_string(u32) +
                     " expected " + std::to_string(e32));
    }
  }
}

TEST(SoftFloatOracle, FloatToInteger) {
  failures fails;
  std::vector<uint32_t> singles = single_boundaries;
  std::vector<uint64_t> doubles = double_boundaries;
  // Halfway and near-limit values.
  for (float v : {0.5f, 1.5f, 2.5f, -2.5f, 0.6f, 2.9f, -0.5f, 2147483520.0f, 2147483648.0f,
                  -2147483648.0f, 9.2233715e18f, 9.223372e18f, -9.223372e18f})
    singles.push_back(to_bits(v));
  for (double v : {0.5, 2.5, 3.5, -2.5, 2147483647.5, 2147483647.4, -2147483648.5, -2147483648.6,
                   2147483648.0, -2147483649.0, 9223372036854774784.0, 9223372036854775808.0})
    doubles.push_back(to_bits(v));
  std::mt19937_64 rng(5);
  for (int i = 0; i < 3000; i++) {
    singles.push_back(uint32_t(rng() & 0x807fffff) | uint32_t((120 + rng() % 72) << 23));
    doubles.push_back((rng() & 0x800fffffffffffffull) | ((1000 + rng() % 70) << 52));
  }
  run_to_integer<float>(fails, singles);
  run_to_integer<double>(fails, doubles);
}

}  // namespace
