// MIPS ECOFF branch relaxation: a call to a defined external symbol that
// is out of reach of the 16-bit PC-relative form and holds the expansion
// placeholder grows into a five-instruction sequence; every consequence of
// the growth (spans that cross the call, external symbols and debug values
// after it) is recorded for the section relocation. Also the table of the
// data words that hold addresses, for embedded-PIC code.
#include "ecoff/ecoff-link.h"
#include "mips/coff-mips.h"

#include <cstdlib>
#include <cstring>

namespace {

// Makes out-of-reach calls longer in two stages. mips_relax_section goes through the relocations
// of .text, enlarges _cooked_size for each call it expands, and notes in the offsets array which
// records are expanded or how much their spans change; the section bytes stay unrelaxed.
// mips_relax_pcrel16 writes the longer sequence for one such call. Both stages and
// kelv_mips_ecoff_create_embedded_relocs, which builds a table of address words for a data
// section, use relocation records in file form; mips_read_relocs loads them once for the two that
// scan them.
constexpr unsigned R_REFWORD = 2, R_PCREL16 = 12, R_RELHI = 13, R_RELLO = 14, R_SWITCH = 22;
// A branch-and-link to itself: only calls holding it are expanded.
constexpr uint32_t PCREL16_EXPANSION = 0x0411ffff;
// Five instructions take the place of one: 5 * 4 - 4 = 16 bytes.
constexpr kelv_vma PCREL16_EXPANSION_ADJUSTMENT = 16;

bool defined(const kelv_link_hash_entry *h) {
  return h->type == kelv_link_hash_defined || h->type == kelv_link_hash_defweak;
}

// 0x7fff stays 32767, 0xffff becomes -1.
int32_t sext16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xffff)); }

// Reads u.def, so it may be called only for symbols that defined() accepts.
kelv_vma symbol_address(const ecoff_link_hash_entry *h) {
  const asection *hs = h->root.u.def.section;
  return h->root.u.def.value + hs->output_section->vma + hs->output_offset;
}

// The 32-bit word at an input-section address, when it lies in the
// section's unrelaxed contents.
bool word_at(kelv *abfd, const asection *sec, const kelv_byte *contents, kelv_vma addr,
             uint32_t *out) {
  if (addr < sec->vma) return false;
  kelv_vma off = addr - sec->vma;
  // Sizes below 4 are ruled out first, so the unsigned subtraction cannot wrap, and a word must
  // fit as a whole.
  if (sec->_raw_size < 4 || off > sec->_raw_size - 4) return false;
  *out = static_cast<uint32_t>(abfd->xvec->kelv_getx32(contents + off));
  return true;
}

// The span [start, stop) of one PC-relative record; false when the record
// has none.
bool record_span(kelv *abfd, asection *sec, const kelv_byte *contents, const internal_reloc &r,
                 const internal_reloc *next, kelv_vma *start, kelv_vma *stop) {
  uint32_t w;
  switch (r.r_type) {
    case R_PCREL16:
      // Only branches against section number 1 have a span here; external ones are handled by
      // their symbol. The distance counts words from the following instruction, so a low half of
      // 0xfffe (-2) puts stop 4 bytes before start.
      if (r.r_extern || r.r_symndx != 1) return false;
      if (!word_at(abfd, sec, contents, r.r_vaddr, &w)) return false;
      *start = r.r_vaddr;
      *stop = *start + 4 + 4 * static_cast<int64_t>(sext16(w));
      return true;
    case R_RELHI: {
      // A high half means nothing without the low half in the record right behind it.
      KELV_ASSERT(next != nullptr && next->r_type == R_RELLO, "coff-mips");
      if (next == nullptr || next->r_type != R_RELLO) return false;
      uint32_t lo;
      if (!word_at(abfd, sec, contents, r.r_vaddr, &w) ||
          !word_at(abfd, sec, contents, next->r_vaddr, &lo))
        return false;
      // The low half is signed, so it can take away from the high half: 1 and 0x8000 give 0x10000
      // - 0x8000 = 0x8000.
      auto value = static_cast<int32_t>((w << 16) + static_cast<uint32_t>(sext16(lo)));
      if (r.r_extern) {
        *stop = next->r_vaddr;
        *start = *stop - value;
      } else {
        *start = next->r_vaddr - static_cast<int32_t>(r.r_offset);
        *stop = *start + value;
      }
      return true;
    }
    case R_SWITCH:
      if (!word_at(abfd, sec, contents, r.r_vaddr, &w)) return false;
      *start = r.r_vaddr - static_cast<int32_t>(r.r_offset);
      *stop = *start + w;
      return true;
    default:
      return false;
  }
}

}  // namespace

// The records are kept in the section's own data, so further calls return without reading again.
bool mips_read_relocs(kelv *akelv, asection *sec) {
  ecoff_section_tdata *d = ecoff_section_data(sec);
  if (d == nullptr) {
    d = static_cast<ecoff_section_tdata *>(kelv_zalloc(akelv, sizeof(ecoff_section_tdata)));
    if (d == nullptr) return false;
    sec->used_by_kelv = d;
  }
  if (d->external_relocs != nullptr) return true;
  kelv_size_type size = ecoff_backend(akelv)->external_reloc_size * sec->reloc_count;
  d->external_relocs = _kelv_alloc_read_at(akelv, static_cast<kelv_vma>(sec->rel_filepos), size);
  return d->external_relocs != nullptr;
}

// Sets *again when a call was expanded, since the growth can push other calls out of reach.
// Records, contents and addresses taken from them stay in unrelaxed coordinates throughout; only
// _cooked_size, the offsets and the symbol values reflect the growth.
bool mips_relax_section(kelv *akelv, asection *sec, kelv_link_info *info, bool *again) {
  *again = false;
  if (info->hash->creator->flavour != akelv->xvec->flavour || sec->reloc_count == 0 ||
      strcmp(sec->name, ".text") != 0)
    return true;
  if (!mips_read_relocs(akelv, sec)) return false;
  if (sec->_cooked_size == 0) sec->_cooked_size = sec->_raw_size;

  const ecoff_backend_data *backend = ecoff_backend(akelv);
  const kelv_size_type ext_size = backend->external_reloc_size;
  ecoff_section_tdata *d = ecoff_section_data(sec);
  auto *ext = static_cast<const kelv_byte *>(d->external_relocs);
  ecoff_link_hash_entry **sym_hashes = ecoff_sym_hashes(akelv);
  const int32_t iextMax = ecoff_data(akelv)->debug_info.symbolic_header.iextMax;
  const unsigned count = sec->reloc_count;

  kelv_byte *contents = d->contents;
  kelv_byte *temp = nullptr;
  // Each exit after this point goes through here to free temp, which is null when the contents
  // were kept or not needed.
  auto done = [&](bool ok) {
    free(temp);
    return ok;
  };

  for (unsigned i = 0; i < count; ++i) {
    // Expanded in an earlier pass. The other values in offsets are sums of 16 and -16, so 1 cannot
    // arise by adding.
    if (d->offsets != nullptr && d->offsets[i] == 1) continue;
    internal_reloc r;
    backend->swap_reloc_in(akelv, ext + i * ext_size, &r);
    if (!r.r_extern || r.r_type != R_PCREL16) continue;
    // A symbol index the input does not have is a malformed record.
    if (sym_hashes == nullptr || r.r_symndx < 0 || r.r_symndx >= iextMax ||
        sym_hashes[r.r_symndx] == nullptr) {
      kelv_set_error(kelv_error_bad_value);
      return done(false);
    }
    ecoff_link_hash_entry *h = sym_hashes[r.r_symndx];
    if (!defined(&h->root)) continue;

    kelv_vma relocation = symbol_address(h) - (sec->output_section->vma + sec->output_offset +
                                               (r.r_vaddr - sec->vma));
    // A branch counts from the instruction after it, hence the 4. Sixteen signed bits of words
    // reach from -0x20000 to just under 0x20000 bytes.
    auto reach = static_cast<int64_t>(relocation - 4);
    if (reach >= -0x20000 && reach <= 0x1ffff) continue;

    if (contents == nullptr) {
      // With keep_memory the bytes are cached in the section data for later use; otherwise they
      // last for this call only.
      if (info->keep_memory) {
        contents = static_cast<kelv_byte *>(kelv_alloc(akelv, sec->_raw_size));
        if (contents == nullptr) return done(false);
        d->contents = contents;
      } else {
        temp = static_cast<kelv_byte *>(malloc(sec->_raw_size != 0 ? sec->_raw_size : 1));
        if (temp == nullptr) {
          kelv_set_error(kelv_error_no_memory);
          return done(false);
        }
        contents = temp;
      }
      if (!kelv_get_section_contents(akelv, sec, contents, 0, sec->_raw_size)) {
        // Contents that failed to load must not stay cached, or a later pass would take them for
        // valid.
        if (contents == d->contents) d->contents = nullptr;
        return done(false);
      }
    }
    uint32_t insn;
    if (!word_at(akelv, sec, contents, r.r_vaddr, &insn) || insn != PCREL16_EXPANSION) continue;

    sec->_cooked_size += PCREL16_EXPANSION_ADJUSTMENT;
    *again = true;
    if (d->offsets == nullptr) {
      d->offsets = static_cast<int32_t *>(kelv_zalloc(akelv, count * sizeof(int32_t)));
      if (d->offsets == nullptr) return done(false);
    }
    // The mark stays exactly 1, because record_span rejects external R_PCREL16 records and so the
    // loop below never adds to it.
    d->offsets[i] = 1;
    const kelv_vma x = r.r_vaddr;

    // PC-relative spans that cross the call grow or shrink by the expansion.
    for (unsigned j = 0; j < count; ++j) {
      internal_reloc rj, rn;
      backend->swap_reloc_in(akelv, ext + j * ext_size, &rj);
      bool has_next = j + 1 < count;
      if (has_next) backend->swap_reloc_in(akelv, ext + (j + 1) * ext_size, &rn);
      kelv_vma start, stop;
      if (!record_span(akelv, sec, contents, rj, has_next ? &rn : nullptr, &start, &stop))
        continue;
      int32_t change = 0;
      // Lengths are signed. A call at 0x180 turns a span from 0x100 to 0x200 into one 16 longer,
      // and a backward one from 0x200 to 0x100 from -0x100 into -0x110. A span that does not
      // contain x is unchanged.
      if (start <= x && x < stop)
        change = 16;
      else if (stop <= x && x < start)
        change = -16;
      d->offsets[j] += change;
      // Both halves encode one distance, so they get the same change, and the low one is skipped
      // as a record of its own. record_span has made sure that it exists.
      if (rj.r_type == R_RELHI) {
        d->offsets[j + 1] += change;
        ++j;
      }
    }

    // External symbols defined after the call move with it.
    for (int32_t k = 0; sym_hashes != nullptr && k < iextMax; ++k) {
      ecoff_link_hash_entry *hk = sym_hashes[k];
      // The test uses the value from the input file, not the root value that earlier expansions
      // have moved, because x is an unrelaxed address too.
      if (hk != nullptr && defined(&hk->root) && hk->root.u.def.section == sec &&
          hk->esym.asym.value > x)
        hk->root.u.def.value += PCREL16_EXPANSION_ADJUSTMENT;
    }

    auto *adj = static_cast<ecoff_value_adjust *>(kelv_alloc(akelv, sizeof(ecoff_value_adjust)));
    if (adj == nullptr) return done(false);
    ecoff_debug_info &debug = ecoff_data(akelv)->debug_info;
    // Covers from the call to the end of the unrelaxed section. An address behind two expanded
    // calls lies in the ranges of two list elements.
    adj->start = x;
    adj->end = sec->vma + sec->_raw_size;
    adj->adjust = static_cast<int32_t>(PCREL16_EXPANSION_ADJUSTMENT);
    adj->next = debug.adjust;
    debug.adjust = adj;
  }
  return done(true);
}

// location must still hold the placeholder and have room for 20 bytes; address is where the first
// instruction will run.
bool mips_relax_pcrel16(kelv_link_info *, kelv *input_kelv, asection *, ecoff_link_hash_entry *h,
                        kelv_byte *location, kelv_vma address) {
  const kelv_target *t = input_kelv->xvec;
  KELV_ASSERT(t->kelv_getx32(location) == PCREL16_EXPANSION, "coff-mips");
  auto v = static_cast<uint32_t>(symbol_address(h) - (address + 8));
  // addiu extends the sign of its half, so the high half is raised by one when bit 15 is set. For
  // 0x18000 the halves become 2 and 0x8000, and 0x20000 - 0x8000 gives 0x18000 back.
  if ((v & 0x8000) != 0) v += 0x10000;
  const uint32_t seq[5] = {
      0x04110001,                         // bal . + 8: the return register holds address + 8
      0x3c010000 | ((v >> 16) & 0xffff),  // lui $at, high half (in the delay slot)
      0x24210000 | (v & 0xffff),          // addiu $at, $at, low half
      0x003f0821,                         // addu $at, $at, $ra
      0x0020f809,                         // jalr $at
  };
  for (unsigned n = 0; n < 5; ++n) t->kelv_putx32(seq[n], location + 4 * n);
  return true;
}

// Fills relsec with one 4-byte word per relocation of datasec, in record order. On false, *errmsg
// may still be null, so callers cannot rely on a message being there. The table is allocated from
// akelv.
bool kelv_mips_ecoff_create_embedded_relocs(kelv *akelv, kelv_link_info *info, asection *datasec,
                                            asection *relsec, char **errmsg) {
  KELV_ASSERT(!info->relocatable, "coff-mips");
  *errmsg = nullptr;
  if (datasec->reloc_count == 0) return true;
  if (!mips_read_relocs(akelv, datasec)) return false;
  const unsigned count = datasec->reloc_count;
  auto *table = static_cast<kelv_byte *>(kelv_alloc(akelv, 4 * kelv_size_type{count}));
  if (table == nullptr) return false;
  relsec->contents = table;

  const ecoff_backend_data *backend = ecoff_backend(akelv);
  auto *ext = static_cast<const kelv_byte *>(ecoff_section_data(datasec)->external_relocs);
  ecoff_link_hash_entry **sym_hashes = ecoff_sym_hashes(akelv);
  const int32_t iextMax = ecoff_data(akelv)->debug_info.symbolic_header.iextMax;
  auto fail = [&](const char *msg) {
    *errmsg = msg != nullptr ? const_cast<char *>(kelv_msg(msg)) : nullptr;
    kelv_set_error(kelv_error_bad_value);
    return false;
  };

  for (unsigned i = 0; i < count; ++i) {
    internal_reloc r;
    backend->swap_reloc_in(akelv, ext + i * backend->external_reloc_size, &r);
    if (r.r_type != R_REFWORD) return fail("unsupported reloc type");
    bool data_address;
    if (r.r_extern) {
      // A symbol index the input does not have is a malformed record.
      if (sym_hashes == nullptr || r.r_symndx < 0 || r.r_symndx >= iextMax ||
          sym_hashes[r.r_symndx] == nullptr)
        return fail(nullptr);
      const ecoff_link_hash_entry *h = sym_hashes[r.r_symndx];
      // Only a symbol defined in a code section counts as code; an undefined one is entered as a
      // data address.
      data_address = !(defined(&h->root) && (h->root.u.def.section->flags & KELV_SEC_CODE) != 0);
    } else {
      switch (r.r_symndx) {
        case 1: data_address = false; break;
        case 4: case 5: case 8: data_address = true; break;
        default: return fail("reloc against unsupported section");
      }
    }
    // Alignment keeps the two low bits of the offset clear, which leaves bit 0 free for the flag
    // added below.
    if ((r.r_vaddr & 3) != 0) return fail("reloc not properly aligned");
    // An offset in the output section plus the data flag: address 0x1010 in a section at 0x1000
    // with output offset 0x20 gives 0x30 for code and 0x31 for data.
    kelv_vma word = r.r_vaddr - datasec->vma + datasec->output_offset + (data_address ? 1 : 0);
    akelv->xvec->kelv_putx32(word, table + 4 * i);
  }
  return true;
}
