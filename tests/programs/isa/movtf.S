/* Moves on a floating-point condition code: FCC0 is FCSR bit 23 and FCCn
   bit 24 + n, so bit 24 is no condition code. For each FCSR value the
   program prints which of the eight codes MOVT and MOVF see. */
        .set    noreorder
        .set    mips4

        /* Add bit \cc to s1 when movt moves, to s2 when movf moves. */
        .macro  probe cc
        move    $t0, $zero
        li      $t1, 1 << \cc
        movt    $t0, $t1, $fcc\cc
        or      $s1, $s1, $t0
        move    $t0, $zero
        movf    $t0, $t1, $fcc\cc
        or      $s2, $s2, $t0
        .endm

        .text
        .globl  main
main:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        sw      $s1, 20($sp)
        sw      $s2, 16($sp)
        lui     $s0, %hi(patterns)
        addiu   $s0, $s0, %lo(patterns)
1:      lw      $t2, 0($s0)
        beq     $t2, $zero, 2f
        lw      $t2, 4($s0)
        ctc1    $t2, $31
        move    $s1, $zero
        move    $s2, $zero
        probe   0
        probe   1
        probe   2
        probe   3
        probe   4
        probe   5
        probe   6
        probe   7
        lui     $a0, %hi(fmt)
        addiu   $a0, $a0, %lo(fmt)
        lw      $a1, 4($s0)
        move    $a2, $s1
        jal     printf
        move    $a3, $s2
        b       1b
        addiu   $s0, $s0, 8
2:      ctc1    $zero, $31
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        lw      $s1, 20($sp)
        lw      $s2, 16($sp)
        move    $v0, $zero
        jr      $ra
        addiu   $sp, $sp, 32

        .data
        .p2align 2
/* Pairs (more, FCSR value). */
patterns:
        .word   1, 0
        .word   1, 0x00800000
        .word   1, 0x01000000
        .word   1, 0x02000000
        .word   1, 0xfe000000
        .word   1, 0xfe800000
        .word   1, 0x50000000
        .word   0, 0
fmt:    .asciz  "fcsr %x movt %x movf %x\n"
