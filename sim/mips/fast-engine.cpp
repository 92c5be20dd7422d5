// The fast engine's entry points (fast-engine.h) and the dispatch loop
// that its handlers start from. The engine's parts: fast-internal.h (what
// they share, and the terms), fast-decode.cpp (decoding), fast-pages.cpp
// (decoded pages, TLBs, store markers), fast-chain.h (chaining and the
// countdown), fast-contexts.h (the contexts of the shared bodies),
// fast-handlers.h (the handlers), fast-fp.h (the coprocessor-1 handlers),
// fast-tables.h with fast-tables-el.cpp and fast-tables-eb.cpp (the handler
// tables of each byte order), fast-jit.cpp, fast-strand.cpp and fast-x86.h
// (the strands).
#include "fast-engine.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "fast-handlers.h"

using namespace fast_blocks;

namespace {

template <bool Big>
sim_cia run_blocks(fast_ctx &c, sim_cia cia) {
  unsigned_word *r = c.cpu->registers;
  // A routine may have left a value in register 0; the handlers read it as 0.
  r[0] = 0;
  c.head.fn = head_of<Big>(c.fe.counting);
  ++c.run;
  fast_entry *e = head_at(c, cia);
  c.stack_limit = stack_here() - stack_room;
  // A part left before its end, also by a halt or restart thrown from a
  // routine's body, gets its handler back (unless a decode again replaced
  // the stand-in).
  struct restore_stop {
    fast_ctx &c;
    ~restore_stop() {
      if (c.stop && c.stop->fn == run_stop) c.stop->fn = c.stop_fn;
    }
  } guard{c};
  c.countdown = c.events.time_from_event;
  if (c.fe.jit)
    jit_run(c, e, c.head.fn);
  else
    for (fast_next n{e, r[e->in]}; n.e;) n = n.e->fn(c, n.e, r, n.carry);
  if (c.thrown) std::rethrow_exception(std::exchange(c.thrown, nullptr));
  return c.exit;
}

}  // namespace

bool fast_engine_enabled() {
  const char *v = std::getenv("MIPSIM_STEP_ENGINE");
  return !(v && v[0] == '1');
}

bool fast_engine_usable(SIM_DESC sd, sim_cpu *cpu) {
  // Nothing that needs per-instruction work may be on; of the profiles, the
  // per-form counts are kept here and the PC histogram's samples are events.
  if (cpu->base.trace_data.trace_any_p || (cpu->state & (simDINERO | simDELAYSLOT)) ||
      cpu->pending.in != cpu->pending.out || reverse_endian_p(cpu) ||
      sd->base.events.watchpoints || cpu->base.core.xor_[0] != 0)
    return false;
  const PROFILE_DATA &p = cpu->base.profile_data;
  if (p.profile_any_p)
    for (int i = 0; i < MAX_PROFILE_VALUES; ++i)
      if (i != PROFILE_INSN_IDX && i != PROFILE_PC_IDX && p.profile_flags[i]) return false;
  return true;
}

namespace {

[[gnu::noinline]] sim_cia run_fast(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  if (!fast_engine_usable(sd, cpu)) return cia;
  fast_engine &fe = *engine_of(cpu);
  const PROFILE_DATA &p = cpu->base.profile_data;
  const bool counting = p.profile_flags[PROFILE_INSN_IDX] && p.insn_count;
  if (fe.generation != sd->base.core.generation || fe.byte_order != current_target_byte_order ||
      !fe.redecode || fe.counting != counting) {
    fast_engine_flush_counts(cpu);
    fe.flush();
    fe.counting = counting;
    sd->base.core.code.clear();
    fe.generation = sd->base.core.generation;
    fe.byte_order = current_target_byte_order;
    fe.redecode = current_target_byte_order == BIG_ENDIAN ? run_redecode<true> : run_redecode<false>;
  }
  fast_ctx &c = fe.ctx;
  c.start();
  if (current_target_byte_order == BIG_ENDIAN)
    return run_blocks<true>(c, cia);
  return run_blocks<false>(c, cia);
}

}  // namespace

sim_cia fast_engine_run(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  // (First, as it is asked before every word that the cold page holds.)
  if (cpu->fast && cpu->fast->stays_cold(cia)) return cia;
  return run_fast(sd, cpu, cia);
}
