/* Console output through the monitor: plain writes and the formatted
   print's conversions, including arguments past the third (taken from
   t0, t1, ... by the monitor). */
#include "e2e.h"

int main(void)
{
  static const char line[] = "write: plain bytes\n";
  int n = write(1, line, sizeof line - 1);
  put_str("write returned ");
  put_dec(n);
  put_str("\n");
  write(1, "zero-length write next\n", 23);
  write(1, line, 0);

  printf("d: %d %d %d\n", 0, -1, 2147483647);
  printf("d: %d\n", (int)0x80000000);
  printf("u: %u %u\n", 4294967295u, 1234567890u);
  printf("x: %x %X %o\n", 0xdeadbeefu, 0xcafef00du, 511);
  printf("s: [%s] [%s]\n", "text", "");
  printf("c: %c%c%c\n", 'm', 'i', 'p');
  printf("percent: 100%%\n");
  printf("s null: %s %d\n", NULL, 7);
  printf("width ignored: [%5d] [%-3u] [%08x]\n", 42, 7, 0xab);
  printf("ll: %lld %llx\n", -1, -1);
  printf("ll: %llu %lld\n", 5, 0x80000000u);
  printf("binary: %b then %d\n", 5, 9);
  printf("many: %d %d %d %d %d %d %d\n", 1, 2, 3, 4, 5, 6, 7);
  printf("mixed: %s=%d %s=%x\n", "a", 10, "b", 255);
  put_str("done\n");
  return 0;
}
