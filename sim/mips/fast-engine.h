// The fast engine: runs pre-decoded blocks of every form compiled user code
// holds (the rarer ones through their routine's body, in the block) while
// nothing needs per-instruction work, and hands the rest (system calls,
// breakpoints, coprocessor-0 and cache forms, words it cannot decode) to the
// per-instruction engine (engine.cpp), which stays the reference.
//
// A block is a run of decoded words of one 4 KB page ending with a branch
// and its delay slot (the next page's first word for a branch in the last
// word), before a word the fast engine does not run, or at the page's end.
// It is charged against the event countdown at its head; a block longer than
// the countdown runs as far as the countdown reaches. Every instruction that
// cannot finish here (a form run by the step engine, a miss of the
// host-pointer TLBs, a fault, an overflow, a broken HI/LO distance rule, a
// trap) goes back with the countdown exactly as the per-instruction engine
// would have it before that instruction.
#ifndef SIM_MIPS_FAST_ENGINE_H
#define SIM_MIPS_FAST_ENGINE_H

#include "sim-main.h"

// Whether the fast engine may run now: nothing traced, no profile but the
// per-form counts (which it keeps exact) and the PC histogram, no watchpoint, no delayed write,
// no delay slot in progress, the program's own byte order.
bool fast_engine_usable(SIM_DESC sd, sim_cpu *cpu);

// Runs from cia as long as it can; returns the address of the next
// instruction, which the per-instruction engine must run. Registers and
// simulated time are exactly those of the per-instruction engine there.
sim_cia fast_engine_run(SIM_DESC sd, sim_cpu *cpu, sim_cia cia);

// Whether the fast engine is used at all: MIPSIM_STEP_ENGINE=1 in the
// environment forces the per-instruction engine (for comparing the two).
bool fast_engine_enabled();

// Adds the words run since the last flush to the per-form profile counts.
void fast_engine_flush_counts(sim_cpu *cpu);

// Drops the decoded pages and TLBs of the processor (their counts added
// first).
void fast_engine_free(sim_cpu *cpu);

#endif
