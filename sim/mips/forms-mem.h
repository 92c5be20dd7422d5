// The byte, halfword and word loads and stores, one body each over an
// execution context, shared by the per-instruction routines
// (sem-loadstore.cpp) and the fast engine's handlers (fast-engine.cpp).
//
// A context X gives:
//   rs(), rt(), simm(), set_rt(v)   as for the integer forms (forms-alu.h)
//   load<S>(addr, v)     the S-byte unit at addr, in target byte order, into v
//   store<S>(addr, v)    the low S bytes of v to addr
// Both check the alignment; the routine's context raises the fault, the fast
// engine's returns false (before anything changed) for the per-instruction
// engine to run the word. A body returns false only through them.
#ifndef SIM_MIPS_FORMS_MEM_H
#define SIM_MIPS_FORMS_MEM_H

#include <cstdint>

#include "sim-types.h"

namespace mem_forms {

template <unsigned S, bool Signed, class X>
[[gnu::always_inline]] inline bool load(X &x) {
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
[[gnu::always_inline]] inline bool store(X &x) {
  return x.template store<S>(x.rs() + x.simm(), x.rt());
}

template <class X> inline bool LB(X &x) { return load<1, true>(x); }
template <class X> inline bool LBU(X &x) { return load<1, false>(x); }
template <class X> inline bool LH(X &x) { return load<2, true>(x); }
template <class X> inline bool LHU(X &x) { return load<2, false>(x); }
template <class X> inline bool LW(X &x) { return load<4, false>(x); }
template <class X> inline bool SB(X &x) { return store<1>(x); }
template <class X> inline bool SH(X &x) { return store<2>(x); }
template <class X> inline bool SW(X &x) { return store<4>(x); }

}  // namespace mem_forms

#endif
