/* Huffman decoding, SCALE rounds: a fixed canonical prefix code of 288
   symbols with codes of 7 to 9 bits (the lengths of DEFLATE's fixed code),
   a generated text encoded with it, then decoded by a bit reader that
   refills a 32-bit buffer a byte at a time and looks the next 9 bits up in
   a table of symbols and lengths; the shape of inflate, JPEG and media
   decoders. Each decoded text is checked against the encoded one. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (144 * SCALE)
#define SYMBOLS 288
#define TEXT 65536
#define PEEK 9

static unsigned short code[SYMBOLS];
static unsigned char length[SYMBOLS];
static unsigned short table[1 << PEEK]; /* symbol << 4 | length */
static unsigned short text[TEXT], decoded[TEXT];
static unsigned char stream[TEXT * 9 / 8 + 8];

static void make_code(void)
{
  for (int s = 0; s < SYMBOLS; s++)
    length[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  /* Canonical codes: shorter first, then by symbol. */
  unsigned next = 0;
  for (unsigned len = 1; len <= PEEK; len++) {
    for (int s = 0; s < SYMBOLS; s++)
      if (length[s] == len)
        code[s] = (unsigned short)next++;
    next <<= 1;
  }
  for (int s = 0; s < SYMBOLS; s++) {
    unsigned shift = PEEK - length[s], first = (unsigned)code[s] << shift;
    for (unsigned k = 0; k < 1u << shift; k++)
      table[first + k] = (unsigned short)(s << 4 | length[s]);
  }
}

/* Symbols with a skew towards the short codes, as in real text. */
static void make_text(unsigned seed)
{
  unsigned x = seed;
  for (int i = 0; i < TEXT; i++) {
    x = x * 1664525u + 1013904223u;
    unsigned r = x >> 16;
    text[i] = (unsigned short)((r & 3) == 0 ? 256 + (r >> 2) % 24
                               : (r & 3) == 1 ? (r >> 2) % 144 : (r >> 2) % SYMBOLS);
  }
}

/* Most significant bit first; returns the number of bytes. */
static unsigned encode(void)
{
  unsigned n = 0, buffer = 0, bits = 0;
  for (int i = 0; i < TEXT; i++) {
    buffer = buffer << length[text[i]] | code[text[i]];
    bits += length[text[i]];
    while (bits >= 8) {
      bits -= 8;
      stream[n++] = (unsigned char)(buffer >> bits);
    }
  }
  if (bits)
    stream[n++] = (unsigned char)(buffer << (8 - bits));
  for (int k = 0; k < 4; k++)
    stream[n + k] = 0;
  return n;
}

struct reader {
  const unsigned char *p;
  unsigned buffer; /* the next bits at the top */
  unsigned bits;
};

static void refill(struct reader *r)
{
  while (r->bits <= 24) {
    r->buffer |= (unsigned)*r->p++ << (24 - r->bits);
    r->bits += 8;
  }
}

static unsigned decode_one(struct reader *r)
{
  if (r->bits < PEEK)
    refill(r);
  unsigned entry = table[r->buffer >> (32 - PEEK)];
  unsigned len = entry & 15;
  r->buffer <<= len;
  r->bits -= len;
  return entry >> 4;
}

static unsigned decode(void)
{
  struct reader r = {stream, 0, 0};
  unsigned h = 0;
  for (int i = 0; i < TEXT; i++) {
    unsigned s = decode_one(&r);
    decoded[i] = (unsigned short)s;
    h = h * 31 + s;
  }
  return h;
}

int main(void)
{
  make_code();
  unsigned h = 0, wrong = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    make_text(round * 2654435761u + 3);
    h += encode();
    for (int pass = 0; pass < 4; pass++)
      h = h * 33 + decode();
    for (int i = 0; i < TEXT; i++)
      wrong += decoded[i] != text[i];
  }
  bench_hex("huff", h);
  bench_hex("huff wrong", wrong);
  return 0;
}
