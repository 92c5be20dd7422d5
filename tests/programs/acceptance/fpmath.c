/* Hard-float computations in single and double: Newton iterations for
   square and cube roots, series for exp and sin, a polynomial by Horner's
   rule, a small linear system, conversions between floating point and
   integers inside the range that converts exactly, conversions between
   the two formats, comparisons and rounding-mode changes.  Results are
   printed as bit patterns. */
#include "runtime.h"

static unsigned fbits(float f)
{
  union { float f; unsigned u; } v = { f };
  return v.u;
}
static unsigned long long dbits(double d)
{
  union { double d; unsigned long long u; } v = { d };
  return v.u;
}
/* Passing the bits as an unsigned avoids the promotion to double that a float argument would get
   in a variadic call. */
static void pf(const char *label, float f)
{
  printf("%s %x\n", label, fbits(f));
}
/* The high word comes first and neither half is padded, so 1.0 prints as 3ff00000:0. */
static void pd(const char *label, double d)
{
  unsigned long long b = dbits(d);
  printf("%s %x:%x\n", label, (unsigned)(b >> 32), (unsigned)b);
}

/* Averages x with a / x until a step changes nothing or 60 steps are done; the cap also ends a run
   that alternates between neighbouring values. For 2.0 the estimates go 1, 1.5, 1.41667. The
   argument must be positive. */
static double newton_sqrt(double a)
{
  double x = a > 1 ? a / 2 : 1;
  for (int i = 0; i < 60; i++) {
    double next = 0.5 * (x + a / x);
    if (next == x)
      break;
    x = next;
  }
  return x;
}
/* Runs all 40 steps with no convergence test. Starting at a itself keeps a negative argument on
   the negative side, and a must not be 0 because the step divides by x squared. For 27 the first
   step gives about 18.01. */
static float newton_cbrt_f(float a)
{
  float x = a;
  for (int i = 0; i < 40; i++)
    x = x - (x * x * x - a) / (3.0f * x * x);
  return x;
}
/* Each term comes from the one before it, so no power or factorial is computed on its own. */
static double exp_series(double x)
{
  double term = 1, sum = 1;
  for (int n = 1; n < 30; n++) {
    term *= x / n;
    sum += term;
  }
  return sum;
}
/* Step n divides by 2n(2n+1), which is 6 and then 20. For 0.5 the first correction is -0.125 / 6,
   giving about 0.47917. */
static float sin_series_f(float x)
{
  float term = x, sum = x, x2 = x * x;
  for (int n = 1; n < 10; n++) {
    term = -term * x2 / (float)((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}
/* Coefficients run from the constant term up, and n must be at least 1. With poly at 1.7 the first
   step is -0.125 * 1.7 + 7 = 6.7875. */
static double horner(const double *c, int n, double x)
{
  double r = c[n - 1];
  for (int i = n - 2; i >= 0; i--)
    r = r * x + c[i];
  return r;
}

/* Gaussian elimination with partial pivoting on a 4x4 system. */
static void solve(double m[4][5], double *x)
{
  for (int c = 0; c < 4; c++) {
    /* Picks the row with the largest magnitude in this column; a tie keeps the upper row. In
       main's matrix column 0 holds 2, -3, -2, 1, so row 1 becomes the pivot row. */
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if ((m[r][c] < 0 ? -m[r][c] : m[r][c]) > (m[p][c] < 0 ? -m[p][c] : m[p][c]))
        p = r;
    for (int k = 0; k < 5; k++) {
      double t = m[c][k];
      m[c][k] = m[p][k];
      m[p][k] = t;
    }
    for (int r = c + 1; r < 4; r++) {
      /* The factor is taken before the loop overwrites m[r][c]. The pivot must not be 0, so the
         system has to be nonsingular. */
      double f = m[r][c] / m[c][c];
      for (int k = c; k < 5; k++)
        m[r][k] -= f * m[c][k];
    }
  }
  /* Works upward because row r needs the unknowns after it. Column 4 is the right-hand side, and m
     is left modified. */
  for (int r = 3; r >= 0; r--) {
    double s = m[r][4];
    for (int k = r + 1; k < 4; k++)
      s -= m[r][k] * x[k];
    x[r] = s / m[r][r];
  }
}

/* Volatile forces run-time loads, so the conversions and compares on these values cannot be folded
   at compile time. */
static volatile double dv[] = {
  0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 3.49999, 1e10, -1e9,
  2147483647.0, -2147483648.0, 123456.789, -0.999999, 4.5e-300, 1e300, 7.0 / 3.0,
};
#define NDV (int)(sizeof dv / sizeof dv[0])
static volatile float fv[] = {
  0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.5f, -2.5f, 8388607.5f, 16777217.0f,
  -2147483520.0f, 1e-40f, 3.4e38f, 0.1f, -7.75f,
};
#define NFV (int)(sizeof fv / sizeof fv[0])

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
/* Unlike a C cast, which truncates, cvt.w.d follows the rounding mode in the FCSR. */
static int round_w_d(double d)
{
  int r;
  float t;
  __asm__ volatile("cvt.w.d %1, %2\n\tmfc1 %0, %1" : "=r"(r), "=f"(t) : "f"(d));
  return r;
}

int main(void)
{
  static const double squares[] = {2.0, 10.0, 0.25, 1e-8, 12345678.9, 3e200};
  for (unsigned i = 0; i < sizeof squares / sizeof squares[0]; i++)
    pd("sqrt", newton_sqrt(squares[i]));
  pf("cbrt 27", newton_cbrt_f(27.0f));
  pf("cbrt 2", newton_cbrt_f(2.0f));
  pf("cbrt -0.001", newton_cbrt_f(-0.001f));
  pd("exp 1", exp_series(1.0));
  pd("exp -3.7", exp_series(-3.7));
  pf("sin 0.5", sin_series_f(0.5f));
  pf("sin 3", sin_series_f(3.0f));
  static const double poly[] = {1.0, -3.5, 0.25, 7.0, -0.125};
  pd("horner", horner(poly, 5, 1.7));
  pd("horner neg", horner(poly, 5, -2.3));

  double m[4][5] = {
    {2, 1, -1, 3, 1}, {-3, -1, 2, 0.5, 2}, {-2, 1, 2, -1, 3}, {1, 4, 0.25, 2, -1},
  };
  double x[4];
  solve(m, x);
  for (int i = 0; i < 4; i++)
    pd("solve", x[i]);

  unsigned h = 0;
  for (int i = 0; i < NDV; i++) {
    double d = dv[i];
    float f = (float)d;
    h = h * 33 + fbits(f);
    /* An out-of-range cast is undefined in C, so values such as 1e10 skip it. The cast truncates,
       which is why the limits can lie half a unit outside the int range. */
    if (d > -2147483648.5 && d < 2147483647.5)
      h = h * 33 + (unsigned)(int)d;
    if (d >= 0 && d < 4294967295.0)
      h = h * 33 + (unsigned)d;
    printf("d%d %x", i, fbits(f));
    pd("", d * 3.0 - 1.0);
  }
  printf("to int %x\n", h);
  h = 0;
  for (int i = 0; i < NFV; i++) {
    float f = fv[i];
    double d = f;
    unsigned long long b = dbits(d);
    h = h * 33 + (unsigned)(b >> 32) + (unsigned)b;
    /* As singles both limits round to a magnitude of 2147483648, so the test admits only values
       strictly between them. */
    if (f > -2147483648.5f && f < 2147483647.0f)
      h = h * 33 + (unsigned)(int)f;
    h = h * 33 + fbits(f * f) + fbits(f / 3.0f) + fbits(f - 0.1f);
  }
  printf("singles %x\n", h);
  /* 16777217 needs 25 significant bits, so as a single it ties and becomes 16777216; every int is
     exact as a double. */
  static volatile int ints[] = {0, 1, -1, 16777217, -16777219, 0x7fffffff, (int)0x80000000, 99};
  static volatile unsigned uns[] = {0, 1, 0x80000000u, 0xffffffffu, 0x12345679u};
  for (int i = 0; i < 8; i++) {
    pf("i2f", (float)ints[i]);
    pd("i2d", (double)ints[i]);
  }
  for (int i = 0; i < 5; i++) {
    pf("u2f", (float)uns[i]);
    pd("u2d", (double)uns[i]);
  }

  unsigned cmp = 0;
  for (int i = 0; i < NDV; i++)
    for (int j = 0; j < NDV; j++) {
      double a = dv[i], b = dv[j];
      /* The shifts bind tighter than the ors, so a smaller a adds 3, an equal one 22 and a larger
         one 24. 0.0 and -0.0 count as equal. */
      cmp = cmp * 3 + ((a < b) | (a <= b) << 1 | (a == b) << 2 | (a > b) << 3 | (a >= b) << 4);
    }
  for (int i = 0; i < NFV; i++)
    for (int j = 0; j < NFV; j++) {
      float a = fv[i], b = fv[j];
      cmp = cmp * 5 + ((a < b) | (a != b) << 1 | (a >= b) << 2);
    }
  printf("compares %x\n", cmp);

  /* Rounding modes on the explicit conversion and on arithmetic. */
  unsigned saved = get_fcsr();
  static volatile double halves[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 2.4999, -2.50001};
  for (unsigned mode = 0; mode < 4; mode++) {
    set_fcsr((saved & ~3u) | mode);
    unsigned r = 0;
    /* In mode 0 the eight results are 0, 2, 2, 0, -2, -2, 2, -3; toward zero they are 0, 1, 2, 0,
       -1, -2, 2, -2. */
    for (int i = 0; i < 8; i++)
      r = r * 7 + (unsigned)round_w_d(halves[i]);
    volatile double third = 1.0 / 3.0;
    volatile float fthird = 1.0f / 3.0f;
    printf("mode %d rounds %x", mode, r);
    pd(" third", third);
    pf("fthird", fthird);
    pf("narrow", (float)(1.0 + 1.0 / 16777216.0 + 1.0 / 1099511627776.0));
  }
  set_fcsr(saved);
  /* Drops the low 18 bits, which hold the rounding mode, flags, enables and causes. */
  printf("fcsr %x\n", get_fcsr() & ~0x3ffffu);
  return 3;
}
