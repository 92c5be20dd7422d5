/* Conditional traps that must not fire (every compare form, register and
   immediate, on boundary values), branch-likely slots, LL/SC sequences,
   and a chosen ending: ENDING 0 returns from main, 1 exits through the
   monitor, 2 a taken trap, 3 a division by zero (the compiler's check),
   4 a break with a halt code, 5 an ordinary break, 6 a signed add that
   overflows, 7 a misaligned word load, 8 a system call. */
#include "runtime.h"

#ifndef ENDING
#define ENDING 0
#endif

static unsigned h = 1;

static void note(unsigned v)
{
  h ^= v;
  h = (h << 3 | h >> 29) * 0x2545f491u;
}

static void put_hex(const char *label, unsigned v)
{
  printf("%s %x\n", label, v);
}

static volatile int vals[] = {
  0, 1, -1, 2, -2, 0x7fff, -0x8000, 0x7fffffff, -0x7fffffff - 1, 12345,
};
#define NV (int)(sizeof vals / sizeof vals[0])

/* Each trap is placed only where its condition is false, so reaching the
   end shows that none fired; the count of traps run is checked too. */
static unsigned traps_not_taken(void)
{
  unsigned ran = 0;
  for (int i = 0; i < NV; i++)
    for (int j = 0; j < NV; j++) {
      int a = vals[i], b = vals[j];
      if (a != b) {
        __asm__ volatile("teq %0, %1" : : "r"(a), "r"(b));
        ran++;
      } else {
        __asm__ volatile("tne %0, %1" : : "r"(a), "r"(b));
        ran++;
      }
      if (a < b) {
        __asm__ volatile("tge %0, %1" : : "r"(a), "r"(b));
        ran++;
      } else {
        __asm__ volatile("tlt %0, %1" : : "r"(a), "r"(b));
        ran++;
      }
      if ((unsigned)a < (unsigned)b) {
        __asm__ volatile("tgeu %0, %1" : : "r"(a), "r"(b));
        ran++;
      } else {
        __asm__ volatile("tltu %0, %1" : : "r"(a), "r"(b));
        ran++;
      }
    }
  for (int i = 0; i < NV; i++) {
    int a = vals[i];
    if (a < -5)
      __asm__ volatile("tgei %0, -5" : : "r"(a));
    else
      __asm__ volatile("tlti %0, -5" : : "r"(a));
    /* The unsigned immediate forms compare with the sign-extended
       immediate: -5 is 0xfffffffb. */
    if ((unsigned)a < 0xfffffffbu)
      __asm__ volatile("tgeiu %0, -5" : : "r"(a));
    else
      __asm__ volatile("tltiu %0, -5" : : "r"(a));
    if (a != 0x7fff)
      __asm__ volatile("teqi %0, 0x7fff" : : "r"(a));
    if (a == -0x8000)
      __asm__ volatile("tnei %0, -0x8000" : : "r"(a));
    ran += 3;
  }
  return ran;
}

/* Branch-likely forms: the slot adds its bit only when the branch is
   taken.  Each returns the bits of the slots that ran. */
static unsigned likely_forms(int a, int b)
{
  unsigned r = 0;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n\t"
      "beql %1, %2, 1f\n\t"
      "ori %0, %0, 1\n"
      "1:\tbnel %1, %2, 2f\n\t"
      "ori %0, %0, 2\n"
      "2:\tblezl %1, 3f\n\t"
      "ori %0, %0, 4\n"
      "3:\tbgtzl %1, 4f\n\t"
      "ori %0, %0, 8\n"
      "4:\tbltzl %1, 5f\n\t"
      "ori %0, %0, 16\n"
      "5:\tbgezl %1, 6f\n\t"
      "ori %0, %0, 32\n"
      "6:\t.set pop"
      : "+r"(r)
      : "r"(a), "r"(b));
  return r;
}

/* The linking likely forms: the call happens only when taken, and the
   slot runs only then; ra is saved around the sequence. */
static unsigned likely_links(int a)
{
  unsigned r = 0;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n\t"
      "move $t8, $ra\n\t"
      "bltzall %1, 1f\n\t"
      "ori %0, %0, 1\n\t"
      "b 2f\n\t"
      "nop\n"
      "1:\tjr $ra\n\t"
      "ori %0, %0, 2\n"
      "2:\tbgezall %1, 3f\n\t"
      "ori %0, %0, 4\n\t"
      "b 4f\n\t"
      "nop\n"
      "3:\tjr $ra\n\t"
      "ori %0, %0, 8\n"
      "4:\tmove $ra, $t8\n\t"
      ".set pop"
      : "+r"(r)
      : "r"(a)
      : "$24", "$31");
  return r;
}

/* LL/SC: an SC after a completed sequence succeeds; an SC with no LL
   before it since the last monitor call fails. */
static volatile unsigned cell;

static unsigned fetch_or(unsigned v)
{
  unsigned old, tmp;
  __asm__ volatile(
      ".set push\n\t.set noreorder\n"
      "1:\tll %0, 0(%2)\n\t"
      "or %1, %0, %3\n\t"
      "sc %1, 0(%2)\n\t"
      "beqz %1, 1b\n\t"
      "nop\n\t"
      ".set pop"
      : "=&r"(old), "=&r"(tmp)
      : "r"(&cell), "r"(v)
      : "memory");
  return old;
}

static unsigned sc_result(unsigned v)
{
  __asm__ volatile("sc %0, 0(%1)" : "+r"(v) : "r"(&cell) : "memory");
  return v;
}

static volatile int divisor = 0;

int main(void)
{
  unsigned ran = traps_not_taken();
  put_hex("traps run", ran);
  for (int i = 0; i < NV; i++)
    for (int j = 0; j < NV; j += 3)
      note(likely_forms(vals[i], vals[j]));
  put_hex("likely", h);
  put_hex("likely links -3", likely_links(-3));
  put_hex("likely links 0", likely_links(0));
  for (unsigned i = 0; i < 12; i++)
    note(fetch_or(1u << (i * 5 % 32)));
  put_hex("ll/sc", h);
  put_hex("cell", cell);
  /* The print above was a monitor call (here) or a system call (on the
     emulator): both clear the link, so a lone SC fails. */
  put_hex("lone sc", sc_result(5));
  put_hex("cell after", cell);

  switch ((int)ENDING + 0 * vals[0]) {
  case 1:
    exit(77);
  case 2:
    __asm__ volatile("tgei %0, 3" : : "r"(vals[9]));
    break;
  case 3:
    return 100 / divisor;
  case 4:
    __asm__ volatile("li $a0, 9\n\tbreak 0x3ff" : : : "$4");
    break;
  case 5:
    __asm__ volatile("break 5");
    break;
  case 6: {
    int r;
    __asm__ volatile("add %0, %1, %1" : "=r"(r) : "r"(vals[7]));
    return r;
  }
  case 7:
    return *(volatile int *)((volatile char *)&vals[2] + 2);
  case 8:
    __asm__ volatile("li $v0, 4020\n\tsyscall" : : : "$2", "$7", "memory");
    break;
  }

  return ENDING == 0 ? 200 : 1;
}
