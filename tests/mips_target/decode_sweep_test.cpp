// The decoder against the instruction table: for every instruction word that
// differs in a field the decoder or a routine's re-check looks at, the tree
// (shared by the engine loop and idecode_issue) followed by the chosen
// routine's re-check must give the one row whose format the word matches, or
// refuse the word when no row matches.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "frame.h"
#include "idecode.h"

namespace {

// What the tree plus the routine's re-check select: a row, or -1 (refused).
struct select_leaf {
  instruction_word w;
  template <itable_index I>
  int hit() {
    const idecode_check &c = idecode_recheck[I];
    return (w & c.mask) == c.value ? int(I) : -1;
  }
  int refuse() { return -1; }
  int bad_switch() { return -2; }
};

int decoder_select(instruction_word w) {
  select_leaf leaf{w};
  return idecode_tree(w, leaf);
}

// Independent reference: match the word against every row's format, then
// apply the overlap rules of the generic coprocessor forms.
class reference_decoder {
 public:
  reference_decoder() {
    for (int i = 0; i < nr_itable_entries; ++i) {
      itable_pattern p = itable_format_pattern(itable[i].format);
      for (unsigned major = 0; major < 64; ++major)
        if (((major << 26) & p.mask) == (p.value & 0xFC000000u))
          by_major_[major].push_back({i, p.mask, p.value});
    }
  }

  // The row of w, -1 when none matches, -3 when several do.
  int select(instruction_word w) const {
    const unsigned major = w >> 26;
    int found = -1;
    for (const row &r : by_major_[major]) {
      if ((w & r.mask) != r.value) continue;
      if (r.nr == itable_COPz_NORMAL && major != 18) continue;
      if (r.nr == itable_LWCz_NORMAL && major != 50) continue;
      if (r.nr == itable_SWCz_NORMAL && major != 58) continue;
      if ((r.nr == itable_CVT_S_fmt_COP1 || r.nr == itable_CVT_W_fmt_COP1) &&
          ((w >> 21) & 7) == 6)
        continue;
      if (found != -1) return -3;
      found = r.nr;
    }
    return found;
  }

 private:
  struct row {
    int nr;
    uint32_t mask;
    uint32_t value;
  };
  std::array<std::vector<row>, 64> by_major_;
};

std::string describe(int r) {
  if (r == -1) return "refused";
  if (r == -2) return "bad switch";
  if (r == -3) return "several rows";
  return itable[r].name;
}

TEST(DecodeSweep, TreeAndRecheckMatchTheTableFormats) {
  reference_decoder ref;
  // Bits 15..6 are tested only for being zero: vary them as all zero, each
  // single bit, and all ones; every other field takes all its values.
  std::vector<uint32_t> low_variants = {0, 0xFFC0};
  for (int b = 6; b <= 15; ++b) low_variants.push_back(1u << b);
  long mismatches = 0;
  for (uint32_t major = 0; major < 64; ++major)
    for (uint32_t rs = 0; rs < 32; ++rs)
      for (uint32_t rt = 0; rt < 32; ++rt)
        for (uint32_t funct = 0; funct < 64; ++funct)
          for (uint32_t low : low_variants) {
            instruction_word w = (major << 26) | (rs << 21) | (rt << 16) | low | funct;
            int expect = ref.select(w);
            int got = decoder_select(w);
            if (got != expect && mismatches++ < 20)
              ADD_FAILURE() << std::hex << "word 0x" << w << ": decoder " << describe(got)
                            << ", table " << describe(expect);
          }
  EXPECT_EQ(mismatches, 0);
}

TEST(DecodeSweep, RandomWordsMatchTheTableFormats) {
  reference_decoder ref;
  std::mt19937 gen(20261221);
  long mismatches = 0;
  for (int i = 0; i < 4'000'000; ++i) {
    instruction_word w = gen();
    int expect = ref.select(w);
    int got = decoder_select(w);
    if (got != expect && mismatches++ < 20)
      ADD_FAILURE() << std::hex << "word 0x" << w << ": decoder " << describe(got) << ", table "
                    << describe(expect);
  }
  EXPECT_EQ(mismatches, 0);
}

// The overlaps and refusals that the formats alone do not settle.
TEST(DecodeSweep, EdgeWords) {
  struct {
    instruction_word w;
    int row;
  } cases[] = {
      {0x00000000, itable_SLLa_SPECIAL},   // nop
      {0x0000000E, -1},                    // SPECIAL funct 14
      {0xEC000000, -1},                    // major 59, inside the SWCz format
      {0xE8000000, itable_SWCz_NORMAL},    // major 58
      {0xC8000000, itable_LWCz_NORMAL},    // major 50
      {0xC4000000, itable_LWC1_COP1},      // major 49 goes to LWC1, not LWCz
      {0x42000018, itable_ERET_COP0},
      {0x42000038, -1},                    // ERET with funct 56
      {0x42010018, -1},                    // ERET with rt 1
      {0x4000003F, itable_MFC0_COP0},      // rs 0, sa 0, any funct
      {0x4000007F, -1},                    // sa 1
      {0x46C00020, -1},                    // CVT.S.fmt with FMT 6
      {0x46C00024, -1},                    // CVT.W.fmt with FMT 6
      {0x46C00021, itable_CVT_D_fmt_COP1}, // CVT.D.fmt takes FMT 6
      {0x46E00020, itable_CVT_S_fmt_COP1}, // FMT 7 is not refused here
      {0x45000020, itable_BC1b_COP1S},     // rs 8, low bits look like funct 32
      {0x45200000, -1},                    // rs 9
      {0x4BFFFFFF, itable_COPz_NORMAL},    // every major-18 word
      {0x4C000008, itable_SWXC1_COP1X},
      {0x4C000048, -1},                    // SWXC1 with sa 1
      {0x03FFFFC5, itable_RSVD_SPECIAL},   // monitor-call shape
  };
  for (const auto &c : cases)
    EXPECT_EQ(describe(decoder_select(c.w)), describe(c.row)) << std::hex << "word 0x" << c.w;
}

}  // namespace
