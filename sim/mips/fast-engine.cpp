// The fast engine (fast-engine.h): decoded pages, host-pointer TLBs and the
// block loop.
//
// Decoded words are checked against memory as they are reached, so code
// written by any path (stores here, the memory core's writes, sim_write, the
// loader, the monitor) is seen at the next execution of the word: the block
// stops there with the exact countdown and its page is decoded again. Host
// pointers (of code pages and of the TLBs) are dropped whenever the memory
// core's maps change.
#include "fast-engine.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "fast-fp.h"
#include "frame.h"
#include "idecode.h"
#include "sim-core.h"
#include "sim-events.h"
#include "support.h"

namespace {

// What the fast engine does with a decoded word. op_step hands the word to
// the per-instruction engine.
enum fast_op : uint8_t {
  op_step,
  // Forms whose routine body runs here, with the exact countdown: they
  // change nothing the fast engine depends on.
  op_body,
  // Coprocessor-1 forms with a fast handler (fast-fp.h), whose routine body
  // runs when the handler declines.
  op_fp,
  // Register forms.
  op_addu, op_subu, op_add, op_sub, op_and, op_or, op_xor, op_nor, op_slt, op_sltu,
  op_sll, op_srl, op_sra, op_sllv, op_srlv, op_srav, op_movn, op_movz,
  // Immediate forms.
  op_addiu, op_addi, op_slti, op_sltiu, op_andi, op_ori, op_xori, op_lui,
  // Loads and stores.
  op_lb, op_lbu, op_lh, op_lhu, op_lw, op_sb, op_sh, op_sw,
  // Branches and jumps (each with its delay slot).
  op_beq, op_bne, op_blez, op_bgtz, op_bltz, op_bgez, op_bltzal, op_bgezal,
  op_j, op_jal, op_jr, op_jalr,
};

constexpr bool is_branch(uint8_t op) { return op >= op_beq; }

constexpr fast_op op_of_row(int row) {
  if (fast_fp_row(row)) return op_fp;
  switch (row) {
  case itable_ADDU_SPECIAL: return op_addu;
  case itable_SUBU_SPECIAL: return op_subu;
  case itable_ADD_SPECIAL: return op_add;
  case itable_SUB_SPECIAL: return op_sub;
  case itable_AND_SPECIAL: return op_and;
  case itable_OR_SPECIAL: return op_or;
  case itable_XOR_SPECIAL: return op_xor;
  case itable_NOR_SPECIAL: return op_nor;
  case itable_SLT_SPECIAL: return op_slt;
  case itable_SLTU_SPECIAL: return op_sltu;
  case itable_SLLa_SPECIAL: return op_sll;
  case itable_SRL_SPECIAL: return op_srl;
  case itable_SRA_SPECIAL: return op_sra;
  case itable_SLLV_SPECIAL: return op_sllv;
  case itable_SRLV_SPECIAL: return op_srlv;
  case itable_SRAV_SPECIAL: return op_srav;
  case itable_MOVN_SPECIAL: return op_movn;
  case itable_MOVZ_SPECIAL: return op_movz;
  case itable_ADDIU_NORMAL: return op_addiu;
  case itable_ADDI_NORMAL: return op_addi;
  case itable_SLTI_NORMAL: return op_slti;
  case itable_SLTIU_NORMAL: return op_sltiu;
  case itable_ANDI_NORMAL: return op_andi;
  case itable_ORI_NORMAL: return op_ori;
  case itable_XORI_NORMAL: return op_xori;
  case itable_LUI_NORMAL: return op_lui;
  case itable_LB_NORMAL: return op_lb;
  case itable_LBU_NORMAL: return op_lbu;
  case itable_LH_NORMAL: return op_lh;
  case itable_LHU_NORMAL: return op_lhu;
  case itable_LW_NORMAL: return op_lw;
  case itable_SB_NORMAL: return op_sb;
  case itable_SH_NORMAL: return op_sh;
  case itable_SW_NORMAL: return op_sw;
  case itable_BEQ_NORMAL: return op_beq;
  case itable_BNE_NORMAL: return op_bne;
  case itable_BLEZ_NORMAL: return op_blez;
  case itable_BGTZ_NORMAL: return op_bgtz;
  case itable_BLTZ_REGIMM: return op_bltz;
  case itable_BGEZ_REGIMM: return op_bgez;
  case itable_BLTZAL_REGIMM: return op_bltzal;
  case itable_BGEZAL_REGIMM: return op_bgezal;
  case itable_J_NORMAL: return op_j;
  case itable_JAL_NORMAL: return op_jal;
  case itable_JR_SPECIAL: return op_jr;
  case itable_JALR_SPECIAL: return op_jalr;
  case itable_MFHI_SPECIAL: case itable_MFLO_SPECIAL: case itable_MTHI_SPECIAL:
  case itable_MTLO_SPECIAL: case itable_MULT_SPECIAL: case itable_MULTU_SPECIAL:
  case itable_DIV_SPECIAL: case itable_DIVU_SPECIAL:
  case itable_ABS_fmt_COP1: case itable_ADD_fmt_COP1: case itable_C_cond_fmtb_COP1:
  case itable_CEIL_W_COP1: case itable_CFC1b_COP1: case itable_CTC1b_COP1:
  case itable_CVT_D_fmt_COP1: case itable_CVT_S_fmt_COP1: case itable_CVT_W_fmt_COP1:
  case itable_DIV_fmt_COP1: case itable_FLOOR_W_fmt_COP1: case itable_LDC1b_COP1:
  case itable_LWC1_COP1: case itable_MFC1b_COP1: case itable_MOV_fmt_COP1:
  case itable_MOVtf_SPECIAL: case itable_MOVtf_fmt_COP1: case itable_MOVN_fmt_COP1:
  case itable_MOVZ_fmt_COP1: case itable_MTC1b_COP1: case itable_MUL_fmt_COP1:
  case itable_NEG_fmt_COP1: case itable_RECIP_fmt_COP1: case itable_ROUND_W_fmt_COP1:
  case itable_RSQRT_fmt_COP1: case itable_SDC1b_COP1: case itable_SQRT_fmt_COP1:
  case itable_SUB_fmt_COP1: case itable_SWC1_COP1: case itable_SWXC1_COP1X:
  case itable_TRUNC_W_COP1:
    return op_body;
  default: return op_step;
  }
}

inline constexpr unsigned page_bits = 12;
inline constexpr address_word page_size = 1u << page_bits;
inline constexpr unsigned words_per_page = page_size / 4;

// One decoded word: the operation, its fields, the run length to the end of
// its block (delay slot included) and the raw word as it lies in memory.
struct fast_entry {
  uint8_t op;
  uint8_t rs, rt, rd;
  uint8_t sa;
  uint8_t row;  // instruction number, for op_body
  uint16_t run;
  uint32_t imm;  // sign-extended immediate, or the jump's index field
  uint32_t raw;
};

struct fast_page {
  address_word base;
  const unsigned_1 *host;
  fast_entry e[words_per_page];
};

// A TLB line: the simulated page (tag) and its host storage. A tag of 1
// (never page-aligned) matches nothing.
struct tlb_line {
  address_word tag;
  unsigned_1 *host;
};
inline constexpr unsigned tlb_lines = 256;
inline constexpr unsigned page_cache_lines = 64;

}  // namespace

struct fast_engine {
  unsigned generation = 0;
  int byte_order = 0;
  std::unordered_map<address_word, std::unique_ptr<fast_page>> pages;
  fast_page *recent[page_cache_lines] = {};
  tlb_line read_tlb[tlb_lines];
  tlb_line write_tlb[tlb_lines];

  fast_engine() { flush_tlbs(); }
  void flush_tlbs() {
    for (tlb_line &l : read_tlb) l = {1, nullptr};
    for (tlb_line &l : write_tlb) l = {1, nullptr};
  }
  void flush() {
    pages.clear();
    std::memset(recent, 0, sizeof recent);
    flush_tlbs();
  }
};

namespace {

// The decoder's leaf that names the row a word goes to (-1: refused).
struct row_leaf {
  template <itable_index I>
  int hit() { return I; }
  int refuse() { return -1; }
  int bad_switch() { return -1; }
};

template <bool Big>
inline uint32_t load32(const unsigned_1 *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return Big ? __builtin_bswap32(v) : v;
}

template <bool Big>
inline uint32_t load16(const unsigned_1 *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return Big ? __builtin_bswap16(v) : v;
}

template <bool Big>
inline void store32(unsigned_1 *p, uint32_t v) {
  if (Big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

template <bool Big>
inline void store16(unsigned_1 *p, uint16_t v) {
  if (Big) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}

template <bool Big>
void decode_page(fast_page &p) {
  for (unsigned i = 0; i < words_per_page; ++i) {
    fast_entry &e = p.e[i];
    std::memcpy(&e.raw, p.host + 4 * i, 4);
    instruction_word w = load32<Big>(p.host + 4 * i);
    row_leaf leaf;
    int row = idecode_tree(w, leaf);
    e.op = op_step;
    e.row = 0;
    if (row >= 0 && (w & idecode_recheck[row].mask) == idecode_recheck[row].value) {
      e.op = op_of_row(row);
      e.row = uint8_t(row);
    }
    e.rs = insn_rs(w);
    e.rt = insn_rt(w);
    e.rd = insn_rd(w);
    e.sa = insn_sa(w);
    e.imm = (e.op == op_j || e.op == op_jal) ? insn_instr_index(w) : sign_extend16(insn_imm(w));
  }
  // A branch runs here only with a slot in the same page that the fast
  // engine runs and that is not itself a branch.
  for (unsigned i = 0; i < words_per_page; ++i) {
    fast_entry &e = p.e[i];
    if (is_branch(e.op) &&
        (i + 1 == words_per_page || p.e[i + 1].op == op_step || is_branch(p.e[i + 1].op)))
      e.op = op_step;
  }
  for (unsigned i = words_per_page; i-- > 0;) {
    fast_entry &e = p.e[i];
    if (e.op == op_step)
      e.run = 0;
    else if (is_branch(e.op))
      e.run = 2;
    else if (i + 1 == words_per_page || p.e[i + 1].op == op_step)
      e.run = 1;
    else
      e.run = uint16_t(1 + p.e[i + 1].run);
  }
}

// The decoded page holding addr, decoded now if need be; null when no plain
// buffer holds the whole page.
template <bool Big>
fast_page *page_of(fast_engine &fe, sim_cpu *cpu, address_word addr) {
  address_word base = addr & ~(page_size - 1);
  fast_page *&slot = fe.recent[(base >> page_bits) % page_cache_lines];
  if (slot && slot->base == base) [[likely]]
    return slot;
  auto it = fe.pages.find(base);
  if (it == fe.pages.end()) {
    unsigned_1 *host = sim_core_plain_storage(cpu, read_map, base, page_size);
    if (!host)
      return nullptr;
    auto page = std::make_unique<fast_page>();
    page->base = base;
    page->host = host;
    decode_page<Big>(*page);
    it = fe.pages.emplace(base, std::move(page)).first;
  }
  slot = it->second.get();
  return slot;
}

// Host storage of an access of N bytes at addr through a TLB; null when the
// page is not one plain buffer (the per-instruction engine then runs it).
template <unsigned N>
inline unsigned_1 *tlb_host(tlb_line *tlb, sim_cpu *cpu, unsigned map, address_word addr) {
  address_word tag = addr & ~(page_size - 1);
  tlb_line &l = tlb[(addr >> page_bits) % tlb_lines];
  if (l.tag != tag) [[unlikely]] {
    unsigned_1 *host = sim_core_plain_storage(cpu, map, tag, page_size);
    if (!host)
      return nullptr;
    l = {tag, host};
  }
  return l.host + (addr & (page_size - 1));
}

// Runs one decoded non-branch word; false when it cannot finish here, with
// nothing changed.
template <bool Big>
[[gnu::always_inline]] inline bool run_simple(fast_engine &fe, sim_cpu *cpu,
                                              const fast_entry &e) {
  unsigned_word *r = cpu->registers;
  r[0] = 0;  // as the routine frame does before every body
  const uint32_t s = r[e.rs], t = r[e.rt];
  uint32_t v;
  unsigned dest = e.rd;
  switch (e.op) {
  case op_addu: v = s + t; break;
  case op_subu: v = s - t; break;
  case op_add: {
    int32_t x;
    if (__builtin_add_overflow(int32_t(s), int32_t(t), &x)) return false;
    v = uint32_t(x);
    break;
  }
  case op_sub: {
    int32_t x;
    if (__builtin_sub_overflow(int32_t(s), int32_t(t), &x)) return false;
    v = uint32_t(x);
    break;
  }
  case op_and: v = s & t; break;
  case op_or: v = s | t; break;
  case op_xor: v = s ^ t; break;
  case op_nor: v = ~(s | t); break;
  case op_slt: v = int32_t(s) < int32_t(t); break;
  case op_sltu: v = s < t; break;
  case op_sll: v = t << e.sa; break;
  case op_srl: v = t >> e.sa; break;
  case op_sra: v = uint32_t(int32_t(t) >> e.sa); break;
  case op_sllv: v = t << (s & 31); break;
  case op_srlv: v = t >> (s & 31); break;
  case op_srav: v = uint32_t(int32_t(t) >> (s & 31)); break;
  case op_movn:
    if (t == 0) return true;
    v = s;
    break;
  case op_movz:
    if (t != 0) return true;
    v = s;
    break;
  case op_addiu: v = s + e.imm; dest = e.rt; break;
  case op_addi: {
    int32_t x;
    if (__builtin_add_overflow(int32_t(s), int32_t(e.imm), &x)) return false;
    v = uint32_t(x);
    dest = e.rt;
    break;
  }
  case op_slti: v = int32_t(s) < int32_t(e.imm); dest = e.rt; break;
  case op_sltiu: v = s < e.imm; dest = e.rt; break;
  case op_andi: v = s & (e.imm & 0xffff); dest = e.rt; break;
  case op_ori: v = s | (e.imm & 0xffff); dest = e.rt; break;
  case op_xori: v = s ^ (e.imm & 0xffff); dest = e.rt; break;
  case op_lui: v = e.imm << 16; dest = e.rt; break;
  case op_lb: case op_lbu: {
    unsigned_1 *p = tlb_host<1>(fe.read_tlb, cpu, read_map, s + e.imm);
    if (!p) return false;
    v = e.op == op_lb ? uint32_t(int32_t(int8_t(*p))) : *p;
    dest = e.rt;
    break;
  }
  case op_lh: case op_lhu: {
    address_word a = s + e.imm;
    if (a & 1) return false;
    unsigned_1 *p = tlb_host<2>(fe.read_tlb, cpu, read_map, a);
    if (!p) return false;
    uint32_t h = load16<Big>(p);
    v = e.op == op_lh ? uint32_t(int32_t(int16_t(h))) : h;
    dest = e.rt;
    break;
  }
  case op_lw: {
    address_word a = s + e.imm;
    if (a & 3) return false;
    unsigned_1 *p = tlb_host<4>(fe.read_tlb, cpu, read_map, a);
    if (!p) return false;
    v = load32<Big>(p);
    dest = e.rt;
    break;
  }
  case op_sb: {
    unsigned_1 *p = tlb_host<1>(fe.write_tlb, cpu, write_map, s + e.imm);
    if (!p) return false;
    *p = unsigned_1(t);
    return true;
  }
  case op_sh: {
    address_word a = s + e.imm;
    if (a & 1) return false;
    unsigned_1 *p = tlb_host<2>(fe.write_tlb, cpu, write_map, a);
    if (!p) return false;
    store16<Big>(p, uint16_t(t));
    return true;
  }
  case op_sw: {
    address_word a = s + e.imm;
    if (a & 3) return false;
    unsigned_1 *p = tlb_host<4>(fe.write_tlb, cpu, write_map, a);
    if (!p) return false;
    store32<Big>(p, t);
    return true;
  }
  default: return false;
  }
  r[dest] = v;
  return true;
}

// A coprocessor-1 word through its fast handler and the TLBs; false when
// the handler declines, with nothing changed.
template <bool Big>
[[gnu::always_inline]] inline bool run_fp(fast_engine &fe, sim_cpu *cpu, const fast_entry &e) {
  struct {
    fast_engine &fe;
    sim_cpu *cpu;
    const unsigned_1 *read(address_word a) { return tlb_host<4>(fe.read_tlb, cpu, read_map, a); }
    unsigned_1 *write(address_word a, unsigned) { return tlb_host<4>(fe.write_tlb, cpu, write_map, a); }
  } mem{fe, cpu};
  return fast_fp_run<Big>(cpu, e.row, {e.rs, e.rt, e.rd, e.sa, e.imm}, mem);
}

template <bool Big>
sim_cia run_blocks(SIM_DESC sd, sim_cpu *cpu, fast_engine &fe, sim_cia pc) {
  sim_events &events = sd->base.events;
  unsigned_word *r = cpu->registers;
  for (;;) {
    if (pc & 3) return pc;
    fast_page *page = page_of<Big>(fe, cpu, pc);
    if (!page) return pc;
    unsigned idx = (pc & (page_size - 1)) >> 2;
    const fast_entry *e = &page->e[idx];
    const unsigned_1 *code = page->host + 4 * idx;
    if (e->op == op_step) return pc;
    // Work flagged from another thread or a signal handler is seen here.
    if (__atomic_load_n(&events.work_pending, __ATOMIC_RELAXED) ||
        events.time_from_event < int32_t(e->run))
      return pc;
    const int32_t head = events.time_from_event;
    const unsigned run = e->run;
    events.time_from_event = head - int32_t(run);
    unsigned done = 0;  // instructions of the block completed
    // Leaves the block before instruction `done`, with the countdown the
    // per-instruction engine would have there.
    auto leave = [&](sim_cia at) {
      events.time_from_event = head - int32_t(done);
      return at;
    };
    for (;;) {
      uint32_t raw;
      std::memcpy(&raw, code, 4);
      if (raw != e->raw) [[unlikely]] {  // rewritten since decoded
        decode_page<Big>(*page);
        leave(pc);
        break;
      }
      if (e->op == op_fp && run_fp<Big>(fe, cpu, *e)) {
        pc += 4;
        ++e;
        code += 4;
        if (++done == run) break;
        continue;
      }
      if (e->op == op_body || e->op == op_fp) {
        // The routine's body with the countdown of this instruction, then
        // the per-instruction engine's tick; the block goes on only when
        // the body left time and the delayed writes alone.
        events.time_from_event = head - int32_t(done);
        r[0] = 0;
        instruction_word insn = Big ? __builtin_bswap32(e->raw) : e->raw;
        sim_cia nia = semantic_bodies[e->row](sd, cpu, insn, pc);
        if (sim_events_tick(sd)) {
          r[PCIDX] = nia;
          sim_events_process(sd);
          return r[PCIDX];
        }
        ++done;
        if (nia != pc + 4 || events.time_from_event != head - int32_t(done) ||
            cpu->pending.in != cpu->pending.out)
          return nia;
        events.time_from_event = head - int32_t(run);
        pc = nia;
        ++e;
        code += 4;
        if (done == run) break;
        continue;
      }
      if (!is_branch(e->op)) {
        if (!run_simple<Big>(fe, cpu, *e)) [[unlikely]]
          return leave(pc);
        pc += 4;
        ++e;
        code += 4;
        if (++done == run) break;
        continue;
      }
      // A branch and its slot: the slot word is checked now, before the
      // branch changes anything.
      uint32_t slot_raw;
      std::memcpy(&slot_raw, code + 4, 4);
      if (slot_raw != e[1].raw) [[unlikely]] {
        decode_page<Big>(*page);
        leave(pc);
        break;
      }
      r[0] = 0;
      const uint32_t s = r[e->rs], t = r[e->rt];
      bool taken;
      sim_cia target = pc + 4 + (e->imm << 2);
      unsigned link = 0;  // register written with the link, if any
      unsigned_word saved = 0;
      switch (e->op) {
      case op_beq: taken = s == t; break;
      case op_bne: taken = s != t; break;
      case op_blez: taken = int32_t(s) <= 0; break;
      case op_bgtz: taken = int32_t(s) > 0; break;
      case op_bltz: taken = int32_t(s) < 0; break;
      case op_bgez: taken = int32_t(s) >= 0; break;
      case op_bltzal: case op_bgezal: {
        // The link is written before rs is read.
        link = 31;
        saved = r[31];
        r[31] = pc + 8;
        int32_t v = int32_t(r[e->rs]);
        taken = e->op == op_bltzal ? v < 0 : v >= 0;
        break;
      }
      case op_j: case op_jal:
        taken = true;
        target = ((pc + 4) & 0xf0000000u) | (e->imm << 2);
        if (e->op == op_jal) {
          link = 31;
          saved = r[31];
          r[31] = pc + 8;
        }
        break;
      case op_jr:
        taken = true;
        target = s;
        break;
      default:  // op_jalr: rs is read before rd is written
        taken = true;
        target = s;
        link = e->rd;
        saved = r[link];
        r[link] = pc + 8;
        break;
      }
      if (!taken) {  // the slot runs as the next instruction of the block
        pc += 4;
        ++e;
        code += 4;
        ++done;
        continue;
      }
      cpu->dspc = pc;
      const bool slot_fp = e[1].op == op_fp && run_fp<Big>(fe, cpu, e[1]);
      if (!slot_fp && (e[1].op == op_body || e[1].op == op_fp)) {
        // The delay-slot sequence of the per-instruction engine around the
        // slot's body, then the branch's tick, all with the exact countdown.
        events.time_from_event = head - int32_t(done);
        sim_events_slip(sd, 1);
        cpu->state |= simDELAYSLOT;
        r[0] = 0;
        instruction_word insn = Big ? __builtin_bswap32(e[1].raw) : e[1].raw;
        semantic_bodies[e[1].row](sd, cpu, insn, pc + 4);
        cpu->state &= ~simDELAYSLOT;
        if (sim_events_tick(sd)) {
          r[PCIDX] = target;
          sim_events_process(sd);
          return r[PCIDX];
        }
        if (events.time_from_event != head - int32_t(done + 2) ||
            cpu->pending.in != cpu->pending.out)
          return target;
        pc = target;
        break;
      }
      if (!slot_fp && !run_simple<Big>(fe, cpu, e[1])) [[unlikely]] {
        // The per-instruction engine runs the branch and its slot again.
        if (link) r[link] = saved;
        return leave(pc);
      }
      pc = target;
      break;
    }
  }
}

fast_engine *engine_of(sim_cpu *cpu) {
  if (!cpu->fast) cpu->fast = new fast_engine;
  return cpu->fast;
}

}  // namespace

bool fast_engine_enabled() {
  const char *v = std::getenv("MIPSIM_STEP_ENGINE");
  return !(v && v[0] == '1');
}

sim_cia fast_engine_run(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  // Nothing that needs per-instruction work may be on.
  if (cpu->base.trace_data.trace_any_p || cpu->base.profile_data.profile_any_p ||
      (cpu->state & (simDINERO | simDELAYSLOT)) || cpu->pending.in != cpu->pending.out ||
      reverse_endian_p(cpu) || sd->base.events.watchpoints || cpu->base.core.xor_[0] != 0)
    return cia;
  fast_engine &fe = *engine_of(cpu);
  if (fe.generation != sd->base.core.generation || fe.byte_order != current_target_byte_order) {
    fe.flush();
    fe.generation = sd->base.core.generation;
    fe.byte_order = current_target_byte_order;
  }
  if (current_target_byte_order == BIG_ENDIAN)
    return run_blocks<true>(sd, cpu, fe, cia);
  return run_blocks<false>(sd, cpu, fe, cia);
}

void fast_engine_free(sim_cpu *cpu) {
  delete cpu->fast;
  cpu->fast = nullptr;
}
