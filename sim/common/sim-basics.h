// Basic types and declarations every framework and target unit starts with:
// the word types (sim-types.h), the simulator interface, the host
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

#include "sim-types.h"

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
