// The operations the fast engine decodes words to: what it does with each
// form (the fast column of itable.def), which operations pair, and what a
// pair's words read and write, all constant data made from itable.def.
#ifndef SIM_MIPS_FAST_OPS_H
#define SIM_MIPS_FAST_OPS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "itable.h"
#include "sim-main.h"

namespace fast_blocks {

// What the fast engine does with a form (the fast column of itable.def), and
// with the words of its own operations.
enum class fast_kind : uint8_t {
  step,      // the per-instruction engine runs it
  routine,   // its routine's body runs here, with the exact countdown: it
             // changes nothing the fast engine depends on
  fp,        // op_fp to op_fp_last
  store,
  nop,       // op_nop
  reg,       // a register form that only writes rd
  reg_trap,  // a register form that may trap on overflow (ADD, SUB)
  imm,       // an immediate form that only writes rt
  imm_trap,  // ADDI
  load,
  hilo,      // multiply, divide and the moves to HI and LO
  hilo_rd,   // the moves from HI and LO
  trap,      // the conditional traps
  // The branches, from branch to jump; the pc-relative ones before jump.
  branch,    // the pc-relative branches
  likely,    // their likely forms
  bc1,       // the coprocessor-1 branch (its likely form is op_bc1l)
  bc1_likely,
  jump,      // J, JAL, JR, JALR
};

inline constexpr fast_kind fast_form_kinds[] = {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  fast_kind::FAST,
#include "itable.def"
#undef FORM
};
static_assert(std::size(fast_form_kinds) == nr_itable_entries);

// What the fast engine does with a decoded word: the engine's own
// operations, then one per form, op_<NAME>_<TABLE> (only those of a form
// with a handler kind are decoded). op_step hands the word to the
// per-instruction engine.
enum fast_op : uint8_t {
  op_step,
  // Forms whose routine body runs here.
  op_body,
  // Coprocessor-1 forms with a fast handler (fast-fp.h): op_fp + k - 1 for
  // handler k; the routine's body runs when the handler declines.
  op_fp,
  op_fp_last = op_fp + nr_fast_fp_ops - 2,
  // A form writing only register 0: nothing to do.
  op_nop,
  // BC1 of a likely form.
  op_bc1l,
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  op_##NAME##_##TABLE,
#include "itable.def"
#undef FORM
  nr_fast_ops
};
inline constexpr unsigned op_forms = op_RSVD_SPECIAL;
static_assert(nr_fast_ops == op_forms + nr_itable_entries && nr_fast_ops <= 256);

inline constexpr auto fast_op_kinds = [] {
  std::array<fast_kind, nr_fast_ops> kinds{};
  for (unsigned op = 0; op < nr_fast_ops; ++op)
    kinds[op] = op >= op_forms   ? fast_form_kinds[op - op_forms]
                : op == op_step  ? fast_kind::step
                : op == op_body  ? fast_kind::routine
                : op == op_nop   ? fast_kind::nop
                : op == op_bc1l  ? fast_kind::bc1_likely
                                 : fast_kind::fp;
  return kinds;
}();
constexpr fast_kind kind_of(unsigned op) { return fast_op_kinds[op]; }

constexpr bool is_branch(unsigned op) {
  return kind_of(op) >= fast_kind::branch && kind_of(op) <= fast_kind::jump;
}
constexpr bool is_likely(unsigned op) {
  return kind_of(op) == fast_kind::likely || kind_of(op) == fast_kind::bc1_likely;
}
constexpr bool is_fp(unsigned op) { return op >= op_fp && op <= op_fp_last; }
// The branches whose target the decoder can find.
constexpr bool is_pc_relative(unsigned op) {
  return kind_of(op) >= fast_kind::branch && kind_of(op) < fast_kind::jump;
}
// The branches whose target the decoder knows: the pc-relative ones, J and
// JAL.
constexpr bool has_fixed_target(unsigned op) {
  return is_pc_relative(op) || op == op_J_NORMAL || op == op_JAL_NORMAL;
}

// Pairs of words that one handler runs: two of the simple forms compiled
// loops hold most (the pair column of itable.def), the no-operations that
// space the reads of HI and LO from the next multiply or divide, and the
// trap on a zero divisor that follows a divide. Either may fail: the pair
// then tries again with the TLB misses and leaves at the word that cannot
// finish (after the first's work when it is the second). (A store first
// reaches decoded code only by a TLB miss, as a page holding it never
// enters the write TLB; there, when it wrote the second word, the pair goes
// on at that word's marked entry.)
// Any of these operations pairs with any of them, in either place.
enum class fast_pairing : uint8_t { alone, pairs };
inline constexpr fast_pairing form_pairings[] = {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  fast_pairing::PAIR,
#include "itable.def"
#undef FORM
};
static_assert(std::size(form_pairings) == nr_itable_entries);
constexpr bool pairs(unsigned op) {
  return op == op_nop ||
         (op >= op_forms && form_pairings[op - op_forms] == fast_pairing::pairs);
}

// The operations that pred holds of, in order of their numbers.
template <class Pred>
constexpr unsigned count_ops(Pred pred) {
  unsigned n = 0;
  for (unsigned op = 0; op < nr_fast_ops; ++op) n += pred(op);
  return n;
}
template <unsigned N, class Pred>
constexpr std::array<fast_op, N> ops_where(Pred pred) {
  std::array<fast_op, N> list{};
  unsigned n = 0;
  for (unsigned op = 0; op < nr_fast_ops; ++op)
    if (pred(op)) list[n++] = fast_op(op);
  return list;
}
// The place of each operation in a list, or -1 (a lookup for the decoder).
template <size_t N>
constexpr std::array<int8_t, nr_fast_ops> places_in(const std::array<fast_op, N> &list) {
  std::array<int8_t, nr_fast_ops> places{};
  for (int8_t &p : places) p = -1;
  for (size_t i = 0; i < N; ++i) places[list[i]] = int8_t(i);
  return places;
}

inline constexpr unsigned nr_pair_ops = count_ops(pairs);
inline constexpr auto pair_ops = ops_where<nr_pair_ops>(pairs);
inline constexpr unsigned nr_pairs = nr_pair_ops * nr_pair_ops;
inline constexpr auto pair_places = places_in(pair_ops);
// The pair handler's place in its table, or -1 when the two do not pair.
constexpr int pair_index(unsigned first, unsigned second) {
  const int i = pair_places[first], j = pair_places[second];
  return i < 0 || j < 0 ? -1 : i * int(nr_pair_ops) + j;
}

// A multiply or divide and a move from HI or LO right after it (the paired
// forms of those kinds), which takes the time of both words from one
// reading of the countdown: the handler's place in its table, or -1.
constexpr bool hilo_pair_first(unsigned op) { return pairs(op) && kind_of(op) == fast_kind::hilo; }
constexpr bool hilo_pair_second(unsigned op) {
  return pairs(op) && kind_of(op) == fast_kind::hilo_rd;
}
inline constexpr auto hilo_pair_firsts =
    ops_where<count_ops(hilo_pair_first)>(hilo_pair_first);
inline constexpr auto hilo_pair_seconds =
    ops_where<count_ops(hilo_pair_second)>(hilo_pair_second);
inline constexpr unsigned nr_hilo_pairs =
    std::size(hilo_pair_firsts) * std::size(hilo_pair_seconds);
// The no-operations a hilo pair's handler runs after it, at most: those that
// space the move from the next multiply or divide.
inline constexpr unsigned max_hilo_nops = 2;
inline constexpr unsigned max_span = 2 + max_hilo_nops;
inline constexpr auto hilo_first_places = places_in(hilo_pair_firsts);
inline constexpr auto hilo_second_places = places_in(hilo_pair_seconds);
constexpr int hilo_pair_index(unsigned first, unsigned second) {
  const int i = hilo_first_places[first], j = hilo_second_places[second];
  return i < 0 || j < 0 ? -1 : i * int(std::size(hilo_pair_seconds)) + j;
}

// What the second word of a pair takes straight from the first's result (in
// a host register) instead of from r[]: the decoder picks the variant for the
// pair's fields (feed_of), and r[] is written all the same, for the words
// after the pair and for a second word that runs again from r[]. Under
// feed_rs_over and feed_rt_over the second word also writes that register
// and reads it no other way, as compilers' temporaries go: the first's
// write is dead then, and made only when the second cannot finish.
enum pair_feed : uint8_t { feed_none, feed_rs, feed_rt, feed_rs_over, feed_rt_over, nr_pair_feeds };
// The field a feed goes to.
constexpr pair_feed fed_field(pair_feed f) {
  return f == feed_rs_over ? feed_rs : f == feed_rt_over ? feed_rt : f;
}
constexpr bool overwrites(pair_feed f) { return f == feed_rs_over || f == feed_rt_over; }

// Whether a form's format has one of the fields (itable.def).
constexpr bool format_has(unsigned op, std::string_view a, std::string_view b = {}) {
  return op >= op_forms &&
         itable_each_field(itable_forms[op - op_forms].format,
                           [&](int, std::string_view v, int) { return v == a || v == b; });
}
// What a form reads: its rs (the base of a load or store) and its rt, when
// its format has the field and it is no destination; what it writes, by
// its fast kind: rd for the register forms and the moves from HI and LO,
// rt for the immediate forms and the loads.
// (Tabled: decoding asks it of every word.)
inline constexpr auto op_reads_rs = [] {
  std::array<bool, nr_fast_ops> reads{};
  for (unsigned op = 0; op < nr_fast_ops; ++op) reads[op] = format_has(op, "RS", "BASE");
  return reads;
}();
inline constexpr auto op_reads_rt = [] {
  std::array<bool, nr_fast_ops> reads{};
  for (unsigned op = 0; op < nr_fast_ops; ++op)
    reads[op] = format_has(op, "RT") && kind_of(op) != fast_kind::imm &&
                kind_of(op) != fast_kind::imm_trap && kind_of(op) != fast_kind::load;
  return reads;
}();
constexpr bool reads_rs(unsigned op) { return op_reads_rs[op]; }
constexpr bool reads_rt(unsigned op) { return op_reads_rt[op]; }
constexpr bool pair_reads_rs(unsigned op) { return reads_rs(op); }
constexpr bool pair_reads_rt(unsigned op) { return reads_rt(op); }
// Whether the pair form writes a register: into rd or into rt.
constexpr bool pair_writes_rd(unsigned op) {
  return kind_of(op) == fast_kind::reg || kind_of(op) == fast_kind::hilo_rd;
}
constexpr bool pair_writes_rt(unsigned op) {
  return kind_of(op) == fast_kind::imm || kind_of(op) == fast_kind::load;
}
// Whether a pair of first and second has a handler for feed f.
constexpr bool pair_feeds(unsigned first, unsigned second, pair_feed f) {
  if (!(pair_writes_rd(first) || pair_writes_rt(first))) return f == feed_none;
  if (overwrites(f) && !(pair_writes_rd(second) || pair_writes_rt(second))) return false;
  const pair_feed g = fed_field(f);
  return g == feed_none || (g == feed_rs && pair_reads_rs(second)) ||
         (g == feed_rt && pair_reads_rt(second));
}

// Forms that only write their destination: with register 0 as the
// destination they do nothing (the trapping ADD, SUB and ADDI still test).
constexpr bool writes_only_rd(unsigned op) { return kind_of(op) == fast_kind::reg; }
constexpr bool writes_only_rt(unsigned op) { return kind_of(op) == fast_kind::imm; }
// The loads, which still access memory with register 0 as the destination:
// those run their routine's body, so that the handlers never write
// register 0.
constexpr bool loads_rt(unsigned op) { return kind_of(op) == fast_kind::load; }

}  // namespace fast_blocks

#endif
