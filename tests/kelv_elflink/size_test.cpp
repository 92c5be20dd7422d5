// Sizing the dynamic sections through the library call: the back end's
// size hook runs whenever the link has a dynamic object. The back end is a
// probe: the MIPS vector's record with the hooks replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "elflink_util.h"

namespace {

int size_hook_calls = 0;
kelv *size_hook_output = nullptr;

kelv_boolean probe_size_hook(kelv *output, kelv_link_info *) {
  ++size_hook_calls;
  size_hook_output = output;
  return true;
}

// A descriptor of main.o whose vector carries the probe back end, with an
// ELF link hash table of the MIPS vector; the vector is put back before the
// descriptor closes.
struct ProbeLink {
  KelvPtr abfd = open_object(elflink_path("main.o"));
  std::unique_ptr<ElfTable> t;
  kelv_target vec{};
  elf_backend_data bed{};
  const kelv_target *saved = nullptr;
  ProbeLink() {
    EXPECT_NE(abfd, nullptr);
    if (!abfd) return;
    t = std::make_unique<ElfTable>(abfd.get());
    saved = abfd->xvec;
    vec = *saved;
    bed = *get_elf_backend_data(abfd.get());
    bed.elf_backend_always_size_sections = nullptr;
    bed.elf_backend_create_dynamic_sections = nullptr;
    bed.elf_backend_size_dynamic_sections = probe_size_hook;
    vec.backend_data = &bed;
    abfd->xvec = &vec;
    size_hook_calls = 0;
    size_hook_output = nullptr;
  }
  ~ProbeLink() {
    if (abfd) abfd->xvec = saved;
  }
  bool size(kelv_elf_version_tree *verdefs = nullptr) {
    asection *interp = nullptr;
    return kelv_elf32_size_dynamic_sections(abfd.get(), nullptr, nullptr, nullptr, nullptr,
                                            &t->info, &interp, verdefs);
  }
};

TEST(ElfSizeDynamic, BackEndHookRunsWithADynamicObject) {
  ProbeLink l;
  ASSERT_NE(l.abfd, nullptr);
  // No dynamic object: nothing for the back end to size.
  EXPECT_TRUE(l.size());
  EXPECT_EQ(size_hook_calls, 0);
  // A dynamic object without dynamic sections (a static link with a GOT).
  l.t->table()->dynobj = l.abfd.get();
  ASSERT_FALSE(l.t->table()->dynamic_sections_created);
  EXPECT_TRUE(l.size());
  EXPECT_EQ(size_hook_calls, 1);
  EXPECT_EQ(size_hook_output, l.abfd.get());
}

}  // namespace
