// The value of one MIPS ELF relocation in a final link: the symbol is
// resolved (local, global, "_gp_disp", MIPS16 stubs), the gp values and GOT
// offsets the type needs are found, the type's formula applied and
// overflow reported.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// First index of the global symbols of an input's symbol table.
unsigned long extsymoff(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  return t->bad_symtab ? 0 : t->symtab_hdr.sh_info;
}

mips_elf_link_hash_entry *global_entry(kelv *input_kelv, unsigned long r_symndx) {
  auto *h = static_cast<elf_link_hash_entry *>(
      elf_tdata(input_kelv)->sym_hashes[r_symndx - extsymoff(input_kelv)]);
  if (h == nullptr) return nullptr;
  return reinterpret_cast<mips_elf_link_hash_entry *>(elf_link_follow(h));
}

kelv_vma output_address(const asection *sec) {
  if (sec->output_section == nullptr) return 0;
  return sec->output_section->vma + sec->output_offset;
}

bool gp_disp_name(const char *name) { return std::strcmp(name, "_gp_disp") == 0; }

}  // namespace

unsigned long mips_elf_r_symndx(kelv *abfd, kelv_vma r_info) {
  return static_cast<unsigned long>(elf_r_sym(mips_elf_class(abfd) == ELFCLASS64, r_info));
}

kelv_vma _kelv_mips_elf_sign_extend(kelv_vma value, int bits) {
  if (value & (kelv_vma{1} << (bits - 1))) value |= ~kelv_vma{0} << bits;
  return value;
}

kelv_boolean mips_elf_overflow_p(kelv_vma value, int bits) {
  auto svalue = static_cast<int64_t>(value);
  int64_t limit = int64_t{1} << (bits - 1);
  return svalue > limit - 1 || svalue < -limit;
}

kelv_vma mips_elf_high(kelv_vma value) { return ((value + 0x8000) >> 16) & 0xffff; }
kelv_vma mips_elf_higher(kelv_vma value) { return ((value + 0x80008000ull) >> 32) & 0xffff; }
kelv_vma mips_elf_highest(kelv_vma value) { return ((value + 0x800080008000ull) >> 48) & 0xffff; }

kelv_boolean mips_elf_stub_section_p(kelv *, asection *section) {
  const char *name = section->name;
  return std::strncmp(name, ".mips16.fn.", 11) == 0 || std::strncmp(name, ".mips16.call.", 13) == 0 ||
         std::strncmp(name, ".mips16.call.fp.", 16) == 0;
}

kelv_boolean mips_elf_local_relocation_p(kelv *input_kelv, const Elf_Internal_Rela *relocation,
                                         asection **local_sections, kelv_boolean check_forced) {
  unsigned long r_symndx = mips_elf_r_symndx(input_kelv, relocation->r_info);
  unsigned long off = extsymoff(input_kelv);
  if (r_symndx < off) return true;
  if (elf_tdata(input_kelv)->bad_symtab && local_sections[r_symndx] != nullptr) return true;
  if (check_forced) {
    mips_elf_link_hash_entry *h = global_entry(input_kelv, r_symndx);
    if (h != nullptr && (h->root.elf_link_hash_flags & ELF_LINK_MADE_LOCAL) != 0) return true;
  }
  return false;
}

namespace {

// What the phases of one relocation's calculation learn and hand on.
struct mips_reloc_context {
  kelv *abfd;
  kelv *input_kelv;
  asection *input_section;
  kelv_link_info *info;
  const Elf_Internal_Rela *relocation;
  kelv_vma addend;
  reloc_howto_type *howto;
  Elf_Internal_Sym *local_syms;
  asection **local_sections;
  bool save_addend;
  unsigned int r_type;
  unsigned long r_symndx;
  elf_link_hash_table *htab;
  kelv *dynobj;
  kelv_vma p = 0;  // the place
  kelv_vma symbol = 0, gp = MINUS_ONE, gp0 = MINUS_ONE, g = MINUS_ONE;
  mips_elf_link_hash_entry *h = nullptr;
  asection *sec = nullptr;
  const char *name = nullptr;
  bool was_local_p = false, local_p = false, gp_disp_p = false, target_is_16_bit_code_p = false;
};

// A local symbol's value, section and name; a section symbol of a merged
// section moves the addend to the entity's place in the merged output.
void resolve_local_symbol(mips_reloc_context &c) {
  Elf_Internal_Sym *sym = c.local_syms + c.r_symndx;
  c.sec = c.local_sections[c.r_symndx];
  c.symbol = c.sec != nullptr ? output_address(c.sec) : 0;
  if (elf_st_type(sym->st_info) != STT_SECTION ||
      (c.sec != nullptr && (c.sec->flags & KELV_SEC_MERGE) == 0)) {
    c.symbol += sym->st_value;
  } else if (c.sec != nullptr) {
    // A section symbol of a merged section names an entity by its input
    // offset (the addend): the addend becomes that entity's place in the
    // merged output, which may lie in another input's copy.
    asection *msec = c.sec;
    c.addend = _kelv_elf_rel_local_sym(c.abfd, sym, &msec, c.addend) - c.symbol + output_address(msec);
  }
  if (sym->st_other == 0xf0) {
    ++c.symbol;
    c.target_is_16_bit_code_p = true;
  }
  const char *name = kelv_elf_string_from_elf_section(
      c.input_kelv, elf_tdata(c.input_kelv)->symtab_hdr.sh_link, sym->st_name);
  if (name == nullptr || *name == '\0') name = c.sec != nullptr ? c.sec->name : "";
  c.name = name;
}

std::string hex(kelv_vma v) {
  char b[24];
  std::snprintf(b, sizeof b, "%#llx", static_cast<unsigned long long>(v));
  return b;
}

// The place of the relocation, for messages: the input file and section
// and the offset in it.
void report(const mips_reloc_context &c, const std::string &what) {
  _kelv_error_handler(kelv_msg("%s: %s+0x%lx: %s"), kelv_archive_filename(c.input_kelv),
                      c.input_section->name, static_cast<unsigned long>(c.relocation->r_offset),
                      what.c_str());
  kelv_set_error(kelv_error_bad_value);
}

// A relocation against a symbol of the global part of the table that the
// link holds no entry for: one of local binding (the part past sh_info is
// for the others) or one the reading left out.
kelv_reloc_status_type refuse_unlinked_symbol(mips_reloc_context &c) {
  Elf_Internal_Sym isym{};
  unsigned char esym[32], eshndx[4];
  Elf_Internal_Shdr *symtab = &elf_tdata(c.input_kelv)->symtab_hdr;
  const char *name = nullptr;
  if (kelv_elf_get_elf_syms(c.input_kelv, symtab, 1, c.r_symndx, &isym, esym, eshndx) != nullptr)
    name = kelv_elf_string_from_elf_section(c.input_kelv, symtab->sh_link, isym.st_name);
  std::string what = "relocation against symbol " + std::string(name != nullptr ? name : "") +
                     " (number " + std::to_string(c.r_symndx) + "), ";
  what += elf_st_bind(isym.st_info) == STB_LOCAL ? "a local symbol among the global ones"
                                                  : "which takes no part in the link";
  report(c, what);
  return kelv_reloc_outofrange;  // reported
}

// A global symbol's value and section ("_gp_disp", undefined and weak
// symbols included); anything but kelv_reloc_ok ends the calculation.
kelv_reloc_status_type resolve_global_symbol(mips_reloc_context &c) {
  c.h = global_entry(c.input_kelv, c.r_symndx);
  if (c.h == nullptr) return refuse_unlinked_symbol(c);
  mips_elf_link_hash_entry *h = c.h;
  c.name = h->root.root.root.string;
  const kelv_link_hash_type type = h->root.root.type;
  if (gp_disp_name(c.name) && !mips_elf_new_abi_p(c.input_kelv)) {
    if (c.r_type != R_MIPS_HI16 && c.r_type != R_MIPS_LO16) return kelv_reloc_notsupported;
    c.gp_disp_p = true;
    c.symbol = 0;
  } else if ((type == kelv_link_hash_defined || type == kelv_link_hash_defweak) &&
             h->root.root.u.def.section != nullptr) {
    asection *s = h->root.root.u.def.section;
    c.symbol = h->root.root.u.def.value + (s->output_section == nullptr ? 0 : output_address(s));
    c.sec = s;
  } else if (type == kelv_link_hash_undefweak) {
    c.symbol = 0;
  } else if (c.info->shared && !c.info->no_undefined && elf_visibility(&h->root) == 0) {
    c.symbol = 0;
  } else if ((std::strcmp(c.name, "_DYNAMIC_LINK") == 0 ||
              std::strcmp(c.name, "_DYNAMIC_LINKING") == 0) &&
             !c.info->shared &&
             (c.dynobj == nullptr || kelv_get_section_by_name(c.abfd, ".dynamic") == nullptr)) {
    // Left undefined, it says the program is not linked dynamically; an
    // output that is dynamic leaves it an undefined symbol like others.
    c.symbol = 0;
  } else {
    if (!c.info->callbacks->undefined_symbol(c.info, c.name, c.input_kelv, c.input_section,
                                             c.relocation->r_offset, true))
      return kelv_reloc_undefined;
    c.symbol = 0;
  }
  c.target_is_16_bit_code_p = h->root.other == 0xf0;
  return kelv_reloc_ok;
}

// Calls that go through a MIPS16 stub take the stub's address as the
// symbol; false, reported, for a call stub with no code in it.
bool redirect_to_mips16_stub(mips_reloc_context &c) {
  if (c.info->relocatable) return true;
  mips_elf_link_hash_entry *h = c.h;
  asection **local_stubs = elf_tdata(c.input_kelv)->local_stubs;
  if (c.r_type != R_MIPS16_26 &&
      ((h != nullptr && h->fn_stub != nullptr) ||
       (c.was_local_p && local_stubs != nullptr && local_stubs[c.r_symndx] != nullptr)) &&
      !mips_elf_stub_section_p(c.input_kelv, c.input_section)) {
    if (c.was_local_p) {
      c.sec = local_stubs[c.r_symndx];
    } else {
      KELV_ASSERT(h->need_fn_stub, "elfxx-mips.c");
      c.sec = h->fn_stub;
    }
    c.symbol = output_address(c.sec);
  } else if (c.r_type == R_MIPS16_26 && h != nullptr &&
             (h->call_stub != nullptr || h->call_fp_stub != nullptr) &&
             !c.target_is_16_bit_code_p) {
    if (h->call_stub == nullptr) c.sec = h->call_fp_stub;
    else if (h->call_fp_stub == nullptr) c.sec = h->call_stub;
    else {
      c.sec = h->call_stub;
      for (asection *o = c.input_kelv->sections; o != nullptr; o = o->next)
        if (std::strncmp(o->name, ".mips16.call.fp.", 16) == 0) {
          c.sec = h->call_fp_stub;
          break;
        }
    }
    if (c.sec->_raw_size == 0) {
      report(c, std::string("call of ") + c.name + " through the empty stub section " +
                    c.sec->name);
      return false;
    }
    c.symbol = output_address(c.sec);
  }
  return true;
}

// The gp values of the input and of the output (adjusted for the input's
// GOT when there are several) for the types relative to gp.
void find_gp(mips_reloc_context &c) {
  c.gp0 = _kelv_get_gp_value(c.input_kelv);
  c.gp = _kelv_get_gp_value(c.abfd);
  if (c.dynobj != nullptr && mips_elf_got_section(c.dynobj, true) != nullptr)
    c.gp += mips_elf_adjust_gp(c.abfd, mips_elf_got_info(c.dynobj, nullptr), c.input_kelv);
}

// The GOT offset of the symbol for the types that go through the GOT: a
// local page entry, or the global entry (filled in here when the dynamic
// linker will not fill it).
kelv_reloc_status_type find_got_offset(mips_reloc_context &c) {
  const unsigned int r_type = c.r_type;
  if (r_type == R_MIPS_GOT_PAGE || r_type == R_MIPS_GOT_OFST) {
    if (c.h == nullptr || c.h->root.dynindx < mips_elf_get_global_gotsym_index(c.dynobj))
      c.local_p = true;
    if (c.local_p || r_type == R_MIPS_GOT_OFST) return kelv_reloc_ok;
  }
  if (c.dynobj == nullptr || mips_elf_got_section(c.dynobj, true) == nullptr) {
    // GOT relocations without a GOT: the scan did not run for this input.
    kelv_set_error(kelv_error_bad_value);
    return kelv_reloc_outofrange;
  }
  kelv *dynobj = c.dynobj;
  if (c.local_p) {
    if (r_type == R_MIPS_GOT16 || r_type == R_MIPS_CALL16) return kelv_reloc_ok;
    c.g = mips_elf_local_got_index(c.abfd, c.input_kelv, c.info, c.symbol + c.addend);
    if (c.g == MINUS_ONE) return kelv_reloc_outofrange;
  } else {
    mips_elf_link_hash_entry *h = c.h;
    // A global's GOT entry holds its address alone.
    if (c.addend != 0 && r_type != R_MIPS_GOT_PAGE) {
      report(c, std::string(c.howto->name) + " against global symbol " + c.name +
                    " has an addend (" + hex(c.addend) + "), which its GOT entry cannot hold");
      return kelv_reloc_outofrange;
    }
    c.g = mips_elf_global_got_index(dynobj, c.input_kelv, &h->root);
    bool defined_regular = (h->root.elf_link_hash_flags & ELF_LINK_DEFD_REGULAR) != 0;
    if (!c.htab->dynamic_sections_created ||
        (c.info->shared && (c.info->symbolic || h->root.dynindx == -1) && defined_regular)) {
      asection *sgot = mips_elf_got_section(dynobj, false);
      unsigned int size = mips_elf_class(dynobj) == ELFCLASS64 ? 8 : 4;
      if (sgot != nullptr && sgot->contents != nullptr && c.g != MINUS_ONE &&
          c.g + size <= sgot->_raw_size) {
        if (size == 8) dynobj->xvec->kelv_putx64(c.symbol, sgot->contents + c.g);
        else dynobj->xvec->kelv_putx32(c.symbol, sgot->contents + c.g);
      }
    }
  }
  c.g = mips_elf_got_offset_from_index(dynobj, c.abfd, c.input_kelv, c.g);
  return kelv_reloc_ok;
}

// kelv_reloc_overflow when v does not fit a signed field of the given bits.
// A 32-bit output's addresses wrap at 32 bits, whether they are held
// sign-extended or not, so its distances are read that way.
kelv_reloc_status_type fits(const mips_reloc_context &c, kelv_vma v, int bits) {
  if (mips_elf_class(c.abfd) == 1)
    v = static_cast<kelv_vma>(static_cast<int64_t>(static_cast<int32_t>(v)));
  return mips_elf_overflow_p(v, bits) ? kelv_reloc_overflow : kelv_reloc_ok;
}

// The value functions, one per kind of relocation: each sets the field's
// value and returns kelv_reloc_ok, kelv_reloc_overflow (the value is still
// set), or the status that stops the relocation.
using mips_value_fn = kelv_reloc_status_type (*)(mips_reloc_context &, kelv_vma &);

kelv_reloc_status_type value_none(mips_reloc_context &, kelv_vma &) { return kelv_reloc_continue; }

kelv_reloc_status_type value_16(mips_reloc_context &c, kelv_vma &value) {
  value = c.symbol + _kelv_mips_elf_sign_extend(c.addend, 16);
  return fits(c, value, 16);
}

// A word or doubleword of data: a dynamic relocation where the dynamic
// linker must finish it.
kelv_reloc_status_type value_word(mips_reloc_context &c, kelv_vma &value) {
  mips_elf_link_hash_entry *h = c.h;
  bool dyn_defined = h != nullptr && (h->root.elf_link_hash_flags & ELF_LINK_DEFD_DYNAMIC) != 0 &&
                     (h->root.elf_link_hash_flags & ELF_LINK_DEFD_REGULAR) == 0;
  if ((c.info->shared || (c.htab->dynamic_sections_created && dyn_defined)) && c.r_symndx != 0 &&
      (c.input_section->flags & KELV_SEC_ALLOC) != 0) {
    value = c.addend;
    if (!mips_elf_create_dynamic_relocation(c.abfd, c.info, c.relocation, h, c.sec, c.symbol,
                                            &value, c.input_section))
      return kelv_reloc_undefined;
  } else {
    value = c.r_type == R_MIPS_REL32 ? c.addend : c.symbol + c.addend;
  }
  value &= c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_26(mips_reloc_context &c, kelv_vma &value) {
  if (c.local_p) value = ((c.addend << 2) | ((c.p + 4) & 0xf0000000)) + c.symbol;
  else value = _kelv_mips_elf_sign_extend(c.addend << 2, 28) + c.symbol;
  value = (value >> 2) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_hi16(mips_reloc_context &c, kelv_vma &value) {
  if (!c.gp_disp_p) {
    value = mips_elf_high(c.addend + c.symbol) & c.howto->dst_mask;
  } else {
    // "_gp_disp" exists in o32 code only, where the pair's 32-bit sum
    // reaches gp from any place; testing the masked high half would
    // flag every gp that lies below the place.
    value = mips_elf_high(c.addend + c.gp - c.p);
  }
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_lo16(mips_reloc_context &c, kelv_vma &value) {
  if (!c.gp_disp_p) value = (c.symbol + c.addend) & c.howto->dst_mask;
  else value = c.addend + c.gp - c.p + 4;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_gprel16(mips_reloc_context &c, kelv_vma &value) {
  kelv_vma addend = c.addend;
  if (c.howto->partial_inplace) addend = _kelv_mips_elf_sign_extend(addend, 16);
  value = c.symbol + addend - c.gp;
  if (c.was_local_p) value += c.gp0;
  return fits(c, value, 16);
}

kelv_reloc_status_type value_got16(mips_reloc_context &c, kelv_vma &value) {
  if (c.local_p) {
    kelv_vma index =
        mips_elf_got16_entry(c.abfd, c.input_kelv, c.info, c.symbol + c.addend, !c.was_local_p);
    if (index == MINUS_ONE) return kelv_reloc_outofrange;
    value = mips_elf_got_offset_from_index(c.dynobj, c.abfd, c.input_kelv, index);
  } else {
    value = c.g;
  }
  return fits(c, value, 16);
}

// A branch: the field counts words from the place, so the reach is 18
// bits of bytes.
kelv_reloc_status_type value_pc16(mips_reloc_context &c, kelv_vma &value) {
  kelv_vma v = c.symbol + _kelv_mips_elf_sign_extend(c.addend << 2, 18) - c.p;
  value = (v >> 2) & c.howto->dst_mask;
  return fits(c, v, 18);
}

kelv_reloc_status_type value_gprel32(mips_reloc_context &c, kelv_vma &value) {
  value = c.addend + c.symbol + c.gp0 - c.gp;
  if (!c.save_addend) value &= c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_got_disp(mips_reloc_context &c, kelv_vma &value) {
  value = c.g;
  return fits(c, value, 16);
}

kelv_reloc_status_type value_got_page(mips_reloc_context &c, kelv_vma &value) {
  if (c.local_p) {
    kelv_vma index = mips_elf_got_page(c.abfd, c.input_kelv, c.info, c.symbol + c.addend, nullptr);
    if (index == MINUS_ONE) return kelv_reloc_outofrange;
    value = mips_elf_got_offset_from_index(c.dynobj, c.abfd, c.input_kelv, index);
  } else {
    value = c.g;
  }
  return fits(c, value, 16);
}

kelv_reloc_status_type value_got_ofst(mips_reloc_context &c, kelv_vma &value) {
  if (c.local_p) {
    if (c.dynobj == nullptr || mips_elf_got_section(c.dynobj, true) == nullptr) {
      kelv_set_error(kelv_error_bad_value);
      return kelv_reloc_outofrange;
    }
    mips_elf_got_page(c.abfd, c.input_kelv, c.info, c.symbol + c.addend, &value);
  } else {
    value = c.addend;
  }
  return fits(c, value, 16);
}

kelv_reloc_status_type value_got_hi16(mips_reloc_context &c, kelv_vma &value) {
  value = mips_elf_high(c.g) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_got_lo16(mips_reloc_context &c, kelv_vma &value) {
  value = c.g & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_sub(mips_reloc_context &c, kelv_vma &value) {
  value = (c.symbol - c.addend) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_higher(mips_reloc_context &c, kelv_vma &value) {
  value = mips_elf_higher(c.addend + c.symbol) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_highest(mips_reloc_context &c, kelv_vma &value) {
  value = mips_elf_highest(c.addend + c.symbol) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_scn_disp(mips_reloc_context &c, kelv_vma &value) {
  value = (c.symbol + c.addend - (c.sec != nullptr ? c.sec->output_offset : 0)) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_pc_rel(mips_reloc_context &c, kelv_vma &value) {
  value = (c.symbol + c.addend - c.p) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

kelv_reloc_status_type value_rel_hi16(mips_reloc_context &c, kelv_vma &value) {
  value = mips_elf_high(c.addend + c.symbol - c.p) & c.howto->dst_mask;
  return kelv_reloc_ok;
}

// What a relocation kind needs found before its value.
enum mips_reloc_needs { needs_nothing, needs_gp, needs_got };

struct mips_reloc_kind {
  unsigned int r_type;
  mips_reloc_needs needs;
  mips_value_fn value;
};

constexpr mips_reloc_kind mips_reloc_kinds[] = {
    {R_MIPS_NONE, needs_nothing, value_none},
    {R_MIPS_16, needs_nothing, value_16},
    {R_MIPS_32, needs_nothing, value_word},
    {R_MIPS_REL32, needs_nothing, value_word},
    {R_MIPS_26, needs_nothing, value_26},
    {R_MIPS_HI16, needs_gp, value_hi16},
    {R_MIPS_LO16, needs_gp, value_lo16},
    {R_MIPS_GPREL16, needs_gp, value_gprel16},
    {R_MIPS_LITERAL, needs_gp, value_gprel16},
    {R_MIPS_GOT16, needs_got, value_got16},
    {R_MIPS_PC16, needs_nothing, value_pc16},
    {R_MIPS_CALL16, needs_got, value_got16},
    {R_MIPS_GPREL32, needs_gp, value_gprel32},
    {R_MIPS_64, needs_nothing, value_word},
    {R_MIPS_GOT_DISP, needs_got, value_got_disp},
    {R_MIPS_GOT_PAGE, needs_got, value_got_page},
    {R_MIPS_GOT_OFST, needs_got, value_got_ofst},
    {R_MIPS_GOT_HI16, needs_got, value_got_hi16},
    {R_MIPS_GOT_LO16, needs_got, value_got_lo16},
    {R_MIPS_SUB, needs_nothing, value_sub},
    {R_MIPS_HIGHER, needs_nothing, value_higher},
    {R_MIPS_HIGHEST, needs_nothing, value_highest},
    {R_MIPS_CALL_HI16, needs_got, value_got_hi16},
    {R_MIPS_CALL_LO16, needs_got, value_got_lo16},
    {R_MIPS_SCN_DISP, needs_nothing, value_scn_disp},
    {R_MIPS_PJUMP, needs_nothing, value_none},
    {R_MIPS_JALR, needs_nothing, value_none},
    {R_MIPS16_26, needs_nothing, value_26},
    {R_MIPS16_GPREL, needs_gp, value_gprel16},
    {R_MIPS_PC32, needs_nothing, value_pc_rel},
    {R_MIPS_PC64, needs_nothing, value_pc_rel},
    {R_MIPS_GNU_REL16_S2, needs_nothing, value_pc16},
    {R_MIPS_GNU_REL_LO16, needs_nothing, value_pc_rel},
    {R_MIPS_GNU_REL_HI16, needs_nothing, value_rel_hi16},
    {R_MIPS_GNU_VTINHERIT, needs_nothing, value_none},
    {R_MIPS_GNU_VTENTRY, needs_nothing, value_none},
};

constexpr bool kinds_ascending() {
  for (std::size_t i = 1; i < std::size(mips_reloc_kinds); ++i)
    if (mips_reloc_kinds[i - 1].r_type >= mips_reloc_kinds[i].r_type) return false;
  return true;
}
static_assert(kinds_ascending(), "one row per relocation type, in type order");

const mips_reloc_kind *find_reloc_kind(unsigned int r_type) {
  for (const mips_reloc_kind &k : mips_reloc_kinds)
    if (k.r_type == r_type) return &k;
  return nullptr;
}

}  // namespace

kelv_reloc_status_type mips_elf_calculate_relocation(
    kelv *abfd, kelv *input_kelv, asection *input_section, kelv_link_info *info,
    const Elf_Internal_Rela *relocation, kelv_vma addend, reloc_howto_type *howto,
    Elf_Internal_Sym *local_syms, asection **local_sections, kelv_vma *valuep,
    const char **namep, kelv_boolean *require_jalxp, kelv_boolean save_addend) {
  mips_reloc_context c{abfd, input_kelv, input_section, info, relocation, addend, howto,
                       local_syms, local_sections, save_addend != 0,
                       mips_elf_r_type(relocation->r_info),
                       mips_elf_r_symndx(input_kelv, relocation->r_info), elf_hash_table(info),
                       elf_hash_table(info)->dynobj};
  c.p = output_address(input_section) + relocation->r_offset;
  c.was_local_p = mips_elf_local_relocation_p(input_kelv, relocation, local_sections, false);

  if (c.was_local_p) {
    resolve_local_symbol(c);
    *namep = c.name;
  } else {
    kelv_reloc_status_type r = resolve_global_symbol(c);
    if (c.name != nullptr) *namep = c.name;
    if (r != kelv_reloc_ok) return r;
  }
  if (!redirect_to_mips16_stub(c)) return kelv_reloc_outofrange;  // reported
  // Jumps between MIPS16 and normal code become JALX.
  *require_jalxp = !info->relocatable &&
                   ((c.r_type == R_MIPS16_26 && !c.target_is_16_bit_code_p) ||
                    (c.r_type == R_MIPS_26 && c.target_is_16_bit_code_p));
  c.local_p = mips_elf_local_relocation_p(input_kelv, relocation, local_sections, true);

  const mips_reloc_kind *kind = find_reloc_kind(c.r_type);
  if (kind != nullptr && kind->needs == needs_gp) find_gp(c);
  if (kind != nullptr && kind->needs == needs_got) {
    kelv_reloc_status_type r = find_got_offset(c);
    if (r != kelv_reloc_ok) return r;
  }
  if (kind == nullptr) return kelv_reloc_notsupported;

  kelv_vma value = 0;
  const kelv_reloc_status_type r = kind->value(c, value);
  if (r != kelv_reloc_ok && r != kelv_reloc_overflow) return r;
  *valuep = value;
  return r;
}
