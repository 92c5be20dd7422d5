// The fast engine's decoding: the operation and fields of each word of a
// page, the runs to the end of its block, and each entry's handler.
#include "fast-internal.h"
#include "idecode.h"
#include "support.h"

namespace fast_blocks {

namespace {

// The operation of a word the decoder gave row, before its fields are seen
// (register 0 as a destination, the coprocessor-1 handlers, likely BC1).
constexpr fast_op op_of_row(int row) {
  switch (row) {
  case itable_ADDU_SPECIAL: return op_addu;
  case itable_SUBU_SPECIAL: return op_subu;
  case itable_ADD_SPECIAL: return op_add;
  case itable_SUB_SPECIAL: return op_sub;
  case itable_AND_SPECIAL: return op_and;
  case itable_OR_SPECIAL: return op_or;
  case itable_XOR_SPECIAL: return op_xor;
  case itable_NOR_SPECIAL: return op_nor;
  case itable_SLT_SPECIAL: return op_slt;
  case itable_SLTU_SPECIAL: return op_sltu;
  case itable_SLLa_SPECIAL: return op_sll;
  case itable_SRL_SPECIAL: return op_srl;
  case itable_SRA_SPECIAL: return op_sra;
  case itable_SLLV_SPECIAL: return op_sllv;
  case itable_SRLV_SPECIAL: return op_srlv;
  case itable_SRAV_SPECIAL: return op_srav;
  case itable_MOVN_SPECIAL: return op_movn;
  case itable_MOVZ_SPECIAL: return op_movz;
  case itable_ADDIU_NORMAL: return op_addiu;
  case itable_ADDI_NORMAL: return op_addi;
  case itable_SLTI_NORMAL: return op_slti;
  case itable_SLTIU_NORMAL: return op_sltiu;
  case itable_ANDI_NORMAL: return op_andi;
  case itable_ORI_NORMAL: return op_ori;
  case itable_XORI_NORMAL: return op_xori;
  case itable_LUI_NORMAL: return op_lui;
  case itable_LB_NORMAL: return op_lb;
  case itable_LBU_NORMAL: return op_lbu;
  case itable_LH_NORMAL: return op_lh;
  case itable_LHU_NORMAL: return op_lhu;
  case itable_LW_NORMAL: return op_lw;
  case itable_SB_NORMAL: return op_sb;
  case itable_SH_NORMAL: return op_sh;
  case itable_SW_NORMAL: return op_sw;
  case itable_LWL_NORMAL: return op_lwl;
  case itable_LWR_NORMAL: return op_lwr;
  case itable_SWL_NORMAL: return op_swl;
  case itable_SWR_NORMAL: return op_swr;
  case itable_MULT_SPECIAL: return op_mult;
  case itable_MULTU_SPECIAL: return op_multu;
  case itable_DIV_SPECIAL: return op_div;
  case itable_DIVU_SPECIAL: return op_divu;
  case itable_MFHI_SPECIAL: return op_mfhi;
  case itable_MFLO_SPECIAL: return op_mflo;
  case itable_MTHI_SPECIAL: return op_mthi;
  case itable_MTLO_SPECIAL: return op_mtlo;
  case itable_TEQ_SPECIAL: return op_teq;
  case itable_TNE_SPECIAL: return op_tne;
  case itable_TGE_SPECIAL: return op_tge;
  case itable_TGEU_SPECIAL: return op_tgeu;
  case itable_TLT_SPECIAL: return op_tlt;
  case itable_TLTU_SPECIAL: return op_tltu;
  case itable_TEQI_REGIMM: return op_teqi;
  case itable_TNEI_REGIMM: return op_tnei;
  case itable_TGEI_REGIMM: return op_tgei;
  case itable_TGEIU_REGIMM: return op_tgeiu;
  case itable_TLTI_REGIMM: return op_tlti;
  case itable_TLTIU_REGIMM: return op_tltiu;
  case itable_BEQ_NORMAL: return op_beq;
  case itable_BNE_NORMAL: return op_bne;
  case itable_BLEZ_NORMAL: return op_blez;
  case itable_BGTZ_NORMAL: return op_bgtz;
  case itable_BLTZ_REGIMM: return op_bltz;
  case itable_BGEZ_REGIMM: return op_bgez;
  case itable_BLTZAL_REGIMM: return op_bltzal;
  case itable_BGEZAL_REGIMM: return op_bgezal;
  case itable_BEQL_NORMAL: return op_beql;
  case itable_BNEL_NORMAL: return op_bnel;
  case itable_BLEZL_NORMAL: return op_blezl;
  case itable_BGTZL_NORMAL: return op_bgtzl;
  case itable_BLTZL_REGIMM: return op_bltzl;
  case itable_BGEZL_REGIMM: return op_bgezl;
  case itable_BLTZALL_REGIMM: return op_bltzall;
  case itable_BGEZALL_REGIMM: return op_bgezall;
  case itable_J_NORMAL: return op_j;
  case itable_JAL_NORMAL: return op_jal;
  case itable_JR_SPECIAL: return op_jr;
  case itable_JALR_SPECIAL: return op_jalr;
  case itable_BC1b_COP1S: return op_bc1;
  // Load-linked, store-conditional, SYNC and PREF run their routine's body.
  case itable_LL_NORMAL: case itable_SC_NORMAL: case itable_SYNC_SPECIAL:
  case itable_PREF_NORMAL:
    return op_body;
  // The floating-point forms.
  case itable_ABS_fmt_COP1: case itable_ADD_fmt_COP1: case itable_C_cond_fmtb_COP1:
  case itable_CEIL_W_COP1: case itable_CFC1b_COP1: case itable_CTC1b_COP1:
  case itable_CVT_D_fmt_COP1: case itable_CVT_S_fmt_COP1: case itable_CVT_W_fmt_COP1:
  case itable_DIV_fmt_COP1: case itable_FLOOR_W_fmt_COP1: case itable_LDC1b_COP1:
  case itable_LWC1_COP1: case itable_MFC1b_COP1: case itable_MOV_fmt_COP1:
  case itable_MOVtf_SPECIAL: case itable_MOVtf_fmt_COP1: case itable_MOVN_fmt_COP1:
  case itable_MOVZ_fmt_COP1: case itable_MTC1b_COP1: case itable_MUL_fmt_COP1:
  case itable_NEG_fmt_COP1: case itable_RECIP_fmt_COP1: case itable_ROUND_W_fmt_COP1:
  case itable_RSQRT_fmt_COP1: case itable_SDC1b_COP1: case itable_SQRT_fmt_COP1:
  case itable_SUB_fmt_COP1: case itable_SWC1_COP1: case itable_SWXC1_COP1X:
  case itable_TRUNC_W_COP1:
    return op_body;
  default: return op_step;
  }
}

// The decoder's leaf that names the row a word goes to (-1: refused).
struct row_leaf {
  template <itable_index I>
  int hit() { return I; }
  int refuse() { return -1; }
  int bad_switch() { return -1; }
};

// The operation and fields of the word w at pc.
void decode_word(fast_entry &e, instruction_word w, sim_cia pc) {
  row_leaf leaf;
  int row = idecode_tree(w, leaf);
  e.pc = pc;
  e.op = op_step;
  e.row = 0;
  e.pair = false;
  if (row >= 0 && (w & idecode_recheck[row].mask) == idecode_recheck[row].value) {
    e.op = op_of_row(row);
    e.row = uint8_t(row);
    if (fast_fp_op k = fast_fp_decode(row, w); e.op == op_body && k != fast_fp_none)
      e.op = uint8_t(op_fp + unsigned(k) - 1);
    if (e.op == op_bc1 && !fast_fp_plain_branch(w)) e.op = op_bc1l;
    if (loads_rt(e.op) && insn_rt(w) == 0) e.op = op_body;
  }
  e.rs = insn_rs(w);
  e.rt = insn_rt(w);
  e.rd = insn_rd(w);
  e.sa = insn_sa(w);
  e.imm = e.op == op_body || is_fp(e.op)     ? w
          : (e.op == op_j || e.op == op_jal) ? insn_instr_index(w)
                                             : sign_extend16(insn_imm(w));
  if ((writes_only_rd(e.op) && e.rd == 0) || (writes_only_rt(e.op) && e.rt == 0))
    e.op = op_nop;
}

}  // namespace

template <bool Big>
void decode_page(fast_engine &fe, fast_page &p) {
  const handler_tables &h = handlers[Big][fe.counting];
  for (unsigned i = 0; i < words_per_page; ++i)
    decode_word(p.e[i], load32<Big>(p.host + 4 * i), p.base + 4 * i);
  // The end entry goes on at the next page's head; as a slot it runs that
  // page's first word.
  fast_entry &end = p.e[words_per_page];
  end = fast_entry{};
  if (p.next_host) decode_word(end, load32<Big>(p.next_host), p.base + page_size);
  end.pc = p.base + page_size;
  end.run = 0;
  end.fn = h.head;
  end.slot = h.slot[end.op];
  // A branch runs here only with a slot that the fast engine runs and that
  // is not itself a branch.
  for (unsigned i = 0; i < words_per_page; ++i) {
    fast_entry &e = p.e[i];
    if (is_branch(e.op) && (p.e[i + 1].op == op_step || is_branch(p.e[i + 1].op)))
      e.op = op_step;
  }
  p.slot_on_next = is_branch(p.e[words_per_page - 1].op);
  for (unsigned i = words_per_page; i-- > 0;) {
    fast_entry &e = p.e[i];
    if (e.op == op_step)
      e.run = 0;
    else if (is_branch(e.op))
      e.run = 2;
    else if (i + 1 == words_per_page || p.e[i + 1].op == op_step)
      e.run = 1;
    else
      e.run = uint16_t(1 + p.e[i + 1].run);
    if (is_branch(e.op)) {
      const bool nop_slot = p.e[i + 1].op == op_nop;
      const bool direct = is_pc_relative(e.op) &&
                          ((e.pc + 4 + (e.imm << 2)) & ~(page_size - 1)) == p.base;
      e.fn = h.branch[nop_slot][direct][e.op];
    } else {
      // The no-operations after a simple form in this page, which its
      // handler passes over.
      unsigned skip = 0;
      if (passes_nops(e.op))
        while (skip < max_skip && i + 1 + skip < words_per_page && p.e[i + 1 + skip].op == op_nop)
          ++skip;
      e.fn = h.run[skip][e.op];
      // A pair ends in this page's block.
      const int pair = i + 1 < words_per_page ? pair_index(e.op, p.e[i + 1].op) : -1;
      e.pair = pair >= 0;
      if (e.pair) e.fn = h.pair[pair];
    }
    e.slot = h.slot[e.op];
  }
  // Stores through the TLB must now see this page as code.
  fe.ctx.flush_write_tlb();
}

template void decode_page<false>(fast_engine &, fast_page &);
template void decode_page<true>(fast_engine &, fast_page &);

}  // namespace fast_blocks
