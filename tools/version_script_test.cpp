// kelv-link's version scripts, read into the ELF linker's version trees:
// named versions with their patterns and dependencies, the anonymous
// version, and the scripts it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "version-script.h"

namespace {

// Follows the next links, so a comparison checks the order as well as the names; a null list gives
// an empty vector.
std::vector<std::string> patterns(const kelv_elf_version_expr *e) {
  std::vector<std::string> out;
  for (; e != nullptr; e = e->next) out.emplace_back(e->pattern);
  return out;
}

TEST(VersionScript, NamedVersionsWithDependencies) {
  VersionScript v;
  std::string why;
  // The literals join into one script, where the newline after the first is what ends the '#'
  // comment. Between them the nodes cover labelled and unlabelled patterns, both comment forms,
  // and none, one and two dependencies.
  ASSERT_TRUE(
      v.parse("# comment\n"
              "V1 { global: a; b*; local: *; };\n"
              "V2 { c; /* before any label: global */ local: d; } V1;\n"
              "V3 { global: e; } V2 V1;\n",
              &why))
      << why;
  const kelv_elf_version_tree *t1 = v.trees();
  ASSERT_NE(t1, nullptr);
  const kelv_elf_version_tree *t2 = t1->next, *t3 = t2->next;
  ASSERT_NE(t3, nullptr);
  EXPECT_EQ(t3->next, nullptr);
  EXPECT_STREQ(t1->name, "V1");
  EXPECT_EQ(t1->vernum, 1u);
  EXPECT_EQ(t2->vernum, 2u);
  EXPECT_EQ(t3->vernum, 3u);
  // The same value as the -1 that parse casts to unsigned.
  EXPECT_EQ(t1->name_indx, ~0u);
  EXPECT_EQ(patterns(t1->globals), (std::vector<std::string>{"a", "b*"}));
  EXPECT_EQ(patterns(t1->locals), (std::vector<std::string>{"*"}));
  EXPECT_EQ(patterns(t2->globals), (std::vector<std::string>{"c"}));
  EXPECT_EQ(patterns(t2->locals), (std::vector<std::string>{"d"}));
  EXPECT_EQ(t1->deps, nullptr);
  ASSERT_NE(t2->deps, nullptr);
  // Compares addresses, not names: the dependency must point at the very node in the list, which
  // holds only if adding later nodes leaves the earlier ones in place.
  EXPECT_EQ(t2->deps->version_needed, t1);
  ASSERT_NE(t3->deps, nullptr);
  ASSERT_NE(t3->deps->next, nullptr);
  // V3 names V2 before V1, and the list keeps that order.
  EXPECT_EQ(t3->deps->version_needed, t2);
  EXPECT_EQ(t3->deps->next->version_needed, t1);

  // Patterns match as file-name patterns do.
  kelv_elf_version_expr *star = t1->globals->next;
  // '*' also matches nothing, so "b*" takes "b" itself.
  EXPECT_TRUE(star->match(star, "b"));
  EXPECT_TRUE(star->match(star, "bcd"));
  // The pattern is tied to the start of the name, and a pattern without wildcards, as "a" below,
  // takes only the identical name.
  EXPECT_FALSE(star->match(star, "ab"));
  EXPECT_FALSE(t1->globals->match(t1->globals, "aa"));
}

TEST(VersionScript, AnonymousVersion) {
  VersionScript v;
  std::string why;
  ASSERT_TRUE(v.parse("{ global: f; local: *; };", &why)) << why;
  ASSERT_NE(v.trees(), nullptr);
  // Number 0 is what tells the anonymous version from the named ones, which start at 1.
  EXPECT_EQ(v.trees()->vernum, 0u);
  EXPECT_EQ(v.trees()->next, nullptr);
  EXPECT_EQ(patterns(v.trees()->globals), (std::vector<std::string>{"f"}));
}

TEST(VersionScript, MalformedScriptsAreRefused) {
  const char *const bad[] = {
      "V1 { a; }",              // no ';' after '}'
      "V1 { a }; ",             // no ';' after a pattern
      "V1 a; };",               // no '{'
      "V1 { a;",                // unterminated
      "V2 { a; } V1;",          // unknown dependency
      "V1 { a; }; V1 { b; };",  // twice
      "{ a; }; V1 { b; };",     // anonymous and named
      "V1 { a; }; { b; };",     // named and anonymous
  };
  for (const char *text : bad) {
    // A new record for each script, because nodes read before an error stay in it: a V1 left by
    // one script could make the next fail for the wrong reason.
    VersionScript v;
    std::string why;
    EXPECT_FALSE(v.parse(text, &why)) << text;
    // A refusal must also say why, so each failing path has to set the message.
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace
