// How the fast engine's handlers chain (a tail call of the next entry's
// handler, or a return to the dispatch loop) and how a block's run is
// charged to the countdown and given back: what every handler is built of.
//
// Every decoded word has a handler; handlers chain to the next word's
// handler by tail calls (a loop calls them in turn where the compiler does
// not guarantee tail calls), a branch runs its delay slot itself and goes on
// at the head of the block it reaches. A block is charged at its head, so a
// handler that leaves mid-block gives back the run still charged from its
// word (its entry's run length): the countdown is then exactly the
// per-instruction engine's before that word. A handler hands the value its
// last word wrote to the next one in a host register (the carry), so that a
// word reading it takes it from there and not from r[], where it was stored.
#ifndef SIM_MIPS_FAST_CHAIN_H
#define SIM_MIPS_FAST_CHAIN_H

#include <cstdint>
#include <exception>

#include "fast-internal.h"
#include "fast-jit.h"
#include "sim-events.h"

// How handlers chain: by guaranteed tail calls where the compiler has them
// (clang); by plain calls in tail position where an optimising compiler
// makes most of them jumps (g++), the stack's growth checked at every block
// head, which goes back to the dispatch loop past a bound, so that it never
// depends on what the compiler did; otherwise from the dispatch loop alone.
// Where strands run the handlers (fast-jit.h), each handler returns to its
// strand (its paths out of line are still tail calls where guaranteed).
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::musttail)
#define FAST_MUSTTAIL 1
#endif
#endif
#ifndef FAST_MUSTTAIL
#define FAST_MUSTTAIL 0
#endif
#define FAST_TAIL_CALLS (FAST_MUSTTAIL && !FAST_JIT)
#if !FAST_JIT && !FAST_TAIL_CALLS && defined(__OPTIMIZE__) && defined(__GNUC__) && \
    !defined(__SANITIZE_ADDRESS__)
#define FAST_SIBLING_CALLS 1
#else
#define FAST_SIBLING_CALLS 0
#endif

namespace fast_blocks {

// Goes on at entry N with carry V (which must be r[N->in]): a tail call of
// its handler, or back to the dispatch loop. (The attribute must sit on the
// return statement itself, hence the macro.) FAST_GO reads the carry from
// r[]. FAST_TAIL returns the result of a handler's call, a tail call where
// guaranteed.
#if FAST_TAIL_CALLS
#define FAST_GO_WITH(N, V)                                   \
  do {                                                       \
    fast_entry *next_ = (N);                                 \
    [[clang::musttail]] return next_->fn(c, next_, r, (V));  \
  } while (0)
#define FAST_TAIL(...) [[clang::musttail]] return __VA_ARGS__
#elif FAST_SIBLING_CALLS
#define FAST_GO_WITH(N, V)                      \
  do {                                          \
    fast_entry *next_ = (N);                    \
    return next_->fn(c, next_, r, (V));         \
  } while (0)
#define FAST_TAIL(...) return __VA_ARGS__
#elif FAST_MUSTTAIL
#define FAST_GO_WITH(N, V) return fast_next{(N), (V)}
#define FAST_TAIL(...) [[clang::musttail]] return __VA_ARGS__
#else
#define FAST_GO_WITH(N, V) return fast_next{(N), (V)}
#define FAST_TAIL(...) return __VA_ARGS__
#endif
#define FAST_GO(N)                         \
  do {                                     \
    fast_entry *to_ = (N);                 \
    FAST_GO_WITH(to_, r[to_->in]);         \
  } while (0)

// The stack pointer: read from its register where the host has one that
// inline assembly names, so that a handler asking it sets up no frame (as
// it must for its frame address).
[[gnu::always_inline]] inline uintptr_t stack_here() {
#if defined(__GNUC__) && defined(__x86_64__)
  uintptr_t sp;
  asm("movq %%rsp, %0" : "=r"(sp));
  return sp;
#elif defined(__GNUC__) && defined(__aarch64__)
  uintptr_t sp;
  asm("mov %0, sp" : "=r"(sp));
  return sp;
#else
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

// How much stack the handlers' calls may take, since the dispatch loop,
// before a block head goes back there (only where tail calls are not
// guaranteed; a block's own chain, at most a page of words, comes on top).
inline constexpr uintptr_t stack_room = 64 * 1024;

// Whether the handlers' calls have gone past that room (c.stack_limit): one
// compare of the stack pointer on x86-64.
[[gnu::always_inline]] inline bool stack_deep([[maybe_unused]] const fast_ctx &c) {
#if FAST_SIBLING_CALLS && defined(__x86_64__)
  bool deep;
  asm("cmpq %[limit], %%rsp" : "=@ccb"(deep) : [limit] "m"(c.stack_limit));
  return deep;
#elif FAST_SIBLING_CALLS
  return stack_here() < c.stack_limit;
#else
  return false;
#endif
}

// Runs f, a call that may throw (a halt or restart from a routine's body or
// an event, an allocation), and returns its result. A strand's frames cannot
// be unwound: under strands the exception waits in c.thrown, for the engine
// to throw again once the handlers have returned, and `failed` is returned.
template <class R, class F>
[[gnu::always_inline]] inline R caught(fast_ctx &c, R failed, F f) {
#if FAST_JIT
  try {
    return f();
  } catch (...) {
    c.thrown = std::current_exception();
    return failed;
  }
#else
  (void)c;
  (void)failed;
  return f();
#endif
}

inline fast_next fast_exit(fast_ctx &c, sim_cia pc) {
  c.events.time_from_event = c.countdown;
  c.exit = pc;
  return {};
}

// Counts n words from entry e once more (delta 1) or once less (delta -1).
inline void tally(const fast_entry *e, unsigned n, uint32_t delta) {
  if (n == 0) return;
  fast_page &p = page_holding(e);
  const std::ptrdiff_t i = e - p.e;
  p.starts[i] += delta;
  p.starts[i + n] -= delta;
}

// Work flagged from another thread or a signal handler is seen by run_part,
// which the countdown reaches at least once every poll interval (the poll
// event reschedules itself every few thousand ticks), so the heads leave it
// out; a routine body that schedules work flags it within its own tick.

// Charges the countdown with the block from e (e's run length) when the
// countdown, with `back` ticks charged from e given back first, covers it;
// otherwise only gives those back, for run_part to take the block.
template <bool Count>
[[gnu::always_inline]] inline bool charge(fast_ctx &c, const fast_entry *e, int32_t back = 0) {
  const int32_t run = e->run;
  // Subtracted in memory, the sign telling the result: the common path
  // neither keeps nor writes back a copy of the countdown.
  bool short_of_time;
#if defined(__x86_64__)
  asm("subl %[n], %[t]" : [t] "+m"(c.countdown), "=@ccs"(short_of_time) : [n] "ri"(run - back));
#else
  c.countdown -= run - back;
  short_of_time = c.countdown < 0;
#endif
  if constexpr (Count)
    if (back) tally(e, unsigned(back), uint32_t(-1));
  if (short_of_time) [[unlikely]] {
    c.countdown += run;
    return false;
  }
  if constexpr (Count) tally(e, e->run, 1);
  return true;
}

// Gives back n words of the countdown charged from e.
inline void give_back(fast_ctx &c, const fast_entry *e, unsigned n) {
  c.countdown += n;
  if (c.fe.counting) tally(e, n, uint32_t(-1));
}

// Leaves before the entry's word with the countdown the per-instruction
// engine has there.
inline fast_next fast_leave(fast_ctx &c, const fast_entry *e) {
  give_back(c, e, e->run);
  return fast_exit(c, e->pc);
}

// The block head at pc.
inline fast_entry *head_at(fast_ctx &c, sim_cia pc) {
  c.head.pc = pc;
  return &c.head;
}

}  // namespace fast_blocks

#endif
