// Branches and jumps. A transfer runs its delay-slot word itself
// (execute_delay_slot) and returns the target; a branch that is not taken
// returns cia + 4, or skips the slot (nullify_delay_slot) for the likely
// forms. Links are always cia + 8.
#include "forms-branch.h"
#include "semantics.h"

namespace {

long rs_of(instruction_word w) { return long(insn_rs(w)); }
long rt_of(instruction_word w) { return long(insn_rt(w)); }
long off_of(instruction_word w) { return long(insn_imm(w)); }

void prefix_reg_off(SIM_DESC sd, sim_cpu *cpu, itable_index row, const char *fmt,
                    instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, row, cia, line_p, fmt, rs_of(insn), off_of(insn));
}

void prefix_reg_reg_off(SIM_DESC sd, sim_cpu *cpu, itable_index row, const char *fmt,
                        instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, row, cia, line_p, fmt, rs_of(insn), rt_of(insn), off_of(insn));
}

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
void prefix_J_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_J_NORMAL, cia, line_p, "j %ld", long(insn_instr_index(insn)));
}

sim_cia body_JAL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::JAL(x);
}
void prefix_JAL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_JAL_NORMAL, cia, line_p, "jal %ld",
                    long(insn_instr_index(insn)));
}

sim_cia body_JR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::JR(x);
}
void prefix_JR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_JR_SPECIAL, cia, line_p, "jr r%ld", rs_of(insn));
}

sim_cia body_JALR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::JALR(x);
}
void prefix_JALR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                         int line_p) {
  if (insn_rd(insn) == 31)
    insn_trace_prefix(sd, cpu, itable_JALR_SPECIAL, cia, line_p, "jalr r%ld", rs_of(insn));
  else
    insn_trace_prefix(sd, cpu, itable_JALR_SPECIAL, cia, line_p, "jalr r%ld, r%ld",
                      long(insn_rd(insn)), rs_of(insn));
}

// Ordinary branches.

sim_cia body_BEQ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BEQ(x);
}
void prefix_BEQ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_reg_off(sd, cpu, itable_BEQ_NORMAL, "beq r%ld, r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BNE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BNE(x);
}
void prefix_BNE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_reg_off(sd, cpu, itable_BNE_NORMAL, "bne r%ld, r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BLEZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLEZ(x);
}
void prefix_BLEZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_off(sd, cpu, itable_BLEZ_NORMAL, "blez r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BGTZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGTZ(x);
}
void prefix_BGTZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_off(sd, cpu, itable_BGTZ_NORMAL, "bgtz r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BLTZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZ(x);
}
void prefix_BLTZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_off(sd, cpu, itable_BLTZ_REGIMM, "bltz r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BGEZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZ(x);
}
void prefix_BGEZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_off(sd, cpu, itable_BGEZ_REGIMM, "bgez r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BLTZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZAL(x);
}
void prefix_BLTZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                          int line_p) {
  prefix_reg_off(sd, cpu, itable_BLTZAL_REGIMM, "bltzal r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BGEZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZAL(x);
}
void prefix_BGEZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                          int line_p) {
  prefix_reg_off(sd, cpu, itable_BGEZAL_REGIMM, "bgezal r%ld, %ld", insn, cia, line_p);
}

// Branch-likely forms: not taken skips the delay slot.

sim_cia body_BEQL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BEQL(x);
}
void prefix_BEQL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_reg_off(sd, cpu, itable_BEQL_NORMAL, "beql r%ld, r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BNEL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BNEL(x);
}
void prefix_BNEL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  prefix_reg_reg_off(sd, cpu, itable_BNEL_NORMAL, "bnel r%ld, r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BLEZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLEZL(x);
}
void prefix_BLEZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                         int line_p) {
  prefix_reg_off(sd, cpu, itable_BLEZL_NORMAL, "blezl r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BGTZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGTZL(x);
}
void prefix_BGTZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                         int line_p) {
  prefix_reg_off(sd, cpu, itable_BGTZL_NORMAL, "bgtzl r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BLTZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZL(x);
}
void prefix_BLTZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                         int line_p) {
  prefix_reg_off(sd, cpu, itable_BLTZL_REGIMM, "bltzl r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BGEZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZL(x);
}
void prefix_BGEZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                         int line_p) {
  prefix_reg_off(sd, cpu, itable_BGEZL_REGIMM, "bgezl r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BLTZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BLTZALL(x);
}
void prefix_BLTZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                           int line_p) {
  prefix_reg_off(sd, cpu, itable_BLTZALL_REGIMM, "bltzall r%ld, %ld", insn, cia, line_p);
}

sim_cia body_BGEZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  return branch_forms::BGEZALL(x);
}
void prefix_BGEZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                           int line_p) {
  prefix_reg_off(sd, cpu, itable_BGEZALL_REGIMM, "bgezall r%ld, %ld", insn, cia, line_p);
}
