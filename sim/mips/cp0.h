// Coprocessor-0 operations and the coprocessor word moves used by the
// coprocessor load and store forms.
#ifndef SIM_MIPS_CP0_H
#define SIM_MIPS_CP0_H

#include "sim-main.h"

// Shared logic of MFC0, MTC0, RFE and the COPz forms; the coprocessor number
// is taken from bits 27..26 of `instruction`.
void decode_coproc(SIM_DESC sd, sim_cpu *cpu, address_word cia, unsigned_word instruction);

// Memory word (or doubleword) into coprocessor register `coproc_reg`; only
// coprocessor 1 answers, the others ignore the value.
void cop_lw(SIM_DESC sd, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg,
            unsigned_word memword);
void cop_ld(SIM_DESC sd, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg,
            unsigned64 memword);

// Coprocessor register `coproc_reg` as a memory word (doubleword); 0 for
// coprocessors other than 1.
unsigned_word cop_sw(SIM_DESC sd, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg);
unsigned64 cop_sd(SIM_DESC sd, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg);

#endif
