// Sorting the dynamic relocations: records grouped by symbol in the order
// of each group's first place, and input slices that do not fit the
// section leave it as it is.
#include <gtest/gtest.h>

#include <unistd.h>

#include "elflink_util.h"

namespace {

struct SortOutput {
  std::string path = elflink_path("sort_out.o");
  kelv *out = nullptr;
  asection *reldyn = nullptr, *in = nullptr;
  kelv_byte records[24];
  kelv_link_info info{};
  SortOutput() {
    unlink(path.c_str());
    out = kelv_openw(keep_path(path), "elf32-tradlittlemips");
    EXPECT_NE(out, nullptr);
    if (out == nullptr || !kelv_set_format(out, kelv_object)) return;
    info.callbacks = recording_callbacks();
    reldyn = kelv_make_section(out, ".rel.dyn");
    in = kelv_make_section(out, ".rel.in");
    reldyn->_raw_size = in->_raw_size = sizeof records;
    in->contents = records;
    kelv_link_order *lo = kelv_new_link_order(out, reldyn);
    lo->type = kelv_indirect_link_order;
    lo->u.indirect.section = in;
    // (symbol, place): 5 at 0x30, 2 at 0x40, 2 at 0x10.
    const uint32_t rel[3][2] = {{0x30, 5}, {0x40, 2}, {0x10, 2}};
    for (int i = 0; i < 3; ++i) {
      kelv_putl32(rel[i][0], records + i * 8);
      kelv_putl32(rel[i][1] << 8 | 2, records + i * 8 + 4);
    }
  }
  ~SortOutput() {
    if (out != nullptr) kelv_close_all_done(out);
    unlink(path.c_str());
  }
  std::vector<std::pair<uint32_t, uint32_t>> order() {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (int i = 0; i < 3; ++i)
      v.emplace_back(kelv_getl32(records + i * 8 + 4) >> 8, kelv_getl32(records + i * 8));
    return v;
  }
};

using Order = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(ElfRelocSort, GroupsBySymbol) {
  SortOutput s;
  ASSERT_NE(s.in, nullptr);
  asection *sorted = nullptr;
  EXPECT_EQ(elf_link_sort_relocs(s.out, &s.info, &sorted), 0u);
  EXPECT_EQ(sorted, s.reldyn);
  EXPECT_EQ(s.order(), (Order{{2, 0x10}, {2, 0x40}, {5, 0x30}}));
}

TEST(ElfRelocSort, SliceOutsideTheSection) {
  SortOutput s;
  ASSERT_NE(s.in, nullptr);
  // The input claims a place one record in: its three records would run
  // past the section's three elements.
  s.in->output_offset = 8;
  asection *sorted = nullptr;
  EXPECT_EQ(elf_link_sort_relocs(s.out, &s.info, &sorted), 0u);
  EXPECT_EQ(sorted, nullptr);
  EXPECT_EQ(s.order(), (Order{{5, 0x30}, {2, 0x40}, {2, 0x10}}));
}

}  // namespace
