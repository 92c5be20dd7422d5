// Stabs of two inputs in a link: one string table, a header file already
// included becomes an exclusion, later unit headers go, offsets move.
#include "common/kelv_messages.h"
#include "link_test_util.h"
#include "link/sections-link.h"

#include <cstring>

namespace {

constexpr int N_BINCL = 130, N_EXCL = 194, N_FUN = 36;

struct Stab {
  uint32_t strx;
  int type;
  unsigned desc;
  uint32_t value;
};

std::vector<Stab> decode(const std::string &bytes) {
  std::vector<Stab> out;
  for (size_t i = 0; i + 12 <= bytes.size(); i += 12) {
    const char *p = bytes.data() + i;
    out.push_back({static_cast<uint32_t>(kelv_getl32(p)), static_cast<unsigned char>(p[4]),
                   static_cast<unsigned>(kelv_getl16(p + 6)),
                   static_cast<uint32_t>(kelv_getl32(p + 8))});
  }
  return out;
}

class Stabs : public LinkTest {
 protected:
  void TearDown() override {
    _kelv_stab_info_free(&sinfo_);
    LinkTest::TearDown();
  }
  // Registers the stabs of each input; output sections are made for them
  // in out (".stab" then ".stabstr", one after the other in the file).
  void link(const std::vector<kelv *> &inputs) {
    for (kelv *in : inputs) {
      asection *stab = kelv_get_section_by_name(in, ".stab");
      asection *str = kelv_get_section_by_name(in, ".stabstr");
      ASSERT_NE(stab, nullptr);
      ASSERT_NE(str, nullptr);
      stabs_.push_back(stab);
      infos_.push_back(nullptr);
      ASSERT_TRUE(_kelv_link_section_stabs(in, &sinfo_, stab, str, &infos_.back()));
    }
  }
  void *sinfo_ = nullptr;
  std::vector<asection *> stabs_;
  std::deque<void *> infos_;
};

TEST_F(Stabs, SecondInputLosesItsHeaderAndTheRepeatedInclude) {
  kelv *a = input("fixture:stabs_a.o");
  kelv *b = input("fixture:stabs_b.o");
  link({a, b});
  ASSERT_NE(infos_[0], nullptr);
  ASSERT_NE(infos_[1], nullptr);
  EXPECT_EQ(stabs_[0]->_cooked_size, 10u * 12);
  // b: the unit header and inc.h's type stab and N_EINCL are dropped.
  EXPECT_EQ(stabs_[1]->_cooked_size, 7u * 12);
  EXPECT_NE(kelv_get_section_by_name(b, ".stabstr")->flags & KELV_SEC_EXCLUDE, 0u);

  struct Case {
    size_t input;
    kelv_vma offset, mapped;
  } cases[] = {
      {0, 36, 36},                   // nothing dropped in a
      {1, 0, ~kelv_vma{0}},          // b's unit header
      {1, 12, 0},                    // N_SO moves down by one entry
      {1, 24, 12},                   // the N_BINCL that becomes N_EXCL
      {1, 36, ~kelv_vma{0}},         // inc.h's type stab
      {1, 60, 24},                   // dif.h's N_BINCL: three entries dropped before it
      {1, 120, 120 - 36},            // past the entries: moved down by all drops
  };
  for (const Case &c : cases)
    EXPECT_EQ(_kelv_stab_section_offset(nullptr, &sinfo_, stabs_[c.input], &infos_[c.input],
                                        c.offset),
              c.mapped)
        << c.input << "+" << c.offset;

  // Write both into one output ".stab" and the merged strings after it.
  kelv *out = output("stabs.out");
  kelv_size_type total = stabs_[0]->_cooked_size + stabs_[1]->_cooked_size;
  asection *ostab = output_section(out, ".stab", total, 0);
  asection *stabstr = nullptr;
  for (asection *s = a->sections; s != nullptr; s = s->next)
    if (std::strcmp(s->name, ".stabstr") == 0 && (s->flags & KELV_SEC_EXCLUDE) == 0) stabstr = s;
  ASSERT_NE(stabstr, nullptr);  // made in the first input
  asection *ostr = output_section(out, ".stabstr", stabstr->_cooked_size, total);
  stabstr->output_section = ostr;
  stabstr->output_offset = 0;
  kelv_vma off = 0;
  for (size_t i = 0; i < 2; i++) {
    stabs_[i]->output_section = ostab;
    stabs_[i]->output_offset = off;
    off += stabs_[i]->_cooked_size;
    std::vector<kelv_byte> contents(stabs_[i]->_raw_size);
    ASSERT_TRUE(kelv_get_section_contents(stabs_[i]->owner, stabs_[i], contents.data(), 0,
                                          contents.size()));
    ASSERT_TRUE(_kelv_write_section_stabs(out, &sinfo_, stabs_[i], &infos_[i], contents.data()));
  }
  ASSERT_TRUE(_kelv_write_stab_strings(out, &sinfo_));
  kelv_close(out);

  std::string file = read_text(last_path());
  ASSERT_EQ(file.size(), total + stabstr->_cooked_size);
  std::vector<Stab> st = decode(file.substr(0, total));
  std::string strings = file.substr(total);
  auto str = [&](uint32_t strx) { return std::string(strings.c_str() + strx); };
  ASSERT_EQ(st.size(), 17u);
  // One unit header: the merged table's size and the entries after it.
  EXPECT_EQ(st[0].type, 0);
  EXPECT_EQ(st[0].value, strings.size());
  EXPECT_EQ(st[0].desc, 16u);
  EXPECT_EQ(str(st[1].strx), "a.c");
  EXPECT_EQ(str(st[10].strx), "b.c");
  // inc.h: a BINCL in a, an EXCL in b with the same checksum, which the
  // file numbers "(1," and "(7," do not change; dif.h differs and stays.
  EXPECT_EQ(st[2].type, N_BINCL);
  EXPECT_EQ(st[11].type, N_EXCL);
  EXPECT_EQ(str(st[11].strx), "inc.h");
  EXPECT_EQ(st[11].value, st[2].value);
  EXPECT_EQ(st[12].type, N_BINCL);
  EXPECT_EQ(str(st[12].strx), "dif.h");
  EXPECT_NE(st[12].value, st[5].value);
  EXPECT_EQ(str(st[15].strx), "helper:F1");
  EXPECT_EQ(st[15].type, N_FUN);
  // Equal strings are stored once.
  EXPECT_EQ(st[2].strx, st[11].strx);
  EXPECT_EQ(st[5].strx, st[12].strx);
}

// Discarded code: the deleted-test answers for the function's value.
bool function_deleted(kelv_vma offset, void *cookie) {
  return offset == *static_cast<kelv_vma *>(cookie);
}

TEST_F(Stabs, DiscardedFunctionLosesItsStabs) {
  kelv *a = input("fixture:stabs_a.o");
  link({a});
  kelv_vma fun_value = 8 * 12 + 8;  // the N_FUN entry's value field
  EXPECT_TRUE(_kelv_discard_section_stabs(a, stabs_[0], infos_[0], function_deleted, &fun_value));
  EXPECT_EQ(stabs_[0]->_cooked_size, 8u * 12);
  EXPECT_EQ(_kelv_stab_section_offset(nullptr, &sinfo_, stabs_[0], &infos_[0], 8 * 12),
            ~kelv_vma{0});
  EXPECT_EQ(_kelv_stab_section_offset(nullptr, &sinfo_, stabs_[0], &infos_[0], 9 * 12),
            ~kelv_vma{0});
  EXPECT_EQ(_kelv_stab_section_offset(nullptr, &sinfo_, stabs_[0], &infos_[0], 7 * 12), 7u * 12);
  // Nothing else refers to discarded code: nothing more is dropped.
  kelv_vma none = 1;
  EXPECT_FALSE(_kelv_discard_section_stabs(a, stabs_[0], infos_[0], function_deleted, &none));
}

TEST_F(Stabs, StringIndexPastTheStringsFails) {
  kelv *bad = input("fixture:stabs_bad.o");
  asection *stab = kelv_get_section_by_name(bad, ".stab");
  asection *str = kelv_get_section_by_name(bad, ".stabstr");
  CapturedMessages messages;
  void *info = nullptr;
  EXPECT_FALSE(_kelv_link_section_stabs(bad, &sinfo_, stab, str, &info));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_EQ(info, nullptr);
  EXPECT_TRUE(messages.contains("(.stab+0xc): Stabs entry has invalid string index."))
      << messages.text();
}

}  // namespace
