// ECOFF relocation records: the packed fields in both byte orders, the
// canonical relocations made from them, records the reader cannot
// resolve, and the MIPS relocation types' special functions.
#include "common/ecoff_builder.h"
#include "ecoff/ecoff-internal.h"
#include "formats_test_util.h"
#include "mips/coff-mips.h"

namespace {

using namespace ecoff_fixture;

class EcoffRelocTest : public FormatsTest {
 protected:
  // A file whose .text carries the given records, with six externals and
  // gp 0x8000.
  kelv *open_with_relocs(bool big, const std::vector<uint8_t> &relocs) {
    Image img;
    img.big = big;
    img.gp = 0x8000;
    img.sections = {with_data(".text", 0x1000, 0x20, std::vector<uint8_t>(0x20, 0)),
                    with_data(".rdata", 0x2000, 0x100, std::vector<uint8_t>(0x10, 0))};
    img.sections[0].relocs = relocs;
    img.symbols = true;
    // The external indexes run from 0 to 5, which makes 6 the first one out of range.
    for (int i = 0; i < 6; ++i)
      img.externals.push_back({"ext" + std::to_string(i), 0x1000u + 4u * i, 1, 1});
    return open(write_file("r.ecoff", build(img)), nullptr);
  }

  std::vector<arelent *> relocs(kelv *abfd, long *count) {
    asection *text = abfd->sections;
    std::vector<asymbol *> syms = symbols(abfd);
    // The tests follow sym_ptr_ptr after this call returns, and it can point into the symbol array
    // handed to the reader. The array is therefore a member and not a local; a second call
    // replaces it, so earlier results must not be used after that.
    syms_ = syms;
    syms_.push_back(nullptr);
    // The bound is in bytes and includes the closing null pointer.
    std::vector<arelent *> v(static_cast<size_t>(kelv_get_reloc_upper_bound(abfd, text)) /
                             sizeof(arelent *));
    *count = kelv_canonicalize_reloc(abfd, text, v.data(), syms_.data());
    return v;
  }

  std::vector<asymbol *> syms_;
};

// Makes one 8-byte record: the address in the file's byte order, then four packed bytes that the
// caller must already have laid out for that order.
std::vector<uint8_t> record(bool big, uint32_t vaddr, std::vector<uint8_t> bits) {
  std::vector<uint8_t> r(4);
  put32(r, 0, vaddr, big);
  r.insert(r.end(), bits.begin(), bits.end());
  return r;
}

TEST_F(EcoffRelocTest, PackedFieldsInBothByteOrders) {
  // Symbol index 5, type 5 (REFLO), external.
  const std::pair<bool, std::vector<uint8_t>> cases[] = {{true, {0x00, 0x00, 0x05, 0x0b}},
                                                         {false, {0x05, 0x00, 0x00, 0xa8}}};
  for (const auto &[big, bits] : cases) {
    SCOPED_TRACE(big);
    kelv *abfd = open_with_relocs(big, record(big, 0x1004, bits));
    ASSERT_NE(abfd, nullptr);
    long n;
    std::vector<arelent *> r = relocs(abfd, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(r[1], nullptr);
    EXPECT_STREQ((*r[0]->sym_ptr_ptr)->name, "ext5");
    // Canonical addresses are relative to the section: 0x1004 - 0x1000 = 4.
    EXPECT_EQ(r[0]->address, 4u);
    EXPECT_EQ(r[0]->addend, 0u);
    EXPECT_STREQ(r[0]->howto->name, "REFLO");

    // Reading the record and writing it back must give the same 8 bytes, so no packed field is
    // lost or shifted on the way.
    internal_reloc in;
    ecoff_backend(abfd)->swap_reloc_in(abfd, record(big, 0x1004, bits).data(), &in);
    uint8_t out[8];
    ecoff_backend(abfd)->swap_reloc_out(abfd, &in, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), record(big, 0x1004, bits));
  }
}

TEST_F(EcoffRelocTest, SectionRelativeAndOffsetForms) {
  std::vector<uint8_t> r;
  auto add = [&](std::vector<uint8_t> rec) { r.insert(r.end(), rec.begin(), rec.end()); };
  // Without the external bit, the 24-bit index field holds a section number, or for RELHI a signed
  // offset.
  add(record(true, 0x1000, {0xff, 0xff, 0xf0, 13 << 1}));    // RELHI, offset -16
  add(record(true, 0x1004, {0x00, 0x00, 0x01, 6 << 1}));     // GPREL against .text
  add(record(true, 0x1008, {0x00, 0x00, 0x02, 6 << 1 | 1})); // GPREL against ext2
  add(record(true, 0x100c, {0x00, 0x00, 0x02, 2 << 1}));     // REFWORD against .rdata
  add(record(true, 0x1010, {0x00, 0x00, 0x00, 2 << 1}));     // REFWORD, absolute
  kelv *abfd = open_with_relocs(true, r);
  ASSERT_NE(abfd, nullptr);
  long n;
  std::vector<arelent *> rel = relocs(abfd, &n);
  ASSERT_EQ(n, 5);
  EXPECT_STREQ((*rel[0]->sym_ptr_ptr)->name, ".text");
  // The field 0xfffff0 is widened with its sign to 32 bits, so -16 appears as 0xfffffff0.
  EXPECT_EQ(rel[0]->addend, 0xfffffff0u);
  EXPECT_STREQ(rel[0]->howto->name, "RELHI");
  // Section symbol plus addend is 0 at the section's start; GPREL adds gp.
  EXPECT_EQ(rel[1]->addend, kelv_vma{0x8000} - 0x1000);
  EXPECT_EQ(rel[2]->addend, 0u);
  EXPECT_STREQ((*rel[3]->sym_ptr_ptr)->name, ".rdata");
  // The addend cancels the section's address of 0x2000, so the symbol plus addend is 0 here too.
  EXPECT_EQ(rel[3]->addend, kelv_vma{0} - 0x2000);
  EXPECT_EQ(*rel[4]->sym_ptr_ptr, kelv_abs_symbol);
}

TEST_F(EcoffRelocTest, SectionWithoutRelocationsGivesAnEmptyList) {
  kelv *abfd = open_with_relocs(false, {});
  ASSERT_NE(abfd, nullptr);
  // Even an empty list needs room for its null terminator.
  EXPECT_EQ(kelv_get_reloc_upper_bound(abfd, abfd->sections), static_cast<long>(sizeof(arelent *)));
  long n;
  std::vector<arelent *> r = relocs(abfd, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(r[0], nullptr);
}

TEST_F(EcoffRelocTest, UnresolvableRecordsAreRefused) {
  // Each row spoils one field and keeps the others valid, so the error can only come from that
  // field. Type 23, for instance, is paired with section 1, which exists.
  struct Case {
    const char *what;
    std::vector<uint8_t> bits;  // big-endian
  } cases[] = {
      {"external index past the externals", {0x00, 0x00, 0x06, 2 << 1 | 1}},
      {"negative external index", {0xff, 0xff, 0xff, 2 << 1 | 1}},
      {"section number 16", {0x00, 0x00, 0x10, 2 << 1}},
      {"section the file lacks", {0x00, 0x00, 0x03, 2 << 1}},
      {"type 23", {0x00, 0x00, 0x01, 23 << 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kelv *abfd = open_with_relocs(true, record(true, 0x1000, c.bits));
    // Opening succeeds even with a bad record; the refusal comes when the relocations are made
    // canonical.
    ASSERT_NE(abfd, nullptr);
    long n;
    relocs(abfd, &n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  }
}

TEST_F(EcoffRelocTest, RecordsCutByTheFileEndAreTruncated) {
  kelv *abfd = open_with_relocs(false, record(false, 0x1000, {1, 0, 0, 0x80}));
  ASSERT_NE(abfd, nullptr);
  // The count is raised after the open, so the reader now wants 0x1000 * 8 = 0x8000 bytes where a
  // single record was written.
  abfd->sections->reloc_count = 0x1000;
  long n;
  relocs(abfd, &n);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
}

TEST_F(EcoffRelocTest, TypeLookup) {
  EXPECT_STREQ(mips_kelv_reloc_type_lookup(nullptr, KELV_RELOC_GPREL32)->name, "SWITCH");
  EXPECT_STREQ(mips_kelv_reloc_type_lookup(nullptr, KELV_RELOC_CTOR)->name, "REFWORD");
  EXPECT_STREQ(mips_kelv_reloc_type_lookup(nullptr, KELV_RELOC_PCREL_LO16)->name, "RELLO");
  // A code with no counterpart among these types gives null, not a near match.
  EXPECT_EQ(mips_kelv_reloc_type_lookup(nullptr, KELV_RELOC_64), nullptr);
}

// Special functions applied in a final application against one symbol.
class SpecialFunctionTest : public EcoffRelocTest {
 protected:
  void SetUp() override {
    EcoffRelocTest::SetUp();
    abfd_ = open_with_relocs(true, {});
    ASSERT_NE(abfd_, nullptr);
    // The section is its own output section, with address and offset left at zero, so a symbol's
    // final address is just sym_.value. The owner ties it to the file whose gp the GPREL test
    // sets.
    out_sec_.output_section = &out_sec_;
    out_sec_.owner = abfd_;
    input_.output_section = &out_sec_;
    // This must match the size of data_, as the range checks are tested against it.
    input_._raw_size = 8;
    sym_.section = &out_sec_;
  }
  kelv_reloc_status_type apply(unsigned type, kelv_size_type address) {
    arelent r{};
    r.address = address;
    r.howto = &mips_howto_table[type];
    char *msg = nullptr;
    // The null output file marks a final link; a non-null one would ask for relocatable output.
    return r.howto->special_function(abfd_, &r, &sym_, data_, &input_, nullptr, &msg);
  }
  uint32_t word(int i) { return static_cast<uint32_t>(kelv_getb32(data_ + 4 * i)); }

  kelv *abfd_ = nullptr;
  asection out_sec_{}, input_{};
  asymbol sym_{};
  uint8_t data_[8] = {};
};

TEST_F(SpecialFunctionTest, HighHalfTakesTheLowHalfsCarry) {
  // The low half 0x8000 counts as -0x8000. With value 0 the address is 0x12340000 - 0x8000 =
  // 0x12338000, whose high half is rounded up to 0x1234 to make up for the negative low half.
  // Adding 0x10000 gives 0x12348000 and so 0x1235.
  const std::pair<kelv_vma, uint32_t> cases[] = {{0, 0x3c011234}, {0x10000, 0x3c011235}};
  for (const auto &[value, want] : cases) {
    SCOPED_TRACE(value);
    kelv_putb32(0x3c011234, data_);
    kelv_putb32(0x24218000, data_ + 4);
    sym_.value = value;
    // The high half cannot be settled alone, so word 0 is checked only after the low half has been
    // applied. The order of these two calls matters.
    EXPECT_EQ(apply(4, 0), kelv_reloc_ok);
    // "Continue" leaves the low half's own field to the generic relocation code, which does not
    // run here, so word 1 is not checked.
    EXPECT_EQ(apply(5, 4), kelv_reloc_continue);
    EXPECT_EQ(word(0), want);
  }
}

TEST_F(SpecialFunctionTest, GpRelativeFieldOverflows) {
  ecoff_data(abfd_)->gp = 0x8000;
  kelv_putb32(0x27bc7ff0, data_);
  sym_.value = 0x8020;
  // The field becomes 0x7ff0 + 0x8020 - 0x8000 = 0x8010, above the signed 16-bit limit of 0x7fff.
  // The wrapped value is still stored, as the next check shows.
  EXPECT_EQ(apply(6, 0), kelv_reloc_overflow);
  EXPECT_EQ(word(0), 0x27bc8010u);
}

TEST_F(SpecialFunctionTest, FieldOutsideTheSectionIsOutOfRange) {
  sym_.value = 0;
  // A 4-byte field at 6 would reach byte 9 of an 8-byte section; one at 8 starts right at its end.
  EXPECT_EQ(apply(4, 6), kelv_reloc_outofrange);
  EXPECT_EQ(apply(6, 8), kelv_reloc_outofrange);
}

}  // namespace
