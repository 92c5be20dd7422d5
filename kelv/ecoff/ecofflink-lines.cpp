// Nearest source line from ECOFF symbolic debug information: reading the
// ".mdebug" section of a MIPS ELF file, the lookup shared with ECOFF files,
// and the MIPS ELF nearest-line operation that tries DWARF 1, DWARF 2,
// ".mdebug" and then the generic ELF lookup.
//
// Every count, base and offset taken from the debug information is checked
// against the table it indexes; a record that points outside its table is
// skipped, so malformed information gives no line instead of a bad read.
#include "ecoff/ecoff-swap.h"
#include "elf/elf-kelv.h"
#include "elf/elf-line.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of a table of count records of size each, or false when the count
// is negative or the product does not fit.
bool table_bytes(int32_t count, kelv_size_type size, kelv_size_type *bytes) {
  if (count < 0) return false;
  *bytes = static_cast<kelv_size_type>(count) * size;
  return true;
}

// The record is zeroed after the frees, so its pointers are null and its counts zero. Tables not
// yet read are null, which free accepts, so a half-filled record can be passed. It applies only
// while the tables are on the heap, not after move_to_pool has replaced them with pool copies.
void free_debug_tables(ecoff_debug_info *debug) {
  std::free(debug->line);
  std::free(debug->external_dnr);
  std::free(debug->external_pdr);
  std::free(debug->external_sym);
  std::free(debug->external_opt);
  std::free(debug->external_aux);
  std::free(debug->ss);
  std::free(debug->ssext);
  std::free(debug->external_fdr);
  std::free(debug->external_rfd);
  std::free(debug->external_ext);
  std::memset(debug, 0, sizeof *debug);
}

// Reads bytes at file position pos into a new heap buffer; string tables get
// one extra NUL so that every string in them ends inside the buffer.
bool read_table(kelv *abfd, kelv_vma pos, kelv_size_type bytes, bool strings, void **out) {
  *out = nullptr;
  // An empty table succeeds with a null pointer, even a string table that would otherwise get its
  // extra NUL. The lookups therefore test the pointer as well as the index.
  if (bytes == 0) return true;
  long fsize = kelv_get_size(abfd);
  // The position is compared first so that the subtraction cannot wrap. With a file of 1000 bytes
  // and pos 900, 100 bytes remain and a request for 200 fails.
  if (fsize < 0 || pos > static_cast<kelv_vma>(fsize) ||
      bytes > static_cast<kelv_vma>(fsize) - pos) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  unsigned char *buf = static_cast<unsigned char *>(kelv_malloc(bytes + (strings ? 1 : 0)));
  if (buf == nullptr) return false;
  if (strings) buf[bytes] = 0;
  if (kelv_seek(abfd, static_cast<file_ptr>(pos), SEEK_SET) != 0 ||
      kelv_bread(buf, bytes, abfd) != bytes) {
    std::free(buf);
    return false;
  }
  *out = buf;
  return true;
}

const ecoff_debug_swap *mips_elf_debug_swap(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  bool elf64 = bed != nullptr && bed->s != nullptr && bed->s->elfclass == 2;
  return elf64 ? &mips_elf64_ecoff_debug_swap : &mips_elf32_ecoff_debug_swap;
}

// Moves the heap tables of a debug record read for line lookups into the
// descriptor's pool, so that they go when the descriptor is closed.
bool move_to_pool(kelv *abfd, ecoff_debug_info *debug) {
  // The sizes are worked out again from the header counts and must match what read_table
  // allocated, including the extra NUL of the two string tables. The counts were checked as
  // non-negative when the tables were read.
  const HDRR &h = debug->symbolic_header;
  const ecoff_debug_swap *sw = mips_elf_debug_swap(abfd);
  struct entry {
    void **table;
    kelv_size_type bytes;
  } tables[] = {
      {reinterpret_cast<void **>(&debug->line), h.cbLine},
      {&debug->external_dnr, h.idnMax * sw->external_dnr_size},
      {&debug->external_pdr, h.ipdMax * sw->external_pdr_size},
      {&debug->external_sym, h.isymMax * sw->external_sym_size},
      {&debug->external_opt, h.ioptMax * sw->external_opt_size},
      {&debug->external_aux, h.iauxMax * ECOFF_AUX_SIZE},
      {reinterpret_cast<void **>(&debug->ss), static_cast<kelv_size_type>(h.issMax) + 1},
      {reinterpret_cast<void **>(&debug->ssext), static_cast<kelv_size_type>(h.issExtMax) + 1},
      {&debug->external_fdr, h.ifdMax * sw->external_fdr_size},
      {&debug->external_rfd, h.crfd * sw->external_rfd_size},
      {&debug->external_ext, h.iextMax * sw->external_ext_size},
  };
  bool ok = true;
  // After one failed allocation the loop still runs to the end, freeing each remaining heap table
  // and setting its pointer to null. The caller thus has nothing to free on failure.
  for (entry &e : tables) {
    if (*e.table == nullptr) continue;
    void *copy = ok ? kelv_alloc(abfd, e.bytes) : nullptr;
    if (copy != nullptr) std::memcpy(copy, *e.table, e.bytes);
    else ok = false;
    std::free(*e.table);
    *e.table = copy;
  }
  return ok;
}

// Checked views of the tables of one debug record.
struct tables {
  kelv *abfd;
  const ecoff_debug_info *d;
  const ecoff_debug_swap *swap;

  const HDRR &h() const { return d->symbolic_header; }
  // A string of a table of size bytes (which carries a terminating NUL).
  static const char *str(const char *base, int32_t size, int64_t index) {
    // An index equal to size is refused although the extra NUL lies there. An index of size - 1 is
    // accepted, and its string ends at that NUL at the latest.
    if (base == nullptr || index < 0 || index >= size) return nullptr;
    return base + index;
  }
  // String offsets in a symbol count from the file's issBase. The sum is taken in 64 bits, so a
  // large base plus a large offset is rejected by str instead of wrapping to a valid index.
  const char *local_str(const FDR *f, int64_t iss) const {
    return str(d->ss, h().issMax, int64_t{f->issBase} + iss);
  }
  // The index counts from the start of the whole table, so callers add the file's isymBase first.
  // When the result is false, out has not been written.
  bool sym(int64_t index, SYMR *out) const {
    if (d->external_sym == nullptr || index < 0 || index >= h().isymMax) return false;
    swap->swap_sym_in(abfd, static_cast<const char *>(d->external_sym) +
                                index * swap->external_sym_size, out);
    return true;
  }
  bool ext(int64_t index, EXTR *out) const {
    if (d->external_ext == nullptr || index < 0 || index >= h().iextMax) return false;
    swap->swap_ext_in(abfd, static_cast<const char *>(d->external_ext) +
                                index * swap->external_ext_size, out);
    return true;
  }
  bool pdr(int64_t index, PDR *out) const {
    if (d->external_pdr == nullptr || index < 0 || index >= h().ipdMax) return false;
    swap->swap_pdr_in(abfd, static_cast<const char *>(d->external_pdr) +
                                index * swap->external_pdr_size, out);
    return true;
  }
};

// The addresses are compared rather than subtracted, because an unsigned address difference
// narrowed to int could lose its sign.
int cmp_fdrtab_entry(const void *a, const void *b) {
  kelv_vma x = static_cast<const ecoff_fdrtab_entry *>(a)->base_addr;
  kelv_vma y = static_cast<const ecoff_fdrtab_entry *>(b)->base_addr;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Files without procedures (cpd of 0) are left out. The entries point into debug_info->fdr, so
// that array must be decoded before this call and must outlive the table. The extra byte keeps the
// allocation from being of size zero when no file qualifies.
bool mk_fdrtab(kelv *abfd, ecoff_debug_info *debug_info, ecoff_find_line *line_info) {
  int32_t nfdr = debug_info->symbolic_header.ifdMax;
  if (nfdr < 0) nfdr = 0;
  int32_t len = 0;
  for (int32_t i = 0; i < nfdr; ++i)
    if (debug_info->fdr[i].cpd != 0) ++len;
  auto *tab = static_cast<ecoff_fdrtab_entry *>(
      kelv_zalloc(abfd, static_cast<kelv_size_type>(len) * sizeof(ecoff_fdrtab_entry) + 1));
  if (tab == nullptr) return false;
  int32_t n = 0;
  for (int32_t i = 0; i < nfdr; ++i) {
    FDR *f = &debug_info->fdr[i];
    if (f->cpd == 0) continue;
    tab[n].base_addr = f->adr;
    tab[n].fdr = f;
    ++n;
  }
  std::qsort(tab, static_cast<std::size_t>(len), sizeof *tab, cmp_fdrtab_entry);
  line_info->fdrtab = tab;
  line_info->fdrtab_len = len;
  return true;
}

// Finds the last entry whose base is at or below the address, or -1 if there is none. With bases
// 0x100, 0x200 and 0x300, address 0x250 is found at entry 1 on the first probe.
int32_t fdrtab_lookup(const ecoff_find_line *line_info, kelv_vma address) {
  if (line_info->fdrtab_len <= 0) return -1;
  const ecoff_fdrtab_entry *tab = line_info->fdrtab;
  int32_t low = 0, high = line_info->fdrtab_len - 1, mid = -1;
  bool found = false;
  while (low != high) {
    mid = (low + high) / 2;
    if (tab[mid].base_addr <= address && address < tab[mid + 1].base_addr) {
      found = true;
      break;
    }
    if (tab[mid].base_addr > address) high = mid;
    else low = mid + 1;
  }
  // The loop ends without a match only when the address is below the first base or at or above the
  // last. For 0x350 in that table, mid stops at 1 and is raised to 2, the last entry; for 0x50 it
  // becomes 1, whose base is higher, giving -1. A single entry skips the loop, and mid goes from
  // -1 to 0. Entries with equal bases are then walked back to the first of them.
  if (!found) {
    ++mid;
    if (address < tab[mid].base_addr) return -1;
  }
  while (mid > 0 && tab[mid - 1].base_addr == tab[mid].base_addr) --mid;
  return mid;
}

// Answer of a file whose local symbols carry stabs.
bool lookup_stabs(const tables &t, const FDR *fdr, kelv_vma address, ecoff_find_line *li) {
  // A stab keeps its type in the low eight bits of the symbol's index field, under the mark. An
  // index of 0x8f364 matches the mark and has type 0x64, which is 100, or N_SO.
  constexpr unsigned N_SO = 100, N_SOL = 132, N_FUN = 36, STAB_MARK = 0x8f300;
  constexpr unsigned stLabel = 5;
  li->cache.filename = nullptr;
  li->cache.functionname = nullptr;
  li->cache.line_num = 0;
  const char *directory = nullptr, *main_file = nullptr, *current = nullptr,
             *line_file = nullptr, *function = nullptr;
  kelv_vma low_func = 0, low_line = 0;
  bool past_line = false, past_fn = false;
  int64_t end = int64_t{fdr->isymBase} + fdr->csym;
  auto is_stab = [](const SYMR &s, unsigned type) {
    return (s.index & 0xfff00) == STAB_MARK && (s.index & 0xff) == type;
  };
  // The scan starts at the third symbol, because the second is the "@stabs" marker that
  // lookup_line has already tested.
  for (int64_t i = int64_t{fdr->isymBase} + 2; i < end; ++i) {
    SYMR s;
    if (!t.sym(i, &s)) break;
    if ((s.index & 0xfff00) == STAB_MARK) {
      unsigned type = s.index & 0xff;
      // Two N_SO entries in a row give the directory and then the main file, and the second is
      // consumed here. A lone N_SO changes the file and keeps any earlier directory.
      if (type == N_SO) {
        main_file = current = t.local_str(fdr, s.iss);
        SYMR next;
        if (i + 1 < end && t.sym(i + 1, &next) && is_stab(next, N_SO)) {
          directory = main_file;
          main_file = current = t.local_str(fdr, next.iss);
          ++i;
        }
      } else if (type == N_SOL) {
        current = t.local_str(fdr, s.iss);
      } else if (type == N_FUN) {
        // The function kept is the one with the highest start at or below the address; on equal
        // starts the later entry wins.
        if (s.value > address) past_fn = true;
        else if (s.value >= low_func) {
          low_func = s.value;
          function = t.local_str(fdr, s.iss);
        }
      }
    } else if (s.st == stLabel && s.index != 0xfffff) {
      if (s.value > address) past_line = true;
      else if (s.value >= low_line) {
        low_line = s.value;
        li->cache.line_num = s.index;
        line_file = current;
      }
    }
    // Functions and lines are interleaved, so the scan goes on until both kinds have passed the
    // address. Stopping at the first would lose the nearest entry of the other kind.
    if (past_line && past_fn) break;
  }
  if (li->cache.line_num != 0) main_file = line_file;

  // One buffer holds the function name with its NUL, followed by the joined path. It is reused
  // while it is large enough, so names returned by an earlier stabs lookup may be overwritten by a
  // later one.
  std::size_t fn_len = function != nullptr ? std::strlen(function) + 1 : 0;
  // Only a relative file name is joined to the directory, and no separator is inserted: "/src/"
  // and "a.c" give "/src/a.c", taking 5 + 3 + 1 bytes.
  bool join = main_file != nullptr && directory != nullptr && main_file[0] != '/';
  std::size_t len = fn_len + (join ? std::strlen(directory) + std::strlen(main_file) + 1 : 0);
  if (len > li->find_buffer_size) {
    // The buffer lives in the descriptor's pool and only grows, so the
    // names of a long trace neither leak nor pile up.
    li->find_buffer = static_cast<char *>(kelv_alloc(t.abfd, len));
    li->find_buffer_size = li->find_buffer != nullptr ? len : 0;
    if (li->find_buffer == nullptr) return false;
  }
  if (function != nullptr) {
    std::memcpy(li->find_buffer, function, fn_len);
    // The stab string goes on after the name with a colon and type details, so "main:F1" is cut to
    // "main". This is done on the copy, leaving the string table unchanged.
    if (char *colon = std::strchr(li->find_buffer, ':')) *colon = 0;
    li->cache.functionname = li->find_buffer;
  }
  if (main_file == nullptr) return true;
  if (!join) {
    // Without a join the name points straight into the string table and lives as long as that
    // table.
    li->cache.filename = main_file;
  } else {
    char *name = li->find_buffer + fn_len;
    std::snprintf(name, len - fn_len, "%s%s", directory, main_file);
    li->cache.filename = name;
  }
  return true;
}

// Answer of the procedure closest below the address.
bool lookup_procedure(const tables &t, kelv_vma address, ecoff_find_line *li) {
  const FDR *best_fdr = nullptr;
  PDR best_pdr{};
  bool have_best = false;
  kelv_signed_vma best_dist = -1;
  // All files in the table are searched, not just the one fdrtab_lookup chose, which served to
  // decide on stabs. Each file offers its closest procedure, and the closest of those wins; on a
  // tie the earlier one stays.
  for (int32_t e = 0; e < li->fdrtab_len; ++e) {
    const FDR *f = li->fdrtab[e].fdr;
    bool have = false;
    PDR cand{};
    kelv_signed_vma dist = -1;
    for (int32_t k = 0; k < f->cpd; ++k) {
      PDR p;
      if (!t.pdr(int64_t{f->ipdFirst} + k, &p)) break;
      // A procedure with prof set starts 16 bytes before its recorded address: adr 0x410 means an
      // entry at 0x400. The line decoding below must use the same adjusted entry.
      kelv_vma entry = p.prof ? p.adr - 16 : p.adr;
      if (entry > address) continue;
      kelv_signed_vma d = static_cast<kelv_signed_vma>(address - entry);
      if (!have || (d >= 0 && d < dist)) {
        have = true;
        cand = p;
        dist = d;
      }
    }
    if (!have) continue;
    if (!have_best || (dist >= 0 && dist < best_dist)) {
      have_best = true;
      best_fdr = f;
      best_pdr = cand;
      best_dist = dist;
    }
  }
  if (!have_best) return false;

  // Packed line numbers of the procedure, kept inside the file's line data
  // and the whole line table.
  int64_t line = best_pdr.lnLow;
  const HDRR &h = t.h();
  kelv_vma file_start = best_fdr->cbLineOffset;
  kelv_vma file_len = best_fdr->cbLine;
  // Each bound is tested before it is used in a subtraction, so nothing wraps. If the line data
  // does not fit, the answer falls back to the procedure's lnLow.
  if (t.d->line != nullptr && file_start <= h.cbLine && file_len <= h.cbLine - file_start &&
      best_pdr.cbLineOffset <= file_len) {
    const unsigned char *pos = t.d->line + file_start + best_pdr.cbLineOffset;
    const unsigned char *end = t.d->line + file_start + file_len;
    kelv_vma entry = best_pdr.prof ? best_pdr.adr - 16 : best_pdr.adr;
    kelv_vma remaining = address - entry;
    // Each byte describes a run of four-byte instructions: the low four bits are the count less
    // one, the high four bits a signed line change. With 8 bytes remaining, 0x12 adds 1 to the
    // line and covers 3 instructions, or 12 bytes, so the address lies in this run. A high part of
    // 15 means -1.
    while (pos < end) {
      unsigned b = *pos++;
      kelv_vma count = (b & 0x0f) + 1;
      int delta = static_cast<int>(b >> 4);
      if (delta >= 8) delta -= 16;
      // A change of -8 is an escape: the real one follows as a signed 16-bit number, high byte
      // first. Bytes 0x01 0x2c mean +300, and 0xff 0xfe mean -2.
      if (delta == -8) {
        if (end - pos < 2) break;
        delta = (pos[0] << 8) | pos[1];
        if (delta > 0x7fff) delta -= 0x10000;
        pos += 2;
      }
      line += delta;
      if (remaining < count * 4) {
        // The caller set stop to the address, so this moves it to the end of the run: 12 - 8 puts
        // it 4 bytes on. Later addresses up to there are then answered from the cache.
        li->cache.stop += count * 4 - remaining;
        break;
      }
      remaining -= count * 4;
    }
  }

  const char *file = nullptr, *function = nullptr;
  // With rss of -1 the file has no name of its own, and isym indexes the external symbols
  // directly. Otherwise isym counts from the file's isymBase in the local symbols.
  if (best_fdr->rss == -1) {
    EXTR e;
    if (best_pdr.isym != -1 && t.ext(best_pdr.isym, &e))
      function = tables::str(t.d->ssext, h.issExtMax, e.asym.iss);
  } else {
    file = t.local_str(best_fdr, best_fdr->rss);
    SYMR s;
    if (t.sym(int64_t{best_fdr->isymBase} + best_pdr.isym, &s))
      function = t.local_str(best_fdr, s.iss);
  }
  // The lookup succeeds even when a name is null, so callers can get a line number without a file
  // or function.
  li->cache.filename = file;
  li->cache.functionname = function;
  li->cache.line_num = line == -1 ? 0 : static_cast<unsigned int>(line);
  return true;
}

bool lookup_line(kelv *abfd, ecoff_debug_info *debug_info, const ecoff_debug_swap *debug_swap,
                 ecoff_find_line *line_info) {
  if (line_info->fdrtab == nullptr && !mk_fdrtab(abfd, debug_info, line_info)) return false;
  // The address is passed in through cache.start, which _kelv_ecoff_locate_line must set before
  // calling.
  kelv_vma address = line_info->cache.start;
  int32_t i = fdrtab_lookup(line_info, address);
  if (i < 0) return false;
  tables t{abfd, debug_info, debug_swap};
  const FDR *fdr = line_info->fdrtab[i].fdr;
  SYMR second;
  // At least two symbols are required so that the one tested belongs to this file and not to the
  // next.
  if (fdr->csym >= 2 && t.sym(int64_t{fdr->isymBase} + 1, &second)) {
    const char *name = t.local_str(fdr, second.iss);
    if (name != nullptr && std::strcmp(name, "@stabs") == 0)
      return lookup_stabs(t, fdr, address, line_info);
  }
  return lookup_procedure(t, address, line_info);
}

}  // namespace

// On success the tables are on the heap and belong to the caller. On failure none is left
// allocated. The table offsets in the header are positions in the file, not in the section.
bool _kelv_mips_elf_read_ecoff_info(kelv *abfd, asection *section, ecoff_debug_info *debug) {
  std::memset(debug, 0, sizeof *debug);
  const ecoff_debug_swap *swap = mips_elf_debug_swap(abfd);
  unsigned char hdr[ECOFF64_HDR_SIZE];
  if (section->_raw_size < swap->external_hdr_size) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  if (!kelv_get_section_contents(abfd, section, hdr, 0, swap->external_hdr_size)) return false;
  swap->swap_hdr_in(abfd, hdr, &debug->symbolic_header);
  const HDRR &h = debug->symbolic_header;

  struct table {
    void **ptr;
    int64_t count;
    kelv_size_type size;
    kelv_vma pos;
    bool strings;
  };
  const table list[] = {
      {reinterpret_cast<void **>(&debug->line), static_cast<int64_t>(h.cbLine), 1, h.cbLineOffset, false},
      {&debug->external_dnr, h.idnMax, swap->external_dnr_size, h.cbDnOffset, false},
      {&debug->external_pdr, h.ipdMax, swap->external_pdr_size, h.cbPdOffset, false},
      {&debug->external_sym, h.isymMax, swap->external_sym_size, h.cbSymOffset, false},
      {&debug->external_opt, h.ioptMax, swap->external_opt_size, h.cbOptOffset, false},
      {&debug->external_aux, h.iauxMax, ECOFF_AUX_SIZE, h.cbAuxOffset, false},
      {reinterpret_cast<void **>(&debug->ss), h.issMax, 1, h.cbSsOffset, true},
      {reinterpret_cast<void **>(&debug->ssext), h.issExtMax, 1, h.cbSsExtOffset, true},
      {&debug->external_fdr, h.ifdMax, swap->external_fdr_size, h.cbFdOffset, false},
      {&debug->external_rfd, h.crfd, swap->external_rfd_size, h.cbRfdOffset, false},
      {&debug->external_ext, h.iextMax, swap->external_ext_size, h.cbExtOffset, false},
  };
  // The record was zeroed at the start, so a failure at any table can free the whole record, with
  // the unread ones still null.
  for (const table &t : list) {
    kelv_size_type bytes;
    // cbLine is a byte count of address width; the others are 32-bit counts.
    if (t.count < 0 || t.count > INT32_MAX || !table_bytes(static_cast<int32_t>(t.count), t.size, &bytes)) {
      kelv_set_error(kelv_error_file_truncated);
      free_debug_tables(debug);
      return false;
    }
    if (!read_table(abfd, t.pos, bytes, t.strings, t.ptr)) {
      free_debug_tables(debug);
      return false;
    }
  }
  // The file records are still in external form in external_fdr. The caller must decode them into
  // fdr before a line lookup, because mk_fdrtab reads them there.
  debug->fdr = nullptr;
  debug->adjust = nullptr;
  return true;
}

bool _kelv_ecoff_locate_line(kelv *abfd, asection *section, kelv_vma offset,
                             ecoff_debug_info *debug_info, const ecoff_debug_swap *debug_swap,
                             ecoff_find_line *line_info, const char **filename_ptr,
                             const char **functionname_ptr, unsigned int *line_ptr) {
  kelv_vma address = offset + section->vma;
  auto &c = line_info->cache;
  if (c.sect == section && c.start <= address && address < c.stop) {
    *filename_ptr = c.filename;
    *functionname_ptr = c.functionname;
    *line_ptr = c.line_num;
    return true;
  }
  // The range starts empty, so an answer that does not extend stop, such as one from stabs, is
  // never reused. Only the packed line decoding widens it.
  c.start = c.stop = address;
  c.sect = section;
  if (!lookup_line(abfd, debug_info, debug_swap, line_info)) {
    // The failed lookup may have altered the cache, so dropping the section keeps it from
    // matching.
    c.sect = nullptr;
    return false;
  }
  *filename_ptr = c.filename;
  *functionname_ptr = c.functionname;
  *line_ptr = c.line_num;
  return true;
}

bool _kelv_mips_elf_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                      kelv_vma offset, const char **filename_ptr,
                                      const char **functionname_ptr, unsigned int *line_ptr) {
  if (_kelv_dwarf1_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                     functionname_ptr, line_ptr))
    return true;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  unsigned addr_size = bed != nullptr && bed->s != nullptr && bed->s->elfclass == 2 ? 8 : 0;
  elf_obj_tdata *tdata = elf_tdata(abfd);
  if (_kelv_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                     functionname_ptr, line_ptr, addr_size,
                                     &tdata->dwarf2_find_line_info))
    return true;

  if (asection *msec = kelv_get_section_by_name(abfd, ".mdebug")) {
    // The contents flag is forced on for the read, unless the section header says it has no bits.
    // The saved flags are put back on each way out of this block.
    flagword saved = msec->flags;
    kelv_elf_section_data *esd = elf_section_data(msec);
    if (esd == nullptr || esd->this_hdr.sh_type != 8 /* SHT_NOBITS */)
      msec->flags |= KELV_SEC_HAS_CONTENTS;
    auto *fi = static_cast<mips_elf_find_line *>(tdata->find_line_info);
    if (fi == nullptr) {
      const ecoff_debug_swap *swap = mips_elf_debug_swap(abfd);
      // Read before allocating the state, so that a section that fails to
      // read (and is tried again on every lookup) takes no pool memory.
      ecoff_debug_info d;
      // A failed read returns false at once, without the generic ELF lookup. An address that is
      // merely not found in valid tables does go on to it.
      if (!_kelv_mips_elf_read_ecoff_info(abfd, msec, &d)) {
        msec->flags = saved;
        return false;
      }
      // Zeroed memory is required: the first lookup relies on a null cache section, a null fdrtab
      // and a find_buffer_size of 0.
      fi = static_cast<mips_elf_find_line *>(kelv_zalloc(abfd, sizeof *fi));
      if (fi == nullptr) {
        free_debug_tables(&d);
        msec->flags = saved;
        return false;
      }
      // The heap tables now belong to fi->d, so d must not be freed from here on. move_to_pool
      // releases them whether or not it succeeds.
      fi->d = d;
      if (!move_to_pool(abfd, &fi->d)) {
        msec->flags = saved;
        return false;
      }
      int32_t nfdr = fi->d.symbolic_header.ifdMax;
      fi->d.fdr = static_cast<FDR *>(
          kelv_alloc(abfd, static_cast<kelv_size_type>(nfdr) * sizeof(FDR) + 1));
      if (fi->d.fdr == nullptr) {
        msec->flags = saved;
        return false;
      }
      const char *ext = static_cast<const char *>(fi->d.external_fdr);
      for (int32_t i = 0; i < nfdr; ++i)
        swap->swap_fdr_in(abfd, ext + i * swap->external_fdr_size, &fi->d.fdr[i]);
      // The state is published last, once all file records are decoded, so a failure above leaves
      // it null and the next lookup starts afresh.
      tdata->find_line_info = fi;
    }
    bool ok = _kelv_ecoff_locate_line(abfd, section, offset, &fi->d, mips_elf_debug_swap(abfd),
                                      &fi->i, filename_ptr, functionname_ptr, line_ptr);
    msec->flags = saved;
    if (ok) return true;
  }
  return _kelv_elf_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                     functionname_ptr, line_ptr);
}
