// The test tools on inputs they must refuse. Each row runs one tool on an
// input made by a small damage to a fixture (or on a file the tool cannot
// take): the tool exits 1, its message names the file at fault and what is
// wrong with it, and it leaves no output behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/command.h"
#include "common/files.h"
#include "common/nm_view.h"
#include "common/programs.h"
#include "common/ecoff_builder.h"

namespace {

std::string q(const std::string &s) { return "'" + s + "'"; }

// A 32-bit ELF file with its section headers found by name.
struct Elf32 {
  std::vector<uint8_t> bytes;
  bool big() const { return bytes[5] == 2; }
  uint32_t field(std::size_t off, int width) const { return static_cast<uint32_t>(get_uint(bytes, off, width, big())); }
  void set(std::size_t off, uint64_t v, int width) { put_uint(bytes, off, v, width, big()); }
  std::size_t shdr(uint32_t i) const { return field(32, 4) + i * 40u; }
  // The header offset of the section called NAME.
  std::size_t section(const std::string &name) const {
    uint32_t shnum = field(48, 2);
    std::size_t names = field(shdr(field(50, 2)) + 16, 4);
    for (uint32_t i = 0; i < shnum; i++)
      if (name == reinterpret_cast<const char *>(&bytes[names + field(shdr(i), 4)])) return shdr(i);
    throw std::runtime_error("no section " + name);
  }
  // Section header fields.
  static constexpr std::size_t sh_offset = 16, sh_size = 20, sh_link = 24,
                               sh_info = 28, sh_addralign = 32, sh_entsize = 36;
  void set_section(const std::string &name, std::size_t at, uint32_t v) { set(section(name) + at, v, 4); }
};

Elf32 fixture(const char *name) { return Elf32{read_file(program_path(name))}; }

// An ECOFF object with a text section and two external symbols; AT in its
// symbolic header (from the header's start) set to VALUE.
std::vector<uint8_t> ecoff_object(std::size_t at, uint32_t value) {
  ecoff_fixture::Image img;
  img.sections = {ecoff_fixture::with_data(".text", 0, 0x20, {0, 0, 0xe0, 0x03, 0, 0, 0, 0})};
  img.symbols = true;
  img.externals = {{"entry", 0, 6, 1}, {"other", 4, 6, 1}};
  ecoff_fixture::Layout layout;
  std::vector<uint8_t> bytes = ecoff_fixture::build(img, &layout);
  if (at != 0) put32(bytes, layout.symhdr + at, value, false);
  return bytes;
}
constexpr std::size_t hdrr_iextMax = 88;

// An ECOFF object with text and data whose data section header points past
// the end of the file (and has no name, when NAMELESS).
std::vector<uint8_t> ecoff_object_with_lost_data(bool nameless = false) {
  ecoff_fixture::Image img;
  img.sections = {ecoff_fixture::with_data(".text", 0, 0x20, {0, 0, 0xe0, 0x03, 0, 0, 0, 0}),
                  ecoff_fixture::with_data(".data", 0x10, 0x40, {1, 2, 3, 4})};
  img.symbols = true;
  img.externals = {{"_start", 0, 6, 1}};
  ecoff_fixture::Layout layout;
  std::vector<uint8_t> bytes = ecoff_fixture::build(img, &layout);
  put32(bytes, layout.section_headers[1] + 20, 0x100000, false);  // s_scnptr
  if (nameless) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(layout.section_headers[1]), 8, 0);
  return bytes;
}

struct Refusal {
  std::string command;  // with the output at dir/out
  std::string message;  // the whole error stream expected
};

struct Row {
  const char *what;
  std::function<Refusal(TempDir &)> make;
};

// kelv-link of fixture_el_o.o with FIELD of its ".rel.text" set to VALUE.
Refusal link_with_bad_rel(TempDir &d, std::size_t field, uint32_t value, const std::string &message) {
  Elf32 e = fixture("fixture_el_o.o");
  e.set_section(".rel.text", field, value);
  const std::string &in = d.write("rel.o", e.bytes);
  return Refusal{std::string(KELV_LINK) + " -o " + q(d.path() + "/out") + " -Ttext 0x80020000 " + q(in),
                 "kelv-link: " + in + ": " + message + "\nkelv-link: " + in + ": File in wrong format\n"};
}

// kelv-copy to ECOFF of FILE with the alignment of SECTION set to ALIGN.
Refusal ecoff_copy_aligned(TempDir &d, const char *file, const std::string &section, uint32_t align) {
  Elf32 e{read_file(file[0] == '/' ? file : program_path(file))};
  e.set_section(section, Elf32::sh_addralign, align);
  const std::string &in = d.write("aligned.o", e.bytes);
  return Refusal{std::string(KELV_COPY) + " -O ecoff-littlemips " + q(in) + " " + q(d.path() + "/out"),
                 "kelv-copy: " + in + ": section " + section +
                     ": alignment 0x80000000 is more than ECOFF can keep (at most 0x1000): Bad value\n"};
}

// The sections llvm-readelf shows with the compressed flag, in file order.
std::vector<std::string> compressed_sections_in_order(const std::string &path) {
  std::vector<std::string> names;
  for (const std::string &line : lines_starting(run_command(std::string(LLVM_READELF) + " -SW " + q(path)), "  [")) {
    std::istringstream fields(line.substr(line.find(']') + 1));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    // name type address offset size entsize [flags] link info align
    if (f.size() == 10 && f[6].find('C') != std::string::npos) names.push_back(f[0]);
  }
  return names;
}

// fixture_el_o.o with the type of its first relocation (at .text+0x1c) set
// to 200, which no table knows.
Elf32 with_unknown_relocation_type() {
  Elf32 e = fixture("fixture_el_o.o");
  std::size_t rel = e.field(e.section(".rel.text") + Elf32::sh_offset, 4);
  e.bytes[rel + 4] = 200;  // the type byte of the record's r_info
  return e;
}

// TOOL ARGS on fixture_el_o.o with the name of its first local symbol
// (LOCAL) or its last one, a global, pointing past the string table: the
// symbol used to be read with an empty name, and the copy or link went on.
Refusal bad_symbol_name(TempDir &d, const std::string &tool, const std::string &args, bool local) {
  Elf32 e = fixture("fixture_el_o.o");
  std::size_t symtab = e.section(".symtab");
  std::size_t first = e.field(symtab + Elf32::sh_offset, 4);
  std::size_t count = e.field(symtab + Elf32::sh_size, 4) / 16;
  std::size_t n = count - 1;
  for (std::size_t i = 1; local && i < count; i++)
    if ((e.bytes[first + i * 16 + 12] & 0xf) <= 2) {  // STT_NOTYPE, STT_OBJECT, STT_FUNC
      n = i;
      break;
    }
  const uint32_t strtab_size = e.field(e.section(".strtab") + Elf32::sh_size, 4);
  e.set(first + n * 16, 0x5000, 4);
  const std::string &in = d.write("name.o", e.bytes);
  const std::string name = tool.substr(tool.rfind('/') + 1);
  return Refusal{tool + " " + args + " " + q(in) + (name == "kelv-copy" ? " " + q(d.path() + "/out") : ""),
                 name + ": " + in + ": symbol number " + std::to_string(n) +
                     ": name offset 20480 is past the end of its string table (" +
                     std::to_string(strtab_size) + " bytes)\n" + name + ": " + in +
                     ": File in wrong format\n"};
}

const Row rows[] = {
    {"copy of a symbol whose name is past the string table",
     [](TempDir &d) { return bad_symbol_name(d, KELV_COPY, "", false); }},
    {"relocatable link of a symbol whose name is past the string table",
     [](TempDir &d) { return bad_symbol_name(d, KELV_LINK, "-r -o " + q(d.path() + "/out"), false); }},
    {"link of a local symbol whose name is past the string table",
     [](TempDir &d) {
       return bad_symbol_name(d, KELV_LINK, "-Ttext 0x80020000 -o " + q(d.path() + "/out"), true);
     }},
    // A relocation table the reader cannot attach stays a plain section; a
    // link that kept it so would leave the relocated fields unrelocated.
    {"relocation entry size",
     [](TempDir &d) {
       return link_with_bad_rel(d, Elf32::sh_entsize, 0x7f7f7f7f,
                                "relocation section .rel.text: bad entry size 0x7f7f7f7f");
     }},
    {"relocation symbol table link",
     [](TempDir &d) {
       return link_with_bad_rel(d, Elf32::sh_link, 0xff05,
                                "invalid link 65285 for reloc section .rel.text (index 2)\nkelv-link: " +
                                    d.path() + "/rel.o: relocation section .rel.text: bad symbol table link 65285");
     }},
    {"relocation target 0",
     [](TempDir &d) {
       return link_with_bad_rel(d, Elf32::sh_info, 0, "relocation section .rel.text: bad target section 0");
     }},
    {"relocation target past the headers",
     [](TempDir &d) {
       return link_with_bad_rel(d, Elf32::sh_info, 99, "relocation section .rel.text: bad target section 99");
     }},
    // kelv-copy kept such a table as a plain section.
    {"copy of a relocation table with a bad entry size",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       e.set_section(".rel.text", Elf32::sh_entsize, 0x7f7f7f7f);
       const std::string &in = d.write("rel.o", e.bytes);
       return Refusal{std::string(KELV_COPY) + " " + q(in) + " " + q(d.path() + "/out"),
                      "kelv-copy: " + in + ": relocation section .rel.text: bad entry size 0x7f7f7f7f\nkelv-copy: " +
                          in + ": section .rel.text: File in wrong format\n"};
     }},
    // The conversion to ECOFF left it behind, and the relocations of .text
    // with it.
    {"ECOFF copy of a relocation table with a bad entry size",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       e.set_section(".rel.text", Elf32::sh_entsize, 0x7f7f7f7f);
       const std::string &in = d.write("rel.o", e.bytes);
       return Refusal{std::string(KELV_COPY) + " -O ecoff-littlemips " + q(in) + " " + q(d.path() + "/out"),
                      "kelv-copy: " + in + ": relocation section .rel.text: bad entry size 0x7f7f7f7f\nkelv-copy: " +
                          in + ": File in wrong format\n"};
     }},
    // ECOFF holds MIPS code only: an image (no architecture) or an ELF of
    // another machine used to reach the writer's internal abort.
    {"image to ECOFF",
     [](TempDir &d) {
       const std::string &hex = d.file("prog.hex");
       run_command(std::string(LLVM_OBJCOPY) + " -O ihex " + q(program_path("fixture_el")) + " " + q(hex));
       return Refusal{std::string(KELV_COPY) + " -O ecoff-littlemips " + q(hex) + " " + q(d.path() + "/out"),
                  "kelv-copy: " + hex +
                      ": architecture unknown cannot be written as ecoff-littlemips: File in wrong format\n"};
     }},
    {"ELF of another machine to ECOFF",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       e.set(18, 3, 2);  // e_machine EM_386
       const std::string &in = d.write("i386.o", e.bytes);
       return Refusal{std::string(KELV_COPY) + " -O ecoff-littlemips " + q(in) + " " + q(d.path() + "/out"),
                  "kelv-copy: " + in +
                      ": architecture unknown cannot be written as ecoff-littlemips: File in wrong format\n"};
     }},
    // A section that cannot be read is named within its file.
    {"section past the end of the input",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       e.set_section(".data", Elf32::sh_offset, 0x100000);
       const std::string &in = d.write("cut.o", e.bytes);
       return Refusal{std::string(KELV_COPY) + " " + q(in) + " " + q(d.path() + "/out"),
                  "kelv-copy: " + in + ": section .data: File truncated\n"};
     }},
    // ECOFF keeps no section alignment: one past its page used to pad a
    // gathered section by that much (2 GiB in memory for 2^31, and for
    // 0xfffffff8, which reads as 2^31), or to lay the output out past its
    // 32-bit offsets.
    {"ECOFF copy of a section aligned to 2^31",
     [](TempDir &d) { return ecoff_copy_aligned(d, "fixture_el_o.o", ".data", 0x80000000); }},
    {"ECOFF copy gathering a section aligned to 0xfffffff8",
     [](TempDir &d) {
       return ecoff_copy_aligned(d, SECTIONS_OBJECT, ".text._Z5twiceIxET_S0_", 0xfffffff8);
     }},
    // A section symbol moved to the undefined section reached the ECOFF
    // writer's internal abort, which left a partial output.
    {"ECOFF copy of a relocation against an undefined section symbol",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       std::size_t symtab = e.section(".symtab");
       std::size_t first = e.field(symtab + Elf32::sh_offset, 4);
       std::size_t count = e.field(symtab + Elf32::sh_size, 4) / 16;
       for (std::size_t i = 1; i < count; i++) {
         std::size_t sym = first + i * 16;
         if ((e.bytes[sym + 12] & 0xf) == 3 && e.field(sym + 14, 2) == 1) e.set(sym + 14, 0, 2);  // .text's
       }
       const std::string &in = d.write("undefined.o", e.bytes);
       return Refusal{std::string(KELV_COPY) + " -O ecoff-littlemips " + q(in) + " " + q(d.path() + "/out"),
                      "kelv-copy: " + in +
                          ": section .text: relocation R_MIPS_26 at 0x60 against local symbol *UND*, which has "
                          "no section in the copy: Bad value\n"};
     }},
    // A program described by its segments alone used to be copied as an
    // empty ELF file.
    {"executable without section headers",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el");
       e.set(32, 0, 4);  // e_shoff
       e.set(48, 0, 2);  // e_shnum
       e.set(50, 0, 2);  // e_shstrndx
       const std::string &in = d.write("segments", e.bytes);
       return Refusal{std::string(KELV_COPY) + " " + q(in) + " " + q(d.path() + "/out"),
                      "kelv-copy: " + in + ": executable without sections: Invalid operation\n"};
     }},
    // A relocation type the tables do not know used to be copied as
    // R_MIPS_NONE; copy and link reported it after an assertion line that
    // named no file.
    {"copy of an unknown relocation type",
     [](TempDir &d) {
       Elf32 e = with_unknown_relocation_type();
       const std::string &in = d.write("type.o", e.bytes);
       return Refusal{std::string(KELV_COPY) + " " + q(in) + " " + q(d.path() + "/out"),
                      "kelv-copy: " + in + ": unknown relocation type 200 at offset 0x1c\nkelv-copy: " + in +
                          ": section .text: Bad value\n"};
     }},
    {"link of an unknown relocation type",
     [](TempDir &d) {
       Elf32 e = with_unknown_relocation_type();
       const std::string &in = d.write("type.o", e.bytes);
       return Refusal{std::string(KELV_LINK) + " -o " + q(d.path() + "/out") + " -Ttext 0x80020000 " + q(in),
                      "kelv-link: " + in + ": .text+0x1c: unsupported relocation type 200\nkelv-link: " + in +
                          ": Bad value\n"};
     }},
    // Compressed debug sections were linked as they are, and their
    // relocations, which apply to the inflated bytes, failed as outside
    // their sections.
    {"link of compressed sections",
     [](TempDir &d) {
       std::vector<std::string> compressed = compressed_sections_in_order(GZ_OBJECT);
       std::string first = compressed.empty() ? "(none)" : compressed[0];
       return Refusal{std::string(KELV_LINK) + " -o " + q(d.path() + "/out") + " -Ttext 0x80020000 " + q(GZ_OBJECT),
                      std::string("kelv-link: ") + GZ_OBJECT + ": section " + first +
                          " is compressed, and compressed sections cannot be linked\nkelv-link: " + GZ_OBJECT +
                          ": Invalid operation\n"};
     }},
    // kelv-link used to blame its output for what it could not read in an
    // input.
    {"link of a truncated input",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       e.set_section(".data", Elf32::sh_offset, 0x100000);
       const std::string &in = d.write("cut.o", e.bytes);
       return Refusal{std::string(KELV_LINK) + " -o " + q(d.path() + "/out") + " -Ttext 0x80020000 " + q(in),
                      "kelv-link: " + in + ": File truncated\n"};
     }},
    {"ECOFF link of a truncated input",
     [](TempDir &d) {
       const std::string &in = d.write("cut.ecoff", ecoff_object_with_lost_data());
       return Refusal{std::string(KELV_LINK) + " -o " + q(d.path() + "/out") + " -Ttext 0x80020000 " + q(in),
                      "kelv-link: " + in + ": section .data: File truncated\n"};
     }},
    // The same in a shared link, whose dynamic string table and output
    // name table were left allocated by the failure.
    {"shared link of a truncated input",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       e.set_section(".data", Elf32::sh_offset, 0x100000);
       const std::string &in = d.write("cut.o", e.bytes);
       return Refusal{std::string(KELV_LINK) + " -shared -o " + q(d.path() + "/out") + " " + q(in),
                      "kelv-link: " + in + ": File truncated\n"};
     }},
    // mipsim's error exits after its open release what the open made (a
    // sanitizer build reports any leak here).
    {"mipsim of a file that is no object",
     [](TempDir &d) {
       const std::string &in = d.write("text", std::string("no object\n"));
       return Refusal{std::string(MIPSIM_BIN) + " " + q(in),
                      "mipsim: \"" + in + "\" is not an object file: File format not recognized\n"};
     }},
    {"mipsim of a missing file",
     [](TempDir &d) {
       const std::string &in = d.file("missing");
       return Refusal{std::string(MIPSIM_BIN) + " " + q(in),
                      "mipsim: can't open \"" + in + "\": No such file or directory\n"};
     }},
    // A program that the memory map cannot hold is not loaded, nor run.
    {"mipsim of a program with a section on no memory",
     [](TempDir &) {
       const std::string in = program_path("mips_target_room");
       return Refusal{std::string(MIPSIM_BIN) + " " + q(in),
                      "mipsim: can't load section .far of \"" + in +
                          "\" (address 0x10000000, size 0x4): no memory at 0x10000000; give it "
                          "room with --memory-region ADDRESS,SIZE\n"};
     }},
    // A header-flag mismatch names both sides: the bad object may be the
    // first, whose flags the output took.
    {"ABI of the first object",
     [](TempDir &d) {
       Elf32 e = fixture("fixture_el_o.o");
       e.set(36, (e.field(36, 4) & ~0xf000u) | 0x2000, 4);  // EF_MIPS_ABI_O64
       const std::string &in = d.write("o64.o", e.bytes);
       return Refusal{std::string(KELV_LINK) + " -o " + q(d.path() + "/out") + " -Ttext 0x80020000 " + q(in) +
                          " " + q(PLAIN_OBJECT),
                      std::string("kelv-link: ") + PLAIN_OBJECT +
                          ": ABI mismatch: linking O32 module with previous O64 modules\nkelv-link: " +
                          PLAIN_OBJECT + ": Bad value (merging its header flags with those of " + in + ")\n"};
     }},
    {"shared object in a relocatable link",
     [](TempDir &d) {
       return Refusal{std::string(KELV_LINK) + " -r -o " + q(d.path() + "/out") + " " +
                          q(program_path("fixture_el_o.o")) + " " + q(SHARED_OBJECT),
                      std::string("kelv-link: ") + SHARED_OBJECT +
                          ": a shared object cannot go into a relocatable output\nkelv-link: " + SHARED_OBJECT +
                          ": Invalid operation\n"};
     }},
    {"shared output of shared objects alone",
     [](TempDir &d) {
       return Refusal{std::string(KELV_LINK) + " -shared -o " + q(d.path() + "/out") + " " + q(SHARED_OBJECT),
                      "kelv-link: a shared output needs a relocatable object among its inputs\n"};
     }},
    // Messages on valid files that named the output and no cause. An
    // ECOFF relocation fitted to an ELF one by its size alone became
    // another (REFHI a plain 16-bit field) or failed at the output's close.
    {"ECOFF relocations copied to ELF",
     [](TempDir &d) {
       const std::string &ecoff = d.file("fixture.ecoff");
       run_command(std::string(KELV_COPY) + " -O ecoff-littlemips " + q(program_path("fixture_el_o.o")) +
                   " " + q(ecoff));
       return Refusal{std::string(KELV_COPY) + " -O elf32-tradlittlemips " + q(ecoff) + " " +
                          q(d.path() + "/out"),
                      "kelv-copy: " + ecoff + ": relocation type REFHI at 0x1c has no ELF form\nkelv-copy: " +
                          ecoff + ": section .text: Bad value\n"};
     }},
    // The layout's "Not enough room for program headers" came first.
    {"local-exec thread-local references in a shared link",
     [](TempDir &d) {
       return Refusal{std::string(KELV_LINK) + " -shared -o " + q(d.path() + "/out") + " " + q(TLS_OBJECT),
                      std::string("kelv-link: ") + TLS_OBJECT +
                          ": .text+0x10: relocation R_MIPS_TLS_TPREL_HI16 against `a' cannot be used when "
                          "making a shared object\nkelv-link: " +
                          TLS_OBJECT + ": Bad value\n"};
     }},
    // A section of a garbage section table has no name: it is named by
    // its header's index, not as "section ".
    {"ECOFF section of no name past the end of the input",
     [](TempDir &d) {
       const std::string &in = d.write("noname.ecoff", ecoff_object_with_lost_data(true));
       return Refusal{std::string(KELV_COPY) + " " + q(in) + " " + q(d.path() + "/out"),
                      "kelv-copy: " + in + ": section [2]: File truncated\n"};
     }},
    // kelv-ar names the member whose symbols cannot be read, not the
    // archive it writes.
    {"archive member with a broken symbolic header",
     [](TempDir &d) {
       const std::string &good = d.write("good.o", read_file(program_path("fixture_el_o.o")));
       const std::string &bad = d.write("bad.o", ecoff_object(hdrr_iextMax, 0x7fffffff));
       return Refusal{std::string(KELV_AR) + " " + q(d.path() + "/out") + " " + q(good) + " " + q(bad),
                  "kelv-ar: " + bad + ": File truncated\n"};
     }},
};

TEST(ToolErrors, BadInputsAreRefusedByName) {
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempDir dir("tool-errors");
    Refusal run = r.make(dir);
    const std::string &err = dir.file("stderr");
    int status = -1;
    run_command(run.command + " 2> " + q(err), "", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_text(err), run.message);
    EXPECT_FALSE(file_exists(dir.path() + "/out"));
  }
}

// A failed run removes an ordinary output file only: an output that is a
// pipe (as /dev/null is a device) stays what it was, mode and all.
TEST(ToolErrors, FailedRunsLeaveAPipeOutputInPlace) {
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempDir dir("tool-errors");
    Refusal run = r.make(dir);
    const std::string out = dir.path() + "/out";
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    int status = -1;
    run_command(run.command + " 2> /dev/null", "", &status);
    EXPECT_NE(status, 0);
    struct stat s;
    ASSERT_EQ(lstat(out.c_str(), &s), 0);
    EXPECT_TRUE(S_ISFIFO(s.st_mode));
    EXPECT_EQ(s.st_mode & 0777, 0600u);
  }
}

std::set<std::string> compressed_sections(const std::string &path) {
  std::vector<std::string> in_order = compressed_sections_in_order(path);
  return {in_order.begin(), in_order.end()};
}

// A symbol whose section index names no section of the input, a section
// symbol or another, is refused by name: the copy took it as absolute.
TEST(ToolErrors, SymbolsOfNoSectionAreRefused) {
  Elf32 fx = fixture("fixture_el_o.o");
  std::size_t symtab = fx.section(".symtab");
  std::size_t first = fx.field(symtab + Elf32::sh_offset, 4);
  std::size_t count = fx.field(symtab + Elf32::sh_size, 4) / 16;
  for (unsigned type : {3u, 1u}) {  // STT_SECTION, STT_OBJECT
    SCOPED_TRACE(type);
    TempDir dir("tool-errors");
    Elf32 e = fx;
    std::size_t sym = 0;
    for (std::size_t i = 1; i < count && sym == 0; i++)
      if ((e.bytes[first + i * 16 + 12] & 0xf) == type) sym = i;
    ASSERT_NE(sym, 0u);
    e.set(first + sym * 16 + 14, 0x7000, 2);
    const std::string &in = dir.write("index.o", e.bytes);
    const std::string &copy = dir.file("copy.o");
    int status = -1;
    std::string err =
        run_command(std::string(KELV_COPY) + " " + q(in) + " " + q(copy) + " 2>&1", "", &status);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("index.o: symbol "), std::string::npos) << err;
    EXPECT_NE(err.find("(number " + std::to_string(sym) + "): section index 28672 names no section"),
              std::string::npos)
        << err;
    EXPECT_FALSE(file_exists(copy));
  }
}

// Compressed debug sections are copied as they are and stay marked
// compressed; without the mark their bytes read as corrupt DWARF.
TEST(ToolErrors, CompressedSectionsStayCompressed) {
  TempDir dir("tool-errors");
  const std::string &copy = dir.file("copy.o");
  int status = -1;
  run_command(std::string(KELV_COPY) + " " + q(GZ_OBJECT) + " " + q(copy), "", &status);
  ASSERT_EQ(status, 0);
  std::string verify = run_command(std::string(LLVM_DWARFDUMP) + " --verify " + q(copy) + " 2>&1");
  EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;
  std::set<std::string> compressed = compressed_sections(GZ_OBJECT);
  EXPECT_TRUE(compressed.count(".debug_info")) << "the fixture has no compressed section";
  EXPECT_EQ(compressed_sections(copy), compressed);
}

// The lines of TEXT that occur more than once.
std::vector<std::string> repeated_lines(const std::string &text) {
  std::vector<std::string> seen, repeated;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (std::find(seen.begin(), seen.end(), line) != seen.end()) repeated.push_back(line);
    seen.push_back(line);
  }
  return repeated;
}

// What a reader finds wrong with a file is said once, though every target
// tried during recognition reads it (kelv-copy said it twice, kelv-ar four
// times); kelv-ar, which stores a member no reader takes as it is, says
// nothing of it.
TEST(ToolErrors, ReaderMessagesOncePerInput) {
  TempDir dir("tool-errors");
  Elf32 e = fixture("fixture_el_o.o");
  e.set_section(".symtab", Elf32::sh_entsize, 17);
  const std::string &in = dir.write("entsize.o", e.bytes);
  int status = -1;
  const std::string copy = run_command(std::string(KELV_COPY) + " " + q(in) + " " + q(dir.file("out")) + " 2>&1",
                                       "", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(copy.find("kelv-copy: " + in + ": symbol table .symtab"), std::string::npos) << copy;
  EXPECT_EQ(repeated_lines(copy), std::vector<std::string>{}) << copy;

  const std::string &good = dir.write("good.o", read_file(program_path("fixture_el_o.o")));
  const std::string &archive = dir.file("lib.a");
  const std::string ar =
      run_command(std::string(KELV_AR) + " " + q(archive) + " " + q(good) + " " + q(in) + " 2>&1", "", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ar, "");
  EXPECT_EQ(run_command(std::string(LLVM_AR) + " t " + q(archive)), "good.o\nentsize.o\n");
}

// A Tektronix hex file holds no record for an undefined or a common symbol
// (an object with relocations, a shared object): a copy leaves them out
// with the relocations, as the other images do, where it failed naming its
// output. The defined symbols and the loaded bytes stay.
TEST(ToolErrors, TekhexCopyLeavesOutSymbolsOfNoPlace) {
  TempDir dir("tool-errors");
  struct Case {
    std::string in, defined, left_out;
  };
  const Case cases[] = {
      {program_path("link_main_o.o"), "main", "lib_sum"},  // undefined references
      {PLAIN_OBJECT, "shared_add", "counter"},              // a common symbol
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    const std::string &out = dir.file("out.tek");
    int status = -1;
    const std::string messages =
        run_command(std::string(KELV_COPY) + " -O tekhex " + q(c.in) + " " + q(out) + " 2>&1", "", &status);
    ASSERT_EQ(status, 0) << messages;
    const std::string tek = read_text(out);
    // A record is '%', two length digits, then its type: '6' for data.
    bool data = false;
    for (std::size_t at = 0; at + 3 < tek.size(); at = tek.find('\n', at) + 1) {
      data = data || tek[at + 3] == '6';
      if (tek.find('\n', at) == std::string::npos) break;
    }
    EXPECT_TRUE(data) << "no data record";
    EXPECT_NE(tek.find(c.defined), std::string::npos);
    EXPECT_EQ(tek.find(c.left_out), std::string::npos);
  }
}

// An image first member has no symbols to map: the archive takes its
// target from the first MIPS object and maps that object's symbols.
TEST(ToolErrors, ArchiveTargetComesFromTheFirstMipsObject) {
  TempDir dir("tool-errors");
  const std::string &hex = dir.file("prog.hex");
  run_command(std::string(LLVM_OBJCOPY) + " -O ihex " + q(program_path("fixture_el")) + " " + q(hex));
  const std::string &archive = dir.file("lib.a");
  int status = -1;
  run_command(std::string(KELV_AR) + " " + q(archive) + " " + q(hex) + " " +
                  q(program_path("fixture_el_o.o")),
              "", &status);
  ASSERT_EQ(status, 0);
  const std::vector<std::string> map = llvm_armap(q(archive));
  for (const char *entry : {"sum in fixture_el_o.o", "main in fixture_el_o.o"})
    EXPECT_NE(std::find(map.begin(), map.end(), entry), map.end()) << entry;
}

}  // namespace
