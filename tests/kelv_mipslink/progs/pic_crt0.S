/* Start-up for position-independent programs: main is called through
   $t9, which PIC code needs to find its gp from "_gp_disp".  .bss is not
   cleared here: kelv-link places ".got" after it, below _end, and the
   simulator's memory starts zeroed. */
        .section .text.start,"ax",@progbits
        .globl  _start
        .type   _start, @function
        .set    noreorder
_start:
        lui     $sp, %hi(_stack_top)
        addiu   $sp, $sp, %lo(_stack_top)
        addiu   $sp, $sp, -32           /* room for main's argument area */
        move    $a0, $zero              /* argc */
        lui     $t9, %hi(main)
        addiu   $t9, $t9, %lo(main)
        jalr    $t9
        move    $a1, $zero              /* argv */
        jal     exit
        move    $a0, $v0
3:      b       3b
        nop
        .size   _start, . - _start
