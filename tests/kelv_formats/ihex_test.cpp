// Intel hex: sections from runs of data records with the base records
// applied, start addresses, reader errors and the writer's records.
#include "formats_test_util.h"

namespace {

using S = FormatsTest::SectionView;

class IhexTest : public FormatsTest {};

// A record with its checksum.
std::string rec(unsigned type, unsigned addr, std::vector<uint8_t> data) {
  // Large enough for the longest record: 9 characters of header, 510 for 255 data bytes, and the
  // checksum, line end and terminating null.
  char buf[600];
  unsigned sum = static_cast<unsigned>(data.size()) + (addr >> 8) + (addr & 0xff) + type;
  int n = snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), addr, type);
  for (uint8_t b : data) {
    n += snprintf(buf + n, sizeof buf - n, "%02X", b);
    sum += b;
  }
  // The checksum is the negated sum, so that all bytes of a record add up to 0 modulo 256. One
  // data byte 0x55 at address 0 gives a sum of 0x56 and a checksum of 0xAA.
  snprintf(buf + n, sizeof buf - n, "%02X\r\n", (-sum) & 0xff);
  return buf;
}

// Counts upwards from first, so a byte that is lost or put in the wrong place shows up in a
// comparison.
std::vector<uint8_t> bytes(unsigned n, unsigned first = 0) {
  std::vector<uint8_t> v(n);
  for (unsigned i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// The end record with address 0, which leaves the start address alone.
const std::string END = ":00000001FF\r\n";

TEST_F(IhexTest, RunsOfDataRecordsMakeSections) {
  struct Case {
    const char *what;
    std::string text;
    // A linear base is shifted left by 16 and a segment base by 4 before the record address is
    // added: 0x8002 with 0x0100 gives 0x80020100, and 0x1000 with 0x0008 gives 0x10008. A record
    // without data makes no section.
    std::vector<S> sections;
    // The start address can come from the end record, but in the row with a linear start record
    // the end record's 0x100 does not replace it. A segment start of 0x1234 and 0x0010 gives
    // 0x12340 + 0x10 = 0x12350.
    kelv_vma start;
  } cases[] = {
      {"contiguous", rec(0, 0, bytes(16)) + rec(0, 0x10, bytes(16)) + END, {{".sec1", 0, 32}}, 0},
      // The base record ends the section even though the addresses follow on.
      {"linear base between", rec(0, 0, bytes(16)) + rec(4, 0, {0, 0}) + rec(0, 0x10, bytes(16)),
       {{".sec1", 0, 16}, {".sec2", 0x10, 16}}, 0},
      {"linear base", rec(4, 0, {0x80, 0x02}) + rec(0, 0x0100, bytes(8)) + END,
       {{".sec1", 0x80020100, 8}}, 0},
      {"segment base", rec(2, 0, {0x10, 0x00}) + rec(0, 0x0008, bytes(8)) + END,
       {{".sec1", 0x10008, 8}}, 0},
      {"end record address", rec(0, 0, bytes(2)) + ":00010001FE\r\n", {{".sec1", 0, 2}}, 0x100},
      {"start linear", rec(5, 0, {0x80, 0x02, 0x00, 0x00}) + ":00010001FE\r\n", {}, 0x80020000},
      {"start segment", rec(3, 0, {0x12, 0x34, 0x00, 0x10}) + END, {}, 0x12350},
      {"zero-count data record", rec(0, 0x40, {}) + END, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // No target is named, so the file also has to be recognised as Intel hex from its contents.
    kelv *abfd = open_text("scan.hex", c.text, nullptr);
    ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error()) << handler_messages();
    EXPECT_STREQ(abfd->xvec->name, "ihex");
    EXPECT_EQ(sections(abfd), c.sections);
    EXPECT_EQ(abfd->start_address, c.start);
  }
}

TEST_F(IhexTest, SectionBytesDecodeAcrossRecords) {
  // The second record starts where the first ends and its bytes go on from 16, so the two together
  // must read back as one run of 19.
  kelv *abfd = open_text("data.hex", rec(0, 0x100, bytes(16)) + rec(0, 0x110, bytes(3, 16)) + END,
                         nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(contents(abfd, abfd->sections), bytes(19));
}

TEST_F(IhexTest, RecordsThatDoNotDecodeStopTheRead) {
  struct Case {
    const char *what;
    std::string text;
    // Looked for as part of the handler's output, after the test directory. The number after the
    // file name is the line of the faulty record, so a row that starts with a good record expects
    // 2. An empty string means that nothing may be printed, as for the record that promises 16
    // bytes and ends after three.
    const char *message;
    kelv_error_type error;
  } cases[] = {
      {"bad checksum", ":0100000055AB\r\n",
       "bad.hex:1: bad checksum in Intel Hex file (expected 170, found 171)", kelv_error_bad_value},
      {"unexpected character", rec(0, 0, bytes(1)) + "x",
       "bad.hex:2: unexpected character `x' in Intel Hex file\n", kelv_error_bad_value},
      {"non-hex data", ":01000000G0FF\r\n", "bad.hex:1: unexpected character `G' in Intel Hex file\n",
       kelv_error_bad_value},
      {"extended address length", rec(2, 0, {1}),
       "bad.hex:1: bad extended address record length in Intel Hex file", kelv_error_bad_value},
      {"start address length", rec(3, 0, {1, 2}),
       "bad.hex:1: bad extended start address length in Intel Hex file", kelv_error_bad_value},
      {"linear address length", rec(4, 0, {1, 2, 3}),
       "bad.hex:1: bad extended linear address record length in Intel Hex file",
       kelv_error_bad_value},
      {"linear start length", rec(5, 0, {1, 2, 3}),
       "bad.hex:1: bad extended linear start address length in Intel Hex file",
       kelv_error_bad_value},
      {"unknown type", rec(0, 0, bytes(1)) + ":00000007F9\r\n",
       "bad.hex:2: unrecognized ihex type 7 in Intel Hex file\n", kelv_error_bad_value},
      {"truncated record", ":10000000000102", "", kelv_error_file_truncated},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused("bad.hex", c.text, "ihex", c.message, c.error);
  }
}

TEST_F(IhexTest, ContentsNeverRunPastTheScannedSize) {
  const std::string &p = write_file("grow.hex", rec(0, 0, bytes(2)) + END);
  kelv *abfd = open(p, nullptr);
  ASSERT_NE(abfd, nullptr);
  // The file changes after the scan: the record now holds 16 bytes.
  FILE *f = fopen(p.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  // The new record is 45 characters long and the old file was 30, so the new text covers all of
  // it, end record included.
  fputs(rec(0, 0, bytes(16, 0x40)).c_str(), f);
  fclose(f);
  // Closing the cached stream makes the read below go back to the file as it is now.
  kelv_cache_close(abfd);
  // The buffer has room for the whole new record and is filled with a marker. Only two bytes are
  // asked for, so the marker at index 2 shows whether the reader kept to the size found in the
  // scan.
  std::vector<uint8_t> v(18, 0x55);
  ASSERT_TRUE(kelv_get_section_contents(abfd, abfd->sections, v.data(), 0, 2));
  EXPECT_EQ(v[0], 0x40);
  EXPECT_EQ(v[1], 0x41);
  EXPECT_EQ(v[2], 0x55);
}

// A data record holds at most 16 bytes and stops at a 64 KiB boundary. From 0xfff8, 8 bytes reach
// 0x10000; then segment base 0x1000 is written and the record addresses start again at 0.
TEST_F(IhexTest, WriterSplitsAtSixtyFourKilobyteBoundaries) {
  struct Case {
    const char *what;
    kelv_vma addr;
    unsigned size;
    // A start of 0 writes no start record. 0x12345 is written as segment 0x1000 and offset 0x2345,
    // while 0x12345678 needs the linear form.
    kelv_vma start;
    std::string want;
  } cases[] = {
      {"segment step", 0xfff8, 32, 0,
       rec(0, 0xfff8, bytes(8)) + rec(2, 0, {0x10, 0x00}) + rec(0, 0, bytes(16, 8)) +
           rec(0, 0x10, bytes(8, 24)) + END},
      {"linear base", 0x12345678, 4, 0x12345678,
       rec(4, 0, {0x12, 0x34}) + rec(0, 0x5678, bytes(4)) + rec(5, 0, {0x12, 0x34, 0x56, 0x78}) + END},
      {"segment start", 0x100, 1, 0x12345,
       rec(0, 0x100, bytes(1)) + rec(3, 0, {0x10, 0x00, 0x23, 0x45}) + END},
      {"nothing loaded", 0, 0, 0, END},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Descriptors from create are not on the list that TearDown closes, so the test has to close
    // them itself. That close must also come before the file is read back.
    kelv *out = create("w.hex", "ihex");
    if (c.size != 0) {
      asection *s = add_section(out, ".data", c.addr, c.size);
      std::vector<uint8_t> b = bytes(c.size);
      ASSERT_TRUE(kelv_set_section_contents(out, s, b.data(), 0, b.size()));
    }
    kelv_set_start_address(out, c.start);
    ASSERT_TRUE(kelv_close(out));
    EXPECT_EQ(read_text(last_path()), c.want);
    if (c.size == 0) continue;
    kelv *in = open(last_path(), nullptr);
    ASSERT_NE(in, nullptr);
    // A base record ends a section on reading, so one written section can come back as several.
    // The sizes are added up instead of compared one by one.
    kelv_size_type total = 0;
    for (asection *s = in->sections; s != nullptr; s = s->next) total += s->_raw_size;
    EXPECT_EQ(total, c.size);
    EXPECT_EQ(in->sections->vma, c.addr);
    EXPECT_EQ(in->start_address, c.start);
  }
}

// Sections that overlap take the writer back below a base it has moved to:
// it writes the lower base again. (A record address counted from the higher
// base wrapped, and the record overran its buffer.)
TEST_F(IhexTest, WriterGoesBackBelowABase) {
  struct Case {
    const char *what;
    kelv_vma first;   // 16 bytes that cross into the next 64 KiB
    kelv_vma second;  // 4 bytes inside the first's lower window
    // The linear row uses both kinds of base. 0xffff8 is segment 0xf000 plus 0xfff8, but 0x100000
    // is beyond what a segment base can reach, so the writer moves to linear base 0x0010. Each
    // time it changes kind it first sets the old base to 0, so that only one of them is in force.
    std::string want;
  } cases[] = {
      {"segment base", 0xfff8, 0xfffc,
       rec(0, 0xfff8, bytes(8)) + rec(2, 0, {0x10, 0x00}) + rec(0, 0, bytes(8, 8)) +
           rec(2, 0, {0x00, 0x00}) + rec(0, 0xfffc, bytes(4)) + END},
      {"linear base", 0xffff8, 0xffffc,
       rec(2, 0, {0xf0, 0x00}) + rec(0, 0xfff8, bytes(8)) + rec(2, 0, {0x00, 0x00}) +
           rec(4, 0, {0x00, 0x10}) + rec(0, 0, bytes(8, 8)) + rec(4, 0, {0x00, 0x00}) +
           rec(2, 0, {0xf0, 0x00}) + rec(0, 0xfffc, bytes(4)) + END},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kelv *out = create("w.hex", "ihex");
    asection *a = add_section(out, ".a", c.first, 16);
    // Starts 4 bytes after the first section and lies wholly inside it, so the writer reaches it
    // with the base already moved up.
    asection *b = add_section(out, ".b", c.second, 4);
    std::vector<uint8_t> v = bytes(16);
    ASSERT_TRUE(kelv_set_section_contents(out, a, v.data(), 0, 16));
    ASSERT_TRUE(kelv_set_section_contents(out, b, v.data(), 0, 4));
    ASSERT_TRUE(kelv_close(out));
    EXPECT_EQ(read_text(last_path()), c.want);
  }
}

TEST_F(IhexTest, AddressesBeyondThirtyTwoBitsAreRefused) {
  kelv *out = create("w.hex", "ihex");
  // The first address that does not fit in 32 bits.
  asection *s = add_section(out, ".data", 0x100000000ull, 1);
  const uint8_t b = 1;
  ASSERT_TRUE(kelv_set_section_contents(out, s, &b, 0, 1));
  // Setting the contents succeeds and the address is refused only at the close, so a caller has to
  // check the result of kelv_close.
  EXPECT_FALSE(kelv_close(out));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  // The failed close leaves the descriptor in place. It is released here, after the error code has
  // been checked.
  kelv_close_all_done(out);
  EXPECT_NE(handler_messages().find(": address 0x0000000100000000 out of range for Intel Hex file"),
            std::string::npos)
      << handler_messages();
}

}  // namespace
