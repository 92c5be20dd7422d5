// Host words, direct windows and TLB lines of the fast engine: a word of
// simulated memory read and written in the target's byte order, the windows
// of plain storage that an address reaches by one compare and one addition,
// and the direct-mapped host-pointer TLBs that find a page's storage without
// the memory core (for everything outside the windows).
#ifndef SIM_MIPS_FAST_PAGES_H
#define SIM_MIPS_FAST_PAGES_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "sim-main.h"

namespace fast_blocks {

inline constexpr unsigned page_bits = 12;
inline constexpr address_word page_size = 1u << page_bits;
inline constexpr unsigned words_per_page = page_size / 4;

template <bool Big>
[[gnu::always_inline]] inline uint32_t load32(const unsigned_1 *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return Big ? __builtin_bswap32(v) : v;
}

template <bool Big>
[[gnu::always_inline]] inline uint32_t load16(const unsigned_1 *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return Big ? __builtin_bswap16(v) : v;
}

template <bool Big>
[[gnu::always_inline]] inline void store32(unsigned_1 *p, uint32_t v) {
  if (Big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

template <bool Big>
[[gnu::always_inline]] inline void store16(unsigned_1 *p, uint16_t v) {
  if (Big) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}

// A TLB line: the simulated page (tag) and the distance from it to its host
// storage, so that an address finds its host byte by one addition. A tag of
// no_page (bit 2 set, which no masked address has) matches nothing.
struct tlb_line {
  address_word tag;
  uintptr_t addend;  // host storage of the page less its address
};
inline constexpr address_word no_page = 4;
inline constexpr tlb_line empty_line = {no_page, 0};
inline constexpr unsigned tlb_lines = 256;
inline constexpr unsigned page_cache_lines = 64;
static_assert(sizeof(tlb_line) == 16, "a line's byte offset is the page number's low bits");

inline tlb_line make_line(address_word tag, unsigned_1 *host) {
  return {tag, reinterpret_cast<uintptr_t>(host) - tag};
}

// The line of addr: its byte offset in the table comes from the page number
// by one shift and mask.
inline tlb_line &tlb_line_of(tlb_line *tlb, address_word addr) {
  constexpr unsigned to_offset = page_bits - 4;
  return *reinterpret_cast<tlb_line *>(reinterpret_cast<char *>(tlb) +
                                       ((addr >> to_offset) & ((tlb_lines - 1) << 4)));
}

// Host storage of an access of S bytes at addr through a TLB line, or null
// on a miss or when addr is not aligned to S: the address's alignment bits
// are kept in the compare with the page-aligned tag.
template <unsigned S = 1>
[[gnu::always_inline]] inline unsigned_1 *tlb_hit(tlb_line *tlb, address_word addr) {
  const tlb_line &l = tlb_line_of(tlb, addr);
  if (l.tag != (addr & (~(page_size - 1) | (S - 1)))) [[unlikely]]
    return nullptr;
  unsigned_1 *host = reinterpret_cast<unsigned_1 *>(l.addend + addr);
  if (!host) __builtin_unreachable();  // a line that matches has storage
  return host;
}

// A direct window: the simulated addresses [base, base + size) that one plain
// buffer holds contiguously, each one's host byte at bias + address. It is
// tried before the TLB: the host address does not wait for a table load.
// base and size are multiples of 8, so that an access of up to 8 bytes
// aligned to its size that starts inside lies inside whole. Size 0 matches
// nothing. limit[k] is the size shifted right by k, for the accesses of 2^k
// bytes. The fields are 64 bits wide, so that the address, widened once,
// serves both the compare and the host address.
struct direct_window {
  uint64_t base;
  uint64_t limit[3];
  uintptr_t bias;
  uint64_t size() const { return limit[0]; }
};
inline constexpr direct_window no_window = {0, {0, 0, 0}, 0};
inline constexpr address_word window_align = 8;

inline direct_window make_window(uint64_t base, uint64_t size, uintptr_t bias) {
  return {base, {size, size >> 1, size >> 2}, bias};
}

// Simulated addresses [lo, end) whose host bytes lie at bias + address: a
// window before its ends are aligned.
struct plain_range {
  uint64_t lo, end;
  uintptr_t bias;
  bool operator==(const plain_range &) const = default;
};

// Host storage of an access of S bytes at addr through a window, or null
// outside it or when addr is not aligned to S: rotated right by the
// alignment bits, an unaligned offset lies past every window's size, as
// does an address below the window (a 64-bit offset past 2^32).
template <unsigned S = 1>
[[gnu::always_inline]] inline unsigned_1 *direct_hit(const direct_window &w, address_word addr) {
  static_assert(S == 1 || S == 2 || S == 4);
  constexpr int k = std::countr_zero(S);
  const uint64_t a = addr;
  if (std::rotr(a - w.base, k) >= w.limit[k]) [[unlikely]]
    return nullptr;
  unsigned_1 *host = reinterpret_cast<unsigned_1 *>(w.bias + a);
  if (!host) __builtin_unreachable();  // an address inside has storage
  return host;
}

// Host storage of the n bytes from addr (any alignment) when the window
// holds them all, or null.
[[gnu::always_inline]] inline unsigned_1 *direct_span(const direct_window &w, address_word addr,
                                                      unsigned n) {
  if (uint64_t(address_word(addr - address_word(w.base))) + n > w.size()) [[unlikely]]
    return nullptr;
  unsigned_1 *host = reinterpret_cast<unsigned_1 *>(w.bias + addr);
  if (!host) __builtin_unreachable();
  return host;
}

}  // namespace fast_blocks

#endif
