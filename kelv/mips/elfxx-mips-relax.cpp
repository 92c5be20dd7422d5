// JALR relaxation of n32 and 64-bit links: a register jump marked by
// R_MIPS_JALR becomes a PC-relative branch when its target binds in the
// output and lies within reach of a 16-bit word offset.
#include "mips/elfxx-mips-link.h"
#include "mips/elfxx-mips-reloc.h"
#include "core/libkelv.h"

#include <cstdlib>
#include <cstring>

namespace {

// The mask drops bits 21 to 25, the register holding the target, so a jump through any register
// matches. JALR_RA fixes the link register as 31; a jalr that links through another register
// matches neither pattern and stays as it is.
constexpr uint32_t JALR_MASK = 0xfc1fffff, JALR_RA = 0x0000f809, JR = 0x00000008;
// Both have a zero low half, ready for the offset. BAL writes the return address to register 31,
// just as the matched jalr does, so callers still return correctly.
constexpr uint32_t BAL = 0x04110000, B = 0x10000000;

// The target of a global symbol that binds in this output, or false.
bool global_value(kelv_link_info *info, elf_link_hash_entry *h, kelv_vma *value) {
  // Indirect and warning entries only point at another entry, so the chain is walked to the one
  // that carries the definition.
  while (h != nullptr && (h->root.type == kelv_link_hash_indirect ||
                          h->root.type == kelv_link_hash_warning))
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  if (h == nullptr ||
      (h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak))
    return false;
  asection *s = h->root.u.def.section;
  if (s == nullptr) return false;
  // In a shared link without symbolic binding, another module may override the symbol at run time,
  // so a fixed branch is allowed only when the symbol was made local.
  if (info->shared && !info->symbolic && (h->elf_link_hash_flags & ELF_LINK_MADE_LOCAL) == 0)
    return false;
  *value = h->root.u.def.value;
  // A value of 0x10 in a section placed 0x200 into an output section at 0x10000 gives 0x10210.
  if (s->output_section != nullptr) *value += s->output_offset + s->output_section->vma;
  return true;
}

}  // namespace

// Returns false only on failure; a jump that cannot be converted is simply skipped. A branch takes
// the same four bytes as the jump it replaces, so no address moves and no further pass is
// requested.
bool _kelv_mips_relax_section(kelv *abfd, asection *sec, kelv_link_info *info, bool *again) {
  *again = false;
  if (info->relocatable || sec->reloc_count == 0 || sec->output_section == nullptr) return true;
  Elf_Internal_Rela *relocs =
      _kelv_elf_link_read_relocs(abfd, sec, nullptr, nullptr, info->keep_memory);
  if (relocs == nullptr) return true;
  elf_obj_tdata *t = elf_tdata(abfd);
  Elf_Internal_Shdr *symtab_hdr = &t->symtab_hdr;
  // With bad_symtab each index is looked up in sym_hashes, and an empty slot there makes
  // global_value refuse the jump.
  const unsigned long extsymoff = t->bad_symtab ? 0 : symtab_hdr->sh_info;
  const unsigned long symcount =
      symtab_hdr->sh_entsize != 0 ? symtab_hdr->sh_size / symtab_hdr->sh_entsize : 0;
  const kelv_vma start = sec->output_section->vma + sec->output_offset;
  kelv_byte *cached = elf_section_data(sec)->this_hdr.contents;
  kelv_byte *contents = cached;
  Elf_Internal_Sym *isyms = nullptr;
  bool changed = false, ok = true;

  // One external record can expand to several internal ones, so reloc_count alone would stop the
  // loop too early.
  const kelv_size_type n = sec->reloc_count * get_elf_backend_data(abfd)->s->int_rels_per_ext_rel;
  for (kelv_size_type i = 0; i < n && ok; ++i) {
    const Elf_Internal_Rela *rel = &relocs[i];
    if (mips_elf_r_type(rel->r_info) != R_MIPS_JALR) continue;
    const unsigned long r_symndx = mips_elf_r_symndx(abfd, rel->r_info);
    kelv_vma value = 0;
    if (r_symndx >= extsymoff) {
      if (r_symndx >= symcount || t->sym_hashes == nullptr) continue;
      auto *h = static_cast<elf_link_hash_entry *>(t->sym_hashes[r_symndx - extsymoff]);
      if (!global_value(info, h, &value)) continue;
    } else {
      // Local symbols are read once, when the first candidate needs them.
      if (isyms == nullptr) {
        isyms = kelv_elf_get_elf_syms(abfd, symtab_hdr, symtab_hdr->sh_info, 0, nullptr, nullptr,
                                      nullptr);
        if (isyms == nullptr) {
          ok = false;
          break;
        }
      }
      const Elf_Internal_Sym &sym = isyms[r_symndx];
      if (sym.st_shndx == 0) continue;  // SHN_UNDEF
      asection *s = sym.st_shndx == 0xfff1   ? &kelv_abs_section
                    : sym.st_shndx == 0xfff2 ? &kelv_com_section
                                             : kelv_section_from_elf_index(abfd, sym.st_shndx);
      if (s == nullptr) continue;
      value = sym.st_value + s->output_offset +
              (s->output_section != nullptr ? s->output_section->vma : 0);
    }
    // The branch offset counts words from the delay slot.
    const kelv_vma diff = value + rel->r_addend - (start + rel->r_offset) - 4;
    // A jump at 0x1000 to 0x1100 gives 0xfc bytes, which is 0x3f words. A distance that is not a
    // multiple of four cannot be encoded.
    if ((diff & 3) != 0) continue;
    const int64_t off = static_cast<int64_t>(diff) >> 2;
    if (off < -0x8000 || off >= 0x8000) continue;
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (rel->r_offset > sec->_raw_size || sec->_raw_size - rel->r_offset < 4) continue;
    if (contents == nullptr) {
      contents = static_cast<kelv_byte *>(std::malloc(sec->_raw_size));
      if (contents == nullptr) {
        kelv_set_error(kelv_error_no_memory);
        ok = false;
        break;
      }
      if (!kelv_get_section_contents(abfd, sec, contents, 0, sec->_raw_size)) {
        ok = false;
        break;
      }
    }
    kelv_byte *p = contents + rel->r_offset;
    const uint32_t insn = static_cast<uint32_t>(abfd->xvec->kelv_getx32(p));
    uint32_t repl;
    // Masking keeps the sign bits of a backward offset out of the opcode: -1 becomes 0xffff. With
    // 0x3f the result is 0x0411003f.
    if ((insn & JALR_MASK) == JALR_RA) repl = BAL | (static_cast<uint32_t>(off) & 0xffff);
    else if ((insn & JALR_MASK) == JR) repl = B | (static_cast<uint32_t>(off) & 0xffff);
    else continue;
    abfd->xvec->kelv_putx32(repl, p);
    changed = true;
  }

  std::free(isyms);
  // The relocations are freed only when the section data does not hold the same array.
  if (elf_section_data(sec)->relocs != relocs) std::free(relocs);
  // Contents kept for the final link become the section's cached contents,
  // which belong to its descriptor: they go into its pool and are freed
  // with it.
  if (contents != nullptr && contents != cached) {
    if (ok && (changed || info->keep_memory)) {
      auto *kept = static_cast<kelv_byte *>(kelv_alloc(abfd, sec->_raw_size));
      if (kept == nullptr) ok = false;
      else {
        std::memcpy(kept, contents, sec->_raw_size);
        elf_section_data(sec)->this_hdr.contents = kept;
      }
    }
    std::free(contents);
  }
  return ok;
}
