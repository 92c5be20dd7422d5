// The separate debug-file link: the CRC, the section written for a debug
// file, and the search for the file a program's link names.
#include "common/command.h"
#include "core/libkelv.h"
#include "link_test_util.h"

#include <cstring>
#include <memory>

namespace {

// Checks the separate debug-file link from both ends: the checksum and section the library writes,
// and the search that follows a link already in a program. The search tests put a linked copy of a
// program in the test's directory, then change which candidate files exist or match between calls
// to follow(), which reopens the program each time and gives the path found or "(none)".
class DebugLink : public LinkTest {
 protected:
  // A copy of a test program in the test's directory, linked by
  // llvm-objcopy to the debug file `debug`.
  const std::string &linked_program(const std::string &debug) {
    // llvm-objcopy rewrites its input in place, so it works on a copy and the shared fixture stays
    // unchanged.
    const std::string &prog = write_file("prog", read_file(program("fixture_el")));
    int status;
    run_command(std::string(LLVM_OBJCOPY) + " --add-gnu-debuglink='" + debug + "' '" + prog +
                    "' 2>&1",
                "", &status);
    EXPECT_EQ(status, 0);
    return prog;
  }
  std::string follow(const std::string &prog, const char *global = nullptr) {
    kelv *k = kelv_openr(keep_path(prog), nullptr);
    EXPECT_NE(k, nullptr);
    if (k == nullptr) return "";
    EXPECT_TRUE(kelv_check_format(k, kelv_object));
    // The returned path is owned here and still read after k is closed.
    kelv_heap_ptr<char> found(kelv_follow_gnu_debuglink(k, global));
    kelv_close(k);
    return found ? found.get() : "(none)";
  }
};

TEST_F(DebugLink, Crc32InPieces) {
  const unsigned char text[] = "123456789";
  // The standard CRC-32 check value; length 9 leaves out the array's NUL.
  EXPECT_EQ(kelv_calc_gnu_debuglink_crc32(0, text, 9), 0xcbf43926u);
  unsigned long c = kelv_calc_gnu_debuglink_crc32(0, text, 4);
  // The first piece's result seeds the second, so no final step is needed between pieces.
  EXPECT_EQ(kelv_calc_gnu_debuglink_crc32(c, text + 4, 5), 0xcbf43926u);
}

TEST_F(DebugLink, SectionIsSizedAndFilled) {
  struct Case {
    const char *name;
    // The base name with its NUL, padded to a multiple of 4, plus 4 bytes of checksum: "abcde"
    // takes 6, padded to 8, giving 12; "abc" takes 4, giving 8.
    kelv_size_type size;
  } cases[] = {{"abcde", 12}, {"abcd", 12}, {"abc", 8}};
  for (const Case &c : cases) {
    const std::string &debug = write_file(c.name, std::string("debug contents"));
    kelv *out = output(std::string(c.name) + ".out");
    asection *s = kelv_create_gnu_debuglink_section(out, debug.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->_raw_size, c.size) << c.name;
    EXPECT_EQ(s->flags, KELV_SEC_HAS_CONTENTS | KELV_SEC_READONLY | KELV_SEC_DEBUGGING);
    // A second one is refused.
    EXPECT_EQ(kelv_create_gnu_debuglink_section(out, debug.c_str()), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
    // At position 0 the output file holds exactly the section's bytes, which are read back below.
    s->filepos = 0;
    ASSERT_TRUE(kelv_fill_in_gnu_debuglink_section(out, s, debug.c_str()));
    kelv_close(out);
    std::string bytes = read_text(last_path());
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_STREQ(bytes.c_str(), c.name);
    const auto *data = reinterpret_cast<const unsigned char *>("debug contents");
    EXPECT_EQ(kelv_getl32(bytes.data() + c.size - 4),
              kelv_calc_gnu_debuglink_crc32(0, data, 14));
  }
  kelv *out = output("missing.out");
  asection *s = kelv_create_gnu_debuglink_section(out, "x");
  EXPECT_FALSE(kelv_fill_in_gnu_debuglink_section(out, s, (dir_ + "/no-such-file").c_str()));
  EXPECT_EQ(kelv_get_error(), kelv_error_system_call);
  kelv_close_all_done(out);
}

TEST_F(DebugLink, FileIsFoundByItsChecksum) {
  const std::string &debug = write_file("prog.debug", std::string("the debug file"));
  // The checksum is recorded now, so later rewrites of prog.debug no longer match it.
  const std::string &prog = linked_program(debug);
  EXPECT_EQ(follow(prog), dir_ + "/prog.debug");

  // The file next to the program no longer matches: the .debug directory's
  // copy is taken; then the global directory's.
  write_file("prog.debug", std::string("changed"));
  EXPECT_EQ(follow(prog), "(none)");
  // The program's whole directory is repeated below the global one: /t gives /t/global/t.
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "/.debug' '" + dir_ + "/global" + dir_ + "'").c_str()), 0);
  write_file(".debug/prog.debug", std::string("the debug file"));
  EXPECT_EQ(follow(prog), dir_ + "/.debug/prog.debug");
  std::remove((dir_ + "/.debug/prog.debug").c_str());
  write_file("global" + dir_ + "/prog.debug", std::string("the debug file"));
  EXPECT_EQ(follow(prog, (dir_ + "/global").c_str()), dir_ + "/global" + dir_ + "/prog.debug");
}

TEST_F(DebugLink, NameWithoutTerminatorIsNoLink) {
  const std::string &raw = write_file("raw", std::string("prog.debugXXXX"));  // no NUL
  const std::string &prog = write_file("prog", read_file(program("fixture_el")));
  int status;
  run_command(std::string(LLVM_OBJCOPY) + " --add-section .gnu_debuglink='" + raw + "' '" + prog +
                  "' 2>&1",
              "", &status);
  ASSERT_EQ(status, 0);
  // With this file present, "(none)" cannot come merely from a missing file.
  write_file("prog.debugXXXX", std::string("anything"));
  EXPECT_EQ(follow(prog), "(none)");
}

}  // namespace
