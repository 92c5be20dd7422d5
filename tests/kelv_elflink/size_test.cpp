// Sizing the dynamic sections through the library call: the back end's
// size hook runs whenever the link has a dynamic object, and the versions
// of a version script go to the symbols they name. The back end is a probe:
// the MIPS vector's record with the hooks replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/kelv_messages.h"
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

int match_pattern(kelv_elf_version_expr *e, const char *name) {
  return std::strcmp(e->pattern, "*") == 0 || std::strcmp(e->pattern, name) == 0;
}

// The versions of a script: each holds at most one global and one local
// pattern ("" for none).
struct Version {
  const char *name, *global, *local;
};

struct Script {
  std::vector<kelv_elf_version_tree> trees;
  std::vector<kelv_elf_version_expr> exprs;
  explicit Script(const std::vector<Version> &versions)
      : trees(versions.size()), exprs(2 * versions.size()) {
    unsigned int i = 0;
    for (const Version &v : versions) {
      kelv_elf_version_tree &t = trees[i];
      t.name = v.name;
      t.vernum = i + 1;
      t.name_indx = ~0u;
      if (i + 1 < trees.size()) t.next = &trees[i + 1];
      kelv_elf_version_expr *g = &exprs[2 * i], *loc = &exprs[2 * i + 1];
      g->pattern = v.global;
      loc->pattern = v.local;
      g->match = loc->match = match_pattern;
      if (*v.global != '\0') t.globals = g;
      if (*v.local != '\0') t.locals = loc;
      ++i;
    }
  }
  kelv_elf_version_tree *head() { return &trees[0]; }
};

// The version a regular definition of "foo" gets: the first global match
// wins; a named local ends the scan; among match-all locals the last one
// stands.
TEST(ElfVersions, VersionChosenForAnUnversionedName) {
  struct Row {
    std::vector<Version> script;
    const char *expected;
  };
  const Row rows[] = {
      {{{"V1", "", "*"}, {"V2", "", "*"}}, "V2"},
      {{{"V1", "", "*"}, {"V2", "", "*"}, {"V3", "bar", ""}}, "V2"},
      {{{"V1", "", "foo"}, {"V2", "", "*"}}, "V1"},
      {{{"V1", "", "*"}, {"V2", "foo", ""}, {"V3", "", "*"}}, "V2"},
      {{{"V1", "bar", ""}}, nullptr},
  };
  for (const Row &r : rows) {
    KelvPtr abfd = open_object(elflink_path("main.o"));
    ASSERT_NE(abfd, nullptr);
    ElfTable t(abfd.get());
    Script script(r.script);
    elf_link_hash_entry *h = t.entry("foo");
    h->root.type = kelv_link_hash_defined;
    h->root.u.def.section = abfd->sections;
    h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
    elf_assign_sym_version_info sinfo{abfd.get(), &t.info, script.head(), false};
    EXPECT_TRUE(_kelv_elf_link_assign_sym_version(h, &sinfo));
    const char *got = h->verinfo.vertree != nullptr ? h->verinfo.vertree->name : nullptr;
    EXPECT_STREQ(got, r.expected) << "script of " << r.script.size() << " versions, led by "
                                  << r.script.front().name;
  }
}

// A script's global "foo" in V1 counts as defined by "foo@V1" only when no
// shared object defines that name too; otherwise the sizing reports the
// version undefined.
TEST(ElfVersions, ScriptNameDefinedWithItsVersion) {
  for (const bool shared_too : {false, true}) {
    SCOPED_TRACE(shared_too ? "also defined by a shared object" : "regular definition only");
    ProbeLink l;
    ASSERT_NE(l.abfd, nullptr);
    l.t->info.shared = true;
    l.t->info.executable = false;
    l.t->info.traditional_format = true;
    ASSERT_TRUE(_kelv_elf_link_create_dynamic_sections(l.abfd.get(), &l.t->info));
    elf_link_hash_entry *h = l.t->entry("foo@V1");
    h->root.type = kelv_link_hash_defined;
    h->root.u.def.section = l.abfd->sections;
    h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
    if (shared_too) h->elf_link_hash_flags |= ELF_LINK_DEFD_DYNAMIC;
    Script script({{"V1", "foo", ""}});
    CapturedMessages messages;
    EXPECT_EQ(l.size(script.head()), !shared_too) << messages.text();
    EXPECT_EQ(script.exprs[0].symver, shared_too ? 0u : 1u);
    EXPECT_EQ(messages.contains("foo: undefined version: V1"), shared_too) << messages.text();
  }
}

}  // namespace
