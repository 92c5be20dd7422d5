/*
 * Tests the small helpers one by one: the allocation wrappers, the exits with a message or cleanup
 * hook, error texts, base names and the character tables. The exit tests run their statement in a
 * child process, so a program name or hook set inside one does not reach the tests that follow.
 */
#include "libtorva.h"
#include "safe-ctype.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(Xmalloc, ZeroSizeGivesAUsableBlock) {
  char *p = static_cast<char *>(xmalloc(0));
  ASSERT_NE(p, nullptr);
  p[0] = 'x';
  free(p);
  char *z = static_cast<char *>(xcalloc(0, 4));  // one zeroed byte
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[0], 0);
  free(z);
  // A null pointer with size 0 must act as a plain allocation and give a block that can be grown
  // later.
  char *r = static_cast<char *>(xrealloc(nullptr, 0));
  ASSERT_NE(r, nullptr);
  r = static_cast<char *>(xrealloc(r, 100));
  r[99] = 1;
  free(r);
  char *s = xstrdup("copy me");
  EXPECT_STREQ(s, "copy me");
  free(s);
}

TEST(XmallocDeathTest, FailureMessageAndExitStatus) {
  // The expected message has no name prefix, so a program name left over from earlier must be
  // cleared first.
  xmalloc_reset_for_tests();
  EXPECT_EXIT(xmalloc_failed(123), testing::ExitedWithCode(1),
              "^\nout of memory allocating 123 bytes after a total of [0-9]+ bytes\n$");
  EXPECT_EXIT(
      {
        xmalloc_set_program_name("prog");
        xmalloc_failed(7);
      },
      testing::ExitedWithCode(1), "^\nprog: out of memory allocating 7 bytes after a total of");
  xmalloc_reset_for_tests();
}

TEST(XexitDeathTest, RunsTheCleanupHook) {
  EXPECT_EXIT(
      {
        _xexit_cleanup = [] { fputs("cleaned", stderr); };
        xexit(3);
      },
      testing::ExitedWithCode(3), "cleaned");
}

TEST(Xstrerror, HostTextOrUndocumented) {
  EXPECT_STREQ(xstrerror(ENOENT), strerror(ENOENT));
  EXPECT_STREQ(xstrerror(98765), "undocumented error #98765");
  // Written as a subtraction because 2147483648 does not fit an int. The smallest int checks that
  // the number is printed without being negated.
  EXPECT_STREQ(xstrerror(-2147483647 - 1), "undocumented error #-2147483648");
}

TEST(Lbasename, PartAfterLastSlash) {
  const std::pair<const char *, const char *> cases[] = {
      {"a/b/c", "c"}, {"/x/", ""}, {"c", "c"}, {"", ""}, {"/", ""}, {"dir/file.o", "file.o"}};
  for (auto [path, base] : cases) EXPECT_STREQ(lbasename(path), base) << path;
  const char *p = "x/y";
  // The result points into the argument and is no copy, so it lives only as long as the path does.
  EXPECT_EQ(lbasename(p), p + 2);
}

TEST(CharacterTables, HexAndClasses) {
  // Fills the hex table, so it has to come before the lookups. For example 'b' gives 98 - 97 + 10
  // = 11.
  hex_init();
  for (int c = 0; c < 256; ++c) {
    unsigned expected = _hex_bad;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(hex_value(c), expected) << c;
    EXPECT_EQ(hex_p(c), expected != _hex_bad) << c;
  }
  for (int c = 0; c < 128; ++c) {
    EXPECT_EQ(ISDIGIT(c), c >= '0' && c <= '9') << c;
    EXPECT_EQ(ISALPHA(c), (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << c;
    EXPECT_EQ(ISXDIGIT(c), hex_p(c)) << c;
    EXPECT_EQ(ISUPPER(c), c >= 'A' && c <= 'Z') << c;
    EXPECT_EQ(TOUPPER(c), (c >= 'a' && c <= 'z') ? c - 32 : c) << c;
    EXPECT_EQ(TOLOWER(c), (c >= 'A' && c <= 'Z') ? c + 32 : c) << c;
  }
  // Bytes above ASCII belong to no class and keep their value when converted, whatever the locale.
  for (int c = 128; c < 256; ++c) {
    EXPECT_EQ(_sch_istable[c], 0) << c;
    EXPECT_EQ(TOUPPER(c), c);
  }
  EXPECT_TRUE(ISSPACE('\v') && ISBLANK('\t') && !ISBLANK('\n') && IS_VSPACE('\r'));
  EXPECT_TRUE(ISPUNCT('!') && !ISPUNCT(' ') && ISPRINT(' ') && ISCNTRL(0x7f));
  EXPECT_TRUE(ISIDST('_') && ISIDNUM('9') && !ISIDST('9'));
}

}  // namespace
