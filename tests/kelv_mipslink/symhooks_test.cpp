// The MIPS symbol hooks of a link: special section indexes, MIPS16
// addresses, small commons, and the pruning of MIPS16 stubs.
#include "mips/elfxx-mips-link.h"

#include "common/elf_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned char STO_MIPS16 = 0xf0;

// Each test gets a fresh descriptor, opened by SetUp, and a zeroed info with no hash table
// attached. path is declared ahead of abfd, so it is destroyed after it.
struct Hooks : ::testing::Test {
  void SetUp() override {
    bool ok = false;
    abfd = open_and_check(path.c_str(), nullptr, &ok);
    ASSERT_TRUE(ok);
    elf_tdata(abfd.get())->gp_size = 8;
  }
  // The section and value the add hook gives a symbol.
  std::pair<asection *, kelv_vma> add(uint32_t shndx, kelv_vma value, kelv_vma size,
                                      unsigned char other = 0) {
    // The hook may rewrite sec and value through their pointers. sec starts null, so a null
    // section in the result means that the hook chose none; value goes in equal to st_value and
    // comes back as the hook left it.
    Elf_Internal_Sym sym{};
    sym.st_shndx = shndx;
    sym.st_value = value;
    sym.st_size = size;
    sym.st_other = other;
    const char *name = "sym";
    flagword flags = 0;
    asection *sec = nullptr;
    EXPECT_TRUE(_kelv_mips_elf_add_symbol_hook(abfd.get(), &info, &sym, &name, &flags, &sec, &value));
    return {sec, value};
  }
  std::string path = program_path("fixture_el_o.o");
  KelvPtr abfd;
  kelv_link_info info{};
};

TEST_F(Hooks, SpecialSectionIndexesOnAdding) {
  // For a common symbol st_value is the alignment, 4 here, and the hook replaces it with the size,
  // so 8 comes back.
  auto [small, small_value] = add(SHN_COMMON, 4, 8);
  ASSERT_NE(small, nullptr);
  EXPECT_STREQ(small->name, ".scommon");
  EXPECT_TRUE(kelv_is_com_section(small));
  EXPECT_EQ(small_value, 8u);
  EXPECT_EQ(add(SHN_COMMON, 4, 9).first, nullptr);  // larger than the gp size: left alone
  // An explicit small-common index wins whatever the size: 16 is above the limit of 8 and still
  // lands in the same section.
  EXPECT_EQ(add(SHN_MIPS_SCOMMON, 4, 16).first, small);
  auto [text, text_value] = add(0xff01, 0x20, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->name, ".text");
  EXPECT_EQ(text->symbol->flags, KELV_SYM_SECTION_SYM | KELV_SYM_DYNAMIC);
  EXPECT_EQ(add(0xff01, 0, 0).first, text);  // made once
  EXPECT_EQ(add(SHN_MIPS_ACOMMON, 0, 0).first, add(0xff02, 0, 0).first);
  EXPECT_EQ(add(SHN_MIPS_SUNDEFINED, 0, 0).first, &kelv_und_section);
  EXPECT_EQ(text_value, 0x20u);
}

TEST_F(Hooks, Mips16AddressesAreOddInsideTheLinkOnly) {
  // STO_MIPS16 in st_other makes the add hook set the low bit, 0x100 to 0x101. The output hook
  // gets that odd value and must clear the bit again, or the written symbol would hold 0x101.
  kelv_vma value = add(1, 0x100, 0, STO_MIPS16).second;
  EXPECT_EQ(value, 0x101u);
  Elf_Internal_Sym out{};
  out.st_value = value;
  out.st_other = STO_MIPS16;
  ASSERT_TRUE(_kelv_mips_elf_link_output_symbol_hook(abfd.get(), &info, "f", &out, nullptr));
  EXPECT_EQ(out.st_value, 0x100u);
  asection scommon{};
  scommon.name = ".scommon";
  Elf_Internal_Sym common{};
  common.st_shndx = SHN_COMMON;
  ASSERT_TRUE(_kelv_mips_elf_link_output_symbol_hook(abfd.get(), &info, "c", &common, &scommon));
  EXPECT_EQ(common.st_shndx, SHN_MIPS_SCOMMON);
}

TEST(StubPruning, UnneededStubsDropOut) {
  asection fn{}, call{}, kept{};
  fn._raw_size = call._raw_size = kept._raw_size = 16;
  fn.reloc_count = 2;
  fn.flags = call.flags = kept.flags = KELV_SEC_RELOC;
  // Zeroed entries have need_fn_stub false, so only_jal loses its fn_stub, while needed sets the
  // flag and keeps its own. mips16 loses its call_stub because its st_other bits mark the function
  // itself as MIPS16.
  mips_elf_link_hash_entry only_jal{}, mips16{}, needed{};
  only_jal.fn_stub = &fn;                // reached by R_MIPS16_26 only
  mips16.call_stub = &call;              // a call stub for MIPS16 code
  mips16.root.other = STO_MIPS16;
  needed.fn_stub = &kept;
  needed.need_fn_stub = true;
  for (auto *h : {&only_jal, &mips16, &needed}) mips_elf_check_mips16_stubs(h, nullptr);
  for (asection *s : {&fn, &call}) {
    EXPECT_EQ(s->_raw_size, 0u);
    EXPECT_EQ(s->reloc_count, 0u);
    // Equality, not a bit test: the exclude flag replaces KELV_SEC_RELOC instead of joining it.
    EXPECT_EQ(s->flags, KELV_SEC_EXCLUDE);
  }
  EXPECT_EQ(kept._raw_size, 16u);
  EXPECT_EQ(kept.flags, KELV_SEC_RELOC);
  asection pdr{}, text{};
  pdr.name = ".pdr";
  text.name = ".text";
  EXPECT_TRUE(_kelv_mips_elf_ignore_discarded_relocs(&pdr));
  EXPECT_FALSE(_kelv_mips_elf_ignore_discarded_relocs(&text));
}

}  // namespace

namespace {

// "__rld_obj_head" of an IRIX input in a non-shared link is defined at once
// and made dynamic; a traditional input's is an ordinary symbol.
TEST(RldObjHead, DefinedAndDynamicForIrixInputsOnly) {
  const std::string path = program_path("fixture_el_o.o");
  for (const kelv_target *target : {&kelv_elf32_littlemips_vec, &kelv_elf32_tradlittlemips_vec}) {
    bool ok = false;
    KelvPtr abfd = open_and_check(path.c_str(), nullptr, &ok);
    ASSERT_TRUE(ok);
    // The IRIX vector is not among the recognised ones: the input takes it.
    abfd->xvec = target;
    kelv_link_info info{};
    // The hook enters the symbol in this table, so it has to exist before the call. Each pass
    // makes its own, so the entry made for the first target cannot show up in the second's lookup.
    info.hash = _kelv_mips_elf_link_hash_table_create(abfd.get());
    ASSERT_NE(info.hash, nullptr);
    Elf_Internal_Sym sym{};
    sym.st_shndx = 1;
    sym.st_value = 0x10;
    const char *name = "__rld_obj_head";
    flagword flags = KELV_SYM_GLOBAL;
    asection *sec = abfd->sections;
    kelv_vma value = 0x10;
    EXPECT_TRUE(_kelv_mips_elf_add_symbol_hook(abfd.get(), &info, &sym, &name, &flags, &sec, &value));
    const bool irix = target == &kelv_elf32_littlemips_vec;
    EXPECT_EQ(mips_elf_hash_table(&info)->use_rld_obj_head, irix) << target->name;
    elf_link_hash_entry *h =
        elf_link_hash_lookup(elf_hash_table(&info), "__rld_obj_head", false, false, false);
    if (irix) {
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(h->root.type, kelv_link_hash_defined);
      EXPECT_EQ(h->root.u.def.value, 0x10u);
      EXPECT_NE(h->dynindx, -1);
      // 1 is STT_OBJECT. sym leaves its type zero, so the hook supplies it.
      EXPECT_EQ(h->type, 1);
    } else {
      EXPECT_EQ(h, nullptr);
    }
    _kelv_mips_elf_link_hash_table_free(info.hash);
  }
}

}  // namespace
