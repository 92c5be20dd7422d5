// The coprocessor-1 arithmetic forms (ADD, SUB, MUL, DIV, SQRT, MOV, NEG,
// ABS in single and double), the compare and the conversions CVT.D, CVT.S
// and TRUNC.W, one body each over an execution context, so
// that the per-instruction routines (sem-cop1-arith.cpp, sem-cop1-move.cpp)
// and the fast engine's handlers (fast-fp.h) read, record and write the
// registers in the same order and cannot drift.
//
// A context X gives:
//   single_or_double()   the format check; the routine's context refuses any
//                        other format as reserved (the fast engine's decoder
//                        took only these)
//   fmt()                the word's format
//   fs(), ft(), fd()     the register numbers
//   readable(n, fmt)     whether register n can be read in fmt without the
//                        routine's warning (always, for the routine)
//   value(n, fmt)        register n's image in fmt (the routine records the
//                        format read, and warns, here)
//   compute<Op>(a, b, fmt, r)  the operation (b unused by the unary ones);
//                        the routine's through the soft-float unit, the fast
//                        engine's on the host, false when it refuses
//   read_done(n, fmt)    the format a read records (done by value() in the
//                        routine)
//   store(n, fmt, r)     fd written in fmt
//   status()             the operation's FCSR cause and flag bits (recorded
//                        by compute() in the routine)
// and for the compare C.cond:
//   compare(a, b, fmt)   the word's condition of a and b into its condition
//                        code, with the status (false when it refuses)
//   compared()           the routine's trace record of FCSR
// and for the conversions:
//   convertible<C>()     the format check of conversion C (the routine's
//                        context refuses the formats C does not take)
//   convert<C>(v, from, r)  fs's image v converted to C's format, with the
//                        status (false when it refuses)
// A body returns false only before it changed anything, when the fast
// engine's context declines; the form's routine then runs the word.
#ifndef SIM_MIPS_FORMS_FP_H
#define SIM_MIPS_FORMS_FP_H

#include <cstdint>

#include "forms-inline.h"
#include "sim-main.h"

namespace fp_forms {

// The binary forms first, in the order of fp_host_op.
enum class op { add, sub, mul, div, sqrt, mov, neg, abs };
constexpr bool binary(op o) { return o <= op::div; }

// fd = Op(fs[, ft]) in the word's format: fs read before ft; MOV copies any
// value and leaves FCSR alone.
template <op Op, class X>
FORM_INLINE bool arith(X &x) {
  constexpr bool two = binary(Op);
  if (!x.single_or_double()) return false;
  const auto fmt = x.fmt();
  const unsigned fs = x.fs(), ft = x.ft(), fd = x.fd();
  if (!x.readable(fs, fmt) || (two && !x.readable(ft, fmt))) return false;
  uint64_t a = x.value(fs, fmt);
  uint64_t b = two ? x.value(ft, fmt) : 0;
  uint64_t r;
  if constexpr (Op == op::mov)
    r = a;
  else if (!x.template compute<Op>(a, b, fmt, r))
    return false;
  x.read_done(fs, fmt);
  if constexpr (two) x.read_done(ft, fmt);
  x.store(fd, fmt, r);
  if constexpr (Op != op::mov) x.status();
  return true;
}

template <class X> FORM_INLINE bool ADD(X &x) { return arith<op::add>(x); }
template <class X> FORM_INLINE bool SUB(X &x) { return arith<op::sub>(x); }
template <class X> FORM_INLINE bool MUL(X &x) { return arith<op::mul>(x); }
template <class X> FORM_INLINE bool DIV(X &x) { return arith<op::div>(x); }
template <class X> FORM_INLINE bool SQRT(X &x) { return arith<op::sqrt>(x); }
template <class X> FORM_INLINE bool MOV(X &x) { return arith<op::mov>(x); }
template <class X> FORM_INLINE bool NEG(X &x) { return arith<op::neg>(x); }
template <class X> FORM_INLINE bool ABS(X &x) { return arith<op::abs>(x); }

// C.cond.fmt cc, fs, ft: fs read before ft.
template <class X>
FORM_INLINE bool C_cond(X &x) {
  if (!x.single_or_double()) return false;
  const auto fmt = x.fmt();
  const unsigned fs = x.fs(), ft = x.ft();
  if (!x.readable(fs, fmt) || !x.readable(ft, fmt)) return false;
  uint64_t a = x.value(fs, fmt);
  uint64_t b = x.value(ft, fmt);
  if (!x.compare(a, b, fmt)) return false;
  x.read_done(fs, fmt);
  x.read_done(ft, fmt);
  x.compared();
  return true;
}

// CVT.D, CVT.S and TRUNC.W: fs in the word's format converted to the form's.
enum class conv { cvt_d, cvt_s, trunc_w };
template <conv C>
inline constexpr FP_formats conv_to = C == conv::cvt_d ? fmt_double
                                      : C == conv::cvt_s ? fmt_single
                                                         : fmt_word;

template <conv C, class X>
FORM_INLINE bool convert(X &x) {
  if (!x.template convertible<C>()) return false;
  const auto from = x.fmt();
  const unsigned fs = x.fs(), fd = x.fd();
  if (!x.readable(fs, from)) return false;
  uint64_t v = x.value(fs, from);
  uint64_t r;
  if (!x.template convert<C>(v, from, r)) return false;
  x.read_done(fs, from);
  x.store(fd, conv_to<C>, r);
  x.status();
  return true;
}

template <class X> FORM_INLINE bool CVT_D(X &x) { return convert<conv::cvt_d>(x); }
template <class X> FORM_INLINE bool CVT_S(X &x) { return convert<conv::cvt_s>(x); }
template <class X> FORM_INLINE bool TRUNC_W(X &x) { return convert<conv::trunc_w>(x); }

}  // namespace fp_forms

#endif
