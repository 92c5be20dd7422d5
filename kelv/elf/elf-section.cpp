// Library sections from ELF section headers and program headers.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "elf/elf-kelv.h"

namespace {

// Linked headers are followed a few levels deep at most (a string table to
// its symbol table, a relocation section to its symbol table and target, a
// group to its symbol table); deeper nesting only comes from damaged files.
constexpr unsigned int max_link_depth = 16;

bool starts_with(const char *s, const char *prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Whether program header `ph` holds the section of `hdr`.
bool segment_holds(const Elf_Internal_Phdr &ph, const Elf_Internal_Shdr &hdr, bool loaded) {
  kelv_vma off = static_cast<kelv_vma>(hdr.sh_offset);
  // Offsets below the segment are refused first, because the subtraction that follows is unsigned
  // and would wrap.
  if (ph.p_type != PT_LOAD || off < ph.p_offset) return false;
  // off + size <= p_offset + p_memsz, without overflow.
  kelv_vma within = off - ph.p_offset;
  // With p_memsz 0x300 and the section 0x100 into the segment, a size of 0x200 still fits and
  // 0x201 does not. The first half of the test keeps p_memsz - within from wrapping.
  if (within > ph.p_memsz || hdr.sh_size > ph.p_memsz - within) return false;
  // A loaded section takes its bytes from the file, so it must also end within the part of the
  // segment that the file holds.
  if (loaded && (within > ph.p_filesz || hdr.sh_size > ph.p_filesz - within)) return false;
  return true;
}

bool vma_in_segment(const Elf_Internal_Phdr &ph, const Elf_Internal_Shdr &hdr) {
  if (hdr.sh_addr < ph.p_vaddr) return false;
  // The same test as in segment_holds, made on addresses instead of file offsets; the order of the
  // comparisons again prevents wrapping.
  kelv_vma within = hdr.sh_addr - ph.p_vaddr;
  return within <= ph.p_memsz && hdr.sh_size <= ph.p_memsz - within;
}

void set_lma_from_phdrs(kelv *abfd, asection *sec, const Elf_Internal_Shdr &hdr) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  unsigned int phnum = elf_elfheader(abfd)->e_phnum;
  if (tdata->phdr == nullptr) return;
  bool any_paddr = false;
  for (unsigned int i = 0; i < phnum; i++)
    if (tdata->phdr[i].p_paddr != 0) any_paddr = true;
  // When all physical addresses are 0 they are taken as not filled in, and the section keeps the
  // load address it already has, which is its virtual address.
  if (!any_paddr) return;
  bool loaded = (sec->flags & KELV_SEC_LOAD) != 0;
  for (unsigned int i = 0; i < phnum; i++) {
    const Elf_Internal_Phdr &ph = tdata->phdr[i];
    if (!segment_holds(ph, hdr, loaded)) continue;
    // A loaded section is placed by file offset: with p_paddr 0x8000, p_offset 0x1000 and
    // sh_offset 0x1200 the result is 0x8200. One that is not loaded has no bytes in the file, so
    // its distance is taken from the addresses.
    if (loaded)
      sec->lma = ph.p_paddr + static_cast<kelv_vma>(hdr.sh_offset) - ph.p_offset;
    else
      sec->lma = ph.p_paddr + hdr.sh_addr - ph.p_vaddr;
    // Segments may overlap in the file. A match by address as well ends the search; otherwise it
    // goes on, and the last segment that holds the section decides.
    if (vma_in_segment(ph, hdr)) break;
  }
}

// A symbol table (KIND) of whole records, and the file's only one of its
// kind (EARLIER is the index of one already taken).
bool symbol_table_fits(kelv *abfd, const Elf_Internal_Shdr *hdr, const char *name,
                       unsigned int earlier, const char *kind) {
  const char *file = kelv_archive_filename(abfd);
  // An earlier index of 0 means none was taken yet, which works because slot 0 is ELF's null
  // section and never a symbol table.
  if (hdr->sh_entsize != get_elf_backend_data(abfd)->s->sizeof_sym)
    (*_kelv_error_handler)(kelv_msg("%s: %s %s: bad entry size %#lx"), file, kind, name,
                           static_cast<unsigned long>(hdr->sh_entsize));
  else if (earlier != 0)
    (*_kelv_error_handler)(kelv_msg("%s: %s %s: a second one (the first is section %u)"), file,
                           kind, name, elf_slot_to_file_index(earlier));
  else
    return true;
  kelv_set_error(kelv_error_wrong_format);
  return false;
}

// Relocation sections: attach the header to the section it relocates.
kelv_boolean reloc_section_from_shdr(kelv *abfd, Elf_Internal_Shdr *hdr, unsigned int shindex,
                                     const char *name) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  const elf_size_info *s = get_elf_backend_data(abfd)->s;
  unsigned int num_sec = elf_numsections(abfd);

  // sh_link is used as an index into the header table below, so it must lie inside the table and
  // outside the reserved range. A bad link does not fail the file: the table is kept as a plain
  // section.
  if (hdr->sh_link >= num_sec || (hdr->sh_link >= SHN_LORESERVE && hdr->sh_link <= SHN_HIRESERVE)) {
    (*_kelv_error_handler)(kelv_msg("%s: invalid link %lu for reloc section %s (index %u)"),
                           kelv_archive_filename(abfd), static_cast<unsigned long>(hdr->sh_link),
                           name, shindex);
    return _kelv_elf_make_section_from_shdr(abfd, hdr, name);
  }
  // An entry size other than the record size, or a size that is not whole
  // records, cannot be counted; the table is then kept as a plain section.
  kelv_size_type entsize = hdr->sh_type == SHT_REL ? s->sizeof_rel : s->sizeof_rela;
  if (hdr->sh_entsize != entsize || hdr->sh_size % entsize != 0)
    return _kelv_elf_make_section_from_shdr(abfd, hdr, name);

  Elf_Internal_Shdr **sections = elf_elfsections(abfd);
  uint32_t link_type = sections[hdr->sh_link]->sh_type;
  // A link that leads to no symbol table is replaced only when the file has exactly one, static or
  // dynamic. If a second is found, found goes back to 0 and the link stays as it was.
  if (link_type != SHT_SYMTAB && link_type != SHT_DYNSYM) {
    unsigned int found = 0;
    for (unsigned int i = 1; i < num_sec; i++) {
      // Slot numbers leave out the reserved range, so the walk steps from 0xfeff to 0x10000. The
      // bound is tested again because the jump may pass the end of the table.
      if (i == SHN_LORESERVE) i = SHN_HIRESERVE + 1;
      if (i >= num_sec) break;
      uint32_t t = sections[i]->sh_type;
      if (t == SHT_SYMTAB || t == SHT_DYNSYM) {
        if (found != 0) {
          found = 0;
          break;
        }
        found = i;
      }
    }
    if (found != 0) hdr->sh_link = found;
  }
  // The symbol table has to be processed first, since the test below compares the link with
  // tdata->symtab_section, which that processing sets.
  if (sections[hdr->sh_link]->sh_type == SHT_SYMTAB &&
      !kelv_section_from_shdr(abfd, hdr->sh_link))
    return false;

  // Only a table that uses the static symbol table and names a valid target is attached. Others,
  // such as dynamic relocations linked to the dynamic symbol table, become plain sections, and
  // is_dynamic_reloc_section later finds them as such.
  if (tdata->symtab_section == 0 || hdr->sh_link != tdata->symtab_section || hdr->sh_info == 0 ||
      !elf_valid_slot(abfd, hdr->sh_info))
    return _kelv_elf_make_section_from_shdr(abfd, hdr, name);

  // A table that relocates a table makes no sense; refuse it here rather
  // than follow the chain.
  uint32_t target_type = sections[hdr->sh_info]->sh_type;
  if (target_type == SHT_REL || target_type == SHT_RELA) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  // The target may come later in the header table, so it is processed now to have its section
  // made. Some types make none, and a table relocating one of those is refused below.
  if (!kelv_section_from_shdr(abfd, hdr->sh_info)) return false;
  asection *target_sect = kelv_section_from_elf_index(abfd, hdr->sh_info);
  if (target_sect == nullptr) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }

  kelv_elf_section_data *esdt = elf_section_data(target_sect);
  Elf_Internal_Shdr *hdr2;
  // The first table goes into the header embedded in the target's data, the second into an
  // allocated one. A table without records leaves reloc_count at 0, so the next table takes over
  // the same embedded header.
  if ((target_sect->flags & KELV_SEC_RELOC) == 0 || target_sect->reloc_count == 0) {
    hdr2 = &esdt->rel_hdr;
  } else {
    // A section has at most a REL and a RELA table; a third one would
    // overwrite the second while the count keeps growing.
    if (esdt->rel_hdr2 != nullptr) {
      (*_kelv_error_handler)(kelv_msg("%s: relocation section %s: a third table for section %s"),
                             kelv_archive_filename(abfd), name, target_sect->name);
      kelv_set_error(kelv_error_wrong_format);
      return false;
    }
    hdr2 = static_cast<Elf_Internal_Shdr *>(kelv_zalloc(abfd, sizeof(Elf_Internal_Shdr)));
    if (hdr2 == nullptr) return false;
    esdt->rel_hdr2 = hdr2;
  }
  *hdr2 = *hdr;
  // The slot now leads to the copy held by the target, so lookups by index and the target's data
  // see the same header.
  sections[shindex] = hdr2;
  // The count covers both tables, which elf_slurp_reloc_table checks against their headers. The
  // division is exact after the test above: 72 bytes of 24-byte records add 3.
  target_sect->reloc_count += static_cast<unsigned int>(hdr->sh_size / hdr->sh_entsize);
  target_sect->flags |= KELV_SEC_RELOC;
  target_sect->relocation = nullptr;
  // With two tables this is the offset of the one attached last, which is why
  // elf_slurp_reloc_table accepts the offset of either.
  target_sect->rel_filepos = hdr->sh_offset;
  // An empty table says nothing about the format in use, so it leaves the choice made by an
  // earlier one.
  if (hdr->sh_size != 0) target_sect->use_rela_p = hdr->sh_type == SHT_RELA;
  abfd->flags |= KELV_HAS_RELOC;
  return true;
}

// A string table: the section-name table, a symbol table's names, the
// dynamic names, or a plain section.
kelv_boolean strtab_from_shdr(kelv *abfd, Elf_Internal_Shdr *hdr, unsigned int shindex,
                              const char *name) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  Elf_Internal_Shdr **sections = elf_elfsections(abfd);
  if (hdr->kelv_section != nullptr) return true;
  // The section-name table is recorded in the ELF data and gets no library section.
  if (elf_elfheader(abfd)->e_shstrndx == shindex) {
    tdata->shstrtab_hdr = *hdr;
    sections[shindex] = &tdata->shstrtab_hdr;
    return true;
  }
  unsigned int num_sec = elf_numsections(abfd);
  for (unsigned int i = 1; i < num_sec; i++) {
    if (i == SHN_LORESERVE) i = SHN_HIRESERVE + 1;
    if (i >= num_sec) break;
    Elf_Internal_Shdr *hdr2 = sections[i];
    // The role of a string table is known only from the header that links to it. A header linking
    // to itself is passed over, because processing it again here would be refused as a loop.
    if (hdr2->sh_link != shindex || i == shindex) continue;
    // Processing the linking header sets symtab_section or dynsymtab_section if it is the symbol
    // table taken, and the tests below rely on that.
    if (!kelv_section_from_shdr(abfd, i)) return false;
    if (tdata->symtab_section == i) {
      // Names of the static symbol table stay internal: the header is copied, its slot redirected,
      // and no section made.
      tdata->strtab_hdr = *sections[shindex];
      sections[shindex] = &tdata->strtab_hdr;
      tdata->strtab_section = shindex;
      return true;
    }
    if (tdata->dynsymtab_section == i) {
      tdata->dynstrtab_hdr = *sections[shindex];
      sections[shindex] = &tdata->dynstrtab_hdr;
      // The dynamic names do get a section. It is made from the copy, so that the section pointer
      // is stored in the header the slot now leads to.
      hdr = &tdata->dynstrtab_hdr;
      break;
    }
  }
  return _kelv_elf_make_section_from_shdr(abfd, hdr, name);
}

kelv_boolean section_from_shdr_1(kelv *abfd, unsigned int shindex) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  Elf_Internal_Shdr **sections = elf_elfsections(abfd);
  Elf_Internal_Shdr *hdr = sections[shindex];
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // The name is looked up before the type is considered, so a header whose name cannot be read
  // fails even if its type would make no section.
  const char *name = kelv_elf_string_from_elf_section(abfd, elf_elfheader(abfd)->e_shstrndx,
                                                      hdr->sh_name);
  if (name == nullptr) return false;

  switch (hdr->sh_type) {
    case SHT_NULL:
    case SHT_SHLIB:
      return true;

    case SHT_PROGBITS:
    case SHT_HASH:
    case SHT_NOTE:
    case SHT_NOBITS:
    case SHT_INIT_ARRAY:
    case SHT_FINI_ARRAY:
    case SHT_PREINIT_ARRAY:
      return _kelv_elf_make_section_from_shdr(abfd, hdr, name);

    case SHT_DYNAMIC: {
      if (!_kelv_elf_make_section_from_shdr(abfd, hdr, name)) return false;
      // The link of a dynamic section should lead to its string table. If it does not, the link of
      // the dynamic symbol table is used instead, from the one already taken or from the first
      // SHT_DYNSYM header found.
      if (elf_valid_slot(abfd, hdr->sh_link) && sections[hdr->sh_link]->sh_type == SHT_STRTAB)
        return true;
      if (tdata->dynsymtab_section != 0) {
        hdr->sh_link = sections[tdata->dynsymtab_section]->sh_link;
        return true;
      }
      unsigned int num_sec = elf_numsections(abfd);
      for (unsigned int i = 1; i < num_sec; i++) {
        if (i == SHN_LORESERVE) i = SHN_HIRESERVE + 1;
        if (i >= num_sec) break;
        if (sections[i]->sh_type == SHT_DYNSYM) {
          hdr->sh_link = sections[i]->sh_link;
          break;
        }
      }
      return true;
    }

    case SHT_SYMTAB:
      // Relocation and string tables reach the symbol table through their links, so it may already
      // have been taken. This test keeps symbol_table_fits from reporting it as a second one.
      if (tdata->symtab_section == shindex) return true;
      if (!symbol_table_fits(abfd, hdr, name, tdata->symtab_section, "symbol table")) return false;
      // sh_info is one past the last local: more locals than the table
      // holds would have every symbol taken as a local.
      if (hdr->sh_info > hdr->sh_size / bed->s->sizeof_sym) {
        kelv_set_error(kelv_error_wrong_format);
        return false;
      }
      tdata->symtab_section = shindex;
      tdata->symtab_hdr = *hdr;
      sections[shindex] = &tdata->symtab_hdr;
      abfd->flags |= KELV_HAS_SYMS;
      // An allocated symbol table in a shared object is part of the memory image, so it gets a
      // section as well. Otherwise the table is kept only in the ELF data.
      if ((hdr->sh_flags & SHF_ALLOC) != 0 && (abfd->flags & KELV_DYNAMIC) != 0)
        return _kelv_elf_make_section_from_shdr(abfd, &tdata->symtab_hdr, name);
      return true;

    case SHT_DYNSYM:
      if (tdata->dynsymtab_section == shindex) return true;
      if (!symbol_table_fits(abfd, hdr, name, tdata->dynsymtab_section, "dynamic symbol table"))
        return false;
      tdata->dynsymtab_section = shindex;
      tdata->dynsymtab_hdr = *hdr;
      sections[shindex] = &tdata->dynsymtab_hdr;
      abfd->flags |= KELV_HAS_SYMS;
      return _kelv_elf_make_section_from_shdr(abfd, &tdata->dynsymtab_hdr, name);

    case SHT_SYMTAB_SHNDX:
      if (tdata->symtab_shndx_section == shindex) return true;
      if (!elf_valid_slot(abfd, hdr->sh_link) || sections[hdr->sh_link]->sh_type != SHT_SYMTAB) {
        kelv_set_error(kelv_error_wrong_format);
        return false;
      }
      // The linked symbol table is processed first and must turn out to be the one taken, since
      // the extended indices are matched to its symbols entry by entry.
      if (!kelv_section_from_shdr(abfd, hdr->sh_link)) return false;
      if (tdata->symtab_section != hdr->sh_link) {
        kelv_set_error(kelv_error_wrong_format);
        return false;
      }
      tdata->symtab_shndx_section = shindex;
      tdata->symtab_shndx_hdr = *hdr;
      sections[shindex] = &tdata->symtab_shndx_hdr;
      return true;

    case SHT_STRTAB:
      return strtab_from_shdr(abfd, hdr, shindex, name);

    case SHT_REL:
    case SHT_RELA:
      return reloc_section_from_shdr(abfd, hdr, shindex, name);

    case SHT_GROUP: {
      // The library section is named after the group's signature, not after the section name read
      // above.
      const char *gname = _kelv_elf_group_signature(abfd, hdr);
      if (gname == nullptr) return false;
      if (!_kelv_elf_make_section_from_shdr(abfd, hdr, gname)) return false;
      if (hdr->contents != nullptr) {
        auto idx = reinterpret_cast<Elf_Internal_Group *>(hdr->contents);
        // The group is an array of 4-byte words in the file, flags first and then one word per
        // member: a size of 12 means flags and two members. The loop therefore starts at 1.
        kelv_size_type n_elt = hdr->sh_size / 4;
        if ((idx[0].flags & GRP_COMDAT) != 0) hdr->kelv_section->flags |= KELV_SEC_LINK_ONCE;
        for (kelv_size_type j = 1; j < n_elt; j++) {
          asection *s = idx[j].shdr->kelv_section;
          // The group section needs one entry into the chain of its members, so the first member
          // that has a section and is already chained is enough.
          if (s != nullptr && elf_next_in_group(s) != nullptr) {
            elf_section_data(hdr->kelv_section)->next_in_group = s;
            break;
          }
        }
      }
      return true;
    }

    case SHT_GNU_verdef:
      tdata->dynverdef_section = shindex;
      tdata->dynverdef_hdr = *hdr;
      return _kelv_elf_make_section_from_shdr(abfd, hdr, name);
    case SHT_GNU_verneed:
      tdata->dynverref_section = shindex;
      tdata->dynverref_hdr = *hdr;
      return _kelv_elf_make_section_from_shdr(abfd, hdr, name);
    case SHT_GNU_versym:
      tdata->dynversym_section = shindex;
      tdata->dynversym_hdr = *hdr;
      return _kelv_elf_make_section_from_shdr(abfd, hdr, name);

    default:
      // The hook's result is dropped: a type that the back end does not take leaves no section but
      // does not fail the file.
      if (bed->elf_backend_section_from_shdr != nullptr)
        (void)bed->elf_backend_section_from_shdr(abfd, hdr, name);
      return true;
  }
}

}  // namespace

kelv_boolean kelv_section_from_shdr(kelv *abfd, unsigned int shindex) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  // The slot is checked here, before it indexes shdr_busy, so callers may pass a link taken
  // straight from a header.
  if (!elf_valid_slot(abfd, shindex)) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  // A header reached again while it is being processed is part of a loop
  // of links: refuse the file instead of recursing without end.
  if (tdata->shdr_busy[shindex] != 0 || tdata->shdr_depth >= max_link_depth) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  tdata->shdr_busy[shindex] = 1;
  tdata->shdr_depth++;
  kelv_boolean ok = section_from_shdr_1(abfd, shindex);
  // Both marks are undone on failure as well as success. The busy mark covers only the call in
  // progress, so another header may lead here again later.
  tdata->shdr_depth--;
  tdata->shdr_busy[shindex] = 0;
  return ok;
}

kelv_boolean _kelv_elf_make_section_from_shdr(kelv *abfd, Elf_Internal_Shdr *hdr,
                                              const char *name) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // Headers are reached both directly and through links, so a second request for the same header
  // succeeds without making another section.
  if (hdr->kelv_section != nullptr) {
    if (std::strcmp(hdr->kelv_section->name, name) != 0) kelv_assert("elf", 735);
    return true;
  }
  // ELF allows several sections of the same name, so a duplicate name must still give a new
  // section.
  asection *newsect = kelv_make_section_anyway(abfd, name);
  if (newsect == nullptr) return false;

  newsect->filepos = hdr->sh_offset;
  newsect->vma = hdr->sh_addr;
  newsect->lma = hdr->sh_addr;
  newsect->user_set_vma = 1;
  if (!kelv_set_section_size(abfd, newsect, hdr->sh_size)) return false;
  newsect->alignment_power = kelv_log2(hdr->sh_addralign);

  flagword flags = KELV_SEC_NO_FLAGS;
  // A NOBITS section takes no space in the file. If allocated, as .bss is, it ends up with ALLOC
  // but neither HAS_CONTENTS nor LOAD.
  if (hdr->sh_type != SHT_NOBITS) flags |= KELV_SEC_HAS_CONTENTS;
  if (hdr->sh_type == SHT_GROUP) flags |= KELV_SEC_GROUP | KELV_SEC_EXCLUDE;
  if ((hdr->sh_flags & SHF_ALLOC) != 0) {
    flags |= KELV_SEC_ALLOC;
    if (hdr->sh_type != SHT_NOBITS) flags |= KELV_SEC_LOAD;
  }
  if ((hdr->sh_flags & SHF_WRITE) == 0) flags |= KELV_SEC_READONLY;
  if ((hdr->sh_flags & SHF_EXECINSTR) != 0)
    flags |= KELV_SEC_CODE;
  else if ((flags & KELV_SEC_LOAD) != 0)
    flags |= KELV_SEC_DATA;
  if ((hdr->sh_flags & SHF_MERGE) != 0) {
    flags |= KELV_SEC_MERGE;
    newsect->entsize = static_cast<unsigned int>(hdr->sh_entsize);
    if ((hdr->sh_flags & SHF_STRINGS) != 0) flags |= KELV_SEC_STRINGS;
  }
  // The section pointer is set before the header is copied, so that this_hdr carries it too. Both
  // must be in place before the group setup, which is handed the header and the section.
  hdr->kelv_section = newsect;
  elf_section_data(newsect)->this_hdr = *hdr;
  if ((hdr->sh_flags & SHF_GROUP) != 0 && !_kelv_elf_setup_group(abfd, hdr, newsect)) return false;
  if ((hdr->sh_flags & SHF_TLS) != 0) flags |= KELV_SEC_THREAD_LOCAL;
  for (const char *prefix : {".stab", ".line", ".gnu.linkonce.wi.", ".debug"}) {
    if (starts_with(name, prefix)) {
      flags |= KELV_SEC_DEBUGGING;
      break;
    }
  }
  // Group membership takes precedence over the old naming scheme: a .gnu.linkonce section in a
  // group is left to the group. The test needs the group setup above to have run.
  if (starts_with(name, ".gnu.linkonce") && elf_next_in_group(newsect) == nullptr)
    flags |= KELV_SEC_LINK_ONCE;

  // The hook runs after the general rules and before the flags are stored, so it can change what
  // they chose. A refusal fails the section.
  if (bed->elf_backend_section_flags != nullptr && !bed->elf_backend_section_flags(&flags, hdr))
    return false;
  if (!kelv_set_section_flags(abfd, newsect, flags)) return false;

  // This has to follow kelv_set_section_flags, because set_lma_from_phdrs reads the section's LOAD
  // flag to choose between file offset and address.
  if ((flags & KELV_SEC_ALLOC) != 0) set_lma_from_phdrs(abfd, newsect, *hdr);

  // Copied once more so that this_hdr matches the header as it stands after the group setup and
  // the flags hook.
  elf_section_data(newsect)->this_hdr = *hdr;
  return true;
}

asection *kelv_section_from_elf_index(kelv *abfd, unsigned int index) {
  if (index >= elf_numsections(abfd)) return nullptr;
  // The result is also null for a header that was given no section, so callers must test it even
  // for a valid index.
  return elf_elfsections(abfd)[index]->kelv_section;
}

asection *kelv_section_from_r_symndx(kelv *abfd, sym_sec_cache *cache, asection *sec,
                                     unsigned long r_symndx) {
  // Each symbol index has one possible entry, its remainder by the cache size, and a new symbol
  // simply replaces whatever shared that entry.
  unsigned int ent = r_symndx % sym_sec_cache::size;
  if (cache->abfd == abfd && cache->indx[ent] == r_symndx) return cache->sec[ent];
  Elf_Internal_Sym isym;
  // Room for one raw symbol of either class, 16 bytes in ELF32 and 24 in ELF64, and for its 4-byte
  // extended section index.
  unsigned char esym[32];
  unsigned char eshndx[4];
  if (kelv_elf_get_elf_syms(abfd, &elf_tdata(abfd)->symtab_hdr, 1, r_symndx, &isym, esym,
                            eshndx) == nullptr)
    return nullptr;
  // The cache serves one file at a time. Moving to another marks the entries with an all-ones
  // index so that old sections cannot match; this waits until the symbol was read, so a failed
  // read leaves the cache as it was.
  if (cache->abfd != abfd) {
    for (unsigned long &i : cache->indx) i = static_cast<unsigned long>(-1);
    cache->abfd = abfd;
  }
  cache->indx[ent] = r_symndx;
  cache->sec[ent] = sec;
  // Reserved indices such as SHN_ABS and SHN_COMMON name no section header. For these, and for a
  // header without a section, the caller's sec is the answer and is cached.
  if (isym.st_shndx < SHN_LORESERVE || isym.st_shndx > SHN_HIRESERVE) {
    asection *s = kelv_section_from_elf_index(abfd, isym.st_shndx);
    if (s != nullptr) cache->sec[ent] = s;
  }
  return cache->sec[ent];
}

kelv_boolean _kelv_elf_make_section_from_phdr(kelv *abfd, Elf_Internal_Phdr *hdr, int index,
                                              const char *typename_) {
  // A segment that is larger in memory than in the file becomes two sections. With index 2,
  // p_filesz 0x400 and p_memsz 0x1000, a load segment gives load2a of 0x400 bytes and load2b of
  // 0xc00.
  bool split = hdr->p_memsz > 0 && hdr->p_filesz > 0 && hdr->p_filesz < hdr->p_memsz;
  char namebuf[64];
  std::snprintf(namebuf, sizeof namebuf, "%s%d%s", typename_, index, split ? "a" : "");
  // The name is copied into the descriptor's memory because namebuf ends with this call.
  auto name = static_cast<char *>(kelv_alloc(abfd, std::strlen(namebuf) + 1));
  if (name == nullptr) return false;
  std::strcpy(name, namebuf);
  asection *newsect = kelv_make_section(abfd, name);
  if (newsect == nullptr) return false;
  newsect->vma = hdr->p_vaddr;
  newsect->lma = hdr->p_paddr;
  newsect->_raw_size = hdr->p_filesz;
  newsect->filepos = static_cast<file_ptr>(hdr->p_offset);
  newsect->flags |= KELV_SEC_HAS_CONTENTS;
  if (hdr->p_type == PT_LOAD) {
    newsect->flags |= KELV_SEC_ALLOC | KELV_SEC_LOAD;
    if ((hdr->p_flags & PF_X) != 0) newsect->flags |= KELV_SEC_CODE;
  }
  if ((hdr->p_flags & PF_W) == 0) newsect->flags |= KELV_SEC_READONLY;

  if (split) {
    std::snprintf(namebuf, sizeof namebuf, "%s%db", typename_, index);
    name = static_cast<char *>(kelv_alloc(abfd, std::strlen(namebuf) + 1));
    if (name == nullptr) return false;
    std::strcpy(name, namebuf);
    newsect = kelv_make_section(abfd, name);
    if (newsect == nullptr) return false;
    // The second part starts where the file bytes end, in virtual and physical address alike. It
    // has no contents in the file, so it gets neither HAS_CONTENTS nor LOAD.
    newsect->vma = hdr->p_vaddr + hdr->p_filesz;
    newsect->lma = hdr->p_paddr + hdr->p_filesz;
    newsect->_raw_size = hdr->p_memsz - hdr->p_filesz;
    if (hdr->p_type == PT_LOAD) {
      newsect->flags |= KELV_SEC_ALLOC;
      if ((hdr->p_flags & PF_X) != 0) newsect->flags |= KELV_SEC_CODE;
    }
    if ((hdr->p_flags & PF_W) == 0) newsect->flags |= KELV_SEC_READONLY;
  }
  return true;
}

kelv_boolean kelv_section_from_phdr(kelv *abfd, Elf_Internal_Phdr *hdr, int index) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  switch (hdr->p_type) {
    case PT_NULL: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "null");
    case PT_LOAD: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "load");
    case PT_DYNAMIC: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "dynamic");
    case PT_INTERP: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "interp");
    case PT_NOTE:
      if (!_kelv_elf_make_section_from_phdr(abfd, hdr, index, "note")) return false;
      // The notes of a core file give its registers and process facts.
      if (abfd->format != kelv_core) return true;
      return elfcore_read_notes(abfd, static_cast<file_ptr>(hdr->p_offset), hdr->p_filesz);
    case PT_SHLIB: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "shlib");
    case PT_PHDR: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "phdr");
    case PT_GNU_EH_FRAME: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "eh_frame_hdr");
    case PT_GNU_STACK: return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "stack");
    default:
      // The back end is asked first about types not listed here, and its result is final; without
      // a hook, the segment gets the general name.
      if (bed->elf_backend_section_from_phdr != nullptr)
        return bed->elf_backend_section_from_phdr(abfd, hdr, index);
      return _kelv_elf_make_section_from_phdr(abfd, hdr, index, "segment");
  }
}

Elf_Internal_Shdr *kelv_elf_find_section(kelv *abfd, const char *name) {
  if (elf_tdata(abfd) == nullptr || elf_elfsections(abfd) == nullptr) return nullptr;
  unsigned int shstrndx = elf_elfheader(abfd)->e_shstrndx;
  // The name table is fetched first, so that a file whose section names cannot be read ends the
  // search before the loop.
  if (kelv_elf_get_str_section(abfd, shstrndx) == nullptr) return nullptr;
  unsigned int num = elf_numsections(abfd);
  for (unsigned int i = 1; i < num; i++) {
    if (i == SHN_LORESERVE) i = SHN_HIRESERVE + 1;
    if (i >= num) break;
    Elf_Internal_Shdr *hdr = elf_elfsections(abfd)[i];
    const char *n = kelv_elf_string_from_elf_section(abfd, shstrndx, hdr->sh_name);
    // The first header with the name wins. One whose name cannot be read is passed over and does
    // not end the search.
    if (n != nullptr && std::strcmp(n, name) == 0) return hdr;
  }
  return nullptr;
}
