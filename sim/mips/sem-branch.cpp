// Branches and jumps. A transfer runs its delay-slot word itself
// (execute_delay_slot) and returns the target; a branch that is not taken
// returns cia + 4, or skips the slot (nullify_delay_slot) for the likely
// forms. Links are always cia + 8.
#include "forms-branch.h"
#include "semantics.h"

namespace {

// The routine's context of the shared bodies (forms-branch.h): fields from
// the word; a transfer runs the delay slot and gives the target, a branch
// not taken goes on at cia + 4.
struct routine_context : routine_word {
  unsigned rd() const { return insn_rd(insn); }
  unsigned_word index() const { return insn_instr_index(insn); }
  sim_cia pc() const { return cia; }
  void link(unsigned n) { GPR(cpu, n) = cia + 8; }
  sim_cia branch(bool taken, sim_cia target) {
    return taken ? execute_delay_slot(sd, cia, target) : cia + 4;
  }
  sim_cia likely(bool taken, sim_cia target) {
    return taken ? execute_delay_slot(sd, cia, target) : nullify_delay_slot(sd, cia);
  }
  sim_cia jump(sim_cia target) { return execute_delay_slot(sd, cia, target); }
};

}  // namespace

// Jumps.

sim_cia body_J_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::J(x);
}

sim_cia body_JAL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::JAL(x);
}

sim_cia body_JR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::JR(x);
}

sim_cia body_JALR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::JALR(x);
}

// Ordinary branches.

sim_cia body_BEQ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BEQ(x);
}

sim_cia body_BNE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BNE(x);
}

sim_cia body_BLEZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLEZ(x);
}

sim_cia body_BGTZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGTZ(x);
}

sim_cia body_BLTZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZ(x);
}

sim_cia body_BGEZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZ(x);
}

sim_cia body_BLTZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZAL(x);
}

sim_cia body_BGEZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZAL(x);
}

// Branch-likely forms: not taken skips the delay slot.

sim_cia body_BEQL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BEQL(x);
}

sim_cia body_BNEL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BNEL(x);
}

sim_cia body_BLEZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLEZL(x);
}

sim_cia body_BGTZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGTZL(x);
}

sim_cia body_BLTZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZL(x);
}

sim_cia body_BGEZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZL(x);
}

sim_cia body_BLTZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZALL(x);
}

sim_cia body_BGEZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZALL(x);
}
