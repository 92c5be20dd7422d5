// Coprocessor-1 arithmetic, conversion and compare forms. Each checks its
// format, reads its operands (fs first, then ft), computes through the
// coprocessor model and stores fd in the instruction's format; ADD, SUB,
// MUL, DIV, SQRT, NEG, ABS, C.cond, CVT.D, CVT.S and TRUNC.W are the bodies
// of forms-fp.h, shared with the fast engine.
#include "sem-cop1.h"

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

void prefix3(SIM_DESC sd, sim_cpu *cpu, itable_index row, const char *fmt, instruction_word insn,
             sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, row, cia, line_p, fmt, cop1_fmt_name(insn), insn_fd(insn),
                    insn_fs(insn), insn_ft(insn));
}

void prefix2(SIM_DESC sd, sim_cpu *cpu, itable_index row, const char *fmt, instruction_word insn,
             sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, row, cia, line_p, fmt, cop1_fmt_name(insn), insn_fd(insn),
                    insn_fs(insn));
}

constexpr const char *cond_names[16] = {"f",  "un",   "eq",  "ueq", "olt", "ult", "ole", "ule",
                                        "sf", "ngle", "seq", "ngl", "lt",  "nge", "le",  "ngt"};

}  // namespace

sim_cia body_ADD_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::ADD<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_ADD_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix3(sd, cpu, itable_ADD_fmt_COP1, "add.%s f%ld, f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_SUB_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::SUB<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_SUB_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix3(sd, cpu, itable_SUB_fmt_COP1, "sub.%s f%ld, f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_MUL_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::MUL<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_MUL_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix3(sd, cpu, itable_MUL_fmt_COP1, "mul.%s f%ld, f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_DIV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::DIV<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_DIV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix3(sd, cpu, itable_DIV_fmt_COP1, "div.%s f%ld, f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_ABS_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::ABS<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_ABS_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_ABS_fmt_COP1, "abs.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_NEG_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::NEG<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_NEG_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_NEG_fmt_COP1, "neg.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_SQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::SQRT<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_SQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_SQRT_fmt_COP1, "sqrt.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return unary(sd, cpu, insn, cia, fp_recip);
}
void prefix_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_RECIP_fmt_COP1, "recip.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return unary(sd, cpu, insn, cia, fp_rsqrt);
}
void prefix_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_RSQRT_fmt_COP1, "rsqrt.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 0);
}
void prefix_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_ROUND_W_fmt_COP1, "round.w.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_TRUNC_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::TRUNC_W<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_TRUNC_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_TRUNC_W_COP1, "trunc.w.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 2);
}
void prefix_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_CEIL_W_COP1, "ceil.w.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 3);
}
void prefix_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_FLOOR_W_fmt_COP1, "floor.w.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_CVT_S_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::CVT_S<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_CVT_S_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_CVT_S_fmt_COP1, "cvt.s.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_CVT_D_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::CVT_D<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_CVT_D_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_CVT_D_fmt_COP1, "cvt.d.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  FP_formats fmt = cop1_fmt(insn);
  if (fmt == fmt_word || fmt == fmt_long) cop1_reserved(sd, cpu, cia, insn);
  return convert_to(cpu, insn, cia, fcsr_rm(cpu), fmt_word);
}
void prefix_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix2(sd, cpu, itable_CVT_W_fmt_COP1, "cvt.w.%s f%ld, f%ld", insn, cia, line_p);
}

sim_cia body_C_cond_fmtb_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::C_cond<cop1_routine_context>>(sd, cpu, insn, cia);
}
void prefix_C_cond_fmtb_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                             int line_p) {
  const char *cond = cond_names[cop1_cond(insn)];
  int cc = cop1_cc_compare(insn);
  if (cc != 0)
    insn_trace_prefix(sd, cpu, itable_C_cond_fmtb_COP1, cia, line_p, "c.%s.%s %ld, f%ld, f%ld", cond,
                      cop1_fmt_name(insn), cc, insn_fs(insn), insn_ft(insn));
  else
    insn_trace_prefix(sd, cpu, itable_C_cond_fmtb_COP1, cia, line_p, "c.%s.%s f%ld, f%ld", cond,
                      cop1_fmt_name(insn), insn_fs(insn), insn_ft(insn));
}
