# Word pairs whose second word reads what the first wrote, as compilers
# schedule them: into rs, rt, a load's or a store's base and a store's
# value, the first an ALU form, a load (sign-extended) or a move from LO;
# the first writing register 0, which the second then reads as 0; a second
# word writing over the register it is fed; handlers fed by the one before
# (below); loads and stores on a new page
# every round (TLB misses in the second word); and at the end a load whose
# base the first made unaligned, which faults. The engines' comparison is
# the check: 40 rounds, so that their stops, each of which can flush the
# TLBs, fall on every word of the loop. (Each loop's head starts a block, so
# its words pair two by two from there.)
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $s0, %hi(buf)
        addiu   $s0, $s0, %lo(buf)
        move    $t0, $zero
        move    $t5, $zero
        addiu   $t9, $zero, 40
1:      addiu   $t0, $t0, 1             # shift fed its rt
        sll     $t1, $t0, 12
        addu    $t1, $s0, $t1           # load fed its base (a new page)
        lw      $t2, -4($t1)
        addu    $t3, $t2, $t0           # store fed its value (a new page)
        sw      $t3, 8($t1)
        lb      $t4, 9($t1)             # sign-extended byte into rt
        xor     $t5, $t5, $t4
        addiu   $t6, $t1, 16            # store fed its base
        sh      $t5, 2($t6)
        lhu     $t7, 2($t6)             # load into an immediate form's rs
        addiu   $t7, $t7, -3
        addu    $t8, $t7, $t5           # rs and rt both fed
        addu    $t8, $t8, $t8
        mult    $t8, $t0                # not fed: the move reads no register
        mflo    $t7
        mflo    $zero                   # register 0 written, then read
        addu    $s1, $zero, $t7
        addu    $t5, $t5, $s1           # a multiply fed its rt
        multu   $t3, $t5
        mfhi    $s2
        addu    $s3, $s2, $s1
        sll     $a0, $t0, 3             # temporaries the second word writes
        addu    $a0, $a0, $s3           # over: the first's write is kept for
        addiu   $a2, $t1, 20            # a second word that runs again (the
        lw      $a2, 0($a2)             # first read after the stops' flush of
        lw      $a1, 4($t1)             # the TLBs, when a stop falls in the
        addu    $a1, $t0, $a1           # words since the last read)
        srl     $a3, $a2, 3
        xor     $a3, $a3, $t0
        bne     $t0, $t9, 1b
        nop

# Handlers that take a register the word before them wrote from the handler
# before (the carry): a pair's first word in rs and in rt, a multiply, a
# branch in rt and in rs, after a pair, a single word and a conditional
# move that does not move; a move from LO with the no-operations after it
# (run by its handler); a branch's target, whose word before writes what it
# reads but does not run before it; and a register jump's target, which
# takes the carry but gets it from the register.
        lui     $v1, %hi(4f)
        addiu   $v1, $v1, %lo(4f)
        move    $t0, $zero
2:      addiu   $t0, $t0, 1
        sll     $t1, $t0, 2
        addu    $t2, $t1, $t0           # fed rs
        xor     $t3, $t0, $t2
        subu    $t4, $t0, $t3           # fed rt
        ori     $t4, $t4, 1
        multu   $t0, $t4                # a multiply fed rt
        mflo    $t5
        nop
        nop
        addu    $t6, $t5, $t0           # not fed: after no-operations
        .set    push
        .set    mips4
        movz    $t6, $t0, $t0           # no move
        .set    pop
        addu    $t8, $t6, $t1           # fed rs by the conditional move
        andi    $a0, $t8, 3
        xori    $a1, $a0, 2             # fed rs, a single word
        beq     $zero, $a1, 3f          # a branch fed rt
        addiu   $s4, $s4, 1
        addiu   $s5, $s5, 7
3:      addu    $s6, $s6, $s5           # a target: not fed
        addiu   $v0, $t0, 5
        jr      $v1
        nop
        addiu   $v0, $zero, 99          # not run
4:      addu    $s7, $s7, $v0           # fed rt, from the register
        sltiu   $a2, $t0, 40
        bne     $a2, $zero, 2b          # a branch fed rs
        nop

        addiu   $t1, $s0, 2             # a fed base that faults
        lw      $t2, 0($t1)
        .word   0x03FF000D              # break: not reached

        .data
        .balign 4096
buf:    .skip   42 * 4096
