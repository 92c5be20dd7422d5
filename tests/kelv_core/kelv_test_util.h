// Shared set-up of the object-file library tests: process-wide library state
// reset before every test, and scratch files.
#ifndef KELV_TEST_UTIL_H
#define KELV_TEST_UTIL_H

#include "core/libkelv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

class KelvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelv_error_reset_for_tests();
    kelv_counters_reset_for_tests();
    kelv_cache_reset_for_tests();
    kelv_targets_reset_for_tests();
    unsetenv("ORVATARGET");
    char tmpl[] = "/tmp/kelv_core_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    ASSERT_EQ(kelv_cache_open_files(), 0) << "a test left host streams open";
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    unsetenv("ORVATARGET");
  }

  // Writes a file in the test's directory; returns its path, which lives as
  // long as the test (descriptors borrow file names).
  const std::string &write_file(const std::string &name, const std::vector<unsigned char> &bytes) {
    std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    paths_.push_back(path);
    return paths_.back();
  }
  const std::string &write_file(const std::string &name, const std::string &text) {
    return write_file(name, std::vector<unsigned char>(text.begin(), text.end()));
  }

  std::string dir_;
  std::deque<std::string> paths_;
};

// A vector with every default slot; tests adjust what they need.
inline kelv_target test_vector(const char *name = "test-vec") {
  kelv_target t = kelv_target_template(name, kelv_target_unknown_flavour, KELV_ENDIAN_BIG,
                                       KELV_ENDIAN_BIG);
  t._kelv_set_format[kelv_object] = kelv_true;
  t._kelv_write_contents[kelv_object] = kelv_true;
  t._kelv_set_section_contents = _kelv_generic_set_section_contents;
  return t;
}

// A minimal ELF32 MIPS executable header (no sections, no segments).
inline std::vector<unsigned char> elf32_header(bool big_endian, unsigned flags = 0) {
  std::vector<unsigned char> h(52, 0);
  h[0] = 0x7f; h[1] = 'E'; h[2] = 'L'; h[3] = 'F';
  h[4] = 1;                      // ELFCLASS32
  h[5] = big_endian ? 2 : 1;     // data encoding
  h[6] = 1;                      // EV_CURRENT
  auto put16 = [&](size_t off, unsigned v) {
    if (big_endian) kelv_putb16(v, &h[off]); else kelv_putl16(v, &h[off]);
  };
  auto put32 = [&](size_t off, unsigned v) {
    if (big_endian) kelv_putb32(v, &h[off]); else kelv_putl32(v, &h[off]);
  };
  put16(16, 2);      // ET_EXEC
  put16(18, 8);      // EM_MIPS
  put32(20, 1);      // e_version
  put32(24, 0x80020000);
  put32(36, flags);  // e_flags
  put16(40, 52);     // e_ehsize
  put16(42, 32);     // e_phentsize
  put16(46, 40);     // e_shentsize
  return h;
}

#endif
