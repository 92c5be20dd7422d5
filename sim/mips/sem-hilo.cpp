// Forms that use HI and LO: multiply, divide and the moves to and from them,
// with the access-distance checks kept in the processor's HI/LO histories.
#include "semantics.h"
#include "sim-engine.h"
#include "sim-events.h"
#include "sim-trace.h"

namespace {

bool alu_traced(sim_cpu *cpu) { return CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0; }

const char *form_name(itable_index row) { return itable[row].name; }

// An operation or a move-to closer than three ticks after a move-from of the
// same register stops the run. A history without any move-from yet (its
// record still all zero) has nothing to be too close to.
void check_mf_distance(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, signed64 now,
                       const hilo_history &h, itable_index row, const char *kind) {
  const hilo_access &mf = h.mf;
  if (mf.timestamp == 0 && mf.cia == 0) return;
  if (now < mf.timestamp + 3)
    sim_engine_abort(sd, cpu, cia, "HILO: %s: %s at 0x%08lx too close to MF at 0x%08lx\n",
                     form_name(row), kind, (unsigned long)cia, (unsigned long)mf.cia);
}

// Multiply and divide: both distance checks, the op records, then the
// result in HI and LO.
template <typename Op>
sim_cia hilo_op(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, itable_index row,
                Op op) {
  signed64 now = sim_events_time(sd);
  check_mf_distance(sd, cpu, cia, now, cpu->hi_history, row, "OP");
  check_mf_distance(sd, cpu, cia, now, cpu->lo_history, row, "OP");
  cpu->hi_history.op = {now, cia};
  cpu->lo_history.op = {now, cia};
  unsigned_word a = GPR(cpu, insn_rs(insn));
  unsigned_word b = GPR(cpu, insn_rt(insn));
  bool traced = alu_traced(cpu);
  if (traced) trace_input_word2(sd, cpu, TRACE_ALU_IDX, a, b);
  unsigned_word hi = 0, lo = 0;
  op(a, b, hi, lo);
  cpu->registers[HIIDX] = hi;
  cpu->registers[LOIDX] = lo;
  if (traced) trace_result_word2(sd, cpu, TRACE_ALU_IDX, hi, lo);
  return cia + 4;
}

sim_cia move_to(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, itable_index row,
                hilo_history &h, int reg) {
  signed64 now = sim_events_time(sd);
  check_mf_distance(sd, cpu, cia, now, h, row, "MT");
  h.mt = {now, cia};
  cpu->registers[reg] = GPR(cpu, insn_rs(insn));
  return cia + 4;
}

// A move-from whose register was last written by an operation, after which
// the other register was moved to with no move-from in between, reads a
// value the hardware has lost.
sim_cia move_from(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, itable_index row,
                  hilo_history &own, const hilo_history &peer, int reg) {
  signed64 now = sim_events_time(sd);
  signed64 op = own.op.timestamp, pmt = peer.mt.timestamp;
  auto between = [&](signed64 t) { return op < t && t < pmt; };
  if (own.mt.timestamp < op && op < pmt && !between(own.mf.timestamp) &&
      !between(peer.mf.timestamp))
    sim_engine_abort(sd, cpu, cia,
                     "HILO: %s: MF at 0x%08lx following OP at 0x%08lx corrupted by MT at 0x%08lx\n",
                     form_name(row), (unsigned long)cia, (unsigned long)own.op.cia,
                     (unsigned long)peer.mt.cia);
  own.mf = {now, cia};
  unsigned_word v = cpu->registers[reg];
  bool traced = alu_traced(cpu);
  if (traced) trace_input_word1(sd, cpu, TRACE_ALU_IDX, v);
  GPR(cpu, insn_rd(insn)) = v;
  if (traced) trace_result_word1(sd, cpu, TRACE_ALU_IDX, v);
  return cia + 4;
}

void mult(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  int64_t p = int64_t(int32_t(a)) * int64_t(int32_t(b));
  hi = unsigned_word(uint64_t(p) >> 32);
  lo = unsigned_word(uint64_t(p));
}

void multu(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  uint64_t p = uint64_t(a) * uint64_t(b);
  hi = unsigned_word(p >> 32);
  lo = unsigned_word(p);
}

// Division never traps: the two cases the host cannot divide give the
// processor's fixed result.
void div(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  if (b == 0 || (a == 0x80000000u && b == 0xffffffffu)) {
    lo = 0x80000000u;
    hi = 0;
    return;
  }
  int32_t n = int32_t(a), d = int32_t(b);
  lo = unsigned_word(n / d);
  hi = unsigned_word(n % d);
}

void divu(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  if (b == 0) {
    lo = 0x80000000u;
    hi = 0;
    return;
  }
  lo = a / b;
  hi = a % b;
}

long rs_of(instruction_word w) { return long(insn_rs(w)); }
long rt_of(instruction_word w) { return long(insn_rt(w)); }
long rd_of(instruction_word w) { return long(insn_rd(w)); }

}  // namespace

sim_cia body_MULT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return hilo_op(sd, cpu, insn, cia, itable_MULT_SPECIAL, mult);
}
void prefix_MULT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MULT_SPECIAL, cia, line_p, "mult r%ld, r%ld", rs_of(insn),
                    rt_of(insn));
}

sim_cia body_MULTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return hilo_op(sd, cpu, insn, cia, itable_MULTU_SPECIAL, multu);
}
void prefix_MULTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia,
                          int line_p) {
  insn_trace_prefix(sd, cpu, itable_MULTU_SPECIAL, cia, line_p, "multu r%ld, r%ld", rs_of(insn),
                    rt_of(insn));
}

sim_cia body_DIV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return hilo_op(sd, cpu, insn, cia, itable_DIV_SPECIAL, div);
}
void prefix_DIV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_DIV_SPECIAL, cia, line_p, "div r%ld, r%ld", rs_of(insn),
                    rt_of(insn));
}

sim_cia body_DIVU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return hilo_op(sd, cpu, insn, cia, itable_DIVU_SPECIAL, divu);
}
void prefix_DIVU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_DIVU_SPECIAL, cia, line_p, "divu r%ld, r%ld", rs_of(insn),
                    rt_of(insn));
}

sim_cia body_MTHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return move_to(sd, cpu, insn, cia, itable_MTHI_SPECIAL, cpu->hi_history, HIIDX);
}
void prefix_MTHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MTHI_SPECIAL, cia, line_p, "mthi r%ld", rs_of(insn));
}

sim_cia body_MTLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return move_to(sd, cpu, insn, cia, itable_MTLO_SPECIAL, cpu->lo_history, LOIDX);
}
void prefix_MTLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MTLO_SPECIAL, cia, line_p, "mtlo r%ld", rs_of(insn));
}

sim_cia body_MFHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return move_from(sd, cpu, insn, cia, itable_MFHI_SPECIAL, cpu->hi_history, cpu->lo_history,
                   HIIDX);
}
void prefix_MFHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MFHI_SPECIAL, cia, line_p, "mfhi r%ld", rd_of(insn));
}

sim_cia body_MFLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return move_from(sd, cpu, insn, cia, itable_MFLO_SPECIAL, cpu->lo_history, cpu->hi_history,
                   LOIDX);
}
void prefix_MFLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MFLO_SPECIAL, cia, line_p, "mflo r%ld", rd_of(insn));
}
