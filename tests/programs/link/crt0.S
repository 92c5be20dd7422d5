/* Start-up for the linker tests: as runtime/crt0.S, but .bss starts at
   __bss_start (kelv-link defines it; ld.lld links get it from _fbss).  Set the stack
   just below the top of RAM, clear .bss, call main and leave through the
   monitor's exit service with main's result. */
        .section .text.start,"ax",@progbits
        .globl  _start
        .type   _start, @function
        .set    noreorder
_start:
        lui     $sp, %hi(_stack_top)
        addiu   $sp, $sp, %lo(_stack_top)
        addiu   $sp, $sp, -32           /* room for main's argument area */
        lui     $t0, %hi(__bss_start)
        addiu   $t0, $t0, %lo(__bss_start)
        lui     $t1, %hi(_end)
        addiu   $t1, $t1, %lo(_end)
1:      sltu    $t2, $t0, $t1
        beq     $t2, $zero, 2f
        nop
        sb      $zero, 0($t0)
        b       1b
        addiu   $t0, $t0, 1
2:      move    $a0, $zero              /* argc */
        jal     main
        move    $a1, $zero              /* argv */
        jal     exit
        move    $a0, $v0
3:      b       3b
        nop
        .size   _start, . - _start
