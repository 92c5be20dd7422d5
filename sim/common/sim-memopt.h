// Memory regions and aliases added by options and run-time commands.
//
// The module keeps the list of regions it attached, owns their storage (heap
// blocks or host file mappings), and detaches them on delete and at close.
#ifndef SIM_COMMON_SIM_MEMOPT_H
#define SIM_COMMON_SIM_MEMOPT_H

#include <cstdint>

#include "sim-interface.h"  // SIM_DESC, SIM_RC
#include "sim-types.h"

// One region, or one alias of a region.
struct sim_memopt {
  int level;
  int space;
  unsigned_word addr;
  unsigned_word nr_bytes;
  unsigned modulo;
  void *buffer;                 // region: its allocation; alias: the region's
  unsigned long munmap_length;  // length of a file mapping, 0 for heap storage
  sim_memopt *alias;            // first alias of a region
  sim_memopt *next;             // next region, or next alias in a chain
};

enum {
  OPTION_MEMORY_DELETE = 130,
  OPTION_MEMORY_REGION = 131,
  OPTION_MEMORY_SIZE = 132,
  OPTION_MEMORY_INFO = 133,
  OPTION_MEMORY_ALIAS = 134,
  OPTION_MEMORY_CLEAR = 135,
  OPTION_MEMORY_FILL = 136,
  OPTION_MEMORY_MAPFILE = 137,
};

SIM_RC sim_memopt_install(SIM_DESC sd);

#endif
