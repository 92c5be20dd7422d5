# Single-stepped by the debugger-style test: each instruction's effect is
# checked after its step. The test stores a1 and the word at `input` between
# steps; the program then uses both.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t0, %hi(input)
        addiu   $t0, $t0, %lo(input)
        addiu   $t1, $zero, 5
        lw      $t2, 0($t0)
        addu    $t3, $t2, $a1
        sw      $t3, 4($t0)
        addiu   $a0, $t3, 0
        .word   0x03FF000D          # break with the exit code: exit with status a0

        .data
input:  .word   7
output: .word   0
