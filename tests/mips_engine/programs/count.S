# A long integer loop (about 40 million instructions) folding a counter into
# a checksum; exits with the checksum's low byte, so a stopped and resumed
# run must end as an uninterrupted one.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t0, 0x0080             # 8 M rounds
        move    $a0, $zero
loop:   sll     $t1, $a0, 5
        xor     $a0, $a0, $t1
        addu    $a0, $a0, $t0
        addiu   $t0, $t0, -1
        bne     $t0, $zero, loop
        srl     $t2, $a0, 3
        andi    $a0, $a0, 0xff
        .word   0x03FF000D              # break: exit with status a0
