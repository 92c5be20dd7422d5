// Profiling: the module's install and its lifecycle functions. The counters
// are kept by their callers; the options, PC sampling and the report come
// with the profiling work.
#include "sim-profile.h"

#include <cstring>

#include "sim-main.h"

namespace {

SIM_RC profile_insn_init(SIM_DESC sd) {
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    sim_cpu *cpu = STATE_CPU(sd, i);
    if (CPU_MAX_INSNS(cpu) != 0)
      CPU_PROFILE_DATA(cpu)->insn_count = NZALLOC<uint32_t>(CPU_MAX_INSNS(cpu));
  }
  return SIM_RC_OK;
}

SIM_RC profile_pc_init(SIM_DESC) { return SIM_RC_OK; }

SIM_RC profile_init(SIM_DESC) { return SIM_RC_OK; }

void profile_pc_uninstall(SIM_DESC sd) {
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    PROFILE_DATA *data = CPU_PROFILE_DATA(STATE_CPU(sd, i));
    if (data->profile_pc_count != nullptr) {
      zfree(data->profile_pc_count);
      data->profile_pc_count = nullptr;
    }
    if (data->profile_pc_event != nullptr) {
      sim_events_deschedule(sd, data->profile_pc_event);
      data->profile_pc_event = nullptr;
    }
  }
}

void profile_uninstall(SIM_DESC sd) {
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    PROFILE_DATA *data = CPU_PROFILE_DATA(STATE_CPU(sd, i));
    if (data->profile_file != nullptr) {
      fclose(data->profile_file);
      data->profile_file = nullptr;
    }
    if (data->insn_count != nullptr) {
      zfree(data->insn_count);
      data->insn_count = nullptr;
    }
  }
}

void profile_info(SIM_DESC, int) {}

}  // namespace

SIM_RC profile_install(SIM_DESC sd) {
  sim_check_magic(sd);
  for (int i = 0; i < MAX_NR_PROCESSORS; i++)
    memset(CPU_PROFILE_DATA(STATE_CPU(sd, i)), 0, sizeof(PROFILE_DATA));
  sim_module_add_init_fn(sd, profile_insn_init);
  sim_module_add_uninstall_fn(sd, profile_pc_uninstall);
  sim_module_add_init_fn(sd, profile_pc_init);
  sim_module_add_init_fn(sd, profile_init);
  sim_module_add_uninstall_fn(sd, profile_uninstall);
  sim_module_add_info_fn(sd, profile_info);
  return SIM_RC_OK;
}
