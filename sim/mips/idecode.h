// The instruction decoder: one tree of switches on the instruction word's
// fields, shared by the engine loop and idecode_issue (the delay-slot path).
//
// The tree only tells forms apart; each routine re-checks the remaining fixed
// fields of its own format (idecode_recheck, applied by the routine frame).
// The tree is a template over what to do at a leaf, so the engine can call
// the routine directly while a test can record which routine was chosen.
#ifndef SIM_MIPS_IDECODE_H
#define SIM_MIPS_IDECODE_H

#include "frame.h"
#include "itable.h"
#include "semantics.h"

// The decoding tree. Leaf must provide `template <itable_index I> R hit()`
// (the word goes to row I's routine), `R refuse()` (reserved instruction) and
// `R bad_switch()` (a field value no case covers; cannot happen).
template <class Leaf>
[[gnu::always_inline]] inline auto idecode_tree(instruction_word w, Leaf &leaf) {
  // The fields are cut out once and each opcode uses those it needs. For 0x8FBF0010 the opcode is
  // 35, rs 29 and rt 31, so the word goes straight to the LW leaf and neither rs nor rt has a say
  // in the choice.
  const unsigned rs = (w >> 21) & 31;
  const unsigned rt = (w >> 16) & 31;
  const unsigned funct = w & 63;
  // The shift leaves six bits, and the cases below name each value from 0 to 63 once, as a leaf, a
  // subtree or a refusal. A new form has to take its number out of the refusal list, or the
  // duplicate label stops the build.
  switch (w >> 26) {
  case 0:  // SPECIAL, by funct
    switch (funct) {
    // The all-zero word, the usual MIPS no-op, arrives here as a shift of register 0 by nothing.
    // The tree looks at the opcode and funct only; what the other bits hold is for the routine's
    // re-check.
    case 0: return leaf.template hit<itable_SLLa_SPECIAL>();
    case 1: return leaf.template hit<itable_MOVtf_SPECIAL>();
    case 2: return leaf.template hit<itable_SRL_SPECIAL>();
    case 3: return leaf.template hit<itable_SRA_SPECIAL>();
    case 4: return leaf.template hit<itable_SLLV_SPECIAL>();
    // Funct 5 has a row of its own, so it goes through the routine frame, with its tracing and
    // counting, before its body decides the outcome. The functs listed as refused below skip the
    // frame.
    case 5: return leaf.template hit<itable_RSVD_SPECIAL>();
    case 6: return leaf.template hit<itable_SRLV_SPECIAL>();
    case 7: return leaf.template hit<itable_SRAV_SPECIAL>();
    case 8: return leaf.template hit<itable_JR_SPECIAL>();
    case 9: return leaf.template hit<itable_JALR_SPECIAL>();
    case 10: return leaf.template hit<itable_MOVZ_SPECIAL>();
    case 11: return leaf.template hit<itable_MOVN_SPECIAL>();
    case 12: return leaf.template hit<itable_SYSCALL_SPECIAL>();
    case 13: return leaf.template hit<itable_BREAK_SPECIAL>();
    case 15: return leaf.template hit<itable_SYNC_SPECIAL>();
    case 16: return leaf.template hit<itable_MFHI_SPECIAL>();
    case 17: return leaf.template hit<itable_MTHI_SPECIAL>();
    case 18: return leaf.template hit<itable_MFLO_SPECIAL>();
    case 19: return leaf.template hit<itable_MTLO_SPECIAL>();
    case 24: return leaf.template hit<itable_MULT_SPECIAL>();
    case 25: return leaf.template hit<itable_MULTU_SPECIAL>();
    case 26: return leaf.template hit<itable_DIV_SPECIAL>();
    case 27: return leaf.template hit<itable_DIVU_SPECIAL>();
    case 32: return leaf.template hit<itable_ADD_SPECIAL>();
    case 33: return leaf.template hit<itable_ADDU_SPECIAL>();
    case 34: return leaf.template hit<itable_SUB_SPECIAL>();
    case 35: return leaf.template hit<itable_SUBU_SPECIAL>();
    case 36: return leaf.template hit<itable_AND_SPECIAL>();
    case 37: return leaf.template hit<itable_OR_SPECIAL>();
    case 38: return leaf.template hit<itable_XOR_SPECIAL>();
    case 39: return leaf.template hit<itable_NOR_SPECIAL>();
    case 42: return leaf.template hit<itable_SLT_SPECIAL>();
    case 43: return leaf.template hit<itable_SLTU_SPECIAL>();
    case 48: return leaf.template hit<itable_TGE_SPECIAL>();
    case 49: return leaf.template hit<itable_TGEU_SPECIAL>();
    case 50: return leaf.template hit<itable_TLT_SPECIAL>();
    case 51: return leaf.template hit<itable_TLTU_SPECIAL>();
    case 52: return leaf.template hit<itable_TEQ_SPECIAL>();
    case 54: return leaf.template hit<itable_TNE_SPECIAL>();
    // The unused functs are spelled out instead of being left to the default, which keeps a
    // reserved instruction (refuse) apart from a hole in the tree (bad_switch).
    case 14: case 20: case 21: case 22: case 23: case 28: case 29: case 30: case 31:
    case 40: case 41: case 44: case 45: case 46: case 47: case 53: case 55:
    case 56: case 57: case 58: case 59: case 60: case 61: case 62: case 63:
      return leaf.refuse();
    default: return leaf.bad_switch();
    }
  case 1:  // REGIMM, by rt
    // Here rt is no register number but selects the operation, while rs names the register tested.
    // As under SPECIAL, all 32 values are listed, so the default stays unreachable.
    switch (rt) {
    case 0: return leaf.template hit<itable_BLTZ_REGIMM>();
    case 1: return leaf.template hit<itable_BGEZ_REGIMM>();
    case 2: return leaf.template hit<itable_BLTZL_REGIMM>();
    case 3: return leaf.template hit<itable_BGEZL_REGIMM>();
    case 8: return leaf.template hit<itable_TGEI_REGIMM>();
    case 9: return leaf.template hit<itable_TGEIU_REGIMM>();
    case 10: return leaf.template hit<itable_TLTI_REGIMM>();
    case 11: return leaf.template hit<itable_TLTIU_REGIMM>();
    case 12: return leaf.template hit<itable_TEQI_REGIMM>();
    case 14: return leaf.template hit<itable_TNEI_REGIMM>();
    case 16: return leaf.template hit<itable_BLTZAL_REGIMM>();
    case 17: return leaf.template hit<itable_BGEZAL_REGIMM>();
    case 18: return leaf.template hit<itable_BLTZALL_REGIMM>();
    case 19: return leaf.template hit<itable_BGEZALL_REGIMM>();
    case 4: case 5: case 6: case 7: case 13: case 15: case 20: case 21: case 22: case 23:
    case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31:
      return leaf.refuse();
    default: return leaf.bad_switch();
    }
  case 2: return leaf.template hit<itable_J_NORMAL>();
  case 3: return leaf.template hit<itable_JAL_NORMAL>();
  case 4: return leaf.template hit<itable_BEQ_NORMAL>();
  case 5: return leaf.template hit<itable_BNE_NORMAL>();
  case 6: return leaf.template hit<itable_BLEZ_NORMAL>();
  case 7: return leaf.template hit<itable_BGTZ_NORMAL>();
  case 8: return leaf.template hit<itable_ADDI_NORMAL>();
  case 9: return leaf.template hit<itable_ADDIU_NORMAL>();
  case 10: return leaf.template hit<itable_SLTI_NORMAL>();
  case 11: return leaf.template hit<itable_SLTIU_NORMAL>();
  case 12: return leaf.template hit<itable_ANDI_NORMAL>();
  case 13: return leaf.template hit<itable_ORI_NORMAL>();
  case 14: return leaf.template hit<itable_XORI_NORMAL>();
  case 15: return leaf.template hit<itable_LUI_NORMAL>();
  case 16: {  // COP0
    const unsigned f5 = w & 31;  // funct bit 5 is left to the re-checks
    // This marks only a candidate for the TLB and exception-return group, since a move or branch
    // can carry the same low bits. 0x41000008, a BC0F with offset 8, has f5 = 8 and bits 16 and 17
    // clear, so it passes the test as well.
    const bool op_form = ((w >> 16) & 3) == 0 &&
                         (f5 == 1 || f5 == 2 || f5 == 6 || f5 == 8 || f5 == 16 || f5 == 24);
    if (op_form) {
      // Bit 25 is included here because it separates the operations (4) from the moves and the
      // branch (0, 1, 2), which are therefore repeated in this switch. 0x42000018 gives 4 with f5
      // = 24 and reaches ERET; 0x41000008 gives 2 and reaches BC0F.
      switch ((w >> 23) & 7) {
      case 0: return leaf.template hit<itable_MFC0_COP0>();
      case 1: return leaf.template hit<itable_MTC0_COP0>();
      // No look at the branch kind is needed: op_form requires bits 16 and 17 to be zero, which is
      // the BC0F pattern.
      case 2: return leaf.template hit<itable_BC0F_COP0>();
      case 4:
        // The values listed here must stay the same as those in op_form; one added there alone
        // would end in bad_switch.
        switch (f5) {
        case 1: return leaf.template hit<itable_TLBR_COP0>();
        case 2: return leaf.template hit<itable_TLBWI_COP0>();
        case 6: return leaf.template hit<itable_TLBWR_COP0>();
        case 8: return leaf.template hit<itable_TLBP_COP0>();
        case 16: return leaf.template hit<itable_RFE_COP0>();
        case 24: return leaf.template hit<itable_ERET_COP0>();
        default: return leaf.bad_switch();
        }
      case 3: case 5: case 6: case 7: return leaf.refuse();
      default: return leaf.bad_switch();
      }
    }
    // Only bits 23 and 24 are read on this path. A word with bit 25 set and no operation code in
    // f5, such as 0x42000003, still lands on a leaf, here MFC0, and it is up to that routine's
    // re-check to turn it down.
    switch ((w >> 23) & 3) {
    case 0: return leaf.template hit<itable_MFC0_COP0>();
    case 1: return leaf.template hit<itable_MTC0_COP0>();
    case 2:
      // Bit 16 chooses between branching on false and on true, bit 17 selects the likely variant:
      // 3 is therefore BC0TL.
      switch ((w >> 16) & 3) {
      case 0: return leaf.template hit<itable_BC0F_COP0>();
      case 1: return leaf.template hit<itable_BC0T_COP0>();
      case 2: return leaf.template hit<itable_BC0FL_COP0>();
      case 3: return leaf.template hit<itable_BC0TL_COP0>();
      default: return leaf.bad_switch();
      }
    case 3: return leaf.refuse();
    default: return leaf.bad_switch();
    }
  }
  case 17:  // COP1, by funct first
    // The branch keeps its offset in the low 16 bits, so any funct value can belong to one, and
    // the BC1b leaf has to appear in every group below. 0x45000001 has rs 8 and funct 1: a branch
    // with offset 1, not a subtraction.
    switch (funct) {
    case 0:
      // Dropping the low bit of rs pairs neighbouring values: 0 and 1 both go to MFC1b, and 16 to
      // 23 (a double is 17, giving 8) to ADD_fmt. The routine receives the whole word and can
      // still tell the pair apart.
      switch (rs >> 1) {
      case 0: return leaf.template hit<itable_MFC1b_COP1>();
      case 1: return leaf.template hit<itable_CFC1b_COP1>();
      case 2: return leaf.template hit<itable_MTC1b_COP1>();
      case 3: return leaf.template hit<itable_CTC1b_COP1>();
      case 4: return leaf.template hit<itable_BC1b_COP1S>();
      case 8: case 9: case 10: case 11: return leaf.template hit<itable_ADD_fmt_COP1>();
      case 5: case 6: case 7: case 12: case 13: case 14: case 15: return leaf.refuse();
      default: return leaf.bad_switch();
      }
    case 32: case 36:
      // Unlike the next group, which sends rs 8 to 15 to the branch, this one accepts 8 alone and
      // refuses 9 to 15. Format 22 is refused here too, rather than in the conversion routines.
      if (rs == 8) return leaf.template hit<itable_BC1b_COP1S>();
      if (rs >= 16 && rs <= 23 && rs != 22) {
        if (funct == 32) return leaf.template hit<itable_CVT_S_fmt_COP1>();
        return leaf.template hit<itable_CVT_W_fmt_COP1>();
      }
      return leaf.refuse();
    // This list and the inner switch on funct go together: a funct below 48 added here without a
    // case there would reach bad_switch for rs 16 to 23.
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
    case 12: case 13: case 14: case 15: case 17: case 18: case 19: case 21: case 22:
    case 33:
    case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55:
    case 56: case 57: case 58: case 59: case 60: case 61: case 62: case 63:
      switch (rs >> 3) {
      case 1: return leaf.template hit<itable_BC1b_COP1S>();
      case 2:
        switch (funct) {
        case 1: return leaf.template hit<itable_SUB_fmt_COP1>();
        case 2: return leaf.template hit<itable_MUL_fmt_COP1>();
        case 3: return leaf.template hit<itable_DIV_fmt_COP1>();
        case 4: return leaf.template hit<itable_SQRT_fmt_COP1>();
        case 5: return leaf.template hit<itable_ABS_fmt_COP1>();
        case 6: return leaf.template hit<itable_MOV_fmt_COP1>();
        case 7: return leaf.template hit<itable_NEG_fmt_COP1>();
        case 12: return leaf.template hit<itable_ROUND_W_fmt_COP1>();
        case 13: return leaf.template hit<itable_TRUNC_W_COP1>();
        case 14: return leaf.template hit<itable_CEIL_W_COP1>();
        case 15: return leaf.template hit<itable_FLOOR_W_fmt_COP1>();
        case 17: return leaf.template hit<itable_MOVtf_fmt_COP1>();
        case 18: return leaf.template hit<itable_MOVZ_fmt_COP1>();
        case 19: return leaf.template hit<itable_MOVN_fmt_COP1>();
        case 21: return leaf.template hit<itable_RECIP_fmt_COP1>();
        case 22: return leaf.template hit<itable_RSQRT_fmt_COP1>();
        case 33: return leaf.template hit<itable_CVT_D_fmt_COP1>();
        default:
          // The sixteen compares, funct 48 to 63, share one routine, since the condition is in the
          // low four bits of the word it is given.
          if (funct >= 48) return leaf.template hit<itable_C_cond_fmtb_COP1>();
          return leaf.bad_switch();
        }
      case 0: case 3: return leaf.refuse();
      default: return leaf.bad_switch();
      }
    default:  // no form with this funct: only the branch can match
      // A word with an arithmetic format, say rs 16 with funct 8, comes here too, so the branch's
      // re-check has to tell it from a real branch.
      return leaf.template hit<itable_BC1b_COP1S>();
    }
  case 18: return leaf.template hit<itable_COPz_NORMAL>();
  // The whole opcode has this single leaf, whatever the funct; telling its words apart is left to
  // the routine.
  case 19: return leaf.template hit<itable_SWXC1_COP1X>();
  case 20: return leaf.template hit<itable_BEQL_NORMAL>();
  case 21: return leaf.template hit<itable_BNEL_NORMAL>();
  case 22: return leaf.template hit<itable_BLEZL_NORMAL>();
  case 23: return leaf.template hit<itable_BGTZL_NORMAL>();
  case 32: return leaf.template hit<itable_LB_NORMAL>();
  case 33: return leaf.template hit<itable_LH_NORMAL>();
  case 34: return leaf.template hit<itable_LWL_NORMAL>();
  case 35: return leaf.template hit<itable_LW_NORMAL>();
  case 36: return leaf.template hit<itable_LBU_NORMAL>();
  case 37: return leaf.template hit<itable_LHU_NORMAL>();
  case 38: return leaf.template hit<itable_LWR_NORMAL>();
  case 40: return leaf.template hit<itable_SB_NORMAL>();
  case 41: return leaf.template hit<itable_SH_NORMAL>();
  case 42: return leaf.template hit<itable_SWL_NORMAL>();
  case 43: return leaf.template hit<itable_SW_NORMAL>();
  case 46: return leaf.template hit<itable_SWR_NORMAL>();
  case 47: return leaf.template hit<itable_CACHE_NORMAL>();
  case 48: return leaf.template hit<itable_LL_NORMAL>();
  case 49: return leaf.template hit<itable_LWC1_COP1>();
  case 50: return leaf.template hit<itable_LWCz_NORMAL>();
  case 51: return leaf.template hit<itable_PREF_NORMAL>();
  case 53: return leaf.template hit<itable_LDC1b_COP1>();
  // The stores from here on are the loads above plus 8: 48 and 56, 49 and 57, 50 and 58, 53 and
  // 61.
  case 56: return leaf.template hit<itable_SC_NORMAL>();
  case 57: return leaf.template hit<itable_SWC1_COP1>();
  case 58: return leaf.template hit<itable_SWCz_NORMAL>();
  case 61: return leaf.template hit<itable_SDC1b_COP1>();
  case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31:
  case 39: case 44: case 45: case 52: case 54: case 55: case 59: case 60: case 62: case 63:
    return leaf.refuse();
  default: return leaf.bad_switch();
  }
}

// The defensive default of the tree (a refused word goes to the routine
// frame's refusal, semantic_refuse).
[[noreturn]] void idecode_bad_switch(SIM_DESC sd, sim_cia cia);

// The leaf that executes: runs the chosen form's routine frame (in line,
// whatever the compiler's limits), which calls the body.
struct idecode_issue_leaf {
  // Filled by position in idecode_execute, so the order of these members matters.
  SIM_DESC sd;
  instruction_word insn;
  sim_cia cia;
  template <itable_index I>
  [[gnu::always_inline]] sim_cia hit() {
    // With the row as a template argument, the re-check's mask and value are compile-time
    // constants, and a row with a zero mask has no test at all. The result is the body's next
    // address.
    return semantic_frame<I>(sd, insn, cia);
  }
  // The callee never returns, so no value is needed, but the type must remain sim_cia: the tree's
  // auto return type requires all its leaf calls to agree.
  sim_cia refuse() { semantic_refuse(sd, STATE_CPU(sd, 0), cia); }
  sim_cia bad_switch() { idecode_bad_switch(sd, cia); }
};

// Selects and runs the routine of `insn` at `cia`; returns its next address.
[[gnu::always_inline]] inline sim_cia idecode_execute(SIM_DESC sd, instruction_word insn,
                                                      sim_cia cia) {
  // The word is handed over twice, to the tree for choosing the row and to the leaf for the
  // routine; both must be the same word, or the re-check would test something other than what was
  // decoded.
  idecode_issue_leaf leaf{sd, insn, cia};
  return idecode_tree(insn, leaf);
}

#endif
