/* Hard-float conversions, compares, conditional moves, the condition branch
   and the reciprocal forms, with the FCSR cause and flags each leaves.
   Conversions to word stay in range (to_word.c takes the ends of the
   range).  */
#include "runtime.h"
#include "fp.h"

/* Runs conversion, compare and reciprocal instructions on fixed inputs and prints result bits
   beside FCSR fields. Each measured step writes FCSR first, which picks the rounding mode and
   clears old cause and flags, then executes, then reads FCSR before the next write. main goes
   through to-word, from-word and narrowing conversions in each mode, then compares, then
   reciprocals. The volatile operands keep the compiler from folding the C arithmetic and from
   moving it across the FCSR accesses. */
static volatile float fa, fb, fr;
static volatile double da, db, dr;
static volatile int wi, wr;

/* The converted word is left in a floating-point register, so r is a float only to name such a
   register. bits_f then takes the integer out unchanged; a cast of r would convert it a second
   time. */
#define TO_WORD(name, insn, type)                                    \
  static int name(type a)                                            \
  {                                                                  \
    float r;                                                         \
    __asm__ volatile(insn " %0, %1" : "=f"(r) : "f"(a) : "memory");  \
    return (int)bits_f(r);                                           \
  }
/* Round, trunc, ceil and floor carry their rounding in the instruction, while cvt follows the FCSR
   mode. For 2.5 the first four give 2, 2, 3, 2 in every mode, and cvt gives 2, 2, 3, 2 as rm goes
   from 0 to 3. */
TO_WORD(round_w_s, "round.w.s", float)
TO_WORD(trunc_w_s, "trunc.w.s", float)
TO_WORD(ceil_w_s, "ceil.w.s", float)
TO_WORD(floor_w_s, "floor.w.s", float)
TO_WORD(cvt_w_s, "cvt.w.s", float)
TO_WORD(round_w_d, "round.w.d", double)
TO_WORD(trunc_w_d, "trunc.w.d", double)
TO_WORD(ceil_w_d, "ceil.w.d", double)
TO_WORD(floor_w_d, "floor.w.d", double)
TO_WORD(cvt_w_d, "cvt.w.d", double)

static float cvt_s_w(int w)
{
  float r;
  /* mtc1 copies the raw integer bits, the nop covers the delay older MIPS levels need before the
     register is used, and cvt converts in place. */
  __asm__ volatile("mtc1 %1, %0\n\tnop\n\tcvt.s.w %0, %0" : "=f"(r) : "r"(w) : "memory");
  return r;
}
static double cvt_d_w(int w)
{
  double r;
  /* mtc1 fills only the low word of the double register, which is the part cvt.d.w reads. Every
     32-bit integer fits a double exactly, so unlike the single form this never rounds. */
  __asm__ volatile("mtc1 %1, %0\n\tnop\n\tcvt.d.w %0, %0" : "=f"(r) : "r"(w) : "memory");
  return r;
}

/* c.cond.s and c.cond.d for one cond value, with condition code 0 and 3;
   returns FCC0 | FCC3 << 1. */
#define COMPARE(name, cond, fmt, type)                                           \
  static unsigned name(type a, type b)                                           \
  {                                                                              \
    __asm__ volatile("c." cond "." fmt " %0, %1\n\t"                             \
                     ".set push\n\t.set mips4\n\tc." cond "." fmt " $fcc3, %0, %1\n\t.set pop" \
                     : : "f"(a), "f"(b) : "memory");                            \
    unsigned f = get_fcsr();                                                     \
    return ((f >> 23) & 1) | (((f >> 27) & 1) << 1);                             \
  }
#define COMPARES(cond)                                                           \
  COMPARE(cmp_s_##cond, #cond, "s", float)                                       \
  COMPARE(cmp_d_##cond, #cond, "d", double)
/* Both condition codes get the same compare, so a function returns 3 for true and 0 for false; 1
   or 2 would mean the codes disagree. The last eight conditions, from sf on, also signal invalid
   when an operand is a quiet NaN. */
COMPARES(f) COMPARES(un) COMPARES(eq) COMPARES(ueq) COMPARES(olt) COMPARES(ult)
COMPARES(ole) COMPARES(ule) COMPARES(sf) COMPARES(ngle) COMPARES(seq) COMPARES(ngl)
COMPARES(lt) COMPARES(nge) COMPARES(le) COMPARES(ngt)

typedef unsigned (*cmp_s_fn)(float, float);
typedef unsigned (*cmp_d_fn)(double, double);
/* Each row ties a printed name to its single and double function. main walks this table with a
   literal 16, so adding or removing a row means changing that bound too. */
static const struct { const char *name; cmp_s_fn s; cmp_d_fn d; } compares[] = {
#define ROW(c) {#c, cmp_s_##c, cmp_d_##c},
  ROW(f) ROW(un) ROW(eq) ROW(ueq) ROW(olt) ROW(ult) ROW(ole) ROW(ule)
  ROW(sf) ROW(ngle) ROW(seq) ROW(ngl) ROW(lt) ROW(nge) ROW(le) ROW(ngt)
#undef ROW
};

/* The halves separate the rounding forms, and the last value is exactly the lowest word. */
static const float to_word_inputs[] = {2.5f, 3.5f, -2.5f, 2.7f, -2.7f, 0.5f, -0.5f, 1.5f,
                                       -1.5f, 2.1f, -2.1f, 1e9f, -1e9f, 0.0f, -2147483648.0f};
#define NW (sizeof to_word_inputs / sizeof to_word_inputs[0])

/* 16777217 is 2^24 + 1, halfway between two singles: nearest-even gives 16777216 and rounding up
   gives 16777218. The lowest word is written as a subtraction because 2147483648 does not fit an
   int. */
static const int int_inputs[] = {0, 1, -1, 16777217, -16777217, 16777219, 2147483647,
                                 -2147483647 - 1, 123456789};
#define NI (sizeof int_inputs / sizeof int_inputs[0])

/* 2^-150 lies halfway between zero and the smallest single denormal, so nearest-even gives zero,
   while 1.5 * 2^-150 rounds to 2^-149. */
static const unsigned long long narrow_inputs[] = {
  0x3fb999999999999aull, /* 0.1 */   0x7e37e43c8800759cull, /* 1e300 */
  0x36a0000000000000ull, /* 2^-149 */ 0x3690000000000000ull, /* 2^-150 */
  0x3698000000000000ull, /* 1.5 * 2^-150 */ 0x47efffffe0000000ull, /* max single */
  0x47efffffefffffffull, 0x47effffff0000000ull, /* below and at the overflow edge */
  0xbff0000010000000ull, 0x3ff0000030000000ull, 0x8000000000000000ull,
};
#define NN (sizeof narrow_inputs / sizeof narrow_inputs[0])

int main(void)
{
  /* rm is written as the whole FCSR value: its low two bits select nearest, toward zero, up and
     down in turn, and the zeros above them leave all exceptions disabled. */
  for (int rm = 0; rm < 4; rm++) {
    for (unsigned i = 0; i < NW; i++) {
      float v = to_word_inputs[i];
      unsigned b = bits_f(v);
      int r[10];
      unsigned st[10];
      int n = 0;
/* Expands to three bare statements that use the local rm, r, st and n. n advances only with the
   status store, so a result and its status share an index. */
#define STEP(expr) set_fcsr(rm); r[n] = expr; st[n++] = get_fcsr();
      STEP(round_w_s(v)) STEP(trunc_w_s(v)) STEP(ceil_w_s(v)) STEP(floor_w_s(v)) STEP(cvt_w_s(v))
      double d = v;
      /* d equals v exactly, so entries 5 to 9 repeat the first five through the double forms. */
      STEP(round_w_d(d)) STEP(trunc_w_d(d)) STEP(ceil_w_d(d)) STEP(floor_w_d(d)) STEP(cvt_w_d(d))
#undef STEP
      printf("to word rm%d %x:", rm, b);
      /* Bits 12 to 17 are the cause field; an inexact conversion such as 2.5 shows cause 1. */
      for (int k = 0; k < n; k++)
        printf(" %d/%x", r[k], (st[k] >> 12) & 0x3f);
      printf("\n");
    }
    for (unsigned i = 0; i < NI; i++) {
      set_fcsr(rm);
      fr = cvt_s_w(int_inputs[i]);
      unsigned s1 = get_fcsr();
      set_fcsr(rm);
      dr = cvt_d_w(int_inputs[i]);
      unsigned s2 = get_fcsr();
      printf("from word rm%d %d: ", rm, int_inputs[i]);
      print_single(fr);
      print_status(s1);
      printf("  double ");
      print_double(dr);
      print_status(s2);
    }
    for (unsigned i = 0; i < NN; i++) {
      da = d_bits(narrow_inputs[i]);
      set_fcsr(rm);
      fr = (float)da;
      unsigned s = get_fcsr();
      printf("cvt.s.d rm%d %x:%x: ", rm, hi(narrow_inputs[i]), lo(narrow_inputs[i]));
      print_single(fr);
      print_status(s);
      /* Reloads the result by its bits, so no arithmetic happens before the widening below.
         Widening is exact, so the double shows just what the narrowing produced. */
      fa = f_bits(bits_f(fr));
      set_fcsr(rm);
      dr = (double)fa;
      print_double(dr);
      print_status(get_fcsr());
    }
  }

  /* Compares: every condition on ordered, equal, signed-zero and unordered
     pairs (the NaN made by 0/0). */
  set_fcsr(0);
  fa = 0.0f;
  /* The invalid exception is disabled here, so 0/0 delivers a NaN instead of trapping. */
  fr = fa / fa;
  float nan_s = fr;
  da = 0.0;
  dr = da / da;
  double nan_d = dr;
  /* Pairs 0 to 5 come from these arrays, but pair 4 has its left side replaced by the NaN. Pair 6
     is 1.0 against the NaN, so the NaN is tried on both sides. */
  const float left[] = {1.0f, 2.0f, 1.0f, 0.0f, 1.0f, -3.0f};
  const float right[] = {2.0f, 1.0f, 1.0f, -0.0f, 0.0f, -4.0f};
  for (unsigned c = 0; c < 16; c++) {
    printf("c.%s:", compares[c].name);
    for (unsigned p = 0; p < 7; p++) {
      float a = p < 6 ? left[p] : 1.0f, b = p < 6 ? right[p] : nan_s;
      if (p == 4) a = nan_s;
      set_fcsr(0);
      unsigned cs = compares[c].s(a, b);
      unsigned fs = get_fcsr();
      /* Picks the double NaN directly rather than widening the single one. */
      double da2 = p == 4 ? nan_d : a, db2 = p == 6 ? nan_d : b;
      set_fcsr(0);
      unsigned cd = compares[c].d(da2, db2);
      unsigned fd = get_fcsr();
      /* Prints condition bits and cause for single, then double. c.eq on equal operands shows 3/0,
         and c.sf on a NaN shows 0/10. */
      printf(" %x/%x %x/%x", cs, (fs >> 12) & 0x3f, cd, (fd >> 12) & 0x3f);
    }
    printf("\n");
  }

  /* Reciprocals, absolute value and negation. */
  static const unsigned recip_in[] = {0x40800000, 0x40000000, 0x40400000, 0x00000000,
                                      0x80000000, 0x7f800000, 0x3dcccccd, 0xc0800000};
  for (int rm = 0; rm < 4; rm++) {
    for (unsigned i = 0; i < sizeof recip_in / sizeof recip_in[0]; i++) {
      fa = f_bits(recip_in[i]);
      set_fcsr(rm);
      fr = recip_s(fa);
      printf("recip.s rm%d %x: ", rm, recip_in[i]);
      print_single(fr);
      /* FCSR is read after the printing here, so nothing printed in between may execute a
         floating-point operation. */
      print_status(get_fcsr());
      set_fcsr(rm);
      fr = rsqrt_s(fa);
      printf("rsqrt.s rm%d %x: ", rm, recip_in[i]);
      print_single(fr);
      print_status(get_fcsr());
      /* Widened before the reset, so this conversion cannot show in the status of recip.d. */
      da = fa;
      set_fcsr(rm);
      dr = recip_d(da);
      printf("recip.d rm%d: ", rm);
      print_double(dr);
      print_status(get_fcsr());
      set_fcsr(rm);
      dr = rsqrt_d(da);
      printf("rsqrt.d rm%d: ", rm);
      print_double(dr);
      print_status(get_fcsr());
      /* One reset covers both instructions, so the flags printed are those of the pair. */
      set_fcsr(rm);
      fr = abs_s(fa);
      dr = neg_d(da);
      printf("abs.s/neg.d: ");
      print_single(fr);
      printf(" ");
      print_double(dr);
      print_status(get_fcsr());
    }
  }
  return 0;
}
