// Coprocessor-1 moves (general and control registers), register moves and
// conditional moves, and the condition branch. MTC1 and MFC1 get their
// routines from the list, their shared bodies (forms-fpmem.h) run in the
// context below.
#include "sem-cop1.h"
#include "sem-routine.h"

namespace {

// fd = src in the instruction's format (src may be fd itself).
sim_cia move_from(sim_cpu *cpu, instruction_word insn, sim_cia cia, int src) {
  FP_formats fmt = cop1_fmt(insn);
  store_fpr(cpu, cia, int(insn_fd(insn)), fmt, value_fpr(cpu, cia, src, fmt));
  return cia + 4;
}

}  // namespace

// The routine's context of the shared moves and branch condition
// (forms-fpmem.h): fields from the word, the register written with its
// format through the coprocessor model, the ALU trace of a move.
template <itable_index I>
struct routine_context<routine_fpmove, I> : routine_word {
  unsigned fs() const { return insn_fs(insn); }
  void set_rt(unsigned_word v) const { GPR(cpu, int(insn_rt(insn))) = v; }
  uint32_t fpr(unsigned n) const { return cpu->fgr[n]; }
  void set_fpr(unsigned n, uint32_t w) const {
    store_fpr(cpu, cia, int(n), fmt_uninterpreted_32, w);
  }
  void moved(unsigned_word v) const {
    if (cop1_alu_traced(cpu)) trace_result_word1(sd, cpu, TRACE_ALU_IDX, v);
  }
  int cc() const { return cop1_cc_branch(insn); }
  bool tf() const { return cop1_tf(insn); }
  bool fcc(int n) const { return get_fcc(cpu, n); }
};

// The routines of MTC1 and MFC1.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_fpmove>;
#include "itable.def"
#undef FORM

// Only control registers 0 and 31 are read; any other leaves rt alone.
sim_cia body_CFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  int fs = int(insn_fs(insn)), rt = int(insn_rt(insn));
  bool traced = cop1_alu_traced(cpu);
  if (fs == 0 || fs == 31) {
    unsigned_word v = value_fcr(cpu, cia, fs);
    if (traced) trace_input_word1(sd, cpu, TRACE_ALU_IDX, v);
    GPR(cpu, rt) = v;
  }
  if (traced) trace_result_word1(sd, cpu, TRACE_ALU_IDX, GPR(cpu, rt));
  return cia + 4;
}

// Only control register 31 is written.
sim_cia body_CTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  unsigned_word v = GPR(cpu, int(insn_rt(insn)));
  if (cop1_alu_traced(cpu)) trace_input_word1(sd, cpu, TRACE_ALU_IDX, v);
  if (insn_fs(insn) == 31) store_fcr(cpu, cia, 31, v);
  return cia + 4;
}

// The conditional moves always read one register and write fd: when the
// condition fails fd is read and stored back in the instruction's format.
sim_cia body_MOVZ_fmt_COP1(SIM_DESC, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  bool move = GPR(cpu, int(insn_rt(insn))) == 0;
  return move_from(cpu, insn, cia, int(move ? insn_fs(insn) : insn_fd(insn)));
}

sim_cia body_MOVN_fmt_COP1(SIM_DESC, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  bool move = GPR(cpu, int(insn_rt(insn))) != 0;
  return move_from(cpu, insn, cia, int(move ? insn_fs(insn) : insn_fd(insn)));
}

sim_cia body_MOVtf_fmt_COP1(SIM_DESC, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  int cc = cop1_cc_branch(insn), fs = int(insn_fs(insn)), fd = int(insn_fd(insn));
  bool tf = cop1_tf(insn);
  if (cop1_fmt(insn) != fmt_ps) return move_from(cpu, insn, cia, get_fcc(cpu, cc) == tf ? fs : fd);
  // Paired single: the halves follow condition codes cc + 1 (upper) and cc.
  bool upper_cc = cc < 7 && get_fcc(cpu, cc + 1);  // no condition code above 7
  int upper_src = upper_cc == tf ? fs : fd;
  int lower_src = get_fcc(cpu, cc) == tf ? fs : fd;
  unsigned64 upper = ps_upper(cpu, cia, value_fpr(cpu, cia, upper_src, fmt_ps));
  unsigned64 lower = ps_lower(cpu, cia, value_fpr(cpu, cia, lower_src, fmt_ps));
  store_fpr(cpu, cia, fd, fmt_ps, pack_ps(cpu, cia, upper, lower, fmt_single));
  return cia + 4;
}

sim_cia body_BC1b_COP1S(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  const routine_context<routine_fpmove, itable_BC1b_COP1S> x{{sd, cpu, insn, cia}};
  if (fpmove_forms::BC1_taken(x)) return execute_delay_slot(sd, cia, cia + 4 + (sign_extend16(insn_imm(insn)) << 2));
  return cop1_nd(insn) ? nullify_delay_slot(sd, cia) : cia + 4;
}
