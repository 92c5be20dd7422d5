// Exception-frame editing over hand-made frame sections: equal CIEs of two
// sections merge, CIEs whose instructions do not fit the comparison buffer
// never do, FDEs of a merged CIE follow its rewrite to pc-relative
// pointers, a LEB128 field may not run past its record, and offset lookups
// in an edited section with no records find nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "elflink_util.h"

namespace {

struct EhLink {
  KelvPtr abfd = open_object(elflink_path("eh_bad.o"));
  std::unique_ptr<ElfTable> t;
  EhLink() {
    EXPECT_NE(abfd, nullptr);
    if (abfd) t = std::make_unique<ElfTable>(abfd.get());
  }
  eh_frame_hdr_info &eh() { return t->table()->eh_info; }

  // Edits one section as an input .eh_frame, as the discard pass does.
  bool edit(const char *name) {
    asection *sec = kelv_get_section_by_name(abfd.get(), name);
    EXPECT_NE(sec, nullptr) << name;
    if (sec == nullptr) return false;
    sec->output_section = sec;
    elf_obj_tdata *tdata = elf_tdata(abfd.get());
    elf_reloc_cookie cookie{};
    cookie.akelv = abfd.get();
    cookie.symcount = tdata->symtab_hdr.sh_size / 16;
    cookie.locsymcount = cookie.extsymoff = tdata->symtab_hdr.sh_info;
    cookie.extsymcount = cookie.symcount - cookie.extsymoff;
    cookie.locsyms = kelv_elf_get_elf_syms(abfd.get(), &tdata->symtab_hdr, cookie.locsymcount, 0,
                                           nullptr, nullptr, nullptr);
    Elf_Internal_Rela *relocs = _kelv_elf_link_read_relocs(abfd.get(), sec, nullptr, nullptr, false);
    cookie.rels = cookie.rel = relocs;
    cookie.relend = relocs + sec->reloc_count;
    bool changed = _kelv_elf_discard_section_eh_frame(abfd.get(), &t->info, sec,
                                                      _kelv_elf_reloc_symbol_deleted_p, &cookie);
    std::free(relocs);
    std::free(cookie.locsyms);
    return changed;
  }
  asection *sec(const char *name) { return kelv_get_section_by_name(abfd.get(), name); }
};

TEST(ElfEhFrame, EqualCiesMergeLongOnesDoNot) {
  EhLink l;
  ASSERT_NE(l.abfd, nullptr);
  l.eh().table = true;
  EXPECT_FALSE(l.edit(".eh_same1"));
  // The second section's CIE repeats the first one's: only its FDE stays,
  // pointing back into the first section.
  EXPECT_TRUE(l.edit(".eh_same2"));
  EXPECT_EQ(l.sec(".eh_same2")->_cooked_size, l.sec(".eh_same2")->_raw_size - 0x14);
  // 60 bytes of instructions, equal in the first 50: both CIEs stay.
  EXPECT_FALSE(l.edit(".eh_long1"));
  EXPECT_FALSE(l.edit(".eh_long2"));
  EXPECT_EQ(l.sec(".eh_long2")->_cooked_size, l.sec(".eh_long2")->_raw_size);
  EXPECT_EQ(l.sec(".eh_long2")->sec_info_type, ELF_INFO_TYPE_EH_FRAME);
  EXPECT_EQ(l.eh().fde_count, 4u);
  EXPECT_TRUE(l.eh().table);
}

// In a shared link absolute FDE pointers become pc-relative. .eh_b's first
// FDE uses the CIE merged into .eh_a's, which is rewritten, so its place
// needs no run-time relocation either (-2), although .eh_b's own kept CIE
// is pc-relative already and its FDE keeps its relocation.
TEST(ElfEhFrame, FdesOfAMergedCieFollowItsRewrite) {
  EhLink l;
  ASSERT_NE(l.abfd, nullptr);
  l.t->info.shared = true;
  l.t->info.executable = false;
  const kelv_vma pcrel = static_cast<kelv_vma>(-2);
  EXPECT_FALSE(l.edit(".eh_a"));
  EXPECT_EQ(_kelv_elf_eh_frame_section_offset(l.abfd.get(), l.sec(".eh_a"), 0x14 + 8), pcrel);
  EXPECT_TRUE(l.edit(".eh_b"));
  asection *b = l.sec(".eh_b");
  EXPECT_EQ(b->_cooked_size, b->_raw_size - 0x14);
  EXPECT_EQ(_kelv_elf_eh_frame_section_offset(l.abfd.get(), b, 0x14 + 8), pcrel);
  EXPECT_EQ(_kelv_elf_eh_frame_section_offset(l.abfd.get(), b, 0x3c + 8), 0x3c + 8 - 0x14u);
}

TEST(ElfEhFrame, LebPastItsRecordLeavesTheSection) {
  EhLink l;
  ASSERT_NE(l.abfd, nullptr);
  l.eh().table = true;
  EXPECT_FALSE(l.edit(".eh_leb"));
  EXPECT_EQ(l.sec(".eh_leb")->sec_info_type, ELF_INFO_TYPE_NONE);
  EXPECT_FALSE(l.eh().table);
}

TEST(ElfEhFrame, OffsetInAnEmptyEditedSection) {
  EhLink l;
  ASSERT_NE(l.abfd, nullptr);
  asection *s = l.sec(".eh_same1");
  // An edited section with no records: the lookup finds nothing and keeps
  // the offset.
  elf_section_data(s)->sec_info = kelv_zalloc(l.abfd.get(), 64);
  s->sec_info_type = ELF_INFO_TYPE_EH_FRAME;
  s->_cooked_size = s->_raw_size;
  testing::internal::CaptureStderr();
  EXPECT_EQ(_kelv_elf_eh_frame_section_offset(l.abfd.get(), s, 4), 4u);
  testing::internal::GetCapturedStderr();
}

}  // namespace
