// Exception frames in an ELF link: .eh_frame sections are parsed, the frame
// descriptions of removed code and repeated CIEs are dropped, absolute
// pointers become pc-relative in shared objects, and .eh_frame_hdr gets its
// sorted search table. Malformed input never fails the link: the section is
// then copied as it is and no search table is built.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

namespace {

// Input sections go through the discard step one after another: each is parsed into a record list,
// given new offsets, and keeps that list. The header section is then sized from the count of kept
// FDEs. While contents are written, old offsets are mapped to new ones and the section writer
// patches and packs the records, collecting table entries; the header writer comes last, since it
// sorts and frees them. The last kept CIE, the FDE count and the table flag are shared across
// sections through the link's eh_frame_hdr_info.
constexpr unsigned char DW_EH_PE_absptr = 0x00, DW_EH_PE_udata4 = 0x03, DW_EH_PE_sdata4 = 0x0b;
// The low four bits of an encoding give the value's format, the bits in 0x70 what it is relative
// to, and 0x80 asks for one more load. Thus 0x1b is pcrel with sdata4, while 0xff as a whole means
// that no value is present.
constexpr unsigned char DW_EH_PE_pcrel = 0x10, DW_EH_PE_textrel = 0x20, DW_EH_PE_datarel = 0x30;
constexpr unsigned char DW_EH_PE_aligned = 0x50, DW_EH_PE_indirect = 0x80, DW_EH_PE_omit = 0xff;

// One record of an edited input section.
struct eh_cie_fde {
  kelv_size_type offset;
  // Counts the length word too, so the next record starts at offset + size.
  kelv_size_type size;
  asection *sec;  // removed CIE: the section of the CIE that replaces it
  // For a kept record, its place in the edited section; for a removed CIE, the place of the
  // replacing CIE within sec.
  kelv_size_type new_offset;
  unsigned char fde_encoding;
  unsigned char lsda_encoding;
  // Counted from the pc-begin field, 8 bytes into the record; parse_fde refuses a distance above
  // 255, which would not fit here.
  unsigned char lsda_offset;
  unsigned int cie : 1;
  unsigned int removed : 1;
  unsigned int make_relative : 1;
  unsigned int make_lsda_relative : 1;
  unsigned int per_encoding_relative : 1;
};

struct eh_frame_sec_info {
  unsigned int count;
  unsigned int alloced;
  // Extended by the allocation to hold count entries. They stand in ascending offset order, as the
  // walk appends them, and the binary search in _kelv_elf_eh_frame_section_offset depends on that.
  eh_cie_fde entry[1];
};

eh_frame_sec_info *sec_info_of(asection *sec) {
  return static_cast<eh_frame_sec_info *>(elf_section_data(sec)->sec_info);
}

unsigned int get_DW_EH_PE_width(unsigned int encoding, unsigned int ptr_size) {
  // Both 0x40 and 0x20 set: not a known application.
  if ((encoding & 0x60) == 0x60) return 0;
  // The sign bit 8 is masked off, so udata4 (0x03) and sdata4 (0x0b) both give 4. Zero stands for
  // a format without a fixed width, such as LEB128, and the CIE parser refuses it.
  switch (encoding & 7) {
    case 0: return ptr_size;  // DW_EH_PE_absptr form
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
  }
}

// Signed values are widened to 64 bits, so a 4-byte 0xfffffff0 becomes -16 and can be added to an
// address directly. A width other than 2, 4 or 8 asserts and yields 0.
kelv_vma read_value(kelv *abfd, const kelv_byte *buf, unsigned int width, bool is_signed) {
  switch (width) {
    case 2:
      return is_signed ? static_cast<kelv_vma>(abfd->xvec->kelv_getx_signed_16(buf))
                       : abfd->xvec->kelv_getx16(buf);
    case 4:
      return is_signed ? static_cast<kelv_vma>(abfd->xvec->kelv_getx_signed_32(buf))
                       : abfd->xvec->kelv_getx32(buf);
    case 8:
      return is_signed ? static_cast<kelv_vma>(abfd->xvec->kelv_getx_signed_64(buf))
                       : abfd->xvec->kelv_getx64(buf);
    default:
      kelv_assert("elf-eh-frame.c", 178);
      return 0;
  }
}

void write_value(kelv *abfd, kelv_byte *buf, kelv_vma value, unsigned int width) {
  switch (width) {
    case 2: abfd->xvec->kelv_putx16(value, buf); break;
    case 4: abfd->xvec->kelv_putx32(value, buf); break;
    case 8: abfd->xvec->kelv_putx64(value, buf); break;
    default: kelv_assert("elf-eh-frame.c", 199); break;
  }
}

// A cursor over one record that refuses to read past its end.
struct Reader {
  const kelv_byte *p;
  const kelv_byte *end;
  bool ok = true;
  bool need(kelv_size_type n) {
    // A failure sticks: later reads fail as well and byte() returns 0, so a caller can read
    // several values and test ok once.
    if (!ok || static_cast<kelv_size_type>(end - p) < n) ok = false;
    return ok;
  }
  unsigned char byte() { return need(1) ? *p++ : 0; }
  void skip(kelv_size_type n) {
    if (need(n)) p += n;
  }
  // LEB128 values stop at the record's end.
  kelv_vma uleb() {
    // Seven bits per byte, lowest group first: e5 8e 26 gives 0x65 + (0x0e << 7) + (0x26 << 14) =
    // 624485. Groups from bit 64 up are dropped, but their bytes are still consumed so the cursor
    // ends behind the value.
    kelv_vma result = 0;
    unsigned int shift = 0;
    for (;;) {
      if (!need(1)) return 0;
      unsigned char b = *p++;
      if (shift < 64) result |= static_cast<kelv_vma>(b & 0x7f) << shift;
      shift += 7;
      if ((b & 0x80) == 0) return result;
    }
  }
  kelv_vma sleb() {
    kelv_vma result = 0;
    unsigned int shift = 0;
    unsigned char b;
    do {
      if (!need(1)) return 0;
      b = *p++;
      if (shift < 64) result |= static_cast<kelv_vma>(b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    // Bit 0x40 of the last byte is the sign: a lone 7c gives 0x7c, then the bits from 7 up are
    // set, which makes -4.
    if (shift < 64 && (b & 0x40) != 0) result |= ~kelv_vma{0} << shift;
    return result;
  }
};

// Works like strcmp: false means equal, true means different. An "eh" CIE matches nothing, because
// its extra pointer is skipped by the parser and could not be compared.
bool cie_compare(const cie &c1, const cie &c2) {
  // A CIE whose instructions were not kept can equal no other.
  if (c1.insns_unrecorded || c2.insns_unrecorded) return true;
  return !(c1.hdr.length == c2.hdr.length && c1.version == c2.version &&
           std::strcmp(c1.augmentation, c2.augmentation) == 0 &&
           std::strcmp(c1.augmentation, "eh") != 0 && c1.code_align == c2.code_align &&
           c1.data_align == c2.data_align && c1.ra_column == c2.ra_column &&
           c1.augmentation_size == c2.augmentation_size && c1.personality == c2.personality &&
           c1.per_encoding == c2.per_encoding && c1.lsda_encoding == c2.lsda_encoding &&
           c1.fde_encoding == c2.fde_encoding &&
           c1.initial_insn_length == c2.initial_insn_length &&
           std::memcmp(c1.initial_instructions, c2.initial_instructions,
                       c1.initial_insn_length) == 0);
}

unsigned long reloc_symndx(const Elf_Internal_Rela *r, unsigned int ptr_size) {
  return static_cast<unsigned long>(elf_r_sym(ptr_size == 8, r->r_info));
}

}  // namespace

// Decides early whether the header section stays. A header already sent to the absolute section
// counts as discarded and is just forgotten; one with no usable .eh_frame input, or not asked for,
// is stripped. In both cases hdr_sec becomes null, which the later header steps take as nothing to
// do.
kelv_boolean _kelv_elf_maybe_strip_eh_frame_hdr(kelv_link_info *info) {
  eh_frame_hdr_info *hdr_info = &elf_hash_table(info)->eh_info;
  if (hdr_info->hdr_sec == nullptr) return true;
  if (hdr_info->hdr_sec->output_section != nullptr &&
      kelv_is_abs_section(hdr_info->hdr_sec->output_section)) {
    hdr_info->hdr_sec = nullptr;
    return true;
  }
  if (info->eh_frame_hdr) {
    for (kelv *abfd = info->input_kelvs; abfd != nullptr; abfd = abfd->link_next) {
      asection *o = kelv_get_section_by_name(abfd, ".eh_frame");
      // Eight bytes hold no more than a length and an id, so such a section has no record worth a
      // header.
      if (o != nullptr && o->_raw_size > 8 &&
          !(o->output_section != nullptr && kelv_is_abs_section(o->output_section))) {
        // A first assumption: parsing may still clear the flag, and nothing in the later steps
        // sets it again.
        hdr_info->table = true;
        return true;
      }
    }
  }
  _kelv_strip_section_from_output(info, hdr_info->hdr_sec);
  hdr_info->hdr_sec = nullptr;
  return true;
}

namespace {

// The parse of one input .eh_frame section: its records, the CIE seen
// last and what the section shrinks to.
struct eh_frame_parse {
  kelv *abfd;
  kelv_link_info *info;
  asection *sec;
  // Its rel cursor moves forward in step with the parse, so relocations must be sorted by offset
  // and each record has to leave the cursor behind itself.
  elf_reloc_cookie *cookie;
  eh_frame_hdr_info *hdr_info;
  const kelv_byte *ehbuf;
  kelv_size_type raw;
  unsigned int ptr_size;
  std::vector<eh_cie_fde> entries{};
  std::size_t last_cie_index = 0;
  bool have_last_cie = false;
  cie last_cie_parsed{};
  // Kept FDEs since the last CIE; zero at the next CIE or the section's end means that CIE can go.
  unsigned int cie_usage_count = 0;
  kelv_size_type new_size = 0;

  // No relocation may stand before the position.
  bool no_reloc_before(kelv_size_type pos) const {
    // Looks at the cursor's relocation alone. One left behind means the parser met a relocated
    // field it does not understand; an entry with r_info 0 is a cleared one and does no harm.
    return !(cookie->rel < cookie->relend && cookie->rel->r_offset < pos &&
             cookie->rel->r_info != 0);
  }
  void skip_relocs(kelv_size_type pos) {
    while (cookie->rel < cookie->relend && cookie->rel->r_offset < pos) ++cookie->rel;
  }
  bool reloc_at(kelv_size_type pos) const {
    return cookie->rel < cookie->relend && cookie->rel->r_offset == pos;
  }
  kelv_size_type off_of(const kelv_byte *p) const {
    return static_cast<kelv_size_type>(p - ehbuf);
  }
};

// One record's length and id at pos; the terminator and the section's end
// read as a CIE boundary with at_end set. False for a malformed header.
bool read_record_header(eh_frame_parse &e, kelv_size_type pos, eh_cie_fde &this_inf,
                        uint32_t &length, uint32_t &id, bool &at_end) {
  at_end = pos >= e.raw;
  if (at_end) {
    id = 0xffffffff;
    return true;
  }
  if (e.raw - pos < 4) return false;
  length = static_cast<uint32_t>(e.abfd->xvec->kelv_getx32(e.ehbuf + pos));
  // 0xffffffff announces the 64-bit record format, which is not handled; the other test keeps the
  // record inside the section without an addition that could wrap.
  if (length == 0xffffffff || length > e.raw - pos - 4) return false;
  this_inf.offset = pos;
  this_inf.size = 4 + static_cast<kelv_size_type>(length);
  if (length == 0) {
    // A zero length is accepted only as the section's last word. The entry is stored here because
    // parse_records returns at at_end before its own push_back.
    if (pos + 4 != e.raw || !e.no_reloc_before(pos + 4)) return false;
    e.entries.push_back(this_inf);
    at_end = true;
    id = 0xffffffff;
    return true;
  }
  if (length < 4) return false;
  id = static_cast<uint32_t>(e.abfd->xvec->kelv_getx32(e.ehbuf + pos + 4));
  // This id is refused in real records because the function uses it for the end of the section.
  return id != 0xffffffff;
}

// Decides on the section's previous CIE: removed when no kept FDE uses it
// or it repeats the CIE kept last in the link, else kept as that one.
void decide_last_cie(eh_frame_parse &e) {
  if (!e.have_last_cie) return;
  eh_frame_hdr_info *hdr_info = e.hdr_info;
  eh_cie_fde &ent = e.entries[e.last_cie_index];
  // cie_compare returns false for equal CIEs. A relocatable link does not merge them, but it still
  // drops a CIE without kept FDEs.
  if ((!e.info->relocatable && hdr_info->last_cie_sec != nullptr &&
       !cie_compare(e.last_cie_parsed, hdr_info->last_cie)) ||
      e.cie_usage_count == 0) {
    e.new_size -= ent.size;
    ent.removed = 1;
    ent.sec = hdr_info->last_cie_sec;
    ent.new_offset = hdr_info->last_cie_offset;
  } else {
    hdr_info->last_cie = e.last_cie_parsed;
    hdr_info->last_cie_sec = e.sec;
    // Still the input offset; assign_new_offsets replaces it once the edited layout of this
    // section is known.
    hdr_info->last_cie_offset = static_cast<uint32_t>(ent.offset);
    ent.make_relative = e.last_cie_parsed.make_relative;
    ent.make_lsda_relative = e.last_cie_parsed.make_lsda_relative;
    ent.per_encoding_relative = (e.last_cie_parsed.per_encoding & 0x70) == DW_EH_PE_pcrel;
  }
}

// The personality pointer of a CIE's 'P' augmentation; a relocation there
// against a global symbol names the routine.
bool read_personality(eh_frame_parse &e, Reader &r, cie &cie_cur) {
  cie_cur.per_encoding = r.byte();
  unsigned int per_width = get_DW_EH_PE_width(cie_cur.per_encoding, e.ptr_size);
  if (!r.ok || per_width == 0) return false;
  // The padding is measured from the start of the section: at offset 18 with width 4, aligned is
  // 20 and two bytes are skipped.
  if ((cie_cur.per_encoding & 0xf0) == DW_EH_PE_aligned) {
    kelv_size_type o = e.off_of(r.p);
    kelv_size_type aligned = (o + per_width - 1) / per_width * per_width;
    r.skip(aligned - o);
  }
  if (!r.ok || !e.no_reloc_before(e.off_of(r.p))) return false;
  elf_reloc_cookie *cookie = e.cookie;
  if (e.reloc_at(e.off_of(r.p))) {
    unsigned long symndx = reloc_symndx(cookie->rel, e.ptr_size);
    // For a local symbol the cursor stays where it is, so the next no_reloc_before call refuses
    // the CIE and the section is left unedited.
    if (symndx >= cookie->locsymcount) {
      // The personality routine: a global symbol the input has.
      if (symndx - cookie->extsymoff >= cookie->extsymcount || cookie->sym_hashes == nullptr)
        return false;
      elf_link_hash_entry *h = cookie->sym_hashes[symndx - cookie->extsymoff];
      // Stored as a pointer so that cie_compare can tell routines apart by identity; the field's
      // bytes alone do not name the symbol before relocation.
      if (h != nullptr) cie_cur.personality = &elf_link_follow(h)->root;
      ++cookie->rel;
    }
  }
  r.skip(per_width);
  return r.ok;
}

// The augmentation data of a CIE ("z" followed by L, R and P).
bool read_augmentation(eh_frame_parse &e, Reader &r, cie &cie_cur) {
  const char *aug = cie_cur.augmentation;
  if (*aug == 'z') {
    ++aug;
    cie_cur.augmentation_size = static_cast<uint32_t>(r.uleb());
    if (!r.ok || !e.no_reloc_before(e.off_of(r.p))) return false;
  }
  for (; *aug != '\0'; ++aug) {
    switch (*aug) {
      case 'L':
        cie_cur.lsda_encoding = r.byte();
        if (!r.ok || !e.no_reloc_before(e.off_of(r.p)) ||
            get_DW_EH_PE_width(cie_cur.lsda_encoding, e.ptr_size) == 0)
          return false;
        break;
      case 'R':
        cie_cur.fde_encoding = r.byte();
        if (!r.ok || !e.no_reloc_before(e.off_of(r.p)) ||
            get_DW_EH_PE_width(cie_cur.fde_encoding, e.ptr_size) == 0)
          return false;
        break;
      case 'P':
        if (!read_personality(e, r, cie_cur)) return false;
        break;
      default:
        // The data of an unknown letter has an unknown length, so nothing behind it could be
        // located.
        return false;
    }
  }
  return true;
}

// A CIE at pos: parsed into the section's last CIE, its absolute pointers
// marked to become relative in a shared object.
bool parse_cie(eh_frame_parse &e, kelv_size_type pos, uint32_t length, uint32_t id,
               eh_cie_fde &this_inf) {
  this_inf.cie = 1;
  cie cie_cur{};
  cie_cur.hdr.length = length;
  cie_cur.hdr.id = id;
  // The previous CIE must have been decided on before this reset, which is why parse_records calls
  // decide_last_cie first.
  e.cie_usage_count = 0;
  Reader r{e.ehbuf + pos + 8, e.ehbuf + pos + 4 + length};
  cie_cur.version = r.byte();
  if (!r.ok || cie_cur.version != 1) return false;
  std::size_t alen = 0;
  while (r.need(1) && *r.p != 0) {
    if (alen >= sizeof cie_cur.augmentation - 1) return false;
    cie_cur.augmentation[alen++] = static_cast<char>(*r.p++);
  }
  r.skip(1);
  if (!r.ok || !e.no_reloc_before(e.off_of(r.p))) return false;
  bool eh_aug = std::strcmp(cie_cur.augmentation, "eh") == 0;
  // This old form has a pointer-sized field right after the string. Its relocation is stepped over
  // here, as the following checks would otherwise refuse it.
  if (eh_aug) {
    r.skip(e.ptr_size);
    e.skip_relocs(e.off_of(r.p));
  }
  cie_cur.code_align = static_cast<uint32_t>(r.uleb());
  cie_cur.data_align = static_cast<int32_t>(r.sleb());
  cie_cur.ra_column = static_cast<uint32_t>(r.uleb());
  if (!r.ok || !e.no_reloc_before(e.off_of(r.p))) return false;
  // Set before the augmentation is read, so a letter that is absent can be told from one giving
  // absptr, which is 0.
  cie_cur.lsda_encoding = DW_EH_PE_omit;
  cie_cur.fde_encoding = DW_EH_PE_omit;
  cie_cur.per_encoding = DW_EH_PE_omit;
  if (!eh_aug && !read_augmentation(e, r, cie_cur)) return false;
  if (e.info->shared) {
    if ((cie_cur.fde_encoding & 0xf0) == DW_EH_PE_absptr && cie_cur.fde_encoding != DW_EH_PE_omit)
      cie_cur.make_relative = 1;
    if ((cie_cur.lsda_encoding & 0xf0) == DW_EH_PE_absptr &&
        cie_cur.lsda_encoding != DW_EH_PE_omit)
      cie_cur.make_lsda_relative = 1;
  }
  // Has to follow the shared-object test: without an 'R' there is no encoding byte to rewrite, so
  // make_relative stays clear although the FDE pointers are absolute. In a shared object parse_fde
  // then gives up the search table.
  if (cie_cur.fde_encoding == DW_EH_PE_omit) cie_cur.fde_encoding = DW_EH_PE_absptr;

  // Both counts start behind the length word. With length 20 and "zR", the id takes 4 bytes,
  // version 1, string 3, three one-byte alignment and register values 3, augmentation size 1 and
  // encoding 1: 13 parsed, 7 left for instructions.
  kelv_size_type parsed = e.off_of(r.p) - (pos + 4);
  kelv_size_type insns = length - parsed;
  if (insns <= sizeof cie_cur.initial_instructions) {
    cie_cur.initial_insn_length = static_cast<unsigned char>(insns);
    std::memcpy(cie_cur.initial_instructions, r.p, insns);
  } else {
    cie_cur.insns_unrecorded = 1;
  }
  if (!e.no_reloc_before(pos + 4 + length)) return false;
  e.have_last_cie = true;
  e.last_cie_parsed = cie_cur;
  // The entry does not exist yet; parse_records appends it at this index right after the return.
  e.last_cie_index = e.entries.size();
  return true;
}

// A frame description at pos (its id is the distance back to its CIE):
// removed with the code it describes, else counted for the search table;
// the place of its LSDA pointer is noted.
bool parse_fde(eh_frame_parse &e, kelv_size_type pos, uint32_t length, uint32_t id,
               eh_cie_fde &this_inf, kelv_boolean (*reloc_symbol_deleted_p)(kelv_vma, void *)) {
  const cie &owner = e.last_cie_parsed;
  // The id counts back from its own field: with the CIE at 0 and the FDE at 24 it must be 24 + 4 -
  // 0 = 28. An FDE that points to a CIE other than the latest makes the whole section unedited.
  if (!e.have_last_cie || id != pos + 4 - e.entries[e.last_cie_index].offset) return false;
  kelv_size_type loc = pos + 8;
  // The start address must carry a relocation, because that is what tells whether the described
  // code was removed.
  if (!e.no_reloc_before(loc) || !e.reloc_at(loc)) return false;
  if (reloc_symbol_deleted_p(loc, e.cookie)) {
    this_inf.removed = 1;
    e.new_size -= this_inf.size;
  } else {
    // Start addresses that stay absolute or aligned in a shared object are not usable for the
    // search table, so one such kept FDE turns it off for the whole link.
    if (e.info->shared &&
        ((((owner.fde_encoding & 0xf0) == DW_EH_PE_absptr) && !owner.make_relative) ||
         (owner.fde_encoding & 0xf0) == DW_EH_PE_aligned))
      e.hdr_info->table = false;
    ++e.cie_usage_count;
    // Counted over the whole link; it later sizes both the header section and the array of table
    // entries.
    ++e.hdr_info->fde_count;
  }
  if (owner.lsda_encoding != DW_EH_PE_omit) {
    unsigned int w = get_DW_EH_PE_width(owner.fde_encoding, e.ptr_size);
    // The start address and the range come first, each w bytes. With w = 4 and a one-byte
    // augmentation length the LSDA pointer is at 8 + 1 = 9 from pc-begin, or 17 from the record's
    // start.
    unsigned int lsda_off = 2 * w;
    if (owner.augmentation[0] == 'z') {
      Reader r{e.ehbuf + pos + 8 + 2 * w, e.ehbuf + pos + 4 + length};
      const kelv_byte *start = r.p;
      r.uleb();
      if (!r.ok) return false;
      lsda_off += static_cast<unsigned int>(r.p - start);
    }
    // The LSDA pointer must lie inside the record.
    if (8 + lsda_off + get_DW_EH_PE_width(owner.lsda_encoding, e.ptr_size) >
            4 + static_cast<kelv_size_type>(length) ||
        lsda_off > 0xff)
      return false;
    this_inf.lsda_offset = static_cast<unsigned char>(lsda_off);
  }
  // Passes the relocations of the range and the LSDA, so the next record starts with a clean
  // cursor.
  e.skip_relocs(pos + 4 + length);
  return true;
}

// Walks the section's records; false when one is malformed.
bool parse_records(eh_frame_parse &e, kelv_boolean (*reloc_symbol_deleted_p)(kelv_vma, void *)) {
  e.entries.reserve(100);
  kelv_size_type pos = 0;
  for (;;) {
    eh_cie_fde this_inf{};
    uint32_t length = 0, id = 0;
    bool at_end = false;
    if (!read_record_header(e, pos, this_inf, length, id, at_end)) return false;
    if (id == 0 || at_end) {
      // Comes before parse_cie, which overwrites last_cie_parsed and the usage count that the
      // decision needs.
      decide_last_cie(e);
      if (at_end) return true;
      if (!parse_cie(e, pos, length, id, this_inf)) return false;
    } else if (!parse_fde(e, pos, length, id, this_inf, reloc_symbol_deleted_p)) {
      return false;
    }
    // Each record carries the encodings of its CIE, so the writer can patch an FDE without looking
    // the CIE up again.
    this_inf.fde_encoding = e.last_cie_parsed.fde_encoding;
    this_inf.lsda_encoding = e.last_cie_parsed.lsda_encoding;
    e.entries.push_back(this_inf);
    pos += 4 + static_cast<kelv_size_type>(length);
  }
}

// The kept records' offsets in the edited section. FDEs ahead of the
// section's first kept CIE use the CIE kept last before it and take its
// relative flags (given), whatever this section keeps.
void assign_new_offsets(eh_frame_parse &e, eh_frame_sec_info *sec_info, bool make_relative,
                        bool make_lsda_relative) {
  kelv_size_type offset = 0;
  eh_cie_fde *kept_cie = nullptr;
  const std::size_t n = sec_info->count;
  for (eh_cie_fde *ent = sec_info->entry; ent < sec_info->entry + n; ++ent) {
    if (!ent->removed) {
      // Kept records close up: with a CIE at 0 of size 24, a removed FDE at 24 of size 32 and a
      // kept FDE at 56, the last one moves to 24.
      ent->new_offset = offset;
      offset += ent->size;
      if (ent->cie) {
        make_relative = ent->make_relative;
        make_lsda_relative = ent->make_lsda_relative;
        kept_cie = ent;
      } else {
        // A duplicate CIE that was removed does not change the flags, since its FDEs now belong to
        // the CIE kept before it.
        ent->make_relative = make_relative;
        ent->make_lsda_relative = make_lsda_relative;
        ent->per_encoding_relative = 0;
      }
    } else if (ent->cie && ent->sec == e.sec && kept_cie != nullptr) {
      KELV_ASSERT(kept_cie->offset == ent->new_offset, "elf-eh-frame.c", 655);
      // The replacing CIE is in this section, so decide_last_cie could note just its input offset.
      // For a CIE in an earlier section the offset was already converted when that section was
      // finished.
      ent->new_offset = kept_cie->new_offset;
    }
  }
  if (e.hdr_info->last_cie_sec == e.sec && kept_cie != nullptr) {
    KELV_ASSERT(kept_cie->offset == e.hdr_info->last_cie_offset, "elf-eh-frame.c", 663);
    // Later sections that drop a duplicate copy this value, so it must be the edited offset by the
    // time they are parsed.
    e.hdr_info->last_cie_offset = static_cast<uint32_t>(kept_cie->new_offset);
  }
}

}  // namespace

kelv_boolean _kelv_elf_discard_section_eh_frame(kelv *abfd, kelv_link_info *info, asection *sec,
                                                kelv_boolean (*reloc_symbol_deleted_p)(kelv_vma,
                                                                                       void *),
                                                elf_reloc_cookie *cookie) {
  if (sec->_raw_size == 0 ||
      (sec->output_section != nullptr && kelv_is_abs_section(sec->output_section)))
    return false;
  eh_frame_hdr_info *hdr_info = &elf_hash_table(info)->eh_info;
  kelv_size_type raw = sec->_raw_size;
  kelv_heap_ptr<kelv_byte> buf(static_cast<kelv_byte *>(kelv_malloc(raw)));

  auto bail_out = [&]() -> kelv_boolean {
    hdr_info->table = false;
    // A parsed CIE has a length of at least 4, so length 0 makes cie_compare reject the remembered
    // CIE and no later section merges into one from a section that stays unedited.
    hdr_info->last_cie.hdr.length = 0;
    return false;
  };
  if (buf == nullptr || !kelv_get_section_contents(abfd, sec, buf.get(), 0, raw)) return bail_out();
  const kelv_byte *ehbuf = buf.get();
  // A section that opens with the terminator and has no relocations has nothing to edit; it gets
  // no record list and is written as it is, without giving up the table.
  if (raw >= 4 && abfd->xvec->kelv_getx32(ehbuf) == 0 && cookie->rel == cookie->relend)
    return false;
  // Lengths, ids and the remembered CIE offset are 32 bits wide.
  if (raw > 0xffffffffu) return bail_out();

  const unsigned int ptr_size = elf_elfheader(abfd)->e_ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
  eh_frame_parse e{abfd, info, sec, cookie, hdr_info, ehbuf, raw, ptr_size};
  e.new_size = raw;
  // Taken before the parse keeps any CIE of this section.
  const bool start_make_relative = hdr_info->last_cie.make_relative;
  const bool start_make_lsda_relative = hdr_info->last_cie.make_lsda_relative;
  if (!parse_records(e, reloc_symbol_deleted_p)) return bail_out();

  // The record list lives with the section until the link ends.
  std::size_t n = e.entries.size();
  auto *sec_info = static_cast<eh_frame_sec_info *>(kelv_zalloc(
      abfd, sizeof(eh_frame_sec_info) + (n ? n - 1 : 0) * sizeof(eh_cie_fde)));
  if (sec_info == nullptr) return bail_out();
  sec_info->count = static_cast<unsigned int>(n);
  sec_info->alloced = static_cast<unsigned int>(n ? n : 1);
  std::copy(e.entries.begin(), e.entries.end(), sec_info->entry);
  elf_section_data(sec)->sec_info = sec_info;
  // This mark makes the offset mapping and the writer use the list. It is set after a complete
  // parse, so a section that failed is treated as plain data.
  sec->sec_info_type = ELF_INFO_TYPE_EH_FRAME;

  assign_new_offsets(e, sec_info, start_make_relative, start_make_lsda_relative);
  kelv_size_type new_size = e.new_size;
  // A section that lost its whole contents still gets 16 bytes, which the writer fills with a
  // minimal CIE.
  if (new_size == 0) new_size = 16;
  sec->_cooked_size = new_size;
  if (new_size == 0) sec->flags |= KELV_SEC_EXCLUDE;
  return new_size != raw;
}

kelv_boolean _kelv_elf_discard_section_eh_frame_hdr(kelv *abfd, kelv_link_info *info) {
  eh_frame_hdr_info *hdr_info = &elf_hash_table(info)->eh_info;
  asection *sec = hdr_info->hdr_sec;
  if (sec == nullptr) return false;
  sec->_cooked_size = 8;
  // Needs the final count, so it has to run after the input sections were edited. For 3 FDEs the
  // size is 8 + 4 + 3 * 8 = 36.
  if (hdr_info->table) sec->_cooked_size += 4 + static_cast<kelv_size_type>(hdr_info->fde_count) * 8;
  elf_tdata(abfd)->program_header_size = 0;
  elf_tdata(abfd)->eh_frame_hdr = sec;
  return true;
}

kelv_vma _kelv_elf_eh_frame_section_offset(kelv *, asection *sec, kelv_vma offset) {
  if (sec->sec_info_type != ELF_INFO_TYPE_EH_FRAME) return offset;
  eh_frame_sec_info *sec_info = sec_info_of(sec);
  // Positions from the old end onward move with the end: with 100 bytes cut to 60, offset 100
  // becomes 60.
  if (offset >= sec->_raw_size) return offset + sec->_cooked_size - sec->_raw_size;
  // The lookup on an empty table finds nothing.
  if (sec_info == nullptr || sec_info->count == 0) {
    kelv_assert("elf-eh-frame.c", 804);
    return offset;
  }
  // Records follow each other without gaps, so an offset inside the section falls into one of them
  // and half the range can be dropped at each step.
  unsigned int lo = 0, hi = sec_info->count, mid = 0;
  bool found = false;
  while (lo < hi) {
    mid = (lo + hi) / 2;
    const eh_cie_fde &e = sec_info->entry[mid];
    if (offset < e.offset) hi = mid;
    else if (offset >= e.offset + e.size) lo = mid + 1;
    else {
      found = true;
      break;
    }
  }
  if (!found) {
    kelv_assert("elf-eh-frame.c", 804);
    if (mid >= sec_info->count) mid = sec_info->count - 1;
  }
  const eh_cie_fde &e = sec_info->entry[mid];
  // Minus one tells the caller that the place no longer exists, so a relocation there has no
  // target field.
  if (e.removed) return static_cast<kelv_vma>(-1);
  // Minus two marks a field that the writer turns from absolute to pc-relative; the caller must
  // not treat it as an ordinary moved address.
  if (!e.cie && e.make_relative && offset == e.offset + 8) return static_cast<kelv_vma>(-2);
  if (!e.cie && e.make_lsda_relative && offset == e.offset + 8 + e.lsda_offset)
    return static_cast<kelv_vma>(-2);
  // A record moved from 56 to 24 maps offset 64 to 32.
  return offset + e.new_offset - e.offset;
}

namespace {

// A kept CIE's pointer encodings made pc-relative (and its personality
// pointer moved with the record) where a shared object needs them so.
void make_cie_relative(kelv *abfd, const eh_cie_fde *ent, kelv_byte *buf, kelv_byte *rec_end,
                       kelv_byte *contents, unsigned int ptr_size) {
  // Starts behind the length, id and version byte. The fields are then passed in the order
  // parse_cie read them, and the two must stay in step.
  Reader r{buf + 9, rec_end};
  const char *aug = reinterpret_cast<const char *>(r.p);
  while (r.need(1) && *r.p != 0) ++r.p;
  r.skip(1);
  r.uleb();
  r.sleb();
  r.uleb();
  if (*aug == 'z') {
    r.uleb();
    ++aug;
  }
  // Each wish is cleared once it is met, so the loop can stop before letters that need no change.
  bool want_r = ent->make_relative, want_l = ent->make_lsda_relative,
       want_p = ent->per_encoding_relative;
  for (; r.ok && (want_r || want_l || want_p) && *aug != '\0'; ++aug) {
    kelv_byte *q = const_cast<kelv_byte *>(r.p);
    switch (*aug) {
      case 'L':
        if (!r.need(1)) break;
        if (want_l) {
          KELV_ASSERT(*q == ent->lsda_encoding, "elf-eh-frame.c", 927);
          *q |= DW_EH_PE_pcrel;
          want_l = false;
        }
        r.skip(1);
        break;
      case 'R':
        if (!r.need(1)) break;
        if (want_r) {
          KELV_ASSERT(*q == ent->fde_encoding, "elf-eh-frame.c", 961);
          *q |= DW_EH_PE_pcrel;
          want_r = false;
        }
        r.skip(1);
        break;
      case 'P': {
        unsigned char per_encoding = r.byte();
        unsigned int per_width = get_DW_EH_PE_width(per_encoding, ptr_size);
        KELV_ASSERT(per_width != 0, "elf-eh-frame.c", 937);
        KELV_ASSERT(((per_encoding & 0x70) == DW_EH_PE_pcrel) == ent->per_encoding_relative,
                    "elf-eh-frame.c", 938);
        if (per_width == 0) {
          r.ok = false;
          break;
        }
        if ((per_encoding & 0xf0) == DW_EH_PE_aligned) {
          kelv_size_type o = static_cast<kelv_size_type>(r.p - contents);
          r.skip((o + per_width - 1) / per_width * per_width - o);
        }
        if (!r.need(per_width)) break;
        q = const_cast<kelv_byte *>(r.p);
        if (want_p) {
          kelv_vma val = read_value(abfd, q, per_width, (per_encoding & 0x08) != 0);
          // The record moves towards the start while the routine stays put, so the distance grows
          // by the move: from 56 to 24 adds 32. It is patched at the old position, before the
          // writer moves the record.
          val += ent->offset - ent->new_offset;
          write_value(abfd, q, val, per_width);
          want_p = false;
        }
        r.skip(per_width);
        break;
      }
      default:
        kelv_assert("elf-eh-frame.c", 968);
        r.ok = false;
        break;
    }
  }
}

}  // namespace

kelv_boolean _kelv_elf_write_section_eh_frame(kelv *abfd, kelv_link_info *info, asection *sec,
                                              kelv_byte *contents) {
  // Sections without a record list, including those whose parse failed, go out unchanged at their
  // input size.
  if (sec->sec_info_type != ELF_INFO_TYPE_EH_FRAME)
    return kelv_set_section_contents(abfd, sec->output_section, contents,
                                     static_cast<file_ptr>(sec->output_offset), sec->_raw_size);
  eh_frame_sec_info *sec_info = sec_info_of(sec);
  eh_frame_hdr_info *hdr_info = &elf_hash_table(info)->eh_info;
  // The class comes from the input file that owns the records, as it did in the parse; abfd is the
  // file being written.
  kelv *ibfd = sec->owner;
  const unsigned int ptr_size = elf_elfheader(ibfd)->e_ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
  // Made by the first edited section that is written and then shared by the rest. If the
  // allocation fails the array stays null and the header is written without a table.
  if (hdr_info->table && hdr_info->array == nullptr && hdr_info->fde_count != 0)
    hdr_info->array = static_cast<eh_frame_array_ent *>(
        kelv_malloc(static_cast<kelv_size_type>(hdr_info->fde_count) * sizeof(eh_frame_array_ent)));
  const kelv_vma sec_addr = sec->output_section->vma + sec->output_offset;

  kelv_byte *p = contents;
  // Where the current CIE is, relative to this section's start. It may lie in an earlier section:
  // with that CIE at 0x1000 and this section at 0x1040 it is -0x40, and unsigned wrapping still
  // gives the right distance below.
  kelv_vma cie_base = 0;
  for (eh_cie_fde *ent = sec_info->entry; ent < sec_info->entry + sec_info->count; ++ent) {
    kelv_byte *buf = contents + ent->offset;
    kelv_byte *rec_end = buf + ent->size;
    if (ent->removed) {
      if (ent->cie) {
        if (ent->sec == nullptr) cie_base = 0;
        else
          cie_base = ent->new_offset + ent->sec->output_section->vma + ent->sec->output_offset -
                     sec_addr;
      }
      continue;
    }
    if (ent->cie) {
      cie_base = ent->new_offset;
      if (ent->make_relative || ent->make_lsda_relative || ent->per_encoding_relative)
        make_cie_relative(abfd, ent, buf, rec_end, contents, ptr_size);
    } else if (ent->size > 4) {
      // The distance back to the CIE changes when records between them go. An FDE moved to 24 with
      // its CIE at 0 gets 28, and for a CIE at -0x40 an FDE at 0 gets 0x44.
      abfd->xvec->kelv_putx32(ent->new_offset + 4 - cie_base, buf + 4);
      unsigned int width = get_DW_EH_PE_width(ent->fde_encoding, ptr_size);
      if (width != 0 && 8 + static_cast<kelv_size_type>(width) <= ent->size) {
        kelv_byte *loc = buf + 8;
        kelv_vma value = read_value(abfd, loc, width, (ent->fde_encoding & 0x08) != 0);
        // Keeps the absolute start address for the search table, apart from value, which is what
        // goes back into the record.
        kelv_vma address = value;
        if (value != 0) {
          switch (ent->fde_encoding & 0xf0) {
            case DW_EH_PE_indirect:
            case DW_EH_PE_textrel:
              KELV_ASSERT(hdr_info->array == nullptr, "elf-eh-frame.c", 995);
              break;
            case DW_EH_PE_datarel: {
              asection *got = kelv_get_section_by_name(abfd, ".got");
              KELV_ASSERT(got != nullptr, "elf-eh-frame.c", 1001);
              if (got != nullptr) address += got->vma;
              break;
            }
            case DW_EH_PE_pcrel:
              // The relocation was applied for the old position. With sec_addr 0x1000, a move from
              // 56 to 24 and value 0x200, the address is 0x1000 + 0x38 + 8 + 0x200 = 0x1240; the
              // new value 0x220 reaches the same address from 0x1020.
              value += ent->offset - ent->new_offset;
              address += sec_addr + ent->offset + 8;
              break;
            default:
              break;
          }
          // Turns an absolute address into a distance from the field's new place: 0x1240 - 0x1020
          // = 0x220. It matches the pcrel bit that make_cie_relative sets in the CIE.
          if (ent->make_relative) value -= sec_addr + ent->new_offset + 8;
          write_value(abfd, loc, value, width);
        }
        // Outside the test for zero, so a record with a zero start address is entered too and
        // array_count can reach fde_count, which the header writer requires.
        if (hdr_info->array != nullptr && hdr_info->array_count < hdr_info->fde_count) {
          hdr_info->array[hdr_info->array_count].initial_loc = address;
          hdr_info->array[hdr_info->array_count++].fde = sec_addr + ent->new_offset;
        }
        if ((ent->lsda_encoding & 0xf0) == DW_EH_PE_pcrel || ent->make_lsda_relative) {
          unsigned int lwidth = get_DW_EH_PE_width(ent->lsda_encoding, ptr_size);
          kelv_byte *lsda = buf + 8 + ent->lsda_offset;
          if (lwidth != 0 && 8 + static_cast<kelv_size_type>(ent->lsda_offset) + lwidth <= ent->size) {
            kelv_vma v = read_value(abfd, lsda, lwidth, (ent->lsda_encoding & 0x08) != 0);
            // Zero means that the function has no LSDA; making it relative would turn it into a
            // pointer.
            if (v != 0) {
              if ((ent->lsda_encoding & 0xf0) == DW_EH_PE_pcrel) v += ent->offset - ent->new_offset;
              else if (ent->make_lsda_relative)
                v -= sec_addr + ent->new_offset + 8 + ent->lsda_offset;
              write_value(abfd, lsda, v, lwidth);
            }
          }
        }
      }
    } else {
      // A record of 4 bytes is the terminator, which the parser accepts just at the end.
      KELV_ASSERT(ent == sec_info->entry + sec_info->count - 1, "elf-eh-frame.c", 1051);
    }
    KELV_ASSERT(p == contents + ent->new_offset, "elf-eh-frame.c", 1053);
    // Old and new places may overlap, hence memmove. Records move towards the start in ascending
    // order, so those still to come are not overwritten.
    std::memmove(p, buf, ent->size);
    p += ent->size;
  }
  if (p == contents && sec->_cooked_size == 16) {
    // One minimal CIE where nothing was kept.
    static constexpr kelv_byte minimal[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(contents, minimal, sizeof minimal);
    // The length leaves out its own word, 16 - 4 = 12, and is stored separately because its bytes
    // depend on the output's byte order.
    abfd->xvec->kelv_putx32(12, contents);
    p = contents + 16;
  }
  KELV_ASSERT(static_cast<kelv_size_type>(p - contents) == sec->_cooked_size, "elf-eh-frame.c",
              1071);
  return kelv_set_section_contents(abfd, sec->output_section, contents,
                                   static_cast<file_ptr>(sec->output_offset), sec->_cooked_size);
}

kelv_boolean _kelv_elf_write_section_eh_frame_hdr(kelv *abfd, kelv_link_info *info) {
  eh_frame_hdr_info *hdr_info = &elf_hash_table(info)->eh_info;
  asection *sec = hdr_info->hdr_sec;
  if (sec == nullptr) return true;
  // The buffer covers the whole section as sized, table or not.
  kelv_size_type size = sec->_cooked_size != 0 ? sec->_cooked_size : 8;
  if (size < 8) size = 8;
  // Demands an entry from each counted FDE; a partial table would make an unwinder miss functions.
  // The size test keeps the entries inside the buffer.
  bool table = hdr_info->array != nullptr && hdr_info->array_count == hdr_info->fde_count &&
               size >= 12 + static_cast<kelv_size_type>(hdr_info->fde_count) * 8;
  kelv_heap_ptr<kelv_byte> contents(static_cast<kelv_byte *>(kelv_zmalloc(size)));
  if (contents == nullptr) return false;
  asection *eh_frame = kelv_get_section_by_name(abfd, ".eh_frame");
  if (eh_frame == nullptr) return false;
  kelv_byte *c = contents.get();
  kelv_vma hdr_addr = sec->output_section->vma + sec->output_offset;
  c[0] = 1;
  c[1] = DW_EH_PE_pcrel | DW_EH_PE_sdata4;
  // The pointer counts from its own field, 4 bytes into the header: with the header at 0x2000 and
  // .eh_frame at 0x2100 it is 0xfc.
  abfd->xvec->kelv_putx32(eh_frame->vma - hdr_addr - 4, c + 4);
  if (table) {
    c[2] = DW_EH_PE_udata4;
    c[3] = DW_EH_PE_datarel | DW_EH_PE_sdata4;
    abfd->xvec->kelv_putx32(hdr_info->fde_count, c + 8);
    // Unwinders search the table by halves, so it must ascend by start address, whatever order the
    // sections were written in.
    std::sort(hdr_info->array, hdr_info->array + hdr_info->fde_count,
              [](const eh_frame_array_ent &a, const eh_frame_array_ent &b) {
                return a.initial_loc < b.initial_loc;
              });
    for (uint32_t i = 0; i < hdr_info->fde_count; ++i) {
      // Both values of a pair count from the header's start, as datarel means here, and not from
      // their own place. Pair 2 starts at 12 + 16 = 28.
      abfd->xvec->kelv_putx32(hdr_info->array[i].initial_loc - hdr_addr, c + 12 + i * 8);
      abfd->xvec->kelv_putx32(hdr_info->array[i].fde - hdr_addr, c + 16 + i * 8);
    }
  } else {
    // Tells readers that count and table are absent. If room for them had been reserved, it goes
    // out as zeros.
    c[2] = DW_EH_PE_omit;
    c[3] = DW_EH_PE_omit;
  }
  std::free(hdr_info->array);
  hdr_info->array = nullptr;
  return kelv_set_section_contents(abfd, sec->output_section, c,
                                   static_cast<file_ptr>(sec->output_offset), size);
}
