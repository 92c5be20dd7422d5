# Register jumps marked for relaxation: two calls and a tail jump, the
# targets in another section that the test places 0x20000 bytes away.
        .set    noreorder
        .section .text.calls,"ax",@progbits
        .reloc  0, R_MIPS_JALR, near_target
        jalr    $25
        nop
        .reloc  8, R_MIPS_JALR, far_target
        jalr    $25
        nop
        .reloc  16, R_MIPS_JALR, near_target
        jr      $25
        nop
        .section .text.targets,"ax",@progbits
near_target:
        nop
        nop
        nop
far_target:
        nop
