/* mipsim: the test programs' runtime (start-up code, monitor services and
   memory functions) under the simulator's ROM monitor. */
#include "runtime.h"

void bench_write(const char *s, size_t n)
{
  write(1, s, n);
}
