// Profiling: per-processor counts of instruction forms and of memory accesses
// per access map, and the program-counter histogram. The callers count (one
// flag test and one increment); the options and the report come with the
// profiling work.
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
  PROFILE_INFO_CPU_CALLBACK_FN *info_cpu_callback;
  PROFILE_INFO_CALLBACK_FN *info_callback;
  ADDR_RANGE range;
};

SIM_RC profile_install(SIM_DESC sd);

#endif
