// The byte, halfword, word and partial-word loads and stores, one body each over an
// execution context, shared by the per-instruction routines
// (sem-loadstore.cpp) and the fast engine's handlers (fast-handlers.h).
//
// A context X gives:
//   rs(), rt(), simm(), set_rt(v)   as for the integer forms (forms-alu.h)
//   load<S>(addr, v)     the S-byte unit at addr, in target byte order, into v
//   store<S>(addr, v)    the low S bytes of v to addr
//   big(), reverse()     the target byte order, reverse-endian user mode
//   load_bytes(p, v), store_bytes(p, v)  the p.n bytes at p.addr (inside one
//                        aligned word) as a number in target byte order
// The unit transfers check the alignment; the routine's context raises the
// fault, the fast engine's returns false (before anything changed) for the
// per-instruction engine to run the word. A body returns false only through
// the transfers.
#ifndef SIM_MIPS_FORMS_MEM_H
#define SIM_MIPS_FORMS_MEM_H

#include <cstdint>

#include "forms-inline.h"
#include "sim-types.h"

namespace mem_forms {

template <unsigned S, bool Signed, class X>
FORM_INLINE bool load(X &x) {
  unsigned_word v;
  if (!x.template load<S>(x.rs() + x.simm(), v)) return false;
  if constexpr (S == 1)
    v = Signed ? unsigned_word(int32_t(int8_t(v))) : v & 0xff;
  else if constexpr (S == 2)
    v = Signed ? unsigned_word(int32_t(int16_t(v))) : v & 0xffff;
  x.set_rt(v);
  return true;
}

template <unsigned S, class X>
FORM_INLINE bool store(X &x) {
  return x.template store<S>(x.rs() + x.simm(), x.rt());
}

// The part of an unaligned word that LWL/SWL (Left) or LWR/SWR move: n bytes
// of the aligned word holding vaddr, from addr. Reverse-endian mode flips
// the byte address.
struct partial {
  address_word addr;
  unsigned n;
};

constexpr partial partial_access(address_word vaddr, bool left, bool big, bool reverse) {
  address_word addr = reverse ? vaddr ^ 3 : vaddr;
  if (left != big) addr &= ~address_word(3);  // LWL/SWL little-endian, LWR/SWR big-endian
  unsigned byte = (vaddr & 3) ^ ((big != reverse) ? 3 : 0);
  return {addr, left ? byte + 1 : 4 - byte};
}

// Mask of the low 8n bits, n = 1..4.
constexpr unsigned_word low_bytes_mask(unsigned n) { return n >= 4 ? ~0u : (1u << (8 * n)) - 1; }

// LWL puts the bytes in the register's top end, LWR in its low end; the
// other bytes keep their values.
template <bool Left, class X>
FORM_INLINE bool load_partial(X &x) {
  partial p = partial_access(x.rs() + x.simm(), Left, x.big(), x.reverse());
  unsigned_word v;
  if (!x.load_bytes(p, v)) return false;
  unsigned_word old = x.rt();
  if constexpr (Left) {
    unsigned rhs_bits = 32 - 8 * p.n;
    unsigned_word lhs_mask = ~((1u << rhs_bits) - 1);  // the top n bytes
    x.set_rt((old & ~lhs_mask) | ((v << rhs_bits) & lhs_mask));
  } else {
    unsigned_word m = low_bytes_mask(p.n);
    x.set_rt((old & ~m) | (v & m));
  }
  return true;
}

// SWL stores the register's top n bytes, SWR its low ones.
template <bool Left, class X>
FORM_INLINE bool store_partial(X &x) {
  partial p = partial_access(x.rs() + x.simm(), Left, x.big(), x.reverse());
  unsigned_word r = x.rt();
  if constexpr (Left)
    return x.store_bytes(p, p.n == 4 ? r : r >> (8 * (4 - p.n)));
  else
    return x.store_bytes(p, r & low_bytes_mask(p.n));
}

template <class X> FORM_INLINE bool LB(X &x) { return load<1, true>(x); }
template <class X> FORM_INLINE bool LBU(X &x) { return load<1, false>(x); }
template <class X> FORM_INLINE bool LH(X &x) { return load<2, true>(x); }
template <class X> FORM_INLINE bool LHU(X &x) { return load<2, false>(x); }
template <class X> FORM_INLINE bool LW(X &x) { return load<4, false>(x); }
template <class X> FORM_INLINE bool SB(X &x) { return store<1>(x); }
template <class X> FORM_INLINE bool SH(X &x) { return store<2>(x); }
template <class X> FORM_INLINE bool SW(X &x) { return store<4>(x); }
template <class X> FORM_INLINE bool LWL(X &x) { return load_partial<true>(x); }
template <class X> FORM_INLINE bool LWR(X &x) { return load_partial<false>(x); }
template <class X> FORM_INLINE bool SWL(X &x) { return store_partial<true>(x); }
template <class X> FORM_INLINE bool SWR(X &x) { return store_partial<false>(x); }

}  // namespace mem_forms

#endif
