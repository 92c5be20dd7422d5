// Nearest lines from the hand-made stabs, DWARF 1 and ".mdebug" fixtures
// (tests/kelv_lines/fixtures), in both byte orders, through the MIPS ELF
// vector's lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "debug/ecoff-swap.h"
#include "elf/elf-kelv.h"
#include "core/libkelv.h"
#include "common/debug_fixtures.h"
#include "lines_test_util.h"
#include "mips/elfxx-mips-mdebug.h"

namespace {

struct Expect {
  uint64_t addr;
  bool found;
  const char *file;  // nullptr: none
  const char *function;
  unsigned line;
};

// Opens an image and checks every row against the lookup of its address.
void check_rows(const std::vector<uint8_t> &image, const std::vector<Expect> &rows) {
  TempFile f(image);
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  ASSERT_TRUE(ok);
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  ASSERT_NE(text, nullptr);
  for (const Expect &e : rows) {
    SCOPED_TRACE(::testing::Message() << "address 0x" << std::hex << e.addr);
    LineAnswer got = nearest_line(abfd.get(), text, nullptr, e.addr - TEXT_VMA);
    EXPECT_EQ(got.found, e.found);
    if (!e.found) continue;
    EXPECT_EQ(got.file, e.file != nullptr ? e.file : "");
    EXPECT_EQ(got.function, e.function != nullptr ? e.function : "");
    EXPECT_EQ(got.line, e.line);
  }
}

class ByteOrder : public ::testing::TestWithParam<bool> {};

TEST_P(ByteOrder, Stabs) {
  ElfBuilder b = stabs_fixture(GetParam());
  check_rows(b.build(), {
      {0xf00, false, nullptr, nullptr, 0},             // below every index entry
      {0x1000, true, "/src/a.c", "main", 10},          // directory + file, name cut at ':'
      {0x100c, true, "/src/a.c", "main", 11},          // N_SOL above the address: no change
      {0x1014, true, "/src/inc.h", "main", 3},         // included file
      {0x1000, true, "/src/a.c", "main", 10},          // the cut persists
      // The included file named before helper stays in force for it; its
      // first line entry lies after the address and is taken anyway.
      {0x1040, true, "/src/inc.h", "helper", 20},
      {0x1070, true, "/src/inc.h", "helper", 20},      // between functions: the earlier one
      {0x1104, true, "/abs/b.c", nullptr, 7},          // absolute name, no function
  });
}

TEST_P(ByteOrder, Dwarf1) {
  ElfBuilder b = dwarf1_fixture(GetParam());
  check_rows(b.build(), {
      {0x1000, true, "d1.c", "outer", 5},
      {0x1014, true, "d1.c", "outer", 6},
      {0x1044, true, nullptr, "inner", 0},  // last line entry starts no range; inner read last
      {0x1070, true, nullptr, "outer", 0},
      {0x10f0, false, nullptr, nullptr, 0},  // in the unit, no line and no function
      {0x2000, false, nullptr, nullptr, 0},  // unit entry ending at the section end: malformed
  });
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ByteOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return i.param ? "big" : "little";
                         });

// Which DWARF 2 row answers at sequence and function boundaries; asked of
// the reader itself, since a lookup that fails goes on to other readers
// that reset the outputs.
TEST_P(ByteOrder, Dwarf2Boundaries) {
  ElfBuilder b = dwarf2_fixture(GetParam());
  TempFile f(b.build());
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  ASSERT_TRUE(ok);
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  void *cache = nullptr;
  struct Row {
    uint64_t addr;
    bool found;
    const char *function;
    unsigned line;
  } rows[] = {
      {0x1004, true, nullptr, 1},
      {0x1008, true, "f", 5},     // f starts inside the first row: its own row
      {0x1020, true, "f", 5},     // an end row answers with the row below it
      {0x1030, false, nullptr, 5},  // in the gap: the end row's line is left
      {0x1048, true, nullptr, 10},  // the highest row: the row below it
      {0x1050, false, nullptr, 0},
  };
  CapturedMessages msgs;
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "address 0x" << std::hex << r.addr);
    const char *file = nullptr, *func = nullptr;
    unsigned line = 0;
    bool found = _kelv_dwarf2_find_nearest_line(abfd.get(), text, nullptr, r.addr - TEXT_VMA,
                                                &file, &func, &line, 0, &cache);
    EXPECT_EQ(found, r.found);
    EXPECT_EQ(line, r.line);
    EXPECT_STREQ(func, r.function);
    if (r.line != 0) {
      EXPECT_STREQ(file, "/build/d2.c");
    }
  }
  EXPECT_TRUE(msgs.messages().empty());
}

class MdebugForm : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(MdebugForm, Lookups) {
  auto [big, wide] = GetParam();
  ElfBuilder b = mdebug_fixture(big, wide);
  check_rows(b.build(), {
      {0xf00, false, nullptr, nullptr, 0},  // below the lowest file
      {0x1000, true, "a.c", "main", 10},
      {0x100c, true, "a.c", "main", 10},
      {0x1010, true, "a.c", "main", 26},    // escape with a 16-bit delta of 16
      {0x1040, true, "a.c", "helper", 27},  // high nibble 7
      {0x1048, true, "a.c", "helper", 20},  // high nibble 9: -7
      {0x1050, true, "a.c", "helper", 4},   // escape 0xfff0: -16
      {0x1060, true, "a.c", "helper", 4},   // beyond the line data: last line
      {0x1080, true, nullptr, nullptr, 3},  // no file name, no symbol
      {0x1088, true, nullptr, nullptr, 0},  // line -1 reported as 0
      {0x10c8, true, "/src/a.c", "main", 42},  // the stabs file
  });
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MdebugForm,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>> &i) {
                           return std::string(std::get<0>(i.param) ? "big" : "little") +
                                  (std::get<1>(i.param) ? "64" : "32");
                         });

// An answer inside the range of the previous one comes from the cache: it
// stays the same with the line data wiped.
TEST(Mdebug, RepeatedLookupInsideTheRangeUsesTheCache) {
  ElfBuilder b = mdebug_fixture(false);
  TempFile f(b.build());
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  ASSERT_TRUE(ok);
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  LineAnswer first = nearest_line(abfd.get(), text, nullptr, 0x1010 - TEXT_VMA);
  EXPECT_EQ(first.line, 26u);
  auto *fi = static_cast<mips_elf_find_line *>(elf_tdata(abfd.get())->find_line_info);
  ASSERT_NE(fi, nullptr);
  std::memset(fi->d.line, 0, fi->d.symbolic_header.cbLine);
  LineAnswer again = nearest_line(abfd.get(), text, nullptr, 0x101c - TEXT_VMA);
  EXPECT_EQ(again.line, 26u);
  EXPECT_EQ(again.function, "main");
  // Outside the range the wiped data is decoded: every byte 0 adds nothing.
  EXPECT_EQ(nearest_line(abfd.get(), text, nullptr, 0x1048 - TEXT_VMA).line, 20u);
}

}  // namespace
