// The fast engine's handlers of the common coprocessor-1 forms: loads and
// stores through the engine's host-pointer TLBs, moves to and from the
// general registers, the arithmetic on the host (fp-host.h), register moves,
// negation, absolute value and compares, each with the routine's format
// bookkeeping and FCSR cause and flag bits.
//
// A handler either does the form's whole work and returns true, or returns
// false having changed nothing: the form's routine then runs it (reserved
// encodings, unexpected formats, a rounding mode, flush or enabled exception
// the host path does not take, operands or results it refuses, TLB misses).
#ifndef SIM_MIPS_FAST_FP_H
#define SIM_MIPS_FAST_FP_H

#include <cstring>

#include "cp1.h"
#include "fp-host.h"
#include "itable.h"

// The fields of a decoded word the handlers take: rs (fmt or base), rt (ft),
// rd (fs), sa (fd, or cc << 2 of a compare), and the immediate, whose low
// 16 bits are those of the word.
struct fast_fp_fields {
  unsigned rs, rt, rd, sa;
  uint32_t imm;
};

// Whether a row has a fast handler here.
constexpr bool fast_fp_row(int row) {
  switch (row) {
  case itable_ADD_fmt_COP1: case itable_SUB_fmt_COP1: case itable_MUL_fmt_COP1:
  case itable_DIV_fmt_COP1: case itable_SQRT_fmt_COP1: case itable_ABS_fmt_COP1:
  case itable_NEG_fmt_COP1: case itable_MOV_fmt_COP1: case itable_C_cond_fmtb_COP1:
  case itable_LDC1b_COP1: case itable_SDC1b_COP1: case itable_LWC1_COP1: case itable_SWC1_COP1:
  case itable_MTC1b_COP1: case itable_MFC1b_COP1:
    return true;
  default:
    return false;
  }
}

namespace fast_fp_detail {

// FCSR fields under which the host path cannot stand in for the soft-float
// unit: a rounding mode other than nearest, flush to zero, any enable.
inline constexpr unsigned_word host_mode_mask =
    fcsr_RM_mask | fcsr_FS | (0x1fu << fcsr_ENABLES_shift);
inline constexpr unsigned_word inexact_bits =
    (FP_EXC_I << fcsr_CAUSE_shift) | (FP_EXC_I << fcsr_FLAGS_shift);

// The arithmetic formats by their fmt field.
enum : unsigned { fmt_field_s = 16, fmt_field_d = 17 };

// Register n read in a format: what value_fpr reads without a warning (the
// format it was written in, or none yet), and the format it then records.
template <bool D>
[[gnu::always_inline]] inline bool readable(const sim_cpu *cpu, unsigned n) {
  FP_formats s = cpu->fpr_state[n];
  return (!D || (n & 1) == 0) && (s == (D ? fmt_double : fmt_single) || s == fmt_uninterpreted);
}
template <bool D>
[[gnu::always_inline]] inline uint64_t value(const sim_cpu *cpu, unsigned n) {
  if constexpr (D) return (uint64_t(cpu->fgr[n + 1]) << 32) | cpu->fgr[n];
  return cpu->fgr[n];
}
template <bool D>
[[gnu::always_inline]] inline void read_done(sim_cpu *cpu, unsigned n) {
  cpu->fpr_state[n] = D ? fmt_double : fmt_single;
}
// Register n (even for a double) written in a format, as store_fpr does.
template <bool D>
[[gnu::always_inline]] inline void store(sim_cpu *cpu, unsigned n, uint64_t v, FP_formats fmt) {
  cpu->fgr[n] = fp_word(v);
  cpu->fpr_state[n] = fmt;
  if constexpr (D) {
    cpu->fgr[n + 1] = fp_word(v >> 32);
    cpu->fpr_state[n + 1] = fmt;
  }
}

// A value the soft-float unit's negation, absolute value and rounding pass
// through unchanged but for the sign, with no status: zero, normal,
// infinity (not a denormal, which a flush would change, nor a NaN).
template <bool D>
constexpr bool plain_sign_change(uint64_t v) {
  constexpr unsigned bits = D ? 64 : 32, ebits = D ? 11 : 8, fbits = bits - 1 - ebits;
  unsigned e = unsigned(v >> fbits) & ((1u << ebits) - 1);
  uint64_t f = v & ((uint64_t(1) << fbits) - 1);
  if (e == (1u << ebits) - 1) return f == 0;
  return e != 0 || f == 0;
}
template <bool D>
constexpr bool is_nan(uint64_t v) {
  if constexpr (D) return (v & 0x7fffffffffffffffull) > 0x7ff0000000000000ull;
  return (uint32_t(v) & 0x7fffffffu) > 0x7f800000u;
}

// fd = fs op ft on the host.
template <fp_host_op Op, bool D>
[[gnu::always_inline]] inline bool arith(sim_cpu *cpu, const fast_fp_fields &f) {
  const unsigned fs = f.rd, ft = f.rt, fd = f.sa;
  unsigned_word &fcsr = FCSR(cpu);
  constexpr bool unary = Op == fp_host_sqrt;
  if ((fcsr & host_mode_mask) || !readable<D>(cpu, fs) || (!unary && !readable<D>(cpu, ft)) ||
      (D && (fd & 1)))
    return false;
  bool inexact;
  uint64_t r;
  if constexpr (D) {
    if (!fp_host_double_op<Op>(value<D>(cpu, fs), value<D>(cpu, ft), &r, &inexact)) return false;
  } else {
    uint32_t r32;
    if (!fp_host_single_op<Op>(uint32_t(value<D>(cpu, fs)), uint32_t(value<D>(cpu, ft)), &r32,
                               &inexact))
      return false;
    r = r32;
  }
  read_done<D>(cpu, fs);
  if constexpr (!unary) read_done<D>(cpu, ft);
  store<D>(cpu, fd, r, D ? fmt_double : fmt_single);
  // What update_fcsr records: no exception can be due, as none is enabled.
  fcsr = (fcsr & ~fcsr_CAUSE_mask) | (inexact ? inexact_bits : 0);
  return true;
}

// MOV, NEG, ABS: fd = fs with its sign kept, flipped or cleared.
enum class sign_op { keep, flip, clear };
template <sign_op S, bool D>
[[gnu::always_inline]] inline bool sign_form(sim_cpu *cpu, const fast_fp_fields &f) {
  const unsigned fs = f.rd, fd = f.sa;
  if (!readable<D>(cpu, fs) || (D && (fd & 1))) return false;
  uint64_t v = value<D>(cpu, fs);
  constexpr uint64_t sign = D ? uint64_t(1) << 63 : uint64_t(1) << 31;
  if constexpr (S != sign_op::keep) {
    if (!plain_sign_change<D>(v)) return false;
    v = S == sign_op::flip ? v ^ sign : v & ~sign;
    FCSR(cpu) &= ~fcsr_CAUSE_mask;
  }
  read_done<D>(cpu, fs);
  store<D>(cpu, fd, v, D ? fmt_double : fmt_single);
  return true;
}

// C.cond.fmt cc, fs, ft on ordered operands: no status, so the cause is
// cleared; the condition from less and equal.
template <bool D>
[[gnu::always_inline]] inline bool compare(sim_cpu *cpu, const fast_fp_fields &f) {
  const unsigned fs = f.rd, ft = f.rt;
  if (!readable<D>(cpu, fs) || !readable<D>(cpu, ft)) return false;
  uint64_t a = value<D>(cpu, fs), b = value<D>(cpu, ft);
  if (is_nan<D>(a) || is_nan<D>(b)) return false;
  bool less, equal;
  if constexpr (D) {
    double x = std::bit_cast<double>(a), y = std::bit_cast<double>(b);
    less = x < y;
    equal = x == y;
  } else {
    float x = std::bit_cast<float>(uint32_t(a)), y = std::bit_cast<float>(uint32_t(b));
    less = x < y;
    equal = x == y;
  }
  const unsigned cond = f.imm & 15;
  read_done<D>(cpu, fs);
  read_done<D>(cpu, ft);
  unsigned_word &fcsr = FCSR(cpu);
  fcsr &= ~fcsr_CAUSE_mask;
  set_fcc(cpu, int(f.sa >> 2) & 7, ((cond & 4) && less) || ((cond & 2) && equal));
  return true;
}

// The arithmetic forms for the single and double formats.
template <class Form>
[[gnu::always_inline]] inline bool by_format(const fast_fp_fields &f, Form form) {
  if (f.rs == fmt_field_d) return form(std::true_type{});
  if (f.rs == fmt_field_s) return form(std::false_type{});
  return false;
}

template <bool Big>
[[gnu::always_inline]] inline uint32_t load32(const unsigned_1 *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return Big ? __builtin_bswap32(v) : v;
}
template <bool Big>
[[gnu::always_inline]] inline void store32(unsigned_1 *p, uint32_t v) {
  if (Big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

}  // namespace fast_fp_detail

// Runs the word of a row fast_fp_row accepts. Memory goes through mem:
// mem.read(addr) gives the host storage of an aligned read (null on a miss),
// mem.write(addr, n) that of an aligned write of n bytes. The engine is not
// reverse-endian here, so a doubleword's lower-addressed word is its high
// half exactly when the target is big-endian.
template <bool Big, class Mem>
[[gnu::always_inline]] inline bool fast_fp_run(sim_cpu *cpu, int row, const fast_fp_fields &f,
                                               Mem &&mem) {
  using namespace fast_fp_detail;
  unsigned_word *r = cpu->registers;
  switch (row) {
  case itable_ADD_fmt_COP1:
    return by_format(f, [&](auto d) { return arith<fp_host_add, decltype(d)::value>(cpu, f); });
  case itable_SUB_fmt_COP1:
    return by_format(f, [&](auto d) { return arith<fp_host_sub, decltype(d)::value>(cpu, f); });
  case itable_MUL_fmt_COP1:
    return by_format(f, [&](auto d) { return arith<fp_host_mul, decltype(d)::value>(cpu, f); });
  case itable_DIV_fmt_COP1:
    return by_format(f, [&](auto d) { return arith<fp_host_div, decltype(d)::value>(cpu, f); });
  case itable_SQRT_fmt_COP1:
    return by_format(f, [&](auto d) { return arith<fp_host_sqrt, decltype(d)::value>(cpu, f); });
  case itable_MOV_fmt_COP1:
    return by_format(f, [&](auto d) { return sign_form<sign_op::keep, decltype(d)::value>(cpu, f); });
  case itable_NEG_fmt_COP1:
    return by_format(f, [&](auto d) { return sign_form<sign_op::flip, decltype(d)::value>(cpu, f); });
  case itable_ABS_fmt_COP1:
    return by_format(f, [&](auto d) { return sign_form<sign_op::clear, decltype(d)::value>(cpu, f); });
  case itable_C_cond_fmtb_COP1:
    return by_format(f, [&](auto d) { return compare<decltype(d)::value>(cpu, f); });
  case itable_LDC1b_COP1: {
    // The pair's formats become uninterpreted, as a load leaves them.
    address_word a = r[f.rs] + f.imm;
    if ((a & 7) || (f.rt & 1)) return false;
    const unsigned_1 *p = mem.read(a);
    if (!p) return false;
    uint32_t first = load32<Big>(p), second = load32<Big>(p + 4);
    cpu->fgr[f.rt] = Big ? second : first;
    cpu->fgr[f.rt + 1] = Big ? first : second;
    cpu->fpr_state[f.rt] = cpu->fpr_state[f.rt + 1] = fmt_uninterpreted;
    return true;
  }
  case itable_SDC1b_COP1: {
    // An even pair stores its raw words whatever their formats.
    address_word a = r[f.rs] + f.imm;
    if ((a & 7) || (f.rt & 1)) return false;
    unsigned_1 *p = mem.write(a, 8);
    if (!p) return false;
    uint32_t lo = cpu->fgr[f.rt], hi = cpu->fgr[f.rt + 1];
    store32<Big>(p, Big ? hi : lo);
    store32<Big>(p + 4, Big ? lo : hi);
    return true;
  }
  case itable_LWC1_COP1: {
    address_word a = r[f.rs] + f.imm;
    if (a & 3) return false;
    const unsigned_1 *p = mem.read(a);
    if (!p) return false;
    cpu->fgr[f.rt] = load32<Big>(p);
    cpu->fpr_state[f.rt] = fmt_uninterpreted;
    return true;
  }
  case itable_SWC1_COP1: {
    // The raw word, whatever its format.
    address_word a = r[f.rs] + f.imm;
    if (a & 3) return false;
    unsigned_1 *p = mem.write(a, 4);
    if (!p) return false;
    store32<Big>(p, cpu->fgr[f.rt]);
    return true;
  }
  case itable_MTC1b_COP1:
    cpu->fgr[f.rd] = r[f.rt];
    cpu->fpr_state[f.rd] = fmt_uninterpreted;
    return true;
  case itable_MFC1b_COP1:
    r[f.rt] = cpu->fgr[f.rd];
    r[0] = 0;
    return true;
  default:
    return false;
  }
}

#endif
