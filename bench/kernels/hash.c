/* String hashing, SCALE rounds: FNV-1a (a multiply per byte), djb2 (shift
   and add) and a hash table of the strings with probing, the work of symbol
   tables, interning and dictionaries. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (24 * SCALE)
#define STRINGS 2048
#define LENGTH 24
#define SLOTS 4096

static char strings[STRINGS][LENGTH + 1];
static unsigned table[SLOTS];

static unsigned fnv1a(const char *s)
{
  unsigned h = 2166136261u;
  while (*s)
    h = (h ^ (unsigned char)*s++) * 16777619u;
  return h;
}

static unsigned djb2(const char *s)
{
  unsigned h = 5381;
  while (*s)
    h = (h << 5) + h + (unsigned char)*s++;
  return h;
}

static void make_strings(unsigned seed)
{
  unsigned x = seed;
  for (int i = 0; i < STRINGS; i++) {
    x = x * 1103515245u + 12345u;
    int n = 8 + (int)((x >> 16) % (LENGTH - 8));
    for (int k = 0; k < n; k++) {
      x = x * 1103515245u + 12345u;
      strings[i][k] = (char)('a' + (x >> 16) % 26);
    }
    strings[i][n] = 0;
  }
}

/* Inserts every string (by index + 1) with linear probing; returns the
   number of probes. */
static unsigned fill(void)
{
  unsigned probes = 0;
  memset(table, 0, sizeof table);
  for (unsigned i = 0; i < STRINGS; i++) {
    unsigned k = fnv1a(strings[i]) & (SLOTS - 1);
    while (table[k]) {
      probes++;
      k = (k + (djb2(strings[i]) | 1)) & (SLOTS - 1);
    }
    table[k] = i + 1;
  }
  return probes;
}

int main(void)
{
  unsigned h = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    make_strings(round + 7);
    h += fill();
    for (int pass = 0; pass < 4; pass++)
      for (unsigned i = 0; i < STRINGS; i++)
        h ^= fnv1a(strings[i]) + djb2(strings[i]) * (unsigned)pass;
  }
  bench_hex("hash", h);
  return 0;
}
