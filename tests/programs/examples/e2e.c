/*
 * Formats strings, decimals and hex words in local buffers and sends them to descriptor 1 with
 * write(); put_val joins these pieces into one labelled line.
 */
#include "e2e.h"

void put_str(const char *s)
{
  size_t n = 0;
  while (s[n])
    n++;
  write(1, s, n);
}

void put_dec(int v)
{
  char buf[12];
  int i = sizeof buf;
  /* Negating as unsigned gives the right magnitude even for the lowest int, 2147483648. With its
     sign that fills 11 of the 12 bytes. */
  unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
  do {
    buf[--i] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0)
    buf[--i] = '-';
  write(1, buf + i, sizeof buf - i);
}

void put_hex(unsigned v)
{
  char buf[10];
  buf[0] = '0';
  buf[1] = 'x';
  for (int i = 0; i < 8; i++)
    buf[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  write(1, buf, sizeof buf);
}

void put_val(const char *label, unsigned v)
{
  put_str(label);
  put_str(" = ");
  put_hex(v);
  put_str("\n");
}
