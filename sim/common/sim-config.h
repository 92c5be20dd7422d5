// Process-wide configuration: byte orders, alignment policy, floating-point
// mode, console streams and the simulated environment.
//
// The settings start at 0 ("not yet settled"); options may set the byte order
// and alignment first, `sim_config` settles the rest once per open.
#ifndef SIM_COMMON_SIM_CONFIG_H
#define SIM_COMMON_SIM_CONFIG_H

#include "sim-interface.h"  // SIM_DESC, SIM_RC

// Byte-order values. The host's <endian.h> defines them with the same values;
// it is read first so that the two never disagree.
#include <endian.h>
#ifndef LITTLE_ENDIAN
#define LITTLE_ENDIAN 1234
#endif
#ifndef BIG_ENDIAN
#define BIG_ENDIAN 4321
#endif
static_assert(LITTLE_ENDIAN == 1234 && BIG_ENDIAN == 4321);

enum sim_alignments {
  MIXED_ALIGNMENT = 0,
  NONSTRICT_ALIGNMENT = 1,
  STRICT_ALIGNMENT = 2,
  FORCED_ALIGNMENT = 3,
};

enum sim_floating_point {
  SOFT_FLOATING_POINT = 1,
  HARD_FLOATING_POINT = 2,
};

enum sim_stdio {
  DO_USE_STDIO = 1,
  DONT_USE_STDIO = 2,
};

enum sim_environment {
  ALL_ENVIRONMENT = 0,
  USER_ENVIRONMENT = 1,
  VIRTUAL_ENVIRONMENT = 2,
  OPERATING_ENVIRONMENT = 3,
};

// Fixed choices of this build.
inline constexpr int WITH_TARGET_BYTE_ORDER = 0;  // chosen at run time
inline constexpr int WITH_DEFAULT_TARGET_BYTE_ORDER = BIG_ENDIAN;
inline constexpr int WITH_HOST_BYTE_ORDER = LITTLE_ENDIAN;
inline constexpr int WITH_ALIGNMENT = NONSTRICT_ALIGNMENT;
inline constexpr int WITH_FLOATING_POINT = HARD_FLOATING_POINT;
inline constexpr int WITH_ENVIRONMENT = USER_ENVIRONMENT;
inline constexpr int WITH_TARGET_WORD_MSB = 31;
inline constexpr int WITH_TARGET_WORD_BITSIZE = 32;
inline constexpr int WITH_TARGET_ADDRESS_BITSIZE = 32;
inline constexpr int WITH_TARGET_CELL_BITSIZE = 32;
inline constexpr int WITH_TARGET_FLOATING_POINT_BITSIZE = 32;

// The process-wide settings (0 until settled).
extern int current_target_byte_order;
extern int current_host_byte_order;
extern int current_alignment;
extern int current_floating_point;
extern int current_stdio;

// Names of the setting values ("UNKNOWN" for anything else).
const char *config_byte_order_to_a(int byte_order);
const char *config_stdio_to_a(int stdio);
const char *config_environment_to_a(int environment);
const char *config_alignment_to_a(int alignment);
const char *config_floating_point_to_a(int floating_point);

// Resets the environment before option parsing.
void sim_config_default(SIM_DESC sd);

// Settles every setting after option parsing and program analysis; returns
// SIM_RC_FAIL for a combination this build does not support.
SIM_RC sim_config(SIM_DESC sd);

// Prints the build's configuration on the console.
void print_sim_config(SIM_DESC sd);

// Returns every setting to "not yet settled" (tests run several opens in one
// process).
void sim_config_reset();

#endif
