// Decoded runs of the per-instruction engine (step-blocks.h).
#include "step-blocks.h"

#include <cstring>
#include <memory>

#include "frame.h"
#include "idecode.h"
#include "sim-core.h"
#include "sim-events.h"
#include "support.h"
#include "tick.h"

namespace {

inline constexpr unsigned block_words = 16;
inline constexpr unsigned block_lines = 1024;
inline constexpr address_word page_size = 4096;

// Forms left to the engine's loop: they may change the memory maps, the byte
// order or the processor mode, or are refused.
constexpr bool runs_in_blocks(int row) {
  switch (row) {
  case itable_RSVD_SPECIAL: case itable_BREAK_SPECIAL: case itable_SYSCALL_SPECIAL:
  case itable_LWCz_NORMAL: case itable_SWCz_NORMAL: case itable_COPz_NORMAL:
  case itable_CACHE_NORMAL: case itable_ERET_COP0: case itable_MFC0_COP0:
  case itable_MTC0_COP0: case itable_RFE_COP0: case itable_TLBP_COP0: case itable_TLBR_COP0:
  case itable_TLBWI_COP0: case itable_TLBWR_COP0: case itable_BC0F_COP0:
  case itable_BC0FL_COP0: case itable_BC0T_COP0: case itable_BC0TL_COP0:
    return false;
  default:
    return true;
  }
}

// Branches and jumps end a block: their routines run the delay slot.
constexpr bool ends_block(int row) {
  switch (row) {
  case itable_BEQ_NORMAL: case itable_BEQL_NORMAL: case itable_BNE_NORMAL:
  case itable_BNEL_NORMAL: case itable_BLEZ_NORMAL: case itable_BLEZL_NORMAL:
  case itable_BGTZ_NORMAL: case itable_BGTZL_NORMAL: case itable_BLTZ_REGIMM:
  case itable_BLTZL_REGIMM: case itable_BGEZ_REGIMM: case itable_BGEZL_REGIMM:
  case itable_BLTZAL_REGIMM: case itable_BLTZALL_REGIMM: case itable_BGEZAL_REGIMM:
  case itable_BGEZALL_REGIMM: case itable_J_NORMAL: case itable_JAL_NORMAL:
  case itable_JR_SPECIAL: case itable_JALR_SPECIAL: case itable_BC1b_COP1S:
    return true;
  default:
    return false;
  }
}

// Forms that write memory, which may be a later word of their own block.
constexpr bool writes_memory(int row) {
  switch (row) {
  case itable_SB_NORMAL: case itable_SH_NORMAL: case itable_SW_NORMAL: case itable_SWL_NORMAL:
  case itable_SWR_NORMAL: case itable_SC_NORMAL: case itable_SWC1_COP1: case itable_SDC1b_COP1:
  case itable_SWXC1_COP1X:
    return true;
  default:
    return false;
  }
}

// The decoder's leaf that names the row a word goes to (-1: refused).
struct row_leaf {
  template <itable_index I>
  int hit() { return I; }
  int refuse() { return -1; }
  int bad_switch() { return -1; }
};

struct step_word {
  semantic_body body;
  instruction_word insn;  // the word as the routines take it
  uint32_t raw;           // its storage bytes, as the host reads them
};

// A run of decoded words from pc, valid for the maps of `generation` and the
// byte order it was decoded in. `passes` counts the complete passes run
// while instructions were counted, not yet added to the profile counters.
struct step_block {
  sim_cia pc = 1;  // never a word's address: matches nothing
  unsigned generation = 0;
  bool big = false;
  unsigned n = 0;
  uint32_t stores = 0;  // bit i: word i writes memory
  const unsigned_1 *host = nullptr;
  uint64_t passes = 0;
  // The words, then the delay slot of a branch ending the block when it can
  // be decoded (body null otherwise), which the branch's routine runs
  // (step_blocks_run_slot); their rows.
  step_word w[block_words + 1];
  uint8_t row[block_words + 1];
};
static_assert(nr_itable_entries <= 256, "rows fit the blocks' row bytes");

uint32_t raw_at(const unsigned_1 *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Whether words from..n-1 of a block are still in storage as decoded.
bool unwritten(const step_block &b, unsigned from) {
  for (unsigned i = from; i < b.n; ++i)
    if (raw_at(b.host + 4 * i) != b.w[i].raw) return false;
  return true;
}

}  // namespace

struct step_blocks {
  step_block lines[block_lines];
  // While a block's branch runs: its block, and the address of its slot.
  const step_block *branch = nullptr;
  sim_cia slot_pc = 1;
};

namespace {

// Adds the words of a block's passes, or of the first `ran` words of one
// pass, to the profile counters (which wrap as the loop's increments do).
void credit(sim_cpu *cpu, const step_block &b, unsigned ran, uint64_t times) {
  uint32_t *count = cpu->base.profile_data.insn_count;
  if (!count || times == 0) return;
  for (unsigned i = 0; i < ran; ++i) count[b.row[i]] += uint32_t(times);
}

void flush_block(sim_cpu *cpu, step_block &b) {
  credit(cpu, b, b.n, b.passes);
  b.passes = 0;
}

// The decoded word of raw storage bytes; false when no block may hold it.
bool decode(uint32_t raw, bool big, step_block &b, unsigned i) {
  const instruction_word insn = big ? __builtin_bswap32(raw) : raw;
  row_leaf leaf;
  const int row = idecode_tree(insn, leaf);
  if (row < 0 || !runs_in_blocks(row)) return false;
  const idecode_check &check = idecode_recheck[row];
  if ((insn & check.mask) != check.value) return false;
  b.w[i] = {semantic_bodies[row], insn, raw};
  b.row[i] = uint8_t(row);
  return true;
}

// Decodes the block at pc into b; false when its first word cannot be in one.
bool build(SIM_DESC sd, sim_cpu *cpu, step_block &b, sim_cia pc) {
  flush_block(cpu, b);
  b.pc = 1;
  b.n = 0;
  const address_word base = pc & ~(page_size - 1);
  const unsigned_1 *page = sim_core_plain_storage(cpu, read_map, base, page_size);
  if (!page) return false;
  const bool big = current_target_byte_order == BIG_ENDIAN;
  const unsigned_1 *host = page + (pc - base);
  const unsigned room = (page_size - (pc - base)) / 4;  // words left in the page
  unsigned n = 0;
  bool branch = false;
  uint32_t stores = 0;
  while (n < block_words && n < room && decode(raw_at(host + 4 * n), big, b, n)) {
    if (writes_memory(b.row[n])) stores |= uint32_t(1) << n;
    branch = ends_block(b.row[n++]);
    if (branch) break;
  }
  if (n == 0) return false;
  b.stores = stores;
  if (!branch || n == room || !decode(raw_at(host + 4 * n), big, b, n)) b.w[n].body = nullptr;
  b.pc = pc;
  b.generation = sd->base.core.generation;
  b.big = big;
  b.n = n;
  b.host = host;
  return true;
}

// The branch ending a block, with its decoded delay slot offered to its
// routine.
[[gnu::noinline]] sim_cia run_branch(SIM_DESC sd, sim_cpu *cpu, const step_block &b, sim_cia pc) {
  step_blocks &steps = *cpu->steps;
  const step_word &w = b.w[b.n - 1];
  steps.branch = &b;
  steps.slot_pc = pc + 4;
  const sim_cia nia = w.body(sd, cpu, w.insn, pc);
  steps.slot_pc = 1;
  return nia;
}

// One pass of a block, each word as the engine's loop runs it (its issue
// prefix has nothing to do: a word after a delayed write is left to the
// loop). Returns the next address; `events` tells that events were processed
// after a word.
template <bool Count>
sim_cia run_block(SIM_DESC sd, sim_cpu *cpu, step_block &b, bool &events) {
  const unsigned last = b.n - 1;
  unsigned i = 0;
  sim_cia nia;
  try {
    for (;; ++i) {
      const sim_cia pc = b.pc + 4 * i;
      const step_word &w = b.w[i];
      cpu->registers[0] = 0;
      if (i == last && b.w[i + 1].body)
        nia = run_branch(sd, cpu, b, pc);
      else
        nia = w.body(sd, cpu, w.insn, pc);
      if (sim_events_tick(sd)) [[unlikely]]
        break;
      if (i == last) {
        if constexpr (Count) ++b.passes;
        return nia;
      }
      // Left early: a jump out, a delayed write for the next word's issue
      // prefix, or a later word written since it was decoded.
      if (nia != pc + 4 || cpu->pending.in != cpu->pending.out ||
          (((b.stores >> i) & 1) && !unwritten(b, i + 1))) [[unlikely]] {
        if constexpr (Count) credit(cpu, b, i + 1, 1);
        return nia;
      }
    }
  } catch (...) {
    // A halt, restart or exception out of a word: the words it reached count.
    cpu->steps->slot_pc = 1;
    if constexpr (Count) credit(cpu, b, i + 1, 1);
    throw;
  }
  // The tick after word i has events to process.
  if constexpr (Count) {
    if (i == last) ++b.passes;
    else credit(cpu, b, i + 1, 1);
  }
  events = true;
  return events_at(sd, cpu, nia);
}


}  // namespace

bool step_blocks_usable(sim_cpu *cpu) {
  return !cpu->base.trace_data.trace_any_p &&
         !cpu->base.profile_data.profile_flags[PROFILE_CORE_IDX] &&
         !(cpu->state & (simDINERO | simDELAYSLOT)) && cpu->base.core.xor_[0] == 0 &&
         !reverse_endian_p(cpu);
}

sim_cia step_blocks_run(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  if (!cpu->steps) cpu->steps = new step_blocks;
  step_blocks &s = *cpu->steps;
  const bool big = current_target_byte_order == BIG_ENDIAN;
  for (;;) {
    if (cia & 3) return cia;
    step_block &b = s.lines[(cia >> 2) % block_lines];
    if (cpu->pending.in != cpu->pending.out) return cia;
    if (b.pc != cia || b.generation != sd->base.core.generation || b.big != big ||
        !unwritten(b, 0)) {
      if (!build(sd, cpu, b, cia)) return cia;
    }
    bool events = false;
    if (cpu->base.profile_data.profile_flags[PROFILE_INSN_IDX])
      cia = run_block<true>(sd, cpu, b, events);
    else
      cia = run_block<false>(sd, cpu, b, events);
    if (events || reverse_endian_p(cpu)) return cia;
  }
}

bool step_blocks_run_slot(SIM_DESC sd, sim_cpu *cpu, sim_cia slot) {
  const step_blocks *steps = cpu->steps;
  if (!steps || steps->slot_pc != slot) return false;
  const step_block &b = *steps->branch;
  const step_word &w = b.w[b.n];
  if (raw_at(b.host + 4 * b.n) != w.raw || sd->base.core.generation != b.generation)
    return false;
  if (cpu->pending.in != cpu->pending.out) [[unlikely]]
    pending_tick(sd, cpu, slot);
  PROFILE_DATA &p = cpu->base.profile_data;
  if (p.profile_flags[PROFILE_INSN_IDX]) p.insn_count[b.row[b.n]] += 1;
  cpu->registers[0] = 0;
  w.body(sd, cpu, w.insn, slot);
  return true;
}

void step_blocks_flush_counts(sim_cpu *cpu) {
  if (!cpu->steps) return;
  for (step_block &b : cpu->steps->lines) flush_block(cpu, b);
}

void step_blocks_free(sim_cpu *cpu) {
  step_blocks_flush_counts(cpu);
  delete cpu->steps;
  cpu->steps = nullptr;
}
