/* Register and immediate arithmetic, logic, shifts, comparisons, conditional
   moves, multiply and divide over a table of boundary operands.  Each
   instruction is written out in asm so that exactly that form runs; every
   result is printed in hex.  Operations that trap (signed overflow) or whose
   result the architecture leaves open (division by zero, the overflowing
   signed division) are not executed here. */
#include "runtime.h"

/* Feeds boundary operands to wrappers that each hold one instruction form or a small group. table
   calls a two-operand wrapper on every ordered pair, with the row as first operand. checked_table
   and hilo_table test the pair first and print a marker where the instruction must not run, so
   columns keep their place. Shift and immediate wrappers take one operand and print for
   themselves. */
static const unsigned vals[] = {
  0x00000000, 0x00000001, 0x00000002, 0x0000001f, 0x00000020, 0x00000021,
  0x00007fff, 0x00008000, 0x0000ffff, 0x12345678, 0x7ffffffe, 0x7fffffff,
  0x80000000, 0x80000001, 0xfffffffe, 0xffffffff, 0xdeadbeef, 0x00010000,
};
#define N (sizeof vals / sizeof vals[0])

#define R3(name)                                                       \
  static unsigned op_##name(unsigned a, unsigned b) {                  \
    unsigned r;                                                        \
    __asm__ volatile(#name " %0, %1, %2" : "=r"(r) : "r"(a), "r"(b));  \
    return r;                                                          \
  }
/* slt compares as signed and sltu as unsigned: for 0xffffffff and 1 they give 1 and 0. */
R3(addu) R3(subu) R3(and) R3(or) R3(xor) R3(nor) R3(slt) R3(sltu)

/* Shifts by register take the amount first in C order: rd = rt << rs. */
#define SHV(name)                                                      \
  static unsigned op_##name(unsigned a, unsigned b) {                  \
    unsigned r;                                                        \
    __asm__ volatile(#name " %0, %1, %2" : "=r"(r) : "r"(a), "r"(b));  \
    return r;                                                          \
  }
SHV(sllv) SHV(srlv) SHV(srav)

static unsigned op_movz(unsigned a, unsigned b) {
  /* The old value of r shows whether the move happened. The "+r" constraint makes it an input too;
     as a plain output the compiler could drop this assignment. With b zero the result is a,
     otherwise 5a5a5a5a. */
  unsigned r = 0x5a5a5a5a;
  __asm__ volatile(".set push\n\t.set mips4\n\tmovz %0, %1, %2\n\t.set pop" : "+r"(r) : "r"(a), "r"(b));
  return r;
}
static unsigned op_movn(unsigned a, unsigned b) {
  /* The opposite condition to movz: a is returned when b is nonzero, and the pattern survives when
     b is zero. */
  unsigned r = 0x5a5a5a5a;
  __asm__ volatile(".set push\n\t.set mips4\n\tmovn %0, %1, %2\n\t.set pop" : "+r"(r) : "r"(a), "r"(b));
  return r;
}

/* ADD and SUB where the exact result fits; "ov" where it would trap. */
static int add_overflows(unsigned a, unsigned b) {
  unsigned s = a + b;
  /* Overflow means the sum's sign differs from both operands. 0x7fffffff + 1 gives 0x80000000, so
     both xors have bit 31 set and the result is 1. */
  return ((a ^ s) & (b ^ s)) >> 31;
}
static int sub_overflows(unsigned a, unsigned b) {
  unsigned d = a - b;
  /* A difference overflows only when the operands' signs differ and the result's sign is not that
     of a. 0x80000000 - 1 gives 0x7fffffff, so the result is 1. */
  return ((a ^ b) & (a ^ d)) >> 31;
}
static unsigned op_add(unsigned a, unsigned b) {
  unsigned r;
  /* add traps on signed overflow, so callers must rule that out first, as checked_table does. */
  __asm__ volatile("add %0, %1, %2" : "=r"(r) : "r"(a), "r"(b));
  return r;
}
static unsigned op_sub(unsigned a, unsigned b) {
  unsigned r;
  __asm__ volatile("sub %0, %1, %2" : "=r"(r) : "r"(a), "r"(b));
  return r;
}

typedef unsigned (*binop)(unsigned, unsigned);

static void table(const char *name, binop f) {
  printf("%s\n", name);
  for (unsigned i = 0; i < N; i++) {
    for (unsigned j = 0; j < N; j++)
      printf(" %x", f(vals[i], vals[j]));
    printf("\n");
  }
}

static void checked_table(const char *name, binop f, int (*ov)(unsigned, unsigned)) {
  printf("%s\n", name);
  for (unsigned i = 0; i < N; i++) {
    for (unsigned j = 0; j < N; j++) {
      /* The test must come before the call, since f would trap on such a pair. */
      if (ov(vals[i], vals[j]))
        printf(" ov");
      else
        printf(" %x", f(vals[i], vals[j]));
    }
    printf("\n");
  }
}

/* HI/LO forms: the pair is printed as hi:lo. */
#define HILO(name, dest)                                                     \
  static void op_##name(unsigned a, unsigned b, unsigned *hi, unsigned *lo) { \
    unsigned h, l;                                                           \
    __asm__ volatile(#name " " dest "%2, %3\n\tmfhi %0\n\tmflo %1"           \
                     : "=&r"(h), "=&r"(l) : "r"(a), "r"(b) : "hi", "lo");    \
    *hi = h;                                                                 \
    *lo = l;                                                                 \
  }
/* The multiplies take two operands. For the divides, naming $zero as destination makes the
   assembler emit the bare instruction, without the zero and overflow checks it adds to the
   ordinary div macro. */
HILO(mult, "") HILO(multu, "") HILO(div, "$zero, ") HILO(divu, "$zero, ")

static void hilo_table(const char *name,
                       void (*f)(unsigned, unsigned, unsigned *, unsigned *),
                       int is_div, int is_signed) {
  printf("%s\n", name);
  for (unsigned i = 0; i < N; i++) {
    for (unsigned j = 0; j < N; j++) {
      unsigned hi, lo;
      /* Skips a zero divisor and, for signed division, 0x80000000 by -1, whose quotient 2^31 does
         not fit. is_signed has no effect unless is_div is set. */
      if (is_div && (vals[j] == 0 ||
                     (is_signed && vals[i] == 0x80000000 && vals[j] == 0xffffffff))) {
        printf(" -");
        continue;
      }
      f(vals[i], vals[j], &hi, &lo);
      /* After a divide HI holds the remainder and LO the quotient, so 0x1f by 2 prints 1:f. */
      printf(" %x:%x", hi, lo);
    }
    printf("\n");
  }
}

/* mthi/mtlo round trip. */
static unsigned hi_lo_moves(unsigned a, unsigned b) {
  unsigned h, l;
  __asm__ volatile("mthi %2\n\tmtlo %3\n\tnop\n\tnop\n\tmfhi %0\n\tmflo %1"
                   : "=&r"(h), "=&r"(l) : "r"(a), "r"(b) : "hi", "lo");
  /* Shifting l makes the two halves count differently, so swapped registers show. For a = 1 and b
     = 2 the result is 5; swapped it would be 0. */
  return h ^ (l << 1);
}

/* Shifts by the field and the immediate forms, for a few fixed fields. */
#define SHIFTS(sa)                                                     \
  static void shifts_##sa(unsigned v) {                                \
    unsigned a, b, c;                                                  \
    __asm__ volatile("sll %0, %3, " #sa "\n\tsrl %1, %3, " #sa         \
                     "\n\tsra %2, %3, " #sa                            \
                     : "=&r"(a), "=&r"(b), "=&r"(c) : "r"(v));         \
    printf(" %x/%x/%x", a, b, c);                                      \
  }
/* For 0x80000000 a field of 31 prints 0/1/ffffffff: sll drops the bit, srl moves it to the bottom
   and sra copies the sign. */
SHIFTS(0) SHIFTS(1) SHIFTS(4) SHIFTS(16) SHIFTS(31)

#define IMMS(tag, imm)                                                     \
  static void imms_##tag(unsigned v) {                                     \
    unsigned a, b, c, d, e, f;                                             \
    __asm__ volatile("addiu %0, %6, " #imm "\n\tslti %1, %6, " #imm        \
                     "\n\tsltiu %2, %6, " #imm                             \
                     : "=&r"(a), "=&r"(b), "=&r"(c), "=&r"(d), "=&r"(e),   \
                       "=&r"(f) : "r"(v));                                 \
    __asm__ volatile("andi %0, %3, " #imm "&0xffff\n\tori %1, %3, " #imm   \
                     "&0xffff\n\txori %2, %3, " #imm "&0xffff"             \
                     : "=&r"(d), "=&r"(e), "=&r"(f) : "r"(v));             \
    printf(" %x/%x/%x/%x/%x/%x", a, b, c, d, e, f);                        \
  }
IMMS(0, 0) IMMS(1, 1) IMMS(7fff, 32767) IMMS(m8000, -32768) IMMS(m1, -1) IMMS(m2, -2)

int main(void) {
  table("addu", op_addu);
  table("subu", op_subu);
  checked_table("add", op_add, add_overflows);
  checked_table("sub", op_sub, sub_overflows);
  table("and", op_and);
  table("or", op_or);
  table("xor", op_xor);
  table("nor", op_nor);
  table("slt", op_slt);
  table("sltu", op_sltu);
  /* The row value is shifted by the column value. Only the low five bits of the amount count, so
     0x20 shifts by 0 and 0x21 by 1. */
  table("sllv", op_sllv);
  table("srlv", op_srlv);
  table("srav", op_srav);
  table("movz", op_movz);
  table("movn", op_movn);
  table("mthi/mtlo", hi_lo_moves);
  hilo_table("mult", op_mult, 0, 1);
  hilo_table("multu", op_multu, 0, 0);
  hilo_table("div", op_div, 1, 1);
  /* Being unsigned, this runs 0x80000000 by 0xffffffff as well and prints 80000000:0. */
  hilo_table("divu", op_divu, 1, 0);
  printf("shifts\n");
  for (unsigned i = 0; i < N; i++) {
    shifts_0(vals[i]); shifts_1(vals[i]); shifts_4(vals[i]);
    shifts_16(vals[i]); shifts_31(vals[i]);
    printf("\n");
  }
  printf("immediates\n");
  for (unsigned i = 0; i < N; i++) {
    imms_0(vals[i]); imms_1(vals[i]); imms_7fff(vals[i]);
    /* addiu, slti and sltiu sign-extend the immediate, while andi, ori and xori zero-extend it.
       With -1, 0x12345678 prints 12345677/0/1/5678/1234ffff/1234a987. */
    imms_m8000(vals[i]); imms_m1(vals[i]); imms_m2(vals[i]);
    printf("\n");
  }
  return 0;
}
