// Discarded sections: the test that tells whether a relocation of a section
// being edited refers to removed code, and the pass that edits .stab,
// .eh_frame and the back end's own sections of every input.
#include <cstdlib>

#include "elflink/elf-link.h"
#include "link/sections-link.h"

// Finds references to removed code so that the debug and unwind data describing it can be dropped.
// kelv_elf_discard_info walks the ELF inputs, fills a cookie with the symbol tables of each input
// it edits, and points it at the relocations of the section in hand. The section editors receive
// _kelv_elf_reloc_symbol_deleted_p as a callback, which takes an offset and answers from that
// cookie. The cookie also holds a cursor that moves forward between calls, so offsets must be
// asked in ascending order unless the symbol table is bad.
kelv_boolean elf_section_ignore_discarded_relocs(asection *sec) {
  if (sec->sec_info_type == ELF_INFO_TYPE_STABS || sec->sec_info_type == ELF_INFO_TYPE_EH_FRAME)
    return true;
  const elf_backend_data *bed = sec->owner != nullptr ? get_elf_backend_data(sec->owner) : nullptr;
  if (bed != nullptr && bed->elf_backend_ignore_discarded_relocs != nullptr)
    return bed->elf_backend_ignore_discarded_relocs(sec);
  return false;
}

kelv_boolean _kelv_elf_reloc_symbol_deleted_p(kelv_vma offset, void *cookie_arg) {
  auto *rcookie = static_cast<elf_reloc_cookie *>(cookie_arg);
  // With a bad symbol table the scan starts over on each call; otherwise it goes on from where the
  // last call stopped.
  if (rcookie->bad_symtab) rcookie->rel = rcookie->rels;
  const elf_backend_data *bed = get_elf_backend_data(rcookie->akelv);
  const bool elf64 = bed->s->arch_size == 64;
  for (; rcookie->rel < rcookie->relend; ++rcookie->rel) {
    if (rcookie->rel->r_offset != offset) {
      // Relocations are taken as sorted by offset, so one beyond the target ends the search and
      // stays under the cursor. With relocations at 0, 8 and 24, asking for 16 stops at 24, and a
      // later query for 24 still finds it.
      if (!rcookie->bad_symtab && rcookie->rel->r_offset > offset) return false;
      continue;
    }
    unsigned long r_symndx = static_cast<unsigned long>(elf_r_sym(elf64, rcookie->rel->r_info));
    // Index 0 names no symbol, and a relocation against it counts as deleted.
    if (r_symndx == 0) return true;
    // An index the input does not have names nothing that was removed.
    if (r_symndx >= rcookie->symcount) return false;
    // For a bad symbol table locsymcount covers all symbols, so it is the binding test that sends
    // the globals to the hash table.
    if (r_symndx >= rcookie->locsymcount ||
        elf_st_bind(rcookie->locsyms[r_symndx].st_info) != STB_LOCAL) {
      if (r_symndx < rcookie->extsymoff || r_symndx - rcookie->extsymoff >= rcookie->extsymcount ||
          rcookie->sym_hashes == nullptr)
        return false;
      elf_link_hash_entry *h = rcookie->sym_hashes[r_symndx - rcookie->extsymoff];
      if (h == nullptr) return false;
      h = elf_link_follow(h);
      return (h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak) &&
             elf_discarded_section(h->root.u.def.section);
    }
    const Elf_Internal_Sym &isym = rcookie->locsyms[r_symndx];
    // Reserved indices such as SHN_ABS and SHN_COMMON name no input section that could have been
    // discarded.
    if (isym.st_shndx >= SHN_LORESERVE && isym.st_shndx <= SHN_HIRESERVE) return false;
    asection *isec = kelv_section_from_elf_index(rcookie->akelv, isym.st_shndx);
    return isec != nullptr && elf_discarded_section(isec);
  }
  return false;
}

kelv_boolean kelv_elf_discard_info(kelv *output_kelv, kelv_link_info *info) {
  if (info->traditional_format || info->hash->creator->flavour != kelv_target_elf_flavour ||
      !is_elf_hash_table(info))
    return false;
  kelv_boolean ret = false;
  for (kelv *abfd = info->input_kelvs; abfd != nullptr; abfd = abfd->link_next) {
    if (abfd->xvec->flavour != kelv_target_elf_flavour || (abfd->flags & KELV_DYNAMIC) != 0)
      continue;
    asection *eh = nullptr;
    if (!info->relocatable) {
      eh = kelv_get_section_by_name(abfd, ".eh_frame");
      // An empty section has nothing to edit, and one mapped to the absolute section is itself
      // being left out of the output.
      if (eh != nullptr && (eh->_raw_size == 0 || (eh->output_section != nullptr &&
                                                    kelv_is_abs_section(eh->output_section))))
        eh = nullptr;
    }
    asection *stab = kelv_get_section_by_name(abfd, ".stab");
    if (stab != nullptr &&
        (stab->_raw_size == 0 ||
         (stab->output_section != nullptr && kelv_is_abs_section(stab->output_section)) ||
         stab->sec_info_type != ELF_INFO_TYPE_STABS))
      stab = nullptr;
    const elf_backend_data *ebd = get_elf_backend_data(abfd);
    if (eh == nullptr && stab == nullptr && ebd->elf_backend_discard_info == nullptr) continue;

    elf_obj_tdata *t = elf_tdata(abfd);
    Elf_Internal_Shdr *symtab_hdr = &t->symtab_hdr;
    elf_reloc_cookie cookie{};
    cookie.akelv = abfd;
    cookie.sym_hashes = reinterpret_cast<elf_link_hash_entry **>(t->sym_hashes);
    cookie.bad_symtab = t->bad_symtab;
    cookie.symcount = symtab_hdr->sh_size / elf_sizeof_sym(abfd);
    if (cookie.bad_symtab) {
      cookie.locsymcount = cookie.symcount;
      cookie.extsymoff = 0;
    } else {
      // Capping sh_info at the symbol count keeps extsymcount from wrapping around: with 10
      // symbols and sh_info 15, there are 10 locals and 0 externals.
      cookie.locsymcount = symtab_hdr->sh_info < cookie.symcount ? symtab_hdr->sh_info : cookie.symcount;
      cookie.extsymoff = cookie.locsymcount;
    }
    cookie.extsymcount = cookie.symcount - cookie.extsymoff;
    Elf_Internal_Sym *locsyms = nullptr;
    if (cookie.locsymcount != 0) {
      locsyms = kelv_elf_get_elf_syms(abfd, symtab_hdr, cookie.locsymcount, 0, nullptr, nullptr,
                                      nullptr);
      if (locsyms == nullptr) return false;
    }
    cookie.locsyms = locsyms;

    auto edit = [&](asection *sec, auto &&run) {
      // The cursor starts afresh for each section. If the section has no relocations all three
      // pointers stay null, and a lookup ends at once with false.
      cookie.rels = cookie.rel = cookie.relend = nullptr;
      Elf_Internal_Rela *relocs = nullptr;
      if (sec->reloc_count != 0) {
        relocs = _kelv_elf_link_read_relocs(abfd, sec, nullptr, nullptr, info->keep_memory);
        if (relocs == nullptr) return false;
        cookie.rels = cookie.rel = relocs;
        // One external relocation may expand into several internal ones, so the end is counted in
        // internal records.
        cookie.relend = relocs + sec->reloc_count * ebd->s->int_rels_per_ext_rel;
      }
      bool changed = run();
      // Relocations cached in the section data stay there for later readers; a copy that is not
      // cached is freed here.
      if (relocs != nullptr && elf_section_data(sec)->relocs != relocs) std::free(relocs);
      return changed;
    };
    if (stab != nullptr && stab->reloc_count != 0 &&
        edit(stab, [&] {
          return _kelv_discard_section_stabs(abfd, stab, elf_section_data(stab)->sec_info,
                                             [](kelv_vma off, void *c) -> bool {
                                               return _kelv_elf_reloc_symbol_deleted_p(off, c);
                                             },
                                             &cookie);
        }))
      ret = true;
    if (eh != nullptr && edit(eh, [&] {
          return _kelv_elf_discard_section_eh_frame(abfd, info, eh, _kelv_elf_reloc_symbol_deleted_p,
                                                    &cookie);
        }))
      ret = true;
    if (ebd->elf_backend_discard_info != nullptr && ebd->elf_backend_discard_info(abfd, &cookie, info))
      ret = true;
    std::free(locsyms);
  }
  // The header comes after the loop, once the .eh_frame sections of the inputs have been edited.
  if (info->eh_frame_hdr && !info->relocatable && _kelv_elf_discard_section_eh_frame_hdr(output_kelv, info))
    ret = true;
  return ret;
}

// Both class-specific entry points share one body, which takes the class from the input's back
// end.
kelv_boolean _kelv_elf32_reloc_symbol_deleted_p(kelv_vma offset, void *cookie) {
  return _kelv_elf_reloc_symbol_deleted_p(offset, cookie);
}
kelv_boolean _kelv_elf64_reloc_symbol_deleted_p(kelv_vma offset, void *cookie) {
  return _kelv_elf_reloc_symbol_deleted_p(offset, cookie);
}
