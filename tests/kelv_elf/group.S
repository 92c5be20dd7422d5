/* Two sections in one COMDAT group, for the section-group reader. */
        .section .text.grp,"axG",@progbits,grp_sig,comdat
        .globl grp_sig
grp_sig:
        jr      $ra
        nop
        .section .data.grp,"awG",@progbits,grp_sig,comdat
        .word   grp_sig
