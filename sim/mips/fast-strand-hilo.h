// The multiply, divide and HI/LO words written out in a strand
// (fast-strand.cpp): a run of them in one block, the time of each word (as
// fast_hilo's now) taken from rcx, which the run's start computes once; HI
// and LO written through to r[] and kept in eax and edx; the distance
// rules' records kept as the shared bodies keep them (forms-hilo.h). What
// the handlers would leave for (a broken distance rule, a lost value, a
// zero divisor) and a trap on a zero divisor after a divide jump to their
// word's way out, which the strand writer gives: a call of that word's
// handler, with nothing of the word done.
#ifndef SIM_MIPS_FAST_STRAND_HILO_H
#define SIM_MIPS_FAST_STRAND_HILO_H

#include <cstdint>
#include <vector>

#include "fast-x86.h"

namespace fast_blocks::x86_code {

// The forms a run starts with; TEQ goes on with one.
constexpr bool hilo_run_form(unsigned op) {
  switch (op) {
  case op_MULT_SPECIAL: case op_MULTU_SPECIAL: case op_DIV_SPECIAL: case op_DIVU_SPECIAL:
  case op_MFHI_SPECIAL: case op_MFLO_SPECIAL: case op_MTHI_SPECIAL: case op_MTLO_SPECIAL:
    return true;
  default: return false;
  }
}

// The most code a run's start and each of its words take (the writer keeps
// within the strand's room for the words).
inline constexpr unsigned hilo_start_bytes = 28, hilo_word_bytes = 120;

class hilo_run {
 public:
  struct way_out {
    unsigned char *field;  // a jump's rel32
    unsigned word;
  };
  std::vector<way_out> outs;

  hilo_run(inline_writer &in_, const fast_ctx &c_, const fast_entry *e_, unsigned first_)
      : in(in_), x(in_.x), w(in_.x.w), cache(in_.cache), c(c_), cpu(*c_.cpu), e(e_),
        first(first_) {}

  // rcx = the time of the first word: the events' time less the countdown
  // and the ticks charged from the word on.
  void start() {
    cache.drop(h_ax);
    cache.drop(h_cx);
    w.bytes({0x48, 0xa1});  // mov rax, [time_of_event]
    w.ptr(&c.events.time_of_event);
    w.bytes({0x49, 0x63, 0x8c, 0x24});  // movsxd rcx, [r12 + countdown]
    w.u32(uint32_t(reinterpret_cast<const char *>(&c.countdown) -
                   reinterpret_cast<const char *>(&c)));
    w.bytes({0x48, 0x29, 0xc8});  // sub rax, rcx
    w.bytes({0x48, 0x8d, 0x88});  // lea rcx, [rax - run]
    w.u32(uint32_t(-int32_t(e[first].run)));
  }
  // rcx from the time a run before wrote last (record_at) in the block,
  // `before` words earlier, when only that run's code leads here.
  void start_from(int32_t field, int64_t b, unsigned before) {
    cache.drop(h_cx);
    with_cpu(0x8b, h_cx, field, true);  // mov rcx, field
    bias = b - int64_t(before);
  }
  // The field of r13 the run wrote a time to last, and that time less the
  // first word's.
  int32_t record_at = 0;
  int64_t record_bias = 0;

  // Word k written out (it follows the words written before in the block),
  // or false with nothing written.
  bool word(unsigned k) {
    switch (e[k].op) {
    case op_MULT_SPECIAL: case op_MULTU_SPECIAL: case op_DIV_SPECIAL: case op_DIVU_SPECIAL:
      op(k);
      return true;
    case op_MFHI_SPECIAL: move_from(k, true); return true;
    case op_MFLO_SPECIAL: move_from(k, false); return true;
    case op_MTHI_SPECIAL: move_to(k, true); return true;
    case op_MTLO_SPECIAL: move_to(k, false); return true;
    case op_TEQ_SPECIAL: return k != first && trap_if_equal(k);
    default: return false;
    }
  }

 private:
  // The offset of a field of the processor from r[] (r13).
  int32_t at(const void *field) const {
    return int32_t(reinterpret_cast<const char *>(field) -
                   reinterpret_cast<const char *>(cpu.registers));
  }
  // Host register h op [r13 + d], of 64 bits (wide) or 32.
  void with_cpu(uint8_t opcode, unsigned h, int32_t d, bool wide) {
    w.bytes({uint8_t((wide ? 0x49 : 0x41) | (h >= 8 ? 4 : 0)), opcode, uint8_t(0x85 | (h & 7) << 3)});
    w.u32(uint32_t(d));
  }
  void store_imm(int32_t d, uint32_t v) {
    w.bytes({0x41, 0xc7, 0x85});  // mov dword [r13 + d], v
    w.u32(uint32_t(d));
    w.u32(v);
  }
  // The jump (jcc rel32) to word k's way out.
  void out_if(uint8_t cc, unsigned k) {
    w.bytes({0x0f, cc});
    outs.push_back({w.at, k});
    w.u32(0);
  }
  // rcx = the time of the first word + b.
  void time_at(int64_t b) {
    if (b == bias) return;
    const int32_t d = int32_t(b - bias);
    if (d >= -128 && d < 128) {
      w.bytes({0x48, 0x83, 0xc1, uint8_t(d)});
    } else {
      w.bytes({0x48, 0x81, 0xc1});
      w.u32(uint32_t(d));
    }
    bias = b;
  }
  int64_t ticks(unsigned k) const { return int64_t(k) - int64_t(first); }
  // field = rcx.
  void record(const void *field) {
    with_cpu(0x89, h_cx, at(field), true);
    record_at = at(field);
    record_bias = bias;
  }
  // Word k leaves when its time is before the field's (a move-from's
  // clear_from).
  void leave_before(unsigned k, const void *field) {
    time_at(ticks(k));
    with_cpu(0x3b, h_cx, at(field), true);  // cmp rcx, field
    out_if(0x8c, k);                        // jl
  }
  // A one-operand form (0xf7, 0x83 by ext) on simulated register n: on its
  // host register when it has one and host is true, else on r[n].
  void on(uint8_t opcode, uint8_t ext, unsigned n, bool host) {
    if (const int h = cache.where[n]; host && h >= 0) x.unary(opcode, ext, unsigned(h));
    else x.mem(opcode, ext, n);
  }
  // Is simulated register n zero (flags of test or cmp with 0).
  void test_zero(unsigned n, bool host) {
    if (const int h = cache.where[n]; host && h >= 0) {
      x.reg(0x85, unsigned(h), unsigned(h));
    } else {
      x.mem(0x83, 7, n);
      w.bytes({0});
    }
  }

  // A multiply or divide: the result in edx (HI) and eax (LO). A zero
  // divisor leaves (the handler gives its fixed result); a signed divide by
  // -1 is the negation with no remainder, INT_MIN's too.
  void op(unsigned k) {
    const fast_entry &f = e[k];
    leave_before(k, &cpu.hi_history.mf.clear_from);
    leave_before(k, &cpu.lo_history.mf.clear_from);
    if (cache.where[f.rs] != h_ax) cache.drop(h_ax);
    in.get(h_ax, f.rs);
    const int b = cache.where[f.rt];
    const bool host = b >= 0 && b != h_ax && b != h_dx;
    cache.drop(h_dx);
    cache.drop(h_ax);
    switch (f.op) {
    case op_MULT_SPECIAL: on(0xf7, 5, f.rt, host); break;   // imul
    case op_MULTU_SPECIAL: on(0xf7, 4, f.rt, host); break;  // mul
    case op_DIV_SPECIAL: {
      test_zero(f.rt, host);
      out_if(0x84, k);  // je
      on(0x83, 7, f.rt, host);
      w.bytes({0xff});              // cmp rt, -1
      w.bytes({0x75, 0x06});        // jne divide
      w.bytes({0xf7, 0xd8});        // neg eax
      w.bytes({0x31, 0xd2});        // xor edx, edx
      w.bytes({0xeb, 0x00});        // jmp over
      unsigned char *const over = w.at - 1;
      w.bytes({0x99});              // cdq
      on(0xf7, 7, f.rt, host);      // idiv
      *over = uint8_t(w.at - (over + 1));
      break;
    }
    case op_DIVU_SPECIAL:
      test_zero(f.rt, host);
      out_if(0x84, k);
      w.bytes({0x31, 0xd2});    // xor edx, edx
      on(0xf7, 6, f.rt, host);  // div
      break;
    }
    time_at(ticks(k));
    record(&cpu.hilo_op.timestamp);
    store_imm(at(&cpu.hilo_op.cia), f.pc);
    with_cpu(0x89, h_dx, 4 * HIIDX, false);
    with_cpu(0x89, h_ax, 4 * LOIDX, false);
    hi_in_dx = lo_in_ax = true;
    op_word = int(k);
  }

  // The value in edx (HI) or eax (LO), and rd bound to it.
  void move_from(unsigned k, bool hi) {
    const fast_entry &f = e[k];
    const hilo_history &own = hi ? cpu.hi_history : cpu.lo_history;
    const hilo_history &peer = hi ? cpu.lo_history : cpu.hi_history;
    const unsigned h = hi ? h_dx : h_ax;
    bool &known = hi ? hi_in_dx : lo_in_ax;
    // A move to the other register since the last multiply or divide.
    if (op_word >= 0) {
      time_at(ticks(unsigned(op_word)));
      with_cpu(0x3b, h_cx, at(&peer.mt.timestamp), true);  // cmp rcx, peer's move-to
    } else {
      cache.drop(h);
      known = false;
      with_cpu(0x8b, h, at(&cpu.hilo_op.timestamp), true);
      with_cpu(0x3b, h, at(&peer.mt.timestamp), true);
    }
    out_if(0x8c, k);  // jl
    time_at(ticks(k) + 3);
    record(&own.mf.clear_from);
    store_imm(at(&own.mf.cia), f.pc);
    if (!known) {
      cache.drop(h);
      with_cpu(0x8b, h, 4 * (hi ? HIIDX : LOIDX), false);
      known = true;
    }
    if (f.rd != 0) {
      x.store(h, f.rd);
      cache.bind(f.rd, h);
    }
  }

  void move_to(unsigned k, bool hi) {
    const fast_entry &f = e[k];
    const hilo_history &own = hi ? cpu.hi_history : cpu.lo_history;
    const unsigned kept = hi ? h_dx : h_ax;
    leave_before(k, &own.mf.clear_from);
    record(&own.mt.timestamp);
    store_imm(at(&own.mt.cia), f.pc);
    int h = cache.where[f.rs];
    if (h < 0) {
      cache.drop(kept);
      x.load(kept, f.rs);
      h = int(kept);
    }
    with_cpu(0x89, unsigned(h), 4 * (hi ? HIIDX : LOIDX), false);
    (hi ? hi_in_dx : lo_in_ax) = unsigned(h) == kept;
  }

  // TEQ on register values the run can compare without a register of its
  // own.
  bool trap_if_equal(unsigned k) {
    const fast_entry &f = e[k];
    const int hs = cache.where[f.rs], ht = cache.where[f.rt];
    if (f.rs == 0 || f.rt == 0) test_zero(f.rs == 0 ? f.rt : f.rs, true);
    else if (hs >= 0) in.with(0x39, unsigned(hs), f.rt);
    else if (ht >= 0) x.mem(0x39, unsigned(ht), f.rs);
    else return false;
    out_if(0x84, k);  // je
    return true;
  }

  inline_writer &in;
  x86 &x;
  writer &w;
  reg_cache &cache;
  const fast_ctx &c;
  const sim_cpu &cpu;
  const fast_entry *const e;  // the page's entries
  const unsigned first;
  int64_t bias = 0;          // rcx is the first word's time + bias
  int op_word = -1;          // the run's last multiply or divide (-1: none)
  bool lo_in_ax = false, hi_in_dx = false;
};

}  // namespace fast_blocks::x86_code

#endif
