// The fast engine (fast-engine.h): decoded pages, host-pointer TLBs, store
// markers and the handlers that run decoded words.
//
// Every decoded word has a handler; handlers chain to the next word's
// handler by tail calls (a loop calls them in turn where the compiler does
// not guarantee tail calls), a branch runs its delay slot itself and goes on
// at the head of the block it reaches. A block is charged at its head, so a
// handler that leaves mid-block gives back the run still charged from its
// word (its entry's run length): the countdown is then exactly the
// per-instruction engine's before that word.
//
// Code written by any path (stores here, every write of the memory core:
// stores of the per-instruction engine, sim_write, the loader, the monitor)
// marks the written word's entry and the one before it (a branch runs the
// next word as its slot); a marked entry reached decodes its page again,
// gives back its old run length and is charged its new one. Host pointers
// (of code pages and of the TLBs) are dropped whenever the memory core's
// maps change.
#include "fast-engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fast-fp.h"
#include "forms-alu.h"
#include "forms-branch.h"
#include "forms-hilo.h"
#include "forms-mem.h"
#include "forms-trap.h"
#include "frame.h"
#include "idecode.h"
#include "sim-core.h"
#include "sim-events.h"
#include "support.h"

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

namespace {

// What the fast engine does with a decoded word. op_step hands the word to
// the per-instruction engine.
enum fast_op : uint8_t {
  op_step,
  // Forms whose routine body runs here, with the exact countdown: they
  // change nothing the fast engine depends on.
  op_body,
  // Coprocessor-1 forms with a fast handler (fast-fp.h): op_fp + k - 1 for
  // handler k; the routine's body runs when the handler declines.
  op_fp,
  op_fp_last = op_fp + nr_fast_fp_ops - 2,
  // A register form writing register 0: nothing to do.
  op_nop,
  // Register forms.
  op_addu, op_subu, op_add, op_sub, op_and, op_or, op_xor, op_nor, op_slt, op_sltu,
  op_sll, op_srl, op_sra, op_sllv, op_srlv, op_srav, op_movn, op_movz,
  // Immediate forms.
  op_addiu, op_addi, op_slti, op_sltiu, op_andi, op_ori, op_xori, op_lui,
  // Loads and stores.
  op_lb, op_lbu, op_lh, op_lhu, op_lw, op_sb, op_sh, op_sw,
  op_lwl, op_lwr, op_swl, op_swr,
  // Multiply, divide and the HI/LO moves.
  op_mult, op_multu, op_div, op_divu, op_mfhi, op_mflo, op_mthi, op_mtlo,
  // Conditional traps.
  op_teq, op_tne, op_tge, op_tgeu, op_tlt, op_tltu,
  op_teqi, op_tnei, op_tgei, op_tgeiu, op_tlti, op_tltiu,
  // Branches and jumps (each with its delay slot), the likely forms after
  // the others.
  op_beq, op_bne, op_blez, op_bgtz, op_bltz, op_bgez, op_bltzal, op_bgezal,
  op_beql, op_bnel, op_blezl, op_bgtzl, op_bltzl, op_bgezl, op_bltzall, op_bgezall,
  op_j, op_jal, op_jr, op_jalr, op_bc1, op_bc1l,
  nr_fast_ops
};

constexpr bool is_branch(unsigned op) { return op >= op_beq; }
// The forms run by run_simple but the stores (which may write the next
// word) pass over the no-operations after the word, up to max_skip of them.
constexpr bool passes_nops(unsigned op) {
  return op >= op_nop && op < op_beq && !(op >= op_sb && op <= op_sw) && op != op_swl &&
         op != op_swr;
}
inline constexpr unsigned max_skip = 3;
constexpr bool is_likely(unsigned op) { return (op >= op_beql && op <= op_bgezall) || op == op_bc1l; }
constexpr bool is_fp(unsigned op) { return op >= op_fp && op <= op_fp_last; }

constexpr fast_op op_of_row(int row) {
  switch (row) {
  case itable_ADDU_SPECIAL: return op_addu;
  case itable_SUBU_SPECIAL: return op_subu;
  case itable_ADD_SPECIAL: return op_add;
  case itable_SUB_SPECIAL: return op_sub;
  case itable_AND_SPECIAL: return op_and;
  case itable_OR_SPECIAL: return op_or;
  case itable_XOR_SPECIAL: return op_xor;
  case itable_NOR_SPECIAL: return op_nor;
  case itable_SLT_SPECIAL: return op_slt;
  case itable_SLTU_SPECIAL: return op_sltu;
  case itable_SLLa_SPECIAL: return op_sll;
  case itable_SRL_SPECIAL: return op_srl;
  case itable_SRA_SPECIAL: return op_sra;
  case itable_SLLV_SPECIAL: return op_sllv;
  case itable_SRLV_SPECIAL: return op_srlv;
  case itable_SRAV_SPECIAL: return op_srav;
  case itable_MOVN_SPECIAL: return op_movn;
  case itable_MOVZ_SPECIAL: return op_movz;
  case itable_ADDIU_NORMAL: return op_addiu;
  case itable_ADDI_NORMAL: return op_addi;
  case itable_SLTI_NORMAL: return op_slti;
  case itable_SLTIU_NORMAL: return op_sltiu;
  case itable_ANDI_NORMAL: return op_andi;
  case itable_ORI_NORMAL: return op_ori;
  case itable_XORI_NORMAL: return op_xori;
  case itable_LUI_NORMAL: return op_lui;
  case itable_LB_NORMAL: return op_lb;
  case itable_LBU_NORMAL: return op_lbu;
  case itable_LH_NORMAL: return op_lh;
  case itable_LHU_NORMAL: return op_lhu;
  case itable_LW_NORMAL: return op_lw;
  case itable_SB_NORMAL: return op_sb;
  case itable_SH_NORMAL: return op_sh;
  case itable_SW_NORMAL: return op_sw;
  case itable_LWL_NORMAL: return op_lwl;
  case itable_LWR_NORMAL: return op_lwr;
  case itable_SWL_NORMAL: return op_swl;
  case itable_SWR_NORMAL: return op_swr;
  case itable_MULT_SPECIAL: return op_mult;
  case itable_MULTU_SPECIAL: return op_multu;
  case itable_DIV_SPECIAL: return op_div;
  case itable_DIVU_SPECIAL: return op_divu;
  case itable_MFHI_SPECIAL: return op_mfhi;
  case itable_MFLO_SPECIAL: return op_mflo;
  case itable_MTHI_SPECIAL: return op_mthi;
  case itable_MTLO_SPECIAL: return op_mtlo;
  case itable_TEQ_SPECIAL: return op_teq;
  case itable_TNE_SPECIAL: return op_tne;
  case itable_TGE_SPECIAL: return op_tge;
  case itable_TGEU_SPECIAL: return op_tgeu;
  case itable_TLT_SPECIAL: return op_tlt;
  case itable_TLTU_SPECIAL: return op_tltu;
  case itable_TEQI_REGIMM: return op_teqi;
  case itable_TNEI_REGIMM: return op_tnei;
  case itable_TGEI_REGIMM: return op_tgei;
  case itable_TGEIU_REGIMM: return op_tgeiu;
  case itable_TLTI_REGIMM: return op_tlti;
  case itable_TLTIU_REGIMM: return op_tltiu;
  case itable_BEQ_NORMAL: return op_beq;
  case itable_BNE_NORMAL: return op_bne;
  case itable_BLEZ_NORMAL: return op_blez;
  case itable_BGTZ_NORMAL: return op_bgtz;
  case itable_BLTZ_REGIMM: return op_bltz;
  case itable_BGEZ_REGIMM: return op_bgez;
  case itable_BLTZAL_REGIMM: return op_bltzal;
  case itable_BGEZAL_REGIMM: return op_bgezal;
  case itable_BEQL_NORMAL: return op_beql;
  case itable_BNEL_NORMAL: return op_bnel;
  case itable_BLEZL_NORMAL: return op_blezl;
  case itable_BGTZL_NORMAL: return op_bgtzl;
  case itable_BLTZL_REGIMM: return op_bltzl;
  case itable_BGEZL_REGIMM: return op_bgezl;
  case itable_BLTZALL_REGIMM: return op_bltzall;
  case itable_BGEZALL_REGIMM: return op_bgezall;
  case itable_J_NORMAL: return op_j;
  case itable_JAL_NORMAL: return op_jal;
  case itable_JR_SPECIAL: return op_jr;
  case itable_JALR_SPECIAL: return op_jalr;
  case itable_BC1b_COP1S: return op_bc1;
  // Load-linked, store-conditional, SYNC and PREF run their routine's body.
  case itable_LL_NORMAL: case itable_SC_NORMAL: case itable_SYNC_SPECIAL:
  case itable_PREF_NORMAL:
    return op_body;
  // The floating-point forms.
  case itable_ABS_fmt_COP1: case itable_ADD_fmt_COP1: case itable_C_cond_fmtb_COP1:
  case itable_CEIL_W_COP1: case itable_CFC1b_COP1: case itable_CTC1b_COP1:
  case itable_CVT_D_fmt_COP1: case itable_CVT_S_fmt_COP1: case itable_CVT_W_fmt_COP1:
  case itable_DIV_fmt_COP1: case itable_FLOOR_W_fmt_COP1: case itable_LDC1b_COP1:
  case itable_LWC1_COP1: case itable_MFC1b_COP1: case itable_MOV_fmt_COP1:
  case itable_MOVtf_SPECIAL: case itable_MOVtf_fmt_COP1: case itable_MOVN_fmt_COP1:
  case itable_MOVZ_fmt_COP1: case itable_MTC1b_COP1: case itable_MUL_fmt_COP1:
  case itable_NEG_fmt_COP1: case itable_RECIP_fmt_COP1: case itable_ROUND_W_fmt_COP1:
  case itable_RSQRT_fmt_COP1: case itable_SDC1b_COP1: case itable_SQRT_fmt_COP1:
  case itable_SUB_fmt_COP1: case itable_SWC1_COP1: case itable_SWXC1_COP1X:
  case itable_TRUNC_W_COP1:
    return op_body;
  default: return op_step;
  }
}

// Register forms that only write their destination: with register 0 as the
// destination they do nothing (the trapping ADD and SUB still test).
constexpr bool writes_only_rd(unsigned op) {
  return op >= op_addu && op <= op_movz && op != op_add && op != op_sub;
}
constexpr bool writes_only_rt(unsigned op) {
  return op >= op_addiu && op <= op_lui && op != op_addi;
}

inline constexpr unsigned page_bits = 12;
inline constexpr address_word page_size = 1u << page_bits;
inline constexpr unsigned words_per_page = page_size / 4;

struct fast_ctx;
struct fast_entry;

// A handler runs its entry's word and goes on to the next entry's handler;
// it returns null when the per-instruction engine must go on (at the
// context's exit address). Without tail calls it returns the next entry
// instead, which the dispatch loop runs.
using fast_fn = fast_entry *(*)(fast_ctx &c, fast_entry *e, unsigned_word *r);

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
};

// One page's entries, and one past its end that goes on at the next page.
// The entry past the end holds the next page's first word as the slot of a
// branch in the last word, when one plain buffer holds that word (next_host);
// slot_on_next tells that the last word is such a branch, so that a write of
// that word must mark it.
struct fast_page {
  address_word base;
  const unsigned_1 *host;
  const unsigned_1 *next_host;
  bool slot_on_next;
  fast_entry e[words_per_page + 1];
};

// A TLB line: the simulated page (tag) and its host storage. A tag of 1
// (never page-aligned) matches nothing.
struct tlb_line {
  address_word tag;
  unsigned_1 *host;
};
inline constexpr unsigned tlb_lines = 256;
inline constexpr unsigned page_cache_lines = 64;

}  // namespace

struct fast_engine {
  unsigned generation = 0;
  int byte_order = 0;
  std::unordered_map<address_word, std::unique_ptr<fast_page>> pages;
  std::vector<fast_page *> page_list;  // the same pages, for the markers
  fast_page *recent[page_cache_lines] = {};
  tlb_line read_tlb[tlb_lines];
  tlb_line write_tlb[tlb_lines];
  // The page holding decoded code that a store last went to: such a page
  // never enters the write TLB, and data next to code is written often.
  tlb_line code_write;
  fast_fn redecode = nullptr;  // handler of a marked entry, of the byte order

  fast_engine() { flush_tlbs(); }
  void flush_tlbs() {
    for (tlb_line &l : read_tlb) l = {1, nullptr};
    for (tlb_line &l : write_tlb) l = {1, nullptr};
    code_write = {1, nullptr};
  }
  void flush() {
    pages.clear();
    page_list.clear();
    std::memset(recent, 0, sizeof recent);
    flush_tlbs();
  }
  // Whether the host range [host, host + page_size) overlaps a decoded page.
  bool holds_code(const unsigned_1 *host) const {
    for (const fast_page *p : page_list)
      if ((host < p->host + page_size && p->host < host + page_size) ||
          (p->slot_on_next && host <= p->next_host && p->next_host < host + page_size))
        return true;
    return false;
  }
  // Marks the entries of the words a write of n bytes at host touches, and
  // the word before the first when it is a branch, which runs the next word
  // as its slot. (Any other word before needs nothing: reached, a marked
  // word gives back its own run length, which is all the charge of the
  // block before it counted for it.)
  void mark(const unsigned_1 *host, unsigned n) {
    for (fast_page *p : page_list) {
      // The slot of a branch in the last word, on the next page.
      if (p->slot_on_next && host < p->next_host + 4 && p->next_host < host + n)
        p->e[words_per_page - 1].fn = redecode;
      if (!(host < p->host + page_size && p->host < host + n)) continue;
      std::ptrdiff_t first = host < p->host ? 0 : (host - p->host) / 4;
      std::ptrdiff_t last = std::min<std::ptrdiff_t>((host + n - 1 - p->host) / 4,
                                                     words_per_page - 1);
      if (first > 0 && is_branch(p->e[first - 1].op)) p->e[first - 1].fn = redecode;
      for (std::ptrdiff_t i = first; i <= last; ++i) p->e[i].fn = redecode;
    }
  }
};

namespace {

struct fast_ctx {
  SIM_DESC sd;
  sim_cpu *cpu;
  fast_engine &fe;
  sim_events &events;
  // The block head of a jump: its handler and target, and the target's
  // entry when the handler is direct_head (a target in the branch's page).
  fast_entry head;
  fast_entry *target;
  sim_cia exit;     // where the per-instruction engine goes on
  // The taken branch whose slot runs: the register it linked (0: none) and
  // that register's value before.
  unsigned link;
  unsigned_word saved;
  uintptr_t stack;  // the dispatch loop's frame
  // A block that only partly fits the countdown runs up to the entry `stop`,
  // whose handler (stop_fn) run_stop stands in for.
  fast_entry *stop;
  fast_fn stop_fn;
};

// Goes on at entry N: a tail call of its handler, or back to the dispatch
// loop. (The attribute must sit on the return statement itself, hence the
// macro.) FAST_TAIL returns the result of a handler's call, a tail call where
// guaranteed.
#if FAST_TAIL_CALLS
#define FAST_GO(N)                                      \
  do {                                                  \
    fast_entry *next_ = (N);                            \
    [[clang::musttail]] return next_->fn(c, next_, r);  \
  } while (0)
#define FAST_TAIL(...) [[clang::musttail]] return __VA_ARGS__
#elif FAST_SIBLING_CALLS
#define FAST_GO(N)                         \
  do {                                     \
    fast_entry *next_ = (N);               \
    return next_->fn(c, next_, r);         \
  } while (0)
#define FAST_TAIL(...) return __VA_ARGS__
#else
#define FAST_GO(N) return ((void)r, (N))
#define FAST_TAIL(...) return __VA_ARGS__
#endif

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
  c.exit = pc;
  return nullptr;
}

// Leaves before the entry's word with the countdown the per-instruction
// engine has there.
inline fast_entry *fast_leave(fast_ctx &c, const fast_entry *e) {
  c.events.time_from_event += e->run;
  return fast_exit(c, e->pc);
}

// The block head at pc.
inline fast_entry *head_at(fast_ctx &c, sim_cia pc) {
  c.head.pc = pc;
  return &c.head;
}

// The decoder's leaf that names the row a word goes to (-1: refused).
struct row_leaf {
  template <itable_index I>
  int hit() { return I; }
  int refuse() { return -1; }
  int bad_switch() { return -1; }
};

template <bool Big>
inline uint32_t load32(const unsigned_1 *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return Big ? __builtin_bswap32(v) : v;
}

template <bool Big>
inline uint32_t load16(const unsigned_1 *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return Big ? __builtin_bswap16(v) : v;
}

template <bool Big>
inline void store32(unsigned_1 *p, uint32_t v) {
  if (Big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

template <bool Big>
inline void store16(unsigned_1 *p, uint16_t v) {
  if (Big) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}

// Host storage of an access at addr through a TLB line, or null on a miss.
inline unsigned_1 *tlb_hit(tlb_line *tlb, address_word addr) {
  tlb_line &l = tlb[(addr >> page_bits) % tlb_lines];
  if (l.tag != (addr & ~(page_size - 1))) [[unlikely]]
    return nullptr;
  if (!l.host) __builtin_unreachable();  // a line that matches has storage
  return l.host + (addr & (page_size - 1));
}

// A read TLB miss: null when the page is not one plain buffer (the
// per-instruction engine then runs the access).
[[gnu::noinline]] unsigned_1 *read_miss(fast_ctx &c, address_word addr) {
  address_word tag = addr & ~(page_size - 1);
  unsigned_1 *host = sim_core_plain_storage(c.cpu, read_map, tag, page_size);
  if (!host) return nullptr;
  c.fe.read_tlb[(addr >> page_bits) % tlb_lines] = {tag, host};
  return host + (addr & (page_size - 1));
}

// A write TLB miss: pages that hold decoded code never enter the TLB; a
// store there marks the words it writes first.
[[gnu::noinline]] unsigned_1 *write_miss(fast_ctx &c, address_word addr, unsigned n) {
  address_word tag = addr & ~(page_size - 1);
  if (c.fe.code_write.tag == tag) {
    unsigned_1 *p = c.fe.code_write.host + (addr & (page_size - 1));
    c.fe.mark(p, n);
    return p;
  }
  unsigned_1 *host = sim_core_plain_storage(c.cpu, write_map, tag, page_size);
  if (!host) return nullptr;
  unsigned_1 *p = host + (addr & (page_size - 1));
  // The memory core's filter rules out most pages without the walk.
  const sim_core_code_filter &filter = c.sd->base.core.code;
  if ((filter.marks(host) || filter.marks(host + page_size - 1)) && c.fe.holds_code(host)) {
    c.fe.mark(p, n);
    c.fe.code_write = {tag, host};
    return p;
  }
  c.fe.write_tlb[(addr >> page_bits) % tlb_lines] = {tag, host};
  return p;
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
// `ahead` ticks from this word on), and every broken distance rule left to
// the per-instruction engine, which stops the run there with its message.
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
    return c.events.time_of_event - (int64_t(c.events.time_from_event) + ahead);
  }
  sim_cia pc() const { return e.pc; }
  bool too_close(const hilo_access &, const char *) { return false; }
  bool corrupted(const hilo_history &, const hilo_history &) { return false; }
  void in1(unsigned_word) {}
  void in2(unsigned_word, unsigned_word) {}
  void out(unsigned_word) {}
  void out2(unsigned_word, unsigned_word) {}
};

// The fast engine's context of the shared loads and stores (forms-mem.h):
// transfers through the host-pointer TLBs, in the page's byte order. Without
// Miss a TLB miss fails too; an unaligned address always does.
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
  bool load(address_word a, unsigned_word &v) {
    if (a & (S - 1)) return false;
    const unsigned_1 *p = tlb_hit(c.fe.read_tlb, a);
    if constexpr (Miss)
      if (!p) p = read_miss(c, a);
    if (!p) return false;
    if constexpr (S == 1) v = *p;
    else if constexpr (S == 2) v = load16<Big>(p);
    else v = load32<Big>(p);
    return true;
  }
  template <unsigned S>
  bool store(address_word a, unsigned_word v) {
    if (a & (S - 1)) return false;
    unsigned_1 *p = tlb_hit(c.fe.write_tlb, a);
    if constexpr (Miss)
      if (!p) p = write_miss(c, a, S);
    if (!p) return false;
    if constexpr (S == 1) *p = unsigned_1(v);
    else if constexpr (S == 2) store16<Big>(p, uint16_t(v));
    else store32<Big>(p, v);
    return true;
  }
  // The partial-word forms move bytes of one aligned word, which the TLB
  // page holds whole: the word is read (and written back) in one piece.
  static constexpr bool big() { return Big; }
  static constexpr bool reverse() { return false; }  // the fast engine never runs reversed
  static unsigned shift_of(mem_forms::partial p) {
    unsigned off = p.addr & 3;
    return 8 * (Big ? 4 - off - p.n : off);
  }
  bool load_bytes(mem_forms::partial p, unsigned_word &v) {
    const unsigned_1 *h = tlb_hit(c.fe.read_tlb, p.addr);
    if constexpr (Miss)
      if (!h) h = read_miss(c, p.addr);
    if (!h) return false;
    v = (load32<Big>(h - (p.addr & 3)) >> shift_of(p)) & mem_forms::low_bytes_mask(p.n);
    return true;
  }
  bool store_bytes(mem_forms::partial p, unsigned_word v) {
    unsigned_1 *h = tlb_hit(c.fe.write_tlb, p.addr);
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

template <unsigned Op, class X>
[[gnu::always_inline]] inline bool mem_form(X &x) {
  using namespace mem_forms;
  if constexpr (Op == op_lb) return LB(x);
  else if constexpr (Op == op_lbu) return LBU(x);
  else if constexpr (Op == op_lh) return LH(x);
  else if constexpr (Op == op_lhu) return LHU(x);
  else if constexpr (Op == op_lw) return LW(x);
  else if constexpr (Op == op_sb) return SB(x);
  else if constexpr (Op == op_sh) return SH(x);
  else if constexpr (Op == op_sw) return SW(x);
  else if constexpr (Op == op_lwl) return LWL(x);
  else if constexpr (Op == op_lwr) return LWR(x);
  else if constexpr (Op == op_swl) return SWL(x);
  else {
    static_assert(Op == op_swr);
    return SWR(x);
  }
}

template <unsigned Op, class X>
[[gnu::always_inline]] inline bool hilo_form(X &x) {
  using namespace hilo_forms;
  if constexpr (Op == op_mult) return MULT(x);
  else if constexpr (Op == op_multu) return MULTU(x);
  else if constexpr (Op == op_div) return DIV(x);
  else if constexpr (Op == op_divu) return DIVU(x);
  else if constexpr (Op == op_mfhi) return MFHI(x);
  else if constexpr (Op == op_mflo) return MFLO(x);
  else if constexpr (Op == op_mthi) return MTHI(x);
  else {
    static_assert(Op == op_mtlo);
    return MTLO(x);
  }
}

template <unsigned Op, class X>
[[gnu::always_inline]] inline bool trap_form(X &x) {
  using namespace trap_forms;
  if constexpr (Op == op_teq) return TEQ(x);
  else if constexpr (Op == op_tne) return TNE(x);
  else if constexpr (Op == op_tge) return TGE(x);
  else if constexpr (Op == op_tgeu) return TGEU(x);
  else if constexpr (Op == op_tlt) return TLT(x);
  else if constexpr (Op == op_tltu) return TLTU(x);
  else if constexpr (Op == op_teqi) return TEQI(x);
  else if constexpr (Op == op_tnei) return TNEI(x);
  else if constexpr (Op == op_tgei) return TGEI(x);
  else if constexpr (Op == op_tgeiu) return TGEIU(x);
  else if constexpr (Op == op_tlti) return TLTI(x);
  else {
    static_assert(Op == op_tltiu);
    return TLTIU(x);
  }
}

template <unsigned Op, class X>
[[gnu::always_inline]] inline bool alu_form(X &x) {
  using namespace alu_forms;
  if constexpr (Op == op_addu) return ADDU(x);
  else if constexpr (Op == op_subu) return SUBU(x);
  else if constexpr (Op == op_add) return ADD(x);
  else if constexpr (Op == op_sub) return SUB(x);
  else if constexpr (Op == op_and) return AND(x);
  else if constexpr (Op == op_or) return OR(x);
  else if constexpr (Op == op_xor) return XOR(x);
  else if constexpr (Op == op_nor) return NOR(x);
  else if constexpr (Op == op_slt) return SLT(x);
  else if constexpr (Op == op_sltu) return SLTU(x);
  else if constexpr (Op == op_sll) return SLL(x);
  else if constexpr (Op == op_srl) return SRL(x);
  else if constexpr (Op == op_sra) return SRA(x);
  else if constexpr (Op == op_sllv) return SLLV(x);
  else if constexpr (Op == op_srlv) return SRLV(x);
  else if constexpr (Op == op_srav) return SRAV(x);
  else if constexpr (Op == op_movn) return MOVN(x);
  else if constexpr (Op == op_movz) return MOVZ(x);
  else if constexpr (Op == op_addiu) return ADDIU(x);
  else if constexpr (Op == op_addi) return ADDI(x);
  else if constexpr (Op == op_slti) return SLTI(x);
  else if constexpr (Op == op_sltiu) return SLTIU(x);
  else if constexpr (Op == op_andi) return ANDI(x);
  else if constexpr (Op == op_ori) return ORI(x);
  else if constexpr (Op == op_xori) return XORI(x);
  else {
    static_assert(Op == op_lui);
    return LUI(x);
  }
}

// The work of one non-branch word; false when it cannot finish here, with
// nothing changed. Register 0 reads as 0 throughout: no form writes it but
// those that clear it again. Without Miss, an access that misses its TLB
// fails too (the handler then runs the word again with Miss, out of line, so
// that the common path makes no call). The block charged `ahead` ticks from
// this word on (what the HI/LO forms' time is taken back by).
template <unsigned Op, bool Big, bool Miss = false>
[[gnu::always_inline]] inline bool exec(fast_ctx &c, const fast_entry &e, unsigned_word *r,
                                        int32_t ahead) {
  if constexpr (Op == op_nop) {
  } else if constexpr (Op >= op_addu && Op <= op_lui) {
    fast_alu x{e, r};
    if (!alu_form<Op>(x)) return false;
    // The trapping forms are not turned into op_nop with register 0 as their
    // destination.
    if constexpr (Op == op_add || Op == op_sub || Op == op_addi) r[0] = 0;
  }
  else if constexpr (Op >= op_lb && Op <= op_swr) {
    fast_mem<Big, Miss> x{c, e, r};
    if (!mem_form<Op>(x)) return false;
    // A load into register 0.
    if constexpr (Op <= op_lw || Op == op_lwl || Op == op_lwr) r[0] = 0;
  } else if constexpr (Op >= op_mult && Op <= op_mtlo) {
    fast_hilo x{c, e, r, ahead};
    if (!hilo_form<Op>(x)) return false;
    if constexpr (Op == op_mfhi || Op == op_mflo) r[0] = 0;
  } else if constexpr (Op >= op_teq && Op <= op_tltiu) {
    fast_alu x{e, r};
    if (!trap_form<Op>(x)) return false;
  } else {
    static_assert(Op == op_step, "not a simple form");
    return false;
  }
  return true;
}

template <bool Big>
fast_entry *block_head(fast_ctx &c, fast_entry *e, unsigned_word *r);
fast_entry *direct_head(fast_ctx &c, fast_entry *, unsigned_word *r);
inline bool covers(fast_ctx &c, const fast_entry *e);
fast_entry *run_part(fast_ctx &c, fast_entry *e, unsigned_word *r);
template <bool Big>
fast_page *page_miss(fast_engine &fe, sim_cpu *cpu, address_word base);

// The entry after a word whose handler passes over Skip no-operations (they
// were charged with the block): the first of them instead when one of them
// was written since (marked), so that it is decoded again.
template <unsigned Skip>
[[gnu::always_inline]] inline fast_entry *past_nops(const fast_ctx &c, fast_entry *e) {
  if constexpr (Skip > 0) {
    bool marked = false;
    for (unsigned j = 1; j <= Skip; ++j) marked |= e[j].fn == c.fe.redecode;
    if (marked) [[unlikely]]
      return e + 1;
  }
  return e + 1 + Skip;
}

template <unsigned Op, bool Big, unsigned Skip>
[[gnu::noinline]] fast_entry *run_simple_miss(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!exec<Op, Big, true>(c, *e, r, e->run))
    return fast_leave(c, e);
  FAST_GO(past_nops<Skip>(c, e));
}

template <unsigned Op, bool Big, unsigned Skip>
fast_entry *run_simple(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!exec<Op, Big>(c, *e, r, e->run)) [[unlikely]]
    FAST_TAIL(run_simple_miss<Op, Big, Skip>(c, e, r));
  FAST_GO(past_nops<Skip>(c, e));
}

// A taken branch's slot that cannot finish here: the per-instruction engine
// runs the branch and its slot again.
fast_entry *leave_branch(fast_ctx &c, fast_entry *slot, unsigned_word *r) {
  if (c.link) r[c.link] = c.saved;
  r[0] = 0;
  return fast_leave(c, slot - 1);
}

template <unsigned Op, bool Big>
[[gnu::noinline]] fast_entry *slot_simple_miss(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!exec<Op, Big, true>(c, *e, r, 1))
    return leave_branch(c, e, r);
  FAST_GO(&c.head);
}

template <unsigned Op, bool Big>
fast_entry *slot_simple(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!exec<Op, Big>(c, *e, r, 1)) [[unlikely]]
    FAST_TAIL(slot_simple_miss<Op, Big>(c, e, r));
  FAST_GO(&c.head);
}

fast_entry *run_step(fast_ctx &c, fast_entry *e, unsigned_word *) { return fast_exit(c, e->pc); }

fast_entry *slot_none(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  return leave_branch(c, e, r);
}

// The routine's body with the countdown of this instruction, then the
// per-instruction engine's tick; the block goes on only when the body left
// time and the delayed writes alone. False when the fast engine must stop
// (at c.cpu->registers[PCIDX]).
[[gnu::noinline]] bool body_then_tick(fast_ctx &c, fast_entry *e, sim_cia &nia) {
  const sim_cia pc = e->pc;
  c.events.time_from_event += e->run;
  const int32_t before = c.events.time_from_event;
  unsigned_word *r = c.cpu->registers;
  r[0] = 0;
  nia = semantic_bodies[e->row](c.sd, c.cpu, e->imm, pc);
  r[0] = 0;
  if (sim_events_tick(c.sd)) {
    r[PCIDX] = nia;
    sim_events_process(c.sd);
    nia = r[PCIDX];
    return false;
  }
  if (nia != pc + 4 || c.events.time_from_event != before - 1 ||
      c.cpu->pending.in != c.cpu->pending.out)
    return false;
  c.events.time_from_event -= e->run - 1;  // the rest of the block, charged again
  return true;
}

fast_entry *run_body(fast_ctx &c, fast_entry *e, unsigned_word *r) {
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
  c.events.time_from_event += e->run;
  const int32_t before = c.events.time_from_event;
  sim_cpu *cpu = c.cpu;
  unsigned_word *r = cpu->registers;
  sim_events_slip(c.sd, 1);
  cpu->state |= simDELAYSLOT;
  r[0] = 0;
  semantic_bodies[e[1].row](c.sd, cpu, e[1].imm, pc + 4);
  r[0] = 0;
  cpu->state &= ~simDELAYSLOT;
  if (sim_events_tick(c.sd)) {
    r[PCIDX] = target;
    sim_events_process(c.sd);
    target = r[PCIDX];
    return false;
  }
  return c.events.time_from_event == before - 2 && cpu->pending.in == cpu->pending.out;
}

fast_entry *slot_body(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!body_slot(c, e - 1, c.head.pc)) return fast_exit(c, c.head.pc);
  FAST_GO(&c.head);
}

// The coprocessor-1 forms of fast-fp.h: the fast handler through the TLBs,
// or the routine's body when it declines. The first try takes TLB hits
// only, so that it makes no call and keeps no register across one; a miss
// or a refusal tries again with the TLB misses, then runs the body.
template <bool Big, fast_fp_op Op, bool Misses>
[[gnu::always_inline]] inline bool fp_fast(fast_ctx &c, const fast_entry *e) {
  struct {
    fast_ctx &c;
    const unsigned_1 *read(address_word a) {
      unsigned_1 *p = tlb_hit(c.fe.read_tlb, a);
      return p || !Misses ? p : read_miss(c, a);
    }
    unsigned_1 *write(address_word a, unsigned n) {
      unsigned_1 *p = tlb_hit(c.fe.write_tlb, a);
      return p || !Misses ? p : write_miss(c, a, n);
    }
  } mem{c};
  return fast_fp_exec<Op, Big>(c.cpu, {e->rs, e->rt, e->rd, e->sa, sign_extend16(insn_imm(e->imm))},
                               mem);
}

template <bool Big, fast_fp_op Op>
[[gnu::noinline]] fast_entry *run_fp_again(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!fp_fast<Big, Op, true>(c, e)) FAST_TAIL(run_body(c, e, r));
  FAST_GO(e + 1);
}

template <bool Big, fast_fp_op Op>
fast_entry *run_fp(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!fp_fast<Big, Op, false>(c, e)) [[unlikely]]
    FAST_TAIL(run_fp_again<Big, Op>(c, e, r));
  FAST_GO(e + 1);
}

template <bool Big, fast_fp_op Op>
fast_entry *slot_fp(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  if (!fp_fast<Big, Op, true>(c, e)) [[unlikely]]
    FAST_TAIL(slot_body(c, e, r));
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

template <unsigned Op, class X>
[[gnu::always_inline]] inline bool branch_form(X &x) {
  using namespace branch_forms;
  if constexpr (Op == op_beq) return BEQ(x);
  else if constexpr (Op == op_bne) return BNE(x);
  else if constexpr (Op == op_blez) return BLEZ(x);
  else if constexpr (Op == op_bgtz) return BGTZ(x);
  else if constexpr (Op == op_bltz) return BLTZ(x);
  else if constexpr (Op == op_bgez) return BGEZ(x);
  else if constexpr (Op == op_bltzal) return BLTZAL(x);
  else if constexpr (Op == op_bgezal) return BGEZAL(x);
  else if constexpr (Op == op_beql) return BEQL(x);
  else if constexpr (Op == op_bnel) return BNEL(x);
  else if constexpr (Op == op_blezl) return BLEZL(x);
  else if constexpr (Op == op_bgtzl) return BGTZL(x);
  else if constexpr (Op == op_bltzl) return BLTZL(x);
  else if constexpr (Op == op_bgezl) return BGEZL(x);
  else if constexpr (Op == op_bltzall) return BLTZALL(x);
  else if constexpr (Op == op_bgezall) return BGEZALL(x);
  else if constexpr (Op == op_j) return J(x);
  else if constexpr (Op == op_jal) return JAL(x);
  else if constexpr (Op == op_jr) return JR(x);
  else {
    static_assert(Op == op_jalr);
    return JALR(x);
  }
}

// A branch and its slot. Not taken, the slot goes on as the head of a block
// of its own in this page (a likely form skips it, the word after it is the
// head); taken, the slot runs here and the target's block follows. NopSlot:
// the slot is a no-operation, left out of a taken branch.
template <unsigned Op, bool Big, bool NopSlot, bool Direct>
fast_entry *run_branch(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  const sim_cia pc = e->pc;
  fast_branch x{e, r};
  bool taken;
  if constexpr (Op == op_bc1 || Op == op_bc1l) {
    taken = fast_fp_branch_taken(c.cpu, e->rt);
    x.target = branch_forms::pc_relative(x);
  } else {
    taken = branch_form<Op>(x);
  }
  const sim_cia target = x.target;
  fast_entry *slot = e + 1;
  if constexpr (is_likely(Op)) {
    if (!taken) {
      // The skipped slot took the tick left of this block. The word after it
      // is the end entry when the branch is the page's last but one word, on
      // the next page when it is the last.
      if ((pc & (page_size - 1)) == page_size - 4) [[unlikely]] {
        c.head.fn = block_head<Big>;
        FAST_GO(head_at(c, pc + 8));
      }
      fast_entry *next = e + 2;
      if (!covers(c, next)) [[unlikely]]
        FAST_TAIL(run_part(c, next, r));
      c.events.time_from_event -= next->run;
      FAST_GO(next);
    }
  }
  if (!taken) {
    // The slot's own block replaces the one tick left of this one.
    c.events.time_from_event += 1;
    if (!covers(c, slot)) [[unlikely]]
      FAST_TAIL(run_part(c, slot, r));
    c.events.time_from_event -= slot->run;
    FAST_GO(slot);
  }
  c.cpu->dspc = pc;
  // Direct: a pc-relative target in this page, found at decode.
  const bool same_page =
      Direct || (((target ^ pc) & ~(page_size - 1)) == 0 && (target & 3) == 0);
  fast_entry *to = Direct ? slot + int32_t(e->imm) : e + (int32_t(target - pc) >> 2);
  if constexpr (NopSlot) {
    // A no-operation slot cannot fail: straight on to the target's block.
    if (same_page && !stack_deep(c)) [[likely]] {
      if (!covers(c, to)) [[unlikely]]
        FAST_TAIL(run_part(c, to, r));
      c.events.time_from_event -= to->run;
      FAST_GO(to);
    }
  }
  c.head.pc = target;
  if (same_page) {
    c.head.fn = direct_head;
    c.target = to;
  } else {
    c.head.fn = block_head<Big>;
  }
  if constexpr (NopSlot) FAST_GO(&c.head);
  c.link = x.link_reg;
  c.saved = x.saved;
  FAST_TAIL(slot->slot(c, slot, r));
}

template <bool Big>
inline fast_page *page_of(fast_engine &fe, sim_cpu *cpu, address_word addr);
template <bool Big>
void decode_page(fast_engine &fe, fast_page &p);

// A marked entry: its page is decoded again, the run still charged from it
// given back, and the block starts again here.
template <bool Big>
fast_entry *run_redecode(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  c.events.time_from_event += e->run;
  const sim_cia pc = e->pc;
  fast_page *page = page_of<Big>(c.fe, c.cpu, pc);
  decode_page<Big>(c.fe, *page);
  c.head.fn = block_head<Big>;
  FAST_GO(head_at(c, pc));
}

// The stand-in handler at the end of a block's part: the countdown is the
// per-instruction engine's there (zero, but where the part was shortened).
fast_entry *run_stop(fast_ctx &c, fast_entry *e, unsigned_word *) {
  e->fn = c.stop_fn;
  c.stop = nullptr;
  return fast_leave(c, e);
}

// A block longer than the countdown (or with work pending) at e: it runs as
// far as the countdown reaches (not splitting a branch from its slot, nor a
// word from the no-operations its handler passes over), charged whole, so
// that whatever leaves it gives back its run as in a whole block; the
// per-instruction engine goes on at e when not even its first word fits.
[[gnu::noinline]] fast_entry *run_part(fast_ctx &c, fast_entry *e, unsigned_word *r) {
  sim_events &ev = c.events;
  if (__atomic_load_n(&ev.work_pending, __ATOMIC_RELAXED) || c.stop || ev.time_from_event <= 0)
    return fast_exit(c, e->pc);
  int32_t n = ev.time_from_event;  // below e->run
  fast_entry *k = e + n;
  if (is_branch(k[-1].op)) --n, --k;  // k would be a slot
  while (n > 0 && k->op == op_nop && passes_nops(k[-1].op)) --n, --k;
  if (n == 0) return fast_exit(c, e->pc);
  c.stop = k;
  c.stop_fn = k->fn;
  k->fn = run_stop;
  ev.time_from_event -= e->run;
  FAST_GO(e);
}

// A block starts at e when nothing is pending and the countdown covers it
// (run_part takes it otherwise); the caller then charges it.
inline bool covers(fast_ctx &c, const fast_entry *e) {
  // Work flagged from another thread or a signal handler is seen here.
  sim_events &ev = c.events;
  return !__atomic_load_n(&ev.work_pending, __ATOMIC_RELAXED) &&
         ev.time_from_event >= int32_t(e->run);
}

template <bool Big>
[[gnu::noinline]] fast_entry *head_miss(fast_ctx &c, fast_entry *at, unsigned_word *r) {
  const sim_cia pc = at->pc;
  fast_page *page = page_miss<Big>(c.fe, c.cpu, pc & ~(page_size - 1));
  if (!page) return fast_exit(c, pc);
  fast_entry *e = &page->e[(pc & (page_size - 1)) >> 2];
  if (!covers(c, e)) FAST_TAIL(run_part(c, e, r));
  c.events.time_from_event -= e->run;
  FAST_GO(e);
}

template <bool Big>
fast_entry *block_head(fast_ctx &c, fast_entry *at, unsigned_word *r) {
  if (stack_deep(c)) [[unlikely]]
    return at;  // the dispatch loop runs this head again
  const sim_cia pc = at->pc;
  if (pc & 3) [[unlikely]]
    return fast_exit(c, pc);
  address_word base = pc & ~(page_size - 1);
  fast_page *page = c.fe.recent[(base >> page_bits) % page_cache_lines];
  if (!page || page->base != base) [[unlikely]]
    FAST_TAIL(head_miss<Big>(c, at, r));
  fast_entry *e = &page->e[(pc & (page_size - 1)) >> 2];
  if (!covers(c, e)) [[unlikely]]
    FAST_TAIL(run_part(c, e, r));
  c.events.time_from_event -= e->run;
  FAST_GO(e);
}

// The head of a block in the branch's own page (c.target).
fast_entry *direct_head(fast_ctx &c, fast_entry *at, unsigned_word *r) {
  if (stack_deep(c)) [[unlikely]]
    return at;
  fast_entry *e = c.target;
  if (!covers(c, e)) [[unlikely]]
    FAST_TAIL(run_part(c, e, r));
  c.events.time_from_event -= e->run;
  FAST_GO(e);
}

// The handlers of each operation, by byte order and the no-operations passed
// over (only those of passes_nops pass any).
template <bool Big, unsigned Op, unsigned Skip>
constexpr fast_fn handler_of() {
  if constexpr (Op == op_step) return run_step;
  else if constexpr (Op == op_body) return run_body;
  else if constexpr (is_fp(Op)) return run_fp<Big, fast_fp_op(Op - op_fp + 1)>;
  else if constexpr (is_branch(Op)) return run_branch<Op, Big, false, false>;
  else return run_simple<Op, Big, Skip>;
}

// The branches' handlers by their slot (a no-operation or not) and target
// (pc-relative in the branch's page or not).
constexpr bool is_pc_relative(unsigned op) {
  return (op >= op_beq && op <= op_bgezall) || op == op_bc1 || op == op_bc1l;
}

template <bool Big, unsigned Op, bool NopSlot, bool Direct>
constexpr fast_fn branch_handler_of() {
  if constexpr (is_branch(Op) && (!Direct || is_pc_relative(Op)))
    return run_branch<Op, Big, NopSlot, Direct>;
  else
    return nullptr;
}

template <bool Big, unsigned Op>
constexpr fast_fn slot_of() {
  if constexpr (Op == op_body) return slot_body;
  else if constexpr (is_fp(Op)) return slot_fp<Big, fast_fp_op(Op - op_fp + 1)>;
  else if constexpr (Op == op_step || is_branch(Op)) return slot_none;
  else return slot_simple<Op, Big>;
}

template <bool Big, size_t... Op>
constexpr auto make_handlers(std::index_sequence<Op...>) {
  struct tables {
    fast_fn run[max_skip + 1][nr_fast_ops];  // [Skip]
    fast_fn slot[nr_fast_ops];
    fast_fn branch[2][2][nr_fast_ops];  // [NopSlot][Direct]
  };
  static_assert(max_skip == 3);
  return tables{{{handler_of<Big, Op, 0>()...},
                 {handler_of<Big, Op, 1>()...},
                 {handler_of<Big, Op, 2>()...},
                 {handler_of<Big, Op, 3>()...}},
                {slot_of<Big, Op>()...},
                {{{branch_handler_of<Big, Op, false, false>()...},
                  {branch_handler_of<Big, Op, false, true>()...}},
                 {{branch_handler_of<Big, Op, true, false>()...},
                  {branch_handler_of<Big, Op, true, true>()...}}}};
}

template <bool Big>
inline constexpr auto handlers = make_handlers<Big>(std::make_index_sequence<nr_fast_ops>());

// The operation and fields of the word w at pc.
void decode_word(fast_entry &e, instruction_word w, sim_cia pc) {
  row_leaf leaf;
  int row = idecode_tree(w, leaf);
  e.pc = pc;
  e.op = op_step;
  e.row = 0;
  if (row >= 0 && (w & idecode_recheck[row].mask) == idecode_recheck[row].value) {
    e.op = op_of_row(row);
    e.row = uint8_t(row);
    if (fast_fp_op k = fast_fp_decode(row, w); e.op == op_body && k != fast_fp_none)
      e.op = uint8_t(op_fp + unsigned(k) - 1);
    if (e.op == op_bc1 && !fast_fp_plain_branch(w)) e.op = op_bc1l;
  }
  e.rs = insn_rs(w);
  e.rt = insn_rt(w);
  e.rd = insn_rd(w);
  e.sa = insn_sa(w);
  e.imm = e.op == op_body || is_fp(e.op)     ? w
          : (e.op == op_j || e.op == op_jal) ? insn_instr_index(w)
                                             : sign_extend16(insn_imm(w));
  if ((writes_only_rd(e.op) && e.rd == 0) || (writes_only_rt(e.op) && e.rt == 0))
    e.op = op_nop;
}

template <bool Big>
void decode_page(fast_engine &fe, fast_page &p) {
  for (unsigned i = 0; i < words_per_page; ++i)
    decode_word(p.e[i], load32<Big>(p.host + 4 * i), p.base + 4 * i);
  // The end entry goes on at the next page's head; as a slot it runs that
  // page's first word.
  fast_entry &end = p.e[words_per_page];
  end = fast_entry{};
  if (p.next_host) decode_word(end, load32<Big>(p.next_host), p.base + page_size);
  end.pc = p.base + page_size;
  end.run = 0;
  end.fn = block_head<Big>;
  end.slot = handlers<Big>.slot[end.op];
  // A branch runs here only with a slot that the fast engine runs and that
  // is not itself a branch.
  for (unsigned i = 0; i < words_per_page; ++i) {
    fast_entry &e = p.e[i];
    if (is_branch(e.op) && (p.e[i + 1].op == op_step || is_branch(p.e[i + 1].op)))
      e.op = op_step;
  }
  p.slot_on_next = is_branch(p.e[words_per_page - 1].op);
  for (unsigned i = words_per_page; i-- > 0;) {
    fast_entry &e = p.e[i];
    if (e.op == op_step)
      e.run = 0;
    else if (is_branch(e.op))
      e.run = 2;
    else if (i + 1 == words_per_page || p.e[i + 1].op == op_step)
      e.run = 1;
    else
      e.run = uint16_t(1 + p.e[i + 1].run);
    if (is_branch(e.op)) {
      const bool nop_slot = p.e[i + 1].op == op_nop;
      const bool direct = is_pc_relative(e.op) &&
                          ((e.pc + 4 + (e.imm << 2)) & ~(page_size - 1)) == p.base;
      e.fn = handlers<Big>.branch[nop_slot][direct][e.op];
    } else {
      // The no-operations after a simple form in this page, which its
      // handler passes over.
      unsigned skip = 0;
      if (passes_nops(e.op))
        while (skip < max_skip && i + 1 + skip < words_per_page && p.e[i + 1 + skip].op == op_nop)
          ++skip;
      e.fn = handlers<Big>.run[skip][e.op];
    }
    e.slot = handlers<Big>.slot[e.op];
  }
  // Stores through the TLB must now see this page as code.
  for (tlb_line &l : fe.write_tlb) l = {1, nullptr};
}

void code_written(SIM_DESC sd, const unsigned_1 *host, unsigned nr_bytes) {
  if (fast_engine *fe = STATE_CPU(sd, 0)->fast) fe->mark(host, nr_bytes);
}

// The decoded page holding addr, decoded now if need be; null when no plain
// buffer holds the whole page.
template <bool Big>
[[gnu::noinline]] fast_page *page_miss(fast_engine &fe, sim_cpu *cpu, address_word base) {
  auto it = fe.pages.find(base);
  if (it == fe.pages.end()) {
    unsigned_1 *host = sim_core_plain_storage(cpu, read_map, base, page_size);
    if (!host)
      return nullptr;
    auto page = std::make_unique<fast_page>();
    page->base = base;
    page->host = host;
    // The next page's first word (none past the top of memory).
    page->next_host = base + page_size != 0
                          ? sim_core_plain_storage(cpu, read_map, base + page_size, 4)
                          : nullptr;
    sim_core_code_filter &filter = cpu->base.state->base.core.code;
    filter.written = code_written;
    filter.mark(host);
    filter.mark(host + page_size - 1);
    if (page->next_host) filter.mark(page->next_host);
    decode_page<Big>(fe, *page);
    fe.page_list.push_back(page.get());
    it = fe.pages.emplace(base, std::move(page)).first;
  }
  fe.recent[(base >> page_bits) % page_cache_lines] = it->second.get();
  return it->second.get();
}

template <bool Big>
inline fast_page *page_of(fast_engine &fe, sim_cpu *cpu, address_word addr) {
  address_word base = addr & ~(page_size - 1);
  fast_page *slot = fe.recent[(base >> page_bits) % page_cache_lines];
  if (slot && slot->base == base) [[likely]]
    return slot;
  return page_miss<Big>(fe, cpu, base);
}

template <bool Big>
sim_cia run_blocks(fast_ctx &c, sim_cia cia) {
  unsigned_word *r = c.cpu->registers;
  // A routine may have left a value in register 0; the handlers read it as 0.
  r[0] = 0;
  c.head.fn = block_head<Big>;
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
  while (e) e = e->fn(c, e, r);
  return c.exit;
}

fast_engine *engine_of(sim_cpu *cpu) {
  if (!cpu->fast) cpu->fast = new fast_engine;
  return cpu->fast;
}

}  // namespace

bool fast_engine_enabled() {
  const char *v = std::getenv("MIPSIM_STEP_ENGINE");
  return !(v && v[0] == '1');
}

sim_cia fast_engine_run(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  // Nothing that needs per-instruction work may be on.
  if (cpu->base.trace_data.trace_any_p || cpu->base.profile_data.profile_any_p ||
      (cpu->state & (simDINERO | simDELAYSLOT)) || cpu->pending.in != cpu->pending.out ||
      reverse_endian_p(cpu) || sd->base.events.watchpoints || cpu->base.core.xor_[0] != 0)
    return cia;
  fast_engine &fe = *engine_of(cpu);
  if (fe.generation != sd->base.core.generation || fe.byte_order != current_target_byte_order ||
      !fe.redecode) {
    fe.flush();
    sd->base.core.code.clear();
    fe.generation = sd->base.core.generation;
    fe.byte_order = current_target_byte_order;
    fe.redecode = current_target_byte_order == BIG_ENDIAN ? run_redecode<true>
                                                          : run_redecode<false>;
  }
  fast_ctx c{sd, cpu, fe, sd->base.events, {}, nullptr, 0, 0, 0, 0, nullptr, nullptr};
  if (current_target_byte_order == BIG_ENDIAN)
    return run_blocks<true>(c, cia);
  return run_blocks<false>(c, cia);
}

void fast_engine_free(sim_cpu *cpu) {
  if (cpu->fast) cpu->base.state->base.core.code.clear();
  delete cpu->fast;
  cpu->fast = nullptr;
}
