// Merging of mergeable sections of several inputs: equal entities kept
// once, strings that end others shared, alignment kept, offsets mapped.
#include "link_test_util.h"
#include "link/sections-link.h"

#include <cstring>

namespace {

class Merge : public LinkTest {
 protected:
  void TearDown() override {
    _kelv_merge_sections_free(sinfo_);
    LinkTest::TearDown();
  }
  // Registers the named section of each input, in order.
  std::vector<asection *> add(const std::vector<kelv *> &inputs, const char *name) {
    std::vector<asection *> secs;
    for (kelv *in : inputs) {
      asection *s = kelv_get_section_by_name(in, name);
      EXPECT_NE(s, nullptr) << name;
      infos_.push_back(nullptr);
      EXPECT_TRUE(_kelv_merge_section(in, &sinfo_, s, &infos_.back()));
      EXPECT_NE(infos_.back(), nullptr);
      secs.push_back(s);
    }
    return secs;
  }
  // Where offset of section number i lands: (section, offset).
  std::pair<asection *, kelv_vma> map(asection *s, size_t i, kelv_vma offset, kelv_vma addend = 0) {
    asection *where = s;
    kelv_vma v = _kelv_merged_section_offset(nullptr, &where, infos_[i], offset, addend);
    return {where, v};
  }
  // The merged bytes of one input section, as the writer emits them.
  std::string written(asection *s, size_t i) {
    kelv *out = output("merged" + std::to_string(i));
    asection *os = output_section(out, ".out", 4096, 0);
    s->output_section = os;
    s->output_offset = 0;
    EXPECT_TRUE(_kelv_write_merged_section(out, s, infos_[i]));
    kelv_close(out);
    return read_text(last_path());
  }
  void *sinfo_ = nullptr;
  std::deque<void *> infos_;
};

TEST_F(Merge, StringsAreSharedAcrossInputs) {
  kelv *a = input("fixture:merge_a.o");
  kelv *b = input("fixture:merge_b.o");
  auto secs = add({a, b}, ".rodata.str1.1");
  ASSERT_TRUE(_kelv_merge_sections(nullptr, sinfo_, nullptr));

  // a: "abc" "bc" "member"; b: "abc" "archive member" "bc". Kept: a's abc
  // (bc lies in it) and b's "archive member" ("member" ends it).
  EXPECT_EQ(written(secs[0], 0), std::string("abc\0", 4));
  EXPECT_EQ(secs[0]->_cooked_size, 4u);
  EXPECT_EQ(written(secs[1], 1), std::string("archive member\0", 15));
  EXPECT_EQ(secs[1]->_cooked_size, 15u);

  struct Case {
    size_t input;
    kelv_vma offset, addend;
    size_t to;
    kelv_vma result;
  } cases[] = {
      {0, 0, 0, 0, 0},    // abc
      {0, 4, 0, 0, 1},    // bc: the tail of abc
      {0, 5, 0, 0, 2},    // "c" inside bc
      {0, 7, 0, 1, 8},    // member: the tail of archive member
      {1, 0, 0, 0, 0},    // b's abc: a's copy
      {1, 4, 0, 1, 0},    // archive member
      {1, 19, 0, 0, 1},   // b's bc
      {0, 4, 3, 1, 8 + 4 - 7},  // the addend reaches member: it is chosen, offset kept
  };
  for (const Case &c : cases) {
    auto [where, v] = map(secs[c.input], c.input, c.offset, c.addend);
    EXPECT_EQ(where, secs[c.to]) << c.input << "+" << c.offset;
    EXPECT_EQ(v, c.result) << c.input << "+" << c.offset << "+" << c.addend;
  }
}

TEST_F(Merge, BetterAlignedCopyReplacesAWeakerOne) {
  kelv *a = input("fixture:merge_a.o");
  kelv *b = input("fixture:merge_b.o");
  auto secs = add({a, b}, ".rodata.str2.4");
  ASSERT_TRUE(_kelv_merge_sections(nullptr, sinfo_, nullptr));
  // "C" at offset 6 of a needs alignment 2; at offset 8 of b it needs 4,
  // so b's copy is kept and a's maps to it.
  auto [where, v] = map(secs[0], 0, 6);
  EXPECT_EQ(where, secs[1]);
  EXPECT_EQ(v % 4, 0u);
  std::string out_b = written(secs[1], 1);
  ASSERT_GE(out_b.size(), v + 4);
  EXPECT_EQ(out_b.substr(v, 4), std::string("C\0\0\0", 4));
  auto [where_ab, v_ab] = map(secs[0], 0, 0);
  EXPECT_EQ(where_ab, secs[0]);
  EXPECT_EQ(v_ab, 0u);
}

TEST_F(Merge, ConstantsKeepOneCopy) {
  kelv *a = input("fixture:merge_a.o");
  kelv *b = input("fixture:merge_b.o");
  auto secs = add({a, b}, ".rodata.cst8");
  ASSERT_TRUE(_kelv_merge_sections(nullptr, sinfo_, nullptr));
  EXPECT_EQ(secs[0]->_cooked_size, 16u);
  EXPECT_EQ(secs[1]->_cooked_size, 0u);  // all duplicates
  EXPECT_EQ(written(secs[1], 1), "");
  EXPECT_EQ(map(secs[0], 0, 16), std::make_pair(secs[0], kelv_vma{0}));  // second copy
  EXPECT_EQ(map(secs[0], 0, 12), std::make_pair(secs[0], kelv_vma{12}));
  EXPECT_EQ(map(secs[1], 1, 0), std::make_pair(secs[0], kelv_vma{8}));
  // Past the end: reported, answered with the cooked size.
  EXPECT_EQ(map(secs[0], 0, 30).second, 16u);
}

TEST_F(Merge, UnterminatedLastStringLeavesTheGroupUnmerged) {
  kelv *a = input("fixture:merge_a.o");
  kelv *bad = input("fixture:merge_bad.o");
  add({a, bad}, ".rodata.str1.1");
  ASSERT_TRUE(_kelv_merge_sections(nullptr, sinfo_, nullptr));
  EXPECT_EQ(infos_[0], nullptr);
  EXPECT_EQ(infos_[1], nullptr);
}

TEST_F(Merge, SectionsLeftAlone) {
  kelv *a = input("fixture:merge_a.o");
  asection *s = kelv_get_section_by_name(a, ".rodata.str1.1");
  void *info = nullptr;
  struct Case {
    flagword clear, set;
    unsigned entsize, align_power;
  } cases[] = {
      {KELV_SEC_MERGE, 0, 1, 0}, {0, KELV_SEC_EXCLUDE, 1, 0}, {0, KELV_SEC_RELOC, 1, 0},
      {0, 0, 0, 0},
      {KELV_SEC_STRINGS, 0, 2, 2},  // constants smaller than their alignment
      {0, 0, 3, 2},                 // a character size that is no power of two
      {0, 0, 6, 2},                 // larger than the alignment, not a multiple
  };
  const flagword flags = s->flags;
  for (const Case &c : cases) {
    s->flags = (flags & ~c.clear) | c.set;
    s->entsize = c.entsize;
    s->alignment_power = c.align_power;
    EXPECT_TRUE(_kelv_merge_section(a, &sinfo_, s, &info));
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(sinfo_, nullptr);
  }
}

}  // namespace
