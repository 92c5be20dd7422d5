// Malformed debugging information: broken fields give the readers' errors
// or no line, never a crash, an out-of-bounds read or a hang (the tests
// are also run in the sanitizer build).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "common/debug_fixtures.h"
#include "lines_test_util.h"

namespace {

// Section headers of a little-endian ELF32 image, by name.
struct Shdr {
  std::size_t hdr;  // offset of the header in the image
  uint64_t offset, size;
};

Shdr find_shdr(const std::vector<uint8_t> &img, const std::string &name) {
  uint64_t shoff = get_uint(img, 0x20, 4, false);
  unsigned shnum = static_cast<unsigned>(get_uint(img, 0x30, 2, false));
  unsigned shstrndx = static_cast<unsigned>(get_uint(img, 0x32, 2, false));
  uint64_t strs = get_uint(img, shoff + shstrndx * 40 + 16, 4, false);
  for (unsigned i = 0; i < shnum; ++i) {
    std::size_t h = shoff + i * 40;
    const char *n = reinterpret_cast<const char *>(&img[strs + get_uint(img, h, 4, false)]);
    if (name == n) return {h, get_uint(img, h + 16, 4, false), get_uint(img, h + 20, 4, false)};
  }
  ADD_FAILURE() << "no section " << name;
  return {0, 0, 0};
}

// Looks up every word of .text; returns how many lookups found something.
unsigned lookup_all(const std::vector<uint8_t> &img, unsigned step = 4) {
  TempFile f(img);
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  if (!ok) return 0;
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  if (text == nullptr) return 0;
  unsigned found = 0;
  for (kelv_vma off = 0; off < text->_raw_size; off += step)
    found += nearest_line(abfd.get(), text, nullptr, off).found;
  return found;
}

std::vector<uint8_t> program_image() { return read_file(program_path("lines_el")); }

struct Dwarf2Break {
  const char *what;
  std::function<void(std::vector<uint8_t> &)> apply;
  const char *message;  // part of a diagnostic the readers print, or nullptr
};

TEST(Malformed, Dwarf2Fields) {
  auto put = [](std::vector<uint8_t> &img, const char *sec, uint64_t at, uint64_t v, int w) {
    put_uint(img, find_shdr(img, sec).offset + at, v, w, false);
  };
  auto shrink = [](std::vector<uint8_t> &img, const char *sec, uint64_t size) {
    put_uint(img, find_shdr(img, sec).hdr + 20, size, 4, false);
  };
  const Dwarf2Break rows[] = {
      {"unit length past the section", [&](auto &i) { put(i, ".debug_info", 0, 0x7ffffff0, 4); },
       nullptr},
      {"unit version 3", [&](auto &i) { put(i, ".debug_info", 4, 3, 2); },
       "found dwarf version '3'"},
      {"abbreviation offset past .debug_abbrev",
       [&](auto &i) { put(i, ".debug_info", 6, 0x100000, 4); }, "Abbrev offset (1048576)"},
      {"address size 3", [&](auto &i) { put(i, ".debug_info", 10, 3, 1); },
       "can only handle address sizes"},
      {"address size 16", [&](auto &i) { put(i, ".debug_info", 10, 16, 1); },
       "can not handle sizes greater than '8'"},
      {"line program longer than .debug_line",
       [&](auto &i) { put(i, ".debug_line", 0, 0x7fffffff, 4); }, "mangled line number section"},
      {"line range 0", [&](auto &i) { put(i, ".debug_line", 13, 0, 1); },
       "mangled line number section"},
      {".debug_line cut short", [&](auto &i) { shrink(i, ".debug_line", 0x20); },
       "Line offset ("},
      {".debug_str cut short", [&](auto &i) { shrink(i, ".debug_str", 4); },
       "DW_FORM_strp offset ("},
      {".debug_abbrev cut short", [&](auto &i) { shrink(i, ".debug_abbrev", 3); }, nullptr},
  };
  for (const Dwarf2Break &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> img = program_image();
    r.apply(img);
    CapturedMessages msgs;
    lookup_all(img);
    if (r.message != nullptr) {
      EXPECT_TRUE(msgs.contains(r.message));
    }
  }
}

TEST(Malformed, Dwarf1SiblingBackwardsEndsTheWalk) {
  ElfBuilder b = dwarf1_fixture(false);
  std::vector<uint8_t> img = b.build();
  // The "outer" entry's sibling (its last 4 bytes) points back at the unit.
  uint64_t dbg = section_of(b, ".debug").offset;
  uint64_t unit_len = get_uint(img, dbg, 4, false);
  uint64_t outer = dbg + unit_len, outer_len = get_uint(img, outer, 4, false);
  put_uint(img, outer + outer_len - 4, 0, 4, false);
  TempFile f(img);
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  ASSERT_TRUE(ok);
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  LineAnswer a = nearest_line(abfd.get(), text, nullptr, 0x1044 - TEXT_VMA);
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.function, "outer");  // inner lies after the broken sibling
}

TEST(Malformed, StabsStringIndexPastTheStringTable) {
  ElfBuilder b = stabs_fixture(false);
  std::vector<uint8_t> img = b.build();
  uint64_t stab = section_of(b, ".stab").offset;
  put_uint(img, stab + 3 * 12, 0xfffffff0, 4, false);  // main's N_FUN name
  put_uint(img, stab + 8, 0xfffffff0, 4, false);        // the unit's string-table size
  TempFile f(img);
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  ASSERT_TRUE(ok);
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  // main's entry has no name and makes no function, so nothing covers it;
  // the rest of the index still answers.
  EXPECT_FALSE(nearest_line(abfd.get(), text, nullptr, 0x1000 - TEXT_VMA).found);
  EXPECT_EQ(nearest_line(abfd.get(), text, nullptr, 0x1040 - TEXT_VMA).function, "helper");
}

TEST(Malformed, MdebugCountsAndIndexes) {
  struct Row {
    const char *what;
    std::size_t at;  // offset in the symbolic header (32-bit form)
    uint32_t value;
  } rows[] = {
      {"line bytes past the file", 8, 0x7fffff00},  {"negative procedure count", 24, 0xffffffff},
      {"symbol table offset past the file", 36, 0x7fffff00},
      {"string count past the file", 56, 0x10000000}, {"file count huge", 72, 0x7fffffff},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    ElfBuilder b = mdebug_fixture(false);
    std::vector<uint8_t> img = b.build();
    put_uint(img, section_of(b, ".mdebug").offset + r.at, r.value, 4, false);
    EXPECT_EQ(lookup_all(img), 0u);
  }
  // Records whose indexes leave their tables: the FDR of "a.c" (first in
  // the file table) with its procedures, symbols and strings moved away.
  ElfBuilder b = mdebug_fixture(false);
  std::vector<uint8_t> img = b.build();
  uint64_t md = section_of(b, ".mdebug").offset;
  uint64_t fdr = get_uint(img, md + 76, 4, false);
  put_uint(img, fdr + 4, 0x7fff0000, 4, false);  // rss
  put_uint(img, fdr + 16, 0x7fff0000, 4, false);  // isymBase
  put_uint(img, fdr + 40, 0xfff0, 2, false);      // ipdFirst
  put_uint(img, fdr + 64, 0x7fff0000, 4, false);  // cbLineOffset
  lookup_all(img);
}

// Fields of a procedure record and of its file record that lead out of
// their tables: the line bytes or the symbol are not used, the rest of the
// answer stands (main at 0x1010: line 26 when whole, its first line 10
// without the line bytes).
TEST(Malformed, MdebugProcedureFields) {
  struct Row {
    const char *what;
    bool procedure;   // a field of main's procedure record (else of a.c's file record)
    std::size_t at;   // offset in the record (32-bit form)
    uint32_t value;   // 0: undamaged
    const char *function;
    unsigned line;
  } rows[] = {
      {"undamaged", true, 0, 0, "main", 26},
      {"symbol index past the symbols", true, 4, 0x7fff0000, "", 26},
      {"symbol index negative", true, 4, 0xfffffff0, "", 26},
      {"line offset past the file's line bytes", true, 48, 0x7fff0000, "main", 10},
      {"line offset just past the file's line bytes", true, 48, 0x100, "main", 10},
      {"file's line bytes past the line table", false, 68, 0x7fff0000, "main", 10},
      {"file's line offset past the line table", false, 64, 0x7fff0000, "main", 10},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    ElfBuilder b = mdebug_fixture(false);
    std::vector<uint8_t> img = b.build();
    uint64_t md = section_of(b, ".mdebug").offset;
    uint64_t table = get_uint(img, md + (r.procedure ? 28 : 76), 4, false);
    if (r.value != 0) put_uint(img, table + r.at, r.value, 4, false);
    TempFile f(img);
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    ASSERT_TRUE(ok);
    asection *text = kelv_get_section_by_name(abfd.get(), ".text");
    LineAnswer a = nearest_line(abfd.get(), text, nullptr, 0x1010 - TEXT_VMA);
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.function, r.function);
    EXPECT_EQ(a.line, r.line);
  }
}

// Random byte changes in the debugging sections of every kind.
TEST(Malformed, RandomChangesInDebugSections) {
  struct Subject {
    const char *name;
    std::vector<uint8_t> image;
    std::vector<Shdr> sections;
  };
  std::vector<Subject> subjects;
  std::vector<uint8_t> prog = program_image();
  std::vector<Shdr> prog_secs;
  for (const char *sec : {".debug_info", ".debug_abbrev", ".debug_line", ".debug_str"})
    prog_secs.push_back(find_shdr(prog, sec));
  subjects.push_back({"dwarf2", prog, prog_secs});
  auto fixture = [&](const char *name, ElfBuilder b, std::vector<const char *> secs) {
    Subject subj{name, b.build(), {}};
    for (const char *sec : secs) {
      const ElfSection &es = section_of(b, sec);
      subj.sections.push_back({0, es.offset, es.data.size()});
    }
    subjects.push_back(subj);
  };
  fixture("stabs", stabs_fixture(false), {".stab", ".stabstr"});
  fixture("dwarf1", dwarf1_fixture(true), {".debug", ".line"});
  fixture("mdebug", mdebug_fixture(true), {".mdebug"});
  std::mt19937 rng(20261221);
  CapturedMessages quiet;
  for (const Subject &subj : subjects) {
    for (const Shdr &h : subj.sections) {
      SCOPED_TRACE(::testing::Message() << subj.name << " section at " << h.offset);
      for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> img = subj.image;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c) {
          // Small sections are changed anywhere; large ones mostly near
          // their headers, where one byte moves everything after it.
          uint64_t span = std::min<uint64_t>(h.size, rng() % 2 ? 64 : h.size);
          img[h.offset + rng() % span] = static_cast<uint8_t>(rng());
        }
        lookup_all(img, 12);
      }
    }
  }
}

}  // namespace
