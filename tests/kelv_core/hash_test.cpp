/*
 * These tests pin down the library's string hash table and the string table that writes names to
 * an output file. The hash table tests share a fixture whose table starts with seven buckets, few
 * enough that long chains form, and they check lookup, traversal, replacement and the order of a
 * walk. That order is compared with a model made of one list per bucket, which takes the same
 * insertions as the real table. The string table tests add names, check the offsets handed back,
 * then emit into an in-memory descriptor and compare the bytes.
 */
#include "kelv_test_util.h"
#include "image/text-formats.h"

#include <cstring>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace {

class HashTable : public KelvTest {
 protected:
  // The base fixture is set up first and torn down last, so the table lives wholly within it. A
  // failed ASSERT here makes the framework skip the test body.
  void SetUp() override {
    KelvTest::SetUp();
    ASSERT_TRUE(kelv_hash_table_init_n(&table_, kelv_hash_newfunc, 7));
  }
  void TearDown() override {
    kelv_hash_table_free(&table_);
    EXPECT_EQ(table_.memory, nullptr);
    KelvTest::TearDown();
  }
  kelv_hash_table table_{};
};

TEST_F(HashTable, HashFunctionAndBuckets) {
  EXPECT_EQ(kelv_hash_string(""), 0u);
  // One byte c: h = c + (c << 17), folded, then the length 1 added and folded.
  unsigned h = 'a' + ('a' << 17);
  h ^= h >> 2;
  h += 1 + (1 << 17);
  h ^= h >> 2;
  EXPECT_EQ(kelv_hash_string("a"), h);

  // A hash of 0 falls in bucket 0 whatever the table's size, and as the only entry so far it must
  // be the head of that chain.
  kelv_hash_entry *e = kelv_hash_lookup(&table_, "", true, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->hash, 0u);
  EXPECT_EQ(kelv_hash_table_buckets(&table_)[0], e);
}

TEST_F(HashTable, LookupCreateAndCopy) {
  // The error is set to something other than "no error" beforehand, so the check below also
  // notices a lookup that clears it.
  kelv_set_error(kelv_error_bad_value);
  EXPECT_EQ(kelv_hash_lookup(&table_, "missing", false, false), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);  // untouched

  char key[] = "copied";
  kelv_hash_entry *c = kelv_hash_lookup(&table_, key, true, true);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->string, key);
  strcpy(key, "XXXXXX");  // the caller's text may change or go
  EXPECT_EQ(kelv_hash_lookup(&table_, "copied", false, false), c);

  // Without copying, the entry keeps the caller's pointer. The array is static, so it outlives the
  // test body and is still there when TearDown frees the table.
  static const char borrowed[] = "borrowed";
  kelv_hash_entry *b = kelv_hash_lookup(&table_, borrowed, true, false);
  EXPECT_EQ(b->string, borrowed);
  EXPECT_EQ(kelv_hash_lookup(&table_, "borrowed", true, false), b);  // found, not remade

  // Many keys in few buckets.
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("sym" + std::to_string(i));
  for (auto &k : keys) ASSERT_NE(kelv_hash_lookup(&table_, k.c_str(), true, true), nullptr);
  // This second pass starts after the last insertion and never creates, so a key lost while later
  // ones were added shows up as null.
  for (auto &k : keys) {
    kelv_hash_entry *e = kelv_hash_lookup(&table_, k.c_str(), false, false);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->string, k.c_str());
  }
}

struct Visit {
  int calls = 0;
  // 0 means no stop: calls is already 1 at the first comparison and only goes up.
  int stop_after = 0;
  std::set<std::string> seen;
};
// Returning false ends the traversal. With stop_after 3 the results are true, true, false, and the
// call that stops is counted too, which leaves calls at 3.
bool visit(kelv_hash_entry *e, void *info) {
  auto *v = static_cast<Visit *>(info);
  v->seen.insert(e->string);
  return ++v->calls != v->stop_after;
}

TEST_F(HashTable, TraverseVisitsAllOrStops) {
  for (const char *k : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
    kelv_hash_lookup(&table_, k, true, false);
  Visit all;
  kelv_hash_traverse(&table_, visit, &all);
  EXPECT_EQ(all.seen.size(), 10u);
  Visit some;
  some.stop_after = 3;
  kelv_hash_traverse(&table_, visit, &some);
  EXPECT_EQ(some.calls, 3);
}

TEST_F(HashTable, ReplaceSwapsAnEntryInItsChain) {
  kelv_hash_entry *old = kelv_hash_lookup(&table_, "x", true, false);
  // The replacement comes from the table's own allocator and starts as a copy of the old entry, so
  // it has the same string and hash and a lookup of the key can find it.
  auto *nw = static_cast<kelv_hash_entry *>(kelv_hash_allocate(&table_, sizeof(kelv_hash_entry)));
  *nw = *old;
  kelv_hash_replace(&table_, old, nw);
  EXPECT_EQ(kelv_hash_lookup(&table_, "x", false, false), nw);

  // This copy lives on the stack and is in no chain, so the replacement ends the process with
  // status 1. EXPECT_EXIT runs the statement in a child process, which leaves this one's table as
  // it was.
  kelv_hash_entry stray = *old;
  stray.hash = 12345;
  EXPECT_EXIT(kelv_hash_replace(&table_, &stray, nw), testing::ExitedWithCode(1),
              "hash line 444 in kelv_hash_replace");
}

// The walk's order against a model of plain chains (each key pushed at its
// bucket's head), while the table grows far past its buckets, gets entries
// between walks and during one, and has one replaced.
struct RecordingWalk {
  kelv_hash_table *table;
  const std::vector<std::string> *late;  // added when the walk reaches `at`
  // Counted from 1, since the key is recorded before the comparison; 0 therefore never matches and
  // adds nothing.
  size_t at;
  std::vector<std::string> seen;
};
bool record_visit(kelv_hash_entry *e, void *info) {
  auto *w = static_cast<RecordingWalk *>(info);
  w->seen.push_back(e->string);
  if (w->seen.size() == w->at)
    for (auto &k : *w->late) kelv_hash_lookup(w->table, k.c_str(), true, false);
  return true;
}

TEST_F(HashTable, WalkKeepsTheChainsOrderAsTheTableGrows) {
  // The lists are made once, one per bucket, so the model holds only while the table's size stays
  // the same through the test.
  std::vector<std::list<std::string>> model(table_.size);
  auto push = [&](const std::string &k) {
    model[kelv_hash_string(k.c_str()) % table_.size].push_front(k);
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 4000; ++i) keys.push_back("f_" + std::to_string(i));
  // The entries borrow the text of `keys`, which must not be resized or changed from here on. An
  // ASSERT inside the lambda leaves only the lambda, not the test.
  auto add = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      ASSERT_NE(kelv_hash_lookup(&table_, keys[i].c_str(), true, false), nullptr);
      push(keys[i]);
    }
  };
  // Both walks, each adding `late` when it reaches its entry number `at`.
  auto model_walk = [&](const std::vector<std::string> &late, size_t at) {
    std::vector<std::string> seen;
    // A std::list keeps its iterators valid across push_front. A late key put in the current chain
    // lands before the position reached and is missed, one in an earlier chain is missed too, and
    // one in a later chain is seen.
    for (auto &chain : model)
      for (auto &k : chain) {
        seen.push_back(k);
        if (seen.size() == at)
          for (auto &l : late) push(l);
      }
    return seen;
  };
  auto walk = [&](const std::vector<std::string> &late, size_t at) {
    RecordingWalk w{&table_, &late, at, {}};
    kelv_hash_traverse(&table_, record_visit, &w);
    return w.seen;
  };
  const std::vector<std::string> none;

  add(0, 3000);
  EXPECT_EQ(walk(none, 0), model_walk(none, 0));
  add(3000, 3500);
  EXPECT_EQ(walk(none, 0), model_walk(none, 0));

  // The new entry takes over the old one's place and key, so the model needs no change.
  kelv_hash_entry *old = kelv_hash_lookup(&table_, "f_1234", false, false);
  auto *nw = static_cast<kelv_hash_entry *>(kelv_hash_allocate(&table_, sizeof(kelv_hash_entry)));
  *nw = *old;
  kelv_hash_replace(&table_, old, nw);
  EXPECT_EQ(kelv_hash_lookup(&table_, "f_1234", false, false), nw);
  EXPECT_EQ(walk(none, 0), model_walk(none, 0));

  // Entries added halfway through a walk are visited when their bucket is
  // still ahead, as a walk of the chains visits them.
  const std::vector<std::string> late(keys.begin() + 3500, keys.end());
  // The walk starts with 3500 entries and adds 500 more at the 1700th. Each side adds them to its
  // own structure, so both hold 4000 afterwards and the plain walk that follows must agree again.
  EXPECT_EQ(walk(late, 1700), model_walk(late, 1700));
  EXPECT_EQ(walk(none, 0), model_walk(none, 0));
  for (auto &k : keys) {
    kelv_hash_entry *e = kelv_hash_lookup(&table_, k.c_str(), false, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(k, e->string);
  }
}

class StringTable : public KelvTest {};

TEST_F(StringTable, OffsetsSizesAndEmittedImage) {
  kelv_strtab_hash *tab = _kelv_stringtab_init();
  ASSERT_NE(tab, nullptr);
  // "abc" and its terminator take bytes 0 to 3, and the hashed repeat shares them, so the size
  // stays 4. "xy" takes three bytes at 4; added unhashed, it is stored again at 7, which ends the
  // table at 10.
  EXPECT_EQ(_kelv_stringtab_add(tab, "abc", true, true), 0u);
  EXPECT_EQ(_kelv_stringtab_add(tab, "abc", true, true), 0u);
  EXPECT_EQ(_kelv_stringtab_size(tab), 4u);
  EXPECT_EQ(_kelv_stringtab_add(tab, "xy", false, false), 4u);
  EXPECT_EQ(_kelv_stringtab_add(tab, "xy", false, true), 7u);  // stored again
  EXPECT_EQ(_kelv_stringtab_size(tab), 10u);

  kelv *abfd = _kelv_new_kelv();
  abfd->xvec = &binary_vec;
  ASSERT_TRUE(kelv_make_writable(abfd));
  ASSERT_TRUE(_kelv_stringtab_emit(abfd, tab));
  auto *bim = static_cast<kelv_in_memory *>(abfd->iostream);
  // The length is given explicitly because the image contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bim->buffer), bim->size),
            std::string("abc\0xy\0xy\0", 10));
  EXPECT_TRUE(kelv_close_all_done(abfd));
  _kelv_stringtab_free(tab);
}

TEST_F(StringTable, XcoffStringsCarryTheirLength) {
  kelv_strtab_hash *tab = _kelv_xcoff_stringtab_init();
  // A two-byte length comes before the text, so the offset returned is 2, where the "a" starts.
  // With the terminator the entry takes 4 bytes.
  EXPECT_EQ(_kelv_stringtab_add(tab, "a", true, false), 2u);
  EXPECT_EQ(_kelv_stringtab_size(tab), 4u);
  kelv_target little = test_vector("little");
  little.kelv_putx16 = kelv_putl16;
  kelv *abfd = _kelv_new_kelv();
  abfd->xvec = &little;
  ASSERT_TRUE(kelv_make_writable(abfd));
  ASSERT_TRUE(_kelv_stringtab_emit(abfd, tab));
  auto *bim = static_cast<kelv_in_memory *>(abfd->iostream);
  // The stored length is 2, the letter plus its terminator, written low byte first through the
  // target's 16-bit slot. The literal is split because "a" is a hex digit and would otherwise
  // become part of the \x00 escape.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bim->buffer), bim->size),
            std::string("\x02\x00" "a\0", 4));
  EXPECT_TRUE(kelv_close_all_done(abfd));
  _kelv_stringtab_free(tab);
}

}  // namespace
