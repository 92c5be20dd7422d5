# Branches in the last word of a page, whose slot is the next page's first
# word: a loop whose slot a store rewrites in its fifth round, and a likely
# branch there taken and not taken (the word after the skipped slot is the
# second of the next page). Exits with status 0 when
# every count came out as the code (as rewritten) makes it.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t4, %hi(slot1)
        addiu   $t4, $t4, %lo(slot1)
        lui     $t5, 0x2631             # addiu $s1, $s1, 100
        ori     $t5, $t5, 100
        move    $s1, $zero
        addiu   $t0, $zero, 10
        j       loop1
        nop

        .balign 4096
        .skip   4096 - 24
loop1:  addiu   $t0, $t0, -1
        xori    $t6, $t0, 5
        bne     $t6, $zero, 1f
        nop
        sw      $t5, 0($t4)             # the slot from the next round on
1:      bne     $t0, $zero, loop1       # the page's last word
slot1:  addiu   $s1, $s1, 1             # 4 x 1, then 6 x 100
        addiu   $t1, $zero, 3
        move    $s2, $zero
        j       loop2
        nop

        .balign 4096
        .skip   4096 - 8
loop2:  addiu   $t1, $t1, -1
        bnel    $t1, $zero, loop2       # the page's last word: taken twice
        addiu   $s2, $s2, 10            # only when taken: 2 x 10
        addiu   $s2, $s2, 1             # once, after the last round skipped
        addu    $a0, $zero, $zero       # the slot
        addiu   $t7, $s1, -604
        or      $a0, $a0, $t7
        addiu   $t7, $s2, -21
        or      $a0, $a0, $t7
        .word   0x03FF000D              # break: exit with status a0
