// The fast engine's handler tables of one byte order (handler_tables,
// fast-internal.h): which handler each operation, carry, feed and pair gets.
// Each byte order's tables are made in a unit of their own
// (fast-tables-el.cpp, fast-tables-eb.cpp), so that the build compiles the
// two side by side. They are filled when a page of that byte order is first
// decoded: as data, their tens of thousands of handler addresses would each
// be relocated by the loader at every start, decoding or not.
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

// Sets a table's slot to handler F; a null F (no such handler) leaves it
// empty. Each handler's address is an instruction's operand, which the
// loader does not relocate.
template <fast_fn F>
[[gnu::always_inline]] inline void put(fast_fn &slot) {
  if constexpr (!no_handler<F>) slot = F;
}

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

// The pairs of feed F with carry field C whose first word is pair_ops[I].
template <bool Big, pair_feed C, pair_feed F, size_t I, size_t... J>
void fill_pairs_of(fast_fn *row, std::index_sequence<J...>) {
  (put<pair_handler_of<Big, C, F, I * nr_pair_ops + J>()>(row[J]), ...);
}
template <bool Big, pair_feed C, pair_feed F, size_t... I>
void fill_pairs(fast_fn *pairs, std::index_sequence<I...>) {
  (fill_pairs_of<Big, C, F, I>(pairs + I * nr_pair_ops, std::make_index_sequence<nr_pair_ops>()),
   ...);
}

template <bool Big, pair_feed C, unsigned Nops, size_t... I>
void fill_hilo_pairs(fast_fn *pairs, std::index_sequence<I...>) {
  constexpr size_t n = std::size(hilo_pair_seconds);
  (put<run_hilo_pair<hilo_pair_firsts[I / n], hilo_pair_seconds[I % n], Big, C, Nops>>(pairs[I]),
   ...);
}

// The tables whose handlers take the carry in field C.
template <bool Big, bool Count, pair_feed C, size_t... Op>
void fill_carry_tables(handler_tables &t, std::index_sequence<Op...>) {
  (put<handler_of<Big, C, Op>()>(t.run[C][Op]), ...);
  (put<branch_handler_of<Big, Count, C, Op, false, false>()>(t.branch[C][0][0][Op]), ...);
  (put<branch_handler_of<Big, Count, C, Op, false, true>()>(t.branch[C][0][1][Op]), ...);
  (put<branch_handler_of<Big, Count, C, Op, true, false>()>(t.branch[C][1][0][Op]), ...);
  (put<branch_handler_of<Big, Count, C, Op, true, true>()>(t.branch[C][1][1][Op]), ...);
  constexpr auto firsts = std::make_index_sequence<nr_pair_ops>();
  fill_pairs<Big, C, feed_none>(t.pair[C][feed_none], firsts);
  fill_pairs<Big, C, feed_rs>(t.pair[C][feed_rs], firsts);
  fill_pairs<Big, C, feed_rt>(t.pair[C][feed_rt], firsts);
  fill_pairs<Big, C, feed_rs_over>(t.pair[C][feed_rs_over], firsts);
  fill_pairs<Big, C, feed_rt_over>(t.pair[C][feed_rt_over], firsts);
  static_assert(nr_pair_feeds == 5 && max_hilo_nops == 2);
  constexpr auto hilo = std::make_index_sequence<nr_hilo_pairs>();
  fill_hilo_pairs<Big, C, 0>(t.hilo_pair[C][0], hilo);
  fill_hilo_pairs<Big, C, 1>(t.hilo_pair[C][1], hilo);
  fill_hilo_pairs<Big, C, 2>(t.hilo_pair[C][2], hilo);
}

template <bool Big, size_t... Op>
void fill_slots(handler_tables &t, std::index_sequence<Op...>) {
  (put<slot_of<Big, Op>()>(t.slot[Op]), ...);
}

// The tables of byte order Big, counting the words run or not, filled in
// place: the slots left empty keep the zeros of static storage, so that
// only the pages holding handlers are written.
template <bool Big, bool Count>
struct filled_tables {
  handler_tables t;
  filled_tables() {
    constexpr auto ops = std::make_index_sequence<nr_fast_ops>();
    fill_slots<Big>(t, ops);
    fill_carry_tables<Big, Count, feed_none>(t, ops);
    fill_carry_tables<Big, Count, feed_rs>(t, ops);
    fill_carry_tables<Big, Count, feed_rt>(t, ops);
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
