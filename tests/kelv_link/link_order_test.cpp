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

namespace {

// Before a format's own final link relocates an input section, the
// input's symbols take their final values from the link's entries; a
// constructor symbol that the adding pass left without one is looked up
// by its name too, and takes a definition made after it was added. One
// whose name stays undefined is left as it is.
TEST_F(LinkOrder, IndirectOrderGivesConstructorSymbolsTheirDefinitions) {
  for (bool defined : {true, false}) {
    SCOPED_TRACE(defined);
    kelv *in = input("fixture:merge_a.o");
    ASSERT_NE(in, nullptr);
    asection *isec = kelv_get_section_by_name(in, ".rodata.cst8");
    ASSERT_NE(isec, nullptr);
    asymbol *ctor = kelv_make_empty_symbol(in);
    ctor->name = "__CTOR_LIST__";
    ctor->flags = KELV_SYM_CONSTRUCTOR;
    ctor->section = isec;
    ctor->value = 4;
    static asymbol *syms[2];
    syms[0] = ctor;
    in->outsymbols = syms;
    in->symcount = 1;

    kelv *out = output(defined ? "ctor_defined.out" : "ctor_new.out");
    asection *os = output_section(out, ".rodata", isec->_raw_size, 0);
    kelv_link_info info{};
    info.hash = _kelv_generic_link_hash_table_create(out);
    ASSERT_NE(info.hash, nullptr);
    kelv_link_hash_entry *h = kelv_link_hash_lookup(info.hash, ctor->name, true, false, false);
    ASSERT_NE(h, nullptr);
    if (defined) {
      h->type = kelv_link_hash_defined;
      h->u.def.section = os;
      h->u.def.value = 0x40;
    }
    isec->output_section = os;
    isec->output_offset = 0;
    isec->_cooked_size = isec->_raw_size;
    kelv_link_order *lo = kelv_new_link_order(out, os);
    ASSERT_NE(lo, nullptr);
    lo->type = kelv_indirect_link_order;
    lo->offset = 0;
    lo->size = isec->_raw_size;
    lo->u.indirect.section = isec;
    EXPECT_TRUE(default_indirect_link_order(out, &info, os, lo, false))
        << kelv_errmsg(kelv_get_error());
    EXPECT_EQ(ctor->section, defined ? os : isec);
    EXPECT_EQ(ctor->value, defined ? 0x40u : 4u);
    in->outsymbols = nullptr;
    in->symcount = 0;
    kelv_close(out);
    _kelv_generic_link_hash_table_free(info.hash);
  }
}

}  // namespace
