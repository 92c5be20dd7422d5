// Semantic routines of the 133 instruction forms and the bodies they wrap.
//
// Every form NAME of decode table TABLE has one routine
// semantic_<NAME>_<TABLE> (a '.' in NAME written '_'), which the decoder
// calls. The routine is the common frame (field re-check, trace prefix and
// instruction line, per-instruction count, register 0 cleared) around two
// functions written per form:
//
//   body_<NAME>_<TABLE>    the instruction's own work; returns the next address
//                          (cia + 4 unless it branches). Register 0 is already 0.
//   prefix_<NAME>_<TABLE>  called only while some trace category is on: builds
//                          the instruction-text prefix with insn_trace_prefix().
//
// Integer, coprocessor-0 and load/store bodies live in sem-*.cpp, the
// coprocessor-1 forms in sem-cop1*.cpp; the frame itself is frame.h.
#ifndef SIM_MIPS_SEMANTICS_H
#define SIM_MIPS_SEMANTICS_H

#include <type_traits>

#include "sim-main.h"
#include "sim-trace.h"
#include "itable.h"

// Type of a semantic routine.
typedef sim_cia (*idecode_semantic)(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);

// Instruction fields (unsigned values of their bit ranges).
constexpr unsigned insn_major(instruction_word w) { return w >> 26; }
constexpr unsigned insn_rs(instruction_word w) { return (w >> 21) & 31; }
constexpr unsigned insn_base(instruction_word w) { return (w >> 21) & 31; }
constexpr unsigned insn_rt(instruction_word w) { return (w >> 16) & 31; }
constexpr unsigned insn_rd(instruction_word w) { return (w >> 11) & 31; }
constexpr unsigned insn_sa(instruction_word w) { return (w >> 6) & 31; }
constexpr unsigned insn_funct(instruction_word w) { return w & 63; }
constexpr unsigned insn_imm(instruction_word w) { return w & 0xffff; }  // IMMEDIATE / OFFSET
constexpr unsigned insn_instr_index(instruction_word w) { return w & 0x03ffffff; }
constexpr unsigned insn_code20(instruction_word w) { return (w >> 6) & 0xfffff; }  // SYSCALL/BREAK CODE
constexpr unsigned insn_code10(instruction_word w) { return (w >> 6) & 0x3ff; }    // register traps CODE
constexpr unsigned insn_zz(instruction_word w) { return (w >> 26) & 3; }
constexpr unsigned insn_fmt(instruction_word w) { return (w >> 21) & 7; }
constexpr unsigned insn_ft(instruction_word w) { return (w >> 16) & 31; }
constexpr unsigned insn_fs(instruction_word w) { return (w >> 11) & 31; }
constexpr unsigned insn_fd(instruction_word w) { return (w >> 6) & 31; }
constexpr uint32_t sign_extend16(unsigned v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }

// Operands of an instruction text: integers print with %ld, texts with %s.
template <class T>
constexpr auto insn_trace_arg(T v) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<long>(v);
  else
    return v;
}

// Starts the current instruction's trace prefix: the row's file and line,
// the address, and the instruction text made from fmt and the operands.
template <class... Args>
inline void insn_trace_prefix(SIM_DESC sd, sim_cpu *cpu, itable_index row, sim_cia cia,
                              int line_p, const char *fmt, Args... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  trace_prefix(sd, cpu, cia, cia, line_p, itable[row].file, itable[row].line_nr, fmt,
               insn_trace_arg(args)...);
#pragma GCC diagnostic pop
}

// Decoder entry used for delay-slot instructions (same tree as the engine's).
sim_cia idecode_issue(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);

// The two delay-slot sequences of the branches (defined with the engine):
// execute_delay_slot runs the slot word at cia + 4 and returns target;
// nullify_delay_slot charges the skipped slot and returns cia + 8.
sim_cia execute_delay_slot(SIM_DESC sd, sim_cia cia, sim_cia target);
sim_cia nullify_delay_slot(SIM_DESC sd, sim_cia cia);

// The routines, one per row of the instruction table.
sim_cia semantic_RSVD_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ADD_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ADDI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ADDIU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ADDU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_AND_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ANDI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BEQ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BEQL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BGEZ_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BGEZAL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BGEZALL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BGEZL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BGTZ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BGTZL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BLEZ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BLEZL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BLTZ_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BLTZAL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BLTZALL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BLTZL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BNE_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BNEL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BREAK_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_DIV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_DIVU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_J_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_JAL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_JALR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_JR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LB_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LBU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LH_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LHU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LUI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LW_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LWCz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LWL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LWR_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MFHI_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MFLO_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MOVN_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MOVZ_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MTHI_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MTLO_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MULT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MULTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_NOR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_OR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ORI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_PREF_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SB_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SC_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SH_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SLLa_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SLLV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SLT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SLTI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SLTIU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SLTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SRA_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SRAV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SRL_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SRLV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SUB_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SUBU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SW_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SWCz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SWL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SWR_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SYNC_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SYSCALL_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TEQ_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TEQI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TGE_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TGEI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TGEIU_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TGEU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLTI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLTIU_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TNE_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TNEI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_XOR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_XORI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ABS_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ADD_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BC1b_COP1S(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_C_cond_fmtb_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_CEIL_W_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_CFC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_CTC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_CVT_D_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_CVT_S_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_CVT_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_DIV_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_FLOOR_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LDC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_LWC1_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MFC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MOV_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MOVtf_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MOVtf_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MOVN_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MOVZ_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MTC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MUL_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_NEG_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_RECIP_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ROUND_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_RSQRT_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SDC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SQRT_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SUB_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SWC1_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_SWXC1_COP1X(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TRUNC_W_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BC0F_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BC0FL_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BC0T_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_BC0TL_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_CACHE_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_ERET_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MFC0_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_MTC0_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_RFE_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_COPz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLBP_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLBR_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLBWI_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);
sim_cia semantic_TLBWR_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);

// Bodies and trace prefixes of the integer, coprocessor-0, load/store forms.
sim_cia body_RSVD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_RSVD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ADD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ADD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ADDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ADDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ADDIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ADDIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ADDU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ADDU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_AND_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_AND_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ANDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ANDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BEQ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BEQ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BEQL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BEQL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BGEZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BGEZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BGEZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BGEZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BGEZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BGEZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BGEZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BGEZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BGTZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BGTZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BGTZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BGTZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BLEZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BLEZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BLEZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BLEZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BLTZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BLTZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BLTZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BLTZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BLTZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BLTZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BLTZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BLTZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BNE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BNE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BNEL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BNEL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BREAK_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BREAK_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_DIV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_DIV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_DIVU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_DIVU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_J_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_J_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_JAL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_JAL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_JALR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_JALR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_JR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_JR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LBU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LBU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LHU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LHU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LUI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LUI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MFHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MFHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MFLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MFLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MOVN_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MOVN_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MOVZ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MOVZ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MTHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MTHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MTLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MTLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MULT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MULT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MULTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MULTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_NOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_NOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_OR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_OR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_PREF_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_PREF_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SC_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SC_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SLLa_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SLLa_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SLLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SLLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SLTI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SLTI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SLTIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SLTIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SRA_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SRA_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SRAV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SRAV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SRL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SRL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SRLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SRLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SUB_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SUB_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SUBU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SUBU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SYNC_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SYNC_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SYSCALL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SYSCALL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TEQ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TEQ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TEQI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TEQI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TGE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TGE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TGEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TGEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TGEIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TGEIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TGEU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TGEU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLTI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLTI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLTIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLTIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TNE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TNE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TNEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TNEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_XOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_XOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_XORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_XORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_LWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_LWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MOVtf_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MOVtf_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SWXC1_COP1X(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SWXC1_COP1X(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BC0F_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BC0F_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BC0FL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BC0FL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BC0T_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BC0T_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BC0TL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BC0TL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_CACHE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_CACHE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ERET_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ERET_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MFC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MFC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MTC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MTC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_RFE_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_RFE_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_COPz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_COPz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLBP_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLBP_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLBR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLBR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLBWI_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLBWI_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TLBWR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TLBWR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);

// Bodies and trace prefixes of the 26 coprocessor-1 forms.
sim_cia body_ABS_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ABS_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ADD_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ADD_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_BC1b_COP1S(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_BC1b_COP1S(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_C_cond_fmtb_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_C_cond_fmtb_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_CEIL_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_CFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_CFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_CTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_CTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_CVT_D_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_CVT_D_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_CVT_S_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_CVT_S_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_CVT_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_DIV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_DIV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_FLOOR_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MFC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MOV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MOV_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MOVtf_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MOVtf_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MOVN_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MOVN_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MOVZ_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MOVZ_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MTC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_MUL_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_MUL_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_NEG_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_NEG_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_RECIP_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_ROUND_W_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_RSQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SQRT_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_SUB_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_SUB_fmt_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);
sim_cia body_TRUNC_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia);
void prefix_TRUNC_W_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0, sim_cia cia, int line_p);

#endif
