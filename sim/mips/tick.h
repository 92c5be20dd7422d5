// The tick that ends every instruction and the delay-slot sequence of a
// taken branch, written once for the per-instruction engine (engine.cpp) and
// the fast engine (fast-handlers.h).
#ifndef SIM_MIPS_TICK_H
#define SIM_MIPS_TICK_H

#include "sim-events.h"
#include "sim-main.h"

// The events due after an instruction whose routine gave nia: they run with
// the PC at nia, and the PC they leave is the next instruction's address.
inline sim_cia events_at(SIM_DESC sd, sim_cpu *cpu, sim_cia nia) {
  cpu->registers[PCIDX] = nia;
  sim_events_process(sd);
  return cpu->registers[PCIDX];
}

// The tick after an instruction whose routine gave nia; true when events
// were due, which ran and left the next address in nia.
[[gnu::always_inline]] inline bool insn_tick(SIM_DESC sd, sim_cpu *cpu, sim_cia &nia) {
  if (!sim_events_tick(sd)) [[likely]]
    return false;
  nia = events_at(sd, cpu, nia);
  return true;
}

// The word after the taken branch at cia, whose target is target, run by
// run_slot(address) in the delay-slot state. A halt or restart out of the
// slot leaves the state set; the engine clears it when it starts again.
template <class RunSlot>
[[gnu::always_inline]] inline void in_delay_slot(sim_cpu *cpu, sim_cia cia, sim_cia target,
                                                 RunSlot &&run_slot) {
  cpu->dspc = cia;
  cpu->ds_target = target;
  cpu->state |= simDELAYSLOT;
  run_slot(cia + 4);
  cpu->state &= ~simDELAYSLOT;
}

// The delay slot of that branch: its tick slipped in (the branch's tick then
// counts for both), then the slot's word.
template <class RunSlot>
[[gnu::always_inline]] inline void delay_slot(SIM_DESC sd, sim_cpu *cpu, sim_cia cia,
                                              sim_cia target, RunSlot &&run_slot) {
  sim_events_slip(sd, 1);
  in_delay_slot(cpu, cia, target, run_slot);
}

#endif
