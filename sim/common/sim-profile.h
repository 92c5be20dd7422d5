// Profiling: per-processor counts of instruction forms and of memory accesses
// per access map, and the program-counter histogram sampled by a periodic
// event; the profile options, the report and the "gmon.out" histogram file.
// The callers count (one flag test and one increment).
#ifndef SIM_COMMON_SIM_PROFILE_H
#define SIM_COMMON_SIM_PROFILE_H

#include <cstdint>
#include <cstdio>

#include "sim-basics.h"

// Profile categories: indexes into the flag array.
enum {
  PROFILE_INSN_IDX = 1,
  PROFILE_MEMORY_IDX = 2,
  PROFILE_MODEL_IDX = 3,
  PROFILE_SCACHE_IDX = 4,
  PROFILE_PC_IDX = 5,
  PROFILE_CORE_IDX = 6,
  PROFILE_NEXT_IDX = 7,
};

inline constexpr int MAX_PROFILE_VALUES = 32;

typedef void PROFILE_INFO_CPU_CALLBACK_FN(sim_cpu *cpu, int verbose);
typedef void PROFILE_INFO_CALLBACK_FN(SIM_DESC sd, int verbose);

struct PROFILE_DATA {
  char profile_any_p;
  char profile_flags[MAX_PROFILE_VALUES];
  unsigned long total_insn_count;
  unsigned long cpu_freq;
  uint32_t *insn_count;         // one counter per instruction form
  uint32_t core_count[32];      // one counter per access map
  unsigned profile_pc_freq;
  unsigned profile_pc_nr_buckets;
  address_word profile_pc_start;
  address_word profile_pc_end;
  unsigned profile_pc_shift;
  uint32_t *profile_pc_count;   // nr_buckets + 1 counters, the last one for overflow
  sim_event *profile_pc_event;
  FILE *profile_file;
  // Adds counts an engine keeps by itself to insn_count before it is read;
  // null when there are none.
  void (*insn_count_flush)(sim_cpu *cpu);
  PROFILE_INFO_CPU_CALLBACK_FN *info_cpu_callback;
  PROFILE_INFO_CALLBACK_FN *info_callback;
  ADDR_RANGE range;
  // Buckets the histogram was allocated with (its overflow counter is at
  // this index). PC parameters changed after the set-up never make a sample
  // or the report go past it.
  unsigned profile_pc_allocated_buckets;
};

SIM_RC profile_install(SIM_DESC sd);

// Switch the categories of MASK (or the one category IDX) on or off by an
// on/off argument; NAME is the option's name after "--profile".
SIM_RC set_profile_option_mask(SIM_DESC sd, const char *name, int mask, const char *arg);
SIM_RC sim_profile_set_option(SIM_DESC sd, const char *name, int idx, const char *arg);

// "--profile-cpu-frequency": digits, an optional k/K or m/M multiplier and
// an optional h/H with an optional z/Z.
SIM_RC parse_frequency(SIM_DESC sd, const char *arg, unsigned long *freq);

// Prints trunc(val / max_val * width) '*' characters.
void sim_profile_print_bar(SIM_DESC sd, unsigned width, unsigned val, unsigned max_val);
void profile_print_addr_ranges(sim_cpu *cpu);

#endif
