// Conditional traps, SYSCALL, BREAK and RSVD (the monitor-call word). Every
// outcome but a false trap condition and BREAK's halt codes goes through the
// exception entry.
#include "forms-trap.h"
#include "semantics.h"
#include "sim-engine.h"

namespace {

// The routine's context of the shared bodies (forms-trap.h): a true
// condition raises Trap through the exception entry.
struct routine_context : routine_word {
  bool trap() {
    signal_exception(sd, cpu, cia, Trap, insn);
    return true;
  }
};

template <bool (*Body)(routine_context &)>
sim_cia trap_body(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  routine_context x{sd, cpu, insn, cia};
  Body(x);
  return cia + 4;
}

// The two BREAK codes that end the run with A0 as the exit status.
constexpr unsigned_word halt_code_high = 0x03ff0000;
constexpr unsigned_word halt_code_low = 0x0000ffc0;

}  // namespace

sim_cia body_TGE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TGE<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TGEU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TGEU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TLT<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TLTU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TEQ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TEQ<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TNE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TNE<routine_context>>(sd, cpu, insn, cia);
}

// Immediate traps.

sim_cia body_TGEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TGEI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TGEIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TGEIU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TLTI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TLTI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TLTIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TLTIU<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TEQI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TEQI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_TNEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trap_body<trap_forms::TNEI<routine_context>>(sd, cpu, insn, cia);
}

sim_cia body_SYSCALL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  signal_exception(sd, cpu, cia, SystemCall, insn);
  return cia + 4;
}

sim_cia body_BREAK_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  unsigned_word code = insn & 0x03ffffc0;
  if (code == halt_code_high || code == halt_code_low)
    sim_engine_halt(sd, cpu, nullptr, cia, sim_exited, int(GPR(cpu, 4)));
  signal_exception(sd, cpu, cia, BreakPoint, insn);
  return cia + 4;
}

// Every RSVD word is a monitor call: the exception entry recognises it and
// serves the call.
sim_cia body_RSVD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  signal_exception(sd, cpu, cia, ReservedInstruction, insn);
  return cia + 4;
}
