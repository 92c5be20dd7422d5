/* Instructions whose ALU record has a result but no inputs (MOVZ, MFC1,
   C.cond), one whose record opens without values (MFC0), and an ordinary
   one, for the exact ALU trace lines. */
        .set    noreorder
        .set    hardfloat
        .set    mips4
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        addiu   $t0, $zero, 7
        movz    $t1, $t0, $zero
        mfc0    $t2, $12
        mtc1    $t0, $f2
        nop
        mfc1    $t3, $f2
        c.eq.s  $f2, $f2
        li      $a0, 0
        break   1023
