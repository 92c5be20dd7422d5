// Semantic routines of the 133 instruction forms and the bodies they wrap.
//
// Every form NAME of decode table TABLE has one routine
// semantic_<NAME>_<TABLE> (a '.' in NAME written '_'), which the decoder
// calls. The routine is the common frame (field re-check, trace prefix and
// instruction line, per-instruction count, register 0 cleared) around the
// form's body, the instruction's own work, which returns the next address
// (cia + 4 unless it branches); register 0 is already 0. The body is
//
//   shared_routine<I>::run  for a form whose body column (itable.def) names
//                           a shared body (forms-*.h): that body run in the
//                           routine context of its concern (sem-routine.h);
//   body_<NAME>_<TABLE>     for any other: the body written for it.
//
// The instruction text of the trace comes from the list's trace column
// (insn-text.h).
//
// Integer, coprocessor-0 and load/store contexts and bodies live in
// sem-*.cpp, the coprocessor-1 forms in sem-cop1*.cpp; the frame itself is
// frame.h.
#ifndef SIM_MIPS_SEMANTICS_H
#define SIM_MIPS_SEMANTICS_H

#include <string_view>
#include <type_traits>

#include "sim-main.h"
#include "sim-trace.h"
#include "itable.h"

// Type of a semantic routine.
typedef sim_cia (*idecode_semantic)(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);

// Instruction fields (unsigned values of their bit ranges).
constexpr unsigned insn_major(instruction_word w) { return w >> 26; }
constexpr unsigned insn_rs(instruction_word w) { return (w >> 21) & 31; }
constexpr unsigned insn_base(instruction_word w) { return (w >> 21) & 31; }
constexpr unsigned insn_rt(instruction_word w) { return (w >> 16) & 31; }
constexpr unsigned insn_rd(instruction_word w) { return (w >> 11) & 31; }
constexpr unsigned insn_sa(instruction_word w) { return (w >> 6) & 31; }
constexpr unsigned insn_funct(instruction_word w) { return w & 63; }
constexpr unsigned insn_imm(instruction_word w) { return w & 0xffff; }  // IMMEDIATE / OFFSET
constexpr unsigned insn_instr_index(instruction_word w) { return w & 0x03ffffff; }
constexpr unsigned insn_code20(instruction_word w) { return (w >> 6) & 0xfffff; }  // SYSCALL/BREAK CODE
constexpr unsigned insn_code10(instruction_word w) { return (w >> 6) & 0x3ff; }    // register traps CODE
constexpr unsigned insn_zz(instruction_word w) { return (w >> 26) & 3; }
constexpr unsigned insn_fmt(instruction_word w) { return (w >> 21) & 7; }
constexpr unsigned insn_ft(instruction_word w) { return (w >> 16) & 31; }
constexpr unsigned insn_fs(instruction_word w) { return (w >> 11) & 31; }
constexpr unsigned insn_fd(instruction_word w) { return (w >> 6) & 31; }
constexpr uint32_t sign_extend16(unsigned v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }

// What every routine's context of the shared bodies (forms-*.h) starts from:
// the word being run, where, and its register and immediate fields.
struct routine_word {
  SIM_DESC sd;
  sim_cpu *cpu;
  instruction_word insn;
  sim_cia cia;

  unsigned_word rs() const { return GPR(cpu, insn_rs(insn)); }
  unsigned_word rt() const { return GPR(cpu, insn_rt(insn)); }
  unsigned_word simm() const { return sign_extend16(insn_imm(insn)); }
};

// Operands of an instruction text: integers print with %ld, texts with %s.
template <class T>
constexpr auto insn_trace_arg(T v) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<long>(v);
  else
    return v;
}

// Starts the current instruction's trace prefix: the row's file and line,
// the address, and the instruction text made from fmt and the operands.
template <class... Args>
inline void insn_trace_prefix(SIM_DESC sd, sim_cpu *cpu, itable_index row, sim_cia cia,
                              int line_p, const char *fmt, Args... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  trace_prefix(sd, cpu, cia, cia, line_p, itable[row].file, itable[row].line_nr, fmt,
               insn_trace_arg(args)...);
#pragma GCC diagnostic pop
}

// Decoder entry used for delay-slot instructions (same tree as the engine's).
sim_cia idecode_issue(SIM_DESC sd, instruction_word instruction_0, sim_cia cia);

// The two delay-slot sequences of the branches (defined with the engine):
// execute_delay_slot runs the slot word at cia + 4 and returns target;
// nullify_delay_slot charges the skipped slot and returns cia + 8.
sim_cia execute_delay_slot(SIM_DESC sd, sim_cia cia, sim_cia target);
sim_cia nullify_delay_slot(SIM_DESC sd, sim_cia cia);

// The concerns whose routine contexts run the shared bodies, each that of a
// sem-*.cpp; routine_own for a form with a body written for it.
enum routine_concern : unsigned char {
  routine_own,
  routine_alu,     // sem-arith.cpp
  routine_branch,  // sem-branch.cpp
  routine_mem,     // sem-loadstore.cpp
  routine_hilo,    // sem-hilo.cpp
  routine_trap,    // sem-trap.cpp
  routine_fp,      // sem-cop1-arith.cpp
  routine_fpmem,   // sem-loadstore.cpp
  routine_fpmove,  // sem-cop1-move.cpp
};

// A shared body's concern is that of its namespace.
struct routine_namespace {
  std::string_view prefix;
  routine_concern concern;
};
inline constexpr routine_namespace routine_namespaces[] = {
    {"alu_forms::", routine_alu},   {"branch_forms::", routine_branch},
    {"mem_forms::", routine_mem},   {"hilo_forms::", routine_hilo},
    {"trap_forms::", routine_trap}, {"fp_forms::", routine_fp},
    {"fpmem_forms::", routine_fpmem}, {"fpmove_forms::", routine_fpmove},
};

// The concern of a body column; routine_own for no_body, and for a body
// of no concern's namespace (which the table below refuses).
constexpr routine_concern routine_concern_of(std::string_view body) {
  for (const routine_namespace &n : routine_namespaces)
    if (body.starts_with(n.prefix)) return n.concern;
  return routine_own;
}

inline constexpr routine_concern itable_concern[nr_itable_entries] = {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  routine_concern_of(#BODY),
#include "itable.def"
#undef FORM
};

constexpr bool itable_bodies_have_concerns() {
  constexpr std::string_view bodies[] = {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) #BODY,
#include "itable.def"
#undef FORM
  };
  for (int i = 0; i < nr_itable_entries; ++i)
    if ((itable_concern[i] == routine_own) != (bodies[i] == "no_body")) return false;
  return true;
}
static_assert(itable_bodies_have_concerns(), "a shared body outside every concern's namespace");

// The routine body of form I when it has a shared body (Runs: in concern
// C; a form of another concern has none there). Its concern's file
// instantiates it for each of its forms (sem-routine.h).
template <itable_index I, routine_concern C = itable_concern[I],
          bool Runs = C != routine_own && itable_concern[I] == C>
struct shared_routine {};
template <itable_index I, routine_concern C>
struct shared_routine<I, C, true> {
  static sim_cia run(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia);
};

// Per form: the body written for it, which only the forms without a shared
// body have (the routine around it is in frame.h).
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  sim_cia body_##NAME##_##TABLE(SIM_DESC sd, sim_cpu *cpu, instruction_word instruction_0,        \
                                sim_cia cia);
#include "itable.def"
#undef FORM

#endif
