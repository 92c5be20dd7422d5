// Coprocessor-1 arithmetic, conversion and compare forms. Each checks its
// format, reads its operands (fs first, then ft), computes through the
// coprocessor model and stores fd in the instruction's format; the forms
// whose body column names one of forms-fp.h (shared with the fast engine)
// get their routines from the list, in the context below.
#include "sem-cop1.h"
#include "sem-routine.h"

#include <cstdlib>

void cop1_reserved(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, instruction_word insn) {
  signal_exception(sd, cpu, cia, ReservedInstruction, unsigned(insn));
  std::abort();
}

namespace {

using unary_op = unsigned64 (*)(sim_cpu *, address_word, unsigned64, FP_formats);

sim_cia unary(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, unary_op op) {
  cop1_require_single_or_double(sd, cpu, cia, insn);
  FP_formats fmt = cop1_fmt(insn);
  unsigned64 a = value_fpr(cpu, cia, int(insn_fs(insn)), fmt);
  store_fpr(cpu, cia, int(insn_fd(insn)), fmt, op(cpu, cia, a, fmt));
  return cia + 4;
}

// Conversion of fs (in the instruction's format) to `to`, rounded by rm.
sim_cia convert_to(sim_cpu *cpu, instruction_word insn, sim_cia cia, int rm, FP_formats to) {
  FP_formats from = cop1_fmt(insn);
  unsigned64 v = value_fpr(cpu, cia, int(insn_fs(insn)), from);
  store_fpr(cpu, cia, int(insn_fd(insn)), to, convert(cpu, cia, rm, v, from, to));
  return cia + 4;
}

// ROUND.W, TRUNC.W, CEIL.W, FLOOR.W: a fixed rounding mode.
sim_cia to_word(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int rm) {
  cop1_require_single_or_double(sd, cpu, cia, insn);
  return convert_to(cpu, insn, cia, rm, fmt_word);
}

int fcsr_rm(sim_cpu *cpu) { return int(FCSR(cpu) & fcsr_RM_mask); }

}  // namespace

// The routine's context of the shared forms (forms-fp.h): fields from the
// word, the format refused as reserved unless single or double, registers
// read and written through the coprocessor model (format records and
// warnings), the operations through the soft-float unit, which records
// their status and raises their exceptions; the compare's FCSR record when
// the ALU is traced.
template <itable_index I>
struct routine_context<routine_fp, I> : routine_word {
  bool single_or_double() const {
    cop1_require_single_or_double(sd, cpu, cia, insn);
    return true;
  }
  FP_formats fmt() const { return cop1_fmt(insn); }
  unsigned fs() const { return insn_fs(insn); }
  unsigned ft() const { return insn_ft(insn); }
  unsigned fd() const { return insn_fd(insn); }
  static bool readable(unsigned, FP_formats) { return true; }
  uint64_t value(unsigned n, FP_formats f) const { return value_fpr(cpu, cia, int(n), f); }
  static void read_done(unsigned, FP_formats) {}
  void store(unsigned n, FP_formats f, uint64_t v) const { store_fpr(cpu, cia, int(n), f, v); }
  static void status() {}

  template <fp_forms::op Op>
  bool compute(uint64_t a, uint64_t b, FP_formats f, uint64_t &r) const {
    using enum fp_forms::op;
    if constexpr (Op == add) r = fp_add(cpu, cia, a, b, f);
    else if constexpr (Op == sub) r = fp_sub(cpu, cia, a, b, f);
    else if constexpr (Op == mul) r = fp_mul(cpu, cia, a, b, f);
    else if constexpr (Op == div) r = fp_div(cpu, cia, a, b, f);
    else if constexpr (Op == sqrt) r = fp_sqrt(cpu, cia, a, f);
    else if constexpr (Op == neg) r = fp_neg(cpu, cia, a, f);
    else if constexpr (Op == abs) r = fp_abs(cpu, cia, a, f);
    return true;
  }
  bool compare(uint64_t a, uint64_t b, FP_formats f) const {
    fp_cmp(cpu, cia, a, b, f, 0, cop1_cond(insn), cop1_cc_compare(insn));
    return true;
  }
  void compared() const {
    if (cop1_alu_traced(cpu)) trace_result_word1(sd, cpu, TRACE_ALU_IDX, value_fcr(cpu, cia, 31));
  }
  // The formats each conversion refuses as reserved: CVT.S from single,
  // CVT.D from double or paired single, TRUNC.W from any but single or
  // double.
  template <fp_forms::conv C>
  bool convertible() const {
    FP_formats f = cop1_fmt(insn);
    if constexpr (C == fp_forms::conv::cvt_s) {
      if (f == fmt_single) cop1_reserved(sd, cpu, cia, insn);
    } else if constexpr (C == fp_forms::conv::cvt_d) {
      if (f == fmt_double || f == fmt_ps) cop1_reserved(sd, cpu, cia, insn);
    } else {
      cop1_require_single_or_double(sd, cpu, cia, insn);
    }
    return true;
  }
  // Rounded by FCSR, or toward zero for TRUNC.W.
  template <fp_forms::conv C>
  bool convert(uint64_t v, FP_formats from, uint64_t &r) const {
    int rm = C == fp_forms::conv::trunc_w ? 1 : int(FCSR(cpu) & fcsr_RM_mask);
    r = ::convert(cpu, cia, rm, v, from, fp_forms::conv_to<C>);
    return true;
  }
};

// The routines of the forms whose shared body is one of forms-fp.h.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_fp>;
#include "itable.def"
#undef FORM

sim_cia body_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return unary(sd, cpu, insn, cia, fp_recip);
}

sim_cia body_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return unary(sd, cpu, insn, cia, fp_rsqrt);
}

sim_cia body_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 0);
}

sim_cia body_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 2);
}

sim_cia body_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 3);
}

sim_cia body_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  FP_formats fmt = cop1_fmt(insn);
  if (fmt == fmt_word || fmt == fmt_long) cop1_reserved(sd, cpu, cia, insn);
  return convert_to(cpu, insn, cia, fcsr_rm(cpu), fmt_word);
}

