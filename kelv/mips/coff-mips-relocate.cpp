// MIPS ECOFF section relocation of a link: patches an input section's
// contents with its relocation records, pairs high halves with the low
// half that follows them by looking ahead in the records, applies the
// corrections left by branch relaxation and, for a relocatable link,
// rewrites the records in place for the output.
#include "ecoff/ecoff-link.h"
#include "mips/coff-mips.h"

#include <cstring>

namespace {

constexpr unsigned R_REFWORD = 2, R_JMPADDR = 3, R_REFHI = 4, R_REFLO = 5, R_GPREL = 6,
                   R_LITERAL = 7, R_PCREL16 = 12, R_RELHI = 13, R_RELLO = 14, R_SWITCH = 22;
constexpr unsigned MAX_TYPE = 22;

// Sections of local relocation records by section code.
constexpr const char *code_names[16] = {
    nullptr, ".text", ".rdata", ".data", ".sdata", ".sbss", ".bss", ".init",
    ".lit8",  ".lit4", nullptr,  nullptr, ".fini",  nullptr, nullptr, nullptr,
};

struct output_code {
  const char *name;
  int code;
};
constexpr output_code output_codes[] = {
    {".bss", 6},   {".data", 3},  {".fini", 12}, {".init", 7},  {".lit8", 8},
    {".lit4", 9},  {".rdata", 2}, {".sdata", 4}, {".sbss", 5},  {".text", 1},
};
static_assert(sizeof(output_codes) / sizeof(output_codes[0]) == 10);

int section_code(const char *name) {
  for (const output_code &c : output_codes)
    if (strcmp(c.name, name) == 0) return c.code;
  return -1;
}

bool defined(const kelv_link_hash_entry *h) {
  return h->type == kelv_link_hash_defined || h->type == kelv_link_hash_defweak;
}

bool refuse() {
  kelv_set_error(kelv_error_bad_value);
  return false;
}

// Size of the contents buffer the link order hands us: room for the
// growth of relaxation.
kelv_size_type buffer_size(const asection *sec) {
  return sec->_cooked_size > sec->_raw_size ? sec->_cooked_size : sec->_raw_size;
}

// The relocation state of one call.
struct relocator {
  kelv *output_kelv;
  kelv_link_info *info;
  kelv *input_kelv;
  asection *input_section;
  kelv_byte *contents;
  kelv_vma adjust = 0;

  // Offset of a record's field in the contents, when width bytes there
  // lie inside the buffer.
  bool place(const internal_reloc &r, kelv_size_type width, kelv_size_type *off) const {
    kelv_vma vma = input_section->vma;
    if (r.r_vaddr < vma) return false;
    kelv_vma o = r.r_vaddr - vma + adjust;
    kelv_size_type size = buffer_size(input_section);
    if (o > size || width > size - o) return false;
    *off = o;
    return true;
  }

  kelv_vma output_address(const internal_reloc &r) const {
    return input_section->output_section->vma + input_section->output_offset +
           (r.r_vaddr - input_section->vma) + adjust;
  }

  uint32_t word(kelv_size_type off) const {
    return static_cast<uint32_t>(input_kelv->xvec->kelv_getx32(contents + off));
  }
};

int32_t sext16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xffff)); }

kelv_vma output_gp(kelv *output) { return ecoff_data(output)->gp; }

// Completes a high half from its record, the optional paired low record
// and the relocation value. Both places were checked by the caller.
void relocate_hi(const relocator &rl, kelv_size_type hi_off, const internal_reloc *reflo,
                 kelv_size_type lo_off, kelv_vma relocation, bool pcrel) {
  uint32_t insn = rl.word(hi_off);
  uint32_t vallo = reflo != nullptr ? rl.word(lo_off) & 0xffff : 0;
  uint32_t val = ((insn & 0xffff) << 16) + vallo + static_cast<uint32_t>(relocation);
  if ((vallo & 0x8000) != 0) val -= 0x10000;
  if (pcrel) val -= static_cast<uint32_t>(rl.output_address(*reflo));
  if ((val & 0x8000) != 0) val += 0x10000;
  insn = (insn & 0xffff0000) | (val >> 16);
  rl.input_kelv->xvec->kelv_putx32(insn, rl.contents + hi_off);
}

// The final-link relocation of one field, bounded by the contents buffer
// rather than the section's unrelaxed size.
kelv_reloc_status_type final_relocate(const relocator &rl, reloc_howto_type *howto,
                                      kelv_size_type off, kelv_vma relocation, kelv_vma addend) {
  relocation += addend;
  if (howto->pc_relative) {
    relocation -= rl.input_section->output_section->vma + rl.input_section->output_offset;
    if (howto->pcrel_offset) relocation -= off;
  }
  return _kelv_relocate_contents(howto, rl.input_kelv, relocation, rl.contents + off);
}

asection **section_table(kelv *abfd) {
  ecoff_tdata *t = ecoff_data(abfd);
  if (t->symndx_to_section != nullptr) return t->symndx_to_section;
  auto **tab = static_cast<asection **>(kelv_zalloc(abfd, 16 * sizeof(asection *)));
  if (tab == nullptr) return nullptr;
  for (unsigned i = 0; i < 16; ++i)
    if (code_names[i] != nullptr) tab[i] = kelv_get_section_by_name(abfd, code_names[i]);
  t->symndx_to_section = tab;
  return tab;
}

}  // namespace

bool mips_relocate_section(kelv *output_kelv, kelv_link_info *info, kelv *input_kelv,
                           asection *input_section, kelv_byte *contents, void *external_relocs) {
  const ecoff_backend_data *backend = ecoff_backend(input_kelv);
  const kelv_size_type ext_size = backend->external_reloc_size;
  KELV_ASSERT(input_kelv->xvec->byteorder == output_kelv->xvec->byteorder, "coff-mips");

  asection **symndx_to_section = section_table(input_kelv);
  if (symndx_to_section == nullptr) return false;
  ecoff_link_hash_entry **sym_hashes = ecoff_sym_hashes(input_kelv);
  const int32_t iextMax = ecoff_data(input_kelv)->debug_info.symbolic_header.iextMax;
  ecoff_section_tdata *sdata = ecoff_section_data(input_section);
  const int32_t *offsets = sdata != nullptr ? sdata->offsets : nullptr;
  const ecoff_value_adjust *adjust_list = ecoff_data(input_kelv)->debug_info.adjust;

  kelv_vma gp = output_gp(output_kelv);
  bool gp_undefined = gp == 0;
  relocator rl{output_kelv, info, input_kelv, input_section, contents};
  auto *ext = static_cast<kelv_byte *>(external_relocs);
  const unsigned count = input_section->reloc_count;
  const kelv_vma vma = input_section->vma;
  asection *osec = input_section->output_section;

  bool have_next = false;
  internal_reloc next{};
  for (unsigned i = 0; i < count; ++i) {
    internal_reloc r;
    if (have_next) {
      r = next;
      have_next = false;
    } else {
      backend->swap_reloc_in(input_kelv, ext + i * ext_size, &r);
    }
    // A type past the table, or a symbol or section the input does not
    // have, is a malformed record: the link is refused.
    if (r.r_type > MAX_TYPE) return refuse();

    // Pair a high half with the first following record of another type.
    bool use_lo = false;
    internal_reloc lo{};
    if (r.r_type == R_REFHI || r.r_type == R_RELHI) {
      unsigned want = r.r_type == R_REFHI ? R_REFLO : R_RELLO;
      for (unsigned j = i + 1; j < count; ++j) {
        backend->swap_reloc_in(input_kelv, ext + j * ext_size, &lo);
        if (lo.r_type == r.r_type) continue;
        if (lo.r_type == want && lo.r_extern == r.r_extern && lo.r_symndx == r.r_symndx) {
          use_lo = true;
          if (j == i + 1) {
            next = lo;
            have_next = true;
          }
        }
        break;
      }
    }

    // A PC-relative high half is relative to its low half's place.
    if (r.r_type == R_RELHI && !use_lo) return refuse();

    reloc_howto_type *howto = &mips_howto_table[r.r_type];
    kelv_size_type off = 0;
    if (!rl.place(r, kelv_get_reloc_size(howto), &off)) return refuse();
    kelv_size_type lo_off = 0;
    if (use_lo && !rl.place(lo, 4, &lo_off)) return refuse();
    const kelv_vma rel_offset = r.r_vaddr - vma;
    const kelv_vma place_address = rl.output_address(r);
    const int32_t correction = offsets != nullptr ? offsets[i] : 0;

    if (r.r_type == R_SWITCH) {
      if (correction != 0) {
        kelv_reloc_status_type st = _kelv_relocate_contents(
            howto, input_kelv, static_cast<kelv_vma>(static_cast<int64_t>(correction)),
            contents + off);
        KELV_ASSERT(st == kelv_reloc_ok, "coff-mips");
      }
      if (info->relocatable) {
        r.r_vaddr += osec->vma + input_section->output_offset - vma;
        backend->swap_reloc_out(input_kelv, &r, ext + i * ext_size);
      }
      continue;
    }

    ecoff_link_hash_entry *h = nullptr;
    asection *s = nullptr;
    // A relocatable link may make the record section-relative below.
    const bool external = r.r_extern != 0;
    if (external) {
      if (sym_hashes == nullptr || r.r_symndx < 0 || r.r_symndx >= iextMax ||
          sym_hashes[r.r_symndx] == nullptr)
        return refuse();
      h = sym_hashes[r.r_symndx];
    } else {
      if (r.r_symndx < 0 || r.r_symndx >= 16 || symndx_to_section[r.r_symndx] == nullptr)
        return refuse();
      s = symndx_to_section[r.r_symndx];
    }

    kelv_vma addend = 0;
    if (r.r_type == R_GPREL || r.r_type == R_LITERAL) {
      if (gp_undefined) {
        if (!info->callbacks->reloc_dangerous(
                info, kelv_msg("GP relative relocation used when GP not defined"), input_kelv,
                input_section, rel_offset))
          return false;
        ecoff_data(output_kelv)->gp = 4;
        gp = 4;
        gp_undefined = false;
      }
      if (r.r_extern) {
        if (info->relocatable && !defined(&h->root))
          addend = 0;
        else
          addend = -gp;
      } else {
        addend = ecoff_data(input_kelv)->gp - gp;
      }
    }

    if (correction != 0) {
      KELV_ASSERT(!info->relocatable, "coff-mips");
      KELV_ASSERT(r.r_type == R_PCREL16 || r.r_type == R_RELHI || r.r_type == R_RELLO,
                  "coff-mips");
      if (correction == 1) {
        KELV_ASSERT(r.r_extern && r.r_type == R_PCREL16, "coff-mips");
        // The rest of the section moves up to make room for the long call.
        kelv_size_type tail = input_section->_raw_size - rel_offset;
        if (rel_offset > input_section->_raw_size || off + 16 + tail > buffer_size(input_section) ||
            h == nullptr)
          return refuse();
        memmove(contents + off + 16, contents + off, tail);
        if (!mips_relax_pcrel16(info, input_kelv, input_section, h, contents + off,
                                rl.output_address(r)))
          return false;
        rl.adjust += 16;
        continue;
      }
      addend += static_cast<kelv_vma>(static_cast<int64_t>(correction));
    }

    if (adjust_list != nullptr && !r.r_extern && r.r_symndx == 1) {
      bool text_pcrel = strcmp(input_section->name, ".text") == 0 &&
                        (r.r_type == R_PCREL16 || r.r_type == R_RELHI || r.r_type == R_RELLO);
      if (!text_pcrel) {
        KELV_ASSERT(r.r_type == R_REFWORD, "coff-mips");
        kelv_size_type woff;
        if (!rl.place(r, 4, &woff)) return refuse();
        kelv_vma adr = rl.word(woff);
        for (const ecoff_value_adjust *a = adjust_list; a != nullptr; a = a->next)
          if (a->start <= adr && adr < a->end)
            addend += static_cast<kelv_vma>(static_cast<int64_t>(a->adjust));
      }
    }

    kelv_reloc_status_type status = kelv_reloc_ok;
    kelv_vma relocation;
    if (info->relocatable) {
      if (r.r_extern) {
        if (!defined(&h->root) || kelv_is_abs_section(h->root.u.def.section)) {
          r.r_symndx = h->indx;
          if (h->indx == -1) {
            if (!info->callbacks->unattached_reloc(info, h->root.root.string, input_kelv,
                                                   input_section, rel_offset))
              return false;
            r.r_symndx = 0;
          }
          relocation = 0;
        } else {
          asection *hs = h->root.u.def.section;
          int code = section_code(hs->output_section->name);
          if (code < 0) _kelv_abort("mips_relocate_section", "coff-mips");
          r.r_extern = 0;
          r.r_symndx = code;
          relocation = h->root.u.def.value + hs->output_section->vma + hs->output_offset;
          if (howto->pc_relative) {
            relocation -= rel_offset;
            if (r.r_type == R_RELHI) {
              uint32_t hi = rl.word(off);
              uint32_t lo_word = use_lo ? rl.word(lo_off) : 0;
              uint32_t old = (hi << 16) + static_cast<uint32_t>(sext16(lo_word));
              r.r_offset = old;
              if (use_lo && have_next) next.r_offset = old;
            }
          }
        }
      } else {
        relocation = s->output_section->vma + s->output_offset - s->vma;
      }
      relocation += addend;
      if (howto->pc_relative &&
          !((r.r_type == R_RELHI || r.r_type == R_RELLO) && r.r_extern))
        relocation -= osec->vma + input_section->output_offset - vma;
      if (relocation != 0) {
        if (r.r_type == R_REFHI || r.r_type == R_RELHI)
          relocate_hi(rl, off, use_lo ? &lo : nullptr, lo_off, relocation, r.r_type == R_RELHI);
        else
          status = _kelv_relocate_contents(howto, input_kelv, relocation, contents + off);
      }
      r.r_vaddr += osec->vma + input_section->output_offset - vma;
      backend->swap_reloc_out(input_kelv, &r, ext + i * ext_size);
    } else {
      if (r.r_extern) {
        if (defined(&h->root)) {
          asection *hs = h->root.u.def.section;
          relocation = h->root.u.def.value + hs->output_section->vma + hs->output_offset;
        } else {
          if (!info->callbacks->undefined_symbol(info, h->root.root.string, input_kelv,
                                                 input_section, rel_offset, true))
            return false;
          relocation = 0;
        }
      } else {
        relocation = s->output_section->vma + s->output_offset - s->vma;
        if (howto->pc_relative)
          relocation += rl.adjust + (r.r_type == R_RELHI && use_lo ? lo.r_vaddr : r.r_vaddr);
      }
      if (r.r_type == R_REFHI || r.r_type == R_RELHI)
        relocate_hi(rl, off, use_lo ? &lo : nullptr, lo_off, relocation + addend,
                    r.r_type == R_RELHI);
      else
        status = final_relocate(rl, howto, off, relocation, addend);
    }

    if (r.r_type == R_JMPADDR && status == kelv_reloc_ok) {
      kelv_vma target = relocation + addend + (external ? 0 : s->vma);
      if (((place_address ^ target) & 0xf0000000) != 0) status = kelv_reloc_overflow;
    }

    if (status == kelv_reloc_ok) continue;
    if (status != kelv_reloc_overflow) _kelv_abort("mips_relocate_section", "coff-mips");
    const char *name = external ? h->root.root.string : s->name;
    if (!info->callbacks->reloc_overflow(info, name, howto->name, 0, input_kelv, input_section,
                                         rel_offset))
      return false;
  }
  return true;
}
