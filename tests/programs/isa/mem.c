/* Loads and stores: sign and zero extension, the partial-word forms at
   every alignment (alone, so that the merge into the register shows, and in
   the pairs that assemble unaligned words), unaligned struct fields, byte
   placement of stores, and a load-linked/store-conditional update. */
#include "runtime.h"

/* Checks memory access in four stages. Loads read this constant pattern, and stores write into
   scratch, which is refilled before each one and dumped after it. Packed records then leave the
   unaligned accesses to the compiler, and a single LL/SC attempt updates counter. Apart from the
   refill, the stages do not depend on each other. */
static unsigned char bytes[16] __attribute__((aligned(4))) = {
  0x80, 0x7f, 0xff, 0x01, 0x00, 0x80, 0xfe, 0xff,
  0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
};

/* The asm receives only a pointer, so the memory clobber is what tells the compiler that the bytes
   behind it are read. */
#define LOAD(name)                                                     \
  static unsigned ld_##name(const void *p) {                           \
    unsigned r;                                                        \
    __asm__ volatile(#name " %0, 0(%1)" : "=r"(r) : "r"(p) : "memory"); \
    return r;                                                          \
  }
/* The halfword forms need an even address and lw a multiple of four; otherwise they trap. */
LOAD(lb) LOAD(lbu) LOAD(lh) LOAD(lhu) LOAD(lw)

/* LWL/LWR into a register that already holds a pattern. */
#define PARTIAL_LOAD(name)                                                \
  static unsigned ld_##name(const void *p) {                              \
    unsigned r = 0xa5a5a5a5;                                              \
    __asm__ volatile(#name " %0, 0(%1)" : "+r"(r) : "r"(p) : "memory");   \
    return r;                                                             \
  }
PARTIAL_LOAD(lwl) PARTIAL_LOAD(lwr)

#define PARTIAL_STORE(name)                                               \
  static void st_##name(void *p, unsigned v) {                            \
    __asm__ volatile(#name " %1, 0(%0)" : : "r"(p), "r"(v) : "memory");   \
  }
PARTIAL_STORE(swl) PARTIAL_STORE(swr) PARTIAL_STORE(sb) PARTIAL_STORE(sh)
PARTIAL_STORE(sw)

/* The unaligned word at p, assembled the way compilers do for the target's
   byte order. */
static unsigned unaligned_load(const unsigned char *p) {
  unsigned r;
#ifdef __MIPSEB__
  /* Each instruction fills only the part of r that its aligned word supplies, and the two parts
     together make the word. The early clobber keeps r out of p's register, which the second
     instruction still needs. */
  __asm__ volatile("lwl %0, 0(%1)\n\tlwr %0, 3(%1)" : "=&r"(r) : "r"(p) : "memory");
#else
  __asm__ volatile("lwl %0, 3(%1)\n\tlwr %0, 0(%1)" : "=&r"(r) : "r"(p) : "memory");
#endif
  return r;
}

static void unaligned_store(unsigned char *p, unsigned v) {
#ifdef __MIPSEB__
  __asm__ volatile("swl %1, 0(%0)\n\tswr %1, 3(%0)" : : "r"(p), "r"(v) : "memory");
#else
  /* In little-endian order the most significant byte lies at p + 3, so swl goes there and swr to
     p. Bytes outside the four stay untouched. */
  __asm__ volatile("swl %1, 3(%0)\n\tswr %1, 0(%0)" : : "r"(p), "r"(v) : "memory");
#endif
}

static unsigned char scratch[16] __attribute__((aligned(4)));

static void fill(void) {
  /* Every byte gets a different value, a0 to af, so a dump shows which ones a store changed. */
  for (int i = 0; i < 16; i++) scratch[i] = (unsigned char)(0xa0 + i);
}

static void dump(const char *what, int k) {
  printf("%s %d:", what, k);
  /* Twelve bytes are enough: the highest byte written by a test is 9, by the pair at offset 6. */
  for (int i = 0; i < 12; i++) printf(" %x", scratch[i]);
  printf("\n");
}

/* Packing makes a record 11 bytes with fields at offsets 0, 1, 5 and 7, so alignment shifts from
   one array element to the next. Access the fields through the struct; a plain int pointer to one
   would assume alignment. */
struct __attribute__((packed)) record {
  char tag;
  int count;
  short delta;
  unsigned total;
};

static struct record records[3];

static int ll_sc_add(unsigned *p, unsigned n) {
  unsigned old, ok;
  /* sc replaces the sum in its register with 1 if it stored and 0 if not. There is no retry, so
     the caller must look at the result. */
  __asm__ volatile("ll %0, 0(%2)\n\taddu %1, %0, %3\n\tsc %1, 0(%2)"
                   : "=&r"(old), "=&r"(ok) : "r"(p), "r"(n) : "memory");
  return (int)ok;
}

static unsigned counter __attribute__((aligned(4))) = 40;

int main(void) {
  /* Byte 0 is 0x80, so lb gives ffffff80 and lbu 80. */
  for (int i = 0; i < 8; i++)
    printf("byte %d: lb %x lbu %x\n", i, ld_lb(bytes + i), ld_lbu(bytes + i));
  for (int i = 0; i < 8; i += 2)
    printf("half %d: lh %x lhu %x\n", i, ld_lh(bytes + i), ld_lhu(bytes + i));
  printf("word: %x %x %x %x\n", ld_lw(bytes), ld_lw(bytes + 4), ld_lw(bytes + 8),
         ld_lw(bytes + 12));

  for (int k = 0; k < 8; k++)
    printf("offset %d: lwl %x lwr %x pair %x\n", k, ld_lwl(bytes + 4 + k),
           ld_lwr(bytes + 4 + k), unaligned_load(bytes + 4 + k));

  for (int k = 0; k < 4; k++) {
    fill(); st_swl(scratch + 4 + k, 0x01020304); dump("swl", k);
    fill(); st_swr(scratch + 4 + k, 0x01020304); dump("swr", k);
    /* Starting at 3 covers all four alignments, three of them crossing a word boundary. */
    fill(); unaligned_store(scratch + 3 + k, 0xc1c2c3c4); dump("pair", k);
    fill(); st_sb(scratch + 4 + k, 0x12345678); dump("sb", k);
  }
  for (int k = 0; k < 4; k += 2) {
    fill(); st_sh(scratch + 4 + k, 0x12345678); dump("sh", k);
  }
  fill(); st_sw(scratch + 4, 0x12345678); dump("sw", 0);

  for (int i = 0; i < 3; i++) {
    records[i].tag = (char)('a' + i);
    records[i].count = -1000 * (i + 1);
    records[i].delta = (short)(-7 * i);
    records[i].total = 0x10203040u * (unsigned)(i + 1);
  }
  unsigned sum = 0;
  for (int i = 0; i < 3; i++)
    sum = sum * 31 + (unsigned)records[i].count + (unsigned)records[i].delta +
          records[i].total + (unsigned char)records[i].tag;
  printf("packed: %x %d %d %x\n", sum, records[2].count, records[1].delta,
         records[2].total);

  int ok = ll_sc_add(&counter, 2);
  /* A successful update prints 1 42. */
  printf("ll/sc: %d %d\n", ok, counter);
  return 0;
}
