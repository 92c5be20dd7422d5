// The ELF link hash table: new entries, the table's initial state, and the
// moving of link facts from an indirect entry to its target.
#include <gtest/gtest.h>

#include "elflink_util.h"

namespace {

TEST(ElfLinkHash, NewEntryAndTable) {
  KelvPtr abfd = open_object(program_path("fixture_el_o.o"));
  ASSERT_NE(abfd, nullptr);
  ElfTable t(abfd.get());
  ASSERT_NE(t.info.hash, nullptr);
  EXPECT_TRUE(is_elf_hash_table(&t.info));
  elf_link_hash_table *htab = t.table();
  EXPECT_EQ(htab->dynsymcount, 1u);
  EXPECT_EQ(htab->bucketcount, 0u);
  EXPECT_EQ(htab->dynobj, nullptr);
  EXPECT_EQ(htab->eh_info.hdr_sec, nullptr);
  // The MIPS back end does not reference-count, so slots start unused.
  EXPECT_EQ(htab->init_refcount.refcount, -1);
  EXPECT_EQ(htab->init_offset.offset, UINT64_MAX);

  elf_link_hash_entry *h = t.entry("f");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->root.type, kelv_link_hash_new);
  EXPECT_EQ(h->indx, -1);
  EXPECT_EQ(h->dynindx, -1);
  EXPECT_EQ(h->got.refcount, -1);
  EXPECT_EQ(h->plt.refcount, -1);
  EXPECT_EQ(h->elf_link_hash_flags, ELF_LINK_NOT_FROM_ELF);
  EXPECT_EQ(t.entry("f", false), h);
  EXPECT_EQ(t.entry("g", false), nullptr);

  int seen = 0;
  elf_link_hash_traverse<int>(htab, [](elf_link_hash_entry *, int *n) { return ++*n, true; },
                              &seen);
  EXPECT_EQ(seen, 1);
}

TEST(ElfLinkHash, CopyIndirect) {
  KelvPtr abfd = open_object(program_path("fixture_el_o.o"));
  ASSERT_NE(abfd, nullptr);
  ElfTable t(abfd.get());
  const elf_backend_data *bed = get_elf_backend_data(abfd.get());

  elf_link_hash_entry *dir = t.entry("dir");
  elf_link_hash_entry *ind = t.entry("ind");
  ind->elf_link_hash_flags = ELF_LINK_REFD_REGULAR | ELF_LINK_DEFD_REGULAR | 0x1000;
  ind->got.offset = 8;
  ind->dynindx = 3;
  ind->dynstr_index = 7;

  // Not yet indirect: only the reference flags move.
  _kelv_elf_link_hash_copy_indirect(bed, dir, ind);
  EXPECT_EQ(dir->elf_link_hash_flags, ELF_LINK_NOT_FROM_ELF | ELF_LINK_REFD_REGULAR | 0x1000);
  EXPECT_EQ(dir->dynindx, -1);

  ind->root.type = kelv_link_hash_indirect;
  ind->root.u.i.link = &dir->root;
  _kelv_elf_link_hash_copy_indirect(bed, dir, ind);
  EXPECT_EQ(dir->got.offset, 8u);
  EXPECT_EQ(ind->got.refcount, -1);
  EXPECT_EQ(dir->dynindx, 3);
  EXPECT_EQ(dir->dynstr_index, 7u);
  EXPECT_EQ(ind->dynindx, -1);
  EXPECT_EQ(ind->dynstr_index, 0u);
  EXPECT_EQ(elf_link_follow(ind), dir);

  // Both with a dynamic index: both stay, and the conflict is reported.
  ind->dynindx = 4;
  testing::internal::CaptureStderr();
  _kelv_elf_link_hash_copy_indirect(bed, dir, ind);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dir->dynindx, 3);
  EXPECT_EQ(ind->dynindx, 4);
  EXPECT_NE(err.find("assertion fail elf:1502"), std::string::npos) << err;
}

}  // namespace
