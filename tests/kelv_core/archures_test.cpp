/*
 * Checks how architecture names and machine numbers map to rows of the MIPS chain, and how a
 * descriptor takes on a row. A scan turns text into a row, a lookup turns an architecture and a
 * machine number into the same row, and the row then supplies word sizes, the printable name and
 * the compatibility hook. Rows are compared by address in several places, so the lookups must hand
 * back the chain's own records and not copies. The descriptor tests then set such rows on fresh
 * descriptors and ask whether two of them can be combined.
 */
#include "kelv_test_util.h"
#include "image/text-formats.h"
#include "mips/elfxx-mips.h"

#include <cstring>

// The MIPS chain head, defined by the MIPS back end.
extern const kelv_arch_info_type kelv_mips_arch;

namespace {

class Arch : public KelvTest {};

TEST_F(Arch, ScanNames) {
  struct Case {
    const char *text;
    const char *printable;  // nullptr: no row; nothing after the name is the default
  };
  // The spellings cover a full name in mixed case, a name with its colon left out ("mips4000"),
  // and a bare machine number ("3000"). A name with nothing after it, or only a colon, falls to
  // the default row, and so does the empty string. The last entry ends in 4000 but is too large
  // for 64 bits, so it must be refused and not reduced to a known machine.
  const Case cases[] = {
      {"mips", "mips"},           {"MIPS", "mips"},           {"mips:4000", "mips:4000"},
      {"MIPS:4000", "mips:4000"}, {"Mips:4000", "mips:4000"}, {"mips4000", "mips:4000"},
      {"mips:4650", "mips:4650"}, {"mips:sb1", "mips:sb1"},   {"mips:isa32r2", "mips:isa32r2"},
      {"mipsisa64", "mips:isa64"}, {"3000", "mips:3000"},     {"mips:3000", "mips:3000"},
      {"mips:9999", nullptr},     {"unknown", nullptr},       {"m68k", nullptr},
      {"mips:68000", nullptr},    {"", "mips"},               {"mips:", "mips"},
      {"mips:999999999999999999994000", nullptr},
  };
  for (const auto &c : cases) {
    const kelv_arch_info_type *ap = kelv_scan_arch(c.text);
    if (c.printable == nullptr) {
      EXPECT_EQ(ap, nullptr) << "[" << c.text << "]";
    } else {
      // Stops the test on a null row, because the next line reads through the pointer.
      ASSERT_NE(ap, nullptr) << c.text;
      EXPECT_STREQ(ap->printable_name, c.printable) << c.text;
    }
  }
}

TEST_F(Arch, ListHasTheMipsRowsInChainOrder) {
  const char **list = kelv_arch_list();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  for (const char **p = list; *p != nullptr; ++p) names.emplace_back(*p);
  // The caller owns the array and frees it once. The names are copied into strings before this, so
  // the comparison below does not depend on the array.
  free(list);
  const std::vector<std::string> expected = {
      "mips",       "mips:3000",  "mips:3900", "mips:4000",  "mips:4010",    "mips:4100",
      "mips:4111",  "mips:4120",  "mips:4300", "mips:4400",  "mips:4600",    "mips:4650",
      "mips:5000",  "mips:5400",  "mips:5500", "mips:6000",  "mips:7000",    "mips:8000",
      "mips:10000", "mips:12000", "mips:16",   "mips:mips5", "mips:isa32",   "mips:isa32r2",
      "mips:isa64", "mips:sb1"};
  EXPECT_EQ(names, expected);
}

TEST_F(Arch, RowsAndLookup) {
  const kelv_arch_info_type *head = kelv_lookup_arch(kelv_arch_mips, 0);
  // Machine 0 asks for the default row, which must be the chain head itself, not a copy.
  ASSERT_EQ(head, &kelv_mips_arch);
  EXPECT_STREQ(head->printable_name, "mips");
  EXPECT_TRUE(head->the_default);
  EXPECT_EQ(head->bits_per_word, 32);
  int defaults = 0;
  for (const kelv_arch_info_type *ap = head; ap != nullptr; ap = ap->next) {
    EXPECT_EQ(ap->arch, kelv_arch_mips);
    EXPECT_STREQ(ap->arch_name, "mips");
    EXPECT_EQ(ap->bits_per_byte, 8);
    EXPECT_EQ(ap->section_align_power, 3u);
    EXPECT_EQ(ap->bits_per_word, ap->bits_per_address);
    EXPECT_EQ(ap->scan, kelv_default_scan);
    defaults += ap->the_default;
    // Looking up a row by its own number must lead back to that row. If two rows shared a number,
    // one of them could not be found and this would fail for it.
    EXPECT_EQ(kelv_lookup_arch(kelv_arch_mips, ap->mach), ap) << ap->printable_name;
  }
  // Exactly one default is allowed, since machine 0 and an empty name both have to settle on a
  // single row.
  EXPECT_EQ(defaults, 1);

  const std::pair<unsigned long, int> widths[] = {
      {3000, 32}, {3900, 32}, {4000, 64}, {6000, 32}, {32, 32}, {33, 32}, {64, 64}, {12310201, 64}};
  for (auto [mach, bits] : widths) EXPECT_EQ(kelv_lookup_arch(kelv_arch_mips, mach)->bits_per_word, bits);

  // A machine number without a row gives null here, while the printable form further down gives a
  // fixed text, so callers can print it without a check.
  EXPECT_EQ(kelv_lookup_arch(kelv_arch_mips, 1234), nullptr);
  EXPECT_EQ(kelv_lookup_arch(kelv_arch_m68k, 0), nullptr);
  EXPECT_STREQ(kelv_printable_arch_mach(kelv_arch_mips, 4650), "mips:4650");
  EXPECT_STREQ(kelv_printable_arch_mach(kelv_arch_mips, 1234), "UNKNOWN!");
  EXPECT_EQ(kelv_arch_mach_octets_per_byte(kelv_arch_sparc, 0), 1u);
  EXPECT_EQ(kelv_arch_mach_octets_per_byte(kelv_arch_mips, 4000), 1u);
}

TEST_F(Arch, DescriptorArchitecture) {
  kelv *abfd = _kelv_new_kelv();
  // A new descriptor already has an architecture record, the unknown one, so its name can be read
  // before anything is set.
  EXPECT_EQ(kelv_get_arch(abfd), kelv_arch_unknown);
  EXPECT_STREQ(kelv_printable_name(abfd), "unknown");
  EXPECT_TRUE(kelv_default_set_arch_mach(abfd, kelv_arch_mips, 4000));
  EXPECT_STREQ(kelv_printable_name(abfd), "mips:4000");
  EXPECT_EQ(kelv_get_mach(abfd), 4000u);
  EXPECT_EQ(kelv_arch_bits_per_address(abfd), 64u);
  EXPECT_EQ(kelv_arch_bits_per_byte(abfd), 8u);
  EXPECT_EQ(kelv_octets_per_byte(abfd), 1u);

  // A failed set does not leave the earlier mips:4000 in place: the descriptor falls back to the
  // default record.
  EXPECT_FALSE(kelv_default_set_arch_mach(abfd, kelv_arch_mips, 1234));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_EQ(kelv_get_arch_info(abfd), &kelv_default_arch_struct);

  kelv_set_arch_info(abfd, kelv_scan_arch("mips:3000"));
  EXPECT_EQ(kelv_get_mach(abfd), 3000u);
  _kelv_delete_kelv(abfd);
}

TEST_F(Arch, Compatibility) {
  const kelv_arch_info_type *r3000 = kelv_lookup_arch(kelv_arch_mips, 3000);
  const kelv_arch_info_type *r4000 = kelv_lookup_arch(kelv_arch_mips, 4000);
  const kelv_arch_info_type *r3900 = kelv_lookup_arch(kelv_arch_mips, 3900);
  // The hook in the MIPS rows returns its first argument in both directions, although one row is
  // 32 bits wide and the other 64. The default rule further down refuses the same pair.
  EXPECT_EQ(r3000->compatible(r3000, r4000), r3000);
  EXPECT_EQ(r4000->compatible(r4000, r3000), r4000);
  // A local copy with only the architecture changed, so that field alone can cause the refusal.
  kelv_arch_info_type other = *r3000;
  other.arch = kelv_arch_sparc;
  EXPECT_EQ(r3000->compatible(r3000, &other), nullptr);

  EXPECT_EQ(kelv_default_compatible(r3000, r4000), nullptr);  // 32 and 64 bits
  EXPECT_EQ(kelv_default_compatible(r3000, r3900), r3900);    // the larger machine
  EXPECT_EQ(kelv_default_compatible(r3900, r3900), r3900);

  kelv *a = _kelv_new_kelv(), *b = _kelv_new_kelv();
  a->xvec = b->xvec = &kelv_elf32_tradlittlemips_vec;
  kelv_set_arch_info(b, r4000);
  // Descriptor a still has the unknown architecture. The pair is refused unless unknowns are
  // accepted, and then the result is the unknown side's record, not the 4000 row.
  EXPECT_EQ(kelv_arch_get_compatible(a, b, false), nullptr);
  EXPECT_EQ(kelv_arch_get_compatible(a, b, true), &kelv_default_arch_struct);
  // With the binary target on a, the unknown architecture is accepted even though the flag is
  // false.
  a->xvec = &binary_vec;
  EXPECT_EQ(kelv_arch_get_compatible(a, b, false), &kelv_default_arch_struct);
  kelv_set_arch_info(a, r3000);
  // Once both sides are known, the answer is the row of a, as in the direct call to the hook
  // above.
  EXPECT_EQ(kelv_arch_get_compatible(a, b, false), r3000);
  _kelv_delete_kelv(a);
  _kelv_delete_kelv(b);
}

}  // namespace
