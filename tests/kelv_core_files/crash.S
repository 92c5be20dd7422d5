# Freestanding Linux o32 programs that die by a signal, one per way of
# dying, chosen by CRASH_SEGV, CRASH_ILL, CRASH_ABRT or CRASH_BREAK. Run
# under qemu's user-mode emulator they leave real core files.
        .text
        .globl __start
        .set noreorder
__start:
#if defined(CRASH_SEGV)
        lw    $t1, 0($zero)
#elif defined(CRASH_ILL)
        .word 0xffffffff
#elif defined(CRASH_ABRT)
        li    $v0, 4020        # getpid
        syscall
        move  $a0, $v0
        li    $a1, 6           # SIGABRT
        li    $v0, 4037        # kill
        syscall
#elif defined(CRASH_BREAK)
        break 0
#endif
        nop
        li    $a0, 0
        li    $v0, 4001        # exit, should the crash not happen
        syscall
        nop
