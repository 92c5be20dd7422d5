// Tektronix extended hex: the sparse image, sections and symbols from
// symbol records, contents at an offset, malformed records, and the writer.
#include "formats_test_util.h"

#include <cstring>

namespace {

using S = FormatsTest::SectionView;

class TekhexTest : public FormatsTest {};

unsigned weight(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c == '$') return 36;
  if (c == '%') return 37;
  if (c == '.') return 38;
  if (c == '_') return 39;
  if (c >= 'a' && c <= 'z') return c - 'a' + 40;
  return 0;
}

// A record of a type and body, with its length and checksum.
std::string rec(char type, const std::string &body) {
  char front[4];
  snprintf(front, sizeof front, "%02X%c", static_cast<unsigned>(body.size() + 5), type);
  unsigned sum = 0;
  for (const char *p = front; *p != '\0'; ++p) sum += weight(*p);
  for (char c : body) sum += weight(c);
  char cks[3];
  snprintf(cks, sizeof cks, "%02X", sum & 0xff);
  return std::string("%") + front + cks + body + "\n";
}

const std::string END = "%0781010\n";

TEST_F(TekhexTest, DataFillsChunksAndSectionsReadThem) {
  // Four bytes across the chunk boundary at 0x2000, in a section from
  // 0x1ff0 to 0x2010.
  std::string text = rec('6', "41FFEDEADBEEF") + rec('3', "5.data141FF042010") + END;
  kelv *abfd = open_text("img.tek", text, nullptr);
  ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
  EXPECT_STREQ(abfd->xvec->name, "tekhex");
  EXPECT_EQ(sections(abfd), (std::vector<S>{{".data", 0x1ff0, 0x20}}));
  asection *s = abfd->sections;
  EXPECT_EQ(s->flags, KELV_SEC_HAS_CONTENTS | KELV_SEC_LOAD | KELV_SEC_ALLOC);
  std::vector<uint8_t> v = contents(abfd, s);
  std::vector<uint8_t> want(0x20, 0);
  want[0xe] = 0xde;
  want[0xf] = 0xad;
  want[0x10] = 0xbe;
  want[0x11] = 0xef;
  EXPECT_EQ(v, want);
  // Reads at an offset start that far into the section.
  uint8_t two[2];
  ASSERT_TRUE(kelv_get_section_contents(abfd, s, two, 0xf, 2));
  EXPECT_EQ(two[0], 0xad);
  EXPECT_EQ(two[1], 0xbe);
}

TEST_F(TekhexTest, SymbolRecordsDefineSymbolsRelativeToTheirSection) {
  std::string text = rec('3', "5.text13100318034main3104") + rec('3', "5.text74loop3120") + END;
  kelv *abfd = open_text("syms.tek", text, nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(sections(abfd), (std::vector<S>{{".text", 0x100, 0x80}}));
  std::vector<asymbol *> syms = symbols(abfd);
  ASSERT_EQ(syms.size(), 2u);
  EXPECT_STREQ(syms[0]->name, "main");
  EXPECT_EQ(syms[0]->flags, KELV_SYM_GLOBAL);
  EXPECT_EQ(syms[0]->value, 4u);
  EXPECT_STREQ(syms[1]->name, "loop");
  EXPECT_EQ(syms[1]->flags, KELV_SYM_LOCAL);
  symbol_info info;
  abfd->xvec->_kelv_get_symbol_info(abfd, syms[1], &info);
  EXPECT_EQ(info.value, 0x120u);
  EXPECT_EQ(info.type, 't');
}

TEST_F(TekhexTest, AbsoluteSymbolsAreReadUnderTheAbsoluteSection) {
  // The writer names the absolute section "*ABS*" for a file symbol or any
  // other absolute one; reading it back gives an absolute symbol.
  std::string text = rec('3', "5.text13100318034main3104") + rec('3', "5*ABS*69example.c10") + END;
  kelv *abfd = open_text("abs.tek", text, nullptr);
  ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
  EXPECT_EQ(sections(abfd), (std::vector<S>{{".text", 0x100, 0x80}}));
  std::vector<asymbol *> syms = symbols(abfd);
  ASSERT_EQ(syms.size(), 2u);
  EXPECT_STREQ(syms[1]->name, "example.c");
  EXPECT_TRUE(kelv_is_abs_section(syms[1]->section));
  EXPECT_EQ(syms[1]->value, 0u);

  // No file gives the shared absolute section a range.
  kelv_set_error(kelv_error_no_error);
  std::string ranged = rec('3', "5*ABS*131003180") + END;
  EXPECT_EQ(open_text("absrange.tek", ranged, nullptr), nullptr);
  EXPECT_EQ(kelv_abs_section.vma, 0u);
}

TEST_F(TekhexTest, RecordsThatDoNotDecodeAreRefused) {
  struct Case {
    const char *what;
    std::string text;
    kelv_error_type error;
  } cases[] = {
      // Digit counts that reach past the record's body.
      {"address digits", rec('6', "8123"), kelv_error_bad_value},
      {"section name length", rec('3', "9.text"), kelv_error_bad_value},
      {"symbol name length", rec('3', "5.text2Fmain"), kelv_error_bad_value},
      {"range value digits", rec('3', "5.text1310039"), kelv_error_bad_value},
      {"odd data digit", rec('6', "11A"), kelv_error_bad_value},
      {"range ending before its start", rec('3', "5.text1320031003"), kelv_error_bad_value},
      {"unknown field", rec('3', "5.text5"), kelv_error_bad_value},
      {"length below the front", "%0460\n", kelv_error_bad_value},
      {"body cut short", "%1F6A8210", kelv_error_file_truncated},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(open_text("bad.tek", c.text, "tekhex"), nullptr);
    EXPECT_EQ(kelv_get_error(), c.error);
  }
}

// The bodies of a written file's records, in order.
std::vector<std::string> bodies(const std::string &text) {
  std::vector<std::string> v;
  size_t pos = 0, nl;
  while ((nl = text.find('\n', pos)) != std::string::npos) {
    std::string line = text.substr(pos, nl - pos);
    v.push_back(line.substr(0, 1) + line.substr(3, 1) + ":" + line.substr(6));
    pos = nl + 1;
  }
  return v;
}

TEST_F(TekhexTest, WriterEncodesValuesNamesAndSetSpans) {
  kelv *out = create("w.tek", "tekhex");
  asection *s = add_section(out, ".longsectionname+4", 0x1234, 0x40);
  std::vector<uint8_t> b(0x40, 0);
  b[0x20] = 0x11;  // the only set byte of the second span
  ASSERT_TRUE(kelv_set_section_contents(out, s, b.data(), 0, b.size()));
  // Bytes given at an offset land there.
  const uint8_t late = 0x77;
  ASSERT_TRUE(kelv_set_section_contents(out, s, &late, 0x3f, 1));
  asymbol *sym[4] = {kelv_make_empty_symbol(out), kelv_make_empty_symbol(out),
                     kelv_make_empty_symbol(out), nullptr};
  const struct {
    const char *name;
    kelv_vma value;
    asection *sec;
  } defs[] = {{"five", 5, &kelv_abs_section}, {"zero", 0, &kelv_abs_section},
               {"", 0, &kelv_abs_section}};
  for (int i = 0; i < 3; ++i) {
    sym[i]->name = defs[i].name;
    sym[i]->value = defs[i].value;
    sym[i]->section = defs[i].sec;
    sym[i]->flags = KELV_SYM_GLOBAL;
  }
  ASSERT_TRUE(kelv_set_symtab(out, sym, 3));
  ASSERT_TRUE(kelv_close(out));

  std::vector<std::string> want = {
      // The span at 0x1220 holds nothing set; 0x1240 and 0x1260 do.
      "%6:41240" + std::string(40, '0') + "11" + std::string(22, '0'),
      "%6:41260" + std::string(38, '0') + "77" + std::string(24, '0'),
      "%3:0.longsectionname14123441274",
      "%3:5*ABS*24five15",
      "%3:5*ABS*24zero10",
      "%3:5*ABS*21$10",
      "%8:10",
  };
  EXPECT_EQ(bodies(read_text(last_path())), want);
}

TEST_F(TekhexTest, WrittenImageReadsBack) {
  kelv *out = create("w.tek", "tekhex");
  asection *s = add_section(out, ".text", 0x80020000, 0x30);
  std::vector<uint8_t> b(0x30);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(kelv_set_section_contents(out, s, b.data(), 0, b.size()));
  ASSERT_TRUE(kelv_close(out));
  kelv *in = open(last_path(), nullptr);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(sections(in), (std::vector<S>{{".text", 0x80020000, 0x30}}));
  EXPECT_EQ(contents(in, in->sections), b);
}

}  // namespace
