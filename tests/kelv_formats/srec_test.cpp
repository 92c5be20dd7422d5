// S-records and symbol S-records: sections from runs of records, symbol
// blocks, reader errors, and what the writer produces.
#include "formats_test_util.h"

#include <cstring>

namespace {

using S = FormatsTest::SectionView;

class SrecTest : public FormatsTest {};

// One input that must be accepted, with the sections and start address expected from it. S-records
// carry no section names, so the expected ones are numbered in file order from .sec1.
struct ScanCase {
  const char *what;
  const char *text;
  std::vector<S> sections;
  // Stays 0 when the text has no S7, S8 or S9 record.
  kelv_vma start;
};

// A record extends the current section only if it starts where the last one ended and nothing but
// data records came between. S1051000AABB00 counts 5 bytes: 2 of address, 2 of data, 1 checksum.
// It ends at 0x1002, so a record at 0x1002 joins it and one at 0x1004 opens .sec2. An S0, S5 or
// comment line splits even adjacent data, while a change from S1 to S2 does not. Wrong checksums
// are accepted.
TEST_F(SrecTest, RunsOfContiguousRecordsMakeSections) {
  const ScanCase cases[] = {
      {"contiguous", "S1051000AABB00\nS1051002CCDD00\nS9031000EC\n", {{".sec1", 0x1000, 4}}, 0x1000},
      {"gap", "S1051000AABB00\nS1051004CCDD00\n", {{".sec1", 0x1000, 2}, {".sec2", 0x1004, 2}}, 0},
      {"S0 between", "S1051000AABB00\nS0030000FC\nS1051002CCDD00\n",
       {{".sec1", 0x1000, 2}, {".sec2", 0x1002, 2}}, 0},
      {"S5 between", "S1051000AABB00\nS5030002FA\nS1051002CCDD00\n",
       {{".sec1", 0x1000, 2}, {".sec2", 0x1002, 2}}, 0},
      {"comment between", "S1051000AABB00\n$ note\nS1051002CCDD00\n",
       {{".sec1", 0x1000, 2}, {".sec2", 0x1002, 2}}, 0},
      {"S1 then S2", "S1051000AABB00\nS206001002CCDD00\nS804001234B5\n", {{".sec1", 0x1000, 4}},
       0x1234},
      {"wrong checksums", "S1051000AABB77\r\nS7051234567800\r\n", {{".sec1", 0x1000, 2}},
       0x12345678},
  };
  for (const ScanCase &c : cases) {
    SCOPED_TRACE(c.what);
    kelv *abfd = open_text("scan.srec", c.text, nullptr);
    ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
    EXPECT_STREQ(abfd->xvec->name, "srec");
    EXPECT_EQ(sections(abfd), c.sections);
    EXPECT_EQ(abfd->start_address, c.start);
  }
}

// The two records differ in address width and mix upper and lower case digits, yet read as one
// section of 4 bytes.
TEST_F(SrecTest, SectionBytesDecodeAcrossRecords) {
  kelv *abfd = open_text("data.srec", "S1051000aabb00\nS206001002CCdd00\n", nullptr);
  ASSERT_NE(abfd, nullptr);
  asection *s = abfd->sections;
  EXPECT_EQ(s->flags, KELV_SEC_HAS_CONTENTS | KELV_SEC_LOAD | KELV_SEC_ALLOC);
  EXPECT_EQ(contents(abfd, s), (std::vector<uint8_t>{0xaa, 0xbb, 0xcc, 0xdd}));
  uint8_t two[2];
  // Offset 2 is the first byte of the second record, so the read has to pass over the whole first
  // record.
  ASSERT_TRUE(kelv_get_section_contents(abfd, s, two, 2, 2));
  EXPECT_EQ(two[0], 0xcc);
}

// A line may define several symbols, parted by spaces or a tab, and a $ with no digits after it
// gives the value 0.
TEST_F(SrecTest, SymbolBlockDefinesAbsoluteGlobals) {
  kelv *abfd = open_text("syms.srec",
                         "$$ prog\r\n  main $1000\r\n  empty $ other\t$ff\r\n$$ \r\nS1041000AA00\n",
                         nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_STREQ(abfd->xvec->name, "symbolsrec");
  EXPECT_TRUE(abfd->flags & KELV_HAS_SYMS);
  std::vector<asymbol *> syms = symbols(abfd);
  ASSERT_EQ(syms.size(), 3u);
  const std::pair<const char *, kelv_vma> want[] = {{"main", 0x1000}, {"empty", 0}, {"other", 0xff}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(syms[i]->name, want[i].first);
    EXPECT_EQ(syms[i]->value, want[i].second);
    EXPECT_EQ(syms[i]->flags, KELV_SYM_GLOBAL);
    // The values are plain addresses: main stays absolute although .sec1 starts at the same
    // 0x1000.
    EXPECT_EQ(syms[i]->section, &kelv_abs_section);
  }
  EXPECT_EQ(sections(abfd), (std::vector<S>{{".sec1", 0x1000, 1}}));
}

struct ErrorCase {
  const char *what;
  const char *text;
  const char *message;  // empty: none
  kelv_error_type error;
};

// Messages give the file name and the line of the offending character, so they depend on the name
// passed below. Input that ends inside a record or symbol line prints nothing and reports
// truncation instead: S105 promises 5 bytes, but only 4 follow.
TEST_F(SrecTest, RecordsThatDoNotDecodeStopTheRead) {
  const ErrorCase cases[] = {
      {"stray letter", "S1041000AA00\nX\n", "bad.srec:2: Unexpected character `X' in S-record file\n",
       kelv_error_bad_value},
      {"control byte", "S1041000AA00\n\001", "bad.srec:2: Unexpected character `\\001' in S-record file\n",
       kelv_error_bad_value},
      {"count digit", "S1041000AA00\nS1G41000AA00\n", "bad.srec:2: Unexpected character `G' in S-record file\n",
       kelv_error_bad_value},
      {"data digit", "S1041000AZ00\n", "bad.srec:1: Unexpected character `Z' in S-record file\n",
       kelv_error_bad_value},
      // A count of 2 leaves no room for the 2 address bytes and the checksum.
      {"count below address", "S1021000\n", "bad.srec:1: Unexpected character `2' in S-record file\n",
       kelv_error_bad_value},
      {"truncated record", "S1051000AABB", "", kelv_error_file_truncated},
      {"symbol line cut", "S1041000AA00\n  main $10", "", kelv_error_file_truncated},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused("bad.srec", c.text, "srec", c.message, c.error);
  }
}

// The first scan fixes the section at 2 bytes. The rewritten record has a count of 9, which makes
// 6 data bytes, and the read must still stop after 2.
TEST_F(SrecTest, ContentsNeverRunPastTheScannedSize) {
  const std::string &p = write_file("grow.srec", "S1051000AABB00\n");
  kelv *abfd = open(p, nullptr);
  ASSERT_NE(abfd, nullptr);
  // The file changes after the scan: its record now claims more bytes.
  FILE *f = fopen(p.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  fputs("S1091000AABBCCDDEEFF00\n", f);
  fclose(f);
  // Must come after the rewrite and before the read, so that the contents are taken from the
  // changed file.
  kelv_cache_close(abfd);
  // The 8 spare bytes give an overlong read room to land inside the vector, where the 0x55 fill
  // reveals it.
  std::vector<uint8_t> v(abfd->sections->_raw_size + 8, 0x55);
  ASSERT_TRUE(kelv_get_section_contents(abfd, abfd->sections, v.data(), 0, 2));
  EXPECT_EQ(v[0], 0xaa);
  EXPECT_EQ(v[1], 0xbb);
  // A read that followed the new count would have put 0xcc here.
  EXPECT_EQ(v[2], 0x55);
}

// The lines of a written file.
std::vector<std::string> lines(const std::string &text) {
  // Only text ended by CR LF counts as a line; a tail without it is dropped. The line counts
  // checked by the callers therefore also depend on the line endings.
  std::vector<std::string> v;
  size_t pos = 0, nl;
  while ((nl = text.find("\r\n", pos)) != std::string::npos) {
    v.push_back(text.substr(pos, nl - pos));
    pos = nl + 2;
  }
  return v;
}

// The highest address picks one type for the whole file: up to 16 bits S1, 24 bits S2, 32 bits S3.
// 0x12345 needs 17 bits, hence S2. The end record pairs with it, as the two digits add up to 10.
TEST_F(SrecTest, RecordTypeFollowsTheHighestAddress) {
  struct Case {
    kelv_vma high;
    char data_type, end_type;
  } cases[] = {{0x1000, '1', '9'}, {0x12345, '2', '8'}, {0x1234567, '3', '7'}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.high);
    kelv *out = create("w.srec", "srec");
    asection *low = add_section(out, ".low", 0x100, 4);
    asection *high = add_section(out, ".high", c.high, 2);
    kelv_set_start_address(out, 0x100);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // The high section first: the type is settled before any record is written.
    ASSERT_TRUE(kelv_set_section_contents(out, high, bytes, 0, 2));
    ASSERT_TRUE(kelv_set_section_contents(out, low, bytes, 0, 4));
    ASSERT_TRUE(kelv_close(out));
    std::vector<std::string> l = lines(read_text(last_path()));
    // The header, one data record for each section, and the end record.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].substr(0, 2), "S0");
    // This is the record of the low section: 0x100 would fit an S1 record, but it takes the type
    // that the high section calls for.
    EXPECT_EQ(l[1][1], c.data_type);
    EXPECT_EQ(l[2][1], c.data_type);
    EXPECT_EQ(l[3][1], c.end_type);
    // Sorted by address: the low section's record comes first.
    kelv *in = open(last_path(), nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(sections(in), (std::vector<S>{{".sec1", 0x100, 4}, {".sec2", c.high, 2}}));
    EXPECT_EQ(contents(in, in->sections), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(in->start_address, 0x100u);
  }
}

// 20 bytes split into records of 16 and 4. The checksum is the ones' complement of the low byte of
// the sum of count, address and data. In the first record 0x13 + 0x20 + 0x00 + 0x78 (the sum of 0
// to 15) is 0xAB, which gives 54.
TEST_F(SrecTest, WrittenRecordsCarrySixteenBytesAndTheirChecksums) {
  kelv *out = create("w.srec", "srec");
  asection *s = add_section(out, ".text", 0x2000, 20);
  uint8_t bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(kelv_set_section_contents(out, s, bytes, 0, 20));
  ASSERT_TRUE(kelv_close(out));
  std::vector<std::string> l = lines(read_text(last_path()));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1], "S1132000000102030405060708090A0B0C0D0E0F54");
  EXPECT_EQ(l[2], "S10720101011121382");
  // No start address was set, so the end record holds 0.
  EXPECT_EQ(l[3], "S9030000FC");
}

TEST_F(SrecTest, SymbolBlockIsWrittenAndReadBack) {
  kelv *out = create("w.srec", "symbolsrec");
  asection *s = add_section(out, ".text", 0x400, 2);
  // The section serves as its own output section, since no link or copy assigns one here.
  s->output_section = s;
  // The fourth entry ends the list with a null; the count given to kelv_set_symtab leaves it out.
  asymbol *sym[4] = {kelv_make_empty_symbol(out), kelv_make_empty_symbol(out),
                     kelv_make_empty_symbol(out), nullptr};
  // A local label and a debugging symbol are left out.
  const char *names[] = {"start", ".L1", "dbg"};
  for (int i = 0; i < 3; ++i) {
    sym[i]->name = names[i];
    sym[i]->section = s;
    sym[i]->value = 0x10u * static_cast<unsigned>(i);
    sym[i]->flags = KELV_SYM_GLOBAL;
  }
  sym[1]->flags = KELV_SYM_LOCAL;
  // Added to the global flag, not put in its place: a debugging symbol is left out even when it is
  // global.
  sym[2]->flags |= KELV_SYM_DEBUGGING;
  ASSERT_TRUE(kelv_set_symtab(out, sym, 3));
  const uint8_t bytes[2] = {9, 8};
  ASSERT_TRUE(kelv_set_section_contents(out, s, bytes, 0, 2));
  ASSERT_TRUE(kelv_close(out));
  std::string text = read_text(last_path());
  // Compares everything ahead of the S0 record, so a stray line for .L1 or dbg would fail here.
  // The block's heading is the path of the output file, and start is written as its section's
  // address plus its value, 0x400 + 0.
  EXPECT_EQ(text.substr(0, text.find("S0")),
            "$$ " + last_path() + "\r\n  start $400\r\n$$ \r\n");
  kelv *in = open(last_path(), nullptr);
  ASSERT_NE(in, nullptr);
  EXPECT_STREQ(in->xvec->name, "symbolsrec");
  std::vector<asymbol *> syms = symbols(in);
  ASSERT_EQ(syms.size(), 1u);
  EXPECT_STREQ(syms[0]->name, "start");
  // The offset 0 within .text comes back as the full address, because the block records no
  // section.
  EXPECT_EQ(syms[0]->value, 0x400u);
}

}  // namespace
