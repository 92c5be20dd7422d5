// Coprocessor-0 register moves and the coprocessor word moves of the
// coprocessor load/store forms.
#include "cp0.h"

#include "cp1.h"
#include "sim-io.h"

namespace {

// Storage of coprocessor-0 register n: Status, Cause and EPC live in the
// register file, Config in its own field, the rest in cop0_gpr.
unsigned_word &cop0_register(sim_cpu *cpu, unsigned n) {
  switch (n) {
    case 12: return cpu->registers[SRIDX];
    case 13: return cpu->registers[CAUSEIDX];
    case 14: return cpu->registers[EPCIDX];
    case 16: return cpu->c0_config_reg;
    default: return cpu->cop0_gpr[n & 31];
  }
}

}  // namespace

void decode_coproc(SIM_DESC sd, sim_cpu *cpu, address_word cia, unsigned_word instruction) {
  unsigned coproc = (instruction >> 26) & 3;
  switch (coproc) {
    case 0: {
      unsigned rs = (instruction >> 21) & 31;
      unsigned rt = (instruction >> 16) & 31;
      unsigned rd = (instruction >> 11) & 31;
      bool plain_move = (instruction & 0x3ff) == 0;
      if ((rs == 0 || rs == 1) && plain_move) {
        cpu->registers[rt] = cop0_register(cpu, rd);
      } else if ((rs == 4 || rs == 5) && plain_move) {
        cop0_register(cpu, rd) = cpu->registers[rt];
      } else if (rs == 16 && (instruction & 63) == 0x10) {
        // RFE: nothing to restore in this model.
      } else {
        sim_io_eprintf(sd, "Unrecognised COP0 instruction 0x%08X at PC = 0x%s : No handler present\n",
                       instruction, pr_addr(cia));
      }
      break;
    }
    case 2:
      sim_io_eprintf(sd, "COP2 instruction 0x%08X at PC = 0x%s : No handler present\n",
                     instruction, pr_addr(cia));
      break;
    default:
      signal_exception(sd, cpu, cia, ReservedInstruction, instruction);
      break;
  }
}

void cop_lw(SIM_DESC, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg,
            unsigned_word memword) {
  if (coproc_num != 1) return;
  store_fpr(cpu, cia, coproc_reg, fmt_word, unsigned64(memword));
  cpu->fpr_state[coproc_reg] = fmt_uninterpreted;
}

void cop_ld(SIM_DESC, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg,
            unsigned64 memword) {
  if (coproc_num != 1) return;
  store_fpr(cpu, cia, coproc_reg, fmt_uninterpreted, memword);
}

// A word store takes the register's raw contents whatever its recorded
// format, without a format warning and without changing the format.
unsigned_word cop_sw(SIM_DESC, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg) {
  if (coproc_num != 1) return 0;
  FP_formats saved = cpu->fpr_state[coproc_reg];
  cpu->fpr_state[coproc_reg] = fmt_word;
  unsigned64 v = value_fpr(cpu, cia, coproc_reg, fmt_uninterpreted);
  cpu->fpr_state[coproc_reg] = saved;
  return unsigned_word(v);
}

// A doubleword store of an even register moves the pair's raw contents
// whatever formats they were last written in, without a format warning and
// without changing the formats: a callee saving $f20/$f21 with SDC1 must keep
// both halves even when the caller holds two singles there.
unsigned64 cop_sd(SIM_DESC, sim_cpu *cpu, address_word cia, int coproc_num, int coproc_reg) {
  if (coproc_num != 1) return 0;
  if (coproc_reg & 1) return value_fpr(cpu, cia, coproc_reg, fmt_uninterpreted);
  return (unsigned64(cpu->fgr[coproc_reg + 1]) << 32) | unsigned64(cpu->fgr[coproc_reg]);
}
