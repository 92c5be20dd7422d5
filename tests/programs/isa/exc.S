/* Exceptions that resume at the vector, coprocessor-0 moves, ERET, the
   load-link bit, reverse-endian user mode and the fixed results of the
   divisions.  Run with --firmware=idt: the monitor answers the services but
   plants no halt sequence, so SYSCALL and taken traps reach the handler at
   0x80000180, which records Cause and EPC and returns to `resume`. */
        .set    noreorder

        .section .vector, "ax", @progbits
        lui     $k0, %hi(handler)
        addiu   $k0, $k0, %lo(handler)
        jr      $k0
        nop

        .text
handler:
        lui     $k1, %hi(saved)
        addiu   $k1, $k1, %lo(saved)
        mfc0    $k0, $13
        sw      $k0, 0($k1)             /* Cause */
        mfc0    $k0, $14
        sw      $k0, 4($k1)             /* EPC */
        lw      $k0, 8($k1)             /* where to go on */
        mtc0    $k0, $14
        .set    push
        .set    mips3
        eret
        .set    pop

/* Print the text at \fmt with \a and \b. */
        .macro  show fmt, a=$zero, b=$zero
        move    $a1, \a
        move    $a2, \b
        lui     $a0, %hi(\fmt)
        jal     printf
        addiu   $a0, $a0, %lo(\fmt)
        .endm

/* Make the handler continue at \label. */
        .macro  resume_at label
        lui     $t0, %hi(\label)
        addiu   $t0, $t0, %lo(\label)
        lui     $t1, %hi(saved)
        sw      $t0, %lo(saved + 8)($t1)
        .endm

/* Print the recorded Cause and EPC, EPC relative to \label. */
        .macro  show_exception label
        lui     $t1, %hi(saved)
        lw      $s0, %lo(saved)($t1)
        lw      $s1, %lo(saved + 4)($t1)
        lui     $t0, %hi(\label)
        addiu   $t0, $t0, %lo(\label)
        subu    $s1, $s1, $t0
        show    fmt_exc, $s0, $s1
        .endm

        .globl  main
main:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        sw      $s1, 20($sp)
        sw      $s2, 16($sp)
        sw      $s3, 12($sp)

        /* Right after the cold reset ERL is set: ERET warns, clears ERL
           only, and returns to EPC. */
        mfc0    $s0, $12
        lui     $t0, %hi(after_eret)
        addiu   $t0, $t0, %lo(after_eret)
        mtc0    $t0, $14
        .set    push
        .set    mips3
        eret
        .set    pop
        break   1                       /* not reached */
after_eret:
        mfc0    $s1, $12
        show    fmt_status, $s0, $s1

        /* Status is a plain register: 1 reads back as 1. Then clear it, so
           that exceptions use the RAM vector. */
        li      $t0, 1
        mtc0    $t0, $12
        mfc0    $s0, $12
        mtc0    $zero, $12
        li      $t0, 0x1234
        mtc0    $t0, $9
        mfc0    $s1, $9
        show    fmt_moves, $s0, $s1

        /* A move with a select field is refused with a message and leaves
           the register alone; a coprocessor-2 word only prints. */
        li      $s0, 77
        .word   0x40107801              /* mfc0 $16, $15, 1 */
        .word   0x4a000123              /* cop2 */
        show    fmt_select, $s0

        /* SYSCALL and a taken trap: Cause code, EPC at the instruction. */
        resume_at 1f
sys1:   syscall
1:      show_exception sys1
        resume_at 1f
trap1:  teq     $zero, $zero
1:      show_exception trap1
        /* Not taken traps fall through. */
        li      $t0, -2
        tnei    $t0, -2
        tgeiu   $t0, -1                 /* 0xfffffffe >= 0xffffffff */
        tltiu   $t0, -32768             /* 0xfffffffe < 0xffff8000 */
        show    fmt_fallthrough

        /* A trap in the delay slot of a taken branch: BD set, EPC at the
           branch. */
        resume_at 1f
br1:    beq     $zero, $zero, 2f
        teq     $zero, $zero
2:      break   2                       /* not reached */
1:      show_exception br1
        /* In the slot of a branch that is not taken, the slot is an
           ordinary instruction. */
        resume_at 1f
        bne     $zero, $zero, 2f
slot2:  syscall
2:
1:      show_exception slot2

        /* Load-linked / store-conditional. */
        lui     $s2, %hi(word)
        addiu   $s2, $s2, %lo(word)
        ll      $t0, 0($s2)
        addiu   $t0, $t0, 1
        sc      $t0, 0($s2)             /* stores, t0 = 1 */
        li      $t1, 50
        sc      $t1, 0($s2)             /* llbit still set: stores again */
        lw      $t2, 0($s2)
        addu    $s0, $t0, $t1
        show    fmt_llsc, $s0, $t2
        ll      $t0, 0($s2)
        resume_at 1f
        syscall                         /* clears the load-link bit */
1:      li      $t0, 99
        sc      $t0, 0($s2)             /* fails: t0 = 0, memory kept */
        lw      $t2, 0($s2)
        show    fmt_llsc, $t0, $t2

        /* Reverse-endian user mode: bytes and halfwords flip their address
           bits, words do not. */
        lui     $s2, %hi(pattern)
        addiu   $s2, $s2, %lo(pattern)
        lui     $t0, 0x0200
        ori     $t0, $t0, 0x10          /* RE, KSU = user */
        mtc0    $t0, $12
        lbu     $t3, 0($s2)
        lhu     $t4, 0($s2)
        lw      $t5, 0($s2)
        li      $t6, 0x99
        sb      $t6, 4($s2)
        /* The unaligned word at pattern + 1 in the byte order the program
           now sees (the opposite of the target's). */
#ifdef __MIPSEB__
        lwl     $s3, 4($s2)
        lwr     $s3, 1($s2)
#else
        lwl     $s3, 1($s2)
        lwr     $s3, 4($s2)
#endif
        /* A doubleword's low word, in the even register, is the one the
           program's byte order puts there. */
        lui     $t8, %hi(dword)
        addiu   $t8, $t8, %lo(dword)
        ldc1    $f2, 0($t8)
        swc1    $f2, 8($t8)
        mtc0    $zero, $12
        lbu     $t7, 7($s2)
        sll     $s0, $t3, 16
        or      $s0, $s0, $t4
        sll     $t7, $t7, 24
        xor     $s1, $t5, $t7
        show    fmt_reverse, $s0, $s1
        lui     $t8, %hi(dword)
        lw      $t8, %lo(dword + 8)($t8)
        show    fmt_reverse2, $s3, $t8

        /* Divisions the hardware leaves open give fixed results. */
        lui     $t0, 0x8000
        li      $t1, -1
        div     $zero, $t0, $t1
        mfhi    $s0
        mflo    $s1
        nop
        show    fmt_div, $s0, $s1
        li      $t0, 5
        move    $t1, $zero
        div     $zero, $t0, $t1
        mfhi    $s0
        mflo    $s1
        nop
        show    fmt_div, $s0, $s1
        li      $t0, 7
        divu    $zero, $t0, $t1
        mfhi    $s0
        mflo    $s1
        nop
        show    fmt_div, $s0, $s1
        li      $t0, -7
        li      $t1, 2
        div     $zero, $t0, $t1
        mfhi    $s0
        mflo    $s1
        nop
        show    fmt_div, $s0, $s1

        move    $v0, $zero
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        lw      $s1, 20($sp)
        lw      $s2, 16($sp)
        lw      $s3, 12($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        .data
        .p2align 2
saved:  .word   0, 0, 0
word:   .word   41
pattern: .byte  0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0
        .p2align 3
dword:  .word   0xaaaa0001, 0xbbbb0002, 0
fmt_status:      .asciz "\nstatus %x -> %x\n"
fmt_moves:       .asciz "moves %x %x\n"
fmt_select:      .asciz "select %d\n"
fmt_exc:         .asciz "cause %x epc %d\n"
fmt_fallthrough: .asciz "traps not taken\n"
fmt_llsc:        .asciz "llsc %d %d\n"
fmt_reverse:     .asciz "reverse %x %x\n"
fmt_reverse2:    .asciz "reverse unaligned %x low %x\n"
fmt_div:         .asciz "div %x %x\n"
