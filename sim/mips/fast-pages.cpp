// The fast engine's decoded pages, host-pointer TLBs and store markers.
//
// Code written by any path (stores of the fast engine, every write of the
// memory core: stores of the per-instruction engine, sim_write, the loader,
// the monitor) marks the written word's entry and those before it whose
// handler runs it too (a branch's slot, a pair's second word, the
// no-operations after a hilo pair); a marked entry reached decodes its page
// again, gives back its old run length and is charged its new one.
// Host pointers (of code pages and of the TLBs) are dropped whenever the
// memory core's maps change.
#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

#include "fast-engine.h"
#include "fast-internal.h"
#include "sim-core.h"

using namespace fast_blocks;

bool fast_engine::holds_code(const unsigned_1 *host) const {
  return any_code_range([&](const unsigned_1 *code, unsigned bytes) {
    return host < code + bytes && code < host + page_size;
  });
}

// (Any word before the first whose handler does not run the first needs
// nothing: reached, a marked word gives back its own run length, which is
// all the charge of the block before it counted for it.)
void fast_engine::mark(const unsigned_1 *host, unsigned n) {
  // A page's strand goes when one of its live words is marked anew (those
  // marked before it was written run their handlers in it). A word it does
  // not run yet, data beside the code most often, only becomes stale: never
  // entered from outside, it runs its handler when reached, and the strand
  // is written again before code around it runs into it (fast-jit.cpp).
  const auto set = [&](fast_page *p, fast_entry &e) {
    if (e.fn == redecode) return;
    e.fn = redecode;
    if (const size_t k = size_t(&e - p->e); p->code && !p->live[k]) {
      p->stale.set(k);
      e.waits = false;
      return;
    }
    if (p->code) {
      p->code = nullptr;
      for (fast_entry &x : p->e) x.code = nullptr;
      ++ctx.strand_epoch;
    }
    ctx.dropped = true;
  };
  for (fast_page *p : page_list) {
    // The slot of a branch in the last word, on the next page.
    if (p->slot_on_next && host < p->next_host + 4 && p->next_host < host + n)
      set(p, p->e[words_per_page - 1]);
    if (!(host < p->host + page_size && p->host < host + n)) continue;
    std::ptrdiff_t first = host < p->host ? 0 : (host - p->host) / 4;
    std::ptrdiff_t last = std::min<std::ptrdiff_t>((host + n - 1 - p->host) / 4,
                                                   words_per_page - 1);
    for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(first - (max_span - 1), 0); k < first; ++k)
      if (k + p->e[k].span > first) set(p, p->e[k]);
    for (std::ptrdiff_t i = first; i <= last; ++i) set(p, p->e[i]);
  }
}

namespace {

// The plain storage around addr in a map.
bool plain_range_of(sim_cpu *cpu, unsigned map, address_word addr, plain_range &r) {
  address_word lo, hi;
  uintptr_t bias;
  if (!sim_core_plain_window(cpu, map, addr, lo, hi, bias)) return false;
  r = {lo, uint64_t(hi) + 1, bias};
  return true;
}

// The widest part of r that holds no decoded code (fast_engine's code
// ranges). Empty (lo == end) when code fills it.
plain_range code_free(const fast_engine &fe, const plain_range &r) {
  const uintptr_t from = r.bias + r.lo, to = r.bias + r.end;  // host bytes
  std::vector<std::pair<uintptr_t, uintptr_t>> code;
  fe.any_code_range([&](const unsigned_1 *host, unsigned bytes) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(host);
    if (a + bytes > from && a < to) code.emplace_back(std::max(a, from), std::min(a + bytes, to));
    return false;
  });
  std::sort(code.begin(), code.end());
  uintptr_t best = from, best_end = from, at = from;
  code.emplace_back(to, to);
  for (const auto &[lo, hi] : code) {
    if (lo > at && lo - at > best_end - best) best = at, best_end = lo;
    at = std::max(at, hi);
  }
  return {best - r.bias, best_end - r.bias, r.bias};
}

// Makes r the window, its ends brought inwards to multiples of
// window_align, when it is wider than w.
void widen(direct_window &w, const plain_range &r) {
  const uint64_t lo = (r.lo + window_align - 1) & ~uint64_t(window_align - 1);
  const uint64_t end = r.end & ~uint64_t(window_align - 1);
  if (end <= lo) return;
  const uint64_t widest = ~address_word(0) & ~(window_align - 1);
  const uint64_t size = std::min(end - lo, widest);
  if (size > w.size()) w = make_window(lo, size, r.bias);
}

}  // namespace

namespace fast_blocks {

unsigned_1 *read_miss(fast_ctx &c, address_word addr) {
  address_word tag = addr & ~(page_size - 1);
  unsigned_1 *host = sim_core_plain_storage(c.cpu, read_map, tag, page_size);
  if (!host) return nullptr;
  tlb_line_of(c.read_tlb, addr) = make_line(tag, host);
  plain_range r;
  if (plain_range_of(c.cpu, read_map, addr, r)) widen(c.read_direct, r);
  return host + (addr & (page_size - 1));
}

// A write TLB miss: pages that hold decoded code never enter the TLB; a
// store there marks the words it writes first.
unsigned_1 *write_miss(fast_ctx &c, address_word addr, unsigned n) {
  if (unsigned_1 *p = marked_code_hit(c, addr, n)) return p;
  address_word tag = addr & ~(page_size - 1);
  // (An access is aligned: its words are the first and the last.)
  const unsigned first = (addr & (page_size - 1)) / 4, last = first + (n - 1) / 4;
  if (c.code_write.tag == tag) {
    unsigned_1 *p = reinterpret_cast<unsigned_1 *>(c.code_write.addend + addr);
    c.fe.mark(p, n);
    c.code_marked[first] = c.code_marked[last] = 1;
    return p;
  }
  unsigned_1 *host = sim_core_plain_storage(c.cpu, write_map, tag, page_size);
  if (!host) return nullptr;
  unsigned_1 *p = host + (addr & (page_size - 1));
  // The memory core's filter rules out most pages without the walk.
  const sim_core_code_filter &filter = c.sd->base.core.code;
  if ((filter.marks(host) || filter.marks(host + page_size - 1)) && c.fe.holds_code(host)) {
    c.fe.mark(p, n);
    c.code_write = make_line(tag, host);
    c.code_marked.fill(0);
    c.code_marked[first] = c.code_marked[last] = 1;
    return p;
  }
  tlb_line_of(c.write_tlb, addr) = make_line(tag, host);
  // The walk over the decoded pages runs once for each plain range between
  // two decodes, and only for one that may give a wider window.
  plain_range r;
  if (plain_range_of(c.cpu, write_map, addr, r) && r.end - r.lo > c.write_direct.size() &&
      !(r == c.write_tried)) {
    c.write_tried = r;
    widen(c.write_direct, code_free(c.fe, r));
  }
  return p;
}

namespace {

void code_written(SIM_DESC sd, const unsigned_1 *host, unsigned nr_bytes) {
  if (fast_engine *fe = STATE_CPU(sd, 0)->fast) fe->mark(host, nr_bytes);
}

}  // namespace

template <bool Big>
[[gnu::noinline]] fast_page *page_miss(fast_engine &fe, sim_cpu *cpu, sim_cia pc) {
  const address_word base = pc & ~(page_size - 1);
  auto it = fe.pages.find(base);
  if (it == fe.pages.end()) {
    unsigned_1 *host = sim_core_plain_storage(cpu, read_map, base, page_size);
    if (!host || fe.first_reach(base, pc))
      return nullptr;
    sim_core_code_filter &filter = cpu->base.state->base.core.code;
    fast_page *page = fe.new_page();
    if (!page) {
      // The store is full: every page goes. (Only a block head decodes a
      // page, and none of the handlers then holds an entry of another.)
      fast_engine_flush_counts(cpu);
      fe.flush();
      filter.clear();
      page = fe.new_page();
    }
    page->base = base;
    page->host = host;
    // The next page's first word (none past the top of memory).
    page->next_host = base + page_size != 0
                          ? sim_core_plain_storage(cpu, read_map, base + page_size, 4)
                          : nullptr;
    filter.written = code_written;
    filter.mark(host);
    filter.mark(host + page_size - 1);
    if (page->next_host) filter.mark(page->next_host);
    decode_page<Big>(fe, *page);
    it = fe.pages.emplace(base, page).first;
  }
  fe.recent[(base >> page_bits) % page_cache_lines] = it->second;
  return it->second;
}

template fast_page *page_miss<false>(fast_engine &, sim_cpu *, sim_cia);
template fast_page *page_miss<true>(fast_engine &, sim_cpu *, sim_cia);

void flush_counts(sim_cpu *cpu, fast_page &p) {
  // The counters wrap as the per-instruction engine's increments do.
  uint32_t *count = cpu->base.profile_data.insn_count;
  uint32_t n = 0;
  for (unsigned i = 0; i <= words_per_page; ++i) {
    n += p.starts[i];
    if (n != 0 && count) count[p.e[i].row] += n;
  }
  std::memset(p.starts, 0, sizeof p.starts);
}

fast_engine *engine_of(sim_cpu *cpu) {
  if (!cpu->fast) cpu->fast = new fast_engine(cpu->base.state, cpu);
  return cpu->fast;
}

}  // namespace fast_blocks

namespace {

inline constexpr size_t store_bytes = fast_engine::page_budget * sizeof(fast_page);

// The store, mapped so that no page of it is touched before it is decoded
// into (an allocator would write its own records at its start).
fast_page *map_store() {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_NORESERVE
  flags |= MAP_NORESERVE;
#endif
  void *m = mmap(nullptr, store_bytes + page_align, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  // Aligned to page_align, the rest given back.
  const uintptr_t at = reinterpret_cast<uintptr_t>(m);
  const uintptr_t from = (at + page_align - 1) & ~(page_align - 1);
  if (from != at) munmap(m, from - at);
  if (const size_t after = page_align - (from - at))
    munmap(reinterpret_cast<void *>(from + store_bytes), after);
  return reinterpret_cast<fast_page *>(from);
}

}  // namespace

void fast_engine::free_store::operator()(fast_page *p) const { munmap(p, store_bytes); }

fast_page *fast_engine::new_page() {
  if (!store) {
    store.reset(map_store());
    jit.reset(fast_blocks::jit_make());
  }
  if (page_list.size() == page_budget) return nullptr;
  fast_page *page = &store[page_list.size()];
  page->code = nullptr;
  page->strand_after = strand_after;
  page->decoded_in = ctx.run;
  // (A page not handed out before is still zero.)
  if (page_list.size() < store_used) std::memset(page->starts, 0, sizeof page->starts);
  store_used = std::max(store_used, page_list.size() + 1);
  page_list.push_back(page);
  return page;
}

void fast_engine_flush_counts(sim_cpu *cpu) {
  if (cpu->fast && cpu->fast->counting)
    for (fast_blocks::fast_page *p : cpu->fast->page_list) fast_blocks::flush_counts(cpu, *p);
}

void fast_engine_free(sim_cpu *cpu) {
  fast_engine_flush_counts(cpu);
  if (cpu->fast) cpu->base.state->base.core.code.clear();
  delete cpu->fast;
  cpu->fast = nullptr;
}
