/* Unaligned struct fields (the partial-word loads and stores), struct
   copies and returns by value, bit fields, overlapping moves and byte
   views of words, with checksums printed through write(). */
#include "runtime.h"

/* Xor, a left rotate by 7 and a multiply by an odd constant are each reversible, so two different
   values mixed into the same h give different results, and order counts. */
static unsigned mix(unsigned h, unsigned v)
{
  h ^= v;
  h = (h << 7) | (h >> 25);
  return h * 0x01000193u + 0x3c6ef372u;
}

static void put_str(const char *s)
{
  size_t n = 0;
  while (s[n])
    n++;
  write(1, s, n);
}

static void put_val(const char *label, unsigned v)
{
  /* Eleven bytes go out: "0x", eight digits and the newline. The shift runs from 28 down to 0, so
     the top digit comes first. No terminator is needed because write() takes a length. */
  char buf[12] = "0x";
  for (int i = 0; i < 8; i++)
    buf[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  buf[10] = '\n';
  put_str(label);
  put_str(" = ");
  write(1, buf, 11);
}

struct __attribute__((packed)) packet {
  unsigned char tag;
  unsigned word;          /* offset 1 */
  unsigned short half;    /* offset 5 */
  int sword;              /* offset 7 */
  unsigned long long dw;  /* offset 11 */
  unsigned char tail[3];
};

/* A packet is 22 bytes with no padding, so the packets start at offsets 2, 24, 46 and 68 here,
   which puts word at 3, 25, 47 and 69. */
struct __attribute__((packed)) wrapper {
  char pad[2];
  struct packet p[4];
};

static struct wrapper wrap;

/* The offset moves the packet across every alignment. */
static unsigned packed_fields(void)
{
  unsigned h = 0;
  for (int round = 0; round < 64; round++)
    for (int k = 0; k < 4; k++) {
      struct packet *p = &wrap.p[k];
      p->tag = (unsigned char)(round + k);
      p->word = 0x01020304u * (unsigned)(round + 1) ^ (unsigned)k << 29;
      /* Runs from 0x8001 to 0xc330, so the top bit stays set and a load that wrongly sign-extends
         the halfword changes the checksum. */
      p->half = (unsigned short)(0x8001u + (unsigned)round * 0x111u);
      p->sword = -(int)(round * 0x01010101) - k;
      /* The unsigned cast keeps a negative sword from sign-extending over the word held in the
         upper half. */
      p->dw = ((unsigned long long)p->word << 32 | (unsigned)p->sword) + round;
      p->tail[0] = p->tail[1] = p->tail[2] = (unsigned char)~round;
      h = mix(h, p->word);
      h = mix(h, p->half);
      h = mix(h, (unsigned)p->sword);
      h = mix(h, (unsigned)(p->dw >> 32));
      h = mix(h, (unsigned)p->dw);
      /* Updates in place need an unaligned load and store of the same field; the byte sweep after
         the loops sees what the last round stored. */
      p->word += p->half;
      p->sword >>= 3;
      h = mix(h, p->word ^ (unsigned)p->sword);
    }
  const unsigned char *bytes = (const unsigned char *)&wrap;
  for (unsigned i = 0; i < sizeof wrap; i++)
    h = mix(h, bytes[i]);
  return h;
}

/* Partial-word accesses at every byte offset of a buffer, through the
   unaligned-load and -store instructions directly. */
static unsigned char buf[40];

/* The result is early-clobbered (=&r) because ulw expands to two partial loads: sharing a register
   with p would destroy the address before the second one. */
static unsigned ulw(const void *p)
{
  unsigned v;
  __asm__ volatile(".set push\n\t.set noat\n\tulw %0, 0(%1)\n\t.set pop"
                   : "=&r"(v) : "r"(p) : "memory");
  return v;
}
static void usw(void *p, unsigned v)
{
  __asm__ volatile(".set push\n\t.set noat\n\tusw %0, 0(%1)\n\t.set pop"
                   : : "r"(v), "r"(p) : "memory");
}
/* lwl replaces only some bytes of its register, depending on the address and byte order. old is
   therefore an input as well as the output, and its pattern shows which bytes were kept. */
static unsigned lwl_only(const void *p, unsigned old)
{
  __asm__ volatile("lwl %0, 0(%1)" : "+r"(old) : "r"(p) : "memory");
  return old;
}
static unsigned lwr_only(const void *p, unsigned old)
{
  __asm__ volatile("lwr %0, 0(%1)" : "+r"(old) : "r"(p) : "memory");
  return old;
}
static void swl_only(void *p, unsigned v)
{
  __asm__ volatile("swl %0, 0(%1)" : : "r"(v), "r"(p) : "memory");
}
static void swr_only(void *p, unsigned v)
{
  __asm__ volatile("swr %0, 0(%1)" : : "r"(v), "r"(p) : "memory");
}

static unsigned partial_words(void)
{
  unsigned h = 0;
  for (unsigned i = 0; i < sizeof buf; i++)
    buf[i] = (unsigned char)(i * 37 + 11);
  /* Loads address the first 16 bytes and stores the bytes from 16 up. buf is not refilled between
     offsets, so each sweep also hashes what earlier stores left. */
  for (unsigned off = 0; off < 8; off++) {
    h = mix(h, ulw(buf + off));
    h = mix(h, lwl_only(buf + 8 + off, 0xa5a5a5a5u));
    h = mix(h, lwr_only(buf + 8 + off, 0x5a5a5a5au));
    usw(buf + 16 + off, 0xdeadbeefu ^ off);
    swl_only(buf + 24 + off, 0x11223344u + off);
    swr_only(buf + 32 - off, 0x55667788u + off);
    for (unsigned i = 0; i < sizeof buf; i++)
      h = mix(h, buf[i]);
  }
  return h;
}

/* The members take 55 bytes and alignment rounds the size to 56. The padding byte has no defined
   value, which is why struct_copies hashes members and not raw bytes. */
struct big {
  unsigned a[13];
  unsigned short s;
  char c;
};

static struct big make_big(unsigned seed)
{
  struct big b;
  for (int i = 0; i < 13; i++)
    b.a[i] = seed = seed * 69069u + 1u;
  b.s = (unsigned short)seed;
  b.c = (char)(seed >> 24);
  return b;
}

static struct big twist(struct big b)
{
  /* Rotates word i left by i + 1. The shift pairs run from 1 and 31 to 13 and 19, so neither count
     reaches 0 or 32, where the shift would be undefined. */
  for (int i = 0; i < 13; i++)
    b.a[i] = (b.a[i] << (i + 1)) | (b.a[i] >> (31 - i));
  b.s ^= 0xffff;
  b.c = (char)-b.c;
  return b;
}

static unsigned struct_copies(void)
{
  struct big arr[5];
  unsigned h = 0;
  for (int i = 0; i < 5; i++)
    arr[i] = twist(make_big((unsigned)i * 1000u));
  /* Swaps the first and last elements by whole-struct assignment, so a copy that drops or shifts a
     word changes the checksum. */
  struct big t = arr[0];
  arr[0] = arr[4];
  arr[4] = t;
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 13; j++)
      h = mix(h, arr[i].a[j]);
    h = mix(h, arr[i].s);
    h = mix(h, (unsigned)(int)arr[i].c);
  }
  return h;
}

/* The widths add up to 32, so the four fields fill one word and each store must preserve its
   neighbours. */
struct flags {
  unsigned mode : 3;
  int delta : 5;
  unsigned wide : 17;
  unsigned top : 7;
};

static unsigned bitfields(void)
{
  volatile struct flags f = {0, 0, 0, 0};
  unsigned h = 0;
  for (int i = 0; i < 100; i++) {
    f.mode = (unsigned)i;
    /* Five signed bits hold -16 to 15, so the low bits are kept and reinterpreted: -50 reads back
       as 14. wide likewise wraps at 131072, first at i = 44, where 132044 becomes 972. */
    f.delta = i - 50;
    f.wide = (unsigned)i * 3001u;
    f.top += 3;
    h = mix(h, f.mode);
    h = mix(h, (unsigned)f.delta);
    h = mix(h, f.wide);
    h = mix(h, f.top);
  }
  return h;
}

static unsigned moves(void)
{
  static unsigned char area[96];
  unsigned h = 0;
  for (int n = 0; n < 20; n++) {
    for (unsigned i = 0; i < sizeof area; i++)
      area[i] = (unsigned char)(i ^ (unsigned)n);
    /* The destination lies below the source here, and above it in the next call, so the overlaps
       need opposite copy directions. */
    memmove(area + (n % 7), area + 10 + (n % 5), 40 + (size_t)n);
    memmove(area + 30 + (n % 3), area + 28, 33);
    /* The source ends before offset 80, so the ranges are disjoint as memcpy requires. The memset
       below has length zero when n is 0, 9 or 18. */
    memcpy(area + 80, area + (n * 3) % 50, 13);
    memset(area + (n * 5) % 60, n * 11, (size_t)n % 9);
    for (unsigned i = 0; i < sizeof area; i++)
      h = mix(h, area[i]);
    h = mix(h, (unsigned)memcmp(area, area + 1, 20) + 7u);
  }
  return h;
}

/* Byte views: halfword and byte loads, signed and unsigned. */
static unsigned views(void)
{
  static volatile union { unsigned w[4]; unsigned short s[8]; signed char c[16]; } u = {
    {0x80ff017f, 0x12345678, 0xfedcba98, 0x00008000}};
  unsigned h = 0;
  /* Adds the zero-extended halfword to twice the sign-extended one: 0x8000 gives 0x8000 +
     0xffff0000 = 0xffff8000, so confusing the two loads shows. */
  for (int i = 0; i < 8; i++)
    h = mix(h, u.s[i] + ((unsigned)(short)u.s[i] << 1));
  for (int i = 0; i < 16; i++)
    h = mix(h, (unsigned)u.c[i]);
  /* Both narrow stores land in w[1], at byte 5 and bytes 6 to 7. Byte 4 must survive, which the
     word loads below check. */
  u.c[5] = -2;
  u.s[3] = 0x7ffe;
  for (int i = 0; i < 4; i++)
    h = mix(h, u.w[i]);
  return h;
}

int main(void)
{
  put_val("packed", packed_fields());
  put_val("partial", partial_words());
  put_val("copies", struct_copies());
  put_val("bitfields", bitfields());
  put_val("moves", moves());
  put_val("views", views());
  return 17;
}
