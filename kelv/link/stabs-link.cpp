// Stabs sections in a link: one merged string table, header files whose
// stabs were already included replaced by an exclusion entry, the
// compilation-unit headers after the first dropped, the stabs of discarded
// functions and variables dropped, and offsets into a rewritten ".stab"
// mapped to their new places.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/libkelv.h"
#include "link/sections-link.h"
#include "safe-ctype.h"

namespace {

// Merges stabs in steps that depend on their order. _kelv_link_section_stabs moves a section's
// strings into one shared table and records for each entry its new string index or DROPPED;
// _kelv_discard_section_stabs can then mark further entries. Both leave the section's bytes as
// they are: _kelv_write_section_stabs patches and compacts them from the records, and
// _kelv_write_stab_strings emits the table and frees it. _kelv_stab_section_offset translates
// offsets through the same records. State for the whole link hangs from psinfo, that of one
// section from psecinfo, where null means the section is written unchanged.
constexpr kelv_size_type STABSIZE = 12;
// Byte offsets inside one 12-byte entry. The string index and the value are 4 bytes wide, the type
// is read as a single byte, and the description field is 2 bytes.
constexpr int STRDXOFF = 0, TYPEOFF = 4, DESCOFF = 6, VALOFF = 8;
constexpr int N_FUN = 36, N_STSYM = 38, N_LCSYM = 40, N_BINCL = 130, N_EINCL = 162,
              N_EXCL = 194;
// Serves twice: as the mark of a removed entry in stridxs, and as the failure result tested for
// after _kelv_stringtab_add. A real string index therefore must not equal it.
constexpr kelv_size_type DROPPED = ~kelv_size_type{0};

// One header name can yield different stabs in different units, for example under other macros, so
// each name keeps a list of the versions seen.
struct stab_link_includes_totals {
  stab_link_includes_totals *next;
  kelv_vma total;  // checksum of one version of the header's stabs
};

// root has to stay the first member, since the code casts between kelv_hash_entry pointers and
// pointers to this type.
struct stab_link_includes_entry {
  kelv_hash_entry root;
  stab_link_includes_totals *totals;
};

// One element per N_BINCL met, whether the header is kept or replaced; the write step stores val
// and type into the entry at offset.
struct stab_excl_list {
  stab_excl_list *next;
  kelv_size_type offset;  // of the N_BINCL entry
  kelv_vma val;           // checksum
  int type;               // N_BINCL, or N_EXCL
};

// Allocated with count extra elements behind it, so stridxs is indexed up to count - 1 in spite of
// its declared length.
struct stab_section_info {
  stab_excl_list *excls;
  kelv_size_type *cumulative_skips;  // null while nothing was dropped
  kelv_size_type stridxs[1];         // one per entry
};

// strings is null once the table has been freed, which later calls take as nothing left to do.
struct stab_info {
  kelv_strtab_hash *strings;
  kelv_hash_table includes;
  asection *stabstr;
};

// Hash table constructor: allocates only when no entry is passed in, lets kelv_hash_newfunc fill
// the base part, then starts the entry with no known versions.
kelv_hash_entry *stab_link_includes_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                            const char *string) {
  auto *ret = reinterpret_cast<stab_link_includes_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<stab_link_includes_entry *>(kelv_hash_allocate(table, sizeof *ret));
  if (ret == nullptr) return nullptr;
  ret = reinterpret_cast<stab_link_includes_entry *>(
      kelv_hash_newfunc(reinterpret_cast<kelv_hash_entry *>(ret), table, string));
  if (ret != nullptr) ret->totals = nullptr;
  return reinterpret_cast<kelv_hash_entry *>(ret);
}

// A section's contents in a heap buffer with one NUL behind them, so that
// a last string without terminator still ends inside the buffer.
bool read_whole(kelv *abfd, asection *sec, std::vector<kelv_byte> &buf) {
  // Tested before the buffer is sized, so a section that fails the test costs no allocation.
  if (!kelv_debug_section_fits(abfd, sec)) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  buf.assign(sec->_raw_size + 1, 0);
  return kelv_get_section_contents(abfd, sec, buf.data(), 0, sec->_raw_size);
}

// Checksum of the stabs of a header file: the characters of each entry's
// string at depth 0, leaving out the file number after each "(".
kelv_vma include_checksum(kelv *abfd, const kelv_byte *sym, const kelv_byte *symend,
                          const std::vector<kelv_byte> &strbuf, kelv_size_type stroff) {
  kelv_vma val = 0;
  int nest = 0;
  const kelv_size_type strsize = strbuf.size() - 1;
  for (const kelv_byte *incl = sym + STABSIZE; incl < symend; incl += STABSIZE) {
    int type = incl[TYPEOFF];
    if (type == 0) break;
    if (type == N_EINCL) {
      // At depth 0 this ends the header being summed; deeper ones only close a nested header,
      // whose strings are not counted.
      if (nest == 0) break;
      --nest;
    } else if (type == N_BINCL) {
      ++nest;
    } else if (nest == 0) {
      kelv_size_type at = stroff + abfd->xvec->kelv_getx32(incl + STRDXOFF);
      if (at >= strsize) continue;  // outside the strings: nothing to count
      const char *str = reinterpret_cast<const char *>(strbuf.data()) + at;
      for (; *str != '\0'; str++) {
        // Going through signed char gives the same sum on hosts where plain char is unsigned.
        val += static_cast<kelv_vma>(static_cast<kelv_signed_vma>(static_cast<signed char>(*str)));
        // The digits after "(" are a file number that varies between units. "(1,23)" adds 40 + 44
        // + 50 + 51 + 41 = 226, and "(7,23)" adds the same, so the two count as one version.
        if (*str == '(') {
          while (ISDIGIT(str[1])) ++str;
        }
      }
    }
  }
  return val;
}

// Marks the entries of an already included header as dropped, up to and
// including its N_EINCL.
kelv_size_type drop_included(const kelv_byte *sym, const kelv_byte *symend,
                             kelv_size_type *pstridx) {
  kelv_size_type skip = 0;
  int nest = 0;
  // pstridx is the slot of the N_BINCL itself, which survives as N_EXCL, so marking begins one
  // slot later. For the run BINCL, a, BINCL, b, EINCL, c, EINCL the slots of a, c and the last
  // EINCL are marked and 3 is returned. The nested header keeps its zeros, and the caller's loop
  // judges it later by its own checksum.
  kelv_size_type *p = pstridx + 1;
  for (const kelv_byte *incl = sym + STABSIZE; incl < symend; incl += STABSIZE, ++p) {
    int type = incl[TYPEOFF];
    if (type == N_EINCL) {
      if (nest == 0) {
        *p = DROPPED;
        ++skip;
        break;
      }
      --nest;
    } else if (type == N_BINCL) {
      ++nest;
    } else if (nest == 0) {
      *p = DROPPED;
      ++skip;
    }
  }
  return skip;
}

// Entry i gets the number of bytes dropped before it: with entries 1 and 3 of five dropped, the
// array is 0, 0, 12, 12, 24. All of it is recomputed on a second call, which reuses the memory, so
// marks added by the discard step are taken in. At least one entry must be dropped.
bool fill_cumulative_skips(kelv *abfd, stab_section_info *secinfo, kelv_size_type count) {
  if (secinfo->cumulative_skips == nullptr) {
    secinfo->cumulative_skips =
        static_cast<kelv_size_type *>(kelv_alloc(abfd, count * sizeof(kelv_size_type)));
    if (secinfo->cumulative_skips == nullptr) return false;
  }
  kelv_size_type offset = 0;
  for (kelv_size_type i = 0; i < count; i++) {
    secinfo->cumulative_skips[i] = offset;
    if (secinfo->stridxs[i] == DROPPED) offset += STABSIZE;
  }
  KELV_ASSERT(offset != 0, "stabs", 502);
  return true;
}

}  // namespace

// Sections that are empty, of uneven size, discarded to the absolute section, or whose strings
// carry relocations are left out of the merge: the result is true and *psecinfo is not touched.
// False means a real failure. Once *psecinfo has been set, the failure paths put it back to null
// so that no half-filled record is used.
bool _kelv_link_section_stabs(kelv *abfd, void **psinfo, asection *stabsec,
                              asection *stabstrsec, void **psecinfo) {
  if (stabsec->_raw_size == 0 || stabstrsec->_raw_size == 0 ||
      stabsec->_raw_size % STABSIZE != 0 || (stabstrsec->flags & KELV_SEC_RELOC) != 0 ||
      (stabsec->output_section != nullptr && kelv_is_abs_section(stabsec->output_section)) ||
      (stabstrsec->output_section != nullptr && kelv_is_abs_section(stabstrsec->output_section)))
    return true;

  // True just in the call that creates the shared state, and there until its first unit header has
  // been passed.
  bool first = false;
  if (*psinfo == nullptr) {
    first = true;
    auto *sinfo = static_cast<stab_info *>(kelv_zalloc(abfd, sizeof(stab_info)));
    if (sinfo == nullptr) return false;
    sinfo->strings = _kelv_stringtab_init();
    if (sinfo->strings == nullptr) return false;
    // Index 0 is the empty string.
    if (_kelv_stringtab_add(sinfo->strings, "", true, true) == DROPPED ||
        !kelv_hash_table_init_n(&sinfo->includes, stab_link_includes_newfunc, 251)) {
      _kelv_stringtab_free(sinfo->strings);
      return false;
    }
    // The merged table gets a section in the first file handled. Its size is updated by each
    // merged section, and its bytes are written separately by _kelv_write_stab_strings.
    sinfo->stabstr = kelv_make_section_anyway(abfd, ".stabstr");
    if (sinfo->stabstr == nullptr) {
      _kelv_stringtab_free(sinfo->strings);
      kelv_hash_table_free(&sinfo->includes);
      return false;
    }
    sinfo->stabstr->flags |= KELV_SEC_HAS_CONTENTS | KELV_SEC_READONLY | KELV_SEC_DEBUGGING;
    *psinfo = sinfo;
  }
  auto *sinfo = static_cast<stab_info *>(*psinfo);

  const kelv_size_type count = stabsec->_raw_size / STABSIZE;
  auto *secinfo = static_cast<stab_section_info *>(
      kelv_alloc(abfd, sizeof(stab_section_info) + count * sizeof(kelv_size_type)));
  if (secinfo == nullptr) return false;
  secinfo->excls = nullptr;
  secinfo->cumulative_skips = nullptr;
  // Zero means not handled yet. The loop below relies on it to tell fresh entries from those
  // drop_included has marked ahead of it.
  std::memset(secinfo->stridxs, 0, count * sizeof(kelv_size_type));
  *psecinfo = secinfo;

  std::vector<kelv_byte> stabbuf, strbuf;
  if (!read_whole(abfd, stabsec, stabbuf) || !read_whole(abfd, stabstrsec, strbuf)) {
    *psecinfo = nullptr;
    return false;
  }

  kelv_size_type stroff = 0, next_stroff = 0, skip = 0;
  const kelv_byte *symend = stabbuf.data() + stabsec->_raw_size;
  kelv_size_type *pstridx = secinfo->stridxs;
  for (const kelv_byte *sym = stabbuf.data(); sym < symend; sym += STABSIZE, ++pstridx) {
    if (*pstridx != 0) continue;  // dropped by an exclusion
    int type = sym[TYPEOFF];
    if (type == 0) {
      // A unit header: its value is the size of the unit's strings. Only
      // the first header of the link is kept.
      stroff = next_stroff;
      // String indexes are relative to their unit's part of the string section. With units of 100
      // and 60 bytes stroff is 0 for the first and 100 for the second, and next_stroff ends at
      // 160. This has to happen for dropped headers too, or the later units would read wrong
      // strings.
      next_stroff += abfd->xvec->kelv_getx32(sym + VALOFF);
      if (!first) {
        *pstridx = DROPPED;
        ++skip;
        continue;
      }
      first = false;
    }
    kelv_size_type symstroff = stroff + abfd->xvec->kelv_getx32(sym + STRDXOFF);
    // The index comes from the input file and is checked before it is used as a pointer offset.
    if (symstroff >= stabstrsec->_raw_size) {
      _kelv_error_handler(kelv_msg("%s(%s+0x%lx): Stabs entry has invalid string index."),
                          kelv_archive_filename(abfd), stabsec->name,
                          static_cast<unsigned long>(sym - stabbuf.data()));
      kelv_set_error(kelv_error_bad_value);
      *psecinfo = nullptr;
      return false;
    }
    const char *string = reinterpret_cast<const char *>(strbuf.data()) + symstroff;
    *pstridx = _kelv_stringtab_add(sinfo->strings, string, true, true);
    if (*pstridx == DROPPED) {
      *psecinfo = nullptr;
      return false;
    }
    if (type != N_BINCL) continue;

    // Header name and checksum together decide whether two inclusions are the same; equal names
    // with different sums are kept as separate versions.
    kelv_vma val = include_checksum(abfd, sym, symend, strbuf, stroff);
    auto *incl = reinterpret_cast<stab_link_includes_entry *>(
        kelv_hash_lookup(&sinfo->includes, string, true, true));
    auto *ne = static_cast<stab_excl_list *>(kelv_alloc(abfd, sizeof(stab_excl_list)));
    if (incl == nullptr || ne == nullptr) {
      *psecinfo = nullptr;
      return false;
    }
    stab_link_includes_totals *t = incl->totals;
    while (t != nullptr && t->total != val) t = t->next;
    // An offset into the section as read, before anything is removed; the write step relies on
    // that.
    ne->offset = static_cast<kelv_size_type>(sym - stabbuf.data());
    ne->val = val;
    ne->type = N_BINCL;
    ne->next = secinfo->excls;
    secinfo->excls = ne;
    // First sight of this version: it is remembered, and the entry and its stabs stay as they are.
    if (t == nullptr) {
      t = static_cast<stab_link_includes_totals *>(
          kelv_hash_allocate(&sinfo->includes, sizeof(stab_link_includes_totals)));
      if (t == nullptr) {
        *psecinfo = nullptr;
        return false;
      }
      t->total = val;
      t->next = incl->totals;
      incl->totals = t;
    } else {
      // The version is already in the output, so the N_BINCL becomes a reference to it and the
      // header's own stabs go.
      ne->type = N_EXCL;
      skip += drop_included(sym, symend, pstridx);
    }
  }

  // Ten entries with three dropped leave 7 * 12 = 84 bytes.
  stabsec->_cooked_size = (count - skip) * STABSIZE;
  if (stabsec->_cooked_size == 0) stabsec->flags |= KELV_SEC_EXCLUDE;
  // The kept strings now live in the merged table, so the input's own string section is not put
  // out.
  stabstrsec->flags |= KELV_SEC_EXCLUDE;
  sinfo->stabstr->_cooked_size = _kelv_stringtab_size(sinfo->strings);
  if (skip != 0 && !fill_cumulative_skips(abfd, secinfo, count)) {
    *psecinfo = nullptr;
    return false;
  }
  return true;
}

// Belongs after _kelv_link_section_stabs, whose marks it extends, and before the write.
// reloc_symbol_deleted_p is asked about the offset of an entry's value field. The result is true
// only if entries were dropped by this call; a section that does not qualify or cannot be read
// gives false.
bool _kelv_discard_section_stabs(kelv *abfd, asection *stabsec, void *psecinfo,
                                 bool (*reloc_symbol_deleted_p)(kelv_vma, void *),
                                 void *cookie) {
  if (stabsec->_raw_size == 0 || stabsec->_raw_size % STABSIZE != 0 ||
      (stabsec->output_section != nullptr && kelv_is_abs_section(stabsec->output_section)) ||
      psecinfo == nullptr)
    return false;
  auto *secinfo = static_cast<stab_section_info *>(psecinfo);
  const kelv_size_type count = stabsec->_raw_size / STABSIZE;
  std::vector<kelv_byte> stabbuf;
  if (!read_whole(abfd, stabsec, stabbuf)) return false;

  kelv_size_type skip = 0;
  // The third state, 0, is a function that is kept; its entries are not tested one by one.
  int deleting = -1;  // -1 outside a function, 1 in a discarded one
  kelv_size_type *pstridx = secinfo->stridxs;
  const kelv_byte *base = stabbuf.data();
  for (const kelv_byte *sym = base; sym < base + stabsec->_raw_size; sym += STABSIZE, ++pstridx) {
    if (*pstridx == DROPPED) continue;
    int type = sym[TYPEOFF];
    // The value field holds the symbol's address, so that is the place a relocation for it refers
    // to.
    kelv_vma valoff = static_cast<kelv_vma>(sym - base) + VALOFF;
    if (type == N_FUN) {
      // An N_FUN with string index 0 closes a function. The index is read from the input bytes,
      // not from stridxs, which already holds merged indexes.
      if (abfd->xvec->kelv_getx32(sym + STRDXOFF) == 0) {
        // The closing entry stays only with a kept function; after a discarded one, or with none
        // open, it goes as well.
        if (deleting != 0) {
          ++skip;
          *pstridx = DROPPED;
        }
        deleting = -1;
        continue;
      }
      deleting = reloc_symbol_deleted_p(valoff, cookie) ? 1 : 0;
    }
    // Inside a discarded function each entry goes, whatever its type. Outside functions only the
    // static variable types N_STSYM and N_LCSYM are looked up.
    if (deleting == 1) {
      *pstridx = DROPPED;
      ++skip;
    } else if (deleting == -1 && (type == N_STSYM || type == N_LCSYM) &&
               reloc_symbol_deleted_p(valoff, cookie)) {
      *pstridx = DROPPED;
      ++skip;
    }
  }

  kelv_size_type dropped = skip * STABSIZE;
  // _cooked_size already lacks what the link step dropped, so only the new removals are taken off,
  // stopping at 0.
  stabsec->_cooked_size = stabsec->_cooked_size > dropped ? stabsec->_cooked_size - dropped : 0;
  if (stabsec->_cooked_size == 0) stabsec->flags |= KELV_SEC_EXCLUDE;
  if (skip != 0 && !fill_cumulative_skips(abfd, secinfo, count)) return false;
  return skip > 0;
}

// contents must hold the section's full _raw_size bytes in their original layout; it is modified
// in place.
bool _kelv_write_section_stabs(kelv *output_kelv, void **psinfo, asection *stabsec,
                               void **psecinfo, kelv_byte *contents) {
  auto *sinfo = static_cast<stab_info *>(*psinfo);
  auto *secinfo = static_cast<stab_section_info *>(*psecinfo);
  if (secinfo == nullptr)
    return kelv_set_section_contents(output_kelv, stabsec->output_section, contents,
                                     static_cast<file_ptr>(stabsec->output_offset),
                                     stabsec->_raw_size);

  // Done before the entries are moved, because the recorded offsets refer to the original layout.
  for (stab_excl_list *e = secinfo->excls; e != nullptr; e = e->next) {
    KELV_ASSERT(e->offset < stabsec->_raw_size, "stabs", 716);
    if (e->offset + STABSIZE > stabsec->_raw_size) continue;
    kelv_byte *excl_sym = contents + e->offset;
    output_kelv->xvec->kelv_putx32(e->val & 0xffffffffu, excl_sym + VALOFF);
    excl_sym[TYPEOFF] = static_cast<kelv_byte>(e->type);
  }

  // tosym never gets ahead of sym, so an entry is moved down only over bytes that have been dealt
  // with.
  kelv_byte *tosym = contents;
  kelv_size_type *pstridx = secinfo->stridxs;
  for (kelv_byte *sym = contents; sym < contents + stabsec->_raw_size; sym += STABSIZE, ++pstridx) {
    if (*pstridx == DROPPED) continue;
    if (tosym != sym) std::memmove(tosym, sym, STABSIZE);
    output_kelv->xvec->kelv_putx32(*pstridx, tosym + STRDXOFF);
    if (sym[TYPEOFF] == 0) {
      // The one unit header left describes the merged table for readers
      // that expect one.
      KELV_ASSERT(sym == contents, "stabs", 742);
      output_kelv->xvec->kelv_putx32(_kelv_stringtab_size(sinfo->strings), tosym + VALOFF);
      // The count leaves out the header itself: an output section of 1200 bytes holds 100 entries
      // and gives 99.
      output_kelv->xvec->kelv_putx16(stabsec->output_section->_raw_size / STABSIZE - 1,
                                     tosym + DESCOFF);
    }
    tosym += STABSIZE;
  }
  KELV_ASSERT(static_cast<kelv_size_type>(tosym - contents) == stabsec->_cooked_size, "stabs",
              754);
  return kelv_set_section_contents(output_kelv, stabsec->output_section, contents,
                                   static_cast<file_ptr>(stabsec->output_offset),
                                   static_cast<kelv_size_type>(tosym - contents));
}

// Runs after the last _kelv_write_section_stabs, which still asks for the table's size. A
// successful write frees the table, and a further call then returns true at once.
bool _kelv_write_stab_strings(kelv *output_kelv, void **psinfo) {
  auto *sinfo = static_cast<stab_info *>(*psinfo);
  if (sinfo == nullptr || sinfo->strings == nullptr) return true;
  asection *out = sinfo->stabstr->output_section;
  if (out == nullptr || kelv_is_abs_section(out)) return true;
  if (sinfo->stabstr->output_offset + _kelv_stringtab_size(sinfo->strings) > out->_raw_size) {
    // Writing would run over the next output section.
    kelv_assert("stabs", 781);
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  if (kelv_seek(output_kelv, out->filepos + static_cast<file_ptr>(sinfo->stabstr->output_offset),
                SEEK_SET) != 0)
    return false;
  if (!_kelv_stringtab_emit(output_kelv, sinfo->strings)) return false;
  _kelv_stab_info_free(psinfo);
  return true;
}

// Takes an offset into the input section and gives the one in the rewritten section. With 24 bytes
// dropped before entry 5, offset 68 (byte 8 of that entry) becomes 44. An offset inside a dropped
// entry gives all ones, which callers must test for before using it as an offset.
kelv_vma _kelv_stab_section_offset(kelv *, void **, asection *stabsec, void **psecinfo,
                                   kelv_vma offset) {
  auto *secinfo = static_cast<stab_section_info *>(*psecinfo);
  if (secinfo == nullptr) return offset;
  // Past the entries: moved down by everything dropped, as the entries are.
  if (offset >= stabsec->_raw_size) {
    kelv_size_type dropped = stabsec->_raw_size - stabsec->_cooked_size;
    return offset - dropped;
  }
  if (secinfo->cumulative_skips != nullptr) {
    kelv_size_type i = offset / STABSIZE;
    if (secinfo->stridxs[i] == DROPPED) return ~kelv_vma{0};
    return offset - secinfo->cumulative_skips[i];
  }
  return offset;
}

// The null strings pointer marks the state as released, so a second call returns early instead of
// freeing twice.
void _kelv_stab_info_free(void **psinfo) {
  auto *sinfo = static_cast<stab_info *>(*psinfo);
  if (sinfo == nullptr || sinfo->strings == nullptr) return;
  _kelv_stringtab_free(sinfo->strings);
  sinfo->strings = nullptr;
  kelv_hash_table_free(&sinfo->includes);
}
