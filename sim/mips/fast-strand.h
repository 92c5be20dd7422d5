// What the strands' writer (fast-strand.cpp) and their area and runs
// (fast-jit.cpp) share: a strand's layout, and the functions the strands
// call on their way from block to block.
#ifndef SIM_MIPS_FAST_STRAND_H
#define SIM_MIPS_FAST_STRAND_H

#include <cstddef>
#include <cstdint>

#include "fast-internal.h"

namespace fast_blocks {

inline constexpr size_t host_page = 4096;
// A strand: the offset of each entry's code, then the code. At most a call
// and a tail for each word (a tail for each branch, every other word).
inline constexpr size_t index_bytes = words_per_page * sizeof(uint32_t);
inline constexpr size_t max_call = 80, max_tail = 96;
// The writer's scratch for the side of a strand (the code placed after the
// words' code once its size is known): its often run part (the tails) from
// the start, the rest from the middle.
inline constexpr size_t side_bytes = 2 * ((words_per_page + 2) * max_tail + words_per_page * 64);

// Writes the strand of p at code, for its entries as decoded, its side
// first in the scratch at side (writable, not cleared, apart from the
// strand); returns its end (fast-strand.cpp).
unsigned char *write_strand(fast_ctx &c, fast_page &p, unsigned char *code, unsigned char *side);

// The code where the strands go on at entry e (fast-jit.cpp): the handlers
// run until one returns an entry of a page with a strand, or the way back.
const unsigned char *jit_resolve(fast_ctx &c, fast_entry *e);
// The same after e's handler has run.
const unsigned char *jit_step(fast_ctx &c, fast_entry *e);

}  // namespace fast_blocks

#endif
