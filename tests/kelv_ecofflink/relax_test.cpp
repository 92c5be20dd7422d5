// Branch relaxation of an ECOFF link: which calls are lengthened, what the
// growth changes around them, the long-call sequence the section
// relocation then writes, and the embedded relocation table.
#include "link_fixture.h"

namespace {

using namespace ecofflink_fixture;
using ecoff_fixture::Section;
using ecoff_fixture::Symbol;

// A branch-and-link on register zero whose offset field holds 0xffff, that is -1. Relaxation takes
// this exact word as a call that may be lengthened.
constexpr uint32_t CALL = 0x0411ffff;

// Drives relaxation with a target fixed by absolute address, so that a test chooses the distance
// to the call freely and the growth of .text never moves the target.
class EcoffRelax : public EcoffLink {
 protected:
  // Makes entry 0 an absolute definition at `value`.
  void define_abs(kelv_vma value) {
    entries_[0].root.type = kelv_link_hash_defined;
    entries_[0].root.u.def.section = &kelv_abs_section;
    entries_[0].root.u.def.value = value;
  }
};

TEST_F(EcoffRelax, OnlyCallsOutOfReachAreLengthened) {
  struct Case {
    // Reach is counted from the delay slot at call + 4, and a signed 16-bit word offset covers
    // -0x20000 to 0x1fffc bytes. So 0x20000 - 4 = 0x1fffc still fits while 0x20004 does not, and
    // -0x1fffc - 4 = -0x20000 fits while -0x20000 does not.
    int64_t distance;  // target - call
    bool expanded;
  } cases[] = {
      {0x20004, true}, {0x20000, false}, {-0x1fffc, false}, {-0x20000, true}, {0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distance);
    Section r;
    add_reloc(r, 0x100000, PCREL16, true, 0);
    open(words({CALL, 0}), r, {{"f", 0, 1, 6}}, 0x100000, 0x100000);
    define_abs(static_cast<kelv_vma>(0x100000 + c.distance));
    // Preset to true so that a row without growth proves the pass clears it.
    bool again = true;
    ASSERT_TRUE(mips_relax_section(in_.get(), text_, &info_, &again));
    EXPECT_EQ(again, c.expanded);
    // One instruction becomes five, so the two original words grow by 16 bytes to 24.
    EXPECT_EQ(text_->_cooked_size, c.expanded ? 24u : 8u);
    in_.reset();
    out_.reset();
  }
}

TEST_F(EcoffRelax, OnlyThePlaceholderCallIsLengthened) {
  Section r;
  add_reloc(r, 0x1000, PCREL16, true, 0);
  // The target is far out of reach, so only the offset field of 5, where the placeholder has
  // 0xffff, keeps this call short.
  open(words({0x04110005, 0}), r, {{"f", 0, 1, 6}});
  define_abs(0x400000);
  bool again = true;
  ASSERT_TRUE(mips_relax_section(in_.get(), text_, &info_, &again));
  EXPECT_FALSE(again);
}

TEST_F(EcoffRelax, GrowthMovesSpansSymbolsAndCodeAfterTheCall) {
  // .text at 0: a branch 0x100 -> 0x200 crosses the call at 0x180, one
  // 0x104 -> 0x180 ends at it, one 0x200 -> 0x100 crosses it backwards.
  std::vector<uint32_t> code(0x210 / 4, 0);
  // 0x104 + 0x3f * 4 = 0x200. The offset words of the three branches count from the instruction
  // after each branch.
  code[0x100 / 4] = 0x1000003f;
  code[0x104 / 4] = 0x1000001e;
  code[0x180 / 4] = CALL;
  code[0x184 / 4] = 0x00000000;
  code[0x200 / 4] = 0x1000ffbf;
  Section r;
  add_reloc(r, 0x100, PCREL16, false, 1);
  add_reloc(r, 0x104, PCREL16, false, 1);
  add_reloc(r, 0x180, PCREL16, true, 0);
  add_reloc(r, 0x200, PCREL16, false, 1);
  open(words(code), r, {{"far", 0, 1, 6}, {"before", 0x104, 1, 1}, {"after", 0x200, 1, 1}}, 0,
       0);
  // From 0x180 this is 0x3fe80 bytes away, so the call has to grow.
  define_abs(0x40000);
  bool again = false;
  ASSERT_TRUE(mips_relax_section(in_.get(), text_, &info_, &again));
  ASSERT_TRUE(again);
  EXPECT_EQ(text_->_cooked_size, 0x220u);
  // One entry for each relocation, in record order: the bytes to add to a branch distance, or 1
  // for a call that is to be written in its long form. A branch that ends at the call keeps 0
  // because the start of the call does not move.
  const int32_t *offsets = ecoff_section_data(text_)->offsets;
  ASSERT_NE(offsets, nullptr);
  EXPECT_EQ(offsets[0], 16);
  EXPECT_EQ(offsets[1], 0);
  EXPECT_EQ(offsets[2], 1);
  EXPECT_EQ(offsets[3], -16);
  // Only symbols behind the call move: 0x104 stays, and 0x200 becomes 0x210.
  EXPECT_EQ(entries_[1].root.u.def.value, 0x104u);
  EXPECT_EQ(entries_[2].root.u.def.value, 0x210u);
  const ecoff_value_adjust *adj = ecoff_data(in_.get())->debug_info.adjust;
  ASSERT_NE(adj, nullptr);
  // The adjustment covers the code from the call up to the old section size of 0x210.
  EXPECT_EQ(adj->start, 0x180u);
  EXPECT_EQ(adj->end, 0x210u);
  EXPECT_EQ(adj->adjust, 16);

  // A second pass finds nothing more to lengthen.
  ASSERT_TRUE(mips_relax_section(in_.get(), text_, &info_, &again));
  EXPECT_FALSE(again);

  // The section relocation writes the long call and corrects the branches.
  ASSERT_TRUE(relocate());
  EXPECT_EQ(word(0x100), 0x10000043u);  // 0x104 -> 0x210
  EXPECT_EQ(word(0x104), 0x1000001eu);
  // The first word branches over one instruction and leaves 0x188 in the return register. The next
  // two build 0x40000 - 0x188 = 0x3fe78 as 0x40000 - 0x188, the fourth adds the return address,
  // and the last jumps there and links.
  const uint32_t sequence[] = {0x04110001, 0x3c010004, 0x2421fe78, 0x003f0821, 0x0020f809};
  for (unsigned n = 0; n < 5; ++n) EXPECT_EQ(word(0x180 + 4 * n), sequence[n]) << n;
  EXPECT_EQ(word(0x194), 0u);           // the old delay slot follows
  EXPECT_EQ(word(0x210), 0x1000ffbbu);  // 0x214 -> 0x100
}

TEST_F(EcoffRelax, LongCallCarriesTheHighHalfWhenTheLowIsNegative) {
  Section r;
  open(words({0}), r, {{"f", 0, 1, 6}});
  struct Case {
    kelv_vma target;
    uint32_t lui, addiu;
  } cases[] = {
      {0x30188, 0x3c010003, 0x24210000},  // v = 0x30000
      {0x40000, 0x3c010004, 0x2421fe78},  // v = 0x3fe78
  };
  for (const Case &c : cases) {
    define_abs(c.target);
    std::vector<uint8_t> b = words({CALL, 0, 0, 0, 0});
    // The helper rewrites the buffer in place for a call at 0x180, so v is the target minus 0x188.
    // A low half of 0x8000 or more is sign-extended by addiu, and the lui value must be one higher
    // to make up for it.
    ASSERT_TRUE(mips_relax_pcrel16(&info_, in_.get(), text_, &entries_[0], b.data(), 0x180));
    EXPECT_EQ(b, words({0x04110001, c.lui, c.addiu, 0x003f0821, 0x0020f809}));
  }
}

TEST_F(EcoffRelax, EmbeddedRelocationTable) {
  Section r;
  add_reloc(r, 0x40, REFWORD, false, 4);
  add_reloc(r, 0x44, REFWORD, true, 0);
  add_reloc(r, 0x48, REFWORD, false, 1);
  open(words(std::vector<uint32_t>(0x50 / 4, 0)), r, {{"fn", 0x10, 1, 1}}, 0, 0);
  // Shifts each table entry: 0x40 + 0x100 gives 0x140. Bit 0 is then set for the .sdata target,
  // giving 0x141, and stays clear for the two text targets, 0x144 and 0x148.
  text_->output_offset = 0x100;
  char *err = nullptr;
  ASSERT_TRUE(kelv_mips_ecoff_create_embedded_relocs(in_.get(), &info_, text_, sdata_, &err));
  EXPECT_EQ(err, nullptr);
  std::vector<uint8_t> table(sdata_->contents, sdata_->contents + 12);
  EXPECT_EQ(table, words({0x141, 0x144, 0x148}));
}

// Each row is valid but for one property, so the message shows which check stopped it. The table
// is refused as a whole with bad_value, also where no message is expected.
TEST_F(EcoffRelax, EmbeddedRelocationTableRefusals) {
  struct Case {
    unsigned type;
    bool ext;
    uint32_t symndx, vaddr;
    const char *msg;
  } cases[] = {
      {REFHI, false, 1, 0x40, "unsupported reloc type"},
      {REFWORD, false, 3, 0x40, "reloc against unsupported section"},
      {REFWORD, false, 4, 0x42, "reloc not properly aligned"},
      {REFWORD, true, 7, 0x40, nullptr},  // no such external symbol
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.vaddr);
    Section r;
    add_reloc(r, c.vaddr, c.type, c.ext, c.symndx);
    open(words(std::vector<uint32_t>(0x50 / 4, 0)), r, {{"fn", 0x10, 1, 1}}, 0, 0);
    char *err = nullptr;
    EXPECT_FALSE(kelv_mips_ecoff_create_embedded_relocs(in_.get(), &info_, text_, sdata_, &err));
    EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
    if (c.msg != nullptr) {
      ASSERT_NE(err, nullptr);
      EXPECT_STREQ(err, c.msg);
    }
    in_.reset();
    out_.reset();
  }
}

}  // namespace
