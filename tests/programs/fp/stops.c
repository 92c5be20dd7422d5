/* Enabled floating-point exceptions stop the run: CASE 1 divides by zero
   with the Z enable set, CASE 2 writes the unimplemented-operation cause,
   CASE 3 compares a NaN signalling with the V enable set.  Output before
   the stop shows the run got there; nothing after it may appear. */
#include "runtime.h"
#include "fp.h"

static volatile float fa, fb, fr;

int main(void)
{
  printf("before\n");
  fa = 1.0f;
  fb = 0.0f;
#if CASE == 1
  set_fcsr(0x400); /* Z enable */
  fr = fa / fb;
#elif CASE == 2
  set_fcsr(0x20000);
#else
  fr = fb / fb; /* a NaN; V is not enabled yet */
  set_fcsr(0x800); /* V enable */
  __asm__ volatile("c.sf.s %0, %1" : : "f"(fr), "f"(fa) : "memory");
#endif
  printf("after\n");
  return 0;
}
