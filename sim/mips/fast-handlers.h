// The fast engine's handlers: one word, a pair, a multiply or divide with
// the move after it, a left/right word, a taken branch's slot, a routine's
// body, the coprocessor-1 forms, a branch with its slot, and the block heads
// and parts. Templates over the operation and the byte order, which
// fast-tables.h instantiates.
#ifndef SIM_MIPS_FAST_HANDLERS_H
#define SIM_MIPS_FAST_HANDLERS_H

#include "fast-chain.h"
#include "fast-contexts.h"
#include "fast-fp.h"
#include "frame.h"
#include "sim-core.h"
#include "support.h"
#include "tick.h"

namespace fast_blocks {

template <bool Big, bool Count>
fast_next block_head(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry);
template <bool Count>
fast_next direct_head(fast_ctx &c, fast_entry *, unsigned_word *r, unsigned_word carry);

// The stand-in handler at the end of a block's part: the countdown is the
// per-instruction engine's there (zero, but where the part was shortened).
inline fast_next run_stop(fast_ctx &c, fast_entry *e, unsigned_word *, unsigned_word) {
  e->fn = c.stop_fn;
  c.stop = nullptr;
  return fast_leave(c, e);
}

// A block longer than the countdown (or with work pending) at e: it runs as
// far as the countdown reaches (not splitting a branch from its slot nor a
// pair), charged whole, so that whatever leaves it gives back its run as in
// a whole block; the per-instruction engine goes on at e when not even its
// first word fits.
[[gnu::noinline]] inline fast_next run_part(fast_ctx &c, fast_entry *e, unsigned_word *r,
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
  // Strands run no stand-in: the part runs by its handlers.
  if (FAST_JIT && c.fe.jit) {
    for (fast_next n{e, r[e->in]}; n.e;) n = n.e->fn(c, n.e, r, n.carry);
    return {};
  }
  FAST_GO(e);
}

// The handler of a block head found by its address.
template <bool Big>
fast_fn head_of(bool counting) {
  return counting ? block_head<Big, true> : block_head<Big, false>;
}

// (The paths out of line take every operand from r[], which holds the
// carry too.)
template <unsigned Op, bool Big>
[[gnu::noinline]] fast_next run_simple_miss(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                              unsigned_word) {
  if (!exec<Op, Big, true>(c, *e, r, e->run))
    return fast_leave(c, e);
  // (The carry the fast path passes: a strand takes it as the value of the
  // register the word wrote.)
  FAST_GO_WITH(e + 1, carry_out<Op>(*e, r, r[e[1].in]));
}

// One word, its field C (feed_none: none) taking the carry.
template <unsigned Op, bool Big, pair_feed C = feed_none>
fast_next run_simple(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  word_io io{carry};
  if (!exec<Op, Big, false, C>(c, *e, r, e->run, io)) [[unlikely]]
    FAST_TAIL(run_simple_miss<Op, Big>(c, e, r, carry));
  FAST_GO_WITH(e + 1, carry_out<Op>(*e, r, carry));
}

// A pair whose first word did not finish without the TLB misses: both
// again with them. The pair still goes on as one, so that the block's
// handlers start at the words run_part counts on; but a store first that
// wrote the second word (a store reaches decoded code only by a miss) has
// marked it, and the second's handler then decodes the page again and
// starts a block there.
template <unsigned Op1, unsigned Op2, bool Big>
[[gnu::noinline]] fast_next run_pair_miss(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                            unsigned_word) {
  if (!exec<Op1, Big, true>(c, e[0], r, e[0].run)) return fast_leave(c, e);
  if (e[1].fn == c.fe.redecode) [[unlikely]]
    FAST_GO(e + 1);
  if (!exec<Op2, Big, true>(c, e[1], r, e[1].run)) return fast_leave(c, e + 1);
  FAST_GO_WITH(e + 2, carry_out<Op2>(e[1], r, r[e[2].in]));
}

// Two words in one handler (pair_ops), the first's field C taking the
// carry, the second fed the first's result (F). A second word that fails
// runs again from r[], which the first wrote.
template <unsigned Op1, unsigned Op2, bool Big, pair_feed F = feed_none, pair_feed C = feed_none>
fast_next run_pair(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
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


// Leaves before e's word (out of line, so that the handlers that may leave
// keep no frame).
[[gnu::noinline]] inline fast_next leave_at(fast_ctx &c, fast_entry *e, unsigned_word *,
                                              unsigned_word) {
  return fast_leave(c, e);
}

// A multiply or divide and a move from HI or LO into a register other than
// 0 (hilo_pair_index). A word that fails leaves to the per-instruction
// engine, which stops there with the distance rule's message. The first
// word's field C takes the carry; the handler also runs the Nops
// no-operations after the pair.
template <unsigned Op1, unsigned Op2, bool Big, pair_feed C, unsigned Nops>
fast_next run_hilo_pair(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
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


// A left/right pair that moves one whole word (word_pair_of): the word at
// the lower address of the two in one access, when its four bytes lie in the
// window or in one page its TLB holds; otherwise the two words one after the
// other.
template <bool Big, bool Store, bool LeftFirst>
fast_next run_word_pair(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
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
inline fast_next leave_branch(fast_ctx &c, fast_entry *slot, unsigned_word *r) {
  if (c.link) r[c.link] = c.saved;
  r[0] = 0;
  return fast_leave(c, slot - 1);
}

template <unsigned Op, bool Big>
[[gnu::noinline]] fast_next slot_simple_miss(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                               unsigned_word carry) {
  if (!exec<Op, Big, true>(c, *e, r, 1))
    return leave_branch(c, e, r);
  FAST_GO_WITH(&c.head, carry);  // (a head takes no carry)
}

template <unsigned Op, bool Big>
fast_next slot_simple(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  if (!exec<Op, Big>(c, *e, r, 1)) [[unlikely]]
    FAST_TAIL(slot_simple_miss<Op, Big>(c, e, r, carry));
  FAST_GO_WITH(&c.head, carry);
}

inline fast_next run_step(fast_ctx &c, fast_entry *e, unsigned_word *, unsigned_word) {
  return fast_exit(c, e->pc);
}

inline fast_next slot_none(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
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
inline bool body_then_tick_thrown(fast_ctx &c, fast_entry *e, sim_cia &nia) {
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
[[gnu::noinline]] inline bool body_then_tick(fast_ctx &c, fast_entry *e, sim_cia &nia) {
  nia = e->pc;
  return caught(c, false, [&] { return body_then_tick_thrown(c, e, nia); });
}

inline fast_next run_body(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  sim_cia nia;
  if (!body_then_tick(c, e, nia)) return fast_exit(c, nia);
  FAST_GO(e + 1);
}

// A taken branch whose slot is a routine's body: the delay-slot sequence of
// the per-instruction engine around the slot's body, then the branch's tick,
// all with the exact countdown. False when the fast engine must stop (at
// target, which may change).
inline bool body_slot_thrown(fast_ctx &c, fast_entry *e, sim_cia &target) {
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
[[gnu::noinline]] inline bool body_slot(fast_ctx &c, fast_entry *e, sim_cia &target) {
  return caught(c, false, [&] { return body_slot_thrown(c, e, target); });
}

inline fast_next slot_body(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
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
      if (p) [[likely]]
        return p;
      if (Misses) return write_miss(c, a, n);
      // Data next to code, as in small programs: the first try takes a
      // store that marks nothing new.
      return marked_code_hit(c, a, n);
    }
  } mem{c};
  return fast_fp_exec<Op, Big>(c.cpu, {e->rs, e->rt, e->rd, e->sa, sign_extend16(insn_imm(e->imm))},
                               mem);
}

template <bool Big, fast_fp_op Op>
[[gnu::noinline]] fast_next run_fp_again(fast_ctx &c, fast_entry *e, unsigned_word *r,
                                           unsigned_word carry) {
  if (!fp_fast<Big, Op, true>(c, e)) FAST_TAIL(run_body(c, e, r, carry));
  FAST_GO(e + 1);
}

// (The word after a coprocessor-1 form takes no carry: it gets none, so
// that the handler keeps no register for it.)
template <bool Big, fast_fp_op Op>
fast_next run_fp(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  if (!fp_fast<Big, Op, false>(c, e)) [[unlikely]]
    FAST_TAIL(run_fp_again<Big, Op>(c, e, r, 0));
  FAST_GO_WITH(e + 1, 0);
}

// The first try alone, as a strand calls it (fast-strand-fp.h): whether it
// did the word.
template <bool Big, fast_fp_op Op>
bool try_fp(fast_ctx &c, const fast_entry *e) {
  return fp_fast<Big, Op, false>(c, e);
}

template <bool Big, fast_fp_op Op>
fast_next slot_fp(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
  if (!fp_fast<Big, Op, true>(c, e)) [[unlikely]]
    FAST_TAIL(slot_body(c, e, r, carry));
  FAST_GO(&c.head);
}

// A branch and its slot. Not taken, the slot goes on as the head of a block
// of its own in this page (a likely form skips it, the word after it is the
// head); taken, the slot runs here and the target's block follows. NopSlot:
// the slot is a no-operation, left out of a taken branch. The branch's field
// C (feed_none: none) takes the carry.
template <unsigned Op, bool Big, bool NopSlot, bool Direct, bool Count, pair_feed C = feed_none>
fast_next run_branch(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry) {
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
fast_next run_redecode(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word) {
  give_back(c, e, e->run);
  const sim_cia pc = e->pc;
  fast_page &page = page_holding(e);
  if (c.fe.counting) flush_counts(c.cpu, page);  // by the words as they were
  decode_page<Big>(c.fe, page);
  c.head.fn = head_of<Big>(c.fe.counting);
  FAST_GO(head_at(c, pc));
}

template <bool Big, bool Count>
[[gnu::noinline]] fast_next head_miss(fast_ctx &c, fast_entry *at, unsigned_word *r,
                                        unsigned_word carry) {
  const sim_cia pc = at->pc;
  fast_page *page =
      caught(c, static_cast<fast_page *>(nullptr), [&] { return page_miss<Big>(c.fe, c.cpu, pc); });
  if (!page) return fast_exit(c, pc);
  fast_entry *e = &page->e[(pc & (page_size - 1)) >> 2];
  if (!charge<Count>(c, e)) FAST_TAIL(run_part(c, e, r, carry));
  FAST_GO(e);
}

template <bool Big, bool Count>
fast_next block_head(fast_ctx &c, fast_entry *at, unsigned_word *r, unsigned_word carry) {
  if (stack_deep(c)) [[unlikely]]
    return {at, carry};  // the dispatch loop runs this head again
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
fast_next direct_head(fast_ctx &c, fast_entry *at, unsigned_word *r, unsigned_word carry) {
  if (stack_deep(c)) [[unlikely]]
    return {at, carry};
  fast_entry *e = c.target;
  if (!charge<Count>(c, e)) [[unlikely]]
    FAST_TAIL(run_part(c, e, r, carry));
  FAST_GO(e);
}

}  // namespace fast_blocks

#endif
