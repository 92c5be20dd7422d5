// The base fixture of the object-file library tests: the library's
// process-wide state put back before every test, a scratch directory for the
// test's files, and a check that no test leaves host streams open.
#ifndef TESTS_COMMON_KELV_TEST_H
#define TESTS_COMMON_KELV_TEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "core/libkelv.h"
#include "mips/elfxx-mips-reloc.h"

class KelvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelv_error_reset_for_tests();
    kelv_counters_reset_for_tests();
    kelv_cache_reset_for_tests();
    kelv_targets_reset_for_tests();
    _kelv_mips_elf_reloc_reset_for_tests();
    unsetenv("ORVATARGET");
    tmp_.emplace("kelv_test");
    dir_ = tmp_->path();
  }
  void TearDown() override {
    EXPECT_EQ(kelv_cache_open_files(), 0) << "a test left host streams open";
    tmp_.reset();
    unsetenv("ORVATARGET");
  }

  // The path of `name` in the test's directory; it lives as long as the
  // test (descriptors borrow file names).
  const std::string &path(const std::string &name) { return tmp_->file(name); }
  // The path handed out last.
  const std::string &last_path() const { return tmp_->last(); }
  // Writes a file in the test's directory and returns its path.
  const std::string &write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    return tmp_->write(name, bytes);
  }
  const std::string &write_file(const std::string &name, const std::string &text) {
    return tmp_->write(name, text);
  }

  std::string dir_;

 private:
  std::optional<TempDir> tmp_;
};

#endif
