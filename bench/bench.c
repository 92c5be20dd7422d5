/* CPU-bound integer workload for measuring the simulator's speed: a prime
   sieve, a bitwise CRC-32 and an integer matrix product, repeated PASSES
   times.  Prints a checksum of the results so the work cannot be skipped. */
#include "runtime.h"

#ifndef PASSES
#define PASSES 45
#endif

#define SIEVE_SIZE 200000
#define CRC_BYTES 16384
#define N 40

static unsigned char composite[SIEVE_SIZE];
static unsigned char data[CRC_BYTES];
static int a[N][N], b[N][N], c[N][N];

static unsigned sieve(void)
{
  unsigned count = 0;
  memset(composite, 0, sizeof composite);
  for (unsigned i = 2; i < SIEVE_SIZE; i++) {
    if (composite[i])
      continue;
    count++;
    for (unsigned j = i * 2; j < SIEVE_SIZE; j += i)
      composite[j] = 1;
  }
  return count;
}

static unsigned crc32(const unsigned char *p, unsigned n, unsigned crc)
{
  crc = ~crc;
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; k++)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

static unsigned matrix(unsigned pass)
{
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      a[i][j] = (int)((i * 31 + j * 17 + pass) % 101) - 50;
      b[i][j] = (int)((i * 7 + j * 13 + pass * 3) % 89) - 44;
    }
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      int s = 0;
      for (int k = 0; k < N; k++)
        s += a[i][k] * b[k][j];
      c[i][j] = s;
    }
  unsigned h = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++)
      h = h * 31 + (unsigned)c[i][j];
  return h;
}

int main(void)
{
  unsigned primes = 0, crc = 0, mat = 0;
  for (unsigned i = 0; i < CRC_BYTES; i++)
    data[i] = (unsigned char)(i * 131 + (i >> 7));
  for (unsigned pass = 0; pass < PASSES; pass++) {
    primes += sieve();
    crc = crc32(data, CRC_BYTES, crc);
    mat ^= matrix(pass);
  }
  printf("primes %u crc %x matrix %x\n", primes, crc, mat);
  return 0;
}
