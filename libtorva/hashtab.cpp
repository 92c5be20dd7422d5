// Open-addressing hash table with double hashing over prime sizes.
#include "hashtab.h"

#include "libtorva.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Must stay in ascending order for the binary search. Each size is about twice the one before, and
// being prime it shares no factor with a probe step, so a probe sequence visits every slot before
// it repeats.
constexpr unsigned int prime_tab[] = {
    7,         13,        31,        61,        127,       251,       509,      1021,
    2039,      4093,      8191,      16381,     32749,     65521,     131071,   262139,
    524287,    1048573,   2097143,   4194301,   8388593,   16777213,  33554393, 67108859,
    134217689, 268435399, 536870909, 1073741789, 2147483647, 4294967291u};
static_assert(sizeof(prime_tab) / sizeof(prime_tab[0]) == 30);

// The smallest listed prime not below n.
unsigned int higher_prime_number(unsigned long n) {
  const unsigned int *low = prime_tab;
  const unsigned int *high = prime_tab + sizeof(prime_tab) / sizeof(prime_tab[0]);
  while (low != high) {
    const unsigned int *mid = low + (high - low) / 2;
    if (n > *mid)
      low = mid + 1;
    else
      high = mid;
  }
  // The search ends past the table when n is larger than the last prime; there is no size to fall
  // back on, so the program stops.
  if (low == prime_tab + sizeof(prime_tab) / sizeof(prime_tab[0]) || n > *low) {
    fprintf(stderr, "Cannot find prime bigger than %lu\n", n);
    abort();
  }
  return *low;
}

// The block must come back with every entry reading as HTAB_EMPTY_ENTRY, because no caller clears
// it. That is why the allocators take a count and a size, as calloc does.
void *alloc_entries(htab_t htab, size_t count) {
  if (htab->alloc_with_arg_f != nullptr)
    return htab->alloc_with_arg_f(htab->alloc_arg, count, sizeof(void *));
  return htab->alloc_f(count, sizeof(void *));
}

// Frees a block of the table through whichever release function it has.
void free_block(htab_t htab, void *block) {
  // With neither function set the block is not released here and stays with its allocator.
  if (htab->free_f != nullptr)
    htab->free_f(block);
  else if (htab->free_with_arg_f != nullptr)
    htab->free_with_arg_f(htab->alloc_arg, block);
}

// A slot that holds an element (neither empty nor deleted).
inline bool is_live(const void *entry) {
  return entry != HTAB_EMPTY_ENTRY && entry != HTAB_DELETED_ENTRY;
}

// Deletes the element of a live slot and marks the slot deleted.
void delete_slot(htab_t htab, void **slot) {
  // The destructor needs the element, so it runs before the slot is overwritten. The slot becomes
  // deleted, not empty, because an empty slot would end the search for elements stored further
  // along the same probe sequence.
  if (htab->del_f != nullptr) htab->del_f(*slot);
  *slot = HTAB_DELETED_ENTRY;
  // n_elements is not lowered: it counts deleted slots too, and the live count is n_elements -
  // n_deleted.
  htab->n_deleted++;
}

inline unsigned int first_index(hashval_t hash, unsigned int size) { return hash % size; }
// The step lies between 1 and size - 2, so it is never zero and one subtraction is enough to wrap
// the index. With size 13 and hash 100 the index starts at 9 and the step is 1 + 100 % 11 = 2,
// giving 9, 11, 0. The smallest size, 7, keeps the divisor above zero.
inline unsigned int probe_step(hashval_t hash, unsigned int size) {
  return 1 + hash % (size - 2);
}

// First empty slot of an element's probe sequence in a freshly built array.
void **find_empty_slot_for_expand(htab_t htab, hashval_t hash) {
  unsigned int size = htab->size;
  unsigned int index = first_index(hash, size);
  unsigned int step = probe_step(hash, size);
  for (;;) {
    void **slot = htab->entries + index;
    if (*slot == HTAB_EMPTY_ENTRY) return slot;
    // A new array has no deleted slots, so finding one means that the table is corrupt.
    if (*slot == HTAB_DELETED_ENTRY) abort();
    index += step;
    if (index >= size) index -= size;
  }
}

// Rebuilds the table without its deleted slots, growing or shrinking it when needed. Slot pointers
// obtained earlier are invalid afterwards, because the elements move to a new array.
bool htab_expand(htab_t htab) {
  void **oentries = htab->entries;
  unsigned int osize = htab->size;
  unsigned int live = htab->n_elements - htab->n_deleted;

  unsigned int nsize = osize;
  // With 13 slots and 10 live elements, 13 < 20 grows the table to 31. With 3 live the size stays
  // 13 and only the deleted slots go. With 61 slots and 4 live, 32 < 61 shrinks it to 13. Tables
  // of 32 slots or fewer never shrink.
  if (osize < 2ul * live || (live * 8ul < osize && osize > 32))
    nsize = higher_prime_number(2ul * live);

  auto **nentries = static_cast<void **>(alloc_entries(htab, nsize));
  // Nothing in the table has changed yet, so a failed allocation leaves it usable.
  if (nentries == nullptr) return false;
  htab->entries = nentries;
  htab->size = nsize;
  htab->n_elements = live;
  htab->n_deleted = 0;

  for (unsigned int i = 0; i < osize; ++i) {
    void *x = oentries[i];
    // Elements are placed by hash_f again, so a hash that a caller passed to a _with_hash function
    // must equal hash_f of the stored element, or the element is lost after a rebuild.
    if (is_live(x))
      *find_empty_slot_for_expand(htab, htab->hash_f(x)) = x;
  }
  free_block(htab, oentries);
  return true;
}

}  // namespace

namespace {

// A table record and its first entry array of a prime size not below
// `size`, through alloc (count, size) and release (block); NULL when either
// allocation fails.
template <class Alloc, class Release>
htab_t new_table(size_t size, Alloc alloc, Release release) {
  unsigned int nsize = higher_prime_number(size);
  // The counters and the unused function pointers are not set here or by the callers, so this
  // block must come back zeroed as well.
  auto result = static_cast<htab_t>(alloc(1, sizeof(htab)));
  if (result == nullptr) return nullptr;
  result->entries = static_cast<void **>(alloc(nsize, sizeof(void *)));
  if (result->entries == nullptr) {
    release(result);
    return nullptr;
  }
  result->size = nsize;
  return result;
}

}  // namespace

htab_t htab_create_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                         htab_alloc alloc_f, htab_free free_f) {
  htab_t result = new_table(
      size, alloc_f, [free_f](void *block) { if (free_f != nullptr) free_f(block); });
  if (result == nullptr) return nullptr;
  result->hash_f = hash_f;
  result->eq_f = eq_f;
  result->del_f = del_f;
  result->alloc_f = alloc_f;
  result->free_f = free_f;
  return result;
}

htab_t htab_create_alloc_ex(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                            void *alloc_arg, htab_alloc_with_arg alloc_f,
                            htab_free_with_arg free_f) {
  // The lambdas add alloc_arg to each call, because the table's own function pointers are not set
  // until new_table has returned.
  htab_t result = new_table(
      size, [=](size_t count, size_t each) { return alloc_f(alloc_arg, count, each); },
      [=](void *block) { if (free_f != nullptr) free_f(alloc_arg, block); });
  if (result == nullptr) return nullptr;
  htab_set_functions_ex(result, hash_f, eq_f, del_f, alloc_arg, alloc_f, free_f);
  return result;
}

void htab_set_functions_ex(htab_t htab, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                           void *alloc_arg, htab_alloc_with_arg alloc_f,
                           htab_free_with_arg free_f) {
  htab->hash_f = hash_f;
  htab->eq_f = eq_f;
  htab->del_f = del_f;
  htab->alloc_arg = alloc_arg;
  htab->alloc_with_arg_f = alloc_f;
  htab->free_with_arg_f = free_f;
}

htab_t htab_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f) {
  return htab_create_alloc(size, hash_f, eq_f, del_f, xcalloc, free);
}

htab_t htab_try_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f) {
  // Since calloc can return null, so can this function, and so can a later insertion that has to
  // expand the table.
  return htab_create_alloc(size, hash_f, eq_f, del_f, calloc, free);
}

void htab_delete(htab_t htab) {
  if (htab->del_f != nullptr)
    for (unsigned int i = htab->size; i-- > 0;) {
      void *x = htab->entries[i];
      if (is_live(x)) htab->del_f(x);
    }
  free_block(htab, htab->entries);
  // The record goes last, because free_block reads the release function from it.
  free_block(htab, htab);
}

void htab_empty(htab_t htab) {
  for (unsigned int i = htab->size; i-- > 0;) {
    void *x = htab->entries[i];
    if (htab->del_f != nullptr && is_live(x)) htab->del_f(x);
    // Empty instead of deleted: no element is left for a probe sequence to reach beyond this slot.
    htab->entries[i] = HTAB_EMPTY_ENTRY;
  }
}

void *htab_find_with_hash(htab_t htab, const void *element, hashval_t hash) {
  unsigned int size = htab->size;
  unsigned int index = first_index(hash, size);
  unsigned int step = probe_step(hash, size);
  htab->searches++;
  for (;;) {
    void *entry = htab->entries[index];
    // The loop ends here for an absent element, so the table must always keep at least one empty
    // slot; the load limit on insertion provides for that.
    if (entry == HTAB_EMPTY_ENTRY) return nullptr;
    // The stored entry is the first argument and the caller's element the second, which matters
    // when eq_f compares an entry with a bare key.
    if (entry != HTAB_DELETED_ENTRY && htab->eq_f(entry, element)) return entry;
    htab->collisions++;
    index += step;
    if (index >= size) index -= size;
  }
}

void *htab_find(htab_t htab, const void *element) {
  return htab_find_with_hash(htab, element, htab->hash_f(element));
}

// Returns the slot of an equal element or, with INSERT, an empty slot for the caller to fill. The
// new element is already counted, so the caller must store it before using the table again.
void **htab_find_slot_with_hash(htab_t htab, const void *element, hashval_t hash,
                                insert_option insert) {
  // Deleted slots count towards the limit of three quarters, since they lengthen probes too. With
  // 13 slots, 9 entries pass (36 < 39) and 10 cause a rebuild (40 >= 39).
  if (insert == INSERT && htab->n_elements * 4ul >= htab->size * 3ul)
    if (!htab_expand(htab)) return nullptr;

  unsigned int size = htab->size;
  unsigned int index = first_index(hash, size);
  unsigned int step = probe_step(hash, size);
  void **first_deleted_slot = nullptr;
  htab->searches++;
  for (;;) {
    void **slot = htab->entries + index;
    void *entry = *slot;
    if (entry == HTAB_EMPTY_ENTRY) {
      if (insert == NO_INSERT) return nullptr;
      htab->n_elements++;
      // The first deleted slot is reused only once an empty one proves the element absent, as an
      // equal element could lie beyond it. It is reset to empty so that the caller can tell a new
      // slot from a found one.
      if (first_deleted_slot != nullptr) {
        *first_deleted_slot = HTAB_EMPTY_ENTRY;
        return first_deleted_slot;
      }
      return slot;
    }
    if (entry == HTAB_DELETED_ENTRY) {
      if (first_deleted_slot == nullptr) first_deleted_slot = slot;
    } else if (htab->eq_f(entry, element)) {
      return slot;
    }
    htab->collisions++;
    index += step;
    if (index >= size) index -= size;
  }
}

void **htab_find_slot(htab_t htab, const void *element, insert_option insert) {
  return htab_find_slot_with_hash(htab, element, htab->hash_f(element), insert);
}

void htab_remove_elt(htab_t htab, void *element) {
  void **slot = htab_find_slot(htab, element, NO_INSERT);
  // Removing an element that is not in the table does nothing.
  if (slot == nullptr) return;
  delete_slot(htab, slot);
}

void htab_clear_slot(htab_t htab, void **slot) {
  // Accepts only a live slot of the current array; a pointer kept from before a rebuild fails the
  // range check or names memory that is no longer the table's.
  if (slot < htab->entries || slot >= htab->entries + htab->size || !is_live(*slot)) abort();
  delete_slot(htab, slot);
}

// The callback may clear the slot it is given, which only marks it, but must not insert: an
// expansion would free the array being walked. A zero result ends the walk.
void htab_traverse_noresize(htab_t htab, htab_trav callback, void *info) {
  void **slot = htab->entries;
  void **limit = slot + htab->size;
  for (; slot < limit; ++slot) {
    void *x = *slot;
    if (is_live(x) && !callback(slot, info)) break;
  }
}

void htab_traverse(htab_t htab, htab_trav callback, void *info) {
  // A table that has become mostly empty is shrunk first. A failed shrink
  // leaves the table as it was, which is still correct to walk.
  if (htab_elements(htab) * 8 < htab->size) htab_expand(htab);
  htab_traverse_noresize(htab, callback, info);
}

size_t htab_size(htab_t htab) { return htab->size; }
size_t htab_elements(htab_t htab) { return htab->n_elements - htab->n_deleted; }
double htab_collisions(htab_t htab) {
  // Avoids a division by zero before the first search.
  if (htab->searches == 0) return 0.0;
  return static_cast<double>(htab->collisions) / htab->searches;
}

hashval_t hash_pointer(const void *p) {
  // Pointers aligned to 8 bytes have three zero low bits; dropping them turns 0x1000 and 0x1008
  // into the neighbours 0x200 and 0x201.
  return static_cast<hashval_t>(static_cast<intptr_t>(reinterpret_cast<uintptr_t>(p)) >> 3);
}

int eq_pointer(const void *a, const void *b) { return a == b; }

hashval_t htab_hash_string(const void *p) {
  const unsigned char *str = static_cast<const unsigned char *>(p);
  hashval_t r = 0;
  unsigned char c;
  while ((c = *str++) != 0) r = r * 67 + c - 113;
  return r;
}

// Bob Jenkins' 1996 hash (lookup2).
namespace {
// Each step changes one word using only the other two, so it can be undone and different inputs
// never merge here. The order of the steps is part of the hash.
inline void mix(hashval_t &a, hashval_t &b, hashval_t &c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}
inline hashval_t word_le(const unsigned char *k) {
  // Built byte by byte, so the result does not depend on the host's byte order and k needs no
  // alignment: 78 56 34 12 gives 0x12345678.
  return k[0] + (static_cast<hashval_t>(k[1]) << 8) + (static_cast<hashval_t>(k[2]) << 16) +
         (static_cast<hashval_t>(k[3]) << 24);
}
}  // namespace

// Passing the result of one call as initval of the next hashes several pieces as a chain.
hashval_t iterative_hash(const void *k_in, size_t length, hashval_t initval) {
  const unsigned char *k = static_cast<const unsigned char *>(k_in);
  hashval_t a = 0x9e3779b9, b = 0x9e3779b9, c = initval;
  size_t len = length;
  while (len >= 12) {
    a += word_le(k);
    b += word_le(k + 4);
    c += word_le(k + 8);
    mix(a, b, c);
    k += 12;
    len -= 12;
  }
  c += static_cast<hashval_t>(length);
  // Adds the 0 to 11 bytes left over by falling through the cases. For 14 bytes, one round takes
  // 12 and case 2 then adds k[1] and k[0] to a.
  switch (len) {  // the low byte of c is taken by the length
    case 11: c += static_cast<hashval_t>(k[10]) << 24; [[fallthrough]];
    case 10: c += static_cast<hashval_t>(k[9]) << 16; [[fallthrough]];
    case 9: c += static_cast<hashval_t>(k[8]) << 8; [[fallthrough]];
    case 8: b += static_cast<hashval_t>(k[7]) << 24; [[fallthrough]];
    case 7: b += static_cast<hashval_t>(k[6]) << 16; [[fallthrough]];
    case 6: b += static_cast<hashval_t>(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += static_cast<hashval_t>(k[3]) << 24; [[fallthrough]];
    case 3: a += static_cast<hashval_t>(k[2]) << 16; [[fallthrough]];
    case 2: a += static_cast<hashval_t>(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
  }
  mix(a, b, c);
  return c;
}
