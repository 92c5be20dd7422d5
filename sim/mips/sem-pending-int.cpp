// Temporary stubs for forms whose bodies have not landed yet. Each stub
// refuses the instruction as reserved. Remove an entry when its body lands.
#include <cstdlib>

#include "semantics.h"
#include "sim-engine.h"

namespace {
// Raises ReservedInstruction on behalf of the stubs below and does not return to them. The helper
// belongs to this source file alone, so changing how it refuses affects these forms and leaves the
// coprocessor-1 arithmetic stubs, which have their own copy, as they are.
[[noreturn]] void pending_body(SIM_DESC sd, sim_cpu *cpu, sim_cia cia) {
  // The message below expects this call to leave by a long jump. Such a jump does not run
  // destructors in C++, so a local object that needs one does not belong here or in a stub that
  // calls this.
  signal_exception(sd, cpu, cia, ReservedInstruction, 0u);
  // Reached only if the exception call came back. Stopping the run here keeps the program from
  // going on as if the instruction had been carried out.
  sim_engine_abort(sd, cpu, cia, "Internal function must longjump\n");
  // Backs the [[noreturn]] promise: the stubs have no return statement, so coming back to one of
  // them would be undefined behaviour.
  std::abort();
}
}  // namespace

// A reserved encoding is refused through the same call as the other forms here, so the exception
// alone does not tell them apart; the name in the trace does.
sim_cia body_RSVD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// Carries no mnemonic, only rsvd, which marks the word in a trace as having matched the reserved
// form.
void prefix_RSVD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_RSVD_SPECIAL, cia, line_p, "rsvd");
}

// MIPS ADD traps on signed overflow, but no operand is read here: 0x7fffffff + 1 and 1 + 1 both
// end in ReservedInstruction, and the overflow exception is not raised.
sim_cia body_ADD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// Returns normally and leaves the refusal to the body, so tracing a form does not by itself raise
// anything.
void prefix_ADD_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADD_SPECIAL, cia, line_p, "add");
}

// As with ADD, overflow is not examined; the immediate is not even taken out of the word.
sim_cia body_ADDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// addi and addiu differ by one letter and both indexes exist, so a slip between the two would
// still compile. Index and text have to name the same form.
void prefix_ADDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADDI_NORMAL, cia, line_p, "addi");
}

// Assemblers commonly build small constants as addiu from register 0, so a plain load of a
// constant is refused here as well.
sim_cia body_ADDIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_ADDIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADDIU_NORMAL, cia, line_p, "addiu");
}

// Register 0 as an operand gets no special case, so the common use of addu as a register copy is
// refused too.
sim_cia body_ADDU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_ADDU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ADDU_SPECIAL, cia, line_p, "addu");
}

sim_cia body_AND_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_AND_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_AND_SPECIAL, cia, line_p, "and");
}

// The immediate is not extracted, so its zero extension, which sets the logical forms apart from
// addi, does not come into play.
sim_cia body_ANDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The part after the name is the decode table: the immediate form sits in NORMAL, the register
// form in SPECIAL. It appears in the index but not in the text.
void prefix_ANDI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ANDI_NORMAL, cia, line_p, "andi");
}

// The registers are not compared, so taken and not taken end alike. execute_delay_slot is not
// called either, and the word at cia + 4 is not run as a delay slot from here.
sim_cia body_BEQ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BEQ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BEQ_NORMAL, cia, line_p, "beq");
}

// The likely variant skips its delay slot when not taken, but nothing is nullified here because
// the condition is not evaluated.
sim_cia body_BEQL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BEQL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BEQL_NORMAL, cia, line_p, "beql");
}

// The sign of the register is not tested: -1, 0 and 1 all lead to the same exception.
sim_cia body_BGEZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BGEZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BGEZ_REGIMM, cia, line_p, "bgez");
}

// Writes no return address: register 31 is not set to cia + 8 by this body, so a handler must not
// take it for the link of this call.
sim_cia body_BGEZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BGEZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BGEZAL_REGIMM, cia, line_p, "bgezal");
}

// Combines linking with the likely rule, and does neither: no write to register 31 and no
// nullified slot.
sim_cia body_BGEZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// bgezal, bgezl and bgezall differ only in their final letters, which makes a mismatch between
// index and text easy to overlook.
void prefix_BGEZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BGEZALL_REGIMM, cia, line_p, "bgezall");
}

sim_cia body_BGEZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BGEZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BGEZL_REGIMM, cia, line_p, "bgezl");
}

// Zero, the value that separates this test from bgez, is not looked at.
sim_cia body_BGTZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BGTZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BGTZ_NORMAL, cia, line_p, "bgtz");
}

sim_cia body_BGTZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BGTZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BGTZL_NORMAL, cia, line_p, "bgtzl");
}

// The branch offset is not sign-extended or scaled by four, since no target address is formed.
sim_cia body_BLEZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BLEZ_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BLEZ_NORMAL, cia, line_p, "blez");
}

sim_cia body_BLEZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BLEZL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BLEZL_NORMAL, cia, line_p, "blezl");
}

// The BLTZ and BGEZ variants share one major opcode and are told apart by another field. Each has
// its own function, so the word need not be examined again here.
sim_cia body_BLTZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BLTZ_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BLTZ_REGIMM, cia, line_p, "bltz");
}

// On MIPS the link is written whether or not the branch is taken; this body writes it in neither
// case.
sim_cia body_BLTZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BLTZAL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BLTZAL_REGIMM, cia, line_p, "bltzal");
}

sim_cia body_BLTZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BLTZALL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BLTZALL_REGIMM, cia, line_p, "bltzall");
}

// Returns neither cia + 4 nor cia + 8, the two addresses at which an untaken branch would go on
// without or with the likely rule.
sim_cia body_BLTZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BLTZL_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BLTZL_REGIMM, cia, line_p, "bltzl");
}

// Loops commonly close with this branch; the first pass already ends in the exception, before the
// counter register is read.
sim_cia body_BNE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BNE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BNE_NORMAL, cia, line_p, "bne");
}

sim_cia body_BNEL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BNEL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BNEL_NORMAL, cia, line_p, "bnel");
}

// The exception is ReservedInstruction and not a breakpoint, so a handler waiting for breakpoints
// is not the one that sees it. The code field in the word is ignored.
sim_cia body_BREAK_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BREAK_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BREAK_SPECIAL, cia, line_p, "break");
}

// HI and LO are not written. As no host division runs, a zero divisor or 0x80000000 / -1, which
// would be undefined in C++, cannot disturb the simulator here.
sim_cia body_DIV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The text is plain div; the floating-point divide has its own index and is traced as div.fmt.
void prefix_DIV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_DIV_SPECIAL, cia, line_p, "div");
}

// Differs from DIV only in treating the operands as unsigned, a difference that does not show
// while neither register is read.
sim_cia body_DIVU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_DIVU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_DIVU_SPECIAL, cia, line_p, "divu");
}

// The 26-bit target is not joined with the upper bits of the address, so the jump leads nowhere
// and the outcome is the same for every target.
sim_cia body_J_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_J_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_J_NORMAL, cia, line_p, "j");
}

// Register 31 is not written by this body, so a call refused here leaves no return address behind.
sim_cia body_JAL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_JAL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_JAL_NORMAL, cia, line_p, "jal");
}

// Reads no target from rs and writes no link to rd, so the case where both are the same register
// does not arise.
sim_cia body_JALR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_JALR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_JALR_SPECIAL, cia, line_p, "jalr");
}

// Function returns are normally jr through register 31, so they are refused too. A misaligned
// target is not noticed, because the register is not read.
sim_cia body_JR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_JR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_JR_SPECIAL, cia, line_p, "jr");
}

// Forms no address and does not touch memory: an unmapped address gives ReservedInstruction and no
// memory fault.
sim_cia body_LB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LB_NORMAL, cia, line_p, "lb");
}

// Zero extension is what distinguishes this from LB. For a byte 0x80 the results would be
// 0x00000080 and 0xffffff80, but rt is written in neither body here.
sim_cia body_LBU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LBU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LBU_NORMAL, cia, line_p, "lbu");
}

// An odd address is not reported as unaligned, since the refusal comes before any alignment check.
sim_cia body_LH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LH_NORMAL, cia, line_p, "lh");
}

sim_cia body_LHU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LHU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LHU_NORMAL, cia, line_p, "lhu");
}

sim_cia body_LL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LL_NORMAL, cia, line_p, "ll");
}

// A 32-bit constant is commonly built as lui followed by ori; the sequence already stops at its
// first half here.
sim_cia body_LUI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LUI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LUI_NORMAL, cia, line_p, "lui");
}

// An address such as 0x1002, not a multiple of four, draws the same exception as an aligned one,
// because base and offset are not added.
sim_cia body_LW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LW_NORMAL, cia, line_p, "lw");
}

sim_cia body_LWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LWCz_NORMAL, cia, line_p, "lwcz");
}

// On MIPS this merges some bytes of a word into rt and keeps the rest. No partial merge happens
// here, so rt is not left half updated.
sim_cia body_LWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LWL_NORMAL, cia, line_p, "lwl");
}

// Usually paired with LWL to load one unaligned word. The two are refused separately, so whichever
// comes first in the pair raises the exception.
sim_cia body_LWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LWR_NORMAL, cia, line_p, "lwr");
}

// Reads no HI value and records no access to it, so this body takes no part in the distance rules
// kept for HI and LO.
sim_cia body_MFHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MFHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MFHI_SPECIAL, cia, line_p, "mfhi");
}

// Like MFHI, leaves rd alone; a program that reads LO after a multiply gets the exception at this
// instruction if it has come that far.
sim_cia body_MFLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MFLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MFLO_SPECIAL, cia, line_p, "mflo");
}

sim_cia body_MOVN_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// This is the general-register move; the text lacks the .fmt ending that marks the coprocessor-1
// move on the same condition.
void prefix_MOVN_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVN_SPECIAL, cia, line_p, "movn");
}

// The register tested against zero is not read, so a move that would have had no effect is refused
// just like one that would.
sim_cia body_MOVZ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MOVZ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVZ_SPECIAL, cia, line_p, "movz");
}

// HI keeps its value and no write is recorded, so a pending LO result is not affected from here.
sim_cia body_MTHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MTHI_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MTHI_SPECIAL, cia, line_p, "mthi");
}

sim_cia body_MTLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MTLO_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MTLO_SPECIAL, cia, line_p, "mtlo");
}

// No 64-bit product is formed: nothing goes to HI for the upper half or to LO for the lower half.
sim_cia body_MULT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MULT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MULT_SPECIAL, cia, line_p, "mult");
}

// Signed and unsigned products of the same words differ only in the upper half, 0xffffffff times 2
// giving HI 1 here and 0xffffffff for MULT; neither stub computes one.
sim_cia body_MULTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MULTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MULTU_SPECIAL, cia, line_p, "multu");
}

// With register 0 as one operand this is the usual way to invert a register, and that use is
// refused with the rest.
sim_cia body_NOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_NOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_NOR_SPECIAL, cia, line_p, "nor");
}

sim_cia body_OR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_OR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_OR_SPECIAL, cia, line_p, "or");
}

// Often the second half of a constant started by lui. The upper half stays in the register
// untouched, as this body writes nothing.
sim_cia body_ORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_ORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ORI_NORMAL, cia, line_p, "ori");
}

sim_cia body_PREF_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_PREF_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_PREF_NORMAL, cia, line_p, "pref");
}

// Stores nothing, so memory at the target keeps its old byte and a store to an unmapped address
// raises no memory fault from here.
sim_cia body_SB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SB_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SB_NORMAL, cia, line_p, "sb");
}

sim_cia body_SC_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SC_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SC_NORMAL, cia, line_p, "sc");
}

// Neither an odd address nor the value in rt is examined before the refusal.
sim_cia body_SH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SH_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SH_NORMAL, cia, line_p, "sh");
}

// The all-zero word, the usual MIPS nop, is encoded as a shift left of register 0 by 0. The word
// is not inspected, so that encoding gets no special case here.
sim_cia body_SLLa_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The trailing a of the form's name is kept in the text, so a trace shows slla and not the
// assembler's sll.
void prefix_SLLa_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLLa_SPECIAL, cia, line_p, "slla");
}

// MIPS uses only the low five bits of the count register, so 33 shifts by 1. No masking takes
// place here, as the count is not read.
sim_cia body_SLLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SLLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLLV_SPECIAL, cia, line_p, "sllv");
}

// Writes neither 0 nor 1 to rd, so a branch that tests the result afterwards must not count on it.
sim_cia body_SLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLT_SPECIAL, cia, line_p, "slt");
}

sim_cia body_SLTI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SLTI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLTI_NORMAL, cia, line_p, "slti");
}

// The architecture sign-extends this immediate and then compares unsigned, so 0xffff means
// 0xffffffff. Neither step happens in this body.
sim_cia body_SLTIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SLTIU_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLTIU_NORMAL, cia, line_p, "sltiu");
}

sim_cia body_SLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SLTU_SPECIAL, cia, line_p, "sltu");
}

// The sign bit is not copied down; 0x80000000 shifted by 4 would be 0xf8000000 here and 0x08000000
// for SRL, but no shift is made.
sim_cia body_SRA_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SRA_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRA_SPECIAL, cia, line_p, "sra");
}

sim_cia body_SRAV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SRAV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRAV_SPECIAL, cia, line_p, "srav");
}

sim_cia body_SRL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SRL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRL_SPECIAL, cia, line_p, "srl");
}

sim_cia body_SRLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SRLV_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SRLV_SPECIAL, cia, line_p, "srlv");
}

// Like ADD, a form that traps on signed overflow. 0x80000000 - 1 ends in ReservedInstruction here,
// as 2 - 1 does.
sim_cia body_SUB_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// Traced as plain sub; the floating-point subtraction has its own index and the text sub.fmt.
void prefix_SUB_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SUB_SPECIAL, cia, line_p, "sub");
}

sim_cia body_SUBU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SUBU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SUBU_SPECIAL, cia, line_p, "subu");
}

// Function entry code commonly saves registers with this form, so a program may be stopped there
// before any memory is written.
sim_cia body_SW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SW_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SW_NORMAL, cia, line_p, "sw");
}

sim_cia body_SWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SWCz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SWCz_NORMAL, cia, line_p, "swcz");
}

// Stores the upper part of an unaligned word when carried out. Refusing it before any byte is
// written leaves no partly stored word behind.
sim_cia body_SWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SWL_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SWL_NORMAL, cia, line_p, "swl");
}

// The counterpart of SWL: if SWL had already stored its bytes, the word in memory would stay half
// written when this one is refused.
sim_cia body_SWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SWR_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SWR_NORMAL, cia, line_p, "swr");
}

// Has no register operands and gives no result, yet is refused like the rest; no ordering of
// memory accesses is carried out.
sim_cia body_SYNC_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SYNC_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SYNC_SPECIAL, cia, line_p, "sync");
}

// Raises ReservedInstruction and not a system-call exception, so no service is requested and the
// registers holding its arguments are not read.
sim_cia body_SYSCALL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SYSCALL_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SYSCALL_SPECIAL, cia, line_p, "syscall");
}

// A trap form raises an exception only when its condition holds. Here one is raised in both cases,
// and it is ReservedInstruction and not a trap.
sim_cia body_TEQ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TEQ_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TEQ_SPECIAL, cia, line_p, "teq");
}

// The immediate is not sign-extended for a comparison, so equal and unequal values are not told
// apart.
sim_cia body_TEQI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TEQI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TEQI_REGIMM, cia, line_p, "teqi");
}

// Signed order does not matter here: -1 against 1 and 1 against -1 give the same exception.
sim_cia body_TGE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TGE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TGE_SPECIAL, cia, line_p, "tge");
}

sim_cia body_TGEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TGEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TGEI_REGIMM, cia, line_p, "tgei");
}

sim_cia body_TGEIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// tgei, tgeu and tgeiu are separate forms with separate indexes; the i marks the immediate and the
// u the unsigned comparison.
void prefix_TGEIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TGEIU_REGIMM, cia, line_p, "tgeiu");
}

sim_cia body_TGEU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TGEU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TGEU_SPECIAL, cia, line_p, "tgeu");
}

sim_cia body_TLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TLT_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLT_SPECIAL, cia, line_p, "tlt");
}

sim_cia body_TLTI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TLTI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLTI_REGIMM, cia, line_p, "tlti");
}

sim_cia body_TLTIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TLTIU_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLTIU_REGIMM, cia, line_p, "tltiu");
}

sim_cia body_TLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TLTU_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLTU_SPECIAL, cia, line_p, "tltu");
}

// Equal registers would let the program go on under the MIPS rule, but this body stops it all the
// same.
sim_cia body_TNE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TNE_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TNE_SPECIAL, cia, line_p, "tne");
}

sim_cia body_TNEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TNEI_REGIMM(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TNEI_REGIMM, cia, line_p, "tnei");
}

// Clearing a register by combining it with itself is refused as well, and the register keeps its
// value.
sim_cia body_XOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_XOR_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_XOR_SPECIAL, cia, line_p, "xor");
}

sim_cia body_XORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_XORI_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_XORI_NORMAL, cia, line_p, "xori");
}

// No doubleword is read and no register pair is written, so neither an address off an eight-byte
// boundary nor an odd register number is examined.
sim_cia body_LDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LDC1b_COP1, cia, line_p, "ldc1b");
}

sim_cia body_LWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_LWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_LWC1_COP1, cia, line_p, "lwc1");
}

// Tests no floating-point condition code, even though the registers it would move are general
// ones. The coprocessor-1 form is traced separately as movtf.fmt.
sim_cia body_MOVtf_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MOVtf_SPECIAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MOVtf_SPECIAL, cia, line_p, "movtf");
}

// Neither of the two words of the doubleword is written, so memory is not left with one half
// changed.
sim_cia body_SDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SDC1b_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SDC1b_COP1, cia, line_p, "sdc1b");
}

sim_cia body_SWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SWC1_COP1(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SWC1_COP1, cia, line_p, "swc1");
}

sim_cia body_SWXC1_COP1X(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_SWXC1_COP1X(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_SWXC1_COP1X, cia, line_p, "swxc1");
}

// The coprocessor-0 condition is not consulted, so this and BC0T, which test it for opposite
// values, behave alike.
sim_cia body_BC0F_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BC0F_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BC0F_COP0, cia, line_p, "bc0f");
}

sim_cia body_BC0FL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BC0FL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BC0FL_COP0, cia, line_p, "bc0fl");
}

sim_cia body_BC0T_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BC0T_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BC0T_COP0, cia, line_p, "bc0t");
}

// The final l stands for the likely rule; with no decision made, there is no delay slot to run or
// to skip.
sim_cia body_BC0TL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_BC0TL_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_BC0TL_COP0, cia, line_p, "bc0tl");
}

sim_cia body_CACHE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_CACHE_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_CACHE_NORMAL, cia, line_p, "cache");
}

// Does not return from an exception: no saved address is fetched and no status bit is changed by
// this body. A handler that ends with it raises a further exception instead of resuming.
sim_cia body_ERET_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_ERET_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_ERET_COP0, cia, line_p, "eret");
}

// rt is not written, so code that goes on to use the value would find whatever the register held
// before.
sim_cia body_MFC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MFC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MFC0_COP0, cia, line_p, "mfc0");
}

// No system register changes here, so attempts to alter interrupt masks or the processor mode
// through it have no effect from this body.
sim_cia body_MTC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_MTC0_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_MTC0_COP0, cia, line_p, "mtc0");
}

// The older counterpart of ERET, which on MIPS restores the status bits only and leaves the jump
// to a separate jr. Nothing is restored here.
sim_cia body_RFE_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_RFE_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_RFE_COP0, cia, line_p, "rfe");
}

// The coprocessor number is part of the word and is not read, so the exception is
// ReservedInstruction for each of them and not coprocessor-unusable.
sim_cia body_COPz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_COPz_NORMAL(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_COPz_NORMAL, cia, line_p, "copz");
}

// Searches no TLB entries, so the index register is not updated by this body with either a match
// or a failure.
sim_cia body_TLBP_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TLBP_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBP_COP0, cia, line_p, "tlbp");
}

sim_cia body_TLBR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TLBR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBR_COP0, cia, line_p, "tlbr");
}

// Writes no TLB entry: address mappings stay as they were, whatever the index register holds.
sim_cia body_TLBWI_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
void prefix_TLBWI_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBWI_COP0, cia, line_p, "tlbwi");
}

// Differs from TLBWI in where the entry number comes from, the random register and not the index
// register. Neither is read here.
sim_cia body_TLBWR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia) {
  pending_body(sd, cpu, cia);
}
// The last letters, wi and wr, are all that separates the two TLB writes in a trace, so the text
// has to match the index passed with it.
void prefix_TLBWR_COP0(SIM_DESC sd, sim_cpu *cpu, instruction_word, sim_cia cia, int line_p) {
  insn_trace_prefix(sd, cpu, itable_TLBWR_COP0, cia, line_p, "tlbwr");
}
