// Nearest source line from ECOFF symbolic debug information: the lookup
// shared by ECOFF files and the ".mdebug" sections of MIPS ELF files.
//
// Every count, base and offset taken from the debug information is checked
// against the table it indexes; a record that points outside its table is
// skipped, so malformed information gives no line instead of a bad read.
#include "debug/ecoff-swap.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Checked views of the tables of one debug record.
struct tables {
  kelv *abfd;
  const ecoff_debug_info *d;
  const ecoff_debug_swap *swap;

  // The counts in this header bound the accessors below, so each raw table must really hold as
  // many records as its count says.
  const HDRR &h() const { return d->symbolic_header; }
  // A string of a table of size bytes (which carries a terminating NUL).
  static const char *str(const char *base, int32_t size, int64_t index) {
    // The index arrives as 64 bits so that a base plus an offset cannot overflow before this range
    // test. Null covers both a missing table and an index outside it.
    if (base == nullptr || index < 0 || index >= size) return nullptr;
    return base + index;
  }
  const char *local_str(const FDR *f, int64_t iss) const {
    // String indices in symbols are relative to their file: with issBase 100 and iss 5, the string
    // starts at byte 105 of the local string table.
    return str(d->ss, h().issMax, int64_t{f->issBase} + iss);
  }
  // The index counts from the start of the whole table, so callers add the file's isymBase first.
  // On false, out is left unwritten.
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

// Compares instead of subtracting, because an address difference may not fit in the int that qsort
// expects.
int cmp_fdrtab_entry(const void *a, const void *b) {
  kelv_vma x = static_cast<const ecoff_fdrtab_entry *>(a)->base_addr;
  kelv_vma y = static_cast<const ecoff_fdrtab_entry *>(b)->base_addr;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Builds the address-sorted table of files that have procedures. The entries point into
// debug_info->fdr, so that array must stay in place as long as line_info is used.
bool mk_fdrtab(kelv *abfd, ecoff_debug_info *debug_info, ecoff_find_line *line_info) {
  int32_t nfdr = debug_info->symbolic_header.ifdMax;
  if (nfdr < 0) nfdr = 0;
  int32_t len = 0;
  for (int32_t i = 0; i < nfdr; ++i)
    if (debug_info->fdr[i].cpd != 0) ++len;
  // The extra byte keeps the request nonzero when no file has procedures. The pointer is then
  // still non-null, and lookup_line does not rebuild the table on every call.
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

// Finds the last file starting at or below the address, or gives -1 when there is none. With bases
// 0x100, 0x200 and 0x300, address 0x250 gives 1, 0x350 gives 2 and 0x50 gives -1. Among equal
// bases the first entry is returned.
int32_t fdrtab_lookup(const ecoff_find_line *line_info, kelv_vma address) {
  if (line_info->fdrtab_len <= 0) return -1;
  const ecoff_fdrtab_entry *tab = line_info->fdrtab;
  int32_t low = 0, high = line_info->fdrtab_len - 1, mid = -1;
  bool found = false;
  while (low != high) {
    mid = (low + high) / 2;
    // Reading mid + 1 is in range because low < high keeps mid below high.
    if (tab[mid].base_addr <= address && address < tab[mid + 1].base_addr) {
      found = true;
      break;
    }
    if (tab[mid].base_addr > address) high = mid;
    else low = mid + 1;
  }
  if (!found) {
    // Without a match the address lies either before the first entry or at or after the last. In
    // the second case the last probe was the entry before the final one, so one step forward
    // reaches it; a single-entry table goes from -1 to 0.
    ++mid;
    if (address < tab[mid].base_addr) return -1;
  }
  while (mid > 0 && tab[mid - 1].base_addr == tab[mid].base_addr) --mid;
  return mid;
}

// Answer of a file whose local symbols carry stabs.
bool lookup_stabs(const tables &t, const FDR *fdr, kelv_vma address, ecoff_find_line *li) {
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
    // A stab keeps the mark in the upper 12 bits of the 20-bit index and its type in the low 8:
    // 0x8f324 has type 0x24, which is 36, N_FUN.
    return (s.index & 0xfff00) == STAB_MARK && (s.index & 0xff) == type;
  };
  // The first two symbols are skipped; the second is the one whose name lookup_line tested to
  // choose this branch.
  for (int64_t i = int64_t{fdr->isymBase} + 2; i < end; ++i) {
    SYMR s;
    if (!t.sym(i, &s)) break;
    if ((s.index & 0xfff00) == STAB_MARK) {
      unsigned type = s.index & 0xff;
      if (type == N_SO) {
        main_file = current = t.local_str(fdr, s.iss);
        SYMR next;
        // Two N_SO entries in a row give the directory and then the file, and the second is
        // consumed here so that it is not taken for a new file.
        if (i + 1 < end && t.sym(i + 1, &next) && is_stab(next, N_SO)) {
          directory = main_file;
          main_file = current = t.local_str(fdr, next.iss);
          ++i;
        }
      } else if (type == N_SOL) {
        // Only current changes, so main_file remains the answer if no line label is found.
        current = t.local_str(fdr, s.iss);
      } else if (type == N_FUN) {
        if (s.value > address) past_fn = true;
        else if (s.value >= low_func) {
          // The highest start not above the address wins, and a later entry replaces an equal one.
          low_func = s.value;
          function = t.local_str(fdr, s.iss);
        }
      }
    } else if (s.st == stLabel && s.index != 0xfffff) {
      if (s.value > address) past_line = true;
      else if (s.value >= low_line) {
        low_line = s.value;
        li->cache.line_num = s.index;
        // The file is remembered with the label, since a later N_SOL may change current before the
        // scan ends.
        line_file = current;
      }
    }
    // Functions and line labels are tracked separately, so passing the address with one kind does
    // not end the search for the other.
    if (past_line && past_fn) break;
  }
  if (li->cache.line_num != 0) main_file = line_file;

  std::size_t fn_len = function != nullptr ? std::strlen(function) + 1 : 0;
  bool join = main_file != nullptr && directory != nullptr && main_file[0] != '/';
  // Function and path share one buffer. "main:F1" takes 8 bytes with its NUL, and "/src/" with
  // "a.c" takes 9, so len is 17 and the path starts at byte 8. No slash is inserted between
  // directory and file.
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
    if (char *colon = std::strchr(li->find_buffer, ':')) *colon = 0;
    // The name points into the reused buffer, so a later stabs lookup can overwrite the text that
    // callers received.
    li->cache.functionname = li->find_buffer;
  }
  if (main_file == nullptr) return true;
  if (!join) {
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
  // Searches the procedures of every file in the table, not just the file fdrtab_lookup chose,
  // because a nearer procedure may belong to another one.
  const FDR *best_fdr = nullptr;
  PDR best_pdr{};
  bool have_best = false;
  kelv_signed_vma best_dist = -1;
  for (int32_t e = 0; e < li->fdrtab_len; ++e) {
    const FDR *f = li->fdrtab[e].fdr;
    bool have = false;
    PDR cand{};
    kelv_signed_vma dist = -1;
    for (int32_t k = 0; k < f->cpd; ++k) {
      PDR p;
      // Indices only rise from here, so once one is outside the table the rest are too.
      if (!t.pdr(int64_t{f->ipdFirst} + k, &p)) break;
      // A procedure with prof set is taken to begin 16 bytes before its recorded address; the line
      // walk below must use the same entry.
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
  // The length is compared with what remains after file_start, because adding the two could wrap.
  // If a check fails, the line stays at lnLow.
  if (t.d->line != nullptr && file_start <= h.cbLine && file_len <= h.cbLine - file_start &&
      best_pdr.cbLineOffset <= file_len) {
    const unsigned char *pos = t.d->line + file_start + best_pdr.cbLineOffset;
    const unsigned char *end = t.d->line + file_start + file_len;
    kelv_vma entry = best_pdr.prof ? best_pdr.adr - 16 : best_pdr.adr;
    kelv_vma remaining = address - entry;
    while (pos < end) {
      unsigned b = *pos++;
      // The low four bits hold the instruction count less one, at 4 bytes each, and the high four
      // a signed line step. 0x23 moves 2 lines on and covers 16 bytes; 0xf1 moves 1 line back and
      // covers 8.
      kelv_vma count = (b & 0x0f) + 1;
      int delta = static_cast<int>(b >> 4);
      if (delta >= 8) delta -= 16;
      // A step of -8 is an escape: the real step follows as a signed 16-bit value, high byte
      // first. The bytes 0x80 0x01 0x00 cover one instruction and advance 256 lines.
      if (delta == -8) {
        if (end - pos < 2) break;
        delta = (pos[0] << 8) | pos[1];
        if (delta > 0x7fff) delta -= 0x10000;
        pos += 2;
      }
      line += delta;
      if (remaining < count * 4) {
        // stop came in equal to the queried address, so this moves it to the end of the run and
        // nearby addresses can be answered from the cache.
        li->cache.stop += count * 4 - remaining;
        break;
      }
      remaining -= count * 4;
    }
  }

  const char *file = nullptr, *function = nullptr;
  // With rss at -1 there is no file name, and isym indexes the external symbols; otherwise isym is
  // relative to the file's local symbols.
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
  li->cache.filename = file;
  li->cache.functionname = function;
  li->cache.line_num = line == -1 ? 0 : static_cast<unsigned int>(line);
  return true;
}

bool lookup_line(kelv *abfd, ecoff_debug_info *debug_info, const ecoff_debug_swap *debug_swap,
                 ecoff_find_line *line_info) {
  // The table is built on first use and kept, so one line_info must always be used with the same
  // debug_info.
  if (line_info->fdrtab == nullptr && !mk_fdrtab(abfd, debug_info, line_info)) return false;
  kelv_vma address = line_info->cache.start;
  int32_t i = fdrtab_lookup(line_info, address);
  if (i < 0) return false;
  tables t{abfd, debug_info, debug_swap};
  const FDR *fdr = line_info->fdrtab[i].fdr;
  SYMR second;
  if (fdr->csym >= 2 && t.sym(int64_t{fdr->isymBase} + 1, &second)) {
    const char *name = t.local_str(fdr, second.iss);
    if (name != nullptr && std::strcmp(name, "@stabs") == 0)
      return lookup_stabs(t, fdr, address, line_info);
  }
  return lookup_procedure(t, address, line_info);
}

}  // namespace

bool _kelv_ecoff_locate_line(kelv *abfd, asection *section, kelv_vma offset,
                             ecoff_debug_info *debug_info, const ecoff_debug_swap *debug_swap,
                             ecoff_find_line *line_info, const char **filename_ptr,
                             const char **functionname_ptr, unsigned int *line_ptr) {
  kelv_vma address = offset + section->vma;
  auto &c = line_info->cache;
  // The stabs branch leaves start equal to stop, an empty range, so its answers are looked up
  // again each time.
  if (c.sect == section && c.start <= address && address < c.stop) {
    *filename_ptr = c.filename;
    *functionname_ptr = c.functionname;
    *line_ptr = c.line_num;
    return true;
  }
  // This must precede the lookup, which reads its address from start and extends stop from there.
  c.start = c.stop = address;
  c.sect = section;
  if (!lookup_line(abfd, debug_info, debug_swap, line_info)) {
    // A failed lookup may have changed the cached names, so the cache is invalidated; the caller's
    // outputs stay untouched.
    c.sect = nullptr;
    return false;
  }
  *filename_ptr = c.filename;
  *functionname_ptr = c.functionname;
  *line_ptr = c.line_num;
  return true;
}
