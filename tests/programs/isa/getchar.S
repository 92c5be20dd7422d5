/* Reads characters with the monitor's character input (service 11) and
   writes each one back (service 12) until a newline. */
        .set    noreorder
        .text
        .globl  main
main:
        move    $s0, $ra
1:      lui     $t9, 0xbfc0
        addiu   $t9, $t9, 8 * 11
        jalr    $t9
        nop
        move    $s1, $v0
        lui     $t9, 0xbfc0
        addiu   $t9, $t9, 8 * 12
        jalr    $t9
        move    $a0, $v0
        li      $t0, 10
        bne     $s1, $t0, 1b
        nop
        move    $ra, $s0
        jr      $ra
        move    $v0, $zero
