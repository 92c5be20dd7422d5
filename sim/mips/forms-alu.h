// The integer register and immediate forms, one body each over an execution
// context, so that the per-instruction routine (sem-arith.cpp) and the fast
// engine's handler (fast-handlers.h) run the same code and cannot drift.
//
// A context X gives:
//   rs(), rt()          the values of the registers the rs and rt fields name
//   sa()                the sa field
//   simm(), uimm()      the immediate, sign- or zero-extended
//   set_rd(v), set_rt(v)  the destination's write
//   in1(a), in2(a, b), out(r)  the ALU trace records (none when untraced)
//   overflow()          the overflow trap; false when the context cannot take
//                       it (the fast engine then leaves the word to the
//                       per-instruction engine, with nothing changed)
// A body returns false only through overflow().
#ifndef SIM_MIPS_FORMS_ALU_H
#define SIM_MIPS_FORMS_ALU_H

#include <cstdint>

#include "forms-inline.h"
#include "sim-types.h"

namespace alu_forms {

// Arithmetic shift: C++20 defines a signed right shift as one. (A fill
// chosen by the sign bit became a branch under g++, mispredicted on data.)
constexpr unsigned_word sra(unsigned_word v, unsigned n) {
  return unsigned_word(int32_t(v) >> n);
}

// rd = op(rs, rt): the two inputs and the result recorded after the write.
template <class X, class Op>
FORM_INLINE bool reg3(X &x, Op op) {
  unsigned_word a = x.rs(), b = x.rt();
  unsigned_word r = op(a, b);
  x.set_rd(r);
  x.in2(a, b);
  x.out(r);
  return true;
}

// rt = op(rs, imm), with imm already extended.
template <class X, class Op>
FORM_INLINE bool imm2(X &x, unsigned_word imm, Op op) {
  unsigned_word a = x.rs();
  unsigned_word r = op(a, imm);
  x.set_rt(r);
  x.in2(a, imm);
  x.out(r);
  return true;
}

// rd = op(rt, amount); the input record carries the amount used.
template <class X, class Op>
FORM_INLINE bool shift(X &x, unsigned amount, Op op) {
  unsigned_word v = x.rt();
  unsigned_word r = op(v, amount);
  x.set_rd(r);
  x.in2(v, amount);
  x.out(r);
  return true;
}

// a + b or a - b with the overflow trap, formed exactly in 64 bits: the
// destination keeps its value and no result record is made when the exact
// result does not fit.
template <bool Subtract, bool ToRt, class X>
FORM_INLINE bool trapping(X &x, unsigned_word a, unsigned_word b) {
  x.in2(a, b);
  int64_t exact = Subtract ? int64_t(int32_t(a)) - int64_t(int32_t(b))
                           : int64_t(int32_t(a)) + int64_t(int32_t(b));
  if (exact < INT32_MIN || exact > INT32_MAX) [[unlikely]]
    return x.overflow();
  unsigned_word r = unsigned_word(exact);
  if constexpr (ToRt)
    x.set_rt(r);
  else
    x.set_rd(r);
  x.out(r);
  return true;
}

template <class X> FORM_INLINE bool ADD(X &x) { return trapping<false, false>(x, x.rs(), x.rt()); }
template <class X> FORM_INLINE bool SUB(X &x) { return trapping<true, false>(x, x.rs(), x.rt()); }
template <class X> FORM_INLINE bool ADDU(X &x) { return reg3(x, [](unsigned_word a, unsigned_word b) { return a + b; }); }
template <class X> FORM_INLINE bool SUBU(X &x) { return reg3(x, [](unsigned_word a, unsigned_word b) { return a - b; }); }
template <class X> FORM_INLINE bool AND(X &x) { return reg3(x, [](unsigned_word a, unsigned_word b) { return a & b; }); }
template <class X> FORM_INLINE bool OR(X &x) { return reg3(x, [](unsigned_word a, unsigned_word b) { return a | b; }); }
template <class X> FORM_INLINE bool XOR(X &x) { return reg3(x, [](unsigned_word a, unsigned_word b) { return a ^ b; }); }
template <class X> FORM_INLINE bool NOR(X &x) { return reg3(x, [](unsigned_word a, unsigned_word b) { return ~(a | b); }); }
template <class X> FORM_INLINE bool SLT(X &x) {
  return reg3(x, [](unsigned_word a, unsigned_word b) -> unsigned_word { return int32_t(a) < int32_t(b); });
}
template <class X> FORM_INLINE bool SLTU(X &x) {
  return reg3(x, [](unsigned_word a, unsigned_word b) -> unsigned_word { return a < b; });
}

template <class X> FORM_INLINE bool SLL(X &x) { return shift(x, x.sa(), [](unsigned_word v, unsigned n) { return v << n; }); }
template <class X> FORM_INLINE bool SRL(X &x) { return shift(x, x.sa(), [](unsigned_word v, unsigned n) { return v >> n; }); }
template <class X> FORM_INLINE bool SRA(X &x) { return shift(x, x.sa(), sra); }
template <class X> FORM_INLINE bool SLLV(X &x) { return shift(x, x.rs() & 31, [](unsigned_word v, unsigned n) { return v << n; }); }
template <class X> FORM_INLINE bool SRLV(X &x) { return shift(x, x.rs() & 31, [](unsigned_word v, unsigned n) { return v >> n; }); }
template <class X> FORM_INLINE bool SRAV(X &x) { return shift(x, x.rs() & 31, sra); }

// Conditional moves: the test register is read before anything is written.
template <class X> FORM_INLINE bool MOVZ(X &x) {
  if (x.rt() == 0) {
    unsigned_word v = x.rs();
    x.set_rd(v);
    x.out(v);
  }
  return true;
}
template <class X> FORM_INLINE bool MOVN(X &x) {
  if (x.rt() != 0) {
    unsigned_word v = x.rs();
    x.set_rd(v);
    x.out(v);
  }
  return true;
}

template <class X> FORM_INLINE bool ADDI(X &x) { return trapping<false, true>(x, x.rs(), x.simm()); }
template <class X> FORM_INLINE bool ADDIU(X &x) { return imm2(x, x.simm(), [](unsigned_word a, unsigned_word b) { return a + b; }); }
template <class X> FORM_INLINE bool SLTI(X &x) {
  return imm2(x, x.simm(), [](unsigned_word a, unsigned_word b) -> unsigned_word { return int32_t(a) < int32_t(b); });
}
template <class X> FORM_INLINE bool SLTIU(X &x) {
  return imm2(x, x.simm(), [](unsigned_word a, unsigned_word b) -> unsigned_word { return a < b; });
}
template <class X> FORM_INLINE bool ANDI(X &x) { return imm2(x, x.uimm(), [](unsigned_word a, unsigned_word b) { return a & b; }); }
template <class X> FORM_INLINE bool ORI(X &x) { return imm2(x, x.uimm(), [](unsigned_word a, unsigned_word b) { return a | b; }); }
template <class X> FORM_INLINE bool XORI(X &x) { return imm2(x, x.uimm(), [](unsigned_word a, unsigned_word b) { return a ^ b; }); }
template <class X> FORM_INLINE bool LUI(X &x) {
  unsigned_word imm = x.uimm();
  x.in1(imm);
  unsigned_word r = imm << 16;
  x.set_rt(r);
  x.out(r);
  return true;
}

}  // namespace alu_forms

#endif
