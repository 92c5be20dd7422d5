// The ELF record swaps of both classes: round trips in both byte orders,
// sign extension of addresses, addends, the escapes of the extended
// numbering on output, and the ELF hash.
#include <gtest/gtest.h>

#include <random>

#include "common/elf_test_util.h"
#include "mips/elfxx-mips.h"

namespace {

kelv descriptor_for(const kelv_target *vec) {
  kelv abfd{};
  abfd.xvec = vec;
  return abfd;
}

std::vector<uint8_t> random_bytes(std::mt19937 &rng, std::size_t n) {
  std::vector<uint8_t> v(n);
  for (uint8_t &b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Reading a record and writing it back gives the same bytes, in both
// classes and byte orders; a misplaced field offset breaks this.
TEST(Swap, RecordsRoundTrip) {
  std::mt19937 rng(7);
  const kelv_target *vecs[] = {&kelv_elf32_little_generic_vec, &kelv_elf32_big_generic_vec,
                               &kelv_elf64_little_generic_vec, &kelv_elf64_big_generic_vec};
  for (const kelv_target *vec : vecs) {
    SCOPED_TRACE(vec->name);
    kelv abfd = descriptor_for(vec);
    bool is64 = vec == &kelv_elf64_little_generic_vec || vec == &kelv_elf64_big_generic_vec;
    for (int round = 0; round < 20; round++) {
      std::vector<uint8_t> in, out;

      in = random_bytes(rng, is64 ? 56 : 32);
      out.assign(in.size(), 0);
      Elf_Internal_Phdr ph;
      (is64 ? kelv_elf64_swap_phdr_in : kelv_elf32_swap_phdr_in)(&abfd, in.data(), &ph);
      (is64 ? kelv_elf64_swap_phdr_out : kelv_elf32_swap_phdr_out)(&abfd, &ph, out.data());
      EXPECT_EQ(in, out) << "program header";

      in = random_bytes(rng, is64 ? 24 : 12);
      out.assign(in.size(), 0);
      Elf_Internal_Rela rela;
      (is64 ? kelv_elf64_swap_reloca_in : kelv_elf32_swap_reloca_in)(&abfd, in.data(), &rela);
      (is64 ? kelv_elf64_swap_reloca_out : kelv_elf32_swap_reloca_out)(&abfd, &rela, out.data());
      EXPECT_EQ(in, out) << "RELA";

      in = random_bytes(rng, is64 ? 16 : 8);
      out.assign(in.size(), 0);
      Elf_Internal_Dyn dyn;
      (is64 ? kelv_elf64_swap_dyn_in : kelv_elf32_swap_dyn_in)(&abfd, in.data(), &dyn);
      (is64 ? kelv_elf64_swap_dyn_out : kelv_elf32_swap_dyn_out)(&abfd, &dyn, out.data());
      EXPECT_EQ(in, out) << "dynamic entry";

      in = random_bytes(rng, is64 ? 24 : 16);
      std::size_t shndx_at = is64 ? 6 : 14;
      in[shndx_at] = 0x12;  // an ordinary index: no extension word
      out.assign(in.size(), 0);
      Elf_Internal_Sym sym;
      (is64 ? kelv_elf64_swap_symbol_in : kelv_elf32_swap_symbol_in)(&abfd, in.data(), nullptr, &sym);
      (is64 ? kelv_elf64_swap_symbol_out : kelv_elf32_swap_symbol_out)(&abfd, &sym, out.data(), nullptr);
      EXPECT_EQ(in, out) << "symbol";

      in = random_bytes(rng, is64 ? 64 : 40);
      if (is64) {  // sh_addralign is kept as 32 bits: clear its upper half
        std::size_t upper = vec->header_byteorder == KELV_ENDIAN_BIG ? 48 : 52;
        std::fill(in.begin() + upper, in.begin() + upper + 4, 0);
      }
      out.assign(in.size(), 0);
      Elf_Internal_Shdr sh;
      (is64 ? _kelv_elf64_swap_shdr_in : _kelv_elf32_swap_shdr_in)(&abfd, in.data(), &sh);
      (is64 ? _kelv_elf64_swap_shdr_out : _kelv_elf32_swap_shdr_out)(&abfd, &sh, out.data());
      EXPECT_EQ(in, out) << "section header";

      in = random_bytes(rng, is64 ? 64 : 52);
      std::size_t shnum_at = is64 ? 60 : 48;
      in[shnum_at] = in[shnum_at + 1] = in[shnum_at + 2] = in[shnum_at + 3] = 1;  // below 0xff00
      out.assign(in.size(), 0);
      Elf_Internal_Ehdr eh;
      (is64 ? _kelv_elf64_swap_ehdr_in : _kelv_elf32_swap_ehdr_in)(&abfd, in.data(), &eh);
      (is64 ? _kelv_elf64_swap_ehdr_out : _kelv_elf32_swap_ehdr_out)(&abfd, &eh, out.data());
      EXPECT_EQ(in, out) << "file header";
    }
  }
}

TEST(Swap, AddressesSignExtendOnlyForMips32) {
  uint8_t ext[16] = {};
  kelv_putl32(0x80000000u, ext + 4);  // st_value
  kelv_putl16(1, ext + 14);
  struct Row {
    const kelv_target *vec;
    kelv_vma value;
  } rows[] = {
      {&kelv_elf32_tradlittlemips_vec, 0xffffffff80000000ull},
      {&kelv_elf32_ntradlittlemips_vec, 0xffffffff80000000ull},
      {&kelv_elf32_little_generic_vec, 0x80000000ull},
  };
  for (const Row &r : rows) {
    kelv abfd = descriptor_for(r.vec);
    Elf_Internal_Sym sym;
    kelv_elf32_swap_symbol_in(&abfd, ext, nullptr, &sym);
    EXPECT_EQ(sym.st_value, r.value) << r.vec->name;
    Elf_Internal_Phdr ph;
    uint8_t ph_ext[32] = {};
    kelv_putl32(0x80000000u, ph_ext + 8);
    kelv_elf32_swap_phdr_in(&abfd, ph_ext, &ph);
    EXPECT_EQ(ph.p_vaddr, r.value) << r.vec->name;
    EXPECT_EQ(ph.p_memsz, 0u);

    // An addend is signed on every vector; a REL record has none.
    uint8_t rela[12] = {};
    kelv_putl32(0xfffffffcu, rela + 8);
    Elf_Internal_Rela rel;
    kelv_elf32_swap_reloca_in(&abfd, rela, &rel);
    EXPECT_EQ(rel.r_addend, static_cast<kelv_vma>(-4));
    rel.r_addend = 99;
    kelv_elf32_swap_reloc_in(&abfd, rela, &rel);
    EXPECT_EQ(rel.r_addend, 0u);
  }
  // The 64-bit back end does not sign-extend, and the field is 64 bits.
  kelv abfd = descriptor_for(&kelv_elf64_tradlittlemips_vec);
  uint8_t ext64[24] = {};
  kelv_putl64(0x80000000u, ext64 + 8);
  Elf_Internal_Sym sym;
  kelv_elf64_swap_symbol_in(&abfd, ext64, nullptr, &sym);
  EXPECT_EQ(sym.st_value, 0x80000000u);
}

TEST(Swap, ExtendedNumberingEscapesOnOutput) {
  kelv abfd = descriptor_for(&kelv_elf32_big_generic_vec);
  Elf_Internal_Ehdr eh{};
  eh.e_shnum = 70000;
  eh.e_shstrndx = 65300;
  uint8_t out[52] = {};
  _kelv_elf32_swap_ehdr_out(&abfd, &eh, out);
  EXPECT_EQ(kelv_getb16(out + 48), 0u);
  EXPECT_EQ(kelv_getb16(out + 50), 0xffffu);

  // An internal index above the reserved range goes to the extension word
  // as the file's header number; the reserved values stay in the record.
  Elf_Internal_Sym sym{};
  sym.st_shndx = 0x10005;
  uint8_t ext[16] = {}, word[4] = {};
  kelv_elf32_swap_symbol_out(&abfd, &sym, ext, word);
  EXPECT_EQ(kelv_getb16(ext + 14), 0xffffu);
  EXPECT_EQ(kelv_getb32(word), 0xff05u);

  sym.st_shndx = SHN_ABS;
  uint8_t untouched[4] = {9, 9, 9, 9};
  kelv_elf32_swap_symbol_out(&abfd, &sym, ext, untouched);
  EXPECT_EQ(kelv_getb16(ext + 14), SHN_ABS);
  EXPECT_EQ(kelv_getb32(untouched), 0x09090909u);
  Elf_Internal_Sym back;
  kelv_elf32_swap_symbol_in(&abfd, ext, untouched, &back);
  EXPECT_EQ(back.st_shndx, SHN_ABS);
}

TEST(Swap, ElfHash) {
  EXPECT_EQ(kelv_elf_hash(""), 0u);
  EXPECT_EQ(kelv_elf_hash("printf"), 0x077905a6u);
  EXPECT_EQ(kelv_elf_hash("abc"), 0x6783u);
  EXPECT_LT(kelv_elf_hash("a_rather_long_symbol_name_that_wraps"), 1u << 28);
}

}  // namespace
