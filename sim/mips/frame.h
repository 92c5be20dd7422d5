// The semantic routine frame, written once and wrapped around every body:
// field re-check, trace prefix and instruction line, per-instruction count,
// register 0 cleared, then the body, whose result is the next address.
//
// The routines semantic_<NAME>_<TABLE> are this frame for each form; the
// decoder calls them in line at each of its leaves, so an instruction costs
// one call: that of its body.
#ifndef SIM_MIPS_FRAME_H
#define SIM_MIPS_FRAME_H

#include <array>

#include "itable.h"
#include "semantics.h"
#include "sim-profile.h"
#include "sim-trace.h"

using semantic_body = sim_cia (*)(SIM_DESC, sim_cpu *, instruction_word, sim_cia);

// The body of each form's routine: its shared body's routine, or the body
// written for it (semantics.h). Only the one chosen is named outside a
// discarded branch, so the other need not be defined.
inline constexpr semantic_body semantic_bodies[nr_itable_entries] = {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  []<itable_index I = itable_##NAME##_##TABLE>() -> semantic_body {                               \
    if constexpr (itable_concern[I] == routine_own) return body_##NAME##_##TABLE;                 \
    else return shared_routine<I>::run;                                                           \
  }(),
#include "itable.def"
#undef FORM
};

// Field re-check of each routine: a word reaching routine i is accepted when
// (word & mask) == value. A zero mask means no re-check. The value is what
// the form's format gives those bits.
struct idecode_check {
  uint32_t mask;
  uint32_t value;
};

inline constexpr auto idecode_recheck = [] {
  std::array<idecode_check, nr_itable_entries> checks{};
  for (int i = 0; i < nr_itable_entries; ++i) {
    uint32_t mask = itable_forms[i].recheck;
    checks[i] = {mask, itable_format_pattern(itable_forms[i].format).value & mask};
  }
  return checks;
}();

// Every re-check tests only bits that the row's format fixes, against the
// values the format gives them.
constexpr bool idecode_recheck_within_formats() {
  for (int i = 0; i < nr_itable_entries; ++i) {
    itable_pattern p = itable_format_pattern(itable[i].format);
    const idecode_check &c = idecode_recheck[i];
    if ((c.mask & ~p.mask) != 0 || c.value != (p.value & c.mask)) return false;
  }
  return true;
}
static_assert(idecode_recheck_within_formats(), "a re-check tests bits its format leaves free");

// Out-of-line parts of the frame: the traced path and the refusal.
void semantic_trace(SIM_DESC sd, sim_cpu *cpu, itable_index row, instruction_word insn,
                    sim_cia cia);
[[noreturn]] void semantic_refuse(SIM_DESC sd, sim_cpu *cpu, sim_cia cia);

template <itable_index I>
[[gnu::always_inline]] inline sim_cia semantic_frame(SIM_DESC sd, instruction_word insn,
                                                     sim_cia cia) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  constexpr idecode_check check = idecode_recheck[I];
  if constexpr (check.mask != 0)
    if ((insn & check.mask) != check.value) [[unlikely]]
      semantic_refuse(sd, cpu, cia);
  if (cpu->base.trace_data.trace_any_p) [[unlikely]]
    semantic_trace(sd, cpu, I, insn, cia);
  PROFILE_DATA &p = cpu->base.profile_data;
  if (p.profile_flags[PROFILE_INSN_IDX]) [[unlikely]]
    p.insn_count[I] += 1;
  cpu->registers[0] = 0;
  return semantic_bodies[I](sd, cpu, insn, cia);
}

// The routine of each form, and the table the decoder takes them from.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  inline sim_cia semantic_##NAME##_##TABLE(SIM_DESC sd, instruction_word instruction_0,           \
                                           sim_cia cia) {                                         \
    return semantic_frame<itable_##NAME##_##TABLE>(sd, instruction_0, cia);                       \
  }
#include "itable.def"
#undef FORM

inline constexpr idecode_semantic idecode_routines[nr_itable_entries] = {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  semantic_##NAME##_##TABLE,
#include "itable.def"
#undef FORM
};

#endif
