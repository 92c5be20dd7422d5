// The host floating-point fast path (fp-host.h).
#include "fp-host.h"

#include <bit>
#include <cmath>

namespace {

// Biased exponent of a double and of a single.
constexpr int exp64(uint64_t v) { return int((v >> 52) & 0x7ff); }
constexpr int exp32(uint32_t v) { return int((v >> 23) & 0xff); }

// A double operand or result: normal, at least 2^-960 (so the residuals are
// exact) and below 2^1001 (so nothing overflows). Single operands: normal.
constexpr bool fits64(uint64_t v) { return exp64(v) >= 1023 - 960 && exp64(v) <= 1023 + 1000; }
constexpr bool normal32(uint32_t v) { return exp32(v) >= 1 && exp32(v) <= 254; }
// A single result one binade clear of both ends, so that no exact value
// beyond them (tiny before rounding, or above the largest) rounds into it.
constexpr bool result32(uint32_t v) { return exp32(v) >= 2 && exp32(v) <= 253; }

// a + b = s + err exactly (no overflow assumed).
inline double two_sum_error(double a, double b, double s) {
  double bb = s - a;
  return (a - (s - bb)) + (b - bb);
}
inline float two_sum_error(float a, float b, float s) {
  float bb = s - a;
  return (a - (s - bb)) + (b - bb);
}

}  // namespace

bool fp_host_double(fp_host_op op, uint64_t ia, uint64_t ib, uint64_t *result, bool *inexact) {
  if (!fits64(ia) || (op != fp_host_sqrt && !fits64(ib))) return false;
  double a = std::bit_cast<double>(ia), b = std::bit_cast<double>(ib), r;
  switch (op) {
  case fp_host_add:
  case fp_host_sub:
    if (op == fp_host_sub) b = -b;
    r = a + b;
    if (!fits64(std::bit_cast<uint64_t>(r))) return false;
    *inexact = two_sum_error(a, b, r) != 0;
    break;
  case fp_host_mul:
    r = a * b;
    if (!fits64(std::bit_cast<uint64_t>(r))) return false;
    *inexact = std::fma(a, b, -r) != 0;
    break;
  case fp_host_div:
    r = a / b;
    if (!fits64(std::bit_cast<uint64_t>(r))) return false;
    *inexact = std::fma(-r, b, a) != 0;
    break;
  default:  // square root
    if (ia >> 63) return false;
    r = std::sqrt(a);
    *inexact = std::fma(-r, r, a) != 0;
    break;
  }
  *result = std::bit_cast<uint64_t>(r);
  return true;
}

bool fp_host_single(fp_host_op op, uint32_t ia, uint32_t ib, uint32_t *result, bool *inexact) {
  if (!normal32(ia) || (op != fp_host_sqrt && !normal32(ib))) return false;
  float a = std::bit_cast<float>(ia), b = std::bit_cast<float>(ib), r;
  switch (op) {
  case fp_host_add:
  case fp_host_sub:
    if (op == fp_host_sub) b = -b;
    r = a + b;
    if (!result32(std::bit_cast<uint32_t>(r))) return false;
    *inexact = two_sum_error(a, b, r) != 0;
    break;
  case fp_host_mul:
    // The product of two singles is exact in double.
    r = a * b;
    if (!result32(std::bit_cast<uint32_t>(r))) return false;
    *inexact = double(a) * double(b) != double(r);
    break;
  case fp_host_div:
    r = a / b;
    if (!result32(std::bit_cast<uint32_t>(r))) return false;
    *inexact = double(r) * double(b) != double(a);
    break;
  default:  // square root
    if (ia >> 31) return false;
    r = std::sqrt(a);
    *inexact = double(r) * double(r) != double(a);
    break;
  }
  *result = std::bit_cast<uint32_t>(r);
  return true;
}
