/* Integer checksums over arithmetic, logic, shifts, comparisons,
   multiplication, division and recursion.  Inputs come from a generator
   and volatile tables so the work happens at run time. */
#include "e2e.h"

static unsigned seed = 12345;

/* Advances the shared seed modulo 2^32, then folds the high half into the low half because the low
   bits of such a generator repeat quickly. */
static unsigned next(void)
{
  seed = seed * 1103515245u + 12345u;
  return seed ^ (seed >> 16);
}

/* volatile forces a load at each use, so the compiler cannot compute results from these boundary
   values in advance. */
static volatile unsigned edges[] = {
  0, 1, 2, 3, 7, 31, 32, 0x7fff, 0x8000, 0xffff, 0x10000, 0x7fffffff,
  0x80000000, 0x80000001, 0xfffffffe, 0xffffffff, 0x12345678, 0x9abcdef0,
};
#define NEDGES (sizeof edges / sizeof edges[0])

static unsigned arith(void)
{
  unsigned h = 0;
  for (int i = 0; i < 500; i++) {
    unsigned a = next(), b = next();
    h = mix(h, a + b);
    h = mix(h, a - b);
    h = mix(h, a & b);
    h = mix(h, a | b);
    h = mix(h, a ^ b);
    h = mix(h, ~(a | b));
    h = mix(h, (unsigned)(short)a);
    h = mix(h, (unsigned)(signed char)b);
    /* On MIPS, adding 0x7fff and subtracting 0x8000 sit at the two ends of the signed 16-bit
       immediate range. */
    h = mix(h, a + 0x7fffu);
    h = mix(h, a - 0x8000u);
  }
  return h;
}

static unsigned shifts(void)
{
  unsigned h = 0;
  for (unsigned i = 0; i < NEDGES; i++) {
    unsigned v = edges[i];
    /* Stops at 31 because shifting a 32-bit value by 32 is undefined. These counts are variable;
       the shifts after the loop use constant counts. */
    for (unsigned s = 0; s < 32; s++) {
      h = mix(h, v << s);
      h = mix(h, v >> s);
      h = mix(h, (unsigned)((int)v >> s));
    }
    h = mix(h, v << 1);
    h = mix(h, v >> 31);
    h = mix(h, (unsigned)((int)v >> 31));
    h = mix(h, (unsigned)((int)v >> 16));
  }
  return h;
}

static unsigned compares(void)
{
  unsigned h = 0;
  for (unsigned i = 0; i < NEDGES; i++)
    for (unsigned j = 0; j < NEDGES; j++) {
      unsigned a = edges[i], b = edges[j];
      int sa = (int)a, sb = (int)b;
      /* Packs ten comparison results into one word. For a = 0x80000000 and b = 1, the signed tests
         set bits 2, 3, 7 and 9, giving 0x28c, while the unsigned ones stay 0. */
      unsigned bits = (a < b) | (a <= b) << 1 | (sa < sb) << 2 |
                      (sa <= sb) << 3 | (a == b) << 4 | (sa > 0) << 5 |
                      (sa >= 0) << 6 | (sa < 100) << 7 | (a < 100u) << 8 |
                      (sa < -5) << 9;
      h = mix(h, bits);
      h = mix(h, sa < sb ? a : b);
    }
  return h;
}

static unsigned multiply(void)
{
  unsigned h = 0;
  for (unsigned i = 0; i < NEDGES; i++)
    for (unsigned j = 0; j < NEDGES; j++) {
      unsigned a = edges[i], b = edges[j];
      /* Widening before the multiply keeps the high word. For 0xffffffff squared it is 0xfffffffe
         unsigned, but 0 signed, since -1 * -1 is 1. */
      unsigned long long u = (unsigned long long)a * b;
      long long s = (long long)(int)a * (int)b;
      h = mix(h, a * b);
      h = mix(h, (unsigned)(u >> 32));
      h = mix(h, (unsigned)((unsigned long long)s >> 32));
      h = mix(h, (unsigned)s);
    }
  for (int i = 0; i < 300; i++) {
    unsigned a = next(), b = next();
    long long s = (long long)(int)a * (int)b;
    h = mix(h, (unsigned)((unsigned long long)s >> 32));
    h = mix(h, (unsigned)(((unsigned long long)a * b) >> 32));
  }
  return h;
}

static unsigned divide(void)
{
  unsigned h = 0;
  for (unsigned i = 0; i < NEDGES; i++)
    for (unsigned j = 0; j < NEDGES; j++) {
      unsigned a = edges[i], b = edges[j];
      int sa = (int)a, sb = (int)b;
      if (b == 0)
        continue;
      h = mix(h, a / b);
      h = mix(h, a % b);
      /* The quotient 2^31 does not fit in an int, so this signed pair is skipped; the unsigned
         division above still runs on it. */
      if (!(sa == (int)0x80000000 && sb == -1)) {
        h = mix(h, (unsigned)(sa / sb));
        h = mix(h, (unsigned)(sa % sb));
      }
    }
  for (int i = 0; i < 300; i++) {
    /* The growing shift shrinks the divisor, at 31 to a single bit, so quotients vary in size. A
       zero or -1 divisor is skipped, but both next() calls have already advanced the seed. */
    int a = (int)next(), b = (int)(next() >> (i & 31));
    if (b == 0 || b == -1)
      continue;
    h = mix(h, (unsigned)(a / b));
    h = mix(h, (unsigned)(a % b));
    h = mix(h, (unsigned)a / (unsigned)b);
  }
  /* Division truncates toward zero: with edges[2] = 2 the quotient is -3 and the remainder -1. */
  h = mix(h, (unsigned)(-7 / (int)edges[2]));
  h = mix(h, (unsigned)(-7 % (int)edges[2]));
  return h;
}

static unsigned fib(unsigned n)
{
  return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

static unsigned ackermann(unsigned m, unsigned n)
{
  if (m == 0)
    return n + 1;
  if (n == 0)
    return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}

/* Deep recursion with a frame that holds an array: exercises the stack. */
static unsigned deep(unsigned n)
{
  /* volatile keeps the array in memory, so depth 2000 holds 2001 live frames with at least 32
     bytes of array each. */
  volatile unsigned frame[8];
  for (unsigned i = 0; i < 8; i++)
    frame[i] = n * 8 + i;
  if (n == 0)
    return frame[7];
  unsigned below = deep(n - 1);
  /* Reading the frame after the call returns shows that deeper calls left it intact, and keeps
     this from being a tail call. deep(1) is mix(7, 9). */
  return mix(below, frame[n & 7]);
}

static unsigned long long wide(void)
{
  unsigned long long x = 0x0123456789abcdefull, acc = 0;
  /* Counts on both sides of 32 make a 32-bit target move bits between the two halves, while the
     sums and differences need a carry or borrow across them. */
  for (unsigned s = 0; s < 64; s++) {
    acc += x << s;
    acc ^= x >> s;
    acc -= (unsigned long long)((long long)x >> (s / 2));
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    if (x < acc)
      acc += 1;
  }
  return acc;
}

/* arith, multiply and divide draw from the same seed in turn, so reordering these calls or
   changing how many values one draws alters later checksums. */
int main(void)
{
  put_val("arith", arith());
  put_val("shifts", shifts());
  put_val("compares", compares());
  put_val("multiply", multiply());
  put_val("divide", divide());
  put_val("fib(20)", fib(20));
  put_val("ackermann(2,3)", ackermann(2, 3));
  put_val("deep(2000)", deep(2000));
  unsigned long long w = wide();
  put_val("wide.hi", (unsigned)(w >> 32));
  put_val("wide.lo", (unsigned)w);
  return 0;
}
