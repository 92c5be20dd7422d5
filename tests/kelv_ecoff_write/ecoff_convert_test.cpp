// kelv-copy -O ecoff-littlemips / ecoff-bigmips on clang's o32 objects:
// the ECOFF object reads back with the ELF object's sections gathered into
// their ECOFF sections, its external symbols, and one relocation per ELF
// relocation that reaches the same place; an archive of converted objects
// gets the ECOFF symbol map; objects the conversion cannot express are
// refused with a message and leave no output.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/kelv_test.h"
#include "kelv-syms.h"

namespace {

// Cases here run the command-line tools through the shell and judge them by exit status, error
// text and the files they leave behind.
class EcoffConvert : public KelvTest {
 protected:
  // Runs a tool; its exit status, with its error stream in `err`.
  int run(const std::string &command, std::string *err = nullptr) {
    // Every call redirects into the same file, so the text must be copied into err before the next
    // run overwrites it.
    const std::string &e = path("stderr.txt");
    // Starts nonzero so that a status left unset does not read as success.
    int status = -1;
    run_command(command + " 2>'" + e + "'", "", &status);
    if (err != nullptr) *err = read_text(e);
    return status;
  }
  std::string fixture(const std::string &name) { return std::string(CONVERT_FIXTURE_DIR) + "/" + name; }
};

// One byte order to test: tag is the suffix in fixture and output names, target is both the -O
// argument and the vector name expected on reading back, and big tells Contents how to assemble
// fields.
struct Endian {
  const char *tag;
  const char *target;
  bool big;
};
constexpr Endian endians[] = {{"el", "ecoff-littlemips", false}, {"eb", "ecoff-bigmips", true}};

// A section's bytes with the byte order needed to read fields from them. Reads go through at(), so
// an offset past the end throws instead of reading stray memory.
struct Contents {
  std::vector<unsigned char> bytes;
  bool big;
  kelv_vma get(kelv_size_type at, unsigned n) const {
    kelv_vma v = 0;
    // Takes the most significant byte first, whichever end it is stored at. For bytes 12 34 56 78
    // and n = 4, big-endian starts at offset 0 and gives 0x12345678; little-endian starts at
    // offset 3 and gives 0x78563412.
    for (unsigned i = 0; i < n; i++) v |= kelv_vma{bytes.at(at + (big ? i : n - 1 - i))} << (8 * (n - 1 - i));
    return v;
  }
};

Contents contents_of(kelv *abfd, asection *s, bool big) {
  // The buffer starts zeroed, so a section without file contents, such as .bss, still yields
  // _raw_size bytes, all zero.
  Contents c{std::vector<unsigned char>(s->_raw_size), big};
  if ((s->flags & KELV_SEC_HAS_CONTENTS) != 0 && s->_raw_size != 0) {
    EXPECT_TRUE(kelv_get_section_contents(abfd, s, c.bytes.data(), 0, s->_raw_size)) << s->name;
  }
  return c;
}

// Failures are recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; a negative bound or count is then treated as zero so the caller gets a valid, empty list.
std::vector<arelent *> relocs_of(kelv *abfd, asection *s, Symtab &t) {
  long bound = kelv_get_reloc_upper_bound(abfd, s);
  EXPECT_GE(bound, 0) << s->name;
  // The bound is in bytes, hence the division. The extra slot keeps the buffer non-empty even when
  // the bound is zero.
  std::vector<arelent *> r(static_cast<std::size_t>(bound < 0 ? 0 : bound) / sizeof(arelent *) + 1);
  long n = kelv_canonicalize_reloc(abfd, s, r.data(), t.syms.data());
  EXPECT_GE(n, 0) << s->name;
  r.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return r;
}

// The ECOFF section of each ELF section kind, and the ECOFF howto of each
// o32 relocation type.
const char *ecoff_name(const char *elf) {
  // Two ELF kinds share .rdata, which is why offsets and relocation indexes below must be tracked
  // per ECOFF section. A name not listed gives null, which callers use to skip the section.
  static const std::pair<const char *, const char *> names[] = {
      {".text", ".text"}, {".data", ".data"}, {".rodata", ".rdata"}, {".rodata.str1.1", ".rdata"}, {".bss", ".bss"}};
  for (const auto &n : names)
    if (std::strcmp(n.first, elf) == 0) return n.second;
  return nullptr;
}
const char *ecoff_howto(unsigned elf_type) {
  switch (elf_type) {
    case 2: return "REFWORD";
    case 4: return "JMPADDR";
    case 5: return "REFHI";
    case 6: return "REFLO";
    // Matches none of the howto names above, so an unexpected type shows up as a failed string
    // comparison.
    default: return "?";
  }
}

// What a relocation's in-place field adds to its symbol, in the bits the
// field holds; a HI16 takes its low half from the next LO16 of its symbol.
kelv_vma inplace(const Contents &c, const std::vector<arelent *> &r, std::size_t k, unsigned elf_type) {
  kelv_size_type at = r[k]->address;
  switch (elf_type) {
    case 2: return c.get(at, 4);
    // The low 26 bits hold a word index, so 0x0c000010 gives 0x10 << 2 = 0x40.
    case 4: return (c.get(at, 4) & 0x3ffffff) << 2;
    case 6: return c.get(at, 4) & 0xffff;
    case 5:
      // The partner is found by the list's own howto numbering, low being high plus one, and not
      // by elf_type. That lets the same search serve both the ELF and the ECOFF list, though
      // callers pass the ELF type for both.
      for (std::size_t j = k + 1; j < r.size(); j++)
        if (r[j]->howto->type == r[k]->howto->type + 1 && *r[j]->sym_ptr_ptr == *r[k]->sym_ptr_ptr) {
          kelv_vma lo = c.get(r[j]->address, 4) & 0xffff;
          // The low half is signed, so it can borrow from the high half: high 1 and low 0x8004
          // give 0x10000 + 0x0004 - 0x8000 = 0x8004.
          return ((c.get(at, 4) & 0xffff) << 16) + (lo ^ 0x8000) - 0x8000;
        }
      ADD_FAILURE() << "HI16 without LO16 at " << at;
      return 0;
  }
  ADD_FAILURE() << "relocation type " << elf_type;
  return 0;
}
kelv_vma field_mask(unsigned elf_type) {
  // Limits a comparison to the bits the field can express. Adding a symbol's place can carry out
  // of them: a low half of 0xfff0 plus 0x20 is 0x10010, yet the field can only hold 0x0010. The
  // 32-bit mask likewise drops the high bits of a negative sum in a wider kelv_vma.
  return elf_type == 6 ? 0xffff : elf_type == 4 ? 0x0fffffff : 0xffffffff;
}

// Where each ELF section lands in its ECOFF section: in section order, each
// at its alignment after the ones before it.
std::map<const asection *, kelv_size_type> placement(kelv *elf) {
  std::map<std::string, kelv_size_type> end;
  std::map<const asection *, kelv_size_type> at;
  for (asection *s = elf->sections; s != nullptr; s = s->next) {
    const char *name = ecoff_name(s->name);
    if (name == nullptr) continue;
    kelv_size_type align = kelv_size_type{1} << s->alignment_power;
    // A name seen for the first time starts at zero.
    kelv_size_type &e = end[name];
    // Rounds up to the alignment, a power of two: with 0x15 bytes already placed and an alignment
    // of 0x10, the section lands at 0x20.
    at[s] = (e + align - 1) & ~(align - 1);
    e = at[s] + s->_raw_size;
  }
  return at;
}

TEST_F(EcoffConvert, ObjectsReadBackWithTheirSectionsSymbolsAndRelocations) {
  for (const Endian &en : endians) {
    for (const char *base : {"convert_a", "convert_b"}) {
      SCOPED_TRACE(std::string(en.tag) + " " + base);
      std::string in = fixture(std::string(base) + "_" + en.tag + ".o");
      const std::string &out = path(std::string(base) + "_" + en.tag + ".ecoff");
      std::string err;
      ASSERT_EQ(run(std::string(KELV_COPY) + " -O " + en.target + " '" + in + "' '" + out + "'", &err), 0) << err;

      KelvPtr elf = open_object(in);
      KelvPtr ecoff = open_object(out);
      ASSERT_NE(elf, nullptr);
      ASSERT_NE(ecoff, nullptr) << kelv_errmsg(kelv_get_error());
      EXPECT_STREQ(ecoff->xvec->name, en.target);
      EXPECT_EQ(ecoff->flags & (KELV_EXEC_P | KELV_HAS_RELOC), KELV_HAS_RELOC);
      Symtab es = read_symtab(elf.get()), cs = read_symtab(ecoff.get());
      ASSERT_GE(es.count, 0);
      ASSERT_GE(cs.count, 0);
      // Worked out from the ELF file alone, so the checks below do not rely on the converter's own
      // idea of the layout.
      std::map<const asection *, kelv_size_type> at = placement(elf.get());

      // Sections: each ELF section's bytes at its place, outside the
      // relocated fields; nothing but the known kinds.
      std::map<std::string, Contents> ecoff_contents;
      for (asection *s = ecoff->sections; s != nullptr; s = s->next) {
        EXPECT_TRUE(std::strcmp(s->name, ".text") == 0 || std::strcmp(s->name, ".data") == 0 ||
                    std::strcmp(s->name, ".rdata") == 0 || std::strcmp(s->name, ".bss") == 0)
            << s->name;
        ecoff_contents.emplace(s->name, contents_of(ecoff.get(), s, en.big));
      }
      for (asection *s = elf->sections; s != nullptr; s = s->next) {
        const char *name = ecoff_name(s->name);
        if (name == nullptr || s->_raw_size == 0) continue;
        asection *os = kelv_get_section_by_name(ecoff.get(), name);
        ASSERT_NE(os, nullptr) << s->name;
        // Must hold before the byte loop, which indexes the ECOFF contents up to this end.
        ASSERT_GE(os->_raw_size, at[s] + s->_raw_size) << s->name;
        EXPECT_EQ(os->flags & (KELV_SEC_CODE | KELV_SEC_HAS_CONTENTS), s->flags & (KELV_SEC_CODE | KELV_SEC_HAS_CONTENTS))
            << s->name;
        if ((s->flags & KELV_SEC_HAS_CONTENTS) == 0) continue;
        Contents ec = contents_of(elf.get(), s, en.big);
        std::vector<bool> relocated(s->_raw_size);
        // The whole four-byte word is left out even where the field is only 16 or 26 bits wide.
        // The relocation checks further down compare those fields by the place they reach.
        for (arelent *r : relocs_of(elf.get(), s, es))
          for (unsigned b = 0; b < 4; b++) relocated.at(r->address + b) = true;
        const Contents &cc = ecoff_contents.at(name);
        for (kelv_size_type b = 0; b < s->_raw_size; b++)
          if (!relocated[b]) {
            ASSERT_EQ(cc.bytes.at(at[s] + b), ec.bytes[b]) << s->name << "+" << b;
          }
      }

      // Symbols: the ELF file's global and undefined ones, at their places.
      std::map<std::string, asymbol *> ecoff_syms;
      for (long k = 0; k < cs.count; k++) ecoff_syms[cs.syms[k]->name] = cs.syms[k];
      std::size_t externals = 0;
      for (long k = 0; k < es.count; k++) {
        asymbol *s = es.syms[k];
        if ((s->flags & (KELV_SYM_LOCAL | KELV_SYM_SECTION_SYM | KELV_SYM_DEBUGGING)) != 0) continue;
        externals++;
        // Checked before the lookup by operator[], which would otherwise insert a null symbol for
        // a missing name.
        ASSERT_EQ(ecoff_syms.count(s->name), 1u) << s->name;
        asymbol *c = ecoff_syms[s->name];
        // An undefined symbol has no place to compare, so only its being undefined in both files
        // matters.
        if (kelv_is_und_section(s->section)) {
          EXPECT_TRUE(kelv_is_und_section(c->section)) << s->name;
          continue;
        }
        EXPECT_STREQ(c->section->name, ecoff_name(s->section->name)) << s->name;
        // ELF values are relative to their own section, so the section's offset inside the merged
        // one is added: value 4 in a section placed at 0x20 becomes 0x24.
        EXPECT_EQ(c->value, s->value + at[s->section]) << s->name;
        EXPECT_NE(c->flags & KELV_SYM_GLOBAL, 0u) << s->name;
      }
      // Every counted ELF symbol was found above, so equal totals mean the ECOFF file has no other
      // names.
      EXPECT_EQ(ecoff_syms.size(), externals);

      // Relocations: in order, at their places, each naming the same
      // external symbol, or the ECOFF section holding its local target,
      // whose in-place field reaches the same place.
      std::map<std::string, std::vector<arelent *>> ecoff_relocs;
      for (asection *s = ecoff->sections; s != nullptr; s = s->next)
        ecoff_relocs[s->name] = relocs_of(ecoff.get(), s, cs);
      // The index of the next unmatched relocation in each ECOFF section. It carries on from one
      // ELF section to the next, because .rodata and .rodata.str1.1 both draw from the .rdata
      // list.
      std::map<std::string, std::size_t> next;
      for (asection *s = elf->sections; s != nullptr; s = s->next) {
        const char *name = ecoff_name(s->name);
        if (name == nullptr) continue;
        std::vector<arelent *> er = relocs_of(elf.get(), s, es);
        const std::vector<arelent *> &cr = ecoff_relocs[name];
        Contents ec = contents_of(elf.get(), s, en.big);
        const Contents &cc = ecoff_contents.at(name);
        for (std::size_t k = 0; k < er.size(); k++) {
          std::size_t j = next[name]++;
          ASSERT_LT(j, cr.size()) << s->name;
          unsigned type = er[k]->howto->type;
          SCOPED_TRACE(std::string(s->name) + " " + er[k]->howto->name + " at " + std::to_string(er[k]->address));
          EXPECT_EQ(cr[j]->address, er[k]->address + at[s]);
          EXPECT_STREQ(cr[j]->howto->name, ecoff_howto(type));
          asymbol *esym = *er[k]->sym_ptr_ptr, *csym = *cr[j]->sym_ptr_ptr;
          kelv_vma want = inplace(ec, er, k, type), got = inplace(cc, cr, j, type);
          // A local target is no longer named by its own symbol, so its offset has to move into
          // the field. With 4 in place, a symbol value of 0x10 and its section placed at 0x20, the
          // ECOFF field must hold 0x34. For an external symbol the field keeps the ELF addend
          // unchanged.
          if ((esym->flags & (KELV_SYM_LOCAL | KELV_SYM_SECTION_SYM)) != 0) {
            EXPECT_NE(csym->flags & KELV_SYM_SECTION_SYM, 0u);
            EXPECT_STREQ(csym->section->name, ecoff_name(esym->section->name));
            want += esym->value + at[esym->section];
          } else {
            EXPECT_STREQ(csym->name, esym->name);
          }
          EXPECT_EQ(got & field_mask(type), want & field_mask(type));
        }
      }
      // Catches relocations in the ECOFF file that no ELF relocation accounts for; a section that
      // was never matched counts as zero.
      for (const auto &[name, list] : ecoff_relocs) EXPECT_EQ(next[name], list.size()) << name;
    }
  }
}

TEST_F(EcoffConvert, ArchiveOfConvertedObjectsHasTheEcoffMap) {
  for (const Endian &en : endians) {
    SCOPED_TRACE(en.tag);
    std::vector<std::string> members;
    for (const char *base : {"convert_a", "convert_b"}) {
      members.push_back(path(std::string(base) + "_" + en.tag + ".ecoff"));
      ASSERT_EQ(run(std::string(KELV_COPY) + " -O " + en.target + " '" + fixture(std::string(base) + "_" + en.tag + ".o") +
                    "' '" + members.back() + "'"),
                0);
    }
    const std::string &ar = path(std::string("lib_") + en.tag + ".a");
    std::string err;
    ASSERT_EQ(run(std::string(KELV_AR) + " '" + ar + "' '" + members[0] + "' '" + members[1] + "'", &err), 0) << err;
    // The first member header follows the 8-byte archive magic and begins with a 16-byte name,
    // whose letters give the byte order of the map.
    EXPECT_EQ(read_text(ar).substr(8, 16), en.big ? "__________EBEB_ " : "__________ELEL_ ");

    KelvPtr arch = open_object(ar, en.target, kelv_archive);
    ASSERT_NE(arch, nullptr) << kelv_errmsg(kelv_get_error());
    EXPECT_STREQ(arch->xvec->name, en.target);
    ASSERT_TRUE(arch->has_armap);
    std::set<std::string> mapped;
    const artdata *map = kelv_ardata(arch.get());
    for (symindex i = 0; i < map->symdef_count; i++) mapped.insert(map->symdefs[i].name);

    std::set<std::string> defined;
    std::vector<kelv *> opened;
    // Each step needs the previous member to find the next one, so members stay open until the
    // walk ends. They are closed before arch goes out of scope.
    for (kelv *m = kelv_openr_next_archived_file(arch.get(), nullptr); m != nullptr;
         m = kelv_openr_next_archived_file(arch.get(), m)) {
      opened.push_back(m);
      // These checks are EXPECT so that a failure does not leave the test before the opened
      // members are closed.
      EXPECT_TRUE(kelv_check_format(m, kelv_object));
      EXPECT_STREQ(m->xvec->name, en.target);
      Symtab t = read_symtab(m);
      EXPECT_GE(t.count, 0);
      // Undefined references are left out, as the map should list only what a member can supply.
      for (long k = 0; k < t.count; k++)
        if (!kelv_is_und_section(t.syms[k]->section)) defined.insert(t.syms[k]->name);
    }
    for (kelv *m : opened) kelv_close(m);
    EXPECT_EQ(opened.size(), 2u);
    // The literal list guards against the map and the symbol tables agreeing on the same wrong
    // set, for instance both being empty.
    EXPECT_EQ(mapped, (std::set<std::string>{"table", "ro", "run", "msg", "shared", "ext"}));
    EXPECT_EQ(mapped, defined);
  }
}

TEST_F(EcoffConvert, ObjectsWithoutAnEcoffFormAreRefused) {
  struct {
    const char *object, *message;
  } const cases[] = {
      {"convert_pic_el.o", "section .text: relocation R_MIPS_GOT16: Bad value"},  // GOT relocations
      {"convert_ctor_el.o", "section .init_array: File in wrong format"},  // no ECOFF section
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.object);
    const std::string &out = path("refused.ecoff");
    std::string err;
    EXPECT_NE(run(std::string(KELV_COPY) + " -O ecoff-littlemips '" + fixture(c.object) + "' '" + out + "'", &err), 0);
    // Compares the whole error stream, so an additional warning or a second message also fails the
    // case.
    EXPECT_EQ(err, "kelv-copy: " + fixture(c.object) + ": " + c.message + "\n");
    EXPECT_FALSE(file_exists(out));
  }
  // Linked files are not objects to convert.
  std::string err;
  // Only the error phrase is looked for here, not the full text as in the cases above.
  EXPECT_NE(run(std::string(KELV_COPY) + " -O ecoff-littlemips '" + fixture("convert_exec_el") + "' '" +
                    path("exec.ecoff") + "'",
                &err),
            0);
  EXPECT_NE(err.find("Invalid operation"), std::string::npos) << err;
}

}  // namespace
