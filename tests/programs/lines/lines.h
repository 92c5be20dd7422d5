/* Shared declarations of the line-lookup program; clamp_add is defined
   here so that its lines belong to this header in both files. */
#ifndef LINES_H
#define LINES_H

int accumulate(const int *values, int n);

static inline __attribute__((noinline)) int clamp_add(int a, int b)
{
  int r = a + b;
  if (r > 1000)
    r = 1000;
  return r;
}

#endif
