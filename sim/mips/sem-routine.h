// The routine body of a form whose body column (itable.def) names a shared
// body (forms-*.h): that body run in the routine context of the form's
// concern, which the concern's sem-*.cpp defines as
// routine_context<concern, I> and where it instantiates the routines of its
// forms (shared_routine<I, concern>, semantics.h), so that a form listed
// with a shared body needs nothing else to run word by word.
#ifndef SIM_MIPS_SEM_ROUTINE_H
#define SIM_MIPS_SEM_ROUTINE_H

#include <type_traits>

#include "forms-alu.h"
#include "forms-branch.h"
#include "forms-fp.h"
#include "forms-fpmem.h"
#include "forms-hilo.h"
#include "forms-mem.h"
#include "forms-trap.h"
#include "semantics.h"

// The context the shared bodies of concern C run in for form I: a
// routine_word with what the concern's bodies ask of it, made from the word
// alone.
template <routine_concern C, itable_index I>
struct routine_context;

// A form without a shared body.
template <class X>
bool no_body(X &) = delete;

// The shared body of form I, as its body column names it.
template <itable_index I, class X>
FORM_INLINE auto shared_body(X &x) {
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  if constexpr (I == itable_##NAME##_##TABLE) return BODY(x); else
#include "itable.def"
#undef FORM
  return no_body(x);
}

// A transfer's body gives the next address; any other form goes on at
// cia + 4.
template <itable_index I, routine_concern C>
sim_cia shared_routine<I, C, true>::run(SIM_DESC sd, sim_cpu *cpu, instruction_word insn, sim_cia cia) {
  // The no-operation word (an SLL) does nothing at all, not even its records.
  if constexpr (I == itable_SLLa_SPECIAL)
    if (insn == 0) return cia + 4;
  routine_context<C, I> x{{sd, cpu, insn, cia}};
  if constexpr (std::is_same_v<decltype(shared_body<I>(x)), sim_cia>) {
    return shared_body<I>(x);
  } else {
    shared_body<I>(x);
    return cia + 4;
  }
}

#endif
