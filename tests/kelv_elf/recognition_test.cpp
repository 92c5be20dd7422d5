// Which vector takes which file: the MIPS division by class, byte order and
// ABI2 flag, the generic vectors for unclaimed machines, target names and
// ORVATARGET, and files that are no object at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/elf_builder.h"
#include "common/elf_test_util.h"
#include "mips/elfxx-mips.h"

namespace {

// Every ELF vector of the recognition list, tried one by one on the file:
// exactly the expected one accepts, and a refusal leaves no architecture.
TEST(Recognition, EachMipsFileHasExactlyOneListedVector) {
  struct Row {
    const char *file, *vector;
  } rows[] = {
      {"fixture_el", "elf32-tradlittlemips"},   {"fixture_eb", "elf32-tradbigmips"},
      {"fixture_n32", "elf32-ntradlittlemips"}, {"fixture_n32eb_o.o", "elf32-ntradbigmips"},
      {"fixture_64", "elf64-tradlittlemips"},   {"fixture_64eb_o.o", "elf64-tradbigmips"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.file);
    std::vector<std::string> accepted;
    for (const kelv_target *const *t = kelv_target_vector; *t != nullptr; t++) {
      if ((*t)->flavour != kelv_target_elf_flavour) continue;
      KelvPtr abfd(kelv_openr(program_path(r.file).c_str(), (*t)->name));
      ASSERT_NE(abfd, nullptr);
      ASSERT_EQ(kelv_seek(abfd.get(), 0, SEEK_SET), 0);
      kelv_set_error(kelv_error_no_error);
      if ((*t)->_kelv_check_format[kelv_object](abfd.get()) != nullptr) {
        accepted.push_back((*t)->name);
      } else {
        EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format) << (*t)->name;
        EXPECT_EQ(kelv_get_arch(abfd.get()), kelv_arch_unknown) << (*t)->name;
        EXPECT_EQ(abfd->section_count, 0u) << (*t)->name;
      }
    }
    EXPECT_EQ(accepted, std::vector<std::string>{r.vector});

    // The search finds the same single vector, with no ambiguity.
    KelvPtr abfd(kelv_openr(program_path(r.file).c_str(), nullptr));
    char **matching = nullptr;
    EXPECT_TRUE(kelv_check_format_matches(abfd.get(), kelv_object, &matching));
    EXPECT_STREQ(abfd->xvec->name, r.vector);
    free(matching);
  }
}

// A machine no listed back end claims goes to the generic vector of the
// file's class and byte order, with unsigned addresses and no architecture.
TEST(Recognition, UnclaimedMachineGoesToGenericVector) {
  struct Row {
    const char *file;
    uint16_t machine;
    const char *vector;
  } rows[] = {
      {"fixture_el", 0x1234, "elf32-little"},
      {"fixture_eb", 0x1234, "elf32-big"},
      {"fixture_64", 2, "elf64-little"},
      {"kelv_elf_64eb", 2, "elf64-big"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.file);
    std::vector<uint8_t> img = read_file(program_path(r.file));
    bool big = img[5] == 2, is64 = img[4] == 2;
    put_uint(img, 18, r.machine, 2, big);
    uint64_t entry = get_uint(img, 24, is64 ? 8 : 4, big);
    TempFile f(img);
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    ASSERT_TRUE(ok) << kelv_errmsg(kelv_get_error());
    EXPECT_STREQ(abfd->xvec->name, r.vector);
    EXPECT_EQ(kelv_get_arch(abfd.get()), kelv_arch_unknown);
    EXPECT_EQ(abfd->start_address, entry);  // never sign-extended
    // Page size 1: a file with program headers stays demand-paged.
    EXPECT_NE(abfd->flags & KELV_D_PAGED, 0u);
    asection *text = kelv_get_section_by_name(abfd.get(), ".text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->use_rela_p, 1u);
  }

  // A MIPS file offered to a generic vector directly is refused.
  KelvPtr abfd(kelv_openr(program_path("fixture_el").c_str(), "elf32-little"));
  ASSERT_NE(abfd, nullptr);
  kelv_seek(abfd.get(), 0, SEEK_SET);
  EXPECT_EQ(kelv_elf32_little_generic_vec._kelv_check_format[kelv_object](abfd.get()), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_wrong_format);
}

// The generic vectors know no relocation type but 0: a table of others is
// refused with the file and place, never read (and copied) as type 0.
TEST(Recognition, GenericVectorsRefuseRelocationTypes) {
  std::vector<uint8_t> img = read_file(program_path("fixture_el_o.o"));
  put_uint(img, 18, 0x1234, 2, false);
  TempFile f(img);
  KelvPtr abfd = open_object(f.path());
  ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
  ASSERT_STREQ(abfd->xvec->name, "elf32-little");
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  ASSERT_NE(text, nullptr);
  Symtab syms = read_symtab(abfd.get());
  ASSERT_GE(syms.count, 0);
  std::vector<arelent *> rels(static_cast<std::size_t>(kelv_get_reloc_upper_bound(abfd.get(), text)));
  CapturedMessages messages;
  EXPECT_EQ(kelv_canonicalize_reloc(abfd.get(), text, rels.data(), syms.syms.data()), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_TRUE(messages.contains(std::string(f.path()) + ": unknown relocation type 5 at offset 0x1c"))
      << messages.text();
}

TEST(Recognition, NotAnObjectFile) {
  std::vector<uint8_t> el = read_file(program_path("fixture_el"));
  std::vector<uint8_t> e64 = read_file(program_path("fixture_64"));
  struct Row {
    const char *what;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"text file", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"empty file", {}},
      {"30 bytes of an ELF32 header", std::vector<uint8_t>(el.begin(), el.begin() + 30)},
      {"51 bytes of an ELF32 header", std::vector<uint8_t>(el.begin(), el.begin() + 51)},
      {"63 bytes of an ELF64 header", std::vector<uint8_t>(e64.begin(), e64.begin() + 63)},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempFile f(r.bytes);
    bool ok = true;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    ASSERT_NE(abfd, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(kelv_get_error(), kelv_error_file_not_recognized);
    EXPECT_STREQ(kelv_errmsg(kelv_get_error()), "File format not recognized");
  }
}

class OrvaTarget : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("ORVATARGET"); }
};

TEST_F(OrvaTarget, NameDefaultAndUnset) {
  std::string eb = program_path("fixture_eb");

  setenv("ORVATARGET", "elf32-tradbigmips", 1);
  KelvPtr named(kelv_openr(eb.c_str(), nullptr));
  ASSERT_NE(named, nullptr);
  EXPECT_FALSE(named->target_defaulted);
  EXPECT_STREQ(named->xvec->name, "elf32-tradbigmips");
  EXPECT_TRUE(kelv_check_format(named.get(), kelv_object));
  EXPECT_STREQ(named->xvec->name, "elf32-tradbigmips");

  for (const char *value : {"default", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(value != nullptr ? value : "unset");
    if (value != nullptr)
      setenv("ORVATARGET", value, 1);
    else
      unsetenv("ORVATARGET");
    KelvPtr abfd(kelv_openr(eb.c_str(), nullptr));
    ASSERT_NE(abfd, nullptr);
    EXPECT_TRUE(abfd->target_defaulted);
    EXPECT_STREQ(abfd->xvec->name, "elf32-tradlittlemips");
    EXPECT_TRUE(kelv_check_format(abfd.get(), kelv_object));
    EXPECT_STREQ(abfd->xvec->name, "elf32-tradbigmips");
  }
}

TEST_F(OrvaTarget, UnknownNamesAreInvalidTargets) {
  std::string el = program_path("fixture_el");
  // The IRIX vectors exist but are not reachable by name.
  for (const char *name : {"no-such-target", "elf32-littlemips", "elf64-bigmips"}) {
    SCOPED_TRACE(name);
    kelv_set_error(kelv_error_no_error);
    EXPECT_EQ(kelv_openr(el.c_str(), name), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_invalid_target);
    setenv("ORVATARGET", name, 1);
    kelv_set_error(kelv_error_no_error);
    EXPECT_EQ(kelv_openr(el.c_str(), nullptr), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_invalid_target);
    unsetenv("ORVATARGET");
  }
  EXPECT_STREQ(kelv_errmsg(kelv_error_invalid_target), "Invalid kelv target");
}

// The IRIX twins read the same files; only they mark the symbol table.
TEST(Recognition, IrixVectorsMarkTheSymbolTable) {
  struct Row {
    const char *file;
    const kelv_target *vec;
    bool bad_symtab;
  } rows[] = {
      {"fixture_el", &kelv_elf32_littlemips_vec, true},
      {"fixture_el", &kelv_elf32_tradlittlemips_vec, false},
      {"fixture_n32", &kelv_elf32_nlittlemips_vec, true},
      {"fixture_64eb_o.o", &kelv_elf64_bigmips_vec, true},
      {"fixture_64eb_o.o", &kelv_elf64_tradbigmips_vec, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.vec->name);
    KelvPtr abfd(kelv_openr(program_path(r.file).c_str(), nullptr));
    ASSERT_NE(abfd, nullptr);
    abfd->xvec = r.vec;
    kelv_seek(abfd.get(), 0, SEEK_SET);
    ASSERT_EQ(r.vec->_kelv_check_format[kelv_object](abfd.get()), r.vec);
    EXPECT_EQ(elf_tdata(abfd.get())->bad_symtab, r.bad_symtab);
  }
}

// Section-header table presence, and the paging test of executables.
TEST(Recognition, HeaderTablesAndPaging) {
  auto exec_with_text = [](uint64_t addr, uint32_t type) {
    ElfBuilder b;
    b.type = 2;  // ET_EXEC
    ElfSection text{".text", type, 0x6, addr, std::vector<uint8_t>(16, 0)};
    text.nobits_size = 16;
    text.align = 16;
    b.sections.push_back(text);
    ElfSegment load;
    load.from_section = 0;
    load.vaddr = load.paddr = addr;
    b.segments.push_back(load);
    return b;
  };
  struct Row {
    const char *what;
    uint64_t addr_minus_offset;  // (sh_addr - sh_offset)
    uint32_t type;
    bool paged;
  } rows[] = {
      {"aligned progbits", 0x10000, 1, true},
      {"misaligned progbits", 0x10010, 1, false},
      {"misaligned nobits", 0x10010, 8, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    ElfBuilder b = exec_with_text(0, r.type);
    std::vector<uint8_t> img = b.build();
    uint64_t off = b.sections[0].offset;
    put_uint(img, b.shdr_field(1, 12), off + r.addr_minus_offset, 4, false);
    TempFile f(img);
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ((abfd->flags & KELV_D_PAGED) != 0, r.paged);
    EXPECT_NE(abfd->flags & KELV_EXEC_P, 0u);
  }

  // Without section headers: refused for a relocatable file, an empty
  // object for an executable.
  for (uint16_t type : {1, 2}) {
    ElfBuilder b;
    b.type = type;
    std::vector<uint8_t> img = b.build();
    put_uint(img, 32, 0, 4, false);  // e_shoff
    put_uint(img, 48, 0, 2, false);  // e_shnum
    put_uint(img, 50, 0, 2, false);  // e_shstrndx
    TempFile f(img);
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    EXPECT_EQ(ok, type == 2);
    if (ok) { EXPECT_EQ(abfd->section_count, 0u); }
  }
}

}  // namespace
