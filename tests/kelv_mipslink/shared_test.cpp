// Shared objects written by kelv-link from clang's PIC objects, in both byte
// orders, and programs and shared objects linked against them (and against
// ld.lld's): read back from the file bytes, every dynamic symbol is found
// through the ".hash" chains, the MIPS dynamic tags agree with the GOT, the
// dynamic relocations run by symbol index and relocate the places ld.lld's
// do, and only functions reached by calls alone get lazy-binding stubs. llvm-readelf reads each file without
// a warning.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "elf32_file.h"
#include "run_link.h"

namespace {

constexpr uint32_t SHN_UNDEF = 0;
constexpr int64_t DT_NEEDED = 1, DT_PLTGOT = 3, DT_HASH = 4, DT_STRTAB = 5, DT_SYMTAB = 6,
                  DT_STRSZ = 10, DT_REL = 17, DT_RELSZ = 18, DT_VERNEED = 0x6ffffffe,
                  DT_MIPS_LOCAL_GOTNO = 0x7000000a, DT_MIPS_SYMTABNO = 0x70000011,
                  DT_MIPS_GOTSYM = 0x70000013;

uint32_t elf_hash(const std::string &name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    h = (h << 4) + c;
    uint32_t g = h & 0xf0000000;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// Every named dynamic symbol is on the chain of its bucket, and the table
// has one chain slot per dynamic symbol.
void expect_hash_reaches_all(const Elf32 &elf) {
  const Section &hash = elf.need(".hash");
  EXPECT_EQ(elf.tag(DT_HASH), hash.addr);
  const uint32_t nbucket = elf.word(hash, 0), nchain = elf.word(hash, 1);
  ASSERT_GT(nbucket, 0u);
  ASSERT_EQ(nchain, elf.syms().size());
  ASSERT_EQ(hash.size, (2 + nbucket + nchain) * 4);
  for (uint32_t i = 1; i < nchain; ++i) {
    const std::string &name = elf.syms()[i].name;
    if (name.empty()) continue;
    bool found = false;
    uint32_t steps = 0;
    for (uint32_t k = elf.word(hash, 2 + elf_hash(name) % nbucket); k != 0 && steps <= nchain;
         k = elf.word(hash, 2 + nbucket + k), ++steps) {
      ASSERT_LT(k, nchain) << "chain of " << name << " leaves the table";
      if (k == i) found = true;
    }
    EXPECT_TRUE(found) << name << " (dynamic symbol " << i << ") is on no hash chain";
    EXPECT_LE(steps, nchain) << "the chain of " << name << " loops";
  }
}

// The MIPS tags against the GOT: the local part holds the two reserved
// words and the local entries, the global part one word per dynamic symbol
// from DT_MIPS_GOTSYM on, each holding that symbol's value.
void expect_tags_match_got(const Elf32 &elf) {
  const Section &got = elf.need(".got");
  EXPECT_EQ(elf.tag(DT_PLTGOT), got.addr);
  EXPECT_EQ(elf.tag(DT_SYMTAB), elf.need(".dynsym").addr);
  EXPECT_EQ(elf.tag(DT_STRTAB), elf.need(".dynstr").addr);
  EXPECT_EQ(elf.tag(DT_STRSZ), elf.need(".dynstr").size);
  const uint32_t localno = elf.tag(DT_MIPS_LOCAL_GOTNO), symtabno = elf.tag(DT_MIPS_SYMTABNO),
                 gotsym = elf.tag(DT_MIPS_GOTSYM);
  ASSERT_EQ(symtabno, elf.syms().size());
  ASSERT_LE(gotsym, symtabno);
  ASSERT_GE(localno, 2u);
  EXPECT_EQ(got.size, (localno + symtabno - gotsym) * 4);
  EXPECT_EQ(elf.word(got, 0), 0u);
  EXPECT_EQ(elf.word(got, 1), 0x80000000u);
  for (uint32_t i = gotsym; i < symtabno; ++i)
    EXPECT_EQ(elf.word(got, localno + i - gotsym), elf.syms()[i].value)
        << "GOT word of " << elf.syms()[i].name;
  // The table's info field is the first global symbol, which comes after
  // every local one and at or before the GOT's part.
  const uint32_t first_global = elf.need(".dynsym").info;
  EXPECT_LE(first_global, gotsym);
  for (uint32_t i = 0; i < symtabno; ++i)
    EXPECT_EQ(elf.syms()[i].bind == 0, i < first_global) << "binding of dynamic symbol " << i;
  // The locals after the null symbol are the output sections' symbols, one
  // per section that is there (a section dropped after the numbering
  // would leave an empty entry).
  for (uint32_t i = 1; i < first_global; ++i) {
    EXPECT_EQ(elf.syms()[i].type, 3) << "dynamic symbol " << i << " is no section symbol";
    EXPECT_NE(elf.syms()[i].shndx, SHN_UNDEF) << "dynamic symbol " << i;
  }
  // The GOT sits ahead of the small and uninitialised data.
  if (const Section *bss = elf.by_name(".bss")) {
    EXPECT_LT(got.addr, bss->addr);
  }
  // gp is 0x7ff0 past the start of the GOT, as the GOT's 16-bit offsets
  // from gp assume.
  const Section &reginfo = elf.need(".reginfo");
  EXPECT_EQ(elf.word(reginfo, 5), got.addr + 0x7ff0);
}

// A function only called gets a stub, whose symbol stays undefined with
// the stub's address; one whose address is taken keeps value 0.
void expect_stub(const Elf32 &elf, const std::string &called, const std::string &taken) {
  const Section &stub = elf.need(".stub");
  const int i = elf.sym_index(called);
  ASSERT_GT(i, 0) << called;
  const Sym &s = elf.syms()[i];
  EXPECT_EQ(s.shndx, SHN_UNDEF);
  ASSERT_GE(s.value, stub.addr);
  ASSERT_LT(s.value + 16, stub.addr + stub.size + 1);
  EXPECT_EQ(elf.word_at(s.value), 0x8f998010u);  // lw t9, -0x7ff0(gp)
  EXPECT_EQ(elf.word_at(s.value + 4), 0x03e07821u);  // addu t7, ra, zero
  EXPECT_EQ(elf.word_at(s.value + 8), 0x0320f809u);  // jalr t9
  EXPECT_EQ(elf.word_at(s.value + 12), 0x24180000u + static_cast<uint32_t>(i));  // addiu t8, zero, i
  if (!taken.empty()) {
    const int t = elf.sym_index(taken);
    ASSERT_GT(t, 0) << taken;
    EXPECT_EQ(elf.syms()[t].shndx, SHN_UNDEF);
    EXPECT_EQ(elf.syms()[t].value, 0u) << taken << " has its address taken: no stub";
  }
}

void expect_readelf_clean(const std::string &path) {
  TempFile err(std::string{});
  int status = 0;
  run_command(std::string(LLVM_READELF) + " -h -l -S -d -r --dyn-syms -V -A '" + path + "' 2> '" +
                  err.path() + "'",
              "", &status);
  EXPECT_EQ(status, 0) << path;
  // A program without dynamic relocations keeps a DT_REL of 0, outside
  // its segments: the one warning allowed.
  std::string warnings = read_text(err.path());
  std::string others;
  for (size_t at = 0; at < warnings.size();) {
    size_t nl = warnings.find('\n', at);
    nl = nl == std::string::npos ? warnings.size() : nl + 1;
    const std::string line = warnings.substr(at, nl - at);
    if (line.find("unable to parse DT_REL: virtual address is not in any segment: 0x0\n") ==
        std::string::npos)
      others += line;
    at = nl;
  }
  EXPECT_EQ(others, "") << "llvm-readelf on " << path;
}

struct Order {
  const char *name;
  const char *lib_obj, *main_obj;
};

class SharedObject : public ::testing::TestWithParam<Order> {
 protected:
  // Runs kelv-link (or ld.lld) with the arguments; the link must succeed.
  std::string link(const char *tool, const std::string &out, const std::string &args) {
    return run_link(dir_, tool, out, args);
  }
  TempDir dir_{"shared_test"};
};

TEST_P(SharedObject, LibraryTablesAgree) {
  const std::string so = link(KELV_LINK, "lib.so", std::string("-shared ") + GetParam().lib_obj);
  expect_readelf_clean(so);
  Elf32 elf(so);
  EXPECT_EQ(elf.big(), std::string(GetParam().name) == "eb");
  EXPECT_EQ(elf.type(), 3);  // ET_DYN
  ASSERT_FALSE(elf.syms().empty());
  // Entry 0 is the null symbol; the output sections' symbols follow.
  EXPECT_EQ(elf.syms()[0].name, "");
  EXPECT_EQ(elf.syms()[0].value, 0u);
  EXPECT_EQ(elf.syms()[0].shndx, 0);
  for (const char *name : {"lib_add", "lib_call", "lib_name", "counter", "other", "data_table",
                           "ext_call", "ext_addr", "ext_data"})
    EXPECT_GT(elf.sym_index(name), 0) << name << " is not dynamic";
  expect_hash_reaches_all(elf);
  expect_tags_match_got(elf);
  expect_stub(elf, "ext_call", "ext_addr");
}

TEST_P(SharedObject, DynamicRelocationsRunBySymbolIndex) {
  const std::string so = link(KELV_LINK, "lib.so", std::string("-shared ") + GetParam().lib_obj);
  Elf32 elf(so);
  const Section &rel = elf.need(".rel.dyn");
  EXPECT_EQ(elf.tag(DT_REL), rel.addr);
  EXPECT_EQ(elf.tag(DT_RELSZ), rel.size);
  // The null record, then one R_MIPS_REL32 per pointer in the two tables.
  ASSERT_EQ(rel.size, 6u * 8);
  EXPECT_EQ(elf.word(rel, 0), 0u);
  EXPECT_EQ(elf.word(rel, 1), 0u);
  std::set<std::string> against;
  uint32_t last = 0;
  for (uint32_t i = 1; i < 6; ++i) {
    const uint32_t info = elf.word(rel, 2 * i + 1);
    EXPECT_EQ(info & 0xff, 3u) << "record " << i << " is no R_MIPS_REL32";
    EXPECT_GE(info >> 8, last) << "record " << i << " out of symbol order";
    last = info >> 8;
    ASSERT_LT(last, elf.syms().size());
    against.insert(last == 0 ? "(local)" : elf.syms()[last].name);
  }
  EXPECT_EQ(against, (std::set<std::string>{"(local)", "ext_addr", "ext_data", "other", "counter"}));
}

// The dynamic relocations as "holder+offset target": the dynamic symbol
// whose object holds the place, and the symbol relocated against
// ("(local)" for none), from the first record on.
std::set<std::string> relocations_by_place(const Elf32 &elf, uint32_t first) {
  const Section &rel = elf.need(".rel.dyn");
  std::set<std::string> out;
  for (uint32_t i = first; i < rel.size / 8; ++i) {
    const uint32_t place = elf.word(rel, 2 * i), sym = elf.word(rel, 2 * i + 1) >> 8;
    std::string holder = "?";
    for (const Sym &s : elf.syms())
      if (s.type == 1 && s.shndx != SHN_UNDEF && place >= s.value && place < s.value + 16)
        holder = s.name + "+" + std::to_string(place - s.value);
    out.insert(holder + " " + (sym == 0 ? "(local)" : elf.syms().at(sym).name));
  }
  return out;
}

// The same places and targets as ld.lld's link of the same object, and
// every symbol ld.lld makes dynamic is dynamic here too.
TEST_P(SharedObject, MatchesLldStructure) {
  const std::string so = link(KELV_LINK, "lib.so", std::string("-shared ") + GetParam().lib_obj);
  const std::string twin = link(MIPS_LLD, "twin.so", std::string("-shared ") + GetParam().lib_obj);
  Elf32 elf(so), lld(twin);
  EXPECT_EQ(relocations_by_place(elf, 1), relocations_by_place(lld, 0));
  for (const Sym &s : lld.syms()) {
    if (s.name.empty()) continue;
    EXPECT_GT(elf.sym_index(s.name), 0) << s.name;
  }
}

// Programs and shared objects take the definitions of a shared object,
// kelv-link's or ld.lld's, and record it as needed.
TEST_P(SharedObject, LinksAgainstSharedObjects) {
  const std::string kelv_so = link(KELV_LINK, "libk.so", std::string("-shared ") + GetParam().lib_obj);
  const std::string lld_so =
      link(MIPS_LLD, "libl.so", std::string("-shared -soname libl.so ") + GetParam().lib_obj);
  for (const std::string &so : {kelv_so, lld_so}) {
    for (const char *mode : {"", "-shared"}) {
      SCOPED_TRACE(so + " " + mode);
      const std::string out = link(KELV_LINK, std::string("user") + mode + ".out",
                                   std::string(mode) + " " + GetParam().main_obj + " '" + so + "'");
      expect_readelf_clean(out);
      Elf32 elf(out);
      EXPECT_EQ(elf.type(), *mode != '\0' ? 3 : 2);
      const std::vector<uint32_t> needed = elf.tags(DT_NEEDED);
      ASSERT_EQ(needed.size(), 1u);
      // The soname, else the name the link was given.
      EXPECT_EQ(elf.dynstr(needed[0]), so == lld_so ? "libl.so" : so);
      expect_hash_reaches_all(elf);
      expect_tags_match_got(elf);
      // The library's functions are only called: stubs.
      expect_stub(elf, "lib_add", "");
      expect_stub(elf, "lib_call", "");
    }
  }
}

// A default version of an ld.lld library is recorded as needed, and a
// function called through its plain name still gets its stub.
TEST_P(SharedObject, VersionedLibrary) {
  const std::string script = dir_.write("v.map", std::string("V1 { global: lib_add; lib_call; counter; local: *; };\n"));
  const std::string so = link(MIPS_LLD, "libv.so",
                              "-shared -soname libv.so --version-script '" + script + "' " +
                                  "--allow-shlib-undefined " + GetParam().lib_obj);
  const std::string out = link(KELV_LINK, "user.out", std::string(GetParam().main_obj) + " '" + so + "'");
  expect_readelf_clean(out);
  Elf32 elf(out);
  ASSERT_NE(elf.tag(DT_VERNEED), ~0u);
  const std::string text = run_command(std::string(LLVM_READELF) + " -V '" + out + "'");
  EXPECT_NE(text.find("File: libv.so"), std::string::npos) << text;
  EXPECT_NE(text.find("Name: V1"), std::string::npos) << text;
  expect_hash_reaches_all(elf);
  expect_tags_match_got(elf);
  expect_stub(elf, "lib_add", "");
}

INSTANTIATE_TEST_SUITE_P(Orders, SharedObject,
                         ::testing::Values(Order{"el", SHLIB_EL, SHMAIN_EL}, Order{"eb", SHLIB_EB, SHMAIN_EB}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
