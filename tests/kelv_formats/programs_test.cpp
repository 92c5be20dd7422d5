// A linked MIPS program converted to Intel hex (llvm-objcopy) and to ECOFF
// (elf2ecoff) reads back with the ELF program's bytes at its addresses,
// its start address and, for ECOFF, its symbols.
#include "formats_test_util.h"

#include <map>

namespace {

class ProgramsTest : public FormatsTest {
 protected:
  // Every loadable byte of a file by address.
  static std::map<kelv_vma, uint8_t> image(kelv *abfd) {
    std::map<kelv_vma, uint8_t> m;
    for (asection *s = abfd->sections; s != nullptr; s = s->next) {
      if ((s->flags & (KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS)) !=
          (KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS))
        continue;
      std::vector<uint8_t> v = contents(abfd, s);
      // 32-bit MIPS ELF addresses are sign-extended.
      for (size_t i = 0; i < v.size(); ++i) m[(s->vma + i) & 0xffffffff] = v[i];
    }
    return m;
  }
};

TEST_F(ProgramsTest, ConvertedProgramsHoldTheElfImage) {
  kelv *elf = open(MIPS_PROGRAM_DIR "/e2e_print", nullptr);
  ASSERT_NE(elf, nullptr);
  std::map<kelv_vma, uint8_t> want = image(elf);
  ASSERT_GT(want.size(), 1000u);
  for (const char *name : {"print.hex", "print.ecoff"}) {
    SCOPED_TRACE(name);
    kelv *abfd = open(std::string(FORMATS_FIXTURE_DIR "/") + name, nullptr);
    ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
    std::map<kelv_vma, uint8_t> got = image(abfd);
    // Intel hex also holds the ABI flags, which the ELF reader does not
    // load; ECOFF holds the sections of code and data only (not .reginfo).
    size_t common = 0;
    for (auto &[addr, byte] : want) {
      auto g = got.find(addr);
      if (g == got.end()) continue;
      ++common;
      EXPECT_EQ(g->second, byte) << std::hex << addr;
    }
    EXPECT_GE(common, want.size() - 0x18);
    EXPECT_EQ(abfd->start_address, elf->start_address & 0xffffffff);
  }
}

TEST_F(ProgramsTest, EcoffProgramKeepsTheElfSymbols) {
  kelv *abfd = open(FORMATS_FIXTURE_DIR "/print.ecoff", nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_STREQ(abfd->xvec->name, "ecoff-littlemips");
  asection *text = kelv_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  bool found_main = false;
  for (asymbol *s : symbols(abfd)) {
    if (std::string(s->name) != "main") continue;
    found_main = true;
    EXPECT_EQ(s->section, text);
    EXPECT_EQ(s->flags, KELV_SYM_GLOBAL | KELV_SYM_FUNCTION);
    EXPECT_LT(s->value, text->_raw_size);
  }
  EXPECT_TRUE(found_main);
}

}  // namespace
