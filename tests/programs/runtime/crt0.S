/* Start-up for test programs run under the ROM monitor: set the stack
   just below the top of RAM, clear .bss, call main and leave through the
   monitor's exit service with main's result. .bss starts at BSS_START:
   _fbss by default; the linker tests' runtime takes __bss_start, which
   kelv-link defines. With SET_GP defined, gp is set from _gp first, for
   programs whose small data is reached from gp. */
#ifndef BSS_START
#define BSS_START _fbss
#endif
        .section .text.start,"ax",@progbits
        .globl  _start
        .type   _start, @function
        .set    noreorder
_start:
#ifdef SET_GP
        lui     $gp, %hi(_gp)
        addiu   $gp, $gp, %lo(_gp)
#endif
        lui     $sp, %hi(_stack_top)
        addiu   $sp, $sp, %lo(_stack_top)
        addiu   $sp, $sp, -32           /* room for main's argument area */
        lui     $t0, %hi(BSS_START)
        addiu   $t0, $t0, %lo(BSS_START)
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
