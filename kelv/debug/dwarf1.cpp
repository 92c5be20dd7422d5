// Nearest line from DWARF 1 debugging information (".debug" entries and
// ".line" tables). Units are parsed lazily; a unit's line table and
// functions are read on its first question.
//
// Entries are read only inside their own length and the section; a sibling
// offset that does not move forward, or leaves the section, ends the walk,
// so a malformed chain cannot loop.
#include "core/libkelv.h"
#include "debug/dwarf-cursor.h"

#include <cstring>

namespace {

constexpr unsigned TAG_compile_unit = 0x0011, TAG_entry_point = 0x0003,
                   TAG_global_subroutine = 0x0006, TAG_subroutine = 0x0014,
                   TAG_inlined_subroutine = 0x001d;
// The low 4 bits of each attribute code are its form: 0x0012 ends in 2, a reference, and 0x0038
// ends in 8, a string. parse_die relies on this to size a value before it looks at the attribute.
constexpr unsigned AT_sibling = 0x0012, AT_low_pc = 0x0111, AT_high_pc = 0x0121,
                   AT_stmt_list = 0x0106, AT_name = 0x0038;
enum : unsigned {
  FORM_ADDR = 1, FORM_REF = 2, FORM_BLOCK2 = 3, FORM_BLOCK4 = 4, FORM_DATA2 = 5,
  FORM_DATA4 = 6, FORM_DATA8 = 7, FORM_STRING = 8
};

}  // namespace

// The reader's records, all in the descriptor's pool.
struct dwarf1_linenumber {
  unsigned long addr;
  unsigned long linenumber;
};

// Functions are linked newest first through prev. The range is half open, so high_pc is the first
// address after the function.
struct dwarf1_func {
  dwarf1_func *prev;
  const char *name;
  unsigned long low_pc;
  unsigned long high_pc;
};

// A unit is created from its entry alone; the line table and function list stay empty until a
// question falls into its address range.
struct dwarf1_unit {
  dwarf1_unit *prev;
  const char *name;
  unsigned long low_pc;
  unsigned long high_pc;
  bool has_stmt_list;
  unsigned long stmt_list_offset;
  // Null when the unit has no children, in which case the function walk ends at once.
  const kelv_byte *first_child;
  unsigned long line_count;
  dwarf1_linenumber *linenumber_table;
  dwarf1_func *func_list;
  bool lines_read;
  bool functions_read;
};

// The per-file record of the reader, hung off the descriptor.
struct dwarf1_debug {
  kelv *akelv;
  dwarf1_unit *lastUnit;
  kelv_byte *debug_section;
  kelv_byte *debug_section_end;
  kelv_byte *line_section;
  kelv_byte *line_section_end;
  // Where the walk over units resumes on the next question. It becomes null when the chain of
  // entries ends.
  const kelv_byte *currentDie;
  bool searched;  // ".debug" was looked for
};

namespace {

// Scratch result of parse_die. Attributes that are absent stay 0 or null, and name points into the
// section buffer rather than to a copy.
struct die_info {
  unsigned long length;
  unsigned long sibling;
  unsigned long low_pc;
  unsigned long high_pc;
  unsigned long stmt_list_offset;
  const char *name;
  bool has_stmt_list;
  unsigned short tag;
};

// Parses the entry at p; false when it is malformed (length 0, or its end
// at or past the section end).
bool parse_die(kelv *abfd, die_info *die, const kelv_byte *p, const kelv_byte *section_end) {
  std::memset(die, 0, sizeof *die);
  // The length field itself takes 4 bytes and must be present before it can be read.
  if (section_end - p < 4) return false;
  die->length = static_cast<unsigned long>(abfd->xvec->kelv_getx32(p));
  if (die->length == 0 || die->length >= static_cast<unsigned long>(section_end - p))
    return false;
  const kelv_byte *end = p + die->length;
  const kelv_byte *q = p + 4;
  // An entry shorter than 6 bytes has no room for a tag after its length. It is accepted with tag
  // 0, so that callers step over it like any entry they don't look for.
  if (die->length < 6) return true;
  die->tag = static_cast<unsigned short>(abfd->xvec->kelv_getx16(q));
  q += 2;
  auto left = [&]() { return static_cast<unsigned long>(end - q); };
  while (left() >= 2) {
    unsigned attr = static_cast<unsigned>(abfd->xvec->kelv_getx16(q));
    q += 2;
    unsigned long size = 0;
    // The size comes from the form alone, so attributes this reader doesn't use can still be
    // stepped over.
    switch (attr & 0xf) {
      case FORM_ADDR:
      case FORM_REF:
      case FORM_DATA4: size = 4; break;
      case FORM_DATA2: size = 2; break;
      case FORM_DATA8: size = 8; break;
      case FORM_BLOCK2:
        // The size covers the count field as well as the data: a count of 5 gives 2 + 5 = 7 bytes
        // to skip.
        size = left() >= 2 ? 2 + static_cast<unsigned long>(abfd->xvec->kelv_getx16(q)) : 2;
        break;
      case FORM_BLOCK4:
        size = left() >= 4 ? 4 + static_cast<unsigned long>(abfd->xvec->kelv_getx32(q)) : 4;
        break;
      case FORM_STRING: {
        const void *nul = std::memchr(q, 0, left());
        if (nul == nullptr) return true;  // attributes end at the entry's end
        if (attr == AT_name) die->name = reinterpret_cast<const char *>(q);
        q = static_cast<const kelv_byte *>(nul) + 1;
        // The string branch has already moved q past the NUL, so it bypasses the common step by
        // size.
        continue;
      }
      default: continue;
    }
    // This check also covers the reads below: the four attributes handled there carry 4-byte
    // forms, so 4 bytes are known to be left in the entry.
    if (size > left()) break;
    switch (attr) {
      case AT_sibling: die->sibling = static_cast<unsigned long>(abfd->xvec->kelv_getx32(q)); break;
      case AT_stmt_list:
        die->stmt_list_offset = static_cast<unsigned long>(abfd->xvec->kelv_getx32(q));
        die->has_stmt_list = true;
        break;
      case AT_low_pc: die->low_pc = static_cast<unsigned long>(abfd->xvec->kelv_getx32(q)); break;
      case AT_high_pc: die->high_pc = static_cast<unsigned long>(abfd->xvec->kelv_getx32(q)); break;
      default: break;
    }
    q += size;
  }
  return true;
}

// The next entry of a chain: the sibling when there is one and it lies
// ahead inside the section, else (without a sibling) the entry after p.
const kelv_byte *next_die(const dwarf1_debug *stash, const kelv_byte *p, const die_info &die,
                          bool follow_only_siblings) {
  // A sibling value is an offset from the start of the section, not from the entry. With p at
  // offset 0x40, a sibling of 0x90 is followed, while 0x40 or 0x30 ends the walk.
  if (die.sibling != 0) {
    const kelv_byte *s = stash->debug_section + die.sibling;
    if (die.sibling >= static_cast<unsigned long>(stash->debug_section_end - stash->debug_section) ||
        s <= p)
      return nullptr;
    return s;
  }
  // The function walk passes true and stops at an entry without a sibling; the unit walk passes
  // false and goes on with the adjacent entry.
  return follow_only_siblings ? nullptr : p + die.length;
}

// Returns false when the section can't be had or memory runs out. A table that is out of range or
// cut short returns true with no rows, so the unit's functions can still be searched.
bool parse_line_table(dwarf1_debug *stash, dwarf1_unit *unit) {
  kelv *abfd = stash->akelv;
  // The ".line" contents are loaded once and shared by the units, each of which starts at its own
  // stmt_list_offset.
  if (stash->line_section == nullptr) {
    asection *msec = kelv_get_section_by_name(abfd, ".line");
    if (msec == nullptr) return false;
    if (msec->reloc_done) _kelv_abort("parse_line_table");
    kelv_size_type size = msec->_raw_size;
    if (!kelv_debug_section_fits(abfd, msec)) return false;
    auto *buf = static_cast<kelv_byte *>(kelv_alloc(abfd, size + 1));
    if (buf == nullptr || !kelv_get_section_contents(abfd, msec, buf, 0, size)) return false;
    stash->line_section = buf;
    stash->line_section_end = buf + size;
  }
  unsigned long avail = static_cast<unsigned long>(stash->line_section_end - stash->line_section);
  if (unit->stmt_list_offset >= avail) return true;  // no table
  dwarf_cursor c{abfd, stash->line_section + unit->stmt_list_offset, stash->line_section_end};
  unsigned long length = c.u32();
  unsigned long base = c.u32();
  if (c.bad) return true;
  // Entries of 10 bytes: line, position in the line, address offset.
  unsigned long count = length < 8 ? 0 : (length - 8) / 10;
  unsigned long left = static_cast<unsigned long>(c.end - c.p);
  // The stated length is capped by the bytes present. A length of 48 promises (48 - 8) / 10 = 4
  // rows, but with 25 bytes left only 2 are read.
  if (count > left / 10) count = left / 10;
  if (count == 0) return true;
  auto *table =
      static_cast<dwarf1_linenumber *>(kelv_alloc(abfd, count * sizeof(dwarf1_linenumber)));
  if (table == nullptr) return false;
  for (unsigned long i = 0; i < count; ++i) {
    table[i].linenumber = c.u32();
    // The position within the line isn't kept, but its 2 bytes must be consumed to reach the
    // address offset.
    c.u16();
    // The mask makes the sum wrap at 32 bits even where unsigned long is wider, matching how the
    // queried address is reduced.
    table[i].addr = (base + c.u32()) & 0xffffffff;
  }
  unit->linenumber_table = table;
  unit->line_count = count;
  return true;
}

// Follows siblings only, so it visits the unit's direct children and doesn't descend into nested
// entries.
bool parse_functions_in_unit(dwarf1_debug *stash, dwarf1_unit *unit) {
  const kelv_byte *p = unit->first_child;
  while (p != nullptr && p < stash->debug_section_end) {
    die_info die;
    if (!parse_die(stash->akelv, &die, p, stash->debug_section_end)) return false;
    if (die.tag == TAG_global_subroutine || die.tag == TAG_subroutine ||
        die.tag == TAG_inlined_subroutine || die.tag == TAG_entry_point) {
      auto *f = static_cast<dwarf1_func *>(kelv_zalloc(stash->akelv, sizeof(dwarf1_func)));
      if (f == nullptr) return false;
      f->name = die.name;
      f->low_pc = die.low_pc;
      f->high_pc = die.high_pc;
      f->prev = unit->func_list;
      unit->func_list = f;
    }
    p = next_die(stash, p, die, true);
  }
  return true;
}

bool dwarf1_unit_find_nearest_line(dwarf1_debug *stash, dwarf1_unit *unit, unsigned long addr,
                                   const char **filename_ptr, const char **functionname_ptr,
                                   unsigned int *linenumber_ptr) {
  // Without a statement list the unit gives no answer at all, not even a function name.
  if (!(unit->low_pc <= addr && addr < unit->high_pc) || !unit->has_stmt_list) return false;
  if (!unit->lines_read) {
    if (!parse_line_table(stash, unit)) return false;
    unit->lines_read = true;
  }
  if (!unit->functions_read) {
    if (!parse_functions_in_unit(stash, unit)) return false;
    unit->functions_read = true;
  }
  bool line_p = false, func_p = false;
  // A row covers the addresses up to the next row, so the last row serves only as an end. Writing
  // i + 1 < line_count also keeps a count of 0 from wrapping.
  for (unsigned long i = 0; i + 1 < unit->line_count; ++i)
    if (unit->linenumber_table[i].addr <= addr && addr < unit->linenumber_table[i + 1].addr) {
      *filename_ptr = unit->name;
      *linenumber_ptr = static_cast<unsigned>(unit->linenumber_table[i].linenumber);
      line_p = true;
      break;
    }
  for (const dwarf1_func *f = unit->func_list; f != nullptr; f = f->prev)
    if (f->low_pc <= addr && addr < f->high_pc) {
      *functionname_ptr = f->name;
      func_p = true;
      break;
    }
  return line_p || func_p;
}

}  // namespace

bool _kelv_dwarf1_find_nearest_line(kelv *abfd, asection *section, asymbol **,
                                    kelv_vma offset, const char **filename_ptr,
                                    const char **functionname_ptr,
                                    unsigned int *linenumber_ptr) {
  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *linenumber_ptr = 0;
  // Section addresses can be wider than the 32-bit addresses of this format, so the sum is reduced
  // to its low 32 bits before comparing.
  unsigned long addr = static_cast<unsigned long>((offset + section->vma) & 0xffffffff);

  dwarf1_debug *stash = abfd->dwarf1_find_line_info;
  if (stash == nullptr) {
    stash = static_cast<dwarf1_debug *>(kelv_zalloc(abfd, sizeof(dwarf1_debug)));
    if (stash == nullptr) return false;
    // Attached before the section is looked for, so when ".debug" is missing or unreadable, later
    // calls find the record and return at the null check below without trying again.
    abfd->dwarf1_find_line_info = stash;
    asection *msec = kelv_get_section_by_name(abfd, ".debug");
    if (msec == nullptr) return false;
    if (msec->reloc_done) _kelv_abort("_kelv_dwarf1_find_nearest_line");
    kelv_size_type size = msec->_raw_size;
    if (!kelv_debug_section_fits(abfd, msec)) return false;
    auto *buf = static_cast<kelv_byte *>(kelv_alloc(abfd, size + 1));
    if (buf == nullptr || !kelv_get_section_contents(abfd, msec, buf, 0, size)) return false;
    stash->debug_section = buf;
    stash->debug_section_end = buf + size;
    stash->currentDie = buf;
    stash->akelv = abfd;
  }
  if (stash->debug_section == nullptr) return false;

  // Units parsed by earlier questions come first. The first one whose range holds the address
  // gives the final answer, even if that is false.
  for (dwarf1_unit *u = stash->lastUnit; u != nullptr; u = u->prev)
    if (u->low_pc <= addr && addr < u->high_pc)
      return dwarf1_unit_find_nearest_line(stash, u, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr);

  while (stash->currentDie != nullptr && stash->currentDie < stash->debug_section_end) {
    const kelv_byte *p = stash->currentDie;
    die_info die;
    if (!parse_die(abfd, &die, p, stash->debug_section_end)) return false;
    // Moved on before the entry is used, so each later question continues behind this entry and
    // doesn't create the same unit twice.
    stash->currentDie = next_die(stash, p, die, false);
    if (die.tag != TAG_compile_unit) continue;
    auto *u = static_cast<dwarf1_unit *>(kelv_zalloc(abfd, sizeof(dwarf1_unit)));
    if (u == nullptr) return false;
    u->name = die.name;
    u->low_pc = die.low_pc;
    u->high_pc = die.high_pc;
    u->has_stmt_list = die.has_stmt_list;
    u->stmt_list_offset = die.stmt_list_offset;
    const kelv_byte *after = p + die.length;
    // Children exist only if something lies between this entry and its sibling. A unit at offset 0
    // with length 0x30 and sibling 0x200 has its first child at 0x30; with sibling 0x30 it has
    // none.
    if (die.sibling != 0 && after < stash->debug_section_end &&
        after != stash->debug_section + die.sibling)
      u->first_child = after;
    u->prev = stash->lastUnit;
    stash->lastUnit = u;
    // Parsing stops as soon as a unit holds the address; the units after it wait for a later
    // question.
    if (u->low_pc <= addr && addr < u->high_pc)
      return dwarf1_unit_find_nearest_line(stash, u, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr);
  }
  return false;
}
