// Nearest line and function from DWARF 2 debugging information. Units are
// parsed lazily as far as needed; a unit's line program and function list
// are decoded on its first question and kept with the descriptor.
//
// Every read is bounded: by the unit's end for entries, by the line
// program's end for line opcodes, and by the section sizes for offsets into
// ".debug_abbrev", ".debug_line" and ".debug_str". A read that would pass
// its bound marks the unit in error, so malformed input gives no line.
#include "kelv-syms.h"
#include "core/libkelv.h"
#include "debug/dwarf-cursor.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned DW_TAG_subprogram = 0x2e;
constexpr unsigned DW_AT_name = 0x03, DW_AT_stmt_list = 0x10, DW_AT_low_pc = 0x11,
                   DW_AT_high_pc = 0x12, DW_AT_comp_dir = 0x1b,
                   DW_AT_MIPS_linkage_name = 0x2007;
enum : unsigned {
  DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10, DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16
};
enum : unsigned {
  DW_LNS_extended_op = 0, DW_LNS_copy = 1, DW_LNS_advance_pc = 2, DW_LNS_advance_line = 3,
  DW_LNS_set_file = 4, DW_LNS_set_column = 5, DW_LNS_negate_stmt = 6,
  DW_LNS_set_basic_block = 7, DW_LNS_const_add_pc = 8, DW_LNS_fixed_advance_pc = 9
};
enum : unsigned { DW_LNE_end_sequence = 1, DW_LNE_set_address = 2, DW_LNE_define_file = 3 };
// Number of buckets in a unit's abbreviation table. Abbreviation 125 goes to bucket 125 % 121 = 4,
// where it shares a chain with abbreviation 4.
constexpr unsigned ABBREV_HASH_SIZE = 121;

// The data points into the section buffer and isn't copied, so a block lives as long as that
// buffer.
struct dwarf_block {
  unsigned int size;
  const kelv_byte *data;
};

// The form tells which union member is valid. It is the form finally read, with indirection
// already resolved, so callers must test it before using str.
struct attribute {
  unsigned int name;
  unsigned int form;
  union {
    const char *str;
    dwarf_block *blk;
    uint32_t unsnd;
    int32_t snd;
    kelv_vma addr;
  } u;
};

struct attr_abbrev {
  unsigned int name;
  unsigned int form;
};

// One abbreviation: the tag and the ordered attribute list that entries with this number follow.
// The next pointer chains abbreviations of the same bucket.
struct abbrev_info {
  unsigned int number;
  unsigned int tag;
  bool has_children;
  unsigned int num_attrs;
  attr_abbrev *attrs;
  abbrev_info *next;
};

// A half-open range: low belongs to it and high doesn't. A range of 0 to 0 therefore contains no
// address.
struct arange {
  arange *next;
  kelv_vma low;
  kelv_vma high;
};

// One row of the decoded line table. Following prev_line leads to rows at the same or a lower
// address, an order add_line_info keeps and the lookup depends on.
struct line_info {
  line_info *prev_line;
  kelv_vma address;
  const char *filename;
  unsigned int line;
  unsigned int column;
  // Marks the address just past a sequence of code; the row doesn't describe code that starts
  // there.
  bool end_sequence;
};

struct fileinfo {
  const char *name;
  // 0 stands for the compilation directory; other values count from 1 into the table's directory
  // list.
  unsigned int dir;
  unsigned int time;
  unsigned int size;
};

struct line_info_table {
  kelv *akelv;
  unsigned int num_files;
  unsigned int num_dirs;
  const char *comp_dir;
  const char **dirs;
  fileinfo *files;
  // The row with the highest address, where lookups start.
  line_info *last_line;
  // The row above the last out-of-order insertion, tried first for the next one.
  line_info *lcl_head;
};

// The list runs from the last function read to the first. A function without both addresses keeps
// 0 for the missing ones.
struct funcinfo {
  funcinfo *prev_func;
  const char *name;
  kelv_vma low;
  kelv_vma high;
};

struct dwarf2_debug;

// State of one compilation unit. Its entry is read when the unit is reached, while the line table
// and functions wait for the first call of comp_unit_find_nearest_line.
struct comp_unit {
  comp_unit *next_unit;
  kelv *akelv;
  // The first range is embedded here and further ones hang off it. It starts from the unit's own
  // low and high addresses, and decoding the line program can extend it.
  arange arange_;
  const char *name;
  abbrev_info **abbrevs;
  // Once set, the unit answers no more questions; it stays in the list and is passed over.
  bool error;
  const char *comp_dir;
  bool stmtlist;
  kelv_vma line_offset;
  const kelv_byte *first_child_die_ptr;
  const kelv_byte *end_ptr;
  line_info_table *line_table;
  funcinfo *function_table;
  dwarf2_debug *stash;
  unsigned char addr_size;
  unsigned char offset_size;
  // Set when decoding starts, not when it succeeds, so a unit is decoded at most once.
  bool decoded;
};

// One debug-information section inside the joined buffer.
struct info_part {
  asection *sec;
  kelv_size_type start;
  kelv_size_type size;
};

// Reader state shared by the units of a descriptor. The debug-information sections are joined up
// front, while the abbreviation, line and string sections are loaded when first needed.
struct dwarf2_debug {
  comp_unit *all_comp_units;
  // Start of the next unit not yet parsed; everything before it has been handled or skipped.
  const kelv_byte *info_ptr;
  const kelv_byte *info_ptr_end;
  asection *sec;
  const kelv_byte *sec_info_ptr;
  // The symbols passed with the first question, kept for relocating sections that are loaded
  // later.
  asymbol **syms;
  kelv_byte *dwarf_abbrev_buffer;
  kelv_size_type dwarf_abbrev_size;
  kelv_byte *dwarf_line_buffer;
  kelv_size_type dwarf_line_size;
  kelv_byte *dwarf_str_buffer;
  kelv_size_type dwarf_str_size;
  // The joined buffer's parts and the part info_ptr is in.
  info_part *parts;
  unsigned int num_parts;
  unsigned int cur_part;
  // Stays null if no debug information could be set up, which lets later questions fail at once.
  const kelv_byte *info_start;
};

// Reports a problem and records it as a bad value. It doesn't stop anything itself, so the caller
// still has to return or mark its cursor or unit.
void dwarf_error(const char *fmt, unsigned long a = 0, unsigned long b = 0) {
  _kelv_error_handler(kelv_msg(fmt), a, b);
  kelv_set_error(kelv_error_bad_value);
}

// True when a debug section's relocations must be applied to read it: only
// in relocatable files. A linked file (ld.lld --emit-relocs) keeps its
// relocations, but its contents already hold their results.
bool needs_relocating(const kelv *abfd, const asection *sec) {
  return (sec->flags & KELV_SEC_RELOC) != 0 && (abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) == 0;
}

// Contents of a debug section, relocated when it needs it, into a pool
// buffer of its size plus one NUL byte.
kelv_byte *read_debug_section(kelv *abfd, asection *sec, asymbol **syms, bool relocate) {
  kelv_size_type size = sec->_raw_size;
  if (!kelv_debug_section_fits(abfd, sec)) {
    kelv_set_error(kelv_error_file_truncated);
    return nullptr;
  }
  auto *buf = static_cast<kelv_byte *>(kelv_alloc(abfd, size + 1));
  if (buf == nullptr) return nullptr;
  // The added NUL lets a string that runs to the very end of the section be used in place as a C
  // string.
  buf[size] = 0;
  bool ok;
  if (relocate && needs_relocating(abfd, sec))
    ok = kelv_simple_get_relocated_section_contents(abfd, sec, buf, syms) != nullptr;
  else
    ok = kelv_get_section_contents(abfd, sec, buf, 0, size);
  return ok ? buf : nullptr;
}

// Besides ".debug_info" itself, any name that begins with the 17 characters of the linkonce prefix
// counts, whatever follows it.
bool is_debug_info(const asection *s) {
  return std::strcmp(s->name, ".debug_info") == 0 ||
         std::strncmp(s->name, ".gnu.linkonce.wi.", 17) == 0;
}

// ---------------------------------------------------------------------------
// Abbreviations

abbrev_info *lookup_abbrev(unsigned number, abbrev_info **abbrevs) {
  for (abbrev_info *a = abbrevs[number % ABBREV_HASH_SIZE]; a != nullptr; a = a->next)
    if (a->number == number) return a;
  return nullptr;
}

// Returns a fresh bucket table for the abbreviations at the given offset. The section is loaded
// once, but each unit builds its own table, even where two units name the same offset.
abbrev_info **read_abbrevs(kelv *abfd, kelv_vma offset, dwarf2_debug *stash) {
  if (stash->dwarf_abbrev_buffer == nullptr) {
    asection *msec = kelv_get_section_by_name(abfd, ".debug_abbrev");
    if (msec == nullptr) {
      dwarf_error("Dwarf Error: Can't find .debug_abbrev section.");
      return nullptr;
    }
    stash->dwarf_abbrev_size = msec->_raw_size;
    stash->dwarf_abbrev_buffer = read_debug_section(abfd, msec, stash->syms, true);
    if (stash->dwarf_abbrev_buffer == nullptr) return nullptr;
  }
  // Checked before the cursor is built, because the cursor measures what is left as end - p and
  // needs p at or before end.
  if (offset >= stash->dwarf_abbrev_size) {
    dwarf_error("Dwarf Error: Abbrev offset (%lu) greater than or equal to .debug_abbrev size "
                "(%lu).",
                static_cast<unsigned long>(offset),
                static_cast<unsigned long>(stash->dwarf_abbrev_size));
    return nullptr;
  }
  auto **abbrevs = static_cast<abbrev_info **>(
      kelv_zalloc(abfd, sizeof(abbrev_info *) * ABBREV_HASH_SIZE));
  if (abbrevs == nullptr) return nullptr;
  dwarf_cursor c{abfd, stash->dwarf_abbrev_buffer + offset,
           stash->dwarf_abbrev_buffer + stash->dwarf_abbrev_size};
  unsigned number = c.uleb();
  // Number 0 closes the table, so it is not stored as an abbreviation.
  while (number != 0 && !c.bad) {
    auto *cur = static_cast<abbrev_info *>(kelv_zalloc(abfd, sizeof(abbrev_info)));
    if (cur == nullptr) return nullptr;
    cur->number = number;
    cur->tag = c.uleb();
    cur->has_children = c.u8() != 0;
    unsigned cap = 0;
    for (;;) {
      unsigned name = c.uleb(), form = c.uleb();
      // A pair of zeros closes the attribute list; one zero alone doesn't.
      if (c.bad || (name == 0 && form == 0)) break;
      // The array grows by 4 slots at a time: a fifth attribute allocates 8 and copies the first
      // 4. The smaller array is simply left in the pool.
      if (cur->num_attrs == cap) {
        cap += 4;
        auto *grown = static_cast<attr_abbrev *>(kelv_alloc(abfd, cap * sizeof(attr_abbrev)));
        if (grown == nullptr) return nullptr;
        if (cur->num_attrs != 0)
          std::memcpy(grown, cur->attrs, cur->num_attrs * sizeof(attr_abbrev));
        cur->attrs = grown;
      }
      cur->attrs[cur->num_attrs++] = {name, form};
    }
    // A truncated entry is dropped; the complete ones before it stay.
    if (c.bad) break;
    // New entries go to the front of their bucket, and only once complete, so lookup_abbrev
    // doesn't meet a half-read one.
    unsigned h = number % ABBREV_HASH_SIZE;
    cur->next = abbrevs[h];
    abbrevs[h] = cur;
    if (c.p >= c.end) break;
    number = c.uleb();
    // A number that is already defined ends the table as 0 would, and the first definition stays
    // in force.
    if (lookup_abbrev(number, abbrevs) != nullptr) break;
  }
  return abbrevs;
}

// ---------------------------------------------------------------------------
// Attributes

const char *read_indirect_string(comp_unit *unit, dwarf_cursor &c) {
  // The offset is read before anything can fail, so the cursor is already past this attribute when
  // the string turns out to be unavailable.
  kelv_vma offset = c.offset(unit->offset_size);
  if (c.bad) return nullptr;
  dwarf2_debug *stash = unit->stash;
  if (stash->dwarf_str_buffer == nullptr) {
    asection *msec = kelv_get_section_by_name(unit->akelv, ".debug_str");
    if (msec == nullptr) {
      dwarf_error("Dwarf Error: Can't find .debug_str section.");
      return nullptr;
    }
    // Read without relocation: the section is plain text, and only the offsets that point into it
    // may need relocating.
    stash->dwarf_str_buffer = read_debug_section(unit->akelv, msec, stash->syms, false);
    if (stash->dwarf_str_buffer == nullptr) return nullptr;
    stash->dwarf_str_size = msec->_raw_size;
  }
  if (offset >= stash->dwarf_str_size) {
    dwarf_error("Dwarf Error: DW_FORM_strp offset (%lu) greater than or equal to .debug_str "
                "size (%lu).",
                static_cast<unsigned long>(offset),
                static_cast<unsigned long>(stash->dwarf_str_size));
    return nullptr;
  }
  // The buffer carries a NUL after the section, so the string ends inside.
  const char *s = reinterpret_cast<const char *>(stash->dwarf_str_buffer + offset);
  // An empty string becomes null, the same convention as dwarf_cursor::string, so callers have one
  // test for "no name".
  return *s != 0 ? s : nullptr;
}

bool read_block(comp_unit *unit, dwarf_cursor &c, kelv_size_type size, attribute *attr) {
  // Checked before the allocation, so a block that claims more bytes than are left marks the
  // cursor bad and costs no memory.
  if (!c.need(size)) return false;
  auto *blk = static_cast<dwarf_block *>(kelv_alloc(unit->akelv, sizeof(dwarf_block)));
  if (blk == nullptr) {
    c.bad = true;
    return false;
  }
  blk->size = static_cast<unsigned>(size);
  blk->data = c.p;
  c.p += size;
  attr->u.blk = blk;
  return true;
}

void read_attribute_value(attribute *attr, unsigned form, comp_unit *unit, dwarf_cursor &c) {
  // An indirect form names the real one in the data; taken in a loop so
  // that a run of indirect forms cannot recurse.
  while (form == DW_FORM_indirect && !c.bad) form = c.uleb();
  // Records the form actually read. Callers compare attr.form with the string forms, which would
  // fail if it still said indirect.
  attr->form = form;
  switch (form) {
    case DW_FORM_addr:
    case DW_FORM_ref_addr: attr->u.addr = c.address(unit->addr_size); break;
    // If the count itself can't be read, it comes back as 0 with the cursor already bad, and
    // read_block then fails instead of yielding an empty block.
    case DW_FORM_block2: read_block(unit, c, c.u16(), attr); break;
    case DW_FORM_block4: read_block(unit, c, c.u32(), attr); break;
    case DW_FORM_block: read_block(unit, c, c.uleb(), attr); break;
    case DW_FORM_block1: read_block(unit, c, c.u8(), attr); break;
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1: attr->u.unsnd = c.u8(); break;
    case DW_FORM_data2:
    case DW_FORM_ref2: attr->u.unsnd = c.u16(); break;
    case DW_FORM_data4:
    case DW_FORM_ref4: attr->u.unsnd = c.u32(); break;
    case DW_FORM_data8:
    // Eight bytes are consumed but only the low 32 bits are kept, so 0x100000010 would come out as
    // 0x10.
    case DW_FORM_ref8: attr->u.unsnd = static_cast<uint32_t>(c.u64()); break;
    case DW_FORM_string: attr->u.str = c.string(); break;
    case DW_FORM_strp: attr->u.str = read_indirect_string(unit, c); break;
    case DW_FORM_sdata: attr->u.snd = c.sleb(); break;
    case DW_FORM_udata:
    case DW_FORM_ref_udata: attr->u.unsnd = c.uleb(); break;
    default:
      if (!c.bad) dwarf_error("Dwarf Error: Invalid or unhandled FORM value: %u.", form);
      break;
  }
}

void read_attribute(attribute *attr, const attr_abbrev *abbrev, comp_unit *unit, dwarf_cursor &c) {
  attr->name = abbrev->name;
  // Clears the union first, so a form that stores nothing leaves 0 instead of an undefined value.
  attr->u.addr = 0;
  read_attribute_value(attr, abbrev->form, unit, c);
}

// ---------------------------------------------------------------------------
// Ranges, rows and line programs

bool arange_add(kelv *abfd, arange *first, kelv_vma low, kelv_vma high) {
  for (arange *a = first; a != nullptr; a = a->next) {
    if (low == a->high) {
      a->high = high;
      return true;
    }
    if (high == a->low) {
      a->low = low;
      return true;
    }
  }
  // A high of 0 marks the embedded first range as unused, so it is filled before another is
  // allocated.
  if (first->high == 0) {
    first->low = low;
    first->high = high;
    return true;
  }
  auto *a = static_cast<arange *>(kelv_zalloc(abfd, sizeof(arange)));
  if (a == nullptr) return false;
  a->low = low;
  a->high = high;
  // Linked in behind the first range, because the first is part of the unit and can't be replaced
  // as list head.
  a->next = first->next;
  first->next = a;
  return true;
}

bool add_line_info(line_info_table *table, kelv_vma address, const char *filename,
                   unsigned line, unsigned column, bool end_sequence) {
  auto *info = static_cast<line_info *>(kelv_alloc(table->akelv, sizeof(line_info)));
  if (info == nullptr) return false;
  info->address = address;
  info->filename = filename;
  info->line = line;
  info->column = column;
  info->end_sequence = end_sequence;

  line_info *top = table->last_line;
  // The usual case: rows arrive in rising address order and go on top. A row with an equal address
  // also goes on top, so it comes after the earlier one.
  if (top == nullptr || address >= top->address) {
    info->prev_line = top;
    table->last_line = info;
    if (top == nullptr) table->lcl_head = info;
    return true;
  }
  // Out of order: insert below the first row (from the top) whose next row
  // down is at or below the address; try the remembered spot first.
  auto fits = [&](line_info *x) {
    return x != nullptr && x->address > address &&
           (x->prev_line == nullptr || x->prev_line->address <= address);
  };
  // With rows at 0x10, 0x20 and 0x40, a new row at 0x30 goes below 0x40, which is remembered. A
  // following 0x38 then fits there directly; a following 0x34 doesn't and needs the walk from the
  // top.
  line_info *x = table->lcl_head;
  if (!fits(x)) {
    x = top;
    while (x->prev_line != nullptr && x->prev_line->address > address) x = x->prev_line;
    table->lcl_head = x;
  }
  info->prev_line = x->prev_line;
  x->prev_line = info;
  return true;
}

// The name of file number file (from 1) joined with its directory, as a
// heap string.
char *concat_filename(const line_info_table *table, unsigned file) {
  auto dup = [](const char *s) {
    std::size_t n = std::strlen(s) + 1;
    char *r = static_cast<char *>(kelv_malloc(n));
    if (r != nullptr) std::memcpy(r, s, n);
    return r;
  };
  // File numbers start at 1. File 0 wraps to the largest unsigned value here, so the one
  // comparison rejects it together with numbers that are too large.
  if (file - 1 >= table->num_files) {
    _kelv_error_handler(kelv_msg("Dwarf Error: mangled line number section (bad file number)."));
    return dup("<unknown>");
  }
  const fileinfo &f = table->files[file - 1];
  const char *name = f.name != nullptr ? f.name : "";
  // An absolute name is complete as it stands and takes no directory.
  if (name[0] == '/') return dup(name);
  const char *dir = nullptr;
  if (f.dir == 0) dir = table->comp_dir;
  else if (f.dir <= table->num_dirs) dir = table->dirs[f.dir - 1];
  // With no compilation directory, or a directory number beyond the list, the bare file name is
  // better than none.
  if (dir == nullptr) return dup(name);
  // The 2 extra bytes are for the slash and the NUL: "/src" and "a.c" need 4 + 3 + 2 = 9.
  std::size_t len = std::strlen(dir) + std::strlen(name) + 2;
  char *r = static_cast<char *>(kelv_malloc(len));
  if (r != nullptr) {
    std::strcpy(r, dir);
    std::strcat(r, "/");
    std::strcat(r, name);
  }
  return r;
}

// Appends one file, used both for the header's list and for files defined inside the program,
// which is why the capacity lives with the caller between calls.
bool read_file_entry(kelv *abfd, line_info_table *table, dwarf_cursor &c, const char *name,
                     unsigned *cap) {
  if (table->num_files == *cap) {
    *cap += 5;
    auto *grown = static_cast<fileinfo *>(kelv_alloc(abfd, *cap * sizeof(fileinfo)));
    if (grown == nullptr) return false;
    if (table->num_files != 0)
      std::memcpy(grown, table->files, table->num_files * sizeof(fileinfo));
    table->files = grown;
  }
  fileinfo &f = table->files[table->num_files++];
  // The name stays in the section buffer; only the array of entries is copied when it grows.
  f.name = name;
  f.dir = c.uleb();
  f.time = c.uleb();
  f.size = c.uleb();
  return !c.bad;
}

// The .debug_line contents, read once per file; false when there are none
// or the unit's offset lies past them.
bool load_line_section(comp_unit *unit, dwarf2_debug *stash) {
  kelv *abfd = unit->akelv;
  if (stash->dwarf_line_buffer == nullptr) {
    asection *msec = kelv_get_section_by_name(abfd, ".debug_line");
    if (msec == nullptr) {
      dwarf_error("Dwarf Error: Can't find .debug_line section.");
      return false;
    }
    stash->dwarf_line_size = msec->_raw_size;
    stash->dwarf_line_buffer = read_debug_section(abfd, msec, stash->syms, true);
    if (stash->dwarf_line_buffer == nullptr) return false;
  }
  // Tested for each unit, not only on the first load, because each brings its own offset into the
  // shared buffer.
  if (unit->line_offset >= stash->dwarf_line_size) {
    dwarf_error("Dwarf Error: Line offset (%lu) greater than or equal to .debug_line size (%lu).",
                static_cast<unsigned long>(unit->line_offset),
                static_cast<unsigned long>(stash->dwarf_line_size));
    return false;
  }
  return true;
}

// The header's include directories and file names into the table; false
// when the pool runs out (a malformed list leaves c.bad set).
bool read_directories_and_files(kelv *abfd, line_info_table *table, dwarf_cursor &c,
                                unsigned *file_cap) {
  unsigned dir_cap = 0;
  while (!c.bad) {
    const char *dir = c.string();
    // An empty string comes back as null and closes the list. Directories are stored in reading
    // order, so directory 1 of a file entry is dirs[0].
    if (dir == nullptr) break;
    if (table->num_dirs == dir_cap) {
      dir_cap += 5;
      auto **grown = static_cast<const char **>(kelv_alloc(abfd, dir_cap * sizeof(char *)));
      if (grown == nullptr) return false;
      if (table->num_dirs != 0)
        std::memcpy(grown, table->dirs, table->num_dirs * sizeof(char *));
      table->dirs = grown;
    }
    table->dirs[table->num_dirs++] = dir;
  }
  while (!c.bad) {
    const char *name = c.string();
    if (name == nullptr) break;
    if (!read_file_entry(abfd, table, c, name, file_cap)) break;
  }
  return true;
}

// Runs the unit's line program and returns its rows, or null if any part is malformed. Along the
// way it adds the address range of each sequence to the unit, which is how a unit without its own
// addresses gets ranges.
line_info_table *decode_line_info(comp_unit *unit, dwarf2_debug *stash) {
  kelv *abfd = unit->akelv;
  if (!load_line_section(unit, stash)) return nullptr;
  auto *table = static_cast<line_info_table *>(kelv_zalloc(abfd, sizeof(line_info_table)));
  if (table == nullptr) return nullptr;
  table->akelv = abfd;
  table->comp_dir = unit->comp_dir;

  const kelv_byte *sec_end = stash->dwarf_line_buffer + stash->dwarf_line_size;
  dwarf_cursor c{abfd, stash->dwarf_line_buffer + unit->line_offset, sec_end};
  kelv_vma total = c.u32();
  unsigned offset_size = 4;
  if (total == 0xffffffff) {
    total = c.u64();
    offset_size = 8;
  } else if (total == 0 && unit->addr_size == 8) {
    // In the older 64-bit layout a first word of 0 is followed by the word holding the length: the
    // big-endian bytes 00 00 00 00 00 00 01 20 give 0x120.
    total = c.u32();
    offset_size = 8;
  }
  // The length must fit in what is left of the section. This has to come before line_end is
  // computed, which would otherwise point outside the buffer.
  if (c.bad || total > static_cast<kelv_vma>(sec_end - c.p)) {
    dwarf_error("Dwarf Error: mangled line number section.");
    return nullptr;
  }
  const kelv_byte *line_end = c.p + total;
  // From here on the cursor is bounded by this program, so a bad operand can't read into the table
  // of the next unit.
  c.end = line_end;
  c.u16();  // version
  // Read only to move past it. Decoding starts where the file list ends, not at the place this
  // length gives.
  c.offset(offset_size);  // prologue length
  unsigned min_insn = c.u8();
  c.u8();  // default is-statement
  int line_base = c.s8();
  unsigned line_range = c.u8();
  unsigned opcode_base = c.u8();
  // 256 slots are enough for any header, since opcode_base comes from one byte and the loop below
  // stops at index 254 at most.
  unsigned char std_len[256] = {1};
  for (unsigned i = 1; i < opcode_base; ++i) std_len[i] = static_cast<unsigned char>(c.u8());
  // line_range is a divisor further down, so 0 must be refused before the first opcode.
  if (line_range == 0 || opcode_base == 0) c.bad = true;

  unsigned file_cap = 0;
  if (!read_directories_and_files(abfd, table, c, &file_cap)) return nullptr;
  if (c.bad) {
    dwarf_error("Dwarf Error: mangled line number section.");
    return nullptr;
  }

  // Each pass decodes one sequence and starts with fresh registers, so nothing but the table and
  // its file list carries over from the sequence before.
  while (c.p < line_end) {
    kelv_vma address = 0;
    // A sequence starts with file 1. This is a heap string owned by the loop, so each way out of
    // the pass has to free it.
    char *filename = concat_filename(table, 1);
    const char *row_name = nullptr;  // pool copy of filename, made on first use
    // Rows of one file share a single pool copy of its name; opening another file clears this
    // flag, and the next row makes a new copy.
    bool row_name_made = false;
    unsigned line = 1, column = 0;
    bool end_sequence = false;
    kelv_vma low = 0, high = 0;
    // Emits a row from the current registers and widens the sequence's range. A failure is passed
    // on by marking the cursor bad, which ends the loop around it.
    auto add_row = [&]() {
      if (!row_name_made) {
        row_name_made = true;
        row_name = nullptr;
        if (filename != nullptr && filename[0] != 0) {
          std::size_t n = std::strlen(filename) + 1;
          char *copy = static_cast<char *>(kelv_alloc(abfd, n));
          if (copy != nullptr) std::memcpy(copy, filename, n);
          row_name = copy;
        }
      }
      if (!add_line_info(table, address, row_name, line, column, end_sequence)) c.bad = true;
      // A low of 0 means that no address has been taken yet, so the first row sets it.
      if (low == 0 || address < low) low = address;
      if (address > high) high = address;
    };
    while (!end_sequence && !c.bad) {
      if (c.p >= line_end) {
        // A sequence cut off by the end of the program is malformed.
        c.bad = true;
        break;
      }
      unsigned op = c.u8();
      // Special opcodes advance address and line together and emit a row. With opcode_base 10,
      // line_base -5, line_range 14 and min_insn 4, opcode 75 gives adj 65: the address grows by
      // 65 / 14 * 4 = 16 and the line by -5 + 65 % 14 = 4.
      if (op >= opcode_base) {
        unsigned adj = op - opcode_base;
        address += static_cast<kelv_vma>(adj / line_range) * min_insn;
        line += static_cast<unsigned>(line_base + static_cast<int>(adj % line_range));
        add_row();
        continue;
      }
      switch (op) {
        case DW_LNS_extended_op: {
          c.u8();  // length, not used
          unsigned ext = c.u8();
          if (c.bad) break;
          if (ext == DW_LNE_end_sequence) {
            // Set before the row is added, because the row must carry the mark; it also ends the
            // inner loop.
            end_sequence = true;
            add_row();
            // The closing row's address is the high end, so the range covers the sequence's code
            // up to but not including that address.
            if (!arange_add(abfd, &unit->arange_, low, high)) c.bad = true;
          } else if (ext == DW_LNE_set_address) {
            // Sets the address outright, in the unit's address size, where the other opcodes add
            // to it.
            address = c.address(unit->addr_size);
          } else if (ext == DW_LNE_define_file) {
            const char *name = c.string();
            if (!read_file_entry(abfd, table, c, name, &file_cap)) c.bad = true;
          } else {
            // This return skips the free after the loop, so the name is released here.
            std::free(filename);
            dwarf_error("Dwarf Error: mangled line number section.");
            return nullptr;
          }
          break;
        }
        case DW_LNS_copy: add_row(); break;
        case DW_LNS_advance_pc: address += static_cast<kelv_vma>(c.uleb()) * min_insn; break;
        case DW_LNS_advance_line: line += static_cast<unsigned>(c.sleb()); break;
        case DW_LNS_set_file: {
          unsigned file = c.uleb();
          // The old heap name can go, because rows already emitted point to their pool copy and
          // not to this string.
          std::free(filename);
          filename = concat_filename(table, file);
          row_name_made = false;
          break;
        }
        case DW_LNS_set_column: column = c.uleb(); break;
        // These change registers that the rows don't record, and they have no operands to skip.
        case DW_LNS_negate_stmt:
        case DW_LNS_set_basic_block: break;
        case DW_LNS_const_add_pc:
          // Advances the address as special opcode 255 would, but without a row or a line change.
          // With opcode_base 10, line_range 14 and min_insn 4 that is 245 / 14 = 17 steps, or 68
          // bytes.
          address += static_cast<kelv_vma>(min_insn) * ((255 - opcode_base) / line_range);
          break;
        // The operand is a plain 2-byte amount and, unlike the other advances, isn't multiplied by
        // min_insn.
        case DW_LNS_fixed_advance_pc: address += c.u16(); break;
        default:
          // For an opcode unknown to this reader, the header tells how many LEB128 operands
          // follow; skipping exactly that many keeps the stream in step.
          for (unsigned i = 0; i < std_len[op]; ++i) c.uleb();
          break;
      }
    }
    std::free(filename);
    if (c.bad) {
      dwarf_error("Dwarf Error: mangled line number section.");
      return nullptr;
    }
  }
  return table;
}

// Walks from the highest row down, looking at pairs of neighbours: each_line starts a stretch of
// addresses and next_line, just above it, ends it.
bool lookup_address_in_line_info_table(const line_info_table *table, kelv_vma addr,
                                       const funcinfo *function, const char **filename_ptr,
                                       unsigned *linenumber_ptr) {
  *filename_ptr = nullptr;
  const line_info *next_line = table->last_line;
  if (next_line == nullptr) return false;
  const line_info *each_line = nullptr;
  if (addr <= next_line->address) {
    each_line = next_line->prev_line;
    while (each_line != nullptr) {
      if (each_line->address <= addr && addr <= next_line->address) {
        const line_info *use = each_line;
        // When a function starts between two rows, the lower row belongs to the code before it.
        // With rows at 0x100 and 0x120 and a function from 0x110, address 0x114 takes the row at
        // 0x120.
        if (function != nullptr && each_line->address < function->low &&
            function->low < next_line->address)
          use = next_line;
        *filename_ptr = use->filename;
        *linenumber_ptr = use->line;
        // A stretch that begins at an end-of-sequence row is a gap between sequences, so it isn't
        // accepted as an answer and the walk goes on to lower rows.
        if (!each_line->end_sequence) return true;
      }
      next_line = each_line;
      each_line = each_line->prev_line;
    }
  }
  // No stretch matched but the function is known, so the nearest row stands in: the top row for an
  // address above the table, or the lowest one if the walk ran out.
  if (*filename_ptr == nullptr && function != nullptr) {
    *filename_ptr = next_line->filename;
    *linenumber_ptr = next_line->line;
    return true;
  }
  return false;
}

bool lookup_address_in_function_table(const funcinfo *table, kelv_vma addr,
                                      const funcinfo **function_ptr,
                                      const char **functionname_ptr) {
  // The newest function comes first. A nested function is read after the one around it, so the
  // inner one is found before the outer one.
  for (const funcinfo *f = table; f != nullptr; f = f->prev_func)
    if (f->low <= addr && addr < f->high) {
      *functionname_ptr = f->name;
      *function_ptr = f;
      return true;
    }
  return false;
}

// Walks the entries below the unit's top entry in file order, with nesting_level counting open
// levels. It starts at 1 for the top entry's children and is finished when a 0 closes that level.
bool scan_unit_for_functions(comp_unit *unit) {
  kelv *abfd = unit->akelv;
  dwarf_cursor c{abfd, unit->first_child_die_ptr, unit->end_ptr};
  int nesting_level = 1;
  while (nesting_level > 0) {
    if (c.p >= c.end) return false;  // the unit ended inside an open level
    unsigned number = c.uleb();
    if (c.bad) return false;
    if (number == 0) {
      --nesting_level;
      continue;
    }
    abbrev_info *abbrev = lookup_abbrev(number, unit->abbrevs);
    if (abbrev == nullptr) {
      dwarf_error("Dwarf Error: Could not find abbrev number %u.", number);
      return false;
    }
    funcinfo *func = nullptr;
    if (abbrev->tag == DW_TAG_subprogram) {
      func = static_cast<funcinfo *>(kelv_zalloc(abfd, sizeof(funcinfo)));
      if (func == nullptr) return false;
      func->prev_func = unit->function_table;
      unit->function_table = func;
    }
    for (unsigned i = 0; i < abbrev->num_attrs; ++i) {
      attribute attr;
      // Read even for entries that aren't functions, since an entry has no length of its own and
      // its end is found only by consuming its attributes.
      read_attribute(&attr, &abbrev->attrs[i], unit, c);
      if (c.bad) return false;
      if (func == nullptr) continue;
      switch (attr.name) {
        case DW_AT_name:
          // The plain name only fills an empty slot, whereas the linkage name always overwrites
          // it, so the linkage name wins in whichever order the two appear.
          if (func->name == nullptr && (attr.form == DW_FORM_string || attr.form == DW_FORM_strp))
            func->name = attr.u.str;
          break;
        case DW_AT_MIPS_linkage_name:
          if (attr.form == DW_FORM_string || attr.form == DW_FORM_strp) func->name = attr.u.str;
          break;
        case DW_AT_low_pc: func->low = attr.u.addr; break;
        case DW_AT_high_pc: func->high = attr.u.addr; break;
        default: break;
      }
    }
    // An entry with children is followed by them directly, and a matching 0 closes the new level
    // later.
    if (abbrev->has_children) ++nesting_level;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Units

comp_unit *parse_comp_unit(kelv *abfd, dwarf2_debug *stash, kelv_vma unit_length,
                           const kelv_byte *info_ptr, unsigned offset_size) {
  dwarf_cursor c{abfd, info_ptr, info_ptr + unit_length};
  unsigned version = c.u16();
  kelv_vma abbrev_offset = c.offset(offset_size);
  unsigned addr_size = c.u8();
  if (c.bad) {
    dwarf_error("Dwarf Error: found dwarf version '%u', this reader only handles version 2 "
                "information.",
                version);
    return nullptr;
  }
  if (version != 2) {
    dwarf_error("Dwarf Error: found dwarf version '%u', this reader only handles version 2 "
                "information.",
                version);
    return nullptr;
  }
  if (addr_size > 8) {
    dwarf_error("Dwarf Error: found address size '%u', this reader can not handle sizes greater "
                "than '%u'.",
                addr_size, 8);
    return nullptr;
  }
  // Attributes are read with dwarf_cursor::address, which aborts on any other size, so such a unit
  // has to be turned away here.
  if (addr_size != 2 && addr_size != 4 && addr_size != 8) {
    _kelv_error_handler("Dwarf Error: found address size '%u', this reader can only handle "
                        "address sizes '2', '4' and '8'.",
                        addr_size);
    kelv_set_error(kelv_error_bad_value);
    return nullptr;
  }
  abbrev_info **abbrevs = read_abbrevs(abfd, abbrev_offset, stash);
  if (abbrevs == nullptr) return nullptr;
  unsigned number = c.uleb();
  if (number == 0 || c.bad) {
    dwarf_error("Dwarf Error: Bad abbrev number: %u.", number);
    return nullptr;
  }
  // The abbreviation of the top entry says which attributes follow; the entry itself holds only
  // the number and the values.
  abbrev_info *abbrev = lookup_abbrev(number, abbrevs);
  if (abbrev == nullptr) {
    dwarf_error("Dwarf Error: Could not find abbrev number %u.", number);
    return nullptr;
  }
  auto *unit = static_cast<comp_unit *>(kelv_zalloc(abfd, sizeof(comp_unit)));
  if (unit == nullptr) return nullptr;
  unit->akelv = abfd;
  unit->addr_size = static_cast<unsigned char>(addr_size);
  unit->offset_size = static_cast<unsigned char>(offset_size);
  unit->abbrevs = abbrevs;
  unit->end_ptr = c.end;
  unit->stash = stash;
  for (unsigned i = 0; i < abbrev->num_attrs; ++i) {
    attribute attr;
    read_attribute(&attr, &abbrev->attrs[i], unit, c);
    if (c.bad) {
      // The top entry runs past the unit: nothing of it can be trusted.
      unit->error = true;
      return unit;
    }
    switch (attr.name) {
      case DW_AT_name:
        if (attr.form == DW_FORM_string || attr.form == DW_FORM_strp) unit->name = attr.u.str;
        break;
      case DW_AT_stmt_list:
        // Noted separately from the offset, because 0 is a valid place for a line program.
        unit->stmtlist = true;
        unit->line_offset = attr.u.unsnd;
        break;
      case DW_AT_low_pc: unit->arange_.low = attr.u.addr; break;
      case DW_AT_high_pc: unit->arange_.high = attr.u.addr; break;
      case DW_AT_comp_dir:
        if (attr.form == DW_FORM_string || attr.form == DW_FORM_strp) {
          const char *comp_dir = attr.u.str;
          if (comp_dir != nullptr) {
            // A "host:path" form of the directory keeps only the path.
            const char *cp = std::strchr(comp_dir, ':');
            // Only a colon with a dot before it and a slash after it is cut: "host.:/src" becomes
            // "/src", while "c:/src" stays whole.
            if (cp != nullptr && cp != comp_dir && cp[-1] == '.' && cp[1] == '/') comp_dir = cp + 1;
          }
          unit->comp_dir = comp_dir;
        }
        break;
      default: break;
    }
  }
  // After the last attribute the cursor stands on the first child, where scan_unit_for_functions
  // begins.
  unit->first_child_die_ptr = c.p;
  return unit;
}

// The address as a unit with addresses of its size sees it. Sections of
// 32-bit MIPS files have sign-extended addresses while the unit's 4-byte
// addresses read zero-extended, so only the low 32 bits are compared.
kelv_vma unit_address(const comp_unit *unit, kelv_vma addr) {
  // For example, the section address 0xffffffff80001000 becomes 0x80001000 for a unit with 4-byte
  // addresses.
  return unit->addr_size == 8 ? addr : addr & 0xffffffff;
}

bool comp_unit_contains_address(const comp_unit *unit, kelv_vma addr) {
  if (unit->error) return false;
  addr = unit_address(unit, addr);
  for (const arange *a = &unit->arange_; a != nullptr; a = a->next)
    if (a->low <= addr && addr < a->high) return true;
  return false;
}

bool comp_unit_find_nearest_line(comp_unit *unit, kelv_vma addr, const char **filename_ptr,
                                 const char **functionname_ptr, unsigned *linenumber_ptr) {
  if (unit->error) return false;
  addr = unit_address(unit, addr);
  if (!unit->decoded) {
    // Set before the work, so a failure below isn't tried again; from then on the error flag
    // rejects the unit.
    unit->decoded = true;
    if (!unit->stmtlist) {
      unit->error = true;
      return false;
    }
    // The line program comes first because without rows the unit is given up, and its functions
    // needn't be read.
    unit->line_table = decode_line_info(unit, unit->stash);
    if (unit->line_table == nullptr) {
      unit->error = true;
      return false;
    }
    if (unit->first_child_die_ptr < unit->end_ptr && !scan_unit_for_functions(unit)) {
      unit->error = true;
      return false;
    }
  }
  const funcinfo *function = nullptr;
  // The function is looked up before the line, since the line lookup uses its start address to
  // choose between rows.
  bool func_p = lookup_address_in_function_table(unit->function_table, addr, &function,
                                                 functionname_ptr);
  bool line_p = lookup_address_in_line_info_table(unit->line_table, addr, function, filename_ptr,
                                                  linenumber_ptr);
  return line_p || func_p;
}

// Joins the debug-information sections into one buffer in two passes, the first to add up their
// sizes and the second to read them. Parts keep the bounds of each section, so that a unit can be
// held inside its own.
bool init_stash(kelv *abfd, asymbol **symbols, dwarf2_debug *stash) {
  unsigned nparts = 0;
  kelv_size_type total = 0;
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    if (is_debug_info(s) && kelv_debug_section_fits(abfd, s)) {
      ++nparts;
      total += s->_raw_size;
    }
  if (nparts == 0) return false;
  auto *buf = static_cast<kelv_byte *>(kelv_alloc(abfd, total + 1));
  auto *parts = static_cast<info_part *>(kelv_zalloc(abfd, nparts * sizeof(info_part)));
  if (buf == nullptr || parts == nullptr) return false;
  kelv_size_type used = 0;
  unsigned n = 0;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (!is_debug_info(s) || s->_raw_size == 0 || !kelv_debug_section_fits(abfd, s)) continue;
    kelv_byte *got = needs_relocating(abfd, s)
                         ? kelv_simple_get_relocated_section_contents(abfd, s, buf + used, symbols)
                         : (kelv_get_section_contents(abfd, s, buf + used, 0, s->_raw_size)
                                ? buf + used
                                : nullptr);
    if (got == nullptr) continue;
    parts[n++] = {s, used, s->_raw_size};
    used += s->_raw_size;
  }
  KELV_ASSERT(used == total);
  stash->info_start = buf;
  stash->info_ptr = buf;
  stash->info_ptr_end = buf + used;
  stash->sec_info_ptr = buf;
  stash->parts = parts;
  stash->num_parts = n;
  stash->cur_part = 0;
  stash->sec = n != 0 ? parts[0].sec : nullptr;
  stash->syms = symbols;
  return true;
}

}  // namespace

bool _kelv_dwarf2_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                    kelv_vma offset, const char **filename_ptr,
                                    const char **functionname_ptr, unsigned int *linenumber_ptr,
                                    unsigned int addr_size, void **pinfo) {
  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *linenumber_ptr = 0;
  if (addr_size == 0) addr_size = 4;
  KELV_ASSERT(addr_size == 4 || addr_size == 8);
  // The full sum is kept here; each unit reduces it to its own address size when comparing.
  kelv_vma addr = offset + section->vma;

  auto *stash = static_cast<dwarf2_debug *>(*pinfo);
  if (stash == nullptr) {
    stash = static_cast<dwarf2_debug *>(kelv_zalloc(abfd, sizeof(dwarf2_debug)));
    if (stash == nullptr) return false;
    *pinfo = stash;
    // The record is already stored with the caller, so a failure here leaves it without
    // info_start, and later calls return false without repeating the search.
    if (!init_stash(abfd, symbols, stash)) return false;
  }
  if (stash->info_start == nullptr) return false;

  // Units already parsed are asked first. The first one that holds the address decides, even if it
  // finds neither line nor function.
  for (comp_unit *each = stash->all_comp_units; each != nullptr; each = each->next_unit)
    if (comp_unit_contains_address(each, addr))
      return comp_unit_find_nearest_line(each, addr, filename_ptr, functionname_ptr,
                                         linenumber_ptr);

  while (stash->info_ptr < stash->info_ptr_end) {
    // The unit's bytes must lie inside the current debug-information section.
    const info_part &part = stash->parts[stash->cur_part];
    const kelv_byte *part_end = stash->info_start + part.start + part.size;
    dwarf_cursor c{abfd, stash->info_ptr, part_end};
    kelv_vma length = c.u32();
    unsigned offset_size = 4;
    // 64-bit DWARF is marked by 0xffffffff; a 0 starts the 8-byte length of
    // older 64-bit files. Any other value is a 32-bit DWARF length, also in
    // 64-bit files, whose compilers emit 32-bit DWARF.
    if (length == 0xffffffff) {
      length = c.u64();
      offset_size = 8;
    } else if (length == 0) {
      // The first word was 0, so the second holds the length: the big-endian words 0 and 0x200
      // describe a unit of 0x200 bytes.
      length = c.u32();
      offset_size = 8;
    }
    if (c.bad || length > static_cast<kelv_vma>(part_end - c.p)) {
      // A unit that overruns its section ends the walk.
      stash->info_ptr = stash->info_ptr_end;
      break;
    }
    const kelv_byte *unit_start = c.p;
    // Advanced before the unit is parsed, so a unit that fails isn't met again and the next
    // question resumes behind it.
    stash->info_ptr = unit_start + length;
    // When a section is used up, the walk moves to the next one, whose end then bounds the
    // following unit.
    if (stash->info_ptr == part_end && stash->cur_part + 1 < stash->num_parts) {
      ++stash->cur_part;
      stash->sec = stash->parts[stash->cur_part].sec;
      stash->sec_info_ptr = stash->info_start + stash->parts[stash->cur_part].start;
    }
    if (length == 0) continue;
    comp_unit *each = parse_comp_unit(abfd, stash, length, unit_start, offset_size);
    // One unreadable unit doesn't end the search, because its length was enough to find the next.
    if (each == nullptr) continue;
    each->next_unit = stash->all_comp_units;
    stash->all_comp_units = each;
    // A unit that states its range is decoded only if the address falls into it. One without has
    // to be decoded at once, since its ranges become known only from its line program.
    if (each->arange_.high > 0) {
      if (comp_unit_contains_address(each, addr))
        return comp_unit_find_nearest_line(each, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr);
    } else if (comp_unit_find_nearest_line(each, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr)) {
      return true;
    }
  }
  return false;
}
