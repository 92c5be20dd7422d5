// MIPS ECOFF recognition: magic numbers by byte order, the optional
// header, section headers and their flags, and malformed headers.
#include "common/ecoff_builder.h"
#include "ecoff/ecoff-internal.h"
#include "formats_test_util.h"
#include "mips/coff-mips.h"

namespace {

using namespace ecoff_fixture;

class EcoffTest : public FormatsTest {
 protected:
  // Builds the image, writes it out and opens it through FormatsTest::open, so a refused image
  // gives nullptr with the library's error code still set. A null target leaves the choice of
  // vector to the library.
  kelv *open_image(const Image &img, const char *target = nullptr) {
    return open(write_file("prog.ecoff", build(img)), target);
  }
};

// The base image for these tests. The text section covers 0x80020000 to 0x80020020, matching
// text_start and tsize in the optional header, and the entry point lies 0x10 bytes into it. The
// bss section has a size but no bytes in the file. A test that changes a section has to keep the
// header fields in step.
Image text_and_bss(bool big) {
  Image img;
  img.big = big;
  img.entry = 0x80020010;
  img.text_start = 0x80020000;
  img.tsize = 0x20;
  img.gp = 0x80028000;
  Section text = with_data(".text", 0x80020000, 0x20, std::vector<uint8_t>(0x20, 0x24));
  Section bss = without_data(".bss", 0x80030000, 0x80, 0x100);
  img.sections = {text, bss};
  return img;
}

TEST_F(EcoffTest, EachByteOrderIsClaimedByItsOwnVector) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    kelv *abfd = open_image(text_and_bss(big));
    ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
    EXPECT_STREQ(abfd->xvec->name, big ? "ecoff-bigmips" : "ecoff-littlemips");
    EXPECT_EQ(kelv_get_arch(abfd), kelv_arch_mips);
    EXPECT_EQ(kelv_get_mach(abfd), 3000u);
    EXPECT_EQ(abfd->start_address, 0x80020010u);
    ecoff_tdata *t = ecoff_data(abfd);
    EXPECT_EQ(t->text_start, 0x80020000u);
    EXPECT_EQ(t->text_end, 0x80020020u);
    EXPECT_EQ(t->gp, 0x80028000u);
    EXPECT_EQ(t->gp_size, 8u);
    // Masking with both flags and comparing with one checks two things at once: the file is
    // executable and it is not demand paged. The image keeps the builder's default aout_magic
    // here.
    EXPECT_EQ(abfd->flags & (KELV_EXEC_P | KELV_D_PAGED), KELV_EXEC_P);
    // The other byte order's vector refuses it, even when named.
    const kelv_target *other = big ? &ecoff_little_vec : &ecoff_big_vec;
    // The check function is called directly below and reads from the current position, so the file
    // is rewound to its header first.
    ASSERT_EQ(kelv_seek(abfd, 0, SEEK_SET), 0);
    const kelv_target *saved = abfd->xvec;
    // Swapping the vector on the open descriptor runs the other byte order's own check, without
    // the search for a matching target that kelv_check_format could make. The saved vector has to
    // go back afterwards, because the descriptor is used again when TearDown closes it.
    abfd->xvec = other;
    EXPECT_EQ(other->_kelv_check_format[kelv_object](abfd), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format);
    abfd->xvec = saved;
    // Naming the wrong byte order when opening is not an error: the file is still recognised and
    // ends up with the vector that fits it.
    kelv *named = open_image(text_and_bss(big), other->name);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->xvec, saved);
  }
}

// Each magic number is stored in the byte order of its row. 0x180 is accepted in both orders and
// gives the same machine, while the other accepted numbers are tried in one order only.
TEST_F(EcoffTest, MagicNumbers) {
  struct Case {
    uint16_t magic;
    bool big;
    const char *vector;  // nullptr: not recognised
    unsigned long mach;
    kelv_error_type error;
  } cases[] = {
      {0x162, false, "ecoff-littlemips", 3000, kelv_error_no_error},
      {0x166, false, "ecoff-littlemips", 6000, kelv_error_no_error},
      {0x142, false, "ecoff-littlemips", 4000, kelv_error_no_error},
      {0x163, true, "ecoff-bigmips", 6000, kelv_error_no_error},
      {0x140, true, "ecoff-bigmips", 4000, kelv_error_no_error},
      {0x180, false, "ecoff-littlemips", 3000, kelv_error_no_error},
      {0x180, true, "ecoff-bigmips", 3000, kelv_error_no_error},
      {0x183, false, nullptr, 0, kelv_error_file_not_recognized},
      {0x183, true, nullptr, 0, kelv_error_file_not_recognized},
      {0x160, false, nullptr, 0, kelv_error_file_not_recognized},
  };
  for (const Case &c : cases) {
    // The trace prints the number in decimal, so a failure for 0x162 is reported as 354.
    SCOPED_TRACE(c.magic);
    Image img;
    img.big = c.big;
    img.magic = c.magic;
    // With neither optional header nor sections, recognition rests on the file header alone. That
    // is why an accepted file is expected to have an empty section list and a start address of 0.
    img.optional_header = false;
    kelv *abfd = open_image(img);
    if (c.vector == nullptr) {
      EXPECT_EQ(abfd, nullptr);
      EXPECT_EQ(kelv_get_error(), c.error);
      continue;
    }
    ASSERT_NE(abfd, nullptr);
    EXPECT_STREQ(abfd->xvec->name, c.vector);
    EXPECT_EQ(kelv_get_mach(abfd), c.mach);
    EXPECT_EQ(abfd->sections, nullptr);
    EXPECT_EQ(abfd->start_address, 0u);
  }
}

TEST_F(EcoffTest, OptionalHeaderDecidesStartAndPaging) {
  Image img = text_and_bss(false);
  // This value is what turns paging on; the same image with the default value is not paged.
  img.aout_magic = 0x10b;
  kelv *abfd = open_image(img);
  ASSERT_NE(abfd, nullptr);
  EXPECT_TRUE(abfd->flags & KELV_D_PAGED);

  // Without one the start is 0 and paging follows the executable bit.
  img.optional_header = false;
  abfd = open_image(img);
  ASSERT_NE(abfd, nullptr);
  // The image still has an entry point and a text size set, but they live in the optional header,
  // which is no longer written. Start and text_end therefore fall back to 0 instead of being
  // worked out from the .text section.
  EXPECT_EQ(abfd->start_address, 0u);
  EXPECT_EQ(abfd->flags & (KELV_EXEC_P | KELV_D_PAGED), KELV_EXEC_P | KELV_D_PAGED);
  EXPECT_EQ(ecoff_data(abfd)->text_end, 0u);
}

TEST_F(EcoffTest, ShortOptionalHeaderLeavesTheRestZero) {
  // 20 bytes: magic, stamp, sizes and entry only. The section headers
  // follow directly.
  Image img = text_and_bss(true);
  Layout l;
  std::vector<uint8_t> full = build(img, &l);
  std::vector<uint8_t> b = full;
  // Removes bytes 40 to 75: the file header takes 20 bytes and the optional header 56, of which
  // the first 20 stay. The size field at offset 16 of the file header is then set to 20 so that
  // the reader looks for the section headers at byte 40.
  b.erase(b.begin() + 20 + 20, b.begin() + 20 + 56);
  put16(b, 16, 20, true);
  // Section contents moved back by 36 bytes.
  for (size_t i = 0; i < 2; ++i) {
    // File offset of the contents pointer in section header i: two 20-byte headers, then 40 bytes
    // per section, then 20 bytes into the header. That gives 60 for .text and 100 for .bss.
    size_t h = 20 + 20 + 40 * i + 20;
    // The image is big-endian, so the high byte comes first. A pointer of 0 means the section has
    // no contents in the file and must stay 0, as it does for .bss.
    uint32_t off = (b[h] << 24) | (b[h + 1] << 16) | (b[h + 2] << 8) | b[h + 3];
    if (off != 0) put32(b, h, off - 36, true);
  }
  kelv *abfd = open(write_file("short.ecoff", b), nullptr);
  ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
  EXPECT_EQ(abfd->start_address, 0x80020010u);
  EXPECT_EQ(ecoff_data(abfd)->gp, 0u);
  EXPECT_EQ(ecoff_data(abfd)->text_start, 0u);
  // Reading the right bytes shows that the section headers were found at their new place and that
  // the moved contents pointer was followed.
  EXPECT_EQ(contents(abfd, abfd->sections), std::vector<uint8_t>(0x20, 0x24));
}

// The flags come from the section type, with one row per type. In the noload row, 0x22 is the
// .text type 0x20 with bit 0x2 added: the result loses the low bits 0x3 of 0x223 and gains 0xc00,
// giving 0xe20. The name eightchr fills the eight-byte name field completely, leaving no room for
// a terminating null, and must still come back whole.
TEST_F(EcoffTest, SectionFlagsFollowTheSectionType) {
  struct Case {
    const char *name;
    uint32_t styp;
    bool contents;
    flagword want;
  } cases[] = {
      {".text", 0x20, true, 0x223},
      {".init", 0x80000000u, true, 0x223},
      {".data", 0x40, true, 0x243},
      {".rdata", 0x100, true, 0x253},
      {".rconst", 0x2200000, true, 0x253},
      {".xdata", 0x2400000, true, 0x243},
      {".got", 0x1000, true, 0x243},
      {".lit8", 0x8000000, true, 0x253},
      {".bss", 0x80, false, 0x1},
      {".sbss", 0x400, false, 0x1},
      {".comment", 0x2100000, true, 0x600},
      {".lib", 0x40000000, true, 0xa00},
      {"noload", 0x22, true, 0xe20},
      {"plain", 0, true, 0x203},
      {"eightchr", 0x40, true, 0x243},
  };
  Image img;
  for (const Case &c : cases) {
    img.sections.push_back(c.contents ? with_data(c.name, 0x1000, c.styp, {1, 2, 3, 4})
                                      : without_data(c.name, 0x1000, c.styp, 4));
  }
  // Only the last section gets relocation bytes, so it alone should carry KELV_SEC_RELOC on top of
  // the flags in its row.
  img.sections.back().relocs = std::vector<uint8_t>(8, 0);
  kelv *abfd = open_image(img);
  ASSERT_NE(abfd, nullptr);
  asection *s = abfd->sections;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, c.name);
    // Sections are compared by position, so the list has to keep the order of the headers. The one
    // without a successor is the section given relocations above.
    flagword want = c.want | (s->next == nullptr ? KELV_SEC_RELOC : 0);
    EXPECT_EQ(s->flags, want) << std::hex << s->flags;
    // The power of two, so every section is aligned to 16 bytes whatever its type.
    EXPECT_EQ(s->alignment_power, 4u);
    s = s->next;
  }
}

// Each row damages one place in a good little-endian image. 57 is one more than the full optional
// header of 56 bytes. A cut at 40 leaves 20 of those 56 bytes, and a cut at 136 leaves the first
// section header whole and half of the second. A count of 0xffff would need 65535 * 40 bytes of
// section headers.
TEST_F(EcoffTest, MalformedHeadersAreRefused) {
  struct Case {
    const char *what;
    size_t offset;
    uint32_t value;
    int width;  // 16, 32, or 0 to cut the file at offset
    kelv_error_type error;
  } cases[] = {
      {"optional header too long", 16, 57, 16, kelv_error_file_not_recognized},
      {"shorter than a file header", 10, 0, 0, kelv_error_file_not_recognized},
      {"optional header cut", 40, 0, 0, kelv_error_file_truncated},
      {"section headers cut", 20 + 56 + 60, 0, 0, kelv_error_file_truncated},
      {"more section headers than the file holds", 2, 0xffff, 16, kelv_error_file_truncated},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each row, so that damage from one row does not carry over to the next.
    std::vector<uint8_t> b = build(text_and_bss(false));
    if (c.width == 16)
      put16(b, c.offset, c.value, false);
    else if (c.width == 32)
      put32(b, c.offset, c.value, false);
    else
      b.resize(c.offset);
    EXPECT_EQ(open(write_file("bad.ecoff", b), nullptr), nullptr);
    EXPECT_EQ(kelv_get_error(), c.error);
  }
}

TEST_F(EcoffTest, TheMixedOrderVectorCannotBeNamed) {
  // The open itself fails because of the target name, so the file's single byte is never put to a
  // format check.
  EXPECT_EQ(kelv_openr(write_file("x", std::string("x")).c_str(), "ecoff-biglittlemips"), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_target);
  // The two accessors of this vector disagree on purpose: one reads big-endian and the other
  // little-endian.
  EXPECT_EQ(ecoff_biglittle_vec.kelv_h_getx32, kelv_getb32);
  EXPECT_EQ(ecoff_biglittle_vec.kelv_getx32, kelv_getl32);
  EXPECT_EQ(ecoff_biglittle_vec.alternative_target, nullptr);
}

TEST_F(EcoffTest, HeaderSizeRoundsToSixteen) {
  Image img = text_and_bss(false);
  img.sections.push_back(with_data(".data", 0x80040000, 0x40, {1}));
  kelv *abfd = open_image(img);
  ASSERT_NE(abfd, nullptr);
  // Three sections give 20 + 56 + 3 * 40 = 196 bytes of headers, and the next multiple of 16 is
  // 208.
  EXPECT_EQ(abfd->xvec->_kelv_sizeof_headers(abfd, false), 208);
}

}  // namespace
