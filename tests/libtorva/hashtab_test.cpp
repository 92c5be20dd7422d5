/*
 * Checks the open-addressing hash table through its public calls and, at some points, its own
 * fields. Elements are pointers made from small integers whose hash is that integer, so a test can
 * work out by hand which slot an element lands in and which ones collide. Callbacks report through
 * shared state: deleted elements go to a global list that a test clears before relying on it, and
 * the allocators count calls and live blocks so that leaks and failures show up as numbers.
 */
#include "hashtab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Elements are small integers stored as pointers (never 0 or 1, which are
// the empty and deleted markers).
void *elt(uintptr_t v) { return reinterpret_cast<void *>(v << 4); }
// Undoes the shift in elt, so elt(v) hashes to v. In a table of 13 slots 1, 14 and 27 all start at
// slot 1.
hashval_t hash_elt(const void *p) { return static_cast<hashval_t>(reinterpret_cast<uintptr_t>(p) >> 4); }
int eq_elt(const void *a, const void *b) { return a == b; }

std::vector<void *> deleted;
void del_elt(void *p) { deleted.push_back(p); }

// A new element's slot comes back empty and already counted, so the caller must store the element
// before using the table again. A failed assertion here leaves only this helper, not the calling
// test.
void insert(htab_t h, void *e) {
  void **slot = htab_find_slot(h, e, INSERT);
  ASSERT_NE(slot, nullptr);
  *slot = e;
}

TEST(Hashtab, SizesComeFromThePrimeList) {
  htab_t h = htab_create(10, hash_elt, eq_elt, nullptr);
  EXPECT_EQ(htab_size(h), 13u);
  htab_delete(h);
  h = htab_create(0, hash_elt, eq_elt, nullptr);
  EXPECT_EQ(htab_size(h), 7u);
  htab_delete(h);
  h = htab_try_create(4094, hash_elt, eq_elt, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(htab_size(h), 8191u);
  htab_delete(h);
}

// The fill is checked before an insertion: with 9 elements 9 * 4 = 36 is below 13 * 3 = 39, so the
// tenth fits, but with 10 elements 40 passes 39 and the eleventh moves everything to 31 slots.
TEST(Hashtab, InsertExpandsAtThreeQuartersFull) {
  htab_t h = htab_create(10, hash_elt, eq_elt, nullptr);
  for (uintptr_t i = 1; i <= 10; ++i) insert(h, elt(i));
  EXPECT_EQ(htab_size(h), 13u);
  insert(h, elt(11));
  EXPECT_EQ(htab_size(h), 31u);
  EXPECT_EQ(htab_elements(h), 11u);
  for (uintptr_t i = 1; i <= 11; ++i) EXPECT_EQ(htab_find(h, elt(i)), elt(i));
  htab_delete(h);
}

TEST(Hashtab, DuplicateInsertAndMissingLookup) {
  htab_t h = htab_create(10, hash_elt, eq_elt, nullptr);
  insert(h, elt(5));
  void **first = htab_find_slot(h, elt(5), INSERT);
  void **again = htab_find_slot(h, elt(5), INSERT);
  EXPECT_EQ(first, again);
  EXPECT_EQ(*again, elt(5));
  EXPECT_EQ(htab_elements(h), 1u);

  // A missed lookup with NO_INSERT must not reserve a slot, so the raw count below stays at 1.
  EXPECT_EQ(htab_find_slot(h, elt(6), NO_INSERT), nullptr);
  EXPECT_EQ(htab_find(h, elt(6)), nullptr);
  EXPECT_EQ(h->n_elements, 1u);
  htab_delete(h);
}

TEST(Hashtab, RemovalMarksDeletedAndSlotIsReused) {
  deleted.clear();
  htab_t h = htab_create(10, hash_elt, eq_elt, del_elt);
  // 1 and 14 share the first slot of a 13-slot table.
  insert(h, elt(1));
  insert(h, elt(14));
  // The slot gets a deleted marker, not the empty one: an empty slot would end the probe for 14
  // before reaching it.
  htab_remove_elt(h, elt(1));
  EXPECT_EQ(deleted, std::vector<void *>{elt(1)});
  EXPECT_EQ(htab_find(h, elt(1)), nullptr);
  EXPECT_EQ(htab_find(h, elt(14)), elt(14));  // found past the deleted slot
  EXPECT_EQ(htab_elements(h), 1u);

  htab_remove_elt(h, elt(99));  // absent: nothing happens
  EXPECT_EQ(deleted.size(), 1u);

  // 27 % 13 is 1 as well. The search has to pass the deleted slot to learn that 27 is absent
  // before it may hand that slot out.
  void **slot = htab_find_slot(h, elt(27), INSERT);
  EXPECT_EQ(slot, &h->entries[1]);  // the deleted slot, now empty
  EXPECT_EQ(*slot, HTAB_EMPTY_ENTRY);
  *slot = elt(27);
  EXPECT_EQ(htab_elements(h), 2u);

  htab_clear_slot(h, htab_find_slot(h, elt(14), NO_INSERT));
  EXPECT_EQ(htab_find(h, elt(14)), nullptr);
  EXPECT_EQ(htab_elements(h), 1u);

  // Cleared so that the last check sees only what htab_delete passes to del_elt: the one element
  // still stored, without markers or earlier removals.
  deleted.clear();
  htab_delete(h);
  EXPECT_EQ(deleted, std::vector<void *>{elt(27)});
}

// A nonzero return keeps the traversal going; stop_cb returns 0 and so ends it after one call.
int count_cb(void **slot, void *info) {
  static_cast<std::set<void *> *>(info)->insert(*slot);
  return 1;
}
int stop_cb(void **, void *info) {
  ++*static_cast<int *>(info);
  return 0;
}

TEST(Hashtab, TraversalShrinksAMostlyEmptyTable) {
  htab_t h = htab_create(40, hash_elt, eq_elt, nullptr);
  ASSERT_EQ(htab_size(h), 61u);
  for (uintptr_t i = 1; i <= 40; ++i) insert(h, elt(i));
  for (uintptr_t i = 2; i <= 40; ++i) htab_remove_elt(h, elt(i));
  std::set<void *> seen;
  // This traversal may rebuild the table first, which moves the elements and drops the deleted
  // markers, so slot pointers taken earlier are no longer valid. One element in 61 slots shrinks
  // to 7.
  htab_traverse(h, count_cb, &seen);
  EXPECT_EQ(htab_size(h), 7u);
  EXPECT_EQ(seen, std::set<void *>{elt(1)});
  EXPECT_EQ(h->n_deleted, 0u);

  int calls = 0;
  insert(h, elt(2));
  htab_traverse_noresize(h, stop_cb, &calls);
  EXPECT_EQ(calls, 1);
  htab_delete(h);
}

TEST(Hashtab, ManyInsertionsAndDeletionsStayConsistent) {
  htab_t h = htab_create(0, hash_elt, eq_elt, nullptr);
  // Multiples of 7 all start at slot 0 while the table still has its first 7 slots, which forces
  // collisions.
  for (uintptr_t i = 1; i <= 3000; ++i) insert(h, elt(i * 7));
  for (uintptr_t i = 1; i <= 3000; i += 2) htab_remove_elt(h, elt(i * 7));
  for (uintptr_t i = 3001; i <= 4000; ++i) insert(h, elt(i * 7));
  // 3000 inserted, less 1500 odd ones, plus 1000 more.
  EXPECT_EQ(htab_elements(h), 2500u);
  for (uintptr_t i = 1; i <= 4000; ++i) {
    bool present = i > 3000 || i % 2 == 0;
    EXPECT_EQ(htab_find(h, elt(i * 7)), present ? elt(i * 7) : nullptr) << i;
  }
  EXPECT_GT(htab_collisions(h), 0.0);
  htab_empty(h);
  EXPECT_EQ(htab_find(h, elt(14)), nullptr);
  htab_delete(h);
}

// An allocator with an argument: counts the blocks it has out and can be
// made to fail from a given call on.
struct Pool {
  // The index in fail_from counts from 0 and is compared for equality, so 1 makes the second call
  // return null; -1 matches no call.
  int live = 0, calls = 0, fail_from = -1;
};
// The zero fill matters, as a zero entry is the empty marker. Failed calls are counted in calls
// but not in live.
void *pool_alloc(void *arg, size_t count, size_t size) {
  auto *pool = static_cast<Pool *>(arg);
  if (pool->calls++ == pool->fail_from) return nullptr;
  pool->live++;
  return calloc(count, size);
}
void pool_free(void *arg, void *block) {
  static_cast<Pool *>(arg)->live--;
  free(block);
}

// These are globals because this allocator form takes no argument to carry its state.
int plain_calls = 0, plain_fail_from = -1, plain_live = 0;
void *plain_alloc(size_t count, size_t size) {
  if (plain_calls++ == plain_fail_from) return nullptr;
  plain_live++;
  return calloc(count, size);
}
void plain_free(void *block) {
  plain_live--;
  free(block);
}

TEST(Hashtab, CallerAllocatorsServeAndReleaseEveryBlock) {
  Pool pool;
  htab_t h = htab_create_alloc_ex(10, hash_elt, eq_elt, nullptr, &pool, pool_alloc, pool_free);
  ASSERT_NE(h, nullptr);
  for (uintptr_t i = 1; i <= 40; ++i) insert(h, elt(i));  // expands through the pool
  EXPECT_GT(pool.calls, 2);
  // Each expansion must release the old entry array, or more than two blocks would be live.
  EXPECT_EQ(pool.live, 2);  // the record and the current entries
  htab_delete(h);
  EXPECT_EQ(pool.live, 0);

  // A failed entry array gives no table and releases the record.
  Pool failing{0, 0, 1};
  EXPECT_EQ(htab_create_alloc_ex(10, hash_elt, eq_elt, nullptr, &failing, pool_alloc, pool_free),
            nullptr);
  EXPECT_EQ(failing.live, 0);
  plain_fail_from = 1;
  EXPECT_EQ(htab_create_alloc(10, hash_elt, eq_elt, nullptr, plain_alloc, plain_free), nullptr);
  EXPECT_EQ(plain_live, 0);
}

TEST(Hashtab, ReadyMadeHashes) {
  EXPECT_EQ(htab_hash_string(""), 0u);
  // Each step is r * 67 + c - 113 in unsigned arithmetic, so the -16 for "a" wraps around.
  EXPECT_EQ(htab_hash_string("a"), static_cast<hashval_t>(97 - 113));
  EXPECT_EQ(htab_hash_string("ab"), static_cast<hashval_t>((97u - 113u) * 67u + 98u - 113u));
  EXPECT_EQ(hash_pointer(reinterpret_cast<void *>(0x80)), 0x10u);
  int x = 0;
  EXPECT_TRUE(eq_pointer(&x, &x));
  // Each byte position and the length change the result.
  const char text[] = "abcdefghijklmnopqrstuvwxyz";
  std::set<hashval_t> values;
  // Prefixes of 0 to 26 bytes must give 27 different hashes; a clash would shrink the set.
  for (size_t n = 0; n <= 26; ++n) values.insert(iterative_hash(text, n, 0));
  EXPECT_EQ(values.size(), 27u);
  EXPECT_NE(iterative_hash(text, 26, 0), iterative_hash(text, 26, 1));
}

}  // namespace
