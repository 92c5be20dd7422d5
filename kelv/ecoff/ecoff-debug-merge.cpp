// Merging the ECOFF symbolic debug information of a link's inputs. Tables
// that need no change stay in the input files as pieces and are copied when
// the output is written; records that change (file descriptors, local
// symbols, relative files, and procedures when byte orders differ or
// addresses moved) are swapped into blocks of the accumulator's pool.
//
// Every base, count and string index of an input's file descriptors is
// checked against the input's tables before anything of the input is
// merged, so a malformed input fails with a bad value and leaves the output
// counts as they were.
#include "ecoff/ecoff-debug-merge.h"
#include "ecoff/ecoff-internal.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Twenty set bits. It goes into the index of the local symbols made from an ordinary symbol table,
// which have no further entry to point at.
constexpr int32_t kIndexNil = 0xfffff;
// Replaces a relative file entry that names no descriptor of its input.
constexpr int32_t kIfdNil = -1;
// Smallest step, in bytes, by which the external symbol and string buffers grow, so that adding
// symbols one at a time does not reallocate for each.
constexpr unsigned long kExternalGrowth = 4064;

// Entry constructor of both hash tables. The entry is allocated here at its full size, because val
// and next need room beyond the base entry that kelv_hash_newfunc fills in.
kelv_hash_entry *string_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                     const char *string) {
  auto *ret = reinterpret_cast<string_hash_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<string_hash_entry *>(kelv_hash_allocate(table, sizeof(string_hash_entry)));
  if (ret == nullptr) return nullptr;
  ret = reinterpret_cast<string_hash_entry *>(
      kelv_hash_newfunc(reinterpret_cast<kelv_hash_entry *>(ret), table, string));
  if (ret != nullptr) {
    // -1 marks a name met for the first time; hash_local_string and number_descriptors test for
    // it. Zero could not serve, since descriptor 0 is a real output number.
    ret->val = -1;
    ret->next = nullptr;
  }
  return reinterpret_cast<kelv_hash_entry *>(ret);
}

// The cast holds because the entries of these tables come from string_hash_newfunc.
string_hash_entry *string_hash_lookup(string_hash_table *t, const char *s, bool create,
                                      bool copy) {
  return reinterpret_cast<string_hash_entry *>(kelv_hash_lookup(&t->table, s, create, copy));
}

// Memory from here lasts until kelv_ecoff_debug_free drops the whole pool; single blocks are not
// given back, even when a later step fails.
void *pool_alloc(accumulate *ainfo, kelv_size_type size) {
  void *p = objalloc_alloc(ainfo->memory, static_cast<unsigned long>(size));
  if (p == nullptr) kelv_set_error(kelv_error_no_memory);
  return p;
}

// Notes a range of an input file for copying at output time. No bytes are read here, so the input
// has to stay readable until then.
bool add_file_shuffle(accumulate *ainfo, shuffle **head, shuffle **tail, kelv *input_kelv,
                      file_ptr offset, unsigned long size) {
  shuffle *last = *tail;
  // A range that starts where the last piece ends is joined to it: 40 bytes at offset 100 followed
  // by 20 bytes at offset 140 become one piece of 60 bytes at 100. The filep test comes first
  // because u.file has meaning for file pieces only.
  if (last != nullptr && last->filep && last->u.file.input_kelv == input_kelv &&
      last->u.file.offset + static_cast<file_ptr>(last->size) == offset) {
    last->size += size;
    // The maximum follows joined pieces too, so a buffer of this size can hold any single file
    // piece. Memory pieces do not count towards it.
    if (last->size > ainfo->largest_file_shuffle) ainfo->largest_file_shuffle = last->size;
    return true;
  }
  auto *n = static_cast<shuffle *>(pool_alloc(ainfo, sizeof(shuffle)));
  if (n == nullptr) return false;
  n->next = nullptr;
  n->size = size;
  n->filep = true;
  n->u.file.input_kelv = input_kelv;
  n->u.file.offset = offset;
  if (*tail != nullptr) (*tail)->next = n;
  *tail = n;
  if (*head == nullptr) *head = n;
  if (size > ainfo->largest_file_shuffle) ainfo->largest_file_shuffle = size;
  return true;
}

// The data is linked, not copied, so it must stay valid and in place until the output is written.
// Neighbouring memory pieces are kept apart, as their blocks need not be adjacent.
bool add_memory_shuffle(accumulate *ainfo, shuffle **head, shuffle **tail, kelv_byte *data,
                        unsigned long size) {
  auto *n = static_cast<shuffle *>(pool_alloc(ainfo, sizeof(shuffle)));
  if (n == nullptr) return false;
  n->next = nullptr;
  n->size = size;
  n->filep = false;
  n->u.memory = data;
  if (*tail != nullptr) (*tail)->next = n;
  *tail = n;
  if (*head == nullptr) *head = n;
  return true;
}

// A block of size bytes from the pool, appended to a list.
kelv_byte *add_memory_block(accumulate *ainfo, shuffle **head, shuffle **tail,
                            kelv_size_type size) {
  // The block joins the list before it is filled; the caller then writes its records in place.
  // List order is output order, so blocks must be requested in the order in which the indices are
  // given out.
  auto *block = static_cast<kelv_byte *>(pool_alloc(ainfo, size));
  if (block == nullptr || !add_memory_shuffle(ainfo, head, tail, block, size)) return nullptr;
  return block;
}

// Index of a name in the hashed local string table of a final link; a new
// name goes to the end of the table.
long hash_local_string(accumulate *ainfo, HDRR *output_symhdr, const char *name) {
  // Index 0 is the empty string: kelv_ecoff_debug_init starts issMax at 1 in a final link to keep
  // that byte free.
  if (*name == '\0') return 0;
  string_hash_entry *sh = string_hash_lookup(&ainfo->str_hash, name, true, true);
  if (sh == nullptr) return -1;
  // With issMax at 1, a new "main" gets index 1 and moves issMax to 6, counting its NUL; a
  // following "x" gets 6, and a second "main" gets 1 again without growing the table.
  if (sh->val == -1) {
    sh->val = output_symhdr->issMax;
    output_symhdr->issMax += static_cast<int32_t>(std::strlen(name) + 1);
    // The chain keeps the names in the order of their indices, which the hash table itself does
    // not. Writing the strings along it puts each one at the index handed out here.
    if (ainfo->ss_hash == nullptr) ainfo->ss_hash = sh;
    if (ainfo->ss_hash_end != nullptr) ainfo->ss_hash_end->next = sh;
    ainfo->ss_hash_end = sh;
  }
  return sh->val;
}

// A relocatable link appends the string without looking for an equal one and charges its bytes to
// the descriptor's cbSs; a final link shares equal strings through the hash table. Returns -1 on
// failure.
long ecoff_add_string(accumulate *ainfo, ecoff_debug_info *debug, FDR *fdr, const char *string) {
  HDRR *symhdr = &debug->symbolic_header;
  std::size_t len = std::strlen(string);
  if (ainfo->relocatable) {
    auto *bytes = reinterpret_cast<kelv_byte *>(const_cast<char *>(string));
    // The piece points at the caller's own characters, so the string must outlive the writing of
    // the output.
    if (!add_memory_shuffle(ainfo, &ainfo->ss, &ainfo->ss_end, bytes, len + 1)) return -1;
    long ret = symhdr->issMax;
    symhdr->issMax += static_cast<int32_t>(len + 1);
    fdr->cbSs += len + 1;
    return ret;
  }
  return hash_local_string(ainfo, symhdr, string);
}

// Each range is tested against the original value, not the running result, so one shift cannot
// carry the value into another range, and overlapping ranges add up. A range of 0x100 to 0x200
// with an adjustment of 16 turns 0x120 into 0x130 and leaves 0x200 alone, the end being exclusive.
// An empty list returns the value unchanged.
kelv_vma adjusted(const ecoff_value_adjust *adjust, kelv_vma value) {
  kelv_vma result = value;
  for (; adjust != nullptr; adjust = adjust->next)
    if (adjust->start <= value && value < adjust->end)
      result += static_cast<kelv_vma>(static_cast<int64_t>(adjust->adjust));
  return result;
}

// A string of the input's local strings: nullptr unless the index lies in
// the table and the string ends there.
const char *input_string(const ecoff_debug_info *d, int64_t index) {
  const HDRR &h = d->symbolic_header;
  if (d->ss == nullptr || index < 0 || index >= h.issMax) return nullptr;
  const char *s = d->ss + index;
  // The search is bounded by the end of the table: with issMax 10 and index 7 it looks at 3 bytes.
  // A last name without its NUL is refused, so callers may use strlen on the result.
  if (std::memchr(s, 0, static_cast<std::size_t>(h.issMax - index)) == nullptr) return nullptr;
  return s;
}

// True when [base, base + count) lies in [0, max).
bool in_table(int64_t base, int64_t count, int64_t max) {
  // The subtraction is made only once base is known to lie in [0, max], so nothing overflows as
  // base + count could. With max 10, base 8 takes a count of 2 but not 3, and base 10 takes a
  // count of 0.
  return base >= 0 && count >= 0 && base <= max && count <= max - base;
}

// Returns false so that a check can report, set the error and leave in one statement.
bool bad_input(kelv *input_kelv, const char *what) {
  _kelv_error_handler("%s: bad ECOFF debug information: %s", kelv_archive_filename(input_kelv),
                      what);
  kelv_set_error(kelv_error_bad_value);
  return false;
}

// Checks what the merge reads of an input before any of it is merged.
bool check_input(kelv *input_kelv, const ecoff_debug_info *d, const ecoff_debug_swap *swap,
                 const std::vector<FDR> &fdrs, bool relocatable) {
  // The later phases index the input's tables without testing the ranges again, so a table they
  // start to read needs its check here.
  const HDRR &h = d->symbolic_header;
  if (h.crfd < 0 || (h.crfd > 0 && d->external_rfd == nullptr))
    return bad_input(input_kelv, "relative file table");
  for (const FDR &f : fdrs) {
    if (!in_table(f.isymBase, f.csym, h.isymMax) || (f.csym > 0 && d->external_sym == nullptr))
      return bad_input(input_kelv, "local symbol range");
    // The offset is compared first so that the subtraction cannot wrap below zero. In a table of
    // 100 bytes, an offset of 60 leaves room for 40, and 41 is refused. A negative line count
    // would lower the output's ilineMax.
    if (f.cbLine != 0 &&
        (f.cbLineOffset > h.cbLine || f.cbLine > h.cbLine - f.cbLineOffset || f.cline < 0))
      return bad_input(input_kelv, "line number range");
    // The base of an empty range is not tested, as copy_lines_aux_strings reads it only when caux
    // is above zero.
    if (f.caux > 0 && !in_table(f.iauxBase, f.caux, h.iauxMax))
      return bad_input(input_kelv, "auxiliary range");
    if (f.cpd < 0 || !in_table(f.ipdFirst, f.cpd, h.ipdMax) ||
        (f.cpd > 0 && d->external_pdr == nullptr))
      return bad_input(input_kelv, "procedure range");
    if (f.copt < 0 || (f.copt > 0 && (!in_table(f.ioptBase, f.copt, h.ioptMax) ||
                                      d->external_opt == nullptr)))
      return bad_input(input_kelv, "optimisation range");
    // Only a relocatable link copies a descriptor's strings as one block; a final link fetches
    // them name by name, which the symbol loop below checks.
    if (relocatable && f.cbSs != 0 &&
        (!in_table(f.issBase, 0, h.issMax) ||
         f.cbSs > static_cast<kelv_vma>(h.issMax - f.issBase)))
      return bad_input(input_kelv, "local string range");
    // This condition must match the one in number_descriptors, which takes the length of the file
    // name without testing it for null.
    bool mergeable = f.cbLine == 0 && f.rss != -1 && f.fMerge;
    if (mergeable && input_string(d, int64_t{f.issBase} + f.rss) == nullptr)
      return bad_input(input_kelv, "file name");
    // A relocatable link carries the symbols' string indices over unread, so their names need no
    // check.
    if (relocatable) continue;
    const char *esym = static_cast<const char *>(d->external_sym);
    // copy_local_symbols hands each name straight to hash_local_string, which reads its first
    // character; this loop is what rules out a null there. An index of 0 counts as the empty name
    // and is not looked up.
    for (int32_t i = 0; i < f.csym; ++i) {
      SYMR s;
      swap->swap_sym_in(input_kelv, esym + (f.isymBase + i) * swap->external_sym_size, &s);
      if (s.iss != 0 && input_string(d, int64_t{f.issBase} + s.iss) == nullptr)
        return bad_input(input_kelv, "symbol name");
    }
  }
  return true;
}

}  // namespace

// Returns null on failure with everything built so far undone. The accumulator starts zeroed, so
// its piece lists begin empty, and it is to be released with kelv_ecoff_debug_free.
accumulate *kelv_ecoff_debug_init(kelv *, ecoff_debug_info *output_debug,
                                  const ecoff_debug_swap *, kelv_link_info *info) {
  auto *ainfo = static_cast<accumulate *>(kelv_zmalloc(sizeof(accumulate)));
  if (ainfo == nullptr) return nullptr;
  if (!kelv_hash_table_init_n(&ainfo->fdr_hash.table, string_hash_newfunc, 1021)) {
    std::free(ainfo);
    return nullptr;
  }
  // Fixed for the accumulator's whole life: it decides whether str_hash exists, and the free
  // function relies on the same flag.
  ainfo->relocatable = info->relocatable;
  if (!ainfo->relocatable) {
    if (!kelv_hash_table_init(&ainfo->str_hash.table, string_hash_newfunc)) {
      kelv_hash_table_free(&ainfo->fdr_hash.table);
      std::free(ainfo);
      return nullptr;
    }
    // Byte 0 of the merged string table is reserved for the empty string, so real names start at
    // index 1.
    output_debug->symbolic_header.issMax = 1;
  }
  ainfo->memory = objalloc_create();
  if (ainfo->memory == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    kelv_hash_table_free(&ainfo->fdr_hash.table);
    if (!ainfo->relocatable) kelv_hash_table_free(&ainfo->str_hash.table);
    std::free(ainfo);
    return nullptr;
  }
  return ainfo;
}

void kelv_ecoff_debug_free(accumulate *ainfo, kelv *, ecoff_debug_info *,
                           const ecoff_debug_swap *, kelv_link_info *) {
  // Null is accepted, so a caller may pass on the result of a failed init. Freeing the pool ends
  // the life of the pieces and swapped records in it, so the output must be written before this
  // call.
  if (ainfo == nullptr) return;
  kelv_hash_table_free(&ainfo->fdr_hash.table);
  if (!ainfo->relocatable) kelv_hash_table_free(&ainfo->str_hash.table);
  objalloc_free(ainfo->memory);
  std::free(ainfo);
}

namespace {

// What the phases of one input's accumulation share.
struct accumulation {
  // Lives for one call of kelv_ecoff_debug_accumulate, which fills the members from here to
  // relocatable by position; a change of their order must be made there as well.
  accumulate *ainfo;
  kelv *output_kelv;
  HDRR *output_symhdr;
  const ecoff_debug_swap *output_swap;
  kelv *input_kelv;
  ecoff_debug_info *input_debug;
  const HDRR *input_symhdr;
  const ecoff_debug_swap *input_swap;
  bool relocatable;
  // Classes without an entry in find_section_moves stay at zero, so their symbols do not move.
  // ECOFF keeps the class in five bits, hence 32 slots.
  int64_t section_adjust[32] = {};  // section moves by storage class
  std::vector<FDR> fdrs{};
  int32_t ifd_count = 0;
  RFDT *ifdmap = nullptr;  // input descriptor -> output descriptor
  // While numbering runs, the output's ifdMax plus this is the next free descriptor number.
  int32_t copied = 0;      // descriptors not merged into an earlier one
  // Where this input's entries start in the output's relative file table: newrfdbase for the
  // one-per-descriptor entries, oldrfdbase for those the input brought along.
  int32_t newrfdbase = 0, oldrfdbase = 0;
};

// How far each section of the input moved into the output.
void find_section_moves(accumulation &a) {
  static constexpr struct {
    const char *name;
    unsigned sc;
  } moved[] = {{".text", scText},   {".data", scData},   {".bss", scBss},
               {".sdata", scSData}, {".sbss", scSBss},   {".rdata", scRData},
               {".rodata", scRData}, {".init", scInit},  {".fini", scFini},
               {".rconst", scRConst}};
  for (const auto &m : moved) {
    asection *sec = kelv_get_section_by_name(a.input_kelv, m.name);
    if (sec == nullptr) continue;
    // Symbol values include the input section's own address, so that is taken off. A section at
    // 0x1000 placed at offset 0x200 of an output section at 0x400000 moves by 0x3ff200. A section
    // left out of the output moves by 0.
    a.section_adjust[m.sc] =
        sec->output_section == nullptr
            ? 0
            : static_cast<int64_t>(sec->output_section->vma + sec->output_offset - sec->vma);
  }
}

// The input's file descriptors, read and checked against its tables.
bool read_file_descriptors(accumulation &a) {
  const ecoff_debug_info *input_debug = a.input_debug;
  // A negative count is refused before the resize below, where it would turn into a huge size.
  if (a.input_symhdr->ifdMax < 0 ||
      (a.input_symhdr->ifdMax > 0 && input_debug->fdr == nullptr &&
       input_debug->external_fdr == nullptr))
    return bad_input(a.input_kelv, "file descriptor table");
  a.ifd_count = a.input_symhdr->ifdMax;
  a.fdrs.resize(static_cast<std::size_t>(a.ifd_count));
  for (int32_t i = 0; i < a.ifd_count; ++i) {
    // Descriptors already in internal form are preferred; otherwise the external records are
    // swapped in. Either way the phases work on copies, and the input's own descriptors stay as
    // they were.
    if (input_debug->fdr != nullptr) a.fdrs[i] = input_debug->fdr[i];
    else
      a.input_swap->swap_fdr_in(a.input_kelv,
                                static_cast<const char *>(input_debug->external_fdr) +
                                    i * a.input_swap->external_fdr_size,
                                &a.fdrs[i]);
  }
  return check_input(a.input_kelv, input_debug, a.input_swap, a.fdrs, a.relocatable);
}

// Numbers the descriptors in the output, merging repeated header files,
// and writes the relative file entries: one per descriptor, then the
// input's own (a partial link's output).
bool number_descriptors(accumulation &a) {
  accumulate *ainfo = a.ainfo;
  HDRR *output_symhdr = a.output_symhdr;
  const int32_t ifd_count = a.ifd_count;
  // The extra byte keeps the request above zero for an input without descriptors, as a null result
  // is taken for lack of memory.
  a.ifdmap = static_cast<RFDT *>(
      kelv_alloc(a.input_kelv, static_cast<kelv_size_type>(ifd_count) * sizeof(RFDT) + 1));
  if (a.ifdmap == nullptr) return false;
  RFDT *ifdmap = a.ifdmap;
  a.input_debug->ifdmap = ifdmap;
  const kelv_size_type out_rfd_size = a.output_swap->external_rfd_size;
  // One block serves both loops below; rfd_out runs on from the first into the second, so its size
  // is the sum of the two counts.
  kelv_byte *rfd_out = add_memory_block(
      ainfo, &ainfo->rfd, &ainfo->rfd_end,
      (static_cast<kelv_size_type>(a.input_symhdr->crfd) + ifd_count) * out_rfd_size);
  if (rfd_out == nullptr) return false;

  for (int32_t i = 0; i < ifd_count; ++i, rfd_out += out_rfd_size) {
    const FDR &f = a.fdrs[i];
    bool merged = false;
    // Candidates for merging have no line numbers, have a file name, and are flagged as mergeable.
    if (f.cbLine == 0 && f.rss != -1 && f.fMerge) {
      const char *name = input_string(a.input_debug, int64_t{f.issBase} + f.rss);
      // The 40 spare bytes hold two spaces, two hexadecimal numbers of up to 16 digits and the
      // NUL, 35 in all. A file "stdio.h" with 18 symbols and 5 auxiliary entries gives the key
      // "stdio.h 12 5". Headers of one name whose counts differ therefore stay separate.
      std::string key(std::strlen(name) + 40, '\0');
      key.resize(static_cast<std::size_t>(std::snprintf(key.data(), key.size(), "%s %lx %lx",
                                                        name, static_cast<long>(f.csym),
                                                        static_cast<long>(f.caux))));
      // The key is a local string, so the table is told to keep its own copy.
      string_hash_entry *fh = string_hash_lookup(&ainfo->fdr_hash, key.c_str(), true, true);
      if (fh == nullptr) return false;
      // A known key may come from an earlier input or from an earlier descriptor of this one; both
      // map to the number already given.
      if (fh->val != -1) {
        ifdmap[i] = static_cast<RFDT>(fh->val);
        merged = true;
      } else {
        fh->val = output_symhdr->ifdMax + a.copied;
      }
    }
    if (!merged) {
      ifdmap[i] = output_symhdr->ifdMax + a.copied;
      ++a.copied;
    }
    // Merged descriptors get an entry too, so entry i of this run stands for input descriptor i.
    a.output_swap->swap_rfd_out(a.output_kelv, &ifdmap[i], rfd_out);
  }
  // With crfd at 10, an input of 3 descriptors and 4 entries of its own gets newrfdbase 10 and
  // oldrfdbase 13 and leaves crfd at 17, in the order in which the two loops write.
  a.newrfdbase = output_symhdr->crfd;
  output_symhdr->crfd += ifd_count;

  const char *in_rfd = static_cast<const char *>(a.input_debug->external_rfd);
  for (int32_t i = 0; i < a.input_symhdr->crfd; ++i, rfd_out += out_rfd_size) {
    RFDT rfd;
    a.input_swap->swap_rfd_in(a.input_kelv, in_rfd + i * a.input_swap->external_rfd_size, &rfd);
    // The map is indexed only with a number inside it; any other entry is written as kIfdNil.
    bool inside = rfd >= 0 && rfd < ifd_count;
    KELV_ASSERT(inside, "ecofflink");
    rfd = inside ? ifdmap[rfd] : kIfdNil;
    a.output_swap->swap_rfd_out(a.output_kelv, &rfd, rfd_out);
  }
  a.oldrfdbase = output_symhdr->crfd;
  output_symhdr->crfd += a.input_symhdr->crfd;
  return true;
}

// A descriptor's local symbols, moved with their sections and (in a final
// link) renamed into the merged string table.
bool copy_local_symbols(accumulation &a, int32_t i, FDR &fdr) {
  accumulate *ainfo = a.ainfo;
  const ecoff_debug_swap *output_swap = a.output_swap;
  const ecoff_value_adjust *adjust = a.input_debug->adjust;
  const kelv_size_type in_sym_size = a.input_swap->external_sym_size;
  kelv_byte *sym_out = add_memory_block(
      ainfo, &ainfo->sym, &ainfo->sym_end,
      static_cast<kelv_size_type>(fdr.csym) * output_swap->external_sym_size);
  // Without symbols a missing block does not matter, as the loop below does not run.
  if (sym_out == nullptr && fdr.csym > 0) return false;
  bool rss_renamed = false;
  const char *esym = static_cast<const char *>(a.input_debug->external_sym);
  for (int32_t k = 0; k < fdr.csym; ++k, sym_out += output_swap->external_sym_size) {
    SYMR s;
    a.input_swap->swap_sym_in(a.input_kelv, esym + (fdr.isymBase + k) * in_sym_size, &s);
    KELV_ASSERT(s.sc != scCommon && s.sc != scSCommon, "ecofflink");
    // The low eight bits of the index are ignored: 0x8f364 masks to 0x8f300 and matches, while
    // kIndexNil masks to 0xfff00 and does not.
    bool is_stab = (s.index & 0xfff00) == 0x8f300;
    switch (s.st) {
      // Stabs keep their value as it is; other stNil symbols are moved like the types listed after
      // them.
      case stNil:
        if (is_stab) break;
        [[fallthrough]];
      case stGlobal:
      case stStatic:
      case stLabel:
      case stProc:
      case stStaticProc:
        // The adjustment ranges are in input addresses, so they are applied to the value before
        // the section's move is added.
        s.value = adjusted(adjust, s.value) + static_cast<kelv_vma>(a.section_adjust[s.sc]);
        break;
      default:
        break;
    }
    if (!a.relocatable) {
      // Saved before s.iss is replaced, because fdr.rss still holds an index into the input's
      // strings and has to be compared with the input's index.
      const int32_t old_iss = s.iss;
      const char *name =
          s.iss == 0 ? "" : input_string(a.input_debug, int64_t{fdr.issBase} + s.iss);
      long idx = hash_local_string(ainfo, a.output_symhdr, name);
      if (idx < 0) return false;
      s.iss = static_cast<int32_t>(idx);
      // The first symbol sharing the file name's index supplies its new index. The flag stops a
      // second renaming: once rss has gone from 1 to 50, a later symbol whose input index is 50
      // would otherwise match it by chance.
      if (!rss_renamed && old_iss == fdr.rss) {
        fdr.rss = s.iss;
        rss_renamed = true;
      }
    }
    output_swap->swap_sym_out(a.output_kelv, &s, sym_out);
  }
  // A file whose name no symbol carries still names itself in the merged
  // string table.
  if (!a.relocatable && !rss_renamed && fdr.rss != -1) {
    const char *name = input_string(a.input_debug, int64_t{a.fdrs[i].issBase} + fdr.rss);
    long idx = name == nullptr ? -1 : hash_local_string(ainfo, a.output_symhdr, name);
    // A file name outside the string table leaves the descriptor nameless instead of failing,
    // since check_input tests only the file names of mergeable descriptors. Failure to add a good
    // name ends the merge.
    fdr.rss = name == nullptr ? -1 : static_cast<int32_t>(idx);
    if (name != nullptr && idx < 0) return false;
  }
  // The output base is set only now, because the loop above reads the input's symbols through the
  // old isymBase.
  fdr.isymBase = a.output_symhdr->isymMax;
  a.output_symhdr->isymMax += fdr.csym;
  return true;
}

// A descriptor's line numbers (never adjusted), auxiliary entries and (in
// a relocatable link) local strings, copied from the input file.
bool copy_lines_aux_strings(accumulation &a, FDR &fdr) {
  accumulate *ainfo = a.ainfo;
  HDRR *output_symhdr = a.output_symhdr;
  const HDRR *input_symhdr = a.input_symhdr;
  if (fdr.cbLine != 0) {
    // The header's cbLineOffset is a position in the input file, and the descriptor's is counted
    // from there. The piece must be noted before the descriptor's field is overwritten with its
    // place in the output.
    if (!add_file_shuffle(ainfo, &ainfo->line, &ainfo->line_end, a.input_kelv,
                          static_cast<file_ptr>(input_symhdr->cbLineOffset + fdr.cbLineOffset),
                          static_cast<unsigned long>(fdr.cbLine)))
      return false;
    fdr.ilineBase = output_symhdr->ilineMax;
    fdr.cbLineOffset = output_symhdr->cbLine;
    output_symhdr->ilineMax += fdr.cline;
    output_symhdr->cbLine += fdr.cbLine;
  }

  if (fdr.caux > 0) {
    // Auxiliary entries take 4 bytes each, so a base of 10 lies 40 bytes into the table and 3
    // entries copy 12 bytes.
    if (!add_file_shuffle(ainfo, &ainfo->aux, &ainfo->aux_end, a.input_kelv,
                          static_cast<file_ptr>(input_symhdr->cbAuxOffset +
                                                static_cast<kelv_vma>(fdr.iauxBase) * 4),
                          static_cast<unsigned long>(fdr.caux) * 4))
      return false;
    fdr.iauxBase = output_symhdr->iauxMax;
    output_symhdr->iauxMax += fdr.caux;
  }

  if (!a.relocatable) {
    // Names in a final link index the one shared table from its start. Its size so far covers this
    // descriptor's names, as copy_local_symbols has already added them.
    fdr.issBase = 0;
    fdr.cbSs = static_cast<kelv_vma>(output_symhdr->issMax);
  } else if (fdr.cbSs != 0) {
    // The strings move as one block, so the symbols' indices, which count from issBase, stay right
    // once the base is changed.
    if (!add_file_shuffle(ainfo, &ainfo->ss, &ainfo->ss_end, a.input_kelv,
                          static_cast<file_ptr>(input_symhdr->cbSsOffset +
                                                static_cast<kelv_vma>(fdr.issBase)),
                          static_cast<unsigned long>(fdr.cbSs)))
      return false;
    fdr.issBase = output_symhdr->issMax;
    output_symhdr->issMax += static_cast<int32_t>(fdr.cbSs);
  }
  return true;
}

// A descriptor's procedures and optimisation entries: straight copies
// unless they must be swapped or moved; fdr_adr is the descriptor's
// address before the move.
bool copy_procedures(accumulation &a, const FDR &fdr, kelv_vma fdr_adr) {
  accumulate *ainfo = a.ainfo;
  const ecoff_debug_swap *output_swap = a.output_swap;
  const ecoff_debug_swap *input_swap = a.input_swap;
  const HDRR *input_symhdr = a.input_symhdr;
  const ecoff_value_adjust *adjust = a.input_debug->adjust;
  const kelv_size_type in_pdr_size = input_swap->external_pdr_size;
  const kelv_size_type in_opt_size = input_swap->external_opt_size;
  const bool same_order =
      a.output_kelv->xvec->header_byteorder == a.input_kelv->xvec->header_byteorder;
  // The records can be copied unread only when both files have the same header byte order and no
  // address needs adjusting. The asserts on the record sizes belong to this path, since the bytes
  // go out as they came in.
  if (same_order && adjust == nullptr) {
    KELV_ASSERT(output_swap->external_pdr_size == in_pdr_size, "ecofflink");
    if (fdr.cpd > 0 &&
        !add_file_shuffle(ainfo, &ainfo->pdr, &ainfo->pdr_end, a.input_kelv,
                          static_cast<file_ptr>(input_symhdr->cbPdOffset +
                                                fdr.ipdFirst * in_pdr_size),
                          static_cast<unsigned long>(fdr.cpd * in_pdr_size)))
      return false;
    KELV_ASSERT(output_swap->external_opt_size == in_opt_size, "ecofflink");
    if (fdr.copt > 0 &&
        !add_file_shuffle(ainfo, &ainfo->opt, &ainfo->opt_end, a.input_kelv,
                          static_cast<file_ptr>(input_symhdr->cbOptOffset +
                                                fdr.ioptBase * in_opt_size),
                          static_cast<unsigned long>(fdr.copt * in_opt_size)))
      return false;
    return true;
  }
  kelv_byte *pdr_out = add_memory_block(
      ainfo, &ainfo->pdr, &ainfo->pdr_end,
      static_cast<kelv_size_type>(fdr.cpd) * output_swap->external_pdr_size);
  if (pdr_out == nullptr && fdr.cpd > 0) return false;
  const char *epdr = static_cast<const char *>(a.input_debug->external_pdr);
  for (int32_t k = 0; k < fdr.cpd; ++k, pdr_out += output_swap->external_pdr_size) {
    PDR p;
    input_swap->swap_pdr_in(a.input_kelv, epdr + (fdr.ipdFirst + k) * in_pdr_size, &p);
    // The ranges are in input addresses while p.adr counts from the descriptor's, which is why the
    // address before the move is passed in: 0x1000 with a p.adr of 0x40 is looked up as 0x1040.
    for (const ecoff_value_adjust *v = adjust; v != nullptr; v = v->next)
      if (v->start <= fdr_adr + p.adr && fdr_adr + p.adr < v->end)
        p.adr += static_cast<kelv_vma>(static_cast<int64_t>(v->adjust));
    output_swap->swap_pdr_out(a.output_kelv, &p, pdr_out);
  }
  kelv_byte *opt_out = add_memory_block(
      ainfo, &ainfo->opt, &ainfo->opt_end,
      static_cast<kelv_size_type>(fdr.copt) * output_swap->external_opt_size);
  if (opt_out == nullptr && fdr.copt > 0) return false;
  const char *eopt = static_cast<const char *>(a.input_debug->external_opt);
  // Optimisation entries are only converted between the two layouts; no address adjustment is
  // applied to them.
  for (int32_t k = 0; k < fdr.copt; ++k, opt_out += output_swap->external_opt_size) {
    OPTR o;
    input_swap->swap_opt_in(a.input_kelv, eopt + (fdr.ioptBase + k) * in_opt_size, &o);
    output_swap->swap_opt_out(a.output_kelv, &o, opt_out);
  }
  return true;
}

// A descriptor's procedure, optimisation and relative file bases in the
// output; the first-procedure field is 16 bits wide, so a merged table
// past its reach cannot be described.
bool place_tables(accumulation &a, FDR &fdr) {
  HDRR *output_symhdr = a.output_symhdr;
  // The limit applies to the first procedure's index, so a base of 0xffff still passes and 0x10000
  // fails. A descriptor without procedures is let through, having none to point at.
  if (fdr.cpd > 0 && output_symhdr->ipdMax > 0xffff) {
    _kelv_error_handler("%s: too many procedures in the merged debug information",
                        kelv_archive_filename(a.input_kelv));
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  // These bases replace the input's only after copy_procedures has read through the old ones, and
  // the counts grow in the order in which the pieces were appended.
  fdr.ipdFirst = static_cast<uint16_t>(output_symhdr->ipdMax);
  output_symhdr->ipdMax += fdr.cpd;
  fdr.ioptBase = output_symhdr->ioptMax;
  output_symhdr->ioptMax += fdr.copt;

  // A descriptor without relative file entries of its own gets the run of one entry per input
  // descriptor, so its file numbers keep their meaning. Otherwise its base shifts to the input's
  // copied entries: with oldrfdbase 13, a base of 2 becomes 15.
  if (fdr.crfd <= 0) {
    fdr.rfdBase = a.newrfdbase;
    fdr.crfd = a.ifd_count;
  } else {
    fdr.rfdBase += a.oldrfdbase;
  }
  return true;
}

// Copies the descriptors that were not merged away, with what they own.
bool copy_descriptors(accumulation &a) {
  accumulate *ainfo = a.ainfo;
  const kelv_size_type out_fdr_size = a.output_swap->external_fdr_size;
  kelv_byte *fdr_out = add_memory_block(ainfo, &ainfo->fdr, &ainfo->fdr_end,
                                        static_cast<kelv_size_type>(a.copied) * out_fdr_size);
  if (fdr_out == nullptr && a.copied > 0) return false;
  for (int32_t i = 0; i < a.ifd_count; ++i) {
    // Skips what was merged away, including repeats within this input, because ifdMax rises with
    // each copy. With ifdMax at 5, files A, B, A map to 5, 6, 5; at the third, ifdMax is 7 and 5
    // lies below it. Raising the count only after the loop would copy A twice.
    if (a.ifdmap[i] < a.output_symhdr->ifdMax) continue;
    FDR fdr = a.fdrs[i];
    const kelv_vma fdr_adr = fdr.adr;
    fdr.adr = adjusted(a.input_debug->adjust, fdr.adr) +
              static_cast<kelv_vma>(a.section_adjust[scText]);
    // The order matters: symbols are renamed while issBase still refers to the input, the string
    // size is taken after that, and procedures are read before place_tables replaces their bases.
    if (!copy_local_symbols(a, i, fdr) || !copy_lines_aux_strings(a, fdr) ||
        !copy_procedures(a, fdr, fdr_adr) || !place_tables(a, fdr))
      return false;
    a.output_swap->swap_fdr_out(a.output_kelv, &fdr, fdr_out);
    fdr_out += out_fdr_size;
    ++a.output_symhdr->ifdMax;
  }
  return true;
}

}  // namespace

bool kelv_ecoff_debug_accumulate(accumulate *ainfo, kelv *output_kelv,
                                 ecoff_debug_info *output_debug,
                                 const ecoff_debug_swap *output_swap, kelv *input_kelv,
                                 ecoff_debug_info *input_debug,
                                 const ecoff_debug_swap *input_swap, kelv_link_info *) {
  accumulation a{ainfo,      output_kelv,  &output_debug->symbolic_header, output_swap,
                 input_kelv, input_debug,  &input_debug->symbolic_header,  input_swap,
                 ainfo->relocatable};
  find_section_moves(a);
  // Each phase needs the results of the one before, and the checks run first, before any list or
  // count of the output is touched.
  return read_file_descriptors(a) && number_descriptors(a) && copy_descriptors(a);
}

// Makes one descriptor, named after the input file, from an ordinary symbol table and turns the
// symbols not marked global into its locals. The descriptor is written last because its counts
// grow along the way.
bool kelv_ecoff_debug_accumulate_other(accumulate *ainfo, kelv *output_kelv,
                                       ecoff_debug_info *output_debug,
                                       const ecoff_debug_swap *output_swap, kelv *input_kelv,
                                       kelv_link_info *) {
  HDRR *output_symhdr = &output_debug->symbolic_header;
  FDR fdr;
  std::memset(&fdr, 0, sizeof fdr);
  asection *text = kelv_get_section_by_name(input_kelv, ".text");
  if (text != nullptr && text->output_section != nullptr)
    fdr.adr = text->output_section->vma + text->output_offset;
  fdr.issBase = output_symhdr->issMax;
  fdr.cbSs = 0;
  long rss = ecoff_add_string(ainfo, output_debug, &fdr, kelv_archive_filename(input_kelv));
  if (rss == -1) return false;
  fdr.rss = static_cast<int32_t>(rss);
  fdr.isymBase = output_symhdr->isymMax;

  long symsize = kelv_get_symtab_upper_bound(input_kelv);
  if (symsize < 0) return false;
  // The bound is a size in bytes; one more keeps the request above zero for an empty table.
  auto **symbols = static_cast<asymbol **>(kelv_alloc(output_kelv, static_cast<kelv_size_type>(symsize) + 1));
  if (symbols == nullptr) return false;
  long symcount = kelv_canonicalize_symtab(input_kelv, symbols);
  if (symcount < 0) {
    kelv_release(output_kelv, symbols);
    return false;
  }
  bool ok = true;
  for (long i = 0; ok && i < symcount; ++i) {
    asymbol *sym = symbols[i];
    if ((sym->flags & KELV_SYM_GLOBAL) != 0) continue;
    SYMR internal_sym;
    std::memset(&internal_sym, 0, sizeof internal_sym);
    long iss = ecoff_add_string(ainfo, output_debug, &fdr, sym->name);
    if (iss == -1) {
      ok = false;
      break;
    }
    internal_sym.iss = static_cast<int32_t>(iss);
    asection *sec = sym->section;
    // Common and undefined symbols, and those of sections left out, have no output address and
    // keep their plain value. Others are relative to their section: 0x10 at offset 0x200 of an
    // output section at 0x400000 becomes 0x400210.
    if (kelv_is_com_section(sec) || kelv_is_und_section(sec) || sec->output_section == nullptr)
      internal_sym.value = sym->value;
    else
      internal_sym.value = sym->value + sec->output_offset + sec->output_section->vma;
    internal_sym.st = stNil;
    internal_sym.sc = scUndefined;
    internal_sym.index = kIndexNil;
    // Each symbol gets its own block. They follow one another in the list from isymBase on, so no
    // other symbols may be appended during the loop.
    kelv_byte *out = add_memory_block(ainfo, &ainfo->sym, &ainfo->sym_end,
                                      output_swap->external_sym_size);
    if (out == nullptr) {
      ok = false;
      break;
    }
    output_swap->swap_sym_out(output_kelv, &internal_sym, out);
    ++fdr.csym;
    ++output_symhdr->isymMax;
  }
  kelv_release(output_kelv, symbols);
  if (!ok) return false;
  // The names of a final link index the one shared table, as those of
  // merged inputs do.
  if (!ainfo->relocatable) {
    fdr.issBase = 0;
    fdr.cbSs = static_cast<kelv_vma>(output_symhdr->issMax);
  }

  kelv_byte *out = add_memory_block(ainfo, &ainfo->fdr, &ainfo->fdr_end,
                                    output_swap->external_fdr_size);
  if (out == nullptr) return false;
  output_swap->swap_fdr_out(output_kelv, &fdr, out);
  ++output_symhdr->ifdMax;
  return true;
}

namespace {

// Grows [*start, *end) so that it holds at least need bytes.
bool ecoff_add_bytes(char **start, char **end, kelv_size_type need) {
  // Growth is the shortfall, but at least kExternalGrowth: from 4000 bytes, a need of 4010 gives
  // 8064, and from 100 a need of 5000 gives exactly 5000. The pointers change only on success, so
  // after a failure the old buffer is still the one in use.
  kelv_size_type have = static_cast<kelv_size_type>(*end - *start);
  kelv_size_type want = have > need ? kExternalGrowth : need - have;
  if (want < kExternalGrowth) want = kExternalGrowth;
  char *grown = static_cast<char *>(kelv_realloc(*start, have + want));
  if (grown == nullptr) return false;
  *start = grown;
  *end = grown + have + want;
  return true;
}

}  // namespace

// Appends one external symbol and its name. The caller fills in esym except for asym.iss, which is
// set here. Both buffers get their room before any count changes, so a failure leaves the tables
// as they were.
bool kelv_ecoff_debug_one_external(kelv *abfd, ecoff_debug_info *debug,
                                   const ecoff_debug_swap *swap, const char *name, EXTR *esym) {
  HDRR *symhdr = &debug->symbolic_header;
  const kelv_size_type namelen = std::strlen(name);
  if (static_cast<kelv_size_type>(debug->ssext_end - debug->ssext) <
      static_cast<kelv_size_type>(symhdr->issExtMax) + namelen + 1) {
    if (!ecoff_add_bytes(&debug->ssext, &debug->ssext_end,
                         symhdr->issExtMax + namelen + 1))
      return false;
  }
  const kelv_size_type ext_size = swap->external_ext_size;
  char *ext = static_cast<char *>(debug->external_ext);
  char *ext_end = static_cast<char *>(debug->external_ext_end);
  if (static_cast<kelv_size_type>(ext_end - ext) <
      (static_cast<kelv_size_type>(symhdr->iextMax) + 1) * ext_size) {
    if (!ecoff_add_bytes(&ext, &ext_end, (symhdr->iextMax + 1) * ext_size)) return false;
    // Growing may have moved the buffer, so the local pointers have to be stored back.
    debug->external_ext = ext;
    debug->external_ext_end = ext_end;
  }
  esym->asym.iss = symhdr->issExtMax;
  swap->swap_ext_out(abfd, esym, ext + symhdr->iextMax * ext_size);
  ++symhdr->iextMax;
  std::memcpy(debug->ssext + symhdr->issExtMax, name, namelen + 1);
  // The length includes the NUL: starting from 0, "foo" lies at 0 and the next name at 4. Equal
  // names are not shared.
  symhdr->issExtMax += static_cast<int32_t>(namelen + 1);
  return true;
}

// Goes through the output's symbols and adds those for which get_extr returns true; the others are
// passed over without an error. An output without a symbol list succeeds with nothing added.
bool kelv_ecoff_debug_externals(kelv *abfd, ecoff_debug_info *debug,
                                const ecoff_debug_swap *swap, bool relocatable,
                                bool (*get_extr)(asymbol *, EXTR *),
                                void (*set_index)(asymbol *, kelv_size_type)) {
  asymbol **syms = abfd->outsymbols;
  if (syms == nullptr) return true;
  for (asymbol **p = syms; p < syms + abfd->symcount; ++p) {
    asymbol *sym = *p;
    EXTR esym;
    std::memset(&esym, 0, sizeof esym);
    if (!get_extr(sym, &esym)) continue;
    // In a final link common symbols have been given space, so their class becomes that of the
    // zero-filled section, small or ordinary.
    if (!relocatable) {
      if (esym.asym.sc == scCommon) esym.asym.sc = scBss;
      else if (esym.asym.sc == scSCommon) esym.asym.sc = scSBss;
    }
    asection *sec = sym->section;
    if (kelv_is_com_section(sec) || kelv_is_und_section(sec) || sec->output_section == nullptr) {
      // The symbol's value replaces the recorded one except for a small undefined symbol whose
      // record holds a nonzero value while the symbol itself has 0; there the recorded value is
      // kept.
      if (!(esym.asym.sc == scSUndefined && esym.asym.value != 0 && sym->value == 0))
        esym.asym.value = sym->value;
    } else {
      esym.asym.value = sym->value + sec->output_offset + sec->output_section->vma;
    }
    // iextMax is the index the next call gives this symbol, so it must be reported before that
    // call raises the count.
    if (set_index != nullptr) set_index(sym, static_cast<kelv_size_type>(debug->symbolic_header.iextMax));
    if (!kelv_ecoff_debug_one_external(abfd, debug, swap, sym->name, &esym)) return false;
  }
  return true;
}
