// The processor's memory access layer: identity translation, byte lanes of a
// 32-bit word image, instruction fetch, CACHE/SYNC/PREF hooks and the
// delayed register-write drain.
#include <cstdint>

#include "sim-config.h"
#include "sim-core.h"
#include "sim-engine.h"
#include "sim-io.h"
#include "support.h"

namespace {

// Memory is 32 bits wide on this path: an access must stay inside one word.
void check_boundary(SIM_DESC sd, const char *kind, unsigned AccessLength, address_word pAddr) {
  // AccessLength is one less than the byte count, so this tests the offset of the last byte. A
  // halfword at offset 3 gives 3 + 1 = 4 and is refused; one at offset 1 gives 2 and passes, since
  // alignment is not tested here. A doubleword (7) fails at every offset.
  if ((pAddr & 3) + AccessLength > 3)
    sim_io_error(sd,
                 "%s AccessLength of %d would extend over %d bit aligned boundary for physical "
                 "address 0x%s\n",
                 kind, AccessLength, 32, pr_addr(pAddr));
}

// Position of the accessed bytes within the word image.
unsigned lane_shift(unsigned AccessLength, address_word pAddr) {
  // Big-endian lanes count down from the top: a byte at offset 0 shifts by 24, a halfword at
  // offset 2 by 0. The unsigned subtraction cannot wrap because the callers run check_boundary
  // first.
  if (current_target_byte_order == BIG_ENDIAN) return 8 * (3 - (pAddr & 3) - AccessLength);
  return 8 * (pAddr & 3);
}

}  // namespace

bool address_translation(SIM_DESC, sim_cpu *, address_word, address_word vAddr, int, int,
                         address_word *pAddr, int *CCA, int) {
  *pAddr = vAddr;
  *CCA = 0;
  return true;
}

void load_memory(SIM_DESC SD, sim_cpu *CPU, address_word cia, unsigned64 *memvalp,
                 unsigned64 *memval1p, int, unsigned AccessLength, address_word pAddr,
                 address_word, int) {
  check_boundary(SD, "LOAD", AccessLength, pAddr);
  unsigned64 value = 0;
  switch (AccessLength) {
  case AccessLength_BYTE: value = sim_core_read_aligned_1(CPU, cia, read_map, pAddr); break;
  case AccessLength_HALFWORD: value = sim_core_read_aligned_2(CPU, cia, read_map, pAddr); break;
  case AccessLength_TRIPLEBYTE:
    value = sim_core_read_misaligned_3(CPU, cia, read_map, pAddr);
    break;
  // Only a word gets here, as check_boundary has refused longer lengths.
  default: value = sim_core_read_aligned_4(CPU, cia, read_map, pAddr); break;
  }
  *memvalp = value << lane_shift(AccessLength, pAddr);
  if (memval1p) *memval1p = 0;
}

void store_memory(SIM_DESC SD, sim_cpu *CPU, address_word cia, int, unsigned AccessLength,
                  unsigned64 MemElem, unsigned64, address_word pAddr, address_word) {
  check_boundary(SD, "STORE", AccessLength, pAddr);
  // Inverse of the shift in load_memory: brings the accessed lanes down to bit 0, and the casts
  // below drop the lanes above them.
  unsigned64 value = MemElem >> lane_shift(AccessLength, pAddr);
  switch (AccessLength) {
  case AccessLength_BYTE:
    sim_core_write_aligned_1(CPU, cia, write_map, pAddr, unsigned_1(value));
    break;
  case AccessLength_HALFWORD:
    sim_core_write_aligned_2(CPU, cia, write_map, pAddr, unsigned_2(value));
    break;
  case AccessLength_TRIPLEBYTE:
    sim_core_write_misaligned_3(CPU, cia, write_map, pAddr, unsigned_4(value));
    break;
  default:
    sim_core_write_aligned_4(CPU, cia, write_map, pAddr, unsigned_4(value));
    break;
  }
}

uint32_t ifetch32(SIM_DESC SD, sim_cpu *CPU, address_word cia, address_word vaddr) {
  // signal_exception does not return for InstructionFetch, so the load below sees only aligned
  // addresses.
  if (vaddr & 3) signal_exception(SD, CPU, cia, InstructionFetch);
  address_word paddr;
  int cca;
  // The result can be ignored because the translation never fails.
  address_translation(SD, CPU, cia, vaddr, isINSTRUCTION, isLOAD, &paddr, &cca, isTARGET);
  unsigned64 memval;
  load_memory(SD, CPU, cia, &memval, nullptr, cca, AccessLength_WORD, paddr, vaddr,
              isINSTRUCTION);
  // A full word has lane shift 0 in both byte orders, so no realignment is needed.
  return uint32_t(memval);
}

uint16_t ifetch16(SIM_DESC SD, sim_cpu *CPU, address_word cia, address_word vaddr) {
  if (vaddr & 1) signal_exception(SD, CPU, cia, InstructionFetch);
  address_word paddr;
  int cca;
  address_translation(SD, CPU, cia, vaddr, isINSTRUCTION, isLOAD, &paddr, &cca, isTARGET);
  bool reverse = reverse_endian_p(CPU);
  // Reverse-endian mode swaps the two halfwords of a word: address 0 reads storage offset 2.
  if (reverse) paddr ^= 2;
  bool big_endian_cpu = (current_target_byte_order == BIG_ENDIAN) != reverse;
  unsigned64 memval;
  load_memory(SD, CPU, cia, &memval, nullptr, cca, AccessLength_HALFWORD, paddr, vaddr,
              isINSTRUCTION);
  // Undoes the lane shift of load_memory, starting from the virtual address. Big-endian, offset 0:
  // byte is 2, shift 16. With reverse on, the load came from offset 2 with shift 0, and byte is 0
  // to match.
  unsigned byte = (vaddr & 3) ^ (big_endian_cpu ? 2 : 0);
  return uint16_t(memval >> (8 * byte));
}

void cache_op(SIM_DESC SD, sim_cpu *CPU, address_word cia, int op, address_word, address_word,
              unsigned instruction) {
  // The low two bits select the cache, the rest the operation: op 13 is cache 1, operation 3,
  // accepted; op 12 is cache 0, operation 3, refused. An accepted operation has no further effect.
  int cache = op & 3;
  int operation = op >> 2;
  bool accepted;
  switch (cache) {
  case 0: accepted = operation != 3 && operation != 7; break;
  case 1:
  case 3: accepted = operation != 7; break;
  default: accepted = false; break;
  }
  if (!accepted) signal_exception(SD, CPU, cia, ReservedInstruction, instruction);
}

void sync_operation(SIM_DESC, sim_cpu *, address_word, int) {}

void prefetch(SIM_DESC, sim_cpu *, address_word, int, address_word, address_word, int, int) {}

void pending_tick(SIM_DESC SD, sim_cpu *CPU, address_word cia) {
  pending_write_queue &q = CPU->pending;
  if (q.in == q.out) return;
  // Differing indexes mean writes are queued, so a zero total contradicts them.
  if (q.total == 0)
    sim_engine_abort(SD, CPU, cia, "PENDING_DRAIN - Mis-match on pending update pointers\n");
  // Copied because retiring a slot lowers q.total; testing that directly would end the pass early,
  // after one of two due writes.
  int total = q.total;
  // The indexes come from the record itself; keep them inside the ring.
  for (int n = 0, i = ((q.out % PSLOTS) + PSLOTS) % PSLOTS; n < total; ++n, i = (i + 1) % PSLOTS) {
    if (!q.slot_dest[i]) continue;
    // A slot queued with delay 1 is written on the first call that visits it, with delay 2 on the
    // second.
    if (--q.slot_delay[i] != 0) continue;
    // A negative bit number writes the whole register; otherwise just that bit changes, set for
    // any nonzero value.
    if (q.slot_bit[i] < 0) {
      if (q.slot_size[i] == 4)
        *static_cast<uint32_t *>(q.slot_dest[i]) = uint32_t(q.slot_value[i]);
      else if (q.slot_size[i] == 8)
        *static_cast<uint64_t *>(q.slot_dest[i]) = q.slot_value[i];
    } else if (q.slot_size[i] == 4 && q.slot_bit[i] < 32) {
      uint32_t &d = *static_cast<uint32_t *>(q.slot_dest[i]);
      uint32_t bit = uint32_t(1) << q.slot_bit[i];
      d = q.slot_value[i] ? (d | bit) : (d & ~bit);
    } else if (q.slot_size[i] == 8 && q.slot_bit[i] < 64) {
      uint64_t &d = *static_cast<uint64_t *>(q.slot_dest[i]);
      // The one must be 64 bits wide, since shifting a 32-bit value by 32 or more is undefined.
      uint64_t bit = uint64_t(1) << q.slot_bit[i];
      d = q.slot_value[i] ? (d | bit) : (d & ~bit);
    }
    // Advancing q.out makes the next slot visited the front one, so several due writes can retire
    // in one call.
    if (i == q.out) {
      q.slot_dest[i] = nullptr;
      q.out = (q.out + 1) % PSLOTS;
      q.total -= 1;
    }
  }
}
