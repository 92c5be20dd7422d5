// ECOFF symbolic debug record swaps, one body for the three record forms:
// 32-bit with addresses zero-extended (ECOFF files), 32-bit sign-extended
// (".mdebug" of o32 and n32 ELF files) and 64-bit (".mdebug" of 64-bit ELF
// files). Fields go through the descriptor's header byte-order slots.
#include "debug/ecoff-swap.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

using form = ecoff_form;

// Plain numbers get their byte order from the descriptor's slots, but a bit group also changes its
// bit positions with the order. Callers therefore ask here which set of shifts to use.
inline bool big_header(kelv *abfd) { return abfd->xvec->header_byteorder == KELV_ENDIAN_BIG; }

// Record pointers are untyped, so offsets are counted in bytes. The const and non-const overloads
// keep an input record read-only while an output record stays writable.
inline const unsigned char *at(const void *p, unsigned off) {
  return static_cast<const unsigned char *>(p) + off;
}
inline unsigned char *at(void *p, unsigned off) { return static_cast<unsigned char *>(p) + off; }

// Accessors of one descriptor's header byte order and one record form.
template <form F> struct rw {
  kelv *abfd;
  // Doubles as an index into the two-element off and kind arrays of field: false picks entry 0,
  // the 32-bit layout, and true picks entry 1, the 64-bit one.
  static constexpr bool wide = F == form::w64;
  kelv_vma u16(const void *p, unsigned off) const { return abfd->xvec->kelv_h_getx16(at(p, off)); }
  kelv_signed_vma s16(const void *p, unsigned off) const {
    return abfd->xvec->kelv_h_getx_signed_16(at(p, off));
  }
  kelv_vma u32(const void *p, unsigned off) const { return abfd->xvec->kelv_h_getx32(at(p, off)); }
  kelv_signed_vma s32(const void *p, unsigned off) const {
    return abfd->xvec->kelv_h_getx_signed_32(at(p, off));
  }
  // An address or file-offset field.
  kelv_vma adr(const void *p, unsigned off) const {
    // The three forms differ in how a stored address widens. With a 64-bit kelv_vma, the stored
    // word 0x80001000 reads as 0xffffffff80001000 in the sext form and as 0x80001000 in the zext
    // form, while w64 reads all eight bytes.
    if constexpr (F == form::w64) return abfd->xvec->kelv_h_getx64(at(p, off));
    else if constexpr (F == form::sext)
      return static_cast<kelv_vma>(abfd->xvec->kelv_h_getx_signed_32(at(p, off)));
    else return abfd->xvec->kelv_h_getx32(at(p, off));
  }
  void put16(kelv_vma v, void *p, unsigned off) const { abfd->xvec->kelv_h_putx16(v, at(p, off)); }
  void put32(kelv_vma v, void *p, unsigned off) const { abfd->xvec->kelv_h_putx32(v, at(p, off)); }
  // Both 32-bit forms share one store: sign or zero extension affects just the upper half, which a
  // 4-byte field does not hold. The sext case therefore matters on reading alone.
  void putadr(kelv_vma v, void *p, unsigned off) const {
    if constexpr (F == form::w64) abfd->xvec->kelv_h_putx64(v, at(p, off));
    else abfd->xvec->kelv_h_putx32(v, at(p, off));
  }
};

// How a field is stored: a 16- or 32-bit number, or an address or file
// offset of the form's width.
enum class fk : unsigned char { s16, u16, s32, u32, adr };

// Signed kinds are sign-extended to the full width of kelv_vma, so the later cast to the member's
// type keeps negatives. The kind also sets the range: stored 16-bit 0x9c40 gives 40000 as u16, as
// for ipdFirst in the 32-bit forms, but -25536 as s16, as for cpd.
template <form F> kelv_vma get(const rw<F> &r, const void *p, unsigned off, fk k) {
  switch (k) {
    case fk::s16: return static_cast<kelv_vma>(r.s16(p, off));
    case fk::u16: return r.u16(p, off);
    case fk::s32: return static_cast<kelv_vma>(r.s32(p, off));
    case fk::u32: return r.u32(p, off);
    case fk::adr: return r.adr(p, off);
  }
  // Reached only by a value outside the enumerators; a new fk kind needs a case above, or its
  // fields read as 0.
  return 0;
}
// Signedness is ignored here because the low bits are the same either way: -1 as s16 and 65535 as
// u16 both store 0xffff. A kind that is neither adr nor 16-bit falls through to the 32-bit store.
template <form F> void put(const rw<F> &r, kelv_vma v, void *p, unsigned off, fk k) {
  if (k == fk::adr) r.putadr(v, p, off);
  else if (k == fk::s16 || k == fk::u16) r.put16(v, p, off);
  else r.put32(v, p, off);
}

// A field of record R: how to read and set it, and its offset and storage
// in the 32-bit forms and in the 64-bit one.
template <class R> struct field {
  // Values travel as kelv_vma in both directions, so members of different types can share one
  // table and one loop.
  kelv_vma (*value)(const R &);
  void (*set)(R &, kelv_vma);
  // Entry 0 serves both 32-bit forms and entry 1 the 64-bit form. One byte limits an offset to
  // 255; the largest in the tables is 136, for cbExtOffset in the 64-bit header.
  unsigned char off[2];
  fk kind[2];
};
// Has no body and needs none: it is named just inside decltype, where deduction from a member
// pointer yields the record type R.
template <class R, class T> R record_of(T R::*);

// The member pointer is a template argument, so the two lambdas capture nothing. That lets them
// convert to plain function pointers and the tables be constexpr.
template <auto M>
constexpr auto fld(unsigned off32, unsigned off64, fk kind32, fk kind64) {
  using R = decltype(record_of(M));
  using T = std::remove_cvref_t<decltype(std::declval<R &>().*M)>;
  // The setter casts back to the member's own type T, undoing the widening done by get: an
  // all-ones kelv_vma becomes -1 in a signed member.
  return field<R>{[](const R &rec) { return static_cast<kelv_vma>(rec.*M); },
                  [](R &rec, kelv_vma v) { rec.*M = static_cast<T>(v); },
                  {static_cast<unsigned char>(off32), static_cast<unsigned char>(off64)},
                  {kind32, kind64}};
}
// Shorthand for a field stored the same way in both layouts. Fields such as ifd, 16-bit in one and
// 32-bit in the other, use the four-argument overload.
template <auto M> constexpr auto fld(unsigned off32, unsigned off64, fk kind) {
  return fld<M>(off32, off64, kind, kind);
}

// The one swap of every record's plain fields.
template <form F, class R, size_t N>
void fields_in(const rw<F> &r, const void *ext, R *rec, const field<R> (&fields)[N]) {
  // Touches just the members listed in the table. Callers whose record also has bit members clear
  // it first and fill those afterwards.
  for (const field<R> &f : fields) f.set(*rec, get(r, ext, f.off[r.wide], f.kind[r.wide]));
}
template <form F, class R, size_t N>
void fields_out(const rw<F> &r, const R *rec, void *ext, const field<R> (&fields)[N]) {
  // Bytes of the external record that no table entry covers are left alone, so a caller whose
  // layout has gaps must clear the record beforehand.
  for (const field<R> &f : fields) put(r, f.value(*rec), ext, f.off[r.wide], f.kind[r.wide]);
}

// A bit field within a group of 1, 2 or 4 bytes read in header byte order:
// its shift in files of each byte order, and its width.
struct bit_field {
  // Shifts count from the least significant bit of the group after it was read in header order.
  // The width must stay below 32, since the masks are built with 1u << width; the widest in use is
  // 20.
  unsigned char big, little, width;
};
// Values are matched to a bit_field table by position alone. Reordering a table means reordering
// the v[...] assignments and the brace lists passed to pack with it.
template <size_t N> using bit_values = std::array<unsigned, N>;

// A single byte needs no byte swap, so it bypasses the slots. Its bit positions still depend on
// the order: jmptbl is bit 7 in big-endian files and bit 0 in little-endian ones.
template <form F> uint32_t group_in(const rw<F> &r, const void *ext, unsigned off, unsigned bytes) {
  if (bytes == 1) return *at(ext, off);
  return static_cast<uint32_t>(bytes == 2 ? r.u16(ext, off) : r.u32(ext, off));
}
template <form F> void group_out(const rw<F> &r, uint32_t w, void *ext, unsigned off, unsigned bytes) {
  if (bytes == 1) *at(ext, off) = static_cast<unsigned char>(w);
  else if (bytes == 2) r.put16(w, ext, off);
  else r.put32(w, ext, off);
}
// Worked with fdr_bits: a big-endian group 0x1c80 gives lang 0x1c80 >> 11 = 3, fMerge = bit 10 = 1
// and glevel (0x1c80 >> 6) & 3 = 2. A little-endian file holds the same values as 0x223.
template <size_t N> bit_values<N> unpack(const bit_field (&t)[N], bool big, uint32_t w) {
  bit_values<N> v{};
  for (size_t i = 0; i < N; ++i)
    v[i] = (w >> (big ? t[i].big : t[i].little)) & ((1u << t[i].width) - 1);
  return v;
}
// The inverse of unpack. Each value is masked to its width before shifting, so an oversized one is
// cut rather than spilling into its neighbour: a lang of 33 in five bits is stored as 1. Bits that
// no entry covers stay 0.
template <size_t N> uint32_t pack(const bit_field (&t)[N], bool big, const bit_values<N> &v) {
  uint32_t w = 0;
  for (size_t i = 0; i < N; ++i)
    w |= (v[i] & ((1u << t[i].width) - 1)) << (big ? t[i].big : t[i].little);
  return w;
}

// Symbolic header: counts are 4-byte, the rest use the form's address width.
constexpr field<HDRR> hdr_fields[] = {
    fld<&HDRR::magic>(0, 0, fk::s16),           fld<&HDRR::vstamp>(2, 2, fk::s16),
    fld<&HDRR::ilineMax>(4, 4, fk::s32),        fld<&HDRR::cbLine>(8, 48, fk::adr),
    fld<&HDRR::cbLineOffset>(12, 56, fk::adr),  fld<&HDRR::idnMax>(16, 8, fk::s32),
    fld<&HDRR::cbDnOffset>(20, 64, fk::adr),    fld<&HDRR::ipdMax>(24, 12, fk::s32),
    fld<&HDRR::cbPdOffset>(28, 72, fk::adr),    fld<&HDRR::isymMax>(32, 16, fk::s32),
    fld<&HDRR::cbSymOffset>(36, 80, fk::adr),   fld<&HDRR::ioptMax>(40, 20, fk::s32),
    fld<&HDRR::cbOptOffset>(44, 88, fk::adr),   fld<&HDRR::iauxMax>(48, 24, fk::s32),
    fld<&HDRR::cbAuxOffset>(52, 96, fk::adr),   fld<&HDRR::issMax>(56, 28, fk::s32),
    fld<&HDRR::cbSsOffset>(60, 104, fk::adr),   fld<&HDRR::issExtMax>(64, 32, fk::s32),
    fld<&HDRR::cbSsExtOffset>(68, 112, fk::adr), fld<&HDRR::ifdMax>(72, 36, fk::s32),
    fld<&HDRR::cbFdOffset>(76, 120, fk::adr),   fld<&HDRR::crfd>(80, 40, fk::s32),
    fld<&HDRR::cbRfdOffset>(84, 128, fk::adr),  fld<&HDRR::iextMax>(88, 44, fk::s32),
    fld<&HDRR::cbExtOffset>(92, 136, fk::adr),
};

// File descriptor; its two bit bytes at 60 (32-bit) or 88 (64-bit).
constexpr field<FDR> fdr_fields[] = {
    fld<&FDR::adr>(0, 0, fk::adr),           fld<&FDR::rss>(4, 32, fk::s32),
    fld<&FDR::issBase>(8, 36, fk::s32),      fld<&FDR::cbSs>(12, 24, fk::adr),
    fld<&FDR::isymBase>(16, 40, fk::s32),    fld<&FDR::csym>(20, 44, fk::s32),
    fld<&FDR::ilineBase>(24, 48, fk::s32),   fld<&FDR::cline>(28, 52, fk::s32),
    fld<&FDR::ioptBase>(32, 56, fk::s32),    fld<&FDR::copt>(36, 60, fk::s32),
    fld<&FDR::ipdFirst>(40, 64, fk::u16, fk::u32), fld<&FDR::cpd>(42, 68, fk::s16, fk::s32),
    fld<&FDR::iauxBase>(44, 72, fk::s32),    fld<&FDR::caux>(48, 76, fk::s32),
    fld<&FDR::rfdBase>(52, 80, fk::s32),     fld<&FDR::crfd>(56, 84, fk::s32),
    fld<&FDR::cbLineOffset>(64, 8, fk::adr), fld<&FDR::cbLine>(68, 16, fk::adr),
};
// lang, fMerge, fReadin, fBigendian, glevel.
constexpr bit_field fdr_bits[] = {{11, 0, 5}, {10, 5, 1}, {9, 6, 1}, {8, 7, 1}, {6, 8, 2}};

// Procedure descriptor; the 64-bit form adds a word of bits at 56.
constexpr field<PDR> pdr_fields[] = {
    fld<&PDR::adr>(0, 0, fk::adr),           fld<&PDR::isym>(4, 16, fk::s32),
    fld<&PDR::iline>(8, 20, fk::s32),        fld<&PDR::regmask>(12, 24, fk::s32),
    fld<&PDR::regoffset>(16, 28, fk::s32),   fld<&PDR::iopt>(20, 32, fk::s32),
    fld<&PDR::fregmask>(24, 36, fk::s32),    fld<&PDR::fregoffset>(28, 40, fk::s32),
    fld<&PDR::frameoffset>(32, 44, fk::s32), fld<&PDR::framereg>(36, 60, fk::s16),
    fld<&PDR::pcreg>(38, 62, fk::s16),       fld<&PDR::lnLow>(40, 48, fk::s32),
    fld<&PDR::lnHigh>(44, 52, fk::s32),      fld<&PDR::cbLineOffset>(48, 8, fk::adr),
};
// gp_prologue, gp_used, reg_frame, prof, reserved, localoff.
constexpr bit_field pdr64_bits[] = {{24, 0, 8}, {23, 8, 1},  {22, 9, 1},
                                    {21, 10, 1}, {8, 11, 13}, {0, 24, 8}};

// Symbol; its word of bits at 8 (32-bit) or 12 (64-bit).
constexpr field<SYMR> sym_fields[] = {fld<&SYMR::iss>(0, 8, fk::s32),
                                      fld<&SYMR::value>(4, 0, fk::adr)};
// st, sc, reserved, index.
constexpr bit_field sym_bits[] = {{26, 0, 6}, {21, 6, 5}, {20, 11, 1}, {0, 12, 20}};

// External symbol: a byte of bits at 0 (32-bit) or 16 (64-bit), the file
// index, and the symbol at 4 (32-bit) or 0 (64-bit).
constexpr field<EXTR> ext_fields[] = {fld<&EXTR::ifd>(2, 20, fk::s16, fk::s32)};
// jmptbl, cobol_main, weakext.
constexpr bit_field ext_bits[] = {{7, 0, 1}, {6, 1, 1}, {5, 2, 1}};

// Both numbers are 4 bytes at the same offsets in each form, so the records differ in byte order
// alone.
constexpr field<DNR> dnr_fields[] = {fld<&DNR::rfd>(0, 0, fk::u32), fld<&DNR::index>(4, 4, fk::u32)};

template <form F> void hdr_in(kelv *abfd, const void *ext, HDRR *h) {
  fields_in(rw<F>{abfd}, ext, h, hdr_fields);
}
template <form F> void hdr_out(kelv *abfd, const HDRR *h, void *ext) {
  rw<F> r{abfd};
  // The clear has to come first, since it covers the whole external record and would wipe fields
  // written before it.
  std::memset(ext, 0, r.wide ? ECOFF64_HDR_SIZE : ECOFF32_HDR_SIZE);
  fields_out(r, h, ext, hdr_fields);
}

template <form F> void fdr_in(kelv *abfd, const void *ext, FDR *f) {
  rw<F> r{abfd};
  // Gives any member that neither fdr_fields nor fdr_bits fills a defined value of zero.
  std::memset(f, 0, sizeof *f);
  fields_in(r, ext, f, fdr_fields);
  // The group is read as one 16-bit number. The table covers ten of its bits; the other six are
  // ignored on input and written as 0 by fdr_out.
  const auto v = unpack(fdr_bits, big_header(abfd), group_in(r, ext, r.wide ? 88 : 60, 2));
  f->lang = v[0], f->fMerge = v[1], f->fReadin = v[2], f->fBigendian = v[3], f->glevel = v[4];
}
template <form F> void fdr_out(kelv *abfd, const FDR *f, void *ext) {
  rw<F> r{abfd};
  // Some bytes are written by nothing else. In the 32-bit layout the bit group takes bytes 60 and
  // 61 and cbLineOffset starts at 64, so bytes 62 and 63 get their zeros here.
  std::memset(ext, 0, r.wide ? ECOFF64_FDR_SIZE : ECOFF32_FDR_SIZE);
  fields_out(r, f, ext, fdr_fields);
  const uint32_t w = pack(fdr_bits, big_header(abfd),
                          {f->lang, f->fMerge, f->fReadin, f->fBigendian, f->glevel});
  group_out(r, w, ext, r.wide ? 88 : 60, 2);
}

template <form F> void pdr_in(kelv *abfd, const void *ext, PDR *p) {
  rw<F> r{abfd};
  // In the 32-bit forms this is what sets gp_prologue, gp_used, reg_frame, prof, reserved and
  // localoff, because the record has no word to read them from.
  std::memset(p, 0, sizeof *p);
  fields_in(r, ext, p, pdr_fields);
  if constexpr (F == form::w64) {
    const auto v = unpack(pdr64_bits, big_header(abfd), group_in(r, ext, 56, 4));
    p->gp_prologue = v[0], p->gp_used = v[1], p->reg_frame = v[2], p->prof = v[3];
    p->reserved = v[4], p->localoff = v[5];
  }
}
template <form F> void pdr_out(kelv *abfd, const PDR *p, void *ext) {
  rw<F> r{abfd};
  std::memset(ext, 0, r.wide ? ECOFF64_PDR_SIZE : ECOFF32_PDR_SIZE);
  fields_out(r, p, ext, pdr_fields);
  // The 32-bit forms have no place for these six members, so their values are dropped and a later
  // pdr_in returns them as 0. In the 64-bit form the widths add up to 32 and fill the word.
  if constexpr (F == form::w64) {
    const uint32_t w = pack(pdr64_bits, big_header(abfd),
                            {p->gp_prologue, p->gp_used, p->reg_frame, p->prof, p->reserved,
                             p->localoff});
    group_out(r, w, ext, 56, 4);
  }
}

template <form F> void sym_in(kelv *abfd, const void *ext, SYMR *s) {
  rw<F> r{abfd};
  std::memset(s, 0, sizeof *s);
  fields_in(r, ext, s, sym_fields);
  // Example: st 6, sc 1, index 5 is the word 0x18200005 in a big-endian file (6 << 26, 1 << 21, 5)
  // and 0x5046 in a little-endian one (6, 1 << 6, 5 << 12).
  const auto v = unpack(sym_bits, big_header(abfd), group_in(r, ext, r.wide ? 12 : 8, 4));
  s->st = v[0], s->sc = v[1], s->reserved = v[2], s->index = v[3];
}
template <form F> void sym_out(kelv *abfd, const SYMR *s, void *ext) {
  rw<F> r{abfd};
  // No clear is needed: iss, value and the bit word cover every byte, 4 + 4 + 4 in the 32-bit
  // forms and 8 + 4 + 4 in the 64-bit one. A change that leaves a gap would need one.
  fields_out(r, s, ext, sym_fields);
  // The index has 20 bits, so pack cuts anything above 0xfffff.
  const uint32_t w = pack(sym_bits, big_header(abfd), {s->st, s->sc, s->reserved, s->index});
  group_out(r, w, ext, r.wide ? 12 : 8, 4);
}

template <form F> void ext_in(kelv *abfd, const void *ext, EXTR *e) {
  rw<F> r{abfd};
  std::memset(e, 0, sizeof *e);
  fields_in(r, ext, e, ext_fields);
  const auto v = unpack(ext_bits, big_header(abfd), group_in(r, ext, r.wide ? 16 : 0, 1));
  e->jmptbl = v[0], e->cobol_main = v[1], e->weakext = v[2];
  // The nested symbol uses the same form F, and sym_in clears and fills e->asym itself. The offset
  // moves because the 64-bit layout puts the symbol first and the flags and ifd after it.
  sym_in<F>(abfd, at(ext, r.wide ? 0 : 4), &e->asym);
}
template <form F> void ext_out(kelv *abfd, const EXTR *e, void *ext) {
  rw<F> r{abfd};
  // Must precede the writes below. It alone sets the padding between the flag byte and ifd: byte 1
  // in the 32-bit forms, bytes 17 to 19 in the 64-bit one.
  std::memset(ext, 0, r.wide ? ECOFF64_EXT_SIZE : ECOFF32_EXT_SIZE);
  const uint32_t w = pack(ext_bits, big_header(abfd), {e->jmptbl, e->cobol_main, e->weakext});
  group_out(r, w, ext, r.wide ? 16 : 0, 1);
  fields_out(r, e, ext, ext_fields);
  sym_out<F>(abfd, &e->asym, at(ext, r.wide ? 0 : 4));
}

// The record is a single signed 32-bit number at offset 0 in each form, so it needs no field
// table, and a stored 0xffffffff reads as -1.
template <form F> void rfd_in(kelv *abfd, const void *ext, RFDT *v) {
  *v = static_cast<RFDT>(rw<F>{abfd}.s32(ext, 0));
}
template <form F> void rfd_out(kelv *abfd, const RFDT *v, void *ext) {
  rw<F>{abfd}.put32(static_cast<kelv_vma>(*v), ext, 0);
}

template <form F> void dnr_in(kelv *abfd, const void *ext, DNR *d) {
  fields_in(rw<F>{abfd}, ext, d, dnr_fields);
}
template <form F> void dnr_out(kelv *abfd, const DNR *d, void *ext) {
  fields_out(rw<F>{abfd}, d, ext, dnr_fields);
}

// The layout is the same in all three forms: a type byte, a 3-byte value, a 4-byte relative index
// and a 4-byte offset. F serves just to build the accessor.
template <form F> void opt_in(kelv *abfd, const void *ext, OPTR *o) {
  rw<F> r{abfd};
  bool big = big_header(abfd);
  std::memset(o, 0, sizeof *o);
  o->ot = *at(ext, 0);
  // The accessors have no 24-bit read, so the value is put together by hand. Bytes 01 02 03 give
  // 0x010203 in a big-endian file and 0x030201 in a little-endian one.
  unsigned b2 = *at(ext, 1), b3 = *at(ext, 2), b4 = *at(ext, 3);
  o->value = big ? (b2 << 16) | (b3 << 8) | b4 : (b4 << 16) | (b3 << 8) | b2;
  _kelv_ecoff_swap_rndx_in(big, at(ext, 4), &o->rndx);
  o->offset = static_cast<uint32_t>(r.u32(ext, 8));
}
template <form F> void opt_out(kelv *abfd, const OPTR *o, void *ext) {
  rw<F> r{abfd};
  bool big = big_header(abfd);
  // Bits 23 to 0 are stored and higher ones lost. The middle byte sits at offset 2 in both orders;
  // the outer two swap places. All 12 bytes of the record get written, so no clear comes first.
  unsigned v = o->value;
  *at(ext, 0) = static_cast<unsigned char>(o->ot);
  *at(ext, big ? 1 : 3) = static_cast<unsigned char>(v >> 16);
  *at(ext, 2) = static_cast<unsigned char>(v >> 8);
  *at(ext, big ? 3 : 1) = static_cast<unsigned char>(v);
  _kelv_ecoff_swap_rndx_out(big, &o->rndx, at(ext, 4));
  r.put32(o->offset, ext, 8);
}

}  // namespace

// Takes the byte order as a flag instead of a descriptor. The four bytes are decoded one at a
// time, so the order affects just the positions of bits within each byte.
void _kelv_ecoff_swap_tir_in(int bigend, const void *ext, TIR *t) {
  const unsigned char *b = static_cast<const unsigned char *>(ext);
  std::memset(t, 0, sizeof *t);
  // In each qualifier byte, big-endian files put the first-named qualifier
  // in the high nibble, little-endian files in the low one.
  auto hi = [&](unsigned x) { return bigend ? x >> 4 : x & 0xf; };
  auto lo = [&](unsigned x) { return bigend ? x & 0xf : x >> 4; };
  // Example: fBitfield set, continued clear and bt 6 is 0x86 in a big-endian file and 0x19, that
  // is 6 << 2 | 1, in a little-endian one.
  if (bigend) {
    t->fBitfield = (b[0] & 0x80) != 0;
    t->continued = (b[0] & 0x40) != 0;
    t->bt = b[0] & 0x3f;
  } else {
    t->fBitfield = (b[0] & 0x01) != 0;
    t->continued = (b[0] & 0x02) != 0;
    t->bt = b[0] >> 2;
  }
  // The qualifiers are not stored in numeric order: tq4 and tq5 come before tq0 to tq3. With b[1]
  // = 0x12, tq4 is 1 and tq5 is 2 in a big-endian file, and the reverse in a little-endian one.
  t->tq4 = hi(b[1]);
  t->tq5 = lo(b[1]);
  t->tq0 = hi(b[2]);
  t->tq1 = lo(b[2]);
  t->tq2 = hi(b[3]);
  t->tq3 = lo(b[3]);
}

void _kelv_ecoff_swap_tir_out(int bigend, const TIR *t, void *ext) {
  unsigned char *b = static_cast<unsigned char *>(ext);
  // The inverse of hi and lo in the input swap. Nothing is masked, so each qualifier must fit in
  // four bits, and likewise bt in six.
  auto pair = [&](unsigned first, unsigned second) {
    return static_cast<unsigned char>(bigend ? (first << 4) | second : (second << 4) | first);
  };
  if (bigend)
    b[0] = static_cast<unsigned char>((t->fBitfield ? 0x80 : 0) | (t->continued ? 0x40 : 0) | t->bt);
  else
    b[0] = static_cast<unsigned char>((t->fBitfield ? 0x01 : 0) | (t->continued ? 0x02 : 0) |
                                      (t->bt << 2));
  b[1] = pair(t->tq4, t->tq5);
  b[2] = pair(t->tq0, t->tq1);
  b[3] = pair(t->tq2, t->tq3);
}

// A file number of 12 bits and an index of 20 share one word. With rfd 2 and index 3 the word is
// 0x00200003 in big-endian files and 0x3002 in little-endian ones.
void _kelv_ecoff_swap_rndx_in(int bigend, const void *ext, RNDXR *x) {
  uint32_t w = static_cast<uint32_t>(bigend ? kelv_getb32(ext) : kelv_getl32(ext));
  std::memset(x, 0, sizeof *x);
  if (bigend) {
    x->rfd = w >> 20;
    x->index = w & 0xfffff;
  } else {
    x->rfd = w & 0xfff;
    x->index = w >> 12;
  }
}

void _kelv_ecoff_swap_rndx_out(int bigend, const RNDXR *x, void *ext) {
  // The casts make the shifts unsigned. An rfd of 0x800 or more reaches bit 31 when shifted by 20,
  // which would not fit a signed int.
  if (bigend) kelv_putb32((uint32_t{x->rfd} << 20) | x->index, ext);
  else kelv_putl32(x->rfd | (uint32_t{x->index} << 12), ext);
}

namespace {

// Having the member as a template argument gives every count the same function signature, whatever
// the member's type, so table rows can hold a plain pointer to it.
template <auto Count> int64_t count_of(const HDRR &h) { return static_cast<int64_t>(h.*Count); }
template <auto Data> void *data_of(const ecoff_debug_info &d) { return d.*Data; }
// Stores the pointer after casting it to the member's own type; the table itself is neither copied
// nor freed here.
template <auto Data> void set_data_of(ecoff_debug_info &d, void *table) {
  d.*Data = static_cast<std::remove_reference_t<decltype(d.*Data)>>(table);
}

// A row gives either a non-zero fixed_size with a null form_size, or 0 with a member of
// ecoff_debug_swap that holds the size for the form in use.
template <auto Count, auto Data>
constexpr ecoff_symbolic_table row(kelv_vma HDRR::*offset, kelv_size_type fixed_size,
                                   kelv_size_type ecoff_debug_swap::*form_size,
                                   bool strings = false) {
  return {count_of<Count>, offset, fixed_size, form_size, strings, data_of<Data>,
          set_data_of<Data>};
}

using S = ecoff_debug_swap;
using D = ecoff_debug_info;

}  // namespace

// The line table is counted by cbLine, not ilineMax, to match its record size of 1. The strings
// flag is set for ss and ssext alone.
constexpr ecoff_symbolic_table ecoff_symbolic_tables[ECOFF_SYMBOLIC_TABLES] = {
    row<&HDRR::cbLine, &D::line>(&HDRR::cbLineOffset, 1, nullptr),
    row<&HDRR::idnMax, &D::external_dnr>(&HDRR::cbDnOffset, 0, &S::external_dnr_size),
    row<&HDRR::ipdMax, &D::external_pdr>(&HDRR::cbPdOffset, 0, &S::external_pdr_size),
    row<&HDRR::isymMax, &D::external_sym>(&HDRR::cbSymOffset, 0, &S::external_sym_size),
    // ioptMax counts records, as the header defines it, not bytes.
    row<&HDRR::ioptMax, &D::external_opt>(&HDRR::cbOptOffset, 0, &S::external_opt_size),
    row<&HDRR::iauxMax, &D::external_aux>(&HDRR::cbAuxOffset, ECOFF_AUX_SIZE, nullptr),
    row<&HDRR::issMax, &D::ss>(&HDRR::cbSsOffset, 1, nullptr, true),
    row<&HDRR::issExtMax, &D::ssext>(&HDRR::cbSsExtOffset, 1, nullptr, true),
    row<&HDRR::ifdMax, &D::external_fdr>(&HDRR::cbFdOffset, 0, &S::external_fdr_size),
    row<&HDRR::crfd, &D::external_rfd>(&HDRR::cbRfdOffset, 0, &S::external_rfd_size),
    row<&HDRR::iextMax, &D::external_ext>(&HDRR::cbExtOffset, 0, &S::external_ext_size),
};
// Each row takes its record size from exactly one place.
static_assert([] {
  // Also catches a missing row: if the array had more elements than initializers, the extra ones
  // would have a null form_size and a zero fixed_size, and the build would stop.
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables)
    if ((t.form_size == nullptr) == (t.fixed_size == 0)) return false;
  return true;
}());

// The named swaps of each form.
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_hdr_in(kelv *a, const void *e, HDRR *i) { hdr_in<F>(a, e, i); }
// Source comes before destination throughout: the in swaps take the external record first, the out
// swaps the internal one.
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_hdr_out(kelv *a, const HDRR *i, void *e) { hdr_out<F>(a, i, e); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_fdr_in(kelv *a, const void *e, FDR *i) { fdr_in<F>(a, e, i); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_fdr_out(kelv *a, const FDR *i, void *e) { fdr_out<F>(a, i, e); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_pdr_in(kelv *a, const void *e, PDR *i) { pdr_in<F>(a, e, i); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_pdr_out(kelv *a, const PDR *i, void *e) { pdr_out<F>(a, i, e); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_sym_in(kelv *a, const void *e, SYMR *i) { sym_in<F>(a, e, i); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_sym_out(kelv *a, const SYMR *i, void *e) { sym_out<F>(a, i, e); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_ext_in(kelv *a, const void *e, EXTR *i) { ext_in<F>(a, e, i); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_ext_out(kelv *a, const EXTR *i, void *e) { ext_out<F>(a, i, e); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_rfd_in(kelv *a, const void *e, RFDT *i) { rfd_in<F>(a, e, i); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_rfd_out(kelv *a, const RFDT *i, void *e) { rfd_out<F>(a, i, e); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_opt_in(kelv *a, const void *e, OPTR *i) { opt_in<F>(a, e, i); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_opt_out(kelv *a, const OPTR *i, void *e) { opt_out<F>(a, i, e); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_dnr_in(kelv *a, const void *e, DNR *i) { dnr_in<F>(a, e, i); }
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_dnr_out(kelv *a, const DNR *i, void *e) { dnr_out<F>(a, i, e); }

// The member bodies live in this source file, so other files can link against just the forms
// instantiated here. A new ecoff_form needs its own line.
template struct ecoff_swaps<ecoff_form::zext>;
template struct ecoff_swaps<ecoff_form::sext>;
template struct ecoff_swaps<ecoff_form::w64>;
