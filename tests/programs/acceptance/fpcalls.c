/* Floating-point values live across calls: the caller keeps singles in
   the callee-saved registers (two to a pair) while callees save and
   restore those pairs as doublewords; also recursion with float and
   double arguments and results, calls through pointers, and mixed
   integer and floating arguments (doubles that travel in integer
   registers and come back through the coprocessor moves). */
#include "runtime.h"

static unsigned fb(float f) { union { float f; unsigned u; } v = { f }; return v.u; }
static unsigned long long db(double d) { union { double d; unsigned long long u; } v = { d }; return v.u; }
static void pd(const char *label, double d)
{
  unsigned long long b = db(d);
  printf("%s %x:%x\n", label, (unsigned)(b >> 32), (unsigned)b);
}

static volatile float fin[8] = {1.5f, 2.25f, 3.125f, -4.0f, 5.5f, 6.75f, 7.0f, 8.5f};
static volatile double din[4] = {1.0, 2.0, 3.0, 4.0};

__attribute__((noinline)) double leaf(double y) { return y * 0.5; }

/* Enough doubles live across a call to need the callee-saved pairs. */
__attribute__((noinline)) double work(double x)
{
  double a = x * din[0], b = x + din[1], c = x - din[2], d = x / din[3];
  double r = leaf(a);
  return r + a * b + c * d + a + b + c + d;
}

__attribute__((noinline)) float fwork(float x)
{
  float a = x * fin[0], b = x + fin[1], c = x - fin[2], d = x / fin[3];
  float e = x * fin[4], f = x + fin[5];
  double r = work((double)a);
  return (float)r + a * b + c * d + e * f + a + b + c + d + e + f;
}

static float sum_tree(int depth, float scale)
{
  if (depth == 0)
    return scale;
  float left = sum_tree(depth - 1, scale * 0.5f);
  float right = sum_tree(depth - 1, scale * 0.25f);
  return left + right * 1.5f + scale;
}

static double power(double base, int n)
{
  if (n == 0)
    return 1.0;
  double half = power(base, n / 2);
  return n % 2 ? half * half * base : half * half;
}

static float f_add(float a, float b) { return a + b; }
static float f_mul(float a, float b) { return a * b; }
static float f_sub(float a, float b) { return a - b; }
static float (*const volatile fops[3])(float, float) = {f_add, f_mul, f_sub};

__attribute__((noinline)) double mixed1(int a, double b) { return a * b; }
__attribute__((noinline)) double mixed2(float a, int b, double c) { return a + b + c; }
__attribute__((noinline)) float mixed3(int a, float b, float c, double d, float e)
{
  return (float)(a * b - c * d + e);
}
__attribute__((noinline)) double mixed4(double a, float b, float c) { return a * b + c; }
__attribute__((noinline)) double mixed5(int a, int b, int c, double d, double e)
{
  return a + b + c + d * e;
}

int main(void)
{
  float s0 = fin[0], s1 = fin[1], s2 = fin[2], s3 = fin[3];
  float s4 = fin[4], s5 = fin[5], s6 = fin[6], s7 = fin[7];
  double t = 0;
  for (int i = 0; i < 4; i++) {
    t += work((double)i);
    s0 = s0 * s1 + s2; s1 = s1 * s3 - s4; s2 = s2 + s5 * s6; s3 = s3 - s7;
    s4 = s4 * 1.5f; s5 = s5 + s0; s6 = s6 - s1; s7 = s7 * s2;
    t += fwork(s0 - s7);
  }
  printf("singles %x %x %x %x", fb(s0), fb(s1), fb(s2), fb(s3));
  printf(" %x %x %x %x\n", fb(s4), fb(s5), fb(s6), fb(s7));
  pd("total", t);
  printf("tree %x\n", fb(sum_tree(8, 3.0f)));
  pd("power", power(1.0001, 1000));
  pd("power neg", power(-1.5, 33));
  float acc = 1.0f;
  for (int i = 0; i < 30; i++)
    acc = fops[i % 3](acc, (float)i * 0.375f);
  printf("pointers %x\n", fb(acc));
  int vi = (int)din[3] + 3;
  pd("mixed1", mixed1(vi, din[0] * 1.25));
  pd("mixed2", mixed2(fin[0] * 0.2f, vi, din[1]));
  printf("mixed3 %x\n", fb(mixed3(vi, fin[2], fin[3], din[2], fin[4])));
  pd("mixed4", mixed4(din[3], fin[5], fin[6] * 2));
  pd("mixed5", mixed5(vi, -vi, vi * 3, din[1], din[2] * 0.1));
  return 0;
}
