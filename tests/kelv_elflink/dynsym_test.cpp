// Dynamic symbols: which entries get an index, the names that go to the
// dynamic string table, and the final numbering.
#include <gtest/gtest.h>

#include "elflink_util.h"

namespace {

// Fixture of one descriptor and its link hash table. The descriptor is declared first because the
// table is built from it, and so the table is destroyed before the descriptor closes. If the open
// fails, t stays empty, which is why each test asserts abfd before it touches t.
struct DynLink {
  KelvPtr abfd = open_object(elflink_path("main.o"));
  std::unique_ptr<ElfTable> t;
  DynLink() {
    EXPECT_NE(abfd, nullptr);
    if (abfd) t = std::make_unique<ElfTable>(abfd.get());
  }
};

// Visibility alone does not decide: STV_HIDDEN and STV_INTERNAL keep a defined symbol out of the
// dynamic table, while an undefined or weak undefined one still gets its index.
TEST(ElfDynamicSymbols, HiddenDefinitionIsMadeLocal) {
  DynLink l;
  ASSERT_NE(l.abfd, nullptr);
  struct Row {
    kelv_link_hash_type type;
    uint8_t other;
    bool indexed;
  } rows[] = {
      {kelv_link_hash_defined, STV_HIDDEN, false},
      {kelv_link_hash_defined, STV_INTERNAL, false},
      {kelv_link_hash_defined, STV_PROTECTED, true},
      {kelv_link_hash_undefined, STV_HIDDEN, true},
      {kelv_link_hash_undefweak, STV_HIDDEN, true},
  };
  int i = 0;
  for (const Row &r : rows) {
    // A new name for each row (s0 to s4) gives each a new entry, with no index or flags left from
    // the row before.
    std::string name = "s" + std::to_string(i++);
    elf_link_hash_entry *h = l.t->entry(name.c_str());
    h->root.type = r.type;
    h->other = r.other;
    ASSERT_TRUE(_kelv_elf_link_record_dynamic_symbol(&l.t->info, h));
    EXPECT_EQ(h->dynindx != -1, r.indexed) << name;
    EXPECT_EQ(elf_link_flag(h, ELF_LINK_MADE_LOCAL), !r.indexed) << name;
  }
}

TEST(ElfDynamicSymbols, VersionedNamesShareTheBareName) {
  DynLink l;
  ASSERT_NE(l.abfd, nullptr);
  elf_link_hash_entry *hidden = l.t->entry("foo@V1");
  elf_link_hash_entry *deflt = l.t->entry("foo@@V2");
  hidden->root.type = deflt->root.type = kelv_link_hash_undefined;
  ASSERT_TRUE(_kelv_elf_link_record_dynamic_symbol(&l.t->info, hidden));
  elf_strtab_hash *dynstr = l.t->table()->dynstr;
  ASSERT_NE(dynstr, nullptr);
  // Measured after the first name went in, so the string table exists and already holds the bare
  // name; the second version must then add no bytes.
  kelv_size_type size = _kelv_elf_strtab_size(dynstr);
  ASSERT_TRUE(_kelv_elf_link_record_dynamic_symbol(&l.t->info, deflt));
  EXPECT_EQ(_kelv_elf_strtab_size(dynstr), size);
  EXPECT_EQ(hidden->dynstr_index, deflt->dynstr_index);
  EXPECT_EQ(_kelv_elf_strtab_add(dynstr, "foo", false), hidden->dynstr_index);
}

TEST(ElfDynamicSymbols, Renumbering) {
  DynLink l;
  ASSERT_NE(l.abfd, nullptr);
  // No dynamic symbol at all: 0, not 1 for the null entry.
  EXPECT_EQ(_kelv_elf_link_renumber_dynsyms(l.abfd.get(), &l.t->info), 0u);
  elf_link_hash_entry *h = l.t->entry("g");
  h->root.type = kelv_link_hash_undefined;
  ASSERT_TRUE(_kelv_elf_link_record_dynamic_symbol(&l.t->info, h));
  // The null entry plus g make 2, and g takes index 1.
  EXPECT_EQ(_kelv_elf_link_renumber_dynsyms(l.abfd.get(), &l.t->info), 2u);
  EXPECT_EQ(h->dynindx, 1);
  EXPECT_EQ(l.t->table()->dynsymcount, 2u);
  // Hiding it forced-local drops its index.
  _kelv_elf_link_hash_hide_symbol(&l.t->info, h, true);
  EXPECT_EQ(h->dynindx, -1);
  EXPECT_TRUE(elf_link_flag(h, ELF_LINK_MADE_LOCAL));
}

}  // namespace

namespace {

// Without optimize, the count is the largest table size not above dynsymcount: 36 symbols still
// give 17 buckets, 37 give 37. The count is set directly, so no symbols need recording.
TEST(ElfDynamicSymbols, BucketCounts) {
  DynLink l;
  ASSERT_NE(l.abfd, nullptr);
  struct Row {
    kelv_size_type dynsyms;
    unsigned long buckets;
  } rows[] = {{0, 1}, {2, 1}, {3, 3}, {16, 3}, {17, 17}, {36, 17}, {37, 37}, {40000, 32771}};
  for (const Row &r : rows) {
    l.t->table()->dynsymcount = r.dynsyms;
    EXPECT_EQ(compute_bucket_count(&l.t->info), r.buckets) << r.dynsyms;
  }
  // The optimising search over no hash codes has no candidate: .hash still
  // gets one bucket, never none.
  l.t->table()->dynsymcount = 1;
  l.t->info.optimize = true;
  EXPECT_EQ(compute_bucket_count(&l.t->info), 1u);
}

}  // namespace
