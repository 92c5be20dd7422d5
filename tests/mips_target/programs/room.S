# A program with sections that the default memory map has no room for: the
# test gives each one room in turn (with memory regions) until the program
# loads whole; it then exits with status 5. Placed by room.ld.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        addiu   $a0, $zero, 5
        .word   0x03FF000D          # break with the exit code: exit with status a0

        # Where the default map has no memory.
        .section .far, "aw"
        .word   0

        # At the uncached address of _start: the default map gives both
        # windows the same memory.
        .section .alias, "aw"
        .word   0

        # Wider than the 4 KB that the test's repeating region holds.
        .section .wide, "aw"
        .fill   0x1004, 1, 0
