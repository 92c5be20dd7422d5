// ECOFF symbolic debug record swaps, one body for the three record forms:
// 32-bit with addresses zero-extended (ECOFF files), 32-bit sign-extended
// (".mdebug" of o32 and n32 ELF files) and 64-bit (".mdebug" of 64-bit ELF
// files). Fields go through the descriptor's header byte-order slots.
#include "debug/ecoff-swap.h"

#include <cstring>
#include <type_traits>

namespace {

using form = ecoff_form;

inline bool big_header(kelv *abfd) { return abfd->xvec->header_byteorder == KELV_ENDIAN_BIG; }

inline const unsigned char *at(const void *p, unsigned off) {
  return static_cast<const unsigned char *>(p) + off;
}
inline unsigned char *at(void *p, unsigned off) { return static_cast<unsigned char *>(p) + off; }

// Accessors of one descriptor's header byte order and one record form.
template <form F> struct rw {
  kelv *abfd;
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
    if constexpr (F == form::w64) return abfd->xvec->kelv_h_getx64(at(p, off));
    else if constexpr (F == form::sext)
      return static_cast<kelv_vma>(abfd->xvec->kelv_h_getx_signed_32(at(p, off)));
    else return abfd->xvec->kelv_h_getx32(at(p, off));
  }
  void put16(kelv_vma v, void *p, unsigned off) const { abfd->xvec->kelv_h_putx16(v, at(p, off)); }
  void put32(kelv_vma v, void *p, unsigned off) const { abfd->xvec->kelv_h_putx32(v, at(p, off)); }
  void putadr(kelv_vma v, void *p, unsigned off) const {
    if constexpr (F == form::w64) abfd->xvec->kelv_h_putx64(v, at(p, off));
    else abfd->xvec->kelv_h_putx32(v, at(p, off));
  }
};

// Offsets of the symbolic header fields: counts are 4-byte, the rest use
// the form's address width.
struct hdr_layout {
  unsigned ilineMax, cbLine, cbLineOffset, idnMax, cbDnOffset, ipdMax, cbPdOffset, isymMax,
      cbSymOffset, ioptMax, cbOptOffset, iauxMax, cbAuxOffset, issMax, cbSsOffset, issExtMax,
      cbSsExtOffset, ifdMax, cbFdOffset, crfd, cbRfdOffset, iextMax, cbExtOffset;
};
constexpr hdr_layout hdr32{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48,
                           52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92};
constexpr hdr_layout hdr64{4, 48, 56, 8, 64, 12, 72, 16, 80, 20, 88, 24,
                           96, 28, 104, 32, 112, 36, 120, 40, 128, 44, 136};

template <form F> void hdr_in(kelv *abfd, const void *ext, HDRR *h) {
  rw<F> r{abfd};
  const hdr_layout &l = r.wide ? hdr64 : hdr32;
  h->magic = static_cast<int16_t>(r.s16(ext, 0));
  h->vstamp = static_cast<int16_t>(r.s16(ext, 2));
  h->ilineMax = static_cast<int32_t>(r.s32(ext, l.ilineMax));
  h->cbLine = r.adr(ext, l.cbLine);
  h->cbLineOffset = r.adr(ext, l.cbLineOffset);
  h->idnMax = static_cast<int32_t>(r.s32(ext, l.idnMax));
  h->cbDnOffset = r.adr(ext, l.cbDnOffset);
  h->ipdMax = static_cast<int32_t>(r.s32(ext, l.ipdMax));
  h->cbPdOffset = r.adr(ext, l.cbPdOffset);
  h->isymMax = static_cast<int32_t>(r.s32(ext, l.isymMax));
  h->cbSymOffset = r.adr(ext, l.cbSymOffset);
  h->ioptMax = static_cast<int32_t>(r.s32(ext, l.ioptMax));
  h->cbOptOffset = r.adr(ext, l.cbOptOffset);
  h->iauxMax = static_cast<int32_t>(r.s32(ext, l.iauxMax));
  h->cbAuxOffset = r.adr(ext, l.cbAuxOffset);
  h->issMax = static_cast<int32_t>(r.s32(ext, l.issMax));
  h->cbSsOffset = r.adr(ext, l.cbSsOffset);
  h->issExtMax = static_cast<int32_t>(r.s32(ext, l.issExtMax));
  h->cbSsExtOffset = r.adr(ext, l.cbSsExtOffset);
  h->ifdMax = static_cast<int32_t>(r.s32(ext, l.ifdMax));
  h->cbFdOffset = r.adr(ext, l.cbFdOffset);
  h->crfd = static_cast<int32_t>(r.s32(ext, l.crfd));
  h->cbRfdOffset = r.adr(ext, l.cbRfdOffset);
  h->iextMax = static_cast<int32_t>(r.s32(ext, l.iextMax));
  h->cbExtOffset = r.adr(ext, l.cbExtOffset);
}

template <form F> void hdr_out(kelv *abfd, const HDRR *h, void *ext) {
  rw<F> r{abfd};
  const hdr_layout &l = r.wide ? hdr64 : hdr32;
  std::memset(ext, 0, r.wide ? ECOFF64_HDR_SIZE : ECOFF32_HDR_SIZE);
  r.put16(static_cast<kelv_vma>(h->magic), ext, 0);
  r.put16(static_cast<kelv_vma>(h->vstamp), ext, 2);
  auto c = [&](int32_t v, unsigned off) { r.put32(static_cast<kelv_vma>(v), ext, off); };
  c(h->ilineMax, l.ilineMax);
  r.putadr(h->cbLine, ext, l.cbLine);
  r.putadr(h->cbLineOffset, ext, l.cbLineOffset);
  c(h->idnMax, l.idnMax);
  r.putadr(h->cbDnOffset, ext, l.cbDnOffset);
  c(h->ipdMax, l.ipdMax);
  r.putadr(h->cbPdOffset, ext, l.cbPdOffset);
  c(h->isymMax, l.isymMax);
  r.putadr(h->cbSymOffset, ext, l.cbSymOffset);
  c(h->ioptMax, l.ioptMax);
  r.putadr(h->cbOptOffset, ext, l.cbOptOffset);
  c(h->iauxMax, l.iauxMax);
  r.putadr(h->cbAuxOffset, ext, l.cbAuxOffset);
  c(h->issMax, l.issMax);
  r.putadr(h->cbSsOffset, ext, l.cbSsOffset);
  c(h->issExtMax, l.issExtMax);
  r.putadr(h->cbSsExtOffset, ext, l.cbSsExtOffset);
  c(h->ifdMax, l.ifdMax);
  r.putadr(h->cbFdOffset, ext, l.cbFdOffset);
  c(h->crfd, l.crfd);
  r.putadr(h->cbRfdOffset, ext, l.cbRfdOffset);
  c(h->iextMax, l.iextMax);
  r.putadr(h->cbExtOffset, ext, l.cbExtOffset);
}

struct fdr_layout {
  unsigned adr, rss, issBase, cbSs, isymBase, csym, ilineBase, cline, ioptBase, copt, ipdFirst,
      cpd, iauxBase, caux, rfdBase, crfd, bits1, bits2, cbLineOffset, cbLine;
};
constexpr fdr_layout fdr32{0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 42, 44, 48, 52, 56, 60, 61, 64, 68};
constexpr fdr_layout fdr64{0, 32, 36, 24, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 89, 8, 16};

template <form F> void fdr_in(kelv *abfd, const void *ext, FDR *f) {
  rw<F> r{abfd};
  const fdr_layout &l = r.wide ? fdr64 : fdr32;
  std::memset(f, 0, sizeof *f);
  f->adr = r.adr(ext, l.adr);
  f->rss = static_cast<int32_t>(r.s32(ext, l.rss));
  f->issBase = static_cast<int32_t>(r.s32(ext, l.issBase));
  f->cbSs = r.adr(ext, l.cbSs);
  f->isymBase = static_cast<int32_t>(r.s32(ext, l.isymBase));
  f->csym = static_cast<int32_t>(r.s32(ext, l.csym));
  f->ilineBase = static_cast<int32_t>(r.s32(ext, l.ilineBase));
  f->cline = static_cast<int32_t>(r.s32(ext, l.cline));
  f->ioptBase = static_cast<int32_t>(r.s32(ext, l.ioptBase));
  f->copt = static_cast<int32_t>(r.s32(ext, l.copt));
  if constexpr (F == form::w64) {
    f->ipdFirst = static_cast<uint16_t>(r.u32(ext, l.ipdFirst));
    f->cpd = static_cast<int16_t>(r.s32(ext, l.cpd));
  } else {
    f->ipdFirst = static_cast<uint16_t>(r.u16(ext, l.ipdFirst));
    f->cpd = static_cast<int16_t>(r.s16(ext, l.cpd));
  }
  f->iauxBase = static_cast<int32_t>(r.s32(ext, l.iauxBase));
  f->caux = static_cast<int32_t>(r.s32(ext, l.caux));
  f->rfdBase = static_cast<int32_t>(r.s32(ext, l.rfdBase));
  f->crfd = static_cast<int32_t>(r.s32(ext, l.crfd));
  unsigned b1 = *at(ext, l.bits1), b2 = *at(ext, l.bits2);
  if (big_header(abfd)) {
    f->lang = b1 >> 3;
    f->fMerge = (b1 & 0x04) != 0;
    f->fReadin = (b1 & 0x02) != 0;
    f->fBigendian = (b1 & 0x01) != 0;
    f->glevel = (b2 >> 6) & 3;
  } else {
    f->lang = b1 & 0x1f;
    f->fMerge = (b1 & 0x20) != 0;
    f->fReadin = (b1 & 0x40) != 0;
    f->fBigendian = (b1 & 0x80) != 0;
    f->glevel = b2 & 3;
  }
  f->reserved = 0;
  f->cbLineOffset = r.adr(ext, l.cbLineOffset);
  f->cbLine = r.adr(ext, l.cbLine);
}

template <form F> void fdr_out(kelv *abfd, const FDR *f, void *ext) {
  rw<F> r{abfd};
  const fdr_layout &l = r.wide ? fdr64 : fdr32;
  std::memset(ext, 0, r.wide ? ECOFF64_FDR_SIZE : ECOFF32_FDR_SIZE);
  auto c = [&](int32_t v, unsigned off) { r.put32(static_cast<kelv_vma>(v), ext, off); };
  r.putadr(f->adr, ext, l.adr);
  c(f->rss, l.rss);
  c(f->issBase, l.issBase);
  r.putadr(f->cbSs, ext, l.cbSs);
  c(f->isymBase, l.isymBase);
  c(f->csym, l.csym);
  c(f->ilineBase, l.ilineBase);
  c(f->cline, l.cline);
  c(f->ioptBase, l.ioptBase);
  c(f->copt, l.copt);
  if constexpr (F == form::w64) {
    r.put32(f->ipdFirst, ext, l.ipdFirst);
    c(f->cpd, l.cpd);
  } else {
    r.put16(f->ipdFirst, ext, l.ipdFirst);
    r.put16(static_cast<kelv_vma>(f->cpd), ext, l.cpd);
  }
  c(f->iauxBase, l.iauxBase);
  c(f->caux, l.caux);
  c(f->rfdBase, l.rfdBase);
  c(f->crfd, l.crfd);
  unsigned b1, b2;
  if (big_header(abfd)) {
    b1 = (f->lang << 3) | (f->fMerge ? 0x04 : 0) | (f->fReadin ? 0x02 : 0) |
         (f->fBigendian ? 0x01 : 0);
    b2 = f->glevel << 6;
  } else {
    b1 = f->lang | (f->fMerge ? 0x20 : 0) | (f->fReadin ? 0x40 : 0) | (f->fBigendian ? 0x80 : 0);
    b2 = f->glevel;
  }
  *at(ext, l.bits1) = static_cast<unsigned char>(b1);
  *at(ext, l.bits2) = static_cast<unsigned char>(b2);
  r.putadr(f->cbLineOffset, ext, l.cbLineOffset);
  r.putadr(f->cbLine, ext, l.cbLine);
}

struct pdr_layout {
  unsigned adr, isym, iline, regmask, regoffset, iopt, fregmask, fregoffset, frameoffset,
      framereg, pcreg, lnLow, lnHigh, cbLineOffset;
};
constexpr pdr_layout pdr32{0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 38, 40, 44, 48};
constexpr pdr_layout pdr64{0, 16, 20, 24, 28, 32, 36, 40, 44, 60, 62, 48, 52, 8};

template <form F> void pdr_in(kelv *abfd, const void *ext, PDR *p) {
  rw<F> r{abfd};
  const pdr_layout &l = r.wide ? pdr64 : pdr32;
  std::memset(p, 0, sizeof *p);
  p->adr = r.adr(ext, l.adr);
  p->isym = static_cast<int32_t>(r.s32(ext, l.isym));
  p->iline = static_cast<int32_t>(r.s32(ext, l.iline));
  p->regmask = static_cast<int32_t>(r.s32(ext, l.regmask));
  p->regoffset = static_cast<int32_t>(r.s32(ext, l.regoffset));
  p->iopt = static_cast<int32_t>(r.s32(ext, l.iopt));
  p->fregmask = static_cast<int32_t>(r.s32(ext, l.fregmask));
  p->fregoffset = static_cast<int32_t>(r.s32(ext, l.fregoffset));
  p->frameoffset = static_cast<int32_t>(r.s32(ext, l.frameoffset));
  p->framereg = static_cast<int16_t>(r.s16(ext, l.framereg));
  p->pcreg = static_cast<int16_t>(r.s16(ext, l.pcreg));
  p->lnLow = static_cast<int32_t>(r.s32(ext, l.lnLow));
  p->lnHigh = static_cast<int32_t>(r.s32(ext, l.lnHigh));
  p->cbLineOffset = r.adr(ext, l.cbLineOffset);
  if constexpr (F == form::w64) {
    p->gp_prologue = *at(ext, 56);
    unsigned b1 = *at(ext, 57), b2 = *at(ext, 58);
    if (big_header(abfd)) {
      p->gp_used = (b1 & 0x80) != 0;
      p->reg_frame = (b1 & 0x40) != 0;
      p->prof = (b1 & 0x20) != 0;
      p->reserved = ((b1 & 0x1f) << 8) | b2;
    } else {
      p->gp_used = (b1 & 0x01) != 0;
      p->reg_frame = (b1 & 0x02) != 0;
      p->prof = (b1 & 0x04) != 0;
      p->reserved = (b1 >> 3) | (b2 << 5);
    }
    p->localoff = *at(ext, 59);
  }
}

template <form F> void pdr_out(kelv *abfd, const PDR *p, void *ext) {
  rw<F> r{abfd};
  const pdr_layout &l = r.wide ? pdr64 : pdr32;
  std::memset(ext, 0, r.wide ? ECOFF64_PDR_SIZE : ECOFF32_PDR_SIZE);
  auto c = [&](int32_t v, unsigned off) { r.put32(static_cast<kelv_vma>(v), ext, off); };
  r.putadr(p->adr, ext, l.adr);
  c(p->isym, l.isym);
  c(p->iline, l.iline);
  c(p->regmask, l.regmask);
  c(p->regoffset, l.regoffset);
  c(p->iopt, l.iopt);
  c(p->fregmask, l.fregmask);
  c(p->fregoffset, l.fregoffset);
  c(p->frameoffset, l.frameoffset);
  r.put16(static_cast<kelv_vma>(p->framereg), ext, l.framereg);
  r.put16(static_cast<kelv_vma>(p->pcreg), ext, l.pcreg);
  c(p->lnLow, l.lnLow);
  c(p->lnHigh, l.lnHigh);
  r.putadr(p->cbLineOffset, ext, l.cbLineOffset);
  if constexpr (F == form::w64) {
    unsigned b1, b2;
    if (big_header(abfd)) {
      b1 = (p->gp_used ? 0x80 : 0) | (p->reg_frame ? 0x40 : 0) | (p->prof ? 0x20 : 0) |
           ((p->reserved >> 8) & 0x1f);
      b2 = p->reserved & 0xff;
    } else {
      b1 = (p->gp_used ? 0x01 : 0) | (p->reg_frame ? 0x02 : 0) | (p->prof ? 0x04 : 0) |
           ((p->reserved & 0x1f) << 3);
      b2 = (p->reserved >> 5) & 0xff;
    }
    *at(ext, 56) = static_cast<unsigned char>(p->gp_prologue);
    *at(ext, 57) = static_cast<unsigned char>(b1);
    *at(ext, 58) = static_cast<unsigned char>(b2);
    *at(ext, 59) = static_cast<unsigned char>(p->localoff);
  }
}

// The four bit bytes of a symbol, taken as one word in header byte order.
template <form F> void sym_in(kelv *abfd, const void *ext, SYMR *s) {
  rw<F> r{abfd};
  unsigned iss_off = r.wide ? 8 : 0, value_off = r.wide ? 0 : 4, bits_off = r.wide ? 12 : 8;
  std::memset(s, 0, sizeof *s);
  s->iss = static_cast<int32_t>(r.s32(ext, iss_off));
  s->value = r.adr(ext, value_off);
  uint32_t w = static_cast<uint32_t>(r.u32(ext, bits_off));
  if (big_header(abfd)) {
    s->st = w >> 26;
    s->sc = (w >> 21) & 0x1f;
    s->reserved = (w >> 20) & 1;
    s->index = w & 0xfffff;
  } else {
    s->st = w & 0x3f;
    s->sc = (w >> 6) & 0x1f;
    s->reserved = (w >> 11) & 1;
    s->index = w >> 12;
  }
}

template <form F> void sym_out(kelv *abfd, const SYMR *s, void *ext) {
  rw<F> r{abfd};
  unsigned iss_off = r.wide ? 8 : 0, value_off = r.wide ? 0 : 4, bits_off = r.wide ? 12 : 8;
  r.put32(static_cast<kelv_vma>(s->iss), ext, iss_off);
  r.putadr(s->value, ext, value_off);
  uint32_t w;
  if (big_header(abfd))
    w = (uint32_t{s->st} << 26) | (uint32_t{s->sc} << 21) | (uint32_t{s->reserved} << 20) |
        s->index;
  else
    w = s->st | (uint32_t{s->sc} << 6) | (uint32_t{s->reserved} << 11) |
        (uint32_t{s->index} << 12);
  r.put32(w, ext, bits_off);
}

template <form F> void ext_in(kelv *abfd, const void *ext, EXTR *e) {
  rw<F> r{abfd};
  std::memset(e, 0, sizeof *e);
  unsigned b1 = *at(ext, r.wide ? 16 : 0);
  if (big_header(abfd)) {
    e->jmptbl = (b1 & 0x80) != 0;
    e->cobol_main = (b1 & 0x40) != 0;
    e->weakext = (b1 & 0x20) != 0;
  } else {
    e->jmptbl = (b1 & 0x01) != 0;
    e->cobol_main = (b1 & 0x02) != 0;
    e->weakext = (b1 & 0x04) != 0;
  }
  e->reserved = 0;
  if constexpr (F == form::w64) {
    e->ifd = static_cast<int32_t>(r.s32(ext, 20));
    sym_in<F>(abfd, ext, &e->asym);
  } else {
    e->ifd = static_cast<int32_t>(r.s16(ext, 2));
    sym_in<F>(abfd, at(ext, 4), &e->asym);
  }
}

template <form F> void ext_out(kelv *abfd, const EXTR *e, void *ext) {
  rw<F> r{abfd};
  std::memset(ext, 0, r.wide ? ECOFF64_EXT_SIZE : ECOFF32_EXT_SIZE);
  unsigned b1 = big_header(abfd) ? (e->jmptbl ? 0x80 : 0) | (e->cobol_main ? 0x40 : 0) |
                                       (e->weakext ? 0x20 : 0)
                                 : (e->jmptbl ? 0x01 : 0) | (e->cobol_main ? 0x02 : 0) |
                                       (e->weakext ? 0x04 : 0);
  *at(ext, r.wide ? 16 : 0) = static_cast<unsigned char>(b1);
  if constexpr (F == form::w64) {
    r.put32(static_cast<kelv_vma>(e->ifd), ext, 20);
    sym_out<F>(abfd, &e->asym, ext);
  } else {
    r.put16(static_cast<kelv_vma>(e->ifd), ext, 2);
    sym_out<F>(abfd, &e->asym, at(ext, 4));
  }
}

template <form F> void rfd_in(kelv *abfd, const void *ext, RFDT *v) {
  *v = static_cast<RFDT>(rw<F>{abfd}.s32(ext, 0));
}
template <form F> void rfd_out(kelv *abfd, const RFDT *v, void *ext) {
  rw<F>{abfd}.put32(static_cast<kelv_vma>(*v), ext, 0);
}

template <form F> void dnr_in(kelv *abfd, const void *ext, DNR *d) {
  rw<F> r{abfd};
  d->rfd = static_cast<uint32_t>(r.u32(ext, 0));
  d->index = static_cast<uint32_t>(r.u32(ext, 4));
}
template <form F> void dnr_out(kelv *abfd, const DNR *d, void *ext) {
  rw<F> r{abfd};
  r.put32(d->rfd, ext, 0);
  r.put32(d->index, ext, 4);
}

template <form F> void opt_in(kelv *abfd, const void *ext, OPTR *o) {
  rw<F> r{abfd};
  bool big = big_header(abfd);
  std::memset(o, 0, sizeof *o);
  o->ot = *at(ext, 0);
  unsigned b2 = *at(ext, 1), b3 = *at(ext, 2), b4 = *at(ext, 3);
  o->value = big ? (b2 << 16) | (b3 << 8) | b4 : (b4 << 16) | (b3 << 8) | b2;
  _kelv_ecoff_swap_rndx_in(big, at(ext, 4), &o->rndx);
  o->offset = static_cast<uint32_t>(r.u32(ext, 8));
}
template <form F> void opt_out(kelv *abfd, const OPTR *o, void *ext) {
  rw<F> r{abfd};
  bool big = big_header(abfd);
  unsigned v = o->value;
  *at(ext, 0) = static_cast<unsigned char>(o->ot);
  *at(ext, big ? 1 : 3) = static_cast<unsigned char>(v >> 16);
  *at(ext, 2) = static_cast<unsigned char>(v >> 8);
  *at(ext, big ? 3 : 1) = static_cast<unsigned char>(v);
  _kelv_ecoff_swap_rndx_out(big, &o->rndx, at(ext, 4));
  r.put32(o->offset, ext, 8);
}

}  // namespace

void _kelv_ecoff_swap_tir_in(int bigend, const void *ext, TIR *t) {
  const unsigned char *b = static_cast<const unsigned char *>(ext);
  std::memset(t, 0, sizeof *t);
  // In each qualifier byte, big-endian files put the first-named qualifier
  // in the high nibble, little-endian files in the low one.
  auto hi = [&](unsigned x) { return bigend ? x >> 4 : x & 0xf; };
  auto lo = [&](unsigned x) { return bigend ? x & 0xf : x >> 4; };
  if (bigend) {
    t->fBitfield = (b[0] & 0x80) != 0;
    t->continued = (b[0] & 0x40) != 0;
    t->bt = b[0] & 0x3f;
  } else {
    t->fBitfield = (b[0] & 0x01) != 0;
    t->continued = (b[0] & 0x02) != 0;
    t->bt = b[0] >> 2;
  }
  t->tq4 = hi(b[1]);
  t->tq5 = lo(b[1]);
  t->tq0 = hi(b[2]);
  t->tq1 = lo(b[2]);
  t->tq2 = hi(b[3]);
  t->tq3 = lo(b[3]);
}

void _kelv_ecoff_swap_tir_out(int bigend, const TIR *t, void *ext) {
  unsigned char *b = static_cast<unsigned char *>(ext);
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
  if (bigend) kelv_putb32((uint32_t{x->rfd} << 20) | x->index, ext);
  else kelv_putl32(x->rfd | (uint32_t{x->index} << 12), ext);
}

namespace {

template <auto Count> int64_t count_of(const HDRR &h) { return static_cast<int64_t>(h.*Count); }
template <auto Data> void *data_of(const ecoff_debug_info &d) { return d.*Data; }
template <auto Data> void set_data_of(ecoff_debug_info &d, void *table) {
  d.*Data = static_cast<std::remove_reference_t<decltype(d.*Data)>>(table);
}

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
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables)
    if ((t.form_size == nullptr) == (t.fixed_size == 0)) return false;
  return true;
}());

// The named swaps of each form.
template <ecoff_form F> void ecoff_swaps<F>::ecoff_swap_hdr_in(kelv *a, const void *e, HDRR *i) { hdr_in<F>(a, e, i); }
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

template struct ecoff_swaps<ecoff_form::zext>;
template struct ecoff_swaps<ecoff_form::sext>;
template struct ecoff_swaps<ecoff_form::w64>;
