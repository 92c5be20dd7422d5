/* 8x8 integer transforms, SCALE rounds: the forward and inverse discrete
   cosine transforms of an image's blocks in place, in 13-bit fixed point
   with the butterflies of the Loeffler-Ligtenberg-Moschytz factoring, rows
   then columns, with a quantization between; the core of JPEG and MPEG
   codecs. Each round trip without quantization is checked to come back
   within one step of every sample. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (432 * SCALE)
#define WIDTH 256
#define HEIGHT 128

#define BITS 13
#define PASS1 2
#define DESCALE(x, n) (((x) + (1 << ((n) - 1))) >> (n))
enum {
  F0_298 = 2446, F0_390 = 3196, F0_541 = 4433, F0_765 = 6270, F0_899 = 7373, F1_175 = 9633,
  F1_501 = 12299, F1_847 = 15137, F1_961 = 16069, F2_053 = 16819, F2_562 = 20995, F3_072 = 25172
};

static unsigned char image[HEIGHT][WIDTH];
static const int quant[64] = {
  16, 11, 10, 16, 24, 40, 51, 61,   12, 12, 14, 19, 26, 58, 60, 55,
  14, 13, 16, 24, 40, 57, 69, 56,   14, 17, 22, 29, 51, 87, 80, 62,
  18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
  49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

/* One 8-point forward transform of p[0], p[s], ... p[7s]; the rows keep
   PASS1 more bits, the columns take them off with the factor 8 of the
   transform. */
static void fdct8(int *p, int s, int column)
{
  int t0 = p[0] + p[7 * s], t7 = p[0] - p[7 * s];
  int t1 = p[s] + p[6 * s], t6 = p[s] - p[6 * s];
  int t2 = p[2 * s] + p[5 * s], t5 = p[2 * s] - p[5 * s];
  int t3 = p[3 * s] + p[4 * s], t4 = p[3 * s] - p[4 * s];
  int t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  int shift = column ? BITS + PASS1 : BITS - PASS1;
  if (column) {
    p[0] = DESCALE(t10 + t11, PASS1);
    p[4 * s] = DESCALE(t10 - t11, PASS1);
  } else {
    p[0] = (t10 + t11) << PASS1;
    p[4 * s] = (t10 - t11) << PASS1;
  }
  int z1 = (t12 + t13) * F0_541;
  p[2 * s] = DESCALE(z1 + t13 * F0_765, shift);
  p[6 * s] = DESCALE(z1 - t12 * F1_847, shift);

  z1 = t4 + t7;
  int z2 = t5 + t6, z3 = t4 + t6, z4 = t5 + t7;
  int z5 = (z3 + z4) * F1_175;
  t4 *= F0_298; t5 *= F2_053; t6 *= F3_072; t7 *= F1_501;
  z1 *= -F0_899; z2 *= -F2_562; z3 *= -F1_961; z4 *= -F0_390;
  z3 += z5; z4 += z5;
  p[7 * s] = DESCALE(t4 + z1 + z3, shift);
  p[5 * s] = DESCALE(t5 + z2 + z4, shift);
  p[3 * s] = DESCALE(t6 + z2 + z3, shift);
  p[s] = DESCALE(t7 + z1 + z4, shift);
}

/* The inverse, rows first; the columns take off PASS1 and the factor 64 of
   the two transforms. */
static void idct8(int *p, int s, int column)
{
  int z1 = (p[2 * s] + p[6 * s]) * F0_541;
  int t2 = z1 - p[6 * s] * F1_847, t3 = z1 + p[2 * s] * F0_765;
  int t0 = (p[0] + p[4 * s]) * (1 << BITS), t1 = (p[0] - p[4 * s]) * (1 << BITS);
  int t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;

  int o0 = p[7 * s], o1 = p[5 * s], o2 = p[3 * s], o3 = p[s];
  z1 = o0 + o3;
  int z2 = o1 + o2, z3 = o0 + o2, z4 = o1 + o3;
  int z5 = (z3 + z4) * F1_175;
  o0 *= F0_298; o1 *= F2_053; o2 *= F3_072; o3 *= F1_501;
  z1 *= -F0_899; z2 *= -F2_562; z3 *= -F1_961; z4 *= -F0_390;
  z3 += z5; z4 += z5;
  o0 += z1 + z3; o1 += z2 + z4; o2 += z2 + z3; o3 += z1 + z4;

  int shift = column ? BITS + PASS1 + 6 : BITS - PASS1;
  p[0] = DESCALE(t10 + o3, shift);
  p[7 * s] = DESCALE(t10 - o3, shift);
  p[s] = DESCALE(t11 + o2, shift);
  p[6 * s] = DESCALE(t11 - o2, shift);
  p[2 * s] = DESCALE(t12 + o1, shift);
  p[5 * s] = DESCALE(t12 - o1, shift);
  p[3 * s] = DESCALE(t13 + o0, shift);
  p[4 * s] = DESCALE(t13 - o0, shift);
}

static void forward(int *b)
{
  for (int i = 0; i < 8; i++) fdct8(b + 8 * i, 1, 0);
  for (int i = 0; i < 8; i++) fdct8(b + i, 8, 1);
}

static void inverse(int *b)
{
  for (int i = 0; i < 8; i++) idct8(b + 8 * i, 1, 0);
  for (int i = 0; i < 8; i++) idct8(b + i, 8, 1);
}

static void make_image(unsigned seed)
{
  unsigned x = seed;
  for (int y = 0; y < HEIGHT; y++)
    for (int i = 0; i < WIDTH; i++) {
      x = x * 1664525u + 1013904223u;
      image[y][i] = (unsigned char)(((i * 3 + y * 5) & 255) / 2 + (x >> 26));
    }
}

int main(void)
{
  unsigned h = 0, wrong = 0;
  int block[64];
  for (unsigned round = 0; round < ROUNDS; round++) {
    make_image(round * 2654435761u + 9);
    for (int by = 0; by < HEIGHT; by += 8)
      for (int bx = 0; bx < WIDTH; bx += 8) {
        for (int k = 0; k < 64; k++)
          block[k] = image[by + k / 8][bx + k % 8] - 128;
        forward(block);
        inverse(block);
        for (int k = 0; k < 64; k++) {
          int d = block[k] + 128 - image[by + k / 8][bx + k % 8];
          wrong += d > 1 || d < -1;
        }
        /* The codec's path: quantized coefficients, back to samples. */
        forward(block);
        for (int k = 0; k < 64; k++) {
          int q = quant[k] * 8;
          block[k] = (block[k] >= 0 ? (block[k] + q / 2) / q : -((q / 2 - block[k]) / q)) * q;
        }
        inverse(block);
        for (int k = 0; k < 64; k++)
          h = h * 31 + (unsigned)block[k];
      }
  }
  bench_hex("dct", h);
  bench_hex("dct wrong", wrong);
  return 0;
}
