// ECOFF object files: the in-memory header and relocation records, the
// per-file data, the canonical symbol, the back-end record through which
// the generic ECOFF code reaches a format's swaps and hooks, and the
// generic ECOFF operations that fill the vectors' slots.
#ifndef KELV_ECOFF_INTERNAL_H
#define KELV_ECOFF_INTERNAL_H

#include "debug/ecoff-swap.h"
#include "kelv-syms.h"
#include "core/libkelv.h"

#include <cstdint>

// File header (20 bytes in the file).
struct internal_filehdr {
  uint16_t f_magic;
  uint16_t f_nscns;
  int32_t f_timdat;
  kelv_vma f_symptr;
  int32_t f_nsyms;
  uint16_t f_opthdr;
  uint16_t f_flags;
};

// Optional header (56 bytes in a MIPS file; the file has no fprmask).
struct internal_aouthdr {
  int16_t magic;
  int16_t vstamp;
  kelv_vma tsize;
  kelv_vma dsize;
  kelv_vma bsize;
  kelv_vma entry;
  kelv_vma text_start;
  kelv_vma data_start;
  kelv_vma bss_start;
  kelv_vma gp_value;
  uint32_t gprmask;
  uint32_t cprmask[4];
  uint32_t fprmask;
};

// Section header (40 bytes in the file).
struct internal_scnhdr {
  char s_name[8];
  kelv_vma s_paddr;
  kelv_vma s_vaddr;
  kelv_vma s_size;
  kelv_vma s_scnptr;
  kelv_vma s_relptr;
  kelv_vma s_lnnoptr;
  uint32_t s_nreloc;
  uint32_t s_nlnno;
  int32_t s_flags;
};

// Relocation record (8 bytes in a MIPS file).
struct internal_reloc {
  kelv_vma r_vaddr;
  int32_t r_symndx;
  uint16_t r_type;
  uint8_t r_size;
  uint8_t r_extern;
  uint32_t r_offset;
};

// File-header flags.
inline constexpr unsigned F_RELFLG = 0x1, F_EXEC = 0x2, F_LNNO = 0x4, F_LSYMS = 0x8;
// Optional-header magic of a demand-paged image.
inline constexpr int ZMAGIC = 0x10b;

// Section-type flags.
inline constexpr uint32_t STYP_REG = 0, STYP_NOLOAD = 0x2, STYP_TEXT = 0x20, STYP_DATA = 0x40,
                          STYP_BSS = 0x80, STYP_RDATA = 0x100, STYP_SDATA = 0x200,
                          STYP_SBSS = 0x400, STYP_GOT = 0x1000, STYP_DYNAMIC = 0x2000,
                          STYP_DYNSYM = 0x4000, STYP_RELDYN = 0x8000, STYP_DYNSTR = 0x10000,
                          STYP_HASH = 0x20000, STYP_LIBLIST = 0x40000, STYP_CONFLIC = 0x100000,
                          STYP_FINI = 0x1000000, STYP_COMMENT = 0x2100000,
                          STYP_RCONST = 0x2200000, STYP_XDATA = 0x2400000,
                          STYP_PDATA = 0x2800000, STYP_LITA = 0x4000000, STYP_LIT8 = 0x8000000,
                          STYP_LIT4 = 0x10000000, STYP_ECOFF_LIB = 0x40000000,
                          STYP_ECOFF_INIT = 0x80000000;

// Storage classes and symbol types of symbol records used by the reader.
inline constexpr unsigned stNil = 0, stGlobal = 1, stStatic = 2, stLabel = 5, stProc = 6,
                          stStaticProc = 14;
inline constexpr unsigned scNil = 0, scText = 1, scData = 2, scBss = 3, scRegister = 4,
                          scAbs = 5, scUndefined = 6, scSData = 13, scSBss = 14, scRData = 15,
                          scCommon = 17, scSCommon = 18, scSUndefined = 21, scInit = 22,
                          scFini = 26, scRConst = 27;

// The file's data of a descriptor (tdata).
struct ecoff_symbol_type;
struct ecoff_tdata {
  file_ptr reloc_filepos;
  file_ptr sym_filepos;
  uint32_t text_start;
  uint32_t text_end;
  kelv_vma gp;
  unsigned int gp_size;
  uint32_t gprmask;
  uint32_t fprmask;
  uint32_t cprmask[4];
  ecoff_debug_info debug_info;
  void *raw_syments;
  ecoff_symbol_type *canonical_symbols;
  void *sym_hashes;
  asection **symndx_to_section;
  bool linker;
  bool issued_multiple_gp_warning;
  ecoff_find_line *find_line_info;
  bool rdata_in_text;
};

inline ecoff_tdata *ecoff_data(kelv *abfd) { return abfd->tdata.ecoff_obj_data; }

// One canonical symbol of an ECOFF file.
struct ecoff_symbol_type {
  asymbol symbol;
  FDR *fdr;
  bool local;
  const void *native;
};

// Format routines of the COFF side of a back end (the parts the reader
// uses).
struct kelv_coff_backend_data {
  unsigned int (*_kelv_coff_swap_filehdr_out)(kelv *, const internal_filehdr *, void *);
  unsigned int (*_kelv_coff_swap_aouthdr_out)(kelv *, const internal_aouthdr *, void *);
  unsigned int (*_kelv_coff_swap_scnhdr_out)(kelv *, const internal_scnhdr *, void *);
  unsigned int _kelv_filhsz;
  unsigned int _kelv_aoutsz;
  unsigned int _kelv_scnhsz;
  unsigned int _kelv_symesz;
  unsigned int _kelv_auxesz;
  unsigned int _kelv_relsz;
  unsigned int _kelv_linesz;
  unsigned int _kelv_filnmlen;
  bool _kelv_coff_long_filenames;
  bool _kelv_coff_long_section_names;
  unsigned int _kelv_coff_default_section_alignment_power;
  bool _kelv_coff_force_symnames_in_strings;
  unsigned int _kelv_coff_debug_string_prefix_length;
  void (*_kelv_coff_swap_filehdr_in)(kelv *, const void *, internal_filehdr *);
  void (*_kelv_coff_swap_aouthdr_in)(kelv *, const void *, internal_aouthdr *);
  void (*_kelv_coff_swap_scnhdr_in)(kelv *, const void *, internal_scnhdr *);
  bool (*_kelv_coff_bad_format_hook)(kelv *, const internal_filehdr *);
  bool (*_kelv_coff_set_arch_mach_hook)(kelv *, const internal_filehdr *);
  ecoff_tdata *(*_kelv_coff_mkobject_hook)(kelv *, const internal_filehdr *,
                                           const internal_aouthdr *);
  bool (*_kelv_styp_to_sec_flags_hook)(kelv *, const internal_scnhdr *, const char *,
                                       asection *, flagword *);
  void (*_kelv_set_alignment_hook)(kelv *, asection *, const internal_scnhdr *);
  bool (*_kelv_coff_slurp_symbol_table)(kelv *);
};

struct ecoff_backend_data {
  kelv_coff_backend_data coff;
  kelv_architecture arch;
  const char *armap_start;
  kelv_vma round;
  bool rdata_in_text;
  unsigned int constructor_bitsize;
  reloc_howto_type *constructor_reloc;
  ecoff_debug_swap debug_swap;
  kelv_size_type external_reloc_size;
  void (*swap_reloc_in)(kelv *, const void *, internal_reloc *);
  void (*swap_reloc_out)(kelv *, const internal_reloc *, void *);
  void (*adjust_reloc_in)(kelv *, const internal_reloc *, arelent *);
  void (*adjust_reloc_out)(kelv *, const arelent *, internal_reloc *);
  kelv *(*get_elt_at_filepos)(kelv *, file_ptr);
  // Relocates an input section of a link (output, info, input, section,
  // contents, external relocation records).
  bool (*relocate_section)(kelv *, kelv_link_info *, kelv *, asection *, kelv_byte *, void *);
};

inline const ecoff_backend_data *ecoff_backend(const kelv *abfd) {
  return static_cast<const ecoff_backend_data *>(abfd->xvec->backend_data);
}

// Generic ECOFF operations (recognition, sections, symbols, relocations).
const kelv_target *coff_object_p(kelv *abfd);
bool _kelv_ecoff_mkobject(kelv *abfd);
ecoff_tdata *_kelv_ecoff_mkobject_hook(kelv *abfd, const internal_filehdr *filehdr,
                                       const internal_aouthdr *aouthdr);
bool _kelv_ecoff_set_arch_mach_hook(kelv *abfd, const internal_filehdr *filehdr);
bool _kelv_ecoff_styp_to_sec_flags(kelv *abfd, const internal_scnhdr *hdr, const char *name,
                                   asection *section, flagword *flags_ptr);
bool _kelv_ecoff_new_section_hook(kelv *abfd, asection *section);
int ecoff_get_magic(kelv *abfd);
uint32_t ecoff_sec_to_styp_flags(const char *name, flagword flags);

bool _kelv_ecoff_slurp_symbolic_info(kelv *abfd, asection *section, ecoff_debug_info *debug);
bool _kelv_ecoff_slurp_symbol_table(kelv *abfd);
long _kelv_ecoff_get_symtab_upper_bound(kelv *abfd);
long _kelv_ecoff_get_symtab(kelv *abfd, asymbol **alocation);
asymbol *_kelv_ecoff_make_empty_symbol(kelv *abfd);
void _kelv_ecoff_get_symbol_info(kelv *abfd, asymbol *symbol, symbol_info *ret);
bool _kelv_ecoff_kelv_is_local_label_name(kelv *abfd, const char *name);
bool _kelv_ecoff_find_nearest_line(kelv *abfd, asection *section, asymbol **ignore_symbols,
                                   kelv_vma offset, const char **filename_ptr,
                                   const char **functionname_ptr, unsigned int *retline_ptr);
bool _kelv_ecoff_kelv_copy_private_kelv_data(kelv *ikelv, kelv *okelv);
bool _kelv_ecoff_set_arch_mach(kelv *abfd, kelv_architecture arch, unsigned long machine);

// Symbol printing and type descriptions (ecoff-print.cpp). A description
// lives in one buffer that the next call overwrites.
void _kelv_ecoff_print_symbol(kelv *abfd, void *filep, asymbol *symbol, kelv_print_symbol_type how);
const char *ecoff_type_to_string(kelv *abfd, FDR *fdr, unsigned int indx);
void ecoff_emit_aggregate(kelv *abfd, FDR *fdr, char *string, RNDXR *rndx, long isym,
                          const char *which);

// Writing objects and executables (ecoff-write.cpp): the layout, the
// section contents, the headers, relocations and symbols at close, and
// the gp and register-mask accessors.
bool ecoff_compute_section_file_positions(kelv *abfd);
// The relocations' and the symbolic information's file positions (the
// sections' first, when output has not begun), with the relocations' size
// in *total; false when the layout passes what the file's offsets hold.
bool ecoff_compute_reloc_file_positions(kelv *abfd, kelv_size_type *total);
// The largest file offset, size and address a file of this back end holds:
// 32-bit fields in a MIPS ECOFF file, whose layout past them would be
// written wrapped.
kelv_vma ecoff_offset_limit(const ecoff_backend_data *backend);
int ecoff_sort_hdrs(const void *arg1, const void *arg2);
bool _kelv_ecoff_set_section_contents(kelv *abfd, asection *section, const void *location,
                                      file_ptr offset, kelv_size_type count);
bool _kelv_ecoff_write_object_contents(kelv *abfd);
// The storage class of a symbol defined in the output section of this name
// (scAbs for a section without a class of its own).
unsigned _kelv_ecoff_section_storage_class(const char *name);
bool ecoff_get_extr(asymbol *sym, EXTR *esym);
void ecoff_set_index(asymbol *sym, kelv_size_type indx);
kelv_vma kelv_ecoff_get_gp_value(kelv *abfd);
bool kelv_ecoff_set_gp_value(kelv *abfd, kelv_vma gp_value);
bool kelv_ecoff_set_regmasks(kelv *abfd, unsigned long gprmask, unsigned long fprmask,
                             const unsigned long *cprmask);

// Archives with the hashed ECOFF symbol map (ecoff-armap.cpp).
const kelv_target *_kelv_ecoff_archive_p(kelv *abfd);
bool _kelv_ecoff_slurp_armap(kelv *abfd);
bool _kelv_ecoff_write_armap(kelv *abfd, unsigned int elength, orl *map, unsigned int orl_count,
                             int stridx);
// An ECOFF archive's hashed map as read, with its size, kept as the
// archive's private data for the linker's direct lookup.
struct ecoff_raw_armap {
  const kelv_byte *map;  // followed by a spare NUL
  kelv_size_type size;
};
// The slot of a name in a map of `size` slots (2 to the power hlog), and
// the probe step after it.
unsigned int ecoff_armap_hash(const char *s, unsigned int *rehash, unsigned int size,
                              unsigned int hlog);
int _kelv_ecoff_sizeof_headers(kelv *abfd, bool reloc);
bool _kelv_ecoff_get_section_contents(kelv *abfd, asection *section, void *location,
                                      file_ptr offset, kelv_size_type count);

long coff_get_reloc_upper_bound(kelv *abfd, asection *asect);
long _kelv_ecoff_canonicalize_reloc(kelv *abfd, asection *section, arelent **relptr,
                                    asymbol **symbols);

// The ECOFF vectors' slots that the generic ECOFF code fills, on top of
// the template: everything but the format's own routines and back end.
constexpr kelv_target kelv_ecoff_vector(const char *name, kelv_endian data, kelv_endian header,
                                        const kelv_target *alternative, const void *backend) {
  kelv_target t = kelv_target_template(name, kelv_target_ecoff_flavour, data, header);
  t.object_flags = 0x1bf;
  t.section_flags = 0x267;
  t.symbol_leading_char = 0;
  t.ar_pad_char = ' ';
  t.ar_max_namelen = 15;
  t._kelv_check_format[kelv_object] = coff_object_p;
  t._kelv_set_format[kelv_object] = _kelv_ecoff_mkobject;
  t._kelv_set_format[kelv_archive] = _kelv_generic_mkarchive;
  t._kelv_write_contents[kelv_object] = _kelv_ecoff_write_object_contents;
  t._kelv_set_section_contents = _kelv_ecoff_set_section_contents;
  t._kelv_check_format[kelv_archive] = _kelv_ecoff_archive_p;
  t._kelv_write_contents[kelv_archive] = _kelv_write_archive_contents;
  t._kelv_slurp_armap = _kelv_ecoff_slurp_armap;
  t._kelv_construct_extended_name_table = _kelv_archive_coff_construct_extended_name_table;
  t.write_armap = _kelv_ecoff_write_armap;
  t._new_section_hook = _kelv_ecoff_new_section_hook;
  t._kelv_get_section_contents = _kelv_ecoff_get_section_contents;
  t._kelv_copy_private_kelv_data = _kelv_ecoff_kelv_copy_private_kelv_data;
  t._kelv_slurp_extended_name_table = _kelv_slurp_extended_name_table;
  t._kelv_truncate_arname = kelv_dont_truncate_arname;
  t._kelv_read_ar_hdr_fn = _kelv_generic_read_ar_hdr;
  t.openr_next_archived_file = kelv_generic_openr_next_archived_file;
  t._kelv_get_elt_at_index = _kelv_generic_get_elt_at_index;
  t._kelv_stat_arch_elt = kelv_generic_stat_arch_elt;
  t._kelv_update_armap_timestamp = kelv_true;
  t._kelv_get_symtab_upper_bound = _kelv_ecoff_get_symtab_upper_bound;
  t._kelv_canonicalize_symtab = _kelv_ecoff_get_symtab;
  t._kelv_make_empty_symbol = _kelv_ecoff_make_empty_symbol;
  t._kelv_get_symbol_info = _kelv_ecoff_get_symbol_info;
  t._kelv_print_symbol = _kelv_ecoff_print_symbol;
  t._kelv_is_local_label_name = _kelv_ecoff_kelv_is_local_label_name;
  t._kelv_find_nearest_line = _kelv_ecoff_find_nearest_line;
  t._read_minisymbols = _kelv_generic_read_minisymbols;
  t._minisymbol_to_symbol = _kelv_generic_minisymbol_to_symbol;
  t._get_reloc_upper_bound = coff_get_reloc_upper_bound;
  t._kelv_canonicalize_reloc = _kelv_ecoff_canonicalize_reloc;
  t._kelv_set_arch_mach = _kelv_ecoff_set_arch_mach;
  t._kelv_sizeof_headers = _kelv_ecoff_sizeof_headers;
  t._kelv_get_relocated_section_contents = kelv_generic_get_relocated_section_contents;
  t._kelv_link_hash_table_free = _kelv_generic_link_hash_table_free;
  t._kelv_link_just_syms = _kelv_generic_link_just_syms;
  t._kelv_gc_sections = kelv_generic_gc_sections;
  t._kelv_merge_sections = kelv_generic_merge_sections;
  t._kelv_discard_group = kelv_generic_discard_group;
  t.alternative_target = alternative;
  t.backend_data = backend;
  return t;
}

#endif
