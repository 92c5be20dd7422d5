/* The compiler's atomic operations on words, halfwords and bytes: LL/SC
   loops with SYNC, masked sub-word updates, compare-and-swap that
   succeeds and fails. */
#include "runtime.h"
static volatile unsigned w = 5;
static volatile unsigned short hw = 0xfff0;
static volatile unsigned char bw = 250;
int main(void)
{
  unsigned h = 0;
  for (int i = 0; i < 20; i++) {
    h = h * 31 + __atomic_fetch_add(&w, i, __ATOMIC_SEQ_CST);
    h = h * 31 + __sync_val_compare_and_swap(&w, 47, 1000u);
    h = h * 31 + __atomic_exchange_n(&hw, (unsigned short)(hw + 7), __ATOMIC_SEQ_CST);
    h = h * 31 + __atomic_fetch_xor(&bw, (unsigned char)(i * 3), __ATOMIC_RELAXED);
    h = h * 31 + __sync_bool_compare_and_swap(&bw, 0xaa, 0x55);
    unsigned expected = w;
    h = h * 31 + __atomic_compare_exchange_n(&w, &expected, expected * 3, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    h = h * 31 + __atomic_fetch_sub(&hw, 3, __ATOMIC_ACQ_REL);
  }
  __sync_synchronize();
  printf("%x %x %x %x\n", h, w, hw, bw);
  return 0;
}
