/* Hashing, sorting through comparison functions, bignum arithmetic,
   64-bit arithmetic (with the program's own 64-bit division helpers),
   recursion and bit manipulation, printed through the monitor's
   formatted print with up to seven arguments. */
#include "runtime.h"

typedef unsigned long long u64;
typedef long long s64;

/* clang calls these for 64-bit division; there is no compiler runtime. */
static u64 udivmod64(u64 n, u64 d, u64 *rem)
{
  /* Shift-and-subtract division, one quotient bit per pass from the top. It must not use 64-bit /
     or %, which would call back into it. For 13 / 3 the bits 1101 give r = 1, 3 (subtract, set bit
     2), 0, 1: quotient 4, remainder 1. */
  u64 q = 0, r = 0;
  for (int bit = 63; bit >= 0; bit--) {
    /* r never exceeds the leading bits of n taken so far, so it is below 2^63 before each shift
       and loses no bit, even with d above 2^63. */
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= 1ull << bit;
    }
  }
  if (rem)
    *rem = r;
  return q;
}
u64 __udivdi3(u64 n, u64 d) { return udivmod64(n, d, 0); }
u64 __umoddi3(u64 n, u64 d) { u64 r; udivmod64(n, d, &r); return r; }
s64 __divdi3(s64 n, s64 d)
{
  /* C truncates toward zero, so the magnitudes are divided and the sign is put back: -7 / 2 gives
     -(7 / 2) = -3. Negating as unsigned also works for -2^63, whose magnitude doesn't fit in s64. */
  int neg = (n < 0) != (d < 0);
  u64 q = udivmod64(n < 0 ? 0 - (u64)n : (u64)n, d < 0 ? 0 - (u64)d : (u64)d, 0);
  return neg ? (s64)(0 - q) : (s64)q;
}
s64 __moddi3(s64 n, s64 d)
{
  u64 r;
  udivmod64(n < 0 ? 0 - (u64)n : (u64)n, d < 0 ? 0 - (u64)d : (u64)d, &r);
  /* The remainder takes the sign of the dividend: -7 % 2 is -1, 7 % -2 is 1. */
  return n < 0 ? (s64)(0 - r) : (s64)r;
}

static unsigned crc_table[256];

static void crc_init(void)
{
  /* Entry i is the effect of eight single-bit steps on byte i. For 128, seven shifts bring the bit
     down to 1 and the eighth gives 0xedb88320. This must run before crc32 and before main's hash
     over ints. */
  for (unsigned i = 0; i < 256; i++) {
    unsigned c = i;
    for (int k = 0; k < 8; k++)
      c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    crc_table[i] = c;
  }
}

static unsigned crc32(const unsigned char *p, size_t n)
{
  /* Empty input gives 0, as this start value and the final inversion cancel. */
  unsigned c = 0xffffffffu;
  while (n--)
    c = crc_table[(c ^ *p++) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

static unsigned fnv1a(const char *s)
{
  unsigned h = 2166136261u;
  while (*s)
    h = (h ^ (unsigned char)*s++) * 16777619u;
  return h;
}

static u64 fnv1a64(const char *s)
{
  u64 h = 14695981039346656037ull;
  while (*s)
    h = (h ^ (unsigned char)*s++) * 1099511628211ull;
  return h;
}

/* Sorting: a quicksort taking the comparison as a pointer. */
typedef int (*cmp_fn)(const void *, const void *);

static void swap_bytes(char *a, char *b, size_t n)
{
  while (n--) {
    char t = *a;
    *a++ = *b;
    *b++ = t;
  }
}

static void quicksort(void *base, int n, size_t size, cmp_fn cmp)
{
  char *b = base;
  if (n < 2)
    return;
  /* The last element is the pivot, and elements 0 to store - 1 are those found below it. {3, 1, 2}
     becomes {1, 3, 2} with store = 1, and the final swap gives {1, 2, 3}. */
  char *pivot = b + (n - 1) * size;
  int store = 0;
  for (int i = 0; i < n - 1; i++)
    if (cmp(b + i * size, pivot) < 0) {
      swap_bytes(b + i * size, b + store * size, size);
      store++;
    }
  /* The pivot is now in its final place and stays out of both calls, so the ranges shrink even if
     all elements are equal. */
  swap_bytes(b + store * size, pivot, size);
  quicksort(b, store, size, cmp);
  quicksort(b + (store + 1) * size, n - store - 1, size, cmp);
}

static int cmp_int(const void *a, const void *b)
{
  int x = *(const int *)a, y = *(const int *)b;
  /* Gives -1, 0 or 1 without the overflow that x - y could have. */
  return (x > y) - (x < y);
}
static int cmp_uint_desc(const void *a, const void *b)
{
  unsigned x = *(const unsigned *)a, y = *(const unsigned *)b;
  return (x < y) - (x > y);
}

struct rec {
  char name[7];
  short key;
  s64 weight;
};
static int cmp_rec(const void *a, const void *b)
{
  const struct rec *x = a, *y = b;
  if (x->key != y->key)
    return x->key - y->key;
  return (x->weight > y->weight) - (x->weight < y->weight);
}

/* Bignum: little-endian 32-bit limbs. */
#define LIMBS 12
static void big_mul_small(unsigned *a, unsigned m)
{
  unsigned carry = 0;
  for (int i = 0; i < LIMBS; i++) {
    /* The largest case, (2^32 - 1)^2 + 2^32 - 1, still fits in 64 bits. A carry out of the top
       limb is dropped, so values must stay below 2^384. */
    u64 t = (u64)a[i] * m + carry;
    a[i] = (unsigned)t;
    carry = (unsigned)(t >> 32);
  }
}
static void big_add(unsigned *a, const unsigned *b)
{
  unsigned carry = 0;
  for (int i = 0; i < LIMBS; i++) {
    unsigned s = a[i] + b[i];
    /* A wrapped sum is smaller than its operand. Both carries can't occur at once: a wrapped s is
       at most 0xfffffffe, which leaves room for the incoming 1. */
    unsigned c1 = s < a[i];
    a[i] = s + carry;
    carry = c1 | (a[i] < s);
  }
}
static unsigned big_div_small(unsigned *a, unsigned d)
{
  unsigned r = 0;
  for (int i = LIMBS - 1; i >= 0; i--) {
    /* r is below d, so t / d fits in one limb. */
    u64 t = ((u64)r << 32) | a[i];
    a[i] = (unsigned)(t / d);
    r = (unsigned)(t % d);
  }
  return r;
}
static void big_print(const char *label, const unsigned *a)
{
  int top = LIMBS - 1;
  while (top > 0 && !a[top])
    top--;
  printf("%s 0x%x", label, a[top]);
  /* Lower limbs need all eight digits: limbs {5, 1} must print as 0x100000005, not 0x15. */
  while (--top >= 0) {
    unsigned v = a[top];
    /* zero-padded eight digits without widths */
    for (int s = 28; s >= 0; s -= 4)
      printf("%x", (v >> s) & 15);
  }
  printf("\n");
}
static void big_decimal(const unsigned *a)
{
  /* Works on a copy, as each division by ten overwrites its operand. The digits come out lowest
     first and are reversed afterwards; ten per limb are enough, as 2^32 is below 10^10. */
  unsigned t[LIMBS];
  char digits[LIMBS * 10 + 1];
  int n = 0;
  memcpy(t, a, sizeof t);
  for (;;) {
    int zero = 1;
    for (int i = 0; i < LIMBS; i++)
      if (t[i])
        zero = 0;
    if (zero && n)
      break;
    digits[n++] = (char)('0' + big_div_small(t, 10));
  }
  char out[LIMBS * 10 + 1];
  for (int i = 0; i < n; i++)
    out[i] = digits[n - 1 - i];
  out[n] = 0;
  printf("decimal %s\n", out);
}

/* Recursion. */
static unsigned ackermann(unsigned m, unsigned n)
{
  if (m == 0)
    return n + 1;
  if (n == 0)
    return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}
static u64 fib64(unsigned n)
{
  return n < 2 ? n : fib64(n - 1) + fib64(n - 2);
}
static unsigned hanoi(unsigned n, unsigned from, unsigned to, unsigned via, unsigned h)
{
  if (n == 0)
    return h;
  h = hanoi(n - 1, from, via, to, h);
  /* h is threaded through all moves, so the result depends on their order; a move from 1 to 3
     mixes in 0x13. n discs take 2^n - 1 moves, 4095 for 12. */
  h = (h * 31u) ^ (from << 4 | to);
  return hanoi(n - 1, via, to, from, h);
}

/* Bits. */
static unsigned popcount(unsigned v)
{
  unsigned c = 0;
  for (; v; v &= v - 1)
    c++;
  return c;
}
static unsigned reverse(unsigned v)
{
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
  v = ((v >> 8) & 0x00ff00ffu) | ((v & 0x00ff00ffu) << 8);
  return (v >> 16) | (v << 16);
}
static int clz(unsigned v)
{
  int n = 0;
  if (!v)
    return 32;
  while (!(v & 0x80000000u)) {
    v <<= 1;
    n++;
  }
  return n;
}
static u64 rotl64(u64 v, unsigned s)
{
  s &= 63;
  /* A shift by 64 is undefined in C, so a count of 0 returns v as is. */
  return s ? (v << s) | (v >> (64 - s)) : v;
}

/* volatile makes each read a real load, so the compiler can't work out the results below ahead of
   time. */
static volatile s64 sv[] = {
  0, 1, -1, 7, -7, 1000000007, -1000000007, 0x7fffffffffffffffll,
  -0x7fffffffffffffffll - 1, 0x123456789abcdefll, -0x5555555555555ll, 65536,
};
#define NSV (int)(sizeof sv / sizeof sv[0])

int main(void)
{
  crc_init();
  static const char *words[] = {
    "", "a", "abc", "message digest", "The quick brown fox jumps over the lazy dog",
    "0123456789abcdefghijklmnopqrstuvwxyz",
  };
  for (unsigned i = 0; i < sizeof words / sizeof words[0]; i++) {
    size_t n = 0;
    while (words[i][n])
      n++;
    u64 f = fnv1a64(words[i]);
    printf("hash %u: crc %x fnv %x fnv64 %x%x len %d\n", i,
           crc32((const unsigned char *)words[i], n), fnv1a(words[i]),
           (unsigned)(f >> 32), (unsigned)f, (int)n);
  }

  int ints[40];
  unsigned uns[33];
  unsigned seed = 99;
  for (int i = 0; i < 40; i++) {
    seed = seed * 1664525u + 1013904223u;
    ints[i] = (int)seed >> (i % 9);
  }
  for (int i = 0; i < 33; i++)
    uns[i] = (unsigned)ints[i] * 2654435761u;
  quicksort(ints, 40, sizeof ints[0], cmp_int);
  quicksort(uns, 33, sizeof uns[0], cmp_uint_desc);
  int sorted = 1;
  unsigned h = 0;
  for (int i = 1; i < 40; i++)
    sorted &= ints[i - 1] <= ints[i];
  for (int i = 0; i < 40; i++)
    h = crc_table[(h ^ (unsigned)ints[i]) & 0xff] ^ (h >> 8) ^ (unsigned)ints[i];
  printf("sorted ints %d first %d last %d hash %x\n", sorted, ints[0], ints[39], h);
  printf("sorted uns %u %u %u %x\n", uns[0], uns[16], uns[32], crc32((void *)uns, sizeof uns));

  struct rec recs[9];
  static const char names[9][7] = {"alpha", "beta", "gamma", "delta", "eps",
                                   "zeta", "eta", "theta", "iota"};
  for (int i = 0; i < 9; i++) {
    memcpy(recs[i].name, names[i], 7);
    /* Keys repeat every four records, so the weight, rising with i, decides among equals. Key -2
       belongs to records 0, 4 and 8, so the printed line starts alpha eps iota. */
    recs[i].key = (short)((i * 7) % 4 - 2);
    recs[i].weight = (s64)(i - 4) * 0x100000001ll;
  }
  quicksort(recs, 9, sizeof recs[0], cmp_rec);
  for (int i = 0; i < 9; i++)
    printf("%s%c", recs[i].name, i == 8 ? '\n' : ' ');

  unsigned fact[LIMBS] = {1}, fibA[LIMBS] = {0}, fibB[LIMBS] = {1};
  for (unsigned i = 2; i <= 60; i++)
    big_mul_small(fact, i);
  big_print("60!", fact);
  big_decimal(fact);
  /* At the start of round i fibA holds F(i) and fibB F(i + 1), beginning with 0 and 1, so after
     300 rounds fibA is F(300). */
  for (int i = 0; i < 300; i++) {
    big_add(fibA, fibB);
    unsigned t[LIMBS];
    memcpy(t, fibA, sizeof t);
    memcpy(fibA, fibB, sizeof t);
    memcpy(fibB, t, sizeof t);
  }
  big_print("fib300", fibA);
  big_decimal(fibA);

  u64 acc = 0;
  for (int i = 0; i < NSV; i++)
    for (int j = 0; j < NSV; j++) {
      s64 a = sv[i], b = sv[j];
      acc = rotl64(acc, 7) ^ (u64)(a * b);
      acc ^= (u64)(a + b) ^ ((u64)(a - b) << 3);
      /* Bits 0 to 3 are signed less, signed less or equal, unsigned less, and equal. -1 against 0
         gives 3, since as unsigned -1 is the largest value. */
      acc += (a < b) | (a <= b) << 1 | ((u64)a < (u64)b) << 2 | (a == b) << 3;
      acc ^= (u64)(a >> (j & 63)) ^ ((u64)a >> (i + 20));
      /* Division by zero and -2^63 / -1 are undefined in C; the quotient 2^63 doesn't fit in s64. */
      if (b != 0 && !(a == -0x7fffffffffffffffll - 1 && b == -1)) {
        acc += (u64)(a / b) * 3;
        acc ^= (u64)(a % b);
        acc += (u64)a / (u64)b + (u64)a % (u64)b;
      }
    }
  printf("s64 mix %x %x\n", (unsigned)(acc >> 32), (unsigned)acc);
  printf("div %d %d %d %d\n", (int)(sv[9] / 1000003), (int)(sv[9] % 1000003),
         (int)(sv[10] / -77), (int)(sv[10] % 77));

  printf("ackermann(2,3) %u (3,3) %u\n", ackermann(2, 3), ackermann(3, 3));
  u64 f = fib64(27);
  printf("fib27 %u hanoi %x\n", (unsigned)f, hanoi(12, 1, 3, 2, 0));

  unsigned bits = 0;
  for (int i = 0; i < NSV; i++) {
    unsigned v = (unsigned)sv[i] ^ (unsigned)(sv[i] >> 32);
    bits = bits * 33 + popcount(v) + (unsigned)clz(v) * 64 + reverse(v);
  }
  printf("bits %x pop %u clz %d %d rev %x\n", bits, popcount(0xdeadbeef), clz(1),
         clz(0x00f00000), reverse(0x12345678));
  printf("seven %d %u %x %X %o %c %s\n", -123456789, 4000000000u, 0xcafef00d,
         0xabcdef, 0777, 'Q', "end");
  printf("ll %lld %lld %llu %llx\n", -5, 2147483647, 0x80000000u, -1);
  /* Seven bits keep the status within 0 to 127. */
  return (int)(crc32((const unsigned char *)"status", 6) & 0x7f);
}
