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

}  // namespace
