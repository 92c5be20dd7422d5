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
  kelv_byte *ext;  // the external records, rewritten in place by a relocatable link
  const ecoff_backend_data *backend = nullptr;
  asection **symndx_to_section = nullptr;
  ecoff_link_hash_entry **sym_hashes = nullptr;
  int32_t iextMax = 0;
  const int32_t *offsets = nullptr;  // corrections left by branch relaxation
  const ecoff_value_adjust *adjust_list = nullptr;
  kelv_vma gp = 0;
  bool gp_undefined = false;
  kelv_vma adjust = 0;  // growth of the contents by long calls so far
  // The low half read ahead for the record just before it.
  bool have_next = false;
  internal_reloc next{};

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

  void swap_in(unsigned i, internal_reloc *r) const {
    backend->swap_reloc_in(input_kelv, ext + i * backend->external_reloc_size, r);
  }

  // Writes a record back for the output, its address moved to the output
  // section's.
  void swap_out(unsigned i, internal_reloc &r) const {
    r.r_vaddr += input_section->output_section->vma + input_section->output_offset -
                 input_section->vma;
    backend->swap_reloc_out(input_kelv, &r, ext + i * backend->external_reloc_size);
  }
};

// One record being applied, as the phases fill it in.
struct record {
  unsigned index;
  internal_reloc r{};
  bool use_lo = false;  // a high half with its low half
  internal_reloc lo{};
  reloc_howto_type *howto = nullptr;
  kelv_size_type off = 0, lo_off = 0;
  kelv_vma rel_offset = 0, place_address = 0;
  int32_t correction = 0;
  bool external = false;  // as read: a relocatable link may make it section-relative
  ecoff_link_hash_entry *h = nullptr;
  asection *s = nullptr;
  kelv_vma addend = 0, relocation = 0;
  kelv_reloc_status_type status = kelv_reloc_ok;
};

// What a phase tells the loop: go on with the record, the record is done,
// or the link fails (the error already set).
enum class step { go_on, done, fail };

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

// The record, read now or ahead with the high half before it; false for a
// type past the table.
bool read_record(relocator &rl, record &rec) {
  if (rl.have_next) {
    rec.r = rl.next;
    rl.have_next = false;
  } else {
    rl.swap_in(rec.index, &rec.r);
  }
  return rec.r.r_type <= MAX_TYPE;
}

// Pairs a high half with the first following record of another type.
void pair_high_half(relocator &rl, unsigned count, record &rec) {
  const internal_reloc &r = rec.r;
  if (r.r_type != R_REFHI && r.r_type != R_RELHI) return;
  unsigned want = r.r_type == R_REFHI ? R_REFLO : R_RELLO;
  for (unsigned j = rec.index + 1; j < count; ++j) {
    rl.swap_in(j, &rec.lo);
    if (rec.lo.r_type == r.r_type) continue;
    if (rec.lo.r_type == want && rec.lo.r_extern == r.r_extern && rec.lo.r_symndx == r.r_symndx) {
      rec.use_lo = true;
      if (j == rec.index + 1) {
        rl.next = rec.lo;
        rl.have_next = true;
      }
    }
    break;
  }
}

// The howto and the fields' places in the contents; false when a field
// lies outside them, or a PC-relative high half has no low half to be
// relative to.
bool locate_fields(const relocator &rl, record &rec) {
  if (rec.r.r_type == R_RELHI && !rec.use_lo) return false;
  rec.howto = &mips_howto_table[rec.r.r_type];
  if (!rl.place(rec.r, kelv_get_reloc_size(rec.howto), &rec.off)) return false;
  if (rec.use_lo && !rl.place(rec.lo, 4, &rec.lo_off)) return false;
  rec.rel_offset = rec.r.r_vaddr - rl.input_section->vma;
  rec.place_address = rl.output_address(rec.r);
  rec.correction = rl.offsets != nullptr ? rl.offsets[rec.index] : 0;
  return true;
}

// A switch table entry takes only the relaxation's correction.
void apply_switch(const relocator &rl, record &rec) {
  if (rec.correction != 0) {
    kelv_reloc_status_type st = _kelv_relocate_contents(
        rec.howto, rl.input_kelv, static_cast<kelv_vma>(static_cast<int64_t>(rec.correction)),
        rl.contents + rec.off);
    KELV_ASSERT(st == kelv_reloc_ok, "coff-mips");
  }
  if (rl.info->relocatable) rl.swap_out(rec.index, rec.r);
}

// The external symbol or the section the record names; false for one the
// input does not have.
bool find_target(const relocator &rl, record &rec) {
  const internal_reloc &r = rec.r;
  rec.external = r.r_extern != 0;
  if (rec.external) {
    if (rl.sym_hashes == nullptr || r.r_symndx < 0 || r.r_symndx >= rl.iextMax ||
        rl.sym_hashes[r.r_symndx] == nullptr)
      return false;
    rec.h = rl.sym_hashes[r.r_symndx];
  } else {
    if (r.r_symndx < 0 || r.r_symndx >= 16 || rl.symndx_to_section[r.r_symndx] == nullptr)
      return false;
    rec.s = rl.symndx_to_section[r.r_symndx];
  }
  return true;
}

// The addend of a gp-relative record; a gp left undefined is warned about
// once and taken as 4.
step gp_addend(relocator &rl, record &rec) {
  if (rec.r.r_type != R_GPREL && rec.r.r_type != R_LITERAL) return step::go_on;
  kelv_link_info *info = rl.info;
  if (rl.gp_undefined) {
    if (!info->callbacks->reloc_dangerous(
            info, kelv_msg("GP relative relocation used when GP not defined"), rl.input_kelv,
            rl.input_section, rec.rel_offset))
      return step::fail;
    ecoff_data(rl.output_kelv)->gp = 4;
    rl.gp = 4;
    rl.gp_undefined = false;
  }
  if (rec.r.r_extern) {
    if (info->relocatable && !defined(&rec.h->root))
      rec.addend = 0;
    else
      rec.addend = -rl.gp;
  } else {
    rec.addend = ecoff_data(rl.input_kelv)->gp - rl.gp;
  }
  return step::go_on;
}

// The correction branch relaxation left for the record: a distance added
// to the addend, or (1) a branch grown into a long call, which is the
// record's whole work.
step apply_correction(relocator &rl, record &rec) {
  const int32_t correction = rec.correction;
  if (correction == 0) return step::go_on;
  const internal_reloc &r = rec.r;
  asection *input_section = rl.input_section;
  KELV_ASSERT(!rl.info->relocatable, "coff-mips");
  KELV_ASSERT(r.r_type == R_PCREL16 || r.r_type == R_RELHI || r.r_type == R_RELLO, "coff-mips");
  if (correction != 1) {
    rec.addend += static_cast<kelv_vma>(static_cast<int64_t>(correction));
    return step::go_on;
  }
  KELV_ASSERT(r.r_extern && r.r_type == R_PCREL16, "coff-mips");
  // The rest of the section moves up to make room for the long call.
  kelv_size_type tail = input_section->_raw_size - rec.rel_offset;
  if (rec.rel_offset > input_section->_raw_size ||
      rec.off + 16 + tail > buffer_size(input_section) || rec.h == nullptr) {
    refuse();
    return step::fail;
  }
  memmove(rl.contents + rec.off + 16, rl.contents + rec.off, tail);
  if (!mips_relax_pcrel16(rl.info, rl.input_kelv, input_section, rec.h, rl.contents + rec.off,
                          rl.output_address(r)))
    return step::fail;
  rl.adjust += 16;
  return step::done;
}

// An address word into .text takes the distance its target moved by
// relaxation; false when the word lies outside the contents.
bool adjust_for_moved_text(const relocator &rl, record &rec) {
  const internal_reloc &r = rec.r;
  if (rl.adjust_list == nullptr || r.r_extern || r.r_symndx != 1) return true;
  bool text_pcrel = strcmp(rl.input_section->name, ".text") == 0 &&
                    (r.r_type == R_PCREL16 || r.r_type == R_RELHI || r.r_type == R_RELLO);
  if (text_pcrel) return true;
  KELV_ASSERT(r.r_type == R_REFWORD, "coff-mips");
  kelv_size_type woff;
  if (!rl.place(r, 4, &woff)) return false;
  kelv_vma adr = rl.word(woff);
  for (const ecoff_value_adjust *a = rl.adjust_list; a != nullptr; a = a->next)
    if (a->start <= adr && adr < a->end)
      rec.addend += static_cast<kelv_vma>(static_cast<int64_t>(a->adjust));
  return true;
}

// A relocatable link: the record becomes relative to the output section
// of a defined symbol (or keeps the symbol's output index), the contents
// take what is known, and the record is written back.
bool relocate_for_output(relocator &rl, record &rec) {
  internal_reloc &r = rec.r;
  reloc_howto_type *howto = rec.howto;
  asection *input_section = rl.input_section;
  ecoff_link_hash_entry *h = rec.h;
  kelv_vma relocation;
  if (r.r_extern) {
    if (!defined(&h->root) || kelv_is_abs_section(h->root.u.def.section)) {
      r.r_symndx = h->indx;
      if (h->indx == -1) {
        if (!rl.info->callbacks->unattached_reloc(rl.info, h->root.root.string, rl.input_kelv,
                                                  input_section, rec.rel_offset))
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
        relocation -= rec.rel_offset;
        if (r.r_type == R_RELHI) {
          uint32_t hi = rl.word(rec.off);
          uint32_t lo_word = rec.use_lo ? rl.word(rec.lo_off) : 0;
          uint32_t old = (hi << 16) + static_cast<uint32_t>(sext16(lo_word));
          r.r_offset = old;
          if (rec.use_lo && rl.have_next) rl.next.r_offset = old;
        }
      }
    }
  } else {
    asection *s = rec.s;
    relocation = s->output_section->vma + s->output_offset - s->vma;
  }
  relocation += rec.addend;
  if (howto->pc_relative && !((r.r_type == R_RELHI || r.r_type == R_RELLO) && r.r_extern))
    relocation -= input_section->output_section->vma + input_section->output_offset -
                  input_section->vma;
  if (relocation != 0) {
    if (r.r_type == R_REFHI || r.r_type == R_RELHI)
      relocate_hi(rl, rec.off, rec.use_lo ? &rec.lo : nullptr, rec.lo_off, relocation,
                  r.r_type == R_RELHI);
    else
      rec.status = _kelv_relocate_contents(howto, rl.input_kelv, relocation, rl.contents + rec.off);
  }
  rec.relocation = relocation;
  rl.swap_out(rec.index, r);
  return true;
}

// A final link: the symbol's or section's output address goes into the
// contents.
bool relocate_final(relocator &rl, record &rec) {
  const internal_reloc &r = rec.r;
  ecoff_link_hash_entry *h = rec.h;
  kelv_vma relocation;
  if (r.r_extern) {
    if (defined(&h->root)) {
      asection *hs = h->root.u.def.section;
      relocation = h->root.u.def.value + hs->output_section->vma + hs->output_offset;
    } else {
      if (!rl.info->callbacks->undefined_symbol(rl.info, h->root.root.string, rl.input_kelv,
                                                rl.input_section, rec.rel_offset, true))
        return false;
      relocation = 0;
    }
  } else {
    asection *s = rec.s;
    relocation = s->output_section->vma + s->output_offset - s->vma;
    if (rec.howto->pc_relative)
      relocation += rl.adjust + (r.r_type == R_RELHI && rec.use_lo ? rec.lo.r_vaddr : r.r_vaddr);
  }
  if (r.r_type == R_REFHI || r.r_type == R_RELHI)
    relocate_hi(rl, rec.off, rec.use_lo ? &rec.lo : nullptr, rec.lo_off, relocation + rec.addend,
                r.r_type == R_RELHI);
  else
    rec.status = final_relocate(rl, rec.howto, rec.off, relocation, rec.addend);
  rec.relocation = relocation;
  return true;
}

// A jump that leaves its 256 MB region overflows; an overflow is reported.
bool report_overflow(const relocator &rl, record &rec) {
  if (rec.r.r_type == R_JMPADDR && rec.status == kelv_reloc_ok) {
    kelv_vma target = rec.relocation + rec.addend + (rec.external ? 0 : rec.s->vma);
    if (((rec.place_address ^ target) & 0xf0000000) != 0) rec.status = kelv_reloc_overflow;
  }
  if (rec.status == kelv_reloc_ok) return true;
  if (rec.status != kelv_reloc_overflow) _kelv_abort("mips_relocate_section", "coff-mips");
  const char *name = rec.external ? rec.h->root.root.string : rec.s->name;
  return rl.info->callbacks->reloc_overflow(rl.info, name, rec.howto->name, 0, rl.input_kelv,
                                            rl.input_section, rec.rel_offset);
}

}  // namespace

bool mips_relocate_section(kelv *output_kelv, kelv_link_info *info, kelv *input_kelv,
                           asection *input_section, kelv_byte *contents, void *external_relocs) {
  KELV_ASSERT(input_kelv->xvec->byteorder == output_kelv->xvec->byteorder, "coff-mips");
  relocator rl{output_kelv, info, input_kelv, input_section, contents,
               static_cast<kelv_byte *>(external_relocs)};
  rl.backend = ecoff_backend(input_kelv);
  rl.symndx_to_section = section_table(input_kelv);
  if (rl.symndx_to_section == nullptr) return false;
  rl.sym_hashes = ecoff_sym_hashes(input_kelv);
  rl.iextMax = ecoff_data(input_kelv)->debug_info.symbolic_header.iextMax;
  ecoff_section_tdata *sdata = ecoff_section_data(input_section);
  rl.offsets = sdata != nullptr ? sdata->offsets : nullptr;
  rl.adjust_list = ecoff_data(input_kelv)->debug_info.adjust;
  rl.gp = output_gp(output_kelv);
  rl.gp_undefined = rl.gp == 0;

  // A malformed record (a type past the table, a field outside the
  // contents, a symbol or section the input does not have) refuses the link.
  const unsigned count = input_section->reloc_count;
  for (unsigned i = 0; i < count; ++i) {
    record rec{i};
    if (!read_record(rl, rec)) return refuse();
    pair_high_half(rl, count, rec);
    if (!locate_fields(rl, rec)) return refuse();
    if (rec.r.r_type == R_SWITCH) {
      apply_switch(rl, rec);
      continue;
    }
    if (!find_target(rl, rec)) return refuse();
    if (gp_addend(rl, rec) == step::fail) return false;
    step st = apply_correction(rl, rec);
    if (st == step::fail) return false;
    if (st == step::done) continue;
    if (!adjust_for_moved_text(rl, rec)) return refuse();
    if (!(info->relocatable ? relocate_for_output(rl, rec) : relocate_final(rl, rec)))
      return false;
    if (!report_overflow(rl, rec)) return false;
  }
  return true;
}
