// Raw binary: the whole file as ".data" when the format is named, its
// three symbols, and the writer's placement by load address.
#include "formats_test_util.h"

namespace {

class BinaryTest : public FormatsTest {};

TEST_F(BinaryTest, NamedFileIsOneDataSectionWithThreeSymbols) {
  // The name has both '-' and '.', so the symbol names below also check how such characters are
  // replaced.
  kelv *abfd = open(write_file("a-b.bin", std::vector<uint8_t>{1, 2, 3, 4, 5}), "binary");
  ASSERT_NE(abfd, nullptr);
  ASSERT_NE(abfd->sections, nullptr);
  EXPECT_STREQ(abfd->sections->name, ".data");
  EXPECT_EQ(abfd->sections->flags,
            KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_DATA | KELV_SEC_HAS_CONTENTS);
  EXPECT_EQ(abfd->sections->vma, 0u);
  EXPECT_EQ(contents(abfd, abfd->sections), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  std::vector<asymbol *> syms = symbols(abfd);
  ASSERT_EQ(syms.size(), 3u);
  // Every character of the path that is not a letter or digit becomes '_'.
  std::string stem = "_binary_" + dir_ + "/a-b.bin";
  // The first 8 characters are the prefix "_binary_" and need no change; after them "/a-b.bin"
  // turns into "_a_b_bin". The cast keeps isalnum defined for path bytes that are negative where
  // char is signed.
  for (size_t i = 8; i < stem.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(stem[i]))) stem[i] = '_';
  EXPECT_EQ(syms[0]->name, stem + "_start");
  EXPECT_EQ(syms[0]->value, 0u);
  EXPECT_EQ(syms[0]->section, abfd->sections);
  EXPECT_EQ(syms[1]->name, stem + "_end");
  EXPECT_EQ(syms[1]->value, 5u);
  EXPECT_EQ(syms[2]->name, stem + "_size");
  EXPECT_EQ(syms[2]->value, 5u);
  // The size is a plain number, so its symbol is absolute and does not move with .data as _start
  // and _end do.
  EXPECT_EQ(syms[2]->section, &kelv_abs_section);
  for (asymbol *s : syms) EXPECT_EQ(s->flags, KELV_SYM_GLOBAL);
}

TEST_F(BinaryTest, EmptyFileGivesAnEmptySection) {
  kelv *abfd = open(write_file("empty.bin", std::vector<uint8_t>{}), "binary");
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(abfd->sections->_raw_size, 0u);
}

TEST_F(BinaryTest, NeverChosenUnlessNamed) {
  // Also files too short for the signatures of the text formats.
  for (const char *text : {"just some bytes\n", "", "S", "S12", "$", ":1000", "%1"}) {
    SCOPED_TRACE(text);
    // A null target name asks for the format to be found by probing. Raw bytes of any kind would
    // fit the binary format, so the search must fail rather than fall back to it.
    EXPECT_EQ(open(write_file("data.bin", std::string(text)), nullptr), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_file_not_recognized);
  }
}

TEST_F(BinaryTest, SectionsArePlacedByLoadAddressFromTheLowest) {
  kelv *out = create("w.bin", "binary");
  asection *a = add_section(out, ".a", 0x1000, 4);
  asection *b = add_section(out, ".b", 0x1800, 2);
  const uint8_t four[4] = {1, 2, 3, 4}, two[2] = {5, 6};
  // The higher section is written first, so the base has to come from the lowest load address and
  // not from the first write.
  ASSERT_TRUE(kelv_set_section_contents(out, b, two, 0, 2));
  ASSERT_TRUE(kelv_set_section_contents(out, a, four, 0, 4));
  ASSERT_TRUE(kelv_close(out));
  std::string img = read_text(last_path());
  // With the base at 0x1000, .b starts at 0x1800 - 0x1000 = 0x800 and its two bytes end the file
  // at 0x802.
  ASSERT_EQ(img.size(), 0x802u);
  EXPECT_EQ(img.substr(0, 4), std::string("\1\2\3\4"));
  EXPECT_EQ(img.substr(0x800), std::string("\5\6"));
  EXPECT_EQ(handler_messages(), "");
}

TEST_F(BinaryTest, SectionBelowTheBaseIsWarnedAbout) {
  kelv *out = create("w.bin", "binary");
  asection *a = add_section(out, ".a", 0x1000, 4);
  // Allocated with contents but not loaded: below the base, not counted for it.
  asection *low = kelv_make_section(out, ".low");
  kelv_set_section_flags(out, low, KELV_SEC_ALLOC | KELV_SEC_HAS_CONTENTS);
  kelv_set_section_size(out, low, 4);
  // Against the base of 0x1000 this gives 0x800 - 0x1000 = -0x800, which the message prints as
  // 0xfffff800.
  low->vma = low->lma = 0x800;
  const uint8_t four[4] = {1, 2, 3, 4};
  // Nothing is written to .low itself; its warning is expected once .a has been written, before
  // the close.
  ASSERT_TRUE(kelv_set_section_contents(out, a, four, 0, 4));
  EXPECT_NE(handler_messages().find(
                "Warning: Writing section `.low' to huge (ie negative) file offset 0xfffff800."),
            std::string::npos)
      << handler_messages();
  ASSERT_TRUE(kelv_close(out));
}

}  // namespace
