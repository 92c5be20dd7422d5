// Integer register and immediate forms: arithmetic, logic, set-on-less-than,
// shifts, conditional moves and SYNC. Every form continues at cia + 4.
#include "sem-routine.h"
#include "sim-trace.h"

namespace {

bool alu_traced(sim_cpu *cpu) { return CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0; }

}  // namespace

// The routine's context of the shared bodies (forms-alu.h): fields from the
// word, registers of the processor, trace records when the ALU is traced,
// the overflow trap raised.
template <itable_index I>
struct routine_context<routine_alu, I> : routine_word {
  bool traced = alu_traced(cpu);

  unsigned sa() const { return insn_sa(insn); }
  unsigned_word uimm() const { return insn_imm(insn); }
  void set_rd(unsigned_word v) { GPR(cpu, insn_rd(insn)) = v; }
  void set_rt(unsigned_word v) { GPR(cpu, insn_rt(insn)) = v; }
  void in1(unsigned_word a) {
    if (traced) [[unlikely]] trace_input_word1(sd, cpu, TRACE_ALU_IDX, a);
  }
  void in2(unsigned_word a, unsigned_word b) {
    if (traced) [[unlikely]] trace_input_word2(sd, cpu, TRACE_ALU_IDX, a, b);
  }
  void out(unsigned_word r) {
    if (traced) [[unlikely]] trace_result_word1(sd, cpu, TRACE_ALU_IDX, r);
  }
  bool overflow() {
    signal_exception(sd, cpu, cia, IntegerOverflow);
    return true;
  }
};

// The routines of the forms whose shared body is one of forms-alu.h.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_alu>;
#include "itable.def"
#undef FORM

// Move on a floating-point condition code: FCC0 is FCSR bit 23, FCCn
// (n = 1..7) bit 24 + n.
sim_cia body_MOVtf_SPECIAL(SIM_DESC, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  unsigned cc = (insn >> 18) & 7;
  unsigned bit = cc == 0 ? 23 : 24 + cc;
  unsigned fcc = (FCSR(cpu) >> bit) & 1;
  unsigned tf = (insn >> 16) & 1;
  if (fcc == tf) GPR(cpu, insn_rd(insn)) = GPR(cpu, insn_rs(insn));
  return cia + 4;
}

sim_cia body_SYNC_SPECIAL(SIM_DESC, sim_cpu *, instruction_word, sim_cia cia) { return cia + 4; }
