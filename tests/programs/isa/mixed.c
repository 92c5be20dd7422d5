/* Compiler-generated code of several kinds at once: recursion, signed and
   unsigned division and remainder, 64-bit arithmetic, switch tables, calls
   through pointers, atomic updates (LL/SC loops), packed structures and
   byte copies; the results go into checksums that are printed. */
#include "runtime.h"

/* Runs ordinary C through several kinds of generated code and reduces most groups to a printed
   checksum. This hash depends on the order of its inputs, so the loops that chain it must keep
   their order. The atomic part relies on counter starting at zero, and table must be filled before
   it is copied. */
static unsigned mix(unsigned h, unsigned v) { return (h ^ v) * 0x01000193u + (h >> 7); }

/* Both arguments must be non-negative, or the recursion misses its base case. ackermann(2, 3) is
   9. */
static int ackermann(int m, int n) {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}

static unsigned divisions(void) {
  static const int nums[] = {0, 1, -1, 7, -7, 100, -100, 0x7fffffff, -0x7fffffff - 1, 12345};
  static const int dens[] = {1, -1, 2, -2, 3, 7, -7, 1000, 0x7fffffff};
  unsigned h = 0;
  for (unsigned i = 0; i < sizeof nums / sizeof nums[0]; i++)
    for (unsigned j = 0; j < sizeof dens / sizeof dens[0]; j++) {
      int n = nums[i], d = dens[j];
      /* This quotient overflows int, which C leaves undefined; the skip drops the unsigned forms
         of the pair too. */
      if (n == -0x7fffffff - 1 && d == -1) continue;
      /* Signed division truncates toward zero: -7 by 2 gives -3 and -1, while the same bits
         unsigned give 0x7ffffffc and 1. */
      h = mix(h, (unsigned)(n / d));
      h = mix(h, (unsigned)(n % d));
      h = mix(h, (unsigned)n / (unsigned)d);
      h = mix(h, (unsigned)n % (unsigned)d);
    }
  return h;
}

static unsigned long long wide(void) {
  unsigned long long a = 0x0123456789abcdefull, b = 0xfedcba9876543210ull, h = 0;
  for (int i = 0; i < 50; i++) {
    a = a * 6364136223846793005ull + 1442695040888963407ull;
    /* Shift counts here and below run from 0 to 49, crossing 32, where a shift on a register pair
       changes form. */
    b ^= a >> (i % 61);
    long long s = (long long)a >> (i % 63);
    h += (a * b) ^ (unsigned long long)s;
    h = (h << 3) | (h >> 61);
  }
  return h;
}

static int classify(int v) {
  /* The mask is non-negative even for negative v: -39 gives 9. Missing values such as 8 fall to
     the default. */
  switch (v & 15) {
    case 0: return 11;
    case 1: return 22;
    case 2: return 33;
    case 3: return v * 2;
    case 4: return v - 9;
    case 5: return -v;
    case 6: return v ^ 0x55;
    case 7: return v >> 2;
    case 9: return 99;
    case 12: return v | 1;
    default: return 0;
  }
}

typedef unsigned (*op_fn)(unsigned, unsigned);
static unsigned op_add(unsigned a, unsigned b) { return a + b; }
/* Masking both counts avoids an undefined shift by 32; a count of 0 gives a | a, which is a. */
static unsigned op_rot(unsigned a, unsigned b) { return (a << (b & 31)) | (a >> ((32 - b) & 31)); }
static unsigned op_mul(unsigned a, unsigned b) { return a * b; }
static const op_fn ops[] = {op_add, op_rot, op_mul};

struct __attribute__((packed)) entry {
  unsigned char kind;
  unsigned short len;
  int value;
  long long big;
};

static struct entry table[5];
static int counter;

int main(void) {
  printf("ackermann %d\n", ackermann(2, 3));
  printf("divisions %x\n", divisions());
  unsigned long long w = wide();
  printf("wide %x %x\n", (unsigned)(w >> 32), (unsigned)w);
  unsigned h = 0;
  for (int i = -40; i < 40; i++) h = mix(h, (unsigned)classify(i));
  printf("switch %x\n", h);
  h = 1;
  for (unsigned i = 0; i < 30; i++) h = ops[i % 3](h, i + 3);
  printf("calls %x\n", h);
  for (int i = 0; i < 100; i++) __atomic_fetch_add(&counter, i, __ATOMIC_SEQ_CST);
  /* 4950 is the sum of 0 to 99, so the exchange succeeds and prints 1 -1. */
  int expected = 4950;
  int swapped = __atomic_compare_exchange_n(&counter, &expected, -1, 0, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST);
  printf("atomic %d %d\n", swapped, counter);
  for (int i = 0; i < 5; i++) {
    table[i].kind = (unsigned char)(i + 1);
    table[i].len = (unsigned short)(1000 * i + 7);
    table[i].value = -123456 * i;
    table[i].big = -0x123456789ll * i;
  }
  struct entry copy[5];
  memcpy(copy, table, sizeof table);
  /* Source and destination overlap, so memcpy would not do. The first three bytes stay and the
     last three are lost, so fields now read from shifted bytes. */
  memmove((char *)copy + 3, copy, sizeof copy - 3);
  h = 0;
  for (int i = 0; i < 5; i++)
    h = mix(mix(mix(mix(h, copy[i].kind), copy[i].len), (unsigned)copy[i].value),
            (unsigned)(copy[i].big >> 16));
  /* Only the sign of memcmp is specified, so the comparison reduces it to 0 or 1. */
  printf("packed %x %d\n", h, memcmp(copy, table, sizeof table) > 0);
  return 0;
}
