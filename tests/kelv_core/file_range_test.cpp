#include "kelv_test_util.h"

#include <cstdint>

namespace {

class FileRange : public KelvTest {};

// One helper decides whether a range named by a header lies in the file,
// with its checks in a fixed order: overflow, end of file, entry size,
// count. Rows that break two rules at once show which is reported.
TEST_F(FileRange, ChecksInOrder) {
  using F = kelv_range_fault;
  const std::string &path = write_file("hundred", std::vector<unsigned char>(100, 0));
  kelv *abfd = kelv_openr(path.c_str(), "binary");
  ASSERT_NE(abfd, nullptr);
  struct Row {
    const char *what;
    kelv_vma offset;
    kelv_size_type size, entsize, count;
    F fault;
  } rows[] = {
      {"whole file", 0, 100, 0, 0, F::none},
      {"empty at the end", 100, 0, 0, 0, F::none},
      {"empty past the end", 101, 0, 0, 0, F::past_end},
      {"one byte past the end", 1, 100, 0, 0, F::past_end},
      {"negative file offset", static_cast<kelv_vma>(int64_t{-8}), 4, 0, 0, F::overflow},
      {"offset + size wraps", 16, UINT64_MAX - 8, 0, 0, F::overflow},
      {"whole entries", 8, 48, 12, 0, F::none},
      {"part of an entry", 8, 50, 12, 0, F::entry_size},
      {"past the end before the entry size", 90, 50, 12, 0, F::past_end},
      {"as many entries as counted", 8, 48, 12, 4, F::none},
      {"fewer entries than counted", 8, 48, 12, 5, F::count},
      {"entry size before the count", 8, 50, 12, 5, F::entry_size},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(_kelv_file_range_fault(abfd, r.offset, r.size, r.entsize, r.count), r.fault);
  }

  // Tables of counted entries: the product is part of the overflow check.
  EXPECT_EQ(_kelv_file_table_fault(abfd, 4, 8, 12), F::none);
  EXPECT_EQ(_kelv_file_table_fault(abfd, 4, 9, 12), F::past_end);
  EXPECT_EQ(_kelv_file_table_fault(abfd, 4, uint64_t{1} << 62, 8), F::overflow);
  EXPECT_EQ(_kelv_file_table_fault(abfd, 200, 0, 12), F::past_end);

  // The error each fault leaves: the caller's for a range outside the file,
  // bad_value for a shape that does not match.
  kelv_set_error(kelv_error_no_error);
  EXPECT_TRUE(_kelv_file_range_ok(abfd, 0, 100));
  EXPECT_EQ(kelv_get_error(), kelv_error_no_error);
  EXPECT_FALSE(_kelv_file_range_ok(abfd, 0, 101));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  EXPECT_FALSE(_kelv_file_range_ok(abfd, 0, 101, kelv_error_malformed_archive));
  EXPECT_EQ(kelv_get_error(), kelv_error_malformed_archive);
  EXPECT_FALSE(_kelv_range_fault_ok(F::count));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_TRUE(kelv_close(abfd));
}

// Reads at an offset check the range first: a read that would run past the
// end leaves the caller's buffer as it was, and a block is allocated only
// for a range that lies in the file, so a huge size from a header is
// refused as truncated rather than tried as an allocation.
TEST_F(FileRange, ReadAtChecksTheRangeBeforeReadingOrAllocating) {
  std::vector<unsigned char> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<unsigned char>(i + 1);
  const std::string &path = write_file("counted", bytes);
  kelv *abfd = kelv_openr(path.c_str(), "binary");
  ASSERT_NE(abfd, nullptr);

  struct Row {
    const char *what;
    kelv_vma offset;
    kelv_size_type size;
    bool ok;
  } rows[] = {
      {"inside", 10, 4, true},
      {"up to the end", 96, 4, true},
      {"empty at the end", 100, 0, true},
      {"one byte past the end", 97, 4, false},
      {"negative file offset", static_cast<kelv_vma>(int64_t{-2}), 4, false},
      {"offset + size wraps", 8, UINT64_MAX - 4, false},
      {"larger than any block", 0, uint64_t{1} << 40, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    unsigned char buf[4] = {0xee, 0xee, 0xee, 0xee};
    kelv_set_error(kelv_error_no_error);
    if (r.size <= sizeof buf) {
      EXPECT_EQ(_kelv_read_at(abfd, r.offset, buf, r.size), r.ok);
      for (kelv_size_type i = 0; i < sizeof buf; i++)
        EXPECT_EQ(buf[i], r.ok && i < r.size ? bytes[r.offset + i] : 0xee) << i;
    }
    kelv_heap_ptr<unsigned char> heap = _kelv_malloc_read_at(abfd, r.offset, r.size, 2);
    unsigned char *pool = _kelv_alloc_read_at(abfd, r.offset, r.size, 1);
    EXPECT_EQ(heap != nullptr, r.ok);
    EXPECT_EQ(pool != nullptr, r.ok);
    EXPECT_EQ(kelv_get_error(), r.ok ? kelv_error_no_error : kelv_error_file_truncated);
    if (!r.ok) continue;
    for (kelv_size_type i = 0; i < r.size; i++) {
      EXPECT_EQ(heap.get()[i], bytes[r.offset + i]);
      EXPECT_EQ(pool[i], bytes[r.offset + i]);
    }
    // The spare bytes after the ones read are zeros.
    EXPECT_EQ(heap.get()[r.size], 0);
    EXPECT_EQ(heap.get()[r.size + 1], 0);
    EXPECT_EQ(pool[r.size], 0);
  }

  // The caller's buffer when there is one, else a new block.
  unsigned char mine[2] = {};
  unsigned char *buf = mine;
  kelv_heap_ptr<unsigned char> owned;
  EXPECT_TRUE(_kelv_read_at_or_malloc(abfd, 4, 2, buf, owned));
  EXPECT_EQ(buf, mine);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(mine[1], bytes[5]);
  buf = nullptr;
  EXPECT_TRUE(_kelv_read_at_or_malloc(abfd, 6, 2, buf, owned));
  EXPECT_EQ(buf, owned.get());
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf[0], bytes[6]);
  EXPECT_TRUE(kelv_close(abfd));
}

}  // namespace
