// The strands' writer (fast-jit.h for what a strand is): for each entry of
// a page in turn, the host code of its word, and on the side the tails,
// the ways in and the rare paths.
#include "fast-strand.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast-strand-fp.h"
#include "fast-strand-hilo.h"
#include "fast-strand-jump.h"
#include "fast-strand-pair.h"
#include "fast-strand-tail.h"
#include "fast-x86.h"

namespace fast_blocks {

#if FAST_JIT

namespace {

using namespace x86_code;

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

// Writes the strand of a page: the words' code in order, and on the side
// (placed after it once its size is known) the tails, the ways in of the
// words entered with values kept in host registers, and the rare paths;
// the jumps between the two filled in at the end.
class strand_writer {
 public:
  strand_writer(fast_ctx &c_, fast_page &p_, unsigned char *code_, unsigned char *side_)
      : c(c_), p(p_), code(code_), index(reinterpret_cast<uint32_t *>(code_)),
        side{side_}, tails{side.get()}, cold{side.get() + cold_start},
        w{code_ + index_bytes}, host{w}, in{host, cache}, h(*c_.fe.tables),
        dropped(offset_of(&c_.dropped)), countdown(offset_of(&c_.countdown)),
        epoch(offset_of(&c_.strand_epoch)) {
    shared_resolve = size_t(write_tail(tails, c) - side.get());
    // The entries a branch of the page goes to by its fixed target.
    for (unsigned i = 0; i < words_per_page; ++i)
      if (is_branch(p.e[i].op) && has_fixed_target(p.e[i].op) && p.e[i].to != 0)
        targets[unsigned(int(i) + p.e[i].to / int32_t(sizeof(fast_entry)))] = true;
  }

  // Writes the strand; returns its end.
  unsigned char *write() {
    for (unsigned i = 0; i < words_per_page; ++i) {
      const fast_entry &e = p.e[i];
      if (targets[i]) keep_for_target(i);
      // After a branch and its slot the words start afresh: a call returns
      // there.
      if (i >= 2 && is_branch(p.e[i - 2].op)) cache.clear();
      index[i] = uint32_t(w.at - code);
      // Entered from elsewhere with values kept in host registers, a word
      // needs loads first: written where the strand itself jumps to it;
      // from outside, such a word runs by its handler (it has no code).
      entered[i] = cache.empty();
      if (!cache.empty() && (targets[i] || jumped_to[i])) {
        write_way_in(i);
        entered[i] = true;
      }
      // (A marked word runs its handler, which decodes the page again.)
      if (e.fn != c.fe.redecode && (e.op == op_nop || in.write(e))) continue;
      if (write_branch(e, i) || write_jump_register(e, i) || write_access(e, i) ||
          write_hilo(i))
        continue;
      if (fp_tried(c, e)) {  // fast-strand-fp.h
        cache.clear();
        side_jumps.push_back({write_fp_try(w, c, e), size_t(cold.at - side.get()), false});
        write_step(cold, e);
        continue;
      }
      write_call(e, i);
    }
    return finish();
  }

 private:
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
  // A way in (write_way_in): where it starts in side, and its jump to its
  // word's own code.
  struct way_in {
    size_t at;
    unsigned char *field;  // in side
    unsigned word;
    uint32_t own;  // from code
  };
  struct to_code {
    unsigned char *field;  // in side
    uint32_t at;           // from code
  };

  // The side's bytes written, and at most those of a store's two ways
  // outside the window.
  size_t side_used() const {
    return size_t(tails.at - side.get()) + size_t(cold.at - (side.get() + cold_start));
  }
  static constexpr size_t store_side_bytes = 144;
  uint32_t offset_of(const void *field) const {
    return uint32_t(reinterpret_cast<const char *>(field) - reinterpret_cast<const char *>(&c));
  }
  void charge_by(writer &out, uint32_t n, bool add);
  bool write_branch(const fast_entry &e, unsigned i);
  bool write_jump_register(const fast_entry &e, unsigned i);
  bool write_access(const fast_entry &e, unsigned i);
  template <class Put>
  void write_marked_store(unsigned char *from, unsigned a, unsigned t, unsigned k, Put put);
  void write_outside(unsigned char *from, const fast_entry &e, fast_fn fn, unsigned next);
  bool write_hilo(unsigned &i);
  void keep_for_target(unsigned i);
  void write_way_in(unsigned i);
  void write_handler_call(writer &out, const fast_entry &e, fast_fn fn);
  void write_call(const fast_entry &e, unsigned i);
  unsigned char *finish();

  fast_ctx &c;
  fast_page &p;
  unsigned char *const code;
  uint32_t *const index;  // each entry's code, from code
  // The scratch of side_bytes (fast-strand.h) the side is written in. Not
  // cleared: only what the two parts write of it is read, and a strand
  // writes a small part (zeroing it all faulted in every page of it).
  struct scratch {
    unsigned char *const at;
    unsigned char *get() const { return at; }
  } side;
  // The side: the code that runs often (tails) from its start, the rest
  // (cold) from cold_start, placed after it, so that the host's
  // instruction cache holds more of the code that runs.
  static constexpr size_t cold_start = side_bytes / 2;
  writer tails;  // in side
  writer cold;   // in side, from cold_start
  std::vector<to_side> side_jumps;
  std::vector<to_entry> entry_jumps;
  std::vector<way_in> ways_in;
  std::vector<to_code> back_jumps;
  std::vector<bool> targets = std::vector<bool>(words_per_page);
  // The words the strand jumps to from a word before them, and those that
  // have a way in.
  std::vector<bool> jumped_to = std::vector<bool>(words_per_page + 1);
  std::vector<bool> entered = std::vector<bool>(words_per_page);
  writer w;  // the words' code
  x86 host;
  reg_cache cache;
  inline_writer in;
  const handler_tables &h;
  const uint32_t dropped, countdown, epoch;  // the fields' offsets in c
  const size_t shared = 0;                   // the shared tail, in side
  size_t shared_resolve = 0;                 // its call of jit_resolve
  unsigned links = 0;                        // p.links taken
  // The first word of the last run of write_hilo, the field it wrote a time
  // to last, and that time less the word's (time_run -1: none).
  int time_run = -1;
  int32_t time_field = 0;
  int64_t time_bias = 0;
};

// countdown -= n (add: += n) and the jump (js) when it went below 0.
void strand_writer::charge_by(writer &out, uint32_t n, bool add) {
  if (countdown < 128 && n < 128) {  // the short form: byte offset and value
    out.bytes({0x41, 0x83, uint8_t(add ? 0x44 : 0x6c), 0x24, uint8_t(countdown), uint8_t(n)});
    return;
  }
  out.bytes({0x41, 0x81, uint8_t(add ? 0x84 : 0xac), 0x24});
  out.u32(uint32_t(countdown));
  out.u32(n);
}

// A branch with a no-operation slot and its target in the page, written
// out: its test, and the charge of the block it goes to, as its handler
// would make them; when the countdown does not cover that block, the
// charge is given back and the handler runs (jit_step). Not when the
// words run are counted (the handler counts them as it charges).
bool strand_writer::write_branch(const fast_entry &e, unsigned i) {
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
  // The handler's run, from the cold side.
  const size_t step_at = size_t(cold.at - side.get());
  write_step(cold, e);
  const auto give_back_and_step = [&](uint32_t n) {
    const size_t at = size_t(cold.at - side.get());
    charge_by(cold, n, true);
    cold.bytes({0xe9});
    side_jumps.push_back({cold.at, step_at, true});
    cold.u32(0);
    return at;
  };
  // Taken: the target's block, in the page or found by the head; its code
  // on the side, or for a jump in place of the jump there.
  size_t taken;
  writer &tw = cc == 0 ? w : tails;
  const bool tw_side = cc != 0;
  bool in_main = false;  // the taken code written in the words' code
  if (!direct) {
    const sim_cia target = e.op == op_J_NORMAL ? ((e.pc + 4) & 0xf0000000u) | (e.imm << 2)
                                               : e.pc + 4 + (e.imm << 2);
    // The target's block as found the last time, while that holds; else
    // (on the cold side) the head, noted in the link.
    jit_link *const link = links < links_per_page ? &p.links[links++] : nullptr;
    const size_t head_call = size_t(cold.at - side.get());
    taken = head_call;
    if (link) {
      *link = {};
      taken = tw_side ? size_t(tw.at - side.get()) : 0;
      in_main = !tw_side;
      tw.bytes({0x48, 0xbe});  // mov rsi, link
      tw.ptr(link);
      tw.bytes({0x41, 0x8b, 0x8c, 0x24});  // mov ecx, [r12 + epoch]
      tw.u32(epoch);
      tw.bytes({0x3b, 0x0e, 0x0f, 0x85});  // cmp ecx, [rsi]; jne head
      side_jumps.push_back({tw.at, head_call, tw_side});
      tw.u32(0);
      tw.bytes({0x8b, 0x4e, 0x04});        // mov ecx, [rsi + 4]
      x86{tw}.ctx(0x29, h_cx, countdown);  // sub [r12 + countdown], ecx
      tw.bytes({0x78, 0x03});              // js give back
      tw.bytes({0xff, 0x66, 0x08});        // jmp [rsi + 8]
      x86{tw}.ctx(0x01, h_cx, countdown);  // add [r12 + countdown], ecx
      tw.bytes({0xe9});                    // jmp head
      side_jumps.push_back({tw.at, head_call, tw_side});
      tw.u32(0);
    }
    const int32_t head_pc =
        int32_t(reinterpret_cast<char *>(&c.head.pc) - reinterpret_cast<char *>(&c));
    cold.bytes({0x41, 0xc7, 0x84, 0x24});  // mov dword [r12 + head.pc], target
    cold.u32(uint32_t(head_pc));
    cold.u32(target);
    cold.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
    cold.bytes({0x48, 0xbe});        // mov rsi, &c.head
    cold.ptr(&c.head);
    cold.bytes({0x4c, 0x89, 0xea, 0x31, 0xc9});  // mov rdx, r13; xor ecx, ecx
    cold.bytes({0x48, 0xb8});                    // mov rax, head
    cold.ptr(reinterpret_cast<const void *>(h.head));
    cold.bytes({0xff, 0xd0});  // call rax
    if (link) {
      // Noted in the link, when the head found an entry with code.
      cold.bytes({0x48, 0x85, 0xc0, 0x74, 0x2a});        // test rax, rax; jz tail
      cold.bytes({0x48, 0x8b, 0x48, 0x28});              // mov rcx, [rax + 40]
      cold.bytes({0x48, 0x85, 0xc9, 0x74, 0x21});        // test rcx, rcx; jz tail
      unsigned char *const noted = cold.at;
      cold.bytes({0x48, 0xbe});                          // mov rsi, link
      cold.ptr(link);
      cold.bytes({0x48, 0x89, 0x4e, 0x08});              // mov [rsi + 8], rcx
      static_assert(offsetof(fast_entry, run) == 24);
      cold.bytes({0x0f, 0xb7, 0x50, 0x18});              // movzx edx, word [rax + 24]
      cold.bytes({0x89, 0x56, 0x04});                    // mov [rsi + 4], edx
      cold.bytes({0x41, 0x8b, 0x94, 0x24});              // mov edx, [r12 + epoch]
      cold.u32(epoch);
      cold.bytes({0x89, 0x16, 0xff, 0xe1});              // mov [rsi], edx; jmp rcx
      if (cold.at - noted != 0x21) std::abort();  // the jumps' distances above
    }
    write_tail(cold, c);
  } else {
    const size_t taken_fix = give_back_and_step(to_run);
    taken = tw_side ? size_t(tw.at - side.get()) : 0;
    in_main = !tw_side;
    charge_by(tw, to_run, false);
    tw.bytes({0x0f, 0x88});  // js
    side_jumps.push_back({tw.at, taken_fix, tw_side});
    tw.u32(0);
    tw.bytes({0xe9});  // jmp code of the target
    entry_jumps.push_back({tw.at, tw_side, t});
    tw.u32(0);
  }
  if (cc == 0) {
    if (!in_main) {
      w.bytes({0xe9});
      side_jumps.push_back({w.at, taken, false});
      w.u32(0);
    }
    return true;
  }
  const bool equality = cc == 0x84 || cc == 0x85;
  if (const int ht = cache.where[e.rt]; equality && cache.where[e.rs] < 0 && ht >= 0) {
    host.mem(0x3b, unsigned(ht), e.rs);  // cmp rt, r[rs]
  } else {
    const unsigned r = in.fresh(e.rs, equality ? e.rt : 0);
    cache.drop(r);
    in.get(r, e.rs);
    if (equality) {
      in.with(0x39, r, e.rt);  // cmp r, rt
    } else {
      host.reg(0x85, r, r);  // test r, r
    }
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
}

// JR and JALR with a no-operation slot, written out (fast-strand-jump.h).
bool strand_writer::write_jump_register(const fast_entry &e, unsigned i) {
  if (!register_jump_form(e.op) || c.fe.counting || e.fn == c.fe.redecode ||
      i + 1 >= words_per_page || p.e[i + 1].op != op_nop || p.e[i + 1].fn == c.fe.redecode)
    return false;
  const size_t at = size_t(cold.at - side.get());
  const register_jump j = write_register_jump(in, cold, c, e, h.head, countdown);
  cache.clear();
  for (unsigned char *field : j.to_slow) side_jumps.push_back({field, at + j.slow, false});
  side_jumps.push_back({j.to_give_back, at, false});
  side_jumps.push_back({j.to_tail, shared, true});
  return true;
}

// A load or store, or a left/right pair moving one word (fast-strand-pair.h),
// through the direct window, written out; outside it the word's handler runs
// (from the side) and the strand goes on at the next word.
bool strand_writer::write_access(const fast_entry &e, unsigned i) {
  if (e.fn == c.fe.redecode) return false;
  if (const word_pair_jumps j = write_word_pair(in, c, h, &e); j.outside) {  // one word
    entry_jumps.push_back({j.to_next, false, i + 2});
    write_outside(j.outside, e, e.fn, i + 2);
    return true;
  }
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
  const pair_feed f = e.in == 0 ? feed_none : e.rs == e.in && h.run(feed_rs, e.op) ? feed_rs : feed_rt;
  const fast_fn single = h.run(f, e.op);
  if (!single) return false;
  const direct_window &win = store ? c.write_direct : c.read_direct;
  const unsigned k = size == 4 ? 2 : size == 2 ? 1 : 0;
  const int rs_at = cache.where[e.rs], rt_at = store ? cache.where[e.rt] : -1;
  const unsigned a = cache.pick(rs_at, rt_at);
  cache.drop(a);
  in.get(a, e.rs);
  if (e.imm) host.imm(0, a, e.imm);  // the address, zero-extended
  const unsigned t = cache.pick(int(a), cache.where[e.rs], store ? cache.where[e.rt] : -1);
  cache.drop(t);
  w.bytes({uint8_t(0x48 | (a >= 8 ? 4 : 0) | (t >= 8 ? 1 : 0)), 0x89,
           uint8_t(0xc0 | (a & 7) << 3 | (t & 7))});  // mov t, a (64 bits)
  host.ctx(0x2b, t, offset_of(&win.base), true);  // sub t, base
  if (k) {
    w.bytes({uint8_t(0x48 | (t >= 8 ? 1 : 0)), 0xc1, uint8_t(0xc8 | (t & 7)), uint8_t(k)});  // ror t, k
  }
  host.ctx(0x3b, t, offset_of(&win.limit[k]), true);  // cmp t, limit
  w.bytes({0x0f, 0x83});                 // jae outside
  unsigned char *const outside = w.at;
  w.u32(0);
  host.ctx(0x03, a, offset_of(&win.bias), true);  // add a, bias
  const uint8_t rex_mem = uint8_t(0x40 | (t >= 8 ? 4 : 0) | (a >= 8 ? 1 : 0));
  // The store itself, a holding its host address.
  const auto put = [&](writer &out) {
    inline_writer{x86{out}, cache}.get(t, e.rt);
    if (size == 4 && c.fe.byte_order == BIG_ENDIAN) {
      if (t >= 8) out.bytes({0x41});
      out.bytes({0x0f, uint8_t(0xc8 + (t & 7))});  // bswap t
    }
    if (size == 2) out.bytes({0x66});
    out.bytes({uint8_t(rex_mem | (size == 1 ? 0x40 : 0)), uint8_t(size == 1 ? 0x88 : 0x89),
               uint8_t((t & 7) << 3 | (a & 7))});  // mov [a], t
  };
  if (store) {
    put(w);
    // (Its two ways outside take more than a word's share of the side: only
    // where the words before left room.)
    if (const size_t before = side_used(); before + store_side_bytes <= (i + 1) * max_tail) {
      write_marked_store(outside, a, t, k, put);
      write_outside(nullptr, e, single, i + 1);
      if (side_used() - before > store_side_bytes) std::abort();  // the room counted on
    } else {
      write_outside(outside, e, single, i + 1);
    }
    return true;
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
  write_outside(outside, e, single, i + 1);
  return true;
}

// A store's first way outside the window, from the jump at `from` (a
// holding the address, t free, k its size's log2): a store to words of the
// code page a store last went to whose marks are in place marks nothing
// new (marked_code_hit), so that it is made here, and the code goes on
// after the store in the window; any other goes on to the way written
// next, on the cold side after this.
template <class Put>
void strand_writer::write_marked_store(unsigned char *from, unsigned a, unsigned t, unsigned k,
                                       Put put) {
  side_jumps.push_back({from, size_t(cold.at - side.get()), false});
  x86 x{cold};
  std::vector<unsigned char *> to_next;
  const auto jump_next = [&](uint8_t cc) {  // jcc to the way after this
    cold.bytes({0x0f, cc});
    to_next.push_back(cold.at);
    cold.u32(0);
  };
  // t = the offset in the page, rotated right by k: a misaligned address
  // or another page is a large value.
  x.reg(0x89, t, a);
  x.ctx(0x2b, t, offset_of(&c.code_write.tag));
  if (k) x.unary(0xc1, 1, t), cold.bytes({uint8_t(k)});
  x.imm(7, t, page_size >> k);  // cmp t, page_size >> k
  jump_next(0x83);              // jae
  if (k < 2) x.unary(0xc1, 5, t), cold.bytes({uint8_t(2 - k)});  // shr t, 2 - k: the word
  // cmp byte [r12 + t + code_marked], 0; je
  cold.bytes({uint8_t(0x41 | (t >= 8 ? 2 : 0)), 0x80, 0xbc, uint8_t((t & 7) << 3 | 4)});
  cold.u32(offset_of(c.code_marked.data()));
  cold.bytes({0x00});
  jump_next(0x84);
  x.ctx(0x03, a, offset_of(&c.code_write.addend), true);  // add a, addend
  put(cold);
  cold.bytes({0xe9});  // jmp back after the store in the window
  back_jumps.push_back({cold.at, uint32_t(w.at - code)});
  cold.u32(0);
  for (unsigned char *field : to_next) {
    const int32_t rel = int32_t(cold.at - (field + 4));
    std::memcpy(field, &rel, 4);
  }
}

// A load's or store's way outside the window, from the jump at `from`
// (none: the code before it on the cold side goes on to it): its handler
// fn from the cold side, then the way in of word next.
void strand_writer::write_outside(unsigned char *from, const fast_entry &e, fast_fn fn,
                                  unsigned next) {
  if (from) side_jumps.push_back({from, size_t(cold.at - side.get()), false});
  x86{cold}.load(h_cx, e.in);
  write_handler_call(cold, e, fn);
  cold.bytes({0x48, 0xb9});  // mov rcx, next entry
  cold.ptr(&p.e[next]);
  cold.bytes({0x48, 0x39, 0xc8, 0x0f, 0x85});  // cmp rax, rcx; jne shared tail
  side_jumps.push_back({cold.at, shared, true});
  cold.u32(0);
  cold.bytes({0xe9});  // jmp to its way in
  entry_jumps.push_back({cold.at, true, next});
  jumped_to[next] = true;
  cold.u32(0);
}

// A run of multiply, divide and HI/LO words in one block, written out
// (fast-strand-hilo.h) from word i, which becomes the run's last. The words
// after the first have no code of their own: entered from elsewhere, they
// run by their handlers. A word's way out calls its handler from the side
// (nothing of the word done) and goes on by the shared tail.
bool strand_writer::write_hilo(unsigned &i) {
  const unsigned first = i;
  const fast_entry &e = p.e[first];
  // Whether n more bytes keep the code within max_call for each word up to
  // k and the no-operations after it (which have no code).
  const auto room = [&](unsigned k, unsigned n) {
    while (k + 1 < words_per_page && p.e[k + 1].op == op_nop && p.e[k + 1].fn != c.fe.redecode)
      ++k;
    return size_t(w.at - code) + n <= index_bytes + size_t(k + 1) * max_call;
  };
  if (e.fn == c.fe.redecode || !hilo_run_form(e.op) ||
      !room(first, hilo_start_bytes + hilo_word_bytes))
    return false;
  hilo_run run{in, c, p.e, first};
  const unsigned char *const begin = w.at;
  // The time from the last run's record, when the code from there is the
  // only way here (no word between entered, none the strand jumps to, all
  // in one block).
  bool after_run = time_run >= 0;
  for (unsigned m = unsigned(time_run) + 1; after_run && m <= first; ++m)
    after_run = !entered[m] && !jumped_to[m] && !targets[m] &&
                p.e[m].run + (m - unsigned(time_run)) == p.e[time_run].run;
  if (after_run) run.start_from(time_field, time_bias, first - unsigned(time_run));
  else run.start();
  run.word(first);
  if (w.at - begin > hilo_start_bytes + hilo_word_bytes) std::abort();
  for (unsigned k = first + 1; k < words_per_page; ++k) {
    const fast_entry &f = p.e[k];
    if (targets[k] || jumped_to[k] || (k >= 2 && is_branch(p.e[k - 2].op)) ||
        f.fn == c.fe.redecode || f.run + (k - first) != e.run)
      break;
    if (f.op == op_nop) continue;
    const unsigned char *const start = w.at;
    if (!room(k, hilo_word_bytes) || !run.word(k)) break;
    if (w.at - start > hilo_word_bytes) std::abort();  // the room counted on
    for (unsigned m = i + 1; m <= k; ++m) {
      index[m] = uint32_t(start - code);
      entered[m] = false;
    }
    i = k;
  }
  time_run = int(first);
  time_field = run.record_at;
  time_bias = run.record_bias;
  // The ways out, one for each word that has one.
  size_t out = 0;
  unsigned out_word = words_per_page;
  for (const hilo_run::way_out &o : run.outs) {
    if (o.word != out_word) {
      out_word = o.word;
      out = size_t(tails.at - side.get());
      const fast_entry &f = p.e[o.word];
      x86{tails}.load(h_cx, f.in);
      write_handler_call(tails, f, f.fn);
      tails.bytes({0xe9});  // jmp shared tail
      side_jumps.push_back({tails.at, shared, true});
      tails.u32(0);
    }
    side_jumps.push_back({o.field, out, false});
  }
  return true;
}

// At a target of the page's branches a run of words starts again: of the
// values kept, those the run from here reads stay, which the loop coming
// back loads.
void strand_writer::keep_for_target(unsigned i) {
  uint32_t reads = 1u << p.e[i].in;
  for (unsigned k = i; k < words_per_page && (k == i || !targets[k]); ++k) {
    reads |= 1u << p.e[k].rs | 1u << p.e[k].rt;
    if (!write_inline_form(p.e[k].op)) break;
  }
  for (unsigned n = 0; n < 32; ++n)
    if (cache.where[n] >= 0 && !(reads >> n & 1)) cache.drop(unsigned(cache.where[n]));
}

// The way in of word i, entered from elsewhere: the values the code before
// it keeps in host registers, from r[].
void strand_writer::write_way_in(unsigned i) {
  const size_t at = size_t(tails.at - side.get());
  x86 t{tails};
  for (unsigned n = 0; n < 32; ++n)
    if (cache.where[n] >= 0) t.load(unsigned(cache.where[n]), n);
  tails.bytes({0xe9});  // jmp to the word's own code
  ways_in.push_back({at, tails.at, i, index[i]});
  tails.u32(0);
}

// A call of handler fn for entry e (the carry already in ecx), then to
// jit_resolve, which clears the flag, when the call dropped strands.
void strand_writer::write_handler_call(writer &out, const fast_entry &e, fast_fn fn) {
  out.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
  out.bytes({0x48, 0xbe});        // mov rsi, e
  out.ptr(&e);
  out.bytes({0x4c, 0x89, 0xea});  // mov rdx, r13
  out.bytes({0x48, 0xb8});        // mov rax, fn
  out.ptr(reinterpret_cast<const void *>(fn));
  out.bytes({0xff, 0xd0});              // call rax
  out.bytes({0x41, 0x80, 0xbc, 0x24});  // cmp byte [r12 + dropped], 0
  out.u32(uint32_t(dropped));
  out.bytes({0x00, 0x0f, 0x85});  // jne jit_resolve
  side_jumps.push_back({out.at, shared_resolve, &out != &w});
  out.u32(0);
}

// A call of the word's handler, and where the strand goes on after it.
void strand_writer::write_call(const fast_entry &e, unsigned i) {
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
    const pair_feed f = e.in == 0 ? feed_none : e.rs == e.in && h.run(feed_rs, e.op) ? feed_rs : feed_rt;
    if (const fast_fn single = h.run(f, e.op)) {
      fn = single;
      next = i + 1;
    }
  }
  // The carry first: the registers of the call's arguments may hold it.
  if (const int hr = cache.where[e.in]; hr >= 0) {
    if (hr != h_cx) host.reg(0x89, h_cx, unsigned(hr));
  } else {
    host.load(h_cx, e.in);
  }
  write_handler_call(w, e, fn);
  cache.clear();
  if (kind_of(e.op) == fast_kind::jump) {
    w.bytes({0xe9});  // jmp tail (nothing after an unconditional jump runs on from it)
  } else {
    w.bytes({0x48, 0xb9});  // mov rcx, next entry
    w.ptr(&p.e[next]);
    w.bytes({0x48, 0x39, 0xc8});  // cmp rax, rcx
    w.bytes({0x0f, 0x85});        // jne tail
  }
  if (branch) {
    side_jumps.push_back({w.at, size_t(tails.at - side.get())});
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
    jumped_to[next] = true;
    w.u32(0);
  } else if (const unsigned d = carried_out(p, i, next)) {
    cache.bind(d, h_dx);  // the handler's carry out
  }
}

// The end entry, the side placed after the words, the jumps filled in.
unsigned char *strand_writer::finish() {
  // The end entry runs its handler (the next page's head) from jit_resolve.
  unsigned char *const end_code = w.at;
  w.bytes({0x48, 0xb8});  // mov rax, end entry
  w.ptr(&p.e[words_per_page]);
  w.bytes({0xe9});
  unsigned char *const end_jump = w.at;
  w.u32(0);
  unsigned char *const side_at = w.at;
  const size_t side_size = size_t(tails.at - side.get());
  const size_t cold_size = size_t(cold.at - (side.get() + cold_start));
  std::memcpy(side_at, side.get(), side_size);
  std::memcpy(side_at + side_size, side.get() + cold_start, cold_size);
  // The place of side offset k in the strand (the cold part after the rest).
  const auto placed = [&](size_t k) {
    return side_at + (k < cold_start ? k : k - cold_start + side_size);
  };
  const auto placed_field = [&](const unsigned char *field) {
    return placed(size_t(field - side.get()));
  };
  const auto fill = [](unsigned char *field, const unsigned char *to) {
    const int32_t rel = int32_t(to - (field + 4));
    std::memcpy(field, &rel, 4);
  };
  // Each entry's way in (its code once entered, fast-jit.cpp): through its loads if any.
  for (const way_in &t : ways_in) index[t.word] = uint32_t(placed(t.at) - code);
  for (unsigned i = 0; i < words_per_page; ++i) p.e[i].waits = entered[i];
  const auto code_of = [&](unsigned k) { return k == words_per_page ? end_code : code + index[k]; };
  for (const to_side &t : side_jumps)
    fill(t.in_side ? placed_field(t.field) : t.field, placed(t.at));
  for (const to_entry &t : entry_jumps)
    fill(t.in_side ? placed_field(t.field) : t.field, code_of(t.to));
  for (const way_in &t : ways_in) fill(placed_field(t.field), code + t.own);
  for (const to_code &t : back_jumps) fill(placed_field(t.field), code + t.at);
  fill(end_jump, placed(shared_resolve));
  return side_at + side_size + cold_size;
}

}  // namespace

unsigned char *write_strand(fast_ctx &c, fast_page &p, unsigned char *code, unsigned char *side) {
  return strand_writer(c, p, code, side).write();
}

#endif

}  // namespace fast_blocks
