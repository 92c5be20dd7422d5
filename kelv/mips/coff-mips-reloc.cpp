// MIPS ECOFF relocation types: the howto table indexed by record type,
// the generic-code lookup and the special functions that the generic
// relocation engine calls for each type.
#include "mips/coff-mips.h"

#include <cstdlib>
#include <cstring>

namespace {

// A high half waiting for its low half, in the contents of one section
// being relocated.
struct mips_hi {
  // Links entries newest first. The order has no effect on the result, since one low half
  // completes them all with the same value.
  mips_hi *next;
  // Together with data it identifies the run of relocations the entry belongs to.
  const asection *section;
  const void *data;
  // Points into data at the instruction to patch, so it is valid only as long as that buffer is.
  kelv_byte *addr;
  // Target address plus the record's addend. The part of the addend held in the instruction itself
  // is added later, by finish_hi.
  kelv_vma addend;
};

// Both lists outlive a single call: the high-half functions fill them and the matching low-half
// functions empty them. They are separate because a RELHI also needs the place's address
// subtracted, which a REFHI does not.
mips_hi *mips_refhi_list;
mips_hi *mips_relhi_list;

// A null output_kelv means a final link. Otherwise the records are kept for a further link.
bool relocatable(const kelv *output_kelv) { return output_kelv != nullptr; }

// Rebases the record from the input section to the output section and leaves the contents alone:
// address 0x10 in a section placed at output offset 0x200 becomes 0x210.
kelv_reloc_status_type move_only(arelent *reloc_entry, asection *input_section) {
  reloc_entry->address += input_section->output_offset;
  return kelv_reloc_ok;
}

// Relocatable, not a section symbol and no addend: the record stays as it is.
bool ecoff_shortcut(const arelent *reloc_entry, const asymbol *symbol, const kelv *output_kelv) {
  return relocatable(output_kelv) && (symbol->flags & KELV_SYM_SECTION_SYM) == 0 &&
         reloc_entry->addend == 0;
}

// A common symbol counts as 0, so its value field never enters an address.
kelv_vma symbol_value(const asymbol *symbol) {
  return kelv_is_com_section(symbol->section) ? 0 : symbol->value;
}

// Final address of the symbol without any addend. The symbol's section must already have an output
// section, which is dereferenced unconditionally.
kelv_vma relocation_base(const asymbol *symbol) {
  return symbol_value(symbol) + symbol->section->output_section->vma +
         symbol->section->output_offset;
}

// The 32-bit field at the relocation's address lies inside the section.
bool place_ok(const arelent *reloc_entry, const asection *input_section) {
  // A nonzero cooked size takes precedence over the raw size.
  kelv_size_type size =
      input_section->_cooked_size != 0 ? input_section->_cooked_size : input_section->_raw_size;
  // Testing size first keeps the unsigned subtraction from wrapping. With size 0x10, address 0xc
  // is accepted and 0xd is not.
  return size >= 4 && reloc_entry->address <= size - 4;
}

// Reads in the byte order of abfd's target vector, not the host's.
uint32_t get32(kelv *abfd, const kelv_byte *p) {
  return static_cast<uint32_t>(abfd->xvec->kelv_getx32(p));
}
void put32(kelv *abfd, uint32_t v, kelv_byte *p) { abfd->xvec->kelv_putx32(v, p); }

// Does no bounds check, so callers run place_ok first.
kelv_byte *field(void *data, const arelent *reloc_entry) {
  return static_cast<kelv_byte *>(data) + reloc_entry->address;
}

// A high half whose section ended without its low half is dropped: its
// contents may be gone, and no low half of another section pairs with it.
void drop_stale(mips_hi **list, const asection *section, const void *data) {
  // p addresses the link leading to the current entry, so the head is unlinked in the same way as
  // any later entry.
  for (mips_hi **p = list; *p != nullptr;) {
    mips_hi *l = *p;
    // Both must match: the same section with a different buffer is a new run, and the old addr
    // must not be written through.
    if (l->section == section && l->data == data) {
      p = &l->next;
      continue;
    }
    *p = l->next;
    free(l);
  }
}

// Queues a high half for finish_hi. Pruning first means that the list holds entries of only one
// section and buffer. Returns false when memory runs out, with nothing added. The node is freed by
// the low-half function or by drop_stale.
bool push_hi(mips_hi **list, const asection *section, void *data, const arelent *reloc_entry,
             kelv_vma addend) {
  drop_stale(list, section, data);
  auto *n = static_cast<mips_hi *>(malloc(sizeof(mips_hi)));
  if (n == nullptr) return false;
  n->section = section;
  n->data = data;
  n->addr = field(data, reloc_entry);
  n->addend = addend;
  n->next = *list;
  *list = n;
  return true;
}

// The high half of a pair with the carry of the low half:
// ((full value + 0x8000) >> 16).
void finish_hi(kelv *abfd, mips_hi *l, uint32_t vallo, uint32_t adjust) {
  // The instruction's low 16 bits hold the upper part of the in-place addend, and vallo supplies
  // the lower part.
  uint32_t insn = get32(abfd, l->addr);
  uint32_t val = ((insn & 0xffff) << 16) + vallo + static_cast<uint32_t>(l->addend) - adjust;
  // The processor sign-extends the low half, so a set bit 15 means that vallo counts as vallo -
  // 0x10000.
  if ((vallo & 0x8000) != 0) val -= 0x10000;
  // Rounds up when the low half of the result will be negative. With a field of 0, vallo 0x8000
  // and addend 0x400000, val goes from 0x408000 to 0x3f8000 and back to 0x408000. The high half is
  // then 0x40, and 0x400000 - 0x8000 gives the intended 0x3f8000.
  if ((val & 0x8000) != 0) val += 0x10000;
  insn = (insn & 0xffff0000) | ((val >> 16) & 0xffff);
  put32(abfd, insn, l->addr);
}

// An ECOFF output keeps gp in its own data, other formats in the generic slot. set_output_gp makes
// the same choice, so a stored value is found again here.
kelv_vma output_gp(kelv *output) {
  if (output->xvec->flavour == kelv_target_ecoff_flavour && ecoff_data(output) != nullptr)
    return ecoff_data(output)->gp;
  return _kelv_get_gp_value(output);
}

void set_output_gp(kelv *output, kelv_vma gp) {
  if (output->xvec->flavour == kelv_target_ecoff_flavour && ecoff_data(output) != nullptr)
    ecoff_data(output)->gp = gp;
  else
    _kelv_set_gp_value(output, gp);
}

// Handles only the unchanged-record case. In all others kelv_reloc_continue hands the arithmetic
// back to the generic engine, driven by the howto entry.
kelv_reloc_status_type mips_generic_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                                          asection *input_section, kelv *output_kelv, char **) {
  if (ecoff_shortcut(reloc_entry, symbol, output_kelv))
    return move_only(reloc_entry, input_section);
  return kelv_reloc_continue;
}

// Cannot patch yet, because the carry depends on the low half. It computes the target and queues
// it for mips_reflo_reloc.
kelv_reloc_status_type mips_refhi_reloc(kelv *, arelent *reloc_entry, asymbol *symbol,
                                        void *data, asection *input_section, kelv *output_kelv,
                                        char **) {
  if (ecoff_shortcut(reloc_entry, symbol, output_kelv))
    return move_only(reloc_entry, input_section);
  kelv_reloc_status_type ret = kelv_reloc_ok;
  // An undefined symbol is reported, but the high half is still queued so that its low half finds
  // it.
  if (kelv_is_und_section(symbol->section) && !relocatable(output_kelv))
    ret = kelv_reloc_undefined;
  kelv_vma relocation = relocation_base(symbol) + reloc_entry->addend;
  // Must come before queueing, since finish_hi writes through the saved pointer without checking
  // it again.
  if (!place_ok(reloc_entry, input_section)) return kelv_reloc_outofrange;
  if (!push_hi(&mips_refhi_list, input_section, data, reloc_entry, relocation))
    return kelv_reloc_outofrange;
  // Must follow push_hi, which needs the address relative to the input section to find the field.
  if (relocatable(output_kelv)) reloc_entry->address += input_section->output_offset;
  return ret;
}

// Completes every queued high half of this section, so several REFHI records may share one REFLO.
// The low half itself is then left to the generic path.
kelv_reloc_status_type mips_reflo_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol,
                                        void *data, asection *input_section, kelv *output_kelv,
                                        char **error_message) {
  drop_stale(&mips_refhi_list, input_section, data);
  if (mips_refhi_list != nullptr) {
    if (!place_ok(reloc_entry, input_section)) return kelv_reloc_outofrange;
    // Read before the generic engine changes the low half, because the carry must be worked out
    // from the original in-place addend.
    uint32_t vallo = get32(abfd, field(data, reloc_entry)) & 0xffff;
    for (mips_hi *l = mips_refhi_list; l != nullptr;) {
      finish_hi(abfd, l, vallo, 0);
      mips_hi *next = l->next;
      free(l);
      l = next;
    }
    mips_refhi_list = nullptr;
  }
  return mips_generic_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                            error_message);
}

// Rewrites a 16-bit field as a signed distance from gp, first settling gp if the output has none.
kelv_reloc_status_type mips_gprel_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol,
                                        void *data, asection *input_section, kelv *output_kelv,
                                        char **error_message) {
  if (ecoff_shortcut(reloc_entry, symbol, output_kelv))
    return move_only(reloc_entry, input_section);

  bool reloc_out = relocatable(output_kelv);
  // In a final link output_kelv is null, so the output is reached through the symbol's output
  // section.
  kelv *out = reloc_out ? output_kelv : symbol->section->output_section->owner;
  if (kelv_is_und_section(symbol->section) && !reloc_out) return kelv_reloc_undefined;

  bool section_sym = (symbol->flags & KELV_SYM_SECTION_SYM) != 0;
  kelv_vma gp = out != nullptr ? output_gp(out) : 0;
  // Zero stands for a gp not yet set.
  if (gp == 0 && out != nullptr) {
    if (reloc_out) {
      if (section_sym) {
        // Section-symbol fields are rewritten relative to gp even in a relocatable link, so a
        // value is chosen and stored for later records to use the same base. Other symbols leave
        // gp at 0, which is harmless as the sum below does not use it for them.
        gp = symbol->section->output_section->vma + 0x4000;
        set_output_gp(out, gp);
      }
    } else {
      // A final link takes gp from the output's _gp symbol and caches it, so the symbol table is
      // searched only until it is found.
      bool found = false;
      if (out->outsymbols != nullptr) {
        for (unsigned int i = 0; i < out->symcount; ++i) {
          asymbol *s = out->outsymbols[i];
          if (s->name != nullptr && strcmp(s->name, "_gp") == 0) {
            gp = s->section->vma + s->value;
            set_output_gp(out, gp);
            found = true;
            break;
          }
        }
      }
      if (!found) {
        // Stored so that only the first such relocation reports it.
        set_output_gp(out, 4);
        *error_message = const_cast<char *>(kelv_msg("GP relative relocation when _gp not defined"));
        return kelv_reloc_dangerous;
      }
    }
  }

  kelv_vma relocation = relocation_base(symbol);
  if (!place_ok(reloc_entry, input_section)) return kelv_reloc_outofrange;

  kelv_byte *p = field(data, reloc_entry);
  uint32_t insn = get32(abfd, p);
  // The sum is cut to 16 bits and then sign-extended: field 0xfff0 plus addend 8 gives 0xfff8,
  // which is -8.
  uint32_t v = ((insn & 0xffff) + static_cast<uint32_t>(reloc_entry->addend)) & 0xffff;
  auto val = static_cast<int32_t>(v & 0x8000 ? v | 0xffff0000 : v);
  // In a relocatable link against an ordinary symbol the record still names that symbol, so its
  // distance from gp is left for the later link.
  if (!reloc_out || section_sym)
    val = static_cast<int32_t>(static_cast<uint32_t>(val) + static_cast<uint32_t>(relocation - gp));
  insn = (insn & 0xffff0000) | (static_cast<uint32_t>(val) & 0xffff);
  put32(abfd, insn, p);
  if (reloc_out) reloc_entry->address += input_section->output_offset;
  // Checked on the full value after the low 16 bits were stored. A target 0x7fff above gp fits,
  // while 0x8000 above overflows.
  if (val > 0x7fff || val < -0x8000) return kelv_reloc_overflow;
  return kelv_reloc_ok;
}

// Queues only in a final link against a symbol other than a section symbol. In the other cases the
// contents stay unchanged.
kelv_reloc_status_type mips_relhi_reloc(kelv *, arelent *reloc_entry, asymbol *symbol,
                                        void *data, asection *input_section, kelv *output_kelv,
                                        char **) {
  if ((symbol->flags & KELV_SYM_SECTION_SYM) != 0)
    return relocatable(output_kelv) ? move_only(reloc_entry, input_section) : kelv_reloc_ok;
  if (relocatable(output_kelv)) return move_only(reloc_entry, input_section);
  kelv_reloc_status_type ret =
      kelv_is_und_section(symbol->section) ? kelv_reloc_undefined : kelv_reloc_ok;
  kelv_vma relocation = relocation_base(symbol) + reloc_entry->addend;
  if (!place_ok(reloc_entry, input_section)) return kelv_reloc_outofrange;
  if (!push_hi(&mips_relhi_list, input_section, data, reloc_entry, relocation))
    return kelv_reloc_outofrange;
  return ret;
}

// Completes the queued RELHI halves as mips_reflo_reloc does for REFHI, but makes them relative to
// the place of this low half rather than to their own.
kelv_reloc_status_type mips_rello_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol,
                                        void *data, asection *input_section, kelv *output_kelv,
                                        char **error_message) {
  drop_stale(&mips_relhi_list, input_section, data);
  if (mips_relhi_list != nullptr) {
    if (!place_ok(reloc_entry, input_section)) return kelv_reloc_outofrange;
    uint32_t vallo = get32(abfd, field(data, reloc_entry)) & 0xffff;
    // Stays 0 for an undefined or common symbol, which keeps the place's address out of the stored
    // value.
    uint32_t adjust = 0;
    if (!kelv_is_und_section(symbol->section) && !kelv_is_com_section(symbol->section))
      adjust = static_cast<uint32_t>(input_section->output_section->vma +
                                     input_section->output_offset + reloc_entry->address);
    for (mips_hi *l = mips_relhi_list; l != nullptr;) {
      finish_hi(abfd, l, vallo, adjust);
      mips_hi *next = l->next;
      free(l);
      l = next;
    }
    mips_relhi_list = nullptr;
  }
  if ((symbol->flags & KELV_SYM_SECTION_SYM) != 0)
    return relocatable(output_kelv) ? move_only(reloc_entry, input_section) : kelv_reloc_ok;
  if (relocatable(output_kelv)) return move_only(reloc_entry, input_section);
  // Only a final link gets here, so the null output makes this return kelv_reloc_continue.
  return mips_generic_reloc(abfd, reloc_entry, symbol, data, input_section, nullptr,
                            error_message);
}

// Reports success without touching the contents. In a section link, mips_relocate_section applies
// any relaxation correction to these entries itself.
kelv_reloc_status_type mips_switch_reloc(kelv *, arelent *, asymbol *, void *, asection *,
                                         kelv *, char **) {
  return kelv_reloc_ok;
}

// The addend is kept in the contents, so one mask serves for both reading and writing the field.
// The pc flag also sets the last member, which makes the field's own offset count in the
// subtraction.
constexpr reloc_howto_type howto(unsigned type, int size, unsigned bitsize, unsigned shift,
                                 bool pc, complain_overflow overflow,
                                 decltype(reloc_howto_type::special_function) fn,
                                 const char *name, kelv_vma mask) {
  return {type, shift, size, bitsize, pc, 0, overflow, fn, name, true, mask, mask, pc};
}

// Fills a gap in the numbering so that later types keep their index. Such an entry has neither a
// name nor a function.
constexpr reloc_howto_type empty(unsigned type) {
  return {type, 0, 0, 0, false, 0, complain_overflow_dont, nullptr, nullptr, false, 0, 0, false};
}

}  // namespace

// An entry's position must equal its type number, since both the lookup below and
// mips_relocate_section index by it. JMPADDR has no overflow check here because the section link
// compares the 256 MB regions itself. REFLO and RELLO have none because their carry goes into the
// high half.
reloc_howto_type mips_howto_table[23] = {
    {0, 0, 0, 8, false, 0, complain_overflow_dont, nullptr, "IGNORE", false, 0, 0, false},
    howto(1, 1, 16, 0, false, complain_overflow_bitfield, mips_generic_reloc, "REFHALF", 0xffff),
    howto(2, 2, 32, 0, false, complain_overflow_bitfield, mips_generic_reloc, "REFWORD",
          0xffffffff),
    howto(3, 2, 26, 2, false, complain_overflow_dont, mips_generic_reloc, "JMPADDR", 0x03ffffff),
    howto(4, 2, 16, 16, false, complain_overflow_bitfield, mips_refhi_reloc, "REFHI", 0xffff),
    howto(5, 2, 16, 0, false, complain_overflow_dont, mips_reflo_reloc, "REFLO", 0xffff),
    howto(6, 2, 16, 0, false, complain_overflow_signed, mips_gprel_reloc, "GPREL", 0xffff),
    howto(7, 2, 16, 0, false, complain_overflow_signed, mips_gprel_reloc, "LITERAL", 0xffff),
    empty(8),
    empty(9),
    empty(10),
    empty(11),
    howto(12, 2, 16, 2, true, complain_overflow_signed, mips_generic_reloc, "PCREL16", 0xffff),
    howto(13, 2, 16, 16, true, complain_overflow_bitfield, mips_relhi_reloc, "RELHI", 0xffff),
    howto(14, 2, 16, 0, true, complain_overflow_dont, mips_rello_reloc, "RELLO", 0xffff),
    empty(15),
    empty(16),
    empty(17),
    empty(18),
    empty(19),
    empty(20),
    empty(21),
    howto(22, 2, 32, 0, true, complain_overflow_dont, mips_switch_reloc, "SWITCH", 0xffffffff),
};

// Translates a generic code into an entry of the shared table, or null when there is no
// counterpart. Callers get a pointer into the table, not a copy.
reloc_howto_type *mips_kelv_reloc_type_lookup(kelv *, kelv_reloc_code_real_type code) {
  int type;
  switch (code) {
    case KELV_RELOC_16: type = 1; break;
    // A constructor table entry is relocated as a plain 32-bit word.
    case KELV_RELOC_32: case KELV_RELOC_CTOR: type = 2; break;
    case KELV_RELOC_MIPS_JMP: type = 3; break;
    case KELV_RELOC_HI16_S: type = 4; break;
    case KELV_RELOC_LO16: type = 5; break;
    case KELV_RELOC_GPREL16: type = 6; break;
    case KELV_RELOC_MIPS_LITERAL: type = 7; break;
    case KELV_RELOC_16_PCREL_S2: type = 12; break;
    case KELV_RELOC_PCREL_HI16_S: type = 13; break;
    case KELV_RELOC_PCREL_LO16: type = 14; break;
    case KELV_RELOC_GPREL32: type = 22; break;
    default: return nullptr;
  }
  return &mips_howto_table[type];
}
