# Self-modifying code, each case leaving its count in a register; exits with
# status 0 when all four came out as the rewritten code makes them.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
# 1. Code written to a buffer and called, rewritten and called again.
        lui     $t0, %hi(buf)
        addiu   $t0, $t0, %lo(buf)
        lui     $t1, 0x2402             # addiu $v0, $zero, 5
        ori     $t1, $t1, 5
        sw      $t1, 0($t0)
        lui     $t1, 0x03e0             # jr $ra
        ori     $t1, $t1, 8
        sw      $t1, 4($t0)
        sw      $zero, 8($t0)           # nop in its slot
        jalr    $t0
        nop
        move    $s0, $v0                # 5
        lui     $t1, 0x2402             # addiu $v0, $zero, 9
        ori     $t1, $t1, 9
        sw      $t1, 0($t0)
        jalr    $t0
        nop
        addu    $s0, $s0, $v0           # 14

# 2. A loop whose delay slot is rewritten in its fifth round.
        move    $t2, $zero
        addiu   $t3, $zero, 10
        lui     $t4, %hi(slot2)
        addiu   $t4, $t4, %lo(slot2)
        lui     $t5, 0x2631             # addiu $s1, $s1, 100
        ori     $t5, $t5, 100
        move    $s1, $zero
loop2:  addiu   $t2, $t2, 1
        xori    $t6, $t2, 5
        bne     $t6, $zero, 1f
        nop
        sw      $t5, 0($t4)
1:      bne     $t2, $t3, loop2
slot2:  addiu   $s1, $s1, 1             # 4 x 1 + 6 x 100 = 604

# 3. A store that rewrites a later word of its own block.
        lui     $t1, 0x2652             # addiu $s2, $s2, 77
        ori     $t1, $t1, 77
        lui     $t0, %hi(later3)
        addiu   $t0, $t0, %lo(later3)
        move    $s2, $zero
        sw      $t1, 0($t0)
        addiu   $s2, $s2, 1
later3: addiu   $s2, $s2, 2             # runs as +77: 78

# 4. A store into the slot of the next jump.
        lui     $t1, 0x2673             # addiu $s3, $s3, 7
        ori     $t1, $t1, 7
        lui     $t0, %hi(slot4)
        addiu   $t0, $t0, %lo(slot4)
        move    $s3, $zero
        sw      $t1, 0($t0)
        j       after4
slot4:  nop                             # runs as +7
after4:
        addiu   $a0, $s0, -14
        addiu   $t0, $s1, -604
        or      $a0, $a0, $t0
        addiu   $t0, $s2, -78
        or      $a0, $a0, $t0
        addiu   $t0, $s3, -7
        or      $a0, $a0, $t0
        .word   0x03FF000D              # break: exit with status a0

        .data
        .align  4
buf:    .space  16
