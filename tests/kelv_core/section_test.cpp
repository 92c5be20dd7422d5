/*
 * Tests how sections are created, looked up, read, written, named and cleared. The fixture builds
 * a bare descriptor and points it at its own vector, so a test can replace single hooks and see
 * how the section calls react when one fails. Sections hang on the descriptor in a linked list
 * with a count, and many checks read that list directly after a call. One test opens a real file
 * instead, to follow contents through the vector's reader.
 */
#include "kelv_test_util.h"

#include <cstring>

namespace {

class Sections : public KelvTest {
 protected:
  void SetUp() override {
    KelvTest::SetUp();
    // vec_ belongs to the fixture and abfd_ points at it, so a hook replaced in one test is gone
    // with that test's fixture.
    vec_ = test_vector();
    abfd_ = _kelv_new_kelv();
    abfd_->xvec = &vec_;
  }
  void TearDown() override {
    if (abfd_ != nullptr) _kelv_delete_kelv(abfd_);
    KelvTest::TearDown();
  }
  kelv_target vec_;
  kelv *abfd_ = nullptr;
};

TEST_F(Sections, MakeVariantsAndLookup) {
  asection *text = kelv_make_section(abfd_, ".text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->id, 16);
  EXPECT_EQ(text->index, 0);
  EXPECT_EQ(text->owner, abfd_);
  ASSERT_NE(text->symbol, nullptr);
  EXPECT_STREQ(text->symbol->name, ".text");
  EXPECT_EQ(text->symbol->flags, KELV_SYM_SECTION_SYM);
  EXPECT_EQ(text->symbol->section, text);
  EXPECT_EQ(text->symbol_ptr_ptr, &text->symbol);

  // Cleared first, so the check below proves that refusing a duplicate name reports no error of
  // its own.
  kelv_set_error(kelv_error_no_error);
  EXPECT_EQ(kelv_make_section(abfd_, ".text"), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_no_error);
  EXPECT_EQ(kelv_make_section_old_way(abfd_, ".text"), text);
  asection *dup = kelv_make_section_anyway(abfd_, ".text");
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(dup, text);
  EXPECT_STREQ(dup->name, ".text");
  EXPECT_EQ(dup->index, 1);
  EXPECT_EQ(kelv_get_section_by_name(abfd_, ".text"), text);
  EXPECT_EQ(kelv_get_section_by_name(abfd_, ".nope"), nullptr);

  // Reserved names are refused here, while the old-way call hands out the shared global section.
  // Neither adds to the list, so the count below stays at 2.
  EXPECT_EQ(kelv_make_section(abfd_, "*ABS*"), nullptr);
  EXPECT_EQ(kelv_make_section_old_way(abfd_, "*ABS*"), &kelv_abs_section);
  EXPECT_EQ(kelv_make_section_old_way(abfd_, "*UND*"), &kelv_und_section);

  EXPECT_EQ(abfd_->section_count, 2u);
  EXPECT_EQ(abfd_->sections, text);
  EXPECT_EQ(text->next, dup);
  EXPECT_EQ(abfd_->section_tail, &dup->next);

  // Ids keep increasing across descriptors.
  kelv *other = _kelv_new_kelv();
  other->xvec = &vec_;
  // The first section had id 16 and the duplicate came next, so 18 here shows that the refused
  // calls used up no id.
  EXPECT_EQ(kelv_make_section(other, ".data")->id, 18);
  _kelv_delete_kelv(other);

  abfd_->output_has_begun = true;
  EXPECT_EQ(kelv_make_section(abfd_, ".late"), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  EXPECT_FALSE(kelv_set_section_size(abfd_, text, 4));
}

TEST_F(Sections, StandardSections) {
  const std::pair<asection *, const char *> std_secs[] = {{&kelv_com_section, "*COM*"},
                                                          {&kelv_und_section, "*UND*"},
                                                          {&kelv_abs_section, "*ABS*"},
                                                          {&kelv_ind_section, "*IND*"}};
  int id = 0;
  for (auto [s, name] : std_secs) {
    EXPECT_STREQ(s->name, name);
    EXPECT_EQ(s->id, id++);
    EXPECT_EQ(s->output_section, s);
    EXPECT_EQ(s->gc_mark, 1u);
    EXPECT_EQ(s->owner, nullptr);
    EXPECT_EQ(*s->symbol_ptr_ptr, s->symbol);
    EXPECT_EQ(s->symbol->section, s);
    EXPECT_STREQ(s->symbol->name, name);
    EXPECT_EQ(s->symbol->flags, KELV_SYM_SECTION_SYM);
  }
  EXPECT_TRUE(kelv_is_com_section(&kelv_com_section));
  EXPECT_EQ(kelv_com_section.flags, KELV_SEC_IS_COMMON);
}

TEST_F(Sections, FailingHookLeavesTheSectionOutOfTheList) {
  vec_._new_section_hook = kelv_false;
  EXPECT_EQ(kelv_make_section(abfd_, ".text"), nullptr);
  EXPECT_EQ(abfd_->section_count, 0u);
  EXPECT_EQ(abfd_->sections, nullptr);
}

TEST_F(Sections, ContentsFromMemoryZerosAndRanges) {
  asection *s = kelv_make_section(abfd_, ".data");
  kelv_set_section_size(abfd_, s, 8);
  unsigned char buf[16];
  memset(buf, 0xee, sizeof buf);
  // Offset 2 plus 6 bytes ends exactly at the size of 8. The 0xee filler shows that the seventh
  // byte was left alone.
  EXPECT_TRUE(kelv_get_section_contents(abfd_, s, buf, 2, 6));  // no contents: zeros
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buf[i], 0);
  EXPECT_EQ(buf[6], 0xee);

  EXPECT_FALSE(kelv_get_section_contents(abfd_, s, buf, 3, 6));  // one byte past the end
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_FALSE(kelv_get_section_contents(abfd_, s, buf, 9, 0));
  EXPECT_FALSE(kelv_get_section_contents(abfd_, s, buf, -1, 2));
  // 4 plus the largest size wraps round to 3, which would pass a plain check of the sum against 8,
  // so the range check must not rely on that sum. Offset 8 with no bytes is still valid, while 9
  // is not.
  EXPECT_FALSE(kelv_get_section_contents(abfd_, s, buf, 4, ~kelv_size_type{0}));
  EXPECT_TRUE(kelv_get_section_contents(abfd_, s, buf, 8, 0));

  unsigned char mem[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  s->flags = KELV_SEC_HAS_CONTENTS | KELV_SEC_IN_MEMORY;
  s->contents = mem;
  EXPECT_TRUE(kelv_get_section_contents(abfd_, s, buf, 5, 3));
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(buf[2], 8);

  s->flags = KELV_SEC_CONSTRUCTOR;
  memset(buf, 0xee, sizeof buf);
  EXPECT_TRUE(kelv_get_section_contents(abfd_, s, buf, 0, 16));  // beyond the size too
  for (unsigned char c : buf) EXPECT_EQ(c, 0);
}

TEST_F(Sections, ContentsThroughTheVectorFromAFile) {
  const std::string &path = write_file("f", std::string("....SECTIONBYTES"));
  kelv *file = kelv_openr(path.c_str(), "binary");
  asection *s = kelv_make_section(file, ".text");
  s->flags = KELV_SEC_HAS_CONTENTS | KELV_SEC_LOAD;
  // The section starts behind the four dots, and 4 plus 12 is the file's full 16 bytes. Moving it
  // to 10 further down leaves just 6 of the 12.
  s->filepos = 4;
  kelv_set_section_size(file, s, 12);
  char buf[13] = {};
  EXPECT_TRUE(kelv_get_section_contents(file, s, buf, 0, 12));
  EXPECT_STREQ(buf, "SECTIONBYTES");
  s->filepos = 10;  // the file ends before the section does
  EXPECT_FALSE(kelv_get_section_contents(file, s, buf, 0, 12));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  EXPECT_TRUE(kelv_close(file));
}

TEST_F(Sections, SetContentsChecks) {
  asection *s = kelv_make_section(abfd_, ".data");
  kelv_set_section_size(abfd_, s, 4);
  // The descriptor has no direction in these three calls, yet the first two report other errors,
  // so the contents flag and the range are checked before the direction.
  EXPECT_FALSE(kelv_set_section_contents(abfd_, s, "abcd", 0, 4));
  EXPECT_EQ(kelv_get_error(), kelv_error_no_contents);
  s->flags = KELV_SEC_HAS_CONTENTS;
  EXPECT_FALSE(kelv_set_section_contents(abfd_, s, "abcde", 0, 5));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_FALSE(kelv_set_section_contents(abfd_, s, "ab", 0, 2));  // no direction
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);

  // Opened for update: output has begun even when the writer fails.
  abfd_->direction = both_direction;
  vec_._kelv_set_section_contents = kelv_false;
  unsigned char mem[4] = {};
  s->contents = mem;
  EXPECT_FALSE(kelv_set_section_contents(abfd_, s, "ab", 2, 2));
  EXPECT_TRUE(abfd_->output_has_begun);
  EXPECT_EQ(mem[2], 'a');  // the in-memory copy is updated first
  abfd_->direction = no_direction;
}

TEST_F(Sections, UniqueNames) {
  ASSERT_NE(kelv_make_section(abfd_, ".sbss.1"), nullptr);
  // Number 1 is taken, so 2 is used and count moves on to 3, the next number to try. With a null
  // count the search starts at 1. The caller frees the returned name.
  int count = 1;
  char *name = kelv_get_unique_section_name(abfd_, ".sbss", &count);
  EXPECT_STREQ(name, ".sbss.2");
  EXPECT_EQ(count, 3);
  free(name);
  name = kelv_get_unique_section_name(abfd_, ".bss", nullptr);
  EXPECT_STREQ(name, ".bss.1");
  free(name);
  // 999999 is taken and the next number would need a seventh digit, at which the call exits the
  // process. EXPECT_EXIT runs it in a child, so the test itself goes on.
  count = 999999;
  ASSERT_NE(kelv_make_section(abfd_, ".x.999999"), nullptr);
  EXPECT_EXIT(kelv_get_unique_section_name(abfd_, ".x", &count), testing::ExitedWithCode(1),
              "section line 839");
}

void count_sections(kelv *, asection *s, void *data) {
  static_cast<std::vector<std::string> *>(data)->push_back(s->name);
}

TEST_F(Sections, MapOverSectionsAndClear) {
  for (const char *n : {".a", ".b", ".c"}) kelv_make_section(abfd_, n);
  std::vector<std::string> seen;
  kelv_map_over_sections(abfd_, count_sections, &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{".a", ".b", ".c"}));

  // A count that disagrees with the three linked sections makes the walk exit with status 1. The
  // right count is put back before the list is used again.
  abfd_->section_count = 4;
  EXPECT_EXIT(kelv_map_over_sections(abfd_, count_sections, &seen), testing::ExitedWithCode(1),
              "section line 1091");
  abfd_->section_count = 3;

  kelv_section_list_clear(abfd_);
  EXPECT_EQ(abfd_->sections, nullptr);
  EXPECT_EQ(abfd_->section_count, 0u);
  EXPECT_EQ(kelv_get_section_by_name(abfd_, ".b"), nullptr);
  // This succeeds only if clearing also emptied the lookup by name, since a name still known would
  // give null here.
  EXPECT_NE(kelv_make_section(abfd_, ".b"), nullptr);
}

}  // namespace
