// The branches and jumps with a delay slot, one body each over an execution
// context, shared by the per-instruction routines (sem-branch.cpp) and the
// fast engine's handlers (fast-handlers.h).
//
// A context X gives:
//   rs(), rt(), rd()     the rs and rt registers' values, the rd field
//   simm(), index()      the sign-extended offset, the jump's index field
//   pc()                 the branch's address
//   link(n)              register n gets pc() + 8
//   branch(taken, t)     the transfer to t when taken
//   likely(taken, t)     the same for a likely form: not taken skips the slot
//   jump(t)              the transfer to t
// and the body returns what branch() or jump() returns: the routine's
// context runs the delay slot there and gives the next address, the fast
// engine's notes the target and whether it is taken.
#ifndef SIM_MIPS_FORMS_BRANCH_H
#define SIM_MIPS_FORMS_BRANCH_H

#include <cstdint>

#include "forms-inline.h"
#include "sim-types.h"

namespace branch_forms {

template <class X>
FORM_INLINE address_word pc_relative(X &x) {
  return x.pc() + 4 + (x.simm() << 2);
}

template <class X>
FORM_INLINE address_word region(X &x) {
  return ((x.pc() + 4) & 0xf0000000u) | (x.index() << 2);
}

template <class X> FORM_INLINE auto BEQ(X &x) { return x.branch(x.rs() == x.rt(), pc_relative(x)); }
template <class X> FORM_INLINE auto BNE(X &x) { return x.branch(x.rs() != x.rt(), pc_relative(x)); }
template <class X> FORM_INLINE auto BLEZ(X &x) { return x.branch(int32_t(x.rs()) <= 0, pc_relative(x)); }
template <class X> FORM_INLINE auto BGTZ(X &x) { return x.branch(int32_t(x.rs()) > 0, pc_relative(x)); }
template <class X> FORM_INLINE auto BLTZ(X &x) { return x.branch(int32_t(x.rs()) < 0, pc_relative(x)); }
template <class X> FORM_INLINE auto BGEZ(X &x) { return x.branch(int32_t(x.rs()) >= 0, pc_relative(x)); }

// The linking forms write register 31 before rs is read, so rs = 31
// compares the link.
template <class X> FORM_INLINE auto BLTZAL(X &x) {
  x.link(31);
  return x.branch(int32_t(x.rs()) < 0, pc_relative(x));
}
template <class X> FORM_INLINE auto BGEZAL(X &x) {
  x.link(31);
  return x.branch(int32_t(x.rs()) >= 0, pc_relative(x));
}

// Branch-likely forms; the linking ones also write register 31 first.
template <class X> FORM_INLINE auto BEQL(X &x) { return x.likely(x.rs() == x.rt(), pc_relative(x)); }
template <class X> FORM_INLINE auto BNEL(X &x) { return x.likely(x.rs() != x.rt(), pc_relative(x)); }
template <class X> FORM_INLINE auto BLEZL(X &x) { return x.likely(int32_t(x.rs()) <= 0, pc_relative(x)); }
template <class X> FORM_INLINE auto BGTZL(X &x) { return x.likely(int32_t(x.rs()) > 0, pc_relative(x)); }
template <class X> FORM_INLINE auto BLTZL(X &x) { return x.likely(int32_t(x.rs()) < 0, pc_relative(x)); }
template <class X> FORM_INLINE auto BGEZL(X &x) { return x.likely(int32_t(x.rs()) >= 0, pc_relative(x)); }
template <class X> FORM_INLINE auto BLTZALL(X &x) {
  x.link(31);
  return x.likely(int32_t(x.rs()) < 0, pc_relative(x));
}
template <class X> FORM_INLINE auto BGEZALL(X &x) {
  x.link(31);
  return x.likely(int32_t(x.rs()) >= 0, pc_relative(x));
}

template <class X> FORM_INLINE auto J(X &x) { return x.jump(region(x)); }
template <class X> FORM_INLINE auto JAL(X &x) {
  x.link(31);
  return x.jump(region(x));
}
template <class X> FORM_INLINE auto JR(X &x) { return x.jump(x.rs()); }
// rs is read before rd is written, so rd = rs jumps to the earlier value.
template <class X> FORM_INLINE auto JALR(X &x) {
  address_word target = x.rs();
  x.link(x.rd());
  return x.jump(target);
}

}  // namespace branch_forms

#endif
