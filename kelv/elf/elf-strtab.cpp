// The ELF string table of the writer and the linker: reference-counted
// strings, finalized once; unreferenced strings are dropped and a string
// that ends a longer kept string is stored inside it.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/tail-merge.h"
#include "elf/elf-kelv.h"

namespace {

// Collects strings under stable integer keys, then lays them out as one block of null-terminated
// bytes. Adding a string interns it in a hash table and counts one reference; the key is its slot
// in array, where slot 0 stands for the empty string. Finalizing drops strings without references,
// places a string that ends another one inside it, and replaces the stored keys by byte offsets.
// After that, an offset lookup exchanges one reference for one offset, and emit expects the
// references to be used up. A nonzero sec_size separates the two phases.
constexpr kelv_size_type NO_INDEX = static_cast<kelv_size_type>(-1);
constexpr kelv_size_type FIRST_ALLOC = 64;

elf_strtab_hash_entry *entry_of(kelv_hash_entry *e) {
  return reinterpret_cast<elf_strtab_hash_entry *>(e);
}

const unsigned char *ustr(const elf_strtab_hash_entry *e) {
  return reinterpret_cast<const unsigned char *>(e->root.string);
}

// sec_size is at least 1 after finalizing, even with no strings, because the leading null byte is
// counted.
bool finalized(const elf_strtab_hash *tab) { return tab->sec_size != 0; }

// Longer strings first; equal lengths in byte order.
int cmplengthentry(const void *a, const void *b) {
  auto A = *static_cast<elf_strtab_hash_entry *const *>(a);
  auto B = *static_cast<elf_strtab_hash_entry *const *>(b);
  if (A->len < B->len) return 1;
  if (A->len > B->len) return -1;
  return std::memcmp(A->root.string, B->root.string, A->len);
}

}  // namespace

kelv_hash_entry *elf_strtab_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                         const char *string) {
  if (entry == nullptr)
    entry = static_cast<kelv_hash_entry *>(kelv_hash_allocate(table, sizeof(elf_strtab_hash_entry)));
  if (entry == nullptr) return nullptr;
  entry = kelv_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    elf_strtab_hash_entry *ret = entry_of(entry);
    // A zero length marks an entry that has no key yet; _kelv_elf_strtab_add tests it to tell a
    // new string from a repeated one.
    ret->len = 0;
    ret->refcount = 0;
    ret->u.index = NO_INDEX;
  }
  return entry;
}

elf_strtab_hash *_kelv_elf_strtab_init() {
  auto table = static_cast<elf_strtab_hash *>(kelv_malloc(sizeof(elf_strtab_hash)));
  if (table == nullptr) return nullptr;
  if (!kelv_hash_table_init(&table->table, elf_strtab_hash_newfunc)) {
    std::free(table);
    return nullptr;
  }
  table->sec_size = 0;
  // Slot 0 is taken from the start, so key 0 can mean the empty string and the first real string
  // gets key 1.
  table->size = 1;
  table->alloced = FIRST_ALLOC;
  table->array = static_cast<elf_strtab_hash_entry **>(
      kelv_malloc(table->alloced * sizeof(elf_strtab_hash_entry *)));
  if (table->array == nullptr) {
    kelv_hash_table_free(&table->table);
    std::free(table);
    return nullptr;
  }
  table->array[0] = nullptr;
  return table;
}

void _kelv_elf_strtab_free(elf_strtab_hash *tab) {
  if (tab == nullptr) return;
  kelv_hash_table_free(&tab->table);
  std::free(tab->array);
  std::free(tab);
}

kelv_size_type _kelv_elf_strtab_add(elf_strtab_hash *tab, const char *str, kelv_boolean copy) {
  if (*str == '\0') return 0;
  KELV_ASSERT(!finalized(tab), "elf-strtab.c", 160);
  elf_strtab_hash_entry *entry = entry_of(kelv_hash_lookup(&tab->table, str, true, copy));
  if (entry == nullptr) return NO_INDEX;
  entry->refcount++;
  // A repeated string skips this block and gets the same key with one more reference. That also
  // holds after its references were cleared, since its length stays set.
  if (entry->len == 0) {
    std::size_t len = std::strlen(str) + 1;
    if (len > UINT32_MAX) {
      kelv_set_error(kelv_error_bad_value);
      return NO_INDEX;
    }
    if (tab->size == tab->alloced) {
      kelv_size_type amt = tab->alloced * 2 * sizeof(elf_strtab_hash_entry *);
      auto grown = static_cast<elf_strtab_hash_entry **>(kelv_realloc(tab->array, amt));
      if (grown == nullptr) return NO_INDEX;
      // array and alloced change after the larger block exists, so a failed growth leaves the old
      // array in use.
      tab->array = grown;
      tab->alloced *= 2;
    }
    entry->len = static_cast<uint32_t>(len);
    entry->u.index = tab->size++;
    tab->array[entry->u.index] = entry;
  }
  return entry->u.index;
}

// A key that names an entry of the table (reported otherwise; the caller
// then leaves the table alone).
static bool key_ok(const elf_strtab_hash *tab, kelv_size_type idx, int line) {
  KELV_ASSERT(!finalized(tab), "elf-strtab.c", line);
  bool ok = idx < tab->size;
  KELV_ASSERT(ok, "elf-strtab.c", line + 1);
  return ok;
}

void _kelv_elf_strtab_addref(elf_strtab_hash *tab, kelv_size_type idx) {
  // Ignoring NO_INDEX lets a caller pass on the result of a failed add.
  if (idx == 0 || idx == NO_INDEX) return;
  if (!key_ok(tab, idx, 194)) return;
  tab->array[idx]->refcount++;
}

void _kelv_elf_strtab_delref(elf_strtab_hash *tab, kelv_size_type idx) {
  if (idx == 0 || idx == NO_INDEX) return;
  if (!key_ok(tab, idx, 206)) return;
  elf_strtab_hash_entry *e = tab->array[idx];
  KELV_ASSERT(e->refcount > 0, "elf-strtab.c", 208);
  if (e->refcount > 0) e->refcount--;
}

void _kelv_elf_strtab_clear_all_refs(elf_strtab_hash *tab) {
  // Keys and strings stay, so references can be counted afresh with _kelv_elf_strtab_addref before
  // finalizing.
  for (kelv_size_type idx = 1; idx < tab->size; idx++) tab->array[idx]->refcount = 0;
}

kelv_size_type _kelv_elf_strtab_size(elf_strtab_hash *tab) {
  // Before finalizing this is a count of slots, slot 0 included; afterwards it is the section size
  // in bytes.
  return tab->sec_size != 0 ? tab->sec_size : tab->size;
}

kelv_size_type _kelv_elf_strtab_offset(elf_strtab_hash *tab, kelv_size_type idx) {
  if (idx == 0) return 0;
  bool ok = idx < tab->size;
  KELV_ASSERT(ok, "elf-strtab.c", 238);
  KELV_ASSERT(finalized(tab), "elf-strtab.c", 239);
  if (!ok) return 0;
  elf_strtab_hash_entry *e = tab->array[idx];
  KELV_ASSERT(e->refcount > 0, "elf-strtab.c", 241);
  // A lookup uses up one reference, so a holder asks once per reference; emit reports entries with
  // references left over.
  if (e->refcount > 0) e->refcount--;
  return e->u.index;
}

kelv_boolean _kelv_elf_strtab_emit(kelv *abfd, elf_strtab_hash *tab) {
  kelv_size_type off = 1;
  if (kelv_bwrite("", 1, abfd) != 1) return false;
  for (kelv_size_type i = 1; i < tab->size; ++i) {
    elf_strtab_hash_entry *e = tab->array[i];
    KELV_ASSERT(e->refcount == 0, "elf-strtab.c", 267);
    // Zero length here means dropped or stored inside another string, so there are no bytes of its
    // own to write.
    if (e->len == 0) continue;
    // Strings go out in key order, the order in which finalize gives out offsets; changing one
    // loop means changing the other.
    if (kelv_bwrite(e->root.string, e->len, abfd) != e->len) return false;
    off += e->len;
  }
  KELV_ASSERT(off == tab->sec_size, "elf-strtab.c", 280);
  return true;
}

void _kelv_elf_strtab_finalize(elf_strtab_hash *tab) {
  // Entries that keep a reference, longest first.
  auto array = static_cast<elf_strtab_hash_entry **>(
      kelv_malloc(tab->size * sizeof(elf_strtab_hash_entry *)));
  if (array != nullptr) {
    kelv_size_type n = 0;
    for (kelv_size_type i = 1; i < tab->size; ++i) {
      if (tab->array[i]->refcount != 0)
        array[n++] = tab->array[i];
      else
        tab->array[i]->len = 0;
    }
    std::qsort(array, n, sizeof(elf_strtab_hash_entry *), cmplengthentry);

    merge_string_tails(
        array, n, [](const elf_strtab_hash_entry *e) { return ustr(e); },
        [](const elf_strtab_hash_entry *e) { return std::size_t{e->len}; },
        [](elf_strtab_hash_entry *e, elf_strtab_hash_entry *holder) {
          e->u.suffix = holder;
          e->len = 0;
        });
    std::free(array);
  }

  // Offsets of the strings stored by themselves, in key order...
  kelv_size_type size = 1;
  for (kelv_size_type i = 1; i < tab->size; ++i) {
    elf_strtab_hash_entry *e = tab->array[i];
    if (e->refcount != 0 && e->len != 0) {
      e->u.index = size;
      size += e->len;
    }
  }
  tab->sec_size = size;
  // ...then of the strings stored inside them.
  for (kelv_size_type i = 1; i < tab->size; ++i) {
    elf_strtab_hash_entry *e = tab->array[i];
    if (e->refcount != 0 && e->len == 0) {
      elf_strtab_hash_entry *s = e->u.suffix;
      // The holder must be stored by itself, with its offset already set by the loop above. With
      // ".rela.text" at offset 1 and length 11, ".text" gets 1 + (11 - 5 - 1) = 6.
      e->u.index = s->u.index + (s->len - std::strlen(e->root.string) - 1);
    }
  }
}
