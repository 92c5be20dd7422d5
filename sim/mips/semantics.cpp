// The semantic routine frame, written once and wrapped around every body:
// field re-check, trace prefix and instruction line, per-instruction count,
// register 0 cleared, then the body, whose result is the next address.
#include "idecode.h"
#include "semantics.h"
#include "sim-engine.h"
#include "sim-profile.h"
#include "sim-trace.h"

namespace {

using body_fn = sim_cia (*)(SIM_DESC, sim_cpu *, instruction_word, sim_cia);
using prefix_fn = void (*)(SIM_DESC, sim_cpu *, instruction_word, sim_cia, int);

// Traced path, kept out of line so the common path stays short.
[[gnu::noinline, gnu::cold]] void frame_trace(SIM_DESC sd, sim_cpu *cpu, itable_index row,
                                              prefix_fn prefix, instruction_word insn,
                                              sim_cia cia) {
  const TRACE_DATA &t = cpu->base.trace_data;
  prefix(sd, cpu, insn, cia, t.trace_flags[TRACE_LINENUM_IDX] ? 1 : 0);
  if (t.trace_flags[TRACE_INSN_IDX])
    trace_generic(sd, cpu, TRACE_INSN_IDX, " %s", itable[row].name);
}

[[noreturn, gnu::noinline, gnu::cold]] void frame_refuse(SIM_DESC sd, sim_cpu *cpu,
                                                         sim_cia cia) {
  signal_exception(sd, cpu, cia, ReservedInstruction, 0u);
  sim_engine_abort(sd, cpu, cia, "Internal function must longjump\n");
}

template <itable_index I, body_fn Body, prefix_fn Prefix>
inline sim_cia semantic_frame(SIM_DESC sd, instruction_word insn, sim_cia cia) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  constexpr idecode_check check = idecode_recheck[I];
  if constexpr (check.mask != 0)
    if ((insn & check.mask) != check.value) [[unlikely]]
      frame_refuse(sd, cpu, cia);
  if (cpu->base.trace_data.trace_any_p) [[unlikely]]
    frame_trace(sd, cpu, I, Prefix, insn, cia);
  PROFILE_DATA &p = cpu->base.profile_data;
  if (p.profile_flags[PROFILE_INSN_IDX]) [[unlikely]]
    p.insn_count[I] += 1;
  cpu->registers[0] = 0;
  return Body(sd, cpu, insn, cia);
}

}  // namespace

sim_cia semantic_RSVD_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RSVD_SPECIAL, body_RSVD_SPECIAL, prefix_RSVD_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADD_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADD_SPECIAL, body_ADD_SPECIAL, prefix_ADD_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADDI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADDI_NORMAL, body_ADDI_NORMAL, prefix_ADDI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADDIU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADDIU_NORMAL, body_ADDIU_NORMAL, prefix_ADDIU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ADDU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADDU_SPECIAL, body_ADDU_SPECIAL, prefix_ADDU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_AND_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_AND_SPECIAL, body_AND_SPECIAL, prefix_AND_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ANDI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ANDI_NORMAL, body_ANDI_NORMAL, prefix_ANDI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BEQ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BEQ_NORMAL, body_BEQ_NORMAL, prefix_BEQ_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BEQL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BEQL_NORMAL, body_BEQL_NORMAL, prefix_BEQL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZ_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZ_REGIMM, body_BGEZ_REGIMM, prefix_BGEZ_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZAL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZAL_REGIMM, body_BGEZAL_REGIMM, prefix_BGEZAL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZALL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZALL_REGIMM, body_BGEZALL_REGIMM, prefix_BGEZALL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGEZL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGEZL_REGIMM, body_BGEZL_REGIMM, prefix_BGEZL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BGTZ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGTZ_NORMAL, body_BGTZ_NORMAL, prefix_BGTZ_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BGTZL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BGTZL_NORMAL, body_BGTZL_NORMAL, prefix_BGTZL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BLEZ_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLEZ_NORMAL, body_BLEZ_NORMAL, prefix_BLEZ_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BLEZL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLEZL_NORMAL, body_BLEZL_NORMAL, prefix_BLEZL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZ_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZ_REGIMM, body_BLTZ_REGIMM, prefix_BLTZ_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZAL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZAL_REGIMM, body_BLTZAL_REGIMM, prefix_BLTZAL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZALL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZALL_REGIMM, body_BLTZALL_REGIMM, prefix_BLTZALL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BLTZL_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BLTZL_REGIMM, body_BLTZL_REGIMM, prefix_BLTZL_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_BNE_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BNE_NORMAL, body_BNE_NORMAL, prefix_BNE_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BNEL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BNEL_NORMAL, body_BNEL_NORMAL, prefix_BNEL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_BREAK_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BREAK_SPECIAL, body_BREAK_SPECIAL, prefix_BREAK_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_DIV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_DIV_SPECIAL, body_DIV_SPECIAL, prefix_DIV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_DIVU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_DIVU_SPECIAL, body_DIVU_SPECIAL, prefix_DIVU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_J_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_J_NORMAL, body_J_NORMAL, prefix_J_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_JAL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_JAL_NORMAL, body_JAL_NORMAL, prefix_JAL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_JALR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_JALR_SPECIAL, body_JALR_SPECIAL, prefix_JALR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_JR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_JR_SPECIAL, body_JR_SPECIAL, prefix_JR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_LB_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LB_NORMAL, body_LB_NORMAL, prefix_LB_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LBU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LBU_NORMAL, body_LBU_NORMAL, prefix_LBU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LH_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LH_NORMAL, body_LH_NORMAL, prefix_LH_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LHU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LHU_NORMAL, body_LHU_NORMAL, prefix_LHU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LL_NORMAL, body_LL_NORMAL, prefix_LL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LUI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LUI_NORMAL, body_LUI_NORMAL, prefix_LUI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LW_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LW_NORMAL, body_LW_NORMAL, prefix_LW_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LWCz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWCz_NORMAL, body_LWCz_NORMAL, prefix_LWCz_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LWL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWL_NORMAL, body_LWL_NORMAL, prefix_LWL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_LWR_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWR_NORMAL, body_LWR_NORMAL, prefix_LWR_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_MFHI_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFHI_SPECIAL, body_MFHI_SPECIAL, prefix_MFHI_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MFLO_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFLO_SPECIAL, body_MFLO_SPECIAL, prefix_MFLO_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MOVN_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVN_SPECIAL, body_MOVN_SPECIAL, prefix_MOVN_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MOVZ_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVZ_SPECIAL, body_MOVZ_SPECIAL, prefix_MOVZ_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MTHI_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTHI_SPECIAL, body_MTHI_SPECIAL, prefix_MTHI_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MTLO_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTLO_SPECIAL, body_MTLO_SPECIAL, prefix_MTLO_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MULT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MULT_SPECIAL, body_MULT_SPECIAL, prefix_MULT_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MULTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MULTU_SPECIAL, body_MULTU_SPECIAL, prefix_MULTU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_NOR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_NOR_SPECIAL, body_NOR_SPECIAL, prefix_NOR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_OR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_OR_SPECIAL, body_OR_SPECIAL, prefix_OR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_ORI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ORI_NORMAL, body_ORI_NORMAL, prefix_ORI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_PREF_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_PREF_NORMAL, body_PREF_NORMAL, prefix_PREF_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SB_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SB_NORMAL, body_SB_NORMAL, prefix_SB_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SC_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SC_NORMAL, body_SC_NORMAL, prefix_SC_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SH_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SH_NORMAL, body_SH_NORMAL, prefix_SH_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLLa_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLLa_SPECIAL, body_SLLa_SPECIAL, prefix_SLLa_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLLV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLLV_SPECIAL, body_SLLV_SPECIAL, prefix_SLLV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLT_SPECIAL, body_SLT_SPECIAL, prefix_SLT_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLTI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLTI_NORMAL, body_SLTI_NORMAL, prefix_SLTI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLTIU_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLTIU_NORMAL, body_SLTIU_NORMAL, prefix_SLTIU_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SLTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SLTU_SPECIAL, body_SLTU_SPECIAL, prefix_SLTU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRA_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRA_SPECIAL, body_SRA_SPECIAL, prefix_SRA_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRAV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRAV_SPECIAL, body_SRAV_SPECIAL, prefix_SRAV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRL_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRL_SPECIAL, body_SRL_SPECIAL, prefix_SRL_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SRLV_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SRLV_SPECIAL, body_SRLV_SPECIAL, prefix_SRLV_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SUB_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SUB_SPECIAL, body_SUB_SPECIAL, prefix_SUB_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SUBU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SUBU_SPECIAL, body_SUBU_SPECIAL, prefix_SUBU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SW_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SW_NORMAL, body_SW_NORMAL, prefix_SW_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SWCz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWCz_NORMAL, body_SWCz_NORMAL, prefix_SWCz_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SWL_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWL_NORMAL, body_SWL_NORMAL, prefix_SWL_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SWR_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWR_NORMAL, body_SWR_NORMAL, prefix_SWR_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_SYNC_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SYNC_SPECIAL, body_SYNC_SPECIAL, prefix_SYNC_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_SYSCALL_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SYSCALL_SPECIAL, body_SYSCALL_SPECIAL, prefix_SYSCALL_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TEQ_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TEQ_SPECIAL, body_TEQ_SPECIAL, prefix_TEQ_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TEQI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TEQI_REGIMM, body_TEQI_REGIMM, prefix_TEQI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TGE_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGE_SPECIAL, body_TGE_SPECIAL, prefix_TGE_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TGEI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGEI_REGIMM, body_TGEI_REGIMM, prefix_TGEI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TGEIU_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGEIU_REGIMM, body_TGEIU_REGIMM, prefix_TGEIU_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TGEU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TGEU_SPECIAL, body_TGEU_SPECIAL, prefix_TGEU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TLT_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLT_SPECIAL, body_TLT_SPECIAL, prefix_TLT_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TLTI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLTI_REGIMM, body_TLTI_REGIMM, prefix_TLTI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TLTIU_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLTIU_REGIMM, body_TLTIU_REGIMM, prefix_TLTIU_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_TLTU_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLTU_SPECIAL, body_TLTU_SPECIAL, prefix_TLTU_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TNE_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TNE_SPECIAL, body_TNE_SPECIAL, prefix_TNE_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_TNEI_REGIMM(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TNEI_REGIMM, body_TNEI_REGIMM, prefix_TNEI_REGIMM>(sd, instruction_0, cia);
}
sim_cia semantic_XOR_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_XOR_SPECIAL, body_XOR_SPECIAL, prefix_XOR_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_XORI_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_XORI_NORMAL, body_XORI_NORMAL, prefix_XORI_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ABS_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ABS_fmt_COP1, body_ABS_fmt_COP1, prefix_ABS_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_ADD_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ADD_fmt_COP1, body_ADD_fmt_COP1, prefix_ADD_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_BC1b_COP1S(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC1b_COP1S, body_BC1b_COP1S, prefix_BC1b_COP1S>(sd, instruction_0, cia);
}
sim_cia semantic_C_cond_fmtb_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_C_cond_fmtb_COP1, body_C_cond_fmtb_COP1, prefix_C_cond_fmtb_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CEIL_W_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CEIL_W_COP1, body_CEIL_W_COP1, prefix_CEIL_W_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CFC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CFC1b_COP1, body_CFC1b_COP1, prefix_CFC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CTC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CTC1b_COP1, body_CTC1b_COP1, prefix_CTC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CVT_D_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CVT_D_fmt_COP1, body_CVT_D_fmt_COP1, prefix_CVT_D_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CVT_S_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CVT_S_fmt_COP1, body_CVT_S_fmt_COP1, prefix_CVT_S_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_CVT_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CVT_W_fmt_COP1, body_CVT_W_fmt_COP1, prefix_CVT_W_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_DIV_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_DIV_fmt_COP1, body_DIV_fmt_COP1, prefix_DIV_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_FLOOR_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_FLOOR_W_fmt_COP1, body_FLOOR_W_fmt_COP1, prefix_FLOOR_W_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_LDC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LDC1b_COP1, body_LDC1b_COP1, prefix_LDC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_LWC1_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_LWC1_COP1, body_LWC1_COP1, prefix_LWC1_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MFC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFC1b_COP1, body_MFC1b_COP1, prefix_MFC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOV_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOV_fmt_COP1, body_MOV_fmt_COP1, prefix_MOV_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOVtf_SPECIAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVtf_SPECIAL, body_MOVtf_SPECIAL, prefix_MOVtf_SPECIAL>(sd, instruction_0, cia);
}
sim_cia semantic_MOVtf_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVtf_fmt_COP1, body_MOVtf_fmt_COP1, prefix_MOVtf_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOVN_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVN_fmt_COP1, body_MOVN_fmt_COP1, prefix_MOVN_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MOVZ_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MOVZ_fmt_COP1, body_MOVZ_fmt_COP1, prefix_MOVZ_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MTC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTC1b_COP1, body_MTC1b_COP1, prefix_MTC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_MUL_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MUL_fmt_COP1, body_MUL_fmt_COP1, prefix_MUL_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_NEG_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_NEG_fmt_COP1, body_NEG_fmt_COP1, prefix_NEG_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_RECIP_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RECIP_fmt_COP1, body_RECIP_fmt_COP1, prefix_RECIP_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_ROUND_W_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ROUND_W_fmt_COP1, body_ROUND_W_fmt_COP1, prefix_ROUND_W_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_RSQRT_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RSQRT_fmt_COP1, body_RSQRT_fmt_COP1, prefix_RSQRT_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SDC1b_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SDC1b_COP1, body_SDC1b_COP1, prefix_SDC1b_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SQRT_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SQRT_fmt_COP1, body_SQRT_fmt_COP1, prefix_SQRT_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SUB_fmt_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SUB_fmt_COP1, body_SUB_fmt_COP1, prefix_SUB_fmt_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SWC1_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWC1_COP1, body_SWC1_COP1, prefix_SWC1_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_SWXC1_COP1X(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_SWXC1_COP1X, body_SWXC1_COP1X, prefix_SWXC1_COP1X>(sd, instruction_0, cia);
}
sim_cia semantic_TRUNC_W_COP1(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TRUNC_W_COP1, body_TRUNC_W_COP1, prefix_TRUNC_W_COP1>(sd, instruction_0, cia);
}
sim_cia semantic_BC0F_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0F_COP0, body_BC0F_COP0, prefix_BC0F_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_BC0FL_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0FL_COP0, body_BC0FL_COP0, prefix_BC0FL_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_BC0T_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0T_COP0, body_BC0T_COP0, prefix_BC0T_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_BC0TL_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_BC0TL_COP0, body_BC0TL_COP0, prefix_BC0TL_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_CACHE_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_CACHE_NORMAL, body_CACHE_NORMAL, prefix_CACHE_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_ERET_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_ERET_COP0, body_ERET_COP0, prefix_ERET_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_MFC0_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MFC0_COP0, body_MFC0_COP0, prefix_MFC0_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_MTC0_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_MTC0_COP0, body_MTC0_COP0, prefix_MTC0_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_RFE_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_RFE_COP0, body_RFE_COP0, prefix_RFE_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_COPz_NORMAL(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_COPz_NORMAL, body_COPz_NORMAL, prefix_COPz_NORMAL>(sd, instruction_0, cia);
}
sim_cia semantic_TLBP_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBP_COP0, body_TLBP_COP0, prefix_TLBP_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_TLBR_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBR_COP0, body_TLBR_COP0, prefix_TLBR_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_TLBWI_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBWI_COP0, body_TLBWI_COP0, prefix_TLBWI_COP0>(sd, instruction_0, cia);
}
sim_cia semantic_TLBWR_COP0(SIM_DESC sd, instruction_word instruction_0, sim_cia cia) {
  return semantic_frame<itable_TLBWR_COP0, body_TLBWR_COP0, prefix_TLBWR_COP0>(sd, instruction_0, cia);
}
