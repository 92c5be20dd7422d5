// Output section headers: one header per library section and per
// relocation table, their numbers (skipping the reserved index range), the
// links between them, the contents of section groups, and the way back from
// a library section to its ELF index.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "elf/elf-kelv.h"

namespace {

// Builds the section headers of an output file from its library sections. elf_fake_sections fills
// a section's header and its relocation header, and puts a string-table key in sh_name.
// assign_section_numbers then numbers the headers, finalizes the name table, builds the slot
// array, sets the links and replaces the keys by byte offsets. kelv_elf_set_group_contents has to
// come after that, since it writes the assigned numbers into group sections. Slot numbers jump
// over the reserved index range; the group words convert them to file indexes, while
// _kelv_elf_section_from_kelv_section gives back slot numbers.
bool starts_with(const char *s, const char *prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool ends_with(const char *s, const char *suffix) {
  std::size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

// A name added to the section-name table as a header key; false when the
// table could not take it.
bool name_key(kelv *abfd, const char *name, uint32_t *key) {
  // The key is an index into the string table, not yet an offset; assign_section_numbers replaces
  // it once the table is laid out.
  kelv_size_type k = _kelv_elf_strtab_add(elf_shstrtab(abfd), name, false);
  if (k == static_cast<kelv_size_type>(-1)) return false;
  if (k > UINT32_MAX) {
    kelv_set_error(kelv_error_file_too_big);
    return false;
  }
  *key = static_cast<uint32_t>(k);
  return true;
}

// The output index of a named section, 0 when there is none.
int index_of(kelv *abfd, const char *name) {
  asection *s = kelv_get_section_by_name(abfd, name);
  // 0 is also the ELF index for no section, so callers can store the result straight into sh_link
  // or sh_info.
  return s != nullptr ? elf_section_data(s)->this_idx : 0;
}

// Whether a section holds relocation records: one the linker made for
// them, or one that was a relocation table in its ELF file (for a copy, its
// input's type is in its header already).
bool is_relocation_table(const asection *s) {
  if ((s->flags & KELV_SEC_LINKER_CREATED) != 0) return true;
  if (s->owner == nullptr || s->owner->xvec->flavour != kelv_target_elf_flavour ||
      s->used_by_kelv == nullptr)
    return false;
  uint32_t t = elf_section_data(s)->this_hdr.sh_type;
  return t == SHT_REL || t == SHT_RELA;
}

// An output section holds relocation records when it is such a table or
// is made of them.
bool holds_relocations(const asection *sec) {
  if (is_relocation_table(sec)) return true;
  // An output section made by a link is judged by its input sections; one of them holding records
  // is enough.
  for (const kelv_link_order *l = sec->link_order_head; l != nullptr; l = l->next)
    if (l->type == kelv_indirect_link_order && l->u.indirect.section != nullptr &&
        is_relocation_table(l->u.indirect.section))
      return true;
  return false;
}

// Type and entry size of a header from its section's name and flags; the
// first matching row wins. A name beginning ".rel" or ".rela" types only a
// section that holds relocation records: another one (a section a program
// named ".reloc_table") keeps the type of its contents.
void type_from_name(kelv *abfd, asection *asect, Elf_Internal_Shdr *this_hdr) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  const elf_size_info *s = bed->s;
  const char *name = asect->name;
  auto set = [&](uint32_t type) { this_hdr->sh_type = type; };
  // Worked out before any row sets sh_type, because is_relocation_table may read the type already
  // in this header. The ".rela" row precedes the ".rel" row since ".rela.text" begins with both.
  const bool relocs = starts_with(name, ".rel") && holds_relocations(asect);
  if (std::strcmp(name, ".dynstr") == 0) {
    set(SHT_STRTAB);
  } else if (std::strcmp(name, ".hash") == 0) {
    set(SHT_HASH);
    this_hdr->sh_entsize = s->sizeof_hash_entry;
  } else if (std::strcmp(name, ".dynsym") == 0) {
    set(SHT_DYNSYM);
    this_hdr->sh_entsize = s->sizeof_sym;
  } else if (std::strcmp(name, ".dynamic") == 0) {
    set(SHT_DYNAMIC);
    this_hdr->sh_entsize = s->sizeof_dyn;
  } else if (relocs && starts_with(name, ".rela") && bed->may_use_rela_p) {
    set(SHT_RELA);
    this_hdr->sh_entsize = s->sizeof_rela;
  } else if (relocs && bed->may_use_rel_p) {
    set(SHT_REL);
    this_hdr->sh_entsize = s->sizeof_rel;
  } else if (std::strcmp(name, ".init_array") == 0) {
    set(SHT_INIT_ARRAY);
  } else if (std::strcmp(name, ".fini_array") == 0) {
    set(SHT_FINI_ARRAY);
  } else if (std::strcmp(name, ".preinit_array") == 0) {
    set(SHT_PREINIT_ARRAY);
  } else if (starts_with(name, ".note")) {
    set(SHT_NOTE);
  } else if (starts_with(name, ".stab") && ends_with(name, "str")) {
    set(SHT_STRTAB);
  } else if (std::strcmp(name, ".gnu.version") == 0) {
    set(SHT_GNU_versym);
    this_hdr->sh_entsize = sizeof_Elf_External_Versym;
  } else if (std::strcmp(name, ".gnu.version_d") == 0) {
    set(SHT_GNU_verdef);
    // Version records are chained and vary in length, so there is no fixed entry size; sh_info
    // carries the record count instead.
    this_hdr->sh_entsize = 0;
    unsigned int cverdefs = elf_tdata(abfd)->cverdefs;
    if (this_hdr->sh_info == 0)
      this_hdr->sh_info = cverdefs;
    else
      KELV_ASSERT(cverdefs == 0 || cverdefs == this_hdr->sh_info, "elf", 2453);
  } else if (std::strcmp(name, ".gnu.version_r") == 0) {
    set(SHT_GNU_verneed);
    this_hdr->sh_entsize = 0;
    unsigned int cverrefs = elf_tdata(abfd)->cverrefs;
    if (this_hdr->sh_info == 0)
      this_hdr->sh_info = cverrefs;
    else
      KELV_ASSERT(cverrefs == 0 || cverrefs == this_hdr->sh_info, "elf", 2466);
  } else if ((asect->flags & KELV_SEC_GROUP) != 0) {
    set(SHT_GROUP);
    this_hdr->sh_entsize = 4;
  } else if ((asect->flags & KELV_SEC_ALLOC) != 0 &&
             ((asect->flags & (KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS)) == 0 ||
              (asect->flags & KELV_SEC_NEVER_LOAD) != 0)) {
    set(SHT_NOBITS);
  } else {
    set(SHT_PROGBITS);
  }
}

}  // namespace

// Works as a per-section callback: failedptrarg points to a flag, and a call made with the flag
// set returns at once, so work stops at the first failure. Offset, links and the final name are
// left for later steps.
void elf_fake_sections(kelv *abfd, asection *asect, void *failedptrarg) {
  auto failedptr = static_cast<kelv_boolean *>(failedptrarg);
  if (*failedptr) return;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  Elf_Internal_Shdr *this_hdr = &elf_section_data(asect)->this_hdr;

  if (!name_key(abfd, asect->name, &this_hdr->sh_name)) {
    *failedptr = true;
    return;
  }
  // The section flags give every header flag but compression, which only
  // a copy of compressed contents sets.
  this_hdr->sh_flags &= SHF_COMPRESSED;
  this_hdr->sh_addr = (asect->flags & KELV_SEC_ALLOC) != 0 || asect->user_set_vma ? asect->vma : 0;
  this_hdr->sh_offset = 0;
  this_hdr->sh_size = asect->_raw_size;
  this_hdr->sh_link = 0;
  // An alignment the header cannot hold is refused, not cut down.
  if (asect->alignment_power >= 32) {
    kelv_set_error(kelv_error_bad_value);
    *failedptr = true;
    return;
  }
  // alignment_power is a base-2 logarithm: 4 gives 16. The check above keeps the shift below 32,
  // where it would be undefined.
  this_hdr->sh_addralign = static_cast<uint32_t>(1u << asect->alignment_power);
  this_hdr->kelv_section = asect;
  this_hdr->contents = nullptr;

  // Comes before the flag tests below, which may override its entry size for merged sections and
  // its type for thread-local ones.
  type_from_name(abfd, asect, this_hdr);

  if ((asect->flags & KELV_SEC_ALLOC) != 0) this_hdr->sh_flags |= SHF_ALLOC;
  if ((asect->flags & KELV_SEC_READONLY) == 0) this_hdr->sh_flags |= SHF_WRITE;
  if ((asect->flags & KELV_SEC_CODE) != 0) this_hdr->sh_flags |= SHF_EXECINSTR;
  if ((asect->flags & KELV_SEC_MERGE) != 0) {
    this_hdr->sh_flags |= SHF_MERGE;
    this_hdr->sh_entsize = asect->entsize;
    if ((asect->flags & KELV_SEC_STRINGS) != 0) this_hdr->sh_flags |= SHF_STRINGS;
  }
  if ((asect->flags & KELV_SEC_GROUP) == 0 && elf_group_name(asect) != nullptr)
    this_hdr->sh_flags |= SHF_GROUP;
  if ((asect->flags & KELV_SEC_THREAD_LOCAL) != 0) {
    this_hdr->sh_flags |= SHF_TLS;
    // A thread-local section of size 0 without contents takes its size from its link orders, as
    // the furthest end: pieces of 8 bytes at 0 and of 4 bytes at 8 give 12.
    if (asect->_raw_size == 0 && (asect->flags & KELV_SEC_HAS_CONTENTS) == 0) {
      kelv_size_type end = 0;
      for (kelv_link_order *o = asect->link_order_head; o != nullptr; o = o->next)
        if (o->offset + o->size > end) end = o->offset + o->size;
      this_hdr->sh_size = end;
      if (end != 0) this_hdr->sh_type = SHT_NOBITS;
    }
  }

  // The back end sees the header with its flags and type set, and can still change it before the
  // relocation header takes over the group flag.
  if (bed->elf_backend_fake_sections != nullptr &&
      !bed->elf_backend_fake_sections(abfd, this_hdr, asect))
    *failedptr = true;

  if ((asect->flags & KELV_SEC_RELOC) != 0) {
    Elf_Internal_Shdr *rel_hdr = &elf_section_data(asect)->rel_hdr;
    if (!_kelv_elf_init_reloc_shdr(abfd, rel_hdr, asect, asect->use_rela_p))
      *failedptr = true;
    // The relocations of a group member are members too.
    else if ((this_hdr->sh_flags & SHF_GROUP) != 0)
      rel_hdr->sh_flags |= SHF_GROUP;
  }
}

// Prepares the header of a relocation table. The size stays 0 here; the relocation writers later
// multiply the entry size set here by the relocation count.
kelv_boolean _kelv_elf_init_reloc_shdr(kelv *abfd, Elf_Internal_Shdr *rel_hdr, asection *asect,
                                       kelv_boolean use_rela_p) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // Six is ".rela" plus the terminating null: ".text" needs 5 + 6 = 11 bytes for ".rela.text".
  std::size_t amt = std::strlen(asect->name) + 6;
  auto name = static_cast<char *>(kelv_alloc(abfd, amt));
  if (name == nullptr) return false;
  std::snprintf(name, amt, "%s%s", use_rela_p ? ".rela" : ".rel", asect->name);
  if (!name_key(abfd, name, &rel_hdr->sh_name)) return false;
  rel_hdr->sh_type = use_rela_p ? SHT_RELA : SHT_REL;
  rel_hdr->sh_entsize = use_rela_p ? bed->s->sizeof_rela : bed->s->sizeof_rel;
  rel_hdr->sh_addralign = 1u << bed->s->log_file_align;
  rel_hdr->sh_flags = 0;
  rel_hdr->sh_addr = 0;
  rel_hdr->sh_size = 0;
  rel_hdr->sh_offset = 0;
  return true;
}

// Works in two walks over the sections: the first hands out numbers and counts name references,
// the second fills the slot array and the links. Links may point to sections that come later, so
// the numbers must exist before the second walk.
kelv_boolean assign_section_numbers(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  elf_strtab_hash *names = elf_shstrtab(abfd);
  unsigned int section_number = 1;
  auto next_number = [&section_number]() {
    // Numbers from SHN_LORESERVE to SHN_HIRESERVE have special meanings in ELF, so counting goes
    // from 0xfeff straight to 0x10000.
    if (section_number == SHN_LORESERVE) section_number = SHN_HIRESERVE + 1;
    return section_number++;
  };

  // Names are counted afresh, so a name used just by a header that gets no number is dropped from
  // the table. One reference is counted per numbered header and used up by one offset lookup at
  // the end.
  _kelv_elf_strtab_clear_all_refs(names);
  for (asection *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    kelv_elf_section_data *d = elf_section_data(sec);
    d->this_idx = static_cast<int>(next_number());
    _kelv_elf_strtab_addref(names, d->this_hdr.sh_name);
    if ((sec->flags & KELV_SEC_RELOC) != 0) {
      d->rel_idx = static_cast<int>(next_number());
      _kelv_elf_strtab_addref(names, d->rel_hdr.sh_name);
    } else {
      d->rel_idx = 0;
    }
    if (d->rel_hdr2 != nullptr) {
      d->rel_idx2 = static_cast<int>(next_number());
      _kelv_elf_strtab_addref(names, d->rel_hdr2->sh_name);
    } else {
      d->rel_idx2 = 0;
    }
  }

  t->shstrtab_section = next_number();
  _kelv_elf_strtab_addref(names, t->shstrtab_hdr.sh_name);
  elf_elfheader(abfd)->e_shstrndx = t->shstrtab_section;

  if (abfd->symcount > 0) {
    t->symtab_section = next_number();
    _kelv_elf_strtab_addref(names, t->symtab_hdr.sh_name);
    // Has to agree with the SHN_LORESERVE test further down. With 0xfeff as next number, the extra
    // table takes it, the string table gets 0x10000 and the count ends at 0x10001. With 0xfefe,
    // the string table takes that and the count ends at 0xfeff, without the extra table.
    if (section_number > 0xfefe) {
      t->symtab_shndx_section = next_number();
      // Adding the name also counts its reference, so no addref follows; it must happen before the
      // table is finalized.
      if (!name_key(abfd, ".symtab_shndx", &t->symtab_shndx_hdr.sh_name)) return false;
    }
    t->strtab_section = next_number();
    _kelv_elf_strtab_addref(names, t->strtab_hdr.sh_name);
  }

  _kelv_elf_strtab_finalize(names);
  kelv_size_type names_size = _kelv_elf_strtab_size(names);
  // Every name offset must fit the 32-bit sh_name field.
  if (names_size > UINT32_MAX) {
    kelv_set_error(kelv_error_file_too_big);
    return false;
  }
  t->shstrtab_hdr.sh_size = names_size;
  t->num_elf_sections = section_number;
  // num_elf_sections counts slots, gap included, and sizes the array; the file header gets the
  // count without the gap.
  elf_elfheader(abfd)->e_shnum =
      section_number > SHN_LORESERVE ? section_number - ELF_SHN_SKIP : section_number;

  // Zeroed, so a slot that no header claims can be found by its null pointer.
  auto i_shdrp = static_cast<Elf_Internal_Shdr **>(
      kelv_zalloc(abfd, static_cast<kelv_size_type>(section_number) * sizeof(Elf_Internal_Shdr *)));
  if (i_shdrp == nullptr) return false;
  auto null_hdr = static_cast<Elf_Internal_Shdr *>(kelv_zalloc(abfd, sizeof(Elf_Internal_Shdr)));
  if (null_hdr == nullptr) {
    kelv_release(abfd, i_shdrp);
    return false;
  }
  i_shdrp[0] = null_hdr;
  t->elf_sect_ptr = i_shdrp;

  i_shdrp[t->shstrtab_section] = &t->shstrtab_hdr;
  if (abfd->symcount > 0) {
    i_shdrp[t->symtab_section] = &t->symtab_hdr;
    if (section_number > SHN_LORESERVE) {
      i_shdrp[t->symtab_shndx_section] = &t->symtab_shndx_hdr;
      t->symtab_shndx_hdr.sh_link = t->symtab_section;
    }
    i_shdrp[t->strtab_section] = &t->strtab_hdr;
    t->symtab_hdr.sh_link = t->strtab_section;
  }

  for (asection *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    kelv_elf_section_data *d = elf_section_data(sec);
    i_shdrp[d->this_idx] = &d->this_hdr;
    if (d->rel_idx != 0) i_shdrp[d->rel_idx] = &d->rel_hdr;
    if (d->rel_idx2 != 0) i_shdrp[d->rel_idx2] = d->rel_hdr2;
    for (Elf_Internal_Shdr *rh : {&d->rel_hdr, d->rel_hdr2}) {
      if (rh == nullptr) continue;
      rh->sh_link = t->symtab_section;
      rh->sh_info = static_cast<uint32_t>(d->this_idx);
    }

    Elf_Internal_Shdr &h = d->this_hdr;
    switch (h.sh_type) {
      case SHT_REL:
      case SHT_RELA: {
        // Sections that are relocation tables themselves use the dynamic symbols. The name past
        // the prefix gives the target: ".rela.plt" without 5 characters is ".plt"; when no section
        // has that name, sh_info is 0.
        h.sh_link = static_cast<uint32_t>(index_of(abfd, ".dynsym"));
        std::size_t prefix = h.sh_type == SHT_REL ? 4 : 5;
        if (std::strlen(sec->name) >= prefix)
          h.sh_info = static_cast<uint32_t>(index_of(abfd, sec->name + prefix));
        break;
      }
      case SHT_STRTAB:
        if (starts_with(sec->name, ".stab") && ends_with(sec->name, "str")) {
          std::size_t len = std::strlen(sec->name);
          // The name without its last three characters is the stabs section: for ".stabstr", 8
          // long, 6 bytes hold ".stab" and its null.
          auto alc = static_cast<char *>(kelv_malloc(len - 2));
          if (alc == nullptr) return false;
          std::memcpy(alc, sec->name, len - 3);
          alc[len - 3] = '\0';
          asection *s = kelv_get_section_by_name(abfd, alc);
          std::free(alc);
          if (s != nullptr) {
            kelv_elf_section_data *sd = elf_section_data(s);
            sd->this_hdr.sh_link = static_cast<uint32_t>(d->this_idx);
            // A 32-bit target gives 4 + 8 = 12 and a 64-bit one 4 + 16 = 20; an entry size already
            // set is kept.
            if (sd->this_hdr.sh_entsize == 0)
              sd->this_hdr.sh_entsize = 4 + get_elf_backend_data(abfd)->s->arch_size / 4;
          }
        }
        break;
      case SHT_DYNAMIC:
      case SHT_DYNSYM:
      case SHT_GNU_verneed:
      case SHT_GNU_verdef:
        h.sh_link = static_cast<uint32_t>(index_of(abfd, ".dynstr"));
        break;
      case SHT_HASH:
      case SHT_GNU_versym:
        h.sh_link = static_cast<uint32_t>(index_of(abfd, ".dynsym"));
        break;
      case SHT_GROUP:
        // sh_info, the signature symbol, follows in kelv_elf_set_group_contents.
        h.sh_link = t->symtab_section;
        break;
      default:
        break;
    }
  }

  // Turns name keys into offsets. A header must pass through here just once: the lookup uses up a
  // reference and overwrites the key, so a second pass would look up an offset as a key.
  for (unsigned int slot = 1; slot < section_number; slot = elf_next_slot(slot)) {
    if (i_shdrp[slot] == nullptr)
      i_shdrp[slot] = null_hdr;
    else
      i_shdrp[slot]->sh_name =
          static_cast<uint32_t>(_kelv_elf_strtab_offset(names, i_shdrp[slot]->sh_name));
  }
  // The reserved gap gets the null header too, so code can follow every pointer in the array.
  for (unsigned int slot = SHN_LORESERVE; slot <= SHN_HIRESERVE && slot < section_number; slot++)
    i_shdrp[slot] = null_hdr;
  return true;
}

// Fills one group section; other types return at once. Needs section numbers and output symbol
// indexes to be assigned. Member words are gathered first and written when their total size is
// known to fit.
void kelv_elf_set_group_contents(kelv *abfd, asection *sec, void *failedptrarg) {
  auto failedptr = static_cast<kelv_boolean *>(failedptrarg);
  kelv_elf_section_data *d = elf_section_data(sec);
  if (d->this_hdr.sh_type != SHT_GROUP || *failedptr) return;
  elf_obj_tdata *t = elf_tdata(abfd);

  // The signature symbol gives sh_info.
  // A group is named after its signature (or keeps the signature's name);
  // the output symbol of that name is the signature, one that is not a
  // section symbol first.
  unsigned long symindx = 0;
  asymbol *igroup = nullptr;
  const char *signature = d->group.name != nullptr ? d->group.name : sec->name;
  for (int pass = 0; pass < 2 && igroup == nullptr; pass++) {
    for (unsigned int i = 0; i < abfd->symcount; i++) {
      asymbol *s = abfd->outsymbols[i];
      if (s->name != nullptr && std::strcmp(s->name, signature) == 0 &&
          (pass == 1 || (s->flags & KELV_SYM_SECTION_SYM) == 0)) {
        igroup = s;
        break;
      }
    }
  }
  // udata.i is taken as the symbol's output index, with 0 meaning none; then the section's own
  // symbol is tried, and last its target_index.
  if (igroup != nullptr) symindx = static_cast<unsigned long>(igroup->udata.i);
  if (symindx == 0) {
    if (t->section_syms != nullptr && sec->index < t->num_section_syms &&
        t->section_syms[sec->index] != nullptr)
      symindx = static_cast<unsigned long>(t->section_syms[sec->index]->udata.i);
    else
      symindx = static_cast<unsigned long>(sec->target_index);
  }
  d->this_hdr.sh_info = static_cast<uint32_t>(symindx);

  // The member words: each member's index, followed by those of its
  // relocation sections, which belong to the group with it.
  bool gas = sec->contents != nullptr;
  std::vector<uint32_t> words;
  auto add_member = [&words](asection *s) {
    // A member without an output section still takes up a word, holding 0.
    if (s == nullptr || s->used_by_kelv == nullptr) {
      words.push_back(0);
      return;
    }
    kelv_elf_section_data *sd = elf_section_data(s);
    words.push_back(elf_slot_to_file_index(static_cast<uint32_t>(sd->this_idx)));
    if (sd->rel_idx != 0) words.push_back(elf_slot_to_file_index(static_cast<uint32_t>(sd->rel_idx)));
    if (sd->rel_idx2 != 0)
      words.push_back(elf_slot_to_file_index(static_cast<uint32_t>(sd->rel_idx2)));
  };
  // With contents supplied, the group lists its member sections themselves; otherwise a member is
  // replaced by its output section.
  elf_for_each_in_group(elf_next_in_group(sec), [&](asection *elt) {
    // A section of this descriptor stands for itself.
    asection *o = elt->output_section;
    if (o == nullptr && elt->owner == abfd) o = elt;
    add_member(gas ? elt : o);
  });
  // For a group made by a link, the members of the input groups are added through their output
  // sections.
  for (kelv_link_order *l = sec->link_order_head; l != nullptr; l = l->next) {
    if (l->type != kelv_indirect_link_order) continue;
    asection *gfirst = l->u.indirect.section;
    if (gfirst == nullptr || gfirst->used_by_kelv == nullptr) continue;
    elf_for_each_in_group(elf_next_in_group(gfirst),
                          [&](asection *elt) { add_member(elt->output_section); });
  }

  // The words are checked against the room before anything is written: a
  // group made here grows to hold them; contents supplied by the caller
  // that are too small are refused.
  kelv_size_type need = (static_cast<kelv_size_type>(words.size()) + 1) * 4;
  kelv_size_type size = d->this_hdr.sh_size;
  if (!gas) {
    // Three words need (3 + 1) * 4 = 16 bytes, the extra one for the flags. A larger size is kept
    // and the surplus zero-filled.
    if (need > size) size = need;
    sec->contents = static_cast<kelv_byte *>(kelv_zalloc(abfd, size));
    if (sec->contents == nullptr) {
      *failedptr = true;
      return;
    }
    d->this_hdr.contents = sec->contents;
    d->this_hdr.sh_size = size;
  } else if (need > size) {
    _kelv_error_handler(kelv_msg("%s: section group `%s' is too small for its %lu members"),
                        kelv_archive_filename(abfd), sec->name,
                        static_cast<unsigned long>(words.size()));
    kelv_set_error(kelv_error_bad_value);
    *failedptr = true;
    return;
  }

  // Members fill the words from the end backwards; the words between the
  // flag word and the first member are zero.
  kelv_byte *loc = sec->contents + size;
  for (uint32_t w : words) {
    // loc starts one past the end, so it moves before writing. In 16 bytes the words 5, 6, 7 land
    // at offsets 12, 8 and 4.
    loc -= 4;
    elf_h_put32(abfd, w, loc);
  }
  while (loc > sec->contents + 4) {
    loc -= 4;
    elf_h_put32(abfd, 0, loc);
  }
  elf_h_put32(abfd, (sec->flags & KELV_SEC_LINK_ONCE) != 0 ? GRP_COMDAT : 0, sec->contents);
}

// Tries the number stored in the section, then the special sections, then a search of the slot
// array; the back end may override the last two. When nothing fits, the result is -1 with the
// error set.
int _kelv_elf_section_from_kelv_section(kelv *abfd, asection *asect) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (elf_section_data(asect) != nullptr && asect->owner == abfd &&
      elf_section_data(asect)->this_idx != 0)
    return elf_section_data(asect)->this_idx;

  int index;
  if (kelv_is_abs_section(asect))
    index = SHN_ABS;
  else if (kelv_is_com_section(asect))
    index = SHN_COMMON;
  else if (kelv_is_und_section(asect))
    index = SHN_UNDEF;
  else {
    index = -1;
    Elf_Internal_Shdr **i_shdrp = elf_elfsections(abfd);
    unsigned int maxindex = elf_numsections(abfd);
    for (unsigned int slot = 1; i_shdrp != nullptr && slot < maxindex; slot = elf_next_slot(slot)) {
      if (i_shdrp[slot]->kelv_section == asect) {
        index = static_cast<int>(slot);
        break;
      }
    }
  }
  if (bed->elf_backend_section_from_kelv_section != nullptr) {
    // The hook sees the index found so far, even -1; when it declines, its changes to retval are
    // dropped.
    int retval = index;
    if (bed->elf_backend_section_from_kelv_section(abfd, asect, &retval)) return retval;
  }
  if (index == -1) kelv_set_error(kelv_error_nonrepresentable_section);
  return index;
}
