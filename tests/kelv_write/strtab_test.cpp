// The ELF string table: reference counts, suffix sharing and the bytes it
// emits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/kelv_messages.h"
#include "elf/elf-kelv.h"

namespace {

// Checks how the ELF string table counts references, shares tails and lays out its bytes. Adding a
// string returns a key; finalizing fixes the layout, after which the key gives an offset and the
// table can be emitted. The size counts entries before finalizing and bytes after it. Each offset
// lookup uses up one reference, so a key may be looked up as often as its string was added. The
// deleter frees the table when a test ends, also after a failed assertion.
struct StrtabFree {
  void operator()(elf_strtab_hash *t) const { _kelv_elf_strtab_free(t); }
};
using Strtab = std::unique_ptr<elf_strtab_hash, StrtabFree>;

// The emitted section as text, with the NULs shown as '|'.
std::string emitted(elf_strtab_hash *tab) {
  TempFile f(std::string{});
  kelv *abfd = kelv_openw(f.path(), "elf32-little");
  EXPECT_NE(abfd, nullptr);
  // Only the emit writes to this file, so the text compared by the tests is the string table
  // alone, with no ELF header before it.
  EXPECT_TRUE(_kelv_elf_strtab_emit(abfd, tab));
  kelv_close_all_done(abfd);
  std::string s;
  for (uint8_t b : read_file(f.path())) s += b == 0 ? '|' : static_cast<char>(b);
  return s;
}

TEST(ElfStrtab, KeysAndReferencesBeforeFinalizing) {
  Strtab tab(_kelv_elf_strtab_init());
  ASSERT_NE(tab, nullptr);
  // The empty string is entry 0 from the start, so adding it leaves the size at 1.
  EXPECT_EQ(_kelv_elf_strtab_add(tab.get(), "", false), 0u);
  EXPECT_EQ(_kelv_elf_strtab_size(tab.get()), 1u);
  kelv_size_type abc = _kelv_elf_strtab_add(tab.get(), "abc", true);
  EXPECT_EQ(_kelv_elf_strtab_add(tab.get(), "abc", true), abc);
  // A repeated string gets its old key and one more reference, not a new entry: "", "abc", "def"
  // and "ghi" make the 4 below.
  EXPECT_EQ(tab->array[abc]->refcount, 2u);
  _kelv_elf_strtab_add(tab.get(), "def", true);
  _kelv_elf_strtab_add(tab.get(), "ghi", true);
  EXPECT_EQ(_kelv_elf_strtab_size(tab.get()), 4u);
}

TEST(ElfStrtab, SuffixesAreStoredInsideLongerStrings) {
  Strtab tab(_kelv_elf_strtab_init());
  const char *names[] = {"dynsym", "sym", "symtab", "tab"};
  kelv_size_type keys[4];
  for (int i = 0; i < 4; i++) keys[i] = _kelv_elf_strtab_add(tab.get(), names[i], false);
  _kelv_elf_strtab_finalize(tab.get());
  // One leading NUL plus 7 bytes each for "dynsym" and "symtab" with their NULs. "sym" also begins
  // "symtab", but only a tail can be shared, since a string runs to its NUL.
  EXPECT_EQ(_kelv_elf_strtab_size(tab.get()), 15u);
  // "sym" starts 3 bytes into "dynsym" (1 + 3) and "tab" 3 bytes into "symtab" (8 + 3).
  const kelv_size_type want[] = {1, 4, 8, 11};
  for (int i = 0; i < 4; i++) EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), keys[i]), want[i]) << names[i];
  EXPECT_EQ(emitted(tab.get()), "|dynsym|symtab|");
}

TEST(ElfStrtab, ShortSuffixGoesIntoTheFirstLongerStringInByteOrder) {
  Strtab tab(_kelv_elf_strtab_init());
  kelv_size_type ab = _kelv_elf_strtab_add(tab.get(), "ab", false);
  kelv_size_type yab = _kelv_elf_strtab_add(tab.get(), "yab", false);
  kelv_size_type xab = _kelv_elf_strtab_add(tab.get(), "xab", false);
  _kelv_elf_strtab_finalize(tab.get());
  // Key order writes "yab" first, then "xab"; "ab" lies inside "xab".
  EXPECT_EQ(emitted(tab.get()).substr(0, 9), "|yab|xab|");
  EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), yab), 1u);
  EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), xab), 5u);
  // 5 + 1, inside "xab"; inside "yab" it would have been 2.
  EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), ab), 6u);
}

TEST(ElfStrtab, UnreferencedStringsTakeNoSpace) {
  Strtab tab(_kelv_elf_strtab_init());
  kelv_size_type gone = _kelv_elf_strtab_add(tab.get(), ".gone", false);
  kelv_size_type kept = _kelv_elf_strtab_add(tab.get(), ".kept", false);
  // Drops the only reference before the layout is fixed, leaving 1 + 6 bytes for ".kept" and its
  // NUL.
  _kelv_elf_strtab_delref(tab.get(), gone);
  _kelv_elf_strtab_finalize(tab.get());
  EXPECT_EQ(_kelv_elf_strtab_size(tab.get()), 7u);
  EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), kept), 1u);
  EXPECT_EQ(emitted(tab.get()), "|.kept|");
}

// Many names that end alike, some the tail of several others: each tail is
// stored in the first string, longest first and then in byte order, that
// ends with it, as a plain search of all pairs places it.
TEST(ElfStrtab, TailsOfManyStringsEndingAlike) {
  Strtab tab(_kelv_elf_strtab_init());
  std::vector<std::string> names = {"d", "nd", "end", "_end", "x_end", "yx_end", "zx_end"};
  // 37 and 1000 share no factor, so the 400 numbers differ, and they come in scattered order.
  // "0_end", for one, is the tail of "100_end", "370_end" and others.
  for (int i = 0; i < 400; i++) names.push_back(std::to_string(i * 37 % 1000) + "_end");
  std::vector<kelv_size_type> keys;
  for (auto &n : names) keys.push_back(_kelv_elf_strtab_add(tab.get(), n.c_str(), false));
  _kelv_elf_strtab_finalize(tab.get());

  std::vector<std::string> longest_first = names;
  std::sort(longest_first.begin(), longest_first.end(), [](auto &a, auto &b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  auto holder = [&](const std::string &n) -> const std::string * {
    // Requiring a longer string keeps a name from holding itself and the start position from going
    // below zero.
    for (auto &h : longest_first)
      if (h.size() > n.size() && h.compare(h.size() - n.size(), n.size(), n) == 0) return &h;
    return nullptr;
  };
  std::map<std::string, kelv_size_type> own;
  kelv_size_type size = 1;
  // Strings without a holder get room in the order they were added, after the leading NUL.
  for (auto &n : names)
    if (holder(n) == nullptr) {
      own[n] = size;
      size += n.size() + 1;
    }
  EXPECT_EQ(_kelv_elf_strtab_size(tab.get()), size);
  for (size_t i = 0; i < names.size(); i++) {
    const std::string *h = holder(names[i]);
    // The first match has no holder itself, as a longer one would also end with this name and sort
    // earlier, so own has its offset. "_end" lies in "100_end", at that string's offset + 7 - 4.
    kelv_size_type want = h == nullptr ? own[names[i]] : own[*h] + h->size() - names[i].size();
    EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), keys[i]), want) << names[i];
  }
}

// Names with bytes above 0x7f merge like any other (the suffix hash reads
// bytes as unsigned), and a reference asked for twice is reported.
TEST(ElfStrtab, HighBytesAndMisuse) {
  Strtab tab(_kelv_elf_strtab_init());
  std::string longer = "x\xe9\xe8\xe7\xe6", shorter = "\xe9\xe8\xe7\xe6";
  kelv_size_type l = _kelv_elf_strtab_add(tab.get(), longer.c_str(), true);
  kelv_size_type s = _kelv_elf_strtab_add(tab.get(), shorter.c_str(), true);
  _kelv_elf_strtab_finalize(tab.get());
  EXPECT_EQ(_kelv_elf_strtab_size(tab.get()), 7u);
  EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), l), 1u);
  EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), s), 2u);
  CapturedMessages messages;
  // The single reference went with the lookup above, so this one is reported but still returns the
  // offset.
  EXPECT_EQ(_kelv_elf_strtab_offset(tab.get(), s), 2u);
  EXPECT_TRUE(messages.contains("assertion fail elf-strtab.c:241")) << messages.text();
  // Adding after finalizing is reported too, as the layout is already fixed.
  _kelv_elf_strtab_add(tab.get(), "late", true);
  EXPECT_TRUE(messages.contains("assertion fail elf-strtab.c:160")) << messages.text();
}

}  // namespace
