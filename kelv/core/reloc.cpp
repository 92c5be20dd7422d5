// The generic relocation engine: field sizes, overflow rules, applying a
// canonical relocation to section contents, generic lookups and the
// generic relocated-contents operation.
#include <cstdlib>
#include <cstring>

#include "kelv-syms.h"
#include "core/libkelv.h"

// Applies relocations to section bytes by two routes. kelv_perform_relocation and
// kelv_install_relocation start from a canonical entry and its symbol, update the entry and write
// through apply_by_size. _kelv_final_link_relocate starts from an already resolved value and hands
// it to _kelv_relocate_contents, whose overflow check also counts the addend stored in the field.
// Both routes merge bits with apply_field under the howto's masks.
// kelv_generic_get_relocated_section_contents drives the first route: it reads bytes and entries,
// which also sets the size used for bounds checks, applies each entry and reports failures through
// the link callbacks.
reloc_howto_type kelv_howto_32 = {0,       0,       2,          32,          false,
                                  0,       complain_overflow_bitfield, nullptr, "VRT32",
                                  false,   0xffffffff, 0xffffffff, true};

namespace {

// Builds the mask in two shifts, because shifting by the full 64 would be undefined. For n = 16:
// 0x8000, less one 0x7fff, doubled 0xfffe, with the low bit 0xffff. For n = 0 the count wraps to
// 63 and the result is all ones, so a zero bitsize means no limit.
constexpr kelv_vma n_ones(unsigned int n) {
  return (((static_cast<kelv_vma>(1) << ((n - 1) & 63)) - 1) << 1) | 1;
}
static_assert(n_ones(64) == ~static_cast<kelv_vma>(0) && n_ones(0) == ~static_cast<kelv_vma>(0));
static_assert(n_ones(16) == 0xffff);

// The field update shared by every apply step.
template <class T> T apply_field(const reloc_howto_type *howto, T x, T value) {
  // Bits outside dst_mask survive, src_mask picks the addend already in the field, and a carry out
  // of the field is cut off. With both masks 0xffff, x = 0x12340010 and value = 0x20 give
  // 0x12340030. A src_mask of 0 ignores the old field.
  return static_cast<T>((x & ~static_cast<T>(howto->dst_mask)) |
                        (((x & static_cast<T>(howto->src_mask)) + value) &
                         static_cast<T>(howto->dst_mask)));
}

unsigned int address_bits(kelv *abfd) { return kelv_arch_bits_per_address(abfd); }

// True when the whole field of the relocation lies inside the section.
bool field_in_section(const reloc_howto_type *howto, kelv_size_type octets, kelv_size_type size) {
  kelv_size_type width = kelv_get_reloc_size(howto);
  // Written as a subtraction because octets + width could wrap for a huge address. With size 10
  // and width 4, offset 6 fits exactly and offset 8 fails, as 4 > 2. A zero-width field passes
  // even at the very end.
  return octets <= size && width <= size - octets;
}

// Writes the relocation into the field at `where` by the howto's size code.
// 1-, 2- and 4-byte fields compute in 32 bits; false for an unknown code.
bool apply_by_size(kelv *abfd, const reloc_howto_type *howto, kelv_byte *where,
                   kelv_vma relocation, bool allow_neg16) {
  // The right shift drops the low bits that the field does not store, and bitpos moves the rest
  // into place: 0x1000 with rightshift 2 and bitpos 0 becomes 0x400.
  kelv_vma value = (relocation >> howto->rightshift) << howto->bitpos;
  const kelv_target *t = abfd->xvec;
  switch (howto->size) {
    case 0: {
      // The sign extension reaches just the bits above the byte, and the store drops those again.
      uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*where)));
      x = apply_field<uint32_t>(howto, x, static_cast<uint32_t>(value));
      *where = static_cast<kelv_byte>(x);
      return true;
    }
    case 1: {
      uint32_t x = static_cast<uint32_t>(t->kelv_getx_signed_16(where));
      x = apply_field<uint32_t>(howto, x, static_cast<uint32_t>(value));
      t->kelv_putx16(x, where);
      return true;
    }
    case 2: {
      uint32_t x = static_cast<uint32_t>(t->kelv_getx32(where));
      x = apply_field<uint32_t>(howto, x, static_cast<uint32_t>(value));
      t->kelv_putx32(x, where);
      return true;
    }
    // Negative size codes subtract: a field holding 100 with a value of 30 becomes 70.
    case -2: {
      uint32_t x = static_cast<uint32_t>(t->kelv_getx32(where));
      x = apply_field<uint32_t>(howto, x, static_cast<uint32_t>(-value));
      t->kelv_putx32(x, where);
      return true;
    }
    case -1: {
      // kelv_perform_relocation allows this code and kelv_install_relocation does not; the latter
      // then returns kelv_reloc_other.
      if (!allow_neg16) return false;
      uint32_t x = static_cast<uint32_t>(t->kelv_getx_signed_16(where));
      x = apply_field<uint32_t>(howto, x, static_cast<uint32_t>(-value));
      t->kelv_putx16(x, where);
      return true;
    }
    // A howto without a field: there is nothing to write, and that counts as success.
    case 3:
      return true;
    case 4: {
      kelv_vma x = t->kelv_getx64(where);
      x = apply_field<kelv_vma>(howto, x, value);
      t->kelv_putx64(x, where);
      return true;
    }
    default:
      // Both callers run field_in_section first, which aborts on codes unknown to
      // kelv_get_reloc_size. Of the codes it accepts, 8 is the one that ends here.
      return false;
  }
}

// For these COFF targets the entry's addend is taken out of the value before it is written and the
// entry is left with 0. The two targets excluded by name keep the full value in the entry, like
// other flavours.
bool coff_partial_rule(kelv *abfd) {
  return abfd->xvec->flavour == kelv_target_coff_flavour &&
         std::strcmp(abfd->xvec->name, "coff-Intel-little") != 0 &&
         std::strcmp(abfd->xvec->name, "coff-Intel-big") != 0;
}

}  // namespace

// The codes are not a plain power of two: 3 means no field at all, 8 means sixteen bytes, and a
// negative code has the width of its positive twin.
unsigned int kelv_get_reloc_size(const reloc_howto_type *howto) {
  switch (howto->size) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 0;
    case 4: return 8;
    case 8: return 16;
    case -1: return 2;
    case -2: return 4;
    default: _kelv_abort("kelv_get_reloc_size");
  }
}

kelv_reloc_status_type kelv_check_overflow(complain_overflow how, unsigned int bitsize,
                                           unsigned int rightshift, unsigned int addrsize,
                                           kelv_vma relocation) {
  kelv_vma fieldmask = n_ones(bitsize);
  kelv_vma signmask = ~fieldmask;
  // Including the field mask keeps a field that is wider than an address from being cut to address
  // width.
  kelv_vma addrmask = n_ones(addrsize) | fieldmask;
  kelv_vma a = (relocation & addrmask) >> rightshift;
  switch (how) {
    case complain_overflow_dont:
      return kelv_reloc_ok;
    case complain_overflow_signed: {
      // The field's sign bit and everything above it must be all zeros or all ones. With 16 bits
      // and 32-bit addresses, 0x7fff and 0xffff8000 pass, while 0x8000 fails because the bits
      // above it are clear.
      signmask = ~(fieldmask >> 1);
      kelv_vma b = a & signmask;
      if (b != 0 && b != ((addrmask >> rightshift) & signmask)) return kelv_reloc_overflow;
      return kelv_reloc_ok;
    }
    case complain_overflow_bitfield: {
      // Here the sign bit itself is free, so a 16-bit field takes -65536 to 65535: 0x8000 passes
      // and 0x10000 fails. The uncut relocation is used, so a negative value must be sign-extended
      // to the full kelv_vma.
      kelv_vma ss = (relocation >> rightshift) & signmask;
      if (ss != 0 && ss != ((~static_cast<kelv_vma>(0) >> rightshift) & signmask))
        return kelv_reloc_overflow;
      return kelv_reloc_ok;
    }
    case complain_overflow_unsigned:
      return (a & signmask) != 0 ? kelv_reloc_overflow : kelv_reloc_ok;
  }
  _kelv_abort("kelv_check_overflow");
}

// A null output_kelv asks for final contents; otherwise the output is relocatable and the entry is
// adjusted for it. The entry is changed in place, so applying it a second time would start from
// different numbers.
kelv_reloc_status_type kelv_perform_relocation(kelv *abfd, arelent *reloc_entry, void *data,
                                               asection *input_section, kelv *output_kelv,
                                               char **error_message) {
  reloc_howto_type *howto = reloc_entry->howto;
  asymbol *symbol = *reloc_entry->sym_ptr_ptr;

  // In relocatable output an absolute symbol does not move, so only the entry's place shifts with
  // its section.
  if (kelv_is_abs_section(symbol->section) && output_kelv != nullptr) {
    reloc_entry->address += input_section->output_offset;
    return kelv_reloc_ok;
  }
  kelv_reloc_status_type flag = kelv_reloc_ok;
  // The status is remembered rather than returned: the field is still computed and written, and
  // the caller hears of it at the end. A weak symbol may stay undefined without complaint.
  if (kelv_is_und_section(symbol->section) && (symbol->flags & KELV_SYM_WEAK) == 0 &&
      output_kelv == nullptr)
    flag = kelv_reloc_undefined;

  if (howto == nullptr) return kelv_reloc_notsupported;
  if (howto->special_function != nullptr) {
    kelv_reloc_status_type cont = howto->special_function(
        abfd, reloc_entry, symbol, data, input_section, output_kelv, error_message);
    // Any other status means the special function has settled the entry, and the generic steps are
    // skipped.
    if (cont != kelv_reloc_continue) return cont;
  }

  unsigned int opb = kelv_octets_per_byte(abfd);
  // Addresses count target bytes, while data is indexed in octets. This must be taken before
  // address is moved by output_offset below.
  kelv_size_type octets = reloc_entry->address * opb;
  if (!field_in_section(howto, octets, input_section->_cooked_size)) return kelv_reloc_outofrange;

  kelv_vma relocation = kelv_is_com_section(symbol->section) ? 0 : symbol->value;
  asection *ssec = symbol->section;
  kelv_vma output_base;
  // Relocatable output that keeps its addend in the entry stays relative to the output section, so
  // that section's address is left out.
  if ((output_kelv != nullptr && !howto->partial_inplace) || ssec->output_section == nullptr)
    output_base = 0;
  else
    output_base = ssec->output_section->vma;
  relocation += output_base + ssec->output_offset;
  relocation += reloc_entry->addend;

  if (howto->pc_relative) {
    // Makes the value relative to the section, and with pcrel_offset to the field itself. A target
    // at 0x2000 with addend -4, seen from offset 0x10 of a section placed at 0x1000, gives 0x2000
    // - 4 - 0x1000 - 0x10 = 0xfec.
    relocation -= input_section->output_section->vma + input_section->output_offset;
    if (howto->pcrel_offset) relocation -= reloc_entry->address;
  }

  if (output_kelv != nullptr) {
    // The whole value travels in the entry, so the section bytes stay untouched and no overflow
    // check is made.
    if (!howto->partial_inplace) {
      reloc_entry->addend = relocation;
      reloc_entry->address += input_section->output_offset;
      return flag;
    }
    reloc_entry->address += input_section->output_offset;
    if (coff_partial_rule(abfd)) {
      relocation -= reloc_entry->addend;
      reloc_entry->addend = 0;
    } else {
      reloc_entry->addend = relocation;
    }
  } else {
    // The addend is now part of the value written to the field, so nothing remains for the entry
    // to carry.
    reloc_entry->addend = 0;
  }

  // An undefined symbol keeps its status, as its value would make an overflow report meaningless.
  if (howto->complain_on_overflow != complain_overflow_dont && flag == kelv_reloc_ok)
    flag = kelv_check_overflow(howto->complain_on_overflow, howto->bitsize, howto->rightshift,
                               address_bits(abfd), relocation);

  // The field is written even after an overflow, cut to dst_mask.
  if (!apply_by_size(abfd, howto, static_cast<kelv_byte *>(data) + octets, relocation, true))
    return kelv_reloc_other;
  return flag;
}

// The counterpart for output being written: it treats abfd as both input and output, does not flag
// undefined symbols, and gives each entry its output form.
kelv_reloc_status_type kelv_install_relocation(kelv *abfd, arelent *reloc_entry,
                                               void *data_start, kelv_vma data_start_offset,
                                               asection *input_section, char **error_message) {
  reloc_howto_type *howto = reloc_entry->howto;
  asymbol *symbol = *reloc_entry->sym_ptr_ptr;
  if (kelv_is_abs_section(symbol->section)) {
    reloc_entry->address += input_section->output_offset;
    return kelv_reloc_ok;
  }
  kelv_reloc_status_type flag = kelv_reloc_ok;
  // data_start holds the section from data_start_offset onwards, so the base is moved back to let
  // section offsets index it: with an offset of 0x100, octets 0x104 reaches data_start + 4.
  kelv_byte *base = static_cast<kelv_byte *>(data_start) - data_start_offset;
  if (howto == nullptr) return kelv_reloc_notsupported;
  if (howto->special_function != nullptr) {
    kelv_reloc_status_type cont = howto->special_function(abfd, reloc_entry, symbol, base,
                                                          input_section, abfd, error_message);
    if (cont != kelv_reloc_continue) return cont;
  }
  unsigned int opb = kelv_octets_per_byte(abfd);
  kelv_size_type octets = reloc_entry->address * opb;
  if (!field_in_section(howto, octets, input_section->_cooked_size)) return kelv_reloc_outofrange;

  kelv_vma relocation = kelv_is_com_section(symbol->section) ? 0 : symbol->value;
  asection *ssec = symbol->section;
  kelv_vma output_base = 0;
  // The output section's address counts only when the value is stored in the contents; an addend
  // kept in the entry stays section-relative.
  if (howto->partial_inplace && ssec->output_section != nullptr)
    output_base = ssec->output_section->vma;
  relocation += output_base + ssec->output_offset + reloc_entry->addend;
  if (howto->pc_relative) {
    relocation -= input_section->output_section->vma + input_section->output_offset;
    // Unlike in kelv_perform_relocation, the field's own address is subtracted only for in-place
    // howtos, so an entry that carries its addend leaves it out.
    if (howto->pcrel_offset && howto->partial_inplace) relocation -= reloc_entry->address;
  }
  if (!howto->partial_inplace) {
    reloc_entry->addend = relocation;
    reloc_entry->address += input_section->output_offset;
    return flag;
  }
  reloc_entry->address += input_section->output_offset;
  if (coff_partial_rule(abfd)) {
    relocation -= reloc_entry->addend;
    reloc_entry->addend = 0;
  } else {
    reloc_entry->addend = relocation;
  }
  if (howto->complain_on_overflow != complain_overflow_dont && flag == kelv_reloc_ok)
    flag = kelv_check_overflow(howto->complain_on_overflow, howto->bitsize, howto->rightshift,
                               address_bits(abfd), relocation);
  if (!apply_by_size(abfd, howto, base + octets, relocation, false)) return kelv_reloc_other;
  return flag;
}

kelv_reloc_status_type _kelv_final_link_relocate(reloc_howto_type *howto, kelv *input_kelv,
                                                 asection *input_section, kelv_byte *contents,
                                                 kelv_vma address, kelv_vma value,
                                                 kelv_vma addend) {
  // The address is used directly as an octet offset and checked against _raw_size, so _cooked_size
  // need not be set on this route.
  if (!field_in_section(howto, address, input_section->_raw_size)) return kelv_reloc_outofrange;
  kelv_vma relocation = value + addend;
  if (howto->pc_relative) {
    relocation -= input_section->output_section->vma + input_section->output_offset;
    if (howto->pcrel_offset) relocation -= address;
  }
  return _kelv_relocate_contents(howto, input_kelv, relocation, contents + address);
}

kelv_reloc_status_type _kelv_relocate_contents(reloc_howto_type *howto, kelv *input_kelv,
                                               kelv_vma relocation, kelv_byte *location) {
  // Negating here lets the checks and the update below treat a subtracting howto as an addition.
  if (howto->size < 0) relocation = -relocation;
  const kelv_target *t = input_kelv->xvec;
  unsigned int width = kelv_get_reloc_size(howto);
  kelv_vma x;
  // Widths 0 and 16 have no accessor here and abort, so such howtos must not reach this function.
  switch (width) {
    case 1: x = *location; break;
    case 2: x = t->kelv_getx16(location); break;
    case 4: x = t->kelv_getx32(location); break;
    case 8: x = t->kelv_getx64(location); break;
    default: _kelv_abort("_kelv_relocate_contents");
  }

  kelv_reloc_status_type flag = kelv_reloc_ok;
  if (howto->complain_on_overflow != complain_overflow_dont) {
    kelv_vma fieldmask = n_ones(howto->bitsize);
    kelv_vma addrmask = n_ones(address_bits(input_kelv)) | fieldmask;
    // Isolates the top bit of src_mask, which is the sign bit of the stored addend: 0xffff gives
    // 0x8000. The next line sign-extends with it, so a stored 0xfffc becomes 0x7ffc - 0x8000 = -4.
    kelv_vma ss0 = (~howto->src_mask >> 1) & howto->src_mask;
    kelv_vma b0 = ((x & howto->src_mask) ^ ss0) - ss0;
    kelv_vma a, b, sum, signmask;
    switch (howto->complain_on_overflow) {
      case complain_overflow_signed:
        a = (relocation & addrmask) >> howto->rightshift;
        signmask = ~(fieldmask >> 1);
        // The value must fit on its own first; the test of the sum below sees just one bit and
        // would miss a larger excess.
        if ((a & signmask) != 0 && (a & signmask) != ((addrmask >> howto->rightshift) & signmask))
          flag = kelv_reloc_overflow;
        b = (b0 & addrmask) >> howto->bitpos;
        sum = a + b;
        // Two operands of equal sign whose sum has the other sign have overflowed. With 16 bits,
        // 0x7000 + 0x2000 = 0x9000 sets bit 15, which neither operand has.
        if (((~(a ^ b)) & (a ^ sum)) & ((fieldmask >> 1) + 1)) flag = kelv_reloc_overflow;
        break;
      case complain_overflow_unsigned:
        a = (relocation & addrmask) >> howto->rightshift;
        b = (x & howto->src_mask & addrmask) >> howto->bitpos;
        // The sum is cut to address width, so a 32-bit field with 32-bit addresses may wrap:
        // 0xfffffff0 + 0x20 gives 0x10 without complaint. A 16-bit field with 0xfff0 + 0x20
        // reaches 0x10010 and is reported.
        sum = (a + b) & addrmask;
        if ((a | b | sum) & ~fieldmask) flag = kelv_reloc_overflow;
        break;
      case complain_overflow_bitfield:
        a = relocation >> howto->rightshift;
        signmask = ~fieldmask;
        if ((a & signmask) != 0 &&
            (a & signmask) != ((~static_cast<kelv_vma>(0) >> howto->rightshift) & signmask))
          flag = kelv_reloc_overflow;
        b = b0 >> howto->bitpos;
        sum = a + b;
        // The same sign test one bit above the field, since a bitfield may be signed or unsigned.
        // Masking with addrmask removes that bit when the field is as wide as an address, so
        // wrapping is allowed there.
        if (((~(a ^ b)) & (a ^ sum)) & (fieldmask + 1) & addrmask) flag = kelv_reloc_overflow;
        break;
      default:
        _kelv_abort("_kelv_relocate_contents");
    }
  }

  kelv_vma value = (relocation >> howto->rightshift) << howto->bitpos;
  // The update happens whatever the flag says; a caller that ignores an overflow gets the
  // truncated field.
  x = apply_field<kelv_vma>(howto, x, value);
  switch (width) {
    case 1: *location = static_cast<kelv_byte>(x); break;
    case 2: t->kelv_putx16(x, location); break;
    case 4: t->kelv_putx32(x, location); break;
    case 8: t->kelv_putx64(x, location); break;
  }
  return flag;
}

reloc_howto_type *kelv_reloc_type_lookup(kelv *abfd, kelv_reloc_code_real_type code) {
  return abfd->xvec->reloc_type_lookup(abfd, code);
}

// Answers KELV_RELOC_CTOR alone, and without an assertion only for 32-bit addresses. A code it
// does not know yields null, which callers must expect.
reloc_howto_type *kelv_default_reloc_type_lookup(kelv *abfd, kelv_reloc_code_real_type code) {
  if (code == KELV_RELOC_CTOR) {
    switch (kelv_arch_bits_per_address(abfd)) {
      case 64:
        KELV_ASSERT(false);
        return &kelv_howto_32;
      case 32:
        return &kelv_howto_32;
      case 16:
        KELV_ASSERT(false);
        return nullptr;
      default:
        KELV_ASSERT(false);
        return nullptr;
    }
  }
  KELV_ASSERT(false);
  return nullptr;
}

namespace {
struct code_name {
  int code;
  const char *name;
};
// Sparse, and keyed by plain numbers that must stay equal to the enumeration's values. A code in a
// gap finds no entry, so kelv_get_reloc_code_name returns null for it.
constexpr code_name code_names[] = {
    {0, "@@uninitialized@@"},
    {1, "KELV_RELOC_64"},
    {2, "KELV_RELOC_32"},
    {5, "KELV_RELOC_16"},
    {8, "KELV_RELOC_64_PCREL"},
    {9, "KELV_RELOC_32_PCREL"},
    {11, "KELV_RELOC_16_PCREL"},
    {47, "KELV_RELOC_16_PCREL_S2"},
    {51, "KELV_RELOC_GPREL16"},
    {52, "KELV_RELOC_GPREL32"},
    {54, "KELV_RELOC_NONE"},
    {145, "KELV_RELOC_MIPS_JMP"},
    {146, "KELV_RELOC_MIPS16_JMP"},
    {147, "KELV_RELOC_MIPS16_GPREL"},
    {148, "KELV_RELOC_HI16"},
    {149, "KELV_RELOC_HI16_S"},
    {150, "KELV_RELOC_LO16"},
    {151, "KELV_RELOC_PCREL_HI16_S"},
    {152, "KELV_RELOC_PCREL_LO16"},
    {153, "KELV_RELOC_MIPS_LITERAL"},
    {154, "KELV_RELOC_MIPS_GOT16"},
    {155, "KELV_RELOC_MIPS_CALL16"},
    {156, "KELV_RELOC_MIPS_GOT_HI16"},
    {157, "KELV_RELOC_MIPS_GOT_LO16"},
    {158, "KELV_RELOC_MIPS_CALL_HI16"},
    {159, "KELV_RELOC_MIPS_CALL_LO16"},
    {160, "KELV_RELOC_MIPS_SUB"},
    {161, "KELV_RELOC_MIPS_GOT_PAGE"},
    {162, "KELV_RELOC_MIPS_GOT_OFST"},
    {163, "KELV_RELOC_MIPS_GOT_DISP"},
    {164, "KELV_RELOC_MIPS_SHIFT5"},
    {165, "KELV_RELOC_MIPS_SHIFT6"},
    {166, "KELV_RELOC_MIPS_INSERT_A"},
    {167, "KELV_RELOC_MIPS_INSERT_B"},
    {168, "KELV_RELOC_MIPS_DELETE"},
    {169, "KELV_RELOC_MIPS_HIGHEST"},
    {170, "KELV_RELOC_MIPS_HIGHER"},
    {171, "KELV_RELOC_MIPS_SCN_DISP"},
    {172, "KELV_RELOC_MIPS_REL16"},
    {173, "KELV_RELOC_MIPS_RELGOT"},
    {174, "KELV_RELOC_MIPS_JALR"},
    {342, "KELV_RELOC_CTOR"},
    {630, "KELV_RELOC_VTABLE_INHERIT"},
    {631, "KELV_RELOC_VTABLE_ENTRY"},
    {799, "@@overflow: KELV_RELOC_UNUSED@@"},
};
}  // namespace

// Codes of processors that no back end serves have no name here.
const char *kelv_get_reloc_code_name(kelv_reloc_code_real_type code) {
  int c = static_cast<int>(code);
  // The limits are the first and last entries of the table, so both markers can still be looked
  // up.
  if (c < 0 || c > 799) return nullptr;
  for (const code_name &n : code_names)
    if (n.code == c) return n.name;
  return nullptr;
}

bool kelv_generic_relax_section(kelv *, asection *, kelv_link_info *, bool *again) {
  *again = false;
  // Nothing was shrunk, and the false in again says that no further pass is needed.
  return true;
}

bool kelv_generic_gc_sections(kelv *, kelv_link_info *) { return true; }
bool kelv_generic_merge_sections(kelv *, kelv_link_info *) { return true; }

// Fills data, which must hold _raw_size bytes, and returns the number of entries or a negative
// value. The vector belongs to the caller even on failure; it is nulled at the start so that it
// can be freed after any return.
long _kelv_read_contents_and_relocs(kelv_link_order *link_order, kelv_byte *data,
                                    asymbol **symbols, arelent ***relocs) {
  asection *input_section = link_order->u.indirect.section;
  kelv *input_kelv = input_section->owner;
  *relocs = nullptr;
  // The bound is the vector's size in bytes, not a count of entries. Zero leaves the vector null.
  long reloc_size = kelv_get_reloc_upper_bound(input_kelv, input_section);
  if (reloc_size < 0) return -1;
  if (reloc_size > 0) {
    *relocs = static_cast<arelent **>(kelv_malloc(static_cast<kelv_size_type>(reloc_size)));
    if (*relocs == nullptr) return -1;
  }
  if (!kelv_get_section_contents(input_kelv, input_section, data, 0, input_section->_raw_size))
    return -1;
  // kelv_perform_relocation checks its offsets against _cooked_size, so this must be set before
  // entries are applied.
  input_section->_cooked_size = input_section->_raw_size;
  input_section->reloc_done = 1;
  return kelv_canonicalize_reloc(input_kelv, input_section, *relocs, symbols);
}

// Returns the callback's verdict: true lets the caller go on with the next entry, false ends the
// whole read.
bool _kelv_report_reloc_status(kelv_link_info *link_info, kelv_reloc_status_type r,
                               arelent *reloc, asection *input_section,
                               const char *error_message) {
  kelv *input_kelv = input_section->owner;
  const kelv_link_callbacks *cb = link_info->callbacks;
  const char *symname = (*reloc->sym_ptr_ptr)->name;
  switch (r) {
    case kelv_reloc_undefined:
      return cb->undefined_symbol(link_info, symname, input_kelv, input_section, reloc->address,
                                  true);
    case kelv_reloc_dangerous:
      KELV_ASSERT(error_message != nullptr);
      return cb->reloc_dangerous(link_info, error_message != nullptr ? error_message : "",
                                 input_kelv, input_section, reloc->address);
    case kelv_reloc_overflow:
      return cb->reloc_overflow(link_info, symname, reloc->howto->name, reloc->addend,
                                input_kelv, input_section, reloc->address);
    default:
      // A relocation that lies outside its section or that the howto
      // cannot apply: the contents would be wrong, so the read fails.
      kelv_set_error(kelv_error_bad_value);
      return false;
  }
}

kelv_byte *kelv_generic_get_relocated_section_contents(kelv *abfd, kelv_link_info *link_info,
                                                       kelv_link_order *link_order,
                                                       kelv_byte *data, bool relocatable,
                                                       asymbol **symbols) {
  asection *input_section = link_order->u.indirect.section;
  kelv *input_kelv = input_section->owner;
  arelent **reloc_vector;
  long reloc_count = _kelv_read_contents_and_relocs(link_order, data, symbols, &reloc_vector);
  // Frees the vector alone; data stays with the caller, possibly relocated in part.
  auto fail = [&]() -> kelv_byte * {
    std::free(reloc_vector);
    return nullptr;
  };
  if (reloc_count < 0) return fail();

  if (reloc_count > 0 && reloc_vector != nullptr) {
    // The vector ends with a null pointer, which ends the loop rather than reloc_count.
    for (arelent **parent = reloc_vector; *parent != nullptr; parent++) {
      char *error_message = nullptr;
      kelv_reloc_status_type r =
          kelv_perform_relocation(input_kelv, *parent, data, input_section,
                                  relocatable ? abfd : nullptr, &error_message);
      if (relocatable) {
        asection *os = input_section->output_section;
        // The output section keeps the entry itself, so freeing the vector later is fine but the
        // entry must live on. orelocation must already have room, and the entry is recorded before
        // its status is looked at.
        os->orelocation[os->reloc_count++] = *parent;
      }
      if (r != kelv_reloc_ok &&
          !_kelv_report_reloc_status(link_info, r, *parent, input_section, error_message))
        return fail();
    }
  }
  std::free(reloc_vector);
  return data;
}
