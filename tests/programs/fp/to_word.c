/* Conversions to word of NaNs, infinities and values at and beyond the ends
   of the word's range, in single and double, by the five forms under the
   four rounding modes, each with the FCSR cause and flag fields it leaves.  */
#include "runtime.h"
#include "fp.h"

/* Sends bit patterns through the word conversions and prints the raw word with its status. main
   rebuilds each operand from the tables, runs the five forms with FCSR reset before each, and
   prints once all five are stored. The wrappers return unsigned because an out-of-range result
   matters only as a pattern, shown in hex. */
#define TO_WORD(name, insn, type)                                    \
  static unsigned name(type a)                                       \
  {                                                                  \
    float r;                                                         \
    __asm__ volatile(insn " %0, %1" : "=f"(r) : "f"(a) : "memory");  \
    return bits_f(r);                                                \
  }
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

static const unsigned word_singles[] = {
  0x7fbfffff, 0x7fc00000, 0xffc00000, /* NaNs */
  0x7f800000, 0xff800000,             /* infinities */
  0x4f000000, 0xcf000000, 0xcf000001, /* 2^31, -2^31, below it */
  0x4effffff, 0x7f7fffff, 0xff7fffff,
};
#define NWS (sizeof word_singles / sizeof word_singles[0])

/* The fractions make the forms disagree about range. 2^31 - 0.5 truncates to the largest word, but
   ceil and round reach 2^31 and do not fit. -2^31 - 0.5 truncates to the lowest word, while floor
   falls below it. */
static const unsigned long long word_doubles[] = {
  0x7ff8000000000000ull, 0xfff0000000000001ull, /* NaNs */
  0x7ff0000000000000ull, 0xfff0000000000000ull, /* infinities */
  0x41e0000000000000ull, /* 2^31 */           0x41dfffffffe00000ull, /* 2^31 - 0.5 */
  0x41dfffffffc00000ull, /* 2^31 - 1 */       0xc1e0000000000000ull, /* -2^31 */
  0xc1e0000000100000ull, /* -2^31 - 0.5 */    0xc1e0000000200000ull, /* -2^31 - 1 */
  0xc1e0000000080000ull, /* -2^31 - 0.25 */   0xc3e0000000000000ull, /* -2^63 */
};
#define NWD (sizeof word_doubles / sizeof word_doubles[0])

int main(void)
{
  for (int rm = 0; rm < 4; rm++) {
    for (unsigned i = 0; i < NWS; i++) {
      float v = f_bits(word_singles[i]);
      unsigned r[5], st[5];
      int n = 0;
/* Stays defined for the double loop as well, which declares its own r, st and n under the same
   names. */
#define STEP(expr) set_fcsr(rm); r[n] = expr; st[n++] = get_fcsr();
      STEP(round_w_s(v)) STEP(trunc_w_s(v)) STEP(ceil_w_s(v)) STEP(floor_w_s(v)) STEP(cvt_w_s(v))
      printf("to word rm%d %x:", rm, word_singles[i]);
      /* Each group is result, cause and flags; an invalid operation shows as 10 in both status
         fields. */
      for (int k = 0; k < n; k++)
        printf(" %x/%x/%x", r[k], (st[k] >> 12) & 0x3f, (st[k] >> 2) & 0x1f);
      printf("\n");
    }
    for (unsigned i = 0; i < NWD; i++) {
      double v = d_bits(word_doubles[i]);
      unsigned r[5], st[5];
      int n = 0;
      STEP(round_w_d(v)) STEP(trunc_w_d(v)) STEP(ceil_w_d(v)) STEP(floor_w_d(v)) STEP(cvt_w_d(v))
#undef STEP
      printf("to word rm%d %x:%x:", rm, hi(word_doubles[i]), lo(word_doubles[i]));
      for (int k = 0; k < n; k++)
        printf(" %x/%x/%x", r[k], (st[k] >> 12) & 0x3f, (st[k] >> 2) & 0x1f);
      printf("\n");
    }
  }

  return 0;
}
