// Canonical symbols of clang/ld.lld files against llvm-nm: name, address,
// class letter and section, in every ABI and byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>

#include "common/nm_view.h"
#include "syms_util.h"

namespace {

std::vector<NmSym> ours(kelv *abfd, int width) {
  Symtab t = read_symtab(abfd);
  EXPECT_GE(t.count, 0);
  std::vector<NmSym> out;
  for (long i = 0; i < t.count; i++) {
    asymbol *s = t.syms[i];
    if (s->flags & KELV_SYM_DEBUGGING) continue;  // llvm-nm leaves these out too
    symbol_info info;
    kelv_symbol_info(s, &info);
    char buf[32] = "";
    // Addresses of 32-bit files are kept sign-extended; llvm-nm prints 32 bits.
    uint64_t value = width == 8 ? info.value & 0xffffffff : info.value;
    if (!kelv_is_undefined_symclass(info.type))
      snprintf(buf, sizeof buf, "%0*" PRIx64, width, value);
    out.push_back({s->name, buf, without_small_data(info.type), s->section->name});
  }
  std::sort(out.begin(), out.end());
  return out;
}

class NmCompare : public ::testing::TestWithParam<const char *> {};

TEST_P(NmCompare, SymbolsMatchLlvmNm) {
  std::string path = GetParam()[0] == '/' ? GetParam() : program_path(GetParam());
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr) << path;
  int width = kelv_get_arch_size(abfd.get()) == 64 ? 16 : 8;
  std::vector<NmSym> expect = llvm_nm(path, false);
  ASSERT_FALSE(expect.empty());
  EXPECT_EQ(ours(abfd.get(), width), expect);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NmCompare,
                         ::testing::Values("fixture_el", "fixture_eb", "fixture_el_o.o",
                                           "fixture_eb_o.o", "fixture_n32_o.o",
                                           "fixture_n32eb_o.o", "fixture_64_o.o",
                                           "fixture_64eb_o.o", "fixture_n32", "fixture_64",
                                           "kelv_syms_dbg_el.o", "kelv_syms_dbg_64.o"));

// Section and file symbols, which llvm-nm leaves out, carry the debugging
// flag with their kind; the count and bound follow the table.
TEST(ElfSymbols, SectionAndFileSymbolsAndBounds) {
  KelvPtr abfd = open_object(program_path("kelv_syms_dbg_el.o"));
  ASSERT_NE(abfd, nullptr);
  Symtab t = read_symtab(abfd.get());
  ASSERT_GT(t.count, 0);
  EXPECT_EQ(t.syms[t.count], nullptr);
  EXPECT_EQ(abfd->symcount, static_cast<unsigned>(t.count));
  // One pointer per table entry, in host pointers (entry 0 holds the null).
  EXPECT_EQ(kelv_get_symtab_upper_bound(abfd.get()),
            static_cast<long>((t.count + 1) * sizeof(asymbol *)));
  bool file = false, section = false;
  for (long i = 0; i < t.count; i++) {
    asymbol *s = t.syms[i];
    if (s->flags & KELV_SYM_FILE) {
      file = true;
      EXPECT_EQ(s->flags, KELV_SYM_LOCAL | KELV_SYM_FILE | KELV_SYM_DEBUGGING);
      EXPECT_STREQ(s->name, "fixture.c");
    }
    if (s->flags & KELV_SYM_SECTION_SYM) {
      section = true;
      EXPECT_EQ(s->flags, KELV_SYM_LOCAL | KELV_SYM_SECTION_SYM | KELV_SYM_DEBUGGING);
    }
  }
  EXPECT_TRUE(file);
  EXPECT_TRUE(section);
  // No dynamic table in an object file.
  EXPECT_EQ(abfd->xvec->_kelv_get_dynamic_symtab_upper_bound(abfd.get()), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
}

TEST(ElfSymbols, MinisymbolsAreTheCanonicalPointers) {
  KelvPtr abfd = open_object(program_path("fixture_el"));
  ASSERT_NE(abfd, nullptr);
  void *mini = nullptr;
  unsigned int size = 0;
  long n = abfd->xvec->_read_minisymbols(abfd.get(), false, &mini, &size);
  ASSERT_GT(n, 0);
  EXPECT_EQ(size, sizeof(asymbol *));
  asymbol **syms = static_cast<asymbol **>(mini);
  EXPECT_EQ(abfd->xvec->_minisymbol_to_symbol(abfd.get(), false, &syms[1], nullptr), syms[1]);
  free(mini);
  // The dynamic table is missing: the failure is reported as no symbols.
  EXPECT_EQ(abfd->xvec->_read_minisymbols(abfd.get(), true, &mini, &size), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_no_symbols);
}

TEST(SymbolPrinting, ValueAndFlagColumns) {
  KelvPtr abfd = open_object(program_path("fixture_el_o.o"));
  ASSERT_NE(abfd, nullptr);
  asymbol s{};
  s.name = "f";
  s.section = &kelv_abs_section;
  s.value = 0x10;
  struct Row {
    flagword flags;
    const char *columns;
  } rows[] = {
      {KELV_SYM_GLOBAL | KELV_SYM_FUNCTION, " g     F"},
      {KELV_SYM_LOCAL | KELV_SYM_GLOBAL | KELV_SYM_DEBUGGING | KELV_SYM_FILE, " !    df"},
      {KELV_SYM_WEAK | KELV_SYM_CONSTRUCTOR | KELV_SYM_WARNING | KELV_SYM_INDIRECT |
           KELV_SYM_DYNAMIC | KELV_SYM_OBJECT,
       "  wCWIDO"},
  };
  for (const Row &r : rows) {
    s.flags = r.flags;
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    kelv_print_symbol_vandf(abfd.get(), f, &s);
    fclose(f);
    std::string out(buf, len);
    free(buf);
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(out.substr(out.size() - 8), r.columns);
    EXPECT_NE(out.find("10 "), std::string::npos);
  }
  // An output symbol table belongs to a descriptor being written.
  asymbol *none[1] = {nullptr};
  EXPECT_FALSE(kelv_set_symtab(abfd.get(), none, 0));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
}

// Class letters that the fixtures do not reach.
TEST(SymbolClass, Letters) {
  asection sdata2{}, code{}, bssx{}, rodata{}, plain{};
  sdata2.name = ".sdata2";
  code.name = "code";
  bssx.name = ".bssx";
  rodata.name = ".rodata";
  plain.name = "other";
  plain.flags = KELV_SEC_DATA | KELV_SEC_READONLY;
  struct Row {
    asection *sec;
    flagword flags;
    char letter;
  } rows[] = {
      {&sdata2, KELV_SYM_GLOBAL, 'G'},
      {&code, KELV_SYM_LOCAL, 't'},
      {&bssx, KELV_SYM_LOCAL, 'b'},
      {&rodata, KELV_SYM_GLOBAL, 'R'},
      {&plain, KELV_SYM_LOCAL, 'r'},
      {&plain, 0, '?'},
      {&plain, KELV_SYM_WEAK | KELV_SYM_OBJECT, 'V'},
      {&kelv_und_section, KELV_SYM_WEAK | KELV_SYM_OBJECT, 'v'},
      {&kelv_und_section, KELV_SYM_WEAK, 'w'},
      {&kelv_und_section, 0, 'U'},
      {&kelv_com_section, KELV_SYM_LOCAL, 'C'},
      {&kelv_abs_section, KELV_SYM_GLOBAL, 'A'},
      {&kelv_ind_section, KELV_SYM_GLOBAL, 'I'},
  };
  for (const Row &r : rows) {
    asymbol s{};
    s.name = "x";
    s.value = 0x10;
    s.section = r.sec;
    s.flags = r.flags;
    EXPECT_EQ(kelv_decode_symclass(&s), r.letter) << r.sec->name << " " << r.flags;
    symbol_info info;
    kelv_symbol_info(&s, &info);
    // Undefined classes have no address; a common symbol keeps its value.
    EXPECT_EQ(info.value, kelv_is_undefined_symclass(r.letter) ? 0u : 0x10u);
  }
}

}  // namespace
