/* Integer forms on their corner values through inline assembly: variable
   shifts by amounts of 32 and more, the immediate compares with negative
   immediates, division with negative operands and 0x80000000 / -1, the
   HI/LO moves, jumps through registers with a link register of choice,
   delay slots that change the registers the branch reads, and the
   unsigned and signed byte and halfword loads. */
#include "runtime.h"

static unsigned h = 7;
static void note(unsigned v)
{
  h = (h ^ v) * 0x9e3779b1u;
  h ^= h >> 15;
}

static volatile unsigned vals[] = {
  0, 1, 5, 31, 32, 33, 63, 64, 0x7fff, 0x8000, 0xffff8000, 0x7fffffff,
  0x80000000, 0xfffffffb, 0xffffffff, 0xdeadbeef,
};
#define NV (int)(sizeof vals / sizeof vals[0])

static unsigned sllv(unsigned v, unsigned s) { unsigned r; __asm__("sllv %0, %1, %2" : "=r"(r) : "r"(v), "r"(s)); return r; }
static unsigned srlv(unsigned v, unsigned s) { unsigned r; __asm__("srlv %0, %1, %2" : "=r"(r) : "r"(v), "r"(s)); return r; }
static unsigned srav(unsigned v, unsigned s) { unsigned r; __asm__("srav %0, %1, %2" : "=r"(r) : "r"(v), "r"(s)); return r; }

static unsigned imm_compares(unsigned v)
{
  unsigned a, b, c, d, e, f;
  __asm__("slti %0, %6, -5\n\t"
          "sltiu %1, %6, -5\n\t"
          "slti %2, %6, 0x7fff\n\t"
          "sltiu %3, %6, 0x7fff\n\t"
          "sltiu %4, %6, -32768\n\t"
          "slti %5, %6, -32768"
          : "=&r"(a), "=&r"(b), "=&r"(c), "=&r"(d), "=&r"(e), "=&r"(f)
          : "r"(v));
  return a | b << 1 | c << 2 | d << 3 | e << 4 | f << 5;
}

static unsigned imm_logic(unsigned v)
{
  unsigned a, b, c, d;
  __asm__("andi %0, %4, 0x8001\n\t"
          "ori %1, %4, 0xf00f\n\t"
          "xori %2, %4, 0xffff\n\t"
          "addiu %3, %4, -32768"
          : "=&r"(a), "=&r"(b), "=&r"(c), "=&r"(d)
          : "r"(v));
  return a ^ (b << 1) ^ (c << 2) ^ (d << 3);
}

/* div and divu without the compiler's zero check, and the HI/LO moves;
   two instructions separate each mfhi/mflo from the next write. */
static void divide(unsigned a, unsigned b, unsigned *q, unsigned *r, int is_signed)
{
  unsigned lo, hi;
  if (is_signed)
    __asm__(".set push\n\t.set noreorder\n\t"
            "div $zero, %2, %3\n\t"
            "mflo %0\n\t"
            "mfhi %1\n\t"
            "nop\n\tnop\n\t.set pop"
            : "=&r"(lo), "=&r"(hi) : "r"(a), "r"(b) : "hi", "lo");
  else
    __asm__(".set push\n\t.set noreorder\n\t"
            "divu $zero, %2, %3\n\t"
            "mflo %0\n\t"
            "mfhi %1\n\t"
            "nop\n\tnop\n\t.set pop"
            : "=&r"(lo), "=&r"(hi) : "r"(a), "r"(b) : "hi", "lo");
  *q = lo;
  *r = hi;
}

static unsigned hilo_moves(unsigned a, unsigned b)
{
  unsigned x, y;
  __asm__(".set push\n\t.set noreorder\n\t"
          "mthi %2\n\t"
          "mtlo %3\n\t"
          "mfhi %0\n\t"
          "mflo %1\n\t"
          "nop\n\tnop\n\t"
          "multu %2, %3\n\t"
          "mfhi %2\n\t"
          "mflo %3\n\t"
          "nop\n\tnop\n\t.set pop"
          : "=&r"(x), "=&r"(y), "+r"(a), "+r"(b) : : "hi", "lo");
  return x * 3 + y * 5 + a * 7 + b * 11;
}

/* jalr with $t7 as the link register, to a stub that returns the link
   address's distance from the call. */
static unsigned jalr_link(void)
{
  unsigned diff;
  __asm__ volatile(".set push\n\t.set noreorder\n\t"
                   "la $t6, 1f\n\t"
                   "jalr $t7, $t6\n\t"
                   "addiu $t6, $t6, 100\n"   /* slot: changes t6 after the jump read it */
                   "0:\tb 2f\n\t"
                   "nop\n"
                   "1:\tla %0, 0b\n\t"
                   "jr $t7\n\t"
                   "subu %0, $t7, %0\n"      /* slot: 0 when the link is the word after the slot */
                   "2:\t.set pop"
                   : "=&r"(diff) : : "$14", "$15");
  return diff;
}

/* A branch whose slot overwrites the register it compared. */
static unsigned slot_overwrite(unsigned v)
{
  unsigned r = 0;
  __asm__ volatile(".set push\n\t.set noreorder\n\t"
                   "beq %1, $zero, 1f\n\t"
                   "li %1, 0\n\t"
                   "ori %0, %0, 1\n"
                   "1:\tbne %1, $zero, 2f\n\t"
                   "ori %0, %0, 2\n\t"
                   "ori %0, %0, 4\n"
                   "2:\t.set pop"
                   : "+r"(r), "+r"(v));
  return r;
}

/* The linking branches write the link register whether or not they are
   taken, and the likely ones skip their slot when not taken.  Bits of the
   result: which slots ran; ra_out: the links seen, relative to the word
   after each slot. */
static unsigned links(int a, unsigned *ra_out)
{
  unsigned r = 0, base, ra;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n\t"
      "move $t8, $ra\n\t"
      "la %1, 0f\n\t"
      "li $ra, 0\n\t"
      "bltzal %3, 1f\n\t"
      "nop\n"
      "0:\tb 2f\n\t"
      "move %2, $ra\n"
      "1:\tmove %2, $ra\n\t"
      "ori %0, %0, 1\n"
      "2:\tsubu %2, %2, %1\n\t"
      "li $ra, 0\n\t"
      "bgezall %3, 3f\n\t"
      "ori %0, %0, 2\n"
      "5:\tb 4f\n\t"
      "sll %0, %0, 8\n"
      "3:\tori %0, %0, 4\n"
      "4:\tla $t9, 5b\n\t"
      "subu $t9, $ra, $t9\n\t"
      "or %2, %2, $t9\n\t"
      "li $ra, 0\n\t"
      "bltzall %3, 6f\n\t"
      "ori %0, %0, 16\n"
      "7:\tla $t9, 7b\n\t"
      "subu $t9, $ra, $t9\n\t"
      "sll $t9, $t9, 4\n\t"
      "or %2, %2, $t9\n"
      "6:\tmove $ra, $t8\n\t"
      ".set pop"
      : "+r"(r), "=&r"(base), "=&r"(ra)
      : "r"(a)
      : "$24", "$25", "$31");
  *ra_out = ra;
  return r;
}

static volatile unsigned char bytes[8] = {0x80, 0x7f, 0xff, 0x00, 0x01, 0x80, 0xfe, 0xff};

int main(void)
{
  for (int i = 0; i < NV; i++)
    for (int j = 0; j < NV; j++) {
      note(sllv(vals[i], vals[j]));
      note(srlv(vals[i], vals[j]));
      note(srav(vals[i], vals[j]));
    }
  printf("variable shifts %x\n", h);
  h = 7;
  for (int i = 0; i < NV; i++) {
    note(imm_compares(vals[i]));
    note(imm_logic(vals[i]));
  }
  printf("immediates %x\n", h);
  h = 7;
  for (int i = 0; i < NV; i++)
    for (int j = 0; j < NV; j++) {
      unsigned q, r;
      if (vals[j] == 0)
        continue;
      divide(vals[i], vals[j], &q, &r, 1);
      note(q);
      note(r);
      divide(vals[i], vals[j], &q, &r, 0);
      note(q);
      note(r);
    }
  printf("divisions %x\n", h);
  unsigned q, r;
  divide(0x80000000u, 0xffffffffu, &q, &r, 1);
  printf("min / -1 %x %x\n", q, r);
  divide((unsigned)-7, 2, &q, &r, 1);
  printf("-7 / 2 %d %d\n", (int)q, (int)r);
  divide(7, (unsigned)-2, &q, &r, 1);
  printf("7 / -2 %d %d\n", (int)q, (int)r);
  divide((unsigned)-7, 2, &q, &r, 0);
  printf("-7 /u 2 %u %u\n", q, r);
  h = 7;
  for (int i = 0; i < NV; i++)
    note(hilo_moves(vals[i], vals[NV - 1 - i]));
  printf("hilo %x\n", h);
  printf("jalr link %d\n", jalr_link());
  printf("slot overwrite %d %d\n", slot_overwrite(0), slot_overwrite(9));
  static volatile int signs[] = {-5, 0, 5};
  for (int i = 0; i < 3; i++) {
    unsigned ra;
    unsigned r = links(signs[i], &ra);
    printf("links %d: %x %x\n", signs[i], r, ra);
  }
  h = 0;
  for (int i = 0; i < 8; i++) {
    note((unsigned)(signed char)bytes[i]);
    note(bytes[i]);
  }
  for (int i = 0; i < 8; i += 2) {
    volatile short *s = (volatile short *)(bytes + i);
    volatile unsigned short *u = (volatile unsigned short *)(bytes + i);
    note((unsigned)*s);
    note(*u);
  }
  printf("narrow loads %x\n", h);
  return 0;
}
