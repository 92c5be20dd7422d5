// Temporary stubs for forms whose bodies have not landed yet. Each stub
// refuses the instruction as reserved. Remove an entry when its body lands.
#include <cstdlib>

#include "semantics.h"
#include "sim-engine.h"

namespace {
// Ends the current instruction by raising ReservedInstruction at cia. It does not return, so a
// stub can make it the last statement and still be declared to give back a next address. The
// unnamed namespace gives the helper internal linkage, so a function of the same name in another
// source file does not clash with it.
[[noreturn]] void pending_body(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  // Expected to leave by a long jump, as the message below says; the next two lines run only if it
  // comes back. cia goes in unchanged, which ties the exception to the refused instruction and not
  // to the one after it.
  signal_exception(sd, cpu, cia, ReservedInstruction, 0u);
  sim_engine_abort(sd, cpu, cia, "Internal function must longjump\n");
  // Running off the end of a [[noreturn]] function is undefined behaviour. std::abort is itself
  // declared noreturn, so the promise holds whatever the two calls above do.
  std::abort();
}
}  // namespace

// The instruction word is left unnamed because it is not read: the format and register fields play
// no part, and abs.s and abs.d meet the same refusal.
sim_cia body_ABS_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// Does not call pending_body, so a refused instruction can still be named in a trace. The text is
// fixed: the format field is not turned into .s or .d.
void prefix_ABS_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ABS_fmt_COP1, cia, line_p, "abs.fmt");
}

// Has external linkage, so the program may hold just one definition of it; a second one elsewhere
// is a link error.
sim_cia body_ADD_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The table index and the text are separate arguments that the compiler does not compare. An index
// copied from another form would build and tie the trace to the wrong table row.
void prefix_ADD_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADD_fmt_COP1, cia, line_p, "add.fmt");
}

sim_cia body_BC1b_COP1S(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// All four settings of the tf and nd bits (16 and 17) are traced under this one name, since the
// word is not looked at.
void prefix_BC1b_COP1S(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BC1b_COP1S, cia, line_p, "bc1b");
}

// Compares nothing and sets no condition code itself, so the ordered, unordered and equal cases do
// not arise.
sim_cia body_C_cond_fmtb_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The condition is the low four bits of the word, so sixteen different compares share this text.
void prefix_C_cond_fmtb_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_C_cond_fmtb_COP1, cia, line_p, "c.cond.fmtb");
}

sim_cia body_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The form's name has no fmt part, unlike FLOOR_W_fmt and ROUND_W_fmt, and both the index and the
// text follow that spelling.
void prefix_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_CEIL_W_COP1, cia, line_p, "ceil.w");
}

sim_cia body_CFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_CFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_CFC1b_COP1, cia, line_p, "cfc1b");
}

sim_cia body_CTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_CTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_CTC1b_COP1, cia, line_p, "ctc1b");
}

sim_cia body_CVT_D_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The d is the result format, fixed by the form; fmt stands for the source format, which is not
// filled in.
void prefix_CVT_D_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_CVT_D_fmt_COP1, cia, line_p, "cvt.d.fmt");
}

sim_cia body_CVT_S_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_CVT_S_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_CVT_S_fmt_COP1, cia, line_p, "cvt.s.fmt");
}

sim_cia body_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_CVT_W_fmt_COP1, cia, line_p, "cvt.w.fmt");
}

// No operand is read, so a zero divisor ends in ReservedInstruction like any other value and
// raises no floating-point divide-by-zero here.
sim_cia body_DIV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The .fmt ending is what separates this from the integer divide, which is traced as plain div.
void prefix_DIV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_DIV_fmt_COP1, cia, line_p, "div.fmt");
}

sim_cia body_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_FLOOR_W_fmt_COP1, cia, line_p, "floor.w.fmt");
}

sim_cia body_MFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MFC1b_COP1, cia, line_p, "mfc1b");
}

sim_cia body_MOV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MOV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOV_fmt_COP1, cia, line_p, "mov.fmt");
}

sim_cia body_MOVtf_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MOVtf_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVtf_fmt_COP1, cia, line_p, "movtf.fmt");
}

sim_cia body_MOVN_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MOVN_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVN_fmt_COP1, cia, line_p, "movn.fmt");
}

sim_cia body_MOVZ_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MOVZ_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVZ_fmt_COP1, cia, line_p, "movz.fmt");
}

sim_cia body_MTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MTC1b_COP1, cia, line_p, "mtc1b");
}

sim_cia body_MUL_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MUL_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MUL_fmt_COP1, cia, line_p, "mul.fmt");
}

sim_cia body_NEG_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_NEG_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_NEG_fmt_COP1, cia, line_p, "neg.fmt");
}

sim_cia body_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_RECIP_fmt_COP1, cia, line_p, "recip.fmt");
}

sim_cia body_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ROUND_W_fmt_COP1, cia, line_p, "round.w.fmt");
}

sim_cia body_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_RSQRT_fmt_COP1, cia, line_p, "rsqrt.fmt");
}

// A negative operand gets no treatment of its own, because the refusal comes before the source
// register is looked at.
sim_cia body_SQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SQRT_fmt_COP1, cia, line_p, "sqrt.fmt");
}

sim_cia body_SUB_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SUB_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SUB_fmt_COP1, cia, line_p, "sub.fmt");
}

// There is no return statement, and none is needed: the call does not come back, so no next
// address is produced.
sim_cia body_TRUNC_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TRUNC_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TRUNC_W_COP1, cia, line_p, "trunc.w");
}
