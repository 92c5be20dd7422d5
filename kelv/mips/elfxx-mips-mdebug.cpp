// The ".mdebug" section of MIPS ELF files: reading its ECOFF symbolic
// debug information, the swap records of the 32-bit and 64-bit forms, and
// the MIPS ELF nearest-line operation that tries DWARF 1, DWARF 2,
// ".mdebug" and then the generic ELF lookup.
//
// Every table of the symbolic header is checked against the file before
// anything is allocated for it.
#include "mips/elfxx-mips-mdebug.h"
#include "mips/elfxx-mips.h"
#include "elf/elf-line.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

constinit const ecoff_debug_swap mips_elf32_ecoff_debug_swap =
    kelv_ecoff_debug_swap<ecoff_form::sext>(_kelv_mips_elf_read_ecoff_info);
constinit const ecoff_debug_swap mips_elf64_ecoff_debug_swap =
    kelv_ecoff_debug_swap<ecoff_form::w64>(_kelv_mips_elf_read_ecoff_info);

namespace {

void free_debug_tables(ecoff_debug_info *debug) {
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables) std::free(t.data(*debug));
  std::memset(debug, 0, sizeof *debug);
}

// Reads bytes at file position pos into a new heap buffer; string tables get
// one extra NUL so that every string in them ends inside the buffer.
bool read_table(kelv *abfd, kelv_vma pos, kelv_size_type bytes, bool strings, void **out) {
  *out = _kelv_malloc_read_at(abfd, pos, bytes, strings ? 1 : 0).release();
  return *out != nullptr;
}

const ecoff_debug_swap *mips_elf_debug_swap(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  bool elf64 = bed != nullptr && bed->s != nullptr && bed->s->elfclass == ELFCLASS64;
  return elf64 ? &mips_elf64_ecoff_debug_swap : &mips_elf32_ecoff_debug_swap;
}

// Moves the heap tables of a debug record read for line lookups into the
// descriptor's pool, so that they go when the descriptor is closed.
bool move_to_pool(kelv *abfd, ecoff_debug_info *debug) {
  const HDRR &h = debug->symbolic_header;
  const ecoff_debug_swap *sw = mips_elf_debug_swap(abfd);
  bool ok = true;
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables) {
    void *table = t.data(*debug);
    if (table == nullptr) continue;
    kelv_size_type bytes = ecoff_table_bytes(t, h, sw) + (t.strings ? 1 : 0);
    void *copy = ok ? kelv_alloc(abfd, bytes) : nullptr;
    if (copy != nullptr) std::memcpy(copy, table, bytes);
    else ok = false;
    std::free(table);
    t.set_data(*debug, copy);
  }
  return ok;
}

}  // namespace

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

  // Each table is checked against the file before room is taken for it; a
  // count of 0 leaves its pointer null.
  auto fail = [debug] {
    free_debug_tables(debug);
    return false;
  };
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables) {
    int64_t count = t.count(h);
    if (count == 0) continue;
    if (count < 0) {
      kelv_set_error(kelv_error_bad_value);
      return fail();
    }
    void *table = nullptr;
    if (!_kelv_file_table_ok(abfd, h.*t.offset, static_cast<kelv_size_type>(count),
                             ecoff_record_size(t, swap)) ||
        !read_table(abfd, h.*t.offset, ecoff_table_bytes(t, h, swap), t.strings, &table))
      return fail();
    t.set_data(*debug, table);
  }
  debug->fdr = nullptr;
  debug->adjust = nullptr;
  return true;
}

bool _kelv_mips_elf_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                      kelv_vma offset, const char **filename_ptr,
                                      const char **functionname_ptr, unsigned int *line_ptr) {
  if (_kelv_dwarf1_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                     functionname_ptr, line_ptr))
    return true;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  unsigned addr_size = bed != nullptr && bed->s != nullptr && bed->s->elfclass == ELFCLASS64 ? 8 : 0;
  elf_obj_tdata *tdata = elf_tdata(abfd);
  if (_kelv_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                     functionname_ptr, line_ptr, addr_size,
                                     &tdata->dwarf2_find_line_info))
    return true;

  if (asection *msec = kelv_get_section_by_name(abfd, ".mdebug")) {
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
      if (!_kelv_mips_elf_read_ecoff_info(abfd, msec, &d)) {
        msec->flags = saved;
        return false;
      }
      fi = static_cast<mips_elf_find_line *>(kelv_zalloc(abfd, sizeof *fi));
      if (fi == nullptr) {
        free_debug_tables(&d);
        msec->flags = saved;
        return false;
      }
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
