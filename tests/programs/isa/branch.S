/* Branches, jumps and delay slots: which forms are taken for boundary
   values, what the delay slot does when a branch is taken, not taken, or
   nullified, and the link values (printed relative to the code, so the
   output does not depend on where the program is loaded). */
        .set    noreorder
        .text

/* Print one line: the text at label \fmt with the value in \reg. */
        .macro  show fmt, reg
        lui     $a0, %hi(\fmt)
        addiu   $a0, $a0, %lo(\fmt)
        jal     printf
        move    $a1, \reg
        .endm

/* \form \reg, target: sets bit \bit of \mask ($s1) when taken. The delay
   slot adds 0x100 to $s2 each time it runs; branch-likely forms skip it
   when not taken. The linking forms record their outcome in the low bits of
   $s2. */
        .macro  try1 form, bit, mask=$s1
        \form   $s0, 1f
        addiu   $s2, $s2, 0x100
        b       2f
        nop
1:      ori     \mask, \mask, 1 << \bit
2:
        .endm

        .macro  try2 form, bit
        \form   $s0, $s3, 1f
        addiu   $s2, $s2, 0x100
        b       2f
        nop
1:      ori     $s1, $s1, 1 << \bit
2:
        .endm

        .globl  main
        .type   main, @function
main:
        addiu   $sp, $sp, -40
        sw      $ra, 36($sp)
        sw      $s0, 32($sp)
        sw      $s1, 28($sp)
        sw      $s2, 24($sp)
        sw      $s3, 20($sp)
        sw      $s4, 16($sp)

        /* Conditions: each value against every one-register form, and
           against 0 and itself for the two-register forms. */
        lui     $s4, %hi(values)
        addiu   $s4, $s4, %lo(values)
next_value:
        lw      $s0, 0($s4)
        beq     $s0, $zero, values_done
        nop
        lw      $s0, 4($s4)
        move    $s1, $zero
        move    $s2, $zero
        move    $s3, $zero
        try1    bltz, 0
        try1    bgez, 1
        try1    blez, 2
        try1    bgtz, 3
        try1    bltzl, 4
        try1    bgezl, 5
        try1    blezl, 6
        try1    bgtzl, 7
        try2    beq, 8
        try2    bne, 9
        try2    beql, 10
        try2    bnel, 11
        move    $s3, $s0
        try2    beq, 12
        try2    bne, 13
        try2    beql, 14
        try2    bnel, 15
        /* The linking forms leave a link in ra whether taken or not. */
        try1    bltzal, 0, $s2
        try1    bgezal, 1, $s2
        try1    bltzall, 2, $s2
        try1    bgezall, 3, $s2
        show    fmt_taken, $s1
        show    fmt_slots, $s2
        b       next_value
        addiu   $s4, $s4, 8
values_done:

        /* Link of a not-taken bltzal: the address after its delay slot. */
        li      $t0, 1
        bltzal  $t0, 1f
        nop
link1:  lui     $t1, %hi(link1)
        addiu   $t1, $t1, %lo(link1)
        subu    $s0, $ra, $t1
        show    fmt_link_bltzal, $s0
1:
        /* jal: ra is the address after the delay slot. */
        jal     leaf
        nop
link2:  lui     $t1, %hi(link2)
        addiu   $t1, $t1, %lo(link2)
        subu    $s0, $v0, $t1
        show    fmt_link_jal, $s0

        /* jalr with rd = rs jumps to the old value and leaves the link. */
        lui     $t1, %hi(leaf2)
        addiu   $t1, $t1, %lo(leaf2)
        jalr    $t1, $t1
        nop
link3:  lui     $t2, %hi(link3)
        addiu   $t2, $t2, %lo(link3)
        subu    $s0, $t1, $t2
        subu    $s0, $s0, $v1
        show    fmt_link_jalr, $s0

        /* jr: the delay slot rewrites rs; the jump still goes to the old
           value. */
        lui     $t1, %hi(jr_target)
        addiu   $t1, $t1, %lo(jr_target)
        move    $s0, $zero
        jr      $t1
        move    $t1, $zero
        li      $s0, 1                  /* skipped */
jr_target:
        addiu   $s0, $s0, 2
        show    fmt_jr, $s0

        /* A not-taken ordinary branch runs its slot as the next
           instruction; a not-taken likely branch skips it; a taken one runs
           it once. */
        move    $s0, $zero
        bne     $zero, $zero, 1f
        addiu   $s0, $s0, 1
        beql    $zero, $s0, 1f
        addiu   $s0, $s0, 0x10
        beql    $zero, $zero, 1f
        addiu   $s0, $s0, 0x100
        addiu   $s0, $s0, 0x1000        /* skipped */
1:      show    fmt_slot, $s0

        /* A loop counted down with a likely branch and the work in its
           slot. */
        li      $t0, 10
        move    $s0, $zero
2:      addiu   $t0, $t0, -1
        bnel    $t0, $zero, 2b
        addiu   $s0, $s0, 3
        show    fmt_loop, $s0

        move    $v0, $zero
        lw      $ra, 36($sp)
        lw      $s0, 32($sp)
        lw      $s1, 28($sp)
        lw      $s2, 24($sp)
        lw      $s3, 20($sp)
        lw      $s4, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40
        .size   main, . - main

/* Returns its return address. */
leaf:
        jr      $ra
        move    $v0, $ra

/* Called by jalr $t1, $t1: returns through the link left in t1. */
leaf2:
        jr      $t1
        move    $v1, $zero

        .data
        .p2align 2
/* Pairs (more, value); more = 0 ends the list. */
values:
        .word   1, 0
        .word   1, 1
        .word   1, -1
        .word   1, 0x7fffffff
        .word   1, 0x80000000
        .word   1, 0x80000001
        .word   0, 0

fmt_taken:       .asciz "taken %x"
fmt_slots:       .asciz " slots %x\n"
fmt_link_bltzal: .asciz "bltzal link - label = %d\n"
fmt_link_jal:    .asciz "jal link - label = %d\n"
fmt_link_jalr:   .asciz "jalr link - label = %d\n"
fmt_jr:          .asciz "jr target %d\n"
fmt_slot:        .asciz "slots %x\n"
fmt_loop:        .asciz "loop %d\n"
