// The MIPS ELF hooks: machine from the header flags, processor-specific
// sections and the gp value, special symbol indices, local labels and the
// per-section record.
#include <gtest/gtest.h>

#include "common/elf_builder.h"
#include "common/elf_test_util.h"
#include "mips/elfxx-mips.h"

namespace {

// The machine field, mask 0x00ff0000, is looked up first, and the ISA in the top four bits decides
// only if that finds nothing. ISA values without a row of their own, such as 0x80000000, give
// 3000.
TEST(MipsHooks, MachineFromHeaderFlags) {
  struct Row {
    uint32_t flags;
    unsigned long mach;
  } rows[] = {
      {0x00000000, 3000},  {0x10000000, 6000},  {0x20000000, 4000},  {0x30000000, 8000},
      {0x40000000, 5},     {0x50000000, 32},    {0x60000000, 64},    {0x70000000, 33},
      {0x80000000, 3000},  {0x90000000, 3000},  {0xf0000000, 3000},  {0x00810000, 3900},
      {0x00820000, 4010},  {0x00830000, 4100},  {0x00850000, 4650},  {0x00870000, 4120},
      {0x00880000, 4111},  {0x00910000, 5400},  {0x00980000, 5500},
      {0x308a0000, 12310201},  // the machine field wins over the ISA field
      {0x20990000, 4000},      // a machine field without a row falls back to the ISA
  };
  for (const Row &r : rows) EXPECT_EQ(_kelv_elf_mips_mach(r.flags), r.mach) << std::hex << r.flags;
}

// A 32-bit register-information body is 24 bytes with the gp value in the last four. A shorter
// size has no room for it and stays all zero.
std::vector<uint8_t> reginfo_bytes(uint32_t gp, std::size_t size) {
  std::vector<uint8_t> d(size, 0);
  if (size >= 24) put_uint(d, 20, gp, 4, false);
  return d;
}

// An options section holding one record of `kind` and `size` with a gp
// value at the place of a register-information body of the class.
std::vector<uint8_t> options_bytes(bool is64, uint8_t kind, uint8_t size, uint64_t gp,
                                   std::size_t total) {
  // A record starts with an 8-byte header whose first two bytes are kind and size. The gp value is
  // 24 bytes into the 64-bit body and 20 bytes into the 32-bit one.
  std::vector<uint8_t> d(total, 0);
  d[0] = kind;
  d[1] = size;
  if (is64)
    put_uint(d, 8 + 24, gp, 8, false);
  else
    put_uint(d, 8 + 20, gp, 4, false);
  // The row cut to 16 bytes places its gp at bytes 28 to 31, past its own total, so the length is
  // set again after the write.
  d.resize(total);
  return d;
}

// One section put into an otherwise minimal file. If made is false the hook turns the section
// down, but the file must still be recognized. added_flags lists flags that must be present, and
// others may be set as well. A gp of 0 means none was picked up.
struct SectionRow {
  const char *what;
  bool is64;
  uint32_t e_flags;
  ElfSection sec;
  bool made;
  flagword added_flags;
  uint64_t gp;
};

TEST(MipsHooks, ProcessorSpecificSections) {
  // This header flag selects the n32 ABI, which decides the section name an options section must
  // carry: .MIPS.options here and for 64-bit files, .options for o32.
  const uint32_t n32 = 0x20;
  // A type is accepted only under its expected name and, for .reginfo, with its exact size of 24.
  // Bad option records do not cost the section: the scan ends and gp stays 0. A 32-bit gp is
  // sign-extended, so 0x80001000 reads as 0xffffffff80001000, while the 64-bit row keeps
  // 0x80001234 as it is.
  const SectionRow rows[] = {
      {"reginfo", false, 0, {".reginfo", 0x70000006, 0x2, 0, reginfo_bytes(0x80001000, 24)}, true,
       KELV_SEC_LINK_ONCE | KELV_SEC_LINK_DUPLICATES_SAME_SIZE, 0xffffffff80001000ull},
      {"reginfo of 16 bytes", false, 0, {".reginfo", 0x70000006, 0x2, 0, reginfo_bytes(0, 16)},
       false, 0, 0},
      {"reginfo under another name", false, 0,
       {".regs", 0x70000006, 0x2, 0, reginfo_bytes(0x1000, 24)}, false, 0, 0},
      {"mdebug", false, 0, {".mdebug", 0x70000005, 0, 0, {1, 2, 3, 4}}, true, KELV_SEC_DEBUGGING, 0},
      {"mdebug type named .debug", false, 0, {".debug", 0x70000005, 0, 0, {1, 2, 3, 4}}, false, 0,
       0},
      {"o32 options", false, 0, {".options", 0x7000000d, 0, 0, options_bytes(false, 1, 32, 0x80000010, 32)},
       true, 0, 0xffffffff80000010ull},
      {"o32 options under the new name", false, 0,
       {".MIPS.options", 0x7000000d, 0, 0, options_bytes(false, 1, 32, 0x10, 32)}, false, 0, 0},
      {"n32 options", false, n32,
       {".MIPS.options", 0x7000000d, 0, 0, options_bytes(false, 1, 32, 0x80000010, 32)}, true, 0,
       0xffffffff80000010ull},
      {"n32 options under the old name", false, n32,
       {".options", 0x7000000d, 0, 0, options_bytes(false, 1, 32, 0x10, 32)}, false, 0, 0},
      {"64-bit options", true, 0,
       {".MIPS.options", 0x7000000d, 0, 0, options_bytes(true, 1, 40, 0x80001234ull, 40)}, true, 0,
       0x80001234ull},
      {"options record of size 0", false, 0,
       {".options", 0x7000000d, 0, 0, options_bytes(false, 1, 0, 0x10, 32)}, true, 0, 0},
      {"options record running past the section", false, 0,
       {".options", 0x7000000d, 0, 0, options_bytes(false, 1, 200, 0x10, 32)}, true, 0, 0},
      {"options register record cut short", false, 0,
       {".options", 0x7000000d, 0, 0, options_bytes(false, 1, 16, 0x10, 16)}, true, 0, 0},
      {"options shorter than a record header", false, 0,
       {".options", 0x7000000d, 0, 0, {1, 8, 0, 0}}, true, 0, 0},
      {"gptab", false, 0, {".gptab.sdata", 0x70000003, 0, 0, std::vector<uint8_t>(8, 0)}, true, 0, 0},
      {"events", false, 0, {".MIPS.post_rel", 0x70000021, 0, 0, {0, 0, 0, 0}}, true, 0, 0},
      {"unknown processor type", false, 0, {".abiflags", 0x7000002a, 0x2, 0, std::vector<uint8_t>(24, 0)},
       false, 0, 0},
  };
  for (const SectionRow &r : rows) {
    SCOPED_TRACE(r.what);
    ElfBuilder b;
    b.is64 = r.is64;
    b.flags = r.e_flags;
    b.sections.push_back(r.sec);
    TempFile f(b.build());
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    ASSERT_TRUE(ok) << kelv_errmsg(kelv_get_error());
    asection *s = kelv_get_section_by_name(abfd.get(), r.sec.name.c_str());
    EXPECT_EQ(s != nullptr, r.made);
    // Masked with the expected flags, so a row does not have to list the ones that come from the
    // section header.
    if (s != nullptr) { EXPECT_EQ(s->flags & r.added_flags, r.added_flags); }
    EXPECT_EQ(elf_tdata(abfd.get())->gp, r.gp);
  }
}

// The descriptor accessors of core reach the ELF back-end record and object
// data through the ELF flavour's hooks.
TEST(MipsHooks, DescriptorAccessorsUseTheElfData) {
  // Both classes are run because the address size and sign extension come from the back end chosen
  // for the file.
  for (bool is64 : {false, true}) {
    SCOPED_TRACE(is64);
    ElfBuilder b;
    b.is64 = is64;
    TempFile f(b.build());
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    ASSERT_TRUE(ok) << kelv_errmsg(kelv_get_error());
    kelv *a = abfd.get();
    EXPECT_EQ(kelv_get_arch_size(a), is64 ? 64 : 32);
    EXPECT_EQ(kelv_get_sign_extend_vma(a), is64 ? 0 : 1);  // o32 addresses sign-extend
    kelv_set_gp_size(a, 8);
    EXPECT_EQ(kelv_get_gp_size(a), 8u);
    // Reads the ELF object data directly, to show that the setter and getter share this field and
    // do not keep a copy elsewhere.
    EXPECT_EQ(elf_tdata(a)->gp_size, 8u);
    _kelv_set_gp_value(a, 0x10008000);
    EXPECT_EQ(_kelv_get_gp_value(a), 0x10008000u);
    EXPECT_EQ(elf_tdata(a)->gp, 0x10008000u);
    // Cleared first, so the 8 read below can only have been stored by the call.
    elf_elfheader(a)->e_machine = 0;
    EXPECT_TRUE(kelv_alt_mach_code(a, 0));
    EXPECT_EQ(elf_elfheader(a)->e_machine, 8);  // EM_MIPS
    EXPECT_FALSE(kelv_alt_mach_code(a, 1));     // no alternative code
    EXPECT_FALSE(kelv_alt_mach_code(a, 3));
  }
}

// The symbol hook on symbols of a recognised file.
TEST(MipsHooks, SpecialSymbolIndices) {
  // Sets the vector by hand and runs its own format check from the start of the file, so the test
  // decides which vector is used and not the target search.
  auto open = [](const char *file, const kelv_target *vec) {
    KelvPtr abfd(kelv_openr(program_path(file).c_str(), nullptr));
    abfd->xvec = vec;
    kelv_seek(abfd.get(), 0, SEEK_SET);
    EXPECT_NE(vec->_kelv_check_format[kelv_object](abfd.get()), nullptr);
    return abfd;
  };
  KelvPtr o32 = open("fixture_el", &kelv_elf32_tradlittlemips_vec);
  // The vector, not the gp size, sets this descriptor apart: a common symbol of size 8 with gp
  // size 8 moves to .scommon in the o32 file but stays put here.
  KelvPtr irix6 = open("fixture_n32", &kelv_elf32_nlittlemips_vec);
  asection *text = kelv_get_section_by_name(o32.get(), ".text");

  struct Row {
    const char *what;
    kelv *abfd;
    unsigned gp_size;
    uint32_t shndx;
    kelv_vma value, size;
    // The symbols start in .text, so .text as the result means that the hook left the section
    // alone.
    const char *section;  // name of the resulting section
    // For common symbols moved to .scommon the value becomes the size, as in 16 turning into 4.
    // Allocated common keeps its value, which is an address.
    kelv_vma result;
  } rows[] = {
      {"allocated common", o32.get(), 0, 0xff00, 16, 4, ".acommon", 16},
      {"small common", o32.get(), 0, 0xff03, 16, 4, ".scommon", 4},
      {"small undefined", o32.get(), 0, 0xff04, 16, 4, "*UND*", 16},
      {"other reserved index", o32.get(), 0, 0xff01, 16, 4, ".text", 16},
      {"common within the gp size", o32.get(), 8, SHN_COMMON, 8, 8, ".scommon", 8},
      {"common above the gp size", o32.get(), 4, SHN_COMMON, 8, 8, ".text", 8},
      {"common through an IRIX 6 vector", irix6.get(), 8, SHN_COMMON, 8, 8, ".text", 8},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // Set again for each row, since the rows share two descriptors and the limit would otherwise
    // carry over.
    elf_tdata(r.abfd)->gp_size = r.gp_size;
    elf_symbol_type sym{};
    sym.symbol.the_kelv = r.abfd;
    sym.symbol.section = text;
    sym.symbol.value = r.value;
    sym.internal_elf_sym.st_shndx = r.shndx;
    sym.internal_elf_sym.st_size = r.size;
    _kelv_mips_elf_symbol_processing(r.abfd, &sym.symbol);
    EXPECT_STREQ(sym.symbol.section->name, r.section);
    EXPECT_EQ(sym.symbol.value, r.result);
  }
  // One small-common section for every descriptor.
  EXPECT_EQ(_kelv_mips_elf_scommon_section(), _kelv_mips_elf_scommon_section());
  EXPECT_EQ(_kelv_mips_elf_scommon_section()->flags, KELV_SEC_IS_COMMON);
  EXPECT_EQ(_kelv_mips_elf_acommon_section()->symbol->flags, KELV_SYM_SECTION_SYM);
}

// The prefix $L marks a local label only under the o32 vectors, while .L does so for each MIPS
// vector tried here. The vectors' hooks are called without a descriptor, so the answer rests on
// the vector and the name alone.
TEST(MipsHooks, LocalLabelsAndSectionRecords) {
  struct Row {
    const kelv_target *vec;
    const char *name;
    bool local;
  } rows[] = {
      {&kelv_elf32_tradlittlemips_vec, "$L12", true},  {&kelv_elf32_ntradlittlemips_vec, "$L12", false},
      {&kelv_elf64_tradbigmips_vec, "$L12", false},    {&kelv_elf32_tradbigmips_vec, ".L12", true},
      {&kelv_elf64_tradlittlemips_vec, ".L12", true},  {&kelv_elf32_tradlittlemips_vec, "L12", false},
      {&kelv_elf32_little_generic_vec, "_.L_x", true}, {&kelv_elf32_little_generic_vec, "..x", true},
  };
  for (const Row &r : rows)
    EXPECT_EQ(r.vec->_kelv_is_local_label_name(nullptr, r.name), r.local) << r.vec->name << " " << r.name;

  // New sections: RELA by the back end's default; a second hook call keeps
  // the record.
  for (const char *file : {"fixture_el", "fixture_n32"}) {
    bool ok = false;
    KelvPtr abfd = open_and_check(program_path(file).c_str(), nullptr, &ok);
    ASSERT_TRUE(ok);
    // Making a section runs the new-section hook, which attaches the MIPS record and picks the
    // relocation style: RELA for the n32 file, REL for the o32 one.
    asection *sec = kelv_make_section(abfd.get(), ".new");
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(sec->use_rela_p, std::string(file) == "fixture_n32" ? 1u : 0u);
    void *record = sec->used_by_kelv;
    auto mips = static_cast<_mips_elf_section_data *>(record);
    // A new record starts out with no GOT information attached.
    EXPECT_EQ(mips->u.got_info, nullptr);
    // Calling the hook again must find the existing record. A second allocation would lose
    // whatever had been stored in the first.
    EXPECT_TRUE(abfd->xvec->_new_section_hook(abfd.get(), sec));
    EXPECT_EQ(sec->used_by_kelv, record);
  }
}

}  // namespace
