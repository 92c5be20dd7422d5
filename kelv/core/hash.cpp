// Chained string hash tables whose entries and keys live in the table's own
// pool, and the output string table built on them.
#include "core/key-mix.h"
#include "core/libkelv.h"

#include <cstdlib>
#include <cstring>

static constexpr unsigned int DEFAULT_SIZE = 4051;
static constexpr unsigned int FIRST_SLOTS = 16;

namespace {

// Both hashes of a key in one pass: `full` is the table's hash (it picks
// the bucket and is kept in the entry); `key` places the entry in the
// lookup index and spreads names that differ only in a few digits, which
// `full` maps onto few values.
struct key_hashes {
  unsigned int full;
  unsigned int key;
};

key_hashes hash_key(const char *string) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(string);
  unsigned int hash = 0;
  key_mix mix;
  unsigned int c;
  while ((c = *s++) != '\0') {
    hash += c + (c << 17);
    hash ^= hash >> 2;
    mix.add(c);
  }
  unsigned int len = static_cast<unsigned int>(s - reinterpret_cast<const unsigned char *>(string) - 1);
  hash += len + (len << 17);
  hash ^= hash >> 2;
  return {hash, mix.done()};
}

// The index with twice the slots; false: no memory (the index is unchanged).
bool grow_slots(kelv_hash_table *table) {
  unsigned int old_count = table->slots == nullptr ? 0 : table->slot_mask + 1;
  if (old_count > UINT32_MAX / 4) return false;
  unsigned int count = old_count == 0 ? FIRST_SLOTS : old_count * 2;
  auto *slots = static_cast<kelv_hash_slot *>(calloc(count, sizeof(kelv_hash_slot)));
  if (slots == nullptr) return false;
  unsigned int mask = count - 1;
  for (unsigned int i = 0; i < old_count; ++i) {
    const kelv_hash_slot &from = table->slots[i];
    if (from.entry == nullptr) continue;
    unsigned int j = from.key & mask;
    while (slots[j].entry != nullptr) j = (j + 1) & mask;
    slots[j] = from;
  }
  free(table->slots);
  table->slots = slots;
  table->slot_mask = mask;
  return true;
}

// The slot that holds the entry keyed `string`, or the free slot where it
// would go; NULL when the index is empty.
kelv_hash_slot *find_slot(kelv_hash_table *table, const char *string, key_hashes h) {
  if (table->slots == nullptr) return nullptr;
  unsigned int mask = table->slot_mask;
  for (unsigned int i = h.key & mask;; i = (i + 1) & mask) {
    kelv_hash_slot *slot = &table->slots[i];
    kelv_hash_entry *e = slot->entry;
    if (e == nullptr || (slot->key == h.key && e->hash == h.full && strcmp(e->string, string) == 0))
      return slot;
  }
}

// Room in `added` for one more entry.
bool room_to_add(kelv_hash_table *table) {
  if (table->added_count < table->added_room) return true;
  if (table->added_room > UINT32_MAX / 4) return false;
  unsigned int room = table->added_room == 0 ? FIRST_SLOTS : table->added_room * 2;
  auto *added = static_cast<kelv_hash_entry **>(realloc(table->added, room * sizeof(kelv_hash_entry *)));
  if (added == nullptr) return false;
  table->added = added;
  table->added_room = room;
  return true;
}

// Whether the walk's order is kept: for a table with chains of its own
// making, once they are made.
bool keeps_order(const kelv_hash_table *table) {
  return table->table != nullptr && !table->chains_outside;
}

// The bucket heads, made from the pending list when first needed; the
// pending entries then wait in `added` for the walk's order.
kelv_hash_entry **make_buckets(kelv_hash_table *table) {
  if (table->table != nullptr) return table->table;
  size_t alloc = sizeof(kelv_hash_entry *) * static_cast<size_t>(table->size);
  auto **buckets = static_cast<kelv_hash_entry **>(objalloc_alloc(table->memory, alloc));
  if (buckets == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return nullptr;
  }
  memset(buckets, 0, alloc);
  kelv_hash_entry *oldest = nullptr;
  unsigned int n = 0;
  for (kelv_hash_entry *p = table->pending, *next; p != nullptr; p = next, ++n) {
    next = p->next;
    p->next = oldest;
    oldest = p;
  }
  if (!table->chains_outside && n > 0) {
    auto *added = static_cast<kelv_hash_entry **>(malloc(n * sizeof(kelv_hash_entry *)));
    if (added == nullptr) {
      // Put back as they were.
      kelv_hash_entry *newest = nullptr;
      for (kelv_hash_entry *p = oldest, *next; p != nullptr; p = next) {
        next = p->next;
        p->next = newest;
        newest = p;
      }
      table->pending = newest;
      kelv_set_error(kelv_error_no_memory);
      return nullptr;
    }
    unsigned int k = 0;
    for (kelv_hash_entry *p = oldest; p != nullptr; p = p->next) added[k++] = p;
    free(table->added);
    table->added = added;
    table->added_count = n;
    table->added_room = n;
  }
  // Oldest first, each pushed at its chain's head: the chains are as if the
  // entries had been added to them one by one.
  for (kelv_hash_entry *p = oldest, *next; p != nullptr; p = next) {
    next = p->next;
    unsigned int index = p->hash % table->size;
    p->next = buckets[index];
    buckets[index] = p;
  }
  table->pending = nullptr;
  table->table = buckets;
  return buckets;
}

// Puts the entries of `added` in their place in the walk's order: in each
// bucket's run, newest first, before the entries it had (as each was pushed
// at its chain's head). False: no memory (the order is as it was).
bool place_added(kelv_hash_table *table) {
  unsigned int m = table->added_count;
  if (m == 0) return true;
  unsigned int size = table->size;
  auto *start = static_cast<unsigned int *>(calloc(static_cast<size_t>(size) + 1, sizeof(unsigned int)));
  auto *fresh = static_cast<kelv_hash_walk_item *>(malloc(m * sizeof(kelv_hash_walk_item)));
  size_t total = static_cast<size_t>(table->order_count) + m;
  auto *order = static_cast<kelv_hash_walk_item *>(malloc(total * sizeof(kelv_hash_walk_item)));
  if (start == nullptr || fresh == nullptr || order == nullptr) {
    free(start);
    free(fresh);
    free(order);
    return false;
  }
  kelv_hash_entry **added = table->added;
  for (unsigned int k = 0; k < m; ++k) start[added[k]->hash % size + 1]++;
  for (unsigned int b = 0; b < size; ++b) start[b + 1] += start[b];
  for (unsigned int k = m; k-- > 0;) {
    unsigned int b = added[k]->hash % size;
    fresh[start[b]++] = {added[k], b};
  }
  const kelv_hash_walk_item *old = table->order;
  unsigned int i = 0, j = 0, n = table->order_count, out = 0;
  while (i < n || j < m) {
    if (j < m && (i == n || fresh[j].bucket <= old[i].bucket))
      order[out++] = fresh[j++];
    else
      order[out++] = old[i++];
  }
  free(start);
  free(fresh);
  free(table->order);
  table->order = order;
  table->order_count = out;
  table->added_count = 0;
  return true;
}

// Walks the chains on from `p` in bucket `bucket`.
void walk_chains(kelv_hash_table *table, unsigned int bucket, kelv_hash_entry *p,
                 bool (*func)(kelv_hash_entry *, void *), void *info) {
  for (unsigned int i = bucket;;) {
    for (; p != nullptr; p = p->next)
      if (!func(p, info)) return;
    if (++i >= table->size) return;
    p = table->table[i];
  }
}

}  // namespace

unsigned int kelv_hash_string(const char *string) { return hash_key(string).full; }

namespace {

// A table that owns nothing: its pool, index, chains and walk order unset.
void clear_table(kelv_hash_table *table) {
  table->memory = nullptr;
  table->table = nullptr;
  table->slots = nullptr;
  table->slot_mask = 0;
  table->count = 0;
  table->pending = nullptr;
  table->order = nullptr;
  table->order_count = 0;
  table->added = nullptr;
  table->added_count = 0;
  table->added_room = 0;
  table->changes = 0;
  table->chains_outside = false;
}

}  // namespace

bool kelv_hash_table_init_n(kelv_hash_table *table, kelv_hash_newfunc_type newfunc,
                            unsigned int size) {
  clear_table(table);
  if (size == 0) size = 1;
  objalloc *pool = objalloc_create();
  if (pool == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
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
  free(table->slots);
  free(table->order);
  free(table->added);
  clear_table(table);
}

kelv_hash_entry **kelv_hash_table_buckets(kelv_hash_table *table) {
  table->chains_outside = true;
  return make_buckets(table);
}

void kelv_hash_table_empty(kelv_hash_table *table) {
  if (table->table != nullptr) memset(table->table, 0, table->size * sizeof(kelv_hash_entry *));
  if (table->slots != nullptr) memset(table->slots, 0, (table->slot_mask + 1) * sizeof(kelv_hash_slot));
  table->count = 0;
  table->pending = nullptr;
  table->order_count = 0;
  table->added_count = 0;
  table->changes++;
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
  key_hashes h = hash_key(string);
  kelv_hash_slot *slot = find_slot(table, string, h);
  if (slot != nullptr && slot->entry != nullptr) return slot->entry;

  if (!create) return nullptr;

  // At most half the slots in use, so that a search ends soon.
  if (slot == nullptr || (table->count + 1) * 2 > table->slot_mask + 1) {
    if (!grow_slots(table)) {
      kelv_set_error(kelv_error_no_memory);
      return nullptr;
    }
    slot = nullptr;
  }
  if (keeps_order(table) && !room_to_add(table)) {
    kelv_set_error(kelv_error_no_memory);
    return nullptr;
  }
  kelv_hash_entry *hashp = table->newfunc(nullptr, table, string);
  if (hashp == nullptr) return nullptr;
  if (copy) {
    string = copy_string(table, string);
    if (string == nullptr) return nullptr;
  }
  hashp->string = string;
  hashp->hash = h.full;
  if (table->table != nullptr) {
    unsigned int index = h.full % table->size;
    hashp->next = table->table[index];
    table->table[index] = hashp;
    if (keeps_order(table)) table->added[table->added_count++] = hashp;
  } else {
    hashp->next = table->pending;
    table->pending = hashp;
  }
  if (slot == nullptr) slot = find_slot(table, string, h);
  slot->entry = hashp;
  slot->key = h.key;
  table->count++;
  table->changes++;
  return hashp;
}

void kelv_hash_replace(kelv_hash_table *table, kelv_hash_entry *old, kelv_hash_entry *nw) {
  kelv_hash_entry **buckets = make_buckets(table);
  if (buckets != nullptr) {
    unsigned int index = old->hash % table->size;
    for (kelv_hash_entry **pph = &buckets[index]; *pph != nullptr; pph = &(*pph)->next) {
      if (*pph != old) continue;
      *pph = nw;
      kelv_hash_slot *slot = find_slot(table, old->string, hash_key(old->string));
      if (slot != nullptr && slot->entry == old) slot->entry = nw;
      for (unsigned int k = 0; k < table->order_count; ++k)
        if (table->order[k].entry == old) table->order[k].entry = nw;
      for (unsigned int k = 0; k < table->added_count; ++k)
        if (table->added[k] == old) table->added[k] = nw;
      table->changes++;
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
  if (table->count == 0 && table->table == nullptr) return;
  if (make_buckets(table) == nullptr) {
    // No memory for the chains: every entry is still visited, newest first.
    for (kelv_hash_entry *p = table->pending; p != nullptr; p = p->next)
      if (!func(p, info)) return;
    return;
  }
  if (!keeps_order(table) || !place_added(table)) {
    walk_chains(table, 0, table->table[0], func, info);
    return;
  }
  // The kept order, fetching entries (and then their keys) ahead of their
  // turn, as the walk goes through them in no order of their addresses. An
  // entry that comes or goes meanwhile ends it: the chains take over after
  // the entry just visited, as a walk of them would have gone on.
  constexpr unsigned int AHEAD = 32;
  const kelv_hash_walk_item *order = table->order;
  unsigned int n = table->order_count;
  unsigned long changes = table->changes;
  for (unsigned int k = 0; k < n; ++k) {
    if (k + AHEAD < n) __builtin_prefetch(order[k + AHEAD].entry);
    if (k + AHEAD / 2 < n) __builtin_prefetch(order[k + AHEAD / 2].entry->string);
    kelv_hash_entry *p = order[k].entry;
    if (!func(p, info)) return;
    if (table->changes != changes) {
      // (A walk inside `func` may have made a new order: `order` is gone.)
      walk_chains(table, p->hash % table->size, p->next, func, info);
      return;
    }
  }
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
    entry->len = strlen(str) + 1;
    tab->size += entry->len;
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

void _kelv_stringtab_prefetch(kelv_strtab_hash *tab, const char *str) {
  const kelv_hash_table *table = &tab->table;
  if (table->slots != nullptr) __builtin_prefetch(&table->slots[hash_key(str).key & table->slot_mask]);
}

kelv_size_type _kelv_stringtab_size(kelv_strtab_hash *tab) { return tab->size; }

bool _kelv_stringtab_emit(kelv *abfd, kelv_strtab_hash *tab) {
  // The strings go out gathered in pieces, not one write each.
  kelv_byte piece[16 * 1024];
  size_t used = 0;
  auto flush = [&]() {
    bool ok = used == 0 || kelv_bwrite(piece, used, abfd) == used;
    used = 0;
    return ok;
  };
  auto put = [&](const void *p, kelv_size_type n) {
    if (used + n > sizeof piece) {
      if (!flush()) return false;
      if (n > sizeof piece) return kelv_bwrite(p, n, abfd) == n;
    }
    memcpy(piece + used, p, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
    return true;
  };
  for (strtab_hash_entry *entry = tab->first; entry != nullptr; entry = entry->next) {
    if (tab->xcoff) {
      kelv_byte buf[2];
      abfd->xvec->kelv_putx16(entry->len, buf);
      if (!put(buf, 2)) return false;
    }
    if (!put(entry->root.string, entry->len)) return false;
  }
  return flush();
}
