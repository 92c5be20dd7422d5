// The out-of-line parts of the routine frame: the traced path and the
// refusal.
#include "frame.h"
#include "insn-text.h"
#include "sim-engine.h"

void semantic_trace(SIM_DESC sd, sim_cpu *cpu, itable_index row, instruction_word insn,
                    sim_cia cia) {
  const TRACE_DATA &t = cpu->base.trace_data;
  insn_texts[row](sd, cpu, insn, cia, t.trace_flags[TRACE_LINENUM_IDX] ? 1 : 0);
  if (t.trace_flags[TRACE_INSN_IDX])
    trace_generic(sd, cpu, TRACE_INSN_IDX, " %s", itable[row].name);
}

// A word refused as a reserved instruction, by the decoder or by a
// routine's re-check: 0 as the carried word, so it is never taken for a
// monitor call.
void semantic_refuse(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  signal_exception(sd, cpu, cia, ReservedInstruction, 0u);
  sim_engine_abort(sd, cpu, cia, "Internal function must longjump\n");
}
