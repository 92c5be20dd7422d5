// ECOFF objects and executables written by the library: read back with
// their sections, contents, symbols and relocations, and the layout rules
// of the headers (paging, padding, the bss in the last data page).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/kelv_descriptor.h"
#include "common/kelv_messages.h"
#include "common/kelv_test.h"
#include "ecoff/ecoff-internal.h"
#include "common/ecoff_builder.h"
#include "tools/copy-object.h"

namespace {

class EcoffWrite : public KelvTest {};

struct SectionSpec {
  const char *name;
  kelv_vma vma;
  flagword flags;
  kelv_size_type size;
  unsigned int align_power;
};

constexpr flagword code = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_CODE | KELV_SEC_HAS_CONTENTS;
constexpr flagword data = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS;
constexpr flagword bss = KELV_SEC_ALLOC;

// Writes an ECOFF file of the given sections (each filled with its index),
// with `main` at the start of the first one when symbols are asked for and
// relocations of the first section against `main` and the second section.
std::vector<uint8_t> write_ecoff(const std::string &path, bool big, flagword file_flags,
                                 const std::vector<SectionSpec> &specs, bool symbols, bool relocs) {
  kelv *abfd = kelv_openw(path.c_str(), big ? "ecoff-bigmips" : "ecoff-littlemips");
  EXPECT_NE(abfd, nullptr);
  EXPECT_TRUE(kelv_set_format(abfd, kelv_object));
  EXPECT_TRUE(abfd->xvec->_kelv_set_arch_mach(abfd, kelv_arch_mips, 3000));
  abfd->flags |= file_flags;
  std::vector<asection *> secs;
  for (const SectionSpec &s : specs) {
    asection *sec = kelv_make_section(abfd, s.name);
    sec->flags = s.flags;
    sec->vma = sec->lma = s.vma;
    sec->alignment_power = s.align_power;
    kelv_set_section_size(abfd, sec, s.size);
    secs.push_back(sec);
  }
  static asymbol *syms[2];
  static arelent rel[2];
  static arelent *relp[2];
  if (symbols) {
    asymbol *sym = kelv_make_empty_symbol(abfd);
    sym->name = "main";
    sym->section = secs[0];
    sym->value = 4;
    sym->flags = KELV_SYM_GLOBAL;
    syms[0] = sym;
    syms[1] = nullptr;
    EXPECT_TRUE(kelv_set_symtab(abfd, syms, 1));
    if (relocs) {
      reloc_howto_type *howto = kelv_reloc_type_lookup(abfd, KELV_RELOC_32);
      rel[0] = {&syms[0], 0, 0, howto};
      rel[1] = {secs[1]->symbol_ptr_ptr, 4, 0, howto};
      relp[0] = &rel[0];
      relp[1] = &rel[1];
      kelv_set_reloc(abfd, secs[0], relp, 2);
      abfd->flags |= KELV_HAS_RELOC;
    }
  }
  for (std::size_t i = 0; i < secs.size(); i++) {
    if ((secs[i]->flags & KELV_SEC_HAS_CONTENTS) == 0) continue;
    std::vector<uint8_t> fill(specs[i].size, static_cast<uint8_t>(i + 1));
    EXPECT_TRUE(kelv_set_section_contents(abfd, secs[i], fill.data(), 0, fill.size()))
        << kelv_errmsg(kelv_get_error());
  }
  EXPECT_TRUE(kelv_close(abfd)) << kelv_errmsg(kelv_get_error());
  return read_file(path);
}

TEST_F(EcoffWrite, ObjectsReadBack) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    std::vector<SectionSpec> specs = {{".text", 0, code, 0x13, 4},
                                      {".data", 0x20, data, 8, 3},
                                      {".bss", 0x28, bss, 0x10, 3}};
    std::vector<uint8_t> img = write_ecoff(path(big ? "eb.o" : "el.o"), big, 0, specs, true, true);
    // The file header: magic, three sections, symbols, flags.
    EXPECT_EQ(get16(img, 0, big), big ? 0x160 : 0x162);
    EXPECT_EQ(get16(img, 2, big), 3);
    EXPECT_EQ(get32(img, 12, big), 96u);  // the symbolic header's size
    EXPECT_EQ(get16(img, 18, big), 0x4 | (big ? 0x200 : 0x100));  // relocations and symbols

    KelvPtr in = open_object(last_path(), big ? "ecoff-bigmips" : "ecoff-littlemips");
    ASSERT_NE(in, nullptr) << kelv_errmsg(kelv_get_error());
    asection *text = kelv_get_section_by_name(in.get(), ".text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->_raw_size, 0x20u);  // padded to its alignment
    std::vector<uint8_t> contents(0x20);
    ASSERT_TRUE(kelv_get_section_contents(in.get(), text, contents.data(), 0, 0x20));
    EXPECT_EQ(std::vector<uint8_t>(contents.begin(), contents.begin() + 0x13), std::vector<uint8_t>(0x13, 1));
    asection *dat = kelv_get_section_by_name(in.get(), ".data");
    ASSERT_NE(dat, nullptr);
    EXPECT_EQ(dat->vma, 0x20u);
    EXPECT_EQ(kelv_get_section_by_name(in.get(), ".bss")->_raw_size, 0x10u);

    long bound = kelv_get_symtab_upper_bound(in.get());
    std::vector<asymbol *> syms(static_cast<std::size_t>(bound) / sizeof(asymbol *));
    ASSERT_EQ(kelv_canonicalize_symtab(in.get(), syms.data()), 1);
    // A symbol that came from no ECOFF file is written as an external of
    // its section, at its value.
    EXPECT_STREQ(syms[0]->name, "main");
    EXPECT_STREQ(syms[0]->section->name, ".text");
    EXPECT_EQ(syms[0]->value, 4u);
    EXPECT_NE(syms[0]->flags & KELV_SYM_GLOBAL, 0u);

    std::vector<arelent *> rels(static_cast<std::size_t>(kelv_get_reloc_upper_bound(in.get(), text)) /
                                sizeof(arelent *));
    ASSERT_EQ(kelv_canonicalize_reloc(in.get(), text, rels.data(), syms.data()), 2);
    EXPECT_EQ(rels[0]->address, 0u);
    EXPECT_STREQ((*rels[0]->sym_ptr_ptr)->name, "main");
    EXPECT_EQ(rels[1]->address, 4u);
    EXPECT_EQ((*rels[1]->sym_ptr_ptr)->section, dat);
    EXPECT_EQ(rels[0]->howto->type, 2u);
  }
}

TEST_F(EcoffWrite, ObjectWithoutSymbolsOrRelocations) {
  std::vector<uint8_t> img = write_ecoff(path("plain.o"), false, 0, {{".text", 0, code, 8, 2}}, false, false);
  EXPECT_EQ(get32(img, 8, false), 0u);   // symbol pointer
  EXPECT_EQ(get32(img, 12, false), 0u);  // symbol count
  EXPECT_EQ(get16(img, 18, false), 0x1 | 0x4 | 0x8 | 0x100);
  EXPECT_EQ(get16(img, 20, false), 0407);
}

TEST_F(EcoffWrite, PagedExecutableLayout) {
  // Headers of three sections take 196 bytes, rounded to 0xd0.
  std::vector<SectionSpec> specs = {{".text", 0x4000d0, code, 0x1164, 0},   // ends at file 0x1234
                                    {".data", 0x500010, data, 0x1224, 0},   // congruent: at 0x2010
                                    {".comment", 0, KELV_SEC_HAS_CONTENTS, 5, 0}};
  std::vector<uint8_t> img = write_ecoff(path("a.out"), false, KELV_EXEC_P | KELV_D_PAGED, specs, false, false);
  std::size_t shdr = 20 + 56;
  auto scnptr = [&](int i) { return get32(img, shdr + 40 * i + 20, false); };
  EXPECT_EQ(scnptr(0), 0xd0u);
  EXPECT_EQ(scnptr(1), 0x2010u);
  EXPECT_EQ(scnptr(2), 0x4000u);  // the first section not loaded starts a page
  // Without symbols the file still ends on the page where they would go.
  EXPECT_EQ(img.size(), 0x5000u);
  EXPECT_EQ(get16(img, 18, false), 0x1 | 0x2 | 0x4 | 0x8 | 0x100);
  EXPECT_EQ(get16(img, 20, false), 0413);
  EXPECT_EQ(get32(img, 24, false), 0x2000u);       // text size: headers + .text, to a page
  EXPECT_EQ(get32(img, 40, false), 0x400000u);     // text start, to a page
  EXPECT_EQ(get32(img, 28, false), 0x2000u);       // data size 0x1224 to a page
  EXPECT_EQ(get32(img, 44, false), 0x500000u);

  // The bss that fits in the last data page is not counted again.
  for (kelv_size_type bss_size : {0x1000u, 0x500u}) {
    std::vector<SectionSpec> with_bss = {{".text", 0x4000d0, code, 0x10, 0},
                                         {".data", 0x500000, data, 0x1234, 0},
                                         {".bss", 0x501234, bss, bss_size, 0}};
    img = write_ecoff(path("b.out"), false, KELV_EXEC_P | KELV_D_PAGED, with_bss, false, false);
    EXPECT_EQ(get32(img, 28, false), 0x2000u);
    EXPECT_EQ(get32(img, 32, false), bss_size == 0x1000u ? 0x234u : 0u);
    EXPECT_EQ(get32(img, 48, false), 0x502000u);  // bss start after the written data
  }
}

// What an ECOFF file cannot hold fails the write with the library's error:
// offsets past 32 bits, and a relocation against a section ECOFF has no
// number for (the writer used to end the process there).
TEST_F(EcoffWrite, WhatTheFormatCannotHoldIsRefused) {
  auto output = [&](const char *name, unsigned int text_align) {
    kelv *abfd = kelv_openw(path(name).c_str(), "ecoff-littlemips");
    EXPECT_TRUE(kelv_set_format(abfd, kelv_object));
    EXPECT_TRUE(abfd->xvec->_kelv_set_arch_mach(abfd, kelv_arch_mips, 3000));
    asection *text = kelv_make_section(abfd, ".text");
    text->flags = code;
    text->alignment_power = text_align;
    kelv_set_section_size(abfd, text, 8);
    return abfd;
  };
  const uint8_t words[8] = {};

  kelv *far = output("far.o", 31);  // placed at 2^31, padded to 2^32
  EXPECT_FALSE(kelv_set_section_contents(far, far->sections, words, 0, sizeof words));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_too_big);
  kelv_copy_detail::discard_output(far);

  kelv *unnumbered = output("unnumbered.o", 2);
  static arelent rel;
  static arelent *relp[1] = {&rel};
  rel = {kelv_und_section.symbol_ptr_ptr, 0, 0, kelv_reloc_type_lookup(unnumbered, KELV_RELOC_32)};
  kelv_set_reloc(unnumbered, unnumbered->sections, relp, 1);
  unnumbered->flags |= KELV_HAS_RELOC;
  ASSERT_TRUE(kelv_set_section_contents(unnumbered, unnumbered->sections, words, 0, sizeof words));
  CapturedMessages messages;
  EXPECT_FALSE(kelv_close(unnumbered));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_TRUE(messages.contains(last_path() + ": section .text: relocation against section *UND*, "
                                "which ECOFF has no number for"))
      << messages.text();
  kelv_copy_detail::discard_output(unnumbered);
}

TEST_F(EcoffWrite, LibraryListsAndRegisterMasks) {
  kelv *abfd = kelv_openw(path("lib.o").c_str(), "ecoff-littlemips");
  ASSERT_TRUE(kelv_set_format(abfd, kelv_object));
  ASSERT_TRUE(abfd->xvec->_kelv_set_arch_mach(abfd, kelv_arch_mips, 3000));
  asection *lib = kelv_make_section(abfd, ".lib");
  lib->flags = KELV_SEC_HAS_CONTENTS;
  lib->lma = 0;
  kelv_set_section_size(abfd, lib, 16);
  // A record of two words, then one that claims no length: the count
  // stops there instead of looping.
  std::vector<uint8_t> records(16, 0);
  put32(records, 0, 2, false);
  put32(records, 8, 0, false);
  {
    CapturedMessages messages;
    ASSERT_TRUE(kelv_set_section_contents(abfd, lib, records.data(), 0, records.size()));
    EXPECT_TRUE(messages.contains("assertion fail ecoff"));
  }
  EXPECT_EQ(lib->lma, 2u);

  unsigned long cpr[4] = {1, 2, 3, 4};
  ecoff_data(abfd)->cprmask[3] = 99;
  EXPECT_TRUE(kelv_ecoff_set_regmasks(abfd, 0xf0, 0x0f, cpr));
  EXPECT_EQ(ecoff_data(abfd)->cprmask[2], 3u);
  EXPECT_EQ(ecoff_data(abfd)->cprmask[3], 99u);
  EXPECT_TRUE(kelv_ecoff_set_gp_value(abfd, 0x8010));
  EXPECT_EQ(kelv_ecoff_get_gp_value(abfd), 0x8010u);
  EXPECT_TRUE(kelv_close(abfd));

  KelvPtr elf(kelv_openw(path("x.o").c_str(), "elf32-tradlittlemips"));
  ASSERT_TRUE(kelv_set_format(elf.get(), kelv_object));
  EXPECT_FALSE(kelv_ecoff_set_gp_value(elf.get(), 1));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
}

}  // namespace

namespace {

// A copy lends the input's symbolic tables to the output. Padding them to
// the debug alignment must leave the input alone: here 5 bytes of line
// numbers are packed right before the local symbols, whose first record
// (the string index of "lo") the copy writes from the input's bytes.
TEST_F(EcoffWrite, CopyPadsLentTablesInItsOwnMemory) {
  using namespace ecoff_fixture;
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    Image img;
    img.big = big;
    img.sections = {with_data(".text", 0x1000, 0x20, std::vector<uint8_t>(16, 0))};
    img.symbols = true;
    img.file_name = "a.c";
    img.locals = {{"lo", 0x1000, 2, 1}};
    img.line = {0x11, 0x22, 0x33, 0x44, 0x55};
    img.externals = {{"first", 0x1004, 6, 1}, {"second", 0x1008, 6, 1}};
    std::string in = write_file(big ? "lent_eb.o" : "lent_el.o", build(img));
    std::string out = path(big ? "copy_eb.o" : "copy_el.o");
    kelv *ibfd = kelv_openr(in.c_str(), nullptr);
    ASSERT_NE(ibfd, nullptr);
    ASSERT_TRUE(kelv_check_format(ibfd, kelv_object));
    kelv *obfd = kelv_openw(out.c_str(), ibfd->xvec->name);
    ASSERT_NE(obfd, nullptr);
    EXPECT_EQ(kelv_copy_object(ibfd, obfd, in.c_str(), out.c_str()), nullptr)
        << kelv_errmsg(kelv_get_error());
    kelv_close(ibfd);

    kelv *copy = kelv_openr(out.c_str(), nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(kelv_check_format(copy, kelv_object));
    std::vector<asymbol *> syms(static_cast<size_t>(kelv_get_symtab_upper_bound(copy)));
    long n = kelv_canonicalize_symtab(copy, syms.data());
    std::vector<std::string> names;
    for (long i = 0; i < n; i++) names.push_back(syms[static_cast<size_t>(i)]->name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "lo", "second"}));
    kelv_close(copy);
  }
}

}  // namespace
