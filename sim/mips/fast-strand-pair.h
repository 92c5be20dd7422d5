// A left/right pair of loads or stores that moves one whole word
// (word_pair_of), written out in a strand (fast-strand.cpp): one access of
// its four bytes, of any alignment, through the direct window, as the
// pair's handler makes it. Outside the window the pair's handler runs, from
// the side the strand writer gives it.
#ifndef SIM_MIPS_FAST_STRAND_PAIR_H
#define SIM_MIPS_FAST_STRAND_PAIR_H

#include <cstdint>

#include "fast-x86.h"

namespace fast_blocks::x86_code {

// The jumps a pair's code leaves for the writer to fill (rel32 fields): to
// its way outside the window, and to the code of the word after the pair.
struct word_pair_jumps {
  unsigned char *outside;  // null: e is no such pair
  unsigned char *to_next;
};

// Writes the pair at e (its first word) through in's code; h holds the
// handlers of the pairs.
inline word_pair_jumps write_word_pair(inline_writer &in, const fast_ctx &c,
                                       const handler_tables &h, const fast_entry *e) {
  int pair = -1;  // [Store][LeftFirst] in handler_tables::word_pair
  for (int k = 0; k < 4; ++k)
    if (e->fn == h.word_pair[k >> 1][k & 1]) pair = k;
  if (pair < 0) return {nullptr, nullptr};
  const bool store = pair >> 1, left_first = pair & 1;
  const bool big = c.fe.byte_order == BIG_ENDIAN;
  const fast_entry &left = left_first ? e[0] : e[1], &right = left_first ? e[1] : e[0];
  const uint32_t offset = big ? left.imm : right.imm;
  const direct_window &win = store ? c.write_direct : c.read_direct;
  writer &w = in.x.w;
  reg_cache &cache = in.cache;
  // An operation of host register g with a field of c, 64 bits wide or 32.
  const auto with_ctx = [&](uint8_t opcode, unsigned g, const void *field, bool wide) {
    in.x.ctx(opcode, g,
             uint32_t(reinterpret_cast<const char *>(field) - reinterpret_cast<const char *>(&c)),
             wide);
  };
  const auto bswap = [&](unsigned g) {
    if (g >= 8) w.bytes({0x41});
    w.bytes({0x0f, uint8_t(0xc8 + (g & 7))});
  };
  const unsigned a = cache.pick(cache.where[e->rs], store ? cache.where[e->rt] : -1);
  cache.drop(a);
  in.get(a, e->rs);
  if (offset) in.x.imm(0, a, offset);  // the address, zero-extended
  const unsigned t = cache.pick(int(a), cache.where[e->rs], store ? cache.where[e->rt] : -1);
  cache.drop(t);
  // Inside when its offset from the window's base (in 32 bits) and 4 are
  // within the window's size.
  in.x.reg(0x89, t, a);                          // mov t, a
  with_ctx(0x2b, t, &win.base, false);           // sub t, base
  w.bytes({uint8_t(0x48 | (t >= 8 ? 1 : 0)), 0x83, uint8_t(0xc0 | (t & 7)), 0x04});  // add t, 4
  with_ctx(0x3b, t, &win.limit[0], true);        // cmp t, size
  w.bytes({0x0f, 0x87});                         // ja outside
  word_pair_jumps j{w.at, nullptr};
  w.u32(0);
  with_ctx(0x03, a, &win.bias, true);  // add a, bias
  if (store) {
    in.get(t, e->rt);
    if (big) bswap(t);
    if (const uint8_t rex = uint8_t(0x40 | (t >= 8 ? 4 : 0) | (a >= 8 ? 1 : 0)); rex != 0x40)
      w.bytes({rex});
    w.bytes({0x89, uint8_t((t & 7) << 3 | (a & 7))});  // mov [a], t
  } else {
    if (a >= 8) w.bytes({0x45});
    w.bytes({0x8b, uint8_t((a & 7) << 3 | (a & 7))});  // mov a, [a]
    if (big) bswap(a);
    in.result(a, e->rt);
  }
  w.bytes({0xe9});  // jmp code of the word after the pair
  j.to_next = w.at;
  w.u32(0);
  return j;
}

}  // namespace fast_blocks::x86_code

#endif
