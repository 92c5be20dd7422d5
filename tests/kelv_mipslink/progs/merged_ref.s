# A reference into merged strings through the section symbol: the word
# names the second string by its offset in this input's unmerged section.
# Linked after merged_user.c, which holds both strings, this section keeps
# nothing of its own.
	.section .rodata.str1.1,"aMS",@progbits,1
	.asciz	"first"
	.asciz	"second"

	.data
	.globl	second_ref
second_ref:
	.word	.rodata.str1.1+6
