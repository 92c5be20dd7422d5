/* A move to the floating-point control register records its input but no
   result; the next instruction's trace completes the record. */
        .set    noreorder
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        ctc1    $zero, $31
        nop
        li      $a0, 0
        break   1023
