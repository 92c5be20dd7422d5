/* Division by values known only at run time, SCALE rounds: radix
   conversion, greatest common divisors and modular reduction, the shape of
   number formatting and hashing into tables of odd sizes (clang guards every
   signed division with a trap on a zero divisor). */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (60 * SCALE)
#define COUNT 4000

static unsigned gcd(unsigned x, unsigned y)
{
  while (y) {
    unsigned t = x % y;
    x = y;
    y = t;
  }
  return x;
}

/* The digits of v in base b, summed with their positions. */
static unsigned digits(unsigned v, unsigned b)
{
  unsigned s = 0, pos = 1;
  do {
    s += (v % b) * pos++;
    v /= b;
  } while (v);
  return s;
}

static int modsum(int v, int m)
{
  int s = 0;
  for (int k = 0; k < 4; k++)
    s += (v + k * 977) / m + (v - k * 131) % m;
  return s;
}

int main(void)
{
  unsigned h = 0, x = 2463534242u;
  for (unsigned round = 0; round < ROUNDS; round++)
    for (unsigned i = 0; i < COUNT; i++) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      unsigned b = 2 + (x & 15);
      h += digits(x, b);
      h ^= gcd(x | 1, (x >> 7) + round + 1);
      h += (unsigned)modsum((int)(x >> 1) - 0x20000000, (int)(i % 97) - 48 | 1);
    }
  bench_hex("divide", h);
  return 0;
}
