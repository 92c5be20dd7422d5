/* Delay-slot behaviour that the architecture leaves open and this
   processor defines: a linking branch on register 31 compares the link, a
   JALR linking into register 0, and a branch in the delay slot of a taken
   branch. */
        .set    noreorder
        .text

        .macro  show fmt, reg
        lui     $a0, %hi(\fmt)
        addiu   $a0, $a0, %lo(\fmt)
        jal     printf
        move    $a1, \reg
        .endm

        .globl  main
main:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)

        /* The code runs above 0x80000000, so the link (cia + 8) is negative:
           bltzal on ra is always taken, bgezal never; both link. */
        move    $s0, $zero
        bltzal  $ra, 1f
        nop
        ori     $s0, $s0, 1             /* skipped when taken */
1:      bgezal  $ra, 1f
        nop
        ori     $s0, $s0, 2             /* runs: not taken */
1:      show    fmt_link31, $s0

        /* jalr into register 0: the link lands there, and the delay slot's
           frame clears it again before the slot reads it. */
        lui     $t1, %hi(1f)
        addiu   $t1, $t1, %lo(1f)
        .set    noat
        jalr    $zero, $t1
        or      $s0, $zero, $zero
        .set    at
1:      show    fmt_jalr0, $s0

        /* A taken branch in the delay slot of a taken branch: the inner one
           runs its own delay slot (the word after the outer slot); then
           execution goes on at the outer target. */
        move    $s0, $zero
        beq     $zero, $zero, 2f
        b       3f
        addiu   $s0, $s0, 1             /* the inner branch's slot */
        addiu   $s0, $s0, 0x10
3:      addiu   $s0, $s0, 0x100
2:      show    fmt_nested, $s0

        /* A likely branch that is not taken in the slot of a taken branch
           skips the word after the outer slot. */
        move    $s0, $zero
        beq     $zero, $zero, 2f
        bnel    $zero, $zero, 3f
        addiu   $s0, $s0, 1             /* skipped */
        addiu   $s0, $s0, 0x10
3:      addiu   $s0, $s0, 0x100
2:      show    fmt_nested, $s0

        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        move    $v0, $zero
        jr      $ra
        addiu   $sp, $sp, 32

        .data
fmt_link31: .asciz "link31 %x\n"
fmt_jalr0:  .asciz "jalr0 %x\n"
fmt_nested: .asciz "nested %x\n"
