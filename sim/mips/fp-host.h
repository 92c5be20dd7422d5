// The host's IEEE arithmetic as a fast path of the coprocessor-1 model's
// add, subtract, multiply, divide and square root, for the case that needs
// nothing the host does differently: round to nearest, no flush to zero, no
// exception enabled (the caller checks those), normal or zero operands and a
// normal result far enough from the underflow range that the error-free
// residuals below are exact (or a zero the operands make exactly). Inexact is
// then found exactly: by the error of the sum (TwoSum), by the residual of a
// double product (the host's FMA where it has one, checked at run time, else
// the integer product of the significands), or by the residual of the
// quotient or root (an FMA, or the double product of two singles). Anything
// else is refused and goes to the soft-float unit.
//
// The templates are inline so that the fast engine's handlers (fast-fp.h)
// take the common case without a call.
#ifndef SIM_MIPS_FP_HOST_H
#define SIM_MIPS_FP_HOST_H

#include <bit>
#include <cmath>
#include <cstdint>

#include "cp1.h"

enum fp_host_op { fp_host_add, fp_host_sub, fp_host_mul, fp_host_div, fp_host_sqrt };

// FCSR fields under which the host cannot stand in for the soft-float unit:
// a rounding mode other than nearest, flush to zero, any enabled exception.
inline constexpr unsigned_word fp_host_mode_mask =
    fcsr_RM_mask | fcsr_FS | (0x1fu << fcsr_ENABLES_shift);

// Whether FCSR lets the host's arithmetic stand in for the soft-float unit.
[[gnu::always_inline]] inline bool fp_host_mode(sim_cpu *cpu) {
  return (FCSR(cpu) & fp_host_mode_mask) == 0;
}

// What update_fcsr records, in the host's mode, for an operation with no
// status or with inexact alone: the cause, and the inexact flag (no
// exception can be due, as none is enabled).
[[gnu::always_inline]] inline void fp_host_record(sim_cpu *cpu, bool inexact) {
  constexpr unsigned_word inexact_bits =
      (FP_EXC_I << fcsr_CAUSE_shift) | (FP_EXC_I << fcsr_FLAGS_shift);
  unsigned_word &fcsr = FCSR(cpu);
  fcsr = (fcsr & ~fcsr_CAUSE_mask) | (inexact ? inexact_bits : 0);
}

// Computes `op` on the register images (single in the low 32 bits); true
// with the result and whether it is inexact, or false for the soft-float
// unit. b is ignored for the square root.
bool fp_host_double(fp_host_op op, uint64_t a, uint64_t b, uint64_t *result, bool *inexact);
bool fp_host_single(fp_host_op op, uint32_t a, uint32_t b, uint32_t *result, bool *inexact);

namespace fp_host_detail {

// Biased exponent of a double and of a single.
constexpr unsigned exp64(uint64_t v) { return unsigned(v >> 52) & 0x7ff; }
constexpr unsigned exp32(uint32_t v) { return (v >> 23) & 0xff; }

// A double operand or result: normal, at least 2^-960 (so the residuals are
// exact) and below 2^1001 (so nothing overflows). Single operands: normal.
constexpr bool fits64(uint64_t v) { return exp64(v) - (1023 - 960) <= 960 + 1000; }
constexpr bool normal32(uint32_t v) { return exp32(v) - 1 <= 253; }
// A single result one binade clear of both ends, so that no exact value
// beyond them (tiny before rounding, or above the largest) rounds into it.
constexpr bool result32(uint32_t v) { return exp32(v) - 2 <= 251; }
constexpr bool zero64(uint64_t v) { return (v << 1) == 0; }
constexpr bool zero32(uint32_t v) { return (v << 1) == 0; }

// a + b = s + err exactly (no overflow assumed).
template <class F>
inline F two_sum_error(F a, F b, F s) {
  F bb = s - a;
  return (a - (s - bb)) + (b - bb);
}

// Whether the host has a fused multiply-add (checked once, at start-up;
// read before its initialisation it is false, which is only slower).
#if defined(__x86_64__)
inline const bool has_fma = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") != 0;
}();
#endif

// Whether the product r of two doubles a and b (images ia and ib), rounded
// to a normal value, lost bits: from the significands' exact product, which
// has 105 or 106 bits, of which r keeps the top 53; or by the FMA residual
// a * b - r, which is cheaper where the host has one.
inline bool product_inexact_by_integers(uint64_t ia, uint64_t ib) {
  constexpr uint64_t frac = (uint64_t(1) << 52) - 1, hidden = uint64_t(1) << 52;
  unsigned __int128 p = (unsigned __int128)((ia & frac) | hidden) * ((ib & frac) | hidden);
  unsigned top = unsigned(uint64_t(p >> 64) >> 41);  // 1 for a 106-bit product
  return (uint64_t(p) << (12 - top)) != 0;
}
#if defined(__x86_64__)
inline bool product_inexact_by_fma(double a, double b, double r) {
  double t = r;
  asm("vfmsub231sd %2, %1, %0" : "+x"(t) : "x"(a), "x"(b));  // t = a * b - t
  return t != 0;
}
#endif
inline bool product_inexact64(uint64_t ia, uint64_t ib, [[maybe_unused]] double a,
                              [[maybe_unused]] double b, [[maybe_unused]] double r) {
#if defined(__x86_64__)
  if (has_fma) return product_inexact_by_fma(a, b, r);
#endif
  return product_inexact_by_integers(ia, ib);
}

// The cases with a zero operand (the caller saw one, and no operand outside
// the accepted range): the exact results round to nearest gives. A zero
// divisor, and the square root of a negative zero, go to the soft-float unit.
// Inline and branch-free where it can be, so that the handlers calling it
// stay leaf functions.
template <fp_host_op Op, class U>
[[gnu::always_inline]] inline bool zero_case(U a, U b, U *result) {
  constexpr U sign = U(1) << (sizeof(U) * 8 - 1);
  auto zero = [](U v) { return U(v << 1) == 0; };
  if constexpr (Op == fp_host_add || Op == fp_host_sub) {
    if constexpr (Op == fp_host_sub) b ^= sign;
    // -0 only from two negative zeros.
    *result = zero(a) ? (zero(b) ? a & b : b) : a;
    return true;
  } else if constexpr (Op == fp_host_mul) {
    *result = (a ^ b) & sign;
    return true;
  } else if constexpr (Op == fp_host_div) {
    *result = (a ^ b) & sign;
    return !zero(b);
  } else {
    *result = 0;
    return a == 0;
  }
}

}  // namespace fp_host_detail

template <fp_host_op Op>
[[gnu::always_inline]] inline bool fp_host_double_op(uint64_t ia, uint64_t ib, uint64_t *result,
                                                     bool *inexact) {
  using namespace fp_host_detail;
  constexpr bool unary = Op == fp_host_sqrt;
  if (!fits64(ia) || (!unary && !fits64(ib))) [[unlikely]] {
    if (!(zero64(ia) || fits64(ia)) || (!unary && !(zero64(ib) || fits64(ib)))) return false;
    *inexact = false;
    return zero_case<Op, uint64_t>(ia, ib, result);
  }
  double a = std::bit_cast<double>(ia), b = std::bit_cast<double>(ib), r;
  if constexpr (Op == fp_host_add || Op == fp_host_sub) {
    if constexpr (Op == fp_host_sub) b = -b;
    r = a + b;
    uint64_t ir = std::bit_cast<uint64_t>(r);
    if (!fits64(ir)) [[unlikely]] {
      // An exact cancellation gives +0; anything else near the ends is
      // left to the soft-float unit.
      if (ir != 0) return false;
      *result = 0;
      *inexact = false;
      return true;
    }
    *inexact = two_sum_error(a, b, r) != 0;
  } else if constexpr (Op == fp_host_mul) {
    r = a * b;
    if (!fits64(std::bit_cast<uint64_t>(r))) return false;
    *inexact = product_inexact64(ia, ib, a, b, r);
  } else if constexpr (Op == fp_host_div) {
    r = a / b;
    if (!fits64(std::bit_cast<uint64_t>(r))) return false;
    *inexact = std::fma(-r, b, a) != 0;
  } else {
    if (ia >> 63) return false;
    r = std::sqrt(a);
    *inexact = std::fma(-r, r, a) != 0;
  }
  *result = std::bit_cast<uint64_t>(r);
  return true;
}

template <fp_host_op Op>
[[gnu::always_inline]] inline bool fp_host_single_op(uint32_t ia, uint32_t ib, uint32_t *result,
                                                     bool *inexact) {
  using namespace fp_host_detail;
  constexpr bool unary = Op == fp_host_sqrt;
  if (!normal32(ia) || (!unary && !normal32(ib))) [[unlikely]] {
    if (!(zero32(ia) || normal32(ia)) || (!unary && !(zero32(ib) || normal32(ib)))) return false;
    *inexact = false;
    return zero_case<Op, uint32_t>(ia, ib, result);
  }
  float a = std::bit_cast<float>(ia), b = std::bit_cast<float>(ib), r;
  if constexpr (Op == fp_host_add || Op == fp_host_sub) {
    if constexpr (Op == fp_host_sub) b = -b;
    r = a + b;
    uint32_t ir = std::bit_cast<uint32_t>(r);
    if (!result32(ir)) [[unlikely]] {
      if (ir != 0) return false;
      *result = 0;
      *inexact = false;
      return true;
    }
    *inexact = two_sum_error(a, b, r) != 0;
  } else if constexpr (Op == fp_host_mul) {
    // The product of two singles is exact in double.
    r = a * b;
    if (!result32(std::bit_cast<uint32_t>(r))) return false;
    *inexact = double(a) * double(b) != double(r);
  } else if constexpr (Op == fp_host_div) {
    r = a / b;
    if (!result32(std::bit_cast<uint32_t>(r))) return false;
    *inexact = double(r) * double(b) != double(a);
  } else {
    if (ia >> 31) return false;
    r = std::sqrt(a);
    *inexact = double(r) * double(r) != double(a);
  }
  *result = std::bit_cast<uint32_t>(r);
  return true;
}

#endif
