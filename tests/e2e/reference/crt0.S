/* Start-up of the reference build under Linux: call main and exit with its
   result through exit_group. */
        .text
        .globl  __start
        .globl  _start
        .set    noreorder
__start:
_start:
        li      $t0, -8
        and     $sp, $sp, $t0
        addiu   $sp, $sp, -32
        move    $a0, $zero
        jal     main
        move    $a1, $zero
        jal     exit
        move    $a0, $v0
1:      b       1b
        nop
