// JALR relaxation: a marked JALR or JR whose target is in reach of a
// 16-bit word offset becomes BAL or B; one word further it stays.
#include "mips/elfxx-mips-link.h"

#include <gtest/gtest.h>

namespace {

TEST(JalrRelax, NearTargetsBranchFarOnesStay) {
  kelv *abfd = kelv_openr(JALR_OBJ, nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kelv_check_format(abfd, kelv_object));
  asection *calls = kelv_get_section_by_name(abfd, ".text.calls");
  asection *targets = kelv_get_section_by_name(abfd, ".text.targets");
  ASSERT_NE(calls, nullptr);
  ASSERT_NE(targets, nullptr);
  // The calls at 0x1000, their targets at 0x21000 and 0x2100c.
  calls->output_section = calls;
  calls->vma = 0x1000;
  targets->output_section = targets;
  targets->vma = 0x21000;
  kelv_link_info info{};
  bool again = true;
  ASSERT_TRUE(_kelv_mips_relax_section(abfd, calls, &info, &again));
  EXPECT_FALSE(again);
  const kelv_byte *c = elf_section_data(calls)->this_hdr.contents;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(kelv_getl32(c), 0x04117fffu);       // BAL: (0x21000 - 0x1004) / 4
  EXPECT_EQ(kelv_getl32(c + 8), 0x0320f809u);   // from 0x100c, 0x8000 words: stays
  EXPECT_EQ(kelv_getl32(c + 16), 0x10007ffbu);  // B from 0x1014
  // The changed contents belong to the descriptor: its close frees them (a
  // sanitizer build reports them as leaked otherwise).
  kelv_close(abfd);
}

}  // namespace
