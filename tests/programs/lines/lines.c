/* A program for source-line lookups: several functions over two files,
   loops, a switch, a header function included in two places, and a static
   helper that the optimiser inlines into its only caller.  LINES_NO_RUNTIME
   builds it without the runtime (for the 64-bit program, which is only
   read, not run). */
#ifndef LINES_NO_RUNTIME
#include "runtime.h"
#endif
#include "lines.h"

static int weights[8] = {3, 1, 4, 1, 5, 9, 2, 6};

static int scaled(int x)
{
  return x * weights[x & 7];
}

__attribute__((noinline)) int classify(int v)
{
  switch (v & 3) {
  case 0:
    return v + 7;
  case 1:
    return v * 3;
  case 2:
    return v - 11;
  default:
    return scaled(v);
  }
}

int main(void)
{
  int total = 0;
  for (int i = 0; i < 12; i++)
    total += classify(i) + clamp_add(total, i);
  total += accumulate(weights, 8);
#ifndef LINES_NO_RUNTIME
  printf("total %d\n", total);
#endif
  return total & 0x7f;
}
