# Accesses at the end of a region whose size is no multiple of the word (3
# MB and 3 bytes at 0x50000000, which the test adds): wider than the RAM, it
# is the storage the fast engine reaches directly. Its last bytes are read
# and written in the widths that fit; a left load that reads the last word's
# first bytes must not reach past them; a floating-point word over the
# region's end faults.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t0, 0x5000
        lw      $t1, 0($t0)             # the region's first reads and writes
        sw      $t0, 8($t0)
        lui     $t2, 0x5030             # 3 bytes below the region's end
        addiu   $t3, $zero, 0x5a
        sb      $t3, 2($t2)             # the last byte
        lbu     $t4, 2($t2)
        sh      $t3, 0($t2)             # the last halfword
        lhu     $t5, 0($t2)
        lw      $t6, -4($t2)            # the last whole word
        sw      $t5, -4($t2)
        lw      $t6, -4($t2)
        addiu   $t7, $zero, -1
#ifdef __MIPSEB__
        lwr     $t7, 1($t2)             # the last word's first two bytes
#else
        lwl     $t7, 1($t2)
#endif
        lwc1    $f0, 0($t2)             # over the end: faults
        .word   0x03FF000D              # break: not reached
