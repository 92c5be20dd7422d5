// The host's IEEE arithmetic as a fast path of the coprocessor-1 model's
// add, subtract, multiply, divide and square root, for the case that needs
// nothing the host does differently: round to nearest, no flush to zero, no
// exception enabled (the caller checks those), normal operands and a normal
// result far enough from the underflow range that the error-free residuals
// below are exact. Inexact is then found exactly: by the error of the sum
// (TwoSum), or by the residual of the product, quotient or root (an FMA, or
// the double product of two singles). Anything else is refused and goes to
// the soft-float unit.
#ifndef SIM_MIPS_FP_HOST_H
#define SIM_MIPS_FP_HOST_H

#include <cstdint>

enum fp_host_op { fp_host_add, fp_host_sub, fp_host_mul, fp_host_div, fp_host_sqrt };

// Computes `op` on the register images (single in the low 32 bits); true
// with the result and whether it is inexact, or false for the soft-float
// unit. b is ignored for the square root.
bool fp_host_double(fp_host_op op, uint64_t a, uint64_t b, uint64_t *result, bool *inexact);
bool fp_host_single(fp_host_op op, uint32_t a, uint32_t b, uint32_t *result, bool *inexact);

#endif
