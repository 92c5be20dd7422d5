// Canonical relocations of clang-made objects against llvm-readelf -r:
// place, type, symbol and (RELA) addend; three canonical relocations per
// 64-bit record.
#include <gtest/gtest.h>

#include <map>

#include "common/reloc_view.h"
#include "syms_util.h"

namespace {

// Relocations by target section name.
std::map<std::string, std::vector<Rel>> relocs_by_target(const std::string &path) {
  std::map<std::string, std::vector<Rel>> out;
  for (const auto &[name, rels] : readelf_relocs(path)) {
    // The prefix test looks for the longer ".rela" first, since ".rel" begins both forms:
    // ".rela.text" loses 5 characters and ".rel.text" loses 4, and both give ".text". Records are
    // appended, so two relocation sections for one target share an entry.
    std::vector<Rel> &v = out[name.substr(name.rfind(".rela", 0) == 0 ? 5 : 4)];
    v.insert(v.end(), rels.begin(), rels.end());
  }
  return out;
}

class RelocCompare : public ::testing::TestWithParam<const char *> {};

// Rebuilds, from the library's canonical relocations, the same Rel records that relocs_by_target
// takes from llvm-readelf, then compares the two lists in order for each target section.
TEST_P(RelocCompare, RelocationsMatchReadelf) {
  std::string path = program_path(GetParam());
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr);
  Symtab t = read_symtab(abfd.get());
  ASSERT_GE(t.count, 0);
  bool elf64 = kelv_get_arch_size(abfd.get()) == 64;
  auto expect = relocs_by_target(path);
  // An empty map would skip the loop below and let the test pass with nothing compared.
  ASSERT_FALSE(expect.empty());
  for (const auto &[secname, rels] : expect) {
    SCOPED_TRACE(secname);
    asection *sec = kelv_get_section_by_name(abfd.get(), secname.c_str());
    ASSERT_NE(sec, nullptr);
    long bound = kelv_get_reloc_upper_bound(abfd.get(), sec);
    unsigned per = elf64 ? 3 : 1;
    // The bound is in bytes and has room for a closing null pointer. Here reloc_count counts file
    // records, so a 64-bit section with 2 records needs 3 * 2 + 1 = 7 pointers.
    ASSERT_EQ(bound, static_cast<long>((per * sec->reloc_count + 1) * sizeof(arelent *)));
    std::vector<arelent *> v(static_cast<size_t>(bound) / sizeof(arelent *));
    long n = kelv_canonicalize_reloc(abfd.get(), sec, v.data(), t.syms.data());
    ASSERT_EQ(n, static_cast<long>(rels.size() * per));
    // With n canonical relocations the vector has n + 1 slots, so this index is valid and holds
    // the terminator.
    EXPECT_EQ(v[n], nullptr);
    bool rela = sec->use_rela_p;
    std::vector<Rel> got;
    // One step covers one file record. Place, symbol and addend come from its first canonical
    // relocation, while the type names of all its parts are joined with "/".
    for (long i = 0; i < n; i += per) {
      Rel r{v[i]->address, "", "", ""};
      for (unsigned k = 0; k < per; k++) {
        if (k != 0) r.types += "/";
        r.types += v[i + k]->howto->name;
        // The second and third relocation of a record have no symbol.
        if (k != 0) {
          EXPECT_EQ(*v[i + k]->sym_ptr_ptr, kelv_abs_symbol);
        }
      }
      asymbol *s = *v[i]->sym_ptr_ptr;
      // A record without a symbol points at the absolute symbol, which is compared as an empty
      // name.
      r.symbol = s == kelv_abs_symbol ? "" : s->name;
      // REL records have no addend field, so the addend text stays empty for them.
      if (rela) r.addend = addend_text(v[i]->addend, elf64);
      got.push_back(r);
    }
    EXPECT_EQ(got, rels);
    // A second read hands out the same cached records.
    std::vector<arelent *> again(v.size());
    ASSERT_EQ(kelv_canonicalize_reloc(abfd.get(), sec, again.data(), t.syms.data()), n);
    // The vectors hold pointers, so equality means the same arelent objects, not just equal
    // contents.
    EXPECT_EQ(again, v);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RelocCompare,
                         ::testing::Values("fixture_el_o.o", "fixture_eb_o.o", "fixture_n32_o.o",
                                           "fixture_n32eb_o.o", "fixture_64_o.o",
                                           "fixture_64eb_o.o", "kelv_syms_dbg_el.o",
                                           "kelv_syms_dbg_eb.o", "kelv_syms_dbg_n32.o",
                                           "kelv_syms_dbg_64.o"));

// The generic code lookups of the three back ends.
TEST(RelocLookup, GenericCodes) {
  KelvPtr o32 = open_object(program_path("fixture_el_o.o"));
  KelvPtr n32 = open_object(program_path("fixture_n32_o.o"));
  KelvPtr e64 = open_object(program_path("fixture_64_o.o"));
  ASSERT_TRUE(o32 && n32 && e64);
  reloc_howto_type *h = kelv_reloc_type_lookup(o32.get(), KELV_RELOC_HI16_S);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->name, "R_MIPS_HI16");
  // The o32 row keeps its addend in the relocated field itself, as REL needs.
  EXPECT_TRUE(h->partial_inplace);
  for (kelv *abfd : {n32.get(), e64.get()}) {
    h = kelv_reloc_type_lookup(abfd, KELV_RELOC_HI16_S);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->name, "R_MIPS_HI16");
    EXPECT_FALSE(h->partial_inplace);  // always the RELA row
  }
  // o32 constructors are 32-bit unless the ABI field names a 64-bit ABI.
  h = kelv_reloc_type_lookup(o32.get(), KELV_RELOC_CTOR);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kelv_get_reloc_size(h), 4u);
  EXPECT_EQ(kelv_reloc_type_lookup(o32.get(), KELV_RELOC_MIPS_SHIFT5), nullptr);
  // The error is read straight after the failed lookup, before another library call can replace
  // it.
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_STREQ(kelv_reloc_type_lookup(n32.get(), KELV_RELOC_MIPS_SHIFT5)->name, "R_MIPS_SHIFT5");
  EXPECT_STREQ(kelv_get_reloc_code_name(KELV_RELOC_CTOR), "KELV_RELOC_CTOR");
  // A number outside the known codes gives null, whereas the end marker checked next has a text of
  // its own.
  EXPECT_EQ(kelv_get_reloc_code_name(static_cast<kelv_reloc_code_real_type>(800)), nullptr);
  EXPECT_STREQ(kelv_get_reloc_code_name(KELV_RELOC_UNUSED), "@@overflow: KELV_RELOC_UNUSED@@");
}

}  // namespace
