// The semantic routine frame, written once and wrapped around every body:
// field re-check, trace prefix and instruction line, per-instruction count,
// register 0 cleared, then the body, whose result is the next address.
//
// The decoder instantiates the frame in line at each of its leaves, so an
// instruction costs one call: that of its body.
#ifndef SIM_MIPS_FRAME_H
#define SIM_MIPS_FRAME_H

#include "itable.h"
#include "semantics.h"
#include "sim-profile.h"
#include "sim-trace.h"

using semantic_body = sim_cia (*)(SIM_DESC, sim_cpu *, instruction_word, sim_cia);
using semantic_prefix = void (*)(SIM_DESC, sim_cpu *, instruction_word, sim_cia, int);

inline constexpr semantic_body semantic_bodies[nr_itable_entries] = {
    body_RSVD_SPECIAL,
    body_ADD_SPECIAL,
    body_ADDI_NORMAL,
    body_ADDIU_NORMAL,
    body_ADDU_SPECIAL,
    body_AND_SPECIAL,
    body_ANDI_NORMAL,
    body_BEQ_NORMAL,
    body_BEQL_NORMAL,
    body_BGEZ_REGIMM,
    body_BGEZAL_REGIMM,
    body_BGEZALL_REGIMM,
    body_BGEZL_REGIMM,
    body_BGTZ_NORMAL,
    body_BGTZL_NORMAL,
    body_BLEZ_NORMAL,
    body_BLEZL_NORMAL,
    body_BLTZ_REGIMM,
    body_BLTZAL_REGIMM,
    body_BLTZALL_REGIMM,
    body_BLTZL_REGIMM,
    body_BNE_NORMAL,
    body_BNEL_NORMAL,
    body_BREAK_SPECIAL,
    body_DIV_SPECIAL,
    body_DIVU_SPECIAL,
    body_J_NORMAL,
    body_JAL_NORMAL,
    body_JALR_SPECIAL,
    body_JR_SPECIAL,
    body_LB_NORMAL,
    body_LBU_NORMAL,
    body_LH_NORMAL,
    body_LHU_NORMAL,
    body_LL_NORMAL,
    body_LUI_NORMAL,
    body_LW_NORMAL,
    body_LWCz_NORMAL,
    body_LWL_NORMAL,
    body_LWR_NORMAL,
    body_MFHI_SPECIAL,
    body_MFLO_SPECIAL,
    body_MOVN_SPECIAL,
    body_MOVZ_SPECIAL,
    body_MTHI_SPECIAL,
    body_MTLO_SPECIAL,
    body_MULT_SPECIAL,
    body_MULTU_SPECIAL,
    body_NOR_SPECIAL,
    body_OR_SPECIAL,
    body_ORI_NORMAL,
    body_PREF_NORMAL,
    body_SB_NORMAL,
    body_SC_NORMAL,
    body_SH_NORMAL,
    body_SLLa_SPECIAL,
    body_SLLV_SPECIAL,
    body_SLT_SPECIAL,
    body_SLTI_NORMAL,
    body_SLTIU_NORMAL,
    body_SLTU_SPECIAL,
    body_SRA_SPECIAL,
    body_SRAV_SPECIAL,
    body_SRL_SPECIAL,
    body_SRLV_SPECIAL,
    body_SUB_SPECIAL,
    body_SUBU_SPECIAL,
    body_SW_NORMAL,
    body_SWCz_NORMAL,
    body_SWL_NORMAL,
    body_SWR_NORMAL,
    body_SYNC_SPECIAL,
    body_SYSCALL_SPECIAL,
    body_TEQ_SPECIAL,
    body_TEQI_REGIMM,
    body_TGE_SPECIAL,
    body_TGEI_REGIMM,
    body_TGEIU_REGIMM,
    body_TGEU_SPECIAL,
    body_TLT_SPECIAL,
    body_TLTI_REGIMM,
    body_TLTIU_REGIMM,
    body_TLTU_SPECIAL,
    body_TNE_SPECIAL,
    body_TNEI_REGIMM,
    body_XOR_SPECIAL,
    body_XORI_NORMAL,
    body_ABS_fmt_COP1,
    body_ADD_fmt_COP1,
    body_BC1b_COP1S,
    body_C_cond_fmtb_COP1,
    body_CEIL_W_COP1,
    body_CFC1b_COP1,
    body_CTC1b_COP1,
    body_CVT_D_fmt_COP1,
    body_CVT_S_fmt_COP1,
    body_CVT_W_fmt_COP1,
    body_DIV_fmt_COP1,
    body_FLOOR_W_fmt_COP1,
    body_LDC1b_COP1,
    body_LWC1_COP1,
    body_MFC1b_COP1,
    body_MOV_fmt_COP1,
    body_MOVtf_SPECIAL,
    body_MOVtf_fmt_COP1,
    body_MOVN_fmt_COP1,
    body_MOVZ_fmt_COP1,
    body_MTC1b_COP1,
    body_MUL_fmt_COP1,
    body_NEG_fmt_COP1,
    body_RECIP_fmt_COP1,
    body_ROUND_W_fmt_COP1,
    body_RSQRT_fmt_COP1,
    body_SDC1b_COP1,
    body_SQRT_fmt_COP1,
    body_SUB_fmt_COP1,
    body_SWC1_COP1,
    body_SWXC1_COP1X,
    body_TRUNC_W_COP1,
    body_BC0F_COP0,
    body_BC0FL_COP0,
    body_BC0T_COP0,
    body_BC0TL_COP0,
    body_CACHE_NORMAL,
    body_ERET_COP0,
    body_MFC0_COP0,
    body_MTC0_COP0,
    body_RFE_COP0,
    body_COPz_NORMAL,
    body_TLBP_COP0,
    body_TLBR_COP0,
    body_TLBWI_COP0,
    body_TLBWR_COP0,
};

inline constexpr semantic_prefix semantic_prefixes[nr_itable_entries] = {
    prefix_RSVD_SPECIAL,
    prefix_ADD_SPECIAL,
    prefix_ADDI_NORMAL,
    prefix_ADDIU_NORMAL,
    prefix_ADDU_SPECIAL,
    prefix_AND_SPECIAL,
    prefix_ANDI_NORMAL,
    prefix_BEQ_NORMAL,
    prefix_BEQL_NORMAL,
    prefix_BGEZ_REGIMM,
    prefix_BGEZAL_REGIMM,
    prefix_BGEZALL_REGIMM,
    prefix_BGEZL_REGIMM,
    prefix_BGTZ_NORMAL,
    prefix_BGTZL_NORMAL,
    prefix_BLEZ_NORMAL,
    prefix_BLEZL_NORMAL,
    prefix_BLTZ_REGIMM,
    prefix_BLTZAL_REGIMM,
    prefix_BLTZALL_REGIMM,
    prefix_BLTZL_REGIMM,
    prefix_BNE_NORMAL,
    prefix_BNEL_NORMAL,
    prefix_BREAK_SPECIAL,
    prefix_DIV_SPECIAL,
    prefix_DIVU_SPECIAL,
    prefix_J_NORMAL,
    prefix_JAL_NORMAL,
    prefix_JALR_SPECIAL,
    prefix_JR_SPECIAL,
    prefix_LB_NORMAL,
    prefix_LBU_NORMAL,
    prefix_LH_NORMAL,
    prefix_LHU_NORMAL,
    prefix_LL_NORMAL,
    prefix_LUI_NORMAL,
    prefix_LW_NORMAL,
    prefix_LWCz_NORMAL,
    prefix_LWL_NORMAL,
    prefix_LWR_NORMAL,
    prefix_MFHI_SPECIAL,
    prefix_MFLO_SPECIAL,
    prefix_MOVN_SPECIAL,
    prefix_MOVZ_SPECIAL,
    prefix_MTHI_SPECIAL,
    prefix_MTLO_SPECIAL,
    prefix_MULT_SPECIAL,
    prefix_MULTU_SPECIAL,
    prefix_NOR_SPECIAL,
    prefix_OR_SPECIAL,
    prefix_ORI_NORMAL,
    prefix_PREF_NORMAL,
    prefix_SB_NORMAL,
    prefix_SC_NORMAL,
    prefix_SH_NORMAL,
    prefix_SLLa_SPECIAL,
    prefix_SLLV_SPECIAL,
    prefix_SLT_SPECIAL,
    prefix_SLTI_NORMAL,
    prefix_SLTIU_NORMAL,
    prefix_SLTU_SPECIAL,
    prefix_SRA_SPECIAL,
    prefix_SRAV_SPECIAL,
    prefix_SRL_SPECIAL,
    prefix_SRLV_SPECIAL,
    prefix_SUB_SPECIAL,
    prefix_SUBU_SPECIAL,
    prefix_SW_NORMAL,
    prefix_SWCz_NORMAL,
    prefix_SWL_NORMAL,
    prefix_SWR_NORMAL,
    prefix_SYNC_SPECIAL,
    prefix_SYSCALL_SPECIAL,
    prefix_TEQ_SPECIAL,
    prefix_TEQI_REGIMM,
    prefix_TGE_SPECIAL,
    prefix_TGEI_REGIMM,
    prefix_TGEIU_REGIMM,
    prefix_TGEU_SPECIAL,
    prefix_TLT_SPECIAL,
    prefix_TLTI_REGIMM,
    prefix_TLTIU_REGIMM,
    prefix_TLTU_SPECIAL,
    prefix_TNE_SPECIAL,
    prefix_TNEI_REGIMM,
    prefix_XOR_SPECIAL,
    prefix_XORI_NORMAL,
    prefix_ABS_fmt_COP1,
    prefix_ADD_fmt_COP1,
    prefix_BC1b_COP1S,
    prefix_C_cond_fmtb_COP1,
    prefix_CEIL_W_COP1,
    prefix_CFC1b_COP1,
    prefix_CTC1b_COP1,
    prefix_CVT_D_fmt_COP1,
    prefix_CVT_S_fmt_COP1,
    prefix_CVT_W_fmt_COP1,
    prefix_DIV_fmt_COP1,
    prefix_FLOOR_W_fmt_COP1,
    prefix_LDC1b_COP1,
    prefix_LWC1_COP1,
    prefix_MFC1b_COP1,
    prefix_MOV_fmt_COP1,
    prefix_MOVtf_SPECIAL,
    prefix_MOVtf_fmt_COP1,
    prefix_MOVN_fmt_COP1,
    prefix_MOVZ_fmt_COP1,
    prefix_MTC1b_COP1,
    prefix_MUL_fmt_COP1,
    prefix_NEG_fmt_COP1,
    prefix_RECIP_fmt_COP1,
    prefix_ROUND_W_fmt_COP1,
    prefix_RSQRT_fmt_COP1,
    prefix_SDC1b_COP1,
    prefix_SQRT_fmt_COP1,
    prefix_SUB_fmt_COP1,
    prefix_SWC1_COP1,
    prefix_SWXC1_COP1X,
    prefix_TRUNC_W_COP1,
    prefix_BC0F_COP0,
    prefix_BC0FL_COP0,
    prefix_BC0T_COP0,
    prefix_BC0TL_COP0,
    prefix_CACHE_NORMAL,
    prefix_ERET_COP0,
    prefix_MFC0_COP0,
    prefix_MTC0_COP0,
    prefix_RFE_COP0,
    prefix_COPz_NORMAL,
    prefix_TLBP_COP0,
    prefix_TLBR_COP0,
    prefix_TLBWI_COP0,
    prefix_TLBWR_COP0,
};

// Field re-check of each routine: a word reaching routine i is accepted when
// (word & mask) == value. A zero mask means no re-check.
struct idecode_check {
  uint32_t mask;
  uint32_t value;
};

inline constexpr idecode_check idecode_recheck[nr_itable_entries] = {
    {0x00000000, 0x00000000},  // RSVD
    {0x000007c0, 0x00000000},  // ADD
    {0x00000000, 0x00000000},  // ADDI
    {0x00000000, 0x00000000},  // ADDIU
    {0x000007c0, 0x00000000},  // ADDU
    {0x000007c0, 0x00000000},  // AND
    {0x00000000, 0x00000000},  // ANDI
    {0x00000000, 0x00000000},  // BEQ
    {0x00000000, 0x00000000},  // BEQL
    {0x00000000, 0x00000000},  // BGEZ
    {0x00000000, 0x00000000},  // BGEZAL
    {0x00000000, 0x00000000},  // BGEZALL
    {0x00000000, 0x00000000},  // BGEZL
    {0x001f0000, 0x00000000},  // BGTZ
    {0x001f0000, 0x00000000},  // BGTZL
    {0x001f0000, 0x00000000},  // BLEZ
    {0x001f0000, 0x00000000},  // BLEZL
    {0x00000000, 0x00000000},  // BLTZ
    {0x00000000, 0x00000000},  // BLTZAL
    {0x00000000, 0x00000000},  // BLTZALL
    {0x00000000, 0x00000000},  // BLTZL
    {0x00000000, 0x00000000},  // BNE
    {0x00000000, 0x00000000},  // BNEL
    {0x00000000, 0x00000000},  // BREAK
    {0x0000ffc0, 0x00000000},  // DIV
    {0x0000ffc0, 0x00000000},  // DIVU
    {0x00000000, 0x00000000},  // J
    {0x00000000, 0x00000000},  // JAL
    {0x001f07c0, 0x00000000},  // JALR
    {0x001fffc0, 0x00000000},  // JR
    {0x00000000, 0x00000000},  // LB
    {0x00000000, 0x00000000},  // LBU
    {0x00000000, 0x00000000},  // LH
    {0x00000000, 0x00000000},  // LHU
    {0x00000000, 0x00000000},  // LL
    {0x03e00000, 0x00000000},  // LUI
    {0x00000000, 0x00000000},  // LW
    {0x00000000, 0x00000000},  // LWCz
    {0x00000000, 0x00000000},  // LWL
    {0x00000000, 0x00000000},  // LWR
    {0x03ff07c0, 0x00000000},  // MFHI
    {0x03ff07c0, 0x00000000},  // MFLO
    {0x000007c0, 0x00000000},  // MOVN
    {0x000007c0, 0x00000000},  // MOVZ
    {0x001fffc0, 0x00000000},  // MTHI
    {0x001fffc0, 0x00000000},  // MTLO
    {0x0000ffc0, 0x00000000},  // MULT
    {0x0000ffc0, 0x00000000},  // MULTU
    {0x000007c0, 0x00000000},  // NOR
    {0x000007c0, 0x00000000},  // OR
    {0x00000000, 0x00000000},  // ORI
    {0x00000000, 0x00000000},  // PREF
    {0x00000000, 0x00000000},  // SB
    {0x00000000, 0x00000000},  // SC
    {0x00000000, 0x00000000},  // SH
    {0x03e00000, 0x00000000},  // SLLa
    {0x000007c0, 0x00000000},  // SLLV
    {0x000007c0, 0x00000000},  // SLT
    {0x00000000, 0x00000000},  // SLTI
    {0x00000000, 0x00000000},  // SLTIU
    {0x000007c0, 0x00000000},  // SLTU
    {0x03e00000, 0x00000000},  // SRA
    {0x000007c0, 0x00000000},  // SRAV
    {0x03e00000, 0x00000000},  // SRL
    {0x000007c0, 0x00000000},  // SRLV
    {0x000007c0, 0x00000000},  // SUB
    {0x000007c0, 0x00000000},  // SUBU
    {0x00000000, 0x00000000},  // SW
    {0x00000000, 0x00000000},  // SWCz
    {0x00000000, 0x00000000},  // SWL
    {0x00000000, 0x00000000},  // SWR
    {0x03fff800, 0x00000000},  // SYNC
    {0x00000000, 0x00000000},  // SYSCALL
    {0x00000000, 0x00000000},  // TEQ
    {0x00000000, 0x00000000},  // TEQI
    {0x00000000, 0x00000000},  // TGE
    {0x00000000, 0x00000000},  // TGEI
    {0x00000000, 0x00000000},  // TGEIU
    {0x00000000, 0x00000000},  // TGEU
    {0x00000000, 0x00000000},  // TLT
    {0x00000000, 0x00000000},  // TLTI
    {0x00000000, 0x00000000},  // TLTIU
    {0x00000000, 0x00000000},  // TLTU
    {0x00000000, 0x00000000},  // TNE
    {0x00000000, 0x00000000},  // TNEI
    {0x000007c0, 0x00000000},  // XOR
    {0x00000000, 0x00000000},  // XORI
    {0x001f0000, 0x00000000},  // ABS.fmt
    {0x00000000, 0x00000000},  // ADD.fmt
    {0x03e00000, 0x01000000},  // BC1b
    {0x000000c0, 0x00000000},  // C.cond.fmtb
    {0x001f0000, 0x00000000},  // CEIL.W
    {0x002007c0, 0x00000000},  // CFC1b
    {0x002007c0, 0x00000000},  // CTC1b
    {0x001f0000, 0x00000000},  // CVT.D.fmt
    {0x001f0000, 0x00000000},  // CVT.S.fmt
    {0x001f0000, 0x00000000},  // CVT.W.fmt
    {0x00000000, 0x00000000},  // DIV.fmt
    {0x001f0000, 0x00000000},  // FLOOR.W.fmt
    {0x00000000, 0x00000000},  // LDC1b
    {0x00000000, 0x00000000},  // LWC1
    {0x002007c0, 0x00000000},  // MFC1b
    {0x001f0000, 0x00000000},  // MOV.fmt
    {0x000207c0, 0x00000000},  // MOVtf
    {0x00020000, 0x00000000},  // MOVtf.fmt
    {0x00000000, 0x00000000},  // MOVN.fmt
    {0x00000000, 0x00000000},  // MOVZ.fmt
    {0x002007c0, 0x00000000},  // MTC1b
    {0x00000000, 0x00000000},  // MUL.fmt
    {0x001f0000, 0x00000000},  // NEG.fmt
    {0x001f0000, 0x00000000},  // RECIP.fmt
    {0x001f0000, 0x00000000},  // ROUND.W.fmt
    {0x001f0000, 0x00000000},  // RSQRT.fmt
    {0x00000000, 0x00000000},  // SDC1b
    {0x001f0000, 0x00000000},  // SQRT.fmt
    {0x00000000, 0x00000000},  // SUB.fmt
    {0x00000000, 0x00000000},  // SWC1
    {0x000007ff, 0x00000008},  // SWXC1
    {0x001f0000, 0x00000000},  // TRUNC.W
    {0x027c0000, 0x00000000},  // BC0F
    {0x027c0000, 0x00000000},  // BC0FL
    {0x027c0000, 0x00000000},  // BC0T
    {0x027c0000, 0x00000000},  // BC0TL
    {0x00000000, 0x00000000},  // CACHE
    {0x007cffe0, 0x00000000},  // ERET
    {0x026007c0, 0x00000000},  // MFC0
    {0x026007c0, 0x00000000},  // MTC0
    {0x007cffe0, 0x00000000},  // RFE
    {0x00000000, 0x00000000},  // COPz
    {0x007cffe0, 0x00000000},  // TLBP
    {0x007cffe0, 0x00000000},  // TLBR
    {0x007cffe0, 0x00000000},  // TLBWI
    {0x007cffe0, 0x00000000},  // TLBWR
};

// Every re-check tests only bits that the row's format fixes, against the
// values the format gives them.
constexpr bool idecode_recheck_within_formats() {
  for (int i = 0; i < nr_itable_entries; ++i) {
    itable_pattern p = itable_format_pattern(itable[i].format);
    const idecode_check &c = idecode_recheck[i];
    if ((c.mask & ~p.mask) != 0 || c.value != (p.value & c.mask)) return false;
  }
  return true;
}
static_assert(idecode_recheck_within_formats(), "a re-check tests bits its format leaves free");

// Out-of-line parts of the frame: the traced path and the refusal.
void semantic_trace(SIM_DESC sd, sim_cpu *cpu, itable_index row, instruction_word insn,
                    sim_cia cia);
[[noreturn]] void semantic_refuse(SIM_DESC sd, sim_cpu *cpu, sim_cia cia);

template <itable_index I>
[[gnu::always_inline]] inline sim_cia semantic_frame(SIM_DESC sd, instruction_word insn,
                                                     sim_cia cia) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  constexpr idecode_check check = idecode_recheck[I];
  if constexpr (check.mask != 0)
    if ((insn & check.mask) != check.value) [[unlikely]]
      semantic_refuse(sd, cpu, cia);
  if (cpu->base.trace_data.trace_any_p) [[unlikely]]
    semantic_trace(sd, cpu, I, insn, cia);
  PROFILE_DATA &p = cpu->base.profile_data;
  if (p.profile_flags[PROFILE_INSN_IDX]) [[unlikely]]
    p.insn_count[I] += 1;
  cpu->registers[0] = 0;
  return semantic_bodies[I](sd, cpu, insn, cia);
}

#endif
