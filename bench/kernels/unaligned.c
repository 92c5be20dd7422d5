/* Block copies between unaligned addresses, SCALE rounds: a packed record
   stream copied word by word (LWL/LWR and SWL/SWR pairs), then summed, as
   protocol and file-format code does. Built with -DBASELINE the same loops
   run on aligned words, the yardstick of what the unaligned accesses cost. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define PASSES (1280 * SCALE)
#define WORDS 4096

struct __attribute__((packed, aligned(1))) unaligned_word {
  unsigned v;
};

#ifdef BASELINE
typedef unsigned word;
#define GET(p) (*(p))
#define SET(p, x) (*(p) = (x))
#define SRC_SKEW 0
#define DST_SKEW 0
#else
typedef struct unaligned_word word;
#define GET(p) ((p)->v)
#define SET(p, x) ((p)->v = (x))
#define SRC_SKEW 1
#define DST_SKEW 3
#endif

static unsigned src_buf[WORDS + 1], dst_buf[WORDS + 1];

static void copy(word *d, const word *s, unsigned n)
{
  for (unsigned i = 0; i < n; i++)
    SET(&d[i], GET(&s[i]));
}

static unsigned sum(const word *s, unsigned n)
{
  unsigned h = 0;
  for (unsigned i = 0; i < n; i++)
    h = (h ^ GET(&s[i])) + (h >> 3);
  return h;
}

int main(void)
{
  word *src = (word *)((char *)src_buf + SRC_SKEW);
  word *dst = (word *)((char *)dst_buf + DST_SKEW);
  unsigned x = 12345;
  for (unsigned i = 0; i < WORDS; i++) {
    x = x * 1103515245u + 12345u;
    SET(&src[i], x);
  }
  unsigned h = 0;
  for (unsigned pass = 0; pass < PASSES; pass++) {
    copy(dst, src, WORDS);
    h += sum(dst, WORDS);
    SET(&src[pass % WORDS], GET(&src[pass % WORDS]) ^ h);
  }
  bench_hex("unaligned", h);
  return 0;
}
