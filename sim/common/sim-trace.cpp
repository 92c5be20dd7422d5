// Tracing: the module's install and uninstall, the routing of trace text,
// and the per-instruction entry points (which print nothing until the trace
// options and the formatted records are in place).
#include "sim-trace.h"

#include <cstring>

#include "sim-main.h"

namespace {

SIM_RC trace_init(SIM_DESC) { return SIM_RC_OK; }

void trace_uninstall(SIM_DESC sd) {
  FILE *sd_file = STATE_TRACE_DATA(sd)->trace_file;
  if (sd_file != nullptr)
    fclose(sd_file);
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    FILE *cpu_file = CPU_TRACE_DATA(STATE_CPU(sd, i))->trace_file;
    if (cpu_file != nullptr && cpu_file != sd_file)
      fclose(cpu_file);
    CPU_TRACE_DATA(STATE_CPU(sd, i))->trace_file = nullptr;
  }
  STATE_TRACE_DATA(sd)->trace_file = nullptr;
}

}  // namespace

SIM_RC trace_install(SIM_DESC sd) {
  sim_check_magic(sd);
  memset(STATE_TRACE_DATA(sd), 0, sizeof(TRACE_DATA));
  for (int i = 0; i < MAX_NR_PROCESSORS; i++)
    memset(CPU_TRACE_DATA(STATE_CPU(sd, i)), 0, sizeof(TRACE_DATA));
  sim_module_add_init_fn(sd, trace_init);
  sim_module_add_uninstall_fn(sd, trace_uninstall);
  return SIM_RC_OK;
}

const char *trace_idx_to_str(int trace_idx) {
  static char num[8];
  switch (trace_idx) {
    case TRACE_INSN_IDX: return "insn:    ";
    case TRACE_DECODE_IDX: return "decode:  ";
    case TRACE_EXTRACT_IDX: return "extract: ";
    case TRACE_MEMORY_IDX: return "memory:  ";
    case TRACE_ALU_IDX: return "alu:     ";
    case TRACE_CORE_IDX: return "core:    ";
    case TRACE_EVENTS_IDX: return "events:  ";
    case TRACE_FPU_IDX: return "fpu:     ";
    case TRACE_VPU_IDX: return "vpu:     ";
    case TRACE_BRANCH_IDX: return "branch:  ";
    default:
      snprintf(num, sizeof num, "?%d?", trace_idx);
      return num;
  }
}

void trace_vprintf(SIM_DESC sd, sim_cpu *cpu, const char *fmt, va_list ap) {
  FILE *file = cpu ? CPU_TRACE_DATA(cpu)->trace_file : STATE_TRACE_DATA(sd)->trace_file;
  if (file != nullptr)
    vfprintf(file, fmt, ap);
  else
    sim_io_evprintf(sd, fmt, ap);
}

void trace_printf(SIM_DESC sd, sim_cpu *cpu, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  trace_vprintf(sd, cpu, fmt, ap);
  va_end(ap);
}

void debug_printf(sim_cpu *cpu, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (CPU_DEBUG_FILE(cpu) != nullptr) {
    vfprintf(CPU_DEBUG_FILE(cpu), fmt, ap);
  } else {
    host_callback *cb = STATE_CALLBACK(CPU_STATE(cpu));
    cb->evprintf_filtered(cb, fmt, ap);
  }
  va_end(ap);
}

// The instruction routines call these only while a category is on; with no
// trace options yet they have nothing to record.
void trace_prefix(SIM_DESC, sim_cpu *, address_word, address_word, int, const char *, int,
                  const char *, ...) {}
void trace_generic(SIM_DESC, sim_cpu *, int, const char *, ...) {}
void trace_input0(SIM_DESC, sim_cpu *, int) {}
void trace_input_word1(SIM_DESC, sim_cpu *, int, unsigned_word) {}
void trace_input_word2(SIM_DESC, sim_cpu *, int, unsigned_word, unsigned_word) {}
void trace_input_word3(SIM_DESC, sim_cpu *, int, unsigned_word, unsigned_word, unsigned_word) {}
void trace_input_word4(SIM_DESC, sim_cpu *, int, unsigned_word, unsigned_word, unsigned_word,
                       unsigned_word) {}
void trace_input_bool1(SIM_DESC, sim_cpu *, int, int) {}
void trace_input_addr1(SIM_DESC, sim_cpu *, int, address_word) {}
void trace_input_fp1(SIM_DESC, sim_cpu *, int, uint32_t) {}
void trace_input_fp2(SIM_DESC, sim_cpu *, int, uint32_t, uint32_t) {}
void trace_input_fp3(SIM_DESC, sim_cpu *, int, uint32_t, uint32_t, uint32_t) {}
void trace_result0(SIM_DESC, sim_cpu *, int) {}
void trace_result_word1(SIM_DESC, sim_cpu *, int, unsigned_word) {}
void trace_result_word2(SIM_DESC, sim_cpu *, int, unsigned_word, unsigned_word) {}
void trace_result_word4(SIM_DESC, sim_cpu *, int, unsigned_word, unsigned_word, unsigned_word,
                        unsigned_word) {}
void trace_result_bool1(SIM_DESC, sim_cpu *, int, int) {}
void trace_result_addr1(SIM_DESC, sim_cpu *, int, address_word) {}
void trace_result_fp1(SIM_DESC, sim_cpu *, int, uint32_t) {}
void trace_result_fp2(SIM_DESC, sim_cpu *, int, uint32_t, uint32_t) {}
void trace_result_string1(SIM_DESC, sim_cpu *, int, const char *) {}
void trace_result_word1_string1(SIM_DESC, sim_cpu *, int, unsigned_word, const char *) {}
