// Writing a COFF symbol table: the output symbols reordered and numbered,
// auxiliary pointers turned back into entry numbers, the records written
// with their names inline or in the string table, then the string table.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/libkelv.h"
#include "ecoff/coffgen.h"

namespace {

bool is_defined(const asymbol *s) { return !kelv_is_und_section(s->section); }

// Symbols that stay in front: those that may not move, and defined
// functions and locals.
bool stays_in_front(const asymbol *s) {
  // With this flag even an undefined symbol goes to the front group and is not counted from
  // *first_undef on.
  if ((s->flags & KELV_SYM_OUTPUT_IN_PLACE) != 0) return true;
  return is_defined(s) && !kelv_is_com_section(s->section) &&
         ((s->flags & KELV_SYM_FUNCTION) != 0 || (s->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK)) == 0);
}

// A native symbol's section number and value for the output.
void fixup_symbol_value(kelv *abfd, coff_symbol_type *c, internal_syment *syment) {
  asymbol &sym = c->symbol;
  if (kelv_is_com_section(sym.section)) {
    syment->n_scnum = 0;
    syment->n_value = sym.value;
  } else if ((sym.flags & KELV_SYM_DEBUGGING) != 0 && (sym.flags & KELV_SYM_DEBUGGING_RELOC) == 0) {
    // A debugging value is not relocated unless KELV_SYM_DEBUGGING_RELOC is set, so it is copied
    // as it is and n_scnum is left alone.
    syment->n_value = sym.value;
  } else if (kelv_is_und_section(sym.section)) {
    syment->n_scnum = 0;
    syment->n_value = 0;
  } else if (sym.section == nullptr || sym.section->output_section == nullptr) {
    KELV_ASSERT(false, "coffgen.c", 520);
    syment->n_scnum = -1;
    syment->n_value = sym.value;
  } else {
    asection *out = sym.section->output_section;
    syment->n_scnum = static_cast<int16_t>(out->target_index);
    // The base is 0 for pe, the load address for class 20 and the vma otherwise. With value 0x10
    // and output_offset 0x200, a vma of 0x1000 gives 0x1210.
    kelv_vma base = coff_data(abfd)->pe != 0 ? 0 : syment->n_sclass == 20 ? out->lma : out->vma;
    syment->n_value = sym.value + sym.section->output_offset + base;
  }
}

// Holds the state of one pass over the output symbols. Records go straight to the file at its
// current position, while long names gather in strings until the last record is out.
struct writer {
  kelv *abfd;
  const coff_backend *be;
  std::string strings;  // the string table after its size word
  // Entries written so far, auxiliaries included, and so the entry number of the next symbol.
  unsigned long written = 0;
  std::vector<unsigned char> buf;
  asection *debug_section = nullptr;  // names the back end keeps in ".debug"
  kelv_size_type debug_size = 0;

  // A name in ".debug": a length prefix (the length with its NUL, in the
  // data byte order), then the name and its NUL. The section was made
  // large enough before the write; not being able to put the name there
  // leaves a symbol without its name, so it ends the process.
  uint32_t add_debug_string(const char *name, std::size_t len) {
    const unsigned int prefix = be->coff._kelv_coff_debug_string_prefix_length;
    if (debug_section == nullptr) debug_section = kelv_get_section_by_name(abfd, ".debug");
    if (debug_section == nullptr) _kelv_abort("coff_fix_symbol_name", "coffgen.c");
    unsigned char word[4];
    if (prefix == 4)
      abfd->xvec->kelv_putx32(len + 1, word);
    else
      abfd->xvec->kelv_putx16(len + 1, word);
    // Writing into a section can move the file position, and the symbol records are written one
    // after another, so the position is put back afterwards.
    file_ptr here = kelv_tell(abfd);
    if (!kelv_set_section_contents(abfd, debug_section, word, static_cast<file_ptr>(debug_size), prefix) ||
        !kelv_set_section_contents(abfd, debug_section, name, static_cast<file_ptr>(debug_size + prefix),
                                   len + 1) ||
        kelv_seek(abfd, here, SEEK_SET) != 0)
      _kelv_abort("coff_fix_symbol_name", "coffgen.c");
    // Points past the prefix to the name itself. With a 2-byte prefix, a first name "abc" gets
    // offset 2 and uses 6 bytes, and the next name gets offset 8.
    auto offset = static_cast<uint32_t>(debug_size + prefix);
    debug_size += len + 1 + prefix;
    return offset;
  }

  uint32_t add_string(const char *s) {
    // Offsets count the 4-byte size word in front, so the first string is at 4.
    auto offset = static_cast<uint32_t>(strings.size() + 4);
    strings.append(s);
    strings.push_back('\0');
    return offset;
  }

  // Inline when it fits, else in the string table.
  void fix_symbol_name(asymbol *sym, combined_entry_type *native) {
    if (sym->name == nullptr) sym->name = "strange";
    internal_syment &s = native->u.syment;
    const kelv_coff_backend_data &c = be->coff;
    std::size_t len = std::strlen(sym->name);
    std::memset(s.n_name, 0, sizeof s.n_name);
    // A 1 here marks an inline name; the branches below that store the name elsewhere set it to 0
    // and give an offset.
    s.n_zeroes = 1;
    s.n_offset = 0;
    // A file symbol is itself named ".file"; the real file name goes into its first auxiliary,
    // which is why one must exist.
    if (s.n_sclass == C_FILE && s.n_numaux > 0) {
      if (c._kelv_coff_force_symnames_in_strings) {
        s.n_zeroes = 0;
        s.n_offset = add_string(".file");
      } else {
        std::memcpy(s.n_name, ".file", 5);
      }
      internal_auxent &a = native[1].u.auxent;
      std::memset(a.x_fname, 0, sizeof a.x_fname);
      a.x_fzeroes = 0;
      a.x_foffset = 0;
      // The limit is the smaller of the back end's length and the field. A name that just fills it
      // is stored without a NUL; a longer one goes to the string table, or is cut when the back
      // end has no long file names.
      std::size_t room = c._kelv_filnmlen < sizeof a.x_fname ? c._kelv_filnmlen : sizeof a.x_fname;
      if (len > room && c._kelv_coff_long_filenames) {
        a.x_foffset = add_string(sym->name);
      } else {
        std::memcpy(a.x_fname, sym->name, len < room ? len : room);  // cut to its room
        a.x_fzeroes = 1;
      }
    } else if (len <= 8 && !c._kelv_coff_force_symnames_in_strings) {
      std::memcpy(s.n_name, sym->name, len);
    } else if (be->syms._kelv_coff_symname_in_debug != nullptr && be->syms._kelv_coff_symname_in_debug(abfd, &s)) {
      s.n_zeroes = 0;
      s.n_offset = add_debug_string(sym->name, len);
    } else {
      s.n_zeroes = 0;
      s.n_offset = add_string(sym->name);
    }
  }

  bool write_record(const void *rec) { return kelv_bwrite(rec, be->coff._kelv_symesz, abfd) == be->coff._kelv_symesz; }

  bool write_symbol(asymbol *sym, combined_entry_type *native) {
    internal_syment &s = native->u.syment;
    if (s.n_sclass == C_FILE) sym->flags |= KELV_SYM_DEBUGGING;
    // Section number -2 marks a debugging symbol, -1 an absolute one and 0 an undefined or common
    // one; others take the output section's index. This replaces the n_scnum set by
    // fixup_symbol_value.
    if ((sym->flags & KELV_SYM_DEBUGGING) != 0 && kelv_is_abs_section(sym->section))
      s.n_scnum = -2;
    else if (kelv_is_abs_section(sym->section))
      s.n_scnum = -1;
    else if (kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section))
      s.n_scnum = 0;
    else
      s.n_scnum = static_cast<int16_t>(sym->section->output_section != nullptr
                                           ? sym->section->output_section->target_index
                                           : sym->section->target_index);
    // Must come before the records are swapped out, since it fills the name fields of the symbol
    // and, for a file, of its first auxiliary.
    fix_symbol_name(sym, native);
    buf.assign(be->coff._kelv_symesz, 0);
    be->syms._kelv_coff_swap_sym_out(abfd, &s, buf.data());
    if (!write_record(buf.data())) return false;
    for (unsigned int k = 0; k < s.n_numaux; k++) {
      buf.assign(be->coff._kelv_symesz, 0);
      be->syms._kelv_coff_swap_aux_out(abfd, &native[1 + k].u.auxent, s.n_type, s.n_sclass,
                                       static_cast<int>(k), s.n_numaux, buf.data());
      if (!write_record(buf.data())) return false;
    }
    // Replaces the list position stored by coff_renumber_symbols with the final entry number. A
    // symbol at entry 10 with two auxiliaries puts the next one at 13.
    sym->udata.i = written;
    written += 1 + s.n_numaux;
    return true;
  }

  // A symbol of another format: a record made for it, without auxiliaries.
  bool write_alien(asymbol *sym) {
    combined_entry_type native{};
    internal_syment &s = native.u.syment;
    if (kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section)) {
      s.n_scnum = 0;
      s.n_value = sym->value;
    } else if ((sym->flags & KELV_SYM_DEBUGGING) != 0) {
      sym->name = "";  // not written
      return true;
    } else {
      asection *out = sym->section->output_section != nullptr ? sym->section->output_section : sym->section;
      s.n_scnum = static_cast<int16_t>(out->target_index);
      s.n_value = sym->value + sym->section->output_offset + (coff_data(abfd)->pe != 0 ? 0 : out->vma);
      if (coff_symbol_from(abfd, sym) != nullptr) s.n_flags = static_cast<unsigned short>(sym->the_kelv->flags);
    }
    s.n_type = 0;
    // Must be 0, because native is a single entry with no auxiliaries behind it for write_symbol
    // to read.
    s.n_numaux = 0;
    if ((sym->flags & KELV_SYM_LOCAL) != 0)
      s.n_sclass = C_STAT;
    else if ((sym->flags & KELV_SYM_WEAK) != 0)
      s.n_sclass = coff_data(abfd)->pe != 0 ? 105 : 127;
    else
      s.n_sclass = C_EXT;
    return write_symbol(sym, &native);
  }
};

bool is_special(const asection *s) {
  return kelv_is_und_section(s) || kelv_is_abs_section(s) || kelv_is_com_section(s);
}

// The first time a symbol with line entries is written: its first entry
// takes the symbol's entry number, its function auxiliary the output
// section's line position, the other entries the output addresses.
void place_lines(coff_symbol_type *c, unsigned long entry, unsigned int linesz) {
  alent *l = c->lineno;
  asection *sec = c->symbol.section;
  // done_lineno keeps the output address from being added to the same entries twice. The caller
  // has already checked that c->native is set.
  if (l == nullptr || c->done_lineno || sec->owner == nullptr || sec->output_section == nullptr) return;
  asection *out = sec->output_section;
  l[0].u.offset = entry;
  if (c->native->u.syment.n_numaux != 0) c->native[1].u.auxent.x_lnnoptr = static_cast<long>(out->moving_line_filepos);
  unsigned int count = 1;
  // Starts at 1 to skip the function's own entry; the next line number 0 ends the list.
  for (; l[count].line_number != 0; count++) l[count].u.offset += out->vma + sec->output_offset;
  c->done_lineno = true;
  // The next function's lines follow directly: three entries of 6 bytes move the position by 18.
  // The function's auxiliary above has to take the position before this step.
  if (!is_special(out)) out->moving_line_filepos += static_cast<file_ptr>(count * linesz);
}

}  // namespace

alent *coff_get_lineno(kelv *abfd, asymbol *symbol) {
  coff_symbol_type *c = coff_symbol_from(abfd, symbol);
  return c != nullptr ? c->lineno : nullptr;
}

// Without output symbols the counts already in the sections are summed; with them the sections'
// counts are rebuilt from the symbols' own line entries.
unsigned int coff_count_linenumbers(kelv *abfd) {
  unsigned int total = 0;
  if (abfd->outsymbols == nullptr || abfd->symcount == 0) {
    for (asection *s = abfd->sections; s != nullptr; s = s->next) total += s->lineno_count;
    return total;
  }
  for (asection *s = abfd->sections; s != nullptr; s = s->next) s->lineno_count = 0;
  for (unsigned int i = 0; i < abfd->symcount; i++) {
    coff_symbol_type *c = coff_symbol_from(abfd, abfd->outsymbols[i]);
    if (c == nullptr || c->lineno == nullptr) continue;
    asection *out = c->symbol.section->output_section;
    const alent *l = c->lineno;
    // The first entry itself has line number 0, so the test comes after the step: line numbers 0,
    // 1, 2, 0 count as three entries.
    do {
      if (out != nullptr && !is_special(out)) out->lineno_count++;
      total++;
      l++;
    } while (l->line_number != 0);
  }
  return total;
}

// For COFF symbols this relies on coff_write_symbols having run, since place_lines fills in the
// symbol index and output addresses. The symbols of a section are walked in output order, the
// order in which place_lines gave out the positions.
bool coff_write_linenumbers(kelv *abfd) {
  const coff_backend *be = coff_backend_of(abfd);
  const unsigned linesz = be->coff._kelv_linesz;
  std::vector<unsigned char> buf(linesz);
  auto put = [&](uint32_t line, kelv_vma addr) {
    internal_lineno in{line, addr};
    std::fill(buf.begin(), buf.end(), 0);
    be->syms._kelv_coff_swap_lineno_out(abfd, &in, buf.data());
    return kelv_bwrite(buf.data(), linesz, abfd) == linesz;
  };
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->lineno_count == 0) continue;
    if (kelv_seek(abfd, s->line_filepos, SEEK_SET) != 0) return false;
    for (unsigned int i = 0; i < abfd->symcount; i++) {
      asymbol *sym = abfd->outsymbols[i];
      if (sym->section->output_section != s) continue;
      // The symbol may come from a file of another format, so its own target's method fetches the
      // lines.
      alent *l = sym->the_kelv != nullptr ? sym->the_kelv->xvec->_get_lineno(sym->the_kelv, sym) : nullptr;
      if (l == nullptr) continue;
      if (!put(0, l->u.offset)) return false;  // the function's symbol index
      for (l++; l->line_number != 0; l++)
        if (!put(l->line_number, l->u.offset)) return false;
    }
  }
  return true;
}

// Must run before coff_mangle_symbols, which reads the offsets stored here. Order within a group
// is kept: undefined u, local a, global datum g and function f become a, f, g, u, with
// *first_undef 3.
bool coff_renumber_symbols(kelv *abfd, int *first_undef) {
  unsigned int count = abfd->symcount;
  asymbol **syms = abfd->outsymbols;
  auto *sorted = static_cast<asymbol **>(kelv_alloc(abfd, (kelv_size_type{count} + 1) * sizeof(asymbol *)));
  if (sorted == nullptr) return false;
  unsigned int n = 0;
  for (unsigned int i = 0; i < count; i++)
    if (stays_in_front(syms[i])) sorted[n++] = syms[i];
  for (unsigned int i = 0; i < count; i++)
    if (!stays_in_front(syms[i]) && is_defined(syms[i])) sorted[n++] = syms[i];
  *first_undef = static_cast<int>(n);
  for (unsigned int i = 0; i < count; i++)
    if (!stays_in_front(syms[i]) && !is_defined(syms[i])) sorted[n++] = syms[i];
  sorted[count] = nullptr;
  abfd->outsymbols = sorted;

  long native_index = 0;
  internal_syment *last_file = nullptr;
  for (unsigned int i = 0; i < count; i++) {
    coff_symbol_type *c = coff_symbol_from(abfd, sorted[i]);
    sorted[i]->udata.i = i;
    if (c == nullptr || c->native == nullptr) {
      native_index++;
      continue;
    }
    combined_entry_type *s = c->native;
    if (s->u.syment.n_sclass == C_FILE) {
      // File symbols form a chain in which each value is the entry number of the next: one at
      // entry 0 followed by 6 more entries gets 7. The last one keeps the value it had.
      if (last_file != nullptr) last_file->n_value = static_cast<kelv_vma>(native_index);
      last_file = &s->u.syment;
    } else {
      fixup_symbol_value(abfd, c, &s->u.syment);
    }
    for (unsigned int k = 0; k <= s->u.syment.n_numaux; k++) s[k].offset = native_index++;
  }
  coff_data(abfd)->conv_table_size = static_cast<int>(native_index);
  return true;
}

// Turns pointers between entries into the numbers that coff_renumber_symbols stored in them. Each
// flag is cleared with its conversion, so a second call does not convert a field twice.
void coff_mangle_symbols(kelv *abfd) {
  const unsigned int linesz = coff_backend_of(abfd)->coff._kelv_linesz;
  for (unsigned int i = 0; i < abfd->symcount; i++) {
    coff_symbol_type *c = coff_symbol_from(abfd, abfd->outsymbols[i]);
    if (c == nullptr || c->native == nullptr) continue;
    combined_entry_type *s = c->native;
    internal_syment &syment = s->u.syment;
    if (s->fix_value) {
      syment.n_value = static_cast<kelv_vma>(syment.n_value_p->offset);
      syment.n_value_p = nullptr;
      s->fix_value = false;
    }
    if (s->fix_line) {
      // A line index of the symbol's section becomes the file position of
      // that line entry; the symbol is a debugging one in the absolute section.
      asection *out = c->symbol.section->output_section;
      // With line_filepos 0x400, index 3 and 6-byte entries the value becomes 0x412. The output
      // section is fetched first because the symbol's section is replaced next.
      syment.n_value = static_cast<kelv_vma>(out->line_filepos) + syment.n_value * linesz;
      c->symbol.section = &kelv_abs_section;
      KELV_ASSERT((c->symbol.flags & KELV_SYM_DEBUGGING) != 0, "coffgen.c");
      s->fix_line = false;
    }
    for (unsigned int k = 1; k <= syment.n_numaux; k++) {
      internal_auxent &a = s[k].u.auxent;
      if (s[k].fix_tag) {
        a.x_tagndx = a.x_tagndx_p->offset;
        s[k].fix_tag = false;
      }
      if (s[k].fix_end) {
        a.x_endndx = a.x_endndx_p->offset;
        s[k].fix_end = false;
      }
      if (s[k].fix_scnlen) {
        a.x_scnlen = static_cast<kelv_vma>(a.x_scnlen_p->offset);
        s[k].fix_scnlen = false;
      }
    }
  }
}

// Expects the symbols to have been through coff_renumber_symbols and coff_mangle_symbols, since
// the records are written with the numbers they hold now.
bool coff_write_symbols(kelv *abfd) {
  writer w{abfd, coff_backend_of(abfd), {}, 0, {}};
  // Long section names go in before any symbol name, so their offsets depend only on the order of
  // the sections; the first is at 4.
  if (w.be->coff._kelv_coff_long_section_names)
    for (asection *s = abfd->sections; s != nullptr; s = s->next)
      if (std::strlen(s->name) > 8) w.add_string(s->name);
  if (kelv_seek(abfd, coff_data(abfd)->sym_filepos, SEEK_SET) != 0) return false;
  for (unsigned int i = 0; i < abfd->symcount; i++) {
    asymbol *sym = abfd->outsymbols[i];
    coff_symbol_type *c = coff_symbol_from(abfd, sym);
    // w.written is the entry number this symbol is about to get. The call must precede the write,
    // because x_lnnoptr goes out with the symbol's auxiliary.
    if (c != nullptr && c->native != nullptr) place_lines(c, w.written, w.be->coff._kelv_linesz);
    bool ok = c == nullptr || c->native == nullptr ? w.write_alien(sym) : w.write_symbol(sym, c->native);
    if (!ok) return false;
  }
  coff_data(abfd)->raw_syment_count = w.written;

  // The size word counts itself.
  kelv_size_type size = w.strings.size() + 4;
  unsigned char word[4];
  for (int i = 0; i < 4; i++) {
    // Places the bytes in the header's order: size 0x104 is 04 01 00 00 in little-endian and 00 00
    // 01 04 in big-endian.
    int shift = abfd->xvec->header_byteorder == KELV_ENDIAN_BIG ? 8 * (3 - i) : 8 * i;
    word[i] = static_cast<unsigned char>(size >> shift);
  }
  // Written even when there are no strings, with the size 4.
  if (kelv_bwrite(word, 4, abfd) != 4) return false;
  if (!w.strings.empty() && kelv_bwrite(w.strings.data(), w.strings.size(), abfd) != w.strings.size())
    return false;
  // ".debug" was made for exactly the names written into it.
  if (w.debug_size != 0) {
    // The bytes used are rounded up to the section's alignment before the comparison: with
    // alignment 4, 10 bytes count as 12.
    kelv_size_type align = kelv_size_type{1} << w.debug_section->alignment_power;
    KELV_ASSERT(((w.debug_size + align - 1) & ~(align - 1)) == w.debug_section->_raw_size, "coffgen.c");
  }
  return true;
}
