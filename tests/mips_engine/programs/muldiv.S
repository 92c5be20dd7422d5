# Multiply and divide over every pair of a table of edge values (0, 1, -1,
# INT_MIN, INT_MAX and others), so that zero divisors and INT_MIN / -1 come
# up, in the shapes compilers give them and those a strand writes as one
# run: a multiply with both moves after it, a move read back as the next
# multiply's operands (rs the same as rt) across the two no-operations of
# the distance rule, a divide with the trap on a zero divisor after it
# (compared with zero and with another register; neither holds), a move to
# LO read back before the next multiply, moves to HI and LO read back (the
# fast path declines those, the per-instruction engine reads them), a move
# from LO into register 0. Every value read is mixed into a0, the exit
# status; the engines' comparison is the check. Then a multiply two ticks
# after a read of HI, in the same run, stops the program with the rule's
# message.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start

        .macro  mix reg
        sll     $at, $a0, 5
        subu    $a0, $at, $a0
        addu    $a0, $a0, \reg
        .endm

_start:
        lui     $s0, %hi(values)
        addiu   $s0, $s0, %lo(values)
        addiu   $s1, $zero, 10          # the number of values
        lui     $s2, 0x5a5a             # in no row of the table
        move    $a0, $zero
        move    $t0, $zero
1:      sll     $t2, $t0, 2
        addu    $t2, $s0, $t2
        lw      $t4, 0($t2)             # a
        move    $t1, $zero
2:      sll     $t3, $t1, 2
        addu    $t3, $s0, $t3
        lw      $t5, 0($t3)             # b
        mult    $t4, $t5
        mflo    $t6
        mfhi    $t7
        mix     $t6
        mix     $t7
        multu   $t4, $t5
        mfhi    $t6
        nop
        nop
        multu   $t6, $t6                # three ticks after the mfhi
        mflo    $t7
        mix     $t6
        mix     $t7
        div     $zero, $t4, $t5
        teq     $t5, $s2
        mflo    $t6
        nop
        nop
        divu    $zero, $t4, $t5
        teq     $s1, $zero
        mfhi    $t7
        mflo    $t8
        mix     $t6
        mix     $t7
        mix     $t8
        div     $zero, $t5, $t4
        mfhi    $t6
        nop
        nop
        mtlo    $t5
        mflo    $t7                     # the value moved to
        mflo    $zero
        mix     $t6
        mix     $t7
        mthi    $t4
        mtlo    $t5
        mfhi    $t6                     # LO moved to after the divide
        mflo    $t7
        mix     $t6
        mix     $t7
        addiu   $t1, $t1, 1
        bne     $t1, $s1, 2b
        nop
        addiu   $t0, $t0, 1
        bne     $t0, $s1, 1b
        nop
        mult    $t4, $t5
        mfhi    $t6
        nop
        mult    $t6, $t6                # two ticks after the mfhi: stops here
        mflo    $t7
        mix     $t7
        .word   0x03FF000D              # break: exit with status a0

        .data
        .p2align 2
values:
        .word   0, 1, -1, 0x80000000, 0x7fffffff, 7, -7, 0x12345678, 0xffff, -0x10000
