// Run control. sim_resume enters the target's engine, which never returns by
// itself: code anywhere below it ends the run with sim_engine_halt or
// continues it elsewhere with sim_engine_restart. Both unwind straight back to
// sim_resume (by an exception that only sim_resume catches), so code between
// the engine and a halt must not catch everything (no `catch (...)`) and must
// not be noexcept.
#ifndef SIM_COMMON_SIM_ENGINE_H
#define SIM_COMMON_SIM_ENGINE_H

#include <cstdarg>
#include <cstdint>

#include "sim-interface.h"

#include "sim-types.h"
struct sim_event;

struct sim_engine {
  void *active_resume;    // the running sim_resume's resume point, null outside a run
  sim_cpu *last_cpu;      // processor that ended or restarted the last run
  sim_cpu *next_cpu;      // processor to run next; null: the one after last_cpu
  int nr_cpus;
  enum sim_stop reason;
  sim_event *stepper;     // the step event of a stepping resume
  int sigrc;              // exit status for sim_exited, else a SIM_SIGNAL
};

[[noreturn]] void sim_engine_halt(SIM_DESC sd, sim_cpu *last_cpu, sim_cpu *next_cpu,
                                  SIM_ADDR cia, enum sim_stop reason, int sigrc);
[[noreturn]] void sim_engine_restart(SIM_DESC sd, sim_cpu *last_cpu, sim_cpu *next_cpu,
                                     SIM_ADDR cia);
[[noreturn]] void sim_engine_abort(SIM_DESC sd, sim_cpu *cpu, SIM_ADDR cia, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] void sim_engine_vabort(SIM_DESC sd, sim_cpu *cpu, SIM_ADDR cia, const char *fmt,
                                    va_list ap);

void sim_engine_get_run_state(SIM_DESC sd, enum sim_stop *reason, int *sigrc);
void sim_engine_set_run_state(SIM_DESC sd, enum sim_stop reason, int sigrc);

int sim_engine_last_cpu_nr(SIM_DESC sd);
int sim_engine_next_cpu_nr(SIM_DESC sd);
int sim_engine_nr_cpus(SIM_DESC sd);

SIM_RC sim_engine_install(SIM_DESC sd);

int sim_signal_to_host(SIM_DESC sd, int sig);

// Event handlers of the asynchronous stop and of the single step.
void control_c_simulation(SIM_DESC sd, void *data);
void has_stepped(SIM_DESC sd, void *data);

#endif
