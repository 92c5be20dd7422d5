// kelv-copy copies of clang and ld.lld files of every MIPS ABI and byte
// order (objects, C++ with COMDAT groups and one section per function,
// executables, shared objects): llvm-readelf reads each copy without a
// warning and shows what it shows of the original; copied objects link and
// run as the originals do, copied executables run the same; text-format
// copies run too; malformed input gets a clear error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "common/run_mipsim.h"
#include "common/readelf_view.h"

namespace {

std::string fixture(const std::string &name) { return std::string(WRITE_FIXTURE_DIR) + "/" + name; }

// Runs kelv-copy; its exit status, and what it printed on the error stream
// in `err`.
int kelv_copy(const std::string &args, std::string *err = nullptr) {
  TempFile e(std::string{});
  int status = -1;
  run_command(std::string(KELV_COPY) + " " + args + " 2>'" + e.path() + "'", "", &status);
  if (err != nullptr) *err = read_text(e.path());
  return status;
}

std::string q(const std::string &s) { return "'" + s + "'"; }

// Sections the reader does not turn into library sections (llvm's address
// significance table and the MIPS ABI flags) are not copied, nor their
// relocations; the tables the writer rebuilds are compared on their own.
bool copied_alone(const ReadelfView &v, const ViewSection &s) {
  if (s.index == 0 || s.type == "MIPS_ABIFLAGS" || s.type == "LLVM_ADDRSIG" || s.type == "GROUP")
    return false;
  if (s.name == ".symtab" || s.name == ".strtab" || s.name == ".shstrtab" ||
      s.name == ".symtab_shndx")
    return false;
  if ((s.type == "REL" || s.type == "RELA") && v.section_name(s.link) == ".symtab") {
    // kelv-copy copies relocations of relocatable input only.
    auto type = v.header.find("Type");
    if (type == v.header.end() || type->second.rfind("REL ", 0) != 0) return false;
    const std::string &target = v.section_name(s.info);
    const ViewSection *t = v.section(target);
    return t != nullptr && copied_alone(v, *t);
  }
  return true;
}

std::string describe(const ReadelfView &v, const ViewSection &s) {
  std::string type = s.type;
  // Sections named ".note..." are notes for the writer.
  if (s.name.rfind(".note", 0) == 0) type = "NOTE";
  std::string flags = s.flags;
  flags.erase(std::remove(flags.begin(), flags.end(), 'I'), flags.end());
  // The MIPS options section is written with entry size 1 and the
  // no-strip flag.
  uint64_t entsize = s.entsize;
  if (s.type == "MIPS_OPTIONS") {
    entsize = 1;
    flags.erase(std::remove(flags.begin(), flags.end(), 'o'), flags.end());
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %s addr=%llx size=%llx es=%llx flags=%s al=%u", s.name.c_str(),
                type.c_str(), static_cast<unsigned long long>(s.addr),
                static_cast<unsigned long long>(s.size), static_cast<unsigned long long>(entsize),
                flags.c_str(), s.align);
  std::string d = buf;
  d += " link=" + (s.link != 0 ? v.section_name(s.link) : "-");
  if (s.type == "REL" || s.type == "RELA")
    d += " info=" + (s.info != 0 ? v.section_name(s.info) : "-");
  else if (s.type != "SYMTAB")
    d += " info=" + std::to_string(s.info);
  return d;
}

std::vector<std::string> section_lines(const ReadelfView &v) {
  std::vector<std::string> out;
  for (const ViewSection &s : v.sections)
    if (copied_alone(v, s)) out.push_back(describe(v, s));
  return out;
}

std::vector<std::string> symbol_lines(const ReadelfView &v, bool sections) {
  std::vector<std::string> out;
  for (const ViewSymbol &s : v.symbols) {
    if ((s.type == "SECTION") != sections) continue;
    std::string ndx = s.ndx;
    if (!ndx.empty() && std::isdigit(static_cast<unsigned char>(ndx[0]))) {
      unsigned i = static_cast<unsigned>(std::stoul(ndx));
      if (sections && (i >= v.sections.size() || !copied_alone(v, v.sections[i]))) continue;
      ndx = v.section_name(i);
    }
    out.push_back(sections ? ndx
                           : s.name + " " + s.value + " " + s.size + " " + s.type + " " + s.bind +
                                 " " + s.vis + " " + ndx);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> segment_lines(const ReadelfView &v) {
  std::vector<std::string> out;
  for (const ViewSegment &p : v.segments) {
    // The ABI flags have no section to copy (and the program header table
    // is one entry shorter without them); load segments are aligned to the
    // back end's page, the read-only-after-relocation one to its most
    // aligned section.
    if (p.type == "ABIFLAGS") continue;
    std::string align =
        p.type == "LOAD" || p.type == "GNU_STACK" || p.type == "GNU_RELRO" ? "" : p.align;
    std::string sizes = p.type == "PHDR" ? "" : p.filesz + " " + p.memsz + " ";
    out.push_back(p.type + " " + p.vaddr + " " + p.paddr + " " + sizes + p.flags + " " + align);
  }
  return out;
}

// Each load segment's file offset as its page has it, and each section
// with file contents at the same place in its segment as in memory.
std::vector<std::string> load_places(const ReadelfView &v) {
  std::vector<std::string> out;
  for (const ViewSegment &p : v.segments) {
    if (p.type != "LOAD") continue;
    uint64_t offset = hex_of(p.offset), vaddr = hex_of(p.vaddr), align = hex_of(p.align);
    if (align > 1 && offset % align != vaddr % align)
      out.push_back("segment " + p.vaddr + " at " + p.offset + " off its page");
    for (const ViewSection &s : v.sections)
      if (s.flags.find('A') != std::string::npos && s.type != "NOBITS" && s.size != 0 &&
          s.addr >= vaddr && s.addr + s.size <= vaddr + hex_of(p.filesz))
        out.push_back(p.vaddr + " " + s.name + " " + std::to_string(s.addr - vaddr) + " " +
                      std::to_string(s.offset - offset));
  }
  return out;
}

// The bytes of a named section of a file as llvm-readelf places it.
std::vector<uint8_t> bytes_of(const std::string &path, const ReadelfView &v, const char *name) {
  const ViewSection *s = v.section(name);
  if (s == nullptr) return {};
  std::vector<uint8_t> all = read_file(path);
  if (s->offset + s->size > all.size()) return {};
  return std::vector<uint8_t>(all.begin() + static_cast<long>(s->offset),
                              all.begin() + static_cast<long>(s->offset + s->size));
}

void expect_same_view(const std::string &original, const std::string &copy) {
  ReadelfView a = readelf_view(original), b = readelf_view(copy);
  EXPECT_EQ(b.warnings, "");
  for (const char *key : {"Class", "Data", "OS/ABI", "Type", "Machine", "Entry point address",
                          "Flags"})
    EXPECT_EQ(a.header[key], b.header[key]) << key;
  // The reader keeps no section for the ABI flags, so the copy drops their
  // segment rather than write an empty one, which a loader refuses.
  for (const ViewSegment &p : b.segments) EXPECT_NE(p.type, "ABIFLAGS");
  {
    std::vector<std::string> la = section_lines(a), lb = section_lines(b);
    EXPECT_EQ(la.size(), lb.size());
    for (std::size_t i = 0; i < la.size() && i < lb.size(); i++)
      if (la[i] != lb[i]) {
        ADD_FAILURE() << la[i] << " | " << lb[i];
        break;
      }
  }
  EXPECT_EQ(symbol_lines(a, false), symbol_lines(b, false));
  std::vector<std::string> sa = symbol_lines(a, true), sb = symbol_lines(b, true);
  for (const std::string &s : sa)
    EXPECT_TRUE(std::find(sb.begin(), sb.end(), s) != sb.end()) << "section symbol of " << s;
  for (const auto &[name, records] : a.relocs) {
    const ViewSection *s = a.section(name);
    if (s == nullptr || !copied_alone(a, *s)) continue;
    EXPECT_EQ(records, b.relocs[name]) << name;
  }
  EXPECT_EQ(a.groups, b.groups);
  EXPECT_EQ(segment_lines(a), segment_lines(b));
  std::vector<std::string> places = load_places(b);
  std::vector<std::string> want = load_places(a);
  // The reader keeps no section of the ABI flags.
  want.erase(std::remove_if(want.begin(), want.end(),
                            [](const std::string &l) {
                              return l.find(" .MIPS.abiflags ") != std::string::npos;
                            }),
             want.end());
  EXPECT_EQ(places, want);
  for (const char *mips : {".reginfo", ".MIPS.options"})
    EXPECT_EQ(bytes_of(original, a, mips), bytes_of(copy, b, mips)) << mips;
}

class KelvCopy : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { dir_.emplace("kelv_copy"); }
  std::string out(const std::string &name) { return dir_->file(name); }
  std::optional<TempDir> dir_;
};

std::string source(const std::string &param) {
  if (param.rfind("corpus/", 0) == 0) return std::string(WRITE_CORPUS_DIR) + param.substr(6);
  for (const char *prefix : {"comdat_", "shared_", "tls_", "got_", "many_", "empty_"})
    if (param.rfind(prefix, 0) == 0) return fixture(param);
  return program_path(param);
}

TEST_P(KelvCopy, ReadelfSeesTheSameFile) {
  std::string in = source(GetParam()), copy = out("copy");
  std::string err;
  ASSERT_EQ(kelv_copy(q(in) + " " + q(copy), &err), 0) << err;
  EXPECT_EQ(err, "");
  expect_same_view(in, copy);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KelvCopy,
    ::testing::Values("fixture_el_o.o", "fixture_eb_o.o", "fixture_n32_o.o", "fixture_n32eb_o.o",
                      "fixture_64_o.o", "fixture_64eb_o.o", "comdat_el.o", "comdat_eb.o",
                      "comdat_n32el.o", "comdat_n32eb.o", "comdat_64el.o", "comdat_64eb.o",
                      "fixture_el", "fixture_eb", "fixture_n32", "fixture_64", "e2e_compute",
                      "e2e_compute_eb", "shared_el.so", "shared_eb.so", "shared_n32el.so",
                      "shared_n32eb.so", "shared_64el.so", "shared_64eb.so",
                      // Gaps inside thread-local, read-only-after-relocation
                      // and load segments; an empty .bss at the address of
                      // the next section; a segment whose first section is
                      // not copied.
                      "tls_relro", "got_after_bss", "empty_bss", "got_leading_gap",
                      // More than 0xff00 sections, debugging information,
                      // --emit-relocs and --gc-sections programs.
                      "corpus/many.o", "corpus/cxxg_el.o", "corpus/g2_64el.o",
                      "corpus/sec_eb.o", "corpus/pic_64.o", "corpus/prog_el",
                      "corpus/prog_eb", "corpus/prog_64eb", "corpus/libcorpus_el.so",
                      "corpus/libcorpus_64.so"),
    [](const ::testing::TestParamInfo<std::string> &i) {
      std::string n = i.param;
      for (char &c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

class KelvCopyRuns : public ::testing::Test {
 protected:
  TempDir dir_{"kelv_copy_run"};
};

// The objects of a program, each copied, linked again with ld.lld: the
// program runs as the original does; so does a copy of the program itself.
TEST_F(KelvCopyRuns, CopiedObjectsLinkAndRunAsTheOriginal) {
  for (const char *name : {"e2e_compute", "e2e_compute_eb"}) {
    SCOPED_TRACE(name);
    run_result want = run_mipsim("copy_orig", program_path(name), {});
    std::string objs;
    for (const auto &e : std::filesystem::directory_iterator(program_path(name) + ".objs")) {
      if (e.path().extension() != ".o") continue;
      std::string copy = dir_.file(std::string(name) + "_" + e.path().filename().string());
      ASSERT_EQ(kelv_copy(q(e.path().string()) + " " + q(copy)), 0) << e.path();
      objs += " " + q(copy);
    }
    std::string linked = dir_.file(std::string(name) + "_linked");
    int status = -1;
    std::string lld = run_command(std::string(LLD) + " -T " + q(std::string(MIPS_PROGRAM_SRC) + "/link.ld") +
                                      " -o " + q(linked) + objs + " 2>&1",
                                  "", &status);
    ASSERT_EQ(status, 0) << lld;
    for (const std::string &prog : {linked, dir_.file(std::string(name) + "_copy")}) {
      if (prog != linked) {
        ASSERT_EQ(kelv_copy(q(program_path(name)) + " " + q(prog)), 0);
      }
      run_result got = run_mipsim("copy_run", prog, {});
      EXPECT_EQ(got.out, want.out) << prog;
      EXPECT_EQ(got.status, want.status) << prog;
    }
  }
}

// Thread-local data whose no-bits part lies past the end of every load
// segment: the copy places it without a warning, and its thread-local
// segment keeps the gap before that part (MemSiz 0x14 of 4 + 0xc + 4).
TEST_F(KelvCopyRuns, ThreadLocalSegmentKeepsItsGap) {
  std::string in = fixture("tls"), copy = dir_.file("tls");
  std::string err;
  ASSERT_EQ(kelv_copy(q(in) + " " + q(copy), &err), 0) << err;
  EXPECT_EQ(err, "");
  auto tls = [](const ReadelfView &v) {
    for (const ViewSegment &p : v.segments)
      if (p.type == "TLS") return p.offset + " " + p.vaddr + " " + p.filesz + " " + p.memsz;
    return std::string("none");
  };
  std::string want = tls(readelf_view(in));
  EXPECT_EQ(want.substr(want.rfind(' ') + 1), "0x00014");
  EXPECT_EQ(tls(readelf_view(copy)), want);
}

// The sections of each segment as llvm-readelf maps them, one line per
// program header.
std::vector<std::string> segment_sections(const std::string &path) {
  std::vector<std::string> out;
  bool in_mapping = false;
  for (const std::string &l : lines_of(run_command(std::string(LLVM_READELF) + " -l -W " + q(path)))) {
    if (l.find("Section to Segment mapping:") != std::string::npos) {
      in_mapping = true;
      continue;
    }
    std::size_t at = l.find_first_not_of(' ');
    if (!in_mapping || at == std::string::npos || !std::isdigit(static_cast<unsigned char>(l[at])))
      continue;
    out.push_back(l.substr(at));
  }
  return out;
}

// A section with contents after a no-bits one in the same load segment
// (.got after .bss): the copy keeps the file image of the segment as the
// addresses have it, so that a loader that maps segments finds the GOT and
// a zero .bss; the program runs under qemu as the original does.
TEST_F(KelvCopyRuns, ContentsAfterNoBitsStayMapped) {
  std::string in = fixture("got_after_bss"), copy = dir_.file("got_after_bss");
  ASSERT_EQ(kelv_copy(q(in) + " " + q(copy)), 0);
  std::vector<std::string> want = segment_sections(in);
  EXPECT_EQ(segment_sections(copy), want);
  EXPECT_NE(std::find(want.begin(), want.end(), "03     .data .bss .got "), want.end());
  ReadelfView v = readelf_view(copy);
  const ViewSection *got = v.section(".got");
  ASSERT_NE(got, nullptr);
  bool mapped = false;
  for (const ViewSegment &p : v.segments)
    if (p.type == "LOAD" && got->addr >= hex_of(p.vaddr) &&
        got->addr + got->size <= hex_of(p.vaddr) + hex_of(p.filesz)) {
      mapped = true;
      EXPECT_EQ(got->offset - hex_of(p.offset), got->addr - hex_of(p.vaddr));
    }
  EXPECT_TRUE(mapped);

  if (std::string(QEMU_MIPSEL).empty()) GTEST_SKIP() << "qemu-mipsel is not installed";
  for (const std::string &prog : {in, copy}) {
    int status = -1;
    std::string out = run_command(std::string(QEMU_MIPSEL) + " " + q(prog) + " 2>&1", "", &status);
    EXPECT_EQ(out, "got after bss\n") << prog;
    EXPECT_EQ(status, 3) << prog;
  }
}

// A program with an ABI flags segment (laid out by the linker alone, with
// the flags opening a segment without headers, or with the headers in a
// segment of their own): its copy, which has no ABI flags, keeps the other
// segments and still loads and runs.
TEST_F(KelvCopyRuns, ProgramWithAbiFlagsStillRuns) {
  for (const char *name : {"got_plain", "got_leading_gap", "got_ttext"}) {
    SCOPED_TRACE(name);
    std::string in = fixture(name), copy = dir_.file(name);
    ASSERT_EQ(kelv_copy(q(in) + " " + q(copy) + " 2>/dev/null"), 0);
    expect_same_view(in, copy);
    bool flags_segment = false;
    for (const ViewSegment &p : readelf_view(in).segments) flags_segment |= p.type == "ABIFLAGS";
    EXPECT_TRUE(flags_segment);
    for (const ViewSegment &p : readelf_view(copy).segments) EXPECT_NE(p.type, "ABIFLAGS");
    if (std::string(QEMU_MIPSEL).empty()) continue;
    int status = -1;
    EXPECT_EQ(run_command(std::string(QEMU_MIPSEL) + " " + q(copy) + " 2>&1", "", &status),
              "got after bss\n");
    EXPECT_EQ(status, 3);
  }
}

// Past 0xff00 sections, sh_info of a MIPS global-pointer table and of a
// MIPS symbol-library table names its section by its index in the file,
// as sh_link and a relocation section's sh_info do.
TEST_F(KelvCopyRuns, InfoIndexesPastTheReservedRange) {
  std::string copy = dir_.file("many_special.o");
  std::string err;
  ASSERT_EQ(kelv_copy(q(fixture("many_special.o")) + " " + q(copy), &err), 0) << err;
  ReadelfView v = readelf_view(copy);
  EXPECT_EQ(v.warnings, "");
  struct Case {
    const char *table, *names;
  } cases[] = {{".gptab.sdata", ".sdata"}, {".MIPS.symlib", ".liblist"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.table);
    const ViewSection *t = v.section(c.table), *named = v.section(c.names);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_GT(named->index, 0xff00u);
    EXPECT_EQ(t->info, named->index);
  }
}

// Copies into S-records and Intel hex run as the ELF program does; the
// binary image holds the same bytes llvm-objcopy makes.
TEST_F(KelvCopyRuns, TextFormatCopiesRun) {
  run_result want = run_mipsim("copy_orig", program_path("e2e_compute_eb"), {});
  for (const char *target : {"srec", "ihex"}) {
    SCOPED_TRACE(target);
    std::string copy = dir_.file(std::string("compute.") + target);
    ASSERT_EQ(kelv_copy("-O " + std::string(target) + " " + q(program_path("e2e_compute_eb")) + " " +
                        q(copy)),
              0);
    run_result got = run_mipsim("copy_run", copy, {});
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.status, want.status);
  }
  std::string bin = dir_.file("fixture.bin"), ref = dir_.file("fixture.ref");
  ASSERT_EQ(kelv_copy("-O binary " + q(program_path("fixture_el")) + " " + q(bin)), 0);
  // The reader keeps no library section of the MIPS ABI flags.
  run_command("llvm-objcopy -O binary -R .MIPS.abiflags " + q(program_path("fixture_el")) + " " +
              q(ref));
  EXPECT_EQ(read_file(bin), read_file(ref));
}

// Bad usage exits 2; input that is not a whole object file gets the
// library's message after the tool's and the file's name, exit status 1,
// and no output file is left behind.
TEST_F(KelvCopyRuns, ErrorsAreReported) {
  std::string err;
  EXPECT_EQ(kelv_copy("", &err), 2);
  EXPECT_EQ(err.rfind("usage: kelv-copy", 0), 0u) << err;
  EXPECT_EQ(kelv_copy("-X a b", &err), 2);

  std::vector<uint8_t> object = read_file(program_path("fixture_el_o.o"));
  ASSERT_GT(object.size(), 600u);
  struct Case {
    std::size_t keep;
    const char *message;
  } cases[] = {
      {0, "File format not recognized"},
      {30, "File format not recognized"},
      {object.size() / 2, "File truncated"},
      {object.size() - 1, "File truncated"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keep);
    std::string in = dir_.write("cut.o", std::vector<uint8_t>(object.begin(), object.begin() + static_cast<long>(c.keep)));
    std::string copy = dir_.file("cut.copy");
    EXPECT_EQ(kelv_copy(q(in) + " " + q(copy), &err), 1);
    EXPECT_EQ(err, "kelv-copy: " + in + ": " + c.message + "\n");
    EXPECT_FALSE(file_exists(copy));
  }
  std::string missing = dir_.file("missing.o");
  EXPECT_EQ(kelv_copy(q(missing) + " " + q(dir_.file("x")), &err), 1);
  EXPECT_EQ(err, "kelv-copy: " + missing + ": No such file or directory\n");
  EXPECT_EQ(kelv_copy("-O no-such-target " + q(program_path("fixture_el_o.o")) + " " +
                          q(dir_.file("y")),
                      &err),
            1);
  EXPECT_NE(err.find("Invalid kelv target"), std::string::npos) << err;
}

}  // namespace
