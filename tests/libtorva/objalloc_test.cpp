/*
 * Tests a pool that hands out blocks by moving a pointer through small chunks and gives large
 * requests chunks of their own. Blocks are not freed singly: freeing one also releases everything
 * allocated after it and puts the pointer back where it stood. The tests watch this through the
 * pool's current pointer, its space left and the length of its chunk list, so they depend on the
 * chunk size and on the 8-byte rounding.
 */
#include "objalloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Mirror of the chunk header that starts every chunk of the pool.
struct chunk_view {
  // The order and types must match the pool's own header, since count_chunks casts the chunk list
  // to this type and follows next.
  chunk_view *next;
  char *current_ptr;
};

int count_chunks(objalloc *o) {
  int n = 0;
  for (auto *c = static_cast<chunk_view *>(o->chunks); c != nullptr; c = c->next) ++n;
  return n;
}

// Bytes a fresh small chunk can hand out: 507 * 8.
constexpr unsigned kUsable = 4056;

TEST(Objalloc, FirstChunkServes507EightByteBlocks) {
  objalloc *o = objalloc_create();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->current_space, kUsable);
  char *first = static_cast<char *>(objalloc_alloc(o, 8));
  for (int i = 1; i < 507; ++i) EXPECT_EQ(objalloc_alloc(o, 8), first + 8 * i);
  EXPECT_EQ(o->current_space, 0u);
  EXPECT_EQ(count_chunks(o), 1);
  // The first chunk is exactly full, so even the smallest request opens a second one.
  objalloc_alloc(o, 8);
  EXPECT_EQ(count_chunks(o), 2);
  EXPECT_EQ(o->current_space, kUsable - 8);
  objalloc_free(o);
}

// Sizes round up to a multiple of 8 and zero counts as one byte, so two blocks never share an
// address: 0 and 1 take 8 bytes, 9 takes 16. Both allocation calls must agree on this.
TEST(Objalloc, RoundingAndZeroSize) {
  objalloc *o = objalloc_create();
  char *a = static_cast<char *>(objalloc_alloc(o, 0));
  char *b = static_cast<char *>(objalloc_alloc(o, 1));
  char *c = static_cast<char *>(_objalloc_alloc(o, 0));
  char *d = static_cast<char *>(objalloc_alloc(o, 9));
  EXPECT_EQ(b, a + 8);
  EXPECT_EQ(c, b + 8);
  EXPECT_EQ(d, c + 8);
  EXPECT_EQ(objalloc_alloc(o, 1), d + 16);
  objalloc_free(o);
}

TEST(Objalloc, LargeRequestsGetTheirOwnChunk) {
  // None of these fits in 400 bytes. 505 rounds to 512 and gets its own chunk, while 497 rounds to
  // 504 and opens a new small chunk, giving up the 400 bytes.
  for (unsigned size : {505u, 512u, 497u, 504u}) {
    objalloc *o = objalloc_create();
    objalloc_alloc(o, kUsable - 400);  // leaves 400 bytes
    char *cur = o->current_ptr;
    ASSERT_EQ(o->current_space, 400u);
    void *big = objalloc_alloc(o, size);
    ASSERT_NE(big, nullptr);
    memset(big, 0xab, size);
    EXPECT_EQ(count_chunks(o), 2);
    if (size >= 505) {
      EXPECT_EQ(o->current_ptr, cur) << size;  // the small chunk stays current
      EXPECT_EQ(o->current_space, 400u);
    } else {
      EXPECT_EQ(o->current_space, kUsable - 504) << size;  // a new small chunk
    }
    objalloc_free(o);
  }
  // A request that fits the space left is served from the current chunk.
  objalloc *o = objalloc_create();
  // Leaves 1000 bytes. The space left is tried before the size limit, so 600 needs no chunk of its
  // own.
  objalloc_alloc(o, kUsable - 1000);
  char *cur = o->current_ptr;
  EXPECT_EQ(objalloc_alloc(o, 600), cur);
  EXPECT_EQ(count_chunks(o), 1);
  objalloc_free(o);
}

TEST(Objalloc, FreeBlockReleasesEverythingAfterTheFirstBlock) {
  objalloc *o = objalloc_create();
  char *first = static_cast<char *>(objalloc_alloc(o, 16));
  for (int i = 0; i < 2000; ++i) objalloc_alloc(o, (i % 7 == 0) ? 700 : 24);
  EXPECT_GT(count_chunks(o), 10);
  // Freeing includes the named block itself, so the pointer returns to its start and the whole
  // chunk is available again.
  objalloc_free_block(o, first);
  EXPECT_EQ(count_chunks(o), 1);
  EXPECT_EQ(o->current_ptr, first);
  EXPECT_EQ(o->current_space, kUsable);
  EXPECT_EQ(objalloc_alloc(o, 8), first);
  objalloc_free(o);
}

TEST(Objalloc, FreeBlockKeepsWhatCameBefore) {
  // Blocks made before the freed one stay usable (the sanitizer build checks
  // every write below); chunk counts show exactly what went.
  objalloc *o = objalloc_create();
  std::vector<std::pair<char *, size_t>> before;
  for (int i = 0; i < 300; ++i) {
    size_t n = i % 50 == 0 ? 1000 : 40;
    before.emplace_back(static_cast<char *>(objalloc_alloc(o, n)), n);
  }
  // The state just before the mark is what freeing the mark has to restore.
  int chunks_before = count_chunks(o);
  char *cur = o->current_ptr;
  unsigned space = o->current_space;

  char *mark = static_cast<char *>(objalloc_alloc(o, 40));
  // The mark must lie in the chunk that was current, or the saved pointer and space would not
  // describe its position.
  ASSERT_EQ(mark, cur);
  objalloc_alloc(o, 2000);  // large, after the mark
  objalloc_alloc(o, 40);
  for (int i = 0; i < 400; ++i) objalloc_alloc(o, 64);  // new small chunks
  objalloc_alloc(o, 3000);
  EXPECT_GT(count_chunks(o), chunks_before + 2);

  objalloc_free_block(o, mark);
  EXPECT_EQ(count_chunks(o), chunks_before);
  EXPECT_EQ(o->current_ptr, mark);
  EXPECT_EQ(o->current_space, space);
  for (auto &[p, n] : before) memset(p, 0x5a, n);
  objalloc_free(o);
}

TEST(Objalloc, FreeBackToLargeBlockResumesTheSmallChunk) {
  objalloc *o = objalloc_create();
  // 3756 rounds up to 3760 and leaves 296 bytes.
  objalloc_alloc(o, kUsable - 300);  // later large requests do not fit
  void *kept_large = objalloc_alloc(o, 900);
  // Comes from the small chunk, taking 104 of the 296 bytes, so the small chunk has moved on since
  // kept_large was made.
  objalloc_alloc(o, 100);
  char *cur = o->current_ptr;
  unsigned space = o->current_space;
  void *big = objalloc_alloc(o, 800);
  for (int i = 0; i < 200; ++i) objalloc_alloc(o, 48);
  objalloc_alloc(o, 5000);
  // The freed block lies in its own chunk, so its address says nothing about the small chunk. The
  // pool must recall where that one stood when the block was made: at cur, with 192 bytes left,
  // which four of the 48-byte blocks had since used up.
  objalloc_free_block(o, big);
  EXPECT_EQ(count_chunks(o), 2);  // first small chunk and kept_large
  EXPECT_EQ(o->current_ptr, cur);
  EXPECT_EQ(o->current_space, space);
  memset(kept_large, 1, 900);
  EXPECT_EQ(objalloc_alloc(o, 8), cur);
  objalloc_free(o);
}

TEST(ObjallocDeathTest, ForeignBlockEndsTheProcess) {
  objalloc *o = objalloc_create();
  int local = 0;
  // The address lies in no chunk of the pool. The process that ends is a child, so the pool here
  // is still intact and has to be freed.
  EXPECT_DEATH(objalloc_free_block(o, &local), "");
  objalloc_free(o);
}

}  // namespace
