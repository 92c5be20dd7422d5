/* Control flow and the less common integer forms: switch jump tables,
   calls through pointers, branch-likely (taken and nullified slots),
   LL/SC and conditional moves. */
#include "e2e.h"

static unsigned classify(unsigned v)
{
  /* The remainder is 0 to 10, so default handles only 10. For example, 13 leaves 2 and returns
     1013. */
  switch (v % 11) {   /* dense enough for a jump table */
  case 0: return v * 3;
  case 1: return v ^ 0x55;
  case 2: return v + 1000;
  case 3: return v >> 2;
  case 4: return ~v;
  case 5: return v << 3;
  case 6: return v - 77;
  case 7: return v | 0x100;
  case 8: return v & 0xf0f0;
  case 9: return v * v;
  default: return 12345;
  }
}

static unsigned add(unsigned a, unsigned b) { return a + b; }
static unsigned sub(unsigned a, unsigned b) { return a - b; }
static unsigned xor_(unsigned a, unsigned b) { return a ^ b; }
/* The volatile elements are reloaded for each call, so the compiler cannot replace the indirect
   calls with direct or inlined ones. */
static unsigned (*const volatile ops[])(unsigned, unsigned) = {add, sub, xor_};

/* Counts down with a branch-likely loop: the slot's increment runs only
   when the branch is taken. */
static unsigned likely_loop(unsigned n)
{
  unsigned slots = 0;
  /* The loop decrements before testing, so zero would wrap to 0xffffffff and run about 2^32 times.
     Otherwise the result is n - 1: 9 for 10, and 0 for 1. */
  if (n == 0)
    return 0;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n"
      "1:\taddiu %0, %0, -1\n\t"
      "bnel %0, $zero, 1b\n\t"
      "addiu %1, %1, 1\n\t"
      ".set pop"
      : "+r"(n), "+r"(slots));
  return slots;
}

/* Branch-likely not taken: the slot word is skipped. */
static unsigned likely_skip(unsigned a, unsigned b)
{
  /* Equal inputs run the slot and jump past the second add, giving 5. Unequal inputs nullify the
     slot and give 100; a plain beq would give 105. */
  unsigned r = 0;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n\t"
      "beql %1, %2, 1f\n\t"
      "addiu %0, %0, 5\n\t"
      "addiu %0, %0, 100\n"
      "1:\t.set pop"
      : "+r"(r)
      : "r"(a), "r"(b));
  return r;
}

/* sc replaces tmp with 1 on success or 0 if the link was lost, and a 0 retries from the ll with a
   fresh value. Both outputs are early-clobbered because p and v are needed again on a retry. */
static unsigned atomic_add(volatile unsigned *p, unsigned v)
{
  unsigned old, tmp;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n"
      "1:\tll %0, 0(%2)\n\t"
      "addu %1, %0, %3\n\t"
      "sc %1, 0(%2)\n\t"
      "beq %1, $zero, 1b\n\t"
      "nop\n\t"
      ".set pop"
      : "=&r"(old), "=&r"(tmp)
      : "r"(p), "r"(v)
      : "memory");
  return old;
}

static unsigned select(unsigned cond, unsigned a, unsigned b)
{
  /* movn writes r only when cond is nonzero, so r must already hold b and be passed as an input
     too ("+r"). */
  unsigned r = b;
  __asm__(".set push\n\t.set mips4\n\tmovn %0, %1, %2\n\t.set pop"
          : "+r"(r) : "r"(a), "r"(cond));
  return r;
}

static unsigned select_zero(unsigned cond, unsigned a, unsigned b)
{
  unsigned r = b;
  __asm__(".set push\n\t.set mips4\n\tmovz %0, %1, %2\n\t.set pop"
          : "+r"(r) : "r"(a), "r"(cond));
  return r;
}

static volatile unsigned counter = 40;

int main(void)
{
  unsigned h = 0;
  for (unsigned v = 0; v < 200; v++)
    h = mix(h, classify(v * 2654435761u));
  put_val("switch", h);

  h = 0;
  /* The running checksum is also the second operand, so one wrong call carries into the following
     ones. */
  for (unsigned i = 0; i < 30; i++)
    h = mix(h, ops[i % 3](i * 1000003u, h));
  put_val("pointers", h);

  put_val("likely loop 10", likely_loop(10));
  put_val("likely loop 1", likely_loop(1));
  put_val("likely taken", likely_skip(3, 3));
  put_val("likely not taken", likely_skip(3, 4));

  unsigned olds = 0;
  /* Starting from 40, the old values are 40, 41, 43, 46 and 50, and the counter ends at 55,
     printed as 0x00000037. */
  for (unsigned i = 1; i <= 5; i++)
    olds = mix(olds, atomic_add(&counter, i));
  put_val("ll/sc olds", olds);
  put_val("ll/sc counter", counter);

  /* movn picks 11 for a nonzero condition and 22 for zero; movz does the reverse. */
  put_val("movn set", select(1, 11, 22));
  put_val("movn clear", select(0, 11, 22));
  put_val("movz set", select_zero(1, 11, 22));
  put_val("movz clear", select_zero(0, 11, 22));
  return 0;
}
