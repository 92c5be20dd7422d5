// Coprocessor-0 forms: register moves, RFE, the coprocessor-2 words, ERET,
// and the coprocessor-0 branches and TLB forms, which this processor does not
// have and which stop the run.
#include "cp0.h"
#include "semantics.h"
#include "sim-engine.h"
#include "sim-io.h"
#include "sim-trace.h"

namespace {

// The forms without an implementation stop the run naming their entry in the
// instruction description.
[[noreturn]] void unimplemented(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, itable_index row) {
  sim_engine_abort(sd, cpu, cia, "%s:%d:0x%08lx:%s unimplemented\n", itable[row].file,
                   itable[row].line_nr, (unsigned long)cia, itable[row].name);
}

void prefix_move(SIM_DESC sd, sim_cpu *cpu, itable_index row, const char *fmt,
                 instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, row, cia, line_p, fmt, long(insn_rt(insn)), long(insn_rd(insn)),
                    long(insn_funct(insn)));
}

void prefix_offset(SIM_DESC sd, sim_cpu *cpu, itable_index row, const char *fmt,
                   instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, row, cia, line_p, fmt, long(insn_imm(insn)));
}

}  // namespace

sim_cia body_MFC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  bool traced = CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0;
  if (traced) trace_input0(sd, cpu, TRACE_ALU_IDX);
  decode_coproc(sd, cpu, cia, insn);
  if (traced) trace_result_word1(sd, cpu, TRACE_ALU_IDX, GPR(cpu, insn_rt(insn)));
  return cia + 4;
}
void prefix_MFC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_move(sd, cpu, itable_MFC0_COP0, "mfc0 r%ld, r%ld # %ld", insn, cia, line_p);
}

sim_cia body_MTC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  decode_coproc(sd, cpu, cia, insn);
  return cia + 4;
}
void prefix_MTC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_move(sd, cpu, itable_MTC0_COP0, "mtc0 r%ld, r%ld # %ld", insn, cia, line_p);
}

sim_cia body_RFE_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  decode_coproc(sd, cpu, cia, insn);
  return cia + 4;
}
void prefix_RFE_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_RFE_COP0, cia, line_p, "rfe");
}

// Only coprocessor-2 words reach this routine.
sim_cia body_COPz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  decode_coproc(sd, cpu, cia, insn);
  return cia + 4;
}
void prefix_COPz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_COPz_NORMAL, cia, line_p, "cop%ld %ld%ld%ld",
                    long(insn_zz(insn)), long((insn >> 21) & 31), long((insn >> 16) & 31),
                    long(insn & 0xffff));
}

// Exception return: no delay slot; llbit and the delay-slot bit stay.
sim_cia body_ERET_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia) {
  if (SR(cpu) & status_ERL) {
    sim_io_printf(sd, "Warning: ERET when SR[ERL] set not supported");
    SR(cpu) &= ~status_ERL;
  } else {
    SR(cpu) &= ~status_EXL;
  }
  return EPC(cpu);
}
void prefix_ERET_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ERET_COP0, cia, line_p, "eret");
}

sim_cia body_BC0F_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0F_COP0);
}
void prefix_BC0F_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_offset(sd, cpu, itable_BC0F_COP0, "bc0f %ld", insn, cia, line_p);
}

sim_cia body_BC0FL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0FL_COP0);
}
void prefix_BC0FL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_offset(sd, cpu, itable_BC0FL_COP0, "bc0fl %ld", insn, cia, line_p);
}

sim_cia body_BC0T_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0T_COP0);
}
void prefix_BC0T_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_offset(sd, cpu, itable_BC0T_COP0, "bc0t %ld", insn, cia, line_p);
}

sim_cia body_BC0TL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0TL_COP0);
}
void prefix_BC0TL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_offset(sd, cpu, itable_BC0TL_COP0, "bc0tl %ld", insn, cia, line_p);
}

sim_cia body_TLBP_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBP_COP0);
}
void prefix_TLBP_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBP_COP0, cia, line_p, "tlbp");
}

sim_cia body_TLBR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBR_COP0);
}
void prefix_TLBR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBR_COP0, cia, line_p, "tlbr");
}

sim_cia body_TLBWI_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBWI_COP0);
}
void prefix_TLBWI_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBWI_COP0, cia, line_p, "tlbwi");
}

sim_cia body_TLBWR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBWR_COP0);
}
void prefix_TLBWR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBWR_COP0, cia, line_p, "tlbwr");
}
