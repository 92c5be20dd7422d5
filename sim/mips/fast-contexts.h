// The contexts that the shared bodies of forms-*.h run in within the fast
// engine: operands from a decoded entry and the registers, memory through
// the direct windows and the host-pointer TLBs, HI/LO time from the
// countdown; a pair's word fed its first word's result; and exec, the work
// of one non-branch word.
#ifndef SIM_MIPS_FAST_CONTEXTS_H
#define SIM_MIPS_FAST_CONTEXTS_H

#include "fast-internal.h"
#include "forms-alu.h"
#include "forms-branch.h"
#include "forms-hilo.h"
#include "forms-mem.h"
#include "forms-trap.h"

namespace fast_blocks {

// The fast engine's context of the shared integer bodies (forms-alu.h):
// fields decoded, no trace (the fast engine runs only untraced), and an
// overflow left to the per-instruction engine.
struct fast_alu {
  const fast_entry &e;
  unsigned_word *r;

  unsigned_word rs() const { return r[e.rs]; }
  unsigned_word rt() const { return r[e.rt]; }
  unsigned sa() const { return e.sa; }
  unsigned_word simm() const { return e.imm; }
  unsigned_word uimm() const { return e.imm & 0xffff; }
  void set_rd(unsigned_word v) { r[e.rd] = v; }
  void set_rt(unsigned_word v) { r[e.rt] = v; }
  void in1(unsigned_word) {}
  void in2(unsigned_word, unsigned_word) {}
  void out(unsigned_word) {}
  bool overflow() { return false; }
  bool trap() { return false; }
};

// The fast engine's context of the HI/LO forms (forms-hilo.h): the time the
// per-instruction engine would have before the word (the block charged
// `ahead` ticks from this word on), and every broken distance rule, and
// every move-from the lost-value rule may stop, left to the per-instruction
// engine, which stops the run there with its message.
struct fast_hilo {
  fast_ctx &c;
  const fast_entry &e;
  unsigned_word *r;
  int32_t ahead;

  unsigned_word rs() const { return r[e.rs]; }
  unsigned_word rt() const { return r[e.rt]; }
  void set_rd(unsigned_word v) { r[e.rd] = v; }
  sim_cpu *processor() const { return c.cpu; }
  int64_t now() const {
    return c.events.time_of_event - (int64_t(c.countdown) + ahead);
  }
  sim_cia pc() const { return e.pc; }
  bool too_close(const hilo_move_from &, const char *) { return false; }
  bool moved_after_op(const hilo_access &, const hilo_history &, const hilo_history &) {
    return false;
  }
  void in1(unsigned_word) {}
  void in2(unsigned_word, unsigned_word) {}
  void out(unsigned_word) {}
  void out2(unsigned_word, unsigned_word) {}
};

// The fast engine's context of the shared loads and stores (forms-mem.h):
// transfers through the direct windows and the host-pointer TLBs, in the
// page's byte order. Without Miss a miss of both fails too; an unaligned
// address always does.
template <bool Big, bool Miss>
struct fast_mem {
  fast_ctx &c;
  const fast_entry &e;
  unsigned_word *r;

  unsigned_word rs() const { return r[e.rs]; }
  unsigned_word rt() const { return r[e.rt]; }
  unsigned_word simm() const { return e.imm; }
  void set_rt(unsigned_word v) { r[e.rt] = v; }
  template <unsigned S>
  static unsigned_word get(const unsigned_1 *p) {
    if constexpr (S == 1) return *p;
    else if constexpr (S == 2) return load16<Big>(p);
    else return load32<Big>(p);
  }
  template <unsigned S>
  bool load(address_word a, unsigned_word &v) {
    if (const unsigned_1 *p = direct_hit<S>(c.read_direct, a)) [[likely]] {
      v = get<S>(p);
      // Keeps this load apart from the TLB path's: merged behind a pointer
      // to either host byte, the window's would cost one more instruction.
      asm volatile("" : : "r"(v));
      return true;
    }
    // An unaligned address misses the window and the TLB; it never reaches
    // the miss.
    const unsigned_1 *p = tlb_hit<S>(c.read_tlb, a);
    if constexpr (Miss)
      if (!p && !(a & (S - 1))) p = read_miss(c, a);
    if (!p) return false;
    v = get<S>(p);
    return true;
  }
  template <unsigned S>
  static void put(unsigned_1 *p, unsigned_word v) {
    if constexpr (S == 1) *p = unsigned_1(v);
    else if constexpr (S == 2) store16<Big>(p, uint16_t(v));
    else store32<Big>(p, v);
  }
  template <unsigned S>
  bool store(address_word a, unsigned_word v) {
    if (unsigned_1 *p = direct_hit<S>(c.write_direct, a)) [[likely]] {
      put<S>(p, v);
      asm volatile("" : : "r"(v));  // as in load
      return true;
    }
    unsigned_1 *p = tlb_hit<S>(c.write_tlb, a);
    if constexpr (Miss)
      if (!p && !(a & (S - 1))) p = write_miss(c, a, S);
    if (!p) return false;
    put<S>(p, v);
    return true;
  }
  // The partial-word forms move bytes of one aligned word, which the window
  // or the TLB page holds whole: the word is read (and written back) in one
  // piece.
  static constexpr bool big() { return Big; }
  static constexpr bool reverse() { return false; }  // the fast engine never runs reversed
  static unsigned shift_of(mem_forms::partial p) {
    unsigned off = p.addr & 3;
    return 8 * (Big ? 4 - off - p.n : off);
  }
  bool load_bytes(mem_forms::partial p, unsigned_word &v) {
    const unsigned_1 *h = c.read_hit(p.addr);
    if constexpr (Miss)
      if (!h) h = read_miss(c, p.addr);
    if (!h) return false;
    v = (load32<Big>(h - (p.addr & 3)) >> shift_of(p)) & mem_forms::low_bytes_mask(p.n);
    return true;
  }
  bool store_bytes(mem_forms::partial p, unsigned_word v) {
    unsigned_1 *h = c.write_hit(p.addr);
    if constexpr (Miss)
      if (!h) h = write_miss(c, p.addr, p.n);
    if (!h) return false;
    h -= p.addr & 3;
    unsigned sh = shift_of(p);
    unsigned_word m = mem_forms::low_bytes_mask(p.n) << sh;
    store32<Big>(h, (load32<Big>(h) & ~m) | ((v << sh) & m));
    return true;
  }
};

// A form whose shared body the fast engine never runs.
template <class X>
bool no_body(X &) = delete;

// The shared body of form operation Op (forms-*.h), named by the body column
// of itable.def.
template <unsigned Op, class X>
[[gnu::always_inline]] inline auto form_body(X &x) {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  if constexpr (Op == op_##NAME##_##TABLE) return BODY(x); else
#include "itable.def"
#undef FORM
  return no_body(x);
}

// A pair's word in one of the contexts above: its rs or rt (F) is fed the
// first word's result, and the value it writes is kept (for the second),
// both in host registers once inlined.
struct word_io {
  unsigned_word fed = 0;
  unsigned_word result = 0;
};
// Without Write the word's result goes to io only (a dead write of r[]).
template <pair_feed F, class X, bool Write = true>
struct pair_word : X {
  word_io &io;

  unsigned_word rs() const {
    if constexpr (F == feed_rs) return io.fed;
    else return X::rs();
  }
  unsigned_word rt() const {
    if constexpr (F == feed_rt) return io.fed;
    else return X::rt();
  }
  void set_rd(unsigned_word v) {
    if constexpr (Write) X::set_rd(v);
    io.result = v;
  }
  void set_rt(unsigned_word v) {
    if constexpr (Write) X::set_rt(v);
    io.result = v;
  }
};

// The work of one non-branch word; false when it cannot finish here, with
// nothing changed. Register 0 reads as 0 throughout: no form writes it but
// those that clear it again. Without Miss, an access that misses its TLB
// fails too (the handler then runs the word again with Miss, out of line, so
// that the common path makes no call). The block charged `ahead` ticks from
// this word on (what the HI/LO forms' time is taken back by). io feeds the
// word (F) and receives what it writes; without Write only io does.
template <unsigned Op, bool Big, bool Miss = false, pair_feed F = feed_none, bool Write = true>
[[gnu::always_inline]] inline bool exec(fast_ctx &c, const fast_entry &e, unsigned_word *r,
                                        int32_t ahead, word_io &io) {
  using enum fast_kind;
  constexpr fast_kind k = kind_of(Op);
  if constexpr (k == nop) {
  } else if constexpr (k == reg || k == reg_trap || k == imm || k == imm_trap) {
    pair_word<F, fast_alu, Write> x{{e, r}, io};
    if (!form_body<Op>(x)) return false;
    // The trapping forms are not turned into op_nop with register 0 as their
    // destination.
    if constexpr (k == reg_trap || k == imm_trap) r[0] = 0;
  } else if constexpr (k == load || k == store) {
    pair_word<F, fast_mem<Big, Miss>, Write> x{{c, e, r}, io};
    // (A load into register 0 runs its routine's body: see loads_rt.)
    if (!form_body<Op>(x)) return false;
  } else if constexpr (k == hilo || k == hilo_rd) {
    pair_word<F, fast_hilo, Write> x{{c, e, r, ahead}, io};
    if (!form_body<Op>(x)) return false;
    if constexpr (k == hilo_rd) r[0] = 0;
  } else if constexpr (k == trap) {
    pair_word<F, fast_alu, Write> x{{e, r}, io};
    if (!form_body<Op>(x)) return false;
  } else {
    static_assert(k == step, "not a simple form");
    return false;
  }
  return true;
}
template <unsigned Op, bool Big, bool Miss = false>
[[gnu::always_inline]] inline bool exec(fast_ctx &c, const fast_entry &e, unsigned_word *r,
                                        int32_t ahead) {
  word_io io;
  return exec<Op, Big, Miss, feed_none>(c, e, r, ahead, io);
}

// The HI/LO context at a time read before: both words of a hilo pair take
// theirs from one reading of the countdown.
struct fast_hilo_at : fast_hilo {
  int64_t at;
  int64_t now() const { return at; }
};
// The fast engine's context of the shared branches (forms-branch.h): the
// transfer noted, and the register a link overwrote with its old value, for
// a slot that must leave to the per-instruction engine.
struct fast_branch {
  const fast_entry *e;
  unsigned_word *r;
  sim_cia target = 0;
  unsigned link_reg = 0;  // none
  unsigned_word saved = 0;

  unsigned_word rs() const { return r[e->rs]; }
  unsigned_word rt() const { return r[e->rt]; }
  unsigned rd() const { return e->rd; }
  unsigned_word simm() const { return e->imm; }
  unsigned_word index() const { return e->imm; }
  sim_cia pc() const { return e->pc; }
  void link(unsigned n) {
    link_reg = n;
    saved = r[n];
    r[n] = e->pc + 8;
    r[0] = 0;
  }
  bool branch(bool taken, sim_cia t) {
    target = t;
    return taken;
  }
  bool likely(bool taken, sim_cia t) { return branch(taken, t); }
  bool jump(sim_cia t) {
    target = t;
    return true;
  }
};

}  // namespace fast_blocks

#endif
