# Relocations whose values are not already in place: references to global
# symbols at non-zero offsets, a HI16 that takes a carry from its LO16, and
# data words with addends.
        .set noreorder
        .text
        nop
        .globl f1
f1:     lui     $2, %hi(far_data)
        addiu   $2, $2, %lo(far_data)
        lui     $3, %hi(far_data + 0x7ff0)
        lw      $3, %lo(far_data + 0x7ff0)($3)
        jal     f2
        nop
        .globl f2
f2:     jr      $31
        nop

        .data
        .space  0x9000
        .globl far_data
far_data:
        .word   1
        .globl ptr
ptr:    .word   far_data + 4
        .word   f2
