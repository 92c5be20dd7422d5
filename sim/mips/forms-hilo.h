// The forms that use HI and LO (multiply, divide, the moves to and from
// them), one body each over an execution context, shared by the routines
// (sem-hilo.cpp) and the fast engine's handlers (fast-handlers.h), with
// the access-distance bookkeeping kept in the processor's HI/LO histories.
//
// A context X gives:
//   rs(), rt(), set_rd(v)   as for the integer forms (forms-alu.h)
//   processor()             the processor (its HI/LO registers and histories)
//   now(), pc()             the simulated time before the word, its address
//   too_close(mf, kind)     an operation or move-to too soon after the
//                           move-from mf: the routine's context stops the run,
//                           the fast engine's returns false (nothing changed)
//                           for the per-instruction engine to run the word
//   moved_after_op(op, own, peer)  a move-from of a register whose peer was
//                           moved to after the last operation op: the
//                           routine's context stops the run if the value is
//                           lost (value_lost), the fast engine's returns false
//   in1(a), in2(a, b), out(r), out2(hi, lo)  the ALU trace records
// A body returns false only through too_close() or moved_after_op().
#ifndef SIM_MIPS_FORMS_HILO_H
#define SIM_MIPS_FORMS_HILO_H

#include <cstdint>

#include "forms-inline.h"
#include "sim-main.h"

namespace hilo_forms {

// Field by field: a copy of a whole record is a memory copy, after which
// the compiler reloads whatever the handler holds.
FORM_INLINE void record(hilo_access &a, int64_t now, sim_cia pc) {
  a.timestamp = now;
  a.cia = pc;
}

// Nothing closer than three ticks after a move-from of the same register
// (nothing to be too close to before the first).
template <class X>
FORM_INLINE bool far_from_mf(X &x, int64_t now, const hilo_history &h, const char *kind) {
  if (now < h.mf.clear_from) [[unlikely]]
    return x.too_close(h.mf, kind);
  return true;
}

// Multiply and divide: both distance checks, the record of the operation
// (one for both registers), then the result in HI and LO.
template <class X, class Op>
FORM_INLINE bool op(X &x, Op compute) {
  sim_cpu *cpu = x.processor();
  const int64_t now = x.now();
  if (!far_from_mf(x, now, cpu->hi_history, "OP") || !far_from_mf(x, now, cpu->lo_history, "OP"))
    return false;
  record(cpu->hilo_op, now, x.pc());
  unsigned_word a = x.rs(), b = x.rt();
  x.in2(a, b);
  unsigned_word hi = 0, lo = 0;
  compute(a, b, hi, lo);
  cpu->registers[HIIDX] = hi;
  cpu->registers[LOIDX] = lo;
  x.out2(hi, lo);
  return true;
}

template <class X>
FORM_INLINE bool move_to(X &x, hilo_history &h, int reg) {
  const int64_t now = x.now();
  if (!far_from_mf(x, now, h, "MT")) return false;
  record(h.mt, now, x.pc());
  x.processor()->registers[reg] = x.rs();
  return true;
}

// A move-from whose register was last written by an operation, after which
// the other register was moved to with no move-from in between, reads a
// value the hardware has lost.
FORM_INLINE bool value_lost(const hilo_access &last_op, const hilo_history &own,
                            const hilo_history &peer) {
  const int64_t op = last_op.timestamp, pmt = peer.mt.timestamp;
  auto between = [&](int64_t t) { return op < t && t < pmt; };
  return own.mt.timestamp < op && op < pmt && !between(own.mf.timestamp()) &&
         !between(peer.mf.timestamp());
}

// The context sees the rule only after a move-to of the other register
// later than the last operation, which seldom holds.
template <class X>
FORM_INLINE bool move_from(X &x, hilo_history &own, const hilo_history &peer, int reg) {
  const hilo_access &op = x.processor()->hilo_op;
  if (op.timestamp < peer.mt.timestamp) [[unlikely]]
    if (!x.moved_after_op(op, own, peer)) return false;
  own.mf.clear_from = x.now() + 3;
  own.mf.cia = x.pc();
  unsigned_word v = x.processor()->registers[reg];
  x.in1(v);
  x.set_rd(v);
  x.out(v);
  return true;
}

FORM_INLINE void mult(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  int64_t p = int64_t(int32_t(a)) * int64_t(int32_t(b));
  hi = unsigned_word(uint64_t(p) >> 32);
  lo = unsigned_word(uint64_t(p));
}

FORM_INLINE void multu(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  uint64_t p = uint64_t(a) * uint64_t(b);
  hi = unsigned_word(p >> 32);
  lo = unsigned_word(p);
}

// Division never traps: the two cases the host cannot divide give the
// processor's fixed result.
FORM_INLINE void div(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  if (b == 0 || (a == 0x80000000u && b == 0xffffffffu)) [[unlikely]] {
    lo = 0x80000000u;
    hi = 0;
    return;
  }
  int32_t n = int32_t(a), d = int32_t(b);
  lo = unsigned_word(n / d);
  hi = unsigned_word(n % d);
}

FORM_INLINE void divu(unsigned_word a, unsigned_word b, unsigned_word &hi, unsigned_word &lo) {
  if (b == 0) [[unlikely]] {
    lo = 0x80000000u;
    hi = 0;
    return;
  }
  lo = a / b;
  hi = a % b;
}

template <class X> FORM_INLINE bool MULT(X &x) { return op(x, mult); }
template <class X> FORM_INLINE bool MULTU(X &x) { return op(x, multu); }
template <class X> FORM_INLINE bool DIV(X &x) { return op(x, div); }
template <class X> FORM_INLINE bool DIVU(X &x) { return op(x, divu); }
template <class X> FORM_INLINE bool MTHI(X &x) { return move_to(x, x.processor()->hi_history, HIIDX); }
template <class X> FORM_INLINE bool MTLO(X &x) { return move_to(x, x.processor()->lo_history, LOIDX); }
template <class X> FORM_INLINE bool MFHI(X &x) {
  return move_from(x, x.processor()->hi_history, x.processor()->lo_history, HIIDX);
}
template <class X> FORM_INLINE bool MFLO(X &x) {
  return move_from(x, x.processor()->lo_history, x.processor()->hi_history, LOIDX);
}

}  // namespace hilo_forms

#endif
