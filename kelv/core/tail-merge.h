// Tail sharing of string tables: a string that ends another kept string is
// stored inside it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// Given the strings longest first (equal lengths in byte order), hands
// each one that ends a longer one to `merge` with the first string of that
// order that ends with it (which is never handed on itself). `bytes` and
// `size` give a string's bytes, its terminator included. In the order of
// the texts read backwards, the strings that end with one follow it as a
// run, so one pass with a stack of the runs open finds, for each, the
// first of its run. Without memory none is merged.
template <class Entry, class Bytes, class Size, class Merge>
void merge_string_tails(Entry *const *array, std::size_t n, Bytes bytes, Size size, Merge merge) {
  struct item {
    Entry *e;
    std::size_t rank;  // place in `array`
    // The last bytes backwards, the first in the high byte (zeros past the
    // start): unequal keys order two strings as their bytes do, so most
    // comparisons of the sort touch no string.
    std::uint64_t key;
  };
  auto key_of = [&](const Entry *x) {
    std::size_t l = size(x);
    const unsigned char *p = bytes(x) + l;
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < 8; ++i) k = k << 8 | (i < l ? *--p : 0u);
    return k;
  };
  struct open_run {
    item self;
    item first;  // of the strings that end with it (none: rank n)
  };
  auto ends = [&](const Entry *x, const Entry *t) {
    std::size_t xl = size(x), tl = size(t);
    return tl < xl && std::memcmp(bytes(x) + (xl - tl), bytes(t), tl) == 0;
  };
  auto backwards_less = [&](const item &a, const item &b) {
    if (a.key != b.key) return a.key < b.key;
    std::size_t al = size(a.e), bl = size(b.e);
    const unsigned char *x = bytes(a.e) + al, *y = bytes(b.e) + bl;
    const unsigned char *stop = x - (al < bl ? al : bl);
    while (x != stop) {
      --x;
      --y;
      if (*x != *y) return *x < *y;
    }
    return al < bl;
  };
  std::vector<item> backwards;
  std::vector<open_run> runs;
  std::vector<item> merged;  // a string and its holder
  try {
    backwards.reserve(n);
    for (std::size_t r = 0; r < n; ++r) backwards.push_back({array[r], r, key_of(array[r])});
    std::sort(backwards.begin(), backwards.end(), backwards_less);
    auto close = [&]() {
      open_run run = runs.back();
      runs.pop_back();
      if (run.first.rank < n) merged.push_back({run.self.e, run.first.rank, 0});
      if (runs.empty()) return;
      item &up = runs.back().first;
      const item &best = run.first.rank < run.self.rank ? run.first : run.self;
      if (best.rank < up.rank) up = best;
    };
    for (const item &x : backwards) {
      while (!runs.empty() && !ends(x.e, runs.back().self.e)) close();
      runs.push_back({x, {nullptr, n, 0}});
    }
    while (!runs.empty()) close();
  } catch (const std::bad_alloc &) {
    return;
  }
  for (const item &m : merged) merge(m.e, array[m.rank]);
}
