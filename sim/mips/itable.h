// The instruction table: the 133 instruction forms of the processor, one row
// per form in description order. A row's number is the instruction number
// used by the semantic routines, the profile counters and the traces.
#ifndef SIM_MIPS_ITABLE_H
#define SIM_MIPS_ITABLE_H

#include <cstdint>
#include <string_view>

enum itable_index : int {
  itable_RSVD_SPECIAL = 0,
  itable_ADD_SPECIAL = 1,
  itable_ADDI_NORMAL = 2,
  itable_ADDIU_NORMAL = 3,
  itable_ADDU_SPECIAL = 4,
  itable_AND_SPECIAL = 5,
  itable_ANDI_NORMAL = 6,
  itable_BEQ_NORMAL = 7,
  itable_BEQL_NORMAL = 8,
  itable_BGEZ_REGIMM = 9,
  itable_BGEZAL_REGIMM = 10,
  itable_BGEZALL_REGIMM = 11,
  itable_BGEZL_REGIMM = 12,
  itable_BGTZ_NORMAL = 13,
  itable_BGTZL_NORMAL = 14,
  itable_BLEZ_NORMAL = 15,
  itable_BLEZL_NORMAL = 16,
  itable_BLTZ_REGIMM = 17,
  itable_BLTZAL_REGIMM = 18,
  itable_BLTZALL_REGIMM = 19,
  itable_BLTZL_REGIMM = 20,
  itable_BNE_NORMAL = 21,
  itable_BNEL_NORMAL = 22,
  itable_BREAK_SPECIAL = 23,
  itable_DIV_SPECIAL = 24,
  itable_DIVU_SPECIAL = 25,
  itable_J_NORMAL = 26,
  itable_JAL_NORMAL = 27,
  itable_JALR_SPECIAL = 28,
  itable_JR_SPECIAL = 29,
  itable_LB_NORMAL = 30,
  itable_LBU_NORMAL = 31,
  itable_LH_NORMAL = 32,
  itable_LHU_NORMAL = 33,
  itable_LL_NORMAL = 34,
  itable_LUI_NORMAL = 35,
  itable_LW_NORMAL = 36,
  itable_LWCz_NORMAL = 37,
  itable_LWL_NORMAL = 38,
  itable_LWR_NORMAL = 39,
  itable_MFHI_SPECIAL = 40,
  itable_MFLO_SPECIAL = 41,
  itable_MOVN_SPECIAL = 42,
  itable_MOVZ_SPECIAL = 43,
  itable_MTHI_SPECIAL = 44,
  itable_MTLO_SPECIAL = 45,
  itable_MULT_SPECIAL = 46,
  itable_MULTU_SPECIAL = 47,
  itable_NOR_SPECIAL = 48,
  itable_OR_SPECIAL = 49,
  itable_ORI_NORMAL = 50,
  itable_PREF_NORMAL = 51,
  itable_SB_NORMAL = 52,
  itable_SC_NORMAL = 53,
  itable_SH_NORMAL = 54,
  itable_SLLa_SPECIAL = 55,
  itable_SLLV_SPECIAL = 56,
  itable_SLT_SPECIAL = 57,
  itable_SLTI_NORMAL = 58,
  itable_SLTIU_NORMAL = 59,
  itable_SLTU_SPECIAL = 60,
  itable_SRA_SPECIAL = 61,
  itable_SRAV_SPECIAL = 62,
  itable_SRL_SPECIAL = 63,
  itable_SRLV_SPECIAL = 64,
  itable_SUB_SPECIAL = 65,
  itable_SUBU_SPECIAL = 66,
  itable_SW_NORMAL = 67,
  itable_SWCz_NORMAL = 68,
  itable_SWL_NORMAL = 69,
  itable_SWR_NORMAL = 70,
  itable_SYNC_SPECIAL = 71,
  itable_SYSCALL_SPECIAL = 72,
  itable_TEQ_SPECIAL = 73,
  itable_TEQI_REGIMM = 74,
  itable_TGE_SPECIAL = 75,
  itable_TGEI_REGIMM = 76,
  itable_TGEIU_REGIMM = 77,
  itable_TGEU_SPECIAL = 78,
  itable_TLT_SPECIAL = 79,
  itable_TLTI_REGIMM = 80,
  itable_TLTIU_REGIMM = 81,
  itable_TLTU_SPECIAL = 82,
  itable_TNE_SPECIAL = 83,
  itable_TNEI_REGIMM = 84,
  itable_XOR_SPECIAL = 85,
  itable_XORI_NORMAL = 86,
  itable_ABS_fmt_COP1 = 87,
  itable_ADD_fmt_COP1 = 88,
  itable_BC1b_COP1S = 89,
  itable_C_cond_fmtb_COP1 = 90,
  itable_CEIL_W_COP1 = 91,
  itable_CFC1b_COP1 = 92,
  itable_CTC1b_COP1 = 93,
  itable_CVT_D_fmt_COP1 = 94,
  itable_CVT_S_fmt_COP1 = 95,
  itable_CVT_W_fmt_COP1 = 96,
  itable_DIV_fmt_COP1 = 97,
  itable_FLOOR_W_fmt_COP1 = 98,
  itable_LDC1b_COP1 = 99,
  itable_LWC1_COP1 = 100,
  itable_MFC1b_COP1 = 101,
  itable_MOV_fmt_COP1 = 102,
  itable_MOVtf_SPECIAL = 103,
  itable_MOVtf_fmt_COP1 = 104,
  itable_MOVN_fmt_COP1 = 105,
  itable_MOVZ_fmt_COP1 = 106,
  itable_MTC1b_COP1 = 107,
  itable_MUL_fmt_COP1 = 108,
  itable_NEG_fmt_COP1 = 109,
  itable_RECIP_fmt_COP1 = 110,
  itable_ROUND_W_fmt_COP1 = 111,
  itable_RSQRT_fmt_COP1 = 112,
  itable_SDC1b_COP1 = 113,
  itable_SQRT_fmt_COP1 = 114,
  itable_SUB_fmt_COP1 = 115,
  itable_SWC1_COP1 = 116,
  itable_SWXC1_COP1X = 117,
  itable_TRUNC_W_COP1 = 118,
  itable_BC0F_COP0 = 119,
  itable_BC0FL_COP0 = 120,
  itable_BC0T_COP0 = 121,
  itable_BC0TL_COP0 = 122,
  itable_CACHE_NORMAL = 123,
  itable_ERET_COP0 = 124,
  itable_MFC0_COP0 = 125,
  itable_MTC0_COP0 = 126,
  itable_RFE_COP0 = 127,
  itable_COPz_NORMAL = 128,
  itable_TLBP_COP0 = 129,
  itable_TLBR_COP0 = 130,
  itable_TLBWI_COP0 = 131,
  itable_TLBWR_COP0 = 132,
  nr_itable_entries = 133,
};

enum itable_flags { itable_flag_32 = 0, itable_flag_f = 1, nr_itable_flags = 2 };
enum itable_options { nr_itable_options = 0 };
enum itable_processors {
  itable_processor_mdmx = 0,
  itable_processor_mips16 = 1,
  itable_processor_mips32 = 2,
  itable_processor_mips3d = 3,
  itable_processor_mips64 = 4,
  itable_processor_mipsI = 5,
  itable_processor_mipsII = 6,
  itable_processor_mipsIII = 7,
  itable_processor_mipsIV = 8,
  itable_processor_mipsV = 9,
  itable_processor_r3900 = 10,
  itable_processor_sb1 = 11,
  itable_processor_vr4100 = 12,
  itable_processor_vr4120 = 13,
  itable_processor_vr5000 = 14,
  itable_processor_vr5400 = 15,
  itable_processor_vr5500 = 16,
  nr_itable_processors = 17,
};

inline constexpr const char *itable_flag_names[nr_itable_flags + 1] = {"32", "f", nullptr};
inline constexpr const char *itable_option_names[nr_itable_options + 1] = {nullptr};
inline constexpr const char *itable_processor_names[nr_itable_processors + 1] = {
    "mdmx",  "mips16", "mips32", "mips3d", "mips64", "mipsI",  "mipsII",
    "mipsIII", "mipsIV", "mipsV", "r3900", "sb1",   "vr4100", "vr4120",
    "vr5000", "vr5400", "vr5500", nullptr};

inline constexpr int sizeof_itable_form = 8;
inline constexpr int sizeof_itable_name = 12;
inline constexpr int sizeof_itable_file = 10;

struct itable_info {
  itable_index nr;
  const char *format;
  const char *form;
  const char *flags;
  unsigned char flag[nr_itable_flags + 1];
  const char *options;
  unsigned char option[nr_itable_options + 1];
  const char *processors;
  unsigned char processor[nr_itable_processors + 1];
  const char *name;
  const char *file;
  int line_nr;
};

inline constexpr itable_info itable[nr_itable_entries] = {
    {itable_RSVD_SPECIAL, "6.0x0,5.*,5.*,5.*,5.OP,6.0x5", "SPECIAL", "32", {1,0,99}, "", {99}, "", {0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,99}, "RSVD", "mips.opdl", 88},
    {itable_ADD_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x20", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ADD", "mips.opdl", 406},
    {itable_ADDI_NORMAL, "6.0x8,5.RS,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ADDI", "mips.opdl", 432},
    {itable_ADDIU_NORMAL, "6.0x9,5.RS,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ADDIU", "mips.opdl", 467},
    {itable_ADDU_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x21", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ADDU", "mips.opdl", 494},
    {itable_AND_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x24", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "AND", "mips.opdl", 519},
    {itable_ANDI_NORMAL, "6.0xc,5.RS,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ANDI", "mips.opdl", 537},
    {itable_BEQ_NORMAL, "6.0x4,5.RS,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BEQ", "mips.opdl", 557},
    {itable_BEQL_NORMAL, "6.0x14,5.RS,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BEQL", "mips.opdl", 579},
    {itable_BGEZ_REGIMM, "6.0x1,5.RS,5.0x1,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BGEZ", "mips.opdl", 602},
    {itable_BGEZAL_REGIMM, "6.0x1,5.RS,5.0x11,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BGEZAL", "mips.opdl", 624},
    {itable_BGEZALL_REGIMM, "6.0x1,5.RS,5.0x13,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BGEZALL", "mips.opdl", 649},
    {itable_BGEZL_REGIMM, "6.0x1,5.RS,5.0x3,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BGEZL", "mips.opdl", 677},
    {itable_BGTZ_NORMAL, "6.0x7,5.RS,5.0x0,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BGTZ", "mips.opdl", 700},
    {itable_BGTZL_NORMAL, "6.0x17,5.RS,5.0x0,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BGTZL", "mips.opdl", 722},
    {itable_BLEZ_NORMAL, "6.0x6,5.RS,5.0x0,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BLEZ", "mips.opdl", 747},
    {itable_BLEZL_NORMAL, "6.0x16,5.RS,5.0x0,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BLEZL", "mips.opdl", 771},
    {itable_BLTZ_REGIMM, "6.0x1,5.RS,5.0x0,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BLTZ", "mips.opdl", 794},
    {itable_BLTZAL_REGIMM, "6.0x1,5.RS,5.0x10,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BLTZAL", "mips.opdl", 816},
    {itable_BLTZALL_REGIMM, "6.0x1,5.RS,5.0x12,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BLTZALL", "mips.opdl", 843},
    {itable_BLTZL_REGIMM, "6.0x1,5.RS,5.0x2,16.OFFSET", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BLTZL", "mips.opdl", 869},
    {itable_BNE_NORMAL, "6.0x5,5.RS,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BNE", "mips.opdl", 894},
    {itable_BNEL_NORMAL, "6.0x15,5.RS,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "BNEL", "mips.opdl", 916},
    {itable_BREAK_SPECIAL, "6.0x0,20.CODE,6.0xd", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "BREAK", "mips.opdl", 939},
    {itable_DIV_SPECIAL, "6.0x0,5.RS,5.RT,10.0x0,6.0x1a", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "DIV", "mips.opdl", 1275},
    {itable_DIVU_SPECIAL, "6.0x0,5.RS,5.RT,10.0x0,6.0x1b", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "DIVU", "mips.opdl", 1314},
    {itable_J_NORMAL, "6.0x2,26.INSTR_INDEX", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "J", "mips.opdl", 1668},
    {itable_JAL_NORMAL, "6.0x3,26.INSTR_INDEX", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "JAL", "mips.opdl", 1688},
    {itable_JALR_SPECIAL, "6.0x0,5.RS,5.0x0,5.RD,5.0x0,6.0x9", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "JALR", "mips.opdl", 1708},
    {itable_JR_SPECIAL, "6.0x0,5.RS,15.0x0,6.0x8", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "JR", "mips.opdl", 1728},
    {itable_LB_NORMAL, "6.0x20,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LB", "mips.opdl", 1855},
    {itable_LBU_NORMAL, "6.0x24,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LBU", "mips.opdl", 1872},
    {itable_LH_NORMAL, "6.0x21,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LH", "mips.opdl", 1949},
    {itable_LHU_NORMAL, "6.0x25,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LHU", "mips.opdl", 1966},
    {itable_LL_NORMAL, "6.0x30,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "LL", "mips.opdl", 1983},
    {itable_LUI_NORMAL, "6.0xf,5.0x0,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LUI", "mips.opdl", 2061},
    {itable_LW_NORMAL, "6.0x23,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LW", "mips.opdl", 2080},
    {itable_LWCz_NORMAL, "4.0xc,2.ZZ,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LWCz", "mips.opdl", 2097},
    {itable_LWL_NORMAL, "6.0x22,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LWL", "mips.opdl", 2114},
    {itable_LWR_NORMAL, "6.0x26,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LWR", "mips.opdl", 2131},
    {itable_MFHI_SPECIAL, "6.0x0,10.0x0,5.RD,5.0x0,6.0x10", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MFHI", "mips.opdl", 2210},
    {itable_MFLO_SPECIAL, "6.0x0,10.0x0,5.RD,5.0x0,6.0x12", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MFLO", "mips.opdl", 2236},
    {itable_MOVN_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0xb", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,vr5000", {0,0,1,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "MOVN", "mips.opdl", 2254},
    {itable_MOVZ_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0xa", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,vr5000", {0,0,1,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "MOVZ", "mips.opdl", 2271},
    {itable_MTHI_SPECIAL, "6.0x0,5.RS,15.0x0,6.0x11", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MTHI", "mips.opdl", 2328},
    {itable_MTLO_SPECIAL, "6.0x0,5.RS,15.0x0,6.0x13", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MTLO", "mips.opdl", 2347},
    {itable_MULT_SPECIAL, "6.0x0,5.RS,5.RT,10.0x0,6.0x18", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,0,0,0,99}, "MULT", "mips.opdl", 2400},
    {itable_MULTU_SPECIAL, "6.0x0,5.RS,5.RT,10.0x0,6.0x19", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,0,0,0,99}, "MULTU", "mips.opdl", 2441},
    {itable_NOR_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x27", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "NOR", "mips.opdl", 2472},
    {itable_OR_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x25", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "OR", "mips.opdl", 2496},
    {itable_ORI_NORMAL, "6.0xd,5.RS,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ORI", "mips.opdl", 2521},
    {itable_PREF_NORMAL, "6.0x33,5.BASE,5.HINT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,vr5000", {0,0,1,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "PREF", "mips.opdl", 2538},
    {itable_SB_NORMAL, "6.0x28,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SB", "mips.opdl", 2650},
    {itable_SC_NORMAL, "6.0x38,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "SC", "mips.opdl", 2667},
    {itable_SH_NORMAL, "6.0x29,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SH", "mips.opdl", 2806},
    {itable_SLLa_SPECIAL, "6.0x0,5.0x0,5.RT,5.RD,5.SHIFT,6.0x0", "SPECIAL", "32", {1,0,99}, "", {99}, "mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,0,0,0,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SLLa", "mips.opdl", 2831},
    {itable_SLLV_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x4", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SLLV", "mips.opdl", 2872},
    {itable_SLT_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x2a", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SLT", "mips.opdl", 2896},
    {itable_SLTI_NORMAL, "6.0xa,5.RS,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SLTI", "mips.opdl", 2920},
    {itable_SLTIU_NORMAL, "6.0xb,5.RS,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SLTIU", "mips.opdl", 2944},
    {itable_SLTU_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x2b", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SLTU", "mips.opdl", 2969},
    {itable_SRA_SPECIAL, "6.0x0,5.0x0,5.RT,5.RD,5.SHIFT,6.0x3", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SRA", "mips.opdl", 2996},
    {itable_SRAV_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x7", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SRAV", "mips.opdl", 3025},
    {itable_SRL_SPECIAL, "6.0x0,5.0x0,5.RT,5.RD,5.SHIFT,6.0x2", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SRL", "mips.opdl", 3053},
    {itable_SRLV_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x6", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SRLV", "mips.opdl", 3081},
    {itable_SUB_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x22", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SUB", "mips.opdl", 3098},
    {itable_SUBU_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x23", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SUBU", "mips.opdl", 3132},
    {itable_SW_NORMAL, "6.0x2b,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SW", "mips.opdl", 3149},
    {itable_SWCz_NORMAL, "4.0xe,2.ZZ,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SWCz", "mips.opdl", 3166},
    {itable_SWL_NORMAL, "6.0x2a,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SWL", "mips.opdl", 3183},
    {itable_SWR_NORMAL, "6.0x2e,5.BASE,5.RT,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SWR", "mips.opdl", 3200},
    {itable_SYNC_SPECIAL, "6.0x0,15.0x0,5.STYPE,6.0xf", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "SYNC", "mips.opdl", 3217},
    {itable_SYSCALL_SPECIAL, "6.0x0,20.CODE,6.0xc", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SYSCALL", "mips.opdl", 3234},
    {itable_TEQ_SPECIAL, "6.0x0,5.RS,5.RT,10.CODE,6.0x34", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TEQ", "mips.opdl", 3251},
    {itable_TEQI_REGIMM, "6.0x1,5.RS,5.0xc,16.IMMEDIATE", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TEQI", "mips.opdl", 3267},
    {itable_TGE_SPECIAL, "6.0x0,5.RS,5.RT,10.CODE,6.0x30", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TGE", "mips.opdl", 3283},
    {itable_TGEI_REGIMM, "6.0x1,5.RS,5.0x8,16.IMMEDIATE", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TGEI", "mips.opdl", 3299},
    {itable_TGEIU_REGIMM, "6.0x1,5.RS,5.0x9,16.IMMEDIATE", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TGEIU", "mips.opdl", 3315},
    {itable_TGEU_SPECIAL, "6.0x0,5.RS,5.RT,10.CODE,6.0x31", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TGEU", "mips.opdl", 3331},
    {itable_TLT_SPECIAL, "6.0x0,5.RS,5.RT,10.CODE,6.0x32", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TLT", "mips.opdl", 3347},
    {itable_TLTI_REGIMM, "6.0x1,5.RS,5.0xa,16.IMMEDIATE", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TLTI", "mips.opdl", 3363},
    {itable_TLTIU_REGIMM, "6.0x1,5.RS,5.0xb,16.IMMEDIATE", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TLTIU", "mips.opdl", 3379},
    {itable_TLTU_SPECIAL, "6.0x0,5.RS,5.RT,10.CODE,6.0x33", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TLTU", "mips.opdl", 3395},
    {itable_TNE_SPECIAL, "6.0x0,5.RS,5.RT,10.CODE,6.0x36", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TNE", "mips.opdl", 3411},
    {itable_TNEI_REGIMM, "6.0x1,5.RS,5.0xe,16.IMMEDIATE", "REGIMM", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,0,0,1,0,1,0,0,99}, "TNEI", "mips.opdl", 3427},
    {itable_XOR_SPECIAL, "6.0x0,5.RS,5.RT,5.RD,5.0x0,6.0x26", "SPECIAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "XOR", "mips.opdl", 3450},
    {itable_XORI_NORMAL, "6.0xe,5.RS,5.RT,16.IMMEDIATE", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "XORI", "mips.opdl", 3474},
    {itable_ABS_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x5", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ABS.fmt", "mips.opdl", 3695},
    {itable_ADD_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.FT,5.FS,5.FD,6.0x0", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "ADD.fmt", "mips.opdl", 3716},
    {itable_BC1b_COP1S, "6.0x11,5.0x8,3.CC,1.ND,1.TF,16.OFFSET", "COP1S", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,r3900,vr5000", {0,0,1,0,1,0,0,0,1,1,1,0,0,0,1,0,0,99}, "BC1b", "mips.opdl", 3793},
    {itable_C_cond_fmtb_COP1, "6.0x11,2.0x2,3.FMT,5.FT,5.FS,3.CC,2.0x0,2.0x3,4.COND", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,0,0,1,1,1,0,1,0,1,0,0,99}, "C.cond.fmtb", "mips.opdl", 3830},
    {itable_CEIL_W_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0xe", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "CEIL.W", "mips.opdl", 3867},
    {itable_CFC1b_COP1, "6.0x11,5.0x2,5.RT,5.FS,11.0x0", "COP1", "32,f", {1,1,99}, "", {99}, "mipsIV,r3900,vr4100,vr5000", {0,0,0,0,0,0,0,0,1,0,1,0,1,0,1,0,0,99}, "CFC1b", "mips.opdl", 3901},
    {itable_CTC1b_COP1, "6.0x11,5.0x6,5.RT,5.FS,11.0x0", "COP1", "32,f", {1,1,99}, "", {99}, "mipsIV,r3900,vr4100,vr5000", {0,0,0,0,0,0,0,0,1,0,1,0,1,0,1,0,0,99}, "CTC1b", "mips.opdl", 3948},
    {itable_CVT_D_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x21", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "CVT.D.fmt", "mips.opdl", 3979},
    {itable_CVT_S_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x20", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "CVT.S.fmt", "mips.opdl", 4035},
    {itable_CVT_W_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x24", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "CVT.W.fmt", "mips.opdl", 4079},
    {itable_DIV_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.FT,5.FS,5.FD,6.0x3", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "DIV.fmt", "mips.opdl", 4101},
    {itable_FLOOR_W_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0xf", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "FLOOR.W.fmt", "mips.opdl", 4216},
    {itable_LDC1b_COP1, "6.0x35,5.BASE,5.FT,16.OFFSET", "COP1", "32,f", {1,1,99}, "", {99}, "mips64,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,0,0,1,0,0,1,1,1,1,0,1,0,1,0,0,99}, "LDC1b", "mips.opdl", 4246},
    {itable_LWC1_COP1, "6.0x31,5.BASE,5.FT,16.OFFSET", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "LWC1", "mips.opdl", 4291},
    {itable_MFC1b_COP1, "6.0x11,5.0x0,5.RT,5.FS,11.0x0", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,0,0,1,1,1,0,1,0,1,0,0,99}, "MFC1b", "mips.opdl", 4352},
    {itable_MOV_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x6", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MOV.fmt", "mips.opdl", 4368},
    {itable_MOVtf_SPECIAL, "6.0x0,5.RS,3.CC,1.0x0,1.TF,5.RD,5.0x0,6.0x1", "SPECIAL", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,vr5000", {0,0,1,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "MOVtf", "mips.opdl", 4390},
    {itable_MOVtf_fmt_COP1, "6.0x11,2.0x2,3.FMT,3.CC,1.0x0,1.TF,5.FS,5.FD,6.0x11", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,vr5000", {0,0,1,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "MOVtf.fmt", "mips.opdl", 4406},
    {itable_MOVN_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.RT,5.FS,5.FD,6.0x13", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,vr5000", {0,0,1,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "MOVN.fmt", "mips.opdl", 4435},
    {itable_MOVZ_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.RT,5.FS,5.FD,6.0x12", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,vr5000", {0,0,1,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "MOVZ.fmt", "mips.opdl", 4458},
    {itable_MTC1b_COP1, "6.0x11,5.0x4,5.RT,5.FS,11.0x0", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,0,0,1,1,1,0,1,0,1,0,0,99}, "MTC1b", "mips.opdl", 4504},
    {itable_MUL_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.FT,5.FS,5.FD,6.0x2", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MUL.fmt", "mips.opdl", 4519},
    {itable_NEG_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x7", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "NEG.fmt", "mips.opdl", 4539},
    {itable_RECIP_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x15", "COP1", "32,f", {1,1,99}, "", {99}, "mips64,mipsIV,mipsV,vr5000", {0,0,0,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "RECIP.fmt", "mips.opdl", 4658},
    {itable_ROUND_W_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0xc", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "ROUND.W.fmt", "mips.opdl", 4690},
    {itable_RSQRT_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x16", "COP1", "32,f", {1,1,99}, "", {99}, "mips64,mipsIV,mipsV,vr5000", {0,0,0,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "RSQRT.fmt", "mips.opdl", 4710},
    {itable_SDC1b_COP1, "6.0x3d,5.BASE,5.FT,16.OFFSET", "COP1", "32,f", {1,1,99}, "", {99}, "mips64,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,0,0,1,0,0,1,1,1,1,0,1,0,1,0,0,99}, "SDC1b", "mips.opdl", 4734},
    {itable_SQRT_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0x4", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "SQRT.fmt", "mips.opdl", 4780},
    {itable_SUB_fmt_COP1, "6.0x11,2.0x2,3.FMT,5.FT,5.FS,5.FD,6.0x1", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SUB.fmt", "mips.opdl", 4799},
    {itable_SWC1_COP1, "6.0x39,5.BASE,5.FT,16.OFFSET", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "SWC1", "mips.opdl", 4820},
    {itable_SWXC1_COP1X, "6.0x13,5.BASE,5.INDEX,5.FS,5.0x0,6.0x8", "COP1X", "32,f", {1,1,99}, "", {99}, "mips64,mipsIV,mipsV,vr5000", {0,0,0,0,1,0,0,0,1,1,0,0,0,0,1,0,0,99}, "SWXC1", "mips.opdl", 4864},
    {itable_TRUNC_W_COP1, "6.0x11,2.0x2,3.FMT,5.0x0,5.FS,5.FD,6.0xd", "COP1", "32,f", {1,1,99}, "", {99}, "mips32,mips64,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,1,1,1,1,1,0,1,0,1,0,0,99}, "TRUNC.W", "mips.opdl", 4922},
    {itable_BC0F_COP0, "6.0x10,5.0x8,5.0x0,16.OFFSET", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,1,0,0,99}, "BC0F", "mips.opdl", 4949},
    {itable_BC0FL_COP0, "6.0x10,5.0x8,5.0x2,16.OFFSET", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,1,0,0,99}, "BC0FL", "mips.opdl", 4970},
    {itable_BC0T_COP0, "6.0x10,5.0x8,5.0x1,16.OFFSET", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,0,0,0,99}, "BC0T", "mips.opdl", 4983},
    {itable_BC0TL_COP0, "6.0x10,5.0x8,5.0x3,16.OFFSET", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,1,0,0,99}, "BC0TL", "mips.opdl", 4995},
    {itable_CACHE_NORMAL, "6.0x2f,5.BASE,5.OP,16.OFFSET", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,0,0,1,1,1,1,0,1,0,1,0,0,99}, "CACHE", "mips.opdl", 5008},
    {itable_ERET_COP0, "6.0x10,1.0x1,19.0x0,6.0x18", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,0,0,1,1,1,0,0,1,0,1,0,0,99}, "ERET", "mips.opdl", 5055},
    {itable_MFC0_COP0, "6.0x10,5.0x0,5.RT,5.RD,5.0x0,6.REGX", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MFC0", "mips.opdl", 5080},
    {itable_MTC0_COP0, "6.0x10,5.0x4,5.RT,5.RD,5.0x0,6.REGX", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,1,0,0,99}, "MTC0", "mips.opdl", 5098},
    {itable_RFE_COP0, "6.0x10,1.0x1,19.0x0,6.0x10", "COP0", "32", {1,0,99}, "", {99}, "mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100,vr5000", {0,0,0,0,0,1,1,1,1,1,1,0,1,0,1,0,0,99}, "RFE", "mips.opdl", 5115},
    {itable_COPz_NORMAL, "4.0x4,2.ZZ,5.COP_FUN0,5.COP_FUN1,16.COP_FUN2", "NORMAL", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,r3900,vr4100", {0,0,1,0,1,1,1,1,1,1,1,0,1,0,0,0,0,99}, "COPz", "mips.opdl", 5130},
    {itable_TLBP_COP0, "6.0x10,1.0x1,19.0x0,6.0x8", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,1,0,0,99}, "TLBP", "mips.opdl", 5147},
    {itable_TLBR_COP0, "6.0x10,1.0x1,19.0x0,6.0x1", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,1,0,0,99}, "TLBR", "mips.opdl", 5160},
    {itable_TLBWI_COP0, "6.0x10,1.0x1,19.0x0,6.0x2", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,1,0,0,99}, "TLBWI", "mips.opdl", 5173},
    {itable_TLBWR_COP0, "6.0x10,1.0x1,19.0x0,6.0x6", "COP0", "32", {1,0,99}, "", {99}, "mips32,mips64,mipsI,mipsII,mipsIII,mipsIV,mipsV,vr4100,vr5000", {0,0,1,0,1,1,1,1,1,1,0,0,1,0,1,0,0,99}, "TLBWR", "mips.opdl", 5186},
};

// Bits of the instruction word that a row's format fixes, and their values.
struct itable_pattern {
  uint32_t mask;
  uint32_t value;
  int width;  // sum of the field widths; 32 for a well-formed format
};

constexpr itable_pattern itable_format_pattern(std::string_view format) {
  itable_pattern p{0, 0, 0};
  int bit = 32;
  size_t i = 0;
  while (i < format.size()) {
    int width = 0;
    while (format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
    ++i;  // '.'
    size_t end = format.find(',', i);
    if (end == std::string_view::npos) end = format.size();
    std::string_view value = format.substr(i, end - i);
    bit -= width;
    p.width += width;
    if (value.size() > 2 && value[0] == '0' && value[1] == 'x') {
      uint32_t v = 0;
      for (char c : value.substr(2))
        v = v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
      uint32_t field = width == 32 ? ~0u : ((1u << width) - 1);
      if (v > field) p.width = -1;  // the constant does not fit its field
      p.mask |= field << bit;
      p.value |= v << bit;
    }
    i = end + 1;
  }
  return p;
}

constexpr bool itable_is_consistent() {
  for (int i = 0; i < nr_itable_entries; ++i) {
    const itable_info &row = itable[i];
    if (row.nr != i) return false;
    if (itable_format_pattern(row.format).width != 32) return false;
    if (i > 0 && itable[i - 1].line_nr >= row.line_nr) return false;
    if (std::string_view(row.file) != "mips.opdl") return false;
    if (std::string_view(row.form).size() >= sizeof_itable_form) return false;
    if (std::string_view(row.name).size() >= sizeof_itable_name) return false;
    if (row.flag[nr_itable_flags] != 99 || row.option[0] != 99 ||
        row.processor[nr_itable_processors] != 99)
      return false;
    // The "f" flag marks exactly rows 87 to 118.
    if (row.flag[itable_flag_f] != (i >= 87 && i <= 118)) return false;
    // Every row but RSVD lists mipsIV.
    if (row.processor[itable_processor_mipsIV] != (i != 0)) return false;
  }
  return true;
}

static_assert(sizeof(itable) / sizeof(itable[0]) == 133);
static_assert(itable_is_consistent(), "instruction table rows out of order or malformed");
static_assert(itable[0].line_nr == 88 && itable[132].line_nr == 5186);
static_assert(itable[itable_C_cond_fmtb_COP1].nr == 90);

#endif
