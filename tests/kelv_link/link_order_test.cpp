// Link orders of the generic final link: fill data and the output symbol
// table of a link with no inputs.
#include "link_test_util.h"

#include <cstring>

namespace {

class LinkOrder : public LinkTest {};

TEST_F(LinkOrder, DataOrdersRepeatTheirPattern) {
  struct Case {
    const char *pattern;
    unsigned pattern_size;
    kelv_size_type size;
    const char *expected;
  } cases[] = {
      {"abc", 3, 10, "abcabcabca"},  // whole copies, then the pattern's start
      {"z", 1, 4, "zzzz"},
      {"abcdef", 6, 4, "abcd"},      // as long or longer: its first bytes
      {"", 0, 3, "\0\0\0"},          // no pattern: zeros
  };
  for (const Case &c : cases) {
    kelv *out = output("data.out");
    asection *os = output_section(out, ".data", c.size, 0);
    kelv_link_order *lo = kelv_new_link_order(out, os);
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(os->link_order_head, lo);
    lo->type = kelv_data_link_order;
    lo->offset = 0;
    lo->size = c.size;
    lo->u.data.size = c.pattern_size;
    lo->u.data.contents = reinterpret_cast<kelv_byte *>(const_cast<char *>(c.pattern));
    kelv_link_info info{};
    EXPECT_TRUE(_kelv_default_link_order(out, &info, os, lo));
    kelv_close(out);
    EXPECT_EQ(read_text(last_path()), std::string(c.expected, c.size)) << c.pattern;
  }
}

TEST_F(LinkOrder, LinkWithoutInputsWritesAnEmptyTerminatedTable) {
  kelv *out = kelv_openw(path("empty.srec").c_str(), "srec");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(kelv_set_format(out, kelv_object));
  kelv_link_info info{};
  info.hash = kelv_link_hash_table_create(out);
  ASSERT_NE(info.hash, nullptr);
  EXPECT_TRUE(kelv_final_link(out, &info));
  EXPECT_EQ(out->symcount, 0u);
  ASSERT_NE(out->outsymbols, nullptr);
  EXPECT_EQ(out->outsymbols[0], nullptr);
  const kelv_target *vec = out->xvec;
  EXPECT_TRUE(kelv_close(out));
  vec->_kelv_link_hash_table_free(info.hash);
}

}  // namespace
