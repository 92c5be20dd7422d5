# Data beside code, as small programs keep their variables: stores in a loop
# to words of the page that holds the loop, each round to a word that its
# first store marked, and code written beside them that then runs as
# written; it ends on purpose with a misaligned store to a word just
# marked, which faults.
# The engines' comparison is the check: every register and the time must be
# the same at every stop.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $s0, %hi(data)
        addiu   $s0, $s0, %lo(data)
        lui     $s1, %hi(code)
        addiu   $s1, $s1, %lo(code)
        lui     $s2, 0x2442             # addiu $v0, $v0, 0
        move    $v0, $zero
        move    $v1, $zero
        addiu   $t9, $zero, 40
        move    $t0, $zero
# Words, halves and bytes into one of four words, read back and summed; then
# the word of code made to add the round's number, and called.
1:      andi    $t1, $t0, 12
        addu    $t1, $s0, $t1
        sw      $t0, 0($t1)
        addiu   $t2, $t0, 0x3300
        sh      $t2, 2($t1)
        addiu   $t2, $t0, 0x55
        sb      $t2, 1($t1)
        lw      $t3, 0($t1)
        sll     $t4, $v1, 5
        addu    $v1, $t4, $v1
        xor     $v1, $v1, $t3
        or      $t3, $s2, $t0
        sw      $t3, 0($s1)
        jal     code
        nop
        addiu   $t0, $t0, 1
        bne     $t0, $t9, 1b
        nop
        sw      $t0, 0($s0)
        sw      $t0, 2($s0)             # misaligned: the run stops here
        .word   0x03FF000D              # not reached: exit

code:   addiu   $v0, $v0, 0             # rewritten in each round
        jr      $ra
        nop
        .p2align 4
data:   .space  16
