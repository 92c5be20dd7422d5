// Trace records of unpacked floating-point values: each value is saved as
// the host double it stands for. Part of the framework's trace, in a file
// of its own because it needs the soft-float unit: the framework's own test
// build, which links no soft-float unit, leaves this file out.
#include <initializer_list>

#include "sim-fpu.h"
#include "sim-main.h"
#include "sim-trace.h"

namespace {

void save_fpus(SIM_DESC sd, sim_cpu *cpu, std::initializer_list<const sim_fpu *> values) {
  for (const sim_fpu *f : values) {
    double d = sim_fpu_2d(f);
    trace_save_data(sd, cpu, trace_fmt_fpu, sizeof d, &d);
  }
}

}  // namespace

void trace_input_fpu1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const sim_fpu *f0) {
  trace_record_start(cpu, trace_idx);
  save_fpus(sd, cpu, {f0});
}

void trace_input_fpu2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const sim_fpu *f0,
                      const sim_fpu *f1) {
  trace_record_start(cpu, trace_idx);
  save_fpus(sd, cpu, {f0, f1});
}

void trace_input_fpu3(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const sim_fpu *f0,
                      const sim_fpu *f1, const sim_fpu *f2) {
  trace_record_start(cpu, trace_idx);
  save_fpus(sd, cpu, {f0, f1, f2});
}

void trace_result_fpu1(SIM_DESC sd, sim_cpu *cpu, int, const sim_fpu *f0) {
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  save_fpus(sd, cpu, {f0});
  trace_print_results(sd, cpu, last_input);
}
