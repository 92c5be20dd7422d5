// ECOFF symbol printing at its three levels, and type descriptions built
// from auxiliary entries, including references and indexes that do not fit
// their tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/kelv_descriptor.h"
#include "common/kelv_test.h"
#include "ecoff/ecoff-internal.h"
#include "common/ecoff_builder.h"

namespace {

using namespace ecoff_fixture;

// Checks the text that ECOFF symbols and types print as against strings written out in full.
// open_image has to run first: it writes a small object, opens it and fills syms_, with the
// externals at 0 to 2 and the locals at 3 to 5. Symbol checks then go through print, which
// captures what the target's print function writes. Type checks build a table with Aux, put it in
// place of the descriptor's own through with_aux, and describe the type at index 0. Both tests run
// in each byte order and close one object before opening the next.
class EcoffPrint : public KelvTest {
 protected:
  // An ECOFF object of three externals and three locals, recognised, with
  // its canonical symbols.
  void open_image(bool big) {
    Image img;
    img.big = big;
    // The contents span 0x1000 to 0x103f, so the values of all the symbols below fall inside
    // .text.
    img.sections = {with_data(".text", 0x1000, 0x20, std::vector<uint8_t>(0x40, 0))};
    img.symbols = true;
    img.externals = {
        {"main", 0x1010, 6, 1, 2},              // procedure: its local symbol follows
        {"data", 0x1020, 1, 1},
        {"weakling", 0x1030, 1, 1, 0xfffff, true},
    };
    img.locals = {
        {"helper", 0x1020, 2, 1},
        {"blk", 0x1024, 7, 1, 2},               // block: its end follows
        {std::string(1100, 'n'), 0x1028, 2, 1},  // a name longer than a description
    };
    abfd_ = open_object(write_file(big ? "p_eb.ecoff" : "p_el.ecoff", build(img)));
    ASSERT_NE(abfd_, nullptr) << kelv_errmsg(kelv_get_error());
    // The bound is in bytes, hence the division to get a number of pointers.
    long bound = kelv_get_symtab_upper_bound(abfd_.get());
    syms_.resize(static_cast<std::size_t>(bound) / sizeof(asymbol *));
    ASSERT_EQ(kelv_canonicalize_symtab(abfd_.get(), syms_.data()), 6);
  }

  // `how` is an int so that a test can also pass a value that names no level.
  std::string print(int i, int how) {
    char *buf = nullptr;
    std::size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    abfd_->xvec->_kelv_print_symbol(abfd_.get(), f, syms_[i], static_cast<kelv_print_symbol_type>(how));
    // open_memstream brings buf and len up to date on a flush or close, so they are read after
    // this. The buffer is then the caller's to free.
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
  }

  // Replaces the auxiliary table of the file's descriptor with `words`.
  FDR *with_aux(const std::vector<uint8_t> &words) {
    // The debug info gets a bare pointer into aux_, so the words are kept in the fixture and last
    // until the next call.
    aux_ = words;
    ecoff_debug_info &d = ecoff_data(abfd_.get())->debug_info;
    d.external_aux = aux_.data();
    // The limit counts words of four bytes. It is what makes an index past the new table
    // detectable.
    d.symbolic_header.iauxMax = static_cast<int32_t>(aux_.size() / 4);
    d.fdr[0].iauxBase = 0;
    return &d.fdr[0];
  }

  KelvPtr abfd_;
  std::vector<asymbol *> syms_;
  std::vector<uint8_t> aux_;
};

TEST_F(EcoffPrint, ThreeLevelsOfDetail) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    open_image(big);
    EXPECT_EQ(print(2, kelv_print_symbol_name), "weakling");
    EXPECT_EQ(print(1, kelv_print_symbol_more), "ecoff extern 0000000000001020 1 1");
    EXPECT_EQ(print(3, kelv_print_symbol_more), "ecoff local 0000000000001020 2 1");
    EXPECT_EQ(print(2, kelv_print_symbol_all), "[  2] e 0000000000001030 st 1 sc 1 indx fffff   w weakling");
    // The stored index 2 counts from the file's first local. The printed one counts canonical
    // symbols, so the three externals are added: 2 + 3 = 5.
    EXPECT_EQ(print(0, kelv_print_symbol_all),
              "[  0] e 0000000000001010 st 6 sc 1 indx 2     main\n      Local symbol: 5");
    // No index was given for helper, and the fffff here is what the builder writes in that case.
    EXPECT_EQ(print(3, kelv_print_symbol_all), "[  3] l 0000000000001020 st 2 sc 1 indx fffff     helper");
    EXPECT_EQ(print(4, kelv_print_symbol_all),
              "[  4] l 0000000000001024 st 7 sc 1 indx 2     blk\n      End+1 symbol: 5");
    EXPECT_EQ(print(4, 3), "");  // no such level
    abfd_.reset();
  }
}

// Auxiliary words in the file's byte order: type records and plain words.
struct Aux {
  bool big;
  std::vector<uint8_t> bytes;
  // Up to six qualifiers may be given, and the rest are filled with 0. In the descriptions tq0 is
  // the outermost: {4, 5, 1} reads "far volatile ptr to".
  Aux &tir(unsigned bt, std::vector<unsigned> tq, bool bitfield = false) {
    TIR t{};
    t.bt = bt;
    t.fBitfield = bitfield;
    tq.resize(6, 0);
    t.tq0 = tq[0], t.tq1 = tq[1], t.tq2 = tq[2], t.tq3 = tq[3], t.tq4 = tq[4], t.tq5 = tq[5];
    bytes.resize(bytes.size() + 4);
    _kelv_ecoff_swap_tir_out(big, &t, bytes.data() + bytes.size() - 4);
    return *this;
  }
  // An rfd of 0xfff is an escape: the file index is then taken from the word that follows.
  Aux &rndx(unsigned rfd, unsigned index) {
    RNDXR r{rfd, index};
    bytes.resize(bytes.size() + 4);
    _kelv_ecoff_swap_rndx_out(big, &r, bytes.data() + bytes.size() - 4);
    return *this;
  }
  Aux &word(int32_t v) {
    put_uint(bytes, bytes.size(), static_cast<uint32_t>(v), 4, big);
    return *this;
  }
  // An array qualifier's five words: index type (two), bounds, stride.
  Aux &bounds(int32_t low, int32_t high, int32_t stride) { return word(0).word(0).word(low).word(high).word(stride); }
};

TEST_F(EcoffPrint, TypeDescriptions) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    open_image(big);
    // Each call starts an empty table. The chained calls return a reference to that temporary,
    // which is copied into its case before it goes away.
    auto a = [big] { return Aux{big, {}}; };
    // Printed indexes again have the three externals added, so index 1 (blk) shows as 4 and
    // 0xfffff as 1048578. Neighbouring array qualifiers come out in reverse: the second set of
    // bounds, 0 to 2, is printed first as 3.
    struct {
      Aux aux;
      std::string text;
    } const cases[] = {
        {a().word(-1), "-1 (no type)"},
        {a().tir(6, {}), "int"},
        {a().tir(6, {1}), "ptr to int"},
        {a().tir(6, {2}), "func. ret. int"},
        {a().tir(26, {4, 5, 1}), "far volatile ptr to void"},
        {a().tir(2, {3}).bounds(0, 9, 8), "array [10 {8 bits}] of char"},
        {a().tir(2, {3}).bounds(0, -1, 8), "array [ {8 bits}] of char"},
        {a().tir(2, {3}).bounds(1, 9, 8), "array [1:9 {8 bits}] of char"},
        {a().tir(2, {3, 3}).bounds(0, 1, 64).bounds(0, 2, 8),
         "array [3 {8 bits}] of array [2 {64 bits}] of char"},
        {a().tir(2, {1, 3}).bounds(0, 3, 8), "ptr to array [4 {8 bits}] of char"},
        {a().tir(7, {}, true).word(3), "unsigned int : 3"},
        {a().tir(40, {}), "Unknown basic type 40"},
        {a().tir(12, {}).rndx(0xfff, 0).word(0), "struct <undefined> { ifd = 0, index = 3 }"},
        {a().tir(13, {}).rndx(0, 0xfffff).word(0), "union <no name> { ifd = 0, index = 1048578 }"},
        {a().tir(14, {1}).rndx(0, 1).word(0), "ptr to enum blk { ifd = 0, index = 4 }"},
        {a().tir(12, {}).rndx(0xfff, 7).word(0), "struct <bad reference> { ifd = 0, index = 10 }"},
        {a().tir(12, {}).rndx(5, 1).word(0), "struct <bad reference> { ifd = 5, index = 4 }"},
        // Words that the table does not hold.
        {a().tir(7, {}, true), "(bad type index)"},
        {a().tir(2, {3}).word(0), "(bad type index)"},
        {a(), "(bad type index)"},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      FDR *fdr = with_aux(c.aux.bytes);
      // The descriptor has its own flag for the byte order of auxiliary words, which must agree
      // with the order Aux wrote.
      fdr->fBigendian = big;
      EXPECT_EQ(ecoff_type_to_string(abfd_.get(), fdr, 0), c.text);
    }
    // An aggregate whose name is longer than the description's buffer is
    // cut at the buffer's end.
    FDR *fdr = with_aux(Aux{big, {}}.tir(12, {1, 1, 1}).rndx(0, 2).word(0).bytes);
    // The byte order set in the loop still holds, since with_aux returns the same descriptor.
    std::string text = ecoff_type_to_string(abfd_.get(), fdr, 0);
    // 1024 bytes less the terminating null. The prefix takes 28 characters, so 995 of the 1100 n's
    // fit and the closing part in braces is lost.
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.substr(0, 30), "ptr to ptr to ptr to struct nn");
    abfd_.reset();
  }
}

}  // namespace
