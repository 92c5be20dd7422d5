// Shared pieces of the coprocessor-1 instruction bodies.
#ifndef SIM_MIPS_SEM_COP1_H
#define SIM_MIPS_SEM_COP1_H

#include "cp1.h"
#include "forms-fp.h"
#include "semantics.h"

// Fields of the coprocessor-1 forms beyond those of semantics.h.
constexpr int cop1_cc_branch(instruction_word w) { return int((w >> 18) & 7); }  // BC1, MOVtf
constexpr int cop1_cc_compare(instruction_word w) { return int((w >> 8) & 7); }
constexpr int cop1_cond(instruction_word w) { return int(w & 15); }
constexpr int cop1_tf(instruction_word w) { return int((w >> 16) & 1); }
constexpr int cop1_nd(instruction_word w) { return int((w >> 17) & 1); }
constexpr FP_formats cop1_fmt(instruction_word w) { return FP_formats(insn_fmt(w)); }

inline bool cop1_alu_traced(sim_cpu *cpu) {
  return CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0;
}

// Refuses the instruction as reserved.
[[noreturn]] void cop1_reserved(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, instruction_word insn);

// The arithmetic forms take single and double only.
inline void cop1_require_single_or_double(SIM_DESC sd, sim_cpu *cpu, sim_cia cia,
                                          instruction_word insn) {
  FP_formats fmt = cop1_fmt(insn);
  if (fmt != fmt_single && fmt != fmt_double) cop1_reserved(sd, cpu, cia, insn);
}

// The routine's context of the shared forms (forms-fp.h): fields from the
// word, the format refused as reserved unless single or double, registers
// read and written through the coprocessor model (format records and
// warnings), the operations through the soft-float unit, which records
// their status and raises their exceptions; the compare's FCSR record when
// the ALU is traced.
struct cop1_routine_context {
  SIM_DESC sd;
  sim_cpu *cpu;
  instruction_word insn;
  sim_cia cia;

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

// Runs a shared form with the routine's context.
template <bool (*Form)(cop1_routine_context &)>
sim_cia cop1_run(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  cop1_routine_context x{sd, cpu, insn, cia};
  Form(x);
  return cia + 4;
}

#endif
