// Branches and jumps. A transfer runs its delay-slot word itself
// (execute_delay_slot) and returns the target; a branch that is not taken
// returns cia + 4, or skips the slot (nullify_delay_slot) for the likely
// forms. Links are always cia + 8.
#include "sem-routine.h"

// The routine's context of the shared bodies (forms-branch.h): fields from
// the word; a transfer runs the delay slot and gives the target, a branch
// not taken goes on at cia + 4.
template <itable_index I>
struct routine_context<routine_branch, I> : routine_word {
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

// The routines of the forms whose shared body is one of forms-branch.h.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_branch>;
#include "itable.def"
#undef FORM
