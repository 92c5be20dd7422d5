// The fixed simulator interface: the entry points a client (the stand-alone
// driver or a host debugger) uses to open, load, run, inspect and close a
// simulator, and the result, open-kind, stop-reason and signal values they
// exchange.
#ifndef SIM_INTERFACE_H
#define SIM_INTERFACE_H

#include <cstdint>

struct kelv;
struct host_callback_struct;
struct sim_state;

typedef struct sim_state *SIM_DESC;

// Target addresses as the interface passes them: 32 bits.
typedef uint32_t SIM_ADDR;

// Result of framework operations.
enum SIM_RC { SIM_RC_FAIL = 0, SIM_RC_OK = 1 };

// Who opens the simulator.
enum SIM_OPEN_KIND { SIM_OPEN_STANDALONE = 0, SIM_OPEN_DEBUG = 1 };

// Why the last run ended (the function sim_stop shares the name; write
// `enum sim_stop` for the type).
enum sim_stop {
  sim_running = 0,
  sim_polling = 1,
  sim_exited = 2,
  sim_stopped = 3,
  sim_signalled = 4,
};

// Signals inside the simulator; sim_stop_reason maps them to host numbers.
enum SIM_SIGNAL {
  SIM_SIGNONE = 64,
  SIM_SIGILL = 65,
  SIM_SIGTRAP = 66,
  SIM_SIGBUS = 67,
  SIM_SIGSEGV = 68,
  SIM_SIGXCPU = 69,
  SIM_SIGINT = 70,
  SIM_SIGFPE = 71,
  SIM_SIGABRT = 72,
};

// Builds and configures a simulator from ARGV (word 0 is the program name);
// null on failure, after the open has reported why.
SIM_DESC sim_open(SIM_OPEN_KIND kind, struct host_callback_struct *callback,
                  struct kelv *akelv, char *const *argv);

// Uninstalls the modules and shuts down simulated I/O; the descriptor itself
// is kept.
void sim_close(SIM_DESC sd, int quitting);

// Loads the loadable sections of PROG (or of AKELV when given).
SIM_RC sim_load(SIM_DESC sd, const char *prog, struct kelv *akelv, int from_tty);

// Resets the processor and sets the start address of AKELV.
SIM_RC sim_create_inferior(SIM_DESC sd, struct kelv *akelv, char *const *argv,
                           char *const *env);

// Move bytes between the client and simulated memory; return the count moved.
int sim_read(SIM_DESC sd, SIM_ADDR mem, unsigned char *buf, int length);
int sim_write(SIM_DESC sd, SIM_ADDR mem, const unsigned char *buf, int length);

// Register access in target byte order; return the number of bytes used.
int sim_fetch_register(SIM_DESC sd, int regno, unsigned char *buf, int length);
int sim_store_register(SIM_DESC sd, int regno, const unsigned char *buf, int length);

// Prints the simulator information (the module info functions).
void sim_info(SIM_DESC sd, int verbose);

// Runs until something stops the simulation.
void sim_resume(SIM_DESC sd, int step, int siggnal);

// Asks a running simulation to stop; safe from a signal handler. Returns 1.
int sim_stop(SIM_DESC sd);

// The reason of the last stop and its exit code or host signal number.
void sim_stop_reason(SIM_DESC sd, enum sim_stop *reason, int *sigrc);

// Runs a run-time command.
void sim_do_command(SIM_DESC sd, const char *cmd);

#endif
