/* Formatted printing through the monitor: every integer conversion, %s
   and %c in each of the seven argument positions (the later ones come
   from registers t0-t3), long-long conversions of negative values,
   widths and flags that integers ignore, %%, empty strings, a NUL
   character, and a table built from computed values. */
#include "runtime.h"

static const char *const names[] = {"", "x", "alpha", "a longer name with spaces", "tab\there"};

int main(void)
{
  static volatile int v[7] = {-1, 0, 1, 0x7fffffff, (int)0x80000000, 123456789, -98765};
  /* One conversion, moved through the seven positions. */
  printf("%d|%d|%d|%d|%d|%d|%d\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  printf("%u|%u|%u|%u|%u|%u|%u\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  printf("%x|%x|%x|%x|%x|%x|%x\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  printf("%X|%X|%X|%X|%X|%X|%X\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  printf("%o|%o|%o|%o|%o|%o|%o\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  printf("%s|%s|%s|%s|%s|%s|%s\n", names[0], names[1], names[2], names[3], names[4],
         "six", "seven");
  printf("%c%c%c%c%c%c%c\n", 'a', 'b', 'c', 'd', 'e', 'f', 'g' + 0x100);
  printf("%lld|%lld|%llu|%llx|%llX|%llo|%lld\n", v[0], v[4], v[0], v[6], v[4], v[0], v[3]);
  printf("%ld|%lu|%lx\n", v[0], v[0], v[6]);
  /* Mixed kinds in the register positions. */
  printf("%d %s %c %x %s %c %u\n", -7, "four", '5', 0xbad, "seven", '!', 4000000000u);
  printf("%s=%d, %s=%x; %s=%c %%\n", "a", 1, "b", 0xff, "c", 'Z');
  /* Integers ignore widths, precisions and flags. */
  printf("[%5d] [%-5d] [%05u] [%.3x] [%+d] [% d] [%#x]\n", 42, 42, 42, 42, 42, 42, 42);
  printf("[%*d] [%.*x]\n", 9, 10, 4, 0xabc);
  printf("percent %% and %%d\n");
  printf("nul<%c>end\n", 0);
  printf("");
  printf("%s\n", "");

  /* A table of computed rows. */
  unsigned seed = 2024;
  printf("%s %s %s %s\n", "row", "value", "hex", "octal");
  for (int i = 0; i < 12; i++) {
    seed = seed * 1103515245u + 12345u;
    int val = (int)seed >> (i + 3);
    printf("%d %d %x %o", i, val, (unsigned)val, (unsigned)val & 0777);
    printf(" %c%s\n", val < 0 ? '-' : '+', names[i % 5]);
  }
  return 0;
}
