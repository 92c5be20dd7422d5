// Settling the process-wide configuration once per open, the names of the
// setting values and the build's configuration listing.
#include "sim-main.h"

#include <cstring>

#include "kelv.h"
#include "sim-config.h"
#include "sim-io.h"
#include "sim-utils.h"

// In all five settings 0 means "not settled". sim_config fills in the zeros and keeps values set
// before it runs. They belong to the process, not to a descriptor, so a later open inherits them
// unless sim_config_reset runs in between.
int current_target_byte_order = 0;
int current_host_byte_order = 0;
int current_alignment = 0;
int current_floating_point = 0;
int current_stdio = 0;

// Makes the five settings open for sim_config to decide again. The environment is not among them:
// it lives in the descriptor and is reset by sim_config_default.
void sim_config_reset() {
  current_target_byte_order = 0;
  current_host_byte_order = 0;
  current_alignment = 0;
  current_floating_point = 0;
  current_stdio = 0;
}

// Like the other _to_a functions, returns a string literal that must not be freed, and "UNKNOWN"
// for a value without a case, so the result can go straight to a %s.
const char *config_byte_order_to_a(int byte_order) {
  switch (byte_order) {
    case 0: return "0";
    case LITTLE_ENDIAN: return "LITTLE_ENDIAN";
    case BIG_ENDIAN: return "BIG_ENDIAN";
  }
  return "UNKNOWN";
}

const char *config_stdio_to_a(int stdio) {
  switch (stdio) {
    case 0: return "0";
    case DO_USE_STDIO: return "DO_USE_STDIO";
    case DONT_USE_STDIO: return "DONT_USE_STDIO";
  }
  return "UNKNOWN";
}

const char *config_environment_to_a(int environment) {
  switch (environment) {
    case ALL_ENVIRONMENT: return "ALL_ENVIRONMENT";
    case USER_ENVIRONMENT: return "USER_ENVIRONMENT";
    case VIRTUAL_ENVIRONMENT: return "VIRTUAL_ENVIRONMENT";
    case OPERATING_ENVIRONMENT: return "OPERATING_ENVIRONMENT";
  }
  return "UNKNOWN";
}

const char *config_alignment_to_a(int alignment) {
  switch (alignment) {
    case MIXED_ALIGNMENT: return "MIXED_ALIGNMENT";
    case NONSTRICT_ALIGNMENT: return "NONSTRICT_ALIGNMENT";
    case STRICT_ALIGNMENT: return "STRICT_ALIGNMENT";
    case FORCED_ALIGNMENT: return "FORCED_ALIGNMENT";
  }
  return "UNKNOWN";
}

const char *config_floating_point_to_a(int floating_point) {
  switch (floating_point) {
    case 0: return "0";
    case SOFT_FLOATING_POINT: return "SOFT_FLOATING_POINT";
    case HARD_FLOATING_POINT: return "HARD_FLOATING_POINT";
  }
  return "UNKNOWN";
}

// Has to run before anything chooses an environment for this descriptor, since it overwrites the
// field without looking at it.
void sim_config_default(SIM_DESC sd) { sd->base.environment = ALL_ENVIRONMENT; }

// Settles each setting in turn: keep a value already chosen, otherwise take a default, then
// compare it with what this build supports. It needs the program file, if there is one, to be in
// prog_kelv already. A failure returns at once and leaves the settings after it undecided.
SIM_RC sim_config(SIM_DESC sd) {
  if (sd->base.magic != SIM_MAGIC_NUMBER)
    sim_assert_fail(sd, __FILE__, __LINE__, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");

  // The program file's preferred byte order; formats without one (S-records,
  // hex and raw images) prefer big-endian.
  int prefered_target_byte_order = 0;
  // Without a program the preference stays 0, which lets the build's default decide below.
  if (struct kelv *prog = sd->base.prog_kelv)
    prefered_target_byte_order =
        prog->xvec->byteorder == KELV_ENDIAN_LITTLE ? LITTLE_ENDIAN : BIG_ENDIAN;

  // The int 1 is stored as 01 00 00 00 on a little-endian host, so its first byte is 1; on a
  // big-endian host that byte is 0. memcpy reads it without breaking the aliasing rules.
  int one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  current_host_byte_order = first ? LITTLE_ENDIAN : BIG_ENDIAN;
  if (current_host_byte_order != LITTLE_ENDIAN) {
    sim_io_eprintf(sd, "host (%s) and configured (%s) byte order in conflict",
                   config_byte_order_to_a(current_host_byte_order),
                   config_byte_order_to_a(WITH_HOST_BYTE_ORDER));
    return SIM_RC_FAIL;
  }

  // An order chosen earlier wins, then the program's, then the build default. With BIG_ENDIAN
  // already set and a little-endian program, BIG_ENDIAN stays and the test below prints a message.
  if (current_target_byte_order == 0)
    current_target_byte_order =
        prefered_target_byte_order ? prefered_target_byte_order : WITH_DEFAULT_TARGET_BYTE_ORDER;
  // Unlike the other conflicts this one does not fail the open; the run goes on with
  // current_target_byte_order.
  if (prefered_target_byte_order && prefered_target_byte_order != current_target_byte_order)
    sim_io_eprintf(sd, "Target (%s) and specified (%s) byte order in conflict\n",
                   config_byte_order_to_a(current_target_byte_order),
                   config_byte_order_to_a(prefered_target_byte_order));

  // No comparison follows: a stdio setting made earlier is accepted as it is.
  if (current_stdio == 0)
    current_stdio = DO_USE_STDIO;

  // An environment chosen explicitly is kept; just the undecided ALL_ENVIRONMENT is replaced.
  if (sd->base.environment == ALL_ENVIRONMENT)
    sd->base.environment = USER_ENVIRONMENT;

  if (current_alignment == 0)
    current_alignment = NONSTRICT_ALIGNMENT;
  // The default has been filled in by now, so this can fail only for a value that was set before
  // the call.
  if (current_alignment != NONSTRICT_ALIGNMENT) {
    sim_io_eprintf(sd, "Target (%s) and configured (%s) alignment in conflict\n",
                   config_alignment_to_a(NONSTRICT_ALIGNMENT),
                   config_alignment_to_a(current_alignment));
    return SIM_RC_FAIL;
  }

  if (current_floating_point == 0)
    current_floating_point = HARD_FLOATING_POINT;
  // Works as for alignment: a different choice made earlier is refused, not overridden.
  if (current_floating_point != HARD_FLOATING_POINT) {
    sim_io_eprintf(sd, "Target (%s) and configured (%s) floating-point in conflict\n",
                   config_floating_point_to_a(HARD_FLOATING_POINT),
                   config_floating_point_to_a(current_floating_point));
    return SIM_RC_FAIL;
  }
  return SIM_RC_OK;
}

void print_sim_config(SIM_DESC sd) {
#if defined(__clang__)
  // clang defines __GNUC__ as well, so it is tested first; otherwise a clang build would be listed
  // as GCC.
  sim_io_printf(sd, "Compiled by clang %s on %s %s\n", __clang_version__, __DATE__, __TIME__);
#elif defined(__GNUC__)
  sim_io_printf(sd, "Compiled by GCC %s on %s %s\n", __VERSION__, __DATE__, __TIME__);
#else
  sim_io_printf(sd, "Compiled on %s %s\n", __DATE__, __TIME__);
#endif
  // The listing shows the build's constants, not the current_ settings that sim_config decides, so
  // it reads the same before and after an open. SD serves just to direct the output.
  sim_io_printf(sd, "WITH_TARGET_BYTE_ORDER   = %s\n", config_byte_order_to_a(WITH_TARGET_BYTE_ORDER));
  sim_io_printf(sd, "WITH_DEFAULT_TARGET_BYTE_ORDER   = %s\n",
                config_byte_order_to_a(WITH_DEFAULT_TARGET_BYTE_ORDER));
  sim_io_printf(sd, "WITH_HOST_BYTE_ORDER     = %s\n", config_byte_order_to_a(WITH_HOST_BYTE_ORDER));
  // The literal 0 prints as "0", the name config_stdio_to_a gives an unsettled value.
  sim_io_printf(sd, "WITH_STDIO               = %s\n", config_stdio_to_a(0));
  sim_io_printf(sd, "WITH_TARGET_WORD_MSB     = %d\n", WITH_TARGET_WORD_MSB);
  sim_io_printf(sd, "WITH_TARGET_WORD_BITSIZE = %d\n", WITH_TARGET_WORD_BITSIZE);
  sim_io_printf(sd, "WITH_TARGET_ADDRESS_BITSIZE = %d\n", WITH_TARGET_ADDRESS_BITSIZE);
  sim_io_printf(sd, "WITH_TARGET_CELL_BITSIZE = %d\n", WITH_TARGET_CELL_BITSIZE);
  sim_io_printf(sd, "WITH_TARGET_FLOATING_POINT_BITSIZE = %d\n", WITH_TARGET_FLOATING_POINT_BITSIZE);
  sim_io_printf(sd, "WITH_ENVIRONMENT = %s\n", config_environment_to_a(WITH_ENVIRONMENT));
  sim_io_printf(sd, "WITH_ALIGNMENT = %s\n", config_alignment_to_a(WITH_ALIGNMENT));
  sim_io_printf(sd, "WITH_DEFAULT_ALIGNMENT = %s\n", config_alignment_to_a(0));
  sim_io_printf(sd, "WITH_XOR_ENDIAN = %d\n", 0);
  sim_io_printf(sd, "WITH_FLOATING_POINT = %s\n", config_floating_point_to_a(WITH_FLOATING_POINT));
  // The values from here to the end are literals, so changing a setting elsewhere does not change
  // these lines.
  sim_io_printf(sd, "WITH_SMP = %d\n", 0);
  sim_io_printf(sd, "WITH_RESERVED_BITS = %d\n", 1);
  sim_io_printf(sd, "WITH_PROFILE = %d\n", -1);
}
