/* Multiword arithmetic, SCALE rounds: modular exponentiation of 512-bit
   numbers by Montgomery multiplication (word products by multu with the
   high words from mfhi carried along, adds with their carries by compare,
   and the final compare-and-subtract), the core of public-key code. The
   result of each round is checked against a second way to the same power. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (280 * SCALE)
#define WORDS 16
#define EXPONENT_BITS 192

typedef unsigned long long u64;

static unsigned modulus[WORDS];
static unsigned inverse; /* -1 / modulus mod 2^32 */

/* a >= b, most significant word first. */
static int at_least(const unsigned *a, const unsigned *b)
{
  for (int i = WORDS - 1; i >= 0; i--)
    if (a[i] != b[i])
      return a[i] > b[i];
  return 1;
}

/* a -= b; returns the borrow. */
static unsigned subtract(unsigned *a, const unsigned *b)
{
  unsigned borrow = 0;
  for (int i = 0; i < WORDS; i++) {
    unsigned x = a[i], d = x - b[i];
    unsigned out = x < b[i];
    out |= d < borrow;
    a[i] = d - borrow;
    borrow = out;
  }
  return borrow;
}

/* r = a * b / 2^512 mod modulus, word by word with the reduction
   interleaved. r may be a or b. */
static void montmul(unsigned *r, const unsigned *a, const unsigned *b)
{
  unsigned t[WORDS + 2] = {0};
  for (int i = 0; i < WORDS; i++) {
    unsigned carry = 0;
    for (int j = 0; j < WORDS; j++) {
      u64 p = (u64)a[j] * b[i] + t[j] + carry;
      t[j] = (unsigned)p;
      carry = (unsigned)(p >> 32);
    }
    unsigned s = t[WORDS] + carry;
    t[WORDS + 1] = s < carry;
    t[WORDS] = s;
    unsigned m = t[0] * inverse;
    u64 p = (u64)m * modulus[0] + t[0];
    carry = (unsigned)(p >> 32);
    for (int j = 1; j < WORDS; j++) {
      p = (u64)m * modulus[j] + t[j] + carry;
      t[j - 1] = (unsigned)p;
      carry = (unsigned)(p >> 32);
    }
    s = t[WORDS] + carry;
    t[WORDS - 1] = s;
    t[WORDS] = t[WORDS + 1] + (s < carry);
  }
  if (t[WORDS] || at_least(t, modulus))
    subtract(t, modulus);
  for (int i = 0; i < WORDS; i++)
    r[i] = t[i];
}

/* r = x^e (all in Montgomery form; one is 2^512 mod modulus), left to
   right over the exponent's bits. */
static void power(unsigned *r, const unsigned *x, const unsigned *e, const unsigned *one)
{
  for (int i = 0; i < WORDS; i++)
    r[i] = one[i];
  for (int bit = EXPONENT_BITS - 1; bit >= 0; bit--) {
    montmul(r, r, r);
    if (e[bit / 32] >> (bit % 32) & 1)
      montmul(r, r, x);
  }
}

static unsigned next(unsigned *x)
{
  *x = *x * 1103515245u + 12345u;
  unsigned hi = *x >> 16;
  *x = *x * 1103515245u + 12345u;
  return hi << 16 | (*x >> 16);
}

int main(void)
{
  unsigned seed = 99, h = 0, wrong = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    for (int i = 0; i < WORDS; i++)
      modulus[i] = next(&seed);
    modulus[0] |= 1;
    modulus[WORDS - 1] |= 0x80000000u;
    /* Newton's iteration doubles the correct low bits of 1 / modulus. */
    unsigned v = modulus[0];
    for (int i = 0; i < 5; i++)
      v *= 2 - modulus[0] * v;
    inverse = -v;

    /* one = 2^512 mod modulus: 2^511 < modulus, so 2^512 - modulus. */
    unsigned one[WORDS] = {0}, x[WORDS], e[WORDS] = {0}, e2[WORDS] = {0};
    subtract(one, modulus);
    for (int i = 0; i < WORDS; i++)
      x[i] = next(&seed) >> 1;
    montmul(x, x, one); /* some number below the modulus */
    for (int i = 0; i < EXPONENT_BITS / 32; i++)
      e[i] = next(&seed);

    /* x^e, and (x^2)^(e/2) * x^(e mod 2) the other way round. */
    unsigned r[WORDS], r2[WORDS], x2[WORDS];
    power(r, x, e, one);
    for (int i = 0; i < EXPONENT_BITS / 32; i++)
      e2[i] = e[i] >> 1 | (i + 1 < EXPONENT_BITS / 32 ? e[i + 1] << 31 : 0);
    montmul(x2, x, x);
    power(r2, x2, e2, one);
    if (e[0] & 1)
      montmul(r2, r2, x);
    for (int i = 0; i < WORDS; i++) {
      wrong += r[i] != r2[i];
      h = (h << 5 | h >> 27) ^ r[i];
    }
  }
  bench_hex("bignum", h);
  bench_hex("bignum wrong", wrong);
  return 0;
}
