// Damaged symbol and relocation tables: reported or refused, never a
// crash or a read outside the file (run under the sanitizer build too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "syms_util.h"

namespace {

// Section headers of a file image, by name.
struct Image {
  std::vector<uint8_t> b;
  bool big, elf64;
  explicit Image(const std::string &path) : b(read_file(path)) {
    big = b[5] == 2;
    elf64 = b[4] == 2;
  }
  uint64_t word(size_t off) const { return elf64 ? get64(b, off, big) : get32(b, off, big); }
  void set_word(size_t off, uint64_t v) {
    if (elf64) put64(b, off, v, big); else put32(b, off, static_cast<uint32_t>(v), big);
  }
  size_t shoff() const { return word(elf64 ? 0x28 : 0x20); }
  unsigned shentsize() const { return get16(b, elf64 ? 0x3a : 0x2e, big); }
  unsigned shnum() const { return get16(b, elf64 ? 0x3c : 0x30, big); }
  size_t shdr(unsigned i) const { return shoff() + i * shentsize(); }
  // Field offsets inside a section header.
  size_t f_type(unsigned i) const { return shdr(i) + 4; }
  size_t f_offset(unsigned i) const { return shdr(i) + (elf64 ? 24 : 16); }
  size_t f_size(unsigned i) const { return shdr(i) + (elf64 ? 32 : 20); }
  size_t f_info(unsigned i) const { return shdr(i) + (elf64 ? 44 : 28); }
  size_t f_entsize(unsigned i) const { return shdr(i) + (elf64 ? 56 : 36); }
  unsigned index(const char *name) const {
    unsigned strndx = get16(b, elf64 ? 0x3e : 0x32, big);
    size_t strtab = word(f_offset(strndx));
    for (unsigned i = 0; i < shnum(); i++)
      if (strcmp(reinterpret_cast<const char *>(&b[strtab + get32(b, shdr(i), big)]), name) == 0)
        return i;
    return 0;
  }
  size_t data(const char *name) const { return word(f_offset(index(name))); }
};

struct Outcome {
  long symcount;
  long relcount;
  bool contents;
};

// Reads the symbols, the relocations of .text and its relocated contents.
Outcome read_all(const std::vector<uint8_t> &bytes) {
  TempFile f(bytes);
  KelvPtr abfd = open_object(f.path());
  if (abfd == nullptr) return {-2, -2, false};
  Symtab t = read_symtab(abfd.get());
  Outcome o{t.count, -2, false};
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  if (text == nullptr) return o;
  long bound = kelv_get_reloc_upper_bound(abfd.get(), text);
  // The bound is refused only for tables that do not lie in the file.
  if (bound < 0) {
    EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  }
  if (bound >= 0) {
    std::vector<arelent *> v(static_cast<size_t>(bound) / sizeof(arelent *) + 1);
    o.relcount = kelv_canonicalize_reloc(abfd.get(), text, v.data(),
                                         t.count >= 0 ? t.syms.data() : nullptr);
  }
  kelv_byte *c = kelv_simple_get_relocated_section_contents(abfd.get(), text, nullptr, nullptr);
  o.contents = c != nullptr;
  free(c);
  return o;
}

struct Row {
  const char *what;
  std::function<void(Image &)> damage;
  long symcount;  // -1 a failed read, -3 any non-negative count
  long relcount;  // -1 a failed read, -2 not read, -3 any non-negative count
  bool contents;
  const char *message;  // expected in a report, or null
};

void run_rows(const char *fixture, const std::vector<Row> &rows) {
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(fixture) + ": " + r.what);
    Image img(program_path(fixture));
    r.damage(img);
    CapturedMessages cap;
    Outcome o = read_all(img.b);
    if (r.symcount == -3) {
      EXPECT_GE(o.symcount, 0);
    } else {
      EXPECT_EQ(o.symcount, r.symcount);
    }
    if (r.relcount == -3) {
      EXPECT_GE(o.relcount, 0);
    } else {
      EXPECT_EQ(o.relcount, r.relcount);
    }
    EXPECT_EQ(o.contents, r.contents);
    if (r.message != nullptr) {
      bool seen = false;
      for (const std::string &m : cap.messages()) seen |= m.find(r.message) != std::string::npos;
      EXPECT_TRUE(seen) << r.message;
    }
  }
}

// The first relocation record of a table.
size_t first_rel(Image &img) { return img.data(img.elf64 ? ".rela.text" : ".rel.text"); }

TEST(Malformed, O32SymbolAndRelocationTables) {
  std::vector<Row> rows = {
      {"undamaged", [](Image &) {}, -3, -3, true, nullptr},
      {"symbol table past the file",
       [](Image &i) { i.set_word(i.f_size(i.index(".symtab")), 0x100000); }, -1, -3, false,
       "has invalid symbol index"},
      {"symbol name past its string table",
       [](Image &i) { put32(i.b, i.data(".symtab") + 16, 0x7ffffff0, i.big); }, -1, -3, false,
       "is past the end of its string table"},
      {"reserved section index",
       [](Image &i) { i.b[i.data(".symtab") + 16 + 14 + (i.big ? 0 : 1)] = 0xff; }, -3, -3, true,
       nullptr},
      {"symbol index above the count",
       [](Image &i) { put32(i.b, first_rel(i) + 4, (0xfff0u << 8) | 5, i.big); }, -3, -3, true,
       "has invalid symbol index"},
      // A record of no known type has no canonical form: the read fails,
      // naming the file and the record.
      {"relocation type outside every table",
       [](Image &i) { i.b[first_rel(i) + 4 + (i.big ? 3 : 0)] = 99; }, -3, -1, false,
       "unknown relocation type 99 at offset"},
      {"field past the end of the section",
       [](Image &i) {
         put32(i.b, first_rel(i), static_cast<uint32_t>(i.word(i.f_size(i.index(".text"))) - 2),
               i.big);
       },
       -3, -3, false, nullptr},
      {"relocation table past the file",
       [](Image &i) { i.set_word(i.f_offset(i.index(".rel.text")), 0x7ffffff0); }, -3, -2, false,
       nullptr},
      {"relocation table size past the file: no bound, nothing allocated for it",
       [](Image &i) { i.set_word(i.f_size(i.index(".rel.text")), 0xfffffff0); }, -3, -2, false,
       nullptr},
      {"relocation entry size 0",
       [](Image &i) { i.set_word(i.f_entsize(i.index(".rel.text")), 0); }, -3, 0, true, nullptr},
  };
  run_rows("fixture_el_o.o", rows);
  run_rows("fixture_eb_o.o", rows);
}

TEST(Malformed, Elf64ThreeInOneRecords) {
  std::vector<Row> rows = {
      {"undamaged", [](Image &) {}, -3, -3, true, nullptr},
      {"r_sym above the count",
       [](Image &i) { put32(i.b, first_rel(i) + 8, 0x7fffffff, i.big); }, -3, -3, true,
       "has invalid symbol index"},
      // As in o32, a type of no table fails the read: it used to be read
      // as type 0 and copied as R_MIPS_NONE.
      {"third type outside every table", [](Image &i) { i.b[first_rel(i) + 13] = 200; }, -3, -1,
       false, "unknown relocation type 200 at offset 0x1c"},
      // A special symbol matters only to a second type; there it has no
      // canonical form, and a copy would drop it.
      {"special symbol set", [](Image &i) { i.b[first_rel(i) + 12] = 2; }, -3, -3, true, nullptr},
      {"special symbol of a second type",
       [](Image &i) {
         i.b[first_rel(i) + 12] = 2;
         i.b[first_rel(i) + 14] = 24;  // R_MIPS_SUB
       },
       -3, -1, false, "relocation at offset 0x1c has special symbol 2, which is not supported"},
      {"relocation table size past the file: no bound, nothing allocated for it",
       [](Image &i) { i.set_word(i.f_size(i.index(".rela.text")), 0xfffffff0); }, -3, -2, false,
       nullptr},
      {"relocation entry size 7",
       [](Image &i) { i.set_word(i.f_entsize(i.index(".rela.text")), 7); }, -3, 0, true, nullptr},
  };
  run_rows("fixture_64_o.o", rows);
  run_rows("fixture_64eb_o.o", rows);
}

// Two more relocation tables aimed at .text make three: the file is refused,
// naming the third, rather than one table overwriting another.
TEST(Malformed, ThirdRelocationTableOfASection) {
  Image img(program_path("kelv_syms_dbg_el.o"));
  unsigned text = img.index(".text");
  put32(img.b, img.f_info(img.index(".rel.debug_info")), text, img.big);
  {
    TempFile f(img.b);
    EXPECT_NE(open_object(f.path()), nullptr);  // two tables: REL and a second one
  }
  put32(img.b, img.f_info(img.index(".rel.debug_line")), text, img.big);
  TempFile f(img.b);
  KelvPtr abfd(kelv_openr(f.path(), nullptr));
  ASSERT_NE(abfd, nullptr);
  CapturedMessages cap;
  EXPECT_FALSE(kelv_check_format(abfd.get(), kelv_object));
  EXPECT_TRUE(cap.contains(": relocation section .rel.debug_line: a third table for section .text"))
      << cap.text();
}

}  // namespace
