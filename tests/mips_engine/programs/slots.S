# Delay slots holding what the simple forms do not: an HI/LO read, a
# floating-point add, a load of the link, a store; then a load in a taken
# branch's slot from unmapped memory, which stops the program with the
# exception taken in the slot.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        addiu   $t0, $zero, 6
        addiu   $t1, $zero, 7
        mult    $t0, $t1
        addiu   $t2, $zero, 3
1:      addiu   $t2, $t2, -1
        bne     $t2, $zero, 1b
        mflo    $t3                     # 42, read in each slot
        lui     $t4, %hi(dval)
        lwc1    $f0, %lo(dval)($t4)
        lwc1    $f1, %lo(dval+4)($t4)
        mtc1    $zero, $f2
        mtc1    $zero, $f3
        addiu   $t2, $zero, 3
2:      addiu   $t2, $t2, -1
        bne     $t2, $zero, 2b
        add.d   $f2, $f2, $f0           # 3 x 1.25
        jal     func
        lw      $t5, %lo(word)($t4)
        addu    $s0, $t3, $t5
        lui     $t6, 0x6000             # nothing is mapped there
        beq     $zero, $zero, 3f
        lw      $t7, 0($t6)
3:      move    $a0, $s0
        .word   0x03FF000D              # break: exit with status a0

func:   jr      $ra
        sw      $t5, %lo(word+4)($t4)

        .data
        .align  3
dval:   .double 1.25
word:   .word   5, 0
