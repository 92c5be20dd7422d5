/* Wrappers for the ROM monitor's services.  A service is reached by a
   jump to the monitor base plus 8 times its number, with the arguments in
   a0-a3; the monitor returns to ra with the result in v0 and leaves every
   other register alone. */
#define MONITOR_BASE 0xbfc00000

        .text
        .set    noreorder

        .macro  service name, number
        .globl  \name
        .type   \name, @function
        .p2align 2
\name:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        lui     $t9, %hi(MONITOR_BASE + 8 * \number)
        addiu   $t9, $t9, %lo(MONITOR_BASE + 8 * \number)
        jalr    $t9
        nop
        lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        .size   \name, . - \name
        .endm

        service open, 6
        service read, 7
        service write, 8
        service close, 10

/* The monitor takes the formatted print's first three arguments from
   a1-a3 and the following ones from t0, t1, ...; a C caller passes them
   on the stack, so the next four are loaded from there. */
        .globl  printf
        .type   printf, @function
        .p2align 2
printf:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        lw      $t0, 40($sp)
        lw      $t1, 44($sp)
        lw      $t2, 48($sp)
        lw      $t3, 52($sp)
        lui     $t9, %hi(MONITOR_BASE + 8 * 158)
        addiu   $t9, $t9, %lo(MONITOR_BASE + 8 * 158)
        jalr    $t9
        nop
        lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        .size   printf, . - printf

        .globl  exit
        .globl  _exit
        .type   exit, @function
        .type   _exit, @function
        .p2align 2
exit:
_exit:
        lui     $t9, %hi(MONITOR_BASE + 8 * 17)
        addiu   $t9, $t9, %lo(MONITOR_BASE + 8 * 17)
        jalr    $t9
        nop
1:      b       1b                      /* the monitor does not return */
        nop
        .size   exit, . - exit
