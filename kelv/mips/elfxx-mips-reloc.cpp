// MIPS ELF relocation special functions: HI16/LO16 pairing, gp-relative
// relocations and the gp value, the 32-bit R_MIPS_64 of o32, SHIFT6, the
// MIPS16 forms, and the MIPS relocated-contents operation.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mips/elfxx-mips-reloc.h"

namespace {

using status = kelv_reloc_status_type;

// Turns an input-section offset into an output-section offset and changes nothing else. An entry
// at 0x10 in a section placed at output offset 0x200 ends up at 0x210. It has to run last, because
// the other functions index the contents buffer with the address before the move.
status move_only(arelent *reloc_entry, asection *input_section) {
  reloc_entry->address += input_section->output_offset;
  return kelv_reloc_ok;
}

// A null output_kelv stands for a final link throughout, so this can hold only for relocatable
// output. It picks local symbols that are not section symbols; their entry is then carried over
// with its address moved and its field untouched.
bool local_shortcut(kelv *output_kelv, const asymbol *symbol) {
  return output_kelv != nullptr && (symbol->flags & KELV_SYM_LOCAL) != 0 &&
         (symbol->flags & KELV_SYM_SECTION_SYM) == 0;
}

// The n32 counterpart ignores the local flag. A non-section symbol qualifies when its row keeps
// the addend in the record, or when the addend is zero. A nonzero addend on an in-place row still
// has to be worked into the section contents, so it falls through.
bool generic_shortcut(kelv *output_kelv, const asymbol *symbol, const arelent *reloc_entry) {
  return output_kelv != nullptr && (symbol->flags & KELV_SYM_SECTION_SYM) == 0 &&
         (!reloc_entry->howto->partial_inplace || reloc_entry->addend == 0);
}

// A common symbol counts as 0 because its value field is not an offset into a section.
kelv_vma symbol_value(const asymbol *symbol) {
  return kelv_is_com_section(symbol->section) ? 0 : symbol->value;
}

// A section without an output section contributes its output_offset alone, so the null pointer is
// never followed.
kelv_vma section_base(const asymbol *symbol) {
  const asection *s = symbol->section;
  return (s->output_section != nullptr ? s->output_section->vma : 0) + s->output_offset;
}

kelv_vma relocation_base(const asymbol *symbol) { return symbol_value(symbol) + section_base(symbol); }

// The whole field of `width` bytes at the relocation's address must lie in
// the section.
bool place_ok(const arelent *reloc_entry, const asection *input_section, kelv_size_type width) {
  // Comparing against the remaining room avoids the wrap that address + width could suffer; the
  // first test guarantees that the subtraction cannot go below zero. With size 0x20 and width 4,
  // address 0x1c passes, while 0x1e leaves 2 bytes and fails.
  kelv_size_type size = input_section->_cooked_size;
  return reloc_entry->address <= size && width <= size - reloc_entry->address;
}

// Reads the low 16 bits as a signed number in unsigned arithmetic: 0x7fff stays 0x7fff, and 0x8000
// becomes 0 - 0x8000, which wraps to -0x8000. Higher bits of the argument are discarded.
kelv_vma sign_extend16(kelv_vma v) { return ((v & 0xffff) ^ 0x8000) - 0x8000; }

// A final link passes no output, so it is found through the symbol's output section. The result is
// null when the symbol has no output section, and mips_elf_final_gp answers that with
// kelv_reloc_undefined.
kelv *final_output(kelv *output_kelv, asymbol *symbol) {
  if (output_kelv != nullptr) return output_kelv;
  asection *os = symbol->section->output_section;
  return os != nullptr ? os->owner : nullptr;
}

// The gp value of a link: stored, the "_gp" symbol of the output, or 4.
bool mips_elf_assign_gp(kelv *output_kelv, kelv_vma *pgp) {
  *pgp = _kelv_get_gp_value(output_kelv);
  // Zero means "not set yet", so a gp whose real value is 0 would be searched for again on each
  // call.
  if (*pgp != 0) return true;
  if (output_kelv->outsymbols != nullptr) {
    // The first symbol with the exact name wins, and null slots or nameless symbols are skipped.
    // The value found is stored in the output, so later relocations return at the test above
    // without another scan.
    for (unsigned int i = 0; i < output_kelv->symcount; i++) {
      asymbol *sym = output_kelv->outsymbols[i];
      if (sym != nullptr && sym->name != nullptr && std::strcmp(sym->name, "_gp") == 0) {
        *pgp = sym->section->vma + sym->value;
        _kelv_set_gp_value(output_kelv, *pgp);
        return true;
      }
    }
  }
  *pgp = 4;
  // The fallback is stored as well. Later calls then see a nonzero gp and succeed, so the missing
  // "_gp" is reported for the first relocation that needs it and not for each one after it.
  _kelv_set_gp_value(output_kelv, *pgp);
  return false;
}

// Decides which gp a relocation is measured from. The caller must give up on any status but
// kelv_reloc_ok. section_offset is used only when a gp has to be made up for relocatable output:
// the o32 callers pass 0x4000, the others 0.
status mips_elf_final_gp(kelv *output_kelv, asymbol *symbol, bool relocatable,
                         char **error_message, kelv_vma *pgp, kelv_vma section_offset) {
  // An undefined symbol is an error only in a final link; relocatable output may leave it for a
  // later link.
  if (kelv_is_und_section(symbol->section) && !relocatable) {
    *pgp = 0;
    return kelv_reloc_undefined;
  }
  if (output_kelv == nullptr) {
    *pgp = 0;
    return kelv_reloc_undefined;
  }
  *pgp = _kelv_get_gp_value(output_kelv);
  if (*pgp != 0) return kelv_reloc_ok;
  // Relocatable output without a gp makes one up for section symbols only. For other symbols *pgp
  // stays 0 with an ok status; the gp-relative workers do not use it then, since in that mode they
  // add relocation - gp for section symbols alone.
  if (relocatable) {
    // With an output section at 0x10000 and the o32 offset, the made-up gp is 0x14000. Storing it
    // makes the following relocations of this output use the same base, even when their symbols
    // lie in other sections.
    if ((symbol->flags & KELV_SYM_SECTION_SYM) != 0 && symbol->section->output_section != nullptr) {
      *pgp = symbol->section->output_section->vma + section_offset;
      _kelv_set_gp_value(output_kelv, *pgp);
    }
    return kelv_reloc_ok;
  }
  if (!mips_elf_assign_gp(output_kelv, pgp)) {
    *error_message = const_cast<char *>(kelv_msg("GP relative relocation when _gp not defined"));
    return kelv_reloc_dangerous;
  }
  return kelv_reloc_ok;
}

// Pending HI16 relocations of one back end, waiting for their LO16. Each
// remembers the contents buffer and section it points into, so that a LO16
// of another section never completes it.
struct mips_hi16 {
  mips_hi16 *next;
  // Points straight at the instruction in the buffer, so it stays right after the entry's own
  // address is moved. The buffer must outlive the record.
  kelv_byte *addr;
  // Holds the complete amount to add, symbol value and section base included, not just the entry's
  // addend.
  kelv_vma addend;
  const void *data;
  const asection *section;
};

// One list for each back end that pairs, so an n32 LO16 cannot complete an o32 HI16. The lists are
// process-wide and unlocked, which means section passes must not overlap; each pass has to end by
// emptying them.
mips_hi16 *o32_hi16_list;
mips_hi16 *n32_hi16_list;

// The report of a HI16 dropped without its LO16: the internal check, then
// the input, section and place it came from.
void report_unpaired(const mips_hi16 *h, source_location where = source_location::current()) {
  KELV_ASSERT(false, "elfxx-mips", where);
  _kelv_error_handler("%s: %s+%#lx: R_MIPS_HI16 without a matching R_MIPS_LO16",
                      kelv_archive_filename(h->section->owner), h->section->name,
                      static_cast<unsigned long>(h->addr - static_cast<const kelv_byte *>(h->data)));
}

// Drops every pending record, each with an assertion report.
void drop_list(mips_hi16 **list) {
  while (*list != nullptr) {
    mips_hi16 *h = *list;
    // The report reads the record, its section and the section's owner, so it has to come before
    // the free and while the input file is still open.
    report_unpaired(h);
    *list = h->next;
    std::free(h);
  }
}

// Defers a HI16, because its carry depends on a low half that is not known yet. Nothing is written
// to the contents here. `ret` is the status the caller has already settled, and it is returned
// once the record is queued.
status queue_hi16(mips_hi16 **list, kelv_vma relocation, arelent *reloc_entry, void *data,
                  asection *input_section, kelv *output_kelv, status ret) {
  if (!place_ok(reloc_entry, input_section, 4)) return kelv_reloc_outofrange;
  auto *n = static_cast<mips_hi16 *>(kelv_malloc(sizeof(mips_hi16)));
  // Failed allocation is reported with the same status as a bad address, and nothing has been
  // queued or moved at that point.
  if (n == nullptr) return kelv_reloc_outofrange;
  // Records go in at the head, so they are completed in reverse order. That is harmless, as each
  // one patches its own instruction.
  n->next = *list;
  n->addr = static_cast<kelv_byte *>(data) + reloc_entry->address;
  n->addend = relocation;
  n->data = data;
  n->section = input_section;
  *list = n;
  // Must follow the computation of n->addr, which needs the offset within the input section.
  if (output_kelv != nullptr) reloc_entry->address += input_section->output_offset;
  return ret;
}

// Completes the queued HI16 instructions of this section and buffer with
// the low half of this LO16; records of any other buffer are dropped.
void complete_hi16(mips_hi16 **list, kelv *abfd, arelent *reloc_entry, void *data,
                   asection *input_section, bool write) {
  // When the LO16 itself lies outside the section, its low half cannot be read. The matching
  // records are then freed with their instructions unchanged and without an unpaired report.
  bool lo_ok = place_ok(reloc_entry, input_section, 4);
  const kelv_target *t = abfd->xvec;
  // The list is detached as a whole, so one LO16 serves all the HI16s queued before it, and a
  // second LO16 directly after it finds nothing to do.
  mips_hi16 *l = *list;
  *list = nullptr;
  while (l != nullptr) {
    mips_hi16 *next = l->next;
    if (l->data != data || l->section != input_section) {
      report_unpaired(l);
    } else if (write && lo_ok) {
      uint32_t insn = static_cast<uint32_t>(t->kelv_getx32(l->addr));
      kelv_vma lo = t->kelv_getx32(static_cast<kelv_byte *>(data) + reloc_entry->address);
      uint32_t vallo = static_cast<uint32_t>(sign_extend16(lo));
      // The LO16 instruction will add its half as a signed number, so the high half must make up
      // for a negative one. With HI16 0, a low half of 0x9000 and addend 0x400000, vallo is
      // -0x7000 and val is 0x3f9000. Adding 0x8000 gives 0x401000, so the field becomes 0x40, and
      // 0x400000 - 0x7000 is again 0x3f9000.
      uint32_t val = ((insn & 0xffff) << 16) + vallo + static_cast<uint32_t>(l->addend);
      // A pc-relative pair is measured from the LO16 instruction, so its address is subtracted and
      // not that of the HI16.
      if (reloc_entry->howto->pc_relative) val -= static_cast<uint32_t>(reloc_entry->address);
      val = ((val + 0x8000) >> 16) & 0xffff;
      // Opcode and register bits in the upper half are kept; only the 16-bit immediate is
      // replaced.
      insn = (insn & 0xffff0000u) | val;
      t->kelv_putx32(insn, l->addr);
    }
    std::free(l);
    l = next;
  }
}

// The n32 memory of the previous relocation's place and addend.
const asection *prev_reloc_section;
// The all-ones start value, together with the null section, keeps the first relocation from
// looking like a continuation.
kelv_vma prev_reloc_address = ~static_cast<kelv_vma>(0);
kelv_vma prev_reloc_addend;

// Several n32 relocations may apply to one place in a row. The first one's addend is remembered,
// and those that follow at the same address and section take it over in place of their own. It
// must run before the addend is used and before the address is moved, or the comparison would
// fail.
void step_p(arelent *reloc_entry, asection *input_section) {
  if (reloc_entry->address == prev_reloc_address && input_section == prev_reloc_section) {
    reloc_entry->addend = prev_reloc_addend;
  } else {
    prev_reloc_section = input_section;
    prev_reloc_address = reloc_entry->address;
    prev_reloc_addend = reloc_entry->addend;
  }
}

bool warned_o32, warned_n32, warned_64;

// Warns once for each flag, so once per back end and process, but returns kelv_reloc_undefined on
// every call: the jump is never applied.
status mips16_jump_common(bool *warned, asection *input_section) {
  if (!*warned) {
    // Stays an empty string when the section has no output yet, so the message always gets a valid
    // argument.
    const char *name = "";
    asection *os = input_section->output_section;
    if (os != nullptr && os->owner != nullptr) name = os->owner->xvec->name;
    (*_kelv_error_handler)(kelv_msg("Linking mips16 objects into %s format is not supported"),
                           name);
  }
  *warned = true;
  return kelv_reloc_undefined;
}

// Shared tail of the GPREL32 functions, called once gp is settled. It stores the distance from gp
// to the symbol plus addend. A symbol at 0x10000010 with gp 0x10008000 and addend 4 gives -0x7fec,
// stored as 0xffff8014.
status gprel32_with_gp(kelv *abfd, asymbol *symbol, arelent *reloc_entry,
                       asection *input_section, bool relocatable, void *data, kelv_vma gp,
                       bool n32) {
  kelv_vma relocation = relocation_base(symbol);
  if (!place_ok(reloc_entry, input_section, 4)) return kelv_reloc_outofrange;
  kelv_byte *where = static_cast<kelv_byte *>(data) + reloc_entry->address;
  const kelv_target *t = abfd->xvec;
  if (n32) {
    // The n32 sum is kept in 32 bits and wraps there. The result always goes into the section,
    // even for a row whose addend is not read from it.
    uint32_t val = static_cast<uint32_t>(reloc_entry->addend);
    if (reloc_entry->howto->src_mask != 0) val += static_cast<uint32_t>(t->kelv_getx32(where));
    // In relocatable output a non-section symbol stays in the relocation, so its value must not be
    // folded in here or it would be counted twice by the next link.
    if (!relocatable || (symbol->flags & KELV_SYM_SECTION_SYM) != 0)
      val += static_cast<uint32_t>(relocation - gp);
    t->kelv_putx32(val, where);
  } else {
    // The other back ends sum at full kelv_vma width. The result returns to where the addend came
    // from: the section for an in-place row, the entry's addend otherwise.
    kelv_vma val = reloc_entry->addend;
    if (reloc_entry->howto->partial_inplace) val += t->kelv_getx32(where);
    if (!relocatable || (symbol->flags & KELV_SYM_SECTION_SYM) != 0) val += relocation - gp;
    if (reloc_entry->howto->partial_inplace)
      t->kelv_putx32(val, where);
    else
      reloc_entry->addend = val;
  }
  if (relocatable) reloc_entry->address += input_section->output_offset;
  return kelv_reloc_ok;
}

// Works on an extended MIPS16 instruction, two halfwords of which the first carries the upper
// immediate bits. It settles gp before touching the contents, so a failure leaves both entry and
// section unchanged.
status mips16_gprel_work(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                         asection *input_section, kelv *output_kelv, char **error_message,
                         bool o32) {
  bool relocatable = output_kelv != nullptr;
  kelv *out = final_output(output_kelv, symbol);
  kelv_vma gp;
  status ret = mips_elf_final_gp(out, symbol, relocatable, error_message, &gp, o32 ? 0x4000 : 0);
  if (ret != kelv_reloc_ok) return ret;
  if (!place_ok(reloc_entry, input_section, 4)) return kelv_reloc_outofrange;
  kelv_vma relocation = relocation_base(symbol);
  const kelv_target *t = abfd->xvec;
  kelv_byte *where = static_cast<kelv_byte *>(data) + reloc_entry->address;
  kelv_vma extend = 0, insn = 0, val;
  if (reloc_entry->howto->partial_inplace) {
    extend = t->kelv_getx16(where);
    insn = t->kelv_getx16(where + 2);
    // Rebuilds the scattered immediate: bits 15-11 sit in the low five bits of the first halfword,
    // bits 10-5 are in place there, and bits 4-0 are in the second. Halfwords with field bits
    // 0x222 and 0x14 give 0x1000 + 0x220 + 0x14 = 0x1234.
    val = reloc_entry->addend + (((extend & 0x1f) << 11) | (extend & 0x7e0) | (insn & 0x1f));
  } else {
    val = reloc_entry->addend;
  }
  // The sign is extended before the symbol is added, so a stored 0xfff0 counts as -16.
  val = sign_extend16(val);
  if (!relocatable || (symbol->flags & KELV_SYM_SECTION_SYM) != 0) val += relocation - gp;
  if (reloc_entry->howto->partial_inplace) {
    // Splits the result by the same layout. The masks 0xf800 here and 0xffe0 below keep the opcode
    // and register bits.
    t->kelv_putx16((extend & 0xf800) | ((val >> 11) & 0x1f) | (val & 0x7e0), where);
    t->kelv_putx16((insn & 0xffe0) | (val & 0x1f), where + 2);
  } else {
    reloc_entry->addend = val;
  }
  // Relocatable output leaves before the range test, since the value is not final yet.
  if (relocatable) return move_only(reloc_entry, input_section);
  kelv_vma high = val & ~static_cast<kelv_vma>(0xffff);
  if (high != 0 && high != ~static_cast<kelv_vma>(0xffff)) return kelv_reloc_overflow;
  return kelv_reloc_ok;
}

// GPREL16 and LITERAL with the gp of their back end.
status gprel16_common(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                      asection *input_section, kelv *output_kelv, char **error_message,
                      kelv_vma section_offset) {
  // The presence of an output decides the mode and has to be read from output_kelv, because `out`
  // is normally set in a final link too.
  bool relocatable = output_kelv != nullptr;
  kelv *out = final_output(output_kelv, symbol);
  kelv_vma gp;
  status ret = mips_elf_final_gp(out, symbol, relocatable, error_message, &gp, section_offset);
  if (ret != kelv_reloc_ok) return ret;
  return _kelv_mips_elf_gprel16_with_gp(abfd, symbol, reloc_entry, input_section, relocatable,
                                        data, gp);
}

}  // namespace

// Takes gp from the caller and looks up nothing itself, which lets the relocated-contents
// operation supply a "_gp" from the link hash table. The instruction's upper 16 bits survive, and
// a row that is not in place gets the result in its addend.
status _kelv_mips_elf_gprel16_with_gp(kelv *abfd, asymbol *symbol, arelent *reloc_entry,
                                      asection *input_section, bool relocatable, void *data,
                                      kelv_vma gp) {
  kelv_vma relocation = relocation_base(symbol);
  if (!place_ok(reloc_entry, input_section, 4)) return kelv_reloc_outofrange;
  const kelv_target *t = abfd->xvec;
  kelv_byte *where = static_cast<kelv_byte *>(data) + reloc_entry->address;
  kelv_vma insn = 0;
  kelv_vma val = reloc_entry->addend;
  if (reloc_entry->howto->partial_inplace) {
    insn = t->kelv_getx32(where);
    val += insn & 0xffff;
  }
  // Addend and in-place half are summed first and cut to a signed 16-bit offset together; the
  // symbol's distance from gp is added afterwards at full width.
  val = sign_extend16(val);
  if (!relocatable || (symbol->flags & KELV_SYM_SECTION_SYM) != 0) val += relocation - gp;
  if (reloc_entry->howto->partial_inplace)
    t->kelv_putx32((insn & ~static_cast<kelv_vma>(0xffff)) | (val & 0xffff), where);
  else
    reloc_entry->addend = val;
  if (relocatable) return move_only(reloc_entry, input_section);
  kelv_vma high = val & ~static_cast<kelv_vma>(0xffff);
  if (high != 0 && high != ~static_cast<kelv_vma>(0xffff)) return kelv_reloc_overflow;
  return kelv_reloc_ok;
}

// The address of this function also serves as a mark:
// _kelv_elf_mips_get_relocated_section_contents compares a row's special_function with it to find
// the entries it may handle directly.
status _kelv_mips_elf32_gprel16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol,
                                      void *data, asection *input_section, kelv *output_kelv,
                                      char **error_message) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  return gprel16_common(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                        error_message, 0x4000);
}

// Both lists are emptied because the caller does not know which back end queued the records. With
// nothing pending it does nothing.
void _kelv_mips_elf_drop_pending_hi16() {
  drop_list(&o32_hi16_list);
  drop_list(&n32_hi16_list);
}

// Unlike the normal drop, this frees the records silently, so leftovers of one test raise no
// assertion in the next.
void _kelv_mips_elf_reloc_reset_for_tests() {
  for (mips_hi16 **list : {&o32_hi16_list, &n32_hi16_list}) {
    while (*list != nullptr) {
      mips_hi16 *n = (*list)->next;
      std::free(*list);
      *list = n;
    }
  }
  prev_reloc_section = nullptr;
  prev_reloc_address = ~static_cast<kelv_vma>(0);
  prev_reloc_addend = 0;
  warned_o32 = warned_n32 = warned_64 = false;
}

// ---------------------------------------------------------------------------
// o32
// ---------------------------------------------------------------------------

namespace mips_o32 {

// Returns kelv_reloc_continue when the field still has to be computed; the caller then does the
// ordinary arithmetic.
status generic_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                     asection *input_section, kelv *output_kelv, char **) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  return kelv_reloc_continue;
}

// The result is only prepared here; the instruction changes when lo16_reloc runs for the same
// buffer and section. The relocation table must therefore list each HI16 before its LO16.
status hi16_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *data,
                  asection *input_section, kelv *output_kelv, char **error_message) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  status ret = kelv_reloc_ok;
  kelv_vma relocation;
  if (std::strcmp(symbol->name, "_gp_disp") == 0) {
    kelv_vma gp;
    ret = mips_elf_final_gp(final_output(output_kelv, symbol), symbol, output_kelv != nullptr,
                            error_message, &gp, 0x4000);
    // A failure to settle gp leaves before queueing, so no record remains that would later be
    // reported as unpaired.
    if (ret != kelv_reloc_ok) return ret;
    relocation = gp - reloc_entry->address;
  } else {
    // An undefined symbol is remembered in the status, but the record is queued all the same, so
    // its LO16 still finds a partner.
    if (kelv_is_und_section(symbol->section) && output_kelv == nullptr) ret = kelv_reloc_undefined;
    relocation = symbol_value(symbol);
  }
  relocation += section_base(symbol) + reloc_entry->addend;
  return queue_hi16(&o32_hi16_list, relocation, reloc_entry, data, input_section, output_kelv, ret);
}

status lo16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                  asection *input_section, kelv *output_kelv, char **error_message) {
  // A LO16 of "_gp_disp" releases the queued records without writing them.
  bool gp_disp = std::strcmp(symbol->name, "_gp_disp") == 0;
  // Has to come before the generic step: the pairing reads the original low half from the LO16
  // instruction, and applying the LO16 first would mix the symbol value into it. It also needs the
  // address before any move.
  complete_hi16(&o32_hi16_list, abfd, reloc_entry, data, input_section, !gp_disp);
  return generic_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                       error_message);
}

// A GOT16 that is not just moved joins the HI16 queue and is completed by the next LO16 in the
// same way.
status got16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                   asection *input_section, kelv *output_kelv, char **error_message) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  return hi16_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv, error_message);
}

status gprel32_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                     asection *input_section, kelv *output_kelv, char **error_message) {
  if (output_kelv != nullptr && local_shortcut(output_kelv, symbol)) {
    *error_message =
        const_cast<char *>(kelv_msg("32bits gp relative relocation occurs for an external symbol"));
    return kelv_reloc_outofrange;
  }
  bool relocatable = output_kelv != nullptr;
  kelv_vma gp;
  status ret = mips_elf_final_gp(final_output(output_kelv, symbol), symbol, relocatable,
                                 error_message, &gp, 0x4000);
  // Reached with gp settled or made up; other statuses go back with the contents unchanged.
  if (ret != kelv_reloc_ok) return ret;
  return gprel32_with_gp(abfd, symbol, reloc_entry, input_section, relocatable, data, gp, false);
}

// Treats the doubleword as a 32-bit relocation whose result is sign-extended. Only the low word is
// relocated, and the high word is derived from it.
status mips32_64bit_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                          asection *input_section, kelv *output_kelv, char **error_message) {
  status r = generic_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                           error_message);
  if (r != kelv_reloc_continue) return r;
  // Both words of the doubleword are written: the whole 8 bytes must fit.
  if (!place_ok(reloc_entry, input_section, 8)) return kelv_reloc_outofrange;
  // The low word comes second in big-endian order, so the 32-bit relocation is aimed 4 bytes
  // further on.
  bool big = abfd->xvec->byteorder == KELV_ENDIAN_BIG;
  // Working on a copy keeps the caller's entry, with its 64-bit howto and its address, as it was.
  arelent copy = *reloc_entry;
  copy.howto = mips_elf32_rtype_to_howto(R_MIPS_32, false);
  if (big) copy.address += 4;
  r = kelv_perform_relocation(abfd, &copy, data, input_section, output_kelv, error_message);
  // Uses the original entry's address, because the one in the copy may have changed during the
  // call above.
  kelv_byte *base = static_cast<kelv_byte *>(data) + reloc_entry->address;
  kelv_vma low = abfd->xvec->kelv_getx32(big ? base + 4 : base);
  // Copies bit 31 through the high word: a low word of 0x80001000 yields 0xffffffff80001000, and
  // 0x00001000 yields a zero high word. This happens whatever status the 32-bit step returned.
  abfd->xvec->kelv_putx32((low & 0x80000000u) ? 0xffffffffu : 0, big ? base : base + 4);
  return r;
}

status mips16_jump_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                         asection *input_section, kelv *output_kelv, char **) {
  // The move needs a zero addend regardless of where the row keeps it, which is stricter than
  // generic_shortcut.
  if (output_kelv != nullptr && (symbol->flags & KELV_SYM_SECTION_SYM) == 0 &&
      reloc_entry->addend == 0)
    return move_only(reloc_entry, input_section);
  return mips16_jump_common(&warned_o32, input_section);
}

status mips16_gprel_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                          asection *input_section, kelv *output_kelv, char **error_message) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  return mips16_gprel_work(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                           error_message, true);
}

}  // namespace mips_o32

// ---------------------------------------------------------------------------
// n32
// ---------------------------------------------------------------------------

namespace mips_n32 {

status generic_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                     asection *input_section, kelv *output_kelv, char **) {
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  // Must come after the shortcut: an entry that is merely moved neither takes over nor replaces
  // the remembered addend.
  step_p(reloc_entry, input_section);
  return kelv_reloc_continue;
}

status hi16_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *data,
                  asection *input_section, kelv *output_kelv, char **) {
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  // Runs before `relocation` is computed, so a HI16 that follows another relocation at its address
  // queues the carried-over addend.
  step_p(reloc_entry, input_section);
  status ret = kelv_reloc_ok;
  if (kelv_is_und_section(symbol->section) && output_kelv == nullptr) ret = kelv_reloc_undefined;
  kelv_vma relocation = symbol_value(symbol) + section_base(symbol) + reloc_entry->addend;
  return queue_hi16(&n32_hi16_list, relocation, reloc_entry, data, input_section, output_kelv, ret);
}

status lo16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                  asection *input_section, kelv *output_kelv, char **error_message) {
  // There is no "_gp_disp" exception here as in o32; matching records are always patched. As
  // there, the pairing precedes the generic step so that it sees the unrelocated low half.
  complete_hi16(&n32_hi16_list, abfd, reloc_entry, data, input_section, true);
  return generic_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                       error_message);
}

status got16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                   asection *input_section, kelv *output_kelv, char **error_message) {
  // Joins the HI16 queue only for relocatable output, and not for a local symbol other than a
  // section symbol. In a final link the entry takes the generic path and waits for no LO16.
  if (output_kelv != nullptr && !local_shortcut(output_kelv, symbol))
    return hi16_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv, error_message);
  return generic_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                       error_message);
}

status gprel16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                     asection *input_section, kelv *output_kelv, char **error_message) {
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  step_p(reloc_entry, input_section);
  // Passes offset 0, so a made-up gp is the start of the symbol's output section.
  return gprel16_common(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                        error_message, 0);
}

status literal_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                     asection *input_section, kelv *output_kelv, char **error_message) {
  return gprel16_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                       error_message);
}

status gprel32_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                     asection *input_section, kelv *output_kelv, char **error_message) {
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  step_p(reloc_entry, input_section);
  kelv_vma gp;
  bool relocatable = output_kelv != nullptr;
  if (relocatable) {
    if (local_shortcut(output_kelv, symbol)) {
      *error_message = const_cast<char *>(
          kelv_msg("32bits gp relative relocation occurs for an external symbol"));
      return kelv_reloc_outofrange;
    }
    // Relocatable output takes the stored gp as it stands, even 0, and makes none up, unlike the
    // o32 and 64-bit versions.
    gp = _kelv_get_gp_value(output_kelv);
  } else {
    status ret = mips_elf_final_gp(final_output(nullptr, symbol), symbol, false, error_message,
                                   &gp, 0);
    if (ret != kelv_reloc_ok) return ret;
  }
  return gprel32_with_gp(abfd, symbol, reloc_entry, input_section, relocatable, data, gp, true);
}

status shift6_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                    asection *input_section, kelv *output_kelv, char **) {
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  step_p(reloc_entry, input_section);
  // The six-bit shift count arrives in bits 6-11, but the instruction keeps its top bit apart, in
  // bit 2. A count of 33 is 0x840: 0x40 stays in place and 0x800 moves down to 4, giving 0x44.
  if (reloc_entry->howto->partial_inplace)
    reloc_entry->addend = (reloc_entry->addend & 0x7c0) | ((reloc_entry->addend & 0x800) >> 9);
  // step_p stored the addend before it was rearranged, so it is stored again for the next
  // relocation at this place.
  prev_reloc_addend = reloc_entry->addend;
  return kelv_reloc_continue;
}

status mips16_jump_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                         asection *input_section, kelv *output_kelv, char **) {
  // Entries that can be carried into relocatable output never reach the warning.
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  step_p(reloc_entry, input_section);
  return mips16_jump_common(&warned_n32, input_section);
}

status mips16_gprel_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                          asection *input_section, kelv *output_kelv, char **error_message) {
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  step_p(reloc_entry, input_section);
  return mips16_gprel_work(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                           error_message, false);
}

}  // namespace mips_n32

// ---------------------------------------------------------------------------
// 64-bit
// ---------------------------------------------------------------------------

namespace mips_64 {

// This back end queues nothing. It corrects the addend for the carry at once and leaves the field
// to the caller, so no LO16 has to follow.
status hi16_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                  asection *input_section, kelv *output_kelv, char **) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  // A set bit 15 makes the low half negative when it is added, so the high half has to be one
  // larger. An addend of 0x19000 becomes 0x21000, whose high half 2 gives 0x20000 - 0x7000 =
  // 0x19000.
  if (reloc_entry->howto->partial_inplace && (reloc_entry->addend & 0x8000) != 0)
    reloc_entry->addend += 0x8000;
  return kelv_reloc_continue;
}

status got16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                   asection *input_section, kelv *output_kelv, char **error_message) {
  // The carry correction is applied only in relocatable output; a final link goes to the generic
  // ELF function with the addend as it is.
  if (output_kelv != nullptr && !local_shortcut(output_kelv, symbol))
    return hi16_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv, error_message);
  return kelv_elf_generic_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                                error_message);
}

status gprel16_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                     asection *input_section, kelv *output_kelv, char **error_message) {
  // Uses the local-symbol test where n32 uses generic_shortcut, and there is no step_p: this back
  // end keeps no addend between relocations.
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  return gprel16_common(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                        error_message, 0);
}

status literal_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                     asection *input_section, kelv *output_kelv, char **error_message) {
  return gprel16_reloc(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                       error_message);
}

status gprel32_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                     asection *input_section, kelv *output_kelv, char **error_message) {
  if (output_kelv != nullptr && local_shortcut(output_kelv, symbol)) {
    *error_message =
        const_cast<char *>(kelv_msg("32bits gp relative relocation occurs for an external symbol"));
    return kelv_reloc_outofrange;
  }
  bool relocatable = output_kelv != nullptr;
  kelv_vma gp;
  status ret = mips_elf_final_gp(final_output(output_kelv, symbol), symbol, relocatable,
                                 error_message, &gp, 0);
  if (ret != kelv_reloc_ok) return ret;
  // The last argument selects full-width arithmetic and honours the row's in-place setting, as for
  // o32.
  return gprel32_with_gp(abfd, symbol, reloc_entry, input_section, relocatable, data, gp, false);
}

status shift6_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                    asection *input_section, kelv *output_kelv, char **) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  // Same rearrangement as in n32, but done whether or not the row is in place: a count of 33, held
  // as 0x840, becomes 0x44.
  reloc_entry->addend = (reloc_entry->addend & 0x7c0) | ((reloc_entry->addend & 0x800) >> 9);
  return kelv_reloc_continue;
}

status mips16_jump_reloc(kelv *, arelent *reloc_entry, asymbol *symbol, void *,
                         asection *input_section, kelv *output_kelv, char **) {
  // The jump is the one function of this back end that uses the n32 test for carrying an entry
  // over.
  if (generic_shortcut(output_kelv, symbol, reloc_entry)) return move_only(reloc_entry, input_section);
  return mips16_jump_common(&warned_64, input_section);
}

status mips16_gprel_reloc(kelv *abfd, arelent *reloc_entry, asymbol *symbol, void *data,
                          asection *input_section, kelv *output_kelv, char **error_message) {
  if (local_shortcut(output_kelv, symbol)) return move_only(reloc_entry, input_section);
  // Shares the o32 worker but passes false, so a gp made up for relocatable output gets no 0x4000
  // offset.
  return mips16_gprel_work(abfd, reloc_entry, symbol, data, input_section, output_kelv,
                           error_message, false);
}

}  // namespace mips_64

// ---------------------------------------------------------------------------
// Relocated contents
// ---------------------------------------------------------------------------

kelv_byte *_kelv_elf_mips_get_relocated_section_contents(kelv *abfd, kelv_link_info *link_info,
                                                         kelv_link_order *link_order,
                                                         kelv_byte *data, bool relocatable,
                                                         asymbol **symbols) {
  asection *input_section = link_order->u.indirect.section;
  kelv *input_kelv = input_section->owner;
  arelent **reloc_vector;
  long reloc_count = _kelv_read_contents_and_relocs(link_order, data, symbols, &reloc_vector);
  // Common exit for failures. It frees the vector even when reading failed, so the pointer must be
  // null or a heap block by then, and it clears the HI16 queues because their records point into a
  // buffer the caller may discard.
  auto fail = [&]() -> kelv_byte * {
    std::free(reloc_vector);
    _kelv_mips_elf_drop_pending_hi16();
    return nullptr;
  };
  if (reloc_count < 0) return fail();

  bool gp_found = false;
  kelv_vma gp = 0;
  // The hash table is consulted only when input and output formats differ or one of them is
  // missing. With equal formats gp_found stays false and each entry runs through its own special
  // function, which finds gp itself.
  if (!(abfd != nullptr && input_kelv != nullptr && abfd->xvec == input_kelv->xvec)) {
    kelv_link_hash_entry *h = kelv_link_hash_lookup(link_info->hash, "_gp", false, false, true);
    if (h != nullptr) {
      switch (h->type) {
        case kelv_link_hash_defined:
        case kelv_link_hash_defweak:
          gp_found = true;
          gp = h->u.def.value;
          break;
        case kelv_link_hash_new:
          _kelv_abort("_kelv_elf_mips_get_relocated_section_contents", "elfxx-mips");
        default:
          break;
      }
    }
  }

  if (reloc_count > 0 && reloc_vector != nullptr) {
    // The walk stops at the null terminator, not at reloc_count, so the vector has to be
    // terminated. Table order is kept, which the HI16/LO16 pairing depends on.
    for (arelent **parent = reloc_vector; *parent != nullptr; parent++) {
      char *error_message = nullptr;
      asymbol *sym = *(*parent)->sym_ptr_ptr;
      kelv_reloc_status_type r;
      // The direct call needs a gp from the hash table and a row using the o32 GPREL16 function;
      // it then measures from that gp instead of the output's stored one. Absolute symbols with an
      // output present take the ordinary route even so.
      if ((kelv_is_abs_section(sym->section) && abfd != nullptr) || !gp_found ||
          (*parent)->howto->special_function != _kelv_mips_elf32_gprel16_reloc)
        r = kelv_perform_relocation(input_kelv, *parent, data, input_section,
                                    relocatable ? abfd : nullptr, &error_message);
      else
        r = _kelv_mips_elf_gprel16_with_gp(input_kelv, sym, *parent, input_section, relocatable,
                                           data, gp);
      // Relocatable output keeps the entry, whose address has by now been adjusted by the special
      // functions. It is added before the status is looked at, so the output section's array must
      // have room for each entry, failed ones included.
      if (relocatable) {
        asection *os = input_section->output_section;
        os->orelocation[os->reloc_count++] = *parent;
      }
      // The reporter decides whether a bad status is fatal: when it returns true the loop goes on
      // with the next entry, otherwise the whole section fails.
      if (r != kelv_reloc_ok &&
          !_kelv_report_reloc_status(link_info, r, *parent, input_section, error_message))
        return fail();
    }
  }
  // Frees only the array of pointers; the entries themselves may now be referenced from the output
  // section.
  std::free(reloc_vector);
  // The section's relocations are done: a HI16 still waiting has no LO16.
  _kelv_mips_elf_drop_pending_hi16();
  // Success hands back the caller's own buffer, relocated in place; null is returned only through
  // fail().
  return data;
}
