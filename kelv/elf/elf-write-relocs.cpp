// Output relocation sections from the canonical relocations of a section,
// one body for both classes, and the fitting of a relocation that came from
// another target vector.
#include "elf/elf-kelv.h"

namespace {

// Turns a section's canonical relocations into the bytes of its ELF relocation table. Both class
// entry points run one body, which sizes the table from a header prepared earlier, resolves the
// symbol index of a relocation, packs it with the type and swaps the record out. Resolving the
// index also checks the relocation: one whose symbol belongs to another target vector gets a howto
// of the output vector, or the write fails. Once the caller's failure flag is set, further calls
// do nothing.
void write_relocs(kelv *abfd, asection *sec, kelv_boolean *failedp, bool elf64) {
  const elf_size_info *s = get_elf_backend_data(abfd)->s;
  if (*failedp) return;
  if ((sec->flags & KELV_SEC_RELOC) == 0 || sec->reloc_count == 0) return;

  Elf_Internal_Shdr *rela_hdr = &elf_section_data(sec)->rel_hdr;
  // sh_entsize must be set beforehand, as _kelv_elf_init_reloc_shdr does; it is also the step of
  // dst. Three relocations of 24 bytes take 72.
  rela_hdr->sh_size = rela_hdr->sh_entsize * sec->reloc_count;
  rela_hdr->contents = static_cast<kelv_byte *>(kelv_alloc(abfd, rela_hdr->sh_size));
  if (rela_hdr->contents == nullptr) {
    *failedp = true;
    return;
  }

  void (*swap_out)(kelv *, const Elf_Internal_Rela *, unsigned char *);
  if (rela_hdr->sh_type == SHT_RELA)
    swap_out = s->swap_reloca_out;
  else if (rela_hdr->sh_type == SHT_REL)
    swap_out = s->swap_reloc_out;
  else
    _kelv_abort("elfcode", 906, elf64 ? "kelv_elf64_write_relocs" : "kelv_elf32_write_relocs");

  // r_offset is an address in executables and shared objects, a section offset in relocatable
  // files: 0x10 in a section at 0x401000 becomes 0x401010 in the first case.
  kelv_vma addr_offset = (abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) != 0 ? sec->vma : 0;
  elf_reloc_symbol_cache cache;
  kelv_byte *dst = rela_hdr->contents;
  for (unsigned int idx = 0; idx < sec->reloc_count; idx++, dst += rela_hdr->sh_entsize) {
    arelent *ptr = sec->orelocation[idx];
    // Must come before the howto and addend are read, because fitting a foreign relocation
    // replaces the one and may adjust the other; it also refuses a null howto.
    int n = _kelv_elf_reloc_symbol_index(abfd, ptr, &cache);
    if (n < 0) {
      *failedp = true;
      return;
    }
    Elf_Internal_Rela rel;
    rel.r_offset = ptr->address + addr_offset;
    kelv_vma type = ptr->howto->type;
    // Symbol 5 with type 2 gives 0x500000002 in ELF64 and 0x502 in ELF32.
    rel.r_info = elf64 ? (static_cast<kelv_vma>(n) << 32) + (type & 0xffffffffu)
                       : (static_cast<kelv_vma>(n) << 8) + (type & 0xff);
    rel.r_addend = ptr->addend;
    swap_out(abfd, &rel, dst);
  }
}

// The howto of this vector for a relocation of the given size, or none.
reloc_howto_type *refit(kelv *abfd, const reloc_howto_type *old) {
  // Matches on pc-relativeness and bit size alone; a size without a row gives null, which
  // _kelv_elf_validate_reloc turns into an error.
  kelv_reloc_code_real_type code = _dummy_first_kelv_reloc_code_real;
  if (old->pc_relative) {
    switch (old->bitsize) {
      case 8: code = KELV_RELOC_8_PCREL; break;
      case 12: code = KELV_RELOC_12_PCREL; break;
      case 16: code = KELV_RELOC_16_PCREL; break;
      case 24: code = KELV_RELOC_24_PCREL; break;
      case 32: code = KELV_RELOC_32_PCREL; break;
      case 64: code = KELV_RELOC_64_PCREL; break;
      default: return nullptr;
    }
  } else {
    switch (old->bitsize) {
      case 8: code = KELV_RELOC_8; break;
      case 14: code = KELV_RELOC_14; break;
      case 16: code = KELV_RELOC_16; break;
      case 26: code = KELV_RELOC_26; break;
      case 32: code = KELV_RELOC_32; break;
      case 64: code = KELV_RELOC_64; break;
      default: return nullptr;
    }
  }
  return kelv_reloc_type_lookup(abfd, code);
}

}  // namespace

void kelv_elf32_write_relocs(kelv *abfd, asection *sec, void *data) {
  write_relocs(abfd, sec, static_cast<kelv_boolean *>(data), false);
}

void kelv_elf64_write_relocs(kelv *abfd, asection *sec, void *data) {
  write_relocs(abfd, sec, static_cast<kelv_boolean *>(data), true);
}

kelv_boolean _kelv_elf_validate_reloc(kelv *abfd, arelent *areloc) {
  asymbol *sym = *areloc->sym_ptr_ptr;
  // The symbol's owner stands for the origin of the relocation; an ownerless symbol or one of the
  // same vector needs no fitting.
  if (sym->the_kelv == nullptr || sym->the_kelv->xvec == abfd->xvec) return true;
  reloc_howto_type *old = areloc->howto;
  // A relocation of another format (ECOFF's REFHI, GPREL, ...) keeps its
  // meaning in its howto's function, not in its size: fitted by its size it
  // would become another relocation (REFHI a plain 16-bit field).
  if (sym->the_kelv->xvec->flavour != abfd->xvec->flavour) {
    _kelv_error_handler(kelv_msg("%s: relocation type %s at 0x%llx has no ELF form"),
                        kelv_archive_filename(sym->the_kelv),
                        old != nullptr && old->name != nullptr ? old->name : "",
                        static_cast<unsigned long long>(areloc->address));
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  reloc_howto_type *howto = old != nullptr ? refit(abfd, old) : nullptr;
  if (howto == nullptr) {
    _kelv_error_handler(kelv_msg("%s: unsupported relocation type %s"),
                        kelv_archive_filename(abfd),
                        old != nullptr && old->name != nullptr ? old->name : "");
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  // When the two howtos disagree on pcrel_offset, the relocation's own address is added to the
  // addend or taken away. With address 0x20 and addend -4 the result is 0x1c or -0x24.
  if (old->pc_relative && howto->pcrel_offset != old->pcrel_offset) {
    if (howto->pcrel_offset)
      areloc->addend += areloc->address;
    else
      areloc->addend -= areloc->address;
  }
  areloc->howto = howto;
  return true;
}

int _kelv_elf_reloc_symbol_index(kelv *abfd, arelent *ptr, elf_reloc_symbol_cache *cache) {
  asymbol *sym = *ptr->sym_ptr_ptr;
  int n;
  // A run of relocations against one symbol costs a single symbol lookup.
  if (sym == cache->last_sym) {
    n = cache->last_sym_idx;
  } else if (kelv_is_abs_section(sym->section) && sym->value == 0) {
    // An absolute symbol of value 0 needs no table entry and uses the null symbol.
    n = 0;
  } else {
    cache->last_sym = sym;
    n = _kelv_elf_symbol_from_kelv_symbol(abfd, &sym);
    if (n < 0) return -1;
    cache->last_sym_idx = n;
  }
  // Done on cache hits too, because the check concerns this relocation's howto and not just the
  // symbol.
  if (sym->the_kelv != nullptr && sym->the_kelv->xvec != abfd->xvec &&
      !_kelv_elf_validate_reloc(abfd, ptr))
    return -1;
  if (ptr->howto == nullptr) {
    kelv_set_error(kelv_error_bad_value);
    return -1;
  }
  return n;
}
