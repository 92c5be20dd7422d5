// Integer register and immediate forms: arithmetic, logic, set-on-less-than,
// shifts, conditional moves and SYNC. Every form continues at cia + 4.
#include "forms-alu.h"
#include "semantics.h"
#include "sim-trace.h"

namespace {

bool alu_traced(sim_cpu *cpu) { return CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0; }

// The routine's context of the shared bodies (forms-alu.h): fields from the
// word, registers of the processor, trace records when the ALU is traced,
// the overflow trap raised.
struct routine_context : routine_word {
  bool traced;

  unsigned sa() const { return insn_sa(insn); }
  unsigned_word uimm() const { return insn_imm(insn); }
  void set_rd(unsigned_word v) { GPR(cpu, insn_rd(insn)) = v; }
  void set_rt(unsigned_word v) { GPR(cpu, insn_rt(insn)) = v; }
  void in1(unsigned_word a) {
    if (traced) [[unlikely]] trace_input_word1(sd, cpu, TRACE_ALU_IDX, a);
  }
  void in2(unsigned_word a, unsigned_word b) {
    if (traced) [[unlikely]] trace_input_word2(sd, cpu, TRACE_ALU_IDX, a, b);
  }
  void out(unsigned_word r) {
    if (traced) [[unlikely]] trace_result_word1(sd, cpu, TRACE_ALU_IDX, r);
  }
  bool overflow() {
    signal_exception(sd, cpu, cia, IntegerOverflow);
    return true;
  }
};

template <bool (*Form)(routine_context &)>
sim_cia run(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{{sd, cpu, insn, cia}, alu_traced(cpu)};
  Form(x);
  return cia + 4;
}

}  // namespace

// Three-register arithmetic and logic.

sim_cia body_ADD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::ADD<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_ADDU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::ADDU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SUB_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SUB<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SUBU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SUBU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_AND_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::AND<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_OR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::OR<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_XOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::XOR<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_NOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::NOR<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SLT<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SLTU<routine_context>>(sd, cpu, insn, cia);
}

// Shifts by the sa field and by a register.

sim_cia body_SLLa_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  if (insn == 0) return cia + 4;  // the no-operation: no records at all
  return run<alu_forms::SLL<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SRL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SRL<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SRA_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SRA<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SLLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SLLV<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SRLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SRLV<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SRAV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SRAV<routine_context>>(sd, cpu, insn, cia);
}

// Conditional moves. The test register is read before anything is written.

sim_cia body_MOVZ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::MOVZ<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_MOVN_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::MOVN<routine_context>>(sd, cpu, insn, cia);
}

// Move on a floating-point condition code: FCC0 is FCSR bit 23, FCCn
// (n = 1..7) bit 24 + n.
sim_cia body_MOVtf_SPECIAL(SIM_DESC, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  unsigned cc = (insn >> 18) & 7;
  unsigned bit = cc == 0 ? 23 : 24 + cc;
  unsigned fcc = (FCSR(cpu) >> bit) & 1;
  unsigned tf = (insn >> 16) & 1;
  if (fcc == tf) GPR(cpu, insn_rd(insn)) = GPR(cpu, insn_rs(insn));
  return cia + 4;
}

sim_cia body_SYNC_SPECIAL(SIM_DESC, sim_cpu *, instruction_word, sim_cia cia) { return cia + 4; }

// Immediate forms.

sim_cia body_ADDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::ADDI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_ADDIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::ADDIU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SLTI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SLTI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SLTIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::SLTIU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_ANDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::ANDI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_ORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::ORI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_XORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::XORI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_LUI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return run<alu_forms::LUI<routine_context>>(sd, cpu, insn, cia);
}
