// Writing ECOFF objects and executables: where section contents,
// relocation records and the symbolic information go, the section
// contents as the library hands them over, and at close the file,
// optional and section headers, the relocations and the debug information.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ecoff/ecoff-internal.h"
#include "ecoff/ecoff-debug-merge.h"

namespace {

// x raised to a multiple of the power of two a; all ones when that would
// pass the top of the address range.
kelv_vma align_up(kelv_vma x, kelv_vma a) {
  if (x > UINT64_MAX - (a - 1)) return UINT64_MAX;
  return (x + a - 1) & ~(a - 1);
}

bool is_named(const asection *s, const char *name) { return std::strcmp(s->name, name) == 0; }

// The section codes of relocations against section symbols.
struct section_code {
  const char *name;
  int code;
};
constexpr section_code reloc_section_codes[] = {
    {".text", 1}, {".rdata", 2}, {".data", 3},  {".sdata", 4},  {".sbss", 5},
    {".bss", 6},  {".init", 7},  {".lit8", 8},  {".lit4", 9},   {".xdata", 10},
    {".pdata", 11}, {".fini", 12}, {".lita", 13}, {"*ABS*", 14}, {".rconst", 15},
};
static_assert(sizeof reloc_section_codes / sizeof reloc_section_codes[0] == 15);

// The section code of NAME; -1 for a section ECOFF has no number for.
int reloc_section_code(const char *name) {
  for (const section_code &c : reloc_section_codes)
    if (std::strcmp(c.name, name) == 0) return c.code;
  return -1;
}

enum class segment { text, data, bss, none };

// The segment a section's type flags count towards in the optional header.
segment segment_of(uint32_t flags, bool rdata_in_text) {
  // Not loading a section does not change the segment its type belongs
  // to; the exact comparisons below would otherwise miss a no-load copy of
  // a read section and abort.
  flags &= ~STYP_NOLOAD;
  if ((flags & STYP_TEXT) != 0 || ((flags & STYP_RDATA) != 0 && rdata_in_text) ||
      flags == STYP_PDATA || (flags & STYP_DYNAMIC) != 0 || (flags & STYP_LIBLIST) != 0 ||
      (flags & STYP_RELDYN) != 0 || flags == STYP_CONFLIC || (flags & STYP_DYNSTR) != 0 ||
      (flags & STYP_DYNSYM) != 0 || (flags & STYP_HASH) != 0 || (flags & STYP_ECOFF_INIT) != 0 ||
      (flags & STYP_FINI) != 0 || flags == STYP_RCONST)
    return segment::text;
  if ((flags & STYP_DATA) != 0 || (flags & STYP_RDATA) != 0 || (flags & STYP_SDATA) != 0 ||
      flags == STYP_XDATA || (flags & STYP_GOT) != 0 || (flags & STYP_LITA) != 0 ||
      (flags & STYP_LIT8) != 0 || (flags & STYP_LIT4) != 0)
    return segment::data;
  if ((flags & STYP_BSS) != 0 || (flags & STYP_SBSS) != 0) return segment::bss;
  if (flags == 0 || (flags & STYP_ECOFF_LIB) != 0 || flags == STYP_COMMENT) return segment::none;
  _kelv_abort("ecoff", 2400, "_kelv_ecoff_write_object_contents");
}

bool is_ecoff_object(kelv *abfd) {
  if (abfd->xvec->flavour != kelv_target_ecoff_flavour || abfd->format != kelv_object) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  return true;
}

}  // namespace

int ecoff_sort_hdrs(const void *arg1, const void *arg2) {
  const asection *hdr1 = *static_cast<asection *const *>(arg1);
  const asection *hdr2 = *static_cast<asection *const *>(arg2);
  bool alloc1 = (hdr1->flags & KELV_SEC_ALLOC) != 0, alloc2 = (hdr2->flags & KELV_SEC_ALLOC) != 0;
  if (alloc1 != alloc2) return alloc1 ? -1 : 1;
  if (hdr1->vma < hdr2->vma) return -1;
  if (hdr1->vma > hdr2->vma) return 1;
  return 0;
}

kelv_vma ecoff_offset_limit(const ecoff_backend_data *backend) {
  return backend->arch == kelv_arch_mips ? 0xffffffffu : ~kelv_vma{0};
}

bool ecoff_compute_section_file_positions(kelv *abfd) {
  const ecoff_backend_data *backend = ecoff_backend(abfd);
  const kelv_vma round = backend->round;
  kelv_vma sofar = static_cast<kelv_vma>(_kelv_ecoff_sizeof_headers(abfd, false));
  kelv_vma file_sofar = sofar;

  std::vector<asection *> sorted;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) sorted.push_back(s);
  KELV_ASSERT(sorted.size() == abfd->section_count, "ecoff", 2175);
  // Sections of equal address keep their list order.
  std::stable_sort(sorted.begin(), sorted.end(), [](asection *a, asection *b) {
    return ecoff_sort_hdrs(&a, &b) < 0;
  });

  bool rdata_in_text = backend->rdata_in_text;
  if (rdata_in_text) {
    for (asection *s : sorted) {
      if ((s->flags & KELV_SEC_CODE) != 0 || is_named(s, ".pdata") || is_named(s, ".rconst")) continue;
      rdata_in_text = is_named(s, ".rdata");
      break;
    }
  }
  ecoff_data(abfd)->rdata_in_text = rdata_in_text;

  bool first_nonalloc = true;
  const bool paged = (abfd->flags & KELV_D_PAGED) != 0;
  for (asection *current : sorted) {
    bool contents = (current->flags & KELV_SEC_HAS_CONTENTS) != 0;
    if (is_named(current, ".pdata")) current->line_filepos = static_cast<file_ptr>(current->_raw_size / 8);

    // Shared-library lists and the first section that is not loaded start
    // on a page of their own in a paged file.
    if (is_named(current, ".lib")) {
      sofar = align_up(sofar, round);
      file_sofar = align_up(file_sofar, round);
    } else if (first_nonalloc && (current->flags & KELV_SEC_ALLOC) == 0 && paged) {
      sofar = align_up(sofar, round);
      file_sofar = align_up(file_sofar, round);
      first_nonalloc = false;
    }

    kelv_vma alignment = kelv_vma{1} << std::min(current->alignment_power, 63u);
    sofar = align_up(sofar, alignment);
    if (contents) file_sofar = align_up(file_sofar, alignment);

    // In a paged file, file offsets and addresses agree modulo the page.
    if (paged && (current->flags & KELV_SEC_ALLOC) != 0) {
      sofar += (current->vma - sofar) % round;
      if (contents) file_sofar += (current->vma - file_sofar) % round;
    }
    if (contents || (current->flags & KELV_SEC_LOAD) != 0) current->filepos = static_cast<file_ptr>(file_sofar);

    sofar += current->_raw_size;
    if (contents) file_sofar += current->_raw_size;

    // The padding up to the next alignment belongs to the section.
    kelv_vma old_sofar = sofar;
    sofar = align_up(sofar, alignment);
    if (contents) file_sofar = align_up(file_sofar, alignment);
    current->_raw_size += sofar - old_sofar;
    if (file_sofar > ecoff_offset_limit(backend) || current->_raw_size > ecoff_offset_limit(backend)) {
      kelv_set_error(kelv_error_file_too_big);
      return false;
    }
  }
  ecoff_data(abfd)->reloc_filepos = static_cast<file_ptr>(file_sofar);
  return true;
}

bool ecoff_compute_reloc_file_positions(kelv *abfd, kelv_size_type *total) {
  const ecoff_backend_data *backend = ecoff_backend(abfd);
  if (!abfd->output_has_begun) {
    if (!ecoff_compute_section_file_positions(abfd)) return false;
    abfd->output_has_begun = true;
  }
  ecoff_tdata *tdata = ecoff_data(abfd);
  kelv_size_type reloc_base = static_cast<kelv_size_type>(tdata->reloc_filepos);
  kelv_size_type reloc_size = 0;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->reloc_count == 0) {
      s->rel_filepos = 0;
    } else {
      kelv_size_type relsize = kelv_size_type{s->reloc_count} * backend->external_reloc_size;
      s->rel_filepos = static_cast<file_ptr>(reloc_base);
      reloc_base += relsize;
      reloc_size += relsize;
    }
  }
  kelv_vma sym_base = static_cast<kelv_vma>(tdata->reloc_filepos) + reloc_size;
  // A paged executable's symbolic information starts on a page.
  if ((abfd->flags & KELV_EXEC_P) != 0 && (abfd->flags & KELV_D_PAGED) != 0)
    sym_base = align_up(sym_base, backend->round);
  tdata->sym_filepos = static_cast<file_ptr>(sym_base);
  if (sym_base > ecoff_offset_limit(backend)) {
    kelv_set_error(kelv_error_file_too_big);
    return false;
  }
  *total = reloc_size;
  return true;
}

bool _kelv_ecoff_set_section_contents(kelv *abfd, asection *section, const void *location,
                                      file_ptr offset, kelv_size_type count) {
  if (!abfd->output_has_begun && !ecoff_compute_section_file_positions(abfd)) return false;

  // A shared-library list: its load address counts the libraries named,
  // one length-prefixed record each (the length in words).
  if (is_named(section, ".lib")) {
    auto rec = static_cast<const kelv_byte *>(location);
    const kelv_byte *end = rec + count;
    while (end - rec >= 4) {
      ++section->lma;
      kelv_size_type words = abfd->xvec->kelv_getx32(rec);
      // A record of no length would never end the walk.
      if (words == 0 || words > static_cast<kelv_size_type>(end - rec) / 4) break;
      rec += words * 4;
    }
    KELV_ASSERT(rec == end, "ecoff", 1960);
  }

  if (count == 0) return true;
  if (kelv_seek(abfd, section->filepos + offset, SEEK_SET) != 0) return false;
  return kelv_bwrite(location, count, abfd) == count;
}

unsigned _kelv_ecoff_section_storage_class(const char *name) {
  static constexpr struct {
    const char *name;
    unsigned sc;
  } classes[] = {
      {".text", scText},   {".data", scData},   {".sdata", scSData}, {".rdata", scRData},
      {".bss", scBss},     {".sbss", scSBss},   {".init", scInit},   {".fini", scFini},
      {".pdata", 25},      {".xdata", 24},      {".rconst", scRConst},
  };
  for (const auto &c : classes)
    if (std::strcmp(name, c.name) == 0) return c.sc;
  return scAbs;
}

namespace {

// The storage class of a symbol of another format, from where it is
// defined: undefined and common symbols stay so, a defined one takes the
// class of its output section, so that it does not turn absolute.
unsigned alien_storage_class(const asection *sec) {
  if (kelv_is_und_section(sec)) return scUndefined;
  if (kelv_is_com_section(sec)) return scCommon;
  if (sec->output_section != nullptr) sec = sec->output_section;
  return _kelv_ecoff_section_storage_class(sec->name);
}

}  // namespace

bool ecoff_get_extr(asymbol *sym, EXTR *esym) {
  auto *ecoff_sym = reinterpret_cast<ecoff_symbol_type *>(sym);
  kelv *input = sym->the_kelv;
  if (input == nullptr || input->xvec->flavour != kelv_target_ecoff_flavour ||
      ecoff_sym->native == nullptr) {
    // A symbol of another format, or made by the linker: a fresh record.
    if ((sym->flags & (KELV_SYM_DEBUGGING | KELV_SYM_LOCAL | KELV_SYM_SECTION_SYM)) != 0) return false;
    esym->jmptbl = 0;
    esym->cobol_main = 0;
    esym->weakext = (sym->flags & KELV_SYM_WEAK) != 0;
    esym->reserved = 0;
    esym->ifd = -1;  // ifdNil
    esym->asym.st = stGlobal;
    esym->asym.sc = alien_storage_class(sym->section);
    esym->asym.reserved = 0;
    esym->asym.index = 0xfffff;  // indexNil
    return true;
  }
  if (ecoff_sym->local) return false;

  ecoff_backend(input)->debug_swap.swap_ext_in(input, ecoff_sym->native, esym);
  // An undefined symbol that the link defined.
  if ((esym->asym.sc == scUndefined || esym->asym.sc == scSUndefined) &&
      !kelv_is_und_section(sym->section))
    esym->asym.sc = scAbs;

  // The symbol's file, renumbered for the output.
  if (esym->ifd != -1) {
    const ecoff_debug_info &input_debug = ecoff_data(input)->debug_info;
    bool known = esym->ifd >= 0 && esym->ifd < input_debug.symbolic_header.ifdMax;
    KELV_ASSERT(known, "ecoff", 2330);
    if (!known)
      esym->ifd = -1;  // no file of the input: nothing outside its map is read
    else if (input_debug.ifdmap != nullptr)
      esym->ifd = input_debug.ifdmap[esym->ifd];
  }
  return true;
}

void ecoff_set_index(asymbol *sym, kelv_size_type indx) { sym->udata.i = indx; }

namespace {

// What the section headers add up to for the optional header: the sizes
// of the text, data and bss segments and the lowest text and data
// addresses.
struct segment_sizes {
  kelv_vma text_size = 0;
  kelv_vma data_size = 0;
  kelv_vma bss_size = 0;
  kelv_vma text_start = 0;
  kelv_vma data_start = 0;
  bool set_text_start = false;
  bool set_data_start = false;
};

// A buffer for one external file, optional or section header.
std::vector<kelv_byte> header_buffer(const kelv_coff_backend_data &coff) {
  return std::vector<kelv_byte>(
      std::max({coff._kelv_filhsz, coff._kelv_aoutsz, coff._kelv_scnhsz}));
}

// The sections' and the relocations' file positions, refused past what
// the format's offsets hold; the sections are numbered from one. The
// relocations' size is returned in reloc_size.
bool lay_out_file(kelv *abfd, kelv_size_type &reloc_size) {
  if (!ecoff_compute_reloc_file_positions(abfd, &reloc_size)) return false;
  int count = 1;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) s->target_index = count++;
  return true;
}

// The internal header of one section.
internal_scnhdr section_header(const asection *current) {
  internal_scnhdr section{};
  // The first eight bytes of the name, not necessarily terminated.
  std::memcpy(section.s_name, current->name, strnlen(current->name, sizeof section.s_name));
  // The shared-library list has no address of its own.
  section.s_vaddr = is_named(current, ".lib") ? 0 : current->vma;
  section.s_paddr = current->lma;
  section.s_size = current->_raw_size;
  if ((current->flags & (KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS)) != 0)
    section.s_scnptr = static_cast<kelv_vma>(current->filepos);
  section.s_relptr = static_cast<kelv_vma>(current->rel_filepos);
  if (is_named(current, ".pdata")) section.s_lnnoptr = static_cast<kelv_vma>(current->line_filepos);
  section.s_nreloc = current->reloc_count;
  section.s_nlnno = 0;
  section.s_flags = static_cast<int32_t>(ecoff_sec_to_styp_flags(current->name, current->flags));
  return section;
}

// Counts a section into the segment its header flags put it in.
void add_to_segment(segment_sizes &sizes, const asection *current, uint32_t s_flags,
                    bool rdata_in_text) {
  switch (segment_of(s_flags, rdata_in_text)) {
    case segment::text:
      sizes.text_size += current->_raw_size;
      if (!sizes.set_text_start || sizes.text_start > current->vma) {
        sizes.text_start = current->vma;
        sizes.set_text_start = true;
      }
      break;
    case segment::data:
      sizes.data_size += current->_raw_size;
      if (!sizes.set_data_start || sizes.data_start > current->vma) {
        sizes.data_start = current->vma;
        sizes.set_data_start = true;
      }
      break;
    case segment::bss: sizes.bss_size += current->_raw_size; break;
    case segment::none: break;
  }
}

// The section headers, written after the file and optional headers; the
// sections are counted into nscns and their segments into sizes.
bool write_section_headers(kelv *abfd, segment_sizes &sizes, uint16_t &nscns) {
  const kelv_coff_backend_data &coff = ecoff_backend(abfd)->coff;
  std::vector<kelv_byte> buff = header_buffer(coff);
  if (kelv_seek(abfd, static_cast<file_ptr>(coff._kelv_filhsz + coff._kelv_aoutsz), SEEK_SET) != 0)
    return false;
  for (asection *current = abfd->sections; current != nullptr; current = current->next) {
    ++nscns;
    internal_scnhdr section = section_header(current);
    if (coff._kelv_coff_swap_scnhdr_out(abfd, &section, buff.data()) == 0 ||
        kelv_bwrite(buff.data(), coff._kelv_scnhsz, abfd) != coff._kelv_scnhsz)
      return false;
    add_to_segment(sizes, current, static_cast<uint32_t>(section.s_flags),
                   ecoff_data(abfd)->rdata_in_text);
  }
  return true;
}

// The file header's magic, symbol table place and flags.
void fill_file_header(kelv *abfd, kelv_size_type reloc_size, internal_filehdr &f) {
  const bool has_syms = abfd->symcount > 0;
  f.f_magic = static_cast<uint16_t>(ecoff_get_magic(abfd));
  f.f_timdat = 0;
  if (has_syms) {
    f.f_symptr = static_cast<kelv_vma>(ecoff_data(abfd)->sym_filepos);
    f.f_nsyms = static_cast<int32_t>(ecoff_backend(abfd)->debug_swap.external_hdr_size);
  }
  f.f_opthdr = static_cast<uint16_t>(ecoff_backend(abfd)->coff._kelv_aoutsz);
  f.f_flags = F_LNNO;
  if (reloc_size == 0) f.f_flags |= F_RELFLG;
  if (!has_syms) f.f_flags |= F_LSYMS;
  if ((abfd->flags & KELV_EXEC_P) != 0) f.f_flags |= F_EXEC;
  f.f_flags |= abfd->xvec->byteorder == KELV_ENDIAN_LITTLE ? 0x100 : 0x200;
}

// The optional header: the segments, page-rounded in a paged file, the
// entry, gp and the register masks.
void fill_aout_header(kelv *abfd, const segment_sizes &sizes, internal_aouthdr &a) {
  const ecoff_tdata *tdata = ecoff_data(abfd);
  const kelv_vma round = ecoff_backend(abfd)->round;
  const bool paged = (abfd->flags & KELV_D_PAGED) != 0;
  a.magic = paged ? 0413 : 0407;
  a.vstamp = tdata->debug_info.symbolic_header.vstamp;
  if (paged) {
    a.tsize = align_up(sizes.text_size, round);
    a.text_start = sizes.text_start & ~(round - 1);
    a.dsize = align_up(sizes.data_size, round);
    a.data_start = sizes.data_start & ~(round - 1);
  } else {
    a.tsize = sizes.text_size;
    a.text_start = sizes.text_start;
    a.dsize = sizes.data_size;
    a.data_start = sizes.data_start;
  }
  // The start of the bss may lie in the last page of the data.
  kelv_vma data_padding = a.dsize - sizes.data_size;
  a.bsize = sizes.bss_size < data_padding ? 0 : sizes.bss_size - data_padding;
  a.entry = abfd->start_address;
  a.bss_start = a.data_start + a.dsize;
  a.gp_value = tdata->gp;
  a.gprmask = tdata->gprmask;
  a.fprmask = tdata->fprmask;
  for (int i = 0; i < 4; i++) a.cprmask[i] = tdata->cprmask[i];
}

// The file header and the optional header at the start of the file.
bool write_file_headers(kelv *abfd, internal_filehdr &f, internal_aouthdr &a) {
  const kelv_coff_backend_data &coff = ecoff_backend(abfd)->coff;
  std::vector<kelv_byte> buff = header_buffer(coff);
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return false;
  coff._kelv_coff_swap_filehdr_out(abfd, &f, buff.data());
  if (kelv_bwrite(buff.data(), coff._kelv_filhsz, abfd) != coff._kelv_filhsz) return false;
  coff._kelv_coff_swap_aouthdr_out(abfd, &a, buff.data());
  return kelv_bwrite(buff.data(), coff._kelv_aoutsz, abfd) == coff._kelv_aoutsz;
}

// One relocation of the section as its external record in out; one
// against a section ECOFF has no number for is refused.
bool swap_out_reloc(kelv *abfd, asection *current, const arelent *reloc, kelv_byte *out) {
  const ecoff_backend_data *backend = ecoff_backend(abfd);
  asymbol *sym = *reloc->sym_ptr_ptr;
  internal_reloc in{};
  in.r_vaddr = reloc->address + current->vma;
  if ((sym->flags & KELV_SYM_SECTION_SYM) != 0) {
    const char *target = sym->section->output_section != nullptr
                             ? sym->section->output_section->name
                             : sym->section->name;
    in.r_symndx = reloc_section_code(target);
    // A relocation can name only the sections of the table; one against
    // another section (an undefined one, say, reached from a bad symbol
    // of the input) cannot be written.
    if (in.r_symndx < 0) {
      _kelv_error_handler(kelv_msg("%s: section %s: relocation against section %s, "
                                   "which ECOFF has no number for"),
                          abfd->filename, current->name, target);
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    in.r_extern = 0;
  } else {
    in.r_symndx = static_cast<int32_t>(sym->udata.i);
    in.r_extern = 1;
  }
  in.r_type = static_cast<uint16_t>(reloc->howto->type);
  backend->adjust_reloc_out(abfd, reloc, &in);
  backend->swap_reloc_out(abfd, &in, out);
  return true;
}

// The section's relocations, swapped out into a buffer and written at
// their file position.
bool write_section_relocs(kelv *abfd, asection *current) {
  const kelv_size_type record = ecoff_backend(abfd)->external_reloc_size;
  kelv_size_type amt = kelv_size_type{current->reloc_count} * record;
  auto *reloc_buff = static_cast<kelv_byte *>(kelv_alloc(abfd, amt));
  if (reloc_buff == nullptr) return false;
  kelv_byte *out = reloc_buff;
  for (unsigned int i = 0; i < current->reloc_count; i++, out += record) {
    if (!swap_out_reloc(abfd, current, current->orelocation[i], out)) {
      kelv_release(abfd, reloc_buff);
      return false;
    }
  }
  bool ok = kelv_seek(abfd, current->rel_filepos, SEEK_SET) == 0 &&
            kelv_bwrite(reloc_buff, amt, abfd) == amt;
  kelv_release(abfd, reloc_buff);
  return ok;
}

// What the linker writes itself otherwise: the external symbols, the
// relocations and the symbolic debug information.
bool write_symbols_and_relocs(kelv *abfd, bool has_syms) {
  const ecoff_debug_swap *debug_swap = &ecoff_backend(abfd)->debug_swap;
  ecoff_debug_info *debug = &ecoff_data(abfd)->debug_info;
  HDRR *symhdr = &debug->symbolic_header;
  symhdr->iextMax = 0;
  symhdr->issExtMax = 0;
  debug->external_ext = debug->external_ext_end = nullptr;
  debug->ssext = debug->ssext_end = nullptr;
  // The external tables are built in heap buffers for this write only.
  ecoff_external_tables built{debug};
  if (!kelv_ecoff_debug_externals(abfd, debug, debug_swap, (abfd->flags & KELV_EXEC_P) == 0,
                                  ecoff_get_extr, ecoff_set_index))
    return false;
  for (asection *current = abfd->sections; current != nullptr; current = current->next)
    if (current->reloc_count != 0 && !write_section_relocs(abfd, current)) return false;
  if (has_syms)
    return kelv_ecoff_write_debug(abfd, debug, debug_swap, ecoff_data(abfd)->sym_filepos);
  return true;
}

// A paged executable without symbols ends on the page where they would
// start: its last byte is written again there.
bool end_on_the_page(kelv *abfd, bool has_syms) {
  if (has_syms || (abfd->flags & KELV_EXEC_P) == 0 || (abfd->flags & KELV_D_PAGED) == 0)
    return true;
  const file_ptr last = ecoff_data(abfd)->sym_filepos - 1;
  kelv_byte c = 0;
  if (kelv_seek(abfd, last, SEEK_SET) != 0) return false;
  if (kelv_bread(&c, 1, abfd) == 0) c = 0;
  if (kelv_seek(abfd, last, SEEK_SET) != 0) return false;
  return kelv_bwrite(&c, 1, abfd) == 1;
}

}  // namespace

bool _kelv_ecoff_write_object_contents(kelv *abfd) {
  kelv_size_type reloc_size = 0;
  if (!lay_out_file(abfd, reloc_size)) return false;
  segment_sizes sizes;
  // A paged file's text segment starts with the headers.
  if ((abfd->flags & KELV_D_PAGED) != 0)
    sizes.text_size = static_cast<kelv_vma>(_kelv_ecoff_sizeof_headers(abfd, false));
  internal_filehdr internal_f{};
  internal_aouthdr internal_a{};
  if (!write_section_headers(abfd, sizes, internal_f.f_nscns)) return false;
  fill_file_header(abfd, reloc_size, internal_f);
  fill_aout_header(abfd, sizes, internal_a);
  if (!write_file_headers(abfd, internal_f, internal_a)) return false;
  const bool has_syms = abfd->symcount > 0;
  if (!ecoff_data(abfd)->linker && !write_symbols_and_relocs(abfd, has_syms)) return false;
  return end_on_the_page(abfd, has_syms);
}

kelv_vma kelv_ecoff_get_gp_value(kelv *abfd) {
  if (!is_ecoff_object(abfd)) return 0;
  return ecoff_data(abfd)->gp;
}

bool kelv_ecoff_set_gp_value(kelv *abfd, kelv_vma gp_value) {
  if (!is_ecoff_object(abfd)) return false;
  ecoff_data(abfd)->gp = gp_value;
  return true;
}

bool kelv_ecoff_set_regmasks(kelv *abfd, unsigned long gprmask, unsigned long fprmask,
                             const unsigned long *cprmask) {
  if (!is_ecoff_object(abfd)) return false;
  ecoff_tdata *tdata = ecoff_data(abfd);
  tdata->gprmask = static_cast<uint32_t>(gprmask);
  tdata->fprmask = static_cast<uint32_t>(fprmask);
  // Three coprocessor masks are copied; the fourth keeps its value.
  if (cprmask != nullptr)
    for (int i = 0; i < 3; i++) tdata->cprmask[i] = static_cast<uint32_t>(cprmask[i]);
  return true;
}
