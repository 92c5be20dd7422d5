// Relocated contents of an object's sections equal what ld.lld placed in
// the same sections when it linked the object with every section at 0.
#include <gtest/gtest.h>

#include <cstdlib>

#include "syms_util.h"

namespace {

// Reads the stored bytes of a section with no relocation applied. A missing section or a failed
// read gives an empty vector, which the callers see as a size or content mismatch when the other
// side has bytes.
std::vector<uint8_t> contents(kelv *abfd, const char *name) {
  asection *s = kelv_get_section_by_name(abfd, name);
  if (s == nullptr) return {};
  std::vector<uint8_t> b(s->_raw_size);
  if (!kelv_get_section_contents(abfd, s, b.data(), 0, s->_raw_size)) return {};
  return b;
}

// The name is a stem shared by two files: "<name>.o" among the test programs and "<name>.zero"
// among this area's outputs. Each listed section must carry relocations in the object, or the test
// stops.
struct Case {
  const char *name;
  std::vector<const char *> sections;
};

class RelocatedContents : public ::testing::TestWithParam<Case> {};

// Applies an object's relocations through the simple interface and compares the result with the
// linked file, then checks that the call left the object's sections as an unlinked object has
// them.
TEST_P(RelocatedContents, EqualsTheLinkedBytes) {
  const Case &c = GetParam();
  KelvPtr obj = open_object(program_path(std::string(c.name) + ".o"));
  KelvPtr linked = open_object(syms_path(std::string(c.name) + ".zero"));
  ASSERT_TRUE(obj && linked);
  for (const char *secname : c.sections) {
    SCOPED_TRACE(secname);
    asection *sec = kelv_get_section_by_name(obj.get(), secname);
    ASSERT_NE(sec, nullptr);
    ASSERT_NE(sec->flags & KELV_SEC_RELOC, 0u);
    std::vector<uint8_t> raw = contents(obj.get(), secname);
    std::vector<uint8_t> expect = contents(linked.get(), secname);
    ASSERT_EQ(raw.size(), expect.size());
    // With every section at 0 a field may already hold its final value
    // (section-relative addends are stored in place); the relocs objects
    // refer to global symbols at non-zero offsets, so their code and data
    // change.
    if (std::string(c.name).find("relocs") != std::string::npos &&
        std::string(secname) != ".debug_line") {
      // Without this check, a function that returned the raw bytes unchanged could still pass.
      ASSERT_NE(raw, expect);
    }

    // With no buffer given, the result is allocated by the call and belongs to the caller, hence
    // the free below.
    kelv_byte *got = kelv_simple_get_relocated_section_contents(obj.get(), sec, nullptr, nullptr);
    ASSERT_NE(got, nullptr) << kelv_errmsg(kelv_get_error());
    EXPECT_EQ(std::vector<uint8_t>(got, got + sec->_raw_size), expect);
    free(got);
    EXPECT_EQ(sec->reloc_done, 0u);
    // Every section is checked, not only the one relocated, because relocations may refer to
    // symbols in other sections. An output section or offset left behind would alter the next pass
    // of the outer loop.
    for (asection *s = obj->sections; s != nullptr; s = s->next) {
      EXPECT_EQ(s->output_section, nullptr) << s->name;
      EXPECT_EQ(s->output_offset, 0u);
    }
  }
}

// The stems hold only letters, digits and underscores, so they can serve directly as test names.
INSTANTIATE_TEST_SUITE_P(
    Objects, RelocatedContents,
    ::testing::Values(Case{"kelv_syms_relocs_el", {".text", ".data", ".debug_line"}},
                      Case{"kelv_syms_relocs_eb", {".text", ".data", ".debug_line"}},
                      Case{"kelv_syms_dbg_el", {".text", ".debug_line", ".debug_info"}},
                      Case{"kelv_syms_dbg_eb", {".text", ".debug_line", ".debug_info"}},
                      Case{"kelv_syms_dbg_n32", {".debug_line", ".debug_info"}},
                      Case{"kelv_syms_dbg_64", {".debug_line", ".debug_info"}}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(RelocatedContentsPlain, SectionWithoutRelocationsIntoTheCallersBuffer) {
  KelvPtr obj = open_object(program_path("kelv_syms_dbg_el.o"));
  ASSERT_NE(obj, nullptr);
  asection *sec = kelv_get_section_by_name(obj.get(), ".debug_abbrev");
  ASSERT_NE(sec, nullptr);
  ASSERT_EQ(sec->flags & KELV_SEC_RELOC, 0u);
  std::vector<uint8_t> buf(sec->_raw_size);
  // Given a buffer of the section's size, the call fills it and returns that same pointer, so
  // there is nothing to free.
  kelv_byte *got = kelv_simple_get_relocated_section_contents(obj.get(), sec, buf.data(), nullptr);
  EXPECT_EQ(got, buf.data());
  EXPECT_EQ(buf, contents(obj.get(), ".debug_abbrev"));
}

}  // namespace
