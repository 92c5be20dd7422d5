/* Memory: copies and fills (including overlapping moves), comparisons,
   struct copies, signed and unsigned partial-word loads, unaligned struct
   fields, and the byte order as the program sees it. */
#include "e2e.h"

static unsigned sum_bytes(const unsigned char *p, size_t n)
{
  unsigned h = 0;
  for (size_t i = 0; i < n; i++)
    h = mix(h, p[i]);
  return h;
}

static unsigned char buf[256];
static unsigned char other[256];

/* Neighbouring bytes differ by 7 modulo 256, so data copied from a slightly wrong offset does not
   match. */
static void fill(unsigned char *p, size_t n, unsigned k)
{
  for (size_t i = 0; i < n; i++)
    p[i] = (unsigned char)(i * 7 + k);
}

static unsigned copies(void)
{
  unsigned h = 0;
  /* Every small length at every alignment of source and destination. */
  for (unsigned so = 0; so < 4; so++)
    for (unsigned d = 0; d < 4; d++)
      for (unsigned n = 0; n < 20; n++) {
        fill(buf, sizeof buf, so + n);
        /* The 0xee background exposes stray writes. The copy ends by offset 22 at the latest, and
           32 bytes are hashed, so an overrun just past the end shows. */
        memset(other, 0xee, sizeof other);
        memcpy(other + d, buf + so, n);
        h = mix(h, sum_bytes(other, 32));
      }
  /* Overlapping moves in both directions. */
  for (unsigned shift = 1; shift < 9; shift++) {
    fill(buf, sizeof buf, shift);
    /* The destination starts above the source, so a plain ascending copy would overwrite bytes it
       has yet to read. The second move is the mirror case. */
    memmove(buf + shift, buf, 100);
    h = mix(h, sum_bytes(buf, 128));
    fill(buf, sizeof buf, shift);
    memmove(buf, buf + shift, 100);
    h = mix(h, sum_bytes(buf, 128));
  }
  for (unsigned o = 0; o < 4; o++) {
    memset(buf, 0, sizeof buf);
    /* At most bytes 0 to 39 are in reach, so the 48 hashed bytes include zeros that must remain
       after the fill. */
    memset(buf + o, 0x5a + o, 37);
    h = mix(h, sum_bytes(buf, 48));
  }
  return h;
}

static unsigned compares(void)
{
  unsigned h = 0;
  fill(buf, 64, 1);
  fill(other, 64, 1);
  h = mix(h, memcmp(buf, other, 64) == 0);
  /* memcmp compares unsigned bytes, so 0xf0 ranks above 0x01; a signed comparison would reverse
     it. The length of 40 further down stops just before this difference. */
  other[40] = 0x01;
  buf[40] = 0xf0;
  h = mix(h, memcmp(buf, other, 64) > 0);
  h = mix(h, memcmp(other, buf, 64) < 0);
  h = mix(h, memcmp(buf, other, 40) == 0);
  h = mix(h, memcmp(buf, other, 0) == 0);
  return h;
}

struct record {
  int id;
  char name[77];
  short weight;
  unsigned flags[5];
};

static struct record make(int id)
{
  struct record r;
  /* Clears the padding byte before weight, which structs() hashes along with the members, and
     leaves the final name byte as a terminator. */
  memset(&r, 0, sizeof r);
  r.id = id;
  /* The remainder takes the sign of a negative id, so letters can fall below 'a': id -20 starts
     with 'M'. */
  for (int i = 0; i < 76; i++)
    r.name[i] = (char)('a' + (id + i) % 26);
  r.weight = (short)(id * -300);
  for (int i = 0; i < 5; i++)
    r.flags[i] = (unsigned)id << i;
  return r;
}

static unsigned structs(void)
{
  struct record table[6];
  for (int i = 0; i < 6; i++)
    table[i] = make(i * 11 - 20);
  struct record t = table[1];
  table[1] = table[4];
  table[4] = t;
  unsigned h = 0;
  for (int i = 0; i < 6; i++)
    h = mix(h, sum_bytes((const unsigned char *)&table[i], sizeof table[i]));
  return h;
}

static volatile unsigned char bytes[8] = {0x80, 0x7f, 0xff, 0x01, 0xfe, 0x00, 0x81, 0x55};

static unsigned partial(void)
{
  unsigned h = 0;
  volatile signed char *sb = (volatile signed char *)bytes;
  for (int i = 0; i < 8; i++) {
    /* The same byte is loaded sign-extended and then zero-extended: 0x80 gives 0xffffff80 and
       0x80. */
    h = mix(h, (unsigned)(int)sb[i]);
    h = mix(h, bytes[i]);
  }
  volatile short *sh = (volatile short *)bytes;
  volatile unsigned short *uh = (volatile unsigned short *)bytes;
  for (int i = 0; i < 4; i++) {
    h = mix(h, (unsigned)(int)sh[i]);
    h = mix(h, uh[i]);
  }
  return h;
}

/* Without padding the size is 22 and word, half, wide and last sit at offsets 1, 5, 7 and 18. The
   22-byte stride shifts alignment between array elements. */
struct __attribute__((packed)) packed {
  char tag;
  unsigned word;
  short half;
  unsigned long long wide;
  char tail[3];
  int last;
};

static struct packed pk[4];

static unsigned unaligned(void)
{
  unsigned h = 0;
  for (int i = 0; i < 4; i++) {
    pk[i].tag = (char)i;
    pk[i].word = 0x11223344u * (unsigned)(i + 1);
    pk[i].half = (short)(-1000 * i - 1);
    pk[i].wide = 0x0102030405060708ull * (unsigned)(i + 3);
    pk[i].tail[0] = 'x';
    pk[i].last = -123456 * i;
  }
  for (int i = 0; i < 4; i++) {
    h = mix(h, pk[i].word);
    h = mix(h, (unsigned)(int)pk[i].half);
    h = mix(h, (unsigned)(pk[i].wide >> 32));
    h = mix(h, (unsigned)pk[i].wide);
    h = mix(h, (unsigned)pk[i].last);
  }
  /* Hashing the raw bytes also covers the tags and tails, and the result depends on byte order.
     The unset tail bytes are zero because pk is static. */
  h = mix(h, sum_bytes((const unsigned char *)pk, sizeof pk));
  /* Unaligned words read and written through a byte buffer. */
  for (unsigned o = 0; o < 4; o++) {
    /* The packed type tells the compiler that the word may have any alignment, so it emits
       unaligned accesses. At o = 3 the word covers bytes 3 to 6, inside the 8 hashed. */
    struct __attribute__((packed)) w { unsigned v; } *p = (struct w *)(buf + o);
    memset(buf, 0, 16);
    p->v = 0xa1b2c3d4u + o;
    h = mix(h, sum_bytes(buf, 8));
    h = mix(h, p->v);
  }
  return h;
}

static void byte_order(void)
{
  union {
    unsigned w;
    unsigned short h[2];
    unsigned char b[4];
  } u;
  /* A little-endian machine stores 0x44 first and prints bytes as 0x44332211 and half0 as
     0x00003344; a big-endian one prints 0x11223344 and 0x00001122. */
  u.w = 0x11223344u;
  put_str(u.b[0] == 0x44 ? "little-endian\n" : "big-endian\n");
  put_val("bytes", (unsigned)u.b[0] << 24 | (unsigned)u.b[1] << 16 |
                   (unsigned)u.b[2] << 8 | u.b[3]);
  put_val("half0", u.h[0]);
}

int main(void)
{
  put_val("copies", copies());
  put_val("compares", compares());
  put_val("structs", structs());
  put_val("partial", partial());
  put_val("unaligned", unaligned());
  byte_order();
  return 0;
}
