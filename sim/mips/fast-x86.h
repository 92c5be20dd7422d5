// The x86-64 code the strands (fast-jit.h) are written in: a writer of
// host code, the forms of the instructions used, the host registers that
// keep simulated registers' values along a run of words, and the simple
// forms written out on them.
#ifndef SIM_MIPS_FAST_X86_H
#define SIM_MIPS_FAST_X86_H

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fast-internal.h"

namespace fast_blocks::x86_code {

// Writes host code from at.
struct writer {
  unsigned char *at;
  void bytes(std::initializer_list<unsigned char> b) {
    std::memcpy(at, b.begin(), b.size());
    at += b.size();
  }
  void u32(uint32_t v) {
    std::memcpy(at, &v, 4);
    at += 4;
  }
  void ptr(const void *p) {
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    std::memcpy(at, &v, 8);
    at += 8;
  }
};

// The host registers (their numbers) that hold simulated registers' values
// between calls, and the x86 forms the written-out words are made of:
// 32-bit operations of a host register with another, with r[n] (at r13)
// or with an immediate.
enum host_reg : uint8_t { h_ax = 0, h_cx = 1, h_dx = 2, h_si = 6, h_di = 7, h_8 = 8, h_9, h_10, h_11 };
inline constexpr host_reg host_pool[] = {h_ax, h_cx, h_dx, h_si, h_di, h_8, h_9, h_10, h_11};

struct x86 {
  writer &w;
  static uint8_t low(unsigned h) { return uint8_t(h & 7); }
  // REX with R for reg and B for rm; `always` for the byte registers.
  void rex(unsigned reg, unsigned rm, bool always = false) {
    const uint8_t v = uint8_t(0x40 | (reg >= 8 ? 4 : 0) | (rm >= 8 ? 1 : 0));
    if (v != 0x40 || always) w.bytes({v});
  }
  // h = r[n]; r[n] = h; h = h op r[n] (opcode of the r, r/m form).
  void load(unsigned h, unsigned n) { mem(0x8b, h, n); }
  void store(unsigned h, unsigned n) { mem(0x89, h, n); }
  void mem(uint8_t opcode, unsigned h, unsigned n) {
    w.bytes({uint8_t(0x41 | (h >= 8 ? 4 : 0)), opcode, uint8_t(0x45 | low(h) << 3),
             uint8_t(4 * n)});
  }
  // h = h op g (opcode of the r/m, r form: 0x89 is the move).
  void reg(uint8_t opcode, unsigned h, unsigned g) {
    rex(g, h);
    w.bytes({opcode, uint8_t(0xc0 | low(g) << 3 | low(h))});
  }
  // h = h op imm (the extension of 0x81; 0x83 where the sign-extended
  // byte is the value, the shorter code).
  void imm(uint8_t ext, unsigned h, uint32_t v) {
    rex(0, h);
    if (int32_t(v) == int8_t(v)) {
      w.bytes({0x83, uint8_t(0xc0 | ext << 3 | low(h)), uint8_t(v)});
      return;
    }
    w.bytes({0x81, uint8_t(0xc0 | ext << 3 | low(h))});
    w.u32(v);
  }
  // h = h op the context's field at disp from r12 (opcode of the r, r/m
  // form; 64 bits wide when wide), with a byte's displacement where it fits.
  void ctx(uint8_t opcode, unsigned h, uint32_t disp, bool wide = false) {
    w.bytes({uint8_t(0x41 | (wide ? 8 : 0) | (h >= 8 ? 4 : 0)), opcode});
    if (disp < 128) {
      w.bytes({uint8_t(0x44 | low(h) << 3), 0x24, uint8_t(disp)});
      return;
    }
    w.bytes({uint8_t(0x84 | low(h) << 3), 0x24});
    w.u32(disp);
  }
  void move_imm(unsigned h, uint32_t v) {
    rex(0, h);
    w.bytes({uint8_t(0xb8 + low(h))});
    w.u32(v);
  }
  // A one-operand form (0xf7 /2: not; 0xc1 and 0xd3: shifts).
  void unary(uint8_t opcode, uint8_t ext, unsigned h) {
    rex(0, h);
    w.bytes({opcode, uint8_t(0xc0 | ext << 3 | low(h))});
  }
  // h = the condition cc (setcc's second byte) as 0 or 1.
  void set_if(uint8_t cc, unsigned h) {
    rex(0, h, true);
    w.bytes({0x0f, cc, uint8_t(0xc0 | low(h))});
    rex(h, h, true);
    w.bytes({0x0f, 0xb6, uint8_t(0xc0 | low(h) << 3 | low(h))});
  }
};

// Which host register holds which simulated register's value (written
// through to r[] all the same), along a run of written-out words; emptied
// by every call.
struct reg_cache {
  int8_t where[32];   // the host register of each simulated one, or -1
  int8_t holds[16];   // the simulated register of each host one, or -1
  uint32_t used[16];  // when each host register was last chosen
  uint32_t clock = 0;
  reg_cache() { clear(); }
  void clear() {
    std::memset(where, -1, sizeof where);
    std::memset(holds, -1, sizeof holds);
    std::memset(used, 0, sizeof used);
  }
  bool empty() const {
    for (int8_t h : holds)
      if (h >= 0) return false;
    return true;
  }
  void drop(unsigned h) {
    if (holds[h] >= 0) where[holds[h]] = -1;
    holds[h] = -1;
  }
  void bind(unsigned n, unsigned h) {
    if (where[n] >= 0) holds[where[n]] = -1;
    drop(h);
    where[n] = int8_t(h);
    holds[h] = int8_t(n);
    used[h] = ++clock;
  }
  // A host register for a result, holding none of the operands a and b
  // (host registers, or -1): a free one, else the least recently chosen.
  unsigned pick(int a = -1, int b = -1, int c = -1) {
    int best = -1;
    for (host_reg h : host_pool) {
      if (h == a || h == b || h == c) continue;
      if (holds[h] < 0) return h;
      if (best < 0 || used[h] < used[best]) best = h;
    }
    return unsigned(best);
  }
};

// The forms inline_writer writes out.
constexpr bool write_inline_form(unsigned op) {
  switch (op) {
  case op_ADDU_SPECIAL: case op_SUBU_SPECIAL: case op_AND_SPECIAL: case op_OR_SPECIAL:
  case op_XOR_SPECIAL: case op_NOR_SPECIAL: case op_SLT_SPECIAL: case op_SLTU_SPECIAL:
  case op_SLTI_NORMAL: case op_SLTIU_NORMAL: case op_SLLa_SPECIAL: case op_SRL_SPECIAL:
  case op_SRA_SPECIAL: case op_SLLV_SPECIAL: case op_SRLV_SPECIAL: case op_SRAV_SPECIAL:
  case op_ADDIU_NORMAL: case op_ANDI_NORMAL: case op_ORI_NORMAL: case op_XORI_NORMAL:
  case op_LUI_NORMAL: case op_nop:
    return true;
  default: return false;
  }
}

// The loads and stores the strand writes out (those of two bytes only in
// the little-endian byte order).
constexpr bool accessed_form(unsigned op, int byte_order) {
  switch (op) {
  case op_LW_NORMAL: case op_LBU_NORMAL: case op_LB_NORMAL: case op_SW_NORMAL: case op_SB_NORMAL:
    return true;
  case op_LHU_NORMAL: case op_LH_NORMAL: case op_SH_NORMAL: return byte_order != BIG_ENDIAN;
  default: return false;
  }
}

// Writes out the simple forms: each result in a host register (and r[]),
// each operand from the cache or r[].
struct inline_writer {
  x86 x;
  reg_cache &cache;

  // r = simulated register n.
  void get(unsigned r, unsigned n) {
    if (const int h = cache.where[n]; h >= 0) {
      if (unsigned(h) != r) x.reg(0x89, r, unsigned(h));
    } else {
      x.load(r, n);
    }
  }
  // r = r op simulated register n (opcode of the r/m, r form).
  void with(uint8_t opcode, unsigned r, unsigned n) {
    if (const int h = cache.where[n]; h >= 0) x.reg(opcode, r, unsigned(h));
    else x.mem(uint8_t(opcode + 2), r, n);
  }
  void result(unsigned r, unsigned d) {
    x.store(r, d);
    cache.bind(d, r);
  }
  unsigned fresh(unsigned a, unsigned b = 0) {
    return cache.pick(cache.where[a], cache.where[b]);
  }
  void reg3(uint8_t opcode, const fast_entry &e) {
    const unsigned r = fresh(e.rs, e.rt);
    get(r, e.rs);
    with(opcode, r, e.rt);
    result(r, e.rd);
  }
  void compare(uint8_t cc, const fast_entry &e, bool immediate) {
    const unsigned r = fresh(e.rs, immediate ? 0 : e.rt);
    get(r, e.rs);
    if (immediate) x.imm(7, r, e.imm);
    else with(0x39, r, e.rt);
    x.set_if(cc, r);
    result(r, immediate ? e.rt : e.rd);
  }
  void shift(uint8_t ext, const fast_entry &e) {
    const unsigned r = fresh(e.rt);
    get(r, e.rt);
    if (e.sa) x.unary(0xc1, ext, r), x.w.bytes({e.sa});
    result(r, e.rd);
  }
  // By the low five bits of rs, in cl (as the host masks a count).
  void shift_v(uint8_t ext, const fast_entry &e) {
    const unsigned r = cache.pick(cache.where[e.rt], h_cx, cache.where[e.rs]);
    get(r, e.rt);
    if (cache.where[e.rs] != h_cx) {
      cache.drop(h_cx);
      get(h_cx, e.rs);
    }
    x.unary(0xd3, ext, r);
    result(r, e.rd);
  }
  void imm2(uint8_t ext, const fast_entry &e, uint32_t v) {
    const unsigned r = fresh(e.rs);
    if (e.rs == 0 && ext != 4) {  // from register 0: the value itself
      x.move_imm(r, v);
      result(r, e.rt);
      return;
    }
    get(r, e.rs);
    if (v != 0 || ext != 0) x.imm(ext, r, v);
    result(r, e.rt);
  }

  // The word written out, or false when its form has no such code. (rd or
  // rt is never 0: such words are op_nop.)
  bool write(const fast_entry &e) {
    const uint32_t uimm = e.imm & 0xffff;
    switch (e.op) {
    case op_ADDU_SPECIAL: reg3(0x01, e); return true;
    case op_SUBU_SPECIAL: reg3(0x29, e); return true;
    case op_AND_SPECIAL: reg3(0x21, e); return true;
    case op_OR_SPECIAL: reg3(0x09, e); return true;
    case op_XOR_SPECIAL: reg3(0x31, e); return true;
    case op_NOR_SPECIAL: {
      const unsigned r = fresh(e.rs, e.rt);
      get(r, e.rs);
      with(0x09, r, e.rt);
      x.unary(0xf7, 2, r);
      result(r, e.rd);
      return true;
    }
    case op_SLT_SPECIAL: compare(0x9c, e, false); return true;
    case op_SLTU_SPECIAL: compare(0x92, e, false); return true;
    case op_SLTI_NORMAL: compare(0x9c, e, true); return true;
    case op_SLTIU_NORMAL: compare(0x92, e, true); return true;
    case op_SLLa_SPECIAL: shift(4, e); return true;
    case op_SRL_SPECIAL: shift(5, e); return true;
    case op_SRA_SPECIAL: shift(7, e); return true;
    case op_SLLV_SPECIAL: shift_v(4, e); return true;
    case op_SRLV_SPECIAL: shift_v(5, e); return true;
    case op_SRAV_SPECIAL: shift_v(7, e); return true;
    case op_ADDIU_NORMAL: imm2(0, e, e.imm); return true;
    case op_ANDI_NORMAL: imm2(4, e, uimm); return true;
    case op_ORI_NORMAL: imm2(1, e, uimm); return true;
    case op_XORI_NORMAL: imm2(6, e, uimm); return true;
    case op_LUI_NORMAL: {
      const unsigned r = cache.pick();
      x.move_imm(r, uimm << 16);
      result(r, e.rt);
      return true;
    }
    default: return false;
    }
  }
};

}  // namespace fast_blocks::x86_code

#endif
