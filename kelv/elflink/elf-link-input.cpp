// Linking one ELF input in the final link: its kept local symbols, the
// relocations against symbols of discarded sections, the relocated section
// contents and, when relocations are written, the input's relocations moved
// to the output; and the relocations that link orders ask for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/libkelv.h"
#include "elflink/elf-link.h"
#include "link/sections-link.h"

namespace {

// Numbers the local symbols named in reports of discarded sections.
unsigned int discarded_local_counter = 0;

elf_link_hash_entry *follow(elf_link_hash_entry *h) { return elf_link_follow(h); }

// A relocation names a symbol the input does not have.
bool bad_reloc_symbol(kelv *input, asection *o, unsigned long symndx) {
  _kelv_error_handler(kelv_msg("%s: bad symbol index %lu in relocations of section %s"),
                      kelv_archive_filename(input), symndx, o->name);
  kelv_set_error(kelv_error_bad_value);
  return false;
}

// Writes local symbol i of the input; its output index goes to indices[i].
bool output_local_symbol(elf_final_link_info *finfo, kelv *input, unsigned long i,
                         const char *name) {
  // Works on a copy, so the input's symbol keeps its section-relative value for the relocation
  // code. The caller must have checked that sections[i] and its output section are set, as both
  // are used untested.
  Elf_Internal_Sym osym = finfo->internal_syms[i];
  asection *isec = finfo->sections[i];
  kelv *output = finfo->output_kelv;
  int shndx = _kelv_elf_section_from_kelv_section(output, isec->output_section);
  if (shndx == -1) return false;
  osym.st_shndx = static_cast<uint32_t>(shndx);
  finfo->indices[i] = static_cast<long>(output->symcount);
  // A value of 0x10 in a section placed at offset 0x200 becomes 0x210 in relocatable output. In a
  // final link an output section at 0x1000 makes it 0x1210, and a thread-local symbol is then
  // counted from first_tls_sec: with that at 0x1000 it is 0x210 again.
  osym.st_value += isec->output_offset;
  if (!finfo->info->relocatable) {
    osym.st_value += isec->output_section->vma;
    if (elf_st_type(osym.st_info) == STT_TLS) {
      if (!_kelv_elf_tls_symbol_placed(finfo, input, name)) return false;
      osym.st_value -= finfo->first_tls_sec->vma;
    }
  }
  return elf_link_output_sym(finfo, name, &osym, isec);
}

// What the phases of linking one input share.
struct input_link {
  elf_final_link_info *finfo;
  kelv *input;
  kelv *output;
  kelv_link_info *info;
  const elf_backend_data *bed;   // the output's
  const elf_backend_data *ibed;  // the input's
  elf_obj_tdata *t;
  Elf_Internal_Shdr *symtab_hdr;
  kelv_size_type symcount = 0, locsymcount = 0, extsymoff = 0;
  elf_link_hash_entry **sym_hashes = nullptr;
  kelv_size_type nhashes = 0;
  bool emit_relocs = false;

  // A relocation's symbol is global (its hash entry stands for it).
  bool global_symbol(unsigned long symndx) const {
    // With a symbol table marked bad, the index alone does not tell local from global. A null in
    // sections, left by output_local_symbols for a symbol of non-local binding, then decides, so
    // that function must have run first. The first test also keeps the index inside the array.
    return symndx >= locsymcount || (t->bad_symtab && finfo->sections[symndx] == nullptr);
  }
  // The hash entry of a global symbol index, or null when the input has none.
  elf_link_hash_entry **hash_slot(unsigned long symndx) const {
    // The lower bound is tested first because the unsigned subtraction would wrap. With extsymoff
    // 10 and nhashes 15, index 24 gives slot 14 and index 25 gives null. The slot itself may hold
    // null, which callers test separately.
    if (symndx < extsymoff || symndx - extsymoff >= nhashes || sym_hashes == nullptr)
      return nullptr;
    return &sym_hashes[symndx - extsymoff];
  }
};

// Reads the input's local symbols into the final link's buffers.
bool read_local_symbols(input_link &lk) {
  elf_final_link_info *finfo = lk.finfo;
  const auto [symcount, locsymcount, extsymoff] = elf_split_symbols(lk.input);
  lk.symcount = symcount;
  lk.locsymcount = locsymcount;
  lk.extsymoff = extsymoff;
  // The final link's buffers are reused from input to input, so one with more local symbols than
  // max_sym_count is refused before anything is read into them.
  if (locsymcount > finfo->max_sym_count) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  if (locsymcount != 0 &&
      kelv_elf_get_elf_syms(lk.input, lk.symtab_hdr, locsymcount, 0, finfo->internal_syms,
                            finfo->external_syms, finfo->locsym_shndx) == nullptr)
    return false;
  lk.sym_hashes = reinterpret_cast<elf_link_hash_entry **>(lk.t->sym_hashes);
  lk.nhashes = symcount > extsymoff ? symcount - extsymoff : 0;
  return true;
}

// The section a local symbol lies in (its value moved into a merged
// section's output), or null for a reserved index of no known meaning.
asection *local_symbol_section(input_link &lk, Elf_Internal_Sym &isym) {
  if (isym.st_shndx == SHN_UNDEF) return &kelv_und_section;
  if (isym.st_shndx < SHN_LORESERVE || isym.st_shndx > SHN_HIRESERVE) {
    asection *isec = kelv_section_from_elf_index(lk.input, isym.st_shndx);
    // The new value goes into internal_syms through the reference, so the symbol writer and the
    // back end's relocation step both see the merged place. The call may also replace isec, since
    // it gets its address. Section symbols keep their value.
    if (isec != nullptr && isec->sec_info_type == ELF_INFO_TYPE_MERGE &&
        elf_st_type(isym.st_info) != STT_SECTION)
      isym.st_value = _kelv_merged_section_offset(lk.output, &isec,
                                                  elf_section_data(isec)->sec_info,
                                                  isym.st_value, 0);
    return isec;
  }
  if (isym.st_shndx == SHN_ABS) return &kelv_abs_section;
  if (isym.st_shndx == SHN_COMMON) return &kelv_com_section;
  return nullptr;
}

// Notes each local symbol's section and writes the local symbols the
// strip and discard options keep.
bool output_local_symbols(input_link &lk) {
  elf_final_link_info *finfo = lk.finfo;
  kelv_link_info *info = lk.info;
  kelv *input_kelv = lk.input;
  for (kelv_size_type i = 0; i < lk.locsymcount; ++i) {
    Elf_Internal_Sym &isym = finfo->internal_syms[i];
    // -1 means not written; output_local_reloc_symbol tests it to write a symbol that an emitted
    // relocation turns out to need.
    finfo->indices[i] = -1;
    finfo->sections[i] = nullptr;
    if (lk.t->bad_symtab && elf_st_bind(isym.st_info) != STB_LOCAL) continue;
    asection *isec = local_symbol_section(lk, isym);
    // Stored before the tests that skip a symbol, because relocations look up the section even of
    // a symbol that is left out of the output.
    finfo->sections[i] = isec;

    // Entry 0 is the null symbol, and emitted relocations replace an input's section symbols by
    // the output section's own symbol.
    if (i == 0 || elf_st_type(isym.st_info) == STT_SECTION) continue;
    if (info->strip == strip_all || info->discard == discard_all) continue;
    if (isec == nullptr) continue;
    if (isym.st_shndx != SHN_UNDEF && isym.st_shndx < SHN_LORESERVE &&
        ((!isec->linker_mark && (isec->flags & KELV_SEC_HAS_CONTENTS) != 0) ||
         (!info->relocatable && (isec->flags & KELV_SEC_EXCLUDE) != 0)))
      continue;
    const char *name =
        kelv_elf_string_from_elf_section(input_kelv, lk.symtab_hdr->sh_link, isym.st_name);
    if (name == nullptr) return false;
    if (info->strip == strip_some &&
        kelv_hash_lookup(info->keep_hash, name, false, false) == nullptr)
      continue;
    bool local_label = input_kelv->xvec->_kelv_is_local_label_name != nullptr &&
                       input_kelv->xvec->_kelv_is_local_label_name(input_kelv, name);
    // discard_l drops the labels the target calls local wherever they lie; discard_sec_merge drops
    // them only in mergeable sections, and only in a final link.
    if (local_label && (info->discard == discard_l ||
                        (info->discard == discard_sec_merge && !info->relocatable &&
                         (isec->flags & KELV_SEC_MERGE) != 0)))
      continue;
    if (isec->output_section == nullptr) continue;
    if (!output_local_symbol(finfo, input_kelv, static_cast<unsigned long>(i), name)) return false;
  }
  return true;
}

// The section's contents: kept in memory already, or read into the final
// link's buffer.
bool section_contents(input_link &lk, asection *o, kelv_byte **contents) {
  // Contents held in memory are handed out without a copy, so relocating the section works on them
  // in place. Otherwise the buffer is shared, and the bytes last only until the next section is
  // read into it.
  if (elf_section_data(o)->this_hdr.contents != nullptr) {
    *contents = elf_section_data(o)->this_hdr.contents;
    return true;
  }
  if (o->_raw_size > lk.finfo->max_contents_size) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  *contents = lk.finfo->contents;
  return kelv_get_section_contents(lk.input, o, *contents, 0, o->_raw_size);
}

// The section's relocations, each checked to name a symbol the input has.
bool read_section_relocs(input_link &lk, asection *o, Elf_Internal_Rela **relocs,
                         kelv_size_type *count) {
  elf_final_link_info *finfo = lk.finfo;
  *relocs = nullptr;
  *count = 0;
  if ((o->flags & KELV_SEC_RELOC) == 0 || o->reloc_count == 0) return true;
  // One external relocation may unpack into several internal ones: 4 in the file with 3 internal
  // records each give 12, and that larger number is what goes to count.
  const kelv_size_type nrels =
      static_cast<kelv_size_type>(o->reloc_count) * lk.ibed->s->int_rels_per_ext_rel;
  kelv_elf_section_data *esd = elf_section_data(o);
  kelv_size_type ext = esd->rel_hdr.sh_size + (esd->rel_hdr2 ? esd->rel_hdr2->sh_size : 0);
  if (esd->relocs == nullptr &&
      (nrels > finfo->max_internal_reloc_count || ext > finfo->max_external_reloc_size)) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  *relocs = _kelv_elf_link_read_relocs(lk.input, o, finfo->external_relocs,
                                       finfo->internal_relocs, false);
  if (*relocs == nullptr) return false;
  *count = nrels;
  // Indices past the symbol table are refused here, before handle_discarded_relocs and
  // emit_input_relocs use them to reach into sections and the hash slots.
  for (kelv_size_type r = 0; r < nrels; ++r) {
    unsigned long symndx = elf_r_sym(lk.ibed->s, (*relocs)[r].r_info);
    if (symndx >= lk.symcount && !(symndx == 0 && lk.symcount == 0))
      return bad_reloc_symbol(lk.input, o, symndx);
  }
  return true;
}

// Relocations against symbols of discarded sections: debugging sections
// move to the kept twin or lose the relocation; others are reported.
bool handle_discarded_relocs(input_link &lk, asection *o, Elf_Internal_Rela *relocs,
                             kelv_size_type nrels) {
  // Works by editing what the back end reads next: the relocations, the sections array and the
  // global hash entries. A report neither ends the loop nor changes the result.
  elf_final_link_info *finfo = lk.finfo;
  kelv_link_info *info = lk.info;
  if (relocs == nullptr || elf_section_ignore_discarded_relocs(o)) return true;
  for (kelv_size_type r = 0; r < nrels; ++r) {
    Elf_Internal_Rela *rel = &relocs[r];
    unsigned long symndx = elf_r_sym(lk.ibed->s, rel->r_info);
    if (lk.global_symbol(symndx)) {
      elf_link_hash_entry **slot = lk.hash_slot(symndx);
      if (slot == nullptr) return bad_reloc_symbol(lk.input, o, symndx);
      elf_link_hash_entry *h = *slot;
      if (h == nullptr) continue;
      h = follow(h);
      if ((h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak) ||
          !elf_discarded_section(h->root.u.def.section))
        continue;
      asection *ds = h->root.u.def.section;
      if ((o->flags & KELV_SEC_DEBUGGING) != 0) {
        // Equal raw sizes are the test for a usable twin, since the symbol's offset is carried
        // over unchanged. The redirect is made in the hash entry, so it holds for later
        // relocations and inputs as well.
        if (ds->kept_section != nullptr && ds->kept_section->_raw_size == ds->_raw_size) {
          h->root.u.def.section = ds->kept_section;
        } else {
          KELV_ASSERT(symndx != 0, "elflink", 6154);
          std::memset(rel, 0, sizeof *rel);
        }
      } else {
        info->callbacks->error_handler(1, kelv_msg("%T: discarded in section `%s' from %s\n"),
                                       h->root.root.string, h->root.root.string, ds->name,
                                       kelv_archive_filename(ds->owner));
      }
    } else {
      asection *ls = finfo->sections[symndx];
      if (ls == nullptr || !elf_discarded_section(ls)) continue;
      if ((o->flags & KELV_SEC_DEBUGGING) != 0 || (ls->flags & KELV_SEC_LINK_ONCE) != 0) {
        if (ls->kept_section != nullptr && ls->kept_section->_raw_size == ls->_raw_size &&
            (o->flags & KELV_SEC_DEBUGGING) != 0) {
          // The back end gets this same array, so one change redirects the input's other
          // relocations against the symbol too.
          finfo->sections[symndx] = ls->kept_section;
        } else {
          // The place and type stay while the symbol and addend go to zero. A link-once target
          // named from a section without debugging information ends here even when it has a
          // matching twin, as the redirect is kept for debugging sections.
          rel->r_info = elf_r_info(lk.ibed->s, 0, rel->r_info);
          rel->r_addend = 0;
        }
      } else {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, kelv_msg("local symbol %d"),
                              discarded_local_counter++);
        const char *lname = n > 0 ? buf : "local symbol";
        info->callbacks->error_handler(1, kelv_msg("%T: discarded in section `%s' from %s\n"),
                                       lname, lname, ls->name, kelv_archive_filename(ls->owner));
      }
    }
  }
  return true;
}

// The output symbol index of a local symbol an emitted relocation names:
// its output section's symbol for a section symbol, else the symbol
// itself, written now if it was not kept.
bool output_local_reloc_symbol(input_link &lk, Elf_Internal_Rela *irela, unsigned long symndx,
                               bool rela_normal, kelv_vma *newndx) {
  elf_final_link_info *finfo = lk.finfo;
  Elf_Internal_Sym &isym = finfo->internal_syms[symndx];
  asection *sec = finfo->sections[symndx];
  if (elf_st_type(isym.st_info) == STT_SECTION) {
    if (sec != nullptr &&
        (kelv_is_abs_section(sec) ||
         (sec->output_section != nullptr && kelv_is_abs_section(sec->output_section)))) {
      *newndx = 0;
      return true;
    }
    if (sec == nullptr || sec->owner == nullptr || sec->output_section == nullptr) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    *newndx = static_cast<kelv_vma>(sec->output_section->target_index);
    KELV_ASSERT(*newndx != 0, "elflink", 6303);
    // The relocation now names the output section, so the addend must take in where the input
    // section sits in it: addend 8 with output_offset 0x40 becomes 0x48.
    if (rela_normal) irela->r_addend += sec->output_offset;
    return true;
  }
  // A symbol the discard options dropped is written after all. output_local_symbol stores its
  // index, so a second relocation against it reuses the same symbol. Under strip_all it may not be
  // written, and the link fails.
  if (finfo->indices[symndx] == -1) {
    if (lk.info->strip == strip_all) {
      kelv_set_error(kelv_error_invalid_operation);
      return false;
    }
    if (sec == nullptr || sec->output_section == nullptr) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    const char *name =
        kelv_elf_string_from_elf_section(lk.input, lk.symtab_hdr->sh_link, isym.st_name);
    if (name == nullptr || !output_local_symbol(finfo, lk.input, symndx, name)) return false;
  }
  *newndx = static_cast<kelv_vma>(finfo->indices[symndx]);
  return true;
}

// Moves the section's relocations to the output (places and symbol
// indices) and writes them through the writer or the back end's emitter;
// the hash slots of global symbols are patched when the output symbol
// table exists.
bool emit_input_relocs(input_link &lk, asection *o, Elf_Internal_Rela *relocs,
                       kelv_size_type nrels) {
  kelv *output = lk.output;
  kelv_link_info *info = lk.info;
  const elf_backend_data *bed = lk.bed;
  asection *osec = o->output_section;
  kelv_elf_section_data *esdo = elf_section_data(osec);
  kelv_elf_section_data *esdi = elf_section_data(o);
  unsigned int per = lk.ibed->s->int_rels_per_ext_rel;
  bool rela_normal = bed->rela_normal && esdi->rel_hdr.sh_entsize == bed->s->sizeof_rela;
  kelv_size_type hash_room = osec->reloc_count;
  // Each external relocation has one hash slot, and this section's slots follow those already
  // counted for the output section. With 5 counted and 3 internal records each, records 0 to 2 use
  // slot 5 and records 3 to 5 use slot 6.
  kelv_size_type slot = static_cast<kelv_size_type>(esdo->rel_count) + esdo->rel_count2;
  auto **rel_hash = reinterpret_cast<elf_link_hash_entry **>(esdo->rel_hashes);
  kelv_vma last_offset = o->output_offset + (info->relocatable ? 0 : osec->vma);
  for (kelv_size_type r = 0; r < nrels; ++r) {
    Elf_Internal_Rela *irela = &relocs[r];
    bool first_of_ext = r % per == 0;
    if (first_of_ext && (rel_hash == nullptr || slot >= hash_room)) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    elf_link_hash_entry **hslot = &rel_hash[slot];
    if (first_of_ext) *hslot = nullptr;
    kelv_vma off = _kelv_elf_section_offset(output, info, o, irela->r_offset);
    // The two highest values, -1 and -2, mean that the place has no counterpart in the output. The
    // record is blanked rather than removed, which keeps the counts right, and it takes the last
    // used offset so that ordered relocations stay ordered.
    if (off >= static_cast<kelv_vma>(-2)) {
      irela->r_offset = last_offset;
      irela->r_info = 0;
      irela->r_addend = 0;
    } else {
      irela->r_offset = off + o->output_offset + (info->relocatable ? 0 : osec->vma);
      last_offset = irela->r_offset;
      unsigned long symndx = elf_r_sym(lk.ibed->s, irela->r_info);
      if (symndx != 0) {
        kelv_vma newndx;
        if (lk.global_symbol(symndx)) {
          elf_link_hash_entry **hs = lk.hash_slot(symndx);
          if (hs == nullptr || *hs == nullptr) return bad_reloc_symbol(lk.input, o, symndx);
          elf_link_hash_entry *h = follow(*hs);
          // A global symbol must not have an output index yet. -2 replaces the -1 of a new entry
          // to ask for the symbol in the output, and index 0 is a placeholder until the record is
          // patched through its slot.
          KELV_ASSERT(h->indx < 0, "elflink", 6273);
          h->indx = -2;
          *hslot = h;
          newndx = 0;
        } else if (!output_local_reloc_symbol(lk, irela, symndx, rela_normal, &newndx)) {
          return false;
        }
        irela->r_info = elf_r_info(bed->s, newndx, irela->r_info);
      }
    }
    if (r % per == per - 1) ++slot;
  }
  auto emit = [&](Elf_Internal_Shdr *hdr, Elf_Internal_Rela *rels) {
    // The back end's emitter is used when neither relocatable output nor kept relocations were
    // asked for; in that case the hook's presence is the reason this function runs.
    if (bed->elf_backend_emit_relocs != nullptr && !info->relocatable && !info->emitrelocations)
      return bed->elf_backend_emit_relocs(output, o, hdr, rels);
    return _kelv_elf_link_output_relocs(output, o, hdr, rels);
  };
  if (esdi->rel_hdr.sh_size != 0 && !emit(&esdi->rel_hdr, relocs)) return false;
  if (esdi->rel_hdr2 != nullptr && esdi->rel_hdr2->sh_size != 0) {
    // The second header's records follow the first's in the same array. A first header of 0x30
    // bytes with 8-byte entries holds 6, so with 1 internal record each the second starts at
    // relocs + 6. The test for a zero entry size avoids dividing by it.
    kelv_size_type first = esdi->rel_hdr.sh_entsize != 0
                               ? esdi->rel_hdr.sh_size / esdi->rel_hdr.sh_entsize * per
                               : 0;
    if (!emit(esdi->rel_hdr2, relocs + first)) return false;
  }
  return true;
}

// Writes the relocated contents: through the back end, the stabs, merge or
// frame editors, or as they are.
bool write_section_contents(input_link &lk, asection *o, kelv_byte *contents) {
  kelv *output = lk.output;
  // A true result means the back end has dealt with the section itself; false is not an error but
  // hands it on to the cases below.
  if (lk.bed->elf_backend_write_section != nullptr &&
      lk.bed->elf_backend_write_section(output, o, contents))
    return true;
  switch (o->sec_info_type) {
    case ELF_INFO_TYPE_STABS:
      return _kelv_write_section_stabs(output, &elf_hash_table(lk.info)->stab_info, o,
                                       &elf_section_data(o)->sec_info, contents);
    case ELF_INFO_TYPE_MERGE:
      return _kelv_write_merged_section(output, o, elf_section_data(o)->sec_info);
    case ELF_INFO_TYPE_EH_FRAME:
      return _kelv_elf_write_section_eh_frame(output, lk.info, o, contents);
    default: {
      if ((o->flags & KELV_SEC_EXCLUDE) != 0) return true;
      kelv_size_type sz = o->_cooked_size != 0 ? o->_cooked_size : o->_raw_size;
      return kelv_set_section_contents(output, o->output_section, contents,
                                       static_cast<file_ptr>(o->output_offset), sz);
    }
  }
}

// Links one section of the input with contents: relocated by the back
// end, its relocations emitted when the output keeps them, then written.
bool link_input_section(input_link &lk, asection *o) {
  if (!o->linker_mark || (o->flags & KELV_SEC_HAS_CONTENTS) == 0 ||
      (o->_raw_size == 0 && (o->flags & KELV_SEC_RELOC) == 0) ||
      (o->flags & KELV_SEC_LINKER_CREATED) != 0 || o->output_section == nullptr)
    return true;
  kelv_byte *contents = nullptr;
  Elf_Internal_Rela *relocs = nullptr;
  kelv_size_type nrels = 0;
  if (!section_contents(lk, o, &contents) || !read_section_relocs(lk, o, &relocs, &nrels) ||
      !handle_discarded_relocs(lk, o, relocs, nrels))
    return false;
  elf_final_link_info *finfo = lk.finfo;
  // The order matters: the back end needs the relocations with the input's offsets and symbol
  // indices, and emit_input_relocs overwrites both in place, so it comes after. Discarded targets
  // are settled before either.
  if (lk.bed->elf_backend_relocate_section != nullptr &&
      !lk.bed->elf_backend_relocate_section(lk.output, lk.info, lk.input, o, contents, relocs,
                                            finfo->internal_syms, finfo->sections))
    return false;
  if (lk.emit_relocs && relocs != nullptr && !emit_input_relocs(lk, o, relocs, nrels))
    return false;
  return write_section_contents(lk, o, contents);
}

}  // namespace

kelv_boolean elf_link_input_kelv(elf_final_link_info *finfo, kelv *input_kelv) {
  if ((input_kelv->flags & KELV_DYNAMIC) != 0) return true;
  kelv *output = finfo->output_kelv;
  kelv_link_info *info = finfo->info;
  elf_obj_tdata *t = elf_tdata(input_kelv);
  input_link lk{finfo, input_kelv, output, info, get_elf_backend_data(output),
                get_elf_backend_data(input_kelv), t, &t->symtab_hdr};
  lk.emit_relocs = info->relocatable || info->emitrelocations ||
                   lk.bed->elf_backend_emit_relocs != nullptr;
  // Local symbols come first because the section loop relies on the sections, the indices and the
  // symbol bounds that these two calls fill in, and they are filled anew for each input.
  if (!read_local_symbols(lk) || !output_local_symbols(lk)) return false;
  for (asection *o = input_kelv->sections; o != nullptr; o = o->next)
    if (!link_input_section(lk, o)) return false;
  return true;
}

kelv_boolean elf_reloc_link_order(kelv *output_kelv, kelv_link_info *info, asection *output_section,
                                  kelv_link_order *link_order) {
  const elf_backend_data *bed = get_elf_backend_data(output_kelv);
  kelv_link_order_reloc *lr = link_order->u.reloc.p;
  reloc_howto_type *howto = kelv_reloc_type_lookup(output_kelv, lr->reloc);
  if (howto == nullptr) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  kelv_vma addend = lr->addend;
  kelv_elf_section_data *esdo = elf_section_data(output_section);
  kelv_size_type slot = static_cast<kelv_size_type>(esdo->rel_count) + esdo->rel_count2;
  // Both the hash slot and the record's bytes must fit what was reserved. With 3 relocations
  // written, 24-byte entries and 72 bytes reserved, a fourth would need 96 bytes and is refused.
  if (esdo->rel_hashes == nullptr || slot >= output_section->reloc_count ||
      (static_cast<kelv_size_type>(esdo->rel_count) + 1) * esdo->rel_hdr.sh_entsize >
          esdo->rel_hdr.sh_size) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  auto **rel_hash_ptr = reinterpret_cast<elf_link_hash_entry **>(esdo->rel_hashes) + slot;
  long indx;
  if (link_order->type == kelv_section_reloc_link_order) {
    indx = lr->u.section->target_index;
    KELV_ASSERT(indx != 0, "elflink", 6402);
    *rel_hash_ptr = nullptr;
  } else {
    auto *h = reinterpret_cast<elf_link_hash_entry *>(
        kelv_wrapped_link_hash_lookup(output_kelv, info, lr->u.name, false, false, true));
    if (h != nullptr &&
        (h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak)) {
      // A defined symbol is replaced by its output section's symbol, whose index is already known,
      // so the slot needs no patching; the addend takes in the section's address instead.
      asection *section = h->root.u.def.section;
      indx = section->output_section->target_index;
      *rel_hash_ptr = nullptr;
      addend += section->output_section->vma + section->output_offset;
    } else if (h != nullptr) {
      // An entry that is not defined gets its index later, as in emit_input_relocs: -2 asks for
      // the symbol and the slot remembers which record to patch.
      h->indx = -2;
      *rel_hash_ptr = h;
      indx = 0;
    } else {
      if (!info->callbacks->unattached_reloc(info, lr->u.name, nullptr, nullptr, 0)) return false;
      indx = 0;
    }
  }

  // Such a howto keeps the addend in the section's bytes, so it is worked into a zeroed buffer and
  // written at the order's offset. A zero addend needs no write.
  if (howto->partial_inplace && addend != 0) {
    kelv_size_type size = kelv_get_reloc_size(howto);
    auto *buf = static_cast<kelv_byte *>(kelv_zmalloc(size ? size : 1));
    if (buf == nullptr) return false;
    kelv_reloc_status_type rstat = _kelv_relocate_contents(howto, output_kelv, addend, buf);
    bool ok = true;
    // Overflow is left to the callback: true still writes the buffer, false ends the link. Other
    // bad statuses abort.
    if (rstat == kelv_reloc_overflow) {
      const char *name = link_order->type == kelv_section_reloc_link_order
                             ? lr->u.section->name
                             : lr->u.name;
      ok = info->callbacks->reloc_overflow(info, name, howto->name, addend, nullptr, nullptr, 0);
    } else if (rstat != kelv_reloc_ok) {
      std::free(buf);
      _kelv_abort("elflink", 6470, "elf_reloc_link_order");
    }
    if (ok)
      ok = kelv_set_section_contents(output_kelv, output_section, buf,
                                     static_cast<file_ptr>(link_order->offset), size);
    std::free(buf);
    if (!ok) return false;
  }

  kelv_vma offset = link_order->offset + (info->relocatable ? 0 : output_section->vma);
  // The internal records of one external relocation share its place; the first carries symbol and
  // type, the rest stay zero.
  Elf_Internal_Rela irel[3] = {};
  unsigned int per = bed->s->int_rels_per_ext_rel;
  for (unsigned int i = 0; i < per && i < 3; ++i) irel[i].r_offset = offset;
  irel[0].r_info = elf_r_info(bed->s, static_cast<kelv_vma>(indx), static_cast<kelv_vma>(howto->type));
  unsigned char *erel = esdo->rel_hdr.contents + esdo->rel_count * esdo->rel_hdr.sh_entsize;
  // A REL record has no addend field, so here the addend reaches the output just through the
  // in-place write above.
  if (esdo->rel_hdr.sh_type == SHT_REL) {
    bed->s->swap_reloc_out(output_kelv, irel, erel);
  } else {
    irel[0].r_addend = addend;
    bed->s->swap_reloca_out(output_kelv, irel, erel);
  }
  // Counted last, so that the next relocation takes the following record and hash slot.
  ++esdo->rel_count;
  return true;
}
