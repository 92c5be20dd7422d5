/* Table-driven CRC-32 over a 64 KB buffer, SCALE passes: loads, shifts,
   xors and a short loop, the shape of most checksum and codec inner loops. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define BYTES 65536
#define PASSES (256 * SCALE)

static unsigned table[256];
static unsigned char data[BYTES];

static void make_table(void)
{
  for (unsigned i = 0; i < 256; i++) {
    unsigned c = i;
    for (int k = 0; k < 8; k++)
      c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    table[i] = c;
  }
}

static unsigned crc32(const unsigned char *p, unsigned n, unsigned crc)
{
  crc = ~crc;
  while (n--)
    crc = table[(crc ^ *p++) & 0xff] ^ (crc >> 8);
  return ~crc;
}

int main(void)
{
  make_table();
  for (unsigned i = 0; i < BYTES; i++)
    data[i] = (unsigned char)(i * 131 + (i >> 7));
  unsigned crc = 0;
  for (unsigned pass = 0; pass < PASSES; pass++) {
    crc = crc32(data, BYTES, crc);
    data[pass & (BYTES - 1)] ^= (unsigned char)crc;
  }
  bench_hex("crc32", crc);
  return 0;
}
