// ECOFF relocation records turned into canonical relocations, read once
// per section. A record whose symbol index, section number or type the
// reader cannot resolve refuses the table with bad_value.
#include "ecoff/ecoff-internal.h"

#include <cstring>

namespace {

// Section numbers of non-external relocations (0 and 14: absolute).
constexpr const char *reloc_section_names[16] = {
    nullptr,  ".text", ".rdata", ".data",  ".sdata", ".sbss", ".bss",   ".init",
    ".lit8",  ".lit4", ".xdata", ".pdata", ".fini",  ".lita", nullptr, ".rconst",
};

// The largest relocation type of the MIPS table.
constexpr unsigned int MAX_RELOC_TYPE = 22;

bool ecoff_slurp_reloc_table(kelv *abfd, asection *section, asymbol **symbols) {
  const ecoff_backend_data *backend = ecoff_backend(abfd);
  if (section->relocation != nullptr || section->reloc_count == 0 ||
      (section->flags & KELV_SEC_CONSTRUCTOR) != 0)
    return true;
  if (!_kelv_ecoff_slurp_symbol_table(abfd)) return false;

  kelv_size_type external_reloc_size = backend->external_reloc_size;
  kelv_size_type count = section->reloc_count;
  kelv_size_type external_relocs_size = external_reloc_size * count;
  // The records are read before anything is sized from their count.
  kelv_heap_ptr<kelv_byte> external = _kelv_malloc_read_at(
      abfd, static_cast<kelv_vma>(section->rel_filepos), external_relocs_size);
  if (external == nullptr) return false;
  const kelv_byte *external_relocs = external.get();
  auto *internal_relocs = static_cast<arelent *>(kelv_alloc(abfd, sizeof(arelent) * count));
  if (internal_relocs == nullptr) return false;
  auto fail = [&](kelv_error_type e) {
    kelv_release(abfd, internal_relocs);
    kelv_set_error(e);
    return false;
  };

  int32_t iextMax = ecoff_data(abfd)->debug_info.symbolic_header.iextMax;
  for (kelv_size_type i = 0; i < count; ++i) {
    arelent *rptr = &internal_relocs[i];
    internal_reloc intern;
    backend->swap_reloc_in(abfd, external_relocs + i * external_reloc_size, &intern);
    if (intern.r_type > MAX_RELOC_TYPE) return fail(kelv_error_bad_value);

    if (intern.r_extern) {
      // Externals come first in the canonical table.
      if (symbols == nullptr || intern.r_symndx < 0 || intern.r_symndx >= iextMax)
        return fail(kelv_error_bad_value);
      rptr->sym_ptr_ptr = symbols + intern.r_symndx;
      rptr->addend = 0;
    } else if (intern.r_symndx == 0 || intern.r_symndx == 14) {
      rptr->sym_ptr_ptr = kelv_abs_section.symbol_ptr_ptr;
      rptr->addend = 0;
    } else {
      if (intern.r_symndx < 0 || intern.r_symndx > 15) return fail(kelv_error_bad_value);
      asection *s = kelv_get_section_by_name(abfd, reloc_section_names[intern.r_symndx]);
      if (s == nullptr) return fail(kelv_error_bad_value);
      rptr->sym_ptr_ptr = s->symbol_ptr_ptr;
      rptr->addend = -s->vma;
    }
    rptr->address = intern.r_vaddr - section->vma;
    backend->adjust_reloc_in(abfd, &intern, rptr);
  }

  section->relocation = internal_relocs;
  return true;
}

}  // namespace

long coff_get_reloc_upper_bound(kelv *abfd, asection *asect) {
  if (abfd->format != kelv_object) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  return static_cast<long>((asect->reloc_count + 1) * sizeof(arelent *));
}

long _kelv_ecoff_canonicalize_reloc(kelv *abfd, asection *section, arelent **relptr,
                                    asymbol **symbols) {
  if ((section->flags & KELV_SEC_CONSTRUCTOR) != 0) {
    // Constructor sections of a link output carry no records in a file.
    *relptr = nullptr;
    return 0;
  }
  if (!ecoff_slurp_reloc_table(abfd, section, symbols)) return -1;
  arelent *tblptr = section->relocation;
  unsigned int count;
  for (count = 0; count < section->reloc_count; ++count) *relptr++ = tblptr++;
  *relptr = nullptr;
  return section->reloc_count;
}
