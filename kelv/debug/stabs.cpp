// Nearest line from the ".stab" and ".stabstr" sections. The first call
// reads and relocates the sections and builds an index of units and
// functions sorted by address; later calls search the index and scan the
// stabs of one function, starting at the cached line when the address falls
// in its range.
//
// String indexes are checked against ".stabstr", relocation addresses
// against ".stab", and only whole 12-byte entries are read.
#include "core/libkelv.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned STABSIZE = 12, STRDXOFF = 0, TYPEOFF = 4, DESCOFF = 6, VALOFF = 8;
constexpr unsigned N_UNDF = 0x00, N_FUN = 0x24, N_SLINE = 0x44, N_DSLINE = 0x46,
                   N_BSLINE = 0x48, N_SO = 0x64, N_SOL = 0x84;

// One function, or one unit in which no function was seen. Its range runs from val up to the val
// of the next table entry, so an entry that a search returns needs a successor; build_index puts
// an end marker last for that.
struct indexentry {
  kelv_vma val;
  const kelv_byte *stab;
  const char *str;
  const char *directory_name;
  const char *file_name;
  char *function_name;
};

// The state kept between calls through *pinfo, allocated zero-filled. A null stabsec records that
// a section was not found, a null indextable that there was nothing to index.
struct stab_find_info {
  asection *stabsec;
  asection *strsec;
  kelv_byte *stabs;
  char *strs;
  indexentry *indextable;
  int indextablesize;
  indexentry *cached_indexentry;
  kelv_vma cached_offset;
  const kelv_byte *cached_stab;
  const char *cached_file_name;
  char *filename;
  kelv_size_type filename_size;
  // Bytes of the two sections as read.
  kelv_size_type stabsize;
  kelv_size_type strsize;
};

int cmpindexentry(const void *a, const void *b) {
  kelv_vma x = static_cast<const indexentry *>(a)->val;
  kelv_vma y = static_cast<const indexentry *>(b)->val;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The string at index strx from the string base str; an index outside
// ".stabstr" gives the empty string at its end.
char *stab_string(const stab_find_info *info, const char *str, kelv_vma strx) {
  kelv_size_type base = static_cast<kelv_size_type>(str - info->strs);
  // strx is compared with the room left after base, so no sum can overflow. With strsize 100 and
  // base 40, index 59 is the last byte and 60 gives the empty end string.
  if (base > info->strsize || strx >= info->strsize - base) return info->strs + info->strsize;
  return const_cast<char *>(str) + strx;
}

// Patches the stabs already read into memory, so info->stabs and info->stabsize must be set first.
// A relocation of another kind fails the lookup instead of leaving a wrong address behind.
bool relocate_stabs(kelv *abfd, asymbol **symbols, stab_find_info *info) {
  long reloc_size = kelv_get_reloc_upper_bound(abfd, info->stabsec);
  if (reloc_size < 0) return false;
  arelent **relocs = static_cast<arelent **>(kelv_malloc(static_cast<kelv_size_type>(reloc_size)));
  if (relocs == nullptr && reloc_size != 0) return false;
  long count = kelv_canonicalize_reloc(abfd, info->stabsec, relocs, symbols);
  if (count < 0) {
    std::free(relocs);
    return false;
  }
  for (long i = 0; i < count; ++i) {
    arelent *r = relocs[i];
    const reloc_howto_type *h = r->howto;
    // Only an absolute 32-bit field at bit 0 is handled, and it must fit whole: in a 24-byte
    // section, address 20 passes with 4 bytes left and 21 fails with 3.
    if (h == nullptr || h->rightshift != 0 || h->size != 2 || h->bitsize != 32 ||
        h->pc_relative || h->bitpos != 0 || h->dst_mask != 0xffffffff ||
        r->address > info->stabsize || info->stabsize - r->address < 4) {
      _kelv_error_handler(kelv_msg("Unsupported .stab relocation"));
      kelv_set_error(kelv_error_invalid_operation);
      std::free(relocs);
      return false;
    }
    kelv_byte *word = info->stabs + r->address;
    kelv_vma val = abfd->xvec->kelv_getx32(word) & h->src_mask;
    asymbol *sym = r->sym_ptr_ptr != nullptr ? *r->sym_ptr_ptr : nullptr;
    if (sym != nullptr) val += sym->value + (sym->section != nullptr ? sym->section->vma : 0);
    val += r->addend;
    abfd->xvec->kelv_putx32(val & 0xffffffff, word);
  }
  std::free(relocs);
  return true;
}

// Reads, relocates and indexes the sections; false on a read, allocation
// or relocation failure.
bool build_index(kelv *abfd, asymbol **symbols, stab_find_info *info) {
  kelv_size_type stabsize = info->stabsec->_raw_size;
  kelv_size_type strsize = info->strsec->_raw_size;
  if (!kelv_debug_section_fits(abfd, info->stabsec) || !kelv_debug_section_fits(abfd, info->strsec)) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  info->stabs = static_cast<kelv_byte *>(kelv_alloc(abfd, stabsize + 1));
  info->strs = static_cast<char *>(kelv_alloc(abfd, strsize + 1));
  if (info->stabs == nullptr || info->strs == nullptr) return false;
  // Ends an unterminated last string, and is also the empty string that stab_string returns for a
  // bad index.
  info->strs[strsize] = 0;
  info->stabsize = stabsize;
  info->strsize = strsize;
  if (!kelv_get_section_contents(abfd, info->stabsec, info->stabs, 0, stabsize) ||
      !kelv_get_section_contents(abfd, info->strsec, info->strs, 0, strsize))
    return false;
  if (!relocate_stabs(abfd, symbols, info)) return false;

  const kelv_byte *end = info->stabs + (stabsize / STABSIZE) * STABSIZE;
  auto strx_of = [&](const kelv_byte *s) { return abfd->xvec->kelv_getx32(s + STRDXOFF); };
  auto value_of = [&](const kelv_byte *s) { return abfd->xvec->kelv_getx32(s + VALOFF); };
  auto next_is_so = [&](const kelv_byte *s) { return s + STABSIZE < end && s[STABSIZE + TYPEOFF] == N_SO; };

  // The first pass sizes the table: one place for each N_FUN and one for each unit that had none.
  // N_FUN entries with an empty name count here but are not added later, so the count can exceed
  // the entries made.
  kelv_size_type count = 0;
  bool saw_fun = true;
  for (const kelv_byte *s = info->stabs; s < end; s += STABSIZE) {
    unsigned type = s[TYPEOFF];
    if (type == N_SO && strx_of(s) != 0) {
      if (!saw_fun) ++count;
      saw_fun = false;
      if (next_is_so(s)) s += STABSIZE;
    } else if (type == N_FUN) {
      ++count;
      saw_fun = true;
    }
  }
  if (!saw_fun) ++count;
  if (count == 0) return true;

  auto *table = static_cast<indexentry *>(kelv_alloc(abfd, (count + 1) * sizeof(indexentry)));
  if (table == nullptr) return false;

  // Entries beyond the counted number come only from a malformed section
  // (an N_SO with string index 0 naming a file); they are not made.
  kelv_size_type n = 0;
  const char *str = info->strs;
  // Size of the current unit's strings, added to str when the next N_UNDF comes. With units of 100
  // and 50 bytes, the first N_UNDF leaves str at the start and the second moves it to 100.
  kelv_vma next_unit = 0;
  const char *directory = nullptr, *file = nullptr;
  const kelv_byte *last_file = nullptr;
  saw_fun = true;
  // Captures by reference, so an entry takes the str, directory and file that are current at the
  // call.
  auto add = [&](kelv_vma val, const kelv_byte *stab, char *function) {
    if (n < count) table[n++] = {val, stab, str, directory, file, function};
  };
  for (const kelv_byte *s = info->stabs; s < end && n < count; s += STABSIZE) {
    switch (s[TYPEOFF]) {
      case N_UNDF:
        if (next_unit <= strsize - static_cast<kelv_size_type>(str - info->strs)) {
          str += next_unit;
          next_unit = value_of(s);
        }
        break;
      case N_SO:
        // The previous unit ended without a function and is entered as a whole; this must come
        // before file is overwritten below.
        if (!saw_fun) add(value_of(last_file), last_file, nullptr);
        saw_fun = false;
        file = stab_string(info, str, strx_of(s));
        if (*file == 0) {
          directory = file = nullptr;
          saw_fun = true;
        } else {
          last_file = s;
          if (next_is_so(s)) {
            s += STABSIZE;
            directory = file;
            file = stab_string(info, str, strx_of(s));
          } else {
            directory = nullptr;
          }
        }
        break;
      case N_SOL: file = stab_string(info, str, strx_of(s)); break;
      case N_FUN: {
        saw_fun = true;
        char *name = stab_string(info, str, strx_of(s));
        // An empty name marks the end of a function and gets no entry of its own.
        if (*name != 0) add(value_of(s), s, name);
        break;
      }
      default: break;
    }
  }
  if (!saw_fun && last_file != nullptr) add(value_of(last_file), last_file, nullptr);
  // The end marker has the highest address and is left out of the sort, so it stays last.
  table[n] = {~kelv_vma{0}, info->stabs + stabsize, str, nullptr, nullptr, nullptr};
  std::qsort(table, static_cast<std::size_t>(n), sizeof *table, cmpindexentry);
  info->indextable = table;
  info->indextablesize = static_cast<int>(n + 1);
  return true;
}

}  // namespace

// False means an error. Having no answer is true with *pfound false, on which
// coff_find_nearest_line tries the next format. A composed file name lives in a shared buffer that
// a later call may overwrite.
bool _kelv_stab_section_find_nearest_line(kelv *abfd, asymbol **symbols, asection *section,
                                          kelv_vma offset, bool *pfound,
                                          const char **pfilename, const char **pfnname,
                                          unsigned int *pline, void **pinfo) {
  *pfound = false;
  *pfilename = abfd->filename;
  *pfnname = nullptr;
  *pline = 0;

  auto *info = static_cast<stab_find_info *>(*pinfo);
  if (info == nullptr) {
    info = static_cast<stab_find_info *>(kelv_zalloc(abfd, sizeof(stab_find_info)));
    if (info == nullptr) return false;
    info->stabsec = kelv_get_section_by_name(abfd, ".stab");
    info->strsec = kelv_get_section_by_name(abfd, ".stabstr");
    if (info->stabsec == nullptr || info->strsec == nullptr) {
      info->stabsec = info->strsec = nullptr;
      *pinfo = info;
      return true;
    }
    // *pinfo is set only after success, so a failed build is tried afresh on the next call.
    if (!build_index(abfd, symbols, info)) return false;
    *pinfo = info;
  }
  if (info->stabsec == nullptr || info->indextable == nullptr) return true;

  // Stab values are 32 bits; sections of 32-bit MIPS files carry
  // sign-extended addresses, so only the low 32 bits can match.
  kelv_vma addr = (offset + section->vma) & 0xffffffff;
  auto getx32 = [&](const kelv_byte *s, unsigned off) { return abfd->xvec->kelv_getx32(s + off); };
  indexentry *ie = nullptr;
  const kelv_byte *stab;
  const char *file_name;
  // The scan restarts on the cached line entry itself, so *pline is set again even when no later
  // line applies.
  if (info->cached_indexentry != nullptr && info->cached_offset <= addr &&
      addr < info->cached_indexentry[1].val) {
    ie = info->cached_indexentry;
    stab = info->cached_stab;
    file_name = info->cached_file_name;
  } else {
    // The ranges are half-open. high starts at the end marker, so mid stays below it and e[1]
    // exists. An address below the first entry ends the search with ie null.
    int low = 0, high = info->indextablesize - 1;
    while (low < high) {
      int mid = (low + high) / 2;
      indexentry *e = &info->indextable[mid];
      if (e->val <= addr && addr < e[1].val) {
        ie = e;
        break;
      }
      if (addr < e->val) high = mid;
      else low = mid + 1;
    }
    if (ie == nullptr) return true;
    stab = ie->stab + STABSIZE;
    file_name = ie->file_name;
  }
  const char *directory_name = ie->directory_name;
  const char *str = ie->str;
  const kelv_byte *stop = ie[1].stab;
  const kelv_byte *end = info->stabs + (info->stabsize / STABSIZE) * STABSIZE;
  // The end marker's stab may lie past the last whole entry: 40 bytes hold three entries, which
  // end at 36.
  if (stop > end) stop = end;

  bool saw_line = false, saw_func = false;
  for (; stab < stop; stab += STABSIZE) {
    unsigned type = stab[TYPEOFF];
    if (type == N_SOL) {
      if (getx32(stab, VALOFF) <= addr) {
        file_name = stab_string(info, str, getx32(stab, STRDXOFF));
        *pline = 0;
      }
    } else if (type == N_SLINE || type == N_DSLINE || type == N_BSLINE) {
      // Line values count from the function's start, or are addresses when the unit has no
      // function: 0x10 in a function at 0x1000 means 0x1010.
      kelv_vma val = getx32(stab, VALOFF) + (ie->function_name != nullptr ? ie->val : 0);
      if (!saw_line || val <= addr) {
        *pline = static_cast<unsigned>(abfd->xvec->kelv_getx16(stab + DESCOFF));
        info->cached_stab = stab;
        info->cached_offset = val;
        info->cached_file_name = file_name;
        info->cached_indexentry = ie;
      }
      saw_line = true;
      if (val > addr) break;
    } else if (type == N_FUN || type == N_SO) {
      // One such entry is let through before any line, because a unit entered at its directory
      // N_SO is followed at once by the N_SO of its file.
      if (saw_func || saw_line) break;
      saw_func = true;
    }
  }
  *pfound = true;

  if (file_name == nullptr || file_name[0] == '/' || directory_name == nullptr) {
    *pfilename = file_name;
  } else {
    std::size_t dirlen = std::strlen(directory_name);
    // No separator is put between the two, so the directory must end in its own '/': "/src/" and
    // "a.c" need 5 + 3 + 1 bytes.
    std::size_t len = dirlen + std::strlen(file_name) + 1;
    if (info->filename == nullptr || std::strncmp(info->filename, directory_name, dirlen) != 0 ||
        std::strcmp(info->filename + dirlen, file_name) != 0) {
      // A pool buffer that only grows: a trace that moves between files
      // composes names again and again, without leaking or piling up.
      if (len > info->filename_size) {
        info->filename = static_cast<char *>(kelv_alloc(abfd, len));
        info->filename_size = info->filename != nullptr ? len : 0;
        if (info->filename == nullptr) return false;
      }
      std::strcpy(info->filename, directory_name);
      std::strcat(info->filename, file_name);
    }
    *pfilename = info->filename;
  }
  if (ie->function_name != nullptr) {
    // A stab name carries its type after a colon, so "main:F1" becomes "main". The cut is made in
    // the string table itself, and a later call gets the short name directly.
    if (char *colon = std::strchr(ie->function_name, ':')) *colon = 0;
    *pfnname = ie->function_name;
  }
  return true;
}
