/* Helpers of the floating-point test programs: bit patterns, FCSR access,
   the instructions C does not reach, and printing. */
#ifndef FP_H
#define FP_H

#include "runtime.h"

/* Gives the test programs bit-level access to floats and doubles, control of FCSR and wrappers for
   single instructions. A caller builds an operand from bits, writes FCSR, runs one operation,
   reads FCSR and prints both. Unions reinterpret the bits without a conversion, and printing uses
   integers only. */
static inline float f_bits(unsigned b)
{
  union { unsigned u; float f; } v = { b };
  return v.f;
}
static inline unsigned bits_f(float f)
{
  union { float f; unsigned u; } v = { f };
  return v.u;
}
static inline double d_bits(unsigned long long b)
{
  union { unsigned long long u; double d; } v = { b };
  return v.d;
}
static inline unsigned long long bits_d(double d)
{
  union { double d; unsigned long long u; } v = { d };
  return v.u;
}
static inline unsigned hi(unsigned long long v) { return (unsigned)(v >> 32); }
static inline unsigned lo(unsigned long long v) { return (unsigned)v; }

static inline unsigned get_fcsr(void)
{
  unsigned v;
  /* The memory clobber keeps volatile loads and stores on their side of the access; arithmetic
     held purely in registers is not pinned by it. */
  __asm__ volatile("cfc1 %0, $31" : "=r"(v) : : "memory");
  return v;
}
static inline void set_fcsr(unsigned v)
{
  /* Replaces the whole register, enables included. Setting a cause bit together with its enable
     raises the exception at once. */
  __asm__ volatile("ctc1 %0, $31" : : "r"(v) : "memory");
}

/* The reciprocal forms need MIPS IV, which push and pop confine to this one instruction. */
#define FP_UNARY(name, insn, type)                                   \
  static inline type name(type a)                                    \
  {                                                                  \
    type r;                                                          \
    __asm__ volatile(".set push\n.set mips4\n" insn " %0, %1\n.set pop" \
                     : "=f"(r) : "f"(a) : "memory");                 \
    return r;                                                        \
  }
FP_UNARY(sqrt_s, "sqrt.s", float)
FP_UNARY(sqrt_d, "sqrt.d", double)
FP_UNARY(recip_s, "recip.s", float)
FP_UNARY(recip_d, "recip.d", double)
FP_UNARY(rsqrt_s, "rsqrt.s", float)
FP_UNARY(rsqrt_d, "rsqrt.d", double)
FP_UNARY(abs_s, "abs.s", float)
FP_UNARY(neg_d, "neg.d", double)

static inline int is_nan_f(unsigned b) { return (b & 0x7f800000) == 0x7f800000 && (b & 0x007fffff); }
static inline int is_nan_d(unsigned long long b)
{
  /* An all-ones exponent with a zero fraction is infinity, so the fraction must be nonzero. */
  return (b & 0x7ff0000000000000ull) == 0x7ff0000000000000ull && (b & 0x000fffffffffffffull);
}

static inline void print_single(float f)
{
  unsigned b = bits_f(f);
  if (is_nan_f(b))
    printf("nan");
  else
    printf("%x", b);
}
static inline void print_double(double d)
{
  unsigned long long b = bits_d(d);
  if (is_nan_d(b))
    printf("nan");
  else
    printf("%x:%x", hi(b), lo(b));
}
static inline void print_status(unsigned fcsr)
{
  /* Cause has six bits and flags five, as unimplemented operation has no flag. 0x1004 prints cause
     1 flags 1, inexact in both. */
  printf(" cause %x flags %x\n", (fcsr >> 12) & 0x3f, (fcsr >> 2) & 0x1f);
}

#endif
