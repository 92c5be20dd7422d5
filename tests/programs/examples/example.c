/* The bundled example: greets through the monitor's console services and
   exits with a status of its own choosing. */
#include "runtime.h"

static unsigned triangle(unsigned n)
{
  return n == 0 ? 0 : n + triangle(n - 1);
}

int main(void)
{
  static const char hello[] = "Hello from a MIPS program.\n";
  write(1, hello, sizeof hello - 1);
  for (unsigned n = 1; n <= 4; n++)
    printf("triangle(%u) = %u\n", n * 5, triangle(n * 5));
  printf("%s, exit status %d\n", "Done", 7);
  return 7;
}
