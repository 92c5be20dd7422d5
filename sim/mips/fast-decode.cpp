// The fast engine's decoding: the operation and fields of each word of a
// page, the runs to the end of its block, and each entry's handler.
#include <bitset>

#include "fast-internal.h"
#include "forms-branch.h"
#include "idecode.h"
#include "support.h"

namespace fast_blocks {

namespace {

// The operation of a word the decoder gave row, before its fields are seen
// (register 0 as a destination, the coprocessor-1 handlers, likely BC1).
constexpr fast_op op_of_row(int row) {
  switch (fast_form_kinds[row]) {
  case fast_kind::step: return op_step;
  case fast_kind::routine: return op_body;
  default: return fast_op(op_forms + unsigned(row));
  }
}

// The decoder's leaf that names the row a word goes to (-1: refused).
struct row_leaf {
  template <itable_index I>
  int hit() { return I; }
  int refuse() { return -1; }
  int bad_switch() { return -1; }
};

// A decoded branch's fields as the shared branch forms read them, for its
// target.
struct decoded_branch {
  const fast_entry &e;
  sim_cia pc() const { return e.pc; }
  unsigned_word simm() const { return e.imm; }
  unsigned_word index() const { return e.imm; }
};

// The entry of p that the branch e goes to by its fixed target
// (has_fixed_target), or -1 when it has none or it lies in another page.
int page_target(const fast_page &p, const fast_entry &e) {
  if (!has_fixed_target(e.op)) return -1;
  const decoded_branch x{e};
  const sim_cia t = is_pc_relative(e.op) ? branch_forms::pc_relative(x) : branch_forms::region(x);
  return (t & ~(page_size - 1)) == p.base ? int((t & (page_size - 1)) / 4) : -1;
}

// The operation and fields of the word w at pc.
void decode_fields(fast_entry &e, instruction_word w, sim_cia pc) {
  row_leaf leaf;
  int row = idecode_tree(w, leaf);
  e.pc = pc;
  e.op = op_step;
  e.row = 0;
  e.span = 1;
  e.to = 0;
  e.code = nullptr;
  if (row >= 0 && (w & idecode_recheck[row].mask) == idecode_recheck[row].value) {
    e.op = op_of_row(row);
    e.row = uint8_t(row);
    if (e.op == op_body)
      if (const fast_fp_op k = fast_fp_decode(row, w); k != fast_fp_none)
        e.op = uint8_t(op_fp + unsigned(k) - 1);
    if (e.op == op_BC1b_COP1S && !fast_fp_plain_branch(w)) e.op = op_bc1l;
    if (loads_rt(e.op) && insn_rt(w) == 0) e.op = op_body;
  }
  e.rs = insn_rs(w);
  e.rt = insn_rt(w);
  e.rd = insn_rd(w);
  e.sa = insn_sa(w);
  e.imm = e.op == op_body || is_fp(e.op)                      ? w
          : (e.op == op_J_NORMAL || e.op == op_JAL_NORMAL) ? insn_instr_index(w)
                                                            : sign_extend16(insn_imm(w));
  if ((writes_only_rd(e.op) && e.rd == 0) || (writes_only_rt(e.op) && e.rt == 0))
    e.op = op_nop;
}

// The same, the zero word's fields made once: zero words (no-operations,
// and the unused rest of a program's last page) are much of some pages.
void decode_word(fast_entry &e, instruction_word w, sim_cia pc) {
  static const fast_entry zero = [] {
    fast_entry z{};
    decode_fields(z, 0, 0);
    return z;
  }();
  if (w != 0) return decode_fields(e, w, pc);
  e = zero;
  e.pc = pc;
}

}  // namespace

template <bool Big>
void decode_page(fast_engine &fe, fast_page &p) {
  const handler_tables &h = handlers_of<Big>(fe.counting);
  fe.tables = &h;
  for (unsigned i = 0; i < words_per_page; ++i)
    decode_word(p.e[i], load32<Big>(p.host + 4 * i), p.base + 4 * i);
  // The end entry goes on at the next page's head; as a slot it runs that
  // page's first word.
  fast_entry &end = p.e[words_per_page];
  end = fast_entry{};
  if (p.next_host) decode_word(end, load32<Big>(p.next_host), p.base + page_size);
  end.pc = p.base + page_size;
  end.run = 0;
  end.fn = h.head;
  end.slot = h.group(end.op).slot();
  // A branch runs here only with a slot that the fast engine runs and that
  // is not itself a branch.
  for (unsigned i = 0; i < words_per_page; ++i) {
    fast_entry &e = p.e[i];
    if (is_branch(e.op) && (p.e[i + 1].op == op_step || is_branch(p.e[i + 1].op)))
      e.op = op_step;
  }
  p.slot_on_next = is_branch(p.e[words_per_page - 1].op);
  // The entries a branch of the page goes to by its fixed target: a taken
  // branch enters those without reading a carry, so they take none.
  std::bitset<words_per_page> targets;
  for (unsigned i = 0; i < words_per_page; ++i)
    if (is_branch(p.e[i].op))
      if (const int t = page_target(p, p.e[i]); t >= 0) targets.set(unsigned(t));
  // (The run of the word after is kept in a register: read back from its
  // entry, just written, it would wait for the store.)
  uint16_t run = 0;
  unsigned zeros = 0;  // the zero words from i on
  for (unsigned i = words_per_page; i-- > 0;) {
    fast_entry &e = p.e[i];
    run = e.op == op_step ? 0 : is_branch(e.op) ? 2 : uint16_t(run + 1);
    e.run = run;
    zeros = load32<Big>(p.host + 4 * i) == 0 ? zeros + 1 : 0;
    // A zero word with two more after it (the unused end of a program's
    // last page, most often) has the handlers of the one after it, which
    // has the same words after it; reading no register, it takes no carry.
    if (zeros >= 3) {
      e.fn = p.e[i + 1].fn;
      e.slot = p.e[i + 1].slot;
      e.span = p.e[i + 1].span;
      e.in = 0;
      continue;
    }
    // The handler taking as its carry the register the word before writes,
    // in the first of e's fields that reads it and has such a handler
    // (pick(field), null when none), else the plain one.
    const unsigned d = i > 0 && !targets[i] ? pair_dest(p.e[i - 1]) : 0;
    const auto carried = [&](auto pick) {
      for (const pair_feed f : {feed_rs, feed_rt})
        if (d != 0 && (f == feed_rs ? e.rs : e.rt) == d)
          if (const fast_fn fn = pick(f)) {
            e.in = uint8_t(d);
            return fn;
          }
      e.in = 0;
      return pick(feed_none);
    };
    const handler_group g = h.group(e.op);
    if (is_branch(e.op)) {
      e.span = 2;
      const bool nop_slot = p.e[i + 1].op == op_nop;
      const int target = page_target(p, e);
      const bool direct = target >= 0;
      if (direct) e.to = (target - int(i)) * int32_t(sizeof(fast_entry));
      e.fn = carried([&](pair_feed f) { return g.branch(f, nop_slot, direct); });
    } else {
      // A pair ends in this page's block.
      const int pair = i + 1 < words_per_page ? pair_index(e.op, p.e[i + 1].op) : -1;
      const int k = pair >= 0 ? hilo_pair_index(e.op, p.e[i + 1].op) : -1;
      const int w = i + 1 < words_per_page ? word_pair_of<Big>(e, p.e[i + 1]) : 0;
      e.span = pair >= 0 || w != 0 ? 2 : 1;
      e.in = 0;
      if (w != 0) {
        e.fn = h.word_pair[e.op == op_SWL_NORMAL || e.op == op_SWR_NORMAL][w == 1];
      } else if (k >= 0 && p.e[i + 1].rd != 0) {
        unsigned nops = 0;
        while (nops < max_hilo_nops && i + 2 + nops < words_per_page &&
               p.e[i + 2 + nops].op == op_nop)
          ++nops;
        e.span = uint8_t(2 + nops);
        e.fn = carried([&](pair_feed f) { return g.hilo_pair(f, nops, unsigned(k)); });
      } else if (pair >= 0) {
        e.fn = carried([&, feed = feed_of(e, p.e[i + 1])](pair_feed f) {
          return g.pair(f, feed, unsigned(pair));
        });
      } else {
        e.fn = carried([&](pair_feed f) { return g.run(f); });
      }
    }
    e.slot = g.slot();
  }
  if (fe.jit && !strand_waits(p, fe.ctx.run)) jit_emit(*fe.jit, fe.ctx, p);
  // Stores through the TLB must now see this page as code.
  fe.ctx.flush_write_tlb();
}

template void decode_page<false>(fast_engine &, fast_page &);
template void decode_page<true>(fast_engine &, fast_page &);

}  // namespace fast_blocks
