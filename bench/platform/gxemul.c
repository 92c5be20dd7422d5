/* gxemul's test machine (-E testmips): a console byte port at physical
   0x10000000 and a halt port at 0x10000010, reached through kseg1. The
   start-up sets the stack, enables coprocessor 1 with 32-bit registers,
   clears .bss and halts the machine when main returns. */
typedef unsigned int size_t;

int main(void);
extern char _fbss[], _end[];

#define CONSOLE ((volatile unsigned char *)0xb0000000)
#define HALT ((volatile unsigned char *)0xb0000010)

void bench_write(const char *s, size_t n)
{
  while (n--)
    *CONSOLE = (unsigned char)*s++;
}

__attribute__((noreturn)) void bench_start(void)
{
  for (char *p = _fbss; p < _end; p++)
    *p = 0;
  main();
  for (;;)
    *HALT = 0;
}

__asm__(".section .text.start,\"ax\",@progbits\n"
        ".globl _start\n"
        ".set noreorder\n"
        "_start:\n"
        "  lui $sp, %hi(_stack_top)\n"
        "  addiu $sp, $sp, %lo(_stack_top)\n"
        "  addiu $sp, $sp, -32\n"
        "  mfc0 $8, $12\n"
        "  lui $9, 0x2000\n"          /* CU1 */
        "  or $8, $8, $9\n"
        "  lui $9, 0x0400\n"          /* FR off */
        "  nor $9, $9, $0\n"
        "  and $8, $8, $9\n"
        "  mtc0 $8, $12\n"
        "  nop\n"
        "  jal bench_start\n"
        "  nop\n"
        ".set reorder\n"
        ".text\n");
