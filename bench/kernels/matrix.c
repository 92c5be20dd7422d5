/* Multiply-accumulate over integer matrices, SCALE rounds: the inner loop of
   filters, transforms and fixed-point codecs (two loads, a multiply and an
   add per step). Built with -DBASELINE the same loop adds in place of the
   multiply, the yardstick of what the multiplies cost. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (12 * SCALE)
#define N 96

#ifdef BASELINE
#define MAC(s, x, y) ((s) + ((x) + (y)))
#else
#define MAC(s, x, y) ((s) + (x) * (y))
#endif

static int a[N][N], bt[N][N], c[N][N];

static unsigned product(void)
{
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      const int *x = a[i], *y = bt[j];
      int s = 0;
      for (int k = 0; k < N; k++)
        s = MAC(s, x[k], y[k]);
      c[i][j] = s;
    }
  unsigned h = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++)
      h = (h << 5) - h + (unsigned)c[i][j];
  return h;
}

int main(void)
{
  unsigned h = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) {
        a[i][j] = (i * 31 + j * 17 + (int)round) % 211 - 105;
        bt[i][j] = (i * 7 + j * 13 + (int)round * 3) % 197 - 98;
      }
    h ^= product() + round;
  }
  bench_hex("matrix", h);
  return 0;
}
