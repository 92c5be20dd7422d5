// The relocation engine: overflow rules at their boundaries, the field
// checks, and the MIPS special functions (HI16/LO16 pairing, gp-relative
// fields, the 32-bit R_MIPS_64 of o32).
#include <gtest/gtest.h>

#include "mips/elfxx-mips-reloc.h"
#include "syms_util.h"

namespace {

TEST(Overflow, RulesAtTheirBoundaries) {
  const kelv_vma neg = ~static_cast<kelv_vma>(0);  // -1
  struct Row {
    complain_overflow how;
    unsigned bitsize;
    kelv_vma value;
    bool overflow;
  } rows[] = {
      {complain_overflow_signed, 16, 32767, false},
      {complain_overflow_signed, 16, static_cast<kelv_vma>(-32768), false},
      {complain_overflow_signed, 16, 32768, true},
      {complain_overflow_signed, 16, static_cast<kelv_vma>(-32769), true},
      {complain_overflow_bitfield, 16, 32768, false},
      {complain_overflow_bitfield, 16, 65535, false},
      {complain_overflow_bitfield, 16, neg, false},
      {complain_overflow_bitfield, 16, 65536, true},
      {complain_overflow_bitfield, 16, 0xffff8000, true},  // -32768 zero-extended from 32 bits
      {complain_overflow_unsigned, 16, 65535, false},
      {complain_overflow_unsigned, 16, 65536, true},
      {complain_overflow_unsigned, 16, neg, true},
      {complain_overflow_dont, 16, neg, false},
      {complain_overflow_signed, 0, 0x123456789, false},
      {complain_overflow_bitfield, 0, 0x123456789, false},
      {complain_overflow_unsigned, 0, 0x123456789, false},
      {complain_overflow_signed, 32, 0x7fffffff, false},
      {complain_overflow_signed, 32, 0x80000000, false},  // the address width wraps it
      {complain_overflow_unsigned, 26, 0x3ffffff, false},
      {complain_overflow_unsigned, 26, 0x4000000, true},
  };
  for (const Row &r : rows)
    EXPECT_EQ(kelv_check_overflow(r.how, r.bitsize, 0, 32, r.value),
              r.overflow ? kelv_reloc_overflow : kelv_reloc_ok)
        << r.how << " " << r.bitsize << " " << std::hex << r.value;
}

// A descriptor of each byte order and a section of 16 bytes that is its own
// output section at 0.
struct Fixture {
  KelvPtr el = open_object(program_path("fixture_el_o.o"));
  KelvPtr eb = open_object(program_path("fixture_eb_o.o"));
  asection sec{}, other{}, symsec{};
  asymbol sym{};
  arelent rel{};
  asymbol *symp = &sym;
  Fixture() {
    for (asection *s : {&sec, &other, &symsec}) {
      s->name = s == &sec ? ".text" : s == &other ? ".other" : ".data";
      s->_cooked_size = s->_raw_size = 16;
      s->output_section = s;
      s->owner = el.get();
    }
    sym.name = "x";
    sym.section = &symsec;
    sym.flags = KELV_SYM_GLOBAL;
    rel.sym_ptr_ptr = &symp;
  }
  kelv_reloc_status_type apply(kelv *abfd, unsigned type, kelv_size_type address, void *data,
                               asection *s = nullptr) {
    rel.howto = mips_elf32_rtype_to_howto(type, false);
    rel.address = address;
    rel.addend = 0;
    char *msg = nullptr;
    return kelv_perform_relocation(abfd, &rel, data, s != nullptr ? s : &sec, nullptr, &msg);
  }
};

TEST(RelocEngine, FieldMustLieInsideTheSection) {
  Fixture f;
  ASSERT_TRUE(f.el && f.eb);
  uint8_t data[16] = {};
  f.sym.value = 0x11223344;
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_32, 12, data), kelv_reloc_ok);
  EXPECT_EQ(kelv_getl32(data + 12), 0x11223344u);
  // The address is inside, the 4-byte field is not.
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_32, 14, data), kelv_reloc_outofrange);
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_32, 16, data), kelv_reloc_outofrange);
  // HI16 and the 8-byte o32 R_MIPS_64 check their whole field too.
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_HI16, 13, data), kelv_reloc_outofrange);
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_64, 12, data), kelv_reloc_outofrange);
  f.symsec.owner = f.el.get();  // the gp of a final application comes from here
  _kelv_set_gp_value(f.el.get(), 0x8000);
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS16_GPREL, 14, data), kelv_reloc_outofrange);
  // An undefined symbol is still applied and reported.
  f.sym.section = &kelv_und_section;
  f.sym.value = 0;
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_32, 0, data), kelv_reloc_undefined);
}

TEST(RelocEngine, RelocateContentsWithANegatedField) {
  KelvPtr el = open_object(program_path("fixture_el_o.o"));
  ASSERT_NE(el, nullptr);
  reloc_howto_type neg = mips_howto(0, "NEG", 4, 32, 0, false, complain_overflow_dont, 0xffffffff,
                                    nullptr, true);
  neg.size = -2;
  uint8_t field[4];
  kelv_putl32(100, field);
  EXPECT_EQ(_kelv_relocate_contents(&neg, el.get(), 30, field), kelv_reloc_ok);
  EXPECT_EQ(kelv_getl32(field), 70u);
}

// HI16 high halves after pairing with a LO16, in both byte orders.
TEST(MipsHi16Lo16, CarryFromTheLowHalf) {
  struct Row {
    uint32_t hi_half, lo_half;
    kelv_vma value;
    uint32_t expect_hi;
  } rows[] = {
      {0x0001, 0x8000, 0, 0x0001},
      {0x0001, 0x7fff, 0, 0x0001},
      {0x0001, 0x7fff, 0x8001, 0x0002},
      {0x0000, 0x0000, 0x12348000, 0x1235},
  };
  Fixture f;
  ASSERT_TRUE(f.el && f.eb);
  for (kelv *abfd : {f.el.get(), f.eb.get()}) {
    const kelv_target *t = abfd->xvec;
    for (const Row &r : rows) {
      uint8_t data[16] = {};
      t->kelv_putx32(0x3c010000 | r.hi_half, data);
      t->kelv_putx32(0x24210000 | r.lo_half, data + 4);
      f.sym.value = r.value;
      EXPECT_EQ(f.apply(abfd, R_MIPS_HI16, 0, data), kelv_reloc_ok);
      EXPECT_EQ(f.apply(abfd, R_MIPS_LO16, 4, data), kelv_reloc_ok);
      EXPECT_EQ(t->kelv_getx32(data), 0x3c010000 | r.expect_hi) << std::hex << r.value;
    }
  }
  // Two HI16 before one LO16: both take that LO16's low half.
  uint8_t data[16] = {};
  kelv_putl32(0x3c010000, data);
  kelv_putl32(0x3c020000, data + 4);
  kelv_putl32(0x24218000, data + 8);
  f.sym.value = 0x10000;
  f.apply(f.el.get(), R_MIPS_HI16, 0, data);
  f.apply(f.el.get(), R_MIPS_HI16, 4, data);
  f.apply(f.el.get(), R_MIPS_LO16, 8, data);
  EXPECT_EQ(kelv_getl32(data), 0x3c010001u);
  EXPECT_EQ(kelv_getl32(data + 4), 0x3c020001u);
}

TEST(MipsHi16Lo16, UnpairedRecordsNeverTouchAnotherBuffer) {
  Fixture f;
  ASSERT_NE(f.el, nullptr);
  CapturedMessages cap;
  uint8_t a[16] = {}, b[16] = {};
  kelv_putl32(0x3c010000, a);
  kelv_putl32(0x24210004, b);
  f.sym.value = 0x18000;
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_HI16, 0, a), kelv_reloc_ok);
  // A LO16 of another section drops the HI16 with a report, untouched.
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_LO16, 0, b, &f.other), kelv_reloc_ok);
  EXPECT_EQ(kelv_getl32(a), 0x3c010000u);
  // The report names the input, the section and the place of the HI16.
  ASSERT_EQ(cap.messages().size(), 2u);
  EXPECT_NE(cap.messages()[0].find("assertion fail"), std::string::npos);
  const std::string named = std::string(f.el->filename) + ": " + f.sec.name +
                            "+0: R_MIPS_HI16 without a matching R_MIPS_LO16";
  EXPECT_NE(cap.messages()[1].find(named), std::string::npos) << cap.messages()[1];
  // A HI16 left at the end of its section's pass is dropped and reported.
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_HI16, 0, a), kelv_reloc_ok);
  _kelv_mips_elf_drop_pending_hi16();
  EXPECT_EQ(cap.messages().size(), 4u);
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_LO16, 0, a), kelv_reloc_ok);
  EXPECT_EQ(kelv_getl32(a) >> 16, 0x3c01u);
  EXPECT_EQ(kelv_getl32(a) & 0xffff, 0x8000u);  // the LO16 itself, applied alone
}

TEST(MipsGprel, SixteenBitFieldWithGp) {
  Fixture f;
  ASSERT_NE(f.el, nullptr);
  f.rel.howto = mips_elf32_rtype_to_howto(R_MIPS_GPREL16, false);
  uint8_t data[16] = {};
  kelv_putl32(0x8f82fff0, data);
  f.sym.value = 0x20;
  f.rel.address = 0;
  f.rel.addend = 0;
  EXPECT_EQ(_kelv_mips_elf_gprel16_with_gp(f.el.get(), &f.sym, &f.rel, &f.sec, false, data, 0),
            kelv_reloc_ok);
  EXPECT_EQ(kelv_getl32(data), 0x8f820010u);
  kelv_putl32(0x8f820000, data);
  f.sym.value = 0x12345;
  EXPECT_EQ(_kelv_mips_elf_gprel16_with_gp(f.el.get(), &f.sym, &f.rel, &f.sec, false, data, 0),
            kelv_reloc_overflow);
  EXPECT_EQ(kelv_getl32(data), 0x8f822345u);
}

TEST(MipsO32Reloc64, SignWordByByteOrder) {
  Fixture f;
  ASSERT_TRUE(f.el && f.eb);
  f.sym.value = 0x80000000;
  uint8_t be[16] = {}, le[16] = {};
  EXPECT_EQ(f.apply(f.eb.get(), R_MIPS_64, 0, be), kelv_reloc_ok);
  EXPECT_EQ(kelv_getb32(be), 0xffffffffu);
  EXPECT_EQ(kelv_getb32(be + 4), 0x80000000u);
  EXPECT_EQ(f.apply(f.el.get(), R_MIPS_64, 8, le), kelv_reloc_ok);
  EXPECT_EQ(kelv_getl32(le + 8), 0x80000000u);
  EXPECT_EQ(kelv_getl32(le + 12), 0xffffffffu);
}

TEST(MipsRelocTypes, NumbersOutsideTheTablesAreRefused) {
  CapturedMessages cap;
  for (unsigned t : {38u, 99u, 102u, 247u, 255u, 1000u}) {
    reloc_howto_type *h = mips_elf32_rtype_to_howto(t, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h, &elf_mips_unknown_howto);
    EXPECT_EQ(mips_elf64_rtype_to_howto(t, true), &elf_mips_unknown_howto);
  }
  // The lookup knows no file to name: the readers and the link that take
  // the row report it with theirs, so it says nothing itself.
  EXPECT_TRUE(cap.messages().empty());
  // o32 has no INSERT_A row; n32 does, in both forms.
  EXPECT_EQ(mips_elf32_rtype_to_howto(R_MIPS_INSERT_A, false)->name, nullptr);
  EXPECT_STREQ(mips_elf_n32_rtype_to_howto(R_MIPS_INSERT_A, false)->name, "R_MIPS_INSERT_A");
  EXPECT_STREQ(mips_elf_n32_rtype_to_howto(R_MIPS_INSERT_A, true)->name, "R_MIPS_INSERT_A");
}

}  // namespace
