// The coprocessor-1 loads and stores (LWC1, SWC1, LDC1, SDC1, fpmem_forms),
// the moves to and from the general registers (MTC1, MFC1) and the
// condition of the BC1 branches (fpmove_forms), one body each over an
// execution context, shared by the per-instruction routines
// (sem-loadstore.cpp, sem-cop1-move.cpp) and the fast engine's handlers
// (fast-fp.h).
//
// A context X gives, for the loads and stores:
//   rs(), simm()          the base register's value and the offset
//   ft()                  the coprocessor register
//   load_word(a, w), store_word(a, w)  the aligned word at a
//   load_pair(a, first, second), store_pair(a, first, second)  the two
//                         words of the aligned doubleword at a, lower
//                         address first
//   low_word_first()      whether the lower-addressed word of a doubleword
//                         is the register pair's low half
//   fpr(n), fpr_pair(n)   register n's raw word, the even pair n's raw
//                         doubleword, whatever their formats (unchanged)
//   set_fpr(n, w), set_fpr_pair(n, v)  register n (the even pair n) written,
//                         its format uninterpreted
// for the moves fs(), rt(), set_rt(v), fpr(n), set_fpr(n, w) and moved(v),
// the routine's trace of the general register written; for the branches
// cc(), tf() and fcc(cc), the condition code's value.
// The transfers check the alignment; the routine's context raises the fault
// (and an odd pair is its reserved instruction), the fast engine's returns
// false, before anything changed, for the routine to run the word. A body
// returns false only through the transfers.
#ifndef SIM_MIPS_FORMS_FPMEM_H
#define SIM_MIPS_FORMS_FPMEM_H

#include <cstdint>

#include "forms-inline.h"
#include "sim-types.h"

namespace fpmem_forms {

template <class X>
FORM_INLINE bool LWC1(X &x) {
  uint32_t w;
  if (!x.load_word(x.rs() + x.simm(), w)) return false;
  x.set_fpr(x.ft(), w);
  return true;
}

// The register's raw word, whatever its format.
template <class X>
FORM_INLINE bool SWC1(X &x) {
  const address_word a = x.rs() + x.simm();
  return x.store_word(a, x.fpr(x.ft()));
}

template <class X>
FORM_INLINE bool LDC1(X &x) {
  uint32_t first, second;
  if (!x.load_pair(x.rs() + x.simm(), first, second)) return false;
  const bool low_first = x.low_word_first();
  const uint32_t lo = low_first ? first : second, hi = low_first ? second : first;
  x.set_fpr_pair(x.ft(), (uint64_t(hi) << 32) | lo);
  return true;
}

// The pair is read before the address is formed and checked: a callee
// saving $f20/$f21 keeps both halves whatever formats they hold.
template <class X>
FORM_INLINE bool SDC1(X &x) {
  const uint64_t v = x.fpr_pair(x.ft());
  const address_word a = x.rs() + x.simm();
  const uint32_t hi = uint32_t(v >> 32), lo = uint32_t(v);
  const bool low_first = x.low_word_first();
  return x.store_pair(a, low_first ? lo : hi, low_first ? hi : lo);
}

}  // namespace fpmem_forms

namespace fpmove_forms {

template <class X>
FORM_INLINE bool MTC1(X &x) {
  x.set_fpr(x.fs(), x.rt());
  return true;
}

template <class X>
FORM_INLINE bool MFC1(X &x) {
  const unsigned_word v = x.fpr(x.fs());
  x.set_rt(v);
  x.moved(v);
  return true;
}

// BC1T and BC1F (and their likely forms): taken when the condition code is tf.
template <class X>
FORM_INLINE bool BC1_taken(const X &x) {
  return x.fcc(x.cc()) == x.tf();
}

}  // namespace fpmove_forms

#endif
