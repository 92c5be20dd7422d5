// Adding an object's and an archive's symbols to an ELF link: the kinds,
// flags and sizes entries end with, common alignment, member selection by
// the archive map, and shared objects with versions and needed names.
#include <gtest/gtest.h>

#include <cstring>

#include "common/files.h"
#include "common/kelv_messages.h"
#include "elflink_util.h"

namespace {

struct Link {
  KelvPtr main = open_object(elflink_path("main.o"));
  std::unique_ptr<ElfTable> t;
  Link() {
    EXPECT_NE(main, nullptr);
    if (main) t = std::make_unique<ElfTable>(main.get());
  }
  bool add(kelv *abfd) { return main->xvec->_kelv_link_add_symbols(abfd, &t->info); }
  elf_link_hash_entry *find(const char *name) { return t->entry(name, false); }
};

TEST(ElfAddSymbols, ObjectThenArchive) {
  Link l;
  ASSERT_TRUE(l.add(l.main.get()));
  ArchivePtr ar(open_object(elflink_path("members.a"), nullptr, kelv_archive).release());
  ASSERT_NE(ar, nullptr);
  ASSERT_TRUE(l.add(ar.get()));

  // comm2 is pulled by a real data definition; need_c only once need_b
  // asked for it (a second pass); the member that only declares comm
  // common and the one defining the weakly referenced wundef stay out.
  EXPECT_EQ(link_events().added, (std::vector<std::string>{"comm2_def.o for comm2",
                                                           "need_b.o for need_b",
                                                           "need_c.o for need_c"}));

  elf_link_hash_entry *gdata = l.find("gdata");
  ASSERT_NE(gdata, nullptr);
  EXPECT_EQ(gdata->root.type, kelv_link_hash_defined);
  EXPECT_EQ(gdata->elf_link_hash_flags, ELF_LINK_DEFD_REGULAR);
  EXPECT_EQ(gdata->type, STT_OBJECT);
  EXPECT_EQ(gdata->size, 4u);

  EXPECT_EQ(l.find("wk")->root.type, kelv_link_hash_defweak);
  elf_link_hash_entry *wundef = l.find("wundef");
  EXPECT_EQ(wundef->root.type, kelv_link_hash_undefweak);
  EXPECT_EQ(wundef->elf_link_hash_flags, ELF_LINK_REFD_REGULAR);

  elf_link_hash_entry *need_b = l.find("need_b");
  EXPECT_EQ(need_b->root.type, kelv_link_hash_defined);
  EXPECT_EQ(need_b->elf_link_hash_flags,
            ELF_LINK_REFD_REGULAR | ELF_LINK_REFD_REGULAR_STRONG | ELF_LINK_DEFD_REGULAR);
  EXPECT_EQ(l.find("comm2")->root.type, kelv_link_hash_defined);

  // Commons: the largest size, and the alignment of the strictest input
  // (st_value 1 is power 0, st_value 8 raises it to 3).
  elf_link_hash_entry *comm = l.find("comm");
  ASSERT_EQ(comm->root.type, kelv_link_hash_common);
  EXPECT_EQ(comm->root.u.c.size, 8u);
  EXPECT_EQ(comm->root.u.c.p->alignment_power, 2u);
  elf_link_hash_entry *comm1 = l.find("comm1");
  ASSERT_EQ(comm1->root.type, kelv_link_hash_common);
  EXPECT_EQ(comm1->root.u.c.p->alignment_power, 3u);

  // Each external symbol's slot points at its resolved entry.
  elf_obj_tdata *t = elf_tdata(l.main.get());
  auto **hashes = reinterpret_cast<elf_link_hash_entry **>(t->sym_hashes);
  ASSERT_NE(hashes, nullptr);
  std::size_t n = t->symtab_hdr.sh_size / 16 - t->symtab_hdr.sh_info;
  EXPECT_NE(std::find(hashes, hashes + n, gdata), hashes + n);
  EXPECT_NE(std::find(hashes, hashes + n, need_b), hashes + n);

  int loaded = 0;
  for (auto *p = l.t->table()->loaded; p != nullptr; p = p->next) ++loaded;
  EXPECT_EQ(loaded, 4);
}

TEST(ElfAddSymbols, ArchiveWithoutMap) {
  // An archive of members but no map cannot be searched.
  std::string path = elflink_path("nomap.a");
  std::string cmd = std::string(LLVM_AR) + " rcS " + path + " " + elflink_path("need_c.o");
  std::remove(path.c_str());
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Link l;
  ArchivePtr ar(open_object(path, nullptr, kelv_archive).release());
  ASSERT_NE(ar, nullptr);
  EXPECT_FALSE(l.add(ar.get()));
  EXPECT_EQ(kelv_get_error(), kelv_error_no_armap);
}

TEST(ElfAddSymbols, SharedObjectVersionsAndNeeded) {
  Link l;
  KelvPtr dso = open_object(elflink_path("libdso.so"));
  ASSERT_NE(dso, nullptr);
  ASSERT_TRUE(l.add(dso.get()));
  elf_link_hash_table *htab = l.t->table();
  EXPECT_TRUE(htab->dynamic_sections_created);
  EXPECT_STREQ(elf_tdata(dso.get())->dt_name, "libdso.so");
  // None of its sections go to the output; the link's dynamic sections
  // are made in it, the first dynamic input.
  EXPECT_EQ(kelv_get_section_by_name(dso.get(), ".text"), nullptr);
  EXPECT_EQ(htab->dynobj, dso.get());
  asection *dynsym = kelv_get_section_by_name(dso.get(), ".dynsym");
  ASSERT_NE(dynsym, nullptr);
  EXPECT_NE(dynsym->flags & KELV_SEC_LINKER_CREATED, 0u);

  // Default versions get two separators and their bare and hidden names
  // as aliases; the hidden version one separator.
  elf_link_hash_entry *v2 = l.find("vdata@@V2");
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->root.type, kelv_link_hash_defined);
  EXPECT_TRUE(elf_link_flag(v2, ELF_LINK_DEFD_DYNAMIC));
  ASSERT_NE(v2->verinfo.verdef, nullptr);
  EXPECT_STREQ(v2->verinfo.verdef->vd_nodename, "V2");
  elf_link_hash_entry *bare = l.find("vdata");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->root.type, kelv_link_hash_indirect);
  EXPECT_EQ(elf_link_follow(bare), v2);
  EXPECT_EQ(l.find("vdata@V1")->root.type, kelv_link_hash_defined);
  EXPECT_EQ(elf_link_follow(l.find("vfunc")), l.find("vfunc@@V1"));

  // One DT_NEEDED for the soname; the same library again adds nothing.
  auto needed_count = [&] {
    asection *dyn = kelv_get_section_by_name(htab->dynobj, ".dynamic");
    int n = 0;
    for (kelv_size_type off = 0; off + 8 <= dyn->_raw_size; off += 8)
      if (kelv_getl32(dyn->contents + off) == DT_NEEDED) ++n;
    return n;
  };
  EXPECT_EQ(needed_count(), 1);
  KelvPtr again = open_object(elflink_path("libdso.so"));
  ASSERT_TRUE(l.add(again.get()));
  EXPECT_EQ(needed_count(), 1);
  EXPECT_EQ(elf_tdata(again.get())->sym_hashes, nullptr);
}

TEST(ElfAddSymbols, SharedDefinitionYieldsToRegular) {
  Link l;
  ASSERT_TRUE(l.add(l.main.get()));
  KelvPtr dso = open_object(elflink_path("libdso.so"));
  ASSERT_NE(dso, nullptr);
  asection *data = kelv_get_section_by_name(dso.get(), ".data");
  ASSERT_NE(data, nullptr);
  // gdata (and the weak wk) of the regular object against a strong data
  // definition of the shared object: the shared one becomes a reference.
  for (const char *name : {"gdata", "wk"}) {
    Elf_Internal_Sym sym{};
    sym.st_info = elf_st_info(STB_GLOBAL, STT_OBJECT);
    sym.st_size = 4;
    asection *sec = data;
    kelv_vma value = 0;
    elf_link_hash_entry *h = nullptr;
    kelv_boolean skip = false, override = false, type_ok = false, size_ok = false;
    ASSERT_TRUE(_kelv_elf_merge_symbol(dso.get(), &l.t->info, name, &sym, &sec, &value, &h, &skip,
                                       &override, &type_ok, &size_ok, false))
        << name;
    EXPECT_FALSE(skip) << name;
    EXPECT_TRUE(override) << name;
    EXPECT_TRUE(kelv_is_und_section(sec)) << name;
    EXPECT_TRUE(elf_link_flag(h, ELF_LINK_DEFD_IN_SHARED)) << name;
  }
  EXPECT_TRUE(link_events().reports.empty());
}

// Writes a copy of libdso.so with one field of a section header changed.
std::string patched_dso(const char *section, std::size_t field_offset, uint32_t value) {
  std::vector<uint8_t> b = read_file(elflink_path("libdso.so"));
  uint32_t shoff = kelv_getl32(&b[0x20]);
  uint16_t shnum = kelv_getl16(&b[0x30]), shstrndx = kelv_getl16(&b[0x32]);
  uint32_t strs = kelv_getl32(&b[shoff + shstrndx * 40 + 16]);
  for (uint16_t i = 0; i < shnum; ++i) {
    uint8_t *sh = &b[shoff + i * 40];
    if (std::strcmp(reinterpret_cast<char *>(&b[strs + kelv_getl32(sh)]), section) == 0)
      kelv_putl32(value, sh + field_offset);
  }
  std::string path = elflink_path(std::string("patched") + section + ".so");
  write_file(path, b);
  return path;
}

TEST(ElfAddSymbols, VersionTableShorterThanSymbols) {
  Link l;
  // .gnu.version with room for two of the six dynamic symbols.
  KelvPtr dso = open_object(patched_dso(".gnu.version", 20, 4));
  ASSERT_NE(dso, nullptr);
  EXPECT_FALSE(l.add(dso.get()));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
}

TEST(ElfAddSymbols, VersionAboveDefinitionCount) {
  Link l;
  // sh_info of .gnu.version_d is the number of definitions: with 2 of 3,
  // vdata@@V2 (index 3) names a definition that is not there.
  KelvPtr dso = open_object(patched_dso(".gnu.version_d", 28, 2));
  ASSERT_NE(dso, nullptr);
  CapturedMessages messages;
  EXPECT_FALSE(l.add(dso.get()));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_NE(messages.text().find("invalid version 3 (max 2)"), std::string::npos)
      << messages.text();
}

TEST(ElfAddSymbols, VersionDefinitionGap) {
  // The second definition (V1, index 2) renumbered 4: the indexes read are
  // 1, 4 and 3, and the symbols of version 2 name the empty slot.
  std::vector<uint8_t> b = read_file(elflink_path("libdso.so"));
  uint32_t shoff = kelv_getl32(&b[0x20]);
  uint16_t shnum = kelv_getl16(&b[0x30]), shstrndx = kelv_getl16(&b[0x32]);
  uint32_t strs = kelv_getl32(&b[shoff + shstrndx * 40 + 16]);
  bool patched = false;
  for (uint16_t i = 0; i < shnum; ++i) {
    const uint8_t *sh = &b[shoff + i * 40];
    if (std::strcmp(reinterpret_cast<const char *>(&b[strs + kelv_getl32(sh)]), ".gnu.version_d") != 0)
      continue;
    const uint32_t first = kelv_getl32(sh + 16);
    const uint32_t second = first + kelv_getl32(&b[first + 16]);  // vd_next
    ASSERT_EQ(kelv_getl16(&b[second + 4]), 2u);                    // vd_ndx
    kelv_putl16(4, &b[second + 4]);
    patched = true;
  }
  ASSERT_TRUE(patched);
  const std::string path = elflink_path("gap.so");
  write_file(path, b);
  Link l;
  KelvPtr dso = open_object(path);
  ASSERT_NE(dso, nullptr);
  CapturedMessages messages;
  EXPECT_FALSE(l.add(dso.get()));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_NE(messages.text().find("invalid version 2 (max 3)"), std::string::npos)
      << messages.text();
}

}  // namespace
