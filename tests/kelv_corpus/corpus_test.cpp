// A wider corpus read by the library against the LLVM tools' view of the
// same files: sections (llvm-readelf -S, group signatures from -g),
// canonical and dynamic symbols (llvm-nm), relocations (llvm-readelf -r),
// archive members and maps (llvm-ar t, llvm-nm --print-armap), nearest
// lines (llvm-addr2line) and the text formats against the ELF they were
// made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include <unistd.h>

#include "common/command.h"
#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/nm_view.h"
#include "common/reloc_view.h"
#include "elf/elf-kelv.h"
#include "kelv-syms.h"

namespace {

std::string corpus(const std::string &name) { return std::string(CORPUS_DIR) + "/" + name; }

// Stores -1 in count when the library can't give a bound. Callers must go by count and not by the
// vector's size, which is larger than the number of symbols.
std::vector<asymbol *> symtab(kelv *abfd, bool dynamic, long *count) {
  long bound = dynamic ? abfd->xvec->_kelv_get_dynamic_symtab_upper_bound(abfd)
                       : kelv_get_symtab_upper_bound(abfd);
  *count = -1;
  if (bound < 0) return {};
  // The bound is in bytes, hence the division. One extra slot keeps data() a usable pointer even
  // for a bound of 0.
  std::vector<asymbol *> v(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
  *count = dynamic ? abfd->xvec->_kelv_canonicalize_dynamic_symtab(abfd, v.data())
                   : kelv_canonicalize_symtab(abfd, v.data());
  return v;
}

// ---------------------------------------------------------------------------
// The corpus

struct Input {
  const char *file;
  const char *vector;
  bool relocs;  // has relocation sections for its loaded contents
};

// The same rows drive the section, symbol and relocation tests. The last field keeps the
// relocation comparison honest: a file in which no relocations are found would otherwise pass by
// comparing nothing.
const Input kObjects[] = {
    {"sec_el.o", "elf32-tradlittlemips", true},   // -ffunction-sections -fdata-sections
    {"sec_eb.o", "elf32-tradbigmips", true},
    {"g0_el.o", "elf32-tradlittlemips", true},    // -g -O0
    {"g2_eb.o", "elf32-tradbigmips", true},       // -g -O2
    {"cxx_el.o", "elf32-tradlittlemips", true},   // C++ comdat groups
    {"cxx_64eb.o", "elf64-tradbigmips", true},
    {"cxx_n32.o", "elf32-ntradlittlemips", true},
    {"n32_el.o", "elf32-ntradlittlemips", true},
    {"n32_eb.o", "elf32-ntradbigmips", true},
    {"e64_el.o", "elf64-tradlittlemips", true},
    {"e64_eb.o", "elf64-tradbigmips", true},
    {"prog_el", "elf32-tradlittlemips", true},    // --emit-relocs
    {"prog_eb", "elf32-tradbigmips", false},      // --gc-sections
    {"prog_n32", "elf32-ntradlittlemips", true},  // --emit-relocs
    {"prog_64", "elf64-tradlittlemips", false},
    {"prog_64eb", "elf64-tradbigmips", true},     // --emit-relocs
    {"libcorpus_el.so", "elf32-tradlittlemips", false},
    {"libcorpus_eb.so", "elf32-tradbigmips", false},
    {"libcorpus_64.so", "elf64-tradlittlemips", false},
    {"many.o", "elf32-tradlittlemips", true},  // more than 0xff00 sections
};

// Test names may hold only letters, digits and underscores, so "sec_el.o" becomes "sec_el_o". The
// results have to stay distinct over the whole table.
std::string name_of(const ::testing::TestParamInfo<Input> &i) {
  std::string n = i.param.file;
  for (char &c : n)
    if (c == '.') c = '_';
  return n;
}

// ---------------------------------------------------------------------------
// Sections

struct RSec {
  unsigned index = 0;
  std::string name, flags;
  unsigned type = 0, link = 0, info = 0;
  uint64_t addr = 0, offset = 0, size = 0, entsize = 0, align = 0;
};

// A name missing from the table gives 0xffffffff. The section test then treats it like other types
// without a library section, so a new type has to be added both here and in that test's switch.
unsigned type_number(const std::string &t) {
  static const std::map<std::string, unsigned> types = {
      {"NULL", 0}, {"PROGBITS", 1}, {"SYMTAB", 2}, {"STRTAB", 3}, {"RELA", 4}, {"HASH", 5},
      {"DYNAMIC", 6}, {"NOTE", 7}, {"NOBITS", 8}, {"REL", 9}, {"DYNSYM", 11},
      {"INIT_ARRAY", 14}, {"FINI_ARRAY", 15}, {"GROUP", 17}, {"GNU_HASH", 0x6ffffff6},
      {"VERSYM", 0x6fffffff}, {"VERDEF", 0x6ffffffd}, {"VERNEED", 0x6ffffffe},
      {"MIPS_REGINFO", 0x70000006}, {"MIPS_OPTIONS", 0x7000000d},
      {"MIPS_ABIFLAGS", 0x7000002a}, {"MIPS_DWARF", 0x7000001e}, {"SYMTAB_SHNDX", 18}, {"LLVM_ADDRSIG", 0x6fff4c03}};
  auto it = types.find(t);
  return it == types.end() ? 0xffffffffu : it->second;
}

// Rows keep the order of the section headers, including row 0, so an element's position equals its
// index. The tests rely on this when they look up ref[symtab].
std::vector<RSec> readelf_sections(const std::string &path) {
  std::vector<RSec> out;
  for (const std::string &l : lines_of(run_command(std::string(LLVM_READELF) + " -S -W " + path))) {
    size_t lb = l.find('['), rb = l.find(']');
    if (lb == std::string::npos || rb == std::string::npos || l.find("Nr]") != std::string::npos)
      continue;
    RSec s;
    s.index = static_cast<unsigned>(std::stoul(l.substr(lb + 1, rb - lb - 1)));
    std::istringstream in(l.substr(rb + 1));
    std::string type;
    // Row 0 has no name, so reading it word by word would take the type for the name. It is stored
    // with zeros and still holds its place.
    if (s.index == 0) {
      out.push_back(s);
      continue;
    }
    in >> s.name >> type;
    std::string addr, off, size, es;
    if (type == "SYMTAB") {  // "SYMTAB SECTION INDICES" is one type
      in >> addr;
      if (addr == "SECTION") {
        in >> addr;
        type = "SYMTAB_SHNDX";
      } else {
        // The word just read was the address and not part of the type, so the stream steps back
        // over it and the common line below reads it again. In the other branch "INDICES" has been
        // consumed and the address comes next.
        in.seekg(-static_cast<std::streamoff>(addr.size()), std::ios::cur);
      }
    }
    in >> addr >> off >> size >> es;
    s.type = type_number(type);
    s.addr = std::stoull(addr, nullptr, 16);
    s.offset = std::stoull(off, nullptr, 16);
    s.size = std::stoull(size, nullptr, 16);
    s.entsize = std::stoull(es, nullptr, 16);
    std::vector<std::string> rest;
    for (std::string w; in >> w;) rest.push_back(w);
    // The flags column may be blank. "AX 0 0 16" has four words and the first is the flags; "0 0
    // 1" has three and starts with the link. Both statements after the condition belong to it,
    // joined by the comma.
    if (rest.size() == 4) s.flags = rest[0], rest.erase(rest.begin());
    s.link = static_cast<unsigned>(std::stoul(rest[0]));
    s.info = static_cast<unsigned>(std::stoul(rest[1]));
    s.align = std::stoull(rest[2]);
    out.push_back(s);
  }
  return out;
}

// Group signatures by group section index (llvm-readelf -g).
std::map<unsigned, std::string> readelf_groups(const std::string &path) {
  std::map<unsigned, std::string> out;
  for (const std::string &l : lines_of(run_command(std::string(LLVM_READELF) + " -g " + path))) {
    // COMDAT group section [    3] `.group' [_Z5twiceIiET_S0_] contains 2 sections:
    size_t at = l.find("group section [");
    if (at == std::string::npos) continue;
    // The text searched for is 15 characters long, so the number starts right after its bracket;
    // stoul skips the padding blanks.
    unsigned idx = static_cast<unsigned>(std::stoul(l.substr(at + 15)));
    // The signature starts 3 characters after the quote, past "' [", and runs to the next closing
    // bracket. In the line above that gives _Z5twiceIiET_S0_.
    size_t a = l.find("' [", at), b = l.find(']', a + 3);
    if (a == std::string::npos || b == std::string::npos) continue;
    out[idx] = l.substr(a + 3, b - a - 3);
  }
  return out;
}

bool has_flag(const RSec &s, char f) { return s.flags.find(f) != std::string::npos; }

// Derives the library's flags from readelf's letters and the type. A PROGBITS section with "AX"
// has contents and is allocated, loaded, read-only and code; a NOBITS section with "WA" is only
// allocated. Sections without W count as read-only even when they take no memory.
flagword expected_flags(const RSec &s) {
  flagword f = 0;
  bool nobits = s.type == 8;
  if (!nobits) f |= KELV_SEC_HAS_CONTENTS;
  if (has_flag(s, 'A')) f |= nobits ? KELV_SEC_ALLOC : KELV_SEC_ALLOC | KELV_SEC_LOAD;
  if (!has_flag(s, 'W')) f |= KELV_SEC_READONLY;
  if (has_flag(s, 'X'))
    f |= KELV_SEC_CODE;
  else if (has_flag(s, 'A') && !nobits)
    f |= KELV_SEC_DATA;
  if (has_flag(s, 'M')) f |= KELV_SEC_MERGE;
  // Strings are expected only together with merging; the S letter alone adds nothing.
  if (has_flag(s, 'M') && has_flag(s, 'S')) f |= KELV_SEC_STRINGS;
  if (has_flag(s, 'T')) f |= KELV_SEC_THREAD_LOCAL;
  // Debug sections have no letter of their own in readelf's output, so the name decides.
  if (s.name.rfind(".debug", 0) == 0 || s.name.rfind(".stab", 0) == 0) f |= KELV_SEC_DEBUGGING;
  if (s.type == 17) f |= KELV_SEC_GROUP | KELV_SEC_EXCLUDE;
  if (has_flag(s, 'E')) f |= KELV_SEC_EXCLUDE;
  return f;
}

// Rounds down, and gives 0 for both 0 and 1, the two ways a header says that there is no
// alignment. 16 gives 4.
unsigned log2_of(uint64_t v) {
  unsigned r = 0;
  while (v > 1) v >>= 1, r++;
  return r;
}

// The library keeps 32-bit MIPS addresses sign-extended: 0x80001000 becomes 0xffffffff80001000.
// Addresses below 0x80000000 and those of 64-bit files stay as they are.
uint64_t vma_of(bool is64, uint64_t a) {
  return !is64 && (a & 0x80000000u) ? a | 0xffffffff00000000ull : a;
}

// The library's section of each header index; every library section once.
std::map<unsigned, asection *> sections_by_index(kelv *abfd, size_t headers) {
  std::map<unsigned, asection *> out;
  unsigned listed = 0;
  for (unsigned i = 1; i < headers; i++) {
    // The library's numbering skips the reserved indexes 0xff00 to 0xffff.
    asection *sec = kelv_section_from_elf_index(abfd, i < 0xff00 ? i : i + 0x100);
    // Skips headers that have no library section and those that lead to a section belonging to no
    // file or another one.
    if (sec == nullptr || sec->owner != abfd) continue;
    out[i] = sec;
  }
  for (asection *sec = abfd->sections; sec != nullptr; sec = sec->next) listed++;
  // The list and the map must be equally long: a section reached from two headers, or from none,
  // would upset the count.
  EXPECT_EQ(listed, out.size());
  return out;
}

class Sections : public ::testing::TestWithParam<Input> {};

// Predicts from readelf's rows which headers become library sections and compares each of these
// field by field. Matched sections are removed from by_index, so whatever is left at the end has
// no counterpart. Relocation sections are not compared as sections; their entries are added up and
// checked against the sections they apply to.
TEST_P(Sections, MatchReadelf) {
  std::string path = corpus(GetParam().file);
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr) << path << ": " << kelv_errmsg(kelv_get_error());
  EXPECT_STREQ(abfd->xvec->name, GetParam().vector);
  bool is64 = kelv_get_arch_size(abfd.get()) == 64;
  std::vector<RSec> ref = readelf_sections(path);
  std::map<unsigned, std::string> groups = readelf_groups(path);
  std::vector<uint8_t> bytes = read_file(path);
  ASSERT_GT(ref.size(), 1u);
  unsigned symtab = 0, shstrndx = 0;
  for (const RSec &s : ref)
    if (s.type == 2) symtab = s.index;
  for (const RSec &s : ref)
    if (s.type == 3 && s.name == ".shstrtab") shstrndx = s.index;

  // Library sections by header index.
  std::map<unsigned, asection *> by_index = sections_by_index(abfd.get(), ref.size());

  std::map<unsigned, uint64_t> relocs;
  for (const RSec &s : ref) {
    if (s.index == 0) continue;
    SCOPED_TRACE(::testing::Message() << "[" << s.index << "] " << s.name);
    // A relocation section that uses the full symbol table and names a target is absorbed into
    // that target. Others, such as those tied to the dynamic symbols, remain sections of their
    // own.
    bool reloc = (s.type == 4 || s.type == 9) && s.link == symtab && s.info != 0;
    // Added rather than assigned, as two relocation sections may apply to the same target. The
    // size check avoids a division by 0.
    if (reloc && s.entsize != 0) relocs[s.info] += s.size / s.entsize;
    bool expect;
    switch (s.type) {
      case 1: case 5: case 6: case 7: case 8: case 11: case 14: case 15: case 17:
      case 0x6ffffff6: case 0x6fffffff: case 0x6ffffffd: case 0x6ffffffe:
        expect = true;
        break;
      case 3:
        // The section names and the symbol table's strings are used up by the library and give no
        // section. Other string tables, such as .dynstr, do. Index 0 stands for a file without a
        // symbol table and must not be looked up.
        expect = s.index != shstrndx && !(symtab != 0 && ref[symtab].link == s.index);
        break;
      case 4: case 9:
        expect = !reloc;
        break;
      // A register info section holds one record of 24 bytes, and only that size is accepted.
      case 0x70000006: expect = s.size == 24; break;
      // Of the processor types only those with a row of the MIPS back end
      // (not .MIPS.abiflags, which is newer).
      case 0x7000000d: case 0x7000001e: expect = true; break;
      default: expect = false; break;
    }
    auto it = by_index.find(s.index);
    if (!expect) {
      EXPECT_EQ(it, by_index.end());
      continue;
    }
    ASSERT_NE(it, by_index.end());
    asection *sec = it->second;
    by_index.erase(it);
    const Elf_Internal_Shdr &h = elf_section_data(sec)->this_hdr;
    // A group section bears its signature as its name, not the ".group" of its header.
    EXPECT_EQ(sec->name, s.type == 17 ? groups[s.index] : s.name);
    EXPECT_EQ(h.sh_type, s.type);
    EXPECT_EQ(h.sh_link, s.link);
    EXPECT_EQ(h.sh_info, s.info);
    EXPECT_EQ(sec->vma, vma_of(is64, s.addr));
    EXPECT_EQ(sec->_raw_size, s.size);
    EXPECT_EQ(static_cast<uint64_t>(sec->filepos), s.offset);
    EXPECT_EQ(sec->alignment_power, log2_of(s.align));
    flagword want = expected_flags(s);
    // These flags can't be predicted from the row alone. Link-once is checked below for groups,
    // and relocations are checked by their count; the other two are not compared.
    flagword mask = ~(KELV_SEC_RELOC | KELV_SEC_LINK_ONCE | KELV_SEC_LINK_DUPLICATES_SAME_SIZE |
                      KELV_SEC_IS_COMMON);
    EXPECT_EQ(sec->flags & mask, want & mask) << std::hex << sec->flags << " want " << want;
    if (s.type == 17) {
      // A comdat group is linked once; it leads to its members, which
      // carry its signature.
      EXPECT_NE(sec->flags & KELV_SEC_LINK_ONCE, 0u);
      asection *member = elf_next_in_group(sec);
      ASSERT_NE(member, nullptr);
      ASSERT_NE(elf_section_data(member)->group.name, nullptr);
      // The member's C string is compared by content, because the other side is a std::string.
      EXPECT_EQ(elf_section_data(member)->group.name, groups[s.index]);
    } else if (has_flag(s, 'G')) {
      EXPECT_NE(elf_next_in_group(sec), nullptr);
    }
    // NOBITS sections have no bytes in the file. Groups are left out of the byte comparison, and
    // their membership is checked above instead.
    if (s.type != 8 && s.size != 0 && s.type != 17) {
      std::vector<uint8_t> got(s.size);
      ASSERT_TRUE(kelv_get_section_contents(abfd.get(), sec, got.data(), 0, s.size));
      ASSERT_LE(s.offset + s.size, bytes.size());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + s.offset));
    }
  }
  for (const auto &[idx, sec] : by_index) ADD_FAILURE() << "unexpected section " << sec->name;
  // The map is built a second time because the loop above emptied the first. A section without an
  // entry in relocs must report a count of 0.
  for (const auto &[idx, sec] : sections_by_index(abfd.get(), ref.size())) {
    SCOPED_TRACE(sec->name);
    auto it = relocs.find(idx);
    uint64_t want = it == relocs.end() ? 0 : it->second;
    EXPECT_EQ(sec->reloc_count, want);
  }
  EXPECT_EQ(!relocs.empty(), GetParam().relocs);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Sections, ::testing::ValuesIn(kObjects), name_of);

// ---------------------------------------------------------------------------
// Symbols

std::vector<NmSym> ours(kelv *abfd, bool dynamic) {
  long n;
  std::vector<asymbol *> t = symtab(abfd, dynamic, &n);
  EXPECT_GE(n, 0);
  int width = kelv_get_arch_size(abfd) == 64 ? 16 : 8;
  std::vector<NmSym> out;
  for (long i = 0; i < n; i++) {
    asymbol *s = t[i];
    if (s->flags & KELV_SYM_DEBUGGING) continue;
    symbol_info info;
    kelv_symbol_info(s, &info);
    char buf[32] = "";
    // 32-bit values may be sign-extended inside the library; without the mask, 0x80001000 would
    // print as 16 digits instead of 8.
    uint64_t value = width == 8 ? info.value & 0xffffffff : info.value;
    // Undefined symbols have no value, so their text stays empty.
    if (!kelv_is_undefined_symclass(info.type)) snprintf(buf, sizeof buf, "%0*" PRIx64, width, value);
    // llvm-nm names dynamic symbols without their version.
    std::string name = s->name;
    // Cutting at the first @ handles both "name@VER" and the default form "name@@VER".
    if (dynamic && name.find('@') != std::string::npos) name = name.substr(0, name.find('@'));
    out.push_back({name, buf, without_small_data(info.type), s->section->name});
  }
  std::sort(out.begin(), out.end());
  return out;
}

class Symbols : public ::testing::TestWithParam<Input> {};

TEST_P(Symbols, MatchLlvmNm) {
  std::string path = corpus(GetParam().file);
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr);
  std::vector<NmSym> expect = llvm_nm(path, false);
  // An empty list would mean that the tool failed or printed nothing, and must not count as
  // agreement.
  ASSERT_FALSE(expect.empty());
  EXPECT_EQ(ours(abfd.get(), false), expect);
  if (std::string(GetParam().file).ends_with(".so")) {
    std::vector<NmSym> dyn = llvm_nm(path, true);
    ASSERT_FALSE(dyn.empty());
    EXPECT_EQ(ours(abfd.get(), true), dyn);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Symbols, ::testing::ValuesIn(kObjects), name_of);

// ---------------------------------------------------------------------------
// Relocations

class Relocs : public ::testing::TestWithParam<Input> {};

TEST_P(Relocs, MatchReadelf) {
  std::string path = corpus(GetParam().file);
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr);
  long count;
  std::vector<asymbol *> syms = symtab(abfd.get(), false, &count);
  ASSERT_GE(count, 0);
  bool elf64 = kelv_get_arch_size(abfd.get()) == 64, is64 = elf64;
  // A 64-bit MIPS relocation record holds up to three types, and the library returns three entries
  // for each. All indexes and counts below go in steps of this size.
  unsigned per = elf64 ? 3 : 1;
  std::vector<RSec> ref = readelf_sections(path);
  std::map<unsigned, asection *> by_index = sections_by_index(abfd.get(), ref.size());
  unsigned symtab_index = 0;
  for (const RSec &s : ref)
    if (s.type == 2) symtab_index = s.index;

  // Relocation sections in header order, matched to readelf's in file order.
  auto expect = readelf_relocs(path);
  // Advances only on sections that pass the filter, and the name check keeps both lists in step: a
  // section missed on either side fails there instead of shifting every later comparison.
  size_t next = 0;
  for (const RSec &s : ref) {
    if (!((s.type == 4 || s.type == 9) && s.link == symtab_index && s.info != 0 && symtab_index))
      continue;
    SCOPED_TRACE(s.name);
    ASSERT_LT(next, expect.size());
    ASSERT_EQ(expect[next].first, s.name);
    const std::vector<Rel> &rels = expect[next++].second;
    ASSERT_TRUE(by_index.count(s.info));
    asection *sec = by_index[s.info];
    long bound = kelv_get_reloc_upper_bound(abfd.get(), sec);
    ASSERT_GT(bound, 0);
    std::vector<arelent *> v(static_cast<size_t>(bound) / sizeof(arelent *));
    long n = kelv_canonicalize_reloc(abfd.get(), sec, v.data(), syms.data());
    ASSERT_EQ(n, static_cast<long>(rels.size() * per));
    std::vector<Rel> got;
    for (long i = 0; i < n; i += per) {
      // Places in linked files are kept relative to their section.
      uint64_t place = v[i]->address;
      if (abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) place += is64 ? sec->vma : sec->vma & 0xffffffff;
      Rel r{place, "", "", ""};
      // The types of one record are joined by slashes, as in
      // "R_MIPS_GPREL16/R_MIPS_SUB/R_MIPS_HI16". The symbol and the addend come from the first
      // entry of the three.
      for (unsigned k = 0; k < per; k++) r.types += (k ? "/" : "") + std::string(v[i + k]->howto->name);
      asymbol *sym = *v[i]->sym_ptr_ptr;
      // A record without a symbol is tied to the absolute symbol, which readelf shows as no name
      // at all.
      r.symbol = sym == kelv_abs_symbol ? "" : sym->name;
      // Only RELA records carry an addend. With REL it is stored in the bytes being relocated, so
      // the text stays empty.
      if (sec->use_rela_p) r.addend = addend_text(v[i]->addend, elf64);
      // llvm-readelf names a section symbol by its section.
      if ((sym->flags & KELV_SYM_SECTION_SYM) && r.symbol.empty()) r.symbol = sym->section->name;
      got.push_back(r);
    }
    EXPECT_EQ(got, rels);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Relocs, ::testing::ValuesIn(kObjects), name_of);

// Dynamic relocations of the shared objects: absolute places, dynamic
// symbols.
class DynamicRelocs : public ::testing::TestWithParam<const char *> {};

TEST_P(DynamicRelocs, MatchReadelf) {
  std::string path = corpus(GetParam());
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr);
  long count;
  std::vector<asymbol *> syms = symtab(abfd.get(), true, &count);
  ASSERT_GT(count, 0);
  bool elf64 = kelv_get_arch_size(abfd.get()) == 64;
  unsigned per = elf64 ? 3 : 1;
  std::vector<Rel> want;
  // The library returns the dynamic relocations of all sections as one list, so readelf's sections
  // are joined in their order before comparing.
  for (auto &[name, rels] : readelf_relocs(path)) want.insert(want.end(), rels.begin(), rels.end());
  ASSERT_FALSE(want.empty());
  long bound = abfd->xvec->_kelv_get_dynamic_reloc_upper_bound(abfd.get());
  ASSERT_GT(bound, 0);
  std::vector<arelent *> v(static_cast<size_t>(bound) / sizeof(arelent *));
  long n = abfd->xvec->_kelv_canonicalize_dynamic_reloc(abfd.get(), v.data(), syms.data());
  ASSERT_EQ(n, static_cast<long>(want.size() * per));
  std::vector<Rel> got;
  for (long i = 0; i < n; i += per) {
    // These places are already addresses, so no section start is added. 32-bit ones are cut to 32
    // bits to undo any sign extension.
    Rel r{elf64 ? v[i]->address : v[i]->address & 0xffffffff, "", "", ""};
    for (unsigned k = 0; k < per; k++) r.types += (k ? "/" : "") + std::string(v[i + k]->howto->name);
    asymbol *sym = *v[i]->sym_ptr_ptr;
    r.symbol = sym == kelv_abs_symbol ? "" : sym->name;
    // As with the symbols, the version after the @ is dropped.
    if (r.symbol.find('@') != std::string::npos) r.symbol = r.symbol.substr(0, r.symbol.find('@'));
    got.push_back(r);
  }
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DynamicRelocs,
                         ::testing::Values("libcorpus_el.so", "libcorpus_eb.so", "libcorpus_64.so"));

// ---------------------------------------------------------------------------
// Archives

class Archives : public ::testing::TestWithParam<const char *> {};

TEST_P(Archives, MembersAndMapMatchLlvm) {
  std::string path = corpus(GetParam());
  KelvPtr ar = open_object(path, nullptr, kelv_archive);
  ASSERT_NE(ar, nullptr) << kelv_errmsg(kelv_get_error());
  std::vector<kelv *> members = archive_members(ar.get());
  std::vector<std::string> names;
  for (kelv *m : members) {
    names.push_back(m->filename);
    EXPECT_TRUE(kelv_check_format(m, kelv_object)) << m->filename;
    // A member reads like the file it was made from.
    long n;
    std::vector<asymbol *> t = symtab(m, false, &n);
    // A failed read gives -1, so this catches errors as well as members without symbols.
    EXPECT_GT(n, 0) << m->filename;
  }
  EXPECT_EQ(names, lines_of(run_command(std::string(LLVM_AR) + " t " + path)));
  std::vector<std::string> map, want = llvm_armap(path);
  carsym *entry = nullptr;
  // The same constant starts the walk and ends it: passed in, it asks for the first entry;
  // returned, it means that there are no more.
  for (symindex i = kelv_get_next_mapent(ar.get(), KELV_NO_MORE_SYMBOLS, &entry);
       i != KELV_NO_MORE_SYMBOLS; i = kelv_get_next_mapent(ar.get(), i, &entry)) {
    // The member is fetched by its map entry and not from the list above, which checks that the
    // archive map leads to the right members.
    kelv *m = ar->xvec->_kelv_get_elt_at_index(ar.get(), i);
    ASSERT_NE(m, nullptr);
    map.push_back(std::string(entry->name) + " in " + m->filename);
  }
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(map, want);
  // The members are closed by hand while the archive is still open; the archive itself is closed
  // when its pointer goes out of scope, after this loop.
  for (kelv *m : members) kelv_close(m);
}

INSTANTIATE_TEST_SUITE_P(LlvmAr, Archives,
                         ::testing::Values("corpus_gnu.a", "corpus_bsd.a", "corpus_64.a", "corpus_gnu_eb.a"));

// ---------------------------------------------------------------------------
// Nearest lines of every instruction of the linked -g programs' code
// sections (linked with --emit-relocs: their debug sections keep
// relocations that are already applied).  The library names the subprogram
// whose range covers the address; llvm-addr2line -f names the innermost
// inlined function, so the outermost frame of -i is compared.

struct Frame {
  std::string function, file;
  unsigned line = 0;
};

// Runs the tool once for all addresses, fed through its standard input. The output has an address
// line, followed by a function line and a location line for each frame, from the innermost inlined
// call to the outermost function.
std::map<kelv_vma, std::vector<Frame>> addr2line(const std::string &path,
                                                 const std::vector<kelv_vma> &addrs) {
  std::ostringstream in;
  for (kelv_vma a : addrs) in << "0x" << std::hex << a << "\n";
  auto lines = lines_of(run_command(std::string(LLVM_ADDR2LINE) + " -f -i -a -e " + path, in.str()));
  std::map<kelv_vma, std::vector<Frame>> out;
  kelv_vma cur = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("0x", 0) == 0) {
      cur = std::strtoull(lines[i].c_str(), nullptr, 16);
      // Creates the entry at once, so an address without frames is still present, with an empty
      // list.
      out[cur];
      continue;
    }
    if (i + 1 >= lines.size()) break;
    Frame f;
    f.function = lines[i] == "??" ? "" : lines[i];
    // Takes the second line of the pair, so the loop goes on with the next frame or address.
    std::string loc = lines[++i];
    // The last colon is the one before the line number; a path may contain others.
    size_t colon = loc.rfind(':');
    f.file = loc.substr(0, colon);
    if (f.file == "??") f.file.clear();
    // Conversion stops at the first character that is no digit, so a remark after the number is
    // ignored and "?" gives 0.
    f.line = static_cast<unsigned>(std::strtoul(loc.c_str() + colon + 1, nullptr, 10));
    out[cur].push_back(f);
  }
  return out;
}

class Lines : public ::testing::TestWithParam<const char *> {};

TEST_P(Lines, EveryInstructionMatchesAddr2line) {
  std::string path = corpus(GetParam());
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr);
  long count;
  std::vector<asymbol *> syms = symtab(abfd.get(), false, &count);
  bool is32 = kelv_get_arch_size(abfd.get()) == 32;
  unsigned compared = 0;
  // In a relocatable file every section starts at 0 and the DWARF 2 lookup
  // goes by address alone, so only objects with a single code section are
  // compared; there llvm-addr2line takes function names from the symbol
  // table (local labels), so only the file and line are compared.
  bool relocatable = (abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) == 0;
  for (asection *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    if (!(sec->flags & KELV_SEC_CODE)) continue;
    if (relocatable) { EXPECT_STREQ(sec->name, ".text"); }
    kelv_vma base = is32 ? sec->vma & 0xffffffff : sec->vma;
    std::vector<kelv_vma> addrs;
    // Instructions are 4 bytes long, so a section of size 0x20 gives 8 addresses. They are
    // collected first so that one run of the tool serves the whole section.
    for (kelv_vma off = 0; off < sec->_raw_size; off += 4) addrs.push_back(base + off);
    auto frames = addr2line(path, addrs);
    for (kelv_vma addr : addrs) {
      SCOPED_TRACE(::testing::Message() << sec->name << " 0x" << std::hex << addr);
      const std::vector<Frame> &f = frames[addr];
      ASSERT_FALSE(f.empty());
      const char *file = nullptr, *func = nullptr;
      unsigned line = 0;
      // The library takes an offset within the section, while the tool was given full addresses.
      bool found = kelv_find_nearest_line(abfd.get(), sec, syms.data(), addr - base, &file, &func, &line);
      // The first frame is the innermost one and gives the file and line of the instruction
      // itself; the last frame gives the function. Without a known file there is nothing to
      // compare.
      if (f.front().file.empty()) continue;  // no line information (the -O0-less units)
      ASSERT_TRUE(found);
      EXPECT_EQ(file ? file : "", f.front().file);
      EXPECT_EQ(line, f.front().line);
      std::string want = f.back().function;
      // A member function defined outside its class is described through
      // DW_AT_specification; the library takes names only from the
      // subprogram's own DW_AT_name and DW_AT_MIPS_linkage_name, so it names
      // no function there.
      if (func == nullptr && want.rfind("_ZN", 0) == 0) want.clear();
      if (!relocatable) { EXPECT_EQ(func ? func : "", want); }
      ++compared;
    }
  }
  // Guards against a pass in which every address was skipped for lack of line information.
  EXPECT_GT(compared, 0u);
}

// No relocatable n32 object: llvm-addr2line does not apply their RELA
// relocations to .debug_line and finds no line there (llvm-dwarfdump shows
// the rows the library gives).
INSTANTIATE_TEST_SUITE_P(Programs, Lines,
                         ::testing::Values("prog_el", "prog_n32", "prog_64eb", "g0_el.o", "g2_eb.o",
                                           "g2_64el.o"));

// ---------------------------------------------------------------------------
// Text formats made from a linked program hold its loaded bytes.

struct TextCase {
  const char *file, *target, *elf;
};

class TextFormats : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFormats, HoldTheProgramsBytes) {
  const TextCase &c = GetParam();
  KelvPtr elf = open_object(corpus(c.elf));
  KelvPtr text = open_object(corpus(c.file), c.target);
  ASSERT_TRUE(elf && text) << kelv_errmsg(kelv_get_error());
  EXPECT_STREQ(text->xvec->name, c.target);
  // Every loaded byte of the program by 32-bit address, from llvm-readelf's
  // sections (the library leaves out .MIPS.abiflags, which the text
  // formats hold too).
  std::vector<uint8_t> image = read_file(corpus(c.elf));
  std::map<uint64_t, uint8_t> want, got;
  for (const RSec &s : readelf_sections(corpus(c.elf))) {
    // Only allocated sections with bytes in the file can appear in a text format; NOBITS sections
    // have none to write.
    if (!has_flag(s, 'A') || s.type == 8) continue;
    ASSERT_LE(s.offset + s.size, image.size());
    for (uint64_t i = 0; i < s.size; i++) want[(s.addr & 0xffffffff) + i] = image[s.offset + i];
  }
  for (asection *s = text->sections; s != nullptr; s = s->next) {
    std::vector<uint8_t> b(s->_raw_size);
    ASSERT_TRUE(kelv_get_section_contents(text.get(), s, b.data(), 0, b.size()));
    for (size_t i = 0; i < b.size(); i++) {
      // The insertion fails when the address is already present, so this also shows that no two
      // text sections overlap.
      EXPECT_TRUE(got.emplace((s->vma & 0xffffffff) + i, b[i]).second);
    }
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got, want);
  // Only the low 32 bits are compared, because a 32-bit ELF address may be sign-extended while the
  // text format's is not.
  EXPECT_EQ(text->start_address & 0xffffffff, elf->start_address & 0xffffffff);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TextFormats,
                         ::testing::Values(TextCase{"prog_eb.hex", "ihex", "prog_eb"},
                                           TextCase{"prog_eb.srec", "srec", "prog_eb"},
                                           TextCase{"prog_el.srec", "srec", "prog_el"},
                                           TextCase{"prog_n32.hex", "ihex", "prog_n32"},
                                           TextCase{"prog_el.hex", "ihex", "prog_el"}));

}  // namespace
