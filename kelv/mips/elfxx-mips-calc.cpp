// The value of one MIPS ELF relocation in a final link: the symbol is
// resolved (local, global, "_gp_disp", MIPS16 stubs), the gp values and GOT
// offsets the type needs are found, the type's formula applied and
// overflow reported.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include <cstring>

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
  return static_cast<unsigned long>(mips_elf_class(abfd) == 2 ? r_info >> 32 : r_info >> 8);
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

kelv_reloc_status_type mips_elf_calculate_relocation(
    kelv *abfd, kelv *input_kelv, asection *input_section, kelv_link_info *info,
    const Elf_Internal_Rela *relocation, kelv_vma addend, reloc_howto_type *howto,
    Elf_Internal_Sym *local_syms, asection **local_sections, kelv_vma *valuep,
    const char **namep, kelv_boolean *require_jalxp, kelv_boolean save_addend) {
  kelv_vma symbol = 0, gp = MINUS_ONE, gp0 = MINUS_ONE, g = MINUS_ONE, value = 0;
  mips_elf_link_hash_entry *h = nullptr;
  bool overflowed_p = false, gp_disp_p = false, target_is_16_bit_code_p = false;
  const unsigned int r_type = mips_elf_r_type(relocation->r_info);
  const unsigned long r_symndx = mips_elf_r_symndx(input_kelv, relocation->r_info);
  elf_link_hash_table *htab = elf_hash_table(info);
  kelv *dynobj = htab->dynobj;

  // 1. The place.
  const kelv_vma p = output_address(input_section) + relocation->r_offset;
  const bool was_local_p = mips_elf_local_relocation_p(input_kelv, relocation, local_sections, false);
  asection *sec = nullptr;

  if (was_local_p) {
    // 2. A local symbol.
    Elf_Internal_Sym *sym = local_syms + r_symndx;
    sec = local_sections[r_symndx];
    symbol = sec != nullptr ? output_address(sec) : 0;
    if (ELF_ST_TYPE(sym->st_info) != STT_SECTION ||
        (sec != nullptr && (sec->flags & KELV_SEC_MERGE) == 0)) {
      symbol += sym->st_value;
    } else if (sec != nullptr) {
      // A section symbol of a merged section names an entity by its input
      // offset (the addend): the addend becomes that entity's place in the
      // merged output, which may lie in another input's copy.
      asection *msec = sec;
      addend = _kelv_elf_rel_local_sym(abfd, sym, &msec, addend) - symbol + output_address(msec);
    }
    if (sym->st_other == 0xf0) {
      ++symbol;
      target_is_16_bit_code_p = true;
    }
    const char *name = kelv_elf_string_from_elf_section(
        input_kelv, elf_tdata(input_kelv)->symtab_hdr.sh_link, sym->st_name);
    if (name == nullptr || *name == '\0') name = sec != nullptr ? sec->name : "";
    *namep = name;
  } else {
    // 3. A global symbol.
    h = global_entry(input_kelv, r_symndx);
    if (h == nullptr) {
      kelv_set_error(kelv_error_bad_value);
      return kelv_reloc_notsupported;
    }
    *namep = h->root.root.root.string;
    const kelv_link_hash_type type = h->root.root.type;
    if (gp_disp_name(*namep) && !mips_elf_new_abi_p(input_kelv)) {
      if (r_type != R_MIPS_HI16 && r_type != R_MIPS_LO16) return kelv_reloc_notsupported;
      gp_disp_p = true;
      symbol = 0;
    } else if ((type == kelv_link_hash_defined || type == kelv_link_hash_defweak) &&
               h->root.root.u.def.section != nullptr) {
      asection *s = h->root.root.u.def.section;
      symbol = h->root.root.u.def.value + (s->output_section == nullptr ? 0 : output_address(s));
      sec = s;
    } else if (type == kelv_link_hash_undefweak) {
      symbol = 0;
    } else if (info->shared && !info->no_undefined && elf_visibility(&h->root) == 0) {
      symbol = 0;
    } else if (std::strcmp(*namep, "_DYNAMIC_LINK") == 0 ||
               std::strcmp(*namep, "_DYNAMIC_LINKING") == 0) {
      KELV_ASSERT(!info->shared && (dynobj == nullptr ||
                                    kelv_get_section_by_name(abfd, ".dynamic") == nullptr),
                  "elfxx-mips.c");
      symbol = 0;
    } else {
      if (!info->callbacks->undefined_symbol(info, *namep, input_kelv, input_section,
                                             relocation->r_offset, true))
        return kelv_reloc_undefined;
      symbol = 0;
    }
    target_is_16_bit_code_p = h->root.other == 0xf0;
  }

  // 4. Calls through MIPS16 stubs.
  if (!info->relocatable) {
    asection **local_stubs = elf_tdata(input_kelv)->local_stubs;
    if (r_type != R_MIPS16_26 &&
        ((h != nullptr && h->fn_stub != nullptr) ||
         (was_local_p && local_stubs != nullptr && local_stubs[r_symndx] != nullptr)) &&
        !mips_elf_stub_section_p(input_kelv, input_section)) {
      if (was_local_p) {
        sec = local_stubs[r_symndx];
      } else {
        KELV_ASSERT(h->need_fn_stub, "elfxx-mips.c");
        sec = h->fn_stub;
      }
      symbol = output_address(sec);
    } else if (r_type == R_MIPS16_26 && h != nullptr &&
               (h->call_stub != nullptr || h->call_fp_stub != nullptr) &&
               !target_is_16_bit_code_p) {
      if (h->call_stub == nullptr) sec = h->call_fp_stub;
      else if (h->call_fp_stub == nullptr) sec = h->call_stub;
      else {
        sec = h->call_stub;
        for (asection *o = input_kelv->sections; o != nullptr; o = o->next)
          if (std::strncmp(o->name, ".mips16.call.fp.", 16) == 0) {
            sec = h->call_fp_stub;
            break;
          }
      }
      KELV_ASSERT(sec->_raw_size > 0, "elfxx-mips.c");
      symbol = output_address(sec);
    }
  }

  // 5. Jumps between MIPS16 and normal code.
  *require_jalxp = !info->relocatable &&
                   ((r_type == R_MIPS16_26 && !target_is_16_bit_code_p) ||
                    (r_type == R_MIPS_26 && target_is_16_bit_code_p));

  // 6.
  bool local_p = mips_elf_local_relocation_p(input_kelv, relocation, local_sections, true);

  // 7. What the type needs.
  switch (r_type) {
    case R_MIPS_HI16:
    case R_MIPS_LO16:
    case R_MIPS_GPREL16:
    case R_MIPS_LITERAL:
    case R_MIPS_GPREL32:
    case R_MIPS16_GPREL:
      gp0 = _kelv_get_gp_value(input_kelv);
      gp = _kelv_get_gp_value(abfd);
      if (dynobj != nullptr && mips_elf_got_section(dynobj, true) != nullptr)
        gp += mips_elf_adjust_gp(abfd, mips_elf_got_info(dynobj, nullptr), input_kelv);
      break;
    case R_MIPS_GOT_PAGE:
    case R_MIPS_GOT_OFST:
      if (h == nullptr || h->root.dynindx < mips_elf_get_global_gotsym_index(dynobj))
        local_p = true;
      if (local_p || r_type == R_MIPS_GOT_OFST) break;
      [[fallthrough]];
    case R_MIPS_GOT16:
    case R_MIPS_CALL16:
    case R_MIPS_GOT_DISP:
    case R_MIPS_GOT_HI16:
    case R_MIPS_CALL_HI16:
    case R_MIPS_GOT_LO16:
    case R_MIPS_CALL_LO16:
      if (dynobj == nullptr || mips_elf_got_section(dynobj, true) == nullptr) {
        // GOT relocations without a GOT: the scan did not run for this input.
        kelv_set_error(kelv_error_bad_value);
        return kelv_reloc_outofrange;
      }
      if (local_p) {
        if (r_type == R_MIPS_GOT16 || r_type == R_MIPS_CALL16) break;
        g = mips_elf_local_got_index(abfd, input_kelv, info, symbol + addend);
        if (g == MINUS_ONE) return kelv_reloc_outofrange;
      } else {
        KELV_ASSERT(addend == 0 || r_type == R_MIPS_GOT_PAGE, "elfxx-mips.c");
        g = mips_elf_global_got_index(dynobj, input_kelv, &h->root);
        bool defined_regular = (h->root.elf_link_hash_flags & ELF_LINK_DEFD_REGULAR) != 0;
        if (!htab->dynamic_sections_created ||
            (info->shared && (info->symbolic || h->root.dynindx == -1) && defined_regular)) {
          asection *sgot = mips_elf_got_section(dynobj, false);
          unsigned int size = mips_elf_class(dynobj) == 2 ? 8 : 4;
          if (sgot != nullptr && sgot->contents != nullptr && g != MINUS_ONE &&
              g + size <= sgot->_raw_size) {
            if (size == 8) dynobj->xvec->kelv_putx64(symbol, sgot->contents + g);
            else dynobj->xvec->kelv_putx32(symbol, sgot->contents + g);
          }
        }
      }
      g = mips_elf_got_offset_from_index(dynobj, abfd, input_kelv, g);
      break;
    default:
      break;
  }

  // 8. The value. A 32-bit output's addresses wrap at 32 bits, whether they
  // are held sign-extended or not, so its distances are read that way.
  const bool wrap32 = mips_elf_class(abfd) == 1;
  auto overflow = [wrap32](kelv_vma v, int bits) {
    if (wrap32) v = static_cast<kelv_vma>(static_cast<int64_t>(static_cast<int32_t>(v)));
    return mips_elf_overflow_p(v, bits);
  };
  switch (r_type) {
    case R_MIPS_NONE:
    case R_MIPS_PJUMP:
    case R_MIPS_JALR:
    case R_MIPS_GNU_VTINHERIT:
    case R_MIPS_GNU_VTENTRY:
      return kelv_reloc_continue;

    case R_MIPS_16:
      value = symbol + _kelv_mips_elf_sign_extend(addend, 16);
      overflowed_p = overflow(value, 16);
      break;

    case R_MIPS_32:
    case R_MIPS_REL32:
    case R_MIPS_64: {
      bool dyn_defined = h != nullptr &&
                         (h->root.elf_link_hash_flags & ELF_LINK_DEFD_DYNAMIC) != 0 &&
                         (h->root.elf_link_hash_flags & ELF_LINK_DEFD_REGULAR) == 0;
      if ((info->shared || (htab->dynamic_sections_created && dyn_defined)) && r_symndx != 0 &&
          (input_section->flags & KELV_SEC_ALLOC) != 0) {
        value = addend;
        if (!mips_elf_create_dynamic_relocation(abfd, info, relocation, h, sec, symbol, &value,
                                                input_section))
          return kelv_reloc_undefined;
      } else {
        value = r_type == R_MIPS_REL32 ? addend : symbol + addend;
      }
      value &= howto->dst_mask;
      break;
    }

    case R_MIPS_26:
    case R_MIPS16_26:
      if (local_p) value = ((addend << 2) | ((p + 4) & 0xf0000000)) + symbol;
      else value = _kelv_mips_elf_sign_extend(addend << 2, 28) + symbol;
      value = (value >> 2) & howto->dst_mask;
      break;

    case R_MIPS_HI16:
      if (!gp_disp_p) {
        value = mips_elf_high(addend + symbol) & howto->dst_mask;
      } else {
        // "_gp_disp" exists in o32 code only, where the pair's 32-bit sum
        // reaches gp from any place; testing the masked high half would
        // flag every gp that lies below the place.
        value = mips_elf_high(addend + gp - p);
      }
      break;

    case R_MIPS_LO16:
      if (!gp_disp_p) value = (symbol + addend) & howto->dst_mask;
      else value = addend + gp - p + 4;
      break;

    case R_MIPS_LITERAL:
    case R_MIPS_GPREL16:
    case R_MIPS16_GPREL:
      if (howto->partial_inplace) addend = _kelv_mips_elf_sign_extend(addend, 16);
      value = symbol + addend - gp;
      if (was_local_p) value += gp0;
      overflowed_p = overflow(value, 16);
      break;

    case R_MIPS_GOT16:
    case R_MIPS_CALL16:
      if (local_p) {
        kelv_vma index = mips_elf_got16_entry(abfd, input_kelv, info, symbol + addend, !was_local_p);
        if (index == MINUS_ONE) return kelv_reloc_outofrange;
        value = mips_elf_got_offset_from_index(dynobj, abfd, input_kelv, index);
      } else {
        value = g;
      }
      overflowed_p = overflow(value, 16);
      break;

    case R_MIPS_PC16: {
      // The branch form that assemblers emit: the field counts words from
      // the place, so the reach is 18 bits of bytes.
      kelv_vma v = symbol + _kelv_mips_elf_sign_extend(addend << 2, 18) - p;
      overflowed_p = overflow(v, 18);
      value = (v >> 2) & howto->dst_mask;
      break;
    }

    case R_MIPS_GPREL32:
      value = addend + symbol + gp0 - gp;
      if (!save_addend) value &= howto->dst_mask;
      break;

    case R_MIPS_GOT_DISP:
      value = g;
      overflowed_p = overflow(value, 16);
      break;

    case R_MIPS_GOT_PAGE:
      if (local_p) {
        kelv_vma index = mips_elf_got_page(abfd, input_kelv, info, symbol + addend, nullptr);
        if (index == MINUS_ONE) return kelv_reloc_outofrange;
        value = mips_elf_got_offset_from_index(dynobj, abfd, input_kelv, index);
      } else {
        value = g;
      }
      overflowed_p = overflow(value, 16);
      break;

    case R_MIPS_GOT_OFST:
      if (local_p) {
        if (dynobj == nullptr || mips_elf_got_section(dynobj, true) == nullptr) {
          kelv_set_error(kelv_error_bad_value);
          return kelv_reloc_outofrange;
        }
        mips_elf_got_page(abfd, input_kelv, info, symbol + addend, &value);
      } else {
        value = addend;
      }
      overflowed_p = overflow(value, 16);
      break;

    case R_MIPS_GOT_HI16:
    case R_MIPS_CALL_HI16:
      value = mips_elf_high(g) & howto->dst_mask;
      break;

    case R_MIPS_GOT_LO16:
    case R_MIPS_CALL_LO16:
      value = g & howto->dst_mask;
      break;

    case R_MIPS_SUB:
      value = (symbol - addend) & howto->dst_mask;
      break;

    case R_MIPS_HIGHER:
      value = mips_elf_higher(addend + symbol) & howto->dst_mask;
      break;

    case R_MIPS_HIGHEST:
      value = mips_elf_highest(addend + symbol) & howto->dst_mask;
      break;

    case R_MIPS_SCN_DISP:
      value = (symbol + addend - (sec != nullptr ? sec->output_offset : 0)) & howto->dst_mask;
      break;

    case R_MIPS_PC32:
    case R_MIPS_PC64:
    case R_MIPS_GNU_REL_LO16:
      value = (symbol + addend - p) & howto->dst_mask;
      break;

    case R_MIPS_GNU_REL16_S2: {
      kelv_vma v = symbol + _kelv_mips_elf_sign_extend(addend << 2, 18) - p;
      overflowed_p = overflow(v, 18);
      value = (v >> 2) & howto->dst_mask;
      break;
    }

    case R_MIPS_GNU_REL_HI16:
      value = mips_elf_high(addend + symbol - p) & howto->dst_mask;
      break;

    default:
      return kelv_reloc_notsupported;
  }

  *valuep = value;
  return overflowed_p ? kelv_reloc_overflow : kelv_reloc_ok;
}
