// The per-instruction engine: fetch, delayed-write drain, decode and
// execute, tick; between its instructions the fast engine (fast-engine.h)
// runs whatever needs none of that (counting the forms it runs when the
// profile counts them).
// Also the delay-slot sequences of the branches, which repeat the engine's
// fetch and issue for the word after the branch.
#include "fast-engine.h"
#include "idecode.h"
#include "semantics.h"
#include "sim-core.h"
#include "sim-engine.h"
#include "sim-events.h"
#include "sim-main.h"
#include "sim-utils.h"
#include "support.h"
#include "tick.h"

namespace {

// The engine's instruction fetch: an aligned word on the read map (an
// unmapped address reaches mips_core_signal inside the memory core).
[[gnu::always_inline]] inline instruction_word fetch(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  if (cia & 3) [[unlikely]]
    signal_exception(sd, cpu, cia, InstructionFetch);
  return sim_core_read_aligned_4(cpu, cia, read_map, cia);
}

// The issue prefix: one step of the delayed-write queue, if it holds anything.
[[gnu::always_inline]] inline void issue_prefix(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  if (cpu->pending.in != cpu->pending.out) [[unlikely]]
    pending_tick(sd, cpu, cia);
}

// The slot of a branch whose delay-slot instruction stopped the run, run
// again as that branch would have run it, and the branch's tick; the run
// goes on at the target. (The resume gave the tick of the stopped word.)
sim_cia run_held_slot(SIM_DESC sd, sim_cpu *cpu, const held_branch &held) {
  in_delay_slot(cpu, held.slot - 4, held.target, [&](sim_cia slot) {
    instruction_word insn = fetch(sd, cpu, slot);
    issue_prefix(sd, cpu, slot);
    idecode_issue(sd, insn, slot);
  });
  sim_cia nia = held.target;
  insn_tick(sd, cpu, nia);
  return nia;
}

[[noreturn]] void engine_run(SIM_DESC sd, int next_cpu_nr, int nr_cpus, int /*siggnal*/) {
  if (next_cpu_nr != 0) sim_assert_fail(sd, "engine.c", 97, "current_cpu == 0");
  if (nr_cpus != 1) sim_assert_fail(sd, "engine.c", 98, "nr_cpus == 1");
  sim_cpu *cpu = STATE_CPU(sd, 0);
  // A halt or restart out of a delay slot leaves the bit set; no instruction
  // is in a delay slot when the engine starts.
  cpu->state &= ~simDELAYSLOT;
  cpu->base.profile_data.insn_count_flush = fast_engine_flush_counts;
  sim_cia cia = cpu->registers[PCIDX];
  // A stop in a delay slot keeps its branch for a run that starts at the
  // slot; a restart, or a client that moved the PC, drops it.
  const held_branch held = cpu->stop_branch;
  cpu->stop_branch.valid = false;
  cpu->trigger_branch.valid = false;
  if (held.valid && held.slot == cia) cia = run_held_slot(sd, cpu, held);
  const bool fast = fast_engine_enabled();
  for (;;) {
    // The fast engine runs what it can (when it may run now); this loop runs
    // the next instruction.
    if (fast) cia = fast_engine_run(sd, cpu, cia);
    instruction_word insn = fetch(sd, cpu, cia);
    issue_prefix(sd, cpu, cia);
    sim_cia nia = idecode_execute(sd, insn, cia);
    insn_tick(sd, cpu, nia);
    cia = nia;
  }
}

}  // namespace

void sim_engine_run(SIM_DESC sd, int next_cpu_nr, int nr_cpus, int siggnal) {
  engine_run(sd, next_cpu_nr, nr_cpus, siggnal);
}

sim_cia execute_delay_slot(SIM_DESC sd, sim_cia cia, sim_cia target) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  delay_slot(sd, cpu, cia, target, [&](sim_cia slot) {
    instruction_word insn = fetch(sd, cpu, slot);
    issue_prefix(sd, cpu, slot);
    idecode_issue(sd, insn, slot);
  });
  return target;
}

sim_cia nullify_delay_slot(SIM_DESC sd, sim_cia cia) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  sim_events_slip(sd, 1);
  dotrace(sd, cpu, tracefh, 2, cia + 4, 4, "load instruction");
  return cia + 8;
}
