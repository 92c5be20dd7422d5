// The strands (fast-jit.h): x86-64 code written per decoded page.
//
// A page's strand holds, for each entry in turn, the host code of its word:
// the simple register and immediate forms written out on r[], the others a
// call of the entry's handler (as it is now: a marker or a stand-in is
// seen) with its carry read from r[]. A call goes on where its handler went:
// to the code after it when that is the next entry, else through a tail.
// A branch's call has a tail of its own, its block's end: a compare with
// the fixed target in the page, else jit_resolve finds the code of the
// entry returned and the tail jumps there from its own place, so that the
// host predicts each block's end by that place. The other calls leave for
// another entry only rarely, through the strand's shared tail.
//
// Between the words r12 holds the context, r13 the registers. A strand runs
// only while its page's code stands as decoded: a write marking the page
// drops its strand (fast_page::code) and sets the context's dropped flag,
// which the code after every call tests, leaving the strand; the page's
// words then run by their handlers until it is decoded again. Code once
// written is never changed while a strand may return into it: each decoding
// writes a new strand after the last, and the area starts again (with every
// page dropped) only between two runs of the strands, when it is nearly
// full.
//
// The memory is never writable and executable at once: a strand's pages
// are made writable, written, and made executable, once for each decoding.
#include "fast-jit.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast-chain.h"
#include "fast-engine.h"
#include "fast-internal.h"
#include "fast-x86.h"

#if FAST_JIT
#include <sys/mman.h>
#endif

namespace fast_blocks {

#if FAST_JIT

namespace {

inline constexpr size_t host_page = 4096;
// A strand: the offset of each entry's code, then the code. At most a call
// and a tail for each word (a tail for each branch, every other word).
inline constexpr size_t index_bytes = words_per_page * sizeof(uint32_t);
inline constexpr size_t max_call = 80, max_tail = 96;
inline constexpr size_t max_strand =
    (index_bytes + words_per_page * max_call + (words_per_page + 2) * max_tail + host_page - 1) &
    ~(host_page - 1);
inline constexpr size_t area_bytes = 64u << 20;
inline constexpr size_t stubs_bytes = host_page;

}  // namespace

struct jit_code {
  unsigned char *base;
  unsigned char *enter;   // jit_enter(c, r, code)
  unsigned char *leave;   // back from jit_enter
  size_t used;            // the area written, from base
  bool full = false;      // the area is to start again
  fast_entry *resume = nullptr;  // where the strands go on after it does
};

namespace {

using namespace x86_code;

// Sets the protection of [p, p + n), or stops: a strand that cannot be
// written or run leaves the engine nothing sound to do.
void protect(unsigned char *p, size_t n, int prot) {
  if (mprotect(p, n, prot) != 0) {
    std::perror("mipsim: mprotect of emitted code");
    std::abort();
  }
}

const unsigned char *jit_resolve(fast_ctx &c, fast_entry *e);
const unsigned char *jit_step(fast_ctx &c, fast_entry *e);

// A tail's way on from the entry returned (rax): a head's handler first (a
// call of its own place), then the code of the entry, else the code
// jit_resolve finds. Returns where the part that calls jit_resolve starts.
unsigned char *write_tail(writer &w, const fast_ctx &c) {
  w.bytes({0x48, 0x85, 0xc0});  // test rax, rax
  w.bytes({0x74});              // jz resolve
  unsigned char *const to_resolve1 = w.at;
  w.bytes({0x00});
  w.bytes({0x48, 0xb9});  // mov rcx, &c.head
  w.ptr(&c.head);
  w.bytes({0x48, 0x39, 0xc8});  // cmp rax, rcx
  w.bytes({0x75});              // jne known
  unsigned char *const to_known = w.at;
  w.bytes({0x00});
  w.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
  w.bytes({0x48, 0x89, 0xc6});  // mov rsi, rax
  w.bytes({0x4c, 0x89, 0xea});  // mov rdx, r13
  w.bytes({0x31, 0xc9});        // xor ecx, ecx (a head takes no carry)
  w.bytes({0xff, 0x10});        // call [rax]
  w.bytes({0x48, 0x85, 0xc0});  // test rax, rax
  w.bytes({0x74});              // jz resolve
  unsigned char *const to_resolve2 = w.at;
  w.bytes({0x00});
  *to_known = uint8_t(w.at - (to_known + 1));
  static_assert(offsetof(fast_entry, code) == 40);
  w.bytes({0x48, 0x8b, 0x48, 0x28});  // mov rcx, [rax + 40]
  w.bytes({0x48, 0x85, 0xc9});        // test rcx, rcx
  w.bytes({0x74, 0x02});              // jz resolve
  w.bytes({0xff, 0xe1});              // jmp rcx
  unsigned char *const resolve = w.at;
  *to_resolve1 = uint8_t(resolve - (to_resolve1 + 1));
  *to_resolve2 = uint8_t(resolve - (to_resolve2 + 1));
  w.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
  w.bytes({0x48, 0x89, 0xc6});  // mov rsi, rax
  w.bytes({0x48, 0xb8});        // mov rax, jit_resolve
  w.ptr(reinterpret_cast<const void *>(&jit_resolve));
  w.bytes({0xff, 0xd0});  // call rax
  w.bytes({0xff, 0xe0});  // jmp rax
  return resolve;
}

// The register whose value a handler's carry out is after the words from e
// (what the last word that is no no-operation writes; 0: none known).
unsigned carried_out(const fast_page &p, unsigned i, unsigned next) {
  const fast_entry &e = p.e[i];
  if (kind_of(e.op) == fast_kind::step || kind_of(e.op) == fast_kind::routine || is_fp(e.op) ||
      is_branch(e.op))
    return 0;
  unsigned last = next - 1;
  while (last > i && p.e[last].op == op_nop) --last;
  return pair_dest(p.e[last]);
}

// Writes the strand of p at code; returns its end.
unsigned char *write_strand(fast_ctx &c, fast_page &p, unsigned char *code) {
  uint32_t *const index = reinterpret_cast<uint32_t *>(code);
  unsigned char *const start = code + index_bytes;
  // The tails and entries, placed after the words' code once its size is
  // known: written to a buffer first, with the jumps between the two
  // filled in at the end.
  std::vector<unsigned char> side((words_per_page + 2) * max_tail + words_per_page * 64);
  writer tails{side.data()};
  struct to_side {
    unsigned char *field;  // in the code, or in side when in_side
    size_t at;
    bool in_side = false;
  };
  struct to_entry {
    unsigned char *field;  // in the code, or in side when in_side
    bool in_side;
    unsigned to;
  };
  struct to_own {
    unsigned char *field;  // in side
    unsigned to;
  };
  std::vector<to_side> side_jumps;
  std::vector<to_entry> entry_jumps;
  std::vector<to_own> stub_jumps;
  std::vector<uint32_t> own(words_per_page);  // each word's own code
  std::vector<int64_t> entry_at(words_per_page, -1);  // an entry's code in side, if it has one
  const int32_t dropped = int32_t(reinterpret_cast<char *>(&c.dropped) - reinterpret_cast<char *>(&c));
  const size_t shared = 0;
  const size_t shared_resolve = size_t(write_tail(tails, c) - side.data());
  writer w{start};
  x86 host{w};
  reg_cache cache;
  inline_writer in{host, cache};
  // The entries a branch of the page goes to by its fixed target: a run of
  // words starts again there, so that the loop entering it finds nothing
  // to load.
  std::vector<bool> targets(words_per_page);
  for (unsigned i = 0; i < words_per_page; ++i)
    if (is_branch(p.e[i].op) && has_fixed_target(p.e[i].op) && p.e[i].to != 0)
      targets[unsigned(i + p.e[i].to / int32_t(sizeof(fast_entry)))] = true;
  const handler_tables &h = *c.fe.tables;
  const uint32_t epoch =
      uint32_t(reinterpret_cast<char *>(&c.strand_epoch) - reinterpret_cast<char *>(&c));
  unsigned links = 0;
  const int32_t countdown =
      int32_t(reinterpret_cast<char *>(&c.countdown) - reinterpret_cast<char *>(&c));
  // countdown -= n (add: += n) and the jump (js) when it went below 0.
  const auto charge_by = [&](writer &out, uint32_t n, bool add) {
    out.bytes({0x41, 0x81, uint8_t(add ? 0x84 : 0xac), 0x24});
    out.u32(uint32_t(countdown));
    out.u32(n);
  };
  // A branch with a no-operation slot and its target in the page, written
  // out: its test, and the charge of the block it goes to, as its handler
  // would make them; when the countdown does not cover that block, the
  // charge is given back and the handler runs (jit_step). Not when the
  // words run are counted (the handler counts them as it charges).
  const auto write_branch = [&](const fast_entry &e, unsigned i) {
    if (c.fe.counting || e.fn == c.fe.redecode || i + 1 >= words_per_page ||
        p.e[i + 1].op != op_nop || p.e[i + 1].fn == c.fe.redecode)
      return false;
    // (Taken to another page, or to itself, the handler runs: it finds the
    // block's head.)
    const bool direct = has_fixed_target(e.op) && e.to != 0;
    uint8_t cc = 0;
    switch (e.op) {
    case op_BEQ_NORMAL: cc = 0x84; break;
    case op_BNE_NORMAL: cc = 0x85; break;
    case op_BLEZ_NORMAL: cc = 0x8e; break;
    case op_BGTZ_NORMAL: cc = 0x8f; break;
    case op_BLTZ_REGIMM: cc = 0x8c; break;
    case op_BGEZ_REGIMM: cc = 0x8d; break;
    case op_J_NORMAL: break;
    default: return false;
    }
    const unsigned t = direct ? unsigned(int(i) + e.to / int32_t(sizeof(fast_entry))) : i;
    const uint32_t to_run = p.e[t].run, slot_run = p.e[i + 1].run - 1u;
    // The handler's run, from the side.
    const size_t step_at = size_t(tails.at - side.data());
    tails.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
    tails.bytes({0x48, 0xbe});        // mov rsi, e
    tails.ptr(&e);
    tails.bytes({0x48, 0xb8});  // mov rax, jit_step
    tails.ptr(reinterpret_cast<const void *>(&jit_step));
    tails.bytes({0xff, 0xd0, 0xff, 0xe0});  // call rax; jmp rax
    const auto give_back_and_step = [&](uint32_t n) {
      const size_t at = size_t(tails.at - side.data());
      charge_by(tails, n, true);
      tails.bytes({0xe9});
      side_jumps.push_back({tails.at, step_at, true});
      tails.u32(0);
      return at;
    };
    // Taken: the target's block, in the page or found by the head.
    size_t taken;
    if (!direct) {
      const sim_cia target = e.op == op_J_NORMAL ? ((e.pc + 4) & 0xf0000000u) | (e.imm << 2)
                                                 : e.pc + 4 + (e.imm << 2);
      taken = size_t(tails.at - side.data());
      // The target's block as found the last time, while that holds.
      jit_link *const link = links < links_per_page ? &p.links[links++] : nullptr;
      unsigned char *to_head = nullptr;
      if (link) {
        *link = {};
        tails.bytes({0x48, 0xbe});  // mov rsi, link
        tails.ptr(link);
        tails.bytes({0x41, 0x8b, 0x8c, 0x24});  // mov ecx, [r12 + epoch]
        tails.u32(epoch);
        tails.bytes({0x3b, 0x0e, 0x0f, 0x85});  // cmp ecx, [rsi]; jne head
        to_head = tails.at;
        tails.u32(0);
        tails.bytes({0x8b, 0x4e, 0x04});        // mov ecx, [rsi + 4]
        tails.bytes({0x41, 0x29, 0x8c, 0x24});  // sub [r12 + countdown], ecx
        tails.u32(uint32_t(countdown));
        tails.bytes({0x78, 0x03});              // js give back
        tails.bytes({0xff, 0x66, 0x08});        // jmp [rsi + 8]
        tails.bytes({0x41, 0x01, 0x8c, 0x24});  // add [r12 + countdown], ecx
        tails.u32(uint32_t(countdown));
        const int32_t rel = int32_t(tails.at - (to_head + 4));
        std::memcpy(to_head, &rel, 4);
      }
      const int32_t head_pc =
          int32_t(reinterpret_cast<char *>(&c.head.pc) - reinterpret_cast<char *>(&c));
      tails.bytes({0x41, 0xc7, 0x84, 0x24});  // mov dword [r12 + head.pc], target
      tails.u32(uint32_t(head_pc));
      tails.u32(target);
      tails.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
      tails.bytes({0x48, 0xbe});        // mov rsi, &c.head
      tails.ptr(&c.head);
      tails.bytes({0x4c, 0x89, 0xea, 0x31, 0xc9});  // mov rdx, r13; xor ecx, ecx
      tails.bytes({0x48, 0xb8});                    // mov rax, head
      tails.ptr(reinterpret_cast<const void *>(h.head));
      tails.bytes({0xff, 0xd0});  // call rax
      if (link) {
        // Noted in the link, when the head found an entry with code.
        tails.bytes({0x48, 0x85, 0xc0, 0x74, 0x2a});        // test rax, rax; jz tail
        tails.bytes({0x48, 0x8b, 0x48, 0x28});              // mov rcx, [rax + 40]
        tails.bytes({0x48, 0x85, 0xc9, 0x74, 0x21});        // test rcx, rcx; jz tail
        unsigned char *const noted = tails.at;
        tails.bytes({0x48, 0xbe});                          // mov rsi, link
        tails.ptr(link);
        tails.bytes({0x48, 0x89, 0x4e, 0x08});              // mov [rsi + 8], rcx
        static_assert(offsetof(fast_entry, run) == 24);
        tails.bytes({0x0f, 0xb7, 0x50, 0x18});              // movzx edx, word [rax + 24]
        tails.bytes({0x89, 0x56, 0x04});                    // mov [rsi + 4], edx
        tails.bytes({0x41, 0x8b, 0x94, 0x24});              // mov edx, [r12 + epoch]
        tails.u32(epoch);
        tails.bytes({0x89, 0x16, 0xff, 0xe1});              // mov [rsi], edx; jmp rcx
        if (tails.at - noted != 0x21) std::abort();  // the jumps' distances above
      }
      write_tail(tails, c);
    } else {
      const size_t taken_fix = give_back_and_step(to_run);
      taken = size_t(tails.at - side.data());
      charge_by(tails, to_run, false);
      tails.bytes({0x0f, 0x88});  // js
      side_jumps.push_back({tails.at, taken_fix, true});
      tails.u32(0);
      tails.bytes({0xe9});  // jmp code of the target
      entry_jumps.push_back({tails.at, true, t});
      tails.u32(0);
    }
    if (cc == 0) {
      w.bytes({0xe9});
      side_jumps.push_back({w.at, taken, false});
      w.u32(0);
      return true;
    }
    const unsigned r = in.fresh(e.rs, cc == 0x84 || cc == 0x85 ? e.rt : 0);
    cache.drop(r);
    in.get(r, e.rs);
    if (cc == 0x84 || cc == 0x85) {
      in.with(0x39, r, e.rt);  // cmp r, rt
    } else {
      host.reg(0x85, r, r);  // test r, r
    }
    w.bytes({0x0f, cc});
    side_jumps.push_back({w.at, taken, false});
    w.u32(0);
    // Not taken: the slot's own block in place of the tick left.
    if (slot_run != 0) {
      const size_t fix = give_back_and_step(slot_run);
      charge_by(w, slot_run, false);
      w.bytes({0x0f, 0x88});  // js
      side_jumps.push_back({w.at, fix, false});
      w.u32(0);
    }
    return true;
  };
  // A load or store through the direct window, written out; outside it
  // the word's own handler runs (from the side) and the strand goes on at
  // the next word.
  const auto write_access = [&](const fast_entry &e, unsigned i) {
    if (e.fn == c.fe.redecode) return false;
    unsigned size;
    uint8_t op0 = 0, op1 = 0;  // the load's opcode (0x0f op1 when op0 is 0x0f)
    bool store = false;
    switch (e.op) {
    case op_LW_NORMAL: size = 4, op0 = 0x8b; break;
    case op_LBU_NORMAL: size = 1, op0 = 0x0f, op1 = 0xb6; break;
    case op_LB_NORMAL: size = 1, op0 = 0x0f, op1 = 0xbe; break;
    case op_LHU_NORMAL: size = 2, op0 = 0x0f, op1 = 0xb7; break;
    case op_LH_NORMAL: size = 2, op0 = 0x0f, op1 = 0xbf; break;
    case op_SW_NORMAL: size = 4, store = true; break;
    case op_SB_NORMAL: size = 1, store = true; break;
    case op_SH_NORMAL: size = 2, store = true; break;
    default: return false;
    }
    if (size == 2 && c.fe.byte_order == BIG_ENDIAN) return false;
    const pair_feed f = e.in == 0 ? feed_none : e.rs == e.in && h.run[feed_rs][e.op] ? feed_rs : feed_rt;
    const fast_fn single = h.run[f][e.op];
    if (!single) return false;
    const direct_window &win = store ? c.write_direct : c.read_direct;
    const auto at = [&](const void *field) {
      return uint32_t(reinterpret_cast<const char *>(field) - reinterpret_cast<const char *>(&c));
    };
    const unsigned k = size == 4 ? 2 : size == 2 ? 1 : 0;
    // rax-style 64-bit operation of h with a field of c: REX.W, opcode,
    // [r12 + disp32].
    const auto with_ctx = [&](uint8_t opcode, unsigned h, uint32_t disp) {
      w.bytes({uint8_t(0x49 | (h >= 8 ? 4 : 0)), opcode, uint8_t(0x84 | (h & 7) << 3), 0x24});
      w.u32(disp);
    };
    const int rs_at = cache.where[e.rs], rt_at = store ? cache.where[e.rt] : -1;
    const unsigned a = cache.pick(rs_at, rt_at);
    cache.drop(a);
    in.get(a, e.rs);
    if (e.imm) host.imm(0, a, e.imm);  // the address, zero-extended
    const unsigned t = cache.pick(int(a), cache.where[e.rs], store ? cache.where[e.rt] : -1);
    cache.drop(t);
    w.bytes({uint8_t(0x48 | (a >= 8 ? 4 : 0) | (t >= 8 ? 1 : 0)), 0x89,
             uint8_t(0xc0 | (a & 7) << 3 | (t & 7))});  // mov t, a (64 bits)
    with_ctx(0x2b, t, at(&win.base));                        // sub t, base
    if (k) {
      w.bytes({uint8_t(0x48 | (t >= 8 ? 1 : 0)), 0xc1, uint8_t(0xc8 | (t & 7)), uint8_t(k)});  // ror t, k
    }
    with_ctx(0x3b, t, at(&win.limit[k]));  // cmp t, limit
    w.bytes({0x0f, 0x83});                 // jae outside
    unsigned char *const outside = w.at;
    w.u32(0);
    with_ctx(0x03, a, at(&win.bias));  // add a, bias
    const uint8_t rex_mem = uint8_t(0x40 | (t >= 8 ? 4 : 0) | (a >= 8 ? 1 : 0));
    if (store) {
      in.get(t, e.rt);
      if (size == 4 && c.fe.byte_order == BIG_ENDIAN) {
        if (t >= 8) w.bytes({0x41});
        w.bytes({0x0f, uint8_t(0xc8 + (t & 7))});  // bswap t
      }
      if (size == 2) w.bytes({0x66});
      w.bytes({uint8_t(rex_mem | (size == 1 ? 0x40 : 0)), uint8_t(size == 1 ? 0x88 : 0x89),
               uint8_t((t & 7) << 3 | (a & 7))});  // mov [a], t
    } else {
      const uint8_t rex_load = uint8_t(0x40 | (a >= 8 ? 5 : 0));
      if (rex_load != 0x40) w.bytes({rex_load});
      if (op0 == 0x0f) w.bytes({0x0f, op1});
      else w.bytes({op0});
      w.bytes({uint8_t((a & 7) << 3 | (a & 7))});  // a = [a]
      if (size == 4 && c.fe.byte_order == BIG_ENDIAN) {
        if (a >= 8) w.bytes({0x41});
        w.bytes({0x0f, uint8_t(0xc8 + (a & 7))});  // bswap a
      }
      in.result(a, e.rt);
    }
    // Outside the window: the handler, then the next word's way in.
    const size_t side_at_call = size_t(tails.at - side.data());
    side_jumps.push_back({outside, side_at_call, false});
    writer &o = tails;
    x86 ox{o};
    ox.load(h_cx, e.in);
    o.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
    o.bytes({0x48, 0xbe});        // mov rsi, e
    o.ptr(&e);
    o.bytes({0x4c, 0x89, 0xea});  // mov rdx, r13
    o.bytes({0x48, 0xb8});        // mov rax, single
    o.ptr(reinterpret_cast<const void *>(single));
    o.bytes({0xff, 0xd0});               // call rax
    o.bytes({0x41, 0x80, 0xbc, 0x24});  // cmp byte [r12 + dropped], 0
    o.u32(uint32_t(dropped));
    o.bytes({0x00, 0x0f, 0x85});  // jne jit_resolve
    side_jumps.push_back({o.at, shared_resolve, true});
    o.u32(0);
    o.bytes({0x48, 0xb9});  // mov rcx, next entry
    o.ptr(&p.e[i + 1]);
    o.bytes({0x48, 0x39, 0xc8, 0x0f, 0x85});  // cmp rax, rcx; jne shared tail
    side_jumps.push_back({o.at, shared, true});
    o.u32(0);
    o.bytes({0xe9});  // jmp to the next word's way in
    entry_jumps.push_back({o.at, true, i + 1});
    o.u32(0);
    return true;
  };
  for (unsigned i = 0; i < words_per_page; ++i) {
    const fast_entry &e = p.e[i];
    if (targets[i]) {
      // Of the values kept, those the run of words from here reads: the
      // loop coming back loads them.
      uint32_t reads = 1u << e.in;
      for (unsigned k = i; k < words_per_page && (k == i || !targets[k]); ++k) {
        reads |= 1u << p.e[k].rs | 1u << p.e[k].rt;
        if (!write_inline_form(p.e[k].op)) break;
      }
      for (unsigned n = 0; n < 32; ++n)
        if (cache.where[n] >= 0 && !(reads >> n & 1)) cache.drop(unsigned(cache.where[n]));
    }
    own[i] = index[i] = uint32_t(w.at - code);
    if (!cache.empty()) {
      // Entered from elsewhere, the word finds the values the code before
      // it keeps in host registers in r[].
      entry_at[i] = tails.at - side.data();
      x86 t{tails};
      for (unsigned n = 0; n < 32; ++n)
        if (cache.where[n] >= 0) t.load(unsigned(cache.where[n]), n);
      tails.bytes({0xe9});  // jmp to the word's own code
      stub_jumps.push_back({tails.at, i});
      tails.u32(0);
    }
    // (A marked word runs its handler, which decodes the page again.)
    if (e.fn != c.fe.redecode && (e.op == op_nop || in.write(e))) continue;
    if (write_branch(e, i) || write_access(e, i)) continue;
    const bool branch = is_branch(e.op);
    unsigned next = branch ? i + 1 : i + e.span;
    // The handler, called directly: a marked word's decodes the page again
    // (a strand never runs a stand-in: the part of a block runs by its
    // handlers). A pair whose second word is written out runs its first by
    // the single word's handler.
    fast_fn fn = e.fn;
    if (e.fn != c.fe.redecode && next == i + 2 && !branch && pairs(e.op) &&
        (write_inline_form(p.e[i + 1].op) || accessed_form(p.e[i + 1].op, c.fe.byte_order)) &&
        !is_branch(p.e[i + 1].op)) {
      const pair_feed f = e.in == 0 ? feed_none : e.rs == e.in && h.run[feed_rs][e.op] ? feed_rs : feed_rt;
      if (const fast_fn single = h.run[f][e.op]) {
        fn = single;
        next = i + 1;
      }
    }
    // The carry first: the registers of the call's arguments may hold it.
    if (const int h = cache.where[e.in]; h >= 0) {
      if (h != h_cx) host.reg(0x89, h_cx, unsigned(h));
    } else {
      host.load(h_cx, e.in);
    }
    w.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
    w.bytes({0x48, 0xbe});        // mov rsi, e
    w.ptr(&e);
    w.bytes({0x4c, 0x89, 0xea});  // mov rdx, r13
    w.bytes({0x48, 0xb8});        // mov rax, fn
    w.ptr(reinterpret_cast<const void *>(fn));
    w.bytes({0xff, 0xd0});  // call rax
    cache.clear();
    w.bytes({0x41, 0x80, 0xbc, 0x24});  // cmp byte [r12 + dropped], 0
    w.u32(uint32_t(dropped));
    w.bytes({0x00});
    w.bytes({0x0f, 0x85});  // jne jit_resolve (which clears the flag)
    side_jumps.push_back({w.at, shared_resolve});
    w.u32(0);
    w.bytes({0x48, 0xb9});  // mov rcx, next entry
    w.ptr(&p.e[next]);
    w.bytes({0x48, 0x39, 0xc8});  // cmp rax, rcx
    w.bytes({0x0f, 0x85});        // jne tail
    if (branch) {
      side_jumps.push_back({w.at, size_t(tails.at - side.data())});
      // A fixed target in the page (a branch to itself goes through
      // jit_resolve).
      if (has_fixed_target(e.op) && e.to != 0) {
        const auto *to =
            reinterpret_cast<const fast_entry *>(reinterpret_cast<const char *>(&e) + e.to);
        tails.bytes({0x48, 0xb9});  // mov rcx, to
        tails.ptr(to);
        tails.bytes({0x48, 0x39, 0xc8, 0x0f, 0x84});  // cmp rax, rcx; je code of to
        entry_jumps.push_back({tails.at, true, unsigned(to - p.e)});
        tails.u32(0);
      }
      write_tail(tails, c);
    } else {
      side_jumps.push_back({w.at, shared});
    }
    w.u32(0);
    if (next != i + 1) {
      w.bytes({0xe9});  // jmp code of the next entry
      entry_jumps.push_back({w.at, false, next});
      w.u32(0);
    } else if (const unsigned d = carried_out(p, i, next)) {
      cache.bind(d, h_dx);  // the handler's carry out
    }
  }
  // The end entry runs its handler (the next page's head) from jit_resolve.
  unsigned char *const end_code = w.at;
  w.bytes({0x48, 0xb8});  // mov rax, end entry
  w.ptr(&p.e[words_per_page]);
  w.bytes({0xe9});
  unsigned char *const end_jump = w.at;
  w.u32(0);
  unsigned char *const side_at = w.at;
  const size_t side_size = size_t(tails.at - side.data());
  std::memcpy(side_at, side.data(), side_size);
  const auto fill = [](unsigned char *field, const unsigned char *to) {
    const int32_t rel = int32_t(to - (field + 4));
    std::memcpy(field, &rel, 4);
  };
  // Each entry's way in: through its loads when it has them.
  for (unsigned i = 0; i < words_per_page; ++i) {
    if (entry_at[i] >= 0) index[i] = uint32_t(side_at + entry_at[i] - code);
    p.e[i].code = code + index[i];
  }
  p.e[words_per_page].code = nullptr;
  const auto code_of = [&](unsigned k) { return k == words_per_page ? end_code : code + index[k]; };
  for (const to_side &t : side_jumps)
    fill(t.in_side ? side_at + (t.field - side.data()) : t.field, side_at + t.at);
  for (const to_entry &t : entry_jumps)
    fill(t.in_side ? side_at + (t.field - side.data()) : t.field, code_of(t.to));
  for (const to_own &t : stub_jumps) fill(side_at + (t.field - side.data()), code + own[t.to]);
  fill(end_jump, side_at + shared_resolve);
  return side_at + side_size;
}

}  // namespace

void jit_free::operator()(jit_code *j) const {
  if (!j) return;
  munmap(j->base, area_bytes);
  delete j;
}

jit_code *jit_make() {
  if (const char *v = std::getenv("MIPSIM_FAST_JIT"); v && v[0] == '0') return nullptr;
  void *m = mmap(nullptr, area_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto *j = new jit_code{static_cast<unsigned char *>(m), nullptr, nullptr, stubs_bytes};
  // jit_enter(c, r, code) keeps the registers the strands use (and the
  // stack aligned for the handlers' calls) and jumps to code; the way back
  // gives them back and returns.
  protect(j->base, stubs_bytes, PROT_READ | PROT_WRITE);
  writer w{j->base};
  j->enter = w.at;
  w.bytes({0x41, 0x54, 0x41, 0x55, 0x41, 0x56});  // push r12; push r13; push r14
  w.bytes({0x49, 0x89, 0xfc});                    // mov r12, rdi
  w.bytes({0x49, 0x89, 0xf5});                    // mov r13, rsi
  w.bytes({0xff, 0xe2});                          // jmp rdx
  j->leave = w.at;
  w.bytes({0x41, 0x5e, 0x41, 0x5d, 0x41, 0x5c, 0xc3});  // pop r14; pop r13; pop r12; ret
  protect(j->base, stubs_bytes, PROT_READ | PROT_EXEC);
  return j;
}

void jit_emit(jit_code &j, fast_ctx &c, fast_page &p) {
  p.code = nullptr;
  for (fast_entry &e : p.e) e.code = nullptr;
  if (j.used + max_strand > area_bytes) {
    j.full = true;
    return;
  }
  unsigned char *const code = j.base + j.used;
  protect(code, max_strand, PROT_READ | PROT_WRITE);
  unsigned char *const end = write_strand(c, p, code);
  const size_t size = (size_t(end - code) + host_page - 1) & ~(host_page - 1);
  protect(code, size, PROT_READ | PROT_EXEC);
  if (size < max_strand) protect(code + size, max_strand - size, PROT_NONE);
  j.used += size;
  ++c.strand_epoch;
  // Room for a few more before the area starts again.
  if (j.used + 8 * max_strand > area_bytes) j.full = true;
  p.code = code;
}

namespace {

// The code where the strands go on at entry e: the handlers run until one
// returns an entry of a page with a strand (a head finds the block's entry;
// a page without one runs by its handlers); the way back when one leaves,
// or when the area is to start again (at j.resume).
const unsigned char *jit_resolve(fast_ctx &c, fast_entry *e) {
  jit_code &j = *c.fe.jit;
  unsigned_word *r = c.cpu->registers;
  c.dropped = false;
  while (e) {
    if (e != &c.head) {
      fast_page &p = page_holding(e);
      const size_t k = size_t(e - p.e);
      // A page whose strand a write dropped gets one again, for its words
      // as they are now (those marked by calls of their handlers).
      if (!p.code && k < words_per_page && !j.full) {
        const auto it = c.fe.pages.find(p.base);
        if (it != c.fe.pages.end() && it->second == &p) jit_emit(j, c, p);
      }
      if (p.code && k < words_per_page) {
        if (!j.full) return e->code;
        j.resume = e;
        return j.leave;
      }
    }
    e = e->fn(c, e, r, r[e->in]).e;
    c.dropped = false;
  }
  return j.leave;
}

// The code where the strands go on after e's handler has run.
const unsigned char *jit_step(fast_ctx &c, fast_entry *e) {
  unsigned_word *r = c.cpu->registers;
  return jit_resolve(c, e->fn(c, e, r, r[e->in]).e);
}

}  // namespace

void jit_run(fast_ctx &c, fast_entry *e, fast_fn head) {
  using enter_fn = void (*)(fast_ctx *, unsigned_word *, const unsigned char *);
  jit_code &j = *c.fe.jit;
  for (;;) {
    if (j.full) {
      // Between runs of the strands: every page goes, and the area starts
      // again.
      fast_engine_flush_counts(c.cpu);
      c.fe.flush();
      c.sd->base.core.code.clear();
      madvise(j.base + stubs_bytes, j.used - stubs_bytes, MADV_DONTNEED);
      protect(j.base + stubs_bytes, j.used - stubs_bytes, PROT_NONE);
      j.used = stubs_bytes;
      j.full = false;
    }
    j.resume = nullptr;
    const unsigned char *code = jit_resolve(c, e);
    if (code != j.leave) {
      reinterpret_cast<enter_fn>(j.enter)(&c, c.cpu->registers, code);
    }
    if (!j.resume || c.thrown) return;
    // The block goes on from a head at the same word, charged again.
    give_back(c, j.resume, j.resume->run);
    c.head.fn = head;
    e = head_at(c, j.resume->pc);
  }
}

#else

void jit_free::operator()(jit_code *) const {}
jit_code *jit_make() { return nullptr; }
void jit_emit(jit_code &, fast_ctx &, fast_page &) {}
void jit_run(fast_ctx &, fast_entry *, fast_fn) {}

#endif

}  // namespace fast_blocks
