// Host words and TLB lines of the fast engine: a word of simulated memory
// read and written in the target's byte order, and the direct-mapped
// host-pointer TLBs that find a page's storage without the memory core.
#ifndef SIM_MIPS_FAST_PAGES_H
#define SIM_MIPS_FAST_PAGES_H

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

// A TLB line: the simulated page (tag) and its host storage. A tag of 1
// (never page-aligned) matches nothing.
struct tlb_line {
  address_word tag;
  unsigned_1 *host;
};
inline constexpr unsigned tlb_lines = 256;
inline constexpr unsigned page_cache_lines = 64;

// Host storage of an access at addr through a TLB line, or null on a miss.
inline unsigned_1 *tlb_hit(tlb_line *tlb, address_word addr) {
  tlb_line &l = tlb[(addr >> page_bits) % tlb_lines];
  if (l.tag != (addr & ~(page_size - 1))) [[unlikely]]
    return nullptr;
  if (!l.host) __builtin_unreachable();  // a line that matches has storage
  return l.host + (addr & (page_size - 1));
}

}  // namespace fast_blocks

#endif
