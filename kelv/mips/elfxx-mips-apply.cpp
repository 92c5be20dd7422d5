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
#include <string>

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
      // The section's own dynamic symbol names it only below the 16-bit
      // limit; past it its slot holds the null symbol.
      if (irix && !_kelv_elf_dynamic_shndx_fits(input_section->owner, osec->name, osec))
        return false;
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

namespace {

// The input section being relocated and what each of its relocations is
// checked against: the records' two headers, the symbol table's size and
// the section's; the addend a relocation leaves for the next at the same
// place.
struct mips_section_relocation {
  kelv *output_kelv;
  kelv_link_info *info;
  kelv *input_kelv;
  asection *input_section;
  kelv_byte *contents;
  Elf_Internal_Rela *relocs;
  Elf_Internal_Sym *local_syms;
  asection **local_sections;
  const elf_backend_data *bed = nullptr;
  kelv_elf_section_data *esd = nullptr;
  const Elf_Internal_Rela *relend = nullptr;
  kelv_size_type first_hdr = 0;
  bool input_new_abi = false;
  bool output_new_abi = false;
  bool big = false;
  kelv_size_type nsyms = 0;
  kelv_size_type size = 0;
  kelv_vma addend = 0;
  bool use_saved_addend_p = false;
};

// One relocation record with its type, symbol and howto found; an o32
// R_MIPS_64 is an R_MIPS_32 on the low word, r_offset_fix from the record's
// offset.
struct mips_relocation {
  Elf_Internal_Rela *rel;
  unsigned int r_type;
  unsigned long r_symndx;
  bool rela_hdr;
  reloc_howto_type *howto;
  kelv_vma r_offset_fix;
};

// The section's record count and headers, the ABIs, the symbol table's
// size and the section's size the offsets are checked against.
void describe_section(mips_section_relocation &s) {
  s.bed = get_elf_backend_data(s.input_kelv);
  const unsigned int per_ext = s.bed->s->int_rels_per_ext_rel;
  s.esd = elf_section_data(s.input_section);
  const Elf_Internal_Shdr *rel_hdr = &s.esd->rel_hdr;
  const kelv_size_type count = static_cast<kelv_size_type>(s.input_section->reloc_count) * per_ext;
  s.relend = s.relocs + count;
  s.first_hdr = rel_hdr->sh_entsize != 0 ? rel_hdr->sh_size / rel_hdr->sh_entsize * per_ext : count;
  s.input_new_abi = mips_elf_new_abi_p(s.input_kelv);
  s.output_new_abi = mips_elf_new_abi_p(s.output_kelv);
  s.big = s.input_kelv->xvec->byteorder == KELV_ENDIAN_BIG;
  const Elf_Internal_Shdr &symtab_hdr = elf_tdata(s.input_kelv)->symtab_hdr;
  s.nsyms = symtab_hdr.sh_entsize != 0 ? symtab_hdr.sh_size / symtab_hdr.sh_entsize : 0;
  // A section its editor rewrites (frames, merged strings, stabs) is
  // relocated in its input form: offsets index the input's raw bytes and
  // the editor maps them to where the output puts them.
  const asection *sec = s.input_section;
  s.size = sec->sec_info_type != ELF_INFO_TYPE_NONE || sec->_cooked_size == 0 ? sec->_raw_size
                                                                              : sec->_cooked_size;
}

// The record's type, symbol and howto, each checked: a known type, a
// symbol of the table, a field inside the section, and a global symbol
// only where the input has their entries.
bool cook_relocation(const mips_section_relocation &s, Elf_Internal_Rela *rel, mips_relocation &r) {
  r.rel = rel;
  r.r_type = mips_elf_r_type(rel->r_info);
  r.r_symndx = mips_elf_r_symndx(s.input_kelv, rel->r_info);
  const Elf_Internal_Shdr *hdr =
      static_cast<kelv_size_type>(rel - s.relocs) < s.first_hdr ? &s.esd->rel_hdr : s.esd->rel_hdr2;
  r.rela_hdr = hdr != nullptr && hdr->sh_entsize != s.bed->s->sizeof_rel;
  r.r_offset_fix = 0;
  const bool o32_64 = r.r_type == R_MIPS_64 && !s.input_new_abi;
  if (o32_64) {
    r.howto = mips_elf32_rtype_to_howto(R_MIPS_32, false);
    if (s.big) r.r_offset_fix = 4;
  } else {
    r.howto = rtype_to_howto(s.input_kelv, r.r_type, r.rela_hdr);
  }
  if (r.howto == nullptr || r.howto == &elf_mips_unknown_howto || howto_bytes(r.howto) == 0) {
    char what[48];
    std::snprintf(what, sizeof what, "unsupported relocation type %u", r.r_type);
    return bad_relocation(s.input_kelv, s.input_section, rel, what);
  }
  if (r.r_symndx >= s.nsyms && !(r.r_symndx == 0 && s.nsyms == 0))
    return bad_relocation(s.input_kelv, s.input_section, rel, "bad symbol index");
  rel->r_offset += r.r_offset_fix;
  if (rel->r_offset > s.size || howto_bytes(r.howto) > s.size - rel->r_offset ||
      (o32_64 && (rel->r_offset - r.r_offset_fix) + 8 > s.size)) {
    rel->r_offset -= r.r_offset_fix;
    return bad_relocation(s.input_kelv, s.input_section, rel, "relocation outside its section");
  }
  if (r.r_symndx != 0 && !mips_elf_local_relocation_p(s.input_kelv, rel, s.local_sections, false) &&
      elf_tdata(s.input_kelv)->sym_hashes == nullptr)
    return bad_relocation(s.input_kelv, s.input_section, rel, "bad symbol index");
  return true;
}

// A HI16's (or a local GOT16's) addend: its own high half and the low
// half of the LO16 that pairs with it.
bool add_paired_lo16(mips_section_relocation &s, const mips_relocation &r) {
  const unsigned int lo_type = r.r_type == R_MIPS_GNU_REL_HI16 ? R_MIPS_GNU_REL_LO16 : R_MIPS_LO16;
  const Elf_Internal_Rela *lo16 = paired_lo16(s.input_kelv, lo_type, r.rel, s.relend);
  if (lo16 == nullptr || lo16->r_offset > s.size || s.size - lo16->r_offset < 4) {
    bad_relocation(s.input_kelv, s.input_section, r.rel, "no matching LO16 relocation");
    return false;
  }
  reloc_howto_type *lo16_howto = rtype_to_howto(s.input_kelv, lo_type, false);
  kelv_vma l =
      mips_elf_obtain_contents(lo16_howto, lo16, s.input_kelv, s.contents) & lo16_howto->src_mask;
  l = _kelv_mips_elf_sign_extend(l << lo16_howto->rightshift, 16);
  s.addend = (s.addend << 16) + l;
  if (r.r_type == R_MIPS_GNU_REL_HI16) s.addend -= lo16->r_offset - r.rel->r_offset;
  return true;
}

// The addend: the record's (RELA), or the field's in the contents (REL),
// where rela_relocation_p is cleared.
bool read_addend(mips_section_relocation &s, const mips_relocation &r, bool &rela_relocation_p) {
  if (r.rela_hdr) {
    s.addend = r.rel->r_addend;
    return true;
  }
  rela_relocation_p = false;
  s.addend = mips_elf_obtain_contents(r.howto, r.rel, s.input_kelv, s.contents) & r.howto->src_mask;
  s.addend <<= r.howto->rightshift;
  if (r.r_type == R_MIPS_HI16 || r.r_type == R_MIPS_GNU_REL_HI16 ||
      (r.r_type == R_MIPS_GOT16 &&
       mips_elf_local_relocation_p(s.input_kelv, r.rel, s.local_sections, false)))
    return add_paired_lo16(s, r);
  if (r.r_type == R_MIPS16_GPREL)
    s.addend = ((s.addend & 0x1f0000) >> 5) | ((s.addend & 0x7e00000) >> 16) | (s.addend & 0x1f);
  return true;
}

// A relocatable link moves a local relocation's addend by the output's gp
// and section offset and writes it back, into the record or the field; a
// relocation against a global symbol stays as it is. (The addend is read
// anew for every record: only a final link hands one on.)
bool relocate_for_relocatable(mips_section_relocation &s, const mips_relocation &r,
                              bool rela_relocation_p) {
  Elf_Internal_Rela *rel = r.rel;
  const unsigned int r_type = r.r_type;
  rel->r_offset -= r.r_offset_fix;
  if (!mips_elf_local_relocation_p(s.input_kelv, rel, s.local_sections, false)) return true;
  kelv_vma addend = s.addend;
  if (r_type == R_MIPS_GPREL16 || r_type == R_MIPS_LITERAL || r_type == R_MIPS_GPREL32 ||
      r_type == R_MIPS16_GPREL)
    addend -= _kelv_get_gp_value(s.output_kelv) - _kelv_get_gp_value(s.input_kelv);
  Elf_Internal_Sym *sym = s.local_syms + r.r_symndx;
  if (elf_st_type(sym->st_info) == STT_SECTION && s.local_sections[r.r_symndx] != nullptr)
    addend += s.local_sections[r.r_symndx]->output_offset;
  if (r.howto->partial_inplace) {
    if (r_type == R_MIPS_HI16 || r_type == R_MIPS_GOT16 || r_type == R_MIPS_GNU_REL_HI16)
      addend = mips_elf_high(addend);
    else if (r_type == R_MIPS_HIGHER)
      addend = mips_elf_higher(addend);
    else if (r_type == R_MIPS_HIGHEST)
      addend = mips_elf_highest(addend);
  }
  if (rela_relocation_p) {
    rel->r_addend = addend;
    return true;
  }
  addend = (addend >> r.howto->rightshift) & r.howto->dst_mask;
  if (r_type == R_MIPS_64 && !s.output_new_abi) {
    put_o32_64(s.input_kelv, s.contents, rel->r_offset, addend);
    return true;
  }
  return mips_elf_perform_relocation(s.info, r.howto, rel, addend, s.input_kelv, s.input_section,
                                     s.contents, false);
}

// What a final link does with a computed value: apply it, leave the
// relocation (already handled, or its symbol reported undefined), or fail.
enum value_use { apply_value, skip_relocation, fail_link };

// The outcome of computing a value, reported: an unsupported relocation
// or a missing GOT slot fails the link, an overflow goes to the
// reloc_overflow callback unless the value feeds the next relocation.
value_use judge_value(const mips_section_relocation &s, const mips_relocation &r,
                      kelv_reloc_status_type status, const char *name) {
  kelv_link_info *info = s.info;
  switch (status) {
    case kelv_reloc_continue:
    case kelv_reloc_undefined:
      return skip_relocation;
    case kelv_reloc_notsupported: {
      // A type the final link has no formula for, or one "_gp_disp" cannot take.
      std::string what = "unsupported relocation type " + std::to_string(r.r_type) + " against " +
                         (name != nullptr ? name : "");
      bad_relocation(s.input_kelv, s.input_section, r.rel, what.c_str());
      return fail_link;
    }
    case kelv_reloc_outofrange:
      // No GOT slot could be made; the GOT code has reported why.
      if (kelv_get_error() != kelv_error_bad_value) kelv_set_error(kelv_error_bad_value);
      return fail_link;
    case kelv_reloc_overflow:
      if (!s.use_saved_addend_p) {
        KELV_ASSERT(name != nullptr, "elfxx-mips.c");
        if (!info->callbacks->reloc_overflow(info, name, r.howto->name, 0, s.input_kelv,
                                             s.input_section, r.rel->r_offset))
          return fail_link;
      }
      return apply_value;
    case kelv_reloc_ok:
      return apply_value;
    default:
      _kelv_abort("_kelv_mips_elf_relocate_section", "elfxx-mips.c");
  }
}

// A final link computes the value and writes it into the field; a
// relocation followed by another at the same place hands its value on as
// the next one's addend instead.
bool relocate_final(mips_section_relocation &s, const mips_relocation &r) {
  Elf_Internal_Rela *rel = r.rel;
  s.use_saved_addend_p = rel + 1 < s.relend && rel[1].r_offset == rel->r_offset &&
                         mips_elf_r_type(rel[1].r_info) != R_MIPS_NONE;
  s.addend >>= r.howto->rightshift;
  kelv_vma value = 0;
  const char *name = nullptr;
  kelv_boolean require_jalx = false;
  const kelv_reloc_status_type status = mips_elf_calculate_relocation(
      s.output_kelv, s.input_kelv, s.input_section, s.info, rel, s.addend, r.howto, s.local_syms,
      s.local_sections, &value, &name, &require_jalx, s.use_saved_addend_p);
  switch (judge_value(s, r, status, name)) {
    case skip_relocation:
      return true;
    case fail_link:
      return false;
    case apply_value:
      break;
  }
  if (s.use_saved_addend_p) {
    s.addend = value;
    return true;
  }
  if (r.r_type == R_MIPS_64 && !s.output_new_abi) {
    rel->r_offset -= r.r_offset_fix;
    put_o32_64(s.input_kelv, s.contents, rel->r_offset, value);
    return true;
  }
  return mips_elf_perform_relocation(s.info, r.howto, rel, value, s.input_kelv, s.input_section,
                                     s.contents, require_jalx);
}

}  // namespace

kelv_boolean _kelv_mips_elf_relocate_section(kelv *output_kelv, kelv_link_info *info,
                                             kelv *input_kelv, asection *input_section,
                                             kelv_byte *contents, Elf_Internal_Rela *relocs,
                                             Elf_Internal_Sym *local_syms,
                                             asection **local_sections) {
  mips_section_relocation s{output_kelv, info, input_kelv, input_section, contents, relocs,
                            local_syms, local_sections};
  describe_section(s);
  for (Elf_Internal_Rela *rel = relocs; rel < s.relend; ++rel) {
    mips_relocation r;
    if (!cook_relocation(s, rel, r)) return false;
    bool rela_relocation_p = true;
    if (!s.use_saved_addend_p && !read_addend(s, r, rela_relocation_p)) return false;
    const bool ok = info->relocatable ? relocate_for_relocatable(s, r, rela_relocation_p)
                                      : relocate_final(s, r);
    if (!ok) return false;
  }
  return true;
}
