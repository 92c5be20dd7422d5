// The COFF family's symbol table on the reading side: fixed-size symbol and
// auxiliary records, the string table and the normalised entries, written
// against the COFF part of a back-end record so that a format supplies only
// its record swaps and hooks.
#pragma once

#include <cstdint>

#include "ecoff/ecoff-internal.h"
#include "kelv.h"

struct combined_entry_type;

// A line-number entry: line 0 names a function symbol, any other line
// number carries the offset of its code in the section.
struct lineno_cache_entry {
  unsigned int line_number;
  union {
    asymbol *sym;
    kelv_vma offset;
  } u;
};

// A symbol record swapped in. The name is 8 inline characters, or a zero
// word and a string-table offset; after normalisation `n_ptr` holds it.
struct internal_syment {
  char n_name[8];
  uint32_t n_zeroes;
  uint32_t n_offset;
  const char *n_ptr;
  kelv_vma n_value;
  combined_entry_type *n_value_p;  // the value, while it names an entry (fix_value)
  int16_t n_scnum;  // 0 undefined, -1 absolute, -2 debugging, else a target index
  unsigned short n_flags;
  uint16_t n_type;
  unsigned char n_sclass;
  unsigned char n_numaux;
};

// An auxiliary record swapped in; which fields mean something depends on
// the symbol it follows. Index fields become pointers when normalised.
struct internal_auxent {
  // Symbols and tags.
  long x_tagndx;
  combined_entry_type *x_tagndx_p;
  unsigned short x_lnno;
  unsigned short x_size;
  long x_fsize;
  long x_lnnoptr;
  long x_endndx;
  combined_entry_type *x_endndx_p;
  unsigned short x_tvndx;
  // File symbols: an inline name, or a zero word and a string offset.
  char x_fname[20];
  uint32_t x_fzeroes;
  uint32_t x_foffset;
  // Section definitions.
  kelv_vma x_scnlen;
  combined_entry_type *x_scnlen_p;  // while it names an entry (fix_scnlen)
  unsigned short x_nreloc;
  unsigned short x_nlinno;
  uint32_t x_checksum;
  unsigned short x_associated;
  unsigned char x_comdat;
};

// A line-number record: line 0 carries a symbol index, others an address.
struct internal_lineno {
  uint32_t l_lnno;
  kelv_vma l_addr;
};

// One normalised entry per symbol-table entry, auxiliaries included.
struct combined_entry_type {
  long offset;
  bool fix_value;
  bool fix_tag;
  bool fix_end;
  bool fix_scnlen;
  bool fix_line;
  struct {
    internal_syment syment;
    internal_auxent auxent;
  } u;
};

struct coff_symbol_type {
  asymbol symbol;
  combined_entry_type *native;
  alent *lineno;
  bool done_lineno;
};

// A COFF descriptor's file data.
struct coff_tdata {
  coff_symbol_type *symbols;
  unsigned int *conversion_table;
  int conv_table_size;
  file_ptr sym_filepos;
  combined_entry_type *raw_syments;
  unsigned long raw_syment_count;
  unsigned long relocbase;
  unsigned int local_n_btmask;
  unsigned int local_n_btshft;
  unsigned int local_n_tmask;
  unsigned int local_n_tshift;
  unsigned int local_symesz;
  unsigned int local_auxesz;
  unsigned int local_linesz;
  void *external_syms;
  bool keep_syms;
  char *strings;
  kelv_size_type strings_size;  // bytes of `strings`, the size word included
  bool keep_strings;
  bool strings_written;
  int pe;
  void *line_info;  // the stabs lookup's state
  void *dwarf2_find_line_info;
  long symcount;  // canonical symbols in `symbols`
};

// A COFF section's data (its `used_by_kelv`): the cached relocations and
// the nearest-line cache.
struct coff_section_tdata {
  internal_reloc *relocs;
  bool keep_relocs;
  kelv_byte *contents;
  bool keep_contents;
  kelv_vma offset;
  unsigned int i;
  const char *function;
  int line_base;
  unsigned int line;         // the answer at `offset`, for a walk resumed there
  kelv_vma function_value;   // the value of `function`
  void *stab_info;
  void *tdata;
};

inline coff_tdata *coff_data(const kelv *abfd) { return static_cast<coff_tdata *>(abfd->tdata.any); }

// Format routines of a COFF back end beyond the header swaps the ECOFF
// reader uses.
struct coff_symbol_swaps {
  void (*_kelv_coff_swap_sym_in)(kelv *, const void *, internal_syment *);
  void (*_kelv_coff_swap_aux_in)(kelv *, const void *, int type, int cls, int indx, int numaux,
                                 internal_auxent *);
  bool (*_kelv_coff_symname_in_debug)(kelv *, const internal_syment *);
  bool (*_kelv_coff_pointerize_aux_hook)(kelv *, combined_entry_type *table,
                                         combined_entry_type *symbol, unsigned int indaux,
                                         combined_entry_type *aux);
  bool (*_kelv_coff_print_aux)(kelv *, void *file, combined_entry_type *table,
                               const combined_entry_type *symbol, const combined_entry_type *aux,
                               unsigned int indaux);
  void (*_kelv_coff_swap_reloc_in)(kelv *, const void *, internal_reloc *);
  unsigned int (*_kelv_coff_swap_lineno_out)(kelv *, const internal_lineno *, void *);
  unsigned int (*_kelv_coff_swap_sym_out)(kelv *, const internal_syment *, void *);
  unsigned int (*_kelv_coff_swap_aux_out)(kelv *, const internal_auxent *, int type, int cls,
                                          int indx, int numaux, void *);
};

// The COFF back end of a descriptor: its header part and its symbol swaps.
struct coff_backend {
  kelv_coff_backend_data coff;
  coff_symbol_swaps syms;
};
inline const coff_backend *coff_backend_of(const kelv *abfd) {
  return static_cast<const coff_backend *>(abfd->xvec->backend_data);
}

// Storage classes the generic code tells apart.
inline constexpr unsigned char C_EXT = 2, C_STAT = 3, C_LABEL = 6, C_STRTAG = 10, C_UNTAG = 12,
                               C_ENTAG = 15, C_BLOCK = 100, C_FCN = 101, C_FILE = 103;

asection *coff_section_from_kelv_index(kelv *abfd, int index);
coff_symbol_type *coff_symbol_from(kelv *abfd, asymbol *symbol);
const char *_kelv_coff_read_string_table(kelv *abfd);
const char *_kelv_coff_internal_syment_name(kelv *abfd, const internal_syment *sym, char *buf);
bool _kelv_coff_get_external_symbols(kelv *abfd);
bool _kelv_coff_free_symbols(kelv *abfd);
// Frees the kept records and strings of a descriptor that is being closed.
bool _kelv_coff_close_and_cleanup(kelv *abfd);
combined_entry_type *coff_get_normalized_symtab(kelv *abfd);
long coff_get_symtab_upper_bound(kelv *abfd);
long coff_get_symtab(kelv *abfd, asymbol **alocation);
int coff_sizeof_headers(kelv *abfd, bool reloc);
bool _kelv_coff_is_local_label_name(kelv *abfd, const char *name);

// The relocations of a section as internal records: the cached ones, or
// read (into `external_relocs` and `internal_relocs` when given, else into
// buffers of their own; an internal buffer made here is the caller's to
// free unless `cache` keeps it with the section).
internal_reloc *_kelv_coff_read_internal_relocs(kelv *abfd, asection *sec, bool cache,
                                                kelv_byte *external_relocs, bool require_internal,
                                                internal_reloc *internal_relocs);

// The source file, function and line of `offset` in `section`: stabs,
// then DWARF 2, then the COFF file symbols and the section's line entries.
bool coff_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols, kelv_vma offset,
                            const char **filename_ptr, const char **functionname_ptr,
                            unsigned int *line_ptr);

// Canonical symbols: made empty, their native records copied out (pointer
// fields as entry numbers), their storage class set, and printed.
asymbol *coff_make_empty_symbol(kelv *abfd);
asymbol *coff_kelv_make_debug_symbol(kelv *abfd, void *ptr, unsigned long sz);
bool kelv_coff_get_syment(kelv *abfd, asymbol *symbol, internal_syment *psyment);
bool kelv_coff_get_auxent(kelv *abfd, asymbol *symbol, int indx, internal_auxent *pauxent);
bool kelv_coff_set_symbol_class(kelv *abfd, asymbol *symbol, unsigned int cls);
// The generic information; a value that names an entry is reported as its
// byte distance from the start of the normalised table.
void coff_get_symbol_info(kelv *abfd, asymbol *symbol, symbol_info *ret);
void coff_print_symbol(kelv *abfd, void *filep, asymbol *symbol, kelv_print_symbol_type how);

// Writing, in this order: symbols renumbered (the first undefined one's
// index out), pointer fields turned back into entry numbers, then the
// symbol records and the string table at `sym_filepos`.
bool coff_renumber_symbols(kelv *abfd, int *first_undef);
void coff_mangle_symbols(kelv *abfd);
bool coff_write_symbols(kelv *abfd);
// Line entries: counted into their output sections (the total returned),
// then written at each section's line position after the symbols.
unsigned int coff_count_linenumbers(kelv *abfd);
bool coff_write_linenumbers(kelv *abfd);
alent *coff_get_lineno(kelv *abfd, asymbol *symbol);
