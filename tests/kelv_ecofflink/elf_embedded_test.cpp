// Embedded relocations of an o32 MIPS ELF input, on objects assembled
// by clang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kelv_descriptor.h"
#include "common/kelv_test.h"
#include "mips/elf32-mips-embedded.h"

namespace {

class ElfEmbedded : public KelvTest {
 protected:
  // Returns null when the object does not open. Otherwise each section becomes its own output
  // section, so entries can be built from an output section name and an output offset without a
  // link having run.
  KelvPtr open_fixture(const char *name) {
    KelvPtr abfd = open_object(std::string(ECOFFLINK_FIXTURE_DIR) + "/" + name);
    if (abfd == nullptr) return nullptr;
    for (asection *s = abfd->sections; s != nullptr; s = s->next) s->output_section = s;
    return abfd;
  }
  kelv_link_info info_{};
};

TEST_F(ElfEmbedded, EntriesHoldOutputOffsetAndTargetSectionName) {
  KelvPtr abfd = open_fixture("embedded.o");
  ASSERT_NE(abfd, nullptr);
  asection *data = kelv_get_section_by_name(abfd.get(), ".data");
  ASSERT_NE(data, nullptr);
  data->output_offset = 0x20;
  asection relsec{};
  char *err = nullptr;
  ASSERT_TRUE(kelv_mips_elf32_create_embedded_relocs(abfd.get(), &info_, data, &relsec, &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_NE(relsec.contents, nullptr);
  // Each entry takes 12 bytes: a little-endian offset, then eight bytes of section name. With
  // .data at output offset 0x20, a relocation 4 bytes in gives 0x24. Short names are padded with
  // zeros, while a longer one is cut to `.very_lo` and has no terminator.
  const uint8_t want[24] = {0x24, 0, 0, 0, '.', 't', 'e', 'x', 't', 0, 0, 0,
                            0x28, 0, 0, 0, '.', 'v', 'e', 'r', 'y', '_', 'l', 'o'};
  EXPECT_EQ(std::vector<uint8_t>(relsec.contents, relsec.contents + 24),
            std::vector<uint8_t>(want, want + 24));
}

TEST_F(ElfEmbedded, OtherRelocationTypesAreRefused) {
  KelvPtr abfd = open_fixture("embedded_bad.o");
  ASSERT_NE(abfd, nullptr);
  asection relsec{};
  // Starts null so that a message found below must come from the call.
  char *err = nullptr;
  EXPECT_FALSE(kelv_mips_elf32_create_embedded_relocs(
      abfd.get(), &info_, kelv_get_section_by_name(abfd.get(), ".data"), &relsec, &err));
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, "unsupported reloc type");
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
}

}  // namespace
