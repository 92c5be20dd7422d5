// The fast engine's handler tables of one byte order (handler_tables,
// fast-internal.h): which handler each operation, carry, feed and pair gets.
// Each byte order's tables are made in a unit of their own
// (fast-tables-el.cpp, fast-tables-eb.cpp), so that the build compiles the
// two side by side.
#ifndef SIM_MIPS_FAST_TABLES_H
#define SIM_MIPS_FAST_TABLES_H

#include <array>
#include <utility>

#include "fast-handlers.h"

namespace fast_blocks {

template <bool Big, pair_feed C, unsigned Nops, size_t... I>
constexpr auto make_hilo_pairs(std::index_sequence<I...>) {
  constexpr size_t n = std::size(hilo_pair_seconds);
  return std::array<fast_fn, nr_hilo_pairs>{
      run_hilo_pair<hilo_pair_firsts[I / n], hilo_pair_seconds[I % n], Big, C, Nops>...};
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

// The tables of byte order Big, counting the words run or not.
template <bool Big, bool Count, size_t... Op>
constexpr handler_tables make_handlers(std::index_sequence<Op...> ops) {
  handler_tables t{{},
                   {slot_of<Big, Op>()...},
                   {},
                   {},
                   {{run_word_pair<Big, false, false>, run_word_pair<Big, false, true>},
                    {run_word_pair<Big, true, false>, run_word_pair<Big, true, true>}},
                   {},
                   block_head<Big, Count>,
                   run_redecode<Big>};
  fill_carry_tables<Big, Count, feed_none>(t, ops);
  fill_carry_tables<Big, Count, feed_rs>(t, ops);
  fill_carry_tables<Big, Count, feed_rt>(t, ops);
  return t;
}

}  // namespace fast_blocks

#endif
