// A tiny target for the framework's tests: one processor with a program
// counter and a few registers, and a scripted engine the tests control.
#ifndef TESTS_SIM_COMMON_TARGET_SIM_MAIN_H
#define TESTS_SIM_COMMON_TARGET_SIM_MAIN_H

#include "sim-basics.h"
#include "sim-base.h"

struct _sim_cpu {
  address_word pc;
  unsigned_word regs[8];
  sim_cpu_base base;
};

struct swatch {
  sim_event *pc;
  sim_event *clock;
  sim_event *cycles;
};

struct sim_state {
  swatch watch;
  sim_cpu cpu[MAX_NR_PROCESSORS];
  sim_state_base base;
};

#endif
