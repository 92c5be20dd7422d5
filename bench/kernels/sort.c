/* Sorting records, SCALE rounds: a recursive merge sort of 16-byte records
   through a comparison function called by pointer (as qsort's callers
   give one), by number and by name in turn, the work of databases, report
   writers and linkers. Each result is checked to be in order and stable. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (160 * SCALE)
#define RECORDS 8192

struct record {
  unsigned key;
  unsigned id; /* the place before sorting */
  char name[8];
};

typedef int (*compare_fn)(const struct record *, const struct record *);

static struct record records[RECORDS], scratch[RECORDS];

static int by_key(const struct record *a, const struct record *b)
{
  return a->key < b->key ? -1 : a->key > b->key;
}

static int by_name(const struct record *a, const struct record *b)
{
  for (int i = 0; i < 8; i++)
    if (a->name[i] != b->name[i])
      return (unsigned char)a->name[i] - (unsigned char)b->name[i];
  return 0;
}

/* Sorts r[0..n) stably, using tmp[0..n) on the way. */
static void merge_sort(struct record *r, struct record *tmp, unsigned n, compare_fn cmp)
{
  if (n < 2)
    return;
  unsigned half = n / 2;
  merge_sort(r, tmp, half, cmp);
  merge_sort(r + half, tmp, n - half, cmp);
  unsigned i = 0, j = half, k = 0;
  while (i < half && j < n)
    tmp[k++] = cmp(&r[j], &r[i]) < 0 ? r[j++] : r[i++];
  while (i < half)
    tmp[k++] = r[i++];
  while (j < n)
    tmp[k++] = r[j++];
  for (k = 0; k < n; k++)
    r[k] = tmp[k];
}

static void make_records(unsigned seed)
{
  unsigned x = seed;
  for (unsigned i = 0; i < RECORDS; i++) {
    x = x * 1103515245u + 12345u;
    records[i].key = (x >> 8) % 5000; /* with repeats, so stability shows */
    records[i].id = i;
    for (int c = 0; c < 8; c++) {
      x = x * 1103515245u + 12345u;
      records[i].name[c] = c < 3 ? (char)('a' + (x >> 16) % 4) : (char)('a' + (x >> 16) % 26);
    }
  }
}

/* The number of neighbours out of order, or equal and out of their first
   order. */
static unsigned disorder(compare_fn cmp)
{
  unsigned bad = 0;
  for (unsigned i = 1; i < RECORDS; i++) {
    int c = cmp(&records[i - 1], &records[i]);
    bad += c > 0 || (c == 0 && records[i - 1].id > records[i].id);
  }
  return bad;
}

int main(void)
{
  unsigned h = 0, wrong = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    compare_fn cmp = round & 1 ? by_name : by_key;
    make_records(round + 11);
    merge_sort(records, scratch, RECORDS, cmp);
    wrong += disorder(cmp);
    for (unsigned i = 0; i < RECORDS; i += 7)
      h = h * 31 + records[i].id;
  }
  bench_hex("sort", h);
  bench_hex("sort wrong", wrong);
  return 0;
}
