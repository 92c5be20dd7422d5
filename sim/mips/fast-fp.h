// The fast engine's handlers of the common coprocessor-1 forms: loads and
// stores through the engine's host-pointer TLBs, moves to and from the
// general registers, the arithmetic on the host (fp-host.h), register moves,
// negation, absolute value, compares and the exact conversions, each with the
// routine's format bookkeeping and FCSR cause and flag bits; and the test of
// the condition branches.
//
// What a word can be is settled when it is decoded (fast_fp_decode: the
// form, its format, even register pairs); a handler then either does the
// form's whole work and returns true, or returns false having changed
// nothing, and the form's routine runs it (a recorded format the routine
// would warn about, a rounding mode, flush or enabled exception the host
// path does not take, operands or results it refuses, TLB misses).
// The arithmetic forms, the compare and the conversions are the shared
// bodies of forms-fp.h over this engine's contexts.
#ifndef SIM_MIPS_FAST_FP_H
#define SIM_MIPS_FAST_FP_H

#include <bit>
#include <cstring>
#include <type_traits>

#include "cp1.h"
#include "fast-pages.h"
#include "forms-fp.h"
#include "forms-fpmem.h"
#include "fp-host.h"
#include "itable.h"
#include "semantics.h"

enum fast_fp_op : uint8_t {
  fast_fp_none,  // the routine runs the word
  fast_fp_add_d, fast_fp_sub_d, fast_fp_mul_d, fast_fp_div_d, fast_fp_sqrt_d,
  fast_fp_add_s, fast_fp_sub_s, fast_fp_mul_s, fast_fp_div_s, fast_fp_sqrt_s,
  fast_fp_mov_d, fast_fp_neg_d, fast_fp_abs_d, fast_fp_mov_s, fast_fp_neg_s, fast_fp_abs_s,
  fast_fp_c_d, fast_fp_c_s,
  fast_fp_cvt_d_s, fast_fp_cvt_d_w, fast_fp_cvt_s_d, fast_fp_cvt_s_w,
  fast_fp_trunc_w_d, fast_fp_trunc_w_s,
  fast_fp_ldc1, fast_fp_sdc1, fast_fp_lwc1, fast_fp_swc1, fast_fp_mtc1, fast_fp_mfc1,
  nr_fast_fp_ops
};

// The fields of a decoded word the handlers take: rs (base), rt (ft, or the
// general register of a move), rd (fs), sa (fd, or cc << 2 of a compare),
// and the immediate, whose low 16 bits are those of the word.
struct fast_fp_fields {
  unsigned rs, rt, rd, sa;
  uint32_t imm;
};

// The handler of a word the decoder gave `row`, or fast_fp_none.
constexpr fast_fp_op fast_fp_decode(int row, instruction_word w) {
  const unsigned fmt = insn_fmt(w), fs = insn_fs(w), ft = insn_ft(w), fd = insn_fd(w);
  const bool s = fmt == fmt_single, d = fmt == fmt_double;
  // Registers read or written as doubles must be even pairs (an odd one is
  // the routine's reserved instruction).
  auto even = [](unsigned r) { return (r & 1) == 0; };
  auto pick = [&](fast_fp_op dop, fast_fp_op sop, bool uses_ft) {
    if (s) return sop;
    if (d && even(fs) && even(fd) && (!uses_ft || even(ft))) return dop;
    return fast_fp_none;
  };
  switch (row) {
  case itable_ADD_fmt_COP1: return pick(fast_fp_add_d, fast_fp_add_s, true);
  case itable_SUB_fmt_COP1: return pick(fast_fp_sub_d, fast_fp_sub_s, true);
  case itable_MUL_fmt_COP1: return pick(fast_fp_mul_d, fast_fp_mul_s, true);
  case itable_DIV_fmt_COP1: return pick(fast_fp_div_d, fast_fp_div_s, true);
  case itable_SQRT_fmt_COP1: return pick(fast_fp_sqrt_d, fast_fp_sqrt_s, false);
  case itable_MOV_fmt_COP1: return pick(fast_fp_mov_d, fast_fp_mov_s, false);
  case itable_NEG_fmt_COP1: return pick(fast_fp_neg_d, fast_fp_neg_s, false);
  case itable_ABS_fmt_COP1: return pick(fast_fp_abs_d, fast_fp_abs_s, false);
  case itable_C_cond_fmtb_COP1:
    if (s) return fast_fp_c_s;
    return d && even(fs) && even(ft) ? fast_fp_c_d : fast_fp_none;
  case itable_CVT_D_fmt_COP1:
    if (!even(fd)) return fast_fp_none;
    return s ? fast_fp_cvt_d_s : fmt == fmt_word ? fast_fp_cvt_d_w : fast_fp_none;
  case itable_CVT_S_fmt_COP1:
    if (d) return even(fs) ? fast_fp_cvt_s_d : fast_fp_none;
    return fmt == fmt_word ? fast_fp_cvt_s_w : fast_fp_none;
  case itable_TRUNC_W_COP1:
    if (s) return fast_fp_trunc_w_s;
    return d && even(fs) ? fast_fp_trunc_w_d : fast_fp_none;
  case itable_LDC1b_COP1: return even(ft) ? fast_fp_ldc1 : fast_fp_none;
  case itable_SDC1b_COP1: return even(ft) ? fast_fp_sdc1 : fast_fp_none;
  case itable_LWC1_COP1: return fast_fp_lwc1;
  case itable_SWC1_COP1: return fast_fp_swc1;
  case itable_MTC1b_COP1: return fast_fp_mtc1;
  case itable_MFC1b_COP1: return fast_fp_mfc1;
  default: return fast_fp_none;
  }
}

// BC1T and BC1F run as the fast engine's branches, the likely forms (which
// skip their slot when not taken) as its likely branches; the rt field holds
// cc << 2, nd << 1 and tf.
constexpr bool fast_fp_plain_branch(instruction_word w) { return ((w >> 17) & 1) == 0; }
[[gnu::always_inline]] inline bool fast_fp_branch_taken(sim_cpu *cpu, unsigned rt) {
  struct {
    sim_cpu *cpu;
    unsigned rt;
    int cc() const { return int(rt >> 2); }
    bool tf() const { return rt & 1; }
    bool fcc(int n) const { return get_fcc(cpu, n); }
  } x{cpu, rt};
  return fpmove_forms::BC1_taken(x);
}

namespace fast_fp_detail {

// FCSR's enables, which alone stop a truncation on the host.
inline constexpr unsigned_word enables_mask = 0x1fu << fcsr_ENABLES_shift;

// Register n read in format F: what value_fpr reads without a warning (the
// format it was last written in, or none yet), and the format it then
// records.
template <FP_formats F>
[[gnu::always_inline]] inline bool readable(const sim_cpu *cpu, unsigned n) {
  FP_formats s = cpu->fpr_state[n];
  return s == F || s == fmt_uninterpreted;
}
template <FP_formats F>
[[gnu::always_inline]] inline void read_done(sim_cpu *cpu, unsigned n) {
  cpu->fpr_state[n] = F;
}

// The 64-bit image of the even pair n, and its store: one host access when
// the host is little-endian.
[[gnu::always_inline]] inline uint64_t pair(const sim_cpu *cpu, unsigned n) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, &cpu->fgr[n], 8);
    return v;
  }
  return (uint64_t(cpu->fgr[n + 1]) << 32) | cpu->fgr[n];
}
[[gnu::always_inline]] inline void set_pair(sim_cpu *cpu, unsigned n, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&cpu->fgr[n], &v, 8);
  } else {
    cpu->fgr[n] = fp_word(v);
    cpu->fgr[n + 1] = fp_word(v >> 32);
  }
}

template <bool D>
[[gnu::always_inline]] inline uint64_t value(const sim_cpu *cpu, unsigned n) {
  if constexpr (D) return pair(cpu, n);
  return cpu->fgr[n];
}
// Register n (an even pair for a double) written in a format, as store_fpr
// does.
template <bool D>
[[gnu::always_inline]] inline void store(sim_cpu *cpu, unsigned n, uint64_t v, FP_formats fmt) {
  if constexpr (D) {
    set_pair(cpu, n, v);
    cpu->fpr_state[n] = cpu->fpr_state[n + 1] = fmt;
  } else {
    cpu->fgr[n] = fp_word(v);
    cpu->fpr_state[n] = fmt;
  }
}

template <bool D>
inline constexpr FP_formats fmt_of = D ? fmt_double : fmt_single;

// Exponent field and fraction of a single or double image.
template <bool D>
constexpr unsigned exp_of(uint64_t v) {
  return D ? unsigned(v >> 52) & 0x7ff : unsigned(v >> 23) & 0xff;
}
template <bool D>
constexpr uint64_t frac_of(uint64_t v) {
  return D ? v & 0xfffffffffffffull : v & 0x7fffff;
}
template <bool D>
inline constexpr unsigned exp_max = D ? 0x7ff : 0xff;
template <bool D>
constexpr bool is_nan(uint64_t v) {
  return exp_of<D>(v) == exp_max<D> && frac_of<D>(v) != 0;
}
// A value the soft-float unit unpacks, rounds and packs again unchanged and
// without a status in every mode: zero, normal or infinity (not a denormal,
// which a flush changes, nor a NaN).
template <bool D>
constexpr bool plain(uint64_t v) {
  unsigned e = exp_of<D>(v);
  return e == exp_max<D> ? frac_of<D>(v) == 0 : e != 0 || frac_of<D>(v) == 0;
}

// The shared forms' operations in the order of the host's and of the
// handlers'.
static_assert(int(fp_forms::op::add) == fp_host_add && int(fp_forms::op::sub) == fp_host_sub &&
              int(fp_forms::op::mul) == fp_host_mul && int(fp_forms::op::div) == fp_host_div &&
              int(fp_forms::op::sqrt) == fp_host_sqrt);
static_assert(fast_fp_neg_d - fast_fp_mov_d == int(fp_forms::op::neg) - int(fp_forms::op::mov) &&
              fast_fp_abs_d - fast_fp_mov_d == int(fp_forms::op::abs) - int(fp_forms::op::mov) &&
              fast_fp_abs_s - fast_fp_mov_s == int(fp_forms::op::abs) - int(fp_forms::op::mov));

// The fast engine's context of the shared forms (forms-fp.h):
// the format settled at decode, the host path, and a refusal wherever the
// soft-float unit could do other than the host.
template <bool D>
struct arith_context {
  static constexpr FP_formats F = fmt_of<D>;
  sim_cpu *cpu;
  const fast_fp_fields &f;
  bool inexact = false;

  static constexpr bool single_or_double() { return true; }
  static constexpr FP_formats fmt() { return F; }
  unsigned fs() const { return f.rd; }
  unsigned ft() const { return f.rt; }
  unsigned fd() const { return f.sa; }
  bool readable(unsigned n, FP_formats) const { return fast_fp_detail::readable<F>(cpu, n); }
  uint64_t value(unsigned n, FP_formats) const { return fast_fp_detail::value<D>(cpu, n); }
  void read_done(unsigned n, FP_formats) { fast_fp_detail::read_done<F>(cpu, n); }
  void store(unsigned n, FP_formats, uint64_t v) { fast_fp_detail::store<D>(cpu, n, v, F); }
  void status() { fp_host_record(cpu, inexact); }

  // The arithmetic on the host in the modes it covers; NEG and ABS on the
  // values the soft-float unit passes through unchanged and with no status.
  template <fp_forms::op Op>
  [[gnu::always_inline]] bool compute(uint64_t a, uint64_t b, FP_formats, uint64_t &r) {
    if constexpr (Op == fp_forms::op::neg || Op == fp_forms::op::abs) {
      constexpr uint64_t sign = uint64_t(1) << (D ? 63 : 31);
      if (!plain<D>(a)) return false;
      r = Op == fp_forms::op::neg ? a ^ sign : a & ~sign;
      return true;
    } else {
      constexpr fp_host_op H = fp_host_op(Op);
      if (!fp_host_mode(cpu)) return false;
      if constexpr (D) {
        return fp_host_double_op<H>(a, b, &r, &inexact);
      } else {
        uint32_t r32;
        if (!fp_host_single_op<H>(uint32_t(a), uint32_t(b), &r32, &inexact)) return false;
        r = r32;
        return true;
      }
    }
  }

  // C.cond on ordered operands: no status, so the cause is cleared; the
  // condition from less and equal.
  bool compare(uint64_t a, uint64_t b, FP_formats) {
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
    fp_host_record(cpu, false);
    set_fcc(cpu, int(f.sa >> 2) & 7, ((cond & 4) && less) || ((cond & 2) && equal));
    return true;
  }
  static void compared() {}
};

// The fast engine's context of the shared conversions (forms-fp.h): the
// source format settled at decode, the conversions the host does exactly as
// the soft-float unit (widening a single, an integer to double, narrowing a
// double and a word to single in the nearest mode, truncation to a word in
// range), a refusal of every other case.
template <fast_fp_op Op>
struct convert_context {
  static constexpr FP_formats From = Op == fast_fp_cvt_d_s || Op == fast_fp_trunc_w_s ? fmt_single
                                     : Op == fast_fp_cvt_s_d || Op == fast_fp_trunc_w_d ? fmt_double
                                                                                        : fmt_word;
  static constexpr bool FromD = From == fmt_double;
  sim_cpu *cpu;
  const fast_fp_fields &f;
  bool inexact = false;

  template <fp_forms::conv>
  static constexpr bool convertible() { return true; }
  static constexpr FP_formats fmt() { return From; }
  unsigned fs() const { return f.rd; }
  unsigned fd() const { return f.sa; }
  bool readable(unsigned n, FP_formats) const { return fast_fp_detail::readable<From>(cpu, n); }
  uint64_t value(unsigned n, FP_formats) const { return fast_fp_detail::value<FromD>(cpu, n); }
  void read_done(unsigned n, FP_formats) { fast_fp_detail::read_done<From>(cpu, n); }
  void store(unsigned n, FP_formats to, uint64_t v) {
    if (to == fmt_double)
      fast_fp_detail::store<true>(cpu, n, v, fmt_double);
    else
      fast_fp_detail::store<false>(cpu, n, v, to);
  }
  void status() { fp_host_record(cpu, inexact); }

  template <fp_forms::conv>
  [[gnu::always_inline]] bool convert(uint64_t v, FP_formats, uint64_t &r) {
    if constexpr (Op == fast_fp_cvt_d_s) {
      if (!plain<false>(v) || exp_of<false>(v) == exp_max<false>) return false;
      r = std::bit_cast<uint64_t>(double(std::bit_cast<float>(uint32_t(v))));
    } else if constexpr (Op == fast_fp_cvt_d_w) {
      r = std::bit_cast<uint64_t>(double(int32_t(v)));
    } else if constexpr (Op == fast_fp_cvt_s_d) {
      if (!fp_host_mode(cpu) || !fp_host_detail::fits64(v)) return false;
      double x = std::bit_cast<double>(v);
      float rf = float(x);
      if (!fp_host_detail::result32(std::bit_cast<uint32_t>(rf))) return false;
      r = std::bit_cast<uint32_t>(rf);
      inexact = double(rf) != x;
    } else if constexpr (Op == fast_fp_cvt_s_w) {
      if (!fp_host_mode(cpu)) return false;
      int32_t i = int32_t(v);
      float rf = float(i);
      r = std::bit_cast<uint32_t>(rf);
      inexact = int64_t(rf) != i;
    } else {
      // Truncation: the rounding mode is the form's own; only an enabled
      // exception (inexact) stops the host path.
      constexpr bool D = FromD;
      if (FCSR(cpu) & enables_mask) return false;
      unsigned e = exp_of<D>(v);
      constexpr unsigned bias = D ? 1023 : 127;
      // Normal and below 2^31 in magnitude, or zero.
      if (e - 1 >= bias + 31 - 1 && !(e == 0 && frac_of<D>(v) == 0)) return false;
      double x = D ? std::bit_cast<double>(v) : double(std::bit_cast<float>(uint32_t(v)));
      int32_t i = int32_t(x);
      r = uint32_t(i);
      inexact = double(i) != x;
    }
    return true;
  }
};

// The fast engine's context of the shared transfers and moves
// (forms-fpmem.h): memory through the engine's TLBs (a miss or an unaligned
// address refused), the registers directly; the engine is not
// reverse-endian, so a doubleword's lower-addressed word is its high half
// exactly when the target is big-endian.
template <bool Big, class Mem>
struct fpmem_context {
  sim_cpu *cpu;
  const fast_fp_fields &f;
  Mem &mem;

  unsigned_word rs() const { return cpu->registers[f.rs]; }
  unsigned_word simm() const { return f.imm; }
  unsigned ft() const { return f.rt; }
  unsigned fs() const { return f.rd; }
  unsigned_word rt() const { return cpu->registers[f.rt]; }
  void set_rt(unsigned_word v) {
    cpu->registers[f.rt] = v;
    cpu->registers[0] = 0;
  }
  static void moved(unsigned_word) {}
  bool load_word(address_word a, uint32_t &w) {
    if (a & 3) return false;
    const unsigned_1 *p = mem.read(a);
    if (!p) return false;
    w = fast_blocks::load32<Big>(p);
    return true;
  }
  bool store_word(address_word a, uint32_t w) {
    if (a & 3) return false;
    unsigned_1 *p = mem.write(a, 4);
    if (!p) return false;
    fast_blocks::store32<Big>(p, w);
    return true;
  }
  bool load_pair(address_word a, uint32_t &first, uint32_t &second) {
    if (a & 7) return false;
    const unsigned_1 *p = mem.read(a);
    if (!p) return false;
    first = fast_blocks::load32<Big>(p);
    second = fast_blocks::load32<Big>(p + 4);
    return true;
  }
  bool store_pair(address_word a, uint32_t first, uint32_t second) {
    if (a & 7) return false;
    unsigned_1 *p = mem.write(a, 8);
    if (!p) return false;
    fast_blocks::store32<Big>(p, first);
    fast_blocks::store32<Big>(p + 4, second);
    return true;
  }
  static constexpr bool low_word_first() { return !Big; }
  uint32_t fpr(unsigned n) const { return cpu->fgr[n]; }
  // The decoder took even pairs only.
  uint64_t fpr_pair(unsigned n) const { return (uint64_t(cpu->fgr[n + 1]) << 32) | cpu->fgr[n]; }
  void set_fpr(unsigned n, uint32_t w) {
    cpu->fgr[n] = w;
    cpu->fpr_state[n] = fmt_uninterpreted;
  }
  void set_fpr_pair(unsigned n, uint64_t v) {
    cpu->fgr[n] = uint32_t(v);
    cpu->fgr[n + 1] = uint32_t(v >> 32);
    cpu->fpr_state[n] = cpu->fpr_state[n + 1] = fmt_uninterpreted;
  }
};

}  // namespace fast_fp_detail

// Runs a word fast_fp_decode gave Op. Memory goes through mem:
// mem.read(addr) gives the host storage of an aligned read (null on a miss),
// mem.write(addr, n) that of an aligned write of n bytes.
template <fast_fp_op Op, bool Big, class Mem>
[[gnu::always_inline]] inline bool fast_fp_exec(sim_cpu *cpu, const fast_fp_fields &f, Mem &&mem) {
  using namespace fast_fp_detail;
  if constexpr (Op >= fast_fp_add_d && Op <= fast_fp_sqrt_s) {
    constexpr bool D = Op <= fast_fp_sqrt_d;
    arith_context<D> x{cpu, f};
    return fp_forms::arith<fp_forms::op(D ? Op - fast_fp_add_d : Op - fast_fp_add_s)>(x);
  } else if constexpr (Op >= fast_fp_mov_d && Op <= fast_fp_abs_s) {
    constexpr bool D = Op <= fast_fp_abs_d;
    constexpr int k = int(fp_forms::op::mov) + (D ? Op - fast_fp_mov_d : Op - fast_fp_mov_s);
    arith_context<D> x{cpu, f};
    return fp_forms::arith<fp_forms::op(k)>(x);
  } else if constexpr (Op == fast_fp_c_d || Op == fast_fp_c_s) {
    arith_context<Op == fast_fp_c_d> x{cpu, f};
    return fp_forms::C_cond(x);
  } else if constexpr (Op >= fast_fp_cvt_d_s && Op <= fast_fp_trunc_w_s) {
    constexpr fp_forms::conv C = Op <= fast_fp_cvt_d_w   ? fp_forms::conv::cvt_d
                                 : Op <= fast_fp_cvt_s_w ? fp_forms::conv::cvt_s
                                                         : fp_forms::conv::trunc_w;
    convert_context<Op> x{cpu, f};
    return fp_forms::convert<C>(x);
  } else if constexpr (Op >= fast_fp_ldc1 && Op <= fast_fp_mfc1) {
    fpmem_context<Big, std::remove_reference_t<Mem>> x{cpu, f, mem};
    if constexpr (Op == fast_fp_ldc1) return fpmem_forms::LDC1(x);
    else if constexpr (Op == fast_fp_sdc1) return fpmem_forms::SDC1(x);
    else if constexpr (Op == fast_fp_lwc1) return fpmem_forms::LWC1(x);
    else if constexpr (Op == fast_fp_swc1) return fpmem_forms::SWC1(x);
    else if constexpr (Op == fast_fp_mtc1) return fpmove_forms::MTC1(x);
    else return fpmove_forms::MFC1(x);
  } else {
    static_assert(Op == fast_fp_none);
    return false;
  }
}

#endif
