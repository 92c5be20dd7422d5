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

unsigned long r_symndx(const elf_backend_data *bed, kelv_vma r_info) {
  return bed->s->arch_size == 64 ? static_cast<unsigned long>(r_info >> 32)
                                 : static_cast<unsigned long>(r_info >> 8);
}
kelv_vma r_info_with(const elf_backend_data *bed, kelv_vma r_info, kelv_vma symndx) {
  return bed->s->arch_size == 64 ? (symndx << 32) | (r_info & 0xffffffff)
                                 : (symndx << 8) | (r_info & 0xff);
}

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
  Elf_Internal_Sym osym = finfo->internal_syms[i];
  asection *isec = finfo->sections[i];
  kelv *output = finfo->output_kelv;
  int shndx = _kelv_elf_section_from_kelv_section(output, isec->output_section);
  if (shndx == -1) return false;
  osym.st_shndx = static_cast<uint32_t>(shndx);
  finfo->indices[i] = static_cast<long>(output->symcount);
  osym.st_value += isec->output_offset;
  if (!finfo->info->relocatable) {
    osym.st_value += isec->output_section->vma;
    if (elf_st_type(osym.st_info) == STT_TLS) {
      KELV_ASSERT(finfo->first_tls_sec != nullptr, "elflink", 6062);
      if (finfo->first_tls_sec != nullptr) osym.st_value -= finfo->first_tls_sec->vma;
    }
  }
  (void)input;
  return elf_link_output_sym(finfo, name, &osym, isec);
}

}  // namespace

kelv_boolean elf_link_input_kelv(elf_final_link_info *finfo, kelv *input_kelv) {
  kelv *output = finfo->output_kelv;
  kelv_link_info *info = finfo->info;
  if ((input_kelv->flags & KELV_DYNAMIC) != 0) return true;
  const elf_backend_data *bed = get_elf_backend_data(output);
  const elf_backend_data *ibed = get_elf_backend_data(input_kelv);
  const bool emit_relocs =
      info->relocatable || info->emitrelocations || bed->elf_backend_emit_relocs != nullptr;

  elf_obj_tdata *t = elf_tdata(input_kelv);
  Elf_Internal_Shdr *symtab_hdr = &t->symtab_hdr;
  const auto [symcount, locsymcount, extsymoff] = elf_split_symbols(input_kelv);
  if (locsymcount > finfo->max_sym_count) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  if (locsymcount != 0 &&
      kelv_elf_get_elf_syms(input_kelv, symtab_hdr, locsymcount, 0, finfo->internal_syms,
                            finfo->external_syms, finfo->locsym_shndx) == nullptr)
    return false;
  auto **sym_hashes = reinterpret_cast<elf_link_hash_entry **>(t->sym_hashes);
  kelv_size_type nhashes = symcount > extsymoff ? symcount - extsymoff : 0;

  for (kelv_size_type i = 0; i < locsymcount; ++i) {
    Elf_Internal_Sym &isym = finfo->internal_syms[i];
    finfo->indices[i] = -1;
    finfo->sections[i] = nullptr;
    if (t->bad_symtab && elf_st_bind(isym.st_info) != STB_LOCAL) continue;

    asection *isec;
    if (isym.st_shndx == SHN_UNDEF) isec = &kelv_und_section;
    else if (isym.st_shndx < SHN_LORESERVE || isym.st_shndx > SHN_HIRESERVE) {
      isec = kelv_section_from_elf_index(input_kelv, isym.st_shndx);
      if (isec != nullptr && isec->sec_info_type == ELF_INFO_TYPE_MERGE &&
          elf_st_type(isym.st_info) != STT_SECTION)
        isym.st_value =
            _kelv_merged_section_offset(output, &isec, elf_section_data(isec)->sec_info,
                                        isym.st_value, 0);
    } else if (isym.st_shndx == SHN_ABS) isec = &kelv_abs_section;
    else if (isym.st_shndx == SHN_COMMON) isec = &kelv_com_section;
    else isec = nullptr;
    finfo->sections[i] = isec;

    if (i == 0 || elf_st_type(isym.st_info) == STT_SECTION) continue;
    if (info->strip == strip_all || info->discard == discard_all) continue;
    if (isec == nullptr) continue;
    if (isym.st_shndx != SHN_UNDEF && isym.st_shndx < SHN_LORESERVE &&
        ((!isec->linker_mark && (isec->flags & KELV_SEC_HAS_CONTENTS) != 0) ||
         (!info->relocatable && (isec->flags & KELV_SEC_EXCLUDE) != 0)))
      continue;
    const char *name =
        kelv_elf_string_from_elf_section(input_kelv, symtab_hdr->sh_link, isym.st_name);
    if (name == nullptr) return false;
    if (info->strip == strip_some &&
        kelv_hash_lookup(info->keep_hash, name, false, false) == nullptr)
      continue;
    bool local_label = input_kelv->xvec->_kelv_is_local_label_name != nullptr &&
                       input_kelv->xvec->_kelv_is_local_label_name(input_kelv, name);
    if (local_label && (info->discard == discard_l ||
                        (info->discard == discard_sec_merge && !info->relocatable &&
                         (isec->flags & KELV_SEC_MERGE) != 0)))
      continue;
    if (isec->output_section == nullptr) continue;
    if (!output_local_symbol(finfo, input_kelv, static_cast<unsigned long>(i), name)) return false;
  }

  for (asection *o = input_kelv->sections; o != nullptr; o = o->next) {
    if (!o->linker_mark || (o->flags & KELV_SEC_HAS_CONTENTS) == 0 ||
        (o->_raw_size == 0 && (o->flags & KELV_SEC_RELOC) == 0) ||
        (o->flags & KELV_SEC_LINKER_CREATED) != 0)
      continue;
    if (o->output_section == nullptr) continue;

    kelv_byte *contents;
    if (elf_section_data(o)->this_hdr.contents != nullptr) {
      contents = elf_section_data(o)->this_hdr.contents;
    } else {
      if (o->_raw_size > finfo->max_contents_size) {
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      contents = finfo->contents;
      if (!kelv_get_section_contents(input_kelv, o, contents, 0, o->_raw_size)) return false;
    }

    Elf_Internal_Rela *internal_relocs = nullptr;
    kelv_size_type nrels = 0;
    if ((o->flags & KELV_SEC_RELOC) != 0 && o->reloc_count != 0) {
      nrels = static_cast<kelv_size_type>(o->reloc_count) * ibed->s->int_rels_per_ext_rel;
      kelv_elf_section_data *esd = elf_section_data(o);
      kelv_size_type ext = esd->rel_hdr.sh_size + (esd->rel_hdr2 ? esd->rel_hdr2->sh_size : 0);
      if (esd->relocs == nullptr &&
          (nrels > finfo->max_internal_reloc_count || ext > finfo->max_external_reloc_size)) {
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      internal_relocs = _kelv_elf_link_read_relocs(input_kelv, o, finfo->external_relocs,
                                                   finfo->internal_relocs, false);
      if (internal_relocs == nullptr) return false;
    }

    // Every relocation names a symbol the input has.
    for (kelv_size_type r = 0; r < nrels; ++r) {
      unsigned long symndx = r_symndx(ibed, internal_relocs[r].r_info);
      if (symndx >= symcount && !(symndx == 0 && symcount == 0))
        return bad_reloc_symbol(input_kelv, o, symndx);
    }

    if (internal_relocs != nullptr && !elf_section_ignore_discarded_relocs(o)) {
      for (kelv_size_type r = 0; r < nrels; ++r) {
        Elf_Internal_Rela *rel = &internal_relocs[r];
        unsigned long symndx = r_symndx(ibed, rel->r_info);
        bool global = symndx >= locsymcount || (t->bad_symtab && finfo->sections[symndx] == nullptr);
        if (global) {
          if (symndx < extsymoff || symndx - extsymoff >= nhashes || sym_hashes == nullptr)
            return bad_reloc_symbol(input_kelv, o, symndx);
          elf_link_hash_entry *h = sym_hashes[symndx - extsymoff];
          if (h == nullptr) continue;
          h = follow(h);
          if ((h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak) ||
              !elf_discarded_section(h->root.u.def.section))
            continue;
          asection *ds = h->root.u.def.section;
          if ((o->flags & KELV_SEC_DEBUGGING) != 0) {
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
              finfo->sections[symndx] = ls->kept_section;
            } else {
              rel->r_info = r_info_with(ibed, rel->r_info, 0);
              rel->r_addend = 0;
            }
          } else {
            char buf[32];
            int n = std::snprintf(buf, sizeof buf, kelv_msg("local symbol %d"),
                                  discarded_local_counter++);
            const char *lname = n > 0 ? buf : "local symbol";
            info->callbacks->error_handler(1, kelv_msg("%T: discarded in section `%s' from %s\n"),
                                           lname, lname, ls->name,
                                           kelv_archive_filename(ls->owner));
          }
        }
      }
    }

    if (bed->elf_backend_relocate_section != nullptr &&
        !bed->elf_backend_relocate_section(output, info, input_kelv, o, contents, internal_relocs,
                                           finfo->internal_syms, finfo->sections))
      return false;

    if (emit_relocs && internal_relocs != nullptr) {
      asection *osec = o->output_section;
      kelv_elf_section_data *esdo = elf_section_data(osec);
      kelv_elf_section_data *esdi = elf_section_data(o);
      unsigned int per = ibed->s->int_rels_per_ext_rel;
      bool rela_normal = bed->rela_normal && esdi->rel_hdr.sh_entsize == bed->s->sizeof_rela;
      kelv_size_type hash_room = osec->reloc_count;
      kelv_size_type slot = static_cast<kelv_size_type>(esdo->rel_count) + esdo->rel_count2;
      auto **rel_hash = reinterpret_cast<elf_link_hash_entry **>(esdo->rel_hashes);
      kelv_vma last_offset = o->output_offset + (info->relocatable ? 0 : osec->vma);
      for (kelv_size_type r = 0; r < nrels; ++r) {
        Elf_Internal_Rela *irela = &internal_relocs[r];
        bool first_of_ext = r % per == 0;
        if (first_of_ext && (rel_hash == nullptr || slot >= hash_room)) {
          kelv_set_error(kelv_error_bad_value);
          return false;
        }
        elf_link_hash_entry **hslot = &rel_hash[slot];
        if (first_of_ext) *hslot = nullptr;
        kelv_vma off = _kelv_elf_section_offset(output, info, o, irela->r_offset);
        if (off >= static_cast<kelv_vma>(-2)) {
          irela->r_offset = last_offset;
          irela->r_info = 0;
          irela->r_addend = 0;
        } else {
          irela->r_offset = off + o->output_offset + (info->relocatable ? 0 : osec->vma);
          last_offset = irela->r_offset;
          unsigned long symndx = r_symndx(ibed, irela->r_info);
          if (symndx != 0) {
            bool global =
                symndx >= locsymcount || (t->bad_symtab && finfo->sections[symndx] == nullptr);
            kelv_vma newndx;
            if (global) {
              if (symndx < extsymoff || symndx - extsymoff >= nhashes || sym_hashes == nullptr ||
                  sym_hashes[symndx - extsymoff] == nullptr)
                return bad_reloc_symbol(input_kelv, o, symndx);
              elf_link_hash_entry *h = follow(sym_hashes[symndx - extsymoff]);
              KELV_ASSERT(h->indx < 0, "elflink", 6273);
              h->indx = -2;
              *hslot = h;
              newndx = 0;
            } else {
              Elf_Internal_Sym &isym = finfo->internal_syms[symndx];
              asection *sec = finfo->sections[symndx];
              if (elf_st_type(isym.st_info) == STT_SECTION) {
                if (sec != nullptr &&
                    (kelv_is_abs_section(sec) ||
                     (sec->output_section != nullptr && kelv_is_abs_section(sec->output_section)))) {
                  newndx = 0;
                } else {
                  if (sec == nullptr || sec->owner == nullptr || sec->output_section == nullptr) {
                    kelv_set_error(kelv_error_bad_value);
                    return false;
                  }
                  newndx = static_cast<kelv_vma>(sec->output_section->target_index);
                  KELV_ASSERT(newndx != 0, "elflink", 6303);
                  if (rela_normal) irela->r_addend += sec->output_offset;
                }
              } else {
                if (finfo->indices[symndx] == -1) {
                  if (info->strip == strip_all) {
                    kelv_set_error(kelv_error_invalid_operation);
                    return false;
                  }
                  if (sec == nullptr || sec->output_section == nullptr) {
                    kelv_set_error(kelv_error_bad_value);
                    return false;
                  }
                  const char *name = kelv_elf_string_from_elf_section(
                      input_kelv, symtab_hdr->sh_link, isym.st_name);
                  if (name == nullptr || !output_local_symbol(finfo, input_kelv, symndx, name))
                    return false;
                }
                newndx = static_cast<kelv_vma>(finfo->indices[symndx]);
              }
            }
            irela->r_info = r_info_with(bed, irela->r_info, newndx);
          }
        }
        if (r % per == per - 1) ++slot;
      }
      // The hash slots of global symbols are patched when the output
      // symbol table exists; relocations go through the writer or the back
      // end's emitter.
      auto emit = [&](Elf_Internal_Shdr *hdr, Elf_Internal_Rela *rels) {
        if (bed->elf_backend_emit_relocs != nullptr && !info->relocatable &&
            !info->emitrelocations)
          return bed->elf_backend_emit_relocs(output, o, hdr, rels);
        return _kelv_elf_link_output_relocs(output, o, hdr, rels);
      };
      if (esdi->rel_hdr.sh_size != 0 && !emit(&esdi->rel_hdr, internal_relocs)) return false;
      if (esdi->rel_hdr2 != nullptr && esdi->rel_hdr2->sh_size != 0) {
        kelv_size_type first = esdi->rel_hdr.sh_entsize != 0
                                   ? esdi->rel_hdr.sh_size / esdi->rel_hdr.sh_entsize * per
                                   : 0;
        if (!emit(esdi->rel_hdr2, internal_relocs + first)) return false;
      }
    }

    if (bed->elf_backend_write_section != nullptr &&
        bed->elf_backend_write_section(output, o, contents)) {
      continue;
    }
    switch (o->sec_info_type) {
      case ELF_INFO_TYPE_STABS:
        if (!_kelv_write_section_stabs(output, &elf_hash_table(info)->stab_info, o,
                                       &elf_section_data(o)->sec_info, contents))
          return false;
        break;
      case ELF_INFO_TYPE_MERGE:
        if (!_kelv_write_merged_section(output, o, elf_section_data(o)->sec_info)) return false;
        break;
      case ELF_INFO_TYPE_EH_FRAME:
        if (!_kelv_elf_write_section_eh_frame(output, info, o, contents)) return false;
        break;
      default: {
        if ((o->flags & KELV_SEC_EXCLUDE) != 0) break;
        kelv_size_type sz = o->_cooked_size != 0 ? o->_cooked_size : o->_raw_size;
        if (!kelv_set_section_contents(output, o->output_section, contents,
                                       static_cast<file_ptr>(o->output_offset), sz))
          return false;
        break;
      }
    }
  }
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
      asection *section = h->root.u.def.section;
      indx = section->output_section->target_index;
      *rel_hash_ptr = nullptr;
      addend += section->output_section->vma + section->output_offset;
    } else if (h != nullptr) {
      h->indx = -2;
      *rel_hash_ptr = h;
      indx = 0;
    } else {
      if (!info->callbacks->unattached_reloc(info, lr->u.name, nullptr, nullptr, 0)) return false;
      indx = 0;
    }
  }

  if (howto->partial_inplace && addend != 0) {
    kelv_size_type size = kelv_get_reloc_size(howto);
    auto *buf = static_cast<kelv_byte *>(kelv_zmalloc(size ? size : 1));
    if (buf == nullptr) return false;
    kelv_reloc_status_type rstat = _kelv_relocate_contents(howto, output_kelv, addend, buf);
    bool ok = true;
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
  Elf_Internal_Rela irel[3] = {};
  unsigned int per = bed->s->int_rels_per_ext_rel;
  for (unsigned int i = 0; i < per && i < 3; ++i) irel[i].r_offset = offset;
  irel[0].r_info = r_info_with(bed, static_cast<kelv_vma>(howto->type), static_cast<kelv_vma>(indx));
  unsigned char *erel = esdo->rel_hdr.contents + esdo->rel_count * esdo->rel_hdr.sh_entsize;
  if (esdo->rel_hdr.sh_type == SHT_REL) {
    bed->s->swap_reloc_out(output_kelv, irel, erel);
  } else {
    irel[0].r_addend = addend;
    bed->s->swap_reloca_out(output_kelv, irel, erel);
  }
  ++esdo->rel_count;
  return true;
}
