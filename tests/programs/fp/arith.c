/* Hard-float arithmetic in single and double under the four rounding
   modes: every result is printed as its bit pattern with the FCSR cause and
   flag fields the operation left.  NaN results print as "nan" (their bit
   patterns are a platform choice); no operand is a NaN.  */
#include "runtime.h"
#include "fp.h"

static const unsigned single_ops[] = {
  0x3f800000, /* 1 */        0xbf800000, /* -1 */       0x40400000, /* 3 */
  0x3dcccccd, /* 0.1 */      0x7149f2ca, /* 1e30 */     0x0da24260, /* 1e-30 */
  0x7f7fffff, /* max */      0x00800000, /* min normal */ 0x00000001, /* min denormal */
  0x00000000, /* +0 */       0x80000000, /* -0 */       0x7f800000, /* inf */
  0x4b800001, /* 2^24 + 2 */ 0x33800000, /* 2^-24 */
};
#define NS (sizeof single_ops / sizeof single_ops[0])

static const unsigned long long double_ops[] = {
  0x3ff0000000000000ull, 0xbff0000000000000ull, 0x4008000000000000ull,
  0x3fb999999999999aull, 0x7fefffffffffffffull, 0x0010000000000000ull,
  0x0000000000000001ull, 0x0000000000000000ull, 0x8000000000000000ull,
  0x7ff0000000000000ull, 0x3ca0000000000000ull, 0x4340000000000001ull,
  0x7e37e43c8800759cull, /* 1e300 */
};
#define ND (sizeof double_ops / sizeof double_ops[0])

static const char *const names[] = {"add", "sub", "mul", "div"};

static volatile float fa, fb, fr;
static volatile double da, db, dr;

static void single_op(int op)
{
  switch (op) {
  case 0: fr = fa + fb; break;
  case 1: fr = fa - fb; break;
  case 2: fr = fa * fb; break;
  default: fr = fa / fb; break;
  }
}

static void double_op(int op)
{
  switch (op) {
  case 0: dr = da + db; break;
  case 1: dr = da - db; break;
  case 2: dr = da * db; break;
  default: dr = da / db; break;
  }
}

int main(void)
{
  for (int rm = 0; rm < 4; rm++) {
    for (unsigned i = 0; i < NS; i++) {
      for (unsigned j = 0; j < NS; j++) {
        for (int op = 0; op < 4; op++) {
          fa = f_bits(single_ops[i]);
          fb = f_bits(single_ops[j]);
          set_fcsr(rm);
          single_op(op);
          unsigned status = get_fcsr();
          printf("%s.s rm%d %x %x: ", names[op], rm, single_ops[i], single_ops[j]);
          print_single(fr);
          print_status(status);
        }
      }
      fa = f_bits(single_ops[i]);
      set_fcsr(rm);
      fr = sqrt_s(fa);
      unsigned status = get_fcsr();
      printf("sqrt.s rm%d %x: ", rm, single_ops[i]);
      print_single(fr);
      print_status(status);
    }
    for (unsigned i = 0; i < ND; i++) {
      for (unsigned j = 0; j < ND; j++) {
        for (int op = 0; op < 4; op++) {
          da = d_bits(double_ops[i]);
          db = d_bits(double_ops[j]);
          set_fcsr(rm);
          double_op(op);
          unsigned status = get_fcsr();
          printf("%s.d rm%d %x:%x %x:%x: ", names[op], rm, hi(double_ops[i]), lo(double_ops[i]),
                 hi(double_ops[j]), lo(double_ops[j]));
          print_double(dr);
          print_status(status);
        }
      }
      da = d_bits(double_ops[i]);
      set_fcsr(rm);
      dr = sqrt_d(da);
      unsigned status = get_fcsr();
      printf("sqrt.d rm%d %x:%x: ", rm, hi(double_ops[i]), lo(double_ops[i]));
      print_double(dr);
      print_status(status);
    }
  }
  /* Flags are sticky across operations; the cause shows only the last. */
  set_fcsr(0);
  fa = 1.0f;
  fb = 3.0f;
  fr = fa / fb;
  fb = 0.0f;
  fr = fa / fb;
  fr = fa * fa;
  print_status(get_fcsr());
  return 0;
}
