/* A small C program with line information, for line-number tracing. */
#include "runtime.h"

static int twice(int x) { return x + x; }

int main(void) {
  int s = 0;
  for (int i = 0; i < 3; i++)
    s += twice(i);
  return s - 6;
}
