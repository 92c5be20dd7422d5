// ECOFF faults the fuzz targets found. The relocated contents of a
// converted ECOFF object whose .text ends with an unpaired high half: its
// low half in .data belongs to another section, and the high half pointed
// into contents already freed; each section's contents come out the same
// whether or not the other was relocated first. The conversion of an ELF
// object with a relocation type the format leaves undefined fails with a
// message naming it, and one whose section claims more contents than the
// file holds fails before room is made for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/programs.h"
#include "tools/elf-to-ecoff.h"

namespace {

std::string fixture(const char *name) { return std::string(REGRESSION_FIXTURE_DIR "/") + name; }

// The relocated contents of the sections NAMES of PATH, read in that order,
// each freed before the next is read (so the next may take its place).
std::vector<std::vector<uint8_t>> relocated(const std::string &path,
                                            const std::vector<const char *> &names) {
  std::vector<std::vector<uint8_t>> out;
  KelvPtr abfd(kelv_openr(path.c_str(), nullptr));
  EXPECT_NE(abfd, nullptr);
  if (abfd == nullptr || !kelv_check_format(abfd.get(), kelv_object)) {
    ADD_FAILURE() << path << ": " << kelv_errmsg(kelv_get_error());
    return out;
  }
  long bound = kelv_get_symtab_upper_bound(abfd.get());
  std::vector<asymbol *> syms(static_cast<std::size_t>(bound > 0 ? bound : 0) / sizeof(asymbol *) + 1);
  EXPECT_GE(kelv_canonicalize_symtab(abfd.get(), syms.data()), 0);
  for (const char *name : names) {
    asection *s = kelv_get_section_by_name(abfd.get(), name);
    EXPECT_NE(s, nullptr) << name;
    if (s == nullptr) continue;
    kelv_byte *c = kelv_simple_get_relocated_section_contents(abfd.get(), s, nullptr, syms.data());
    EXPECT_NE(c, nullptr) << name << ": " << kelv_errmsg(kelv_get_error());
    out.emplace_back(c, c + (c != nullptr ? s->_raw_size : 0));
    std::free(c);
  }
  return out;
}

// The ELF object IN copied into a little-endian ECOFF object at OUT, as
// kelv-copy converts it: the file at fault ("" when the copy succeeded),
// what failed in it, and the library's error.
struct Converted {
  std::string fault, what;
  kelv_error_type error;
};
Converted convert_to_ecoff(const std::string &in, const std::string &out) {
  Converted r{"?", "", kelv_error_no_error};
  KelvPtr ibfd(kelv_openr(in.c_str(), nullptr));
  if (ibfd == nullptr || !kelv_check_format(ibfd.get(), kelv_object)) {
    ADD_FAILURE() << in << " is not an object";
    return r;
  }
  kelv *obfd = kelv_openw(out.c_str(), "ecoff-littlemips");
  if (obfd == nullptr) {
    ADD_FAILURE() << "cannot open " << out;
    return r;
  }
  const char *fault = kelv_copy_elf_to_ecoff(ibfd.get(), obfd, out.c_str(), &r.what);
  r.error = kelv_get_error();
  r.fault = fault != nullptr ? fault : "";
  return r;
}

TEST(RelocatedContents, EcoffHighHalfPairsOnlyWithinItsSection) {
  TempDir dir("relocated_contents");
  const std::string ecoff = dir.path() + "/unpaired_hi.ecoff";
  const Converted r = convert_to_ecoff(fixture("unpaired_hi.o"), ecoff);
  ASSERT_EQ(r.fault, "") << kelv_errmsg(r.error);

  const std::vector<std::vector<uint8_t>> data_alone = relocated(ecoff, {".data"});
  const std::vector<std::vector<uint8_t>> both = relocated(ecoff, {".text", ".data"});
  ASSERT_EQ(data_alone.size(), 1u);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1], data_alone[0]);
  EXPECT_EQ(both[0], relocated(ecoff, {".text"}).at(0));
}

// The fixture with the type of its first relocation (an o32 REL record,
// little-endian) set to TYPE.
std::vector<uint8_t> with_first_reloc_type(uint8_t type) {
  std::vector<uint8_t> bytes = read_file(fixture("unpaired_hi.o"));
  const uint64_t shoff = get_uint(bytes, 0x20, 4, false);
  const uint64_t shnum = get_uint(bytes, 0x30, 2, false);
  for (uint64_t i = 0; i < shnum; i++) {
    const uint64_t sh = shoff + i * 40;
    if (get_uint(bytes, sh + 4, 4, false) == 9 /* SHT_REL */) {
      bytes.at(get_uint(bytes, sh + 16, 4, false) + 4) = type;
      return bytes;
    }
  }
  ADD_FAILURE() << "no relocation section";
  return bytes;
}

TEST(EcoffConversion, UndefinedRelocationTypeIsNamedByNumber) {
  TempDir dir("ecoff_conversion");
  const std::string in = dir.write("type13.o", with_first_reloc_type(13));
  const Converted r = convert_to_ecoff(in, dir.path() + "/type13.ecoff");
  EXPECT_EQ(r.fault, in);
  EXPECT_EQ(r.what, "section .text: relocation type 13");
}

TEST(EcoffConversion, SectionLargerThanTheFileIsRefusedBeforeItsRoomIsMade) {
  TempDir dir("ecoff_conversion");
  // The 64-bit fixture's .text (its first section with contents) claims
  // 2^62 bytes.
  std::vector<uint8_t> bytes = read_file(program_path("fixture_64_o.o"));
  const uint64_t shoff = get_uint(bytes, 0x28, 8, false);
  const uint64_t shnum = get_uint(bytes, 0x3c, 2, false);
  const uint64_t shstr = shoff + get_uint(bytes, 0x3e, 2, false) * 64;
  bool damaged = false;
  for (uint64_t i = 0; i < shnum && !damaged; i++) {
    const uint64_t sh = shoff + i * 64;
    const uint64_t name = get_uint(bytes, shstr + 24, 8, false) + get_uint(bytes, sh, 4, false);
    if (std::strcmp(reinterpret_cast<const char *>(&bytes.at(name)), ".text") != 0) continue;
    put_uint(bytes, sh + 32, uint64_t{1} << 62, 8, false);
    damaged = true;
  }
  ASSERT_TRUE(damaged);
  const std::string in = dir.write("huge.o", bytes);
  const Converted r = convert_to_ecoff(in, dir.path() + "/huge.ecoff");
  EXPECT_EQ(r.fault, in);
  EXPECT_EQ(r.what, "section .text");
  EXPECT_EQ(r.error, kelv_error_file_truncated);
}

}  // namespace
