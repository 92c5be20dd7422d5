/* Memory functions; clang also calls these for struct copies and
   initialisers. */
#include "runtime.h"

/* Memory primitives that work on 32-bit words where alignment allows and finish byte by byte.
   memmove reuses memcpy except when the destination starts inside the source. */
typedef unsigned int word;
typedef unsigned int __attribute__((may_alias)) aword;

void *memcpy(void *dst, const void *src, size_t n)
{
  unsigned char *d = dst;
  const unsigned char *s = src;
  if ((((word)d | (word)s) & 3) == 0) {
    for (; n >= 4; n -= 4, d += 4, s += 4)
      *(aword *)d = *(const aword *)s;
  }
  while (n--)
    *d++ = *s++;
  return dst;
}

void *memmove(void *dst, const void *src, size_t n)
{
  unsigned char *d = dst;
  const unsigned char *s = src;
  /* memcpy copies upwards, so it also serves overlaps with d below s. Otherwise the copy must run
     downwards, or source bytes would be overwritten before being read. */
  if (d <= s || d >= s + n)
    return memcpy(dst, src, n);
  while (n--)
    d[n] = s[n];
  return dst;
}

void *memset(void *dst, int c, size_t n)
{
  unsigned char *d = dst;
  if (((word)d & 3) == 0) {
    word w = (unsigned char)c * 0x01010101u;
    for (; n >= 4; n -= 4, d += 4)
      *(aword *)d = w;
  }
  while (n--)
    *d++ = (unsigned char)c;
  return dst;
}

int memcmp(const void *a, const void *b, size_t n)
{
  const unsigned char *p = a, *q = b;
  for (; n; n--, p++, q++)
    if (*p != *q)
      return *p - *q;
  return 0;
}
