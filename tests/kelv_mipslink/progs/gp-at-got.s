# Given first to kelv-link, this empty ".got" starts the output's GOT, so
# _gp lies 0x7ff0 past the GOT's start and the first GOT is all in reach.
        .section .got,"aw",@progbits
        .balign 16
        .globl  _gp
        .set    _gp, . + 0x7ff0
