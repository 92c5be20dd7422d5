// Damaged files: one broken field per row, files cut at every length, loops
// of linked headers, and the extended section numbering.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/elf_builder.h"
#include "common/elf_test_util.h"

namespace {

// fixture_el_o.o: little-endian ELF32, 17 headers, the names table at 15.
constexpr std::size_t ehdr_shoff = 32, ehdr_phoff = 28, ehdr_phentsize = 42, ehdr_phnum = 44;
constexpr std::size_t ehdr_shentsize = 46, ehdr_shnum = 48, ehdr_shstrndx = 50;
// Byte offsets inside a 40-byte ELF32 section header. These fields are four bytes wide, which is
// why Image::shdr takes no width.
constexpr std::size_t sh_name = 0, sh_type = 4, sh_offset = 16, sh_size = 20, sh_link = 24;
constexpr std::size_t sh_info = 28, sh_entsize = 36;

// The two failures differ in the error code left behind: not_recognized means the contents are
// inconsistent, truncated means that something the headers describe lies outside the file.
enum class Outcome { recognized, not_recognized, truncated };

// A little-endian ELF32 file in memory that a row can patch. shoff is read once at load time, so
// shdr still finds the real table after a row has overwritten the offset in the file header.
struct Image {
  std::vector<uint8_t> bytes;
  uint64_t shoff;
  void set(std::size_t off, uint64_t v, int width) { put_uint(bytes, off, v, width, false); }
  // The index is in file numbering with the null header as 0. For example shdr(15, sh_offset, v)
  // patches four bytes at shoff + 600 + 16.
  void shdr(uint32_t index, std::size_t field, uint64_t v) { set(shoff + index * 40 + field, v, 4); }
  uint64_t shdr_get(uint32_t index, std::size_t field) const {
    return get_uint(bytes, shoff + index * 40 + field, 4, false);
  }
};

// One damage case. The damage runs on a fresh copy of the file, and check runs only if the damaged
// file was still recognized.
struct Row {
  const char *what;
  const char *file;
  std::function<void(Image &)> damage;
  Outcome outcome;
  const char *message;  // expected in the diagnostics, or none
  std::function<void(kelv *)> check;
};

Image load(const char *file) {
  Image img{read_file(program_path(file)), 0};
  // Must come before any damage, since the shdr accessors depend on this value.
  img.shoff = get_uint(img.bytes, ehdr_shoff, 4, false);
  return img;
}

asection *section(kelv *abfd, const char *name) { return kelv_get_section_by_name(abfd, name); }

const char *const obj = "fixture_el_o.o";
const char *const exe = "fixture_el";

// Damage to the tables the reader cannot do without refuses the file, while damage confined to one
// relocation table or one name leaves it readable with a plain section, an empty name or a
// message. The header indices used here belong to the fixture: 2 is .rel.text, 14 the symbol
// table, 15 the section names and 16 .strtab.
const Row rows[] = {
    {"section headers past the end", obj, [](Image &i) { i.set(ehdr_shoff, 0x100000, 4); },
     Outcome::truncated, nullptr, nullptr},
    {"section header table runs past the end", obj,
     [](Image &i) { i.set(ehdr_shoff, i.bytes.size() - 100, 4); }, Outcome::truncated, nullptr,
     nullptr},
    {"section count larger than the file", obj, [](Image &i) { i.set(ehdr_shnum, 0xfeff, 2); },
     Outcome::truncated, nullptr, nullptr},
    {"section header size wrong", obj, [](Image &i) { i.set(ehdr_shentsize, 39, 2); },
     Outcome::not_recognized, nullptr, nullptr},
    {"section header size zero", obj, [](Image &i) { i.set(ehdr_shentsize, 0, 2); },
     Outcome::not_recognized, nullptr, nullptr},
    {"name table index past the table", obj, [](Image &i) { i.set(ehdr_shstrndx, 17, 2); },
     Outcome::not_recognized, nullptr, nullptr},
    {"escaped name table index past the table", obj,
     [](Image &i) {
       // 0xffff is the escape value: the real index is then taken from sh_link of header 0, so
       // both fields must be set to reach the bounds check on 5000.
       i.set(ehdr_shstrndx, 0xffff, 2);
       i.shdr(0, sh_link, 5000);
     },
     Outcome::not_recognized, nullptr, nullptr},
    {"name table past the end", obj, [](Image &i) { i.shdr(15, sh_offset, 0x100000); },
     Outcome::truncated, nullptr, nullptr},
    {"name table larger than the file", obj, [](Image &i) { i.shdr(15, sh_size, 0xffffffff); },
     Outcome::truncated, nullptr, nullptr},
    {"section name past the name table", obj, [](Image &i) { i.shdr(1, sh_name, 0x7fff); },
     Outcome::recognized, "invalid string offset 32767 >= 160 for section `.shstrtab'",
     [](kelv *abfd) {
       // The section is looked up by header index, because its name could not be read and came out
       // empty.
       asection *s = elf_elfsections(abfd)[1]->kelv_section;
       ASSERT_NE(s, nullptr);
       EXPECT_STREQ(s->name, "");
     }},
    {"relocation entry size zero", obj, [](Image &i) { i.shdr(2, sh_entsize, 0); },
     Outcome::recognized, nullptr,
     [](kelv *abfd) {
       // Without a usable entry size the table is kept as an ordinary section, and .text gets no
       // relocations from it.
       ASSERT_NE(section(abfd, ".rel.text"), nullptr);
       EXPECT_EQ(section(abfd, ".text")->reloc_count, 0u);
     }},
    {"relocation link 0 with one symbol table", obj, [](Image &i) { i.shdr(2, sh_link, 0); },
     Outcome::recognized, nullptr,
     [](kelv *abfd) {
       // With a single symbol table the missing link can be filled in, so the relocations are
       // attached to .text and no separate section is made. The count is the table size divided by
       // the 8 bytes of an ELF32 REL entry.
       EXPECT_EQ(section(abfd, ".rel.text"), nullptr);
       EXPECT_EQ(section(abfd, ".text")->reloc_count,
                 elf_section_data(section(abfd, ".text"))->rel_hdr.sh_size / 8);
       // The zero link has been replaced by the index of the only symbol table.
       EXPECT_EQ(elf_section_data(section(abfd, ".text"))->rel_hdr.sh_link, 14u);
     }},
    {"relocation link into the reserved range", obj, [](Image &i) { i.shdr(2, sh_link, 0xff05); },
     Outcome::recognized, "invalid link 65285 for reloc section .rel.text (index 2)",
     [](kelv *abfd) { EXPECT_NE(section(abfd, ".rel.text"), nullptr); }},
    {"relocation target past the table", obj, [](Image &i) { i.shdr(2, sh_info, 999); },
     Outcome::recognized, nullptr,
     [](kelv *abfd) { EXPECT_NE(section(abfd, ".rel.text"), nullptr); }},
    {"relocations of themselves", obj, [](Image &i) { i.shdr(2, sh_info, 2); },
     Outcome::not_recognized, nullptr, nullptr},
    {"relocations of a relocation table", obj, [](Image &i) { i.shdr(2, sh_info, 5); },
     Outcome::not_recognized, nullptr, nullptr},
    {"string tables linked in a loop", obj,
     [](Image &i) {
       // Type 3 is a string table. Header 9 then links to 16 and 16 back to 9, so a reader that
       // follows links without noticing the repeat would never finish.
       i.shdr(9, sh_type, 3);  // .comment becomes a string table linked to .strtab
       i.shdr(9, sh_link, 16);
       i.shdr(16, sh_link, 9);
     },
     Outcome::not_recognized, nullptr, nullptr},
    {"extension table not linked to the symbol table", obj,
     [](Image &i) {
       // Type 18 holds the extended section indices of a symbol table and has to link to that
       // table. Here it links to header 1, which is not the symbol table at 14.
       i.shdr(3, sh_type, 18);
       i.shdr(3, sh_link, 1);
     },
     Outcome::not_recognized, nullptr, nullptr},
    {"symbol table linked past the table", obj, [](Image &i) { i.shdr(14, sh_link, 999); },
     Outcome::recognized, nullptr, nullptr},
    {"relocatable without section headers", obj, [](Image &i) { i.set(ehdr_shoff, 0, 4); },
     Outcome::not_recognized, nullptr, nullptr},
    {"identification version 0", obj, [](Image &i) { i.bytes[6] = 0; }, Outcome::not_recognized,
     nullptr, nullptr},
    {"byte order 3", obj, [](Image &i) { i.bytes[5] = 3; }, Outcome::not_recognized, nullptr,
     nullptr},
    {"core file", obj, [](Image &i) { i.set(16, 4, 2); }, Outcome::not_recognized, nullptr,
     nullptr},
    {"program header size wrong", exe, [](Image &i) { i.set(ehdr_phentsize, 33, 2); },
     Outcome::not_recognized, nullptr, nullptr},
    {"program headers past the end", exe, [](Image &i) { i.set(ehdr_phoff, 0x7fffffff, 4); },
     Outcome::truncated, nullptr, nullptr},
    {"program header count larger than the file", exe, [](Image &i) { i.set(ehdr_phnum, 0xffff, 2); },
     Outcome::truncated, nullptr, nullptr},
};

TEST(Malformed, OneBrokenFieldPerRow) {
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Image img = load(r.file);
    r.damage(img);
    TempFile f(img.bytes);
    // Has to exist before the file is opened, since it collects only what is printed while it
    // lives.
    CapturedMessages msgs;
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    // The descriptor comes back for refused files too, so a null here is a failure to open and not
    // a verdict on the contents.
    ASSERT_NE(abfd, nullptr);
    switch (r.outcome) {
      case Outcome::recognized:
        EXPECT_TRUE(ok) << kelv_errmsg(kelv_get_error());
        // The checks dereference sections, so they are skipped when the file was refused.
        if (ok && r.check) r.check(abfd.get());
        break;
      case Outcome::not_recognized:
        EXPECT_FALSE(ok);
        EXPECT_EQ(kelv_get_error(), kelv_error_file_not_recognized);
        break;
      case Outcome::truncated:
        EXPECT_FALSE(ok);
        EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
        break;
    }
    // Looked for in every outcome, so a row may also expect a message from a file that is refused.
    if (r.message != nullptr) { EXPECT_TRUE(msgs.contains(r.message)) << r.message; }
  }
}

// The last name of the section-name table loses its terminator.
TEST(Malformed, UnterminatedLastStringReadsTerminated) {
  Image img = load(obj);
  uint64_t off = img.shdr_get(15, sh_offset), size = img.shdr_get(15, sh_size);
  // The byte about to be overwritten must be the terminator, or the rest of the test would prove
  // nothing.
  ASSERT_EQ(img.bytes[off + size - 1], 0);
  // Starts at the last character of the final name and walks back until the byte before it is a
  // zero. With a table of 0 . a b 0 the size is 5, the walk starts at 3 and stops at 1.
  uint64_t last = size - 2;
  while (img.bytes[off + last - 1] != 0) last--;
  // Copied while the terminator is still in place, because this constructor reads up to the zero
  // byte.
  std::string name(reinterpret_cast<const char *>(&img.bytes[off + last]));
  img.bytes[off + size - 1] = 'X';
  TempFile f(img.bytes);
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  ASSERT_TRUE(ok);
  // X now fills the last byte of the table, so the string can end right after it only if the
  // reader supplies a terminator beyond the section's own bytes.
  EXPECT_EQ(std::string(kelv_elf_string_from_elf_section(abfd.get(), 15, last)), name + "X");
}

// A file cut anywhere short of its end is refused with an error.
TEST(Malformed, TruncatedAtEveryLength) {
  // Covers ELF32 and ELF64, both byte orders, and an executable with program headers besides the
  // relocatable files.
  for (const char *file : {"fixture_el_o.o", "fixture_64eb_o.o", "fixture_n32_o.o", "fixture_el"}) {
    SCOPED_TRACE(file);
    std::vector<uint8_t> bytes = read_file(program_path(file));
    TempFile f(bytes);
    std::size_t n = bytes.size();
    for (std::size_t len = 0; len < n; len++) {
      // The executable is mostly alignment padding: every length near its
      // headers, a stride through the middle.
      if (n > 8192 && len > 1024 && len < n - 1024 && len % 509 != 0) continue;
      f.rewrite(bytes, len);
      // Preset to true so that a refusal has to be reported and cannot be left over from the
      // declaration.
      bool ok = true;
      KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
      ASSERT_NE(abfd, nullptr);
      ASSERT_FALSE(ok) << "length " << len;
      kelv_error_type e = kelv_get_error();
      // Which of the two errors appears depends on where the cut falls, so both are accepted, but
      // no other one.
      ASSERT_TRUE(e == kelv_error_file_not_recognized || e == kelv_error_file_truncated)
          << "length " << len << ": " << kelv_errmsg(e);
    }
    // The same file at full length opens again, which ties the refusals above to the cut alone.
    f.rewrite(bytes, n);
    bool ok = false;
    KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
    EXPECT_TRUE(ok);
  }
}

// Section groups: signature, circular member list, damaged member words.
TEST(Malformed, SectionGroups) {
  std::string path = program_path("kelv_elf_group.o");
  ReadelfFile ref = run_readelf(path);
  // Index 0 is the null header, so it can stand for no group found. The loop looks for type 17, a
  // section group.
  unsigned group = 0;
  for (const ReadelfSection &s : ref.sections)
    if (s.type == 17) group = s.index;
  ASSERT_NE(group, 0u);

  {
    // The inner scope closes this descriptor before the damaged copy is opened.
    bool ok = false;
    KelvPtr abfd = open_and_check(path.c_str(), nullptr, &ok);
    ASSERT_TRUE(ok);
    asection *g = section(abfd.get(), "grp_sig");
    asection *text = section(abfd.get(), ".text.grp");
    asection *data = section(abfd.get(), ".data.grp");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(g->flags & (KELV_SEC_GROUP | KELV_SEC_EXCLUDE | KELV_SEC_LINK_ONCE),
              KELV_SEC_GROUP | KELV_SEC_EXCLUDE | KELV_SEC_LINK_ONCE);
    EXPECT_STREQ(elf_group_name(text), "grp_sig");
    EXPECT_STREQ(elf_group_name(data), "grp_sig");
    // With two members the list is a ring: text leads to data and data back to text. The group
    // section itself points into the ring without being part of it.
    EXPECT_EQ(elf_next_in_group(text), data);
    EXPECT_EQ(elf_next_in_group(data), text);
    EXPECT_NE(elf_next_in_group(g), nullptr);
    // Discarding a group sends its members to the absolute section, which is how the link drops
    // their contents.
    EXPECT_TRUE(kelv_elf_discard_group(abfd.get(), g));
    EXPECT_EQ(text->output_section, &kelv_abs_section);
    EXPECT_EQ(data->output_section, &kelv_abs_section);
  }

  // A member word naming no header: reported, and the member is dropped.
  std::vector<uint8_t> img = read_file(path);
  const ReadelfSection &gs = ref.sections[group];
  // A group's contents begin with a flag word, so the first member index is at offset 4.
  // 0x7fffffff is larger than any header number in the file.
  put_uint(img, gs.offset + 4, 0x7fffffff, 4, false);
  TempFile f(img);
  CapturedMessages msgs;
  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  // One bad member word does not make the file unreadable.
  ASSERT_TRUE(ok);
  EXPECT_TRUE(msgs.contains("invalid SHT_GROUP entry"));
}

// Extended numbering: more than 0xff00 headers, with the names table and
// linked tables above the reserved range in file numbering.
TEST(Malformed, ExtendedSectionNumbering) {
  // These are indices as the file stores them. The builder puts the null header in front, so index
  // n is b.sections[n - 1].
  constexpr uint32_t text = 0xff03, symtab = 0xff04, strtab = 0xff05, rel = 0xff06;
  ElfBuilder b;
  // 0xff08 sections plus the null header and the names table give 0xff0a headers, with the names
  // table last at 0xff09.
  b.sections.resize(0xff08, null_section());
  b.sections[2] = ElfSection{".data", 1, 0x3, 0, {1, 2, 3, 4}};
  b.sections[text - 1] = ElfSection{".text", 1, 0x6, 0, std::vector<uint8_t>(16, 0)};
  // 32 bytes at 16 per entry are two symbols, and info = 2 says that both are local.
  ElfSection sym{".symtab", 2, 0, 0, std::vector<uint8_t>(32, 0)};
  sym.link = strtab;
  sym.info = 2;
  sym.entsize = 16;
  b.sections[symtab - 1] = sym;
  b.sections[strtab - 1] = ElfSection{".strtab", 3, 0, 0, {0, 's', 0}};
  // 16 bytes at 8 per entry are the two relocations expected on .text below.
  ElfSection r{".rel.text", 9, 0, 0, std::vector<uint8_t>(16, 0)};
  r.link = symtab;
  r.info = text;
  r.entsize = 8;
  b.sections[rel - 1] = r;
  b.sections[0xff07] = ElfSection{".note", 7, 0, 0, {0, 0, 0, 0}};
  std::vector<uint8_t> img = b.build();
  ASSERT_EQ(b.shstrndx, 0xff09u);
  TempFile f(img);

  bool ok = false;
  KelvPtr abfd = open_and_check(f.path(), nullptr, &ok);
  ASSERT_TRUE(ok) << kelv_errmsg(kelv_get_error());
  kelv *a = abfd.get();
  // The count stays in file numbering, although it was too large for the 16-bit header field and
  // came from header 0.
  EXPECT_EQ(elf_elfheader(a)->e_shnum, 0xff0au);
  // In memory the table leaves out the reserved numbers 0xff00 to 0xffff, so every file index from
  // 0xff00 on moves up by 256. The names table at 0xff09 is found at 0x10009, and .text at 0xff03
  // becomes 0x10003.
  EXPECT_EQ(elf_numsections(a), 0xff0au + 256);
  EXPECT_EQ(elf_elfheader(a)->e_shstrndx, 0x10009u);
  // The reserved slots share the null header, so indexing the table with one of them gives a valid
  // pointer.
  for (uint32_t slot : {0xff00u, 0xff80u, 0xffffu}) EXPECT_EQ(elf_elfsections(a)[slot], elf_elfsections(a)[0]);
  EXPECT_EQ(elf_tdata(a)->symtab_section, symtab + 256);
  EXPECT_EQ(elf_tdata(a)->strtab_section, strtab + 256);
  asection *t = section(a, ".text");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(kelv_section_from_elf_index(a, text + 256), t);
  EXPECT_EQ(t->reloc_count, 2u);
  EXPECT_NE(t->flags & KELV_SEC_RELOC, 0u);
  // Indices below the reserved range are not shifted: b.sections[2] is still 3.
  EXPECT_EQ(kelv_section_from_elf_index(a, 3), section(a, ".data"));
  EXPECT_NE(section(a, ".note"), nullptr);
  // Only .data, .text and .note become sections. The null headers and the symbol, string and
  // relocation tables do not.
  EXPECT_EQ(a->section_count, 3u);

  // Exactly 0xff00 headers take no extra slots.
  ElfBuilder c;
  // 0xfefe sections plus the null header and the names table make 0xff00 headers. The last index
  // is 0xfeff, just below the reserved range, so nothing is shifted.
  c.sections.resize(0xfefe, null_section());
  c.sections[4] = ElfSection{".data", 1, 0x3, 0, {1, 2, 3, 4}};
  std::vector<uint8_t> img2 = c.build();
  TempFile f2(img2);
  KelvPtr abfd2 = open_and_check(f2.path(), nullptr, &ok);
  ASSERT_TRUE(ok) << kelv_errmsg(kelv_get_error());
  EXPECT_EQ(elf_numsections(abfd2.get()), 0xff00u);
  EXPECT_NE(section(abfd2.get(), ".data"), nullptr);
}

}  // namespace

namespace {

// Writing the headers read from a file gives the file's own header bytes
// back, also with the extended numbering.
TEST(HeaderWriter, HeadersWrittenBackMatchTheFile) {
  ElfBuilder b;
  // Gives 0xff08 headers, enough to need the escape values in the file header, so the writer must
  // undo the shift the reader applied.
  b.sections.resize(0xff06, null_section());
  b.sections[0xff02] = ElfSection{".text", 1, 0x6, 0, std::vector<uint8_t>(16, 0)};
  ElfSection sym{".symtab", 2, 0, 0, std::vector<uint8_t>(32, 0)};
  sym.link = 0xff05;
  sym.info = 2;
  sym.entsize = 16;
  b.sections[0xff03] = sym;
  b.sections[0xff04] = ElfSection{".strtab", 3, 0, 0, {0, 's', 0}};
  TempFile extended(b.build());

  for (std::string path : {program_path("fixture_el_o.o"), program_path("fixture_64eb_o.o"),
                           std::string(extended.path())}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> in = read_file(path);
    bool ok = false;
    KelvPtr src = open_and_check(path.c_str(), nullptr, &ok);
    ASSERT_TRUE(ok);
    bool is64 = in[4] == 2;
    TempFile out_file(std::vector<uint8_t>{});
    // Opened with the vector that recognized the source, so class and byte order of the output
    // match it.
    kelv *out = kelv_openw(out_file.path(), src->xvec->name);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(kelv_set_format(out, kelv_object));
    elf_obj_tdata *t = elf_tdata(out);
    *t->elf_header = *elf_elfheader(src.get());
    // The table is borrowed, not copied. src must stay open until out has been closed, and both
    // share the same header records.
    t->elf_sect_ptr = elf_elfsections(src.get());
    t->num_elf_sections = elf_numsections(src.get());
    const elf_size_info *s = get_elf_backend_data(out)->s;
    EXPECT_TRUE(s->write_shdrs_and_ehdr(out));
    kelv_close_all_done(out);

    std::vector<uint8_t> written = read_file(out_file.path());
    std::size_t ehsize = is64 ? 64 : 52;
    // The header offset is 8 bytes at 40 in ELF64 and 4 bytes at 32 in ELF32. Byte 5 of the
    // identification is 2 for big-endian files.
    uint64_t shoff = get_uint(in, is64 ? 40 : 32, is64 ? 8 : 4, in[5] == 2);
    // Only headers are written, so the size matches because the section header table is the last
    // thing in these files.
    ASSERT_EQ(written.size(), in.size());
    // The bytes between the file header and the section headers are not compared, since no section
    // contents were written.
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + ehsize, written.begin()));
    EXPECT_TRUE(std::equal(in.begin() + shoff, in.end(), written.begin() + shoff));
  }
}

}  // namespace
