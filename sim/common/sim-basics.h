// Basic types and declarations every framework and target unit starts with:
// the word types of this 32-bit target, the simulator interface, the host
// callback table, the configuration settings and the framework's helpers that
// need only an incomplete descriptor.
#ifndef SIM_COMMON_SIM_BASICS_H
#define SIM_COMMON_SIM_BASICS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "callback.h"
#include "sim-interface.h"

// Words of the target (32-bit words and addresses) and fixed-width helpers.
// Repeating one of these typedefs elsewhere with the same type is harmless.
typedef uint32_t address_word;
typedef uint32_t unsigned_word;
typedef int32_t signed_word;
typedef uint32_t instruction_word;
typedef int64_t signed64;
typedef uint64_t unsigned64;
typedef uint8_t unsigned8;
typedef uint16_t unsigned16;
typedef uint32_t unsigned32;
typedef int8_t signed8;
typedef int16_t signed16;
typedef int32_t signed32;

typedef struct _sim_cpu sim_cpu;
struct sim_event;

// An address-range record (subrange list and lookup tree); the trace and
// profile data carry one, nothing consults it yet.
struct ADDR_SUBRANGE {
  address_word start;
  address_word end;
  ADDR_SUBRANGE *next;
};
struct ADDR_RANGE {
  ADDR_SUBRANGE *ranges;
  void *range_tree;
};

#include "sim-config.h"
#include "sim-io.h"
#include "sim-utils.h"
#include "sim-module.h"
#include "sim-options.h"
#include "sim-engine.h"

#endif
