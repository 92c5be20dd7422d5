// The named semantic routines (the frame around each body) and the
// out-of-line parts of the frame.
#include "frame.h"
#include "sim-engine.h"

void semantic_trace(SIM_DESC sd, sim_cpu *cpu, itable_index row, instruction_word insn,
                    sim_cia cia) {
  const TRACE_DATA &t = cpu->base.trace_data;
  semantic_prefixes[row](sd, cpu, insn, cia, t.trace_flags[TRACE_LINENUM_IDX] ? 1 : 0);
  if (t.trace_flags[TRACE_INSN_IDX])
    trace_generic(sd, cpu, TRACE_INSN_IDX, " %s", itable[row].name);
}

void semantic_refuse(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  signal_exception(sd, cpu, cia, ReservedInstruction, 0u);
  sim_engine_abort(sd, cpu, cia, "Internal function must longjump\n");
}

sim_cia semantic_RSVD_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RSVD_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADD_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADD_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADDI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADDI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADDIU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADDIU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADDU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADDU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_AND_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_AND_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ANDI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ANDI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BEQ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BEQ_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BEQL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BEQL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZ_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZ_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZAL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZAL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZALL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZALL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGTZ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGTZ_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BGTZL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGTZL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BLEZ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLEZ_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BLEZL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLEZL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZ_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZ_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZAL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZAL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZALL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZALL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BNE_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BNE_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BNEL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BNEL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BREAK_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BREAK_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_DIV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_DIV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_DIVU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_DIVU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_J_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_J_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_JAL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_JAL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_JALR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_JALR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_JR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_JR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_LB_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LB_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LBU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LBU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LH_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LH_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LHU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LHU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LUI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LUI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LW_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LW_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LWCz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWCz_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LWL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LWR_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWR_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_MFHI_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFHI_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MFLO_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFLO_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MOVN_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVN_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MOVZ_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVZ_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MTHI_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTHI_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MTLO_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTLO_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MULT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MULT_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MULTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MULTU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_NOR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_NOR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_OR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_OR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ORI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ORI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_PREF_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_PREF_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SB_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SB_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SC_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SC_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SH_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SH_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLLa_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLLa_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLLV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLLV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLT_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLTI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLTI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLTIU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLTIU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLTU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRA_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRA_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRAV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRAV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRL_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRL_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRLV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRLV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SUB_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SUB_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SUBU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SUBU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SW_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SW_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SWCz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWCz_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SWL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SWR_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWR_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SYNC_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SYNC_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SYSCALL_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SYSCALL_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TEQ_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TEQ_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TEQI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TEQI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TGE_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGE_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TGEI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGEI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TGEIU_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGEIU_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TGEU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGEU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TLT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLT_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TLTI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLTI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TLTIU_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLTIU_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TLTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLTU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TNE_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TNE_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TNEI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TNEI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_XOR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_XOR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_XORI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_XORI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ABS_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ABS_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_ADD_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADD_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_BC1b_COP1S(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC1b_COP1S>(sd, instruction_0, cia);
}
sim_cia semantic_C_cond_fmtb_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_C_cond_fmtb_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CEIL_W_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CEIL_W_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CFC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CFC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CTC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CTC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CVT_D_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CVT_D_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CVT_S_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CVT_S_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CVT_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CVT_W_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_DIV_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_DIV_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_FLOOR_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_FLOOR_W_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_LDC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LDC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_LWC1_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWC1_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MFC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOV_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOV_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOVtf_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVtf_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MOVtf_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVtf_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOVN_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVN_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOVZ_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVZ_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MTC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MUL_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MUL_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_NEG_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_NEG_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_RECIP_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RECIP_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_ROUND_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ROUND_W_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_RSQRT_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RSQRT_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SDC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SDC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SQRT_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SQRT_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SUB_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SUB_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SWC1_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWC1_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SWXC1_COP1X(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWXC1_COP1X>(sd, instruction_0, cia);
}
sim_cia semantic_TRUNC_W_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TRUNC_W_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_BC0F_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0F_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_BC0FL_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0FL_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_BC0T_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0T_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_BC0TL_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0TL_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_CACHE_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CACHE_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ERET_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ERET_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_MFC0_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFC0_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_MTC0_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTC0_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_RFE_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RFE_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_COPz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_COPz_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_TLBP_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBP_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_TLBR_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBR_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_TLBWI_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBWI_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_TLBWR_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBWR_COP0>(sd, instruction_0, cia);
}
