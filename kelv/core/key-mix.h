// The hash that places entries in the growing lookup chains of the string
// and merged-section tables: it spreads names that differ only in a few
// digits, which the tables' own hash maps onto few values.
#ifndef KELV_CORE_KEY_MIX_H
#define KELV_CORE_KEY_MIX_H

#include <cstdint>

struct key_mix {
  uint64_t mix = 0xcbf29ce484222325u;
  void add(unsigned int c) { mix = (mix ^ c) * 0x100000001b3u; }
  unsigned int done() const {
    uint64_t m = mix ^ (mix >> 32);
    m *= 0xd6e8feb86659fd93u;
    return static_cast<unsigned int>(m ^ (m >> 32));
  }
};

#endif
