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

}  // namespace

sim_cia body_ADD_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::ADD<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SUB_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::SUB<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_MUL_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::MUL<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_DIV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::DIV<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_ABS_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::ABS<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_NEG_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::NEG<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::SQRT<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return unary(sd, cpu, insn, cia, fp_recip);
}

sim_cia body_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return unary(sd, cpu, insn, cia, fp_rsqrt);
}

sim_cia body_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 0);
}

sim_cia body_TRUNC_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::TRUNC_W<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 2);
}

sim_cia body_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return to_word(sd, cpu, insn, cia, 3);
}

sim_cia body_CVT_S_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::CVT_S<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_CVT_D_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::CVT_D<cop1_routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  FP_formats fmt = cop1_fmt(insn);
  if (fmt == fmt_word || fmt == fmt_long) cop1_reserved(sd, cpu, cia, insn);
  return convert_to(cpu, insn, cia, fcsr_rm(cpu), fmt_word);
}

sim_cia body_C_cond_fmtb_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return cop1_run<fp_forms::C_cond<cop1_routine_context>>(sd, cpu, insn, cia);
}
