// Chained string hash tables whose entries and keys live in the table's own
// pool, and the output string table built on them.
#include "core/libkelv.h"

#include <cstdlib>
#include <cstring>

static constexpr unsigned int DEFAULT_SIZE = 4051;

unsigned int kelv_hash_string(const char *string) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(string);
  unsigned int hash = 0;
  unsigned int c;
  while ((c = *s++) != '\0') {
    hash += c + (c << 17);
    hash ^= hash >> 2;
  }
  unsigned int len = static_cast<unsigned int>(s - reinterpret_cast<const unsigned char *>(string) - 1);
  hash += len + (len << 17);
  hash ^= hash >> 2;
  return hash;
}

bool kelv_hash_table_init_n(kelv_hash_table *table, kelv_hash_newfunc_type newfunc,
                            unsigned int size) {
  table->memory = nullptr;
  table->table = nullptr;
  if (size == 0) size = 1;
  objalloc *pool = objalloc_create();
  if (pool == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  size_t alloc = sizeof(kelv_hash_entry *) * static_cast<size_t>(size);
  auto **buckets = static_cast<kelv_hash_entry **>(objalloc_alloc(pool, alloc));
  if (buckets == nullptr) {
    objalloc_free(pool);
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  memset(buckets, 0, alloc);
  table->table = buckets;
  table->memory = pool;
  table->size = size;
  table->newfunc = newfunc;
  return true;
}

bool kelv_hash_table_init(kelv_hash_table *table, kelv_hash_newfunc_type newfunc) {
  return kelv_hash_table_init_n(table, newfunc, DEFAULT_SIZE);
}

void kelv_hash_table_free(kelv_hash_table *table) {
  if (table->memory != nullptr) objalloc_free(table->memory);
  table->memory = nullptr;
  table->table = nullptr;
}

// A copy of string in the table's pool, or NULL (no memory).
static const char *copy_string(kelv_hash_table *table, const char *string) {
  size_t len = strlen(string) + 1;
  char *n = static_cast<char *>(kelv_hash_allocate(table, len));
  if (n != nullptr) memcpy(n, string, len);
  return n;
}

kelv_hash_entry *kelv_hash_lookup(kelv_hash_table *table, const char *string, bool create,
                                  bool copy) {
  unsigned int hash = kelv_hash_string(string);
  unsigned int index = hash % table->size;
  for (kelv_hash_entry *hashp = table->table[index]; hashp != nullptr; hashp = hashp->next)
    if (hashp->hash == hash && strcmp(hashp->string, string) == 0) return hashp;

  if (!create) return nullptr;

  kelv_hash_entry *hashp = table->newfunc(nullptr, table, string);
  if (hashp == nullptr) return nullptr;
  if (copy) {
    string = copy_string(table, string);
    if (string == nullptr) return nullptr;
  }
  hashp->string = string;
  hashp->hash = hash;
  hashp->next = table->table[index];
  table->table[index] = hashp;
  return hashp;
}

void kelv_hash_replace(kelv_hash_table *table, kelv_hash_entry *old, kelv_hash_entry *nw) {
  unsigned int index = old->hash % table->size;
  for (kelv_hash_entry **pph = &table->table[index]; *pph != nullptr; pph = &(*pph)->next) {
    if (*pph == old) {
      *pph = nw;
      return;
    }
  }
  _kelv_abort("hash", 444, "kelv_hash_replace");
}

void *kelv_hash_allocate(kelv_hash_table *table, kelv_size_type size) {
  void *ret = size > UINT32_MAX ? nullptr
                                : objalloc_alloc(table->memory, static_cast<unsigned long>(size));
  if (ret == nullptr && size != 0) kelv_set_error(kelv_error_no_memory);
  return ret;
}

kelv_hash_entry *kelv_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                   const char *) {
  if (entry == nullptr)
    entry = static_cast<kelv_hash_entry *>(kelv_hash_allocate(table, sizeof(kelv_hash_entry)));
  return entry;
}

void kelv_hash_traverse(kelv_hash_table *table, bool (*func)(kelv_hash_entry *, void *),
                        void *info) {
  for (unsigned int i = 0; i < table->size; ++i)
    for (kelv_hash_entry *p = table->table[i]; p != nullptr; p = p->next)
      if (!func(p, info)) return;
}

// ---------------------------------------------------------------------------
// Output string tables
// ---------------------------------------------------------------------------

namespace {

constexpr kelv_size_type NO_INDEX = static_cast<kelv_size_type>(-1);

kelv_hash_entry *strtab_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                     const char *string) {
  auto *ret = reinterpret_cast<strtab_hash_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<strtab_hash_entry *>(kelv_hash_allocate(table, sizeof(strtab_hash_entry)));
  if (ret == nullptr) return nullptr;
  ret = reinterpret_cast<strtab_hash_entry *>(
      kelv_hash_newfunc(reinterpret_cast<kelv_hash_entry *>(ret), table, string));
  if (ret != nullptr) {
    ret->index = NO_INDEX;
    ret->next = nullptr;
  }
  return reinterpret_cast<kelv_hash_entry *>(ret);
}

kelv_strtab_hash *stringtab_init(bool xcoff) {
  auto *table = static_cast<kelv_strtab_hash *>(kelv_malloc(sizeof(kelv_strtab_hash)));
  if (table == nullptr) return nullptr;
  if (!kelv_hash_table_init(&table->table, strtab_hash_newfunc)) {
    free(table);
    return nullptr;
  }
  table->size = 0;
  table->first = nullptr;
  table->last = nullptr;
  table->xcoff = xcoff;
  return table;
}

}  // namespace

kelv_strtab_hash *_kelv_stringtab_init() { return stringtab_init(false); }
kelv_strtab_hash *_kelv_xcoff_stringtab_init() { return stringtab_init(true); }

void _kelv_stringtab_free(kelv_strtab_hash *table) {
  kelv_hash_table_free(&table->table);
  free(table);
}

kelv_size_type _kelv_stringtab_add(kelv_strtab_hash *tab, const char *str, bool hash,
                                   bool copy) {
  strtab_hash_entry *entry;
  if (hash) {
    entry = reinterpret_cast<strtab_hash_entry *>(kelv_hash_lookup(&tab->table, str, true, copy));
    if (entry == nullptr) return NO_INDEX;
  } else {
    entry = static_cast<strtab_hash_entry *>(
        kelv_hash_allocate(&tab->table, sizeof(strtab_hash_entry)));
    if (entry == nullptr) return NO_INDEX;
    const char *stored = copy ? copy_string(&tab->table, str) : str;
    if (copy && stored == nullptr) return NO_INDEX;
    entry->root.string = stored;
    entry->root.next = nullptr;
    entry->root.hash = 0;
    entry->index = NO_INDEX;
    entry->next = nullptr;
  }

  if (entry->index == NO_INDEX) {
    entry->index = tab->size;
    tab->size += strlen(str) + 1;
    if (tab->xcoff) {
      entry->index += 2;
      tab->size += 2;
    }
    if (tab->first == nullptr)
      tab->first = entry;
    else
      tab->last->next = entry;
    tab->last = entry;
  }
  return entry->index;
}

kelv_size_type _kelv_stringtab_size(kelv_strtab_hash *tab) { return tab->size; }

bool _kelv_stringtab_emit(kelv *abfd, kelv_strtab_hash *tab) {
  for (strtab_hash_entry *entry = tab->first; entry != nullptr; entry = entry->next) {
    const char *str = entry->root.string;
    kelv_size_type len = strlen(str) + 1;
    if (tab->xcoff) {
      kelv_byte buf[2];
      abfd->xvec->kelv_putx16(len, buf);
      if (kelv_bwrite(buf, 2, abfd) != 2) return false;
    }
    if (kelv_bwrite(str, len, abfd) != len) return false;
  }
  return true;
}
