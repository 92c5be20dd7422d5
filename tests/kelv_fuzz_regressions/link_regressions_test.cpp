// Damaged inputs linked by kelv-link: each row is a fault the tools showed
// on a mutated object, made again by a small damage to a fixture. The link
// ends with the library's error (or succeeds), never with a signal or an
// allocation of gigabytes sized by one header field: the tool runs with its
// memory bounded, so such an allocation fails the row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "damage.h"
#include "kelv-syms.h"
#include "kelv.h"

namespace {

using namespace regressions;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// The shell command with a 2 GiB bound on what one allocation (under the
// sanitizer) or the whole process may have.
std::string bounded(const std::string &command) {
  if (sanitized)
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=2048\" " +
           command;
  return "ulimit -v 2097152 && " + command;
}

struct Linked {
  int status;
  std::string messages;
};

// Runs a tool with ARGS, bounded.
Linked run(const char *tool, const std::vector<std::string> &args) {
  std::string cmd = tool;
  for (const std::string &a : args) cmd += " '" + a + "'";
  Linked r{};
  r.messages = run_command(bounded(cmd) + " 2>&1", "", &r.status);
  return r;
}

// Links ARGS at the fixtures' address, into OUT when given.
Linked link(std::vector<std::string> args, const std::string &out = "") {
  TempDir dir("link-regression");
  args.insert(args.begin(), {"-o", out.empty() ? dir.path() + "/out" : out, "-Ttext", "0x80020000"});
  return run(KELV_LINK, args);
}

// Neither the sanitizer nor the memory bound stopped the run.
void expect_bounded(const Linked &r) {
  EXPECT_EQ(r.messages.find("Sanitizer"), std::string::npos) << r.messages;
  EXPECT_EQ(r.messages.find("Memory exhausted"), std::string::npos) << r.messages;
  EXPECT_EQ(r.messages.find("insufficient memory"), std::string::npos) << r.messages;
}

// The ar header of one member.
std::string ar_member(const std::string &name, const std::string &data) {
  char h[61];
  snprintf(h, sizeof h, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "0", "0", "644",
           data.size());
  std::string m = std::string(h, 60) + data;
  if (m.size() % 2 != 0) m += '\n';
  return m;
}

// An archive whose first member is an S-record image and whose second is
// the fixture object, with a map naming the fixture's `sum`.
std::string image_first_archive() {
  const std::string srec = "S0050000686929\nS1070010DEADBEEFB0\nS9030010EC\n";
  std::string object;
  for (uint8_t b : read_file(program_path("fixture_el_o.o"))) object += static_cast<char>(b);
  const std::string names("sum\0", 4);
  const std::size_t map_size = 4 + 4 + names.size();
  const std::size_t object_at = 8 + 60 + map_size + ar_member("prog.srec/", srec).size();
  std::string map(8, '\0');
  map[3] = 1;  // one symbol, big-endian
  for (int i = 0; i < 4; i++) map[4 + i] = static_cast<char>(object_at >> (24 - 8 * i));
  map += names;
  return "!<arch>\n" + ar_member("/", map) + ar_member("prog.srec/", srec) +
         ar_member("fixture.o/", object);
}

TEST(LinkRegressions, ImageFirstInAnArchive) {
  // The image member made the archive's recognition answer true with no
  // archive data behind it, and the link crashed on its first lookup.
  TempFile archive(image_first_archive());
  // The member the map names is linked in; the image is not.
  Linked needed = link({"-e", "_start", fixture("needs_sum.o"), archive.path()});
  EXPECT_EQ(needed.status, 0) << needed.messages;
  // A link that needs no member leaves the archive alone.
  Linked unneeded = link({"-e", "main", program_path("fixture_el_o.o"), archive.path()});
  EXPECT_EQ(unneeded.status, 0) << unneeded.messages;
}

// A BSD archive with a little-endian map naming the fixture's `sum` in its
// second member, whose first member is a big-endian 64-bit object: the one
// vector of that object cannot read the map, every other sees a foreign
// first member, so no vector takes the archive whole.
std::string foreign_first_bsd_archive() {
  auto bytes_of = [](const std::string &name) {
    std::string s;
    for (uint8_t b : read_file(program_path(name))) s += static_cast<char>(b);
    return s;
  };
  auto le32 = [](std::size_t v) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; i++) w[i] = static_cast<char>(v >> (8 * i));
    return w;
  };
  const std::string first = ar_member("first.o/", bytes_of("fixture_64eb_o.o"));
  const std::string names("sum\0", 4);
  const std::size_t map_size = 4 + 8 + 4 + names.size();
  const std::size_t object_at = 8 + 60 + map_size + first.size();
  const std::string map = le32(8) + le32(0) + le32(object_at) + le32(names.size()) + names;
  return "!<arch>\n" + ar_member("__.SYMDEF", map) + first +
         ar_member("fixture.o/", bytes_of("fixture_el_o.o"));
}

TEST(LinkRegressions, NoVectorTakesTheArchiveWhole) {
  // The default vector's partial answer was taken without the archive data
  // it had read, and the first member lookup crashed. It is taken with them:
  // the map gives the member, which links.
  TempFile archive(foreign_first_bsd_archive());
  Linked needed = link({"-e", "_start", fixture("needs_sum.o"), archive.path()});
  expect_bounded(needed);
  EXPECT_EQ(needed.status, 0) << needed.messages;
  // Read through the library: the default vector, its map, both members.
  kelv *in = kelv_openr(archive.path(), nullptr);
  ASSERT_NE(in, nullptr);
  ASSERT_TRUE(kelv_check_format(in, kelv_archive));
  EXPECT_STREQ(in->xvec->name, "elf32-tradlittlemips");
  EXPECT_TRUE(in->has_armap);
  std::vector<kelv *> members;
  std::vector<std::string> names;
  for (kelv *m = kelv_openr_next_archived_file(in, nullptr); m != nullptr && members.size() < 4;
       m = kelv_openr_next_archived_file(in, m)) {
    members.push_back(m);
    names.emplace_back(m->filename);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"first.o", "fixture.o"}));
  for (kelv *m : members) kelv_close(m);
  kelv_close(in);
}

constexpr uint32_t r_mips_gnu_vtentry = 254;
const Layout el32{false, false};
const Layout el64{false, true};
constexpr uint32_t sht_nobits = 8;

// The type of relocation N of the first REL section (little-endian ELF32).
void set_rel_type(Image &i, unsigned n, uint32_t type) {
  i.bytes.at(i.shdr_field(i.find(sht_rel), i.l.sh_offset()) + 8 * n + 4) = static_cast<uint8_t>(type);
}

// The offset of relocation N of the first REL section (little-endian ELF32).
void set_rel_offset(Image &i, unsigned n, uint32_t offset) {
  put_uint(i.bytes, i.shdr_field(i.find(sht_rel), i.l.sh_offset()) + 8 * n, offset, 4, false);
}

// Symbol N of the symbol table becomes undefined.
void make_undefined(Image &i, unsigned n) { i.symbol_shndx(n, 0); }

// st_info of symbol N (ELF32).
void set_symbol_info(Image &i, unsigned n, uint8_t info) {
  i.bytes.at(i.shdr_field(i.find(sht_symtab), i.l.sh_offset()) + n * 16 + 12) = info;
}

// Sections of fixture_el_o.o the rows below retype.
constexpr uint32_t comment = 9, note = 13;

// Section INDEX becomes a table of TYPE with entries of ENTSIZE bytes.
void retype(Image &i, uint32_t index, uint32_t type, uint32_t entsize) {
  i.shdr32(index, i.l.sh_type(), type);
  i.shdr(index, i.l.sh_entsize(), entsize);
}

// Relocation 0 of fixture_el_o.o is against the global `table` (symbol 12):
// made a vtable entry at a huge offset, the recorder grew its slot array to it.
void huge_vtable_entry(Image &i) {
  set_rel_type(i, 0, r_mips_gnu_vtentry);
  set_rel_offset(i, 0, 0xff000024);
}

struct Row {
  const char *what;
  std::function<std::vector<uint8_t>()> make;
  const char *message;  // the failure's text; null: the link succeeds; "": it ends either way
  std::vector<std::string> args = {};
};

constexpr uint32_t sht_symtab_info = 28;  // sh_info of an ELF32 section header
constexpr uint32_t sht_gnu_versym = 0x6fffffff;
constexpr uint32_t sht_dynamic = 6;

const Row rows[] = {
    // A merge that failed on a huge entity size left the section marked as
    // merged with no merge data; a size that holds no whole entries is refused.
    {"mergeable strings of an entity size beyond the section",
     damaged("fixture_el_o.o", el32,
             [](Image &i) { i.shdr(i.find_flags(shf_merge | shf_strings), 36, 0x7f000001); }),
     "is not a multiple of its entry size 0x7f000001"},
    // A vtable-entry relocation against a local symbol has no vtable entry
    // to record; the garbage collector's recorder took the missing symbol.
    {"vtable entry against a local symbol",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_rel_type(i, 2, r_mips_gnu_vtentry); }),
     nullptr},
    {"vtable entry against a local symbol, collected",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_rel_type(i, 2, r_mips_gnu_vtentry); }),
     nullptr, {"--gc-sections"}},
    {"vtable entry far past its table",
     damaged("fixture_el_o.o", el32, huge_vtable_entry), "invalid vtable entry offset"},
    {"vtable entry far into an undefined table",
     damaged("fixture_el_o.o", el32,
             [](Image &i) {
               huge_vtable_entry(i);
               make_undefined(i, 12);
             }),
     "invalid vtable entry offset"},
    // Header fields that claim gigabytes of a 2 KB file: refused from the
    // file's size before they size a buffer of the link.
    {"section contents near 4 GiB",
     damaged("fixture_el_o.o", el32,
             [](Image &i) { i.shdr(i.find(sht_progbits), i.l.sh_size(), 0xae000000); }),
     "File truncated"},
    {"relocation table near 3 GiB",
     damaged("fixture_el_o.o", el32,
             [](Image &i) { i.shdr(i.find(sht_rel), i.l.sh_size(), 0xc0000000); }),
     "File truncated"},
    {"symbol table near 3 GiB",
     damaged("fixture_el_o.o", el32,
             [](Image &i) { i.shdr(i.find(sht_symtab), i.l.sh_size(), 0xc0000000); }),
     "File truncated"},
    {"version table of a shared input near 4 GiB",
     damaged("versioned.so", el32,
             [](Image &i) { i.shdr(i.find(sht_gnu_versym), i.l.sh_size(), 0xfffffff0); }),
     "File truncated"},
    {"dynamic section of a shared input near 4 GiB",
     damaged("versioned.so", el32,
             [](Image &i) { i.shdr(i.find(sht_dynamic), i.l.sh_size(), 0xf8ffff97); }),
     "File truncated"},
    // More locals than the table holds sized the final link's symbol
    // buffers by the claim, then wrote every symbol as a local.
    {"local symbol count beyond the table",
     damaged("fixture_el_o.o", el32,
             [](Image &i) { i.shdr(i.find(sht_symtab), sht_symtab_info, 0x10000000); }),
     "File format not recognized", {"-r"}},
    // A shared link sized its GOT's page slots by every loaded byte, and
    // so by a zero-filled section's claim of 16 TiB.
    {"zero-filled section of 16 TiB in a shared link",
     damaged("fixture_64_o.o", el64,
             [](Image &i) { i.shdr(i.find(sht_nobits), i.l.sh_size(), 0x100000000004); }),
     "", {"-shared"}},
    {"local symbol count one past the table",
     damaged("fixture_el_o.o", el32,
             [](Image &i) {
               uint32_t size = static_cast<uint32_t>(i.shdr_field(i.find(sht_symtab), i.l.sh_size()));
               i.shdr(i.find(sht_symtab), sht_symtab_info, size / 16 + 1);
             }),
     "File format not recognized", {"-r"}},
    // Tables the reader cannot take: an internal check used to stand for
    // these, and the link went on.
    {"symbol table entries of 17 bytes",
     damaged("fixture_el_o.o", el32, [](Image &i) { i.shdr(i.find(sht_symtab), i.l.sh_entsize(), 17); }),
     "in.o: symbol table .symtab: bad entry size 0x11"},
    {"a second symbol table",
     damaged("fixture_el_o.o", el32, [](Image &i) { retype(i, comment, sht_symtab, 16); }),
     "symbol table .comment: a second one (the first is section 14)"},
    {"dynamic symbol table entries of 1 byte",
     damaged("fixture_el_o.o", el32, [](Image &i) { retype(i, comment, sht_dynsym, 1); }),
     "dynamic symbol table .comment: bad entry size 0x1"},
    {"a second dynamic symbol table",
     damaged("fixture_el_o.o", el32,
             [](Image &i) {
               retype(i, comment, sht_dynsym, 16);
               retype(i, note, sht_dynsym, 16);
             }),
     "dynamic symbol table .note.GNU-stack: a second one (the first is section 9)"},
    // Damage that the tools took quietly: the last part-record of a
    // relocation table was dropped, a symbol whose section is not there
    // became absolute, an extended index with no table was written on.
    {"relocation table of a part record",
     damaged("fixture_el_o.o", el32,
             [](Image &i) { i.shdr(i.find(sht_rel), i.l.sh_size(), 0x65); }),
     "in.o: relocation section .rel.text: size 0x65 is not whole records"},
    {"global symbol of a section index past the headers",
     damaged("fixture_el_o.o", el32, [](Image &i) { i.symbol_shndx(12, 0x4957); }),
     "in.o: symbol table (number 12): section index 18775 names no section", {"-r"}},
    {"local symbol of an extended index with no index table",
     damaged("fixture_el_o.o", el32, [](Image &i) { i.symbol_shndx(2, 0xffff); }),
     "in.o: symbol message (number 2): extended section index without an index table"},
    // A symbol of a binding other than local, global and weak has no kind
    // the generic link (an image output) can place: it was reported as an
    // internal check and left out.
    {"local symbol of binding 3 in a link to S-records",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_symbol_info(i, 2, 0x31); }),
     "in.o: symbol message: neither local nor global", {"-O", "srec"}},
    // Symbols the final link could not place: it reached an internal
    // check and wrote them on.
    {"global of a MIPS special section index in a regular object",
     damaged("fixture_el_o.o", el32, [](Image &i) { i.symbol_shndx(14, 0xff02); }),
     "in.o: symbol counter: its section .data has no place in the output"},
    {"thread-local local symbol with no thread-local section",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_symbol_info(i, 2, 0x06); }),
     "in.o: symbol message is thread-local, but the output has no thread-local section"},
    {"thread-local global symbol with no thread-local section",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_symbol_info(i, 12, 0x16); }),
     "in.o: symbol table is thread-local, but the output has no thread-local section"},
    {"absolute thread-local global with no thread-local section",
     damaged("fixture_el_o.o", el32,
             [](Image &i) {
               set_symbol_info(i, 12, 0x16);
               i.symbol_shndx(12, 0xfff1);
             }),
     "out: symbol table is thread-local, but the output has no thread-local section"},
    // Relocations the final link of MIPS code met with an internal check
    // or an "internal error" message.
    {"GOT load of a global with an addend in place",
     damaged("got_global.o", el32,
             [](Image &i) { i.bytes.at(i.shdr_field(i.find(sht_progbits), i.l.sh_offset())) = 4; }),
     "in.o: .text+0x0: R_MIPS_GOT16 against global symbol g has an addend (0x4)"},
    {"relocation of a local symbol among the global ones",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_symbol_info(i, 12, 0x01); }),
     "relocation against symbol table (number 12), a local symbol among the global ones"},
    {"relocation of a type the link has no formula for",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_rel_type(i, 0, 34); }),
     "in.o: .text+0x1c: unsupported relocation type 34 against table"},
    {"hidden _DYNAMIC_LINK in a shared link",
     damaged("dynamic_link.o", el32, [](Image &) {}), "undefined reference to `_DYNAMIC_LINK'",
     {"-shared"}},
    {"MIPS16 call through an empty call stub",
     damaged("call_stub.o", el32,
             [](Image &i) {
               i.shdr(i.find(sht_progbits, 1), i.l.sh_size(), 0);
               set_rel_type(i, 0, 100);  // R_MIPS16_26
             }),
     "in.o: .text+0x0: call of foo through the empty stub section .mips16.call.foo"},
};

TEST(LinkRegressions, DamagedInputs) {
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempDir dir("link-regression");
    std::string in = dir.file("in.o");
    ASSERT_TRUE(write_file(in, r.make()));
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"-e", "main", in});
    Linked l = link(args, dir.file("out"));
    expect_bounded(l);
    for (const char *internal : {"assertion fail", "internal error"})
      EXPECT_EQ(l.messages.find(internal), std::string::npos) << l.messages;
    if (r.message == nullptr) {
      EXPECT_EQ(l.status, 0) << l.messages;
    } else if (*r.message == '\0') {
      EXPECT_LE(l.status, 1) << l.messages;
    } else {
      EXPECT_EQ(l.status, 1) << l.messages;
      EXPECT_NE(l.messages.find(r.message), std::string::npos) << l.messages;
      EXPECT_FALSE(file_exists(dir.file("out"))) << "a failed link left its output";
    }
  }
}

// ECOFF of the fixture: the object as kelv-copy converts it and the program
// kelv-link makes of that.
struct EcoffFixture {
  TempDir dir{"ecoff-regression"};
  std::string object = dir.file("fixture.o");
  std::string program = dir.file("fixture");
  EcoffFixture() {
    Linked c = run(KELV_COPY, {"-O", "ecoff-littlemips", program_path("fixture_el_o.o"), object});
    EXPECT_EQ(c.status, 0) << c.messages;
    Linked l = link({"-O", "ecoff-littlemips", "-e", "main", object}, program);
    EXPECT_EQ(l.status, 0) << l.messages;
  }
};

// FILE with the 4-byte field AT of its section header NAME set to VALUE
// (little-endian ECOFF).
constexpr std::size_t s_size = 16, s_flags = 36;
std::vector<uint8_t> ecoff_with_section_field(const std::string &file, const std::string &name,
                                              std::size_t at, uint32_t value) {
  std::vector<uint8_t> b = read_file(file);
  unsigned nscns = static_cast<unsigned>(get_uint(b, 2, 2, false));
  std::size_t headers = 20 + get_uint(b, 16, 2, false);
  for (unsigned i = 0; i < nscns; i++) {
    std::size_t h = headers + 40 * i;
    if (std::string(reinterpret_cast<const char *>(&b[h]), strnlen(reinterpret_cast<const char *>(&b[h]), 8)) == name)
      put_uint(b, h + at, value, 4, false);
  }
  return b;
}
std::vector<uint8_t> ecoff_with_size(const std::string &file, const std::string &name, uint32_t size) {
  return ecoff_with_section_field(file, name, s_size, size);
}

TEST(LinkRegressions, EcoffSectionSizesBeyondTheFile) {
  EcoffFixture f;
  // The ECOFF link sized its contents buffer by the input's header.
  TempFile object(ecoff_with_size(f.object, ".text", 0xe0000000));
  Linked l = link({"-O", "ecoff-littlemips", "-e", "main", object.path()});
  expect_bounded(l);
  EXPECT_EQ(l.status, 1) << l.messages;
  EXPECT_NE(l.messages.find("File truncated"), std::string::npos) << l.messages;
  // The simulator's loader sized its section buffer by the header.
  TempFile program(ecoff_with_size(f.program, ".rdata", 0xe0000000));
  Linked m = run(MIPSIM, {program.path()});
  expect_bounded(m);
  EXPECT_EQ(m.status, 1) << m.messages;
  EXPECT_NE(m.messages.find("can't read section .rdata"), std::string::npos) << m.messages;
  EXPECT_NE(m.messages.find("File truncated"), std::string::npos) << m.messages;
}

// ECOFF inputs whose sections or symbols no output can take. Each link
// fails naming the input and what in it is at fault, and leaves no output:
// a loaded .bss with no contents in the file (a data type flag too) was
// given a file position past the output's end; a .bss of nearly 4 GiB
// ended in the writer's internal abort; an external symbol of file index
// -2 and an archive map whose slot count is no power of two reached
// internal assertions.
TEST(LinkRegressions, EcoffInputsNamedByWhatIsWrong) {
  EcoffFixture f;
  auto external_file = [&](int16_t ifd) {
    std::vector<uint8_t> b = read_file(f.object);
    const uint64_t ext = get_uint(b, get_uint(b, 8, 4, false) + 92, 4, false);  // cbExtOffset
    put_uint(b, ext + 2, static_cast<uint16_t>(ifd), 2, false);
    return b;
  };
  auto map_slots = [&](uint32_t slots) {
    const std::string archive = f.dir.file("lib.a");
    Linked ar = run(KELV_AR, {archive, f.object});
    EXPECT_EQ(ar.status, 0) << ar.messages;
    std::vector<uint8_t> b = read_file(archive);
    put_uint(b, 8 + 60, slots, 4, false);  // the map member's first word
    return b;
  };
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"loaded .bss", ecoff_with_section_field(f.object, ".bss", s_flags, 0x280),
       "section .bss: loaded, but its 0x40 bytes are not in the file"},
      {"4 GiB .bss", ecoff_with_size(f.object, ".bss", 0xfffffffe),
       "section .bss: 0xfffffffe bytes at 0x8002"},
      {"external of file -2", external_file(-2),
       "external symbol sum: file index -2, but the file has 0 file descriptors"},
      {"map of 3 slots", map_slots(3), "symbol map of 3 slots, which is not a power of two"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempFile in(c.bytes);
    const std::string out = f.dir.file("out");
    Linked l = link({"-O", "ecoff-littlemips", "-e", "main", "-u", "main", in.path()}, out);
    expect_bounded(l);
    EXPECT_EQ(l.status, 1) << l.messages;
    EXPECT_NE(l.messages.find(std::string(in.path()) + ": " + c.message), std::string::npos)
        << l.messages;
    EXPECT_EQ(l.messages.find("internal error"), std::string::npos) << l.messages;
    EXPECT_EQ(l.messages.find("assertion"), std::string::npos) << l.messages;
    EXPECT_FALSE(file_exists(out));
  }
}

}  // namespace
