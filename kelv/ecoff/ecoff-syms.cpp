// ECOFF symbolic information and the canonical symbol table built from
// it. The block of symbolic information is read once per descriptor and
// checked once: every table lies inside the block, and every count, base,
// index and string offset that the symbol and line readers follow stays
// inside its table.
#include "ecoff/ecoff-internal.h"
#include "ecoff/ecoff-link.h"

#include <cstdlib>
#include <cstring>

namespace {

// Symbols of storage classes that carry no section live here.
constexpr asection named_standard_section(const char *name, asection *self) {
  // The section is its own output section. Its final address comes in as self because s is a local
  // copy whose address would be gone after the return.
  asection s{};
  s.name = name;
  s.output_section = self;
  return s;
}
constinit asection kelv_debug_section = named_standard_section("*DEBUG*", &kelv_debug_section);

// The process-wide small-common section, made on first use.
asection ecoff_scom_section;
// The section and its symbol refer to each other, and symbol_ptr_ptr exposes the address of the
// pointer below. That pointer being non-null also tells scom_section that the set-up is done, so
// it is assigned last.
asymbol ecoff_scom_symbol;
asymbol *ecoff_scom_symbol_ptr;

asection *scom_section() {
  if (ecoff_scom_symbol_ptr == nullptr) {
    ecoff_scom_section.name = ".scommon";
    ecoff_scom_section.flags = KELV_SEC_IS_COMMON;
    ecoff_scom_section.output_section = &ecoff_scom_section;
    ecoff_scom_section.symbol = &ecoff_scom_symbol;
    ecoff_scom_section.symbol_ptr_ptr = &ecoff_scom_symbol_ptr;
    ecoff_scom_symbol.name = ".scommon";
    ecoff_scom_symbol.flags = KELV_SYM_SECTION_SYM;
    ecoff_scom_symbol.section = &ecoff_scom_section;
    ecoff_scom_symbol_ptr = &ecoff_scom_symbol;
  }
  return &ecoff_scom_section;
}

const ecoff_debug_swap *debug_swap(const kelv *abfd) { return &ecoff_backend(abfd)->debug_swap; }

// Reads, checks and stores the symbolic header, and turns symcount from the header's size into the
// number of symbols. A file without symbolic information succeeds with a count of 0.
bool ecoff_slurp_symbolic_header(kelv *abfd) {
  const ecoff_debug_swap *swap = debug_swap(abfd);
  ecoff_tdata *tdata = ecoff_data(abfd);
  HDRR *internal_symhdr = &tdata->debug_info.symbolic_header;

  // A magic already in place means an earlier call did the work. This test must come before the
  // size check below, because symcount then holds a symbol count and would fail it. The cast
  // through uint16_t drops any sign extension.
  if (static_cast<uint32_t>(static_cast<uint16_t>(internal_symhdr->magic)) == swap->sym_magic)
    return true;
  if (tdata->sym_filepos == 0) {
    abfd->symcount = 0;
    return true;
  }
  // Recognition took the symbolic header's size from the file header.
  if (abfd->symcount != swap->external_hdr_size) {
    _kelv_error_handler(kelv_msg("%s: symbolic header of %u bytes, not %u"),
                        kelv_archive_filename(abfd), abfd->symcount,
                        static_cast<unsigned>(swap->external_hdr_size));
    kelv_set_error(kelv_error_bad_value);
    return false;
  }

  kelv_heap_ptr<unsigned char> raw = _kelv_malloc_read_at(
      abfd, static_cast<kelv_vma>(tdata->sym_filepos), swap->external_hdr_size);
  if (raw == nullptr) return false;
  // Swapped into a local first, so that a refused header leaves the stored one without a valid
  // magic and a later call reads it again.
  HDRR h;
  swap->swap_hdr_in(abfd, raw.get(), &h);

  if (static_cast<uint32_t>(static_cast<uint16_t>(h.magic)) != swap->sym_magic ||
      h.isymMax < 0 || h.iextMax < 0) {
    _kelv_error_handler(kelv_msg("%s: bad symbolic header (magic %#x, %ld local and %ld external symbols)"),
                        kelv_archive_filename(abfd), static_cast<unsigned>(static_cast<uint16_t>(h.magic)),
                        static_cast<long>(h.isymMax), static_cast<long>(h.iextMax));
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  *internal_symhdr = h;
  // Both counts were checked to be non-negative, so their sum fits in 32 unsigned bits.
  abfd->symcount = static_cast<unsigned int>(h.isymMax) + static_cast<unsigned int>(h.iextMax);
  return true;
}

// Whether count entries from base lie inside a table of max entries.
bool in_range(int64_t base, int64_t count, int64_t max) {
  // Subtracting from max instead of adding base and count avoids overflow, and base <= max is
  // tested first to keep the difference non-negative. With max 100, base 90 takes 10 entries but
  // not 11, and base 100 takes none.
  return base >= 0 && count >= 0 && base <= max && count <= max - base;
}

// A string at offset off of a table of size bytes: inside the table and
// terminated before its end.
bool string_ok(const char *table, int64_t size, int64_t off) {
  // An offset equal to size already fails, and a null table has no valid names.
  return table != nullptr && off >= 0 && off < size &&
         memchr(table + off, '\0', static_cast<size_t>(size - off)) != nullptr;
}

// Checks what the readers of the block follow: the file descriptors'
// ranges, the externals' file indexes and every symbol's name. An external
// of no file of the input is named.
bool check_symbolic_info(kelv *abfd, const ecoff_debug_info *d) {
  // The tables and the swapped descriptors must be installed in d before this runs. It reports
  // what is wrong but leaves the error code to the caller.
  const HDRR *h = &d->symbolic_header;
  const ecoff_debug_swap *swap = debug_swap(abfd);
  auto bad = [abfd](const char *what, long index) {
    _kelv_error_handler(kelv_msg("%s: symbolic information: %s %ld lies outside its tables"),
                        kelv_archive_filename(abfd), what, index);
    return false;
  };
  // Ranges that are each in bounds may overlap, so the sum needs its own check: two files with
  // base 0 and 60 symbols each fit a table of 100 but yield 120. _kelv_ecoff_slurp_symbol_table
  // allocates by isymMax and writes one entry per csym, so a larger sum would run past its array.
  int64_t locals = 0;
  for (int32_t i = 0; i < h->ifdMax; ++i) {
    const FDR *f = &d->fdr[i];
    // Unlike the other tables, the line bytes are checked by hand; the offset is compared first so
    // that the subtraction cannot go below zero.
    if (!in_range(f->isymBase, f->csym, h->isymMax) ||
        !in_range(f->issBase, static_cast<int64_t>(f->cbSs), h->issMax) ||
        !in_range(f->ilineBase, f->cline, h->ilineMax) ||
        !in_range(f->ioptBase, f->copt, h->ioptMax) ||
        !in_range(f->ipdFirst, f->cpd, h->ipdMax) ||
        !in_range(f->iauxBase, f->caux, h->iauxMax) ||
        !in_range(f->rfdBase, f->crfd, h->crfd) || f->cbLineOffset > h->cbLine ||
        f->cbLine > h->cbLine - f->cbLineOffset)
      return bad("file descriptor", i);
    locals += f->csym;
    // Names count from the file's issBase and must end before the end of the whole string table;
    // the file's own cbSs does not limit them.
    const char *ss = d->ss + f->issBase;
    int64_t sslen = h->issMax - f->issBase;
    for (int32_t j = 0; j < f->csym; ++j) {
      SYMR sym;
      swap->swap_sym_in(abfd,
                        static_cast<const char *>(d->external_sym) +
                            (f->isymBase + j) * swap->external_sym_size,
                        &sym);
      if (!string_ok(ss, sslen, sym.iss)) return bad("the name of local symbol", f->isymBase + j);
    }
  }
  // The symbol table holds isymMax locals.
  if (locals > h->isymMax) return bad("the local symbols of file descriptor", h->ifdMax - 1);
  for (int32_t i = 0; i < h->iextMax; ++i) {
    EXTR ext;
    swap->swap_ext_in(abfd,
                      static_cast<const char *>(d->external_ext) + i * swap->external_ext_size,
                      &ext);
    // The name is checked before the file index because the message about a bad index prints it.
    if (!string_ok(d->ssext, h->issExtMax, ext.asym.iss))
      return bad("the name of external symbol", i);
    // -1 (ifdNil) is the file index of a symbol of no file.
    if (ext.ifd < -1 || ext.ifd >= h->ifdMax) {
      _kelv_error_handler(kelv_msg("%s: external symbol %s: file index %d, but the file has %d "
                                   "file descriptors"),
                          kelv_archive_filename(abfd), d->ssext + ext.asym.iss, ext.ifd, h->ifdMax);
      return false;
    }
  }
  return true;
}

}  // namespace

asection *_kelv_ecoff_scom_section() { return scom_section(); }

// Loads all symbolic tables as one block, points the debug fields into it, swaps in the file
// descriptors and checks the result. The other readers in this file call it first and may then
// follow indexes without testing them again.
bool _kelv_ecoff_slurp_symbolic_info(kelv *abfd, asection *, ecoff_debug_info *debug) {
  ecoff_tdata *tdata = ecoff_data(abfd);
  KELV_ASSERT(debug == &tdata->debug_info, "ecoff");
  // raw_syments is set as the last step, so a non-null value means the tables were read and passed
  // the check; after a failure the next call tries again.
  if (tdata->raw_syments != nullptr) return true;
  if (tdata->sym_filepos == 0) {
    abfd->symcount = 0;
    return true;
  }
  if (!ecoff_slurp_symbolic_header(abfd)) return false;

  const ecoff_debug_swap *swap = debug_swap(abfd);
  HDRR *h = &debug->symbolic_header;
  // Every table with entries lies between the end of the header and the
  // end of the file; the block runs to the end of the last one.
  kelv_vma raw_base = static_cast<kelv_vma>(tdata->sym_filepos) + swap->external_hdr_size;
  kelv_vma raw_end = raw_base;
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables) {
    int64_t count = t.count(*h);
    // The offset of an empty table is ignored, whatever it holds. A table with entries must not
    // start before raw_base, or the pointer computed from it below would fall before the block.
    if (count < 0 || (count > 0 && h->*t.offset < raw_base)) {
      _kelv_error_handler(kelv_msg("%s: symbolic table at %#lx of %ld entries starts before the end of the symbolic header"),
                          kelv_archive_filename(abfd), static_cast<unsigned long>(h->*t.offset),
                          static_cast<long>(count));
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    if (count == 0) continue;
    if (!_kelv_file_table_ok(abfd, h->*t.offset, static_cast<kelv_size_type>(count),
                             ecoff_record_size(t, swap)))
      return false;
    // Tables may come in any order, so the furthest end counts: from a base of 1000, tables ending
    // at 1400 and 1300 give a block of 400 bytes. The end is computed after the table was checked
    // against the file.
    kelv_vma end = h->*t.offset + ecoff_table_bytes(t, *h, swap);
    if (end > raw_end) raw_end = end;
  }

  // No table has entries. Clearing sym_filepos makes later calls return early as for a file
  // without symbolic information.
  if (raw_end == raw_base) {
    tdata->sym_filepos = 0;
    return true;
  }

  kelv_size_type raw_size = raw_end - raw_base;
  void *raw = _kelv_alloc_read_at(abfd, raw_base, raw_size);
  if (raw == nullptr) return false;

  // File offsets become pointers by taking away raw_base, where the block starts. Empty tables get
  // null, which the readers test for.
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables)
    t.set_data(*debug, t.count(*h) == 0 ? nullptr
                                        : static_cast<char *>(raw) + (h->*t.offset - raw_base));
  // The end pointers are null along with their tables, so that an empty table does not get an end
  // computed from null.
  debug->ssext_end = debug->ssext != nullptr ? debug->ssext + h->issExtMax : nullptr;
  debug->external_ext_end =
      debug->external_ext != nullptr
          ? static_cast<char *>(debug->external_ext) + h->iextMax * swap->external_ext_size
          : nullptr;

  FDR *fdr = nullptr;
  if (h->ifdMax > 0) {
    fdr = static_cast<FDR *>(kelv_alloc(abfd, static_cast<kelv_size_type>(h->ifdMax) * sizeof(FDR)));
    if (fdr == nullptr) {
      kelv_release(abfd, raw);
      return false;
    }
    for (int32_t i = 0; i < h->ifdMax; ++i)
      swap->swap_fdr_in(abfd,
                        static_cast<const char *>(debug->external_fdr) +
                            i * swap->external_fdr_size,
                        &fdr[i]);
  }
  debug->fdr = fdr;

  if (!check_symbolic_info(abfd, debug)) {
    // The check reads through debug, so the pointers were installed before it. They are all taken
    // back before the block is released, or a later reader would follow them into freed memory.
    // The symbolic header stays, so another call goes straight to the tables.
    debug->fdr = nullptr;
    debug->line = nullptr;
    debug->external_dnr = debug->external_pdr = debug->external_sym = nullptr;
    debug->external_opt = debug->external_aux = nullptr;
    debug->ss = debug->ssext = debug->ssext_end = nullptr;
    debug->external_fdr = debug->external_rfd = debug->external_ext = nullptr;
    debug->external_ext_end = nullptr;
    kelv_release(abfd, raw);
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  tdata->raw_syments = raw;
  return true;
}

// The symbol is allocated on the descriptor and starts zeroed. A null native marks it as having no
// record in the file, and _kelv_ecoff_print_symbol then prints just its name.
asymbol *_kelv_ecoff_make_empty_symbol(kelv *abfd) {
  auto *n = static_cast<ecoff_symbol_type *>(kelv_zalloc(abfd, sizeof(ecoff_symbol_type)));
  if (n == nullptr) return nullptr;
  n->symbol.the_kelv = abfd;
  n->local = false;
  n->fdr = nullptr;
  n->native = nullptr;
  return &n->symbol;
}

namespace {

// The index without its low byte is the stab marker: 0x8f314 >> 8 is 0x8f3, which leaves 0x14 as
// the code.
bool is_stabs(const SYMR *s) { return (s->index >> 8) == 0x8F3; }

// Finds the section of that name, or makes it.
asection *named_section(kelv *abfd, const char *name) {
  asection *s = kelv_get_section_by_name(abfd, name);
  return s != nullptr ? s : kelv_make_section_old_way(abfd, name);
}

// Fills in section, value and flags from the symbol's type (st) and storage class (sc). The type
// decides first whether it is a debugging symbol, then the class picks the section. It fails when
// a named section can be neither found nor made.
bool ecoff_set_symbol_info(kelv *abfd, const SYMR *ecoff_sym, asymbol *asym, bool ext,
                           bool weak) {
  asym->the_kelv = abfd;
  asym->value = ecoff_sym->value;
  // The default for symbols that return early or whose class names no section; their value stays
  // as recorded.
  asym->section = &kelv_debug_section;
  asym->udata.i = 0;

  switch (ecoff_sym->st) {
    case stGlobal: case stStatic: case stLabel: case stProc: case stStaticProc:
      break;
    case stNil:
      // A plain stNil symbol goes on to the class switch, while a stab of that type is debugging
      // information.
      if (!is_stabs(ecoff_sym)) break;
      [[fallthrough]];
    default:
      asym->flags = KELV_SYM_DEBUGGING;
      return true;
  }

  // Weak is tested first, since a weak symbol is also external and needs both flags.
  if (weak)
    asym->flags = KELV_SYM_GLOBAL | KELV_SYM_WEAK;
  else if (ext)
    asym->flags = KELV_SYM_GLOBAL;
  else {
    asym->flags = KELV_SYM_LOCAL;
    if (ecoff_sym->st == stLabel || ecoff_sym->st == stProc || is_stabs(ecoff_sym))
      asym->flags |= KELV_SYM_DEBUGGING;
  }
  if (ecoff_sym->st == stProc || ecoff_sym->st == stStaticProc)
    asym->flags |= KELV_SYM_FUNCTION;

  const char *secname = nullptr;
  // Several classes assign flags outright and so discard the binding set above: for undefined and
  // common symbols the section alone tells what they are.
  switch (ecoff_sym->sc) {
    case scNil:
      asym->flags = KELV_SYM_LOCAL;
      break;
    case scText: secname = ".text"; break;
    case scData: secname = ".data"; break;
    case scBss: secname = ".bss"; break;
    case scSData: secname = ".sdata"; break;
    case scSBss: secname = ".sbss"; break;
    case scRData: secname = ".rdata"; break;
    case scInit: secname = ".init"; break;
    case scFini: secname = ".fini"; break;
    case scRConst: secname = ".rconst"; break;
    case scAbs:
      asym->section = &kelv_abs_section;
      break;
    case scUndefined:
    case scSUndefined:
      asym->section = &kelv_und_section;
      asym->flags = 0;
      asym->value = 0;
      break;
    case scCommon:
      // A common symbol's value is its size. With a gp_size of 8, one of 8 bytes falls through to
      // the small-common section and one of 9 goes to the ordinary one.
      if (asym->value > ecoff_data(abfd)->gp_size) {
        asym->section = &kelv_com_section;
        asym->flags = 0;
        break;
      }
      [[fallthrough]];
    case scSCommon:
      asym->section = scom_section();
      asym->flags = 0;
      break;
    case scRegister: case 7: case 8: case 9: case 10: case 11: case 12: case 16: case 19:
    case 20: case 23: case 24: case 25:
      asym->flags = KELV_SYM_DEBUGGING;
      break;
    default:
      break;
  }
  // The record holds an address, but a canonical value is an offset in its section: 0x400120 in a
  // section at 0x400000 becomes 0x120. The lookup may create the section, so reading symbols can
  // add sections to the descriptor.
  if (secname != nullptr) {
    asection *s = named_section(abfd, secname);
    if (s == nullptr) return false;
    asym->section = s;
    asym->value -= s->vma;
  }

  // This must follow the class switch, whose plain assignments to flags would wipe out the bit.
  if (is_stabs(ecoff_sym)) {
    switch (ecoff_sym->index & 0xff) {
      case 0x14: case 0x16: case 0x18: case 0x1a:
        asym->flags |= KELV_SYM_CONSTRUCTOR;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

// Builds the canonical symbols once and keeps them in canonical_symbols. Names and native records
// point into the raw block and are not copied, so that block must live as long as the symbols.
bool _kelv_ecoff_slurp_symbol_table(kelv *abfd) {
  ecoff_tdata *tdata = ecoff_data(abfd);
  if (tdata->canonical_symbols != nullptr) return true;
  if (!_kelv_ecoff_slurp_symbolic_info(abfd, nullptr, &tdata->debug_info)) return false;
  if (abfd->symcount == 0) return true;

  const ecoff_debug_swap *swap = debug_swap(abfd);
  ecoff_debug_info *d = &tdata->debug_info;
  const HDRR *h = &d->symbolic_header;
  auto *internal = static_cast<ecoff_symbol_type *>(
      kelv_alloc(abfd, static_cast<kelv_size_type>(abfd->symcount) * sizeof(ecoff_symbol_type)));
  if (internal == nullptr) return false;
  ecoff_symbol_type *ptr = internal;

  // Externals come first and in file order, because relocation records use their external symbol
  // number as an index into the canonical table.
  for (int32_t i = 0; i < h->iextMax; ++i, ++ptr) {
    const char *raw = static_cast<const char *>(d->external_ext) + i * swap->external_ext_size;
    EXTR ext;
    swap->swap_ext_in(abfd, raw, &ext);
    ptr->symbol.name = d->ssext + ext.asym.iss;
    if (!ecoff_set_symbol_info(abfd, &ext.asym, &ptr->symbol, true, ext.weakext != 0))
      return false;
    // An external of no file has index -1 and gets a null fdr, which users of the symbol must
    // expect.
    ptr->fdr = ext.ifd >= 0 ? &d->fdr[ext.ifd] : nullptr;
    ptr->native = raw;
    ptr->local = false;
  }

  // Locals are reached through their file descriptors, because a record does not name its file and
  // its string offset counts from that file's issBase.
  for (int32_t i = 0; i < h->ifdMax; ++i) {
    FDR *fdr = &d->fdr[i];
    for (int32_t j = 0; j < fdr->csym; ++j, ++ptr) {
      const char *raw = static_cast<const char *>(d->external_sym) +
                        (fdr->isymBase + j) * swap->external_sym_size;
      SYMR sym;
      swap->swap_sym_in(abfd, raw, &sym);
      ptr->symbol.name = d->ss + fdr->issBase + sym.iss;
      if (!ecoff_set_symbol_info(abfd, &sym, &ptr->symbol, false, false)) return false;
      ptr->native = raw;
      ptr->fdr = fdr;
      ptr->local = true;
    }
  }

  // Fewer locals than the header counts: the table holds what was read.
  abfd->symcount = static_cast<unsigned int>(ptr - internal);
  // Stored after the last symbol is filled in, so a failed pass is not mistaken for a finished
  // table.
  tdata->canonical_symbols = internal;
  return true;
}

// Reads the tables but not the symbols, so the count may still be the header's, which can exceed
// what _kelv_ecoff_get_symtab stores. The extra slot is for the closing null.
long _kelv_ecoff_get_symtab_upper_bound(kelv *abfd) {
  if (!_kelv_ecoff_slurp_symbolic_info(abfd, nullptr, &ecoff_data(abfd)->debug_info)) return -1;
  if (abfd->symcount == 0) return 0;
  return static_cast<long>((abfd->symcount + 1) * sizeof(ecoff_symbol_type *));
}

// The entries point into the descriptor's own array and must not be freed singly. With no symbols
// nothing is written, not even the closing null, which matches the upper bound of 0.
long _kelv_ecoff_get_symtab(kelv *abfd, asymbol **alocation) {
  if (!_kelv_ecoff_slurp_symbol_table(abfd)) return -1;
  if (abfd->symcount == 0) return 0;
  ecoff_symbol_type *symbase = ecoff_data(abfd)->canonical_symbols;
  unsigned int i;
  for (i = 0; i < abfd->symcount; ++i) alocation[i] = &symbase[i].symbol;
  alocation[i] = nullptr;
  return static_cast<long>(abfd->symcount);
}

void _kelv_ecoff_get_symbol_info(kelv *, asymbol *symbol, symbol_info *ret) {
  kelv_symbol_info(symbol, ret);
}

// Needs a non-null name; an empty one is not a local label.
bool _kelv_ecoff_kelv_is_local_label_name(kelv *, const char *name) { return name[0] == '$'; }

bool _kelv_ecoff_find_nearest_line(kelv *abfd, asection *section, asymbol **, kelv_vma offset,
                                   const char **filename_ptr, const char **functionname_ptr,
                                   unsigned int *retline_ptr) {
  ecoff_tdata *tdata = ecoff_data(abfd);
  if (!_kelv_ecoff_slurp_symbolic_info(abfd, nullptr, &tdata->debug_info) ||
      abfd->symcount == 0)
    return false;
  // The line lookup's working data is made zeroed on the first call and handed to
  // _kelv_ecoff_locate_line again on later ones, so it belongs to this descriptor.
  if (tdata->find_line_info == nullptr) {
    tdata->find_line_info =
        static_cast<ecoff_find_line *>(kelv_zalloc(abfd, sizeof(ecoff_find_line)));
    if (tdata->find_line_info == nullptr) return false;
  }
  return _kelv_ecoff_locate_line(abfd, section, offset, &tdata->debug_info, debug_swap(abfd),
                                 tdata->find_line_info, filename_ptr, functionname_ptr,
                                 retline_ptr);
}
