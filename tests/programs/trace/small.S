/* A few instructions of known layout for the trace, watchpoint and cache
   trace tests: ALU records, a memory read, branch-likely forms taken and
   not taken, a call to code 256 bytes further on, and the BREAK exit. */
        .set    noreorder
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        addiu   $t0, $zero, 5           /* 0x80020000 */
        addu    $t1, $t0, $t0           /* 0x80020004 */
        lui     $t2, 0x8002             /* 0x80020008 */
        lw      $t3, 0($t2)             /* 0x8002000c */
        mult    $t0, $t1                /* 0x80020010 */
        beql    $zero, $t0, 1f          /* 0x80020014 not taken: slot skipped */
        addiu   $t4, $zero, 1           /* 0x80020018 */
        bnel    $t0, $t0, 1f            /* 0x8002001c not taken */
        addiu   $t4, $zero, 2           /* 0x80020020 */
        bgezl   $t0, 1f                 /* 0x80020024 taken: slot runs */
        addiu   $t4, $zero, 3           /* 0x80020028 */
        nop                             /* 0x8002002c */
1:      bltzall $t0, 1f                 /* 0x80020030 not taken */
        nop                             /* 0x80020034 */
1:      jal     far                     /* 0x80020038 */
        nop                             /* 0x8002003c */
        li      $a0, 0                  /* 0x80020040 */
        break   1023                    /* 0x80020044 */
        .org    0x100
far:    jr      $ra                     /* 0x80020100 */
        nop
