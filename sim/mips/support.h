// The processor's memory access layer (identity translation, byte lanes of a
// 32-bit word image, instruction fetch, cache and sync hooks, the delayed
// register-write drain) and the cache-trace writer.
#ifndef SIM_MIPS_SUPPORT_H
#define SIM_MIPS_SUPPORT_H

#include "sim-main.h"

// Kinds of access for address_translation and load_memory.
inline constexpr int isINSTRUCTION = 0;
inline constexpr int isDATA = 1;
inline constexpr int isLOAD = 0;
inline constexpr int isSTORE = 1;
inline constexpr int isTARGET = 0;
inline constexpr int isREAL = 1;

// AccessLength: number of bytes minus one.
inline constexpr unsigned AccessLength_BYTE = 0;
inline constexpr unsigned AccessLength_HALFWORD = 1;
inline constexpr unsigned AccessLength_TRIPLEBYTE = 2;
inline constexpr unsigned AccessLength_WORD = 3;
inline constexpr unsigned AccessLength_DOUBLEWORD = 7;

// Identity translation: *pAddr = vAddr, *CCA = 0; always true.
bool address_translation(SIM_DESC sd, sim_cpu *cpu, address_word cia, address_word vAddr,
                         int IorD, int LorS, address_word *pAddr, int *CCA, int raw);

// Reads AccessLength + 1 bytes at pAddr into their lanes of the word image
// *memvalp (other lanes zero); *memval1p, when given, becomes 0. An access
// that crosses a 32-bit word is fatal.
void load_memory(SIM_DESC SD, sim_cpu *CPU, address_word cia, unsigned64 *memvalp,
                 unsigned64 *memval1p, int CCA, unsigned AccessLength, address_word pAddr,
                 address_word vAddr, int IorD);

// Writes AccessLength + 1 bytes at pAddr from their lanes of MemElem.
void store_memory(SIM_DESC SD, sim_cpu *CPU, address_word cia, int CCA, unsigned AccessLength,
                  unsigned64 MemElem, unsigned64 MemElem1, address_word pAddr,
                  address_word vAddr);

// Instruction fetch (a misaligned address raises InstructionFetch).
uint32_t ifetch32(SIM_DESC SD, sim_cpu *CPU, address_word cia, address_word vaddr);
uint16_t ifetch16(SIM_DESC SD, sim_cpu *CPU, address_word cia, address_word vaddr);

// CACHE: accepts the operations the caches know, refuses the rest as a
// reserved instruction carrying `instruction`.
void cache_op(SIM_DESC SD, sim_cpu *CPU, address_word cia, int op, address_word pAddr,
              address_word vAddr, unsigned instruction);
void sync_operation(SIM_DESC sd, sim_cpu *cpu, address_word cia, int stype);
void prefetch(SIM_DESC sd, sim_cpu *cpu, address_word cia, int CCA, address_word pAddr,
              address_word vAddr, int DATA, int hint);

// Drains the delayed-write queue by one instruction (the engine tests
// in != out itself before calling).
void pending_tick(SIM_DESC SD, sim_cpu *CPU, address_word cia);

// True when reverse-endian user mode is in force (Status RE with KSU = 2).
inline bool reverse_endian_p(sim_cpu *cpu) {
  uint32_t sr = cpu->registers[SRIDX];
  return (sr & status_RE) && ((sr & status_KSU_mask) >> status_KSU_shift) == 2;
}

// Cache trace (Dinero text records).
void open_trace(SIM_DESC sd);
void dotrace(SIM_DESC sd, sim_cpu *cpu, FILE *tracefh, int type, address_word address, int width,
             const char *comment, ...);

#endif
