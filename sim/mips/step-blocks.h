// Decoded runs of the per-instruction engine: while a profile keeps the fast
// engine out (one it does not keep, such as the PC histogram) and nothing
// traces or counts memory accesses, the engine runs straight runs of words (up to a branch,
// which runs its own delay slot) from a cache of decoded blocks instead of
// fetching and decoding each word through the memory core. Every word still
// gets its issue prefix, its routine's body and its tick, exactly as the
// engine's loop gives them; the word is compared with the one decoded before
// it runs, so code written meanwhile runs as written.
//
// The per-instruction profile counts of a run come from the block's count of
// complete passes, added to the counters when the block leaves the cache or
// the report reads them (profile_insn_flush); a pass left early credits the
// words it ran at once.
#ifndef SIM_MIPS_STEP_BLOCKS_H
#define SIM_MIPS_STEP_BLOCKS_H

#include "sim-main.h"

// Whether step blocks may run now: no trace, no memory-access profile, no
// cache trace, no delay slot in progress, the program's own byte order.
bool step_blocks_usable(sim_cpu *cpu);

// Runs blocks from cia while they can run; returns the address of the next
// instruction, which the engine's loop runs (a word no block holds, or any
// word after events were processed, so that the loop looks again at what may
// run). Registers, simulated time and profile counts are those of the loop.
sim_cia step_blocks_run(SIM_DESC sd, sim_cpu *cpu, sim_cia cia);

// The delay slot of the branch a block runs now, when the block decoded it:
// runs it as the delay-slot sequence would after its fetch (issue prefix,
// count, body) and returns true; false leaves it to that sequence.
bool step_blocks_run_slot(SIM_DESC sd, sim_cpu *cpu, sim_cia slot);

// Adds the pending pass counts of every block to the profile counters.
void step_blocks_flush_counts(sim_cpu *cpu);

// Drops the processor's blocks (their counts added first).
void step_blocks_free(sim_cpu *cpu);

#endif
