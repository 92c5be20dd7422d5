// Relocating one input section of a MIPS ELF link: addends read from the
// contents (REL) or the records (RELA), HI16 paired with its LO16, values
// computed and written into the fields with the MIPS16 and JALX forms, and
// run-time relocations made in ".rel.dyn".
//
// Every relocation is checked before it is used: its type must be known,
// its symbol index inside the input's symbol table and its field inside the
// section; a bad one fails the link with a message naming the input.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstring>

namespace {

unsigned int howto_bytes(const reloc_howto_type *howto) {
  switch (howto->size) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 4: return 8;
    default: return 0;
  }
}

bool mips16_field(unsigned int r_type) { return r_type == R_MIPS16_26 || r_type == R_MIPS16_GPREL; }

reloc_howto_type *rtype_to_howto(kelv *abfd, unsigned int r_type, bool rela_p) {
  if (mips_elf_class(abfd) == ELFCLASS64) return mips_elf64_rtype_to_howto(r_type, rela_p);
  if (mips_elf_new_abi_p(abfd)) return mips_elf_n32_rtype_to_howto(r_type, rela_p);
  return mips_elf32_rtype_to_howto(r_type, false);
}

bool bad_relocation(kelv *input_kelv, asection *input_section, const Elf_Internal_Rela *rel,
                    const char *what) {
  _kelv_error_handler("%s: %s+0x%lx: %s", kelv_archive_filename(input_kelv), input_section->name,
                      static_cast<unsigned long>(rel->r_offset), what);
  kelv_set_error(kelv_error_bad_value);
  return false;
}

// Writes the 64-bit field of an o32 R_MIPS_64 as the value and its sign
// word, in the input's word order.
void put_o32_64(kelv *input_kelv, kelv_byte *contents, kelv_vma offset, kelv_vma value) {
  kelv_vma sign = (value & 0x80000000u) != 0 ? 0xffffffffu : 0;
  bool big = input_kelv->xvec->byteorder == KELV_ENDIAN_BIG;
  input_kelv->xvec->kelv_putx32(big ? sign : value, contents + offset);
  input_kelv->xvec->kelv_putx32(big ? value : sign, contents + offset + 4);
}

}  // namespace

const Elf_Internal_Rela *mips_elf_next_relocation(kelv *, unsigned int r_type,
                                                  const Elf_Internal_Rela *relocation,
                                                  const Elf_Internal_Rela *relend) {
  for (; relocation < relend; ++relocation)
    if (mips_elf_r_type(relocation->r_info) == r_type) return relocation;
  kelv_set_error(kelv_error_bad_value);
  return nullptr;
}

// The low part paired with a HI16 (or a local GOT16) at rel: the next LO16
// against the same symbol, as the MIPS ABI defines it.
static const Elf_Internal_Rela *paired_lo16(kelv *abfd, unsigned int lo_type,
                                            const Elf_Internal_Rela *rel,
                                            const Elf_Internal_Rela *relend) {
  for (const Elf_Internal_Rela *r = rel; r < relend;) {
    r = mips_elf_next_relocation(abfd, lo_type, r, relend);
    if (r == nullptr) return nullptr;
    if (mips_elf_r_symndx(abfd, r->r_info) == mips_elf_r_symndx(abfd, rel->r_info)) return r;
    ++r;
  }
  kelv_set_error(kelv_error_bad_value);
  return nullptr;
}

kelv_vma mips_elf_obtain_contents(reloc_howto_type *howto, const Elf_Internal_Rela *relocation,
                                  kelv *input_kelv, const kelv_byte *contents) {
  const kelv_byte *location = contents + relocation->r_offset;
  kelv_vma x;
  switch (howto_bytes(howto)) {
    case 1: x = *location; break;
    case 2: x = input_kelv->xvec->kelv_getx16(location); break;
    case 4: x = input_kelv->xvec->kelv_getx32(location); break;
    case 8: x = input_kelv->xvec->kelv_getx64(location); break;
    default: _kelv_abort("mips_elf_obtain_contents", "elfxx-mips.c");
  }
  if (mips16_field(mips_elf_r_type(relocation->r_info)) &&
      input_kelv->xvec->byteorder == KELV_ENDIAN_LITTLE)
    x = ((x & 0xffff) << 16) | ((x & 0xffff0000) >> 16);
  return x;
}

kelv_boolean mips_elf_perform_relocation(kelv_link_info *info, reloc_howto_type *howto,
                                         const Elf_Internal_Rela *relocation, kelv_vma value,
                                         kelv *input_kelv, asection *input_section,
                                         kelv_byte *contents, kelv_boolean require_jalx) {
  const unsigned int r_type = mips_elf_r_type(relocation->r_info);
  kelv_vma x = mips_elf_obtain_contents(howto, relocation, input_kelv, contents);
  x &= ~howto->dst_mask;
  if (r_type == R_MIPS16_26 && !info->relocatable)
    value = ((value & 0x1f0000) << 5) | ((value & 0x3e00000) >> 5) | (value & 0xffff);
  else if (r_type == R_MIPS16_GPREL)
    value = ((value & 0x7e0) << 16) | ((value & 0xf800) << 5) | (value & 0x1f);
  x |= value & howto->dst_mask;

  if (require_jalx) {
    kelv_vma opcode = x >> 26;
    bool ok = r_type == R_MIPS16_26 ? (opcode == 6 || opcode == 7) : (opcode == 3 || opcode == 0x1d);
    if (!ok) {
      _kelv_error_handler("%s: %s+0x%lx: jump to stub routine which is not jal",
                          kelv_archive_filename(input_kelv), input_section->name,
                          static_cast<unsigned long>(relocation->r_offset));
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    x = (x & 0x3ffffff) | (kelv_vma{r_type == R_MIPS16_26 ? 7u : 0x1du} << 26);
  }

  if (mips16_field(r_type) && input_kelv->xvec->byteorder == KELV_ENDIAN_LITTLE)
    x = ((x & 0xffff) << 16) | ((x & 0xffff0000) >> 16);

  kelv_byte *location = contents + relocation->r_offset;
  switch (howto_bytes(howto)) {
    case 1: *location = static_cast<kelv_byte>(x); break;
    case 2: input_kelv->xvec->kelv_putx16(x, location); break;
    case 4: input_kelv->xvec->kelv_putx32(x, location); break;
    case 8: input_kelv->xvec->kelv_putx64(x, location); break;
    default: _kelv_abort("mips_elf_perform_relocation", "elfxx-mips.c");
  }
  return true;
}

void mips_elf_allocate_dynamic_relocations(kelv *abfd, unsigned int n) {
  asection *s = mips_elf_rel_dyn_section(abfd, false);
  KELV_ASSERT(s != nullptr, "elfxx-mips.c");
  if (s == nullptr) return;
  const unsigned int rel_size = get_elf_backend_data(abfd)->s->sizeof_rel;
  if (s->_raw_size == 0) {
    s->_raw_size += rel_size;
    ++s->reloc_count;
  }
  s->_raw_size += static_cast<kelv_size_type>(n) * rel_size;
}

kelv_boolean mips_elf_create_dynamic_relocation(kelv *output_kelv, kelv_link_info *info,
                                                const Elf_Internal_Rela *rel,
                                                mips_elf_link_hash_entry *h, asection *sec,
                                                kelv_vma symbol, kelv_vma *addendp,
                                                asection *input_section) {
  kelv *dynobj = elf_hash_table(info)->dynobj;
  asection *sreloc = dynobj != nullptr ? mips_elf_rel_dyn_section(dynobj, false) : nullptr;
  const elf_size_info *si = get_elf_backend_data(output_kelv)->s;
  const bool elf64 = mips_elf_class(output_kelv) == ELFCLASS64;
  const unsigned int rel_size = si->sizeof_rel;
  if (sreloc == nullptr || sreloc->contents == nullptr ||
      static_cast<kelv_size_type>(sreloc->reloc_count + 1) * rel_size > sreloc->_raw_size) {
    KELV_ASSERT(false, "elfxx-mips.c");
    kelv_set_error(kelv_error_bad_value);
    return false;
  }

  // The place as the section's editor (frames, stabs) laid it out.
  Elf_Internal_Rela outrel[3]{};
  for (int i = 0; i < 3; ++i)
    outrel[i].r_offset =
        _kelv_elf_section_offset(output_kelv, info, input_section, rel[elf64 ? i : 0].r_offset);
  kelv_byte *slot = sreloc->contents + sreloc->reloc_count * rel_size;
  // A deleted place, or one the editor made pc-relative (its field then
  // takes the absolute value, which the editor turns into a distance):
  // no run-time relocation, only the null record in its slot.
  if (outrel[0].r_offset == MINUS_ONE || outrel[0].r_offset == MINUS_ONE - 1) {
    if (outrel[0].r_offset == MINUS_ONE - 1) *addendp += symbol;
    Elf_Internal_Rela none[3]{};
    si->swap_reloc_out(output_kelv, none, slot);
    ++sreloc->reloc_count;
    return true;
  }
  const unsigned int r_type = mips_elf_r_type(rel->r_info);

  long indx;
  bool defined_p;
  bool irix = get_elf_backend_data(output_kelv)->elf_backend_mips_irix_compat != nullptr &&
              get_elf_backend_data(output_kelv)->elf_backend_mips_irix_compat(output_kelv) != ict_none;
  if (h != nullptr &&
      !(info->symbolic && (h->root.elf_link_hash_flags & ELF_LINK_DEFD_REGULAR) != 0) &&
      h->root.dynindx != -1) {
    indx = h->root.dynindx;
    defined_p = irix && (h->root.elf_link_hash_flags & ELF_LINK_DEFD_REGULAR) != 0;
  } else {
    if (sec == nullptr || (!kelv_is_abs_section(sec) && sec->owner == nullptr)) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    if (kelv_is_abs_section(sec)) indx = 0;
    else {
      asection *osec = sec->output_section;
      indx = osec != nullptr && elf_section_data(osec) != nullptr ? elf_section_data(osec)->dynindx : 0;
      if (indx == 0) _kelv_abort("mips_elf_create_dynamic_relocation", "elfxx-mips.c");
    }
    if (!irix) indx = 0;
    defined_p = true;
  }
  if (defined_p && r_type != R_MIPS_REL32) *addendp += symbol;

  const kelv_vma base = input_section->output_section->vma + input_section->output_offset;
  outrel[0].r_info = elf64 ? (kelv_vma(indx) << 32 | R_MIPS_REL32) : (kelv_vma(indx) << 8 | R_MIPS_REL32);
  outrel[1].r_info = elf64 ? kelv_vma{R_MIPS_64} : 0;
  outrel[2].r_info = 0;
  for (auto &r : outrel) r.r_offset += base;

  si->swap_reloc_out(output_kelv, outrel, slot);
  ++sreloc->reloc_count;
  elf_section_data(input_section->output_section)->this_hdr.sh_flags |= SHF_WRITE;
  return true;
}

kelv_boolean _kelv_mips_elf_relocate_section(kelv *output_kelv, kelv_link_info *info,
                                             kelv *input_kelv, asection *input_section,
                                             kelv_byte *contents, Elf_Internal_Rela *relocs,
                                             Elf_Internal_Sym *local_syms,
                                             asection **local_sections) {
  const elf_backend_data *bed = get_elf_backend_data(input_kelv);
  const unsigned int per_ext = bed->s->int_rels_per_ext_rel;
  kelv_elf_section_data *esd = elf_section_data(input_section);
  const Elf_Internal_Shdr *rel_hdr = &esd->rel_hdr;
  const kelv_size_type count = static_cast<kelv_size_type>(input_section->reloc_count) * per_ext;
  const Elf_Internal_Rela *relend = relocs + count;
  const kelv_size_type first_hdr =
      rel_hdr->sh_entsize != 0 ? rel_hdr->sh_size / rel_hdr->sh_entsize * per_ext : count;
  const bool input_new_abi = mips_elf_new_abi_p(input_kelv);
  const bool output_new_abi = mips_elf_new_abi_p(output_kelv);
  const bool big = input_kelv->xvec->byteorder == KELV_ENDIAN_BIG;
  const Elf_Internal_Shdr &symtab_hdr = elf_tdata(input_kelv)->symtab_hdr;
  const kelv_size_type nsyms =
      symtab_hdr.sh_entsize != 0 ? symtab_hdr.sh_size / symtab_hdr.sh_entsize : 0;
  // A section its editor rewrites (frames, merged strings, stabs) is
  // relocated in its input form: offsets index the input's raw bytes and
  // the editor maps them to where the output puts them.
  const kelv_size_type size =
      input_section->sec_info_type != ELF_INFO_TYPE_NONE || input_section->_cooked_size == 0
          ? input_section->_raw_size
          : input_section->_cooked_size;

  kelv_vma addend = 0;
  bool use_saved_addend_p = false;
  for (Elf_Internal_Rela *rel = relocs; rel < relend; ++rel) {
    const unsigned int r_type = mips_elf_r_type(rel->r_info);
    const unsigned long r_symndx = mips_elf_r_symndx(input_kelv, rel->r_info);
    const Elf_Internal_Shdr *hdr =
        static_cast<kelv_size_type>(rel - relocs) < first_hdr ? rel_hdr : esd->rel_hdr2;
    const bool rela_hdr = hdr != nullptr && hdr->sh_entsize != bed->s->sizeof_rel;

    // The howto: an o32 R_MIPS_64 is an R_MIPS_32 on the low word.
    reloc_howto_type *howto;
    kelv_vma r_offset_fix = 0;
    if (r_type == R_MIPS_64 && !input_new_abi) {
      howto = mips_elf32_rtype_to_howto(R_MIPS_32, false);
      if (big) r_offset_fix = 4;
    } else {
      howto = rtype_to_howto(input_kelv, r_type, rela_hdr);
    }
    if (howto == nullptr || howto == &elf_mips_unknown_howto || howto_bytes(howto) == 0) {
      char what[48];
      std::snprintf(what, sizeof what, "unsupported relocation type %u", r_type);
      return bad_relocation(input_kelv, input_section, rel, what);
    }
    if (r_symndx >= nsyms && !(r_symndx == 0 && nsyms == 0))
      return bad_relocation(input_kelv, input_section, rel, "bad symbol index");
    rel->r_offset += r_offset_fix;
    if (rel->r_offset > size || howto_bytes(howto) > size - rel->r_offset ||
        (r_type == R_MIPS_64 && !input_new_abi && (rel->r_offset - r_offset_fix) + 8 > size)) {
      rel->r_offset -= r_offset_fix;
      return bad_relocation(input_kelv, input_section, rel, "relocation outside its section");
    }
    if (r_symndx != 0 && !mips_elf_local_relocation_p(input_kelv, rel, local_sections, false) &&
        elf_tdata(input_kelv)->sym_hashes == nullptr)
      return bad_relocation(input_kelv, input_section, rel, "bad symbol index");

    // The addend.
    bool rela_relocation_p = true;
    if (!use_saved_addend_p) {
      if (!rela_hdr) {
        rela_relocation_p = false;
        addend = mips_elf_obtain_contents(howto, rel, input_kelv, contents) & howto->src_mask;
        addend <<= howto->rightshift;
        if (r_type == R_MIPS_HI16 || r_type == R_MIPS_GNU_REL_HI16 ||
            (r_type == R_MIPS_GOT16 &&
             mips_elf_local_relocation_p(input_kelv, rel, local_sections, false))) {
          const unsigned int lo_type = r_type == R_MIPS_GNU_REL_HI16 ? R_MIPS_GNU_REL_LO16 : R_MIPS_LO16;
          const Elf_Internal_Rela *lo16 = paired_lo16(input_kelv, lo_type, rel, relend);
          if (lo16 == nullptr ||
              lo16->r_offset > size || size - lo16->r_offset < 4) {
            bad_relocation(input_kelv, input_section, rel, "no matching LO16 relocation");
            return false;
          }
          reloc_howto_type *lo16_howto = rtype_to_howto(input_kelv, lo_type, false);
          kelv_vma l = mips_elf_obtain_contents(lo16_howto, lo16, input_kelv, contents) &
                       lo16_howto->src_mask;
          l = _kelv_mips_elf_sign_extend(l << lo16_howto->rightshift, 16);
          addend = (addend << 16) + l;
          if (r_type == R_MIPS_GNU_REL_HI16) addend -= lo16->r_offset - rel->r_offset;
        } else if (r_type == R_MIPS16_GPREL) {
          addend = ((addend & 0x1f0000) >> 5) | ((addend & 0x7e00000) >> 16) | (addend & 0x1f);
        }
      } else {
        addend = rel->r_addend;
      }
    }

    if (info->relocatable) {
      rel->r_offset -= r_offset_fix;
      if (!mips_elf_local_relocation_p(input_kelv, rel, local_sections, false)) continue;
      if (r_type == R_MIPS_GPREL16 || r_type == R_MIPS_LITERAL || r_type == R_MIPS_GPREL32 ||
          r_type == R_MIPS16_GPREL)
        addend -= _kelv_get_gp_value(output_kelv) - _kelv_get_gp_value(input_kelv);
      Elf_Internal_Sym *sym = local_syms + r_symndx;
      if (elf_st_type(sym->st_info) == STT_SECTION && local_sections[r_symndx] != nullptr)
        addend += local_sections[r_symndx]->output_offset;
      if (howto->partial_inplace) {
        if (r_type == R_MIPS_HI16 || r_type == R_MIPS_GOT16 || r_type == R_MIPS_GNU_REL_HI16)
          addend = mips_elf_high(addend);
        else if (r_type == R_MIPS_HIGHER) addend = mips_elf_higher(addend);
        else if (r_type == R_MIPS_HIGHEST) addend = mips_elf_highest(addend);
      }
      if (rela_relocation_p) {
        rel->r_addend = addend;
      } else {
        addend = (addend >> howto->rightshift) & howto->dst_mask;
        if (r_type == R_MIPS_64 && !output_new_abi) put_o32_64(input_kelv, contents, rel->r_offset, addend);
        else if (!mips_elf_perform_relocation(info, howto, rel, addend, input_kelv, input_section,
                                              contents, false))
          return false;
      }
      continue;
    }

    // Final link.
    use_saved_addend_p = rel + 1 < relend && rel[1].r_offset == rel->r_offset &&
                         mips_elf_r_type(rel[1].r_info) != R_MIPS_NONE;
    addend >>= howto->rightshift;
    kelv_vma value = 0;
    const char *name = nullptr;
    kelv_boolean require_jalx = false;
    switch (mips_elf_calculate_relocation(output_kelv, input_kelv, input_section, info, rel,
                                          addend, howto, local_syms, local_sections, &value,
                                          &name, &require_jalx, use_saved_addend_p)) {
      case kelv_reloc_continue:
      case kelv_reloc_undefined:
        continue;
      case kelv_reloc_notsupported:
        info->callbacks->warning(info, "internal error: unsupported relocation error", name,
                                 input_kelv, input_section, rel->r_offset);
        kelv_set_error(kelv_error_bad_value);
        return false;
      case kelv_reloc_outofrange:
        // No GOT slot could be made; the GOT code has reported why.
        if (kelv_get_error() != kelv_error_bad_value) kelv_set_error(kelv_error_bad_value);
        return false;
      case kelv_reloc_overflow:
        if (!use_saved_addend_p) {
          KELV_ASSERT(name != nullptr, "elfxx-mips.c");
          if (!info->callbacks->reloc_overflow(info, name, howto->name, 0, input_kelv,
                                               input_section, rel->r_offset))
            return false;
        }
        break;
      case kelv_reloc_ok:
        break;
      default:
        _kelv_abort("_kelv_mips_elf_relocate_section", "elfxx-mips.c");
    }

    if (use_saved_addend_p) {
      addend = value;
      continue;
    }
    if (r_type == R_MIPS_64 && !output_new_abi) {
      rel->r_offset -= r_offset_fix;
      put_o32_64(input_kelv, contents, rel->r_offset, value);
    } else if (!mips_elf_perform_relocation(info, howto, rel, value, input_kelv, input_section,
                                            contents, require_jalx)) {
      return false;
    }
  }
  return true;
}
