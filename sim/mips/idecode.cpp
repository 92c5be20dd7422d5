// The decoder entry of the delay-slot path and the decoder's defensive
// default.
#include "idecode.h"

#include "sim-engine.h"

void idecode_bad_switch(SIM_DESC sd, sim_cia cia) {
  sim_engine_abort(sd, STATE_CPU(sd, 0), cia, "Internal error - bad switch generated");
}

sim_cia idecode_issue(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return idecode_execute(sd, instruction_0, cia);
}
