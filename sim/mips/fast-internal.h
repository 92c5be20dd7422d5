// What the parts of the fast engine share: decoded entries and pages, the
// engine's state and the context the handlers run in (the operations they
// run, and which of them pair, in fast-ops.h). fast-decode.cpp decodes
// words into entries; fast-pages.cpp keeps the pages, TLBs and store
// markers; the handlers (fast-handlers.h) are built of
// fast-chain.h and fast-contexts.h, tabled by fast-tables.h; fast-jit.cpp
// keeps and runs the pages' strands, which fast-strand.cpp writes in the
// code of fast-x86.h.
//
// Terms, used in this sense throughout:
//   step      the per-instruction engine (engine.cpp), the reference: a word
//             the fast engine leaves to it is stepped (fast_kind::step)
//   routine   a form's semantic routine (semantics.h) with its frame; a form
//             with no handler runs its routine's body in a block
//   body      a form's own work, shared by both engines (forms-*.h), each
//             running it in a context of its own (fast-contexts.h)
//   handler   the function that runs a decoded entry's words and goes on to
//             the next entry's handler (fast_fn)
//   block     decoded words of one page run in a row: up to a branch and its
//             delay slot, a stepped word, or the page's end
//   head      a block's start, where its run is charged; a head handler finds
//             the block's entry by its address
//   pair      two words that one handler runs (pair_ops; a hilo pair also
//             runs the no-operations after it)
//   span      the words an entry's handler runs (1, 2 for a branch or a pair,
//             up to max_span)
//   feed      a pair's second word taking the first's result in place of its
//             rs or rt, from a host register (pair_feed)
//   carry     the value a handler's last word wrote, handed to the next
//             handler in a host register
//   window    simulated addresses that one plain buffer holds, reached by one
//             compare and one addition (direct_window)
//   charge    taking a block's run from the event countdown at its head; a
//             handler that leaves early gives back what is left of it
//   marker    an entry's handler replaced because its word was written: run,
//             it decodes its page again
//   strand    host code written for a decoded page on x86-64 hosts
//             (fast-jit.h): the simple words written out, the others calls
//             of their handlers, each block's end a jump of its own
#ifndef SIM_MIPS_FAST_INTERNAL_H
#define SIM_MIPS_FAST_INTERNAL_H

#include <array>
#include <atomic>
#include <bitset>
#include <exception>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fast-fp.h"
#include "fast-jit.h"
#include "fast-ops.h"
#include "fast-pages.h"
#include "itable.h"
#include "sim-events.h"
#include "sim-main.h"

namespace fast_blocks {

struct fast_ctx;
struct fast_entry;
struct handler_tables;

// A handler runs its entry's word and goes on to the next entry's handler;
// it returns a null entry when the per-instruction engine must go on (at
// the context's exit address). Without tail calls it returns the next entry
// and its carry instead, which the dispatch loop or the strand runs. carry
// is r[e->in]: the handler before passes it from a host register (the value
// its last word wrote), every other caller reads it from r[].
struct fast_next {
  fast_entry *e;
  unsigned_word carry;
};
using fast_fn = fast_next (*)(fast_ctx &c, fast_entry *e, unsigned_word *r, unsigned_word carry);

// One decoded word: its handler (run within a block), its handler as a
// taken branch's delay slot (which goes on at the context's head), its
// fields, and the run length to the end of its block (delay slot included).
struct fast_entry {
  fast_fn fn;
  fast_fn slot;
  // The sign-extended immediate, the jump's index field, or for op_body and
  // the op_fp forms the word as the routines take it.
  uint32_t imm;
  sim_cia pc;  // the word's address
  uint16_t run;
  uint8_t op;
  uint8_t rs, rt, rd, sa;
  uint8_t row;  // instruction number, for op_body
  // The words fn runs: 2 for a branch and its slot or a pair (up to 4 for a
  // hilo pair and the no-operations after it), else 1. A write of any of
  // them must mark this entry, and a block's part must not end among them.
  uint8_t span;
  // The register the previous word writes and fn takes as its carry in
  // place of its rs or rt (0: none).
  uint8_t in;
  // Its page's strand has code for it, which it gets when first entered
  // from outside (fast-jit.cpp).
  bool waits;
  // A fixed target (has_fixed_target) in the branch's own page: the byte
  // offset from this entry to the target's entry, found at decode.
  int32_t to;
  // Its word's code in the page's strand (fast-jit.h), or null.
  const unsigned char *code;
};
static_assert(sizeof(fast_entry) == 48, "an entry is six words");

// The register a pair form writes (0: none). Inlined: a handler's common
// path makes no call.
[[gnu::always_inline]] constexpr unsigned pair_dest(const fast_entry &a) {
  return pair_writes_rd(a.op) ? a.rd : pair_writes_rt(a.op) ? a.rt : 0;
}
// The value a handler whose last word is e passes on as its successor's
// carry: what that word wrote (read back, so that a conditional move's
// register counts as written either way), else the carry it took.
template <unsigned Op>
[[gnu::always_inline]] inline unsigned_word carry_out(const fast_entry &e, const unsigned_word *r,
                                                      unsigned_word carry) {
  if constexpr (pair_writes_rd(Op)) return r[e.rd];
  else if constexpr (pair_writes_rt(Op)) return r[e.rt];
  else return carry;
}

// The feed of the pair a, b (a first, both pair_ops): b's rs, else its rt,
// when it is the register a writes; an overwriting feed when b also writes
// that register and reads it through the feed only. Register 0 is never
// fed: a write there is cleared again (MFHI, MFLO) and reads as 0.
constexpr pair_feed feed_of(const fast_entry &a, const fast_entry &b) {
  const unsigned d = pair_dest(a);
  if (d == 0) return feed_none;
  const bool over = pair_dest(b) == d;
  const bool reads_rt = pair_reads_rt(b.op) && b.rt == d;
  if (pair_reads_rs(b.op) && b.rs == d) return over && !reads_rt ? feed_rs_over : feed_rs;
  if (reads_rt) return over ? feed_rt_over : feed_rt;
  return feed_none;
}

// Whether the words at a and b (a first) are a left/right pair of loads or
// stores that moves the one word at the lower address of the two in the
// target's byte order: the same registers (a load's base not its
// destination, which the first would change) and the left form at the
// word's most significant byte. 0: not such a pair; 1: left form first;
// 2: right form first.
template <bool Big>
constexpr int word_pair_of(const fast_entry &a, const fast_entry &b) {
  const bool load = (a.op == op_LWL_NORMAL && b.op == op_LWR_NORMAL) ||
                    (a.op == op_LWR_NORMAL && b.op == op_LWL_NORMAL);
  const bool store = (a.op == op_SWL_NORMAL && b.op == op_SWR_NORMAL) ||
                     (a.op == op_SWR_NORMAL && b.op == op_SWL_NORMAL);
  if (!(load || store) || a.rs != b.rs || a.rt != b.rt || (load && a.rs == a.rt)) return 0;
  const bool left_first = a.op == op_LWL_NORMAL || a.op == op_SWL_NORMAL;
  const fast_entry &left = left_first ? a : b, &right = left_first ? b : a;
  const uint32_t lowest = Big ? left.imm : right.imm, highest = Big ? right.imm : left.imm;
  if (highest != lowest + 3) return 0;
  return left_first ? 1 : 2;
}

// One page's entries, and one past its end that goes on at the next page.
// The entry past the end holds the next page's first word as the slot of a
// branch in the last word, when one plain buffer holds that word (next_host);
// slot_on_next tells that the last word is such a branch, so that a write of
// that word must mark it.
//
// While the profile counts forms, the words run are counted as the countdown
// is charged: a charge of n words at entry i adds one to starts[i] and takes
// one from starts[i + n], a give-back does the opposite, so that a word's
// count is the sum of starts up to its own (flush_counts). Pages are aligned
// to page_align, so that an entry finds its page.
inline constexpr uintptr_t page_align = 64 * 1024;
// What a strand's branch to a fixed target in another page found there the
// last time: the target's run and code, while the strands' epoch
// (fast_ctx::strand_epoch) is the one it was found in.
struct jit_link {
  uint32_t epoch;
  uint32_t run;
  const unsigned char *code;
};
inline constexpr unsigned links_per_page = words_per_page / 2;
struct alignas(page_align) fast_page {
  address_word base;
  const unsigned_1 *host;
  const unsigned_1 *next_host;
  unsigned char *code;  // its strand (fast-jit.h), or null
  bool slot_on_next;
  // Handler calls left before the page gets its strand while the run that
  // decoded it goes on (fast-jit.h).
  uint16_t strand_after;
  uint32_t decoded_in;  // that run (fast_ctx::run)
  fast_entry e[words_per_page + 1];
  uint32_t starts[words_per_page + 2];
  jit_link links[links_per_page];
  // Of the strand's words: those whose code it may run, as reached from the
  // words entered so far (live), and those marked since it was written
  // while not live, whose code it keeps and must not run (stale).
  std::bitset<words_per_page> live, stale;
};
static_assert(sizeof(fast_page) == page_align, "a page's entries fit its alignment");

// Whether p's strand is still to wait: p was decoded in this run, and its
// handlers have not yet been called strand_wait times.
inline bool strand_waits(const fast_page &p, uint32_t run) {
  return p.strand_after != 0 && p.decoded_in == run;
}

// The page of an entry.
inline fast_page &page_holding(const fast_entry *e) {
  return *reinterpret_cast<fast_page *>(reinterpret_cast<uintptr_t>(e) & ~(page_align - 1));
}

// Adds the words p counted to the profile counters and starts its counts
// again (fast-pages.cpp).
void flush_counts(sim_cpu *cpu, fast_page &p);

// The handlers' context: the processor, its engine, the direct windows and
// the host-pointer TLBs (here, so that a handler reaches them without a
// load), and the state of one run. The engine keeps it.
struct fast_ctx {
  SIM_DESC sd;
  sim_cpu *cpu;
  fast_engine &fe;
  sim_events &events;
  // The event countdown while handlers run, one load nearer than the
  // events' own, which gets it back whenever the handlers leave or a
  // routine's body runs.
  int32_t countdown = 0;
  // The widest plain storage a read (a write) missed the TLB in; the write
  // window never holds decoded code, as the write TLB does not.
  direct_window read_direct;
  direct_window write_direct;
  // The plain range the write window was last sought in (since a decode).
  plain_range write_tried;
  tlb_line read_tlb[tlb_lines];
  tlb_line write_tlb[tlb_lines];
  // The page holding decoded code that a store last went to: such a page
  // never enters the write TLB, and data next to code is written often. Its
  // words whose marks are still in place (since the last decode): writing
  // them again marks nothing new. A byte a word (1 when marked), which a
  // strand's store tests with one compare (fast-strand.cpp).
  tlb_line code_write;
  std::array<uint8_t, words_per_page> code_marked;
  // The block head of a jump: its handler and target, and the target's
  // entry when the handler is direct_head (a target in the branch's page).
  fast_entry head;
  fast_entry *target;
  sim_cia exit;     // where the per-instruction engine goes on
  // The taken branch whose slot runs: the register it linked (0: none) and
  // that register's value before.
  unsigned link;
  unsigned_word saved;
  uintptr_t stack_limit;  // the dispatch loop's stack pointer less stack_room
  // A block that only partly fits the countdown runs up to the entry `stop`,
  // whose handler (stop_fn) run_stop stands in for.
  fast_entry *stop;
  fast_fn stop_fn;
  // Set when a strand is dropped (a write marked its page, or every page
  // went): a strand running tests it after each call and leaves.
  bool dropped = false;
  // Counts every change of the strands (a strand written or dropped, every
  // page gone): the links found before no longer hold. Never 0.
  uint32_t strand_epoch = 1;
  // Counts the engine's runs (each call of run_blocks).
  uint32_t run = 0;
  // What a handler under a strand caught, thrown again when the handlers
  // have returned (caught, fast-chain.h).
  std::exception_ptr thrown;

  fast_ctx(SIM_DESC sd_, sim_cpu *cpu_, fast_engine &fe_)
      : sd(sd_), cpu(cpu_), fe(fe_), events(sd_->base.events) {
    flush_tlbs();
  }
  void flush_tlbs() {
    read_direct = no_window;
    for (tlb_line &l : read_tlb) l = empty_line;
    flush_write_tlb();
    code_write = empty_line;
  }
  void flush_write_tlb() {
    write_direct = no_window;
    write_tried = {};
    for (tlb_line &l : write_tlb) l = empty_line;
    code_marked.fill(0);
  }
  // Host storage of an aligned access of S bytes at addr through the window,
  // then the TLB; null on a miss of both (or when addr is not aligned).
  template <unsigned S = 1>
  [[gnu::always_inline]] unsigned_1 *read_hit(address_word addr) {
    if (unsigned_1 *p = direct_hit<S>(read_direct, addr)) [[likely]]
      return p;
    return tlb_hit<S>(read_tlb, addr);
  }
  template <unsigned S = 1>
  [[gnu::always_inline]] unsigned_1 *write_hit(address_word addr) {
    if (unsigned_1 *p = direct_hit<S>(write_direct, addr)) [[likely]]
      return p;
    return tlb_hit<S>(write_tlb, addr);
  }
  // Ready for a run from the per-instruction engine.
  void start() {
    head = {};
    target = nullptr;
    exit = 0;
    link = 0;
    saved = 0;
    stop = nullptr;
    stop_fn = nullptr;
  }
};

}  // namespace fast_blocks

// The decoded pages, the store markers and the handlers' context (with the
// TLBs) of a processor.
//
// Decoded pages come from a store of a fixed number (page_budget), as a code
// cache's lines do: when a page is wanted and the store is full, every page
// is dropped and decoding starts again. A program's code that is run often
// fits many times over; a jump into memory that holds no code, which slides
// through it, then costs bounded memory. The store is host memory that is
// touched only as pages are decoded.
struct fast_engine {
  using fast_fn = fast_blocks::fast_fn;
  using fast_page = fast_blocks::fast_page;
  static constexpr unsigned page_budget = 512;  // 2 MB of code, 32 MB of entries

  unsigned generation = 0;
  int byte_order = 0;
  bool counting = false;  // the pages count the words run (fast_page)
  std::unordered_map<address_word, fast_page *> pages;
  std::vector<fast_page *> page_list;  // the same pages, for the markers
  fast_page *recent[fast_blocks::page_cache_lines] = {};
  fast_fn redecode = nullptr;  // handler of a marked entry, of the byte order
  const fast_blocks::handler_tables *tables = nullptr;  // those of the byte order
  // The strands of the store's pages (null: the handlers chain).
  std::unique_ptr<fast_blocks::jit_code, fast_blocks::jit_free> jit;
  fast_blocks::fast_ctx ctx;
  // The pages reached once and not decoded (bounded: forgotten when full),
  // and the cold page with the last of its words run (none at first).
  std::unordered_set<address_word> seen;
  static constexpr size_t seen_bound = 16384;
  address_word cold_base = 0;
  sim_cia cold_last = ~sim_cia(0);

  // The wait a page decoded now has for its strand: strand_wait at first,
  // none once decoded pages went, as the pages decoded again then ran
  // before.
  uint16_t strand_after = fast_blocks::strand_wait;

  fast_engine(SIM_DESC sd, sim_cpu *cpu) : ctx(sd, cpu, *this) {}
  // Drops every decoded page (their counts must have been added).
  void flush() {
    if (!page_list.empty()) strand_after = 0;
    ctx.dropped = true;
    ++ctx.strand_epoch;
    pages.clear();
    page_list.clear();
    std::memset(recent, 0, sizeof recent);
    ctx.flush_tlbs();
  }
  // A page of the store for a page not yet decoded, or null when the store
  // is full (fast-pages.cpp).
  fast_page *new_page();

  // Code reached for the first time is not decoded: the per-instruction
  // engine runs it, as code that runs once is not worth a page's decoding.
  // A page is decoded when a block head reaches it again, or when the words
  // run in it go back to an address not above the last (a loop). Whether
  // the page at base, reached at pc, is left to the per-instruction engine
  // (the first time; it is the cold page then).
  bool first_reach(address_word base, sim_cia pc) {
    if (seen.erase(base)) return false;
    if (seen.size() >= seen_bound) seen.clear();
    seen.insert(base);
    cold_base = base;
    cold_last = pc;
    return true;
  }
  // Whether the per-instruction engine runs cia too: a word after the last
  // one run in the cold page.
  bool stays_cold(sim_cia cia) {
    if (((cia ^ cold_base) & ~(fast_blocks::page_size - 1)) != 0 || cia <= cold_last) return false;
    cold_last = cia;
    return true;
  }
  // Whether f(host, bytes) is true of one of the host ranges that decoded
  // code covers: each decoded page, and the next page's first word where a
  // page's last word is a branch whose slot lies there.
  template <class F>
  bool any_code_range(F f) const {
    for (const fast_page *p : page_list)
      if (f(p->host, unsigned(fast_blocks::page_size)) || (p->slot_on_next && f(p->next_host, 4u)))
        return true;
    return false;
  }
  // Whether the host range [host, host + page_size) overlaps decoded code.
  bool holds_code(const unsigned_1 *host) const;
  // Marks the entries of the words a write of n bytes at host touches, and
  // the word before the first when it is a branch, which runs the next word
  // as its slot.
  void mark(const unsigned_1 *host, unsigned n);

 private:
  struct free_store {
    void operator()(fast_page *p) const;
  };
  std::unique_ptr<fast_page[], free_store> store;
  size_t store_used = 0;  // the store's pages ever handed out (the rest are zero)
};

namespace fast_blocks {

// The slots of the handler tables, of handlers or of their places (T): the
// handlers of each operation, within a block and as a taken branch's slot,
// and of the branches by their slot (a no-operation or not) and target
// (fixed and in the branch's page or not). The first dimension of run,
// branch, pair and hilo_pair is the field (feed_none, feed_rs, feed_rt)
// that takes the carry.
template <class T>
struct handler_slots {
  T run[3][nr_fast_ops];
  T slot[nr_fast_ops];
  T branch[3][2][2][nr_fast_ops];  // [carry][NopSlot][Direct]
  T pair[3][nr_pair_feeds][nr_pairs];  // [carry][feed][pair_index]
  // A multiply or divide and a move from HI or LO into a register other
  // than 0 (hilo_pair_index).
  T hilo_pair[3][max_hilo_nops + 1][nr_hilo_pairs];  // [carry][nops][hilo_pair_index]
};
// Each slot's handler by its place in a packed list (0: none), as most
// slots have none: the list is small and the places are constant data.
using handler_places = handler_slots<uint16_t>;

// A handler in the packed list: its distance from the address of the
// tables' fill function (which is no handler), 0 for none. Half a pointer,
// so that a small program's decoding writes fewer pages of the list.
using handler_offset = int32_t;

struct handler_group;

// The handlers of one byte order, and the head of a block found by its
// address. An operation's own handlers (with the hilo pairs it starts) are
// put in fns when first asked for, and each pair's when it is: a small
// program decodes few operations and fewer pairs, so it runs little of the
// fill code and writes few of fns's pages.
struct handler_tables {
  const handler_places *at;
  const handler_offset *fns;
  std::atomic<bool> *ready;       // whether each operation's own are in fns
  std::atomic<bool> *pair_ready;  // whether each pair's are (by pair_index)
  void (*fill)(unsigned op);      // puts them there; its address is the base
  void (*fill_pair)(unsigned pair_index);
  // A left/right pair that moves one whole word (word_pair_of): [Store][LeftFirst].
  fast_fn word_pair[2][2];
  fast_fn head;
  handler_group group(unsigned op) const;
  fast_fn run(pair_feed c, unsigned op) const;
};

// The handlers of one operation's group: its own, and the pairs and hilo
// pairs it starts (null: no such handler).
struct handler_group {
  const handler_tables &t;
  unsigned op;
  fast_fn of(uint16_t place) const {
    const handler_offset d = t.fns[place];
    return d == 0 ? nullptr
                  : reinterpret_cast<fast_fn>(reinterpret_cast<uintptr_t>(t.fill) +
                                              uintptr_t(intptr_t(d)));
  }
  fast_fn run(pair_feed c) const { return of(t.at->run[c][op]); }
  fast_fn slot() const { return of(t.at->slot[op]); }
  fast_fn branch(pair_feed c, bool nop_slot, bool direct) const {
    return of(t.at->branch[c][nop_slot][direct][op]);
  }
  fast_fn pair(pair_feed c, pair_feed feed, unsigned pair_index) const {
    if (!t.pair_ready[pair_index].load(std::memory_order_acquire)) [[unlikely]]
      t.fill_pair(pair_index);
    return of(t.at->pair[c][feed][pair_index]);
  }
  fast_fn hilo_pair(pair_feed c, unsigned nops, unsigned hilo_pair_index) const {
    return of(t.at->hilo_pair[c][nops][hilo_pair_index]);
  }
};

inline handler_group handler_tables::group(unsigned op) const {
  if (!ready[op].load(std::memory_order_acquire)) [[unlikely]]
    fill(op);
  return {*this, op};
}
inline fast_fn handler_tables::run(pair_feed c, unsigned op) const { return group(op).run(c); }
// The tables of each byte order, plain or counting the words run
// (fast-tables-el.cpp, fast-tables-eb.cpp).
const handler_tables &little_handlers(bool counting);
const handler_tables &big_handlers(bool counting);
template <bool Big>
inline const handler_tables &handlers_of(bool counting) {
  return Big ? big_handlers(counting) : little_handlers(counting);
}

// A miss of the window and the TLB (fast-pages.cpp): the host storage of the
// access, entered in its TLB (and its plain storage made the window when it
// is wider), or null when the page is not one plain buffer (the
// per-instruction engine then runs the access). Pages that hold decoded code
// never enter the write TLB nor the write window; a store there marks the
// words it writes first.
unsigned_1 *read_miss(fast_ctx &c, address_word addr);
unsigned_1 *write_miss(fast_ctx &c, address_word addr, unsigned n);
// The host bytes of an aligned store of n bytes at addr when it goes to the
// code page a store last went to and to words whose marks are in place (it
// marks nothing new then), else null.
inline unsigned_1 *marked_code_hit(const fast_ctx &c, address_word addr, unsigned n) {
  const unsigned first = (addr & (page_size - 1)) / 4, last = first + (n - 1) / 4;
  if (c.code_write.tag != (addr & ~(page_size - 1)) || !c.code_marked[first] ||
      !c.code_marked[last])
    return nullptr;
  return reinterpret_cast<unsigned_1 *>(c.code_write.addend + addr);
}

// The decoded page holding pc, a block head that the page cache missed,
// decoded now if need be (fast-pages.cpp); null when no plain buffer holds
// the whole page, or when the per-instruction engine is to run the page as
// code reached for the first time (fast_engine::first_reach).
template <bool Big>
fast_page *page_miss(fast_engine &fe, sim_cpu *cpu, sim_cia pc);

// Decodes the words of p again (fast-decode.cpp).
template <bool Big>
void decode_page(fast_engine &fe, fast_page &p);

// The processor's engine, made when first used.
fast_engine *engine_of(sim_cpu *cpu);

}  // namespace fast_blocks

#endif
