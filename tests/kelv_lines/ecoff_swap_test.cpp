// ECOFF symbolic debug record swaps: bit fields and address extension by
// byte order and form, against hand-written bytes, and round trips of the
// 64-bit form.
#include <gtest/gtest.h>

#include <cstring>

#include "debug/ecoff-swap.h"
#include "elf/elf-kelv.h"
#include "mips/elfxx-mips.h"
#include "mips/elfxx-mips-mdebug.h"

namespace {

// A descriptor stand-in: the swaps only use its vector's byte order.
kelv descriptor(bool big) {
  kelv k{};
  // The rest of the descriptor stays zero, so a swap needing file or section data would find none.
  k.xvec = big ? &kelv_elf32_tradbigmips_vec : &kelv_elf32_tradlittlemips_vec;
  return k;
}

// One byte, 0x21 (0010 0001), is read both ways. Little-endian fields fill from the low bit, so
// lang is the low five bits (1) and fMerge is bit 5; big-endian ones fill from the high bit, so
// lang is 00100 (4) and fBigendian is the last bit.
TEST(EcoffSwap, FdrBitsByByteOrder) {
  uint8_t ext[ECOFF32_FDR_SIZE] = {};
  ext[60] = 0x21;
  FDR f;
  kelv le = descriptor(false), be = descriptor(true);
  ecoff_swap_sext::ecoff_swap_fdr_in(&le, ext, &f);
  EXPECT_EQ(f.lang, 1u);
  EXPECT_EQ(f.fMerge, 1u);
  EXPECT_EQ(f.fBigendian, 0u);
  ecoff_swap_sext::ecoff_swap_fdr_in(&be, ext, &f);
  EXPECT_EQ(f.lang, 4u);
  EXPECT_EQ(f.fMerge, 0u);
  EXPECT_EQ(f.fBigendian, 1u);
}

// Bit 31 of the address is set, which is where the two forms differ: zext clears the upper half of
// the 64-bit value, sext copies bit 31 through it.
TEST(EcoffSwap, AddressExtensionByForm) {
  uint8_t ext[ECOFF32_PDR_SIZE] = {0x00, 0x00, 0x02, 0x80};  // adr 0x80020000 little-endian
  kelv le = descriptor(false);
  PDR p;
  ecoff_swap_zext::ecoff_swap_pdr_in(&le, ext, &p);
  EXPECT_EQ(p.adr, 0x80020000u);
  ecoff_swap_sext::ecoff_swap_pdr_in(&le, ext, &p);
  EXPECT_EQ(p.adr, 0xffffffff80020000u);
}

// The file index is a signed 16-bit field, so 0xffff must give -1 even in the form that
// zero-extends addresses. Big-endian jmptbl is the top bit of the first byte.
TEST(EcoffSwap, ExternalIfdSignExtends) {
  uint8_t ext[ECOFF32_EXT_SIZE] = {0x80, 0, 0xff, 0xff};
  kelv be = descriptor(true);
  EXTR e;
  ecoff_swap_zext::ecoff_swap_ext_in(&be, ext, &e);
  EXPECT_EQ(e.ifd, -1);
  EXPECT_EQ(e.jmptbl, 1u);
}

// Big-endian, the last four bytes are 0x0c200005: from the top, st takes six bits (000011), sc
// five (00001), reserved one and index twenty. Little-endian they are 0x0500200c with fields taken
// from the bottom, giving st 0x0c and index 0x05002, or 20482.
TEST(EcoffSwap, SymbolBitsByByteOrder) {
  uint8_t ext[ECOFF32_SYM_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0x0c, 0x20, 0x00, 0x05};
  SYMR s;
  kelv be = descriptor(true), le = descriptor(false);
  ecoff_swap_sext::ecoff_swap_sym_in(&be, ext, &s);
  EXPECT_EQ(s.st, 3u);
  EXPECT_EQ(s.sc, 1u);
  EXPECT_EQ(s.reserved, 0u);
  EXPECT_EQ(s.index, 5u);
  ecoff_swap_sext::ecoff_swap_sym_in(&le, ext, &s);
  EXPECT_EQ(s.st, 12u);
  EXPECT_EQ(s.sc, 0u);
  EXPECT_EQ(s.reserved, 0u);
  EXPECT_EQ(s.index, 20482u);
}

TEST(EcoffSwap, OptimisationValueBytes) {
  OPTR o{};
  o.ot = 7;
  o.value = 0x123456;
  o.rndx.rfd = 0xabc;
  o.rndx.index = 0x12345;
  o.offset = 99;
  uint8_t ext[ECOFF_OPT_SIZE];
  kelv be = descriptor(true), le = descriptor(false);
  ecoff_swap_zext::ecoff_swap_opt_out(&be, &o, ext);
  EXPECT_EQ(ext[1], 0x12);
  EXPECT_EQ(ext[2], 0x34);
  EXPECT_EQ(ext[3], 0x56);
  EXPECT_EQ(ext[4], 0xab);  // rfd in the top 12 bits, big-endian
  OPTR back;
  ecoff_swap_zext::ecoff_swap_opt_in(&be, ext, &back);
  EXPECT_EQ(back.value, 0x123456u);
  EXPECT_EQ(back.rndx.rfd, 0xabcu);
  EXPECT_EQ(back.rndx.index, 0x12345u);
  ecoff_swap_zext::ecoff_swap_opt_out(&le, &o, ext);
  EXPECT_EQ(ext[1], 0x56);
  EXPECT_EQ(ext[3], 0x12);
}

TEST(EcoffSwap, TirNibblesByByteOrder) {
  TIR t{};
  t.fBitfield = 1;
  t.bt = 0x15;
  // Each tq field gets its own digit, so an exchanged pair shows: byte 1 is 0x12 with tq4 in the
  // high nibble, 0x21 with it in the low one.
  t.tq4 = 1, t.tq5 = 2, t.tq0 = 3, t.tq1 = 4, t.tq2 = 5, t.tq3 = 6;
  uint8_t ext[4];
  _kelv_ecoff_swap_tir_out(1, &t, ext);
  EXPECT_EQ(ext[0], 0x80 | 0x15);
  EXPECT_EQ(ext[1], 0x12);
  _kelv_ecoff_swap_tir_out(0, &t, ext);
  EXPECT_EQ(ext[0], 0x01 | (0x15 << 2));
  EXPECT_EQ(ext[1], 0x21);
  TIR back;
  _kelv_ecoff_swap_tir_in(0, ext, &back);
  EXPECT_EQ(back.fBitfield, 1u);
  EXPECT_EQ(back.bt, 0x15u);
  EXPECT_EQ(back.tq4 * 10 + back.tq5, 12u);
  EXPECT_EQ(back.tq0 * 10 + back.tq1, 34u);
  EXPECT_EQ(back.tq2 * 10 + back.tq3, 56u);
}

// Writing and reading back gives the same record except the reserved
// bits, in every form and byte order.
TEST(EcoffSwap, FdrAndPdrRoundTrip) {
  for (bool big : {false, true}) {
    kelv k = descriptor(big);
    for (const ecoff_debug_swap *sw : {&mips_elf32_ecoff_debug_swap, &mips_elf64_ecoff_debug_swap}) {
      SCOPED_TRACE(::testing::Message() << "big " << big << " hdr " << sw->external_hdr_size);
      FDR f;
      std::memset(&f, 0, sizeof f);  // padding too, for the comparison
      f.adr = 0x1234, f.rss = -1, f.issBase = 7, f.cbSs = 9, f.isymBase = 11, f.csym = 13;
      // In 16 bits 0xfffe and -2 look the same, so these two tell an unsigned ipdFirst from a
      // signed cpd.
      f.ipdFirst = 0xfffe, f.cpd = -2, f.lang = 17, f.fMerge = 1, f.fReadin = 1;
      f.fBigendian = 1, f.glevel = 2, f.reserved = 0x1234, f.cbLineOffset = 21, f.cbLine = 23;
      uint8_t ext[ECOFF64_FDR_SIZE];
      sw->swap_fdr_out(&k, &f, ext);
      // back starts uninitialised, so the byte comparison also needs the swap to fill the whole
      // record, any padding included.
      FDR back;
      sw->swap_fdr_in(&k, ext, &back);
      f.reserved = 0;
      EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);

      PDR p;
      std::memset(&p, 0, sizeof p);
      p.adr = 0x4000, p.isym = -1, p.iline = 3, p.framereg = 29, p.pcreg = 31, p.lnLow = 5;
      p.lnHigh = 9, p.cbLineOffset = 77;
      // In the 32-bit pass these fields stay zero and must read back as zero. Unlike the file
      // record's, this reserved value is compared as written.
      if (sw == &mips_elf64_ecoff_debug_swap) {
        p.gp_prologue = 8, p.gp_used = 1, p.prof = 1, p.reserved = 0x1abc, p.localoff = 4;
      }
      uint8_t pext[ECOFF64_PDR_SIZE];
      sw->swap_pdr_out(&k, &p, pext);
      PDR pback;
      sw->swap_pdr_in(&k, pext, &pback);
      EXPECT_EQ(std::memcmp(&pback, &p, sizeof p), 0);

      HDRR h{};
      // Distinct values from 1 to 7 make exchanged fields show; checking them one by one keeps
      // padding in hback out of the result.
      h.magic = static_cast<int16_t>(sw->sym_magic), h.ilineMax = 1, h.cbLine = 2;
      h.cbLineOffset = 3, h.ifdMax = 4, h.cbFdOffset = 5, h.iextMax = 6, h.cbExtOffset = 7;
      uint8_t hext[ECOFF64_HDR_SIZE];
      sw->swap_hdr_out(&k, &h, hext);
      HDRR hback;
      sw->swap_hdr_in(&k, hext, &hback);
      EXPECT_EQ(hback.magic, h.magic);
      EXPECT_EQ(hback.ilineMax, 1);
      EXPECT_EQ(hback.cbLine, 2u);
      EXPECT_EQ(hback.cbLineOffset, 3u);
      EXPECT_EQ(hback.ifdMax, 4);
      EXPECT_EQ(hback.cbFdOffset, 5u);
      EXPECT_EQ(hback.iextMax, 6);
      EXPECT_EQ(hback.cbExtOffset, 7u);
    }
  }
}

}  // namespace
