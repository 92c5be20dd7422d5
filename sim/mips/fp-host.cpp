// The host floating-point fast path (fp-host.h): the forms by operation, for
// the coprocessor-1 model's general path.
#include "fp-host.h"

// Turns an operation known only at run time into the matching template instance, so that each case
// runs just its own range checks and residual test. A false return leaves the outputs without
// meaning: a zero divisor, for one, writes both and is still refused.
bool fp_host_double(fp_host_op op, uint64_t a, uint64_t b, uint64_t *result, bool *inexact) {
  switch (op) {
  case fp_host_add: return fp_host_double_op<fp_host_add>(a, b, result, inexact);
  case fp_host_sub: return fp_host_double_op<fp_host_sub>(a, b, result, inexact);
  case fp_host_mul: return fp_host_double_op<fp_host_mul>(a, b, result, inexact);
  case fp_host_div: return fp_host_double_op<fp_host_div>(a, b, result, inexact);
  case fp_host_sqrt: return fp_host_double_op<fp_host_sqrt>(a, b, result, inexact);
  }
  // A value outside the enumeration is refused like an unsuitable operand, so the caller falls
  // back to soft-float.
  return false;
}

bool fp_host_single(fp_host_op op, uint32_t a, uint32_t b, uint32_t *result, bool *inexact) {
  switch (op) {
  case fp_host_add: return fp_host_single_op<fp_host_add>(a, b, result, inexact);
  case fp_host_sub: return fp_host_single_op<fp_host_sub>(a, b, result, inexact);
  case fp_host_mul: return fp_host_single_op<fp_host_mul>(a, b, result, inexact);
  case fp_host_div: return fp_host_single_op<fp_host_div>(a, b, result, inexact);
  case fp_host_sqrt: return fp_host_single_op<fp_host_sqrt>(a, b, result, inexact);
  }
  return false;
}
