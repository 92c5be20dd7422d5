/* Code in .init and .fini, between the C library's prologues (crti) and
   epilogues (crtn): it runs only when the dynamic section's DT_INIT and
   DT_FINI name _init and _fini. $gp is set there, and saved at 16($sp). */
#include <stdio.h>

void init_hook(void) { printf("init hook\n"); }
void fini_hook(void) { printf("fini hook\n"); }
/* What -init and -fini may name instead of _init and _fini. */
void other_init(void) { printf("other init\n"); }
void other_fini(void) { printf("other fini\n"); }

__asm__(".section .init,\"ax\",@progbits\n"
        ".set push\n"
        ".set noreorder\n"
        "lw $25, %call16(init_hook)($28)\n"
        "jalr $25\n"
        "nop\n"
        "lw $28, 16($29)\n"
        ".set pop\n"
        ".section .fini,\"ax\",@progbits\n"
        ".set push\n"
        ".set noreorder\n"
        "lw $25, %call16(fini_hook)($28)\n"
        "jalr $25\n"
        "nop\n"
        "lw $28, 16($29)\n"
        ".set pop\n"
        ".text\n");
