// ECOFF symbolic debug records: the in-memory forms, the per-form swap
// record (sizes and swap routines), the in-memory debug information of a
// file and the shared line lookup over it. The same records are found in
// ECOFF files and in the ".mdebug" section of MIPS ELF files.
#ifndef KELV_ECOFF_SWAP_H
#define KELV_ECOFF_SWAP_H

#include "kelv.h"

#include <cstddef>
#include <cstdint>

// Symbolic header.
struct HDRR {
  int16_t magic;
  int16_t vstamp;
  int32_t ilineMax;
  kelv_vma cbLine;
  kelv_vma cbLineOffset;
  int32_t idnMax;
  kelv_vma cbDnOffset;
  int32_t ipdMax;
  kelv_vma cbPdOffset;
  int32_t isymMax;
  kelv_vma cbSymOffset;
  int32_t ioptMax;
  kelv_vma cbOptOffset;
  int32_t iauxMax;
  kelv_vma cbAuxOffset;
  int32_t issMax;
  kelv_vma cbSsOffset;
  int32_t issExtMax;
  kelv_vma cbSsExtOffset;
  int32_t ifdMax;
  kelv_vma cbFdOffset;
  int32_t crfd;
  kelv_vma cbRfdOffset;
  int32_t iextMax;
  kelv_vma cbExtOffset;
};

// File descriptor.
struct FDR {
  kelv_vma adr;
  int32_t rss;
  int32_t issBase;
  kelv_vma cbSs;
  int32_t isymBase;
  int32_t csym;
  int32_t ilineBase;
  int32_t cline;
  int32_t ioptBase;
  int32_t copt;
  uint16_t ipdFirst;
  int16_t cpd;
  int32_t iauxBase;
  int32_t caux;
  int32_t rfdBase;
  int32_t crfd;
  unsigned lang : 5;
  unsigned fMerge : 1;
  unsigned fReadin : 1;
  unsigned fBigendian : 1;
  unsigned glevel : 2;
  unsigned reserved : 22;
  kelv_vma cbLineOffset;
  kelv_vma cbLine;
};

// Procedure descriptor.
struct PDR {
  kelv_vma adr;
  int32_t isym;
  int32_t iline;
  int32_t regmask;
  int32_t regoffset;
  int32_t iopt;
  int32_t fregmask;
  int32_t fregoffset;
  int32_t frameoffset;
  int16_t framereg;
  int16_t pcreg;
  int32_t lnLow;
  int32_t lnHigh;
  kelv_vma cbLineOffset;
  unsigned gp_prologue : 8;
  unsigned gp_used : 1;
  unsigned reg_frame : 1;
  unsigned prof : 1;
  unsigned reserved : 13;
  unsigned localoff : 8;
};

// Local symbol.
struct SYMR {
  int32_t iss;
  kelv_vma value;
  unsigned st : 6;
  unsigned sc : 5;
  unsigned reserved : 1;
  unsigned index : 20;
};

// External symbol.
struct EXTR {
  unsigned jmptbl : 1;
  unsigned cobol_main : 1;
  unsigned weakext : 1;
  unsigned reserved : 13;
  int32_t ifd;
  SYMR asym;
};

typedef int32_t RFDT;

// Dense number.
struct DNR {
  uint32_t rfd;
  uint32_t index;
};

// Relative index.
struct RNDXR {
  unsigned rfd : 12;
  unsigned index : 20;
};

// Optimisation record.
struct OPTR {
  unsigned ot : 8;
  unsigned value : 24;
  RNDXR rndx;
  uint32_t offset;
};

// Type information record.
struct TIR {
  unsigned fBitfield : 1;
  unsigned continued : 1;
  unsigned bt : 6;
  unsigned tq4 : 4;
  unsigned tq5 : 4;
  unsigned tq0 : 4;
  unsigned tq1 : 4;
  unsigned tq2 : 4;
  unsigned tq3 : 4;
};

// Auxiliary entry.
union AUXU {
  TIR ti;
  RNDXR rndx;
  int32_t dnLow;
  int32_t dnHigh;
  int32_t isym;
  int32_t iss;
  int32_t width;
  int32_t count;
};

// Sizes of the external records of the two widths.
inline constexpr kelv_size_type ECOFF32_HDR_SIZE = 96, ECOFF32_FDR_SIZE = 72,
                                ECOFF32_PDR_SIZE = 52, ECOFF32_SYM_SIZE = 12,
                                ECOFF32_EXT_SIZE = 16;
inline constexpr kelv_size_type ECOFF64_HDR_SIZE = 144, ECOFF64_FDR_SIZE = 96,
                                ECOFF64_PDR_SIZE = 64, ECOFF64_SYM_SIZE = 16,
                                ECOFF64_EXT_SIZE = 24;
inline constexpr kelv_size_type ECOFF_DNR_SIZE = 8, ECOFF_OPT_SIZE = 12, ECOFF_RFD_SIZE = 4,
                                ECOFF_AUX_SIZE = 4;
inline constexpr int ECOFF32_SYM_MAGIC = 0x7009, ECOFF64_SYM_MAGIC = 0x1992;

// An address adjustment recorded by relaxation: addresses in [start, end)
// move by adjust.
struct ecoff_value_adjust {
  ecoff_value_adjust *next;
  kelv_vma start;
  kelv_vma end;
  int32_t adjust;
};

// A file's debug information in memory: the header and the raw external
// tables (each exactly as many bytes as the header's count says).
struct ecoff_debug_info {
  HDRR symbolic_header;
  unsigned char *line;
  void *external_dnr;
  void *external_pdr;
  void *external_sym;
  void *external_opt;
  void *external_aux;
  char *ss;
  char *ssext;
  void *external_fdr;
  void *external_rfd;
  void *external_ext;
  char *ssext_end;
  void *external_ext_end;
  RFDT *ifdmap;
  FDR *fdr;
  ecoff_value_adjust *adjust;
};

// Sizes and swap routines of one record form.
struct ecoff_debug_swap {
  uint32_t sym_magic;
  kelv_size_type debug_align;
  kelv_size_type external_hdr_size;
  kelv_size_type external_dnr_size;
  kelv_size_type external_pdr_size;
  kelv_size_type external_sym_size;
  kelv_size_type external_opt_size;
  kelv_size_type external_fdr_size;
  kelv_size_type external_rfd_size;
  kelv_size_type external_ext_size;
  void (*swap_hdr_in)(kelv *, const void *, HDRR *);
  void (*swap_dnr_in)(kelv *, const void *, DNR *);
  void (*swap_pdr_in)(kelv *, const void *, PDR *);
  void (*swap_sym_in)(kelv *, const void *, SYMR *);
  void (*swap_opt_in)(kelv *, const void *, OPTR *);
  void (*swap_fdr_in)(kelv *, const void *, FDR *);
  void (*swap_rfd_in)(kelv *, const void *, RFDT *);
  void (*swap_ext_in)(kelv *, const void *, EXTR *);
  void (*swap_tir_in)(int, const void *, TIR *);
  void (*swap_rndx_in)(int, const void *, RNDXR *);
  void (*swap_hdr_out)(kelv *, const HDRR *, void *);
  void (*swap_dnr_out)(kelv *, const DNR *, void *);
  void (*swap_pdr_out)(kelv *, const PDR *, void *);
  void (*swap_sym_out)(kelv *, const SYMR *, void *);
  void (*swap_opt_out)(kelv *, const OPTR *, void *);
  void (*swap_fdr_out)(kelv *, const FDR *, void *);
  void (*swap_rfd_out)(kelv *, const RFDT *, void *);
  void (*swap_ext_out)(kelv *, const EXTR *, void *);
  void (*swap_tir_out)(int, const TIR *, void *);
  void (*swap_rndx_out)(int, const RNDXR *, void *);
  bool (*read_debug_info)(kelv *, asection *, ecoff_debug_info *);
};

// TIR and RNDX swaps shared by every form; the flag is true for a
// big-endian header byte order.
void _kelv_ecoff_swap_tir_in(int bigend, const void *ext, TIR *intern);
void _kelv_ecoff_swap_tir_out(int bigend, const TIR *intern, void *ext);
void _kelv_ecoff_swap_rndx_in(int bigend, const void *ext, RNDXR *intern);
void _kelv_ecoff_swap_rndx_out(int bigend, const RNDXR *intern, void *ext);

// The eleven tables of the symbolic information, in file order. Each row
// says where the header keeps the table's count and file offset, how many
// bytes one record takes (the form's size for tables of records; line data
// and strings count bytes), whether it is a string table, and where the
// in-memory debug information points at it. Every reader, accumulator and
// writer walks this one list.
struct ecoff_symbolic_table {
  int64_t (*count)(const HDRR &h);
  kelv_vma HDRR::*offset;
  kelv_size_type fixed_size;                    // record bytes when form_size is null
  kelv_size_type ecoff_debug_swap::*form_size;  // the form's record bytes
  bool strings;
  void *(*data)(const ecoff_debug_info &d);
  void (*set_data)(ecoff_debug_info &d, void *table);
};
inline constexpr std::size_t ECOFF_SYMBOLIC_TABLES = 11;
extern const ecoff_symbolic_table ecoff_symbolic_tables[ECOFF_SYMBOLIC_TABLES];

// Bytes of one record of a table in a form.
inline kelv_size_type ecoff_record_size(const ecoff_symbolic_table &t,
                                        const ecoff_debug_swap *swap) {
  return t.form_size != nullptr ? swap->*t.form_size : t.fixed_size;
}

// Bytes of a table as its header counts them; a negative count gives 0.
inline kelv_size_type ecoff_table_bytes(const ecoff_symbolic_table &t, const HDRR &h,
                                        const ecoff_debug_swap *swap) {
  int64_t n = t.count(h);
  return n <= 0 ? 0 : static_cast<kelv_size_type>(n) * ecoff_record_size(t, swap);
}

// The three record forms: 32-bit with addresses zero-extended (ECOFF
// files), 32-bit sign-extended (".mdebug" of o32 and n32 ELF files) and
// 64-bit (".mdebug" of 64-bit ELF files).
enum class ecoff_form { zext, sext, w64 };

// The record swaps of one form (ecoff-swap.cpp).
template <ecoff_form F> struct ecoff_swaps {
  static void ecoff_swap_hdr_in(kelv *, const void *, HDRR *);
  static void ecoff_swap_hdr_out(kelv *, const HDRR *, void *);
  static void ecoff_swap_fdr_in(kelv *, const void *, FDR *);
  static void ecoff_swap_fdr_out(kelv *, const FDR *, void *);
  static void ecoff_swap_pdr_in(kelv *, const void *, PDR *);
  static void ecoff_swap_pdr_out(kelv *, const PDR *, void *);
  static void ecoff_swap_sym_in(kelv *, const void *, SYMR *);
  static void ecoff_swap_sym_out(kelv *, const SYMR *, void *);
  static void ecoff_swap_ext_in(kelv *, const void *, EXTR *);
  static void ecoff_swap_ext_out(kelv *, const EXTR *, void *);
  static void ecoff_swap_rfd_in(kelv *, const void *, RFDT *);
  static void ecoff_swap_rfd_out(kelv *, const RFDT *, void *);
  static void ecoff_swap_opt_in(kelv *, const void *, OPTR *);
  static void ecoff_swap_opt_out(kelv *, const OPTR *, void *);
  static void ecoff_swap_dnr_in(kelv *, const void *, DNR *);
  static void ecoff_swap_dnr_out(kelv *, const DNR *, void *);
};
extern template struct ecoff_swaps<ecoff_form::zext>;
extern template struct ecoff_swaps<ecoff_form::sext>;
extern template struct ecoff_swaps<ecoff_form::w64>;
using ecoff_swap_zext = ecoff_swaps<ecoff_form::zext>;
using ecoff_swap_sext = ecoff_swaps<ecoff_form::sext>;
using ecoff_swap_64 = ecoff_swaps<ecoff_form::w64>;

// The swap record of one form, with the caller's reader of the symbolic
// information.
template <ecoff_form F>
constexpr ecoff_debug_swap kelv_ecoff_debug_swap(bool (*read_debug_info)(kelv *, asection *,
                                                                          ecoff_debug_info *)) {
  using S = ecoff_swaps<F>;
  constexpr bool wide = F == ecoff_form::w64;
  return ecoff_debug_swap{wide ? ECOFF64_SYM_MAGIC : ECOFF32_SYM_MAGIC,
                          wide ? 8u : 4u,
                          wide ? ECOFF64_HDR_SIZE : ECOFF32_HDR_SIZE,
                          ECOFF_DNR_SIZE,
                          wide ? ECOFF64_PDR_SIZE : ECOFF32_PDR_SIZE,
                          wide ? ECOFF64_SYM_SIZE : ECOFF32_SYM_SIZE,
                          ECOFF_OPT_SIZE,
                          wide ? ECOFF64_FDR_SIZE : ECOFF32_FDR_SIZE,
                          ECOFF_RFD_SIZE,
                          wide ? ECOFF64_EXT_SIZE : ECOFF32_EXT_SIZE,
                          S::ecoff_swap_hdr_in, S::ecoff_swap_dnr_in, S::ecoff_swap_pdr_in,
                          S::ecoff_swap_sym_in, S::ecoff_swap_opt_in, S::ecoff_swap_fdr_in,
                          S::ecoff_swap_rfd_in, S::ecoff_swap_ext_in, _kelv_ecoff_swap_tir_in,
                          _kelv_ecoff_swap_rndx_in, S::ecoff_swap_hdr_out, S::ecoff_swap_dnr_out,
                          S::ecoff_swap_pdr_out, S::ecoff_swap_sym_out, S::ecoff_swap_opt_out,
                          S::ecoff_swap_fdr_out, S::ecoff_swap_rfd_out, S::ecoff_swap_ext_out,
                          _kelv_ecoff_swap_tir_out, _kelv_ecoff_swap_rndx_out,
                          read_debug_info};
}

// Line lookup over ECOFF debug information.
struct ecoff_fdrtab_entry {
  kelv_vma base_addr;
  FDR *fdr;
};

struct ecoff_find_line {
  char *find_buffer;  // names composed by the stabs branch (descriptor's pool)
  kelv_size_type find_buffer_size;
  int32_t fdrtab_len;
  ecoff_fdrtab_entry *fdrtab;
  struct {
    asection *sect;  // null when the cache is invalid
    kelv_vma start;
    kelv_vma stop;
    const char *filename;
    const char *functionname;
    unsigned int line_num;
  } cache;
};

// Nearest file, function and line of section + offset; debug_info must have
// its FDR array filled.
bool _kelv_ecoff_locate_line(kelv *abfd, asection *section, kelv_vma offset,
                             ecoff_debug_info *debug_info, const ecoff_debug_swap *debug_swap,
                             ecoff_find_line *line_info, const char **filename_ptr,
                             const char **functionname_ptr, unsigned int *line_ptr);

#endif
