// The COFF family's symbol table: section numbers, the string table,
// symbol names and the normalised entries with their auxiliary pointers.
// Counts, offsets and indexes come from the file and are checked against
// the tables they name once, when read.
#include "ecoff/coffgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/libkelv.h"

// Turns the symbol table of a COFF file into one in-memory array of entries whose names and
// cross-references are resolved. Fixed-size records are read whole, swapped into that array,
// linked to one another through their auxiliaries and then named in a second pass. The
// descriptor's coff_tdata carries the shared state: raw records, string table and finished array
// are each cached there, with keep flags deciding what a cleanup may free. Names can point
// straight into the string table, so it has to outlive the array. Section lookup, the canonical
// symbol list and a section's relocations are served alongside.
asection *coff_section_from_kelv_index(kelv *abfd, int index) {
  if (index == 0) return &kelv_und_section;
  if (index == -1 || index == -2) return &kelv_abs_section;
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    if (s->target_index == index) return s;
  // An index that matches no section falls back to the undefined section, so callers get a
  // non-null result even for a bad number.
  return &kelv_und_section;
}

// Goes by the symbol's own descriptor, not the one passed in. The cast is valid because asymbol is
// the first member of coff_symbol_type, and it is made only when the owner is COFF or XCOFF and
// has its file data.
coff_symbol_type *coff_symbol_from(kelv *, asymbol *symbol) {
  kelv *owner = symbol->the_kelv;
  if (owner == nullptr ||
      (owner->xvec->flavour != kelv_target_coff_flavour &&
       owner->xvec->flavour != kelv_target_xcoff_flavour) ||
      owner->tdata.any == nullptr)
    return nullptr;
  return reinterpret_cast<coff_symbol_type *>(symbol);
}

// Loads the table on first use and returns the cached copy afterwards. The string table has no
// position of its own: it starts where the symbol records end, so 10 records of 18 bytes at 1000
// put it at 1180.
const char *_kelv_coff_read_string_table(kelv *abfd) {
  coff_tdata *t = coff_data(abfd);
  if (t->strings != nullptr) return t->strings;
  if (t->sym_filepos == 0) {
    kelv_set_error(kelv_error_no_symbols);
    return nullptr;
  }
  const unsigned symesz = coff_backend_of(abfd)->coff._kelv_symesz;
  kelv_size_type syms_size = kelv_size_type{t->raw_syment_count} * symesz;
  // Dividing back detects a product that wrapped, which would otherwise give a position inside the
  // symbols.
  if (symesz != 0 && syms_size / symesz != t->raw_syment_count) {
    kelv_set_error(kelv_error_file_truncated);
    return nullptr;
  }
  file_ptr pos = t->sym_filepos + static_cast<file_ptr>(syms_size);
  if (kelv_seek(abfd, pos, SEEK_SET) != 0) return nullptr;

  unsigned char word[4];
  kelv_size_type size = 4;  // a file ending at its symbols has an empty table
  // A short read is accepted and leaves the size at 4, meaning no strings; any other read error is
  // passed on.
  if (kelv_bread(word, 4, abfd) != 4) {
    if (kelv_get_error() != kelv_error_file_truncated) return nullptr;
  } else {
    // The size word follows the header byte order and counts itself: big-endian bytes 0, 0, 0, 30
    // mean 26 bytes of strings follow. The top byte is widened before its shift because 128 or
    // more would overflow an int.
    size = abfd->xvec->header_byteorder == KELV_ENDIAN_BIG
               ? (kelv_size_type{word[0]} << 24 | word[1] << 16 | word[2] << 8 | word[3])
               : (kelv_size_type{word[3]} << 24 | word[2] << 16 | word[1] << 8 | word[0]);
  }
  if (size < 4) {
    _kelv_error_handler("%s: bad string table size %lu", abfd->filename,
                        static_cast<unsigned long>(size));
    kelv_set_error(kelv_error_bad_value);
    return nullptr;
  }
  // The table must be in the file before its size is allocated.
  if (size > 4 && !_kelv_file_range_ok(abfd, static_cast<kelv_vma>(pos) + 4, size - 4)) return nullptr;
  auto *strings = static_cast<char *>(kelv_malloc(size + 1));
  if (strings == nullptr) return nullptr;
  // The size word's place is kept, zeroed, so offsets from the file index this buffer directly
  // without subtracting 4.
  std::memset(strings, 0, 4);
  if (size > 4 && kelv_bread(strings + 4, size - 4, abfd) != size - 4) {
    std::free(strings);
    return nullptr;
  }
  strings[size] = '\0';  // a last string without its NUL ends at the table
  t->strings = strings;
  t->strings_size = size;
  return strings;
}

// The result is either a pointer into the cached string table or `buf`, which must hold 9 bytes: 8
// inline characters need not end in a NUL. A string-table name therefore lasts only as long as the
// table, and null means the offset or the table was bad.
const char *_kelv_coff_internal_syment_name(kelv *abfd, const internal_syment *sym, char *buf) {
  if (sym->n_zeroes == 0 && sym->n_offset != 0) {
    KELV_ASSERT(sym->n_offset >= 4, "coffgen.c", 1796);
    const char *strings = _kelv_coff_read_string_table(abfd);
    if (strings == nullptr) return nullptr;
    if (sym->n_offset < 4 || sym->n_offset >= coff_data(abfd)->strings_size) {
      kelv_set_error(kelv_error_bad_value);
      return nullptr;
    }
    return strings + sym->n_offset;
  }
  std::memcpy(buf, sym->n_name, 8);
  buf[8] = '\0';
  return buf;
}

// Reads all raw records in one block, after checking that the file can hold them. An empty table
// succeeds with external_syms still null, so success alone does not promise a buffer.
bool _kelv_coff_get_external_symbols(kelv *abfd) {
  coff_tdata *t = coff_data(abfd);
  if (t->external_syms != nullptr) return true;
  const unsigned symesz = coff_backend_of(abfd)->coff._kelv_symesz;
  if (!_kelv_file_table_ok(abfd, static_cast<kelv_vma>(t->sym_filepos), t->raw_syment_count, symesz))
    return false;
  kelv_size_type size = kelv_size_type{t->raw_syment_count} * symesz;
  if (size == 0) return true;
  t->external_syms = _kelv_malloc_read_at(abfd, static_cast<kelv_vma>(t->sym_filepos), size).release();
  return t->external_syms != nullptr;
}

// Frees only what is not marked to be kept, and clears the pointers so that a later read loads
// again and a second call does no harm.
bool _kelv_coff_free_symbols(kelv *abfd) {
  coff_tdata *t = coff_data(abfd);
  if (t == nullptr) return true;
  if (!t->keep_syms) {
    std::free(t->external_syms);
    t->external_syms = nullptr;
  }
  if (!t->keep_strings) {
    std::free(t->strings);
    t->strings = nullptr;
    t->strings_size = 0;
  }
  return true;
}

// Clearing both keep flags first makes the shared free routine release everything. Entry names
// that point into the string table are dead after this.
bool _kelv_coff_close_and_cleanup(kelv *abfd) {
  coff_tdata *t = coff_data(abfd);
  if (t == nullptr) return true;
  // Whatever was kept for the file's names goes with the file.
  t->keep_syms = false;
  t->keep_strings = false;
  return _kelv_coff_free_symbols(abfd);
}

namespace {

bool is_function_type(const coff_tdata *t, unsigned type) {
  // Tests the first derived-type field for the value 2, function. With a mask of 0x30 and a shift
  // of 4, type 0x24 gives 0x20, which equals 2 << 4, while 0x14 gives 0x10 and does not match.
  return (type & t->local_n_tmask) == (2u << t->local_n_btshft);
}

// An index read from the file points at an entry only when the table holds
// it; any other stays a plain number.
combined_entry_type *entry_at(combined_entry_type *table, unsigned long count, long index) {
  // Index 0 counts as no reference, and the sign is tested before the cast, since a negative index
  // would become a huge unsigned one. With 10 entries, 1 to 9 give pointers; an end index of 10,
  // one past the last, stays a number.
  return index > 0 && static_cast<unsigned long>(index) < count ? table + index : nullptr;
}

// Replaces entry numbers in an auxiliary with pointers, setting a fix flag for each one replaced.
// The flag tells later code whether to read the pointer or the number. A back-end hook that
// returns true has dealt with the auxiliary itself and ends the work here.
void coff_pointerize_aux(kelv *abfd, combined_entry_type *table, unsigned long count,
                         combined_entry_type *symbol, unsigned int indaux,
                         combined_entry_type *aux) {
  const coff_backend *be = coff_backend_of(abfd);
  const coff_tdata *t = coff_data(abfd);
  if (be->syms._kelv_coff_pointerize_aux_hook != nullptr &&
      be->syms._kelv_coff_pointerize_aux_hook(abfd, table, symbol, indaux, aux))
    return;
  const internal_syment &s = symbol->u.syment;
  // Auxiliaries of these symbols hold section details or a file name, so there is no tag or end
  // index to convert.
  if ((s.n_sclass == C_STAT && s.n_type == 0) || s.n_sclass == C_FILE) return;
  internal_auxent &a = aux->u.auxent;
  if (is_function_type(t, s.n_type) || s.n_sclass == C_STRTAG || s.n_sclass == C_UNTAG ||
      s.n_sclass == C_ENTAG || s.n_sclass == C_BLOCK || s.n_sclass == C_FCN) {
    if (combined_entry_type *e = entry_at(table, count, a.x_endndx)) {
      a.x_endndx_p = e;
      aux->fix_end = true;
    }
  }
  if (combined_entry_type *e = entry_at(table, count, a.x_tagndx)) {
    a.x_tagndx_p = e;
    aux->fix_tag = true;
  }
}

// A copy of up to `n` characters, NUL-terminated, in the descriptor's memory.
char *copy_name(kelv *abfd, const char *from, std::size_t n) {
  // The length is bounded because a name that fills its field has no NUL.
  std::size_t len = strnlen(from, n);
  auto *name = static_cast<char *>(kelv_alloc(abfd, len + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, from, len);
  name[len] = '\0';
  return name;
}

// The ".debug" section's contents, read once and kept.
const char *debug_section_contents(kelv *abfd, kelv_size_type *size) {
  asection *sec = kelv_get_section_by_name(abfd, ".debug");
  if (sec == nullptr) {
    kelv_set_error(kelv_error_no_debug_section);
    return nullptr;
  }
  if (sec->contents == nullptr) {
    auto *c = static_cast<kelv_byte *>(kelv_alloc(abfd, sec->_raw_size + 1));
    if (c == nullptr || !kelv_get_section_contents(abfd, sec, c, 0, sec->_raw_size)) return nullptr;
    c[sec->_raw_size] = 0;
    // Stored only after a complete read, so a failed attempt leaves nothing that a later call
    // would take for the contents.
    sec->contents = c;
  }
  *size = sec->_raw_size;
  return reinterpret_cast<const char *>(sec->contents);
}

// A string of the string table at `offset`, checked against it.
const char *table_string(kelv *abfd, uint32_t offset) {
  const char *strings = _kelv_coff_read_string_table(abfd);
  if (strings == nullptr) return nullptr;
  // Offsets below 4 would fall in the size word. For a table of 30 bytes, 4 to 29 are accepted.
  if (offset < 4 || offset >= coff_data(abfd)->strings_size) {
    kelv_set_error(kelv_error_bad_value);
    return nullptr;
  }
  return strings + offset;
}

}  // namespace

// Builds the array once and returns the cached one afterwards. The first pass swaps and links, the
// second names; on failure the result is null and raw_syments stays unset.
combined_entry_type *coff_get_normalized_symtab(kelv *abfd) {
  coff_tdata *t = coff_data(abfd);
  if (t->raw_syments != nullptr) return t->raw_syments;
  const coff_backend *be = coff_backend_of(abfd);
  const unsigned symesz = be->coff._kelv_symesz;
  const unsigned long count = t->raw_syment_count;

  // Allocated at full size up front so that pointers to later entries stay valid as they are
  // filled in. Zeroing leaves every fix flag false, and an empty table still gets one entry,
  // keeping null for failure.
  auto *table = static_cast<combined_entry_type *>(
      kelv_zalloc(abfd, kelv_size_type{count == 0 ? 1 : count} * sizeof(combined_entry_type)));
  if (table == nullptr || !_kelv_coff_get_external_symbols(abfd)) return nullptr;
  const auto *raw = static_cast<const kelv_byte *>(t->external_syms);

  for (unsigned long i = 0; i < count; i++) {
    combined_entry_type *sym = table + i;
    // The symbol is swapped in before its auxiliaries because their layout depends on its type and
    // storage class.
    be->syms._kelv_coff_swap_sym_in(abfd, raw + i * symesz, &sym->u.syment);
    const internal_syment &s = sym->u.syment;
    // The auxiliaries must lie inside the table.
    if (s.n_numaux > count - 1 - i) {
      kelv_set_error(kelv_error_bad_value);
      _kelv_coff_free_symbols(abfd);
      return nullptr;
    }
    for (unsigned int k = 0; k < s.n_numaux; k++) {
      combined_entry_type *aux = table + i + 1 + k;
      be->syms._kelv_coff_swap_aux_in(abfd, raw + (i + 1 + k) * symesz, s.n_type, s.n_sclass,
                                      static_cast<int>(k), s.n_numaux, &aux->u.auxent);
      coff_pointerize_aux(abfd, table, count, sym, k, aux);
    }
    // Steps over the auxiliaries so they are not read as symbols: entry 5 with two of them uses 6
    // and 7, and the loop goes on at 8.
    i += s.n_numaux;
  }

  // The raw records are done with; the strings stay for the names.
  t->keep_strings = true;
  t->keep_syms = false;
  std::free(t->external_syms);
  t->external_syms = nullptr;

  for (unsigned long i = 0; i < count; i++) {
    internal_syment &s = table[i].u.syment;
    const char *name = nullptr;
    // A file symbol's real name sits in its first auxiliary; one without auxiliaries is named like
    // any other symbol.
    if (s.n_sclass == C_FILE && s.n_numaux > 0) {
      const internal_auxent &a = table[i + 1].u.auxent;
      if (a.x_fzeroes != 0 || a.x_foffset == 0) {
        std::size_t n = be->coff._kelv_filnmlen;
        if (t->pe != 0 && s.n_numaux > 1) n = std::size_t{s.n_numaux} * symesz;
        // Keeps the copy within the x_fname array, whatever length the auxiliary count or back end
        // suggests.
        if (n > sizeof a.x_fname) n = sizeof a.x_fname;
        name = copy_name(abfd, a.x_fname, n);
      } else {
        name = table_string(abfd, a.x_foffset);
      }
    } else if (s.n_zeroes != 0) {
      name = copy_name(abfd, s.n_name, 8);
    } else if (s.n_offset == 0) {
      name = "";
    } else if (be->syms._kelv_coff_symname_in_debug != nullptr &&
               be->syms._kelv_coff_symname_in_debug(abfd, &s)) {
      kelv_size_type size = 0;
      const char *debug = debug_section_contents(abfd, &size);
      if (debug == nullptr) {
        _kelv_coff_free_symbols(abfd);
        return nullptr;
      }
      if (s.n_offset >= size) {
        // The name stays null here, so the common failure exit below handles it.
        kelv_set_error(kelv_error_bad_value);
      } else {
        name = debug + s.n_offset;
      }
    } else {
      name = table_string(abfd, s.n_offset);
    }
    // One unresolvable name rejects the whole table. The keep flag is dropped first, or the free
    // routine would leave the strings in place.
    if (name == nullptr) {
      t->keep_strings = false;
      _kelv_coff_free_symbols(abfd);
      return nullptr;
    }
    s.n_ptr = name;
    i += s.n_numaux;
  }

  // Published last, so the early return at the top can hand out only a complete table.
  t->raw_syments = table;
  return table;
}

long coff_get_symtab_upper_bound(kelv *abfd) {
  if (!coff_backend_of(abfd)->coff._kelv_coff_slurp_symbol_table(abfd)) return -1;
  // Symcount is read after the symbols are loaded. The extra slot is for the closing null: 3
  // symbols with 8-byte pointers need 32 bytes.
  return static_cast<long>((abfd->symcount + 1) * sizeof(asymbol *));
}

// The caller's array needs room for symcount + 1 pointers. They point into the descriptor's own
// symbols and are not copies.
long coff_get_symtab(kelv *abfd, asymbol **alocation) {
  if (!coff_backend_of(abfd)->coff._kelv_coff_slurp_symbol_table(abfd)) return -1;
  coff_symbol_type *symbols = coff_data(abfd)->symbols;
  for (unsigned int i = 0; i < abfd->symcount; i++) alocation[i] = &symbols[i].symbol;
  alocation[abfd->symcount] = nullptr;
  return static_cast<long>(abfd->symcount);
}

int coff_sizeof_headers(kelv *abfd, bool reloc) {
  const kelv_coff_backend_data &c = coff_backend_of(abfd)->coff;
  // Relocatable output has no optional header. With sizes 20, 28 and 40 and three sections, the
  // total is 168, or 140 when `reloc` is set.
  unsigned int size = c._kelv_filhsz + (reloc ? 0 : c._kelv_aoutsz);
  return static_cast<int>(size + abfd->section_count * c._kelv_scnhsz);
}

bool _kelv_coff_is_local_label_name(kelv *, const char *name) {
  // The second character is read only after the first matched, so an empty name is fine.
  return name[0] == '.' && name[1] == 'L';
}

internal_reloc *_kelv_coff_read_internal_relocs(kelv *abfd, asection *sec, bool cache,
                                                kelv_byte *external_relocs, bool require_internal,
                                                internal_reloc *internal_relocs) {
  auto *data = static_cast<coff_section_tdata *>(sec->used_by_kelv);
  if (data != nullptr && data->relocs != nullptr) {
    // Without require_internal the cached array is returned even if the caller supplied a buffer,
    // so the result must be compared with that buffer before use or freeing.
    if (!require_internal) return data->relocs;
    if (internal_relocs == nullptr) return data->relocs;
    std::memcpy(internal_relocs, data->relocs, sec->reloc_count * sizeof(internal_reloc));
    return internal_relocs;
  }

  const coff_backend *be = coff_backend_of(abfd);
  const unsigned relsz = be->coff._kelv_relsz;
  if (!_kelv_file_table_ok(abfd, static_cast<kelv_vma>(sec->rel_filepos), sec->reloc_count, relsz))
    return nullptr;
  kelv_size_type ext_size = kelv_size_type{sec->reloc_count} * relsz;
  kelv_byte *ext = external_relocs;
  kelv_heap_ptr<kelv_byte> own_ext;
  if (ext_size != 0 &&
      !_kelv_read_at_or_malloc(abfd, static_cast<kelv_vma>(sec->rel_filepos), ext_size, ext, own_ext))
    return nullptr;
  internal_reloc *in = internal_relocs;
  internal_reloc *own_in = nullptr;
  if (in == nullptr) {
    // A count of zero still allocates one record, so null keeps meaning failure.
    kelv_size_type n = sec->reloc_count == 0 ? 1 : sec->reloc_count;
    // A kept array lives with the descriptor; one handed out is the caller's.
    in = own_in = static_cast<internal_reloc *>(cache ? kelv_alloc(abfd, n * sizeof(internal_reloc))
                                                      : kelv_malloc(n * sizeof(internal_reloc)));
    if (in == nullptr) return nullptr;
  }
  for (unsigned int i = 0; i < sec->reloc_count; i++) be->syms._kelv_coff_swap_reloc_in(abfd, ext + i * relsz, in + i);

  // Only an array allocated here is cached; a caller's buffer is left alone, since its lifetime
  // belongs to the caller.
  if (cache && own_in != nullptr) {
    if (data == nullptr) {
      data = static_cast<coff_section_tdata *>(kelv_zalloc(abfd, sizeof(coff_section_tdata)));
      if (data == nullptr) return nullptr;
      sec->used_by_kelv = data;
    }
    data->relocs = own_in;
  }
  return in;
}
