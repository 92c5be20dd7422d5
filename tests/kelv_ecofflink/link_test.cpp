// ECOFF objects linked by kelv-link into an ECOFF program: symbols are
// resolved across the inputs, every input section is relocated into the
// output and the external symbols are written with their final values.
#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include "link_fixture.h"

namespace {

using namespace ecofflink_fixture;
using ecoff_fixture::Image;
using ecoff_fixture::Section;
using ecoff_fixture::with_data;

class EcoffLinkTool : public KelvTest {
 protected:
  // a.o: start loads the address of `table` and calls `func`; its data
  // holds func's address. b.o defines func and table.
  void write_inputs(bool with_b) {
    Image a;
    Section at = with_data(".text", 0, 0x20, words({0x3c040000, 0x24840000, 0x0c000000, 0}));
    add_reloc(at, 0x0, REFHI, true, 1);
    add_reloc(at, 0x4, REFLO, true, 1);
    add_reloc(at, 0x8, JMPADDR, true, 2);
    Section ad = with_data(".data", 0x100, 0x40, words({0}));
    add_reloc(ad, 0x100, REFWORD, true, 2);
    a.sections = {at, ad};
    a.symbols = true;
    a.externals = {{"start", 0, 6, 1}, {"table", 0, 1, 6}, {"func", 0, 1, 6}};
    a_ = write_file("a.o", ecoff_fixture::build(a));
    if (!with_b) return;
    Image b;
    b.sections = {with_data(".text", 0, 0x20, words({0x03e00008, 0})),
                  with_data(".data", 0x40, 0x40, words({0x1234}))};
    b.symbols = true;
    b.externals = {{"func", 0, 6, 1}, {"table", 0x40, 1, 2}};
    b_ = write_file("b.o", ecoff_fixture::build(b));
  }

  int link(const std::string &inputs, const char *options = "-e start -Ttext 0x80020000") {
    std::string cmd = std::string(KELV_LINK) + " -O ecoff-littlemips " + options + " -o " +
                      path("out") + " " + inputs + " 2> " + path("err");
    int rc = std::system(cmd.c_str());
    if (rc != 0) std::system(("cat " + path("err") + " >&2").c_str());
    return rc;
  }

  // The output's relocations of one section, by address.
  std::vector<arelent *> relocs(kelv *abfd, asection *sec, Symtab &t) {
    std::vector<arelent *> r(static_cast<std::size_t>(kelv_get_reloc_upper_bound(abfd, sec)) /
                             sizeof(arelent *) + 1);
    long n = kelv_canonicalize_reloc(abfd, sec, r.data(), t.syms.data());
    r.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return r;
  }

  std::string a_, b_;
};

TEST_F(EcoffLinkTool, LinksObjectsIntoARelocatedProgram) {
  write_inputs(true);
  ASSERT_EQ(link(a_ + " " + b_), 0);
  KelvPtr out = open_object(path("out"));
  ASSERT_NE(out, nullptr);
  Symtab t = read_symtab(out.get());
  ASSERT_GT(t.count, 0);
  std::map<std::string, kelv_vma> value;
  for (long i = 0; i < t.count; ++i)
    value[t.syms[i]->name] = t.syms[i]->value + t.syms[i]->section->vma;
  ASSERT_EQ(value.count("func"), 1u);
  ASSERT_EQ(value.count("table"), 1u);
  EXPECT_EQ(value["start"], 0x80020000u);
  kelv_vma func = value["func"], table = value["table"];

  asection *text = kelv_get_section_by_name(out.get(), ".text");
  asection *data = kelv_get_section_by_name(out.get(), ".data");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(data, nullptr);
  std::vector<uint8_t> tb(text->_raw_size), db(data->_raw_size);
  ASSERT_TRUE(kelv_get_section_contents(out.get(), text, tb.data(), 0, tb.size()));
  ASSERT_TRUE(kelv_get_section_contents(out.get(), data, db.data(), 0, db.size()));
  auto w = [](const std::vector<uint8_t> &b, std::size_t o) {
    return b[o] | (uint32_t{b[o + 1]} << 8) | (uint32_t{b[o + 2]} << 16) | (uint32_t{b[o + 3]} << 24);
  };
  EXPECT_EQ(w(tb, 0), 0x3c040000u | static_cast<uint32_t>(((table + 0x8000) >> 16) & 0xffff));
  EXPECT_EQ(w(tb, 4), 0x24840000u | static_cast<uint32_t>(table & 0xffff));
  EXPECT_EQ(w(tb, 8), 0x0c000000u | static_cast<uint32_t>((func >> 2) & 0x3ffffff));
  EXPECT_EQ(w(db, 0), static_cast<uint32_t>(func));
  ASSERT_GE(func, text->vma + 16);
  ASSERT_LT(func - text->vma, tb.size());
  EXPECT_EQ(w(tb, func - text->vma), 0x03e00008u);
  ASSERT_GE(table, data->vma);
  ASSERT_LT(table - data->vma, db.size());
  EXPECT_EQ(w(db, table - data->vma), 0x1234u);
}

TEST_F(EcoffLinkTool, RelocatableLinkWritesEveryInputRecord) {
  // Records against symbols defined in the link become section-relative;
  // the output holds one record per input record, in link order.
  write_inputs(true);
  ASSERT_EQ(link(a_ + " " + b_, "-r"), 0);
  KelvPtr out = open_object(path("out"));
  ASSERT_NE(out, nullptr);
  Symtab t = read_symtab(out.get());
  asection *text = kelv_get_section_by_name(out.get(), ".text");
  asection *data = kelv_get_section_by_name(out.get(), ".data");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(data, nullptr);
  std::vector<arelent *> tr = relocs(out.get(), text, t), dr = relocs(out.get(), data, t);
  ASSERT_EQ(tr.size(), 3u);
  ASSERT_EQ(dr.size(), 1u);
  EXPECT_STREQ(tr[0]->howto->name, "REFHI");
  EXPECT_STREQ(tr[1]->howto->name, "REFLO");
  EXPECT_STREQ(tr[2]->howto->name, "JMPADDR");
  EXPECT_EQ((*tr[0]->sym_ptr_ptr)->section, data);
  EXPECT_EQ((*tr[2]->sym_ptr_ptr)->section, text);
  EXPECT_EQ((*dr[0]->sym_ptr_ptr)->section, text);
}

// gp: the value of "_gp" when the link defines it; without it, a
// relocatable output takes its lowest small-data section + 0x8000.
TEST_F(EcoffLinkTool, GpFromUnderscoreGpOrTheSmallDataOfRelocatableOutput) {
  write_inputs(true);
  ASSERT_EQ(link(a_ + " " + b_, "-e start -Ttext 0x80020000 --defsym _gp=0x80031230"), 0);
  KelvPtr out = open_object(path("out"));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(ecoff_data(out.get())->gp, 0x80031230u);
  out.reset();

  Image c;
  c.sections = {with_data(".sdata", 0x200, 0x200, words({1, 2}))};
  c.symbols = true;
  c.externals = {{"small", 0x200, 1, 13}};
  std::string c_o = write_file("c.o", ecoff_fixture::build(c));
  ASSERT_EQ(link(a_ + " " + b_ + " " + c_o, "-r"), 0);
  out = open_object(path("out"));
  ASSERT_NE(out, nullptr);
  asection *sdata = kelv_get_section_by_name(out.get(), ".sdata");
  ASSERT_NE(sdata, nullptr);
  EXPECT_EQ(ecoff_data(out.get())->gp, sdata->vma + 0x8000);
}

TEST_F(EcoffLinkTool, CallOutOfReachIsLengthened) {
  // a.o calls func, which b.o places past 128 KB of other code.
  Image a;
  Section at = with_data(".text", 0, 0x20, words({0x0411ffff, 0, 0x03e00008, 0}));
  add_reloc(at, 0x0, PCREL16, true, 1);
  a.sections = {at};
  a.symbols = true;
  a.externals = {{"start", 0, 6, 1}, {"func", 0, 1, 6}};
  a_ = write_file("a.o", ecoff_fixture::build(a));
  std::vector<uint32_t> far(0x20020 / 4, 0);
  far[0x20010 / 4] = 0x03e00008;
  Image b;
  b.sections = {with_data(".text", 0, 0x20, words(far))};
  b.symbols = true;
  b.externals = {{"func", 0x20010, 6, 1}};
  b_ = write_file("b.o", ecoff_fixture::build(b));
  ASSERT_EQ(link(a_ + " " + b_), 0);

  KelvPtr out = open_object(path("out"));
  ASSERT_NE(out, nullptr);
  Symtab t = read_symtab(out.get());
  kelv_vma func = 0;
  for (long i = 0; i < t.count; ++i)
    if (std::string(t.syms[i]->name) == "func") func = t.syms[i]->value + t.syms[i]->section->vma;
  asection *text = kelv_get_section_by_name(out.get(), ".text");
  ASSERT_NE(text, nullptr);
  std::vector<uint8_t> tb(text->_raw_size);
  ASSERT_TRUE(kelv_get_section_contents(out.get(), text, tb.data(), 0, tb.size()));
  auto w = [&](std::size_t o) {
    return tb[o] | (uint32_t{tb[o + 1]} << 8) | (uint32_t{tb[o + 2]} << 16) | (uint32_t{tb[o + 3]} << 24);
  };
  // bal; lui; addiu; addu; jalr, then the old delay slot and the return.
  EXPECT_EQ(w(0), 0x04110001u);
  EXPECT_EQ(w(12), 0x003f0821u);
  EXPECT_EQ(w(16), 0x0020f809u);
  EXPECT_EQ(w(24), 0x03e00008u);
  ASSERT_EQ(w(4) >> 16, 0x3c01u);
  ASSERT_EQ(w(8) >> 16, 0x2421u);
  uint32_t target = text->vma + 8 + (w(4) << 16) + static_cast<uint32_t>(static_cast<int16_t>(w(8)));
  EXPECT_EQ(target, func);
  ASSERT_LT(func - text->vma + 4, tb.size());
  EXPECT_EQ(w(func - text->vma), 0x03e00008u);
}

TEST_F(EcoffLinkTool, UndefinedReferenceFailsTheLink) {
  write_inputs(false);
  EXPECT_NE(link(a_), 0);
}

}  // namespace

namespace {

// Relocatable links into another format than their inputs': an ECOFF
// section with relocations into ELF output (the ELF final link counts the
// relocations of a section without ELF data and leaves the section to the
// generic link order, which refuses it), and a MIPS object's relocation
// against a global symbol into the generic ELF format. Each fails with a
// message that says what is refused, and leaves no output.
TEST_F(EcoffLinkTool, RelocatableLinkIntoAnotherFormatIsRefused) {
  write_inputs(false);
  struct Case {
    std::string input;
    const char *target;
    const char *message;
  } cases[] = {
      {a_, "elf32-tradlittlemips",
       "Attempt to do relocatable link with ecoff-littlemips input and elf32-tradlittlemips "
       "output"},
      {std::string(ECOFFLINK_FIXTURE_DIR) + "/cross.o", "elf32-little",
       "cross.o: cannot keep the relocation against `ext' in a relocatable link from "
       "elf32-tradlittlemips into elf32-little: global symbols are shared only among inputs of "
       "the output's format"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    std::string out = path(std::string("cross_") + c.target);
    int rc = std::system((std::string(KELV_LINK) + " -r -O " + c.target + " -o " + out + " " +
                          c.input + " 2> " + path("err"))
                             .c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    std::string err = read_text(path("err"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_FALSE(file_exists(out));
  }
}

}  // namespace
