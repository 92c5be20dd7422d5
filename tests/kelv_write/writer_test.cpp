// Files written from scratch through the library: section headers and their
// numbering, the symbol table's order and records, the file layout, the
// extended numbering, section groups, and the refusal of values that do
// not fit a 32-bit file. llvm-readelf reads each file back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/kelv_descriptor.h"
#include "common/kelv_messages.h"
#include "common/kelv_test.h"
#include "elf/elf-kelv.h"
#include "common/readelf_view.h"
#include "mips/elf-mips-common.h"

namespace {

class ElfWriter : public KelvTest {
 protected:
  // Drops a descriptor whose write failed.
  void discard(kelv *o) {
    o->xvec->_close_and_cleanup(o);
    kelv_close_all_done(o);
  }
  kelv *create(const std::string &name, const char *target = "elf32-tradlittlemips") {
    kelv *o = kelv_openw(path(name).c_str(), target);
    EXPECT_NE(o, nullptr);
    EXPECT_TRUE(kelv_set_format(o, kelv_object));
    return o;
  }
  asection *section(kelv *o, const char *name, flagword flags, kelv_size_type size,
                    unsigned int align_power = 0) {
    asection *s = kelv_make_section_anyway(o, name);
    EXPECT_NE(s, nullptr);
    kelv_set_section_flags(o, s, flags);
    kelv_set_section_size(o, s, size);
    s->alignment_power = align_power;
    return s;
  }
  asymbol *symbol(kelv *o, const char *name, asection *sec, kelv_vma value, flagword flags) {
    asymbol *s = kelv_make_empty_symbol(o);
    s->name = name;
    s->section = sec;
    s->value = value;
    s->flags = flags;
    return s;
  }
};

constexpr flagword code = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS |
                          KELV_SEC_CODE | KELV_SEC_READONLY;
constexpr flagword data = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS | KELV_SEC_DATA;

// Locals come first (the caller's, then the section symbols added for every
// section), globals after; the layout puts .bss at an offset without room,
// the header table after the section names at a multiple of 4, then the
// symbol tables and the relocation section.
TEST_F(ElfWriter, RelocatableObjectOrderAndLayout) {
  kelv *o = create("t.o");
  asection *text = section(o, ".text", code | KELV_SEC_RELOC, 16, 4);
  section(o, ".data", data, 8, 2);
  section(o, ".bss", KELV_SEC_ALLOC, 32, 3);
  std::vector<asymbol *> syms = {
      symbol(o, "main", text, 0, KELV_SYM_GLOBAL | KELV_SYM_FUNCTION),
      symbol(o, "loop", text, 4, KELV_SYM_LOCAL),
      symbol(o, "t.c", &kelv_abs_section, 0, KELV_SYM_FILE | KELV_SYM_DEBUGGING | KELV_SYM_LOCAL),
      symbol(o, "buf", &kelv_com_section, 24, KELV_SYM_GLOBAL),
      symbol(o, "small", &kelv_com_section, 6, KELV_SYM_GLOBAL),
      symbol(o, "ext", &kelv_und_section, 0, 0),
      symbol(o, "wext", &kelv_und_section, 0, KELV_SYM_WEAK),
      nullptr};
  ASSERT_TRUE(kelv_set_symtab(o, syms.data(), static_cast<unsigned>(syms.size() - 1)));
  // Two relocations against one symbol and one against nothing.
  arelent r[3] = {};
  arelent *rp[4] = {&r[0], &r[1], &r[2], nullptr};
  reloc_howto_type *howto = kelv_reloc_type_lookup(o, KELV_RELOC_32);
  ASSERT_NE(howto, nullptr);
  for (int i = 0; i < 3; i++) {
    r[i].address = 4 * i;
    r[i].howto = howto;
    r[i].sym_ptr_ptr = i < 2 ? &syms[5] : kelv_abs_section.symbol_ptr_ptr;
  }
  kelv_set_reloc(o, text, rp, 3);
  unsigned char bytes[16] = {1, 2, 3, 4};
  ASSERT_TRUE(kelv_set_section_contents(o, text, bytes, 0, sizeof bytes));
  ASSERT_TRUE(kelv_close(o));

  ReadelfView v = readelf_view(last_path());
  EXPECT_EQ(v.warnings, "");
  std::vector<std::string> order;
  for (const ViewSymbol &s : v.symbols) order.push_back(s.name + "/" + s.bind + "/" + s.ndx);
  const std::vector<std::string> want = {
      "/LOCAL/UND",     "loop/LOCAL/1",   "t.c/LOCAL/ABS",  ".text/LOCAL/1",
      ".data/LOCAL/3",  ".bss/LOCAL/4",   "main/GLOBAL/1",  "buf/GLOBAL/COM",
      "small/GLOBAL/COM", "ext/GLOBAL/UND", "wext/WEAK/UND"};
  EXPECT_EQ(order, want);
  ASSERT_EQ(v.symbols.size(), want.size());
  EXPECT_EQ(v.symbols[2].type, "FILE");
  EXPECT_EQ(v.symbols[3].type, "SECTION");
  EXPECT_EQ(v.symbols[6].type, "FUNC");
  // A common symbol's value is its alignment: 16 at most, else the largest
  // power of two not above its size.
  EXPECT_EQ(v.symbols[7].value, "00000010");
  EXPECT_EQ(v.symbols[7].size, "24");
  EXPECT_EQ(v.symbols[8].value, "00000004");

  const ViewSection *symtab = v.section(".symtab");
  ASSERT_NE(symtab, nullptr);
  EXPECT_EQ(symtab->info, 6u);
  EXPECT_EQ(v.section_name(symtab->link), ".strtab");

  const ViewSection *t = v.section(".text"), *d = v.section(".data"), *b = v.section(".bss");
  const ViewSection *names = v.section(".shstrtab"), *rel = v.section(".rel.text");
  ASSERT_TRUE(t && d && b && names && rel);
  EXPECT_EQ(t->offset, 0x40u);
  EXPECT_EQ(d->offset, 0x50u);
  EXPECT_EQ(b->type, "NOBITS");
  EXPECT_EQ(b->offset, 0x58u);
  uint64_t shoff = std::stoull(v.header["Start of section headers"]);
  EXPECT_EQ(shoff % 4, 0u);
  EXPECT_GE(shoff, names->offset + names->size);
  EXPECT_GE(symtab->offset, shoff + 40 * v.sections.size());
  EXPECT_GT(rel->offset, symtab->offset);
  EXPECT_EQ(v.section_name(rel->info), ".text");
  EXPECT_EQ(v.section_name(rel->link), ".symtab");
  ASSERT_EQ(v.relocs[".rel.text"].size(), 3u);
  EXPECT_NE(v.relocs[".rel.text"][1].find("ext"), std::string::npos);
  EXPECT_EQ(v.relocs[".rel.text"][2].find("ext"), std::string::npos);

  // The library reads its own file back.
  KelvPtr in = open_object(last_path());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->section_count, 3u);
}

// Header types and links from section names and flags; ".stabstr" gives
// ".stab" its link and entry size.
TEST_F(ElfWriter, HeaderTypesFromNamesAndFlags) {
  struct Row {
    const char *name;
    flagword flags;
    const char *type;
  } rows[] = {
      {".init_array", data, "INIT_ARRAY"},
      {".fini_array", data, "FINI_ARRAY"},
      {".preinit_array", data, "PREINIT_ARRAY"},
      {".note.tag", data, "NOTE"},
      {".stab", KELV_SEC_HAS_CONTENTS, "PROGBITS"},
      {".stabstr", KELV_SEC_HAS_CONTENTS, "STRTAB"},
      {".tbss", KELV_SEC_ALLOC | KELV_SEC_THREAD_LOCAL, "NOBITS"},
      {".noload", data | KELV_SEC_NEVER_LOAD, "NOBITS"},
      {".sdata", data, "PROGBITS"},
      {".sbss", KELV_SEC_ALLOC, "NOBITS"},
      {".reginfo", data | KELV_SEC_READONLY, "MIPS_REGINFO"},
      {".mdebug", KELV_SEC_HAS_CONTENTS, "LOPROC+0x5"},  // SHT_MIPS_DEBUG, unnamed by llvm-readelf
      {".debug_info", KELV_SEC_HAS_CONTENTS, "MIPS_DWARF"},
  };
  kelv *o = create("types.o");
  ASSERT_TRUE(o->xvec->_kelv_set_arch_mach(o, kelv_arch_mips, 0));
  for (const Row &r : rows) section(o, r.name, r.flags, r.name == std::string(".reginfo") ? 24 : 8);
  ASSERT_TRUE(kelv_close(o));
  ReadelfView v = readelf_view(last_path());
  EXPECT_EQ(v.warnings, "");
  for (const Row &r : rows) {
    const ViewSection *s = v.section(r.name);
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->type, r.type) << r.name;
  }
  EXPECT_EQ(v.section_name(v.section(".stab")->link), ".stabstr");
  EXPECT_EQ(v.section(".stab")->entsize, 12u);
  EXPECT_NE(v.section(".tbss")->flags.find('T'), std::string::npos);
  EXPECT_NE(v.section(".sdata")->flags.find('p'), std::string::npos);  // gp-relative
}

// More sections than the file header can count: the counts go to header 0,
// the symbols of sections numbered 0xff00 and above through .symtab_shndx,
// and both llvm-readelf and the library read the file back.
TEST_F(ElfWriter, ExtendedNumbering) {
  kelv *o = create("many.o", "elf32-little");
  constexpr unsigned count = 0xff10;
  std::vector<std::string> names(count);
  std::vector<asymbol *> syms;
  for (unsigned i = 0; i < count; i++) {
    names[i] = ".s" + std::to_string(i);
    asection *s = section(o, names[i].c_str(), data, 4);
    if (i == count - 1) syms.push_back(symbol(o, "last", s, 0, KELV_SYM_GLOBAL));
  }
  syms.push_back(nullptr);
  ASSERT_TRUE(kelv_set_symtab(o, syms.data(), 1));
  ASSERT_TRUE(kelv_close(o));

  ReadelfView v = readelf_view(last_path());
  EXPECT_EQ(v.warnings, "");
  // Sections, .shstrtab, .symtab, .symtab_shndx, .strtab and the null one.
  EXPECT_EQ(v.header["Number of section headers"], "0 (" + std::to_string(count + 5) + ")");
  EXPECT_NE(v.header["Section header string table index"].find("65535 ("), std::string::npos);
  ASSERT_NE(v.section(".symtab_shndx"), nullptr);
  ASSERT_FALSE(v.symbols.empty());
  EXPECT_EQ(v.symbols.back().name, "last");
  EXPECT_EQ(v.symbols.back().ndx, std::to_string(count));

  KelvPtr in = open_object(last_path());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->section_count, count);
  std::vector<asymbol *> isyms(static_cast<size_t>(kelv_get_symtab_upper_bound(in.get())) /
                               sizeof(asymbol *));
  long n = kelv_canonicalize_symtab(in.get(), isyms.data());
  ASSERT_GT(n, 0);
  asymbol *last = nullptr;
  for (long i = 0; i < n; i++)
    if (std::strcmp(isyms[i]->name, "last") == 0) last = isyms[i];
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->section->name, names[count - 1].c_str());
}

// A group is written from its members' new indices, each member followed by
// its relocation section; a group whose caller-supplied contents are too
// small for its members is refused, nothing written below its start.
TEST_F(ElfWriter, GroupContents) {
  for (bool supplied : {false, true}) {
    SCOPED_TRACE(supplied ? "contents supplied" : "contents made");
    kelv *o = create(supplied ? "small.o" : "group.o");
    asection *g = section(o, "sig", KELV_SEC_GROUP | KELV_SEC_LINK_ONCE | KELV_SEC_HAS_CONTENTS, 4);
    asection *m = section(o, ".text.sig", code | KELV_SEC_RELOC, 8);
    elf_section_data(g)->next_in_group = m;
    elf_section_data(m)->next_in_group = m;
    elf_section_data(m)->group.name = "sig";
    std::vector<asymbol *> syms = {symbol(o, "sig", m, 0, KELV_SYM_GLOBAL), nullptr};
    ASSERT_TRUE(kelv_set_symtab(o, syms.data(), 1));
    arelent r = {};
    arelent *rp[2] = {&r, nullptr};
    r.howto = kelv_reloc_type_lookup(o, KELV_RELOC_32);
    r.sym_ptr_ptr = &syms[0];
    kelv_set_reloc(o, m, rp, 1);
    kelv_byte guard[12] = {0xaa, 0xaa, 0xaa, 0xaa, 0, 0, 0, 0, 0xbb, 0xbb, 0xbb, 0xbb};
    if (supplied) g->contents = guard + 4;
    CapturedMessages messages;
    if (supplied) {
      EXPECT_FALSE(kelv_close(o));
      EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
      EXPECT_TRUE(messages.contains("section group `sig' is too small for its 2 members"))
          << messages.text();
      for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(guard[i], i < 4 ? 0xaa : 0xbb);
      discard(o);
      continue;
    }
    ASSERT_TRUE(kelv_close(o));
    ReadelfView v = readelf_view(last_path());
    EXPECT_EQ(v.warnings, "");
    ASSERT_EQ(v.groups.size(), 1u);
    EXPECT_EQ(v.groups[0], "sig: .rel.text.sig .text.sig");
    EXPECT_NE(v.section(".rel.text.sig")->flags.find('G'), std::string::npos);
  }
}

// A 32-bit file cannot hold a size or offset of 4 GB or more: the writer
// refuses it with a message instead of cutting it down.
TEST_F(ElfWriter, ValuesTooBigForA32BitFile) {
  kelv *o = create("big.o");
  section(o, ".bss", KELV_SEC_ALLOC, 0x100000000ull);
  CapturedMessages messages;
  EXPECT_FALSE(kelv_close(o));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_too_big);
  EXPECT_TRUE(messages.contains("size 0x100000000 of `.bss' does not fit")) << messages.text();
  discard(o);

  o = create("far.o");
  section(o, ".big", data, 0x100000000ull);
  section(o, ".after", data, 4);
  messages.clear();
  EXPECT_FALSE(kelv_close(o));
  EXPECT_EQ(kelv_get_error(), kelv_error_file_too_big);
  EXPECT_TRUE(messages.contains("does not fit")) << messages.text();
  discard(o);
}

// An executable laid out by the default segment map: read-only text and
// writable data far above it make two load segments, the first mapping the
// file and program headers; room fixed for fewer headers than needed is
// refused, room for more leaves null headers.
TEST_F(ElfWriter, ExecutableSegments) {
  struct Case {
    kelv_size_type reserved;  // program header bytes fixed beforehand, 0 for none
    bool ok;
  } cases[] = {{0, true}, {3 * 32, true}, {32, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reserved);
    kelv *o = create("exe" + std::to_string(c.reserved));
    ASSERT_TRUE(kelv_set_file_flags(o, KELV_EXEC_P | KELV_D_PAGED));
    asection *text = section(o, ".text", code, 0x40, 4);
    text->vma = text->lma = 0x400100;
    asection *dat = section(o, ".data", data, 0x10, 4);
    dat->vma = dat->lma = 0x410000;
    asection *bss = section(o, ".bss", KELV_SEC_ALLOC, 0x20, 4);
    bss->vma = bss->lma = 0x410010;
    kelv_set_start_address(o, 0x400100);
    elf_tdata(o)->program_header_size = c.reserved;
    CapturedMessages messages;
    if (!c.ok) {
      EXPECT_FALSE(kelv_close(o));
      EXPECT_TRUE(messages.contains(": Not enough room for program headers (allocated 1, need 2)"))
          << messages.text();
      discard(o);
      continue;
    }
    ASSERT_TRUE(kelv_close(o));
    ReadelfView v = readelf_view(last_path());
    EXPECT_EQ(v.warnings, "");
    EXPECT_EQ(v.header["Number of program headers"], "2");
    ASSERT_EQ(v.segments.size(), 2u);
    // The third header of a room for three is a null one.
    if (c.reserved != 0) {
      std::vector<uint8_t> file = read_file(last_path());
      ASSERT_GE(file.size(), 52u + 96u);
      EXPECT_EQ(std::vector<uint8_t>(file.begin() + 52 + 64, file.begin() + 52 + 96),
                std::vector<uint8_t>(32, 0));
    }
    EXPECT_EQ(v.segments[0].type, "LOAD");
    EXPECT_EQ(v.segments[0].offset, "0x000000");
    EXPECT_EQ(v.segments[0].vaddr, "0x00400000");
    EXPECT_EQ(v.segments[0].filesz, "0x00140");
    EXPECT_EQ(v.segments[0].flags, "R E");
    EXPECT_EQ(v.segments[1].vaddr, "0x00410000");
    EXPECT_EQ(v.segments[1].filesz, "0x00010");
    EXPECT_EQ(v.segments[1].memsz, "0x00030");
    EXPECT_EQ(v.segments[1].flags, "RW ");
    EXPECT_EQ(v.section(".text")->offset % 0x1000, 0x100u);
  }
}

// The gp value goes into the register information of ".reginfo" and of the
// options records; an options record of size 0 ends the walk (the records
// after it are left alone and the write ends).
TEST_F(ElfWriter, GpPatchedIntoRegisterInformation) {
  constexpr flagword ro = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS | KELV_SEC_READONLY;
  struct Case {
    const char *target, *section;
    flagword e_flags;
    std::vector<uint8_t> contents;
    std::size_t gp_at;
  } cases[] = {
      {"elf32-tradbigmips", ".reginfo", 0, std::vector<uint8_t>(24, 0), 20},
      {"elf32-ntradbigmips", ".MIPS.options", EF_MIPS_ABI2,
       {1, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 0, 0, 0xcc, 0xcc, 0xcc, 0xcc, 1, 8, 0, 0, 0xdd, 0xdd, 0xdd, 0xdd},
       28},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    kelv *o = create(std::string(c.section) + ".o", c.target);
    elf_elfheader(o)->e_flags = c.e_flags;
    asection *s = section(o, c.section, ro, c.contents.size(), 2);
    _kelv_set_gp_value(o, 0x80007ff0u);
    ASSERT_TRUE(kelv_set_section_contents(o, s, c.contents.data(), 0, c.contents.size()));
    ASSERT_TRUE(kelv_close(o));
    ReadelfView v = readelf_view(last_path());
    EXPECT_EQ(v.warnings, "");
    const ViewSection *h = v.section(c.section);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> file = read_file(last_path());
    ASSERT_GE(file.size(), h->offset + h->size);
    std::vector<uint8_t> want = c.contents;
    const uint8_t gp[4] = {0x80, 0x00, 0x7f, 0xf0};
    std::copy(gp, gp + 4, want.begin() + static_cast<long>(c.gp_at));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<long>(h->offset),
                                   file.begin() + static_cast<long>(h->offset + h->size)),
              want);
  }
}

// Addresses print in the width of the file's class; program headers print
// their flags as letters and any other bits in hexadecimal.
TEST_F(ElfWriter, PrintingAddressesAndProgramHeaders) {
  KelvPtr o32(kelv_openw(path("a").c_str(), "elf32-tradbigmips"));
  KelvPtr o64(kelv_openw(path("b").c_str(), "elf64-tradbigmips"));
  ASSERT_TRUE(kelv_set_format(o32.get(), kelv_object) && kelv_set_format(o64.get(), kelv_object));
  elf_elfheader(o32.get())->e_ident[EI_CLASS] = ELFCLASS32;
  elf_elfheader(o64.get())->e_ident[EI_CLASS] = ELFCLASS64;
  char buf[24];
  kelv_sprintf_vma(o32.get(), buf, 0xffffffff80020000ull);
  EXPECT_STREQ(buf, "80020000");
  kelv_sprintf_vma(o64.get(), buf, 0x80020000u);
  EXPECT_STREQ(buf, "0000000080020000");

  Elf_Internal_Phdr ph = {};
  ph.p_type = PT_LOAD;
  ph.p_flags = PF_R | PF_X | 0x80000000u;
  ph.p_align = 65536;
  elf_tdata(o32.get())->phdr = &ph;
  elf_elfheader(o32.get())->e_phnum = 1;
  char *text = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  ASSERT_TRUE(_kelv_elf_print_private_kelv_data(o32.get(), f));
  std::fclose(f);
  std::string s(text, len);
  std::free(text);
  EXPECT_NE(s.find("    LOAD off    0x00000000 vaddr 0x00000000 paddr 0x00000000 align 2**16\n"),
            std::string::npos) << s;
  EXPECT_NE(s.find(" flags r-x 80000000\n"), std::string::npos) << s;
  elf_tdata(o32.get())->phdr = nullptr;
  elf_elfheader(o32.get())->e_phnum = 0;
  kelv_close_all_done(o32.release());
  kelv_close_all_done(o64.release());
}

}  // namespace
