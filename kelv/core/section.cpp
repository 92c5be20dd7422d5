// Sections: the four standard sections, making and finding sections of a
// descriptor, and reading and writing their contents.
#include "core/libkelv.h"
#include "kelv-syms.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Section ids: the standard sections have 0-3, others count up from 16.
constexpr int FIRST_SECTION_ID = 16;
// The next id to hand out. It is shared by all descriptors, so sections of different descriptors
// get different ids; kelv_section_init advances it only when a section has been set up.
int section_id = FIRST_SECTION_ID;

}  // namespace

// The standard sections' symbols: section symbols named after their section.
static constinit asymbol global_syms[4] = {
    {nullptr, "*COM*", 0, KELV_SYM_SECTION_SYM, &kelv_com_section, {}},
    {nullptr, "*UND*", 0, KELV_SYM_SECTION_SYM, &kelv_und_section, {}},
    {nullptr, "*ABS*", 0, KELV_SYM_SECTION_SYM, &kelv_abs_section, {}},
    {nullptr, "*IND*", 0, KELV_SYM_SECTION_SYM, &kelv_ind_section, {}},
};

// Variables rather than plain addresses, because each standard section's symbol_ptr_ptr needs an
// asymbol pointer with static lifetime to point at.
constinit asymbol *kelv_com_symbol = &global_syms[0];
constinit asymbol *kelv_und_symbol = &global_syms[1];
constinit asymbol *kelv_abs_symbol = &global_syms[2];
constinit asymbol *kelv_ind_symbol = &global_syms[3];

namespace {
// Builds the value in a local, so the final object's address has to come in as `self`: a standard
// section is its own output section. Being constexpr lets the objects below be initialized before
// any dynamic initializer runs. No owner is set here.
constexpr asection standard_section(const char *name, int id, flagword flags, asection *self,
                                    asymbol *sym, asymbol **sym_ptr) {
  asection s{};
  s.name = name;
  s.id = id;
  s.flags = flags;
  s.gc_mark = 1;
  s.output_section = self;
  s.symbol = sym;
  s.symbol_ptr_ptr = sym_ptr;
  return s;
}
}  // namespace

constinit asection kelv_com_section = standard_section(
    "*COM*", 0, KELV_SEC_IS_COMMON, &kelv_com_section, &global_syms[0], &kelv_com_symbol);
constinit asection kelv_und_section =
    standard_section("*UND*", 1, 0, &kelv_und_section, &global_syms[1], &kelv_und_symbol);
constinit asection kelv_abs_section =
    standard_section("*ABS*", 2, 0, &kelv_abs_section, &global_syms[2], &kelv_abs_symbol);
constinit asection kelv_ind_section =
    standard_section("*IND*", 3, 0, &kelv_ind_section, &global_syms[3], &kelv_ind_symbol);

namespace {

// Matches the whole name exactly, so "*ABS*.1" gives null. `name` must not be null.
asection *standard_section_by_name(const char *name) {
  if (strcmp(name, "*ABS*") == 0) return &kelv_abs_section;
  if (strcmp(name, "*COM*") == 0) return &kelv_com_section;
  if (strcmp(name, "*UND*") == 0) return &kelv_und_section;
  if (strcmp(name, "*IND*") == 0) return &kelv_ind_section;
  return nullptr;
}

// The cast relies on the table making its entries with kelv_section_hash_newfunc, which allocates
// a full section_hash_entry.
section_hash_entry *section_hash_lookup(kelv_hash_table *table, const char *name, bool create) {
  return reinterpret_cast<section_hash_entry *>(kelv_hash_lookup(table, name, create, false));
}
}  // namespace

// Sections that already exist keep their ids, so sections made after this can repeat them.
void kelv_counters_reset_for_tests() {
  _kelv_id_counter = 0;
  section_id = FIRST_SECTION_ID;
}

// A caller may pass in an entry it has allocated, which must have room for a section_hash_entry;
// with null the entry comes from the table's own memory.
kelv_hash_entry *kelv_section_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                           const char *string) {
  if (entry == nullptr) {
    entry = static_cast<kelv_hash_entry *>(kelv_hash_allocate(table, sizeof(section_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = kelv_hash_newfunc(entry, table, string);
  // The cleared section has a null name, and that is how the kelv_make_section functions tell a
  // fresh entry from an existing section.
  if (entry != nullptr)
    reinterpret_cast<section_hash_entry *>(entry)->section = asection{};
  return entry;
}

// Expects `newsect` to be cleared apart from its name. The two calls that can fail come before the
// id counter, the section count and the list are touched, so a failure leaves those three as they
// were.
asection *kelv_section_init(kelv *abfd, asection *newsect) {
  newsect->id = section_id;
  // The count before this section is added, so the first section gets index 0.
  newsect->index = static_cast<int>(abfd->section_count);
  newsect->owner = abfd;

  newsect->symbol = abfd->xvec->_kelv_make_empty_symbol(abfd);
  if (newsect->symbol == nullptr) return nullptr;
  newsect->symbol->name = newsect->name;
  newsect->symbol->value = 0;
  newsect->symbol->section = newsect;
  newsect->symbol->flags = KELV_SYM_SECTION_SYM;
  newsect->symbol_ptr_ptr = &newsect->symbol;

  // The hook sees the section with its id, index, owner and symbol filled in, but not yet on the
  // descriptor's list.
  if (!abfd->xvec->_new_section_hook(abfd, newsect)) return nullptr;

  ++section_id;
  abfd->section_count++;
  *abfd->section_tail = newsect;
  // The tail is the address of the last `next` field, or of the list head when the list is empty,
  // so appending needs neither a walk nor a special first case.
  abfd->section_tail = &newsect->next;
  return newsect;
}

// The tail must go back to the list head, or the next section would be linked behind a dropped
// one. Ids are not rewound.
void kelv_section_list_clear(kelv *abfd) {
  abfd->sections = nullptr;
  abfd->section_tail = &abfd->sections;
  abfd->section_count = 0;
  kelv_hash_table_empty(&abfd->section_htab);
}

// Looks only in the descriptor's table: of several sections with one name it gives the first, and
// it does not fall back to the standard sections. The result points into the table entry.
asection *kelv_get_section_by_name(kelv *abfd, const char *name) {
  section_hash_entry *sh = section_hash_lookup(&abfd->section_htab, name, false);
  return sh != nullptr ? &sh->section : nullptr;
}

// Tries ".N" suffixes from *count, or from 1 without a count, until the table has no such name.
// The name is not entered, so asking again before making the section can give the same one. The
// caller owns the returned string.
char *kelv_get_unique_section_name(kelv *abfd, const char *templat, int *count) {
  size_t len = strlen(templat);
  // Room for "." and up to six digits and the NUL.
  char *sname = static_cast<char *>(kelv_malloc(len + 8));
  if (sname == nullptr) return nullptr;
  memcpy(sname, templat, len);
  int num = count != nullptr ? *count : 1;
  do {
    // If we have a million sections, something is badly wrong.
    if (num > 999999 || num < 0) _kelv_abort("section", 839, "kelv_get_unique_section_name");
    // Rewrites only the suffix. The largest, ".999999", takes exactly 8 bytes with its NUL.
    snprintf(sname + len, 8, ".%d", num++);
  } while (section_hash_lookup(&abfd->section_htab, sname, false) != nullptr);
  // One past the number used: starting at 3 with ".text.3" taken, the result is ".text.4" and
  // *count becomes 5.
  if (count != nullptr) *count = num;
  return sname;
}

// The lenient maker: a standard or existing name gives back that section instead of failing, so
// the caller may receive one that is already filled in.
asection *kelv_make_section_old_way(kelv *abfd, const char *name) {
  if (abfd->output_has_begun) {
    kelv_set_error(kelv_error_invalid_operation);
    return nullptr;
  }
  if (asection *std = standard_section_by_name(name)) return std;

  section_hash_entry *sh = section_hash_lookup(&abfd->section_htab, name, true);
  if (sh == nullptr) return nullptr;
  asection *newsect = &sh->section;
  if (newsect->name != nullptr) return newsect;  // an existing section
  // Only the pointer is kept, so the string must live as long as the section.
  newsect->name = name;
  return kelv_section_init(abfd, newsect);
}

// Makes a new section even when the name is taken. Standard names get no special treatment:
// "*ABS*" here gives an ordinary section of this descriptor.
asection *kelv_make_section_anyway(kelv *abfd, const char *name) {
  if (abfd->output_has_begun) {
    kelv_set_error(kelv_error_invalid_operation);
    return nullptr;
  }
  section_hash_entry *sh = section_hash_lookup(&abfd->section_htab, name, true);
  if (sh == nullptr) return nullptr;
  asection *newsect = &sh->section;
  if (newsect->name != nullptr) {
    // A second section of this name: not entered in the table, so lookups
    // keep finding the first.
    newsect = static_cast<asection *>(kelv_zalloc(abfd, sizeof(asection)));
    if (newsect == nullptr) return nullptr;
  }
  newsect->name = name;
  return kelv_section_init(abfd, newsect);
}

// The strict maker: null for a standard or existing name. Neither case sets an error code here,
// unlike a call after output has begun.
asection *kelv_make_section(kelv *abfd, const char *name) {
  if (abfd->output_has_begun) {
    kelv_set_error(kelv_error_invalid_operation);
    return nullptr;
  }
  if (standard_section_by_name(name) != nullptr) return nullptr;
  section_hash_entry *sh = section_hash_lookup(&abfd->section_htab, name, true);
  if (sh == nullptr) return nullptr;
  asection *newsect = &sh->section;
  if (newsect->name != nullptr) return nullptr;
  newsect->name = name;
  return kelv_section_init(abfd, newsect);
}

// Replaces the whole flag word; to add a flag, pass the old flags along with it.
bool kelv_set_section_flags(kelv *, asection *section, flagword flags) {
  section->flags = flags;
  return true;
}

// `next` is read after the callback returns, so the callback must not free its section. Sections
// it appends are visited too. A list that disagrees with section_count aborts.
void kelv_map_over_sections(kelv *abfd, void (*operation)(kelv *, asection *, void *),
                            void *user_storage) {
  unsigned int i = 0;
  for (asection *sect = abfd->sections; sect != nullptr; sect = sect->next, ++i)
    operation(abfd, sect, user_storage);
  if (i != abfd->section_count) _kelv_abort("section", 1091, "kelv_map_over_sections");
}

bool kelv_set_section_size(kelv *abfd, asection *ptr, kelv_size_type val) {
  if (abfd->output_has_begun) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  ptr->_cooked_size = val;
  ptr->_raw_size = val;
  return true;
}

namespace {
// Whether [offset, offset + count) lies inside a section of `size` bytes.
bool range_ok(file_ptr offset, kelv_size_type count, kelv_size_type size) {
  // A negative offset turns huge here, but the sign test rejects it. `size - off` is evaluated
  // only once off <= size, so it can't wrap. With size 16 and offset 12, a count of 4 passes and 5
  // fails. Counts of 4 GiB and up are refused, so the casts to size_t lose nothing even at 32
  // bits.
  kelv_size_type off = static_cast<kelv_size_type>(offset);
  return offset >= 0 && off <= size && count <= size && count <= size - off &&
         (count >> 32) == 0;
}
}  // namespace

bool kelv_set_section_contents(kelv *abfd, asection *section, const void *location,
                               file_ptr offset, kelv_size_type count) {
  if ((section->flags & KELV_SEC_HAS_CONTENTS) == 0) {
    kelv_set_error(kelv_error_no_contents);
    return false;
  }
  // Once relocation is done, the cooked size is the limit.
  kelv_size_type sz = section->reloc_done ? section->_cooked_size : section->_raw_size;
  if (!range_ok(offset, count, sz)) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  // A descriptor open both ways counts as begun even if the backend then fails; a write-only one
  // is marked only after success.
  switch (abfd->direction) {
    case read_direction:
    case no_direction:
      kelv_set_error(kelv_error_invalid_operation);
      return false;
    case both_direction:
      abfd->output_has_begun = true;
      break;
    case write_direction:
      break;
  }

  // Keeps the in-memory copy in step with what is written. Data already in its place is skipped,
  // since memcpy must not be given overlapping ranges.
  if (section->contents != nullptr && location != section->contents + offset && count != 0)
    memcpy(section->contents + offset, location, static_cast<size_t>(count));

  if (abfd->xvec->_kelv_set_section_contents(abfd, section, location, offset, count)) {
    abfd->output_has_begun = true;
    return true;
  }
  return false;
}

bool kelv_get_section_contents(kelv *abfd, asection *section, void *location, file_ptr offset,
                               kelv_size_type count) {
  // Constructor sections read as zeros, with no check against the section's size.
  if ((section->flags & KELV_SEC_CONSTRUCTOR) != 0) {
    if ((count >> 32) != 0) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    memset(location, 0, static_cast<size_t>(count));
    return true;
  }
  if (!range_ok(offset, count, section->_raw_size)) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  // Comes after the range check, so an empty read at a bad offset still fails.
  if (count == 0) return true;
  // A section without contents reads as zeros within its size.
  if ((section->flags & KELV_SEC_HAS_CONTENTS) == 0) {
    memset(location, 0, static_cast<size_t>(count));
    return true;
  }
  if ((section->flags & KELV_SEC_IN_MEMORY) != 0) {
    if (section->contents == nullptr) {
      kelv_set_error(kelv_error_invalid_operation);
      return false;
    }
    memcpy(location, section->contents + offset, static_cast<size_t>(count));
    return true;
  }
  return abfd->xvec->_kelv_get_section_contents(abfd, section, location, offset, count);
}

// `s` is marked first so that it doesn't count as a remaining user of its output section. One
// input section still included, in any input, keeps the output section. Without link info, or when
// the output section has no owner, only `s` is marked.
void _kelv_strip_section_from_output(kelv_link_info *info, asection *s) {
  s->flags |= KELV_SEC_EXCLUDE;
  // An output section that nothing else fills goes too (the front end
  // removes excluded output sections before it assigns addresses).
  asection *os = s->output_section;
  if (info == nullptr || os == nullptr || os->owner == nullptr) return;
  for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next)
    for (asection *is = in->sections; is != nullptr; is = is->next)
      if (is->output_section == os && (is->flags & KELV_SEC_EXCLUDE) == 0) return;
  os->flags |= KELV_SEC_EXCLUDE;
}

bool kelv_generic_discard_group(kelv *, asection *) { return true; }
