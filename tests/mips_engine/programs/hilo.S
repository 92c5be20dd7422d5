# The HI/LO access-distance rule at its edges, in blocks and in taken
# branches' slots: a multiply exactly three ticks after a read of LO (in a
# block, in a slot, and after a read in a slot) runs, a move-to in a slot
# runs, and so does a read of HI after a move to LO that follows a read of
# LO after the multiply; then a multiply two ticks after a read of HI stops the program with
# the rule's message: the multiply in a slot, or with MF_IN_SLOT the read.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        addiu   $t0, $zero, 6
        addiu   $t1, $zero, 7
        addiu   $t2, $zero, 20
0:      multu   $t2, $t1                # three ticks after the mfhi (in the slot's loop)
        mflo    $t3                     # a read between the multiply and the move-to
        addu    $t4, $t4, $t3
        addiu   $t2, $t2, -1
        mtlo    $t2                     # three ticks after the mflo
        mfhi    $t3                     # LO moved to after the multiply: HI is not lost
        bne     $t2, $zero, 0b
        addu    $t4, $t4, $t3
        addiu   $t2, $zero, 40
1:      mult    $t0, $t1
        mflo    $t3
        addu    $t4, $t4, $t3
        addiu   $t2, $t2, -1
        mult    $t3, $t2                # three ticks after the mflo
        mflo    $t5
        addu    $t4, $t4, $t5
        bne     $t2, $zero, 1b
        multu   $t4, $t1                # in the slot, three ticks after the mflo
        beq     $zero, $zero, 2f
        mflo    $t5                     # in the slot
2:      addu    $t4, $t4, $t5
        addu    $t4, $t4, $t5
        mult    $t4, $t1                # three ticks after the slot's mflo
        mfhi    $t6
        addu    $t4, $t4, $t6
        beq     $zero, $zero, 3f
        mthi    $t4                     # in the slot, three ticks after the mfhi
3:
#ifdef MF_IN_SLOT
        beq     $zero, $zero, 4f
        mfhi    $t7                     # in the slot
4:      addu    $t4, $t4, $t7
        mult    $t0, $t1                # two ticks after the slot's mfhi
        mflo    $t8                     # (the multiply and this move run as one)
#else
        mfhi    $t7
        beq     $zero, $zero, 4f
        mult    $t0, $t1                # in the slot, two ticks after the mfhi
4:
#endif
        move    $a0, $t4
        .word   0x03FF000D              # break: exit with status a0
