// Integer register and immediate forms: arithmetic, logic, set-on-less-than,
// shifts, conditional moves and SYNC. Every form continues at cia + 4.
#include "semantics.h"
#include "sim-trace.h"

namespace {

bool alu_traced(sim_cpu *cpu) { return CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0; }

// ALU records of a two-input form, made after the destination is written.
// Kept out of line so that the untraced path stays a leaf.
[[gnu::noinline, gnu::cold]] void trace_alu2(SIM_DESC sd, sim_cpu *cpu, unsigned_word a,
                                             unsigned_word b, unsigned_word r) {
  trace_input_word2(sd, cpu, TRACE_ALU_IDX, a, b);
  trace_result_word1(sd, cpu, TRACE_ALU_IDX, r);
}

// Three-register form: rd = op(rs, rt), traced as two inputs and the result.
template <typename Op>
sim_cia reg3(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, Op op) {
  unsigned_word a = GPR(cpu, insn_rs(insn));
  unsigned_word b = GPR(cpu, insn_rt(insn));
  unsigned_word r = op(a, b);
  GPR(cpu, insn_rd(insn)) = r;
  if (alu_traced(cpu)) [[unlikely]] trace_alu2(sd, cpu, a, b, r);
  return cia + 4;
}

// Immediate form: rt = op(rs, imm), with imm already extended.
template <typename Op>
sim_cia imm2(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, unsigned_word imm,
             Op op) {
  unsigned_word a = GPR(cpu, insn_rs(insn));
  unsigned_word r = op(a, imm);
  GPR(cpu, insn_rt(insn)) = r;
  if (alu_traced(cpu)) [[unlikely]] trace_alu2(sd, cpu, a, imm, r);
  return cia + 4;
}

// Shift: rd = op(rt, amount); the input record carries the amount used.
template <typename Op>
sim_cia shift(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, unsigned amount,
              Op op) {
  unsigned_word v = GPR(cpu, insn_rt(insn));
  unsigned_word r = op(v, amount);
  GPR(cpu, insn_rd(insn)) = r;
  if (alu_traced(cpu)) [[unlikely]] trace_alu2(sd, cpu, v, amount, r);
  return cia + 4;
}

// Signed 32-bit sum or difference formed exactly in 64 bits, so overflow is
// detected without overflowing on the host.
bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// rd/rt = a + b or a - b with the overflow trap: the destination keeps its
// value and no result record is made when the exact result does not fit.
sim_cia trapping(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, unsigned dest, unsigned_word a,
                 unsigned_word b, bool subtract) {
  bool traced = alu_traced(cpu);
  if (traced) trace_input_word2(sd, cpu, TRACE_ALU_IDX, a, b);
  int64_t exact = subtract ? int64_t(int32_t(a)) - int64_t(int32_t(b))
                           : int64_t(int32_t(a)) + int64_t(int32_t(b));
  if (!fits32(exact)) {
    signal_exception(sd, cpu, cia, IntegerOverflow);
    return cia + 4;
  }
  unsigned_word r = unsigned_word(exact);
  GPR(cpu, dest) = r;
  if (traced) trace_result_word1(sd, cpu, TRACE_ALU_IDX, r);
  return cia + 4;
}

unsigned_word sra(unsigned_word v, unsigned n) {
  // Arithmetic shift written without relying on the host's signed shift.
  unsigned_word fill = (v & 0x80000000u) ? ~(~0u >> n) : 0;
  return (v >> n) | fill;
}

long rs_of(instruction_word w) { return long(insn_rs(w)); }
long rt_of(instruction_word w) { return long(insn_rt(w)); }
long rd_of(instruction_word w) { return long(insn_rd(w)); }
long sa_of(instruction_word w) { return long(insn_sa(w)); }
long imm_of(instruction_word w) { return long(insn_imm(w)); }

}  // namespace

// Three-register arithmetic and logic.

sim_cia body_ADD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trapping(sd, cpu, cia, insn_rd(insn), GPR(cpu, insn_rs(insn)), GPR(cpu, insn_rt(insn)),
                  false);
}
void prefix_ADD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADD_SPECIAL, cia, line_p, "add r%ld, r%ld, r%ld", rd_of(insn),
                    rs_of(insn), rt_of(insn));
}

sim_cia body_ADDU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia, [](unsigned_word a, unsigned_word b) { return a + b; });
}
void prefix_ADDU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADDU_SPECIAL, cia, line_p, "addu r%ld, r%ld, r%ld",
                    rd_of(insn), rs_of(insn), rt_of(insn));
}

sim_cia body_SUB_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trapping(sd, cpu, cia, insn_rd(insn), GPR(cpu, insn_rs(insn)), GPR(cpu, insn_rt(insn)),
                  true);
}
void prefix_SUB_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SUB_SPECIAL, cia, line_p, "sub r%ld, r%ld, r%ld", rd_of(insn),
                    rs_of(insn), rt_of(insn));
}

sim_cia body_SUBU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia, [](unsigned_word a, unsigned_word b) { return a - b; });
}
void prefix_SUBU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SUBU_SPECIAL, cia, line_p, "subu r%ld, r%ld, r%ld",
                    rd_of(insn), rs_of(insn), rt_of(insn));
}

sim_cia body_AND_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia, [](unsigned_word a, unsigned_word b) { return a & b; });
}
void prefix_AND_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_AND_SPECIAL, cia, line_p, "and r%ld, r%ld, r%ld", rd_of(insn),
                    rs_of(insn), rt_of(insn));
}

sim_cia body_OR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia, [](unsigned_word a, unsigned_word b) { return a | b; });
}
void prefix_OR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_OR_SPECIAL, cia, line_p, "or r%ld, r%ld, r%ld", rd_of(insn),
                    rs_of(insn), rt_of(insn));
}

sim_cia body_XOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia, [](unsigned_word a, unsigned_word b) { return a ^ b; });
}
void prefix_XOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_XOR_SPECIAL, cia, line_p, "xor r%ld, r%ld, r%ld", rd_of(insn),
                    rs_of(insn), rt_of(insn));
}

sim_cia body_NOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia, [](unsigned_word a, unsigned_word b) { return ~(a | b); });
}
void prefix_NOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_NOR_SPECIAL, cia, line_p, "nor r%ld, r%ld, r%ld", rd_of(insn),
                    rs_of(insn), rt_of(insn));
}

sim_cia body_SLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia, [](unsigned_word a, unsigned_word b) -> unsigned_word {
    return int32_t(a) < int32_t(b);
  });
}
void prefix_SLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLT_SPECIAL, cia, line_p, "slt r%ld, r%ld, r%ld", rd_of(insn),
                    rs_of(insn), rt_of(insn));
}

sim_cia body_SLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return reg3(sd, cpu, insn, cia,
              [](unsigned_word a, unsigned_word b) -> unsigned_word { return a < b; });
}
void prefix_SLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLTU_SPECIAL, cia, line_p, "sltu r%ld, r%ld, r%ld",
                    rd_of(insn), rs_of(insn), rt_of(insn));
}

// Shifts by the sa field and by a register.

sim_cia body_SLLa_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  if (insn == 0) return cia + 4;  // the no-operation: no records at all
  return shift(sd, cpu, insn, cia, insn_sa(insn),
               [](unsigned_word v, unsigned n) { return v << n; });
}
void prefix_SLLa_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  if (insn == 0)
    insn_trace_prefix(sd, cpu, itable_SLLa_SPECIAL, cia, line_p, "nop");
  else
    insn_trace_prefix(sd, cpu, itable_SLLa_SPECIAL, cia, line_p, "sll r%ld, r%ld, %ld",
                      rd_of(insn), rt_of(insn), sa_of(insn));
}

sim_cia body_SRL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return shift(sd, cpu, insn, cia, insn_sa(insn),
               [](unsigned_word v, unsigned n) { return v >> n; });
}
void prefix_SRL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRL_SPECIAL, cia, line_p, "srl r%ld, r%ld, %ld", rd_of(insn),
                    rt_of(insn), sa_of(insn));
}

sim_cia body_SRA_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return shift(sd, cpu, insn, cia, insn_sa(insn), sra);
}
void prefix_SRA_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRA_SPECIAL, cia, line_p, "sra r%ld, r%ld, %ld", rd_of(insn),
                    rt_of(insn), sa_of(insn));
}

sim_cia body_SLLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return shift(sd, cpu, insn, cia, GPR(cpu, insn_rs(insn)) & 31,
               [](unsigned_word v, unsigned n) { return v << n; });
}
void prefix_SLLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLLV_SPECIAL, cia, line_p, "sllv r%ld, r%ld, r%ld",
                    rd_of(insn), rt_of(insn), rs_of(insn));
}

sim_cia body_SRLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return shift(sd, cpu, insn, cia, GPR(cpu, insn_rs(insn)) & 31,
               [](unsigned_word v, unsigned n) { return v >> n; });
}
void prefix_SRLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRLV_SPECIAL, cia, line_p, "srlv r%ld, r%ld, r%ld",
                    rd_of(insn), rt_of(insn), rs_of(insn));
}

sim_cia body_SRAV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return shift(sd, cpu, insn, cia, GPR(cpu, insn_rs(insn)) & 31, sra);
}
void prefix_SRAV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRAV_SPECIAL, cia, line_p, "srav r%ld, r%ld, r%ld",
                    rd_of(insn), rt_of(insn), rs_of(insn));
}

// Conditional moves. The test register is read before anything is written.

sim_cia body_MOVZ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  if (GPR(cpu, insn_rt(insn)) == 0) {
    unsigned_word v = GPR(cpu, insn_rs(insn));
    GPR(cpu, insn_rd(insn)) = v;
    if (alu_traced(cpu)) trace_result_word1(sd, cpu, TRACE_ALU_IDX, v);
  }
  return cia + 4;
}
void prefix_MOVZ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVZ_SPECIAL, cia, line_p, "movz r%ld, r%ld, r%ld",
                    rd_of(insn), rs_of(insn), rt_of(insn));
}

sim_cia body_MOVN_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  if (GPR(cpu, insn_rt(insn)) != 0) {
    unsigned_word v = GPR(cpu, insn_rs(insn));
    GPR(cpu, insn_rd(insn)) = v;
    if (alu_traced(cpu)) trace_result_word1(sd, cpu, TRACE_ALU_IDX, v);
  }
  return cia + 4;
}
void prefix_MOVN_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVN_SPECIAL, cia, line_p, "movn r%ld, r%ld, r%ld",
                    rd_of(insn), rs_of(insn), rt_of(insn));
}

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
void prefix_MOVtf_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVtf_SPECIAL, cia, line_p, "mov%s r%ld, r%ld, %ld",
                    ((insn >> 16) & 1) ? "t" : "f", rd_of(insn), rs_of(insn),
                    long((insn >> 18) & 7));
}

sim_cia body_SYNC_SPECIAL(SIM_DESC, sim_cpu *, instruction_word, sim_cia cia) { return cia + 4; }
void prefix_SYNC_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  if (insn_sa(insn) == 0)
    insn_trace_prefix(sd, cpu, itable_SYNC_SPECIAL, cia, line_p, "sync");
  else
    insn_trace_prefix(sd, cpu, itable_SYNC_SPECIAL, cia, line_p, "sync %ld", sa_of(insn));
}

// Immediate forms.

sim_cia body_ADDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return trapping(sd, cpu, cia, insn_rt(insn), GPR(cpu, insn_rs(insn)),
                  sign_extend16(insn_imm(insn)), false);
}
void prefix_ADDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADDI_NORMAL, cia, line_p, "addi r%ld, r%ld, %ld", rt_of(insn),
                    rs_of(insn), imm_of(insn));
}

sim_cia body_ADDIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return imm2(sd, cpu, insn, cia, sign_extend16(insn_imm(insn)),
              [](unsigned_word a, unsigned_word b) { return a + b; });
}
void prefix_ADDIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADDIU_NORMAL, cia, line_p, "addiu r%ld, r%ld, %ld",
                    rt_of(insn), rs_of(insn), imm_of(insn));
}

sim_cia body_SLTI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return imm2(sd, cpu, insn, cia, sign_extend16(insn_imm(insn)),
              [](unsigned_word a, unsigned_word b) -> unsigned_word {
                return int32_t(a) < int32_t(b);
              });
}
void prefix_SLTI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLTI_NORMAL, cia, line_p, "slti r%ld, r%ld, %ld", rt_of(insn),
                    rs_of(insn), imm_of(insn));
}

sim_cia body_SLTIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return imm2(sd, cpu, insn, cia, sign_extend16(insn_imm(insn)),
              [](unsigned_word a, unsigned_word b) -> unsigned_word { return a < b; });
}
void prefix_SLTIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLTIU_NORMAL, cia, line_p, "sltiu r%ld, r%ld, %ld",
                    rt_of(insn), rs_of(insn), imm_of(insn));
}

sim_cia body_ANDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return imm2(sd, cpu, insn, cia, insn_imm(insn),
              [](unsigned_word a, unsigned_word b) { return a & b; });
}
void prefix_ANDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ANDI_NORMAL, cia, line_p, "andi r%ld, r%ld, %#lx",
                    rt_of(insn), rs_of(insn), imm_of(insn));
}

sim_cia body_ORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return imm2(sd, cpu, insn, cia, insn_imm(insn),
              [](unsigned_word a, unsigned_word b) { return a | b; });
}
void prefix_ORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ORI_NORMAL, cia, line_p, "ori r%ld, r%ld, %#lx", rt_of(insn),
                    rs_of(insn), imm_of(insn));
}

sim_cia body_XORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  return imm2(sd, cpu, insn, cia, insn_imm(insn),
              [](unsigned_word a, unsigned_word b) { return a ^ b; });
}
void prefix_XORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_XORI_NORMAL, cia, line_p, "xori r%ld, r%ld, %#lx",
                    rt_of(insn), rs_of(insn), imm_of(insn));
}

sim_cia body_LUI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  unsigned_word imm = insn_imm(insn);
  bool traced = alu_traced(cpu);
  if (traced) trace_input_word1(sd, cpu, TRACE_ALU_IDX, imm);
  unsigned_word r = imm << 16;
  GPR(cpu, insn_rt(insn)) = r;
  if (traced) trace_result_word1(sd, cpu, TRACE_ALU_IDX, r);
  return cia + 4;
}
void prefix_LUI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LUI_NORMAL, cia, line_p, "lui r%ld, %#lx", rt_of(insn),
                    imm_of(insn));
}
