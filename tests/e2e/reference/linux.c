/* The runtime's interface on Linux system calls, so that the end-to-end
   programs can be run under an independent emulator to get their expected
   output.  Each service behaves as the ROM monitor's does: errors give -1,
   open takes the monitor's flag values, read clears the rest of the
   buffer, and the formatted print follows the monitor's conversions. */
#include <stdarg.h>
#include "runtime.h"

enum { SYS_exit_group = 4246, SYS_read = 4003, SYS_write = 4004,
       SYS_open = 4005, SYS_close = 4006 };

static int sys(int n, int a, int b, int c)
{
  register int v0 __asm__("$2") = n;
  register int a0 __asm__("$4") = a;
  register int a1 __asm__("$5") = b;
  register int a2 __asm__("$6") = c;
  register int a3 __asm__("$7");
  __asm__ volatile("syscall"
                   : "+r"(v0), "=r"(a3), "+r"(a0), "+r"(a1), "+r"(a2)
                   :
                   : "memory", "$1", "$3", "$8", "$9", "$10", "$11", "$12",
                     "$13", "$14", "$15", "$24", "$25", "hi", "lo");
  return a3 ? -1 : v0;
}

int open(const char *path, int flags)
{
  static const int map[][2] = {   /* monitor flag, Linux MIPS flag */
    {O_APPEND, 0x8}, {O_CREAT, 0x100}, {O_TRUNC, 0x200}, {O_EXCL, 0x400},
  };
  int host = flags & 3;
  for (unsigned i = 0; i < sizeof map / sizeof map[0]; i++)
    if (flags & map[i][0])
      host |= map[i][1];
  return sys(SYS_open, (int)path, host, 0644);
}

int read(int fd, void *buf, size_t count)
{
  int n = sys(SYS_read, fd, (int)buf, (int)count);
  unsigned char *p = buf;
  for (size_t i = n > 0 ? (size_t)n : 0; i < count; i++)
    p[i] = 0;
  return n;
}

int write(int fd, const void *buf, size_t count)
{
  return sys(SYS_write, fd, (int)buf, (int)count);
}

int close(int fd)
{
  return sys(SYS_close, fd, 0, 0);
}

void exit(int status)
{
  for (;;)
    sys(SYS_exit_group, status, 0, 0);
}

void _exit(int status)
{
  exit(status);
}

/* Formatted print: buffered, flushed at the end of each call. */
static char out[512];
static size_t used;

static void put(char c)
{
  if (used == sizeof out) {
    write(1, out, used);
    used = 0;
  }
  out[used++] = c;
}

static void put_s(const char *s)
{
  while (*s)
    put(*s++);
}

/* Digits of v in the given base, without 64-bit division. */
static void put_u64(unsigned long long v, unsigned base, int upper)
{
  char digits[24];
  int n = 0;
  const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    unsigned long long q = 0, r = 0;
    for (int bit = 63; bit >= 0; bit--) {
      r = (r << 1) | ((v >> bit) & 1);
      if (r >= base) {
        r -= base;
        q |= 1ull << bit;
      }
    }
    digits[n++] = set[r];
    v = q;
  } while (v);
  while (n)
    put(digits[--n]);
}

static int is_conversion(char c)
{
  for (const char *p = "dobxXuslcefg%"; *p; p++)
    if (*p == c)
      return 1;
  return 0;
}

int printf(const char *f, ...)
{
  va_list ap;
  va_start(ap, f);
  for (; *f; f++) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    int longlong = 0, dot = 0;
    char c;
    for (;;) {
      c = *++f;
      if (c == 0)
        goto done;
      if (c == '*') {
        (void)va_arg(ap, int);
        continue;
      }
      if (c == '.')
        dot = 1;
      if (is_conversion(c))
        break;
    }
    (void)dot;
    if (c == 'l') {
      c = *++f;
      if (c == 'l') {
        longlong = 1;
        c = *++f;
      }
      if (c == 0)
        goto done;
    }
    switch (c) {
    case '%': put('%'); break;
    case 'c': put((char)va_arg(ap, int)); break;
    case 's': {
      const char *s = va_arg(ap, const char *);
      put_s(s ? s : "(null)");
      break;
    }
    case 'b': (void)va_arg(ap, int); put_s("<binary not supported>"); break;
    case 'd': case 'u': case 'x': case 'X': case 'o': {
      int v = va_arg(ap, int);
      unsigned long long w = longlong ? (unsigned long long)(long long)v
                                      : (unsigned long long)(unsigned)v;
      if (c == 'd' && (longlong ? (long long)w < 0 : v < 0)) {
        put('-');
        w = longlong ? 0 - w : (unsigned long long)(0u - (unsigned)v);
      }
      put_u64(w, c == 'o' ? 8 : (c == 'd' || c == 'u') ? 10 : 16, c == 'X');
      break;
    }
    default: break;   /* floating point is not used by these programs */
    }
  }
done:
  va_end(ap);
  write(1, out, used);
  used = 0;
  return 0;
}
