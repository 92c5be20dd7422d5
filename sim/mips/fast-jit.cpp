// The strands (fast-jit.h): their area, and how they run.
//
// A page's strand (written by fast-strand.cpp) holds, for each entry in
// turn, the host code of its word: the simple register and immediate forms,
// the loads and stores through the direct windows, the multiplies and
// divides with the HI/LO moves, and the branches to the page's blocks
// written out on host registers (r[] written through), the
// others a call of the entry's handler. A call goes on where its handler
// went: to the code after it when that is the next entry, else through a
// tail. A branch's call has a tail of its own, its block's end: a compare
// with the fixed target in the page, else the code of the entry returned
// (found by jit_resolve where the entry does not hold it), jumped to from
// the tail's own place, so that the host predicts each block's end by that
// place.
//
// Between the words r12 holds the context, r13 the registers. A strand runs
// only while its page's code stands as decoded: a write marking one of the
// words it may run (fast_page::live) drops its strand (fast_page::code) and
// sets the context's dropped flag, which the code after every call tests,
// leaving the strand; the page's words then run by their handlers until it
// has a strand again. The words it may run grow as it is entered: an entry
// gets its code (fast_entry::code) when first entered through jit_resolve,
// with the words its code runs into made live. Code once
// written is never changed while a strand may return into it: each
// strand is written after the last, and the area starts again (with every
// page dropped) only between two runs of the strands, when it is nearly
// full.
//
// The memory is never writable and executable at once: a strand's pages
// are made writable, written, and made executable, once for each strand.
// The writable part runs on past the strand to come by its room and the
// writer's scratch (which the next strands' code then takes): one change of
// protection makes room for several strands, and the stubs the strands are
// entered and left by become executable with the first strand.
#include "fast-jit.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast-chain.h"
#include "fast-engine.h"
#include "fast-internal.h"
#include "fast-strand.h"
#include "fast-x86.h"

#if FAST_JIT
#include <sys/mman.h>
#endif

namespace fast_blocks {

#if FAST_JIT

namespace {

inline constexpr size_t max_strand =
    (index_bytes + words_per_page * max_call + (words_per_page + 2) * max_tail + host_page - 1) &
    ~(host_page - 1);
inline constexpr size_t area_bytes = 64u << 20;
inline constexpr size_t stubs_bytes = host_page;
// A strand's room and the writer's scratch after it.
inline constexpr size_t strand_reach = max_strand + ((side_bytes + host_page - 1) & ~(host_page - 1));

}  // namespace

struct jit_code {
  unsigned char *base = nullptr;  // mapped with the first strand
  unsigned char *enter = nullptr;  // jit_enter(c, r, code)
  unsigned char *leave = nullptr;  // back from jit_enter
  size_t used = 0;        // the area written, from base
  size_t writable = 0;    // the area writable after it, from base
  bool stubs_run = false;  // the stubs are executable
  bool full = false;      // the area is to start again
  bool unmapped = false;  // no memory for the area: no strands
  fast_entry *resume = nullptr;  // where the strands go on after it does
};

namespace {

using namespace x86_code;

// Sets the protection of [p, p + n), or stops: a strand that cannot be
// written or run leaves the engine nothing sound to do.
void protect(unsigned char *p, size_t n, int prot) {
  if (mprotect(p, n, prot) != 0) {
    std::perror("mipsim: mprotect of emitted code");
    std::abort();
  }
}

}  // namespace

void jit_free::operator()(jit_code *j) const {
  if (!j) return;
  if (j->base) munmap(j->base, area_bytes);
  delete j;
}

jit_code *jit_make() {
  if (const char *v = std::getenv("MIPSIM_FAST_JIT"); v && v[0] == '0') return nullptr;
  return new jit_code;
}

namespace {

// Maps the area, with the stubs at its start; false (and no strands ever)
// when there is no memory for it.
bool map_area(jit_code &j) {
  void *m = mmap(nullptr, area_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) {
    j.unmapped = true;
    return false;
  }
  j.base = static_cast<unsigned char *>(m);
  j.used = stubs_bytes;
  j.writable = stubs_bytes + strand_reach;
  // jit_enter(c, r, code) keeps the registers the strands use (and the
  // stack aligned for the handlers' calls) and jumps to code; the way back
  // gives them back and returns. (Executable with the first strand.)
  protect(j.base, j.writable, PROT_READ | PROT_WRITE);
  writer w{j.base};
  j.enter = w.at;
  w.bytes({0x41, 0x54, 0x41, 0x55, 0x41, 0x56});  // push r12; push r13; push r14
  w.bytes({0x49, 0x89, 0xfc});                    // mov r12, rdi
  w.bytes({0x49, 0x89, 0xf5});                    // mov r13, rsi
  w.bytes({0xff, 0xe2});                          // jmp rdx
  j.leave = w.at;
  w.bytes({0x41, 0x5e, 0x41, 0x5d, 0x41, 0x5c, 0xc3});  // pop r14; pop r13; pop r12; ret
  return true;
}

}  // namespace

void jit_emit(jit_code &j, fast_ctx &c, fast_page &p) {
  p.code = nullptr;
  for (fast_entry &e : p.e) e.code = nullptr, e.waits = false;
  p.live.reset();
  p.stale.reset();
  if (!j.base && (j.unmapped || !map_area(j))) return;
  if (j.used + strand_reach > area_bytes) {
    j.full = true;
    return;
  }
  unsigned char *const code = j.base + j.used;
  if (j.used + strand_reach > j.writable) {
    // Room for a few strands more.
    const size_t to = std::min(j.used + 4 * strand_reach, area_bytes);
    protect(j.base + j.writable, to - j.writable, PROT_READ | PROT_WRITE);
    j.writable = to;
  }
  unsigned char *const end = write_strand(c, p, code, code + max_strand);
  if (end > code + max_strand) std::abort();  // past its room, into the scratch
  const size_t size = (size_t(end - code) + host_page - 1) & ~(host_page - 1);
  // (The rest stays writable and not executable: the next strand goes
  // there.)
  unsigned char *const from = j.stubs_run ? code : j.base;
  protect(from, size_t(code + size - from), PROT_READ | PROT_EXEC);
  j.stubs_run = true;
  j.used += size;
  ++c.strand_epoch;
  // Room for a few more before the area starts again.
  if (j.used + 8 * max_strand + strand_reach > area_bytes) j.full = true;
  p.code = code;
}

namespace {

// Makes live the words whose code the strand may run once entered at word
// k: from each, the words after it up to an unconditional jump (whose code
// goes on only through its tail), the page's entries its fixed branch or
// its span goes to, and so on from those. False when one of them is stale:
// the strand is to be written again first.
bool reach(fast_page &p, unsigned k) {
  uint16_t todo[words_per_page];
  unsigned n = 0;
  todo[n++] = uint16_t(k);
  while (n > 0) {
    for (unsigned i = todo[--n]; i < words_per_page && !p.live[i]; ++i) {
      if (p.stale[i]) return false;
      p.live.set(i);
      const fast_entry &e = p.e[i];
      const unsigned to = is_branch(e.op) && has_fixed_target(e.op) && e.to != 0
                              ? unsigned(int(i) + e.to / int32_t(sizeof(fast_entry)))
                          : !is_branch(e.op) ? i + e.span
                                             : words_per_page;
      if (to < words_per_page && !p.live[to]) todo[n++] = uint16_t(to);
      if (kind_of(e.op) == fast_kind::jump) break;
    }
  }
  return true;
}

// Entry e of p's strand, entered from outside for the first time (it waits):
// its code once the words it runs into are live, with none stale, else
// after the strand is written again, for the words as they are now.
[[gnu::noinline]] void enter(jit_code &j, fast_ctx &c, fast_page &p, fast_entry &e) {
  const unsigned k = unsigned(&e - p.e);
  bool reached = reach(p, k);
  if (!reached) {
    jit_emit(j, c, p);
    reached = p.code && e.waits && reach(p, k);
  }
  if (reached) e.code = p.code + reinterpret_cast<const uint32_t *>(p.code)[k];
  e.waits = false;
}

}  // namespace

// The code where the strands go on at entry e: the handlers run until one
// returns an entry of a page with a strand (a head finds the block's entry;
// a page without one runs by its handlers); the way back when one leaves,
// or when the area is to start again (at j.resume).
const unsigned char *jit_resolve(fast_ctx &c, fast_entry *e) {
  jit_code &j = *c.fe.jit;
  unsigned_word *r = c.cpu->registers;
  c.dropped = false;
  while (e) {
    if (e != &c.head) {
      fast_page &p = page_holding(e);
      // A page gets its strand once it no longer waits, and a page whose
      // strand a write dropped gets one again, for its words as they are
      // now (those marked by calls of their handlers); at a marked word,
      // its handler decodes the page again and writes it then.
      if (!p.code) {
        if (strand_waits(p, c.run)) {
          --p.strand_after;
        } else if (size_t(e - p.e) < words_per_page && !j.full && !j.unmapped &&
                   e->fn != c.fe.redecode) {
          const auto it = c.fe.pages.find(p.base);
          if (it != c.fe.pages.end() && it->second == &p) jit_emit(j, c, p);
        }
      }
      if (p.code && e->waits) [[unlikely]]
        enter(j, c, p, *e);
      if (p.code && e->code) {
        if (!j.full) return e->code;
        j.resume = e;
        return j.leave;
      }
    }
    e = e->fn(c, e, r, r[e->in]).e;
    c.dropped = false;
  }
  return j.leave;
}

// The code where the strands go on after e's handler has run.
const unsigned char *jit_step(fast_ctx &c, fast_entry *e) {
  unsigned_word *r = c.cpu->registers;
  return jit_resolve(c, e->fn(c, e, r, r[e->in]).e);
}

void jit_run(fast_ctx &c, fast_entry *e, fast_fn head) {
  using enter_fn = void (*)(fast_ctx *, unsigned_word *, const unsigned char *);
  jit_code &j = *c.fe.jit;
  for (;;) {
    if (j.full) {
      // Between runs of the strands: every page goes, and the area starts
      // again.
      fast_engine_flush_counts(c.cpu);
      c.fe.flush();
      c.sd->base.core.code.clear();
      madvise(j.base + stubs_bytes, j.writable - stubs_bytes, MADV_DONTNEED);
      protect(j.base + stubs_bytes, j.writable - stubs_bytes, PROT_NONE);
      j.used = j.writable = stubs_bytes;
      j.full = false;
    }
    j.resume = nullptr;
    const unsigned char *code = jit_resolve(c, e);
    if (code != j.leave) {
      reinterpret_cast<enter_fn>(j.enter)(&c, c.cpu->registers, code);
    }
    if (!j.resume || c.thrown) return;
    // The block goes on from a head at the same word, charged again.
    give_back(c, j.resume, j.resume->run);
    c.head.fn = head;
    e = head_at(c, j.resume->pc);
  }
}

#else

void jit_free::operator()(jit_code *) const {}
jit_code *jit_make() { return nullptr; }
void jit_emit(jit_code &, fast_ctx &, fast_page &) {}
void jit_run(fast_ctx &, fast_entry *, fast_fn) {}

#endif

}  // namespace fast_blocks
