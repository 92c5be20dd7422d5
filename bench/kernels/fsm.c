/* A large state machine, SCALE rounds: 256 states, each its own case of a
   switch taken once per input byte, and each with a switch of its own on
   the byte (a letter, a digit and a space of its own lead elsewhere, any
   other byte by a sum), the shape of generated lexers, protocol parsers
   and regular-expression matchers. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (100 * SCALE)
#define TEXT 65536

static unsigned char text[TEXT];
static unsigned entered[256];

#define STATE(n)                                              \
  case (n):                                                   \
    switch (c) {                                              \
    case 'a' + (n) % 26: s = ((n) * 37 + 11) & 255; break;    \
    case '0' + (n) % 10: s = ((n) * 101 + 7) & 255; sum += (n); break; \
    case ' ': s = ((n) + 1) & 255; words++; break;            \
    default: s = ((n) * 5 + c) & 255; break;                  \
    }                                                         \
    break;
#define STATES4(n) STATE(n) STATE((n) + 1) STATE((n) + 2) STATE((n) + 3)
#define STATES16(n) STATES4(n) STATES4((n) + 4) STATES4((n) + 8) STATES4((n) + 12)
#define STATES64(n) STATES16(n) STATES16((n) + 16) STATES16((n) + 32) STATES16((n) + 48)

static unsigned run(unsigned *words_out)
{
  unsigned s = 0, sum = 0, words = 0;
  for (unsigned i = 0; i < TEXT; i++) {
    unsigned c = text[i];
    switch (s) {
      STATES64(0)
      STATES64(64)
      STATES64(128)
      STATES64(192)
    }
    entered[s]++;
  }
  *words_out += words;
  return sum ^ s;
}

static void make_text(unsigned seed)
{
  static const char alphabet[] = "etaoin shrdlu cmfwyp 0123456789 vbgkjqxz ,.;:-+=()";
  unsigned x = seed;
  for (unsigned i = 0; i < TEXT; i++) {
    x = x * 1664525u + 1013904223u;
    text[i] = (unsigned char)alphabet[(x >> 24) % (sizeof alphabet - 1)];
  }
}

int main(void)
{
  unsigned h = 0, words = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    make_text(round * 2654435761u + 5);
    for (int pass = 0; pass < 4; pass++)
      h = h * 33 + run(&words);
  }
  unsigned states = 0;
  for (int s = 0; s < 256; s++) {
    states += entered[s] != 0;
    h = h * 33 + entered[s];
  }
  bench_hex("fsm", h);
  bench_hex("fsm words", words);
  bench_hex("fsm states", states);
  return 0;
}
