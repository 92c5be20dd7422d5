# Entry points for the fault tests; the test sets the PC to one of them.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
misaligned_jump:                    # jr to an address that is not a multiple of 4
        lui     $t0, 0x8002
        ori     $t0, $t0, 0x0102
        jr      $t0
        nop
unmapped_jump:                      # jr into memory nothing maps
        lui     $t0, 0x1000
        jr      $t0
        nop
reserved:                           # SPECIAL with funct 14
        .word   0x0000000E
        nop
