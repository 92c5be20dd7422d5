// The MIPS GOT: local slots found by value, pages, GOT16 halves, the
// exhausted local part, gp-relative offsets and the dynamic relocation
// order.
#include "mips_output.h"

#include "common/elf_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A link whose output holds a ".got" with room for `local` local slots.
class Got : public MipsGotLink {
 protected:
  // Gives the table eight words, five of them local, and puts gp 0x8000 past its start. The
  // numbers the tests expect follow from this: the slot at offset 8 has address 0x10008 and lies
  // at -0x7ff8 from gp.
  void SetUp() override {
    MipsGotLink::SetUp();
    if (HasFatalFailure()) return;
    sgot_ = mips_elf_got_section(abfd_, false);
    ASSERT_NE(sgot_, nullptr);
    g_ = mips_elf_got_info(abfd_, nullptr);
    g_->local_gotno = 5;
    // The buffer is larger than the five local slots, so a test can raise the local count to eight
    // without writing past it.
    sgot_->_raw_size = 4 * 8;
    sgot_->contents = static_cast<kelv_byte *>(kelv_zalloc(abfd_, sgot_->_raw_size));
    sgot_->output_section = sgot_;
    sgot_->vma = 0x10000;
    _kelv_set_gp_value(abfd_, 0x18000);
  }
  asection *sgot_ = nullptr;
  mips_got_info *g_ = nullptr;
};

TEST_F(Got, SectionAndSymbol) {
  EXPECT_EQ(sgot_->flags & 0x8fffff, 0x820203u);
  EXPECT_EQ(sgot_->alignment_power, 4u);
  EXPECT_EQ(elf_section_data(sgot_)->this_hdr.sh_flags & 0x10000003, 0x10000003u);
  auto *h = elf_link_hash_lookup(elf_hash_table(&info_), "_GLOBAL_OFFSET_TABLE_", false, false, false);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->root.u.def.section, sgot_);
  EXPECT_EQ(mips_elf_get_global_gotsym_index(abfd_), 0);
  // A second creation only clears the exclusion.
  sgot_->flags |= KELV_SEC_EXCLUDE;
  // The lookup passes over an excluded section when its last argument is false. Getting the same
  // pointer back after the second creation shows that the section was reused.
  EXPECT_EQ(mips_elf_got_section(abfd_, false), nullptr);
  ASSERT_TRUE(mips_elf_create_got_section(abfd_, &info_, false));
  EXPECT_EQ(mips_elf_got_section(abfd_, false), sgot_);
}

TEST_F(Got, PagesShareSlotsUntilThePartIsFull) {
  kelv_vma offset = 0;
  // A page is the value plus 0x8000 with its low sixteen bits cleared. 0x12341000 gives page
  // 0x12340000 and leaves offset 0x1000. The first slot handed out is at byte 8, because the first
  // two words are not used for local values.
  kelv_vma first = mips_elf_got_page(abfd_, abfd_, &info_, 0x12341000, &offset);
  EXPECT_EQ(first, 8u);
  EXPECT_EQ(offset, 0x1000u);
  // 0x12342000 rounds to the same page, so it must get the same slot. The offset pointer may be
  // null.
  EXPECT_EQ(mips_elf_got_page(abfd_, abfd_, &info_, 0x12342000, nullptr), first);
  EXPECT_EQ(kelv_getb32(sgot_->contents + 8), 0x12340000u);
  // Here rounding carries upwards: 0x7fff8000 + 0x8000 is 0x80000000, and the remaining offset is
  // -0x8000, the lowest a signed 16-bit field can hold.
  EXPECT_EQ(mips_elf_got_page(abfd_, abfd_, &info_, 0x7fff8000, &offset), 12u);
  EXPECT_EQ(offset, static_cast<kelv_vma>(-0x8000));
  EXPECT_EQ(kelv_getb32(sgot_->contents + 12), 0x80000000u);
  // Index 4 is the last of the local part and is never handed out.
  CapturedMessages messages;
  EXPECT_EQ(mips_elf_local_got_index(abfd_, abfd_, &info_, 0x55), MINUS_ONE);
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  // The second request has to fail like the first, but without another message.
  EXPECT_EQ(mips_elf_local_got_index(abfd_, abfd_, &info_, 0x55), MINUS_ONE);
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_TRUE(messages.contains("not enough GOT space for local GOT entries"));
}

TEST_F(Got, Got16TakesTheRoundedUpperHalf) {
  // Each value is rounded by adding 0x8000 and keeping the upper half of 32 bits. 0x12347fff stays
  // on page 0x12340000, and 0x12348000 moves up to 0x12350000. The third value has a bit above the
  // low 32, which must not reach the slot.
  struct Case {
    kelv_vma value, page;
  } cases[] = {{0x12347fff, 0x12340000}, {0x12348000, 0x12350000}, {0x112347fffull, 0x12340000}};
  // With five local slots just indexes 2 and 3 can be handed out, and this test stores three
  // different words.
  g_->local_gotno = 8;
  for (const Case &c : cases) {
    kelv_vma index = mips_elf_got16_entry(abfd_, abfd_, &info_, c.value, false);
    ASSERT_NE(index, MINUS_ONE);
    EXPECT_EQ(kelv_getb32(sgot_->contents + index), c.page) << std::hex << c.value;
  }
  // External values are taken whole.
  kelv_vma index = mips_elf_got16_entry(abfd_, abfd_, &info_, 0x12347fff, true);
  EXPECT_EQ(kelv_getb32(sgot_->contents + index), 0x12347fffu);
  EXPECT_EQ(mips_elf_got_offset_from_index(abfd_, abfd_, abfd_, 8), static_cast<kelv_vma>(0x10008 - 0x18000));
}

TEST_F(Got, LocalSymbolsAreCountedOncePerInputAndAddend) {
  uint32_t before = g_->local_gotno;
  ASSERT_TRUE(mips_elf_record_local_got_symbol(abfd_, 3, 0x10, g_));
  ASSERT_TRUE(mips_elf_record_local_got_symbol(abfd_, 3, 0x10, g_));
  ASSERT_TRUE(mips_elf_record_local_got_symbol(abfd_, 3, 0x20, g_));
  // Three calls give two slots: the repeated addend 0x10 shares one, and addend 0x20 needs its
  // own.
  EXPECT_EQ(g_->local_gotno, before + 2);
}

TEST_F(Got, DynamicRelocationsSortBySymbol) {
  const elf_size_info *s = get_elf_backend_data(abfd_)->s;
  std::vector<kelv_byte> recs(3 * 8);
  const unsigned syms[] = {7, 2, 5};
  for (int i = 0; i < 3; ++i) {
    Elf_Internal_Rela r{};
    r.r_offset = 0x100 * i;
    r.r_info = elf_r_info(s, syms[i], R_MIPS_REL32);
    s->swap_reloc_out(abfd_, &r, &recs[i * 8]);
  }
  // A qsort comparator gets no context argument, so the descriptor it needs to decode the records
  // is passed through this global and must be set before the sort.
  reldyn_sorting_kelv = abfd_;
  std::qsort(recs.data(), 3, 8, sort_dynamic_relocs);
  unsigned order[3];
  for (int i = 0; i < 3; ++i) {
    Elf_Internal_Rela r{};
    s->swap_reloc_in(abfd_, &recs[i * 8], &r);
    order[i] = static_cast<unsigned>(elf_r_sym(s, r.r_info));
  }
  EXPECT_EQ(order[0], 2u);
  EXPECT_EQ(order[1], 5u);
  EXPECT_EQ(order[2], 7u);
}

TEST_F(Got, GlobalSymbolsAreRecordedOncePerInput) {
  auto *h = elf_link_hash_lookup(elf_hash_table(&info_), "g", true, true, false);
  h->root.type = kelv_link_hash_undefined;
  ASSERT_TRUE(mips_elf_record_global_got_symbol(h, abfd_, &info_, g_));
  EXPECT_NE(h->dynindx, -1);
  EXPECT_EQ(h->got.offset, 1u);
  // The count is taken after the first call, so the comparison shows what the repeat adds,
  // whatever the table held before.
  std::size_t n = htab_elements(g_->got_entries);
  ASSERT_TRUE(mips_elf_record_global_got_symbol(h, abfd_, &info_, g_));
  EXPECT_EQ(htab_elements(g_->got_entries), n);
  // A hidden definition is made local before it could become dynamic.
  auto *hidden = elf_link_hash_lookup(elf_hash_table(&info_), "hid", true, true, false);
  hidden->root.type = kelv_link_hash_defined;
  hidden->root.u.def.section = &kelv_abs_section;
  hidden->root.u.def.value = 0x40;
  hidden->other = 2;  // STV_HIDDEN
  ASSERT_TRUE(mips_elf_record_global_got_symbol(hidden, abfd_, &info_, g_));
  EXPECT_EQ(hidden->dynindx, -1);
  EXPECT_TRUE(reinterpret_cast<mips_elf_link_hash_entry *>(hidden)->forced_local);
}

TEST_F(Got, HidingMovesTheSlotToTheLocalPart) {
  auto *h = reinterpret_cast<mips_elf_link_hash_entry *>(
      elf_link_hash_lookup(elf_hash_table(&info_), "hidden", true, true, false));
  // Not yet sized: one more local slot, once.
  uint32_t local = g_->local_gotno;
  _kelv_mips_elf_hide_symbol(&info_, &h->root, true);
  EXPECT_TRUE(h->forced_local);
  EXPECT_EQ(g_->local_gotno, local + 1);
  _kelv_mips_elf_hide_symbol(&info_, &h->root, true);
  EXPECT_EQ(g_->local_gotno, local + 1);
  // Sized, with the symbol in the global part.
  auto *s = reinterpret_cast<mips_elf_link_hash_entry *>(
      elf_link_hash_lookup(elf_hash_table(&info_), "sized", true, true, false));
  // Offset 1 is the mark that recording a global symbol leaves, so this symbol looks like one that
  // was given a slot.
  s->root.got.offset = 1;
  g_->global_gotno = 3;
  // Setting the first global symbol is what makes the table look sized. Hiding must now take a
  // slot from the global part, 3 to 2, as well as add one to the local part.
  g_->global_gotsym = &s->root;
  _kelv_mips_elf_hide_symbol(&info_, &s->root, true);
  EXPECT_EQ(g_->global_gotno, 2u);
  EXPECT_EQ(g_->local_gotno, local + 2);
  EXPECT_EQ(s->root.dynindx, -1);
}

}  // namespace
