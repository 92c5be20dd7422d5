// Software IEEE-754 single and double arithmetic on an unpacked form.
//
// A value is unpacked into `sim_fpu` (class, sign, a 64-bit fraction with the
// implicit one at bit 60, an unbounded exponent), computed on exactly (with a
// sticky bit in bit 0), rounded to single or double by `sim_fpu_round_32` /
// `sim_fpu_round_64`, and packed. Operations never raise anything: they
// return a set of `sim_fpu_status` bits for the caller to act on.
#ifndef SIM_COMMON_SIM_FPU_H
#define SIM_COMMON_SIM_FPU_H

#include <cstdint>

#include "sim-types.h"

enum sim_fpu_class {
  sim_fpu_class_zero = 0,
  sim_fpu_class_snan = 1,
  sim_fpu_class_qnan = 2,
  sim_fpu_class_number = 3,
  sim_fpu_class_denorm = 4,
  sim_fpu_class_infinity = 5,
};

typedef struct _sim_fpu {
  sim_fpu_class class_;
  signed32 sign;
  unsigned64 fraction;
  signed32 normal_exp;
} sim_fpu;

enum sim_fpu_round {
  sim_fpu_round_default = 0,
  sim_fpu_round_near = 1,
  sim_fpu_round_zero = 2,
  sim_fpu_round_up = 3,
  sim_fpu_round_down = 4,
};

enum sim_fpu_denorm {
  sim_fpu_denorm_default = 0,
  sim_fpu_denorm_underflow_inexact = 1,
  sim_fpu_denorm_zero = 2,
};

enum sim_fpu_status {
  sim_fpu_status_invalid_snan = 1,
  sim_fpu_status_invalid_qnan = 2,
  sim_fpu_status_invalid_isi = 4,
  sim_fpu_status_invalid_idi = 8,
  sim_fpu_status_invalid_zdz = 16,
  sim_fpu_status_invalid_imz = 32,
  sim_fpu_status_invalid_cvi = 64,
  sim_fpu_status_invalid_div0 = 128,
  sim_fpu_status_invalid_cmp = 256,
  sim_fpu_status_invalid_sqrt = 512,
  sim_fpu_status_rounded = 1024,
  sim_fpu_status_inexact = 2048,
  sim_fpu_status_overflow = 4096,
  sim_fpu_status_underflow = 8192,
  sim_fpu_status_denorm = 16384,
};

// Bit names of the unpacked fraction.
inline constexpr int NR_FRAC_GUARD = 60;
inline constexpr unsigned64 IMPLICIT_1 = unsigned64(1) << 60;
inline constexpr unsigned64 IMPLICIT_2 = unsigned64(1) << 61;
inline constexpr unsigned64 IMPLICIT_4 = unsigned64(1) << 62;
constexpr unsigned64 LSBIT64(int n) { return unsigned64(1) << n; }

// A packed double moved between its bit pattern and a host double.
union sim_fpu_map {
  double d;
  unsigned64 i;
};

// Shared constants; sim_fpu_qnan is the default NaN of invalid operations.
extern const sim_fpu sim_fpu_zero;
extern const sim_fpu sim_fpu_qnan;
extern const sim_fpu sim_fpu_one;
extern const sim_fpu sim_fpu_two;
extern const sim_fpu sim_fpu_max32;
extern const sim_fpu sim_fpu_max64;

// Unpacking and packing (every bit pattern survives a round trip).
void sim_fpu_32to(sim_fpu *f, unsigned32 s);
void sim_fpu_64to(sim_fpu *f, unsigned64 s);
void sim_fpu_232to(sim_fpu *f, unsigned32 h, unsigned32 l);
void sim_fpu_to32(unsigned32 *s, const sim_fpu *f);
void sim_fpu_to64(unsigned64 *u, const sim_fpu *f);
void sim_fpu_to232(unsigned32 *h, unsigned32 *l, const sim_fpu *f);

// Raw fraction import/export; precision counts the bits below the implicit one.
void sim_fpu_fractionto(sim_fpu *f, int sign, int normal_exp, unsigned64 fraction, int precision);
unsigned64 sim_fpu_tofraction(const sim_fpu *d, int precision);

// Rounding in place to single or double range and precision.
int sim_fpu_round_32(sim_fpu *f, sim_fpu_round round, sim_fpu_denorm denorm);
int sim_fpu_round_64(sim_fpu *f, sim_fpu_round round, sim_fpu_denorm denorm);

// Arithmetic (results unrounded). Negation and absolute value may write
// their operand; the others need a distinct result object.
typedef int sim_fpu_op1(sim_fpu *f, const sim_fpu *r);
typedef int sim_fpu_op2(sim_fpu *f, const sim_fpu *l, const sim_fpu *r);
sim_fpu_op2 sim_fpu_add;
sim_fpu_op2 sim_fpu_sub;
sim_fpu_op2 sim_fpu_mul;
sim_fpu_op2 sim_fpu_div;
sim_fpu_op2 sim_fpu_max;
sim_fpu_op2 sim_fpu_min;
sim_fpu_op1 sim_fpu_neg;
sim_fpu_op1 sim_fpu_abs;
sim_fpu_op1 sim_fpu_inv;
sim_fpu_op1 sim_fpu_sqrt;

// Integer conversions. Integer to sim_fpu is exact (a 64-bit magnitude wider
// than the fraction keeps a sticky bit); to a signed integer rounds by
// `round` and saturates with invalid_cvi; to unsigned truncates.
int sim_fpu_i32to(sim_fpu *f, signed32 i, sim_fpu_round round);
int sim_fpu_u32to(sim_fpu *f, unsigned32 u, sim_fpu_round round);
int sim_fpu_i64to(sim_fpu *f, signed64 i, sim_fpu_round round);
int sim_fpu_u64to(sim_fpu *f, unsigned64 u, sim_fpu_round round);
int sim_fpu_to32i(signed32 *i, const sim_fpu *f, sim_fpu_round round);
int sim_fpu_to32u(unsigned32 *u, const sim_fpu *f, sim_fpu_round round);
int sim_fpu_to64i(signed64 *i, const sim_fpu *f, sim_fpu_round round);
int sim_fpu_to64u(unsigned64 *u, const sim_fpu *f, sim_fpu_round round);

// Host doubles (traces).
double sim_fpu_2d(const sim_fpu *s);
void sim_fpu_d2(sim_fpu *f, double d);

// Classification and accessors.
int sim_fpu_is_nan(const sim_fpu *d);
int sim_fpu_is_qnan(const sim_fpu *d);
int sim_fpu_is_snan(const sim_fpu *d);
int sim_fpu_is_zero(const sim_fpu *d);
int sim_fpu_is_infinity(const sim_fpu *d);
int sim_fpu_is_number(const sim_fpu *d);
int sim_fpu_is_denorm(const sim_fpu *d);
int sim_fpu_sign(const sim_fpu *d);
int sim_fpu_exp(const sim_fpu *d);
unsigned64 sim_fpu_fraction(const sim_fpu *d);
unsigned64 sim_fpu_guard(const sim_fpu *d, int is_double);

// Class-and-sign code (1 snan .. 10 plus zero, -1 bad class) and the code of
// l - r.
int sim_fpu_is(const sim_fpu *d);
int sim_fpu_cmp(const sim_fpu *l, const sim_fpu *r);

// Comparisons: the outcome through *is, NaN operands reported in the status.
int sim_fpu_lt(int *is, const sim_fpu *l, const sim_fpu *r);
int sim_fpu_le(int *is, const sim_fpu *l, const sim_fpu *r);
int sim_fpu_eq(int *is, const sim_fpu *l, const sim_fpu *r);
int sim_fpu_ne(int *is, const sim_fpu *l, const sim_fpu *r);
int sim_fpu_ge(int *is, const sim_fpu *l, const sim_fpu *r);
int sim_fpu_gt(int *is, const sim_fpu *l, const sim_fpu *r);
int sim_fpu_is_lt(const sim_fpu *l, const sim_fpu *r);
int sim_fpu_is_le(const sim_fpu *l, const sim_fpu *r);
int sim_fpu_is_eq(const sim_fpu *l, const sim_fpu *r);
int sim_fpu_is_ne(const sim_fpu *l, const sim_fpu *r);
int sim_fpu_is_ge(const sim_fpu *l, const sim_fpu *r);
int sim_fpu_is_gt(const sim_fpu *l, const sim_fpu *r);

// Printing through a caller's printf-like callback.
typedef void sim_fpu_print_func(void *arg, const char *fmt, ...);
void sim_fpu_print_fpu(const sim_fpu *f, sim_fpu_print_func *print, void *arg);
void sim_fpu_printn_fpu(const sim_fpu *f, sim_fpu_print_func *print, int digits, void *arg);
void sim_fpu_print_status(int status, sim_fpu_print_func *print, void *arg);

#endif
