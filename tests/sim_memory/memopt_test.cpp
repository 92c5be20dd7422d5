// Memory options and their run-time commands: regions, aliases, fill and
// clear, file mappings, the listing and deletion.
#include <cstdint>
#include <deque>
#include <vector>

#include "common/files.h"
#include "sim_fixture.h"

namespace sim_memory_test {
namespace {

// Runs the memory commands on an open simulator and checks them by their messages, by the
// memory-info listing and by reading and writing target addresses. Setup leaves the simulator with
// no memory attached, so a test sees just the regions its own commands add. Commands share state:
// a fill value, the clear setting or a pending mapped file affects regions made later, so their
// order matters. Captured output also builds up until it is cleared.
class MemoptTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    open();
  }

  std::string info() {
    // Clearing first leaves the listing alone in the result, but drops any output a test has not
    // yet checked.
    out().clear();
    command("memory-info");
    return out();
  }

  // Number of bytes readable at addr (up to n).
  unsigned mapped(address_word addr, unsigned n = 1, unsigned map = read_map) {
    std::vector<unsigned char> buf(n);
    return sim_core_read_buffer(sd, nullptr, map, buf.data(), addr, n);
  }

  unsigned char byte_at(address_word addr) {
    // The 0xee start value is one no test expects, so a failed read cannot pass as a match.
    unsigned char b = 0xee;
    EXPECT_EQ(sim_core_read_buffer(sd, nullptr, read_map, &b, addr, 1), 1u);
    return b;
  }

  void set_byte(address_word addr, unsigned char b) {
    // ASSERT returns from this helper alone; the calling test carries on after a failed write.
    ASSERT_EQ(sim_core_write_buffer(sd, nullptr, write_map, &b, addr, 1), 1u);
  }

  // A scratch file of `size` bytes 0, 1, 2, ... (mod 256).
  std::string scratch_file(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
      bytes[i] = static_cast<uint8_t>(i);
    return files.emplace_back(bytes).path();
  }

  // A deque keeps its elements in place as it grows. The files also outlive the simulator, which
  // TearDown closes before the fixture's members are destroyed.
  std::deque<TempFile> files;
};

TEST_F(MemoptTest, InfoListsRegionsAndAliasesLikeTheCommandsThatMadeThem) {
  command("memory-region 0x80000000,0x1000");
  command("memory-region 1:0x2000@2,0x100");
  // No level is given for the second address, and the listing shows it takes level 1 from the
  // first.
  command("memory-alias 0xa0000000@1,0x20000000%0x200000,0x80000000");
  command("memory-alias 0x10000,0x100,0x2:0x20000,0x30000@3");
  command("memory-region 0x40000,0x1000%0x100");
  // The third number replaces the modulo after the percent sign: 0x800 is given, 0x100 is listed.
  command("memory-region 0x50000,0x1000%0x800,0x100");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(info(),
            "Memory maps:\n"
            " memory region 0x80000000,0x1000\n"
            " memory region 0x1:0x00002000@0x2,0x100\n"
            " memory alias 0xa0000000@0x1,0x20000000%0x200000,0x80000000@0x1\n"
            " memory alias 0x00010000,0x100,0x2:0x00020000,0x00030000@0x3\n"
            " memory region 0x00040000,0x1000%0x100\n"
            " memory region 0x00050000,0x1000%0x100\n");
  // The alias of the 2 MB window reaches the region's storage.
  set_byte(0xa0001123, 0x42);
  EXPECT_EQ(byte_at(0x80001123), 0x42);
  // Offset 0x201123 modulo 0x200000 is 0x1123, the byte just written.
  EXPECT_EQ(byte_at(0x80201123), 0x42);
  EXPECT_EQ(byte_at(0x80000123), 0);  // the level-0 region shadows the alias
  // The region's 0x1000 addresses repeat every 0x100 bytes.
  set_byte(0x40010, 0x17);
  EXPECT_EQ(byte_at(0x40f10), 0x17);
  EXPECT_EQ(mapped(0x41000), 0u);
}

TEST_F(MemoptTest, OptionsOnTheCommandLineAttachToo) {
  // The simulator from SetUp must be closed here, since open() overwrites sd and TearDown closes
  // just the last one.
  sim_close(sd, 0);
  open({"--memory-size=0x200000", "--memory-region=0x7fff8000,0x8000"}, true);
  // Options come before the target's own default memory.
  EXPECT_EQ(info().rfind(
                "Memory maps:\n memory region 0x00000000,0x200000\n memory region 0x7fff8000,0x8000\n", 0),
            0u);
  // The region ends at 0x200000, so 4 of the 8 bytes asked for can be read.
  EXPECT_EQ(mapped(0x1ffffc, 8), 4u);
  EXPECT_EQ(mapped(0x7fffffff, 1, exec_map), 1u);
}

TEST_F(MemoptTest, BadArgumentsAreRefusedAndAddNothing) {
  struct Case {
    const char *cmd;
    const char *message;
  } cases[] = {
      {"memory-region 0x80000000", "Missing size for memory-region\n"},
      {"memory-alias 0x80000000", "Missing size for memory-region\n"},
      {"memory-fill 256", "Missing fill value between 0 and 255\n"},
      {"memory-region 0x1000,0", "Memory region at 0x1000 has size zero, not added\n"},
      {"memory-size 0", "Memory region at 0x0 has size zero, not added\n"},
      {"memory-region 0xfffff000,0x1001",
       "Memory region 0xfffff000,0x1001 passes the end of the address space, not added\n"},
      {"memory-region 0x100000000,0x10",
       "Memory region 0x100000000,0x10 passes the end of the address space, not added\n"},
      {"memory-region 0x7,0xffffffff",
       "Memory region 0x7,0xffffffff passes the end of the address space, not added\n"},
      {"memory-alias 0x1000,0x1000,0x2000,0xfffffff0",
       "Memory alias 0xfffffff0,0x1000 passes the end of the address space, not added\n"},
      {"memory-delete 0x1000", "Memory at 0x1000 not found, not deleted\n"},
  };
  // Messages are compared whole, so err is cleared for each case. The empty listing after each one
  // shows that a refused alias leaves no part of itself behind.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cmd);
    err().clear();
    command(c.cmd);
    EXPECT_EQ(err(), c.message);
    EXPECT_EQ(info(), "Memory maps:\n");
  }
  // A range that ends on the last address is fine.
  command("memory-region 0xfffff000,0x1000");
  // 0xfffff000 + 0x1000 is exactly 2^32, so the last byte is 0xffffffff; one byte more is refused
  // above.
  EXPECT_EQ(mapped(0xffffffff), 1u);
}

TEST_F(MemoptTest, FillAndClearApplyToLaterRegions) {
  command("memory-region 0x1000,0x10");
  command("memory-fill 0xff");
  command("memory-region 0x2000,0x10");
  command("memory-fill 256");  // refused: the fill stays 0xff
  command("memory-alias 0x3004,0x10,0x4000");
  command("memory-clear");
  command("memory-region 0x5000,0x10");
  EXPECT_EQ(byte_at(0x100f), 0x00);
  EXPECT_EQ(byte_at(0x2000), 0xff);
  EXPECT_EQ(byte_at(0x200f), 0xff);
  EXPECT_EQ(mapped(0x2010), 0u);
  // Both addresses reach storage byte 12: 0x300c is 8 into a region that starts 4 bytes into its
  // storage, and 0x400c is 12 from the storage's start.
  EXPECT_EQ(byte_at(0x300c), 0xff);
  EXPECT_EQ(byte_at(0x400c), 0xff);
  EXPECT_EQ(byte_at(0x5000), 0x00);
  // Init ends the fill for whatever comes later.
  command("memory-fill 0x55");
  ASSERT_EQ(sim_module_init(sd), SIM_RC_OK);
  command("memory-region 0x6000,0x10");
  EXPECT_EQ(byte_at(0x6000), 0x00);
}

TEST_F(MemoptTest, AliasShowsStorageFromTheAllocationStart) {
  // The region starts 3 bytes into its storage; the alias starts at the
  // storage's first byte.
  command("memory-fill 0x99");
  command("memory-alias 0x1003,0x10,0x2000");
  set_byte(0x1003, 0x01);
  EXPECT_EQ(byte_at(0x2003), 0x01);
  // The fill covers the lead-in bytes before the region too.
  EXPECT_EQ(byte_at(0x2000), 0x99);
}

TEST_F(MemoptTest, MappedFileBacksTheNextRegion) {
  // 0x1000 bytes for the region plus 0x1004 mod 8 = 4 bytes before it.
  std::string path = scratch_file(0x1004);
  command("memory-mapfile " + path);
  command("memory-mapfile " + path);
  EXPECT_EQ(err(), "Duplicate memory-mapfile option\n");
  command("memory-region 0x1004,0x1000");
  // Text unchanged since the last check means the region command added no message.
  EXPECT_EQ(err(), "Duplicate memory-mapfile option\n");
  // The file's first (address mod 8) bytes lie before the region.
  EXPECT_EQ(byte_at(0x1004), 4);
  EXPECT_EQ(byte_at(0x1010), 0x10);
  // 0x1100 is 0xfc into the region; with the 4 lead-in bytes that is file offset 0x100, checked
  // below.
  set_byte(0x1100, 0xab);
  // The pending file was used up: the next region is heap storage.
  command("memory-region 0x8000,0x10");
  EXPECT_EQ(byte_at(0x8000), 0);
  command("memory-delete all");

  std::vector<uint8_t> contents = read_file(path);
  ASSERT_EQ(contents.size(), 0x1004u);
  EXPECT_EQ(static_cast<unsigned char>(contents[0x100]), 0xab);
  EXPECT_EQ(static_cast<unsigned char>(contents[0xff]), 0xff);
}

TEST_F(MemoptTest, ClearOverridesMappedFileContents) {
  std::string path = scratch_file(0x100);
  command("memory-clear");
  command("memory-mapfile " + path);
  command("memory-region 0x1000,0x100");
  // File byte 0 is zero anyway, so byte 1, which holds 1, is the one that shows the clear.
  EXPECT_EQ(byte_at(0x1001), 0);
}

TEST_F(MemoptTest, MappedFileTooSmallIsFatal) {
  // One byte short of the 0x1004 (4100) needed.
  std::string path = scratch_file(0x1003);
  command("memory-mapfile " + path);
  // The fixture's error callback throws, which lets the test go on after a fatal error.
  EXPECT_THROW(command("memory-region 0x1004,0x1000"), fatal_error);
  EXPECT_EQ(err(), "Error, cannot confirm that mmap file is large enough (>= 4100 bytes)\n");
  EXPECT_EQ(mapped(0x1004), 0u);
}

TEST_F(MemoptTest, MappedFileThatCannotBeOpened) {
  command("memory-mapfile /nonexistent/memopt-file");
  EXPECT_EQ(err(), "Cannot open file `/nonexistent/memopt-file': No such file or directory\n");
  command("memory-region 0x1000,0x10");
  // A failed open leaves no file pending, so this region gets zeroed storage.
  EXPECT_EQ(byte_at(0x1000), 0);
}

TEST_F(MemoptTest, DeleteMatchesLevelAndSpaceAndTakesAliasesAlong) {
  command("memory-region 0x1000@1,0x100");
  // Without a level the command looks at level 0, so the region at level 1 is not found.
  command("memory-delete 0x1000");
  EXPECT_EQ(err(), "Memory at 0x1000 not found, not deleted\n");
  command("delete-memory 0x1000@1");
  EXPECT_EQ(info(), "Memory maps:\n");

  command("memory-alias 0x2000,0x100,0x3000,0x4000");
  command("memory-region 0x5000,0x100");
  EXPECT_EQ(mapped(0x4000), 1u);
  err().clear();
  // Naming the first address removes the aliases at 0x3000 and 0x4000 as well, from all three
  // maps, while the separate region at 0x5000 stays.
  command("memory-delete 0x2000");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(info(), "Memory maps:\n memory region 0x00005000,0x100\n");
  for (unsigned map : {read_map, write_map, exec_map})
    for (address_word a : {0x2000u, 0x3000u, 0x4000u})
      EXPECT_EQ(mapped(a, 1, map), 0u);
  EXPECT_EQ(mapped(0x5000), 1u);

  command("memory-delete ALL");
  EXPECT_EQ(info(), "Memory maps:\n");
  out().clear();
  command("memory-delete all");  // an empty list: nothing to say
  EXPECT_EQ(out() + err(), "");
}

}  // namespace
}  // namespace sim_memory_test
