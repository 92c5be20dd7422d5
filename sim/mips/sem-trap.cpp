// Conditional traps, SYSCALL, BREAK and RSVD (the monitor-call word). Every
// outcome but a false trap condition and BREAK's halt codes goes through the
// exception entry.
#include "sem-routine.h"
#include "sim-engine.h"

namespace {

// The two BREAK codes that end the run with A0 as the exit status.
constexpr unsigned_word halt_code_high = 0x03ff0000;
constexpr unsigned_word halt_code_low = 0x0000ffc0;

}  // namespace

// The routine's context of the shared bodies (forms-trap.h): a true
// condition raises Trap through the exception entry.
template <itable_index I>
struct routine_context<routine_trap, I> : routine_word {
  bool trap() {
    signal_exception(sd, cpu, cia, Trap, insn);
    return true;
  }
};

// The routines of the forms whose shared body is one of forms-trap.h.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_trap>;
#include "itable.def"
#undef FORM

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
