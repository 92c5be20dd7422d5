// Shared pieces of the coprocessor-1 instruction bodies.
#ifndef SIM_MIPS_SEM_COP1_H
#define SIM_MIPS_SEM_COP1_H

#include "cp1.h"
#include "semantics.h"

// Fields of the coprocessor-1 forms beyond those of semantics.h.
constexpr int cop1_cc_branch(instruction_word w) { return int((w >> 18) & 7); }  // BC1, MOVtf
constexpr int cop1_cc_compare(instruction_word w) { return int((w >> 8) & 7); }
constexpr int cop1_cond(instruction_word w) { return int(w & 15); }
constexpr int cop1_tf(instruction_word w) { return int((w >> 16) & 1); }
constexpr int cop1_nd(instruction_word w) { return int((w >> 17) & 1); }
constexpr FP_formats cop1_fmt(instruction_word w) { return FP_formats(insn_fmt(w)); }

inline bool cop1_alu_traced(sim_cpu *cpu) {
  return CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0;
}

// Refuses the instruction as reserved.
[[noreturn]] void cop1_reserved(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, instruction_word insn);

// The arithmetic forms take single and double only.
inline void cop1_require_single_or_double(SIM_DESC sd, sim_cpu *cpu, sim_cia cia,
                                          instruction_word insn) {
  FP_formats fmt = cop1_fmt(insn);
  if (fmt != fmt_single && fmt != fmt_double) cop1_reserved(sd, cpu, cia, insn);
}

#endif
