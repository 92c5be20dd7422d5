/* What a benchmark kernel needs of the machine it runs on: a way to print
   (bench_write, one per platform in ../platform/) and the memory functions
   clang may call. Kernels print their checksums with bench_hex so that the
   outputs of every simulator can be compared byte for byte. */
#ifndef BENCH_H
#define BENCH_H

typedef unsigned int size_t;

void bench_write(const char *s, size_t n);
void *memcpy(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);

static inline void bench_puts(const char *s)
{
  size_t n = 0;
  while (s[n])
    n++;
  bench_write(s, n);
}

/* "label 89abcdef\n" */
static inline void bench_hex(const char *label, unsigned v)
{
  char buf[10];
  bench_puts(label);
  buf[0] = ' ';
  for (int i = 0; i < 8; i++)
    buf[1 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  buf[9] = '\n';
  bench_write(buf, 10);
}

#endif
