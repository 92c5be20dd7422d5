/* A mix of integer work, SCALE rounds: a matrix product, a prime sieve, a
   sort, string scanning and comparison, and a switch-driven interpreter
   (many short blocks, indirect jumps, calls and returns). */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (4 * SCALE)

#define N 48
static int a[N][N], b[N][N], c[N][N];

static unsigned matrix(unsigned round)
{
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      /* The remainders keep a within -50..50 and b within -44..44, so a sum of 48 products is at
         most 48 * 50 * 44 = 105600 in size and cannot overflow an int. */
      a[i][j] = (int)((i * 31 + j * 17 + round) % 101) - 50;
      b[i][j] = (int)((i * 7 + j * 13 + round * 3) % 89) - 44;
    }
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      int s = 0;
      for (int k = 0; k < N; k++)
        s += a[i][k] * b[k][j];
      c[i][j] = s;
    }
  unsigned h = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++)
      h = h * 31 + (unsigned)c[i][j];
  return h;
}

#define SIEVE 300000
static unsigned char composite[SIEVE];

static unsigned sieve(void)
{
  unsigned count = 0;
  /* The marks are static and survive from the round before, so without this clearing no prime
     would be counted again. */
  memset(composite, 0, sizeof composite);
  for (unsigned i = 2; i < SIEVE; i++) {
    if (composite[i])
      continue;
    count++;
    for (unsigned j = i * 2; j < SIEVE; j += i)
      composite[j] = 1;
  }
  return count;
}

#define SORT 20000
static unsigned keys[SORT];

/* Sorts v[lo..hi], both ends included. Each partition recurses into the smaller part and loops on
   the larger, which bounds the depth by about log2 of the length, 15 levels for SORT keys. */
static void quicksort(unsigned *v, int lo, int hi)
{
  while (lo < hi) {
    unsigned pivot = v[(lo + hi) / 2];
    int i = lo, j = hi;
    while (i <= j) {
      /* Neither scan tests the bounds: the pivot's own value, or a key already swapped across,
         stops it. Stopping on equal keys also keeps the split balanced when many are the same. */
      while (v[i] < pivot)
        i++;
      while (v[j] > pivot)
        j--;
      if (i <= j) {
        unsigned t = v[i];
        v[i++] = v[j];
        v[j--] = t;
      }
    }
    if (j - lo < hi - i) {
      quicksort(v, lo, j);
      lo = i;
    } else {
      quicksort(v, i, hi);
      hi = j;
    }
  }
}

static unsigned sort(unsigned round)
{
  unsigned x = 12345 + round;
  for (int i = 0; i < SORT; i++) {
    x = x * 1103515245u + 12345u;
    keys[i] = x >> 8;
  }
  quicksort(keys, 0, SORT - 1);
  unsigned h = 0;
  for (int i = 0; i < SORT; i += 97)
    h = h * 33 + keys[i];
  return h;
}

#define TEXT 8192
static char text[TEXT + 1];

static unsigned length(const char *s)
{
  const char *p = s;
  while (*p)
    p++;
  return (unsigned)(p - s);
}

static int compare(const char *x, const char *y)
{
  while (*x && *x == *y)
    x++, y++;
  return (unsigned char)*x - (unsigned char)*y;
}

static unsigned strings(unsigned round)
{
  for (int i = 0; i < TEXT; i++)
    text[i] = (char)('a' + (i * 7 + round) % 26);
  text[TEXT] = 0;
  unsigned h = 0;
  for (int k = 0; k < 64; k++) {
    /* Cuts the string one character shorter each time, from length 8191 at k = 0 to 8128 at k =
       63. The letters repeat every 26, so compare runs until its second string ends and returns
       the first one's letter there: 'h', 104, for k = 0 in round 0. */
    text[TEXT - 1 - k] = 0;
    h = h * 17 + length(text);
    h += (unsigned)compare(text + k, text + k + 26);
    text[TEXT - 1 - k] = 'z';
  }
  return h;
}

/* A tiny stack machine: PUSH n, ADD, SUB, MUL, DUP, SWAP, JNZ, DEC, HALT. */
enum { PUSH, ADD, SUB, MUL, DUP, SWAP, DROP, JNZ, DEC, XOR, HALT };
/* Each turn of the loop replaces acc by (acc * acc + 7) ^ 0xffff and counts down. With round 0,
   acc goes from 1 to 8 ^ 0xffff = 65527 in the first turn. */
static const int program[] = {
  PUSH, 1, PUSH, 3000,          /* acc, counter */
  /* 4: */ SWAP, DUP, MUL, PUSH, 7, ADD, PUSH, 0xffff, XOR, SWAP, DEC, DUP, JNZ, 4,
  DROP, HALT,
};

static unsigned interpret(unsigned round)
{
  int stack[16];
  int sp = 0, pc = 0;
  /* Slot 0 lies below the first push. The program never has more than three values above it, and
     HALT returns acc from slot 1. */
  stack[0] = 0;
  for (;;) {
    int op = program[pc++];
    switch (op) {
    /* Every pushed constant grows by round, the loop counter too, so the loop turns 3000 + round
       times. The target of JNZ is read unchanged, as it must stay an index into program. */
    case PUSH: stack[++sp] = program[pc++] + (int)round; break;
    case ADD: sp--; stack[sp] += stack[sp + 1]; break;
    case SUB: sp--; stack[sp] -= stack[sp + 1]; break;
    case MUL: sp--; stack[sp] = (int)((unsigned)stack[sp] * (unsigned)stack[sp + 1]); break;
    case DUP: stack[sp + 1] = stack[sp]; sp++; break;
    case SWAP: { int t = stack[sp]; stack[sp] = stack[sp - 1]; stack[sp - 1] = t; } break;
    case DROP: sp--; break;
    /* Pops the tested value on both paths, which is why the program does a DUP first; when not
       jumping, pc has to step over the target. */
    case JNZ: if (stack[sp--]) pc = program[pc]; else pc++; break;
    case DEC: stack[sp]--; break;
    case XOR: sp--; stack[sp] ^= stack[sp + 1]; break;
    case HALT: return (unsigned)stack[sp];
    }
  }
}

int main(void)
{
  unsigned m = 0, p = 0, s = 0, t = 0, v = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    m ^= matrix(round);
    p += sieve();
    s ^= sort(round);
    t += strings(round);
    for (unsigned k = 0; k < 40; k++)
      v = v * 3 + interpret(round + k);
  }
  bench_hex("matrix", m);
  bench_hex("sieve", p);
  bench_hex("sort", s);
  bench_hex("strings", t);
  bench_hex("switch", v);
  return 0;
}
