/* Coprocessor-1 transfers: word loads and stores, the indexed store, and
   aligned doubleword loads and stores, whose two words land in the
   register pair as the byte order gives (the low word is in the even
   register). */
        .set    noreorder
        .text
        .globl  main
main:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        lui     $t0, %hi(src)
        addiu   $t0, $t0, %lo(src)
        lui     $t1, %hi(dst)
        addiu   $t1, $t1, %lo(dst)

        ldc1    $f2, 0($t0)
        sdc1    $f2, 0($t1)             /* the doubleword comes back whole */
        swc1    $f2, 8($t1)             /* the low word */
        swc1    $f3, 12($t1)            /* the high word */
        lwc1    $f4, 8($t0)
        swc1    $f4, 16($t1)
        li      $t2, 20
        .set    push
        .set    mips4
        swxc1   $f4, $t2($t1)
        .set    pop
        ldc1    $f6, 16($t0)            /* a second pair, other address */
        sdc1    $f6, 24($t1)
        /* Word stores of a register pair that holds a computed double
           take its raw halves. */
        ldc1    $f8, 24($t0)
        add.d   $f10, $f8, $f8
        swc1    $f10, 32($t1)
        swc1    $f11, 36($t1)

        lui     $a0, %hi(fmt)
        addiu   $a0, $a0, %lo(fmt)
        lw      $a1, 0($t1)
        lw      $a2, 4($t1)
        lw      $a3, 8($t1)
        lw      $t2, 12($t1)
        sw      $t2, 16($sp)
        lw      $t2, 16($t1)
        sw      $t2, 20($sp)
        lw      $t2, 20($t1)
        jal     printf
        sw      $t2, 24($sp)
        lui     $t1, %hi(dst)
        addiu   $t1, $t1, %lo(dst)
        lui     $a0, %hi(fmt2)
        addiu   $a0, $a0, %lo(fmt2)
        lw      $a1, 24($t1)
        lw      $a2, 28($t1)
        lw      $a3, 32($t1)
        lw      $t2, 36($t1)
        jal     printf
        sw      $t2, 16($sp)

        lw      $ra, 28($sp)
        move    $v0, $zero
        jr      $ra
        addiu   $sp, $sp, 32

        .data
        .p2align 3
src:    .word   0x11111111, 0x22222222, 0x33333333, 0x44444444
        .word   0x55555555, 0x66666666
#ifdef __MIPSEB__
        .word   0x3ffe0000, 0               /* 1.875 */
#else
        .word   0, 0x3ffe0000
#endif
        .p2align 3
dst:    .space  40
fmt:    .asciz  "sdc1 %x %x, pair low %x high %x, word %x %x\n"
fmt2:   .asciz  "second %x %x, 1.875 + 1.875 low %x high %x\n"
