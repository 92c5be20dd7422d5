/* The second file of the line-lookup program. */
#include "lines.h"

__attribute__((noinline)) int accumulate(const int *values, int n)
{
  int sum = 0;
  for (int i = 0; i < n; i++) {
    if (values[i] > 4)
      sum += values[i] * 2;
    else
      sum -= values[i];
  }
  return sum + clamp_add(sum, n);
}
