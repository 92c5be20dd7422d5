// Watchpoints: the module's install and init. The options that create,
// list and delete watchpoints come with the watchpoint work.
#include "sim-watch.h"

#include "sim-main.h"

namespace {

const char *default_interrupt_names[] = {"int", nullptr};

// Arms the watchpoints created before the modules' init; none exist until
// the watchpoint options do.
SIM_RC sim_watchpoint_init(SIM_DESC) { return SIM_RC_OK; }

}  // namespace

SIM_RC sim_watchpoint_install(SIM_DESC sd) {
  sim_check_magic(sd);
  sim_module_add_init_fn(sd, sim_watchpoint_init);
  sim_watchpoints *watch = STATE_WATCHPOINTS(sd);
  if (watch->interrupt_names == nullptr)
    watch->interrupt_names = default_interrupt_names;
  watch->nr_interrupts = 0;
  while (watch->interrupt_names[watch->nr_interrupts] != nullptr)
    watch->nr_interrupts++;
  return SIM_RC_OK;
}
