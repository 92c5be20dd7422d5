// Strands: host code emitted for each decoded page on x86-64 hosts, which
// calls the entries' handlers one after the other and goes on where they
// return. Each call and each block's end is a jump of its own place in the
// host code, so that the host predicts it by that place; a handler's own
// jump at its end, shared by every word of its forms in the program, then
// goes away. Elsewhere (and with MIPSIM_FAST_JIT=0 in the environment) the
// handlers chain as fast-chain.h says.
#ifndef SIM_MIPS_FAST_JIT_H
#define SIM_MIPS_FAST_JIT_H

#include "sim-main.h"

#if defined(MIPSIM_FAST_JIT) && defined(__x86_64__) && defined(__linux__)
#define FAST_JIT 1
#else
#define FAST_JIT 0
#endif

struct fast_engine;

namespace fast_blocks {

struct fast_ctx;
struct fast_entry;
struct fast_page;
struct fast_next;

// The host code of an engine's pages: the strands, and the entry and exit
// that they run between.
struct jit_code;
// A page's strand waits until its handlers have been called this many times
// in the run that decoded it, or until a later run enters it: a program
// that ends soon after it starts, or a page run only a few words, does not
// pay for writing host code it would hardly run.
inline constexpr unsigned strand_wait = 64;
struct jit_free {
  void operator()(jit_code *j) const;
};

// The strands of an engine, or null where there are none (this host or the
// environment): the handlers then chain. The area is mapped with the first
// strand; without memory for it, the handlers run from jit_run's loop.
jit_code *jit_make();
// Writes the strand of p for its entries as decoded (p.code; null when the
// area has no room).
void jit_emit(jit_code &j, fast_ctx &c, fast_page &p);
// Runs the handlers from e through the strands until one returns a null
// entry; head is the byte order's block head.
void jit_run(fast_ctx &c, fast_entry *e,
             fast_next (*head)(fast_ctx &, fast_entry *, unsigned_word *, unsigned_word));

}  // namespace fast_blocks

#endif
