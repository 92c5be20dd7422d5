# Code rewritten in every round of a long loop: a word later in the loop's
# own block, and the first word of a function on a page of its own, each
# written with the round's number just before it runs. The rest of both
# pages is loads that never run, so that the host code written for each
# page again after a rewrite is large: the fast engine's room for it fills
# several times over in enough rounds (ROUNDS, given by the build). Exits
# with status 0 when what the rewritten words gave, summed in order, equals
# the same sum of the numbers they were written with.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        addiu   $s0, $zero, ROUNDS
        move    $s1, $zero              # from the rewritten words
        move    $s2, $zero              # from the round numbers
        lui     $s3, %hi(func)
        addiu   $s3, $s3, %lo(func)
        lui     $s4, %hi(here)
        addiu   $s4, $s4, %lo(here)
        lui     $s5, 0x2402             # addiu $v0, $zero, 0
        lui     $s6, 0x2403             # addiu $v1, $zero, 0
loop:   addiu   $s0, $s0, -1
        or      $t0, $s5, $s0           # addiu $v0, $zero, round
        sw      $t0, 0($s3)
        xori    $t1, $s0, 0x1234
        or      $t0, $s6, $t1           # addiu $v1, $zero, round ^ 0x1234
        sw      $t0, 0($s4)
here:   addiu   $v1, $zero, -1          # runs as just written
        jalr    $s3
        nop
        sll     $t2, $s1, 5             # s1 = s1 * 33 + v0 ^ v1 << 16
        addu    $s1, $s1, $t2
        addu    $s1, $s1, $v0
        sll     $t2, $v1, 16
        xor     $s1, $s1, $t2
        sll     $t2, $s2, 5             # s2 the same from the numbers
        addu    $s2, $s2, $t2
        addu    $s2, $s2, $s0
        sll     $t2, $t1, 16
        xor     $s2, $s2, $t2
        bne     $s0, $zero, loop
        nop
        xor     $a0, $s1, $s2
        sltu    $a0, $zero, $a0
        .word   0x03FF000D              # break: exit with status a0
        .rept   (4096 - (. - _start)) / 4
        lb      $t8, 0($sp)
        .endr

        .balign 4096
func:   addiu   $v0, $zero, -1          # runs as just written
        jr      $ra
        nop
        .rept   4096 / 4 - 3
        lb      $t8, 0($sp)
        .endr
