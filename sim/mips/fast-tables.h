// The fast engine's handler tables of one byte order (handler_tables,
// fast-internal.h): which handler each operation, carry, feed and pair gets.
// Each byte order's tables are made in a unit of their own
// (fast-tables-el.cpp, fast-tables-eb.cpp), so that the build compiles the
// two side by side. The handlers are a packed list, which constant data
// (handler_places) places in the slots, as most slots have none; the list
// is filled when a page of that byte order is first decoded: as data, its
// thousands of handler addresses would each be relocated by the loader at
// every start, decoding or not.
#ifndef SIM_MIPS_FAST_TABLES_H
#define SIM_MIPS_FAST_TABLES_H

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

// Which slots of byte order Big have a handler, marked 1. (Whether a slot
// has one does not depend on counting.)
template <bool Big, pair_feed C, pair_feed F, size_t I, size_t... J>
constexpr void mark_pairs_of(uint16_t *row, std::index_sequence<J...>) {
  ((row[J] = !no_handler<pair_handler_of<Big, C, F, I * nr_pair_ops + J>()>), ...);
}
template <bool Big, pair_feed C, pair_feed F, size_t... I>
constexpr void mark_pairs(uint16_t *pairs, std::index_sequence<I...>) {
  (mark_pairs_of<Big, C, F, I>(pairs + I * nr_pair_ops, std::make_index_sequence<nr_pair_ops>()),
   ...);
}
template <bool Big, pair_feed C, unsigned Nops, size_t... I>
constexpr void mark_hilo_pairs(uint16_t *pairs, std::index_sequence<I...>) {
  constexpr size_t n = std::size(hilo_pair_seconds);
  ((pairs[I] = !no_handler<run_hilo_pair<hilo_pair_firsts[I / n], hilo_pair_seconds[I % n], Big,
                                         C, Nops>>),
   ...);
}
template <bool Big, pair_feed C, size_t... Op>
constexpr void mark_carry(handler_places &m, std::index_sequence<Op...>) {
  ((m.run[C][Op] = !no_handler<handler_of<Big, C, Op>()>), ...);
  ((m.branch[C][0][0][Op] = !no_handler<branch_handler_of<Big, false, C, Op, false, false>()>),
   ...);
  ((m.branch[C][0][1][Op] = !no_handler<branch_handler_of<Big, false, C, Op, false, true>()>),
   ...);
  ((m.branch[C][1][0][Op] = !no_handler<branch_handler_of<Big, false, C, Op, true, false>()>),
   ...);
  ((m.branch[C][1][1][Op] = !no_handler<branch_handler_of<Big, false, C, Op, true, true>()>),
   ...);
  constexpr auto firsts = std::make_index_sequence<nr_pair_ops>();
  static_assert(nr_pair_feeds == 5 && max_hilo_nops == 2);
  mark_pairs<Big, C, feed_none>(m.pair[C][feed_none], firsts);
  mark_pairs<Big, C, feed_rs>(m.pair[C][feed_rs], firsts);
  mark_pairs<Big, C, feed_rt>(m.pair[C][feed_rt], firsts);
  mark_pairs<Big, C, feed_rs_over>(m.pair[C][feed_rs_over], firsts);
  mark_pairs<Big, C, feed_rt_over>(m.pair[C][feed_rt_over], firsts);
  constexpr auto hilo = std::make_index_sequence<nr_hilo_pairs>();
  mark_hilo_pairs<Big, C, 0>(m.hilo_pair[C][0], hilo);
  mark_hilo_pairs<Big, C, 1>(m.hilo_pair[C][1], hilo);
  mark_hilo_pairs<Big, C, 2>(m.hilo_pair[C][2], hilo);
}
template <bool Big, size_t... Op>
constexpr void mark_slots(handler_places &m, std::index_sequence<Op...>) {
  ((m.slot[Op] = !no_handler<slot_of<Big, Op>()>), ...);
}

// Calls f on every slot, in the order of their places.
template <class F>
constexpr void each_slot(handler_places &m, F f) {
  for (auto &row : m.run)
    for (uint16_t &s : row) f(s);
  for (uint16_t &s : m.slot) f(s);
  for (auto &by_slot : m.branch)
    for (auto &by_target : by_slot)
      for (auto &row : by_target)
        for (uint16_t &s : row) f(s);
  for (auto &by_feed : m.pair)
    for (auto &row : by_feed)
      for (uint16_t &s : row) f(s);
  for (auto &by_nops : m.hilo_pair)
    for (auto &row : by_nops)
      for (uint16_t &s : row) f(s);
}

// The places of byte order Big's handlers: the slots that have one
// numbered in turn from 1.
template <bool Big>
constexpr handler_places places_of() {
  handler_places m{};
  constexpr auto ops = std::make_index_sequence<nr_fast_ops>();
  mark_slots<Big>(m, ops);
  mark_carry<Big, feed_none>(m, ops);
  mark_carry<Big, feed_rs>(m, ops);
  mark_carry<Big, feed_rt>(m, ops);
  unsigned n = 0;
  each_slot(m, [&](uint16_t &s) {
    if (s) s = uint16_t(++n);
  });
  return m;
}
template <bool Big>
inline constexpr handler_places places = places_of<Big>();
template <bool Big>
inline constexpr unsigned nr_handlers = [] {
  handler_places m = places<Big>;
  unsigned n = 0;
  each_slot(m, [&](uint16_t &s) { n = s > n ? s : n; });
  return n;
}();
static_assert(nr_handlers<false> < 0xffff && nr_handlers<true> < 0xffff);

// Sets the handler at place At to F; a null F (no such handler) has none.
// Each handler's address is an instruction's operand, which the loader does
// not relocate.
template <fast_fn F, uint16_t At>
[[gnu::always_inline]] inline void put(fast_fn *fns) {
  if constexpr (!no_handler<F>) {
    static_assert(At != 0);
    fns[At] = F;
  }
}

// The pairs of feed F with carry field C whose first word is pair_ops[I].
template <bool Big, pair_feed C, pair_feed F, size_t I, size_t... J>
void fill_pairs_of(fast_fn *fns, std::index_sequence<J...>) {
  (put<pair_handler_of<Big, C, F, I * nr_pair_ops + J>(),
       places<Big>.pair[C][F][I * nr_pair_ops + J]>(fns),
   ...);
}
template <bool Big, pair_feed C, pair_feed F, size_t... I>
void fill_pairs(fast_fn *fns, std::index_sequence<I...>) {
  (fill_pairs_of<Big, C, F, I>(fns, std::make_index_sequence<nr_pair_ops>()), ...);
}

template <bool Big, pair_feed C, unsigned Nops, size_t... I>
void fill_hilo_pairs(fast_fn *fns, std::index_sequence<I...>) {
  constexpr size_t n = std::size(hilo_pair_seconds);
  (put<run_hilo_pair<hilo_pair_firsts[I / n], hilo_pair_seconds[I % n], Big, C, Nops>,
       places<Big>.hilo_pair[C][Nops][I]>(fns),
   ...);
}

// The handlers that take the carry in field C.
template <bool Big, bool Count, pair_feed C, size_t... Op>
void fill_carry_tables(fast_fn *fns, std::index_sequence<Op...>) {
  constexpr const handler_places &at = places<Big>;
  (put<handler_of<Big, C, Op>(), at.run[C][Op]>(fns), ...);
  (put<branch_handler_of<Big, Count, C, Op, false, false>(), at.branch[C][0][0][Op]>(fns), ...);
  (put<branch_handler_of<Big, Count, C, Op, false, true>(), at.branch[C][0][1][Op]>(fns), ...);
  (put<branch_handler_of<Big, Count, C, Op, true, false>(), at.branch[C][1][0][Op]>(fns), ...);
  (put<branch_handler_of<Big, Count, C, Op, true, true>(), at.branch[C][1][1][Op]>(fns), ...);
  constexpr auto firsts = std::make_index_sequence<nr_pair_ops>();
  fill_pairs<Big, C, feed_none>(fns, firsts);
  fill_pairs<Big, C, feed_rs>(fns, firsts);
  fill_pairs<Big, C, feed_rt>(fns, firsts);
  fill_pairs<Big, C, feed_rs_over>(fns, firsts);
  fill_pairs<Big, C, feed_rt_over>(fns, firsts);
  constexpr auto hilo = std::make_index_sequence<nr_hilo_pairs>();
  fill_hilo_pairs<Big, C, 0>(fns, hilo);
  fill_hilo_pairs<Big, C, 1>(fns, hilo);
  fill_hilo_pairs<Big, C, 2>(fns, hilo);
}

template <bool Big, size_t... Op>
void fill_slots(fast_fn *fns, std::index_sequence<Op...>) {
  (put<slot_of<Big, Op>(), places<Big>.slot[Op]>(fns), ...);
}

// The handlers of byte order Big, counting the words run or not, filled in
// place (fns[0] keeps the zero of static storage).
template <bool Big, bool Count>
struct filled_tables {
  fast_fn fns[nr_handlers<Big> + 1];
  handler_tables t;
  filled_tables() {
    constexpr auto ops = std::make_index_sequence<nr_fast_ops>();
    fill_slots<Big>(fns, ops);
    fill_carry_tables<Big, Count, feed_none>(fns, ops);
    fill_carry_tables<Big, Count, feed_rs>(fns, ops);
    fill_carry_tables<Big, Count, feed_rt>(fns, ops);
    t.at = &places<Big>;
    t.fns = fns;
    t.word_pair[0][0] = run_word_pair<Big, false, false>;
    t.word_pair[0][1] = run_word_pair<Big, false, true>;
    t.word_pair[1][0] = run_word_pair<Big, true, false>;
    t.word_pair[1][1] = run_word_pair<Big, true, true>;
    t.head = block_head<Big, Count>;
  }
};

// The tables of byte order Big, made when first asked for (once, also when
// several threads ask).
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
