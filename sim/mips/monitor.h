// ROM-monitor services: the host side of the monitor-call words planted in
// the monitor area. The exception entry passes a call's code here; the
// service's result goes to V0.
#ifndef SIM_MIPS_MONITOR_H
#define SIM_MIPS_MONITOR_H

#include <string>

#include "sim-main.h"

// Performs the service for call code `reason` (service = reason >> 1) of the
// monitor-call word at `cia`. Returns 1 when the service was performed, 0
// when the service number is not answered. Service 17 (exit) halts the run
// and does not return.
int sim_monitor(SIM_DESC sd, sim_cpu *cpu, address_word cia, unsigned_word reason);

// The zero-terminated text at `addr` in simulated memory, cut at the first
// zero byte or the first byte that cannot be read.
std::string fetch_str(SIM_DESC sd, address_word addr);

#endif
