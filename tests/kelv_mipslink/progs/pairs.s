# Relocations that compilers seldom emit: HI16/LO16 pairs written
# interleaved, whose carries differ (blob sits 0x4000 into a 64 KB page, so
# blob+0x7ff0 rounds up and blob2 does not), the _gp_disp sequence,
# GP-relative words and loads, branches to globals and jumps.
        .text
        .globl  pairs
        .ent    pairs
pairs:
        lui     $2, %hi(blob+0x7ff0)
        lui     $3, %hi(blob2)
        addiu   $3, $3, %lo(blob2)
        addiu   $2, $2, %lo(blob+0x7ff0)
        lui     $4, %hi(far_table)
        addiu   $4, $4, %lo(far_table)
        lui     $28, %hi(_gp_disp)
        addiu   $28, $28, %lo(_gp_disp)
        lw      $5, %gp_rel(counter)($28)
        jal     twice
        nop
        b       add_up
        nop
        j       pairs_end
        nop
        .end    pairs
        .globl  pairs_end
pairs_end:
        jr      $31
        nop
        .rdata
        .align  2
gpwords:
        .gpword pairs
        .gpword pairs_end
        .word   far_table+4
        .word   pairs
        .bss
        .align  16
        .space  0x4000
        .globl  blob
        .globl  blob2
blob:   .space  0x100
blob2:  .space  0x8000
