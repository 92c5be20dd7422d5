# Left/right pairs in a loop whose address steps one byte at a time towards
# the end of the RAM, a store pair behind the load pair, until the load
# pair's word crosses the end and faults. The engines' comparison is the
# check: the fault must come at the same pair, with the same registers and
# time.
        .set    noreorder
#ifdef __MIPSEB__
#define LEFT(n) n
#define RIGHT(n) n + 3
#else
#define LEFT(n) n + 3
#define RIGHT(n) n
#endif
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $s0, 0x8020             # the end of the RAM
        addiu   $s1, $s0, -64
        lui     $s2, 0x0102
        ori     $s2, $s2, 0x0304
        move    $v0, $zero
1:      swl     $s2, LEFT(-8)($s1)
        swr     $s2, RIGHT(-8)($s1)
        lwr     $t2, RIGHT(0)($s1)
        lwl     $t2, LEFT(0)($s1)
        sll     $t4, $v0, 5
        addu    $v0, $t4, $v0
        xor     $v0, $v0, $t2
        addu    $s2, $s2, $v0
        addiu   $s1, $s1, 1
        bne     $s1, $s0, 1b
        nop
        .word   0x03FF000D              # break: not reached
