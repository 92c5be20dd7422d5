// Vtable tracking of the section garbage collection: entry uses grow the
// used-entry array, children learn their parents' uses, and a parent chain
// that loops ends instead of recursing for ever. The mark follows a chain
// of thousands of sections without recursing either.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/command.h"
#include "common/files.h"
#include "elflink_util.h"

namespace {

struct GcLink {
  KelvPtr abfd = open_object(elflink_path("main.o"));
  std::unique_ptr<ElfTable> t;
  asection *data = nullptr;
  GcLink() {
    EXPECT_NE(abfd, nullptr);
    if (!abfd) return;
    t = std::make_unique<ElfTable>(abfd.get());
    data = kelv_get_section_by_name(abfd.get(), ".data");
  }
  elf_link_hash_entry *vtable(const char *name, kelv_size_type size) {
    elf_link_hash_entry *h = t->entry(name);
    h->root.type = kelv_link_hash_defined;
    h->root.u.def.section = data;
    h->root.u.def.value = 0;
    h->size = size;
    return h;
  }
};

TEST(ElfGcVtables, UsesGrowAndPropagate) {
  GcLink l;
  ASSERT_NE(l.abfd, nullptr);
  elf_link_hash_entry *parent = l.vtable("parent", 8);
  elf_link_hash_entry *child = l.vtable("child", 8);
  elf_link_hash_entry *bare = l.vtable("bare", 8);
  ASSERT_TRUE(_kelv_elf32_gc_record_vtentry(l.abfd.get(), l.data, parent, 4));
  // An entry past the vtable's size grows the array to cover it.
  ASSERT_TRUE(_kelv_elf32_gc_record_vtentry(l.abfd.get(), l.data, parent, 12));
  EXPECT_EQ(parent->vtable_entries_size, 16u);
  ASSERT_TRUE(_kelv_elf32_gc_record_vtentry(l.abfd.get(), l.data, child, 0));
  child->vtable_parent = parent;
  bare->vtable_parent = parent;
  ASSERT_TRUE(_kelv_elf32_gc_sections(l.abfd.get(), &l.t->info));
  // The child with uses of its own gets the parent's added (those its own
  // array covers); the one without shares the parent's array.
  ASSERT_NE(child->vtable_entries_used, nullptr);
  EXPECT_TRUE(child->vtable_entries_used[0]);
  EXPECT_TRUE(child->vtable_entries_used[1]);
  EXPECT_EQ(bare->vtable_entries_used, parent->vtable_entries_used);
  EXPECT_TRUE(parent->vtable_entries_used[3]);
}

TEST(ElfGcVtables, ParentCycleEnds) {
  GcLink l;
  ASSERT_NE(l.abfd, nullptr);
  elf_link_hash_entry *a = l.vtable("cycle_a", 8);
  elf_link_hash_entry *b = l.vtable("cycle_b", 8);
  ASSERT_TRUE(_kelv_elf32_gc_record_vtentry(l.abfd.get(), l.data, a, 0));
  ASSERT_TRUE(_kelv_elf32_gc_record_vtentry(l.abfd.get(), l.data, b, 4));
  a->vtable_parent = b;
  b->vtable_parent = a;
  EXPECT_TRUE(_kelv_elf32_gc_sections(l.abfd.get(), &l.t->info));
  EXPECT_TRUE(a->vtable_entries_used[0]);
  EXPECT_TRUE(b->vtable_entries_used[1]);
}

// A generated object whose kept section starts a chain of sections, each
// referencing the next; one more section references into the chain but is
// referenced by nothing. The whole chain is kept, the dead one goes, and
// the mark neither recurses through the chain nor rereads the symbols for
// every section (which took seconds at this length).
TEST(ElfGcMark, DeepChain) {
  constexpr int N = 30000;
  std::string src = ".section .text.start,\"ax\",@progbits\n__start: .word f0\n";
  for (int i = 0; i < N; ++i)
    src += ".section .text.f" + std::to_string(i) + ",\"ax\",@progbits\nf" + std::to_string(i) +
           ": .word " + (i + 1 < N ? "f" + std::to_string(i + 1) : std::string("0")) + "\n";
  src += ".section .text.dead,\"ax\",@progbits\n.word f7\n";
  TempDir dir("gc_chain");
  const std::string &s = dir.write("chain.s", src);
  const std::string obj = dir.file("chain.o");
  int status = 0;
  const std::string out = run_command(std::string(MIPS_CLANG) +
                                          " --target=mipsel-unknown-elf -mno-abicalls -fno-pic -c '" +
                                          s + "' -o '" + obj + "' 2>&1",
                                      "", &status);
  ASSERT_EQ(status, 0) << out;
  KelvPtr abfd = open_object(obj);
  ASSERT_NE(abfd, nullptr);
  ElfTable t(abfd.get());
  t.info.input_kelvs = abfd.get();
  abfd->link_next = nullptr;
  ASSERT_TRUE(kelv_link_add_symbols(abfd.get(), &t.info));
  asection *start = kelv_get_section_by_name(abfd.get(), ".text.start");
  ASSERT_NE(start, nullptr);
  start->flags |= KELV_SEC_KEEP;
  ASSERT_TRUE(_kelv_elf32_gc_sections(abfd.get(), &t.info));
  int kept = 0;
  for (asection *sec = abfd->sections; sec != nullptr; sec = sec->next)
    if (std::strncmp(sec->name, ".text.f", 7) == 0 && sec->gc_mark) ++kept;
  EXPECT_EQ(kept, N);
  asection *dead = kelv_get_section_by_name(abfd.get(), ".text.dead");
  ASSERT_NE(dead, nullptr);
  EXPECT_FALSE(dead->gc_mark);
  EXPECT_NE(dead->flags & KELV_SEC_EXCLUDE, 0u);
}

}  // namespace
