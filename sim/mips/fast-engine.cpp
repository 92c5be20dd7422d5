// The fast engine (fast-engine.h): the handlers that run decoded words and
// the block heads. Decoding is in fast-decode.cpp, the decoded pages, TLBs
// and store markers in fast-pages.cpp.
//
// Every decoded word has a handler; handlers chain to the next word's
// handler by tail calls (a loop calls them in turn where the compiler does
// not guarantee tail calls), a branch runs its delay slot itself and goes on
// at the head of the block it reaches. A block is charged at its head, so a
// handler that leaves mid-block gives back the run still charged from its
// word (its entry's run length): the countdown is then exactly the
// per-instruction engine's before that word. A handler hands the value its
// last word wrote to the next one in a host register (the carry), so that a
// word reading it takes it from there and not from r[], where it was stored.
#include "fast-engine.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "fast-fp.h"
#include "fast-internal.h"
#include "forms-alu.h"
#include "forms-branch.h"
#include "forms-hilo.h"
#include "forms-mem.h"
#include "forms-trap.h"
#include "frame.h"
#include "sim-core.h"
#include "sim-events.h"
#include "support.h"
#include "tick.h"

// How handlers chain: by guaranteed tail calls where the compiler has them
// (clang); by plain calls in tail position where an optimising compiler
// makes most of them jumps (g++), the stack's growth checked at every block
// head, which goes back to the dispatch loop past a bound, so that it never
// depends on what the compiler did; otherwise from the dispatch loop alone.
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::musttail)
#define FAST_TAIL_CALLS 1
#endif
#endif
#ifndef FAST_TAIL_CALLS
#define FAST_TAIL_CALLS 0
#endif
#if !FAST_TAIL_CALLS && defined(__OPTIMIZE__) && defined(__GNUC__) && \
    !defined(__SANITIZE_ADDRESS__)
#define FAST_SIBLING_CALLS 1
#else
#define FAST_SIBLING_CALLS 0
#endif

using namespace fast_blocks;

namespace {

// Goes on at entry N with carry V (which must be r[N->in]): a tail call of
// its handler, or back to the dispatch loop. (The attribute must sit on the
// return statement itself, hence the macro.) FAST_GO reads the carry from
// r[]. FAST_TAIL returns the result of a handler's call, a tail call where
// guaranteed.
#if FAST_TAIL_CALLS
#define FAST_GO_WITH(N, V)                                   \
  do {                                                       \
    fast_entry *next_ = (N);                                 \
    [[clang::musttail]] return next_->fn(c, next_, r, (V));  \
  } while (0)
#define FAST_TAIL(...) [[clang::musttail]] return __VA_ARGS__
#elif FAST_SIBLING_CALLS
#define FAST_GO_WITH(N, V)                      \
  do {                                          \
    fast_entry *next_ = (N);                    \
    return next_->fn(c, next_, r, (V));         \
  } while (0)
#define FAST_TAIL(...) return __VA_ARGS__
#else
#define FAST_GO_WITH(N, V) return ((void)r, (void)(V), (N))
#define FAST_TAIL(...) return __VA_ARGS__
#endif
#define FAST_GO(N)                         \
  do {                                     \
    fast_entry *to_ = (N);                 \
    FAST_GO_WITH(to_, r[to_->in]);         \
  } while (0)

// Whether the handlers' calls have taken, since the dispatch loop, more
// stack than a block head lets them before it goes back there (only where
// tail calls are not guaranteed; a block's own chain, at most a page of
// words, comes on top).
[[gnu::always_inline]] inline bool stack_deep([[maybe_unused]] const fast_ctx &c) {
#if FAST_SIBLING_CALLS
  constexpr uintptr_t room = 64 * 1024;
  return c.stack - reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > room;
#else
  return false;
#endif
}

inline fast_entry *fast_exit(fast_ctx &c, sim_cia pc) {
  c.events.time_from_event = c.countdown;
  c.exit = pc;
  return nullptr;
}

// Counts n words from entry e once more (delta 1) or once less (delta -1).
inline void tally(const fast_entry *e, unsigned n, uint32_t delta) {
  if (n == 0) return;
  fast_page &p = page_holding(e);
  const std::ptrdiff_t i = e - p.e;
  p.starts[i] += delta;
  p.starts[i + n] -= delta;
}

// Work flagged from another thread or a signal handler is seen by run_part,
// which the countdown reaches at least once every poll interval (the poll
// event reschedules itself every few thousand ticks), so the heads leave it
// out; a routine body that schedules work flags it within its own tick.

// Charges the countdown with the block from e (e's run length) when the
// countdown, with `back` ticks charged from e given back first, covers it;
// otherwise only gives those back, for run_part to take the block.
template <bool Count>
[[gnu::always_inline]] inline bool charge(fast_ctx &c, const fast_entry *e, int32_t back = 0) {
  const int32_t run = e->run;
  // Subtracted in memory, the sign telling the result: the common path
  // neither keeps nor writes back a copy of the countdown.
  bool short_of_time;
#if defined(__x86_64__)
  asm("subl %[n], %[t]" : [t] "+m"(c.countdown), "=@ccs"(short_of_time) : [n] "ri"(run - back));
#else
  c.countdown -= run - back;
  short_of_time = c.countdown < 0;
#endif
  if constexpr (Count)
    if (back) tally(e, unsigned(back), uint32_t(-1));
  if (short_of_time) [[unlikely]] {
    c.countdown += run;
    return false;
  }
  if constexpr (Count) tally(e, e->run, 1);
  return true;
}

// Gives back n words of the countdown charged from e.
inline void give_back(fast_ctx &c, const fast_entry *e, unsigned n) {
  c.countdown += n;
  if (c.fe.counting) tally(e, n, uint32_t(-1));
}

// Leaves before the entry's word with the countdown the per-instruction
// engine has there.
inline fast_entry *fast_leave(fast_ctx &c, const fast_entry *e) {
  give_back(c, e, e->run);
  return fast_exit(c, e->pc);
}

// The block head at pc.
inline fast_entry *head_at(fast_ctx &c, sim_cia pc) {
  c.head.pc = pc;
  return &c.head;
}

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
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, BODY)            \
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

template <bool Big, bool Count>
fast_entry *block_head(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry);
template <bool Count>
fast_entry *direct_head(fast_ctx &c, fast_entry *, unsigned_word *r, unsigned_word carry);
fast_entry *run_part(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry);

// (The paths out of line take every operand from r[], which holds the
// carry too.)
template <unsigned Op, bool Big>
[[gnu::noinline]] fast_entry *run_simple_miss(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                              unsigned_word) {
  if (!exec<Op, Big, true>(c, *e, r, e->run))
    return fast_leave(c, e);
  FAST_GO(e + 1);
}

// One word, its field C (feed_none: none) taking the carry.
template <unsigned Op, bool Big, pair_feed C = feed_none>
fast_entry *run_simple(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  word_io io{carry};
  if (!exec<Op, Big, false, C>(c, *e, r, e->run, io)) [[unlikely]]
    FAST_TAIL(run_simple_miss<Op, Big>(c, e, r, carry));
  FAST_GO_WITH(e + 1, carry_out<Op>(*e, r, carry));
}

// A pair whose first word did not finish without the TLB misses: both
// again with them. The pair still goes on as one, so that the block's
// handlers start at the words run_part counts on.
template <unsigned Op1, unsigned Op2, bool Big>
[[gnu::noinline]] fast_entry *run_pair_miss(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                            unsigned_word) {
  if (!exec<Op1, Big, true>(c, e[0], r, e[0].run)) return fast_leave(c, e);
  if (!exec<Op2, Big, true>(c, e[1], r, e[1].run)) return fast_leave(c, e + 1);
  FAST_GO(e + 2);
}

// Two words in one handler (pair_ops), the first's field C taking the
// carry, the second fed the first's result (F). A second word that fails
// runs again from r[], which the first wrote.
template <unsigned Op1, unsigned Op2, bool Big, pair_feed F = feed_none, pair_feed C = feed_none>
fast_entry *run_pair(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  constexpr bool over = overwrites(F);
  word_io first{carry};
  if (!exec<Op1, Big, false, C, !over>(c, e[0], r, e[0].run, first)) [[unlikely]]
    FAST_TAIL((run_pair_miss<Op1, Op2, Big>(c, e, r, carry)));
  word_io second{first.result};
  if (!exec<Op2, Big, false, fed_field(F)>(c, e[1], r, e[1].run, second)) [[unlikely]] {
    if constexpr (over) r[pair_dest(e[0])] = first.result;
    FAST_TAIL((run_simple_miss<Op2, Big>(c, e + 1, r, carry)));
  }
  FAST_GO_WITH(e + 2, carry_out<Op2>(e[1], r, carry));
}

// The HI/LO context at a time read before: both words of a hilo pair take
// theirs from one reading of the countdown.
struct fast_hilo_at : fast_hilo {
  int64_t at;
  int64_t now() const { return at; }
};

// Leaves before e's word (out of line, so that the handlers that may leave
// keep no frame).
[[gnu::noinline]] fast_entry *leave_at(fast_ctx &c, fast_entry *e, unsigned_word *, unsigned_word) {
  return fast_leave(c, e);
}

// A multiply or divide and a move from HI or LO into a register other than
// 0 (hilo_pair_index). A word that fails leaves to the per-instruction
// engine, which stops there with the distance rule's message. The first
// word's field C takes the carry; the handler also runs the Nops
// no-operations after the pair.
template <unsigned Op1, unsigned Op2, bool Big, pair_feed C, unsigned Nops>
fast_entry *run_hilo_pair(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  const int64_t now = fast_hilo{c, e[0], r, e[0].run}.now();
  word_io in{carry};
  pair_word<C, fast_hilo_at> first{{{c, e[0], r, 0}, now}, in};
  if (!form_body<Op1>(first)) [[unlikely]]
    FAST_TAIL(leave_at(c, e, r, carry));
  fast_hilo_at second{{c, e[1], r, 0}, now + 1};
  if (!form_body<Op2>(second)) [[unlikely]]
    FAST_TAIL(leave_at(c, e + 1, r, carry));
  // The no-operations after it, and a carry the word after them does not
  // take (the register Op2 writes is not theirs).
  FAST_GO_WITH(e + 2 + Nops, carry_out<Op2>(e[1], r, carry));
}

template <bool Big, pair_feed C, unsigned Nops, size_t... I>
constexpr auto make_hilo_pairs(std::index_sequence<I...>) {
  constexpr size_t n = std::size(hilo_pair_seconds);
  return std::array<fast_fn, nr_hilo_pairs>{
      run_hilo_pair<hilo_pair_firsts[I / n], hilo_pair_seconds[I % n], Big, C, Nops>...};
}

// A left/right pair that moves one whole word (word_pair_of): the word at
// the lower address of the two in one access, when its four bytes lie in the
// window or in one page its TLB holds; otherwise the two words one after the
// other.
template <bool Big, bool Store, bool LeftFirst>
fast_entry *run_word_pair(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  const fast_entry &left = LeftFirst ? e[0] : e[1], &right = LeftFirst ? e[1] : e[0];
  const address_word a = r[e->rs] + (Big ? left.imm : right.imm);
  const bool in_page = (a & (page_size - 1)) <= page_size - 4;
  if constexpr (Store) {
    unsigned_1 *p = direct_span(c.write_direct, a, 4);
    if (!p && in_page) p = tlb_hit(c.write_tlb, a);
    if (p) [[likely]] {
      store32<Big>(p, r[e->rt]);
      FAST_GO_WITH(e + 2, carry);
    }
  } else {
    const unsigned_1 *p = direct_span(c.read_direct, a, 4);
    if (!p && in_page) p = tlb_hit(c.read_tlb, a);
    if (p) [[likely]] {
      const unsigned_word v = load32<Big>(p);
      r[e->rt] = v;
      FAST_GO_WITH(e + 2, v);
    }
  }
  constexpr unsigned l = Store ? op_SWL_NORMAL : op_LWL_NORMAL;
  constexpr unsigned rr = Store ? op_SWR_NORMAL : op_LWR_NORMAL;
  FAST_TAIL((run_pair<LeftFirst ? l : rr, LeftFirst ? rr : l, Big>(c, e, r, carry)));
}

// A taken branch's slot that cannot finish here: the per-instruction engine
// runs the branch and its slot again.
fast_entry *leave_branch(fast_ctx &c, fast_entry *slot, unsigned_word *r) {
  if (c.link) r[c.link] = c.saved;
  r[0] = 0;
  return fast_leave(c, slot - 1);
}

template <unsigned Op, bool Big>
[[gnu::noinline]] fast_entry *slot_simple_miss(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                               unsigned_word carry) {
  if (!exec<Op, Big, true>(c, *e, r, 1))
    return leave_branch(c, e, r);
  FAST_GO_WITH(&c.head, carry);  // (a head takes no carry)
}

template <unsigned Op, bool Big>
fast_entry *slot_simple(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  if (!exec<Op, Big>(c, *e, r, 1)) [[unlikely]]
    FAST_TAIL(slot_simple_miss<Op, Big>(c, e, r, carry));
  FAST_GO_WITH(&c.head, carry);
}

fast_entry *run_step(fast_ctx &c, fast_entry *e, unsigned_word *, unsigned_word) {
  return fast_exit(c, e->pc);
}

fast_entry *slot_none(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  return leave_branch(c, e, r);
}

// A routine's body runs on the events' own countdown: it is brought up to
// date before, and taken back after (also when the body throws).
struct body_countdown {
  fast_ctx &c;
  explicit body_countdown(fast_ctx &c_) : c(c_) { c.events.time_from_event = c.countdown; }
  ~body_countdown() { c.countdown = c.events.time_from_event; }
  body_countdown(const body_countdown &) = delete;
  body_countdown &operator=(const body_countdown &) = delete;
};

// The routine's body with the countdown of this instruction, then the
// per-instruction engine's tick; the block goes on only when the body left
// time and the delayed writes alone. False when the fast engine must stop
// (at c.cpu->registers[PCIDX]).
[[gnu::noinline]] bool body_then_tick(fast_ctx &c, fast_entry *e, sim_cia &nia) {
  const sim_cia pc = e->pc;
  // The word's own count stays: the routine's frame counts before the body.
  c.countdown += 1;
  give_back(c, e + 1, e->run - 1u);
  body_countdown in_body{c};
  const int32_t before = c.events.time_from_event;
  unsigned_word *r = c.cpu->registers;
  r[0] = 0;
  nia = semantic_bodies[e->row](c.sd, c.cpu, e->imm, pc);
  r[0] = 0;
  if (insn_tick(c.sd, c.cpu, nia)) return false;
  if (nia != pc + 4 || c.events.time_from_event != before - 1 ||
      c.cpu->pending.in != c.cpu->pending.out)
    return false;
  // The rest of the block, charged again.
  c.events.time_from_event -= e->run - 1;
  if (c.fe.counting) tally(e + 1, e->run - 1u, 1);
  return true;
}

fast_entry *run_body(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  sim_cia nia;
  if (!body_then_tick(c, e, nia)) return fast_exit(c, nia);
  FAST_GO(e + 1);
}

// A taken branch whose slot is a routine's body: the delay-slot sequence of
// the per-instruction engine around the slot's body, then the branch's tick,
// all with the exact countdown. False when the fast engine must stop (at
// target, which may change).
[[gnu::noinline]] bool body_slot(fast_ctx &c, fast_entry *e, sim_cia &target) {
  const sim_cia pc = e->pc;
  c.countdown += e->run;
  body_countdown in_body{c};
  const int32_t before = c.events.time_from_event;
  sim_cpu *cpu = c.cpu;
  unsigned_word *r = cpu->registers;
  delay_slot(c.sd, cpu, pc, target, [&](sim_cia slot) {
    r[0] = 0;
    semantic_bodies[e[1].row](c.sd, cpu, e[1].imm, slot);
    r[0] = 0;
  });
  if (insn_tick(c.sd, cpu, target)) return false;
  return c.events.time_from_event == before - 2 && cpu->pending.in == cpu->pending.out;
}

fast_entry *slot_body(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  if (!body_slot(c, e - 1, c.head.pc)) return fast_exit(c, c.head.pc);
  FAST_GO(&c.head);
}

// The coprocessor-1 forms of fast-fp.h: the fast handler through the
// windows and the TLBs, or the routine's body when it declines. The first
// try takes window and TLB hits only, so that it makes no call and keeps no
// register across one; a miss or a refusal tries again with the TLB misses,
// then runs the body.
template <bool Big, fast_fp_op Op, bool Misses>
[[gnu::always_inline]] inline bool fp_fast(fast_ctx &c, const fast_entry *e) {
  struct {
    fast_ctx &c;
    // The address is aligned to the access (of 4 or 8 bytes), which the
    // window then holds whole.
    const unsigned_1 *read(address_word a) {
      unsigned_1 *p = c.read_hit(a);
      return p || !Misses ? p : read_miss(c, a);
    }
    unsigned_1 *write(address_word a, unsigned n) {
      unsigned_1 *p = c.write_hit(a);
      return p || !Misses ? p : write_miss(c, a, n);
    }
  } mem{c};
  return fast_fp_exec<Op, Big>(c.cpu, {e->rs, e->rt, e->rd, e->sa, sign_extend16(insn_imm(e->imm))},
                               mem);
}

template <bool Big, fast_fp_op Op>
[[gnu::noinline]] fast_entry *run_fp_again(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                           unsigned_word carry) {
  if (!fp_fast<Big, Op, true>(c, e)) FAST_TAIL(run_body(c, e, r, carry));
  FAST_GO(e + 1);
}

// (The word after a coprocessor-1 form takes no carry: it gets none, so
// that the handler keeps no register for it.)
template <bool Big, fast_fp_op Op>
fast_entry *run_fp(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  if (!fp_fast<Big, Op, false>(c, e)) [[unlikely]]
    FAST_TAIL(run_fp_again<Big, Op>(c, e, r, 0));
  FAST_GO_WITH(e + 1, 0);
}

template <bool Big, fast_fp_op Op>
fast_entry *slot_fp(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  if (!fp_fast<Big, Op, true>(c, e)) [[unlikely]]
    FAST_TAIL(slot_body(c, e, r, carry));
  FAST_GO(&c.head);
}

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

// A branch and its slot. Not taken, the slot goes on as the head of a block
// of its own in this page (a likely form skips it, the word after it is the
// head); taken, the slot runs here and the target's block follows. NopSlot:
// the slot is a no-operation, left out of a taken branch. The branch's field
// C (feed_none: none) takes the carry.
template <unsigned Op, bool Big, bool NopSlot, bool Direct, bool Count, pair_feed C = feed_none>
fast_entry *run_branch(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  const sim_cia pc = e->pc;
  word_io in{carry};
  pair_word<C, fast_branch> x{{e, r}, in};
  bool taken;
  if constexpr (kind_of(Op) == fast_kind::bc1 || kind_of(Op) == fast_kind::bc1_likely) {
    taken = fast_fp_branch_taken(c.cpu, e->rt);
    x.target = branch_forms::pc_relative(x);
  } else {
    taken = form_body<Op>(x);
  }
  const sim_cia target = x.target;
  fast_entry *slot = e + 1;
  if constexpr (is_likely(Op)) {
    if (!taken) {
      // The skipped slot took the tick left of this block. The word after it
      // is the end entry when the branch is the page's last but one word, on
      // the next page when it is the last. The slot is no instruction run:
      // it has no count.
      if constexpr (Count) tally(slot, 1, uint32_t(-1));
      if ((pc & (page_size - 1)) == page_size - 4) [[unlikely]] {
        c.head.fn = block_head<Big, Count>;
        FAST_GO(head_at(c, pc + 8));
      }
      fast_entry *next = e + 2;
      if (!charge<Count>(c, next)) [[unlikely]]
        FAST_TAIL(run_part(c, next, r, carry));
      FAST_GO(next);
    }
  }
  if (!taken) {
    // The slot's own block replaces the one tick left of this one.
    if (!charge<Count>(c, slot, 1)) [[unlikely]]
      FAST_TAIL(run_part(c, slot, r, carry));
    FAST_GO_WITH(slot, carry);  // (a slot takes no carry)
  }
  // Direct: a fixed target in this page, found at decode.
  // (pc is aligned: the one test sees both another page and an unaligned
  // target.)
  const bool same_page = Direct || ((target ^ pc) & ~address_word(page_size - 4)) == 0;
  // (In the same page target - pc is a multiple of 4: its entry lies that
  // many quarters of an entry's size away. The product wraps, not
  // overflows, for a target elsewhere, where it is not used.)
  static_assert(sizeof(fast_entry) % 4 == 0);
  const int32_t to_bytes =
      Direct ? e->to : int32_t(address_word(target - pc) * address_word(sizeof(fast_entry) / 4));
  fast_entry *to = reinterpret_cast<fast_entry *>(reinterpret_cast<char *>(e) + to_bytes);
  if constexpr (NopSlot) {
    // A no-operation slot cannot fail: straight on to the target's block.
    if (same_page && !stack_deep(c)) [[likely]] {
      if (!charge<Count>(c, to)) [[unlikely]]
        FAST_TAIL(run_part(c, to, r, carry));
      // (The decoder gives a fixed target's entry no carry.)
      if constexpr (Direct) FAST_GO_WITH(to, carry);
      FAST_GO(to);
    }
  }
  c.head.pc = target;
  if (same_page) {
    c.head.fn = direct_head<Count>;
    c.target = to;
  } else {
    c.head.fn = block_head<Big, Count>;
  }
  if constexpr (NopSlot) FAST_GO_WITH(&c.head, carry);
  c.link = x.link_reg;
  c.saved = x.saved;
  FAST_TAIL(slot->slot(c, slot, r, carry));
}

// A marked entry: its page is decoded again, the run still charged from it
// given back, and the block starts again here.
template <bool Big>
fast_entry *run_redecode(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  give_back(c, e, e->run);
  const sim_cia pc = e->pc;
  fast_page &page = page_holding(e);
  if (c.fe.counting) flush_counts(c.cpu, page);  // by the words as they were
  decode_page<Big>(c.fe, page);
  c.head.fn = handlers[Big][c.fe.counting].head;
  FAST_GO(head_at(c, pc));
}

// The stand-in handler at the end of a block's part: the countdown is the
// per-instruction engine's there (zero, but where the part was shortened).
fast_entry *run_stop(fast_ctx &c, fast_entry *e, unsigned_word *, unsigned_word) {
  e->fn = c.stop_fn;
  c.stop = nullptr;
  return fast_leave(c, e);
}

// A block longer than the countdown (or with work pending) at e: it runs as
// far as the countdown reaches (not splitting a branch from its slot nor a
// pair), charged whole, so that whatever leaves it gives back its run as in
// a whole block; the per-instruction engine goes on at e when not even its
// first word fits.
[[gnu::noinline]] fast_entry *run_part(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                       unsigned_word) {
  if (__atomic_load_n(&c.events.work_pending, __ATOMIC_RELAXED) || c.stop || c.countdown <= 0)
    return fast_exit(c, e->pc);
  // The stop is the last word within the countdown (below e->run) that a
  // handler of the block starts at.
  fast_entry *const end = e + c.countdown;
  fast_entry *k = e;
  for (fast_entry *next; (next = k + k->span) <= end;) k = next;
  if (k == e) return fast_exit(c, e->pc);
  c.stop = k;
  c.stop_fn = k->fn;
  k->fn = run_stop;
  c.countdown -= e->run;
  if (c.fe.counting) tally(e, e->run, 1);
  FAST_GO(e);
}

template <bool Big, bool Count>
[[gnu::noinline]] fast_entry *head_miss(fast_ctx &c, fast_entry *at, unsigned_word *r,
                                        unsigned_word carry) {
  const sim_cia pc = at->pc;
  fast_page *page = page_miss<Big>(c.fe, c.cpu, pc);
  if (!page) return fast_exit(c, pc);
  fast_entry *e = &page->e[(pc & (page_size - 1)) >> 2];
  if (!charge<Count>(c, e)) FAST_TAIL(run_part(c, e, r, carry));
  FAST_GO(e);
}

template <bool Big, bool Count>
fast_entry *block_head(fast_ctx &c, fast_entry *at, unsigned_word *r, unsigned_word carry) {
  if (stack_deep(c)) [[unlikely]]
    return at;  // the dispatch loop runs this head again
  const sim_cia pc = at->pc;
  if (pc & 3) [[unlikely]]
    return fast_exit(c, pc);
  address_word base = pc & ~(page_size - 1);
  fast_page *page = c.fe.recent[(base >> page_bits) % page_cache_lines];
  if (!page || page->base != base) [[unlikely]]
    FAST_TAIL((head_miss<Big, Count>(c, at, r, carry)));
  fast_entry *e = &page->e[(pc & (page_size - 1)) >> 2];
  if (!charge<Count>(c, e)) [[unlikely]]
    FAST_TAIL(run_part(c, e, r, carry));
  FAST_GO(e);
}

// The head of a block in the branch's own page (c.target).
template <bool Count>
fast_entry *direct_head(fast_ctx &c, fast_entry *at, unsigned_word *r, unsigned_word carry) {
  if (stack_deep(c)) [[unlikely]]
    return at;
  fast_entry *e = c.target;
  if (!charge<Count>(c, e)) [[unlikely]]
    FAST_TAIL(run_part(c, e, r, carry));
  FAST_GO(e);
}

// Whether a handler of Op takes the carry in field C (feed_none: always):
// the forms that read that field, of those compiled loops hold most.
template <unsigned Op>
constexpr bool takes_carry(pair_feed C) {
  if (C == feed_none) return true;
  if (is_branch(Op)) {
    if (kind_of(Op) == fast_kind::branch || kind_of(Op) == fast_kind::likely)
      return C == feed_rs || Op == op_BEQ_NORMAL || Op == op_BNE_NORMAL ||
             Op == op_BEQL_NORMAL || Op == op_BNEL_NORMAL;
    return C == feed_rs && (Op == op_JR_SPECIAL || Op == op_JALR_SPECIAL);
  }
  return index_in(pair_ops, Op) >= 0 && (C == feed_rs ? pair_reads_rs(Op) : pair_reads_rt(Op));
}

// The handlers of each operation, by byte order and the field taking the
// carry.
template <bool Big, pair_feed C, unsigned Op>
constexpr fast_fn handler_of() {
  if constexpr (C != feed_none && (is_branch(Op) || !takes_carry<Op>(C))) return nullptr;
  else if constexpr (kind_of(Op) == fast_kind::step) return run_step;
  else if constexpr (kind_of(Op) == fast_kind::routine) return run_body;
  else if constexpr (is_fp(Op)) return run_fp<Big, fast_fp_op(Op - op_fp + 1)>;
  else if constexpr (is_branch(Op)) return run_branch<Op, Big, false, false, false>;
  else return run_simple<Op, Big, C>;
}

// The branches' handlers by the field taking the carry, their slot (a
// no-operation or not) and target (fixed and in the branch's page or not).
template <bool Big, bool Count, pair_feed C, unsigned Op, bool NopSlot, bool Direct>
constexpr fast_fn branch_handler_of() {
  if constexpr (is_branch(Op) && (!Direct || has_fixed_target(Op)) && takes_carry<Op>(C))
    return run_branch<Op, Big, NopSlot, Direct, Count, C>;
  else
    return nullptr;
}

template <bool Big, unsigned Op>
constexpr fast_fn slot_of() {
  if constexpr (kind_of(Op) == fast_kind::routine) return slot_body;
  else if constexpr (is_fp(Op)) return slot_fp<Big, fast_fp_op(Op - op_fp + 1)>;
  else if constexpr (kind_of(Op) == fast_kind::step || is_branch(Op)) return slot_none;
  else return slot_simple<Op, Big>;
}

template <bool Big, pair_feed C, pair_feed F, size_t I>
constexpr fast_fn pair_handler_of() {
  constexpr unsigned first = pair_ops[I / nr_pair_ops], second = pair_ops[I % nr_pair_ops];
  if constexpr (pair_feeds(first, second, F) && takes_carry<first>(C))
    return run_pair<first, second, Big, F, C>;
  else
    return nullptr;
}

template <bool Big, pair_feed C, pair_feed F, size_t... I>
constexpr auto make_pair_handlers(std::index_sequence<I...>) {
  return std::array<fast_fn, nr_pairs>{pair_handler_of<Big, C, F, I>()...};
}

// One table of pair handlers for each feed, with carry field C.
template <bool Big, pair_feed C>
constexpr auto make_pair_tables() {
  constexpr auto all = std::make_index_sequence<nr_pairs>();
  return std::array<std::array<fast_fn, nr_pairs>, nr_pair_feeds>{
      make_pair_handlers<Big, C, feed_none>(all), make_pair_handlers<Big, C, feed_rs>(all),
      make_pair_handlers<Big, C, feed_rt>(all), make_pair_handlers<Big, C, feed_rs_over>(all),
      make_pair_handlers<Big, C, feed_rt_over>(all)};
}

template <bool Big, bool Count, pair_feed C, size_t... Op>
constexpr void fill_carry_tables(handler_tables &t, std::index_sequence<Op...>) {
  constexpr fast_fn run[] = {handler_of<Big, C, Op>()...};
  constexpr fast_fn branch[2][2][nr_fast_ops] = {
      {{branch_handler_of<Big, Count, C, Op, false, false>()...},
       {branch_handler_of<Big, Count, C, Op, false, true>()...}},
      {{branch_handler_of<Big, Count, C, Op, true, false>()...},
       {branch_handler_of<Big, Count, C, Op, true, true>()...}}};
  constexpr auto pairs = make_pair_tables<Big, C>();
  constexpr auto all_hilo = std::make_index_sequence<nr_hilo_pairs>();
  static_assert(max_hilo_nops == 2);
  constexpr std::array<fast_fn, nr_hilo_pairs> hilo_pairs[] = {
      make_hilo_pairs<Big, C, 0>(all_hilo), make_hilo_pairs<Big, C, 1>(all_hilo),
      make_hilo_pairs<Big, C, 2>(all_hilo)};
  for (size_t n = 0; n <= max_hilo_nops; ++n)
    for (size_t i = 0; i < nr_hilo_pairs; ++i) t.hilo_pair[C][n][i] = hilo_pairs[n][i];
  for (size_t op = 0; op < nr_fast_ops; ++op) {
    t.run[C][op] = run[op];
    for (size_t n = 0; n < 2; ++n)
      for (size_t d = 0; d < 2; ++d) t.branch[C][n][d][op] = branch[n][d][op];
  }
  for (size_t f = 0; f < nr_pair_feeds; ++f)
    for (size_t i = 0; i < nr_pairs; ++i) t.pair[C][f][i] = pairs[f][i];
}

template <bool Big, bool Count, size_t... Op>
constexpr handler_tables make_handlers(std::index_sequence<Op...> ops) {
  handler_tables t{{},
                   {slot_of<Big, Op>()...},
                   {},
                   {},
                   {{run_word_pair<Big, false, false>, run_word_pair<Big, false, true>},
                    {run_word_pair<Big, true, false>, run_word_pair<Big, true, true>}},
                   {},
                   block_head<Big, Count>};
  fill_carry_tables<Big, Count, feed_none>(t, ops);
  fill_carry_tables<Big, Count, feed_rs>(t, ops);
  fill_carry_tables<Big, Count, feed_rt>(t, ops);
  return t;
}

template <bool Big>
sim_cia run_blocks(fast_ctx &c, sim_cia cia) {
  unsigned_word *r = c.cpu->registers;
  // A routine may have left a value in register 0; the handlers read it as 0.
  r[0] = 0;
  c.head.fn = handlers[Big][c.fe.counting].head;
  fast_entry *e = head_at(c, cia);
  c.stack = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // A part left before its end, also by a halt or restart thrown from a
  // routine's body, gets its handler back (unless a decode again replaced
  // the stand-in).
  struct restore_stop {
    fast_ctx &c;
    ~restore_stop() {
      if (c.stop && c.stop->fn == run_stop) c.stop->fn = c.stop_fn;
    }
  } guard{c};
  c.countdown = c.events.time_from_event;
  while (e) e = e->fn(c, e, r, r[e->in]);
  return c.exit;
}

}  // namespace

namespace fast_blocks {

constexpr handler_tables handlers[2][2] = {
    {make_handlers<false, false>(std::make_index_sequence<nr_fast_ops>()),
     make_handlers<false, true>(std::make_index_sequence<nr_fast_ops>())},
    {make_handlers<true, false>(std::make_index_sequence<nr_fast_ops>()),
     make_handlers<true, true>(std::make_index_sequence<nr_fast_ops>())}};

}  // namespace fast_blocks

bool fast_engine_enabled() {
  const char *v = std::getenv("MIPSIM_STEP_ENGINE");
  return !(v && v[0] == '1');
}

bool fast_engine_usable(SIM_DESC sd, sim_cpu *cpu) {
  // Nothing that needs per-instruction work may be on; of the profiles, the
  // per-form counts are kept here and the PC histogram's samples are events.
  if (cpu->base.trace_data.trace_any_p || (cpu->state & (simDINERO | simDELAYSLOT)) ||
      cpu->pending.in != cpu->pending.out || reverse_endian_p(cpu) ||
      sd->base.events.watchpoints || cpu->base.core.xor_[0] != 0)
    return false;
  const PROFILE_DATA &p = cpu->base.profile_data;
  if (p.profile_any_p)
    for (int i = 0; i < MAX_PROFILE_VALUES; ++i)
      if (i != PROFILE_INSN_IDX && i != PROFILE_PC_IDX && p.profile_flags[i]) return false;
  return true;
}

namespace {

[[gnu::noinline]] sim_cia run_fast(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  if (!fast_engine_usable(sd, cpu)) return cia;
  fast_engine &fe = *engine_of(cpu);
  const PROFILE_DATA &p = cpu->base.profile_data;
  const bool counting = p.profile_flags[PROFILE_INSN_IDX] && p.insn_count;
  if (fe.generation != sd->base.core.generation || fe.byte_order != current_target_byte_order ||
      !fe.redecode || fe.counting != counting) {
    fast_engine_flush_counts(cpu);
    fe.flush();
    fe.counting = counting;
    sd->base.core.code.clear();
    fe.generation = sd->base.core.generation;
    fe.byte_order = current_target_byte_order;
    fe.redecode = current_target_byte_order == BIG_ENDIAN ? run_redecode<true>
                                                          : run_redecode<false>;
  }
  fast_ctx &c = fe.ctx;
  c.start();
  if (current_target_byte_order == BIG_ENDIAN)
    return run_blocks<true>(c, cia);
  return run_blocks<false>(c, cia);
}

}  // namespace

sim_cia fast_engine_run(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  // (First, as it is asked before every word that the cold page holds.)
  if (cpu->fast && cpu->fast->stays_cold(cia)) return cia;
  return run_fast(sd, cpu, cia);
}
