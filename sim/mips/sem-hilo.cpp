// Forms that use HI and LO: multiply, divide and the moves to and from them
// (the bodies and the access-distance checks are forms-hilo.h).
#include "sem-routine.h"
#include "sim-engine.h"
#include "sim-events.h"
#include "sim-trace.h"

// The routine's context of the shared bodies (forms-hilo.h): fields from the
// word, the engine's time, ALU traces, and a broken distance rule stops the
// run naming the form.
template <itable_index I>
struct routine_context<routine_hilo, I> : routine_word {
  bool traced = CPU_TRACE_DATA(cpu)->trace_flags[TRACE_ALU_IDX] != 0;

  sim_cpu *processor() const { return cpu; }
  int64_t now() const { return sim_events_time(sd); }
  sim_cia pc() const { return cia; }
  void set_rd(unsigned_word v) { GPR(cpu, insn_rd(insn)) = v; }
  bool too_close(const hilo_move_from &mf, const char *kind) {
    sim_engine_abort(sd, cpu, cia, "HILO: %s: %s at 0x%08lx too close to MF at 0x%08lx\n",
                     itable[I].name, kind, (unsigned long)cia, (unsigned long)mf.cia);
  }
  bool moved_after_op(const hilo_access &op, const hilo_history &own, const hilo_history &peer) {
    if (!hilo_forms::value_lost(op, own, peer)) return true;
    sim_engine_abort(sd, cpu, cia,
                     "HILO: %s: MF at 0x%08lx following OP at 0x%08lx corrupted by MT at 0x%08lx\n",
                     itable[I].name, (unsigned long)cia, (unsigned long)op.cia,
                     (unsigned long)peer.mt.cia);
  }
  void in1(unsigned_word a) {
    if (traced) trace_input_word1(sd, cpu, TRACE_ALU_IDX, a);
  }
  void in2(unsigned_word a, unsigned_word b) {
    if (traced) trace_input_word2(sd, cpu, TRACE_ALU_IDX, a, b);
  }
  void out(unsigned_word r) {
    if (traced) trace_result_word1(sd, cpu, TRACE_ALU_IDX, r);
  }
  void out2(unsigned_word hi, unsigned_word lo) {
    if (traced) trace_result_word2(sd, cpu, TRACE_ALU_IDX, hi, lo);
  }
};

// The routines of the forms whose shared body is one of forms-hilo.h.
#define FORM(NAME, TABLE, FORMAT, FLAGS, PROCESSORS, LINE, RECHECK, TRACE, FAST, PAIR, BODY) \
  template struct shared_routine<itable_##NAME##_##TABLE, routine_hilo>;
#include "itable.def"
#undef FORM
