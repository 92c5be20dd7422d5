// ECOFF symbolic information: canonical symbols from externals and file
// locals, their flags and sections, and symbolic information whose counts,
// offsets, indexes or string offsets do not fit the file.
#include "common/ecoff_builder.h"
#include "ecoff/ecoff-internal.h"
#include "formats_test_util.h"

namespace {

using namespace ecoff_fixture;

class EcoffSymbolsTest : public FormatsTest {
 protected:
  kelv *open_bytes(const std::vector<uint8_t> &b) { return open(write_file("s.ecoff", b), nullptr); }
};

Image with_symbols(bool big) {
  Image img;
  img.big = big;
  img.sections = {with_data(".text", 0x1000, 0x20, std::vector<uint8_t>(0x40, 0)),
                  without_data(".bss", 0x3000, 0x80, 0x40)};
  img.symbols = true;
  img.externals = {
      {"main", 0x1010, 6, 1},         // procedure in .text
      {"small", 8, 1, 17},            // common, within the gp size
      {"large", 9, 1, 17},            // common, above it
  };
  img.locals = {
      {"helper", 0x1020, 6, 1},       // procedure in .text
      {"counter", 0x2004, 2, 2},      // static in .data, which the file lacks
      {"$L1", 0x1008, 5, 1},          // label
      {"stab", 0, 0, 1, 0x8F300 | 0x24},   // stabs entry of type 0
      {"ctor", 0x1000, 1, 1, 0x8F300 | 0x16},  // stabs set element
  };
  return img;
}

TEST_F(EcoffSymbolsTest, ExternalsComeFirstThenTheFilesLocals) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    kelv *abfd = open_bytes(build(with_symbols(big)));
    ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
    EXPECT_EQ(kelv_get_symtab_upper_bound(abfd), static_cast<long>(9 * sizeof(asymbol *)));
    std::vector<asymbol *> syms = symbols(abfd);
    ASSERT_EQ(syms.size(), 8u);
    struct Want {
      const char *name;
      flagword flags;
      const char *section;
      kelv_vma value;
    } want[] = {
        {"main", KELV_SYM_GLOBAL | KELV_SYM_FUNCTION, ".text", 0x10},
        {"small", 0, ".scommon", 8},
        {"large", 0, "*COM*", 9},
        {"helper", KELV_SYM_LOCAL | KELV_SYM_DEBUGGING | KELV_SYM_FUNCTION, ".text", 0x20},
        {"counter", KELV_SYM_LOCAL, ".data", 0x2004},
        {"$L1", KELV_SYM_LOCAL | KELV_SYM_DEBUGGING, ".text", 8},
        {"stab", KELV_SYM_DEBUGGING, "*DEBUG*", 0},
        {"ctor", KELV_SYM_LOCAL | KELV_SYM_DEBUGGING | KELV_SYM_CONSTRUCTOR, ".text", 0},
    };
    for (size_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_STREQ(syms[i]->name, want[i].name);
      EXPECT_EQ(syms[i]->flags, want[i].flags) << std::hex << syms[i]->flags;
      EXPECT_STREQ(syms[i]->section->name, want[i].section);
      EXPECT_EQ(syms[i]->value, want[i].value);
      EXPECT_EQ(reinterpret_cast<ecoff_symbol_type *>(syms[i])->local, i >= 3);
    }
    // The class-2 symbol added the missing ".data" section.
    asection *data = kelv_get_section_by_name(abfd, ".data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->flags, KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC);
    EXPECT_TRUE(abfd->xvec->_kelv_is_local_label_name(abfd, "$L1"));
    EXPECT_FALSE(abfd->xvec->_kelv_is_local_label_name(abfd, ".L1"));
  }
}

TEST_F(EcoffSymbolsTest, NoSymbolicInformationMeansNoSymbols) {
  Image img = with_symbols(false);
  img.symbols = false;
  kelv *abfd = open_bytes(build(img));
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(kelv_get_symtab_upper_bound(abfd), 0);
  asymbol *none[1] = {};
  EXPECT_EQ(kelv_canonicalize_symtab(abfd, none), 0);
  const char *file = nullptr, *func = nullptr;
  unsigned int line = 0;
  EXPECT_FALSE(kelv_find_nearest_line(abfd, abfd->sections, nullptr, 0, &file, &func, &line));
}

// The optimisation table holds ioptMax records of the back end's size (12
// bytes), as the header defines the count: one record in the last 12 bytes
// of the file fits, two do not.
TEST_F(EcoffSymbolsTest, OptimisationCountIsRecords) {
  for (uint32_t count : {1u, 2u}) {
    SCOPED_TRACE(count);
    Layout l;
    std::vector<uint8_t> b = build(with_symbols(false), &l);
    b.resize(b.size() + 12, 0);
    put32(b, l.symhdr + 40, count, false);
    put32(b, l.symhdr + 44, static_cast<uint32_t>(b.size() - 12), false);
    kelv *abfd = open_bytes(b);
    ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
    long bound = kelv_get_symtab_upper_bound(abfd);
    if (count == 1) {
      EXPECT_GT(bound, 0) << kelv_errmsg(kelv_get_error());
      EXPECT_EQ(static_cast<const uint8_t *>(ecoff_data(abfd)->debug_info.external_opt),
                static_cast<const uint8_t *>(ecoff_data(abfd)->raw_syments) +
                    (b.size() - 12 - l.symhdr - 96));
    } else {
      EXPECT_EQ(bound, -1);
      EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
    }
  }
}

// One broken field of the symbolic information: where it is, relative to
// a part of the layout, and what is stored there.
struct Breakage {
  const char *what;
  size_t Layout::*base;  // nullptr: absolute offset
  size_t offset;
  uint32_t value;
  int width;
  kelv_error_type error;
};

TEST_F(EcoffSymbolsTest, SymbolicInformationOutsideItsTablesIsRefused) {
  const Breakage cases[] = {
      {"header size in the file header", nullptr, 12, 95, 32, kelv_error_bad_value},
      {"header magic", &Layout::symhdr, 0, 0x7008, 16, kelv_error_bad_value},
      {"header beyond the file", nullptr, 8, 0x7ffffff0, 32, kelv_error_file_truncated},
      {"negative local count", &Layout::symhdr, 32, 0xffffffff, 32, kelv_error_bad_value},
      {"external count beyond the file", &Layout::symhdr, 88, 0x10000000, 32,
       kelv_error_file_truncated},
      {"table before the block", &Layout::symhdr, 92, 8, 32, kelv_error_bad_value},
      {"table offset beyond the file", &Layout::symhdr, 76, 0xfffffff0, 32,
       kelv_error_file_truncated},
      {"file's symbols beyond the table", &Layout::fdr, 16, 1, 32, kelv_error_bad_value},
      {"file's symbol count", &Layout::fdr, 20, 6, 32, kelv_error_bad_value},
      {"file's string base", &Layout::fdr, 8, 0x7fffffff, 32, kelv_error_bad_value},
      {"file's line range", &Layout::fdr, 28, 1, 32, kelv_error_bad_value},
      {"local name offset", &Layout::syms, 0, 0x10000, 32, kelv_error_bad_value},
      {"negative local name offset", &Layout::syms, 0, 0xffffffff, 32, kelv_error_bad_value},
      {"external name offset", &Layout::exts, 4, 0x10000, 32, kelv_error_bad_value},
      {"external file index", &Layout::exts, 2, 1, 16, kelv_error_bad_value},
      {"two files share the locals", &Layout::symhdr, 72, 2, 32, kelv_error_bad_value},
  };
  for (const Breakage &c : cases) {
    SCOPED_TRACE(c.what);
    Image img = with_symbols(false);
    Layout l;
    std::vector<uint8_t> b = build(img, &l);
    size_t at = (c.base != nullptr ? l.*(c.base) : 0) + c.offset;
    if (c.width == 16)
      put16(b, at, c.value, false);
    else
      put32(b, at, c.value, false);
    if (std::string(c.what) == "two files share the locals") {
      // The file descriptor table moved to the end of the file, holding
      // two copies of the descriptor: both name all the locals.
      std::vector<uint8_t> fdr(b.begin() + static_cast<long>(l.fdr),
                               b.begin() + static_cast<long>(l.fdr) + 72);
      put32(b, l.symhdr + 76, static_cast<uint32_t>(b.size()), false);
      b.insert(b.end(), fdr.begin(), fdr.end());
      b.insert(b.end(), fdr.begin(), fdr.end());
    }
    kelv *abfd = open_bytes(b);
    ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
    asymbol *room[64];
    EXPECT_EQ(abfd->xvec->_kelv_get_symtab_upper_bound(abfd) == -1 ||
                  kelv_canonicalize_symtab(abfd, room) == -1,
              true);
    EXPECT_EQ(kelv_get_error(), c.error) << kelv_errmsg(kelv_get_error());
    const char *file = nullptr, *func = nullptr;
    unsigned int line = 0;
    EXPECT_FALSE(kelv_find_nearest_line(abfd, abfd->sections, nullptr, 0, &file, &func, &line));
  }
}

}  // namespace
