// The fast engine's handler tables of one byte order (handler_tables,
// fast-internal.h): which handler each operation, carry, feed and pair gets.
// Each byte order's tables are made in a unit of their own
// (fast-tables-el.cpp, fast-tables-eb.cpp), so that the build compiles the
// two side by side. The handlers are a packed list, which constant data
// (handler_places) places in the slots, as most slots have none; an
// operation's own part of the list, and each pair's, is filled when
// decoding first looks one of them up: as data, its thousands of handler
// addresses would each be relocated by the loader at every start, decoding
// or not.
#ifndef SIM_MIPS_FAST_TABLES_H
#define SIM_MIPS_FAST_TABLES_H

#include <atomic>
#include <mutex>
#include <utility>

#include "fast-handlers.h"

namespace fast_blocks {

// Whether F is no handler. (Told by the template argument itself: g++
// does not take a function's address compared with null as a constant
// under the sanitizers.)
template <fast_fn F>
inline constexpr bool no_handler = false;
template <>
inline constexpr bool no_handler<nullptr> = true;

// Whether a handler of Op takes the carry in field C (feed_none: always):
// the branches and the paired forms that read that field.
template <unsigned Op>
constexpr bool takes_carry(pair_feed C) {
  if (C == feed_none) return true;
  const bool reads = C == feed_rs ? reads_rs(Op) : reads_rt(Op);
  return reads && (is_branch(Op) || pairs(Op));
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

// The slots of operation Op's handlers (the group filled together): its
// own, and the pairs and hilo pairs it starts; visit<F>(slot) is called on
// each, with its handler F.
template <bool Big, bool Count, pair_feed C, unsigned Op, class S, class V>
constexpr void each_of_carry(S &s, V &visit) {
  visit.template operator()<handler_of<Big, C, Op>()>(s.run[C][Op]);
  visit.template operator()<branch_handler_of<Big, Count, C, Op, false, false>()>(
      s.branch[C][0][0][Op]);
  visit.template operator()<branch_handler_of<Big, Count, C, Op, false, true>()>(
      s.branch[C][0][1][Op]);
  visit.template operator()<branch_handler_of<Big, Count, C, Op, true, false>()>(
      s.branch[C][1][0][Op]);
  visit.template operator()<branch_handler_of<Big, Count, C, Op, true, true>()>(
      s.branch[C][1][1][Op]);
}
template <bool Big, pair_feed C, unsigned Nops, size_t I, class S, class V, size_t... J>
constexpr void each_hilo_pair_of(S &s, V &visit, std::index_sequence<J...>) {
  constexpr size_t n = std::size(hilo_pair_seconds);
  (visit.template operator()<run_hilo_pair<hilo_pair_firsts[I], hilo_pair_seconds[J], Big, C, Nops>>(
       s.hilo_pair[C][Nops][I * n + J]),
   ...);
}
template <bool Big, pair_feed C, unsigned Op, class S, class V>
constexpr void each_hilo_pair_of_carry(S &s, V &visit) {
  static_assert(max_hilo_nops == 2);
  if constexpr (hilo_first_places[Op] >= 0) {
    constexpr size_t i = size_t(hilo_first_places[Op]);
    constexpr auto seconds = std::make_index_sequence<std::size(hilo_pair_seconds)>();
    each_hilo_pair_of<Big, C, 0, i>(s, visit, seconds);
    each_hilo_pair_of<Big, C, 1, i>(s, visit, seconds);
    each_hilo_pair_of<Big, C, 2, i>(s, visit, seconds);
  }
}
// The slots of the pair at index P (pair_index): its handlers by the field
// taking the carry and the feed.
template <bool Big, size_t P, class S, class V>
constexpr void each_of_pair(S &s, V &visit) {
  [&]<size_t... K>(std::index_sequence<K...>) {
    (visit.template operator()<pair_handler_of<Big, pair_feed(K / nr_pair_feeds),
                                               pair_feed(K % nr_pair_feeds), P>()>(
         s.pair[K / nr_pair_feeds][K % nr_pair_feeds][P]),
     ...);
  }(std::make_index_sequence<3 * nr_pair_feeds>());
}
// An operation's own slots, filled together: its handlers, and the hilo
// pairs it starts.
template <bool Big, bool Count, unsigned Op, class S, class V>
constexpr void each_own_of_op(S &s, V &&visit) {
  visit.template operator()<slot_of<Big, Op>()>(s.slot[Op]);
  each_of_carry<Big, Count, feed_none, Op>(s, visit);
  each_of_carry<Big, Count, feed_rs, Op>(s, visit);
  each_of_carry<Big, Count, feed_rt, Op>(s, visit);
  each_hilo_pair_of_carry<Big, feed_none, Op>(s, visit);
  each_hilo_pair_of_carry<Big, feed_rs, Op>(s, visit);
  each_hilo_pair_of_carry<Big, feed_rt, Op>(s, visit);
}
// The slots of operation Op's group: its own, and the pairs it starts, each
// pair's together (as they are filled).
template <bool Big, bool Count, unsigned Op, class S, class V>
constexpr void each_of_op(S &s, V &&visit) {
  each_own_of_op<Big, Count, Op>(s, visit);
  if constexpr (pair_places[Op] >= 0) {
    [&]<size_t... J>(std::index_sequence<J...>) {
      (each_of_pair<Big, size_t(pair_places[Op]) * nr_pair_ops + J>(s, visit), ...);
    }(std::make_index_sequence<nr_pair_ops>());
  }
}

// The places of byte order Big's handlers: the slots that have one (which
// does not depend on counting) numbered in turn from 1, an operation's
// group after another, so that a group's handlers lie together.
template <bool Big, size_t... Op>
constexpr handler_places places_of(std::index_sequence<Op...>) {
  handler_places m{};
  unsigned n = 0;
  (each_of_op<Big, false, Op>(m,
                              [&]<fast_fn F>(uint16_t &slot) {
                                if (!no_handler<F>) slot = uint16_t(++n);
                              }),
   ...);
  return m;
}
template <bool Big>
inline constexpr handler_places places = places_of<Big>(std::make_index_sequence<nr_fast_ops>());
template <bool Big>
inline constexpr unsigned nr_handlers = [] {
  handler_places m = places<Big>;
  unsigned n = 0;
  const auto most = [&]<fast_fn>(uint16_t &slot) { n = slot > n ? slot : n; };
  [&]<size_t... Op>(std::index_sequence<Op...>) {
    (each_of_op<Big, false, Op>(m, most), ...);
  }(std::make_index_sequence<nr_fast_ops>());
  return n;
}();
static_assert(nr_handlers<false> < 0xffff && nr_handlers<true> < 0xffff);

// Puts a handler in fns at its place, as its distance from base. Each
// handler's address is an instruction's operand, which the loader does not
// relocate.
struct put_handler {
  handler_offset *fns;
  uintptr_t base;
  template <fast_fn F>
  void operator()(const uint16_t &at) const {
    // (All in the program's code, well within a handler_offset's reach.)
    if constexpr (!no_handler<F>) fns[at] = handler_offset(reinterpret_cast<uintptr_t>(F) - base);
  }
};

// The handlers of byte order Big, counting the words run or not, each
// operation's own and each pair's put in fns when first asked for
// (handler_tables).
template <bool Big, bool Count>
struct filled_tables {
  static inline handler_offset fns[nr_handlers<Big> + 1];  // fns[0] stays none
  static inline std::atomic<bool> ready[nr_fast_ops];
  static inline std::atomic<bool> pair_ready[nr_pairs];
  static inline std::mutex filling;
  static put_handler put() { return {fns, reinterpret_cast<uintptr_t>(&fill)}; }
  template <size_t... Op>
  static void fill_of(unsigned op, std::index_sequence<Op...>) {
    ((op == Op ? each_own_of_op<Big, Count, Op>(places<Big>, put()) : void()), ...);
  }
  // The pairs that operation I of pair_ops starts (by their second's place).
  template <size_t I, size_t... J>
  static void fill_pair_of(unsigned second, std::index_sequence<J...>) {
    put_handler p = put();
    ((second == J ? each_of_pair<Big, I * nr_pair_ops + J>(places<Big>, p) : void()), ...);
  }
  template <size_t... I>
  static void fill_pairs_of(unsigned first, unsigned second, std::index_sequence<I...>) {
    ((first == I ? fill_pair_of<I>(second, std::make_index_sequence<nr_pair_ops>()) : void()),
     ...);
  }
  // Each once, also when several threads ask.
  static void fill(unsigned op) {
    const std::lock_guard<std::mutex> hold(filling);
    if (ready[op].load(std::memory_order_relaxed)) return;
    fill_of(op, std::make_index_sequence<nr_fast_ops>());
    ready[op].store(true, std::memory_order_release);
  }
  static void fill_pair(unsigned pair_index) {
    const std::lock_guard<std::mutex> hold(filling);
    if (pair_ready[pair_index].load(std::memory_order_relaxed)) return;
    fill_pairs_of(pair_index / nr_pair_ops, pair_index % nr_pair_ops,
                  std::make_index_sequence<nr_pair_ops>());
    pair_ready[pair_index].store(true, std::memory_order_release);
  }
  handler_tables t{&places<Big>, fns, ready, pair_ready, fill, fill_pair,
                   {{run_word_pair<Big, false, false>, run_word_pair<Big, false, true>},
                    {run_word_pair<Big, true, false>, run_word_pair<Big, true, true>}},
                   block_head<Big, Count>};
};

// The tables of byte order Big.
template <bool Big>
const handler_tables &tables_of(bool counting) {
  if (counting) {
    static const filled_tables<Big, true> counted;
    return counted.t;
  }
  static const filled_tables<Big, false> plain;
  return plain.t;
}

}  // namespace fast_blocks

#endif
