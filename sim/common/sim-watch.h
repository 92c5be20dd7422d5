// Watchpoints: stop the run or raise the target's interrupt when the program
// counter enters or leaves a range, after a number of cycles or after an
// amount of run time. The target publishes its program counter here (the
// framework also writes a halt's address through it); the options that create
// and delete watchpoints come with the watchpoint work.
#ifndef SIM_COMMON_SIM_WATCH_H
#define SIM_COMMON_SIM_WATCH_H

#include "sim-basics.h"
#include "sim-events.h"

enum watchpoint_type {
  invalid_watchpoint = -1,
  pc_watchpoint = 0,
  clock_watchpoint = 1,
  cycles_watchpoint = 2,
  nr_watchpoint_types = 3,
};

struct sim_watch_point {
  int ident;
  watchpoint_type type;
  int interrupt_nr;
  int is_periodic;
  int is_within;
  unsigned long arg0;
  unsigned long arg1;
  sim_event *event;
  sim_watch_point *next;
};

struct sim_watchpoints {
  void *pc;                              // the simulated program counter
  int sizeof_pc;                         // its size in bytes
  sim_event_handler *interrupt_handler;  // the target's, for every action but "breakpoint"
  int nr_interrupts;
  const char **interrupt_names;          // null-terminated
  int last_point_nr;
  sim_watch_point *points;
};

SIM_RC sim_watchpoint_install(SIM_DESC sd);

#endif
