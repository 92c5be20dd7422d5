// Option tables and run-time commands. Every configurable behaviour is a row
// of a table contributed by a module or by the target; the same rows serve
// the command line, run-time commands and the help listing.
#ifndef SIM_COMMON_SIM_OPTIONS_H
#define SIM_COMMON_SIM_OPTIONS_H

#include <getopt.h>  // struct option and its argument kinds

#include "sim-interface.h"

#include "sim-types.h"

// A handler gets the processor (or null), the row's value code, the argument
// (or null) and whether it came as a run-time command.
typedef SIM_RC OPTION_HANDLER(SIM_DESC sd, sim_cpu *cpu, int opt, char *arg, int is_command);

// One row; a table ends with a row whose name is null and shortopt 0.
struct OPTION {
  struct option opt;    // long name, argument kind, flag, value code
  char shortopt;        // short letter or 0
  const char *arg;      // argument name in the help listing, or null
  const char *doc;      // help text; null marks an alias of the row before
  OPTION_HANDLER *handler;
  const char *doc_name; // name shown in help in place of the long name; "" hides the row
};

struct option_list {
  option_list *next;
  const OPTION *options;
};

// Value codes of the standard options.
enum {
  OPTION_DEBUG_INSN = 130,
  OPTION_DEBUG_FILE = 131,
  OPTION_DO_COMMAND = 132,
  OPTION_ARCHITECTURE = 133,
  OPTION_TARGET = 134,
  OPTION_ARCHITECTURE_INFO = 135,
  OPTION_ALIGNMENT = 137,
  OPTION_VERBOSE = 138,
  OPTION_ENDIAN = 139,
  OPTION_DEBUG = 140,
  OPTION_HELP = 141,
  OPTION_LOAD_LMA = 142,
  OPTION_LOAD_VMA = 143,
};

SIM_RC sim_add_option_table(SIM_DESC sd, sim_cpu *cpu, const OPTION *table);

// Module install function of the standard options.
SIM_RC standard_install(SIM_DESC sd);

SIM_RC sim_parse_args(SIM_DESC sd, char *const *argv);
void sim_print_help(SIM_DESC sd, int is_command);
SIM_RC sim_args_command(SIM_DESC sd, const char *cmd);

// Numbers in option arguments, read with base detection (0x hexadecimal,
// leading 0 octal, else decimal). sim_option_number reads one number at the
// front of TEXT and returns the text after it (TEXT itself when there are no
// digits). sim_option_check_end accepts REST only when it is the end of the
// argument; otherwise it reports the leftover characters of option NAME's
// argument ARG on the error output and returns false.
const char *sim_option_number(const char *text, unsigned long *value);
bool sim_option_check_end(SIM_DESC sd, const char *name, const char *arg, const char *rest);

#endif
