// MIPS processor
