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

}  // namespace

sim_cia body_MFC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  bool traced = CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0;
  if (traced) trace_input0(sd, cpu, TRACE_ALU_IDX);
  decode_coproc(sd, cpu, cia, insn);
  if (traced) trace_result_word1(sd, cpu, TRACE_ALU_IDX, GPR(cpu, insn_rt(insn)));
  return cia + 4;
}

sim_cia body_MTC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  decode_coproc(sd, cpu, cia, insn);
  return cia + 4;
}

sim_cia body_RFE_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  decode_coproc(sd, cpu, cia, insn);
  return cia + 4;
}

// Only coprocessor-2 words reach this routine.
sim_cia body_COPz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  decode_coproc(sd, cpu, cia, insn);
  return cia + 4;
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

sim_cia body_BC0F_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0F_COP0);
}

sim_cia body_BC0FL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0FL_COP0);
}

sim_cia body_BC0T_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0T_COP0);
}

sim_cia body_BC0TL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_BC0TL_COP0);
}

sim_cia body_TLBP_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBP_COP0);
}

sim_cia body_TLBR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBR_COP0);
}

sim_cia body_TLBWI_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBWI_COP0);
}

sim_cia body_TLBWR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  unimplemented(sd, cpu, cia, itable_TLBWR_COP0);
}
