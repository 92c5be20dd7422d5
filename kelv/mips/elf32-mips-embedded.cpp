// Embedded relocations of an o32 MIPS ELF input: one 12-byte entry per
// relocation of the data section, the field's offset in the output section
// (plus 1 for a 64-bit field) and the name of the output section that the
// target lies in.
#include "mips/elf32-mips-embedded.h"

#include "elf/elf-kelv.h"
#include "elf/elf-symtab.h"
#include "elflink/elf-link.h"
#include "mips/elfxx-mips-reloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool kelv_mips_elf32_create_embedded_relocs(kelv *akelv, kelv_link_info *info, asection *datasec,
                                            asection *relsec, char **errmsg) {
  KELV_ASSERT(!info->relocatable, "elf32-mips");
  *errmsg = nullptr;
  if (datasec->reloc_count == 0) return true;

  elf_obj_tdata *t = elf_tdata(akelv);
  Elf_Internal_Shdr *symtab_hdr = &t->symtab_hdr;
  const auto [symcount, locsymcount, extsymoff] = elf_split_symbols(akelv);

  Elf_Internal_Sym *isymbuf = nullptr;
  bool own_syms = false;
  if (locsymcount != 0) {
    isymbuf = reinterpret_cast<Elf_Internal_Sym *>(symtab_hdr->contents);
    if (isymbuf == nullptr) {
      isymbuf = kelv_elf_get_elf_syms(akelv, symtab_hdr, locsymcount, 0, nullptr, nullptr, nullptr);
      if (isymbuf == nullptr) return false;
      own_syms = true;
    }
  }
  Elf_Internal_Rela *relocs =
      _kelv_elf_link_read_relocs(akelv, datasec, nullptr, nullptr, info->keep_memory);
  auto done = [&](bool ok) {
    if (relocs != nullptr && elf_section_data(datasec)->relocs != relocs) std::free(relocs);
    if (own_syms) std::free(isymbuf);
    return ok;
  };
  if (relocs == nullptr) return done(false);

  const elf_size_info *s = get_elf_backend_data(akelv)->s;
  const kelv_size_type count = kelv_size_type{datasec->reloc_count} * s->int_rels_per_ext_rel;
  auto *table = static_cast<kelv_byte *>(kelv_alloc(akelv, 12 * count));
  if (table == nullptr) return done(false);
  relsec->contents = table;

  for (kelv_size_type i = 0; i < count; ++i) {
    const Elf_Internal_Rela &rel = relocs[i];
    unsigned int type = elf_r_type(s, rel.r_info);
    if (type != R_MIPS_32 && type != R_MIPS_64) {
      *errmsg = const_cast<char *>(kelv_msg("unsupported reloc type"));
      kelv_set_error(kelv_error_bad_value);
      return done(false);
    }
    kelv_vma r_symndx = elf_r_sym(s, rel.r_info);
    asection *targetsec = nullptr;
    if (r_symndx < locsymcount) {
      targetsec = kelv_section_from_elf_index(akelv, isymbuf[r_symndx].st_shndx);
    } else {
      // Global symbols only have hash entries; an index past them is
      // malformed input.
      kelv_vma indx = r_symndx - extsymoff;
      if (t->sym_hashes == nullptr || r_symndx >= symcount) {
        kelv_set_error(kelv_error_bad_value);
        return done(false);
      }
      auto *h = static_cast<elf_link_hash_entry *>(t->sym_hashes[indx]);
      KELV_ASSERT(h != nullptr, "elf32-mips");
      if (h != nullptr) {
        h = elf_link_follow(h);
        if (h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak)
          targetsec = h->root.u.def.section;
      }
    }
    kelv_byte *p = table + 12 * i;
    kelv_vma addr = rel.r_offset + datasec->output_offset + (type == R_MIPS_64 ? 1 : 0);
    akelv->xvec->kelv_putx32(addr, p);
    std::memset(p + 4, 0, 8);
    // The name is cut to 8 bytes without a terminator when longer.
    if (targetsec != nullptr && targetsec->output_section != nullptr) {
      const char *name = targetsec->output_section->name;
      std::memcpy(p + 4, name, strnlen(name, 8));
    }
  }
  return done(true);
}
