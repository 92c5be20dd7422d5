// Run control: the resume loop around the target's engine, halts and
// restarts that unwind to it, aborts, the stop request and the stop reason.
#include "sim-engine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "sim-main.h"
#include "sim-target.h"

namespace {

// Thrown by a halt or a restart; caught only in sim_resume, which ends the
// run or enters the engine again. It carries nothing else: the reason is in
// the engine record.
enum class run_unwind { halt, restart };

// The resume point of the active sim_resume: `active_resume` points at it.
struct resume_point {
  int depth;
};

// The halt or restart address becomes the program counter of the processor
// that stopped; the target publishes where that counter lives (one
// processor, so it is processor 0's).
void store_pc(SIM_DESC sd, address_word cia) {
  sim_watchpoints *w = STATE_WATCHPOINTS(sd);
  if (w->pc == nullptr)
    return;
  switch (w->sizeof_pc) {
    case 2:
      *static_cast<uint16_t *>(w->pc) = static_cast<uint16_t>(cia);
      break;
    case 4:
      *static_cast<uint32_t *>(w->pc) = cia;
      break;
    case 8:
      *static_cast<uint64_t *>(w->pc) = cia;
      break;
  }
}

int cpu_nr(SIM_DESC sd, sim_cpu *cpu) { return static_cast<int>(cpu - STATE_CPU(sd, 0)); }

SIM_RC sim_engine_init(SIM_DESC sd) {
  sim_engine *engine = STATE_ENGINE(sd);
  *engine = sim_engine{};
  engine->nr_cpus = MAX_NR_PROCESSORS;
  engine->reason = sim_running;
  return SIM_RC_OK;
}

}  // namespace

void sim_engine_halt(SIM_DESC sd, sim_cpu *last_cpu, sim_cpu *next_cpu, SIM_ADDR cia,
                     enum sim_stop reason, int sigrc) {
  sim_check_magic(sd);
  sim_engine *engine = STATE_ENGINE(sd);
  if (engine->active_resume == nullptr) {
    sim_io_error(sd, "sim_halt - bad long jump");
    abort();
  }
  engine->next_cpu = next_cpu;
  engine->sigrc = sigrc;
  engine->last_cpu = last_cpu;
  engine->reason = reason;
  if (last_cpu != nullptr) {
    store_pc(sd, cia);
    if (reason != sim_exited)
      mips_cpu_exception_suspend(sd, last_cpu, sim_signal_to_host(sd, sigrc));
  }
  throw run_unwind::halt;
}

void sim_engine_restart(SIM_DESC sd, sim_cpu *last_cpu, sim_cpu *next_cpu, SIM_ADDR cia) {
  sim_check_magic(sd);
  sim_engine *engine = STATE_ENGINE(sd);
  engine->next_cpu = next_cpu;
  engine->last_cpu = last_cpu;
  if (engine->active_resume == nullptr) {
    sim_io_error(sd, "sim_restart - bad long jump");
    abort();
  }
  if (last_cpu != nullptr)
    store_pc(sd, cia);
  throw run_unwind::restart;
}

void sim_engine_vabort(SIM_DESC sd, sim_cpu *cpu, SIM_ADDR cia, const char *fmt, va_list ap) {
  if (sd == nullptr) {
    vfprintf(stderr, fmt, ap);
    fprintf(stderr, "\nQuit\n");
    abort();
  }
  sim_assert(sd, sd->base.magic == SIM_MAGIC_NUMBER, "sd == NULL || STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
  sim_io_evprintf(sd, fmt, ap);
  sim_io_eprintf(sd, "\n");
  if (STATE_ENGINE(sd)->active_resume == nullptr) {
    sim_io_error(sd, "Quit Simulator");
    abort();
  }
  sim_engine_halt(sd, cpu, nullptr, cia, sim_stopped, SIM_SIGABRT);
}

void sim_engine_abort(SIM_DESC sd, sim_cpu *cpu, SIM_ADDR cia, const char *fmt, ...) {
  if (sd != nullptr)
    sim_assert(sd, sd->base.magic == SIM_MAGIC_NUMBER,
               "sd == NULL || STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
  va_list ap;
  va_start(ap, fmt);
  sim_engine_vabort(sd, cpu, cia, fmt, ap);
}

void sim_engine_get_run_state(SIM_DESC sd, enum sim_stop *reason, int *sigrc) {
  *reason = STATE_ENGINE(sd)->reason;
  *sigrc = STATE_ENGINE(sd)->sigrc;
}

void sim_engine_set_run_state(SIM_DESC sd, enum sim_stop reason, int sigrc) {
  STATE_ENGINE(sd)->reason = reason;
  STATE_ENGINE(sd)->sigrc = sigrc;
}

int sim_engine_last_cpu_nr(SIM_DESC sd) {
  sim_engine *engine = STATE_ENGINE(sd);
  return engine->last_cpu ? cpu_nr(sd, engine->last_cpu) : MAX_NR_PROCESSORS;
}

int sim_engine_next_cpu_nr(SIM_DESC sd) {
  sim_engine *engine = STATE_ENGINE(sd);
  return engine->next_cpu ? cpu_nr(sd, engine->next_cpu) : sim_engine_last_cpu_nr(sd) + 1;
}

int sim_engine_nr_cpus(SIM_DESC sd) { return STATE_ENGINE(sd)->nr_cpus; }

SIM_RC sim_engine_install(SIM_DESC sd) {
  sim_check_magic(sd);
  sim_module_add_init_fn(sd, sim_engine_init);
  return SIM_RC_OK;
}

void sim_resume(SIM_DESC sd, int step, int siggnal) {
  sim_check_magic(sd);
  sim_engine *engine = STATE_ENGINE(sd);
  if (engine->stepper != nullptr) {
    sim_events_deschedule(sd, engine->stepper);
    engine->stepper = nullptr;
  }
  if (step)
    engine->stepper = sim_events_schedule(sd, 1, has_stepped, sd);
  sim_module_resume(sd);

  resume_point point{0};
  engine->active_resume = &point;
  bool restarted = false;
  for (;;) {
    try {
      int last_cpu_nr = sim_engine_last_cpu_nr(sd);
      int next_cpu_nr = sim_engine_next_cpu_nr(sd);
      int nr_cpus = sim_engine_nr_cpus(sd);
      sim_events_preprocess(sd, last_cpu_nr >= nr_cpus, next_cpu_nr >= nr_cpus);
      if (next_cpu_nr >= nr_cpus)
        next_cpu_nr = 0;
      int sig_to_deliver = restarted ? 0 : siggnal;
      mips_cpu_exception_resume(sd, STATE_CPU(sd, 0), sig_to_deliver);
      sim_engine_run(sd, next_cpu_nr, nr_cpus, sig_to_deliver);
      break;  // the engine is not meant to return; treat it as a halt
    } catch (run_unwind unwind) {
      if (unwind != run_unwind::restart)
        break;
      restarted = true;
    }
  }
  engine->active_resume = nullptr;
  sim_module_suspend(sd);
}

int sim_stop(SIM_DESC sd) {
  sim_check_magic(sd);
  sim_events_schedule_after_signal(sd, 0, control_c_simulation, sd);
  return 1;
}

void control_c_simulation(SIM_DESC sd, void *) {
  sim_check_magic(sd);
  sim_engine_halt(sd, nullptr, nullptr, 0, sim_stopped, SIM_SIGINT);
}

void has_stepped(SIM_DESC sd, void *) {
  sim_check_magic(sd);
  // The queue recycles this event's record once it has fired; forget it so
  // the next resume does not deschedule whatever reuses the record.
  STATE_ENGINE(sd)->stepper = nullptr;
  sim_engine_halt(sd, nullptr, nullptr, 0, sim_stopped, SIM_SIGTRAP);
}

void sim_stop_reason(SIM_DESC sd, enum sim_stop *reason, int *sigrc) {
  sim_check_magic(sd);
  sim_engine *engine = STATE_ENGINE(sd);
  *reason = engine->reason;
  switch (engine->reason) {
    case sim_exited:
      *sigrc = engine->sigrc;
      break;
    case sim_stopped:
    case sim_signalled:
      *sigrc = sim_signal_to_host(sd, engine->sigrc);
      break;
    case sim_running:
    case sim_polling:
      // Asked before any run has halted.
      fprintf(stderr, "sim_stop_reason: no run has stopped\n");
      abort();
    default:
      // Not a reason this framework records; reported as stored.
      *sigrc = engine->sigrc;
      break;
  }
}

int sim_signal_to_host(SIM_DESC sd, int sig) {
  switch (sig) {
    case SIM_SIGNONE: return 0;
    case SIM_SIGILL: return SIGILL;
    case SIM_SIGTRAP: return SIGTRAP;
    case SIM_SIGBUS: return SIGBUS;
    case SIM_SIGSEGV: return SIGSEGV;
    case SIM_SIGXCPU: return SIGXCPU;
    case SIM_SIGINT: return SIGINT;
    case SIM_SIGFPE: return SIGFPE;
    case SIM_SIGABRT: return SIGABRT;
    default:
      sim_io_eprintf(sd, "sim_signal_to_host: unknown signal: %d\n", sig);
      return 1;
  }
}
