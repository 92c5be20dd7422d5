/* qemu-mipsel: a static o32 Linux program with no C library; the memory
   functions come from the test programs' runtime (string.c). */
typedef unsigned int size_t;

int main(void);

static long syscall3(long nr, long a, long b, long c)
{
  register long v0 __asm__("$2") = nr;
  register long a0 __asm__("$4") = a;
  register long a1 __asm__("$5") = b;
  register long a2 __asm__("$6") = c;
  register long a3 __asm__("$7");
  __asm__ volatile("syscall"
                   : "+r"(v0), "=r"(a3)
                   : "r"(a0), "r"(a1), "r"(a2)
                   : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15",
                     "$24", "$25", "hi", "lo", "memory");
  return v0;
}

void bench_write(const char *s, size_t n)
{
  syscall3(4004, 1, (long)s, (long)n); /* write */
}

__attribute__((noreturn)) void bench_start(void)
{
  int status = main();
  for (;;)
    syscall3(4246, status, 0, 0); /* exit_group */
}

__asm__(".text\n"
        ".globl _start\n"
        ".set noreorder\n"
        "_start:\n"
        "  addiu $sp, $sp, -32\n"
        "  jal bench_start\n"
        "  nop\n"
        ".set reorder\n");
