# Unaligned words moved by left/right pairs of loads and stores as compilers
# emit them: at every byte offset, across a page boundary, in both orders of
# the pair, with the base register as the destination, and stored over code
# that then runs; it ends on purpose with a pair whose second word faults.
# The engines' comparison is the check: every register and the time must be
# the same at every stop.
        .set    noreorder
#ifdef __MIPSEB__
#define LEFT(n) n
#define RIGHT(n) n + 3
#else
#define LEFT(n) n + 3
#define RIGHT(n) n
#endif
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $s0, %hi(buf)
        addiu   $s0, $s0, %lo(buf)
        addiu   $s1, $s0, 4096 - 24     # 40 words from here cross the page end
        lui     $s2, 0x1020
        ori     $s2, $s2, 0x3040
        lui     $s3, 0x0101
        ori     $s3, $s3, 0x0101

# 1. Stores at 40 byte offsets, left form first and right form first.
        move    $t0, $zero
        addiu   $t9, $zero, 40
        move    $t2, $s2
1:      addu    $t1, $s1, $t0
        addu    $t2, $t2, $s3
        swl     $t2, LEFT(0)($t1)
        swr     $t2, RIGHT(0)($t1)
        xor     $t3, $t2, $s3
        swr     $t3, RIGHT(8)($t1)
        swl     $t3, LEFT(8)($t1)
        addiu   $t0, $t0, 1
        bne     $t0, $t9, 1b
        nop

# 2. Loads at the same offsets in both orders, summed.
        move    $t0, $zero
        move    $v0, $zero
2:      addu    $t1, $s1, $t0
        lwl     $t2, LEFT(0)($t1)
        lwr     $t2, RIGHT(0)($t1)
        lwr     $t3, RIGHT(5)($t1)
        lwl     $t3, LEFT(5)($t1)
        sll     $t4, $v0, 5
        addu    $v0, $t4, $v0
        xor     $v0, $v0, $t2
        addu    $v0, $v0, $t3
        addiu   $t0, $t0, 1
        bne     $t0, $t9, 2b
        nop

# 3. The base as the destination: the left form's word is the address the
# right form then reads from.
        addiu   $t1, $s0, 64
        sw      $t1, 0($s0)
        move    $t2, $s0
        lwl     $t2, LEFT(0)($t2)
        lwr     $t2, RIGHT(0)($t2)

# 4. An unaligned store over the next word of code, which then runs as
# written: addiu $v1, $zero, 7 in place of the nop.
        lui     $t5, %hi(code4)
        addiu   $t5, $t5, %lo(code4)
        lui     $t6, 0x2403
        ori     $t6, $t6, 7
        swl     $t6, LEFT(0)($t5)
        swr     $t6, RIGHT(0)($t5)
code4:  nop

# 5. A pair whose second word is outside memory: the right form comes
# first, its word the last of the uncached window little-endian (the left
# form's past it), the first of the region below the cached window
# big-endian (the left form's below that).
#ifdef __MIPSEB__
        lui     $t1, 0x7fff
        ori     $t1, $t1, 0x7ffe
#else
        lui     $t1, 0xbfff
        ori     $t1, $t1, 0xfffe
        lw      $t8, -2($t1)            # its page in the TLB
#endif
        lwr     $t7, RIGHT(0)($t1)
        lwl     $t7, LEFT(0)($t1)
        .word   0x03FF000D              # break: not reached

        .data
        .balign 4096
buf:    .skip   8192
