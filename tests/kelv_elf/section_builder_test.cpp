// The section builder on small made files: flags the fixtures do not show,
// the order of linked sections, sections outside any group, and sections
// made from program headers.
#include <gtest/gtest.h>

#include "common/elf_builder.h"
#include "common/elf_test_util.h"

namespace {

KelvPtr open_built(ElfBuilder &b) {
  static std::vector<std::unique_ptr<TempFile>> files;  // alive until the test program ends
  files.push_back(std::make_unique<TempFile>(b.build()));
  bool ok = false;
  KelvPtr abfd = open_and_check(files.back()->path(), nullptr, &ok);
  EXPECT_TRUE(ok) << kelv_errmsg(kelv_get_error());
  return ok ? std::move(abfd) : nullptr;
}

TEST(SectionBuilder, FlagsFromHeaders) {
  struct Row {
    const char *name;
    uint32_t type;
    uint64_t sh_flags;
    flagword flags;
  } rows[] = {
      {".tdata", 1, 0x403, KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_DATA | KELV_SEC_HAS_CONTENTS |
                               KELV_SEC_THREAD_LOCAL},
      {".init_array", 14, 0x3, KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_DATA | KELV_SEC_HAS_CONTENTS},
      {".gnu.linkonce.t.f", 1, 0x6, KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_CODE | KELV_SEC_READONLY |
                                        KELV_SEC_HAS_CONTENTS | KELV_SEC_LINK_ONCE},
      {".debug_info", 1, 0, KELV_SEC_READONLY | KELV_SEC_HAS_CONTENTS | KELV_SEC_DEBUGGING},
      {".line", 1, 0, KELV_SEC_READONLY | KELV_SEC_HAS_CONTENTS | KELV_SEC_DEBUGGING},
      {".note.x", 7, 0, KELV_SEC_READONLY | KELV_SEC_HAS_CONTENTS},
      {".hash", 5, 0x2, KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_DATA | KELV_SEC_READONLY |
                            KELV_SEC_HAS_CONTENTS},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ElfBuilder b;
    b.sections.push_back(ElfSection{r.name, r.type, r.sh_flags, 0, {1, 2, 3, 4}});
    KelvPtr abfd = open_built(b);
    ASSERT_NE(abfd, nullptr);
    asection *s = kelv_get_section_by_name(abfd.get(), r.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, r.flags);
  }
}

// A string table is made after the section that links to it, whatever
// their order in the file.
TEST(SectionBuilder, LinkedSectionComesFirst) {
  ElfBuilder b;
  b.sections.push_back(ElfSection{".stabstr", 3, 0, 0, {0, 'a', 0}});
  ElfSection stab{".stab", 1, 0, 0, std::vector<uint8_t>(12, 0)};
  stab.link = 1;
  b.sections.push_back(stab);
  KelvPtr abfd = open_built(b);
  ASSERT_NE(abfd, nullptr);
  ASSERT_NE(abfd->sections, nullptr);
  EXPECT_STREQ(abfd->sections->name, ".stab");
  ASSERT_NE(abfd->sections->next, nullptr);
  EXPECT_STREQ(abfd->sections->next->name, ".stabstr");
  EXPECT_EQ(abfd->sections->next->flags, 0x10210u);
}

// Relocations kept as a section of their own (here: against the dynamic
// symbols) take the debugging flag of the section they relocate.
TEST(SectionBuilder, RelocationsOfDebuggingSections) {
  ElfBuilder b;
  b.sections.push_back(ElfSection{".debug_info", 1, 0, 0, {1, 2, 3, 4}});
  ElfSection dynsym{".dynsym", 11, 0x2, 0, std::vector<uint8_t>(16, 0)};
  dynsym.link = 3;
  dynsym.entsize = 16;
  b.sections.push_back(dynsym);
  b.sections.push_back(ElfSection{".dynstr", 3, 0x2, 0, {0}});
  ElfSection rel{".rel.debug_info", 9, 0, 0, std::vector<uint8_t>(8, 0)};
  rel.link = 2;
  rel.info = 1;
  rel.entsize = 8;
  b.sections.push_back(rel);
  KelvPtr abfd = open_built(b);
  ASSERT_NE(abfd, nullptr);
  asection *s = kelv_get_section_by_name(abfd.get(), ".rel.debug_info");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->flags & KELV_SEC_DEBUGGING, 0u);
  EXPECT_NE(kelv_get_section_by_name(abfd.get(), ".dynsym"), nullptr);
  EXPECT_EQ(kelv_get_section_by_name(abfd.get(), ".debug_info")->reloc_count, 0u);
}

// SHF_GROUP without a group that lists the section: reported and made; a
// group holding only its flag word does not count.
TEST(SectionBuilder, SectionInNoGroup) {
  for (bool with_empty_group : {false, true}) {
    SCOPED_TRACE(with_empty_group ? "empty group" : "no group");
    ElfBuilder b;
    b.sections.push_back(ElfSection{".text.f", 1, 0x206, 0, {0, 0, 0, 0}});
    if (with_empty_group) {
      ElfSection g{".group", 17, 0, 0, {1, 0, 0, 0}};
      g.entsize = 4;
      g.link = 3;  // the symbol table below; symbol 1 names the group
      g.info = 1;
      b.sections.push_back(g);
      std::vector<uint8_t> syms(32, 0);
      put_uint(syms, 16, 1, 4, false);
      ElfSection symtab{".symtab", 2, 0, 0, syms};
      symtab.link = 4;
      symtab.info = 1;
      symtab.entsize = 16;
      b.sections.push_back(symtab);
      b.sections.push_back(ElfSection{".strtab", 3, 0, 0, {0, 's', 'i', 'g', 0}});
    }
    CapturedMessages msgs;
    KelvPtr abfd = open_built(b);
    ASSERT_NE(abfd, nullptr);
    EXPECT_NE(kelv_get_section_by_name(abfd.get(), ".text.f"), nullptr);
    EXPECT_TRUE(msgs.contains("no group info for section .text.f"));
  }
}

TEST(SectionBuilder, SectionsFromProgramHeaders) {
  ElfBuilder b;
  b.type = 2;
  KelvPtr abfd = open_built(b);
  ASSERT_NE(abfd, nullptr);
  struct Row {
    Elf_Internal_Phdr ph;
    int index;
    const char *name;
    kelv_vma vma, size;
    flagword flags;
    const char *second;  // the part of a split header without contents
    kelv_vma second_vma, second_size;
    flagword second_flags;
  } rows[] = {
      {{1, 0x5, 0x1000, 0x400000, 0x400000, 0x100, 0x300, 0x1000}, 3, "load3a", 0x400000, 0x100,
       KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_CODE | KELV_SEC_READONLY | KELV_SEC_HAS_CONTENTS,
       "load3b", 0x400100, 0x200, KELV_SEC_ALLOC | KELV_SEC_CODE | KELV_SEC_READONLY},
      {{1, 0x6, 0x2000, 0x500000, 0x500000, 0x80, 0x80, 0x1000}, 1, "load1", 0x500000, 0x80,
       KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS, nullptr, 0, 0, 0},
      {{4, 0x4, 0x3000, 0, 0, 0x20, 0, 4}, 2, "note2", 0, 0x20,
       KELV_SEC_READONLY | KELV_SEC_HAS_CONTENTS, nullptr, 0, 0, 0},
      {{0x70000123, 0x4, 0, 0, 0, 0, 0, 0}, 5, "segment5", 0, 0,
       KELV_SEC_READONLY | KELV_SEC_HAS_CONTENTS, nullptr, 0, 0, 0},
  };
  for (Row &r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(kelv_section_from_phdr(abfd.get(), &r.ph, r.index));
    asection *s = kelv_get_section_by_name(abfd.get(), r.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vma, r.vma);
    EXPECT_EQ(s->_raw_size, r.size);
    EXPECT_EQ(s->flags, r.flags);
    EXPECT_EQ(static_cast<kelv_vma>(s->filepos), r.ph.p_offset);
    if (r.second != nullptr) {
      asection *t = kelv_get_section_by_name(abfd.get(), r.second);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->vma, r.second_vma);
      EXPECT_EQ(t->_raw_size, r.second_size);
      EXPECT_EQ(t->flags, r.second_flags);
    }
  }
}

}  // namespace

namespace {

// Symbols of fixture_el_o.o: 1 the file symbol (absolute), 2 "message" in
// .rodata.str1.1, 3 the section symbol of .text, 8 that of .llvm_addrsig
// (a header that makes no section), 13 "main" in .text.
TEST(SectionBuilder, LocalSymbolsAndTheirSections) {
  bool ok = false;
  KelvPtr abfd = open_and_check(program_path("fixture_el_o.o").c_str(), nullptr, &ok);
  ASSERT_TRUE(ok);
  kelv *a = abfd.get();
  ReadelfFile ref = run_readelf(program_path("fixture_el_o.o"));
  ASSERT_EQ(ref.sections[1].name, ".text");

  for (unsigned idx : {2u, 3u}) {
    Elf_Internal_Sym isym;
    ASSERT_NE(kelv_elf_get_elf_syms(a, &elf_tdata(a)->symtab_hdr, 1, idx, &isym, nullptr, nullptr),
              nullptr);
    EXPECT_STREQ(kelv_elf_local_sym_name(a, &isym), idx == 2 ? "message" : ".text");
  }

  asection *deflt = &kelv_abs_section;
  asection *text = kelv_get_section_by_name(a, ".text");
  asection *rodata = kelv_get_section_by_name(a, ".rodata.str1.1");
  sym_sec_cache cache{};
  struct Row {
    unsigned long sym;
    asection *want;
  } rows[] = {{1, deflt}, {2, rodata}, {3, text}, {8, deflt}, {13, text}, {2, rodata}};
  for (const Row &r : rows)
    EXPECT_EQ(kelv_section_from_r_symndx(a, &cache, deflt, r.sym), r.want) << r.sym;
  // A symbol index past the table gives none.
  EXPECT_EQ(kelv_section_from_r_symndx(a, &cache, deflt, 15), nullptr);
  EXPECT_EQ(kelv_elf_get_elf_syms(a, &elf_tdata(a)->symtab_hdr, 2, 14, nullptr, nullptr, nullptr),
            nullptr);
}

}  // namespace
