// Section relocation of an ECOFF link: high halves paired with their low
// half by look-ahead, the gp-relative warning, jumps across a 256 MB
// region, relocatable output and malformed records.
#include "link_fixture.h"

namespace {

using namespace ecofflink_fixture;
using ecoff_fixture::Section;
using ecoff_fixture::Symbol;

class EcoffRelocate : public EcoffLink {};

TEST_F(EcoffRelocate, HighHalvesPairWithTheLowHalfThatFollows) {
  // lui, lui, addiu against "far" (0x12348010: the low half carries), then
  // a lui followed by a low half of another symbol: no pair, so the high
  // half is computed with a low half of 0.
  Section r;
  add_reloc(r, 0x1000, REFHI, true, 0);
  add_reloc(r, 0x1004, REFHI, true, 0);
  add_reloc(r, 0x1008, REFLO, true, 0);
  add_reloc(r, 0x100c, REFHI, true, 0);
  add_reloc(r, 0x1010, REFLO, true, 1);
  open(words({0x3c040000, 0x3c050000, 0x24840000, 0x3c060000, 0x24c68000}), r,
       {{"far", 0x12348010, 1, 6}, {"near", 0x1000, 1, 1}});
  entries_[0].root.type = kelv_link_hash_defined;
  entries_[0].root.u.def.section = &kelv_abs_section;
  entries_[0].root.u.def.value = 0x12348010;
  kelv_abs_section.output_section = &kelv_abs_section;
  ASSERT_TRUE(relocate());
  EXPECT_EQ(word(0), 0x3c041235u);
  EXPECT_EQ(word(4), 0x3c051235u);
  EXPECT_EQ(word(8), 0x24848010u);
  // Paired with 0x8000 the high half would be 0x1234.
  EXPECT_EQ(word(12), 0x3c061235u);
  EXPECT_EQ(word(16), 0x24c69000u);
}

TEST_F(EcoffRelocate, GpRelativeWithoutGpWarnsOnceAndUsesFour) {
  Section r;
  add_reloc(r, 0x1000, GPREL, true, 0);
  add_reloc(r, 0x1004, GPREL, true, 0);
  open(words({0x8f840000, 0x8f850000}), r, {{"v", 0x1010, 1, 1}});
  ASSERT_TRUE(relocate());
  EXPECT_EQ(calls_.dangerous, 1);
  EXPECT_EQ(ecoff_data(out_.get())->gp, 4u);
  EXPECT_EQ(word(0), 0x8f84100cu);
  EXPECT_EQ(word(4), 0x8f85100cu);
  // A later section of the link sees gp 4 and makes no call.
  ASSERT_TRUE(relocate());
  EXPECT_EQ(calls_.dangerous, 1);
}

TEST_F(EcoffRelocate, JumpIntoAnother256MegabyteRegionOverflows) {
  Section r;
  add_reloc(r, 0x1000, JMPADDR, true, 0);
  add_reloc(r, 0x1008, JMPADDR, true, 1);
  open(words({0x0c000000, 0, 0x0c000000, 0}), r,
       {{"far", 0x10000000, 1, 6}, {"near", 0x1000, 1, 1}});
  entries_[0].root.type = kelv_link_hash_defined;
  entries_[0].root.u.def.section = &kelv_abs_section;
  entries_[0].root.u.def.value = 0x10000000;
  kelv_abs_section.output_section = &kelv_abs_section;
  ASSERT_TRUE(relocate());
  EXPECT_EQ(calls_.overflow, 1);
  EXPECT_EQ(calls_.overflow_howto, "JMPADDR");
  EXPECT_EQ(word(8), 0x0c000400u);
}

TEST_F(EcoffRelocate, UndefinedSymbolOfAFinalLinkIsReported) {
  Section r;
  add_reloc(r, 0x1000, REFWORD, true, 0);
  open(words({0}), r, {{"missing", 0, 1, 6}});
  ASSERT_TRUE(relocate());
  EXPECT_EQ(calls_.undefined, 1);
}

TEST_F(EcoffRelocate, RelocatableLinkRewritesRecords) {
  // A word against a symbol defined in .sdata becomes local to .sdata
  // (code 4) and holds its address; one against an undefined symbol not
  // yet written stays external with index 0.
  Section r;
  add_reloc(r, 0x1000, REFWORD, true, 0);
  add_reloc(r, 0x1004, REFWORD, true, 1);
  add_reloc(r, 0x1008, SWITCH, false, 0x10);  // its table is 0x10 before it
  open(words({0, 0, 0x20}), r, {{"small", 0x8004, 1, 13}, {"ext", 0, 1, 6}}, 0x1000, 0x2000);
  text_->output_offset = 0x10;
  info_.relocatable = 1;
  ASSERT_TRUE(relocate());
  EXPECT_EQ(word(0), 0x8004u);
  internal_reloc r0 = record(0), r1 = record(1);
  EXPECT_EQ(r0.r_extern, 0);
  EXPECT_EQ(r0.r_symndx, 4);
  EXPECT_EQ(r0.r_vaddr, 0x2010u);
  EXPECT_EQ(calls_.unattached, 1);
  EXPECT_EQ(calls_.unattached_name, "ext");
  EXPECT_EQ(r1.r_extern, 1);
  EXPECT_EQ(r1.r_symndx, 0);
  EXPECT_EQ(r1.r_vaddr, 0x2014u);
  // A switch record moves with its section and keeps its table offset.
  internal_reloc r2 = record(2);
  EXPECT_EQ(r2.r_vaddr, 0x2018u);
  EXPECT_EQ(r2.r_offset, 0x10u);
  EXPECT_EQ(word(8), 0x20u);
}

// Records the input does not back are refused with bad_value, and the
// contents are left as they were.
TEST_F(EcoffRelocate, MalformedRecordsFailWithBadValue) {
  struct Case {
    const char *what;
    unsigned type;
    bool ext;
    uint32_t symndx;
    uint32_t vaddr;
  } cases[] = {
      {"type past the table", 23, false, 1, 0x1000},
      {"section code 15", REFWORD, false, 15, 0x1000},
      {"section code the input lacks", REFWORD, false, 3, 0x1000},
      {"symbol index past the table", REFWORD, true, 2, 0x1000},
      {"missing hash entry", REFWORD, true, 1, 0x1000},
      {"field past the section", REFWORD, false, 1, 0x1008},
      {"field before the section", REFWORD, false, 1, 0xffc},
      {"pc-relative high half without its low half", RELHI, true, 0, 0x1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Section r;
    add_reloc(r, c.vaddr, c.type, c.ext, c.symndx);
    open(words({0x11111111, 0x22222222}), r, {{"a", 0x1000, 1, 1}, {"b", 0x1004, 1, 1}});
    hashes_[1] = nullptr;
    kelv_set_error(kelv_error_no_error);
    EXPECT_FALSE(relocate());
    EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
    EXPECT_EQ(word(0), 0x11111111u);
    in_.reset();
    out_.reset();
  }
}

}  // namespace
