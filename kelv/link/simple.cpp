// Contents of one section with its relocations applied, without a link:
// a minimal link context in which every section is its own output section
// at offset 0, so relocated values are the file's own addresses.
#include <cstdlib>
#include <cstring>

#include "kelv-syms.h"
#include "core/libkelv.h"

// Reads one section through the back end's relocation code by faking the rest of a link: a zeroed
// link_info with a fresh hash table, callbacks that accept every report, and one link order naming
// the section. A section without KELV_SEC_RELOC skips all that and is read directly. Otherwise the
// output placement of the file's sections is saved and overwritten, symbols are read if the caller
// gave none, the dispatcher here is called, and the placement is put back whether or not that
// worked. The dispatcher takes the target vector from the file owning the indirect section but
// still passes abfd on.
kelv_byte *kelv_get_relocated_section_contents(kelv *abfd, kelv_link_info *link_info,
                                               kelv_link_order *link_order, kelv_byte *data,
                                               bool relocatable, asymbol **symbols) {
  kelv *owner = abfd;
  if (link_order->type == kelv_indirect_link_order &&
      link_order->u.indirect.section->owner != nullptr)
    owner = link_order->u.indirect.section->owner;
  return owner->xvec->_kelv_get_relocated_section_contents(abfd, link_info, link_order, data,
                                                           relocatable, symbols);
}

namespace {

// Each of these callbacks ignores its arguments and returns true, so an undefined symbol or an
// overflowing relocation is neither printed nor turned into a failure by the callback.
bool simple_dummy_add_archive_element(kelv_link_info *, kelv *, const char *) { return true; }
bool simple_dummy_multiple_definition(kelv_link_info *, const char *, kelv *, asection *,
                                      kelv_vma, kelv *, asection *, kelv_vma) {
  return true;
}
bool simple_dummy_multiple_common(kelv_link_info *, const char *, kelv *, kelv_link_hash_type,
                                  kelv_vma, kelv *, kelv_link_hash_type, kelv_vma) {
  return true;
}
bool simple_dummy_add_to_set(kelv_link_info *, kelv_link_hash_entry *, kelv_reloc_code_real_type,
                             kelv *, asection *, kelv_vma) {
  return true;
}
bool simple_dummy_constructor(kelv_link_info *, bool, const char *, kelv *, asection *,
                              kelv_vma) {
  return true;
}
bool simple_dummy_warning(kelv_link_info *, const char *, const char *, kelv *, asection *,
                          kelv_vma) {
  return true;
}
bool simple_dummy_undefined_symbol(kelv_link_info *, const char *, kelv *, asection *, kelv_vma,
                                   bool) {
  return true;
}
bool simple_dummy_reloc_overflow(kelv_link_info *, const char *, const char *, kelv_vma, kelv *,
                                 asection *, kelv_vma) {
  return true;
}
bool simple_dummy_reloc_dangerous(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) {
  return true;
}
bool simple_dummy_unattached_reloc(kelv_link_info *, const char *, kelv *, asection *,
                                   kelv_vma) {
  return true;
}
bool simple_dummy_notice(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) {
  return true;
}

// The entries are positional, so their order must match the members of kelv_link_callbacks.
constexpr kelv_link_callbacks simple_callbacks = {
    simple_dummy_add_archive_element, simple_dummy_multiple_definition,
    simple_dummy_multiple_common,     simple_dummy_add_to_set,
    simple_dummy_constructor,         simple_dummy_warning,
    simple_dummy_undefined_symbol,    simple_dummy_reloc_overflow,
    simple_dummy_reloc_dangerous,     simple_dummy_unattached_reloc,
    simple_dummy_notice,              nullptr,
};

struct saved_output_info {
  kelv_vma offset;
  asection *section;
};

// Slots are addressed directly by section->index. Both passes skip an index that is negative or
// not below count, so they stay inside the array.
struct saved_array {
  saved_output_info *info;
  unsigned int count;
};

// The old placement goes into the slot before it is overwritten. With itself as output section and
// offset 0, an address formed as output vma + output offset + value comes down to the section's
// own vma + value.
void simple_save_output_info(kelv *, asection *section, void *ptr) {
  auto *a = static_cast<saved_array *>(ptr);
  if (section->index < 0 || static_cast<unsigned int>(section->index) >= a->count) return;
  a->info[section->index].offset = section->output_offset;
  a->info[section->index].section = section->output_section;
  section->output_offset = 0;
  section->output_section = section;
}

// Must run after the save pass and with the same array; an unfilled slot still holds the zeros of
// calloc and would wipe the section's placement.
void simple_restore_output_info(kelv *, asection *section, void *ptr) {
  auto *a = static_cast<saved_array *>(ptr);
  if (section->index < 0 || static_cast<unsigned int>(section->index) >= a->count) return;
  section->output_offset = a->info[section->index].offset;
  section->output_section = a->info[section->index].section;
}

}  // namespace

// A non-null outbuf must have room for _raw_size bytes. With a null one the buffer is allocated
// here and passes to the caller, who has to free it. On failure the result is null, and only a
// buffer allocated here is freed.
kelv_byte *kelv_simple_get_relocated_section_contents(kelv *abfd, asection *sec,
                                                      kelv_byte *outbuf, asymbol **symbol_table) {
  if ((sec->flags & KELV_SEC_RELOC) == 0) {
    if (sec->reloc_done) _kelv_abort("kelv_simple_get_relocated_section_contents");
    kelv_byte *contents = outbuf;
    if (contents == nullptr) {
      contents = static_cast<kelv_byte *>(kelv_malloc(sec->_raw_size));
      if (contents == nullptr) return nullptr;
    }
    if (!kelv_get_section_contents(abfd, sec, contents, 0, sec->_raw_size)) {
      if (outbuf == nullptr) std::free(contents);
      return nullptr;
    }
    return contents;
  }

  kelv_link_info link_info;
  std::memset(&link_info, 0, sizeof link_info);
  link_info.input_kelvs = abfd;
  link_info.hash = abfd->xvec->_kelv_link_hash_table_create(abfd);
  if (link_info.hash == nullptr) return nullptr;
  link_info.callbacks = &simple_callbacks;

  kelv_link_order link_order;
  std::memset(&link_order, 0, sizeof link_order);
  link_order.next = nullptr;
  link_order.type = kelv_indirect_link_order;
  link_order.offset = 0;
  link_order.size = sec->_raw_size;
  link_order.u.indirect.section = sec;

  // Relocating contents that already went through it would add the same values twice, hence the
  // stop on a set reloc_done.
  if (sec->reloc_done) _kelv_abort("kelv_simple_get_relocated_section_contents");

  kelv_byte *data = outbuf;
  if (data == nullptr) {
    data = static_cast<kelv_byte *>(kelv_malloc(sec->_raw_size));
    if (data == nullptr) {
      abfd->xvec->_kelv_link_hash_table_free(link_info.hash);
      return nullptr;
    }
  }
  // Common failure exit once data and the hash table exist. It does not restore the sections, so
  // after the save pass it may run only when the restore pass has.
  auto fail = [&]() -> kelv_byte * {
    if (outbuf == nullptr) std::free(data);
    abfd->xvec->_kelv_link_hash_table_free(link_info.hash);
    return nullptr;
  };

  // Sections are numbered process-wide; the saved array is indexed by the
  // section's index, so it spans the highest index of this file.
  unsigned int count = 0;
  // With section indexes 4, 7 and 9 count becomes 10, and the slots in between are simply unused.
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    if (s->index >= 0 && static_cast<unsigned int>(s->index) + 1 > count)
      count = static_cast<unsigned int>(s->index) + 1;
  saved_array saved{static_cast<saved_output_info *>(
                        std::calloc(count != 0 ? count : 1, sizeof(saved_output_info))),
                    count};
  if (saved.info == nullptr) return fail();
  kelv_map_over_sections(abfd, simple_save_output_info, &saved);

  asymbol **symbols = symbol_table;
  asymbol **own_symbols = nullptr;
  bool ok = true;
  if (symbols == nullptr) {
    // Symbols read here serve only this call; a failure to read them fails it.
    ok = _kelv_generic_link_add_symbols(abfd, &link_info);
    // -1 replaces the bound when adding the symbols failed, so the one test of storage covers both
    // cases.
    long storage = ok ? abfd->xvec->_kelv_get_symtab_upper_bound(abfd) : -1;
    if (storage < 0) ok = false;
    if (ok) {
      // A bound of 0 still gets room for one pointer, because a zero-sized allocation may return
      // null and look like lack of memory.
      own_symbols = static_cast<asymbol **>(
          kelv_malloc(storage > 0 ? static_cast<kelv_size_type>(storage) : sizeof(asymbol *)));
      if (own_symbols == nullptr) ok = false;
    }
    if (ok && abfd->xvec->_kelv_canonicalize_symtab(abfd, own_symbols) < 0) ok = false;
    symbols = own_symbols;
  }

  kelv_byte *contents = nullptr;
  if (ok)
    contents = kelv_get_relocated_section_contents(abfd, &link_info, &link_order, data, false,
                                                   symbols);

  // Also needed when ok is false: the sections were redirected to themselves before the symbols
  // were read.
  kelv_map_over_sections(abfd, simple_restore_output_info, &saved);
  std::free(saved.info);
  // Null when the caller supplied the table, so that table is left alone.
  std::free(own_symbols);

  KELV_ASSERT(sec->_raw_size == sec->_cooked_size);
  // Cleared so that a later request for the same section gets past the reloc_done check above.
  sec->reloc_done = 0;
  if (contents == nullptr) return fail();
  abfd->xvec->_kelv_link_hash_table_free(link_info.hash);
  return contents;
}
