# Self-modifying code, each case leaving its count in a register; exits with
# status 0 when all twelve came out as the rewritten code makes them.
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

# 5. Code rewritten by the monitor: its memory-size service writes three
# words, the last two over a function that has run.
        jal     func5
        move    $s4, $zero              # 12
        lui     $a0, %hi(info5)
        addiu   $a0, $a0, %lo(info5)
        lui     $t9, %hi(0xbfc00000 + 8 * 55)
        addiu   $t9, $t9, %lo(0xbfc00000 + 8 * 55)
        jalr    $t9
        nop
        jal     func5                   # two nops now: stays 12
        nop

# 6. A floating-point store, run inside its block, that rewrites a later
# word of the same block.
        lui     $t1, 0x26b5             # addiu $s5, $s5, 40
        ori     $t1, $t1, 40
        mtc1    $t1, $f2
        lui     $t0, %hi(later6)
        addiu   $t0, $t0, %lo(later6)
        move    $s5, $zero
        addiu   $s5, $s5, 1
        swc1    $f2, 0($t0)
        addiu   $s5, $s5, 1
later6: addiu   $s5, $s5, 2             # runs as +40: 42

# 7. A word written by a left/right store pair, then run again.
        lui     $t0, %hi(buf)
        addiu   $t0, $t0, %lo(buf)
        lui     $t1, 0x2402             # addiu $v0, $zero, 3
        ori     $t1, $t1, 3
        sw      $t1, 0($t0)
        jalr    $t0
        nop
        move    $s6, $v0                # 3
        lui     $t1, 0x2402             # addiu $v0, $zero, 30
        ori     $t1, $t1, 30
#ifdef __MIPSEB__
        swl     $t1, 0($t0)
        swr     $t1, 3($t0)
#else
        swl     $t1, 3($t0)
        swr     $t1, 0($t0)
#endif
        jalr    $t0
        nop
        addu    $s6, $s6, $v0           # 33

# 8. A loop whose no-operation after an addition is rewritten in its third
# round.
        move    $s7, $zero
        addiu   $t2, $zero, 5
        lui     $t4, %hi(nop8)
        addiu   $t4, $t4, %lo(nop8)
        lui     $t5, 0x26f7             # addiu $s7, $s7, 10
        ori     $t5, $t5, 10
loop8:  addiu   $t2, $t2, -1
        xori    $t6, $t2, 2
        bne     $t6, $zero, 1f
        nop
        sw      $t5, 0($t4)
1:      addiu   $s7, $s7, 1
nop8:   nop                             # runs as +10 from the third round: 35
        bne     $t2, $zero, loop8
        nop

# 9. A loop whose second no-operation after a multiply and its move from LO
# (which one handler runs with them) is rewritten in its third round.
        move    $a1, $zero
        addiu   $t2, $zero, 5
        lui     $t4, %hi(nop9)
        addiu   $t4, $t4, %lo(nop9)
        lui     $t5, 0x24a5             # addiu $a1, $a1, 10
        ori     $t5, $t5, 10
        addiu   $t7, $zero, 3
loop9:  addiu   $t2, $t2, -1
        xori    $t6, $t2, 2
        bne     $t6, $zero, 1f
        nop
        sw      $t5, 0($t4)
1:      mult    $t7, $t7
        mflo    $t8
        nop
nop9:   nop                             # runs as +10 from the third round: 30
        bne     $t2, $zero, loop9
        nop

# 10. A loop that calls a function in a buffer by jalr, the function
# rewritten in its fifth and ninth rounds, and jumps by jr to one of two
# places in turn.
        lui     $t0, %hi(buf10)
        addiu   $t0, $t0, %lo(buf10)
        lui     $t1, 0x03e0             # jr $ra
        ori     $t1, $t1, 8
        sw      $t1, 4($t0)
        sw      $zero, 8($t0)           # nop in its slot
        lui     $t1, 0x2402             # addiu $v0, $zero, 1
        ori     $t1, $t1, 1
        sw      $t1, 0($t0)
        lui     $t4, %hi(table10)
        addiu   $t4, $t4, %lo(table10)
        move    $a2, $zero
        move    $a3, $zero
        move    $t2, $zero
        addiu   $t3, $zero, 12
loop10: xori    $t6, $t2, 4
        bne     $t6, $zero, 1f
        nop
        lui     $t1, 0x2402             # addiu $v0, $zero, 20
        ori     $t1, $t1, 20
        sw      $t1, 0($t0)
1:      xori    $t6, $t2, 8
        bne     $t6, $zero, 1f
        nop
        lui     $t1, 0x2402             # addiu $v0, $zero, 300
        ori     $t1, $t1, 300
        sw      $t1, 0($t0)
1:      jalr    $t0
        nop
        addu    $a2, $a2, $v0           # 4 x 1 + 4 x 20 + 4 x 300 = 1284
        andi    $t6, $t2, 1
        sll     $t6, $t6, 2
        addu    $t6, $t6, $t4
        lw      $t6, 0($t6)
        jr      $t6
        nop
a10:    addiu   $a3, $a3, 2
        j       2f
        nop
b10:    addiu   $a3, $a3, 5             # 6 x 2 + 6 x 5 = 42
2:      addiu   $t2, $t2, 1
        bne     $t2, $t3, loop10
        nop

# 11. Code written into words of the running page that no code has reached
# yet, then entered at a word before them that runs into them.
        lui     $t0, %hi(pad11)
        addiu   $t0, $t0, %lo(pad11)
        lui     $t1, 0x2463             # addiu $v1, $v1, 11
        ori     $t1, $t1, 11
        move    $v1, $zero
        sw      $t1, 8($t0)
        jal     pad11
        nop

# 12. A loop whose store, the first word of a block (a branch's target),
# rewrites the word after it, which one handler runs with it, every round.
        move    $t8, $zero
        addiu   $t2, $zero, 4
        lui     $t4, %hi(next12)
        addiu   $t4, $t4, %lo(next12)
        lui     $t5, 0x2409             # addiu $t1, $zero, 0
loop12: addiu   $t2, $t2, -1
        or      $t6, $t5, $t2           # addiu $t1, $zero, round
        b       1f
        nop
1:      sw      $t6, 0($t4)
next12: addiu   $t1, $zero, -1          # runs as just written: 3 + 2 + 1 + 0
        addu    $t8, $t8, $t1
        bne     $t2, $zero, loop12
        nop

        addiu   $a0, $s0, -14
        addiu   $t0, $s1, -604
        or      $a0, $a0, $t0
        addiu   $t0, $s2, -78
        or      $a0, $a0, $t0
        addiu   $t0, $s3, -7
        or      $a0, $a0, $t0
        addiu   $t0, $s4, -12
        or      $a0, $a0, $t0
        addiu   $t0, $s5, -42
        or      $a0, $a0, $t0
        addiu   $t0, $s6, -33
        or      $a0, $a0, $t0
        addiu   $t0, $s7, -35
        or      $a0, $a0, $t0
        addiu   $t0, $a1, -30
        or      $a0, $a0, $t0
        addiu   $t0, $a2, -1284
        or      $a0, $a0, $t0
        addiu   $t0, $a3, -42
        or      $a0, $a0, $t0
        addiu   $t0, $v1, -11
        or      $a0, $a0, $t0
        addiu   $t0, $t8, -6
        or      $a0, $a0, $t0
        .word   0x03FF000D              # break: exit with status a0

info5:  .word   0                       # the service's first word lands here
func5:  addiu   $s4, $s4, 5
        addiu   $s4, $s4, 7
        jr      $ra
        nop

pad11:  nop
        nop
        nop                             # runs as +11
        jr      $ra
        nop

        .data
        .align  4
buf:    .space  16
table10: .word  a10, b10
        .balign 4096                    # a page of its own, not the loop's
buf10:  .space  16
