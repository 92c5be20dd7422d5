/* The sixteen compare conditions in single and double on ordered and
   unordered operand pairs (quiet and signalling NaNs as inputs only),
   branches on the condition bit, and the conversions to word with each
   of round, truncate, ceiling and floor on values whose results fit.
   Each line shows the condition bits and the FCSR cause and flags. */
#include "runtime.h"

/* Reads the FCSR, control register 31 of coprocessor 1. The volatile asm makes each call a real
   read that stays in order with the other volatile asm statements. */
static unsigned get_fcsr(void)
{
  unsigned v;
  __asm__ volatile("cfc1 %0, $31" : "=r"(v) : : "memory");
  return v;
}
/* Overwrites the whole register, so a value of 0 to 3 sets the rounding mode in bits 0 and 1 and
   also clears the causes, the sticky flags and the trap enables. */
static void set_fcsr(unsigned v)
{
  __asm__ volatile("ctc1 %0, $31" : : "r"(v) : "memory");
}
static float bf(unsigned u) { union { unsigned u; float f; } v = { u }; return v.f; }
static double bd(unsigned long long u) { union { unsigned long long u; double d; } v = { u }; return v.d; }

/* One condition: returns 1 when the branch on the condition bit is taken. */
#define CMP(cond)                                                          \
  static int cmp_s_##cond(float a, float b)                              \
  {                                                                      \
    int r = 1;                                                           \
    __asm__ volatile(".set push\n\t.set noreorder\n\t"                   \
                     "c." #cond ".s %1, %2\n\t"                          \
                     "nop\n\t"                                           \
                     "bc1t 1f\n\t"                                       \
                     "nop\n\t"                                           \
                     "li %0, 0\n"                                        \
                     "1:\t.set pop"                                      \
                     : "+r"(r) : "f"(a), "f"(b) : "memory");             \
    return r;                                                            \
  }                                                                      \
  static int cmp_d_##cond(double a, double b)                            \
  {                                                                      \
    int r = 0;                                                           \
    __asm__ volatile(".set push\n\t.set noreorder\n\t"                   \
                     "c." #cond ".d %1, %2\n\t"                          \
                     "nop\n\t"                                           \
                     "bc1f 1f\n\t"                                       \
                     "nop\n\t"                                           \
                     "li %0, 1\n"                                        \
                     "1:\t.set pop"                                      \
                     : "+r"(r) : "f"(a), "f"(b) : "memory");             \
    return r;                                                            \
  }
/* Each use makes a single and a double function. In the single one r starts at 1 and a taken bc1t
   skips the load of 0; in the double one r starts at 0 and a taken bc1f skips the load of 1, so
   both branch senses run. Under noreorder the first nop keeps the branch apart from the compare,
   as levels before MIPS IV require, and the second fills the delay slot. */
CMP(f) CMP(un) CMP(eq) CMP(ueq) CMP(olt) CMP(ult) CMP(ole) CMP(ule)
CMP(sf) CMP(ngle) CMP(seq) CMP(ngl) CMP(lt) CMP(nge) CMP(le) CMP(ngt)

typedef int (*cmp_s_fn)(float, float);
typedef int (*cmp_d_fn)(double, double);
/* The index is the condition's code in the instruction: bit 0 accepts unordered, bit 1 equal, bit
   2 less, and bit 3 makes quiet NaNs signal invalid too. Keep this order, because main uses the
   index as a bit position. */
static const cmp_s_fn cmp_s[16] = {
  cmp_s_f, cmp_s_un, cmp_s_eq, cmp_s_ueq, cmp_s_olt, cmp_s_ult, cmp_s_ole, cmp_s_ule,
  cmp_s_sf, cmp_s_ngle, cmp_s_seq, cmp_s_ngl, cmp_s_lt, cmp_s_nge, cmp_s_le, cmp_s_ngt,
};
static const cmp_d_fn cmp_d[16] = {
  cmp_d_f, cmp_d_un, cmp_d_eq, cmp_d_ueq, cmp_d_olt, cmp_d_ult, cmp_d_ole, cmp_d_ule,
  cmp_d_sf, cmp_d_ngle, cmp_d_seq, cmp_d_ngl, cmp_d_lt, cmp_d_nge, cmp_d_le, cmp_d_ngt,
};

/* Legacy NaN encoding: a quiet NaN has the top fraction bit clear. */
static const unsigned sv[] = {
  0x00000000, 0x80000000, 0x3f800000, 0xbf800000, 0x7f800000, 0xff800000,
  0x00000001, 0x7fbfffff, 0x7fc00000,
};
static const unsigned long long dv[] = {
  0x0000000000000000ull, 0x8000000000000000ull, 0x3ff0000000000000ull,
  0x3ff0000000000001ull, 0xfff0000000000000ull, 0x000fffffffffffffull,
  0x7ff7ffffffffffffull, 0x7ff8000000000000ull,
};

/* The converted word lands in a floating-point register, so t only holds its bits and is not used
   as a float; mfc1 copies them to r unchanged. */
#define CONV(name, insn, T)                                                \
  static int name(T a)                                                   \
  {                                                                      \
    int r;                                                               \
    float t;                                                             \
    __asm__ volatile(insn " %1, %2\n\tmfc1 %0, %1" : "=r"(r), "=f"(t) : "f"(a) : "memory"); \
    return r;                                                            \
  }
CONV(round_s, "round.w.s", float)
CONV(trunc_s, "trunc.w.s", float)
CONV(ceil_s, "ceil.w.s", float)
CONV(floor_s, "floor.w.s", float)
CONV(cvt_s, "cvt.w.s", float)
CONV(round_d, "round.w.d", double)
CONV(trunc_d, "trunc.w.d", double)
CONV(ceil_d, "ceil.w.d", double)
CONV(floor_d, "floor.w.d", double)
CONV(cvt_d, "cvt.w.d", double)

static void status(void)
{
  /* Each compare or conversion replaces the cause field, while the flags accumulate until the
     register is written. Invalid shows as 10 in both fields, inexact as 1. Callers print before
     this read, so that printf must leave the FCSR alone. */
  unsigned c = get_fcsr();
  printf(" c%x f%x\n", (c >> 12) & 0x3f, (c >> 2) & 0x1f);
}

int main(void)
{
  for (unsigned i = 0; i < sizeof sv / sizeof sv[0]; i++)
    for (unsigned j = 0; j < sizeof sv / sizeof sv[0]; j++) {
      unsigned bits = 0;
      set_fcsr(0);
      /* Bit c holds condition c: equal operands give cccc, a smaller first operand f0f0, a larger
         one 0, and a NaN on either side aaaa. */
      for (int c = 0; c < 16; c++)
        bits |= (unsigned)cmp_s[c](bf(sv[i]), bf(sv[j])) << c;
      printf("s %x %x %x", sv[i], sv[j], bits);
      status();
    }
  for (unsigned i = 0; i < sizeof dv / sizeof dv[0]; i++)
    for (unsigned j = 0; j < sizeof dv / sizeof dv[0]; j++) {
      unsigned bits = 0;
      set_fcsr(0);
      for (int c = 0; c < 16; c++)
        bits |= (unsigned)cmp_d[c](bd(dv[i]), bd(dv[j])) << c;
      printf("d %x:%x %x:%x %x", (unsigned)(dv[i] >> 32), (unsigned)dv[i],
             (unsigned)(dv[j] >> 32), (unsigned)dv[j], bits);
      status();
    }
  static const float fs[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 0.49999997f,
                             -3.75f, 1e-30f, 2147483520.0f, -2147483648.0f, 8388609.5f};
  /* Near the limits, 2147483646.6 rounds up to 2147483647 and -2147483647.4 down to -2147483648,
     which still fit a word. */
  static const double ds[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994,
                              -3.75, 4.9e-324, 2147483647.0, -2147483648.0,
                              2147483646.6, -2147483647.4, 123456789.5};
  /* Modes 0 to 3 are nearest with ties to even, toward zero, up and down. Only cvt.w obeys them:
     -2.5 gives -2, -2, -2 and -3 as the mode advances, while floor.w gives -3 in all four. */
  for (unsigned mode = 0; mode < 4; mode++) {
    for (unsigned i = 0; i < sizeof fs / sizeof fs[0]; i++) {
      set_fcsr(mode);
      printf("m%d s %d %d %d %d %d", mode, round_s(fs[i]), trunc_s(fs[i]),
             ceil_s(fs[i]), floor_s(fs[i]), cvt_s(fs[i]));
      status();
    }
    for (unsigned i = 0; i < sizeof ds / sizeof ds[0]; i++) {
      set_fcsr(mode);
      printf("m%d d %d %d %d %d %d", mode, round_d(ds[i]), trunc_d(ds[i]),
             ceil_d(ds[i]), floor_d(ds[i]), cvt_d(ds[i]));
      status();
    }
  }
  set_fcsr(0);
  return 0;
}
