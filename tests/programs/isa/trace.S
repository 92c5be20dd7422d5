/* A few instructions whose trace text shows how operands print: register
   numbers, raw 16-bit immediates and offsets (so -32 shows as 65504), the
   hexadecimal logical immediates, the no-operation and the raw jump
   index. */
        .set    noreorder
        .text
        .globl  main
main:
        addiu   $sp, $sp, -32
        sw      $zero, 28($sp)
        lw      $v0, -4($sp)
        move    $t0, $zero
        andi    $t0, $t0, 0
        ori     $t0, $t0, 0x1f
back:   nop
        sll     $zero, $zero, 1
        bne     $zero, $zero, back
        nop
        teqi    $t0, -1
        mfc0    $t1, $12
        lwc1    $f4, 28($sp)
        j       1f
        nop
1:      addiu   $sp, $sp, 32
        move    $a0, $zero
        break   0, 1023
