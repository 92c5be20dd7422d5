// What the framework calls in its target. The framework is built against one
// target (its sim-main.h gives the processor and descriptor records); these
// are the only functions it reaches into the target for, and every target
// (the MIPS one, the framework tests' own) defines all of them.
#ifndef SIM_COMMON_SIM_TARGET_H
#define SIM_COMMON_SIM_TARGET_H

#include "sim-core.h"
#include "sim-interface.h"
#include "sim-types.h"

// The engine loop, entered by sim_resume; leaves only by a halt or restart.
void sim_engine_run(SIM_DESC sd, int next_cpu_nr, int nr_cpus, int siggnal);

// The exception protocol around a stop: suspend when a run halts on a signal,
// resume before each run with the signal to deliver (0 on a restart).
void mips_cpu_exception_suspend(SIM_DESC sd, sim_cpu *cpu, int exception);
void mips_cpu_exception_resume(SIM_DESC sd, sim_cpu *cpu, int exception);

// The memory core's fault hook, bound when the simulator is built: the
// target's own (it never returns), or sim_core_signal for a target without one.
extern SIM_CORE_SIGNAL_FN *const sim_core_signal_hook;

// Interface functions the framework itself uses: run-time commands (the
// --do-command option, sim_do_commandf) and the loader's writes.
void sim_do_command(SIM_DESC sd, const char *cmd);
int sim_write(SIM_DESC sd, SIM_ADDR mem, const unsigned char *buf, int length);

#endif
