/* Single and double arithmetic, square root and conversions on boundary
   operands (zeros, the smallest and largest normal and denormal numbers,
   infinities, halfway cases), in each rounding mode, printing the result
   bits with the FCSR cause and flag fields after every operation.  No
   operation here is invalid, so no result is a NaN.  Each operation's
   results are folded into one checksum per rounding mode; built with
   -DVERBOSE the program prints every result instead, to find the operand
   behind a checksum that differs. */
#include "runtime.h"

/* Returns the causes and flags left by the last operation, together with the rounding mode; end_s
   and end_d call it before anything else. */
static unsigned get_fcsr(void)
{
  unsigned v;
  __asm__ volatile("cfc1 %0, $31" : "=r"(v) : : "memory");
  return v;
}
static void set_fcsr(unsigned v)
{
  __asm__ volatile("ctc1 %0, $31" : : "r"(v) : "memory");
}

/* The arithmetic sits in volatile asm so that the named instruction itself runs, in order, between
   the FCSR write in begin and the read in end_s or end_d. A plain C expression could be folded or
   moved out of that window. */
#define OP2(name, insn, T)                                               \
  static T name(T a, T b)                                                \
  {                                                                      \
    T r;                                                                 \
    __asm__ volatile(insn " %0, %1, %2" : "=f"(r) : "f"(a), "f"(b) : "memory"); \
    return r;                                                            \
  }
/* The result type T and operand type U are separate so that the same macro also covers the
   conversions between single and double. */
#define OP1(name, insn, T, U)                                            \
  static T name(U a)                                                     \
  {                                                                      \
    T r;                                                                 \
    __asm__ volatile(insn " %0, %1" : "=f"(r) : "f"(a) : "memory");      \
    return r;                                                            \
  }
OP2(add_s, "add.s", float)
OP2(sub_s, "sub.s", float)
OP2(mul_s, "mul.s", float)
OP2(div_s, "div.s", float)
OP2(add_d, "add.d", double)
OP2(sub_d, "sub.d", double)
OP2(mul_d, "mul.d", double)
OP2(div_d, "div.d", double)
OP1(sqrt_s, "sqrt.s", float, float)
OP1(sqrt_d, "sqrt.d", double, double)
OP1(cvt_s_d, "cvt.s.d", float, double)
OP1(cvt_d_s, "cvt.d.s", double, float)
OP1(neg_s, "neg.s", float, float)
OP1(abs_d, "abs.d", double, double)

/* Word to floating point: the word goes in through mtc1. */
static float cvt_s_w(int w)
{
  float r, t;
  /* mtc1 copies the integer's bits without converting them, and cvt.s.w then reads them as a word.
     t is a float only to obtain a floating-point register. */
  __asm__ volatile("mtc1 %2, %1\n\tcvt.s.w %0, %1" : "=f"(r), "=&f"(t) : "r"(w) : "memory");
  return r;
}
static double cvt_d_w(int w)
{
  double r;
  float t;
  __asm__ volatile("mtc1 %2, %1\n\tcvt.d.w %0, %1" : "=f"(r), "=&f"(t) : "r"(w) : "memory");
  return r;
}

static unsigned fb(float f) { union { float f; unsigned u; } v = { f }; return v.u; }
static float bf(unsigned u) { union { unsigned u; float f; } v = { u }; return v.f; }
static unsigned long long db(double d) { union { double d; unsigned long long u; } v = { d }; return v.u; }
static double bd(unsigned long long u) { union { unsigned long long u; double d; } v = { u }; return v.d; }

/* Loop variable of main and also the FCSR value that begin writes before each operation. */
static unsigned mode;

/* Checksums: single add, sub, mul, div, sqrt, widen, neg, then double. */
enum { S_ADD, S_SUB, S_MUL, S_DIV, S_SQRT, S_WIDEN, S_NEG,
       /* The order must match sum_names, since both the names and the sums are indexed by these
          constants. NSUMS has to stay last to give the count, 16. */
       D_ADD, D_SUB, D_MUL, D_DIV, D_SQRT, D_NARROW, D_ABS, W_S, W_D, NSUMS };
static const char *const sum_names[NSUMS] = {
  "add.s", "sub.s", "mul.s", "div.s", "sqrt.s", "cvt.d.s", "neg.s",
  "add.d", "sub.d", "mul.d", "div.d", "sqrt.d", "cvt.s.d", "abs.d",
  "cvt.s.w", "cvt.d.w",
};
static unsigned sums[NSUMS];
/* Checksum that fold updates; begin selects it, so every group of folds needs a begin first. */
static int current;

/* Rotation and multiplication by an odd constant are both reversible modulo 2^32, so a single
   differing input stays visible through later equal ones. The result depends on the order of the
   calls. */
static void fold(unsigned v)
{
  unsigned h = sums[current] ^ v;
  h = (h << 5 | h >> 27) * 0x9e3779b1u;
  sums[current] = h;
}
#ifdef VERBOSE
#define SAY(...) printf(__VA_ARGS__)
#else
/* The arguments vanish here, which is why end_s and end_d mark their label as used with a void
   cast. */
#define SAY(...) ((void)0)
#endif

/* Writing the bare mode also clears old causes and flags, so the status read afterwards belongs to
   one operation. */
static void begin(int which)
{
  current = which;
  set_fcsr(mode);
}
/* The operation is written as an argument of this call, so it has finished before the body reads
   the FCSR. That read comes before SAY, whose printf might disturb the register. The result bits
   are folded first, then the whole status word. */
static void end_s(const char *what, float r)
{
  unsigned c = get_fcsr();
  (void)what;
  SAY("%s %x c%x f%x\n", what, fb(r), (c >> 12) & 0x3f, (c >> 2) & 0x1f);
  fold(fb(r));
  fold(c);
}
/* Chosen by the type of the result, not of the operand: widening a single ends here, while
   narrowing a double ends in end_s. */
static void end_d(const char *what, double r)
{
  unsigned c = get_fcsr();
  unsigned long long b = db(r);
  (void)what;
  SAY("%s %x:%x c%x f%x\n", what, (unsigned)(b >> 32), (unsigned)b,
      (c >> 12) & 0x3f, (c >> 2) & 0x1f);
  fold((unsigned)(b >> 32));
  fold((unsigned)b);
  fold(c);
}

/* Some entries matter as pairs: 0x3f800000 is 1.0 and 0x33800000 is 2^-24, half a unit in its last
   place. Their sum is a tie that gives 3f800000 in mode 0 and 3f800001 in mode 2. */
static const unsigned sops[] = {
  0x00000000, 0x80000000, 0x00000001, 0x807fffff, 0x00800000, 0x00800001,
  0x7f7fffff, 0xff7fffff, 0x3f800000, 0x3f800001, 0xbfffffff, 0x7f800000,
  0x4b000001, 0x33800000, 0x0c000000, 0x5f000000,
};
/* Several entries probe narrowing. 0x47efffffefffffff lies just below halfway between the largest
   single and 2^128, so nearest gives 7f7fffff and rounding up gives infinity. 0xb6a8000000000000
   is -1.5 times the smallest denormal single, a tie that goes to the even 80000002. */
static const unsigned long long dops[] = {
  0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000001ull,
  0x800fffffffffffffull, 0x0010000000000000ull, 0x7fefffffffffffffull,
  0x3ff0000000000000ull, 0x3ff0000000000001ull, 0xbfffffffffffffffull,
  0xfff0000000000000ull, 0x4330000000000001ull, 0x3ca0000000000000ull,
  0x2000000000000000ull, 0x5ff0000000000000ull, 0x36a0000000000000ull,
  0x47efffffe0000000ull, 0x3690000000000001ull, 0x380fffffffffffffull,
  0x369fffffffffffffull, 0x47efffffefffffffull, 0xb6a8000000000000ull,
};
/* 16777217 lies midway between two singles: nearest gives 16777216, rounding up 16777218. */
static const int wops[] = {
  0, 1, -1, 16777217, -16777217, 16777219, 0x7fffffff, (int)0x80000000,
  0x7ffffffe, 33554435, -123456789,
};
#define NW (int)(sizeof wops / sizeof wops[0])
#define NS (int)(sizeof sops / sizeof sops[0])
#define ND (int)(sizeof dops / sizeof dops[0])

/* These four tests mask off the sign and compare bits as integers, so choosing operands leaves the
   FCSR alone. */
static int inf_s(unsigned u) { return (u & 0x7fffffff) == 0x7f800000; }
static int inf_d(unsigned long long u) { return (u & 0x7fffffffffffffffull) == 0x7ff0000000000000ull; }
static int zero_s(unsigned u) { return (u & 0x7fffffff) == 0; }
static int zero_d(unsigned long long u) { return (u & 0x7fffffffffffffffull) == 0; }

int main(void)
{
  for (mode = 0; mode < 4; mode++) {
    SAY("rounding mode %d\n", mode);
    /* Restarts every checksum for the mode. The seed is nonzero because folding zeros into a zero
       sum would leave it at zero. */
    for (int k = 0; k < NSUMS; k++)
      sums[k] = mode + 1;
    /* Even rows take every second operand and odd rows every other one, which makes 192 pairs from
       the 16 values. */
    for (int i = 0; i < NS; i++)
      for (int j = 0; j < NS; j += 1 + (i & 1)) {
        unsigned a = sops[i], b = sops[j];
        float x = bf(a), y = bf(b);
        SAY("s %x %x:", a, b);
        /* inf - inf and inf + -inf are invalid */
        if (!(inf_s(a) && inf_s(b))) {
          begin(S_ADD); end_s(" add", add_s(x, y));
          begin(S_SUB); end_s(" sub", sub_s(x, y));
        }
        if (!((inf_s(a) && zero_s(b)) || (zero_s(a) && inf_s(b)))) {
          begin(S_MUL); end_s(" mul", mul_s(x, y));
        }
        /* Skips 0 / 0 and infinity / infinity, but keeps a nonzero finite value over zero, which
           raises divide-by-zero and gives an infinity. */
        if (!(zero_s(a) && zero_s(b)) && !(inf_s(a) && inf_s(b))) {
          begin(S_DIV); end_s(" div", div_s(x, y));
        }
      }
    for (int i = 0; i < NS; i++) {
      unsigned a = sops[i];
      SAY("s %x:", a);
      /* The root of a negative number is invalid, but -0 is allowed through because its root is
         -0. */
      if (!(a & 0x80000000) || zero_s(a)) {
        begin(S_SQRT); end_s(" sqrt", sqrt_s(bf(a)));
      }
      begin(S_WIDEN); end_d(" widen", cvt_d_s(bf(a)));
      begin(S_NEG); end_s(" neg", neg_s(bf(a)));
    }
    /* The same thinning over 21 operands gives 341 pairs. */
    for (int i = 0; i < ND; i++)
      for (int j = 0; j < ND; j += 1 + (i & 1)) {
        unsigned long long a = dops[i], b = dops[j];
        double x = bd(a), y = bd(b);
        SAY("d %x:%x %x:%x:", (unsigned)(a >> 32), (unsigned)a,
               (unsigned)(b >> 32), (unsigned)b);
        if (!(inf_d(a) && inf_d(b))) {
          begin(D_ADD); end_d(" add", add_d(x, y));
          begin(D_SUB); end_d(" sub", sub_d(x, y));
        }
        if (!((inf_d(a) && zero_d(b)) || (zero_d(a) && inf_d(b)))) {
          begin(D_MUL); end_d(" mul", mul_d(x, y));
        }
        if (!(zero_d(a) && zero_d(b)) && !(inf_d(a) && inf_d(b))) {
          begin(D_DIV); end_d(" div", div_d(x, y));
        }
      }
    for (int i = 0; i < ND; i++) {
      unsigned long long a = dops[i];
      SAY("d %x:%x:", (unsigned)(a >> 32), (unsigned)a);
      if (!(a >> 63) || zero_d(a)) {
        begin(D_SQRT); end_d(" sqrt", sqrt_d(bd(a)));
      }
      begin(D_NARROW); end_s(" narrow", cvt_s_d(bd(a)));
      begin(D_ABS); end_d(" abs", abs_d(bd(a)));
    }
    /* Every word is exact as a double, so only the conversions to single can round here. */
    for (int i = 0; i < NW; i++) {
      SAY("w %x:", (unsigned)wops[i]);
      begin(W_S); end_s(" single", cvt_s_w(wops[i]));
      begin(W_D); end_d(" double", cvt_d_w(wops[i]));
    }
    for (int k = 0; k < NSUMS; k++)
      printf("mode %d %s %x\n", mode, sum_names[k], sums[k]);
  }
  /* The last begin left mode 3, round down, in force; this returns to nearest with clear flags. */
  set_fcsr(0);
  return 0;
}
