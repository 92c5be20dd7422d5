// ELF REL and RELA tables into canonical relocations: the static tables of
// a section, the dynamic tables, their upper bounds and canonicalize slots.
#include <cstdlib>
#include <cstring>

#include "elf/elf-symtab.h"
#include "kelv-syms.h"

// Ownership of the buffer passes to the caller, who must release it with std::free. Null means the
// read failed.
unsigned char *_kelv_elf_read_reloc_table(kelv *abfd, const Elf_Internal_Shdr *hdr) {
  return _kelv_malloc_read_at(abfd, hdr->sh_offset, hdr->sh_size).release();
}

bool _kelv_elf_reloc_table_count(const Elf_Internal_Shdr *hdr, unsigned int relsize,
                                 unsigned int relasize, kelv_size_type *count) {
  // An entry size of 0 is refused before it can be a divisor. Both record sizes are accepted
  // without looking at the section type, and a trailing partial record is not counted: 20 bytes of
  // 8-byte records give 2.
  if (hdr->sh_entsize == 0 || (hdr->sh_entsize != relsize && hdr->sh_entsize != relasize)) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  *count = hdr->sh_size / hdr->sh_entsize;
  return true;
}

asymbol **_kelv_elf_reloc_symbol(kelv *abfd, asection *asect, asymbol **symbols, kelv_vma idx,
                                 kelv_size_type symcount, kelv_size_type i) {
  // Index 0 is ELF's null symbol: the relocation names no symbol, and the absolute section's
  // symbol takes its place.
  if (idx == 0) return kelv_abs_section.symbol_ptr_ptr;
  // The canonical array leaves out the null symbol, so ELF index n sits at symbols[n - 1] and
  // symcount is itself a valid index. With 5 symbols, index 5 gives symbols[4], while 6 is
  // reported and falls back to the absolute section's symbol.
  if (idx > symcount || symbols == nullptr) {
    (*_kelv_error_handler)(kelv_msg("%s(%s): relocation %d has invalid symbol index %ld"),
                           abfd->filename, asect->name, static_cast<int>(i),
                           static_cast<long>(idx));
    return kelv_abs_section.symbol_ptr_ptr;
  }
  asymbol **ps = symbols + idx - 1;
  asymbol *s = *ps;
  // A section symbol read from the file is replaced by the section's own symbol, so that
  // relocations against one section share one symbol pointer however many symbols name it.
  if (s != nullptr && (s->flags & KELV_SYM_SECTION_SYM) != 0 && s->section != nullptr &&
      s->section->symbol_ptr_ptr != nullptr)
    return s->section->symbol_ptr_ptr;
  return ps;
}

void _kelv_elf_refuse_reloc_type(kelv *abfd, arelent *relent, unsigned int r_type, kelv_vma r_offset) {
  _kelv_error_handler(kelv_msg("%s: unknown relocation type %u at offset 0x%lx"),
                      kelv_archive_filename(abfd), r_type, static_cast<unsigned long>(r_offset));
  // A null howto is the sign of refusal that elf_slurp_reloc_table_from_section tests after the
  // hook returns.
  relent->howto = nullptr;
}

namespace {

bool elf_slurp_reloc_table_from_section(kelv *abfd, asection *asect, Elf_Internal_Shdr *rel_hdr,
                                        kelv_size_type reloc_count, arelent *relents,
                                        asymbol **symbols, bool dynamic) {
  const elf_backend_data *ebd = get_elf_backend_data(abfd);
  const elf_size_info *s = ebd->s;
  unsigned char *allocated = _kelv_elf_read_reloc_table(abfd, rel_hdr);
  if (allocated == nullptr) return false;
  kelv_size_type entsize = rel_hdr->sh_entsize;
  if (entsize != s->sizeof_rel && entsize != s->sizeof_rela) kelv_assert("elfcode", 1309);
  // Dynamic relocations index the dynamic symbol table, so the bound on their symbol index has to
  // come from that table's count.
  kelv_size_type symcount = dynamic ? abfd->dynsymcount : abfd->symcount;

  arelent *relent = relents;
  for (kelv_size_type i = 0; i < reloc_count; i++, relent++) {
    Elf_Internal_Rela rela;
    const unsigned char *native = allocated + i * entsize;
    if (entsize == s->sizeof_rela)
      s->swap_reloca_in(abfd, native, &rela);
    else
      s->swap_reloc_in(abfd, native, &rela);
    relent->address = rela.r_offset;
    // In an executable or shared object r_offset is a virtual address, while a static relocation
    // is kept relative to its section: 0x401010 in a section at 0x401000 becomes 0x10. Dynamic
    // relocations keep the full address, since asect is then the table and not the section being
    // relocated.
    if ((abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) != 0 && !dynamic)
      relent->address -= asect->vma;
    relent->sym_ptr_ptr =
        _kelv_elf_reloc_symbol(abfd, asect, symbols, elf_r_sym(s, rela.r_info), symcount, i);
    relent->addend = rela.r_addend;
    // Cleared before the hook runs, so that a hook that sets nothing counts as a refusal below.
    relent->howto = nullptr;
    // The hook matching the record format is preferred: RELA records go to elf_info_to_howto,
    // others to elf_info_to_howto_rel. A back end that supplies just one of the two has it used
    // for both formats.
    if (entsize == s->sizeof_rela && ebd->elf_info_to_howto != nullptr)
      ebd->elf_info_to_howto(abfd, relent, &rela);
    else if (ebd->elf_info_to_howto_rel != nullptr)
      ebd->elf_info_to_howto_rel(abfd, relent, &rela);
    else if (ebd->elf_info_to_howto != nullptr)
      ebd->elf_info_to_howto(abfd, relent, &rela);
    // A type the back end refused (it said why) has no canonical form.
    if (relent->howto == nullptr &&
        (ebd->elf_info_to_howto != nullptr || ebd->elf_info_to_howto_rel != nullptr)) {
      std::free(allocated);
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
  }
  std::free(allocated);
  return true;
}

bool elf_slurp_reloc_table(kelv *abfd, asection *asect, asymbol **symbols, bool dynamic) {
  // The table is read once. A later call returns the relocations already attached, and its symbols
  // argument then has no effect.
  if (asect->relocation != nullptr) return true;
  const elf_size_info *s = get_elf_backend_data(abfd)->s;
  kelv_elf_section_data *d = elf_section_data(asect);
  Elf_Internal_Shdr *rel_hdr, *rel_hdr2;
  kelv_size_type n1 = 0, n2 = 0;
  if (!dynamic) {
    if ((asect->flags & KELV_SEC_RELOC) == 0 || asect->reloc_count == 0) return true;
    // A static table's headers were attached to the section it relocates by
    // reloc_section_from_shdr. In the dynamic case below, the section is itself the table, so its
    // own header is used.
    rel_hdr = &d->rel_hdr;
    rel_hdr2 = d->rel_hdr2;
    if (!_kelv_elf_reloc_table_count(rel_hdr, s->sizeof_rel, s->sizeof_rela, &n1)) return false;
    if (rel_hdr2 != nullptr &&
        !_kelv_elf_reloc_table_count(rel_hdr2, s->sizeof_rel, s->sizeof_rela, &n2))
      return false;
    if (asect->reloc_count != n1 + n2) {
      kelv_assert("elfcode", 1412);
      // The pointer arrays are sized by the section's count; a table that
      // does not match it cannot be handed out.
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    if (!(asect->rel_filepos == rel_hdr->sh_offset ||
          (rel_hdr2 != nullptr && asect->rel_filepos == rel_hdr2->sh_offset)))
      kelv_assert("elfcode", 1413);
  } else {
    if (asect->_raw_size == 0) return true;
    rel_hdr = &d->this_hdr;
    rel_hdr2 = nullptr;
    if (!_kelv_elf_reloc_table_count(rel_hdr, s->sizeof_rel, s->sizeof_rela, &n1)) return false;
  }
  // The extra byte keeps the request above zero when there are no records. The array belongs to
  // the descriptor and is not freed here on failure.
  arelent *relents = static_cast<arelent *>(kelv_zalloc(abfd, (n1 + n2) * sizeof(arelent) + 1));
  if (relents == nullptr) return false;
  if (!elf_slurp_reloc_table_from_section(abfd, asect, rel_hdr, n1, relents, symbols, dynamic))
    return false;
  // The second table follows the first in the same array: with n1 = 3 and n2 = 2 it fills
  // relents[3] and relents[4].
  if (rel_hdr2 != nullptr &&
      !elf_slurp_reloc_table_from_section(abfd, asect, rel_hdr2, n2, relents + n1, symbols,
                                          dynamic))
    return false;
  // Attached only after both tables have been read, so a failure leaves the section without
  // relocations and a later call starts over.
  asect->relocation = relents;
  return true;
}

bool is_dynamic_reloc_section(kelv *abfd, asection *s) {
  // A section without ELF data has no header to examine, so this test must come before
  // elf_section_data is used.
  if (s->used_by_kelv == nullptr) return false;
  const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
  return h.sh_link == elf_tdata(abfd)->dynsymtab_section &&
         (h.sh_type == SHT_REL || h.sh_type == SHT_RELA);
}

}  // namespace

// The 32-bit and 64-bit entries share one worker, which takes its record sizes and swap functions
// from the back end's size information.
kelv_boolean kelv_elf32_slurp_reloc_table(kelv *abfd, asection *asect, asymbol **symbols,
                                          kelv_boolean dynamic) {
  return elf_slurp_reloc_table(abfd, asect, symbols, dynamic);
}
kelv_boolean kelv_elf64_slurp_reloc_table(kelv *abfd, asection *asect, asymbol **symbols,
                                          kelv_boolean dynamic) {
  return elf_slurp_reloc_table(abfd, asect, symbols, dynamic);
}

// Whether the REL/RELA tables counted in a section's reloc_count lie inside
// the file: the count comes from the headers' sizes, and room for that many
// pointers is allocated on its word.
kelv_boolean _kelv_elf_reloc_tables_in_file(kelv *abfd, asection *asect) {
  if (asect->reloc_count == 0 || asect->used_by_kelv == nullptr) return true;
  const kelv_elf_section_data *esd = elf_section_data(asect);
  if (!_kelv_file_range_ok(abfd, esd->rel_hdr.sh_offset, esd->rel_hdr.sh_size)) return false;
  return esd->rel_hdr2 == nullptr ||
         _kelv_file_range_ok(abfd, esd->rel_hdr2->sh_offset, esd->rel_hdr2->sh_size);
}

// A relocatable object's relocation table that the reader could not attach
// to the section it relocates (bad entry size or size, symbol table link or
// target)
// stays a plain section; a link or a copy that took it so would drop its
// relocations. True when section O is one; what is wrong with it is
// reported, naming file and table.
kelv_boolean _kelv_elf_unattached_reloc_table(kelv *abfd, asection *o) {
  // Only relocatable input is held to this rule. In linked files, relocation tables for the
  // dynamic loader are ordinary sections, and sections made by the linker did not come from the
  // file.
  if (elf_elfheader(abfd)->e_type != ET_REL || (o->flags & KELV_SEC_LINKER_CREATED) != 0 ||
      o->used_by_kelv == nullptr)
    return false;
  const Elf_Internal_Shdr &h = elf_section_data(o)->this_hdr;
  if (h.sh_type != SHT_REL && h.sh_type != SHT_RELA) return false;
  const elf_size_info *size = get_elf_backend_data(abfd)->s;
  const char *file = kelv_archive_filename(abfd);
  kelv_size_type entsize = h.sh_type == SHT_REL ? size->sizeof_rel : size->sizeof_rela;
  // The causes are tested in turn and one is reported. The last branch is reached by elimination:
  // entry size, size and symbol table link are all good, which leaves the target in sh_info.
  if (h.sh_entsize != entsize)
    _kelv_error_handler(kelv_msg("%s: relocation section %s: bad entry size %#lx"), file, o->name,
                        static_cast<unsigned long>(h.sh_entsize));
  else if (h.sh_size % entsize != 0)
    _kelv_error_handler(kelv_msg("%s: relocation section %s: size %#lx is not whole records"),
                        file, o->name, static_cast<unsigned long>(h.sh_size));
  else if (h.sh_link == 0 || h.sh_link != elf_tdata(abfd)->symtab_section)
    _kelv_error_handler(kelv_msg("%s: relocation section %s: bad symbol table link %lu"), file,
                        o->name, static_cast<unsigned long>(h.sh_link));
  else
    _kelv_error_handler(kelv_msg("%s: relocation section %s: bad target section %lu"), file,
                        o->name, static_cast<unsigned long>(h.sh_info));
  kelv_set_error(kelv_error_wrong_format);
  return true;
}

kelv_boolean _kelv_elf_relocation_tables_attached(kelv *abfd) {
  // The walk stops at the first unattached table, so one table is reported per call and the error
  // set for it stands.
  for (asection *o = abfd->sections; o != nullptr; o = o->next)
    if (_kelv_elf_unattached_reloc_table(abfd, o)) return false;
  return true;
}

long _kelv_elf_get_reloc_upper_bound(kelv *abfd, asection *asect) {
  if (!_kelv_elf_reloc_tables_in_file(abfd, asect)) return -1;
  // One slot more than the count, for the closing null: 3 relocations need 4 pointers. The count
  // is widened first so that adding 1 cannot wrap a 32-bit value.
  return static_cast<long>((static_cast<kelv_size_type>(asect->reloc_count) + 1) *
                           sizeof(arelent *));
}

long _kelv_elf_canonicalize_reloc(kelv *abfd, asection *section, arelent **relptr,
                                  asymbol **symbols) {
  if (!get_elf_backend_data(abfd)->s->slurp_reloc_table(abfd, section, symbols, false)) return -1;
  arelent *tblptr = section->relocation;
  // The caller gets pointers into the section's own array, not copies, so changes made through
  // them are seen by later users of the section. relptr must have room for reloc_count + 1
  // entries.
  for (unsigned int i = 0; i < section->reloc_count; i++) *relptr++ = tblptr++;
  *relptr = nullptr;
  return section->reloc_count;
}

long _kelv_elf_get_dynamic_reloc_upper_bound(kelv *abfd) {
  if (elf_tdata(abfd)->dynsymtab_section == 0) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  // Starts with the room for one closing null, which all the tables share.
  kelv_size_type ret = sizeof(arelent *);
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (!is_dynamic_reloc_section(abfd, s)) continue;
    const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
    // _kelv_elf_canonicalize_dynamic_reloc skips the same sections and counts with the same
    // division. The two must stay in step, or storage sized by this bound could be too small.
    if (h.sh_entsize == 0 || s->_raw_size == 0) continue;
    // The count comes from the header's size; a table that does not lie in
    // the file would have room allocated for records that are not there.
    if (!_kelv_file_range_ok(abfd, h.sh_offset, h.sh_size)) return -1;
    ret += h.sh_size / h.sh_entsize * sizeof(arelent *);
  }
  return static_cast<long>(ret);
}

long _kelv_elf_canonicalize_dynamic_reloc(kelv *abfd, arelent **storage, asymbol **syms) {
  if (elf_tdata(abfd)->dynsymtab_section == 0) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  auto slurp = get_elf_backend_data(abfd)->s->slurp_reloc_table;
  long ret = 0;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (!is_dynamic_reloc_section(abfd, s)) continue;
    const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
    if (h.sh_entsize == 0 || s->_raw_size == 0) continue;
    // The flag true makes the reader use the section's own header and the dynamic symbol count. A
    // failure here leaves storage partly filled and without its closing null.
    if (!slurp(abfd, s, syms, true)) return -1;
    // This is the quotient by which the reader sized the array, so p stays within it.
    kelv_size_type count = h.sh_size / h.sh_entsize;
    arelent *p = s->relocation;
    for (kelv_size_type i = 0; i < count; i++) *storage++ = p++;
    ret += static_cast<long>(count);
  }
  *storage = nullptr;
  return ret;
}

// The generic ELF howto hook: a relocatable link moves a relocation against
// a non-section symbol whose addend lives in the record; everything else
// goes on to the generic engine.
kelv_reloc_status_type kelv_elf_generic_reloc(kelv *, arelent *reloc_entry, asymbol *symbol,
                                              void *, asection *input_section, kelv *output_kelv,
                                              char **) {
  // For a relocatable link only the place of the record changes: address 0x10 in an input section
  // placed at output offset 0x200 becomes 0x210. A nonzero addend kept in the section contents has
  // to be worked on by the generic engine, so that case is passed on.
  if (output_kelv != nullptr && (symbol->flags & KELV_SYM_SECTION_SYM) == 0 &&
      (!reloc_entry->howto->partial_inplace || reloc_entry->addend == 0)) {
    reloc_entry->address += input_section->output_offset;
    return kelv_reloc_ok;
  }
  return kelv_reloc_continue;
}

kelv_reloc_status_type _kelv_elf_rel_vtable_reloc_fn(kelv *, arelent *, asymbol *, void *,
                                                     asection *, kelv *, char **) {
  // Reports the relocation as done without touching the section contents or the entry.
  return kelv_reloc_ok;
}
