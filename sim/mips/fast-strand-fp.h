// The coprocessor-1 words in a strand (fast-strand.cpp): a call of the
// word's first try (try_fp, fast-handlers.h), which does the word or
// declines having changed nothing; where it declines, the word runs by its
// handler (jit_step). Cheaper than the call of the handler: no carry
// in or out, no next entry to compare, and no test of dropped strands after
// it, as the first try takes only window and TLB hits and stores to words
// of a code page whose marks are in place, so that it drops none.
#ifndef SIM_MIPS_FAST_STRAND_FP_H
#define SIM_MIPS_FAST_STRAND_FP_H

#include <array>
#include <utility>

#include "fast-handlers.h"
#include "fast-strand.h"
#include "fast-x86.h"

namespace fast_blocks::x86_code {

using fp_try_fn = bool (*)(fast_ctx &, const fast_entry *);

template <bool Big, size_t... K>
constexpr std::array<fp_try_fn, sizeof...(K)> fp_tries_of(std::index_sequence<K...>) {
  return {&try_fp<Big, fast_fp_op(K + 1)>...};
}
// The first try of each operation from op_fp.
template <bool Big>
inline constexpr auto fp_tries = fp_tries_of<Big>(std::make_index_sequence<nr_fast_fp_ops - 1>());

// Whether e runs as a call of its first try: a coprocessor-1 word with its
// own handler (not a marked one).
inline bool fp_tried(const fast_ctx &c, const fast_entry &e) {
  return is_fp(e.op) && e.fn == c.fe.tables->run(feed_none, e.op);
}

// The call of e's first try; returns the field (rel32) of the jump taken
// when it declined.
inline unsigned char *write_fp_try(writer &w, const fast_ctx &c, const fast_entry &e) {
  const auto &tries = c.fe.byte_order == BIG_ENDIAN ? fp_tries<true> : fp_tries<false>;
  w.bytes({0x4c, 0x89, 0xe7});  // mov rdi, r12
  w.bytes({0x48, 0xbe});        // mov rsi, e
  w.ptr(&e);
  w.bytes({0x48, 0xb8});  // mov rax, the try
  w.ptr(reinterpret_cast<const void *>(tries[e.op - op_fp]));
  w.bytes({0xff, 0xd0});              // call rax
  w.bytes({0x84, 0xc0, 0x0f, 0x84});  // test al, al; jz declined
  unsigned char *const declined = w.at;
  w.u32(0);
  return declined;
}

}  // namespace fast_blocks::x86_code

#endif
