/* A program that spends nearly all its time in one 16-byte loop at
   0x80020010 (ITERATIONS times round, four instructions each). */
        .set    noreorder
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        li      $t0, ITERATIONS         /* 0x80020000: lui and ori */
        nop
        nop
loop:   addiu   $t0, $t0, -1            /* 0x80020010 */
        nop
        bne     $t0, $zero, loop
        nop
        li      $a0, 0                  /* 0x80020020 */
        break   1023
