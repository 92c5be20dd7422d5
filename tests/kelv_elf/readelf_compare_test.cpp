// Every MIPS fixture read by the library against llvm-readelf's view of the
// same file: which headers become sections, and each section's name, type,
// flags, addresses, size, offset, alignment, relocation count, load address
// and contents.
#include <gtest/gtest.h>

#include <cstring>

#include "common/elf_builder.h"
#include "common/elf_test_util.h"

namespace {

struct FixtureCase {
  const char *file;
  const char *vector;
  unsigned long mach;
};

// Which ELF headers the reader turns into library sections: the oracle is
// written from the ELF rules, not from the reader's code.
bool makes_section(const ReadelfFile &f, const ReadelfSection &s, unsigned symtab) {
  bool new_abi = f.is64 || (f.e_flags & 0x20) != 0;
  switch (s.type) {
    case 1: case 5: case 6: case 7: case 8: case 11: case 14: case 15: case 16:
      return true;
    case 3:  // string tables of the section names and of the symbol table are kept apart
      return s.index != f.shstrndx && !(symtab != 0 && f.sections[symtab].link == s.index);
    case 4: case 9:  // relocations attach to their section
      return !(s.link == symtab && s.info != 0);
    case 0x70000006: return s.name == ".reginfo" && s.size == 24;
    case 0x7000000d: return s.name == (new_abi ? ".MIPS.options" : ".options");
    case 0x70000005: return s.name == ".mdebug";
    default: return false;
  }
}

uint64_t expected_vma(const ReadelfFile &f, uint64_t addr) {
  // 32-bit MIPS files carry sign-extended addresses.
  if (!f.is64 && (addr & 0x80000000u) != 0) return addr | 0xffffffff00000000ull;
  return addr;
}

// The load address of an allocated section from the program headers.
uint64_t expected_lma(const ReadelfFile &f, const ReadelfSection &s) {
  bool any_paddr = false;
  for (const ReadelfSegment &p : f.segments) any_paddr |= p.paddr != 0;
  uint64_t lma = s.addr;
  if (!any_paddr) return expected_vma(f, lma);
  bool loaded = s.type != 8;
  for (const ReadelfSegment &p : f.segments) {
    if (p.type != 1 || s.offset < p.offset) continue;
    uint64_t limit = p.offset + (loaded ? p.filesz : p.memsz);
    if (s.offset + s.size > limit || s.offset + s.size > p.offset + p.memsz) continue;
    lma = loaded ? p.paddr + s.offset - p.offset : p.paddr + s.addr - p.vaddr;
    if (s.addr >= p.vaddr && s.addr + s.size <= p.vaddr + p.memsz) break;
  }
  return expected_vma(f, lma);
}

flagword expected_flags(const ReadelfSection &s) {
  flagword f = 0;
  bool nobits = s.type == 8;
  if (!nobits) f |= KELV_SEC_HAS_CONTENTS;
  if (s.flags & 0x2) f |= nobits ? KELV_SEC_ALLOC : KELV_SEC_ALLOC | KELV_SEC_LOAD;
  if (!(s.flags & 0x1)) f |= KELV_SEC_READONLY;
  if (s.flags & 0x4)
    f |= KELV_SEC_CODE;
  else if ((s.flags & 0x2) && !nobits)
    f |= KELV_SEC_DATA;
  if (s.flags & 0x10) f |= KELV_SEC_MERGE;
  if ((s.flags & 0x10) && (s.flags & 0x20)) f |= KELV_SEC_STRINGS;
  if (s.name.rfind(".debug", 0) == 0 || s.name.rfind(".stab", 0) == 0 || s.name == ".mdebug")
    f |= KELV_SEC_DEBUGGING;
  if (s.type == 0x70000006) f |= KELV_SEC_LINK_ONCE | KELV_SEC_LINK_DUPLICATES_SAME_SIZE;
  return f;
}

unsigned log2_of(uint64_t v) {
  unsigned r = 0;
  while (v > 1) {
    v >>= 1;
    r++;
  }
  return r;
}

class ReadelfCompare : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ReadelfCompare, SectionsMatchReadelf) {
  const FixtureCase &c = GetParam();
  std::string path = program_path(c.file);
  ReadelfFile ref = run_readelf(path);
  std::vector<uint8_t> bytes = read_file(path);

  bool ok = false;
  KelvPtr abfd = open_and_check(path.c_str(), nullptr, &ok);
  ASSERT_TRUE(ok) << kelv_errmsg(kelv_get_error());
  EXPECT_STREQ(abfd->xvec->name, c.vector);
  EXPECT_EQ(kelv_get_arch(abfd.get()), kelv_arch_mips);
  EXPECT_EQ(kelv_get_mach(abfd.get()), c.mach);
  EXPECT_EQ(std::string(kelv_printable_name(abfd.get())), "mips:" + std::to_string(c.mach));
  EXPECT_EQ(abfd->start_address, expected_vma(ref, ref.entry));
  EXPECT_EQ((abfd->flags & KELV_EXEC_P) != 0, ref.e_type == 2);
  EXPECT_EQ((abfd->flags & KELV_D_PAGED) != 0, !ref.segments.empty());

  unsigned symtab = 0;
  for (const ReadelfSection &s : ref.sections)
    if (s.type == 2) symtab = s.index;
  EXPECT_EQ(elf_tdata(abfd.get())->symtab_section, symtab);
  EXPECT_EQ((abfd->flags & KELV_HAS_SYMS) != 0, symtab != 0);

  std::map<std::string, uint64_t> relocs;  // expected relocation count per section
  unsigned expected_count = 0;
  for (const ReadelfSection &s : ref.sections) {
    if (s.index == 0) continue;
    if ((s.type == 4 || s.type == 9) && s.link == symtab && s.info != 0)
      relocs[ref.sections[s.info].name] += s.size / s.entsize;
    SCOPED_TRACE(s.name);
    asection *sec = kelv_get_section_by_name(abfd.get(), s.name.c_str());
    if (!makes_section(ref, s, symtab)) {
      EXPECT_EQ(sec, nullptr);
      continue;
    }
    expected_count++;
    ASSERT_NE(sec, nullptr);
    const Elf_Internal_Shdr &h = elf_section_data(sec)->this_hdr;
    EXPECT_EQ(h.sh_type, s.type);
    EXPECT_EQ(h.sh_flags, s.flags);
    EXPECT_EQ(h.sh_link, s.link);
    EXPECT_EQ(sec->vma, expected_vma(ref, s.addr));
    EXPECT_EQ(sec->_raw_size, s.size);
    EXPECT_EQ(static_cast<uint64_t>(sec->filepos), s.offset);
    EXPECT_EQ(sec->alignment_power, log2_of(s.align));
    EXPECT_EQ(sec->flags & ~KELV_SEC_RELOC, expected_flags(s));
    if (s.flags & 0x10) { EXPECT_EQ(sec->entsize, s.entsize); }
    if (s.flags & 0x2)
      EXPECT_EQ(sec->lma, expected_lma(ref, s));
    else
      EXPECT_EQ(sec->lma, sec->vma);

    if (s.type != 8 && s.size != 0) {
      std::vector<uint8_t> got(s.size);
      ASSERT_TRUE(kelv_get_section_contents(abfd.get(), sec, got.data(), 0, s.size));
      EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + s.offset));
    }
  }
  EXPECT_EQ(abfd->section_count, expected_count);

  for (asection *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    SCOPED_TRACE(sec->name);
    auto it = relocs.find(sec->name);
    uint64_t want = it == relocs.end() ? 0 : it->second;
    EXPECT_EQ(sec->reloc_count, want);
    EXPECT_EQ((sec->flags & KELV_SEC_RELOC) != 0, want != 0);
  }
  EXPECT_EQ((abfd->flags & KELV_HAS_RELOC) != 0, !relocs.empty());
}

// Machines from the header flags: -march=mips2 (6000) for o32; the n32 and
// 64-bit fixtures carry clang's default mips64r2, an ISA value without a row
// of its own (3000).
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadelfCompare,
    ::testing::Values(FixtureCase{"fixture_el", "elf32-tradlittlemips", 6000},
                      FixtureCase{"fixture_eb", "elf32-tradbigmips", 6000},
                      FixtureCase{"fixture_el_o.o", "elf32-tradlittlemips", 6000},
                      FixtureCase{"fixture_eb_o.o", "elf32-tradbigmips", 6000},
                      FixtureCase{"fixture_n32", "elf32-ntradlittlemips", 3000},
                      FixtureCase{"fixture_n32_o.o", "elf32-ntradlittlemips", 3000},
                      FixtureCase{"fixture_n32eb_o.o", "elf32-ntradbigmips", 3000},
                      FixtureCase{"fixture_64", "elf64-tradlittlemips", 3000},
                      FixtureCase{"fixture_64_o.o", "elf64-tradlittlemips", 3000},
                      FixtureCase{"fixture_64eb_o.o", "elf64-tradbigmips", 3000},
                      FixtureCase{"kelv_elf_lma", "elf32-tradlittlemips", 6000},
                      FixtureCase{"kelv_elf_n32eb", "elf32-ntradbigmips", 3000},
                      FixtureCase{"kelv_elf_64eb", "elf64-tradbigmips", 3000}),
    [](const ::testing::TestParamInfo<FixtureCase> &i) {
      std::string n = i.param.file;
      for (char &ch : n)
        if (ch == '.') ch = '_';
      return n;
    });

// The fixture with a separate load address really has one, so the check
// above is not a comparison of equal numbers.
TEST(ReadelfCompare, LmaFixtureLoadsDataElsewhere) {
  bool ok = false;
  KelvPtr abfd = open_and_check(program_path("kelv_elf_lma").c_str(), nullptr, &ok);
  ASSERT_TRUE(ok);
  asection *data = kelv_get_section_by_name(abfd.get(), ".data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->lma, 0xffffffff80040000ull);
  EXPECT_NE(data->vma, data->lma);
}

}  // namespace
