/*
 * Checks how a text is split into a null-terminated argument array and how such an array is
 * copied. Results are read through words(), which makes its own strings, and each array the
 * library returns goes to freeargv once.
 */
#include "libtorva.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stops at the null entry, so argv itself must not be null.
std::vector<std::string> words(char **argv) {
  std::vector<std::string> out;
  for (char **p = argv; *p != nullptr; ++p) out.emplace_back(*p);
  return out;
}

struct SplitCase {
  const char *text;
  std::vector<std::string> expected;
};

TEST(BuildArgv, SplitsWithQuotesEscapesAndBlanks) {
  // Quotes group without ending a word: x'y z'w is the single word "xy zw". Blank text still gives
  // one empty word, but blanks after a word add none.
  const SplitCase cases[] = {
      {"a  b", {"a", "b"}},
      {"  lead\ttrail \t", {"lead", "trail"}},
      {"'a b' \"c d\"", {"a b", "c d"}},
      {"a\\ b", {"a b"}},
      {"'it\\'s'", {"it's"}},
      {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"x'y z'w", {"xy zw"}},
      {"'don\"t' \"it's\"", {"don\"t", "it's"}},
      {"\"\"", {""}},
      {"", {""}},
      {" \t  ", {""}},
      {"a\nb", {"a\nb"}},          // newline is an ordinary character
      {"open 'quote runs", {"open", "quote runs"}},
      {"trailing\\", {"trailing"}},
      {"a '' b", {"a", "", "b"}},
  };
  for (const auto &c : cases) {
    char **argv = buildargv(c.text);
    // Fatal, because words() would dereference a null array.
    ASSERT_NE(argv, nullptr) << c.text;
    EXPECT_EQ(words(argv), c.expected) << "text: [" << c.text << "]";
    freeargv(argv);
  }
}

TEST(BuildArgv, NullTextGivesNull) { EXPECT_EQ(buildargv(nullptr), nullptr); }

TEST(BuildArgv, GrowsPastEightWords) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    expected.push_back("w" + std::to_string(i));
    text += expected.back() + " ";
  }
  char **argv = buildargv(text.c_str());
  EXPECT_EQ(words(argv), expected);
  freeargv(argv);
}

TEST(DupArgv, CopiesEveryWordAndHandlesEmptyAndNull) {
  char **argv = buildargv("one 'two three'");
  char **copy = dupargv(argv);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(words(copy), words(argv));
  EXPECT_NE(copy[0], argv[0]);
  freeargv(argv);
  // Reading the copy after the original is freed shows that it shares no strings with it.
  EXPECT_EQ(words(copy), (std::vector<std::string>{"one", "two three"}));
  freeargv(copy);

  // This array is on the stack, so only its copy goes to freeargv.
  char *empty[] = {nullptr};
  char **ecopy = dupargv(empty);
  ASSERT_NE(ecopy, nullptr);
  EXPECT_NE(ecopy, empty);
  EXPECT_EQ(ecopy[0], nullptr);
  freeargv(ecopy);

  EXPECT_EQ(dupargv(nullptr), nullptr);
  freeargv(nullptr);
}

}  // namespace
