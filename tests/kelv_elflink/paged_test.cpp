// Final links laid out to be loaded by pages: every load segment of a
// static program (a Linux one, a simulator one, a collected one) starts at
// a file offset that agrees with its address within the back end's page,
// and is aligned to that page; the Linux program runs under qemu as ld.lld's
// link of the same object does. The garbage collection keeps the MIPS
// register information, as ld.lld does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "common/readelf_view.h"

namespace {

constexpr uint64_t page = 0x1000;  // the MIPS back end's page

std::string q(const std::string &s) { return "'" + s + "'"; }
std::string fixture(const std::string &name) { return std::string(ELFLINK_DIR) + "/" + name; }
std::string program(const std::string &name) { return std::string(MIPS_PROGRAM_DIR) + "/" + name; }

// Runs a linker; its messages go to the test's failure.
bool link(const std::string &linker, const std::string &args) {
  int status = -1;
  std::string messages = run_command(linker + " " + args + " 2>&1", "", &status);
  EXPECT_EQ(status, 0) << linker << " " << args << "\n" << messages;
  return status == 0;
}

void expect_paged(const std::string &path) {
  SCOPED_TRACE(path);
  ReadelfView v = readelf_view(path);
  EXPECT_EQ(v.warnings, "");
  int loads = 0;
  for (const ViewSegment &p : v.segments) {
    if (p.type != "LOAD") continue;
    ++loads;
    EXPECT_EQ(hex_of(p.offset) % page, hex_of(p.vaddr) % page) << p.vaddr;
    EXPECT_EQ(hex_of(p.align), page) << p.vaddr;
  }
  EXPECT_GT(loads, 0);
}

TEST(PagedLayout, StaticLinuxProgramRunsAsItsLldTwin) {
  TempDir dir("paged");
  const std::string in = fixture("paged_linux.o"), kelv = dir.file("kelv"), lld = dir.file("lld");
  ASSERT_TRUE(link(KELV_LINK, "-o " + q(kelv) + " -Ttext 0x400000 -e __start " + q(in)));
  ASSERT_TRUE(link(MIPS_LLD, "-static -o " + q(lld) + " -Ttext 0x400000 -e __start " + q(in)));
  expect_paged(kelv);
  if (std::string(QEMU_MIPSEL).empty()) GTEST_SKIP() << "qemu-mipsel is not installed";
  for (const std::string &prog : {lld, kelv}) {
    int status = -1;
    std::string out = run_command(std::string(QEMU_MIPSEL) + " " + q(prog) + " 2>&1", "", &status);
    EXPECT_EQ(out, "loaded by pages\n") << prog;
    EXPECT_EQ(status, 3) << prog;
  }
}

TEST(PagedLayout, SimulatorProgramsArePagedToo) {
  TempDir dir("paged");
  const std::string prog = dir.file("prog"), gc = dir.file("gc");
  ASSERT_TRUE(link(KELV_LINK, "-Ttext 0x80020000 --defsym _stack_top=0x80200000 -o " + q(prog) +
                                  " " + q(program("link_runtime_o.o")) + " " +
                                  q(program("link_main_o.o")) + " " +
                                  q(program("link_member_with_a_long_name.o")) + " " +
                                  q(program("link_text.o"))));
  expect_paged(prog);
  ASSERT_TRUE(link(KELV_LINK, "-Ttext 0x80020000 --gc-sections -o " + q(gc) + " " + q(fixture("gc.o"))));
  expect_paged(gc);
}

// The four bytes at `at` in the named section of a file.
std::vector<uint8_t> word_of(const std::string &path, const char *name, uint64_t at) {
  ReadelfView v = readelf_view(path);
  const ViewSection *s = v.section(name);
  std::vector<uint8_t> all = read_file(path);
  if (s == nullptr || s->size < at + 4 || s->offset + s->size > all.size()) return {};
  return std::vector<uint8_t>(all.begin() + static_cast<long>(s->offset + at),
                              all.begin() + static_cast<long>(s->offset + at + 4));
}

// The o32 .reginfo and the 64-bit .MIPS.options survive --gc-sections, with
// the general register mask ld.lld gives them (their gp values follow each
// linker's layout).
TEST(PagedLayout, CollectionKeepsTheRegisterInformation) {
  TempDir dir("paged");
  struct Case {
    const char *object, *section;
    uint64_t mask_at;
  } cases[] = {{"gc.o", ".reginfo", 0}, {"gc_n64.o", ".MIPS.options", 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.object);
    const std::string kelv = dir.file(std::string(c.object) + ".kelv"),
                      lld = dir.file(std::string(c.object) + ".lld");
    const std::string args = "-Ttext 0x80020000 --gc-sections -e __start " + q(fixture(c.object));
    ASSERT_TRUE(link(KELV_LINK, "-o " + q(kelv) + " " + args));
    ASSERT_TRUE(link(MIPS_LLD, "-o " + q(lld) + " " + args));
    std::vector<uint8_t> want = word_of(lld, c.section, c.mask_at);
    ASSERT_EQ(want.size(), 4u);
    EXPECT_EQ(word_of(kelv, c.section, c.mask_at), want);
  }
}

}  // namespace
