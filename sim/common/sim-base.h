// The framework's part of the descriptor and of the processor.
//
// The target's sim-main.h includes this header and then defines
//   struct _sim_cpu  { ...target fields...; sim_cpu_base base; };
//   struct sim_state { swatch watch; sim_cpu cpu[MAX_NR_PROCESSORS]; sim_state_base base; };
// The accessors below are templates so that they can be written here, before
// those records are complete; they are instantiated where the records are.
#ifndef SIM_COMMON_SIM_BASE_H
#define SIM_COMMON_SIM_BASE_H

#include <cstdio>
#include "source-location.h"

#include "kelv.h"
#include "sim-basics.h"
#include "sim-core.h"
#include "sim-events.h"
#include "sim-memopt.h"
#include "sim-profile.h"
#include "sim-trace.h"
#include "sim-watch.h"


// main and sim_check_magic compare the descriptor's magic field with this to catch a pointer that
// is not an initialised descriptor.
inline constexpr int SIM_MAGIC_NUMBER = 0x4242;
// Sizes the cpu array in sim_state, so 0 is the one valid index for STATE_CPU.
inline constexpr int MAX_NR_PROCESSORS = 1;

// Embedded in the target's sim_state under the name `base`, which the STATE_ accessors rely on.
// The larger parts (core, events, engine, watchpoints) are held by value and live exactly as long
// as the descriptor.
struct sim_state_base {
  const char *my_name;
  SIM_OPEN_KIND open_kind;
  host_callback *callback;
  // ALL_ENVIRONMENT stands for "not chosen yet" until sim_config turns it into USER_ENVIRONMENT.
  // main reads it to decide whether a stopped program is resumed.
  sim_environment environment;
  module_list *modules;
  option_list *options;
  int verbose_p;
  TRACE_DATA trace_data;
  const kelv_arch_info_type *architecture;
  char *target;
  // A null-terminated argument vector whose entry 0 is the program's name. It may be null when no
  // program was given, so main checks it before use. On its error path main frees it with freeargv
  // and clears the field before sim_close.
  char **prog_argv;
  // Null when no program file is open; sim_config takes the preferred byte order from it when it
  // is set.
  struct kelv *prog_kelv;
  asymbol **prog_syms;
  asection *text_section;
  SIM_ADDR text_start;
  SIM_ADDR text_end;
  SIM_ADDR start_addr;
  unsigned scache_size;
  sim_core core;
  sim_memopt *memopt;
  sim_events events;
  sim_engine engine;
  sim_watchpoints watchpoints;
  int load_at_lma_p;
  // Has to hold SIM_MAGIC_NUMBER before sim_config or any function that calls sim_check_magic sees
  // the descriptor.
  int magic;
};

// The signatures of the per-processor hooks stored in sim_cpu_base. They take the processor as an
// argument, so one function can serve several of them.
typedef const char *CPU_INSN_NAME_FN(sim_cpu *cpu, int i);
typedef int CPUREG_FETCH_FN(sim_cpu *cpu, int regno, unsigned char *buf, int length);
typedef int CPUREG_STORE_FN(sim_cpu *cpu, int regno, unsigned char *buf, int length);
typedef address_word PC_FETCH_FN(sim_cpu *cpu);
typedef void PC_STORE_FN(sim_cpu *cpu, address_word pc);

// Embedded in the target's _sim_cpu, again under the name `base`. Code that knows only this record
// works with the target's own fields through the function pointers below.
struct sim_cpu_base {
  // The way back from a processor to the descriptor that contains it; routines handed just a cpu
  // reach the shared state through CPU_STATE.
  SIM_DESC state;
  int index;
  char *name;
  option_list *options;
  sim_cpu_core core;
  unsigned max_insns;
  CPU_INSN_NAME_FN *insn_name;
  TRACE_DATA trace_data;
  char debug_flags[4];
  FILE *debug_file;
  PROFILE_DATA profile_data;
  // Register numbers and the buffer's byte layout are a matter between these hooks and their
  // callers; nothing in this header interprets them.
  CPUREG_FETCH_FN *reg_fetch;
  CPUREG_STORE_FN *reg_store;
  PC_FETCH_FN *pc_fetch;
  PC_STORE_FN *pc_store;
};

// Descriptor accessors.
template <class SD> inline auto &STATE_MY_NAME(SD *sd) { return sd->base.my_name; }
// The `auto &` accessors return the field itself, not a copy, so they also work on the left of an
// assignment, as in main's `STATE_PROG_ARGV(sd) = nullptr`.
template <class SD> inline auto &STATE_OPEN_KIND(SD *sd) { return sd->base.open_kind; }
template <class SD> inline auto &STATE_CALLBACK(SD *sd) { return sd->base.callback; }
template <class SD> inline auto &STATE_ENVIRONMENT(SD *sd) { return sd->base.environment; }
template <class SD> inline auto &STATE_MODULES(SD *sd) { return sd->base.modules; }
template <class SD> inline auto &STATE_OPTIONS(SD *sd) { return sd->base.options; }
template <class SD> inline auto &STATE_VERBOSE_P(SD *sd) { return sd->base.verbose_p; }
// Records embedded by value are handed out as pointers into the descriptor. The caller must not
// free them or keep them past its life.
template <class SD> inline TRACE_DATA *STATE_TRACE_DATA(SD *sd) { return &sd->base.trace_data; }
template <class SD> inline auto &STATE_ARCHITECTURE(SD *sd) { return sd->base.architecture; }
template <class SD> inline auto &STATE_TARGET(SD *sd) { return sd->base.target; }
template <class SD> inline auto &STATE_PROG_ARGV(SD *sd) { return sd->base.prog_argv; }
template <class SD> inline auto &STATE_PROG_KELV(SD *sd) { return sd->base.prog_kelv; }
template <class SD> inline auto &STATE_PROG_SYMS(SD *sd) { return sd->base.prog_syms; }
template <class SD> inline auto &STATE_TEXT_SECTION(SD *sd) { return sd->base.text_section; }
template <class SD> inline auto &STATE_TEXT_START(SD *sd) { return sd->base.text_start; }
template <class SD> inline auto &STATE_TEXT_END(SD *sd) { return sd->base.text_end; }
template <class SD> inline auto &STATE_START_ADDR(SD *sd) { return sd->base.start_addr; }
template <class SD> inline sim_core *STATE_CORE(SD *sd) { return &sd->base.core; }
template <class SD> inline auto &STATE_MEMOPT(SD *sd) { return sd->base.memopt; }
template <class SD> inline sim_events *STATE_EVENTS(SD *sd) { return &sd->base.events; }
template <class SD> inline sim_engine *STATE_ENGINE(SD *sd) { return &sd->base.engine; }
template <class SD> inline sim_watchpoints *STATE_WATCHPOINTS(SD *sd) { return &sd->base.watchpoints; }
template <class SD> inline auto &STATE_LOAD_AT_LMA_P(SD *sd) { return sd->base.load_at_lma_p; }
template <class SD> inline auto &STATE_MAGIC(SD *sd) { return sd->base.magic; }
// N is not checked against MAX_NR_PROCESSORS. The pointer is to the target's full _sim_cpu, not
// just its base.
template <class SD> inline auto *STATE_CPU(SD *sd, int n) { return &sd->cpu[n]; }

// Processor accessors.
template <class CPU> inline auto &CPU_STATE(CPU *cpu) { return cpu->base.state; }
// These follow the same pattern as the descriptor accessors: a reference for plain fields, a
// pointer for embedded records.
template <class CPU> inline auto &CPU_INDEX(CPU *cpu) { return cpu->base.index; }
template <class CPU> inline auto &CPU_NAME(CPU *cpu) { return cpu->base.name; }
template <class CPU> inline auto &CPU_OPTIONS(CPU *cpu) { return cpu->base.options; }
template <class CPU> inline sim_cpu_core *CPU_CORE(CPU *cpu) { return &cpu->base.core; }
template <class CPU> inline auto &CPU_MAX_INSNS(CPU *cpu) { return cpu->base.max_insns; }
template <class CPU> inline auto &CPU_INSN_NAME(CPU *cpu) { return cpu->base.insn_name; }
template <class CPU> inline TRACE_DATA *CPU_TRACE_DATA(CPU *cpu) { return &cpu->base.trace_data; }
template <class CPU> inline auto &CPU_DEBUG_FILE(CPU *cpu) { return cpu->base.debug_file; }
template <class CPU> inline PROFILE_DATA *CPU_PROFILE_DATA(CPU *cpu) { return &cpu->base.profile_data; }

// Hot-path tests of the instruction routines.
template <class CPU> inline bool TRACE_ANY_P(CPU *cpu) { return cpu->base.trace_data.trace_any_p; }
// IDX is used as it comes, so it must lie within trace_flags. The template keeps the test to one
// inlined load, cheap enough to run for every simulated instruction.
template <class CPU> inline bool TRACE_P(CPU *cpu, int idx) {
  return cpu->base.trace_data.trace_flags[idx];
}
template <class CPU> inline bool PROFILE_P(CPU *cpu, int idx) {
  return cpu->base.profile_data.profile_flags[idx];
}

// The descriptor check of every framework entry point.
template <class SD>
inline void sim_check_magic(SD *sd, source_location loc = source_location::current()) {
  // LOC is a default argument, evaluated where sim_check_magic is called, so a failure reports the
  // caller's position and not this line. SD itself is dereferenced for the test and must not be
  // null.
  sim_assert(sd, sd->base.magic == SIM_MAGIC_NUMBER, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER", loc);
}

#endif
