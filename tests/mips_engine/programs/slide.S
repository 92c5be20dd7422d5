# A jump into memory that holds no code, twice: 16 MB of zeroed memory (no
# operations) at 0x60000000, which the test adds, slid through from its
# first word to a return that the program writes at its end. The second
# pass reaches every page again, more pages than the decoded ones kept at
# once. Exits with the number of passes (2).
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t0, 0x6100             # the region's end
        lui     $t1, 0x0200
        ori     $t1, $t1, 8             # jr $s0
        sw      $t1, -8($t0)            # in its last but one word; its slot is 0
        lui     $t2, 0x6000
        move    $a0, $zero
        addiu   $s1, $zero, 2
pass:   jalr    $s0, $t2
        nop
        addiu   $s1, $s1, -1
        bne     $s1, $zero, pass
        addiu   $a0, $a0, 1
        .word   0x03FF000D              # break: exit with status a0
