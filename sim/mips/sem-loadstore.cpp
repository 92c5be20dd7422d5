// Loads and stores: byte, halfword and word transfers, the partial-word forms
// that assemble unaligned words, load-linked/store-conditional, the
// coprocessor word and doubleword transfers, CACHE and PREF.
//
// Every transfer goes straight to the memory core's sized access for its
// width, in target byte order. Reverse-endian user mode flips the low
// address bits of sub-word accesses (byte XOR 3, halfword XOR 2); word
// addresses are never adjusted.
#include "cp0.h"
#include "sem-routine.h"
#include "sim-config.h"
#include "sim-core.h"
#include "support.h"

namespace {

bool target_big_endian() { return current_target_byte_order == BIG_ENDIAN; }

bool reverse_endian(sim_cpu *cpu) { return reverse_endian_p(cpu); }

address_word effective_address(sim_cpu *cpu, instruction_word insn) {
  return GPR(cpu, insn_base(insn)) + sign_extend16(insn_imm(insn));
}

template <unsigned S>
void check_aligned(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, address_word vaddr,
                   transfer_type transfer) {
  if constexpr (S > 1) {
    if (vaddr & (S - 1))
      mips_core_signal(sd, cpu, cia, read_map, S, vaddr, transfer, sim_core_unaligned_signal);
  }
}

// The address actually transferred for a whole unit of S bytes.
template <unsigned S>
address_word unit_address(sim_cpu *cpu, address_word vaddr) {
  if constexpr (S == 4) {
    return vaddr;
  } else {
    return reverse_endian(cpu) ? vaddr ^ (S == 1 ? 3 : 2) : vaddr;
  }
}

// The S-byte quantity at the effective address, in target byte order.
template <unsigned S>
unsigned_word load_unit(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, address_word vaddr) {
  check_aligned<S>(sd, cpu, cia, vaddr, read_transfer);
  address_word paddr = unit_address<S>(cpu, vaddr);
  if constexpr (S == 1) return sim_core_read_aligned_1(cpu, cia, read_map, paddr);
  if constexpr (S == 2) return sim_core_read_aligned_2(cpu, cia, read_map, paddr);
  if constexpr (S == 4) return sim_core_read_aligned_4(cpu, cia, read_map, paddr);
}

// The alignment check for a store; done separately where a coprocessor read
// must come after it.
template <unsigned S>
void store_unit_checked(sim_cpu *cpu, sim_cia cia, address_word vaddr, unsigned_word value) {
  address_word paddr = unit_address<S>(cpu, vaddr);
  if constexpr (S == 1) sim_core_write_aligned_1(cpu, cia, write_map, paddr, unsigned_1(value));
  if constexpr (S == 2) sim_core_write_aligned_2(cpu, cia, write_map, paddr, unsigned_2(value));
  if constexpr (S == 4) sim_core_write_aligned_4(cpu, cia, write_map, paddr, value);
}

template <unsigned S>
void store_unit(SIM_DESC sd, sim_cpu *cpu, sim_cia cia, address_word vaddr, unsigned_word value) {
  check_aligned<S>(sd, cpu, cia, vaddr, write_transfer);
  store_unit_checked<S>(cpu, cia, vaddr, value);
}

unsigned_word read_bytes(sim_cpu *cpu, sim_cia cia, address_word paddr, unsigned n) {
  switch (n) {
    case 1: return sim_core_read_aligned_1(cpu, cia, read_map, paddr);
    case 2: return sim_core_read_aligned_2(cpu, cia, read_map, paddr);
    case 3: return sim_core_read_misaligned_3(cpu, cia, read_map, paddr);
    default: return sim_core_read_aligned_4(cpu, cia, read_map, paddr);
  }
}

void write_bytes(sim_cpu *cpu, sim_cia cia, address_word paddr, unsigned n, unsigned_word v) {
  switch (n) {
    case 1: sim_core_write_aligned_1(cpu, cia, write_map, paddr, unsigned_1(v)); break;
    case 2: sim_core_write_aligned_2(cpu, cia, write_map, paddr, unsigned_2(v)); break;
    case 3: sim_core_write_misaligned_3(cpu, cia, write_map, paddr, v); break;
    default: sim_core_write_aligned_4(cpu, cia, write_map, paddr, v); break;
  }
}

}  // namespace

// The routine's context of the shared bodies (forms-mem.h): fields from the
// word, transfers through the memory core with its faults and traces.
template <itable_index I>
struct routine_context<routine_mem, I> : routine_word {
  void set_rt(unsigned_word v) { GPR(cpu, insn_rt(insn)) = v; }
  template <unsigned S>
  bool load(address_word addr, unsigned_word &v) {
    v = load_unit<S>(sd, cpu, cia, addr);
    return true;
  }
  template <unsigned S>
  bool store(address_word addr, unsigned_word v) {
    store_unit<S>(sd, cpu, cia, addr, v);
    return true;
  }
  bool big() const { return target_big_endian(); }
  bool reverse() const { return reverse_endian(cpu); }
  bool load_bytes(mem_forms::partial p, unsigned_word &v) {
    v = read_bytes(cpu, cia, p.addr, p.n);
    return true;
  }
  bool store_bytes(mem_forms::partial p, unsigned_word v) {
    write_bytes(cpu, cia, p.addr, p.n, v);
    return true;
  }
};

// The routines of the forms whose shared body is one of forms-mem.h: the
// whole-unit loads and stores, and the partial-word forms, which move only
// the bytes of the addressed word that are needed, so that an unaligned
// word ending at the last mapped byte loads.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_mem>;
#include "itable.def"
#undef FORM

namespace {

// Register bytes that a doubleword's two words go to: in the processor's byte
// order the word at the lower address is the high one.
bool low_word_first(sim_cpu *cpu) { return target_big_endian() == reverse_endian(cpu); }

}  // namespace

// The routine's context of the shared coprocessor-1 transfers
// (forms-fpmem.h): transfers through the memory core with its faults, an
// aligned doubleword as two word accesses (memory is 32 bits wide), and the
// registers through the coprocessor model (an odd pair is reserved).
template <itable_index I>
struct routine_context<routine_fpmem, I> : routine_word {
  unsigned ft() const { return insn_ft(insn); }
  bool load_word(address_word a, uint32_t &w) {
    w = uint32_t(load_unit<4>(sd, cpu, cia, a));
    return true;
  }
  bool store_word(address_word a, uint32_t w) {
    store_unit<4>(sd, cpu, cia, a, w);
    return true;
  }
  bool load_pair(address_word a, uint32_t &first, uint32_t &second) {
    check_aligned<8>(sd, cpu, cia, a, read_transfer);
    first = uint32_t(sim_core_read_aligned_4(cpu, cia, read_map, a));
    second = uint32_t(sim_core_read_aligned_4(cpu, cia, read_map, a + 4));
    return true;
  }
  bool store_pair(address_word a, uint32_t first, uint32_t second) {
    check_aligned<8>(sd, cpu, cia, a, write_transfer);
    sim_core_write_aligned_4(cpu, cia, write_map, a, first);
    sim_core_write_aligned_4(cpu, cia, write_map, a + 4, second);
    return true;
  }
  bool low_word_first() const { return ::low_word_first(cpu); }
  uint32_t fpr(unsigned n) const { return uint32_t(cop_sw(sd, cpu, cia, 1, int(n))); }
  uint64_t fpr_pair(unsigned n) const { return cop_sd(sd, cpu, cia, 1, int(n)); }
  void set_fpr(unsigned n, uint32_t w) const { cop_lw(sd, cpu, cia, 1, int(n), w); }
  void set_fpr_pair(unsigned n, uint64_t v) const { cop_ld(sd, cpu, cia, 1, int(n), v); }
};

// The routines of LWC1, SWC1, LDC1 and SDC1: a doubleword moves as two
// word accesses (lower address first), the byte order deciding which one
// holds the high half.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_fpmem>;
#include "itable.def"
#undef FORM

// Load-linked and store-conditional. There is no address monitor: only an
// exception (which clears llbit) makes the store fail.

sim_cia body_LL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  GPR(cpu, insn_rt(insn)) = load_unit<4>(sd, cpu, cia, effective_address(cpu, insn));
  cpu->llbit = 1;
  return cia + 4;
}

sim_cia body_SC_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  address_word vaddr = effective_address(cpu, insn);
  check_aligned<4>(sd, cpu, cia, vaddr, write_transfer);
  if (cpu->llbit) store_unit_checked<4>(cpu, cia, vaddr, GPR(cpu, insn_rt(insn)));
  GPR(cpu, insn_rt(insn)) = cpu->llbit ? 1 : 0;
  return cia + 4;
}

// Coprocessor word transfers.

sim_cia body_LWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  unsigned_word w = load_unit<4>(sd, cpu, cia, effective_address(cpu, insn));
  cop_lw(sd, cpu, cia, int(insn_zz(insn)), int(insn_rt(insn)), w);
  return cia + 4;
}

// The coprocessor is read before the address is formed.
sim_cia body_SWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  unsigned_word w = cop_sw(sd, cpu, cia, int(insn_zz(insn)), int(insn_rt(insn)));
  store_unit<4>(sd, cpu, cia, effective_address(cpu, insn), w);
  return cia + 4;
}

sim_cia body_SWXC1_COP1X(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  address_word vaddr = GPR(cpu, insn_base(insn)) + GPR(cpu, insn_rt(insn));
  check_aligned<4>(sd, cpu, cia, vaddr, write_transfer);
  unsigned_word w = cop_sw(sd, cpu, cia, 1, int(insn_fs(insn)));
  sim_core_write_aligned_4(cpu, cia, write_map, vaddr, w);
  return cia + 4;
}

// CACHE computes no address and touches nothing; it only checks the
// operation.
sim_cia body_CACHE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  cache_op(sd, cpu, cia, int(insn_rt(insn)), 0, 0, insn);
  return cia + 4;
}

sim_cia body_PREF_NORMAL(SIM_DESC, sim_cpu *, instruction_word, sim_cia cia) { return cia + 4; }
