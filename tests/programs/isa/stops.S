/* Ways a program ends: built once per CASE, each ending in a different
   way (exit codes of BREAK, the monitor's exit, stops by exception, the
   HI/LO access checks, unimplemented and unknown instructions). */
        .set    noreorder
#if CASE == 18          /* MULT and MTLO as the very first instructions run */
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        mult    $zero, $zero
        mtlo    $zero
        li      $a0, 4
        break   1023
#else
        .text
        .globl  main
main:
#if CASE == 1           /* BREAK with the low halt code: exit with A0 */
        li      $a0, 3
        break   0, 1023
#elif CASE == 2         /* BREAK with the high halt code */
        li      $a0, 9
        break   1023
#elif CASE == 3         /* any other BREAK code stops with a trap signal */
        break   5
#elif CASE == 4         /* SYSCALL reaches the planted halt sequence: 47 */
        syscall
#elif CASE == 5         /* so does a taken trap */
        li      $t0, 5
        tgei    $t0, 5
#elif CASE == 6         /* signed overflow stops with a floating-point signal */
        lui     $t0, 0x7fff
        ori     $t0, $t0, 0xffff
        addi    $t1, $t0, 1
#elif CASE == 7         /* misaligned word load */
        lui     $t0, 0x8002
        lw      $t1, 2($t0)
#elif CASE == 8         /* a reserved instruction word */
        .word   0x0000003f
#elif CASE == 9         /* a monitor service nobody answers (159) */
        lui     $t9, 0xbfc0
        addiu   $t9, $t9, 8 * 159
        jalr    $t9
        nop
#elif CASE == 10        /* the TLB forms are not implemented */
        .set    push
        .set    mips3
tlb:    tlbwi
        .set    pop
#elif CASE == 11        /* the monitor's exit service */
        li      $a0, 12
        lui     $t9, 0xbfc0
        addiu   $t9, $t9, 8 * 17
        jalr    $t9
        nop
#elif CASE == 12        /* MULT right after MFHI */
        mfhi    $t0
        mult    $t0, $t0
#elif CASE == 13        /* MTLO one instruction after MFLO */
        mflo    $t0
        nop
        mtlo    $t0
#elif CASE == 14        /* MFLO then MTHI at once is fine: exit 0 */
        mflo    $t0
        mthi    $t0
        move    $a0, $zero
        break   1023
#elif CASE == 15        /* HI read after MTLO lost it to the last MULT */
        li      $t0, 3
        mult    $t0, $t0
        mtlo    $t0
        mfhi    $t1
#elif CASE == 16        /* an MF between the operation and the MT: fine */
        li      $t0, 3
        mult    $t0, $t0
        mflo    $t1
        nop
        nop
        mtlo    $t0
        mfhi    $a0
        break   1023
#elif CASE == 17        /* a jump to a misaligned address */
        lui     $t0, 0x8002
        addiu   $t0, $t0, 2
        jr      $t0
        nop
#elif CASE == 19        /* a doubleword load on a word boundary only */
        lui     $t0, 0x8002
        ldc1    $f0, 4($t0)
#elif CASE == 20        /* likewise a doubleword store */
        lui     $t0, 0x8002
        sdc1    $f0, 12($t0)
#elif CASE == 21        /* accepted CACHE operations and PREF do nothing */
        lui     $t0, 0x9000
        .set    push
        .set    mips4
        cache   0x00, 0($t0)
        cache   0x19, 4($t0)
        pref    0, 0($zero)
        .set    pop
        li      $a0, 21
        break   1023
#elif CASE == 22        /* instruction cache, operation 3: reserved */
        .set    push
        .set    mips3
        cache   0x0c, 0($zero)
        .set    pop
#elif CASE == 23 || CASE == 24
        /* A branch in the last word of mapped memory (0xbffffffc, the top of
           the uncached window): taken, it fetches its delay slot from the
           unmapped 0xc0000000; as a likely branch not taken it skips the
           slot and the next fetch is at 0xc0000004. */
        lui     $t0, 0xbfff
        ori     $t0, $t0, 0xfffc
        lui     $t1, %hi(branch_word)
        lw      $t1, %lo(branch_word)($t1)
        sw      $t1, 0($t0)
        jr      $t0
        nop
        .data
branch_word:
#if CASE == 23
        .word   0x10000000              /* beq $0, $0, .+4 */
#else
        .word   0x54000000              /* bnel $0, $0, .+4 */
#endif
        .text
#elif CASE == 25        /* MTHI after the MULT: HI was moved to last, fine */
        li      $t0, 3
        mult    $t0, $t0
        mthi    $t0
        mtlo    $t0
        mfhi    $a0
        break   1023
#elif CASE == 26        /* two instructions between MFHI and MULT: fine */
        mfhi    $t0
        nop
        nop
        mult    $t0, $t0
        li      $a0, 26
        break   1023
#elif CASE == 27        /* services reached through the PMON vector table */
        li      $a0, 1
        lui     $a1, %hi(pmon_text)
        addiu   $a1, $a1, %lo(pmon_text)
        li      $a2, 5
        lui     $t9, 0xbfc0
        lw      $t9, 0x504($t9)         /* entry 1: write */
        jalr    $t9
        nop
        li      $a0, 27
        lui     $t9, 0xbfc0
        lw      $t9, 0x520($t9)         /* entry 8: exit */
        jalr    $t9
        nop
        .data
pmon_text:
        .ascii  "pmon\n"
        .text
#else
#error unknown CASE
#endif
        break   1                       /* not reached */
        nop
#endif
