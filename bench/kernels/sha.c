/* SHA-256, SCALE rounds: the compression function with its 64 rounds
   written out (rotates, adds and logic over eight state words, several KB
   of straight-line code), over a generated message in 64-byte blocks, with
   the padding of the last block; the shape of hashes, MACs and ciphers. A
   known digest checks the function before the timed work. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (600 * SCALE)
#define MESSAGE 65536

static unsigned char message[MESSAGE];

/* n must be 1 to 31, since 0 would shift left by the full 32 bits, which C leaves undefined. The
   macros below pass constants from 2 to 25. */
static unsigned rotr(unsigned x, unsigned n) { return (x >> n) | (x << (32 - n)); }

#define S0(x) (rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22))
#define S1(x) (rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25))
/* Unlike S0 and S1, these two end in a plain shift, not a rotate, so the bits shifted out are
   dropped from that term. */
#define s0(x) (rotr(x, 7) ^ rotr(x, 18) ^ ((x) >> 3))
#define s1(x) (rotr(x, 17) ^ rotr(x, 19) ^ ((x) >> 10))
/* Takes the bit of y where x has a 1 and the bit of z where it has a 0: for x = 1, z ^ (y ^ z)
   leaves y. */
#define CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
/* The majority of the three bits: 1, 0, 1 gives 0 | (1 & 1) = 1. */
#define MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))

/* One round; the callers rotate the names of the eight state words. */
#define R(a, b, c, d, e, f, g, h, k, i)                \
  do {                                                 \
    unsigned t1 = h + S1(e) + CH(e, f, g) + k + w[i]; \
    d += t1;                                           \
    h = t1 + S0(a) + MAJ(a, b, c);                     \
  } while (0)

/* Mixes the 64 bytes at p into state in place, so blocks must be fed in message order. R refers to
   the local array w by name. */
static void compress(unsigned state[8], const unsigned char *p)
{
  unsigned w[64];
  /* Words are assembled big-endian from single bytes, so neither the alignment of p nor the
     machine's byte order matters. The padded block of "abc" begins with 0x61626380. */
  for (int i = 0; i < 16; i++)
    w[i] = (unsigned)p[4 * i] << 24 | (unsigned)p[4 * i + 1] << 16 |
           (unsigned)p[4 * i + 2] << 8 | p[4 * i + 3];
  /* Each word depends on earlier ones, as w[16] does on w[14], w[9], w[1] and w[0], so the order
     must be ascending. */
  for (int i = 16; i < 64; i++)
    w[i] = s1(w[i - 2]) + w[i - 7] + s0(w[i - 15]) + w[i - 16];
  unsigned a = state[0], b = state[1], c = state[2], d = state[3];
  unsigned e = state[4], f = state[5], g = state[6], h = state[7];
  /* A round changes only the variables passed as d and h. Moving the names one place per call
     stands in for shifting all eight words: the h just written is the a of the next round. */
  R(a, b, c, d, e, f, g, h, 0x428a2f98u, 0);
  R(h, a, b, c, d, e, f, g, 0x71374491u, 1);
  R(g, h, a, b, c, d, e, f, 0xb5c0fbcfu, 2);
  R(f, g, h, a, b, c, d, e, 0xe9b5dba5u, 3);
  R(e, f, g, h, a, b, c, d, 0x3956c25bu, 4);
  R(d, e, f, g, h, a, b, c, 0x59f111f1u, 5);
  R(c, d, e, f, g, h, a, b, 0x923f82a4u, 6);
  R(b, c, d, e, f, g, h, a, 0xab1c5ed5u, 7);
  /* After eight calls the names are back where they began. As 64 is a multiple of 8, a to h also
     match state[0] to state[7] at the end. */
  R(a, b, c, d, e, f, g, h, 0xd807aa98u, 8);
  R(h, a, b, c, d, e, f, g, 0x12835b01u, 9);
  R(g, h, a, b, c, d, e, f, 0x243185beu, 10);
  R(f, g, h, a, b, c, d, e, 0x550c7dc3u, 11);
  R(e, f, g, h, a, b, c, d, 0x72be5d74u, 12);
  R(d, e, f, g, h, a, b, c, 0x80deb1feu, 13);
  R(c, d, e, f, g, h, a, b, 0x9bdc06a7u, 14);
  R(b, c, d, e, f, g, h, a, 0xc19bf174u, 15);
  R(a, b, c, d, e, f, g, h, 0xe49b69c1u, 16);
  R(h, a, b, c, d, e, f, g, 0xefbe4786u, 17);
  R(g, h, a, b, c, d, e, f, 0x0fc19dc6u, 18);
  R(f, g, h, a, b, c, d, e, 0x240ca1ccu, 19);
  R(e, f, g, h, a, b, c, d, 0x2de92c6fu, 20);
  R(d, e, f, g, h, a, b, c, 0x4a7484aau, 21);
  R(c, d, e, f, g, h, a, b, 0x5cb0a9dcu, 22);
  R(b, c, d, e, f, g, h, a, 0x76f988dau, 23);
  R(a, b, c, d, e, f, g, h, 0x983e5152u, 24);
  R(h, a, b, c, d, e, f, g, 0xa831c66du, 25);
  R(g, h, a, b, c, d, e, f, 0xb00327c8u, 26);
  R(f, g, h, a, b, c, d, e, 0xbf597fc7u, 27);
  R(e, f, g, h, a, b, c, d, 0xc6e00bf3u, 28);
  R(d, e, f, g, h, a, b, c, 0xd5a79147u, 29);
  R(c, d, e, f, g, h, a, b, 0x06ca6351u, 30);
  R(b, c, d, e, f, g, h, a, 0x14292967u, 31);
  R(a, b, c, d, e, f, g, h, 0x27b70a85u, 32);
  R(h, a, b, c, d, e, f, g, 0x2e1b2138u, 33);
  R(g, h, a, b, c, d, e, f, 0x4d2c6dfcu, 34);
  R(f, g, h, a, b, c, d, e, 0x53380d13u, 35);
  R(e, f, g, h, a, b, c, d, 0x650a7354u, 36);
  R(d, e, f, g, h, a, b, c, 0x766a0abbu, 37);
  R(c, d, e, f, g, h, a, b, 0x81c2c92eu, 38);
  R(b, c, d, e, f, g, h, a, 0x92722c85u, 39);
  R(a, b, c, d, e, f, g, h, 0xa2bfe8a1u, 40);
  R(h, a, b, c, d, e, f, g, 0xa81a664bu, 41);
  R(g, h, a, b, c, d, e, f, 0xc24b8b70u, 42);
  R(f, g, h, a, b, c, d, e, 0xc76c51a3u, 43);
  R(e, f, g, h, a, b, c, d, 0xd192e819u, 44);
  R(d, e, f, g, h, a, b, c, 0xd6990624u, 45);
  R(c, d, e, f, g, h, a, b, 0xf40e3585u, 46);
  R(b, c, d, e, f, g, h, a, 0x106aa070u, 47);
  R(a, b, c, d, e, f, g, h, 0x19a4c116u, 48);
  R(h, a, b, c, d, e, f, g, 0x1e376c08u, 49);
  R(g, h, a, b, c, d, e, f, 0x2748774cu, 50);
  R(f, g, h, a, b, c, d, e, 0x34b0bcb5u, 51);
  R(e, f, g, h, a, b, c, d, 0x391c0cb3u, 52);
  R(d, e, f, g, h, a, b, c, 0x4ed8aa4au, 53);
  R(c, d, e, f, g, h, a, b, 0x5b9cca4fu, 54);
  R(b, c, d, e, f, g, h, a, 0x682e6ff3u, 55);
  R(a, b, c, d, e, f, g, h, 0x748f82eeu, 56);
  R(h, a, b, c, d, e, f, g, 0x78a5636fu, 57);
  R(g, h, a, b, c, d, e, f, 0x84c87814u, 58);
  R(f, g, h, a, b, c, d, e, 0x8cc70208u, 59);
  R(e, f, g, h, a, b, c, d, 0x90befffau, 60);
  R(d, e, f, g, h, a, b, c, 0xa4506cebu, 61);
  R(c, d, e, f, g, h, a, b, 0xbef9a3f7u, 62);
  R(b, c, d, e, f, g, h, a, 0xc67178f2u, 63);
  /* Adding the incoming state keeps the block function from being run backwards from its result. */
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
  state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

/* digest doubles as the running state between blocks. For n = 0 no full block is read and the
   padding alone is hashed. */
static void sha256(unsigned digest[8], const unsigned char *data, unsigned n)
{
  static const unsigned init[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                   0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  for (int i = 0; i < 8; i++)
    digest[i] = init[i];
  unsigned done = 0;
  for (; done + 64 <= n; done += 64)
    compress(digest, data + done);
  unsigned char last[128];
  /* The padding needs 9 bytes, the 0x80 marker and an 8-byte length. 55 left-over bytes just fit
     in one block (55 + 9 = 64); 56 need a second. */
  unsigned rest = n - done, len = rest < 56 ? 64 : 128;
  for (unsigned i = 0; i < len; i++)
    last[i] = i < rest ? data[done + i] : i == rest ? 0x80 : 0;
  /* Widened before the multiplication, because n * 8 in 32 bits would wrap from n = 2^29 on. */
  unsigned long long bits = (unsigned long long)n * 8;
  /* Stores the length big-endian over the last eight zeros: for "abc" it is 24 bits, so last[63]
     becomes 0x18 and the other seven stay 0. */
  for (int i = 0; i < 8; i++)
    last[len - 1 - i] = (unsigned char)(bits >> (8 * i));
  compress(digest, last);
  if (len == 128)
    compress(digest, last + 64);
}

int main(void)
{
  unsigned digest[8];
  sha256(digest, (const unsigned char *)"abc", 3);
  /* Compares the first and last words only, and a mismatch ends the run with status 1 before any
     timed work. */
  if (digest[0] != 0xba7816bfu || digest[7] != 0xf20015adu) {
    bench_hex("sha wrong digest of abc", digest[0]);
    return 1;
  }
  /* x is not reset between rounds, so the message goes on changing from one round to the next. */
  unsigned x = 1;
  unsigned h = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    for (unsigned i = 0; i < MESSAGE; i++) {
      x = x * 1664525u + 1013904223u;
      message[i] = (unsigned char)(x >> 24);
    }
    /* Dropping one more byte each round varies the padding: round 0 leaves no rest, rounds 1 to 8
       leave 63 to 56 bytes and take two final blocks, round 9 leaves 55 and takes one. round must
       not exceed MESSAGE, or the unsigned length would wrap. */
    sha256(digest, message, MESSAGE - round);
    /* Rotating h before each xor makes the result depend on the order of the words and rounds. */
    for (int i = 0; i < 8; i++)
      h = (h << 7 | h >> 25) ^ digest[i];
  }
  bench_hex("sha", h);
  return 0;
}
