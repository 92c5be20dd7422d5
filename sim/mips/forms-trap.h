// The conditional traps, one body each over an execution context, shared by
// the routines (sem-trap.cpp) and the fast engine's handlers
// (fast-handlers.h). The immediate is sign-extended, also for the unsigned
// comparisons.
//
// A context X gives:
//   rs(), rt(), simm()   as for the integer forms (forms-alu.h)
//   trap()               the Trap exception: the routine's context raises
//                        it, the fast engine's returns false (nothing
//                        changed) for the per-instruction engine to run the
//                        word
// A body returns false only through trap().
#ifndef SIM_MIPS_FORMS_TRAP_H
#define SIM_MIPS_FORMS_TRAP_H

#include <cstdint>

#include "forms-inline.h"
#include "sim-types.h"

namespace trap_forms {

template <class X>
FORM_INLINE bool trap_if(X &x, bool cond) {
  if (cond) [[unlikely]]
    return x.trap();
  return true;
}

template <class X> FORM_INLINE bool TEQ(X &x) { return trap_if(x, x.rs() == x.rt()); }
template <class X> FORM_INLINE bool TNE(X &x) { return trap_if(x, x.rs() != x.rt()); }
template <class X> FORM_INLINE bool TGE(X &x) { return trap_if(x, int32_t(x.rs()) >= int32_t(x.rt())); }
template <class X> FORM_INLINE bool TGEU(X &x) { return trap_if(x, x.rs() >= x.rt()); }
template <class X> FORM_INLINE bool TLT(X &x) { return trap_if(x, int32_t(x.rs()) < int32_t(x.rt())); }
template <class X> FORM_INLINE bool TLTU(X &x) { return trap_if(x, x.rs() < x.rt()); }
template <class X> FORM_INLINE bool TEQI(X &x) { return trap_if(x, x.rs() == x.simm()); }
template <class X> FORM_INLINE bool TNEI(X &x) { return trap_if(x, x.rs() != x.simm()); }
template <class X> FORM_INLINE bool TGEI(X &x) { return trap_if(x, int32_t(x.rs()) >= int32_t(x.simm())); }
template <class X> FORM_INLINE bool TGEIU(X &x) { return trap_if(x, x.rs() >= x.simm()); }
template <class X> FORM_INLINE bool TLTI(X &x) { return trap_if(x, int32_t(x.rs()) < int32_t(x.simm())); }
template <class X> FORM_INLINE bool TLTIU(X &x) { return trap_if(x, x.rs() < x.simm()); }

}  // namespace trap_forms

#endif
