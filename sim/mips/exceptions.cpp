// Exceptions of the processor: the one exception entry, the memory core's
// fault hook, the interrupt event, and the debugger exception protocol that
// lets a client see (and deliver or cancel) the exception of a stop.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "monitor.h"
#include "sim-engine.h"
#include "sim-events.h"
#include "sim-io.h"
#include "sim-main.h"
#include "sim-utils.h"

namespace {

// The status register's BEV bit chooses between the two general vectors when an exception is
// entered; the debug vector is used whatever that bit holds.
inline constexpr address_word general_vector_bev = 0xBFC00380;
inline constexpr address_word general_vector = 0x80000180;
inline constexpr address_word debug_vector = 0xBFC00200;

// The line comes from the caller's __LINE__, so a failed check reports the function that was
// handed the null cpu.
void check_cpu(sim_cpu *cpu, int line) {
  if (cpu == nullptr) sim_assert_fail(nullptr, "exceptions.cpp", line, "cpu != NULL");
}

// Reports whatever PC the registers hold, so a caller wanting another stop address must store it
// first.
[[noreturn]] void halt(SIM_DESC sd, sim_cpu *cpu, int sig) {
  sim_engine_halt(sd, cpu, nullptr, cpu->registers[PCIDX], sim_stopped, sig);
}

// Halt after setting the PC back to EPC.
[[noreturn]] void halt_at_epc(SIM_DESC sd, sim_cpu *cpu, int sig) {
  cpu->registers[PCIDX] = cpu->registers[EPCIDX];
  halt(sd, cpu, sig);
}

// DEPC names the instruction to go back to. In a delay slot that is the branch, with DBD set to
// say so: a breakpoint at 0x80001004 in a slot gives DEPC 0x80001000, and the branch is executed
// again with its slot.
[[noreturn]] void debug_breakpoint(SIM_DESC sd, sim_cpu *cpu, address_word cia) {
  unsigned_word &debug = cpu->registers[DEBUGIDX];
  if (cpu->state & simDELAYSLOT) {
    cpu->state &= ~simDELAYSLOT;
    debug |= debug_DBD;
    cpu->registers[DEPCIDX] = cia - 4;
    cpu->dsstate = 0;
  } else {
    debug &= ~debug_DBD;
    cpu->registers[DEPCIDX] = cia;
  }
  debug |= debug_DM | debug_DBp;
  sim_engine_restart(sd, cpu, nullptr, debug_vector);
}

[[noreturn]] void monitor_call(SIM_DESC sd, sim_cpu *cpu, address_word cia,
                               instruction_word insn) {
  // The code is the 20 bits above the function field: instruction 0x00000145 has function 5 and
  // code 5.
  int code = (insn >> 6) & 0xFFFFF;
  if (sim_monitor(sd, cpu, cia, code) == 0)
    sim_io_error(sd, "sim_monitor: unhandled reason = %d, pc = 0x%s\n", code, pr_addr(cia));
  // The monitor routine behaves like a called function, so execution goes on at the return address
  // in register 31.
  sim_engine_restart(sd, cpu, nullptr, cpu->registers[31]);
}

}  // namespace

// Returns to its caller only for Interrupt, NMIReset and a debug breakpoint taken while already in
// debug mode; the other paths halt, restart or abort, which is why several cases have no break.
// ReservedInstruction needs the instruction word as its extra argument, SimulatorFault a message
// string.
void signal_exception(SIM_DESC sd, sim_cpu *cpu, address_word cia, int exception, ...) {
  cpu->llbit = 0;
  // Must come before the changes to EPC, cause, status and the delay-slot bit, since it snapshots
  // the state from before the exception.
  mips_cpu_exception_trigger(sd, cpu, cia);

  va_list ap;
  va_start(ap, exception);
  switch (exception) {
  case SimulatorFault: {
    const char *msg = va_arg(ap, const char *);
    va_end(ap);
    sim_engine_abort(sd, cpu, 0, "FATAL: Simulator error \"%s\"\n", msg);
  }
  case DebugBreakPoint:
    va_end(ap);
    if (cpu->registers[DEBUGIDX] & debug_DM) return;
    debug_breakpoint(sd, cpu, cia);
  case ReservedInstruction: {
    instruction_word insn = va_arg(ap, unsigned);
    va_end(ap);
    // The mask keeps the major opcode and function field, so a monitor call matches whatever its
    // code bits are.
    if ((insn & 0xFC00003F) == 5) monitor_call(sd, cpu, cia, insn);
    sim_io_eprintf(sd, "ReservedInstruction at PC = 0x%s\n", pr_addr(cia));
    break;
  }
  default:
    va_end(ap);
    break;
  }

  // The exception sequence.
  unsigned_word &sr = cpu->registers[SRIDX];
  unsigned_word &cause = cpu->registers[CAUSEIDX];
  // With EXL already set, EPC is left alone, so the return address of the first exception survives
  // a nested one.
  if (!(sr & status_EXL)) {
    cause = unsigned_word(exception) << 2;
    if (cpu->state & simDELAYSLOT) {
      cpu->state &= ~simDELAYSLOT;
      cause |= cause_BD;
      cpu->registers[EPCIDX] = cia - 4;
    } else {
      cpu->registers[EPCIDX] = cia;
    }
  } else {
    cause = unsigned_word(exception) << 2;
  }
  sr |= status_EXL;
  // From here the PC is the vector. Cases ending in halt stop with it there, while halt_at_epc
  // moves it back to EPC, which for a delay slot is the branch.
  cpu->registers[PCIDX] = (sr & status_BEV) ? general_vector_bev : general_vector;

  switch ((cause >> 2) & 0x1F) {
  case Interrupt:
  case NMIReset:
    return;
  case TLBModification:
  case TLBLoad:
  case TLBStore:
  case AddressLoad:
  case AddressStore:
  case InstructionFetch:
  case DataReference:
    halt(sd, cpu, SIM_SIGBUS);
  case SystemCall:
  case Trap:
    // No stop here: the run continues at the vector, so the simulated program's own handler takes
    // the exception.
    sim_engine_restart(sd, cpu, nullptr, cpu->registers[PCIDX]);
  case BreakPoint:
    halt(sd, cpu, SIM_SIGTRAP);
  case ReservedInstruction:
  case CoProcessorUnusable:
    halt_at_epc(sd, cpu, SIM_SIGILL);
  case IntegerOverflow:
  case FPE:
    halt(sd, cpu, SIM_SIGFPE);
  case Watch:
    halt_at_epc(sd, cpu, SIM_SIGTRAP);
  default:
    halt_at_epc(sd, cpu, SIM_SIGABRT);
  }
}

void mips_core_signal(SIM_DESC sd, sim_cpu *cpu, address_word cia, unsigned /*map*/,
                      int nr_bytes, address_word addr, transfer_type transfer,
                      sim_core_signals sig) {
  const char *dir = transfer == read_transfer ? "read" : "write";
  // Stored first because signal_exception does not come back for these exceptions.
  cpu->cop0_gpr[8] = addr;  // BadVAddr
  switch (sig) {
  case sim_core_unmapped_signal:
    sim_io_eprintf(sd, "mips-core: %d byte %s to unmapped address 0x%lx at 0x%lx\n", nr_bytes,
                   dir, static_cast<unsigned long>(addr), static_cast<unsigned long>(cia));
    signal_exception(sd, cpu, cia, DataReference);
    break;
  case sim_core_unaligned_signal:
    sim_io_eprintf(sd, "mips-core: %d byte %s to unaligned address 0x%lx at 0x%lx\n", nr_bytes,
                   dir, static_cast<unsigned long>(addr), static_cast<unsigned long>(cia));
    signal_exception(sd, cpu, cia, transfer == write_transfer ? AddressStore : AddressLoad);
    break;
  default:
    sim_engine_abort(sd, cpu, cia, "mips_core_signal - internal error - bad switch");
  }
  // Both exceptions halt the run; this point is never reached.
  std::abort();
}

SIM_CORE_SIGNAL_FN *const sim_core_signal_hook = mips_core_signal;

// While interrupts are disabled the event puts itself back one tick later, with the same data, so
// the request stays pending until IE is set.
void interrupt_event(SIM_DESC sd, void *data) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  if (cpu->registers[SRIDX] & status_IE)
    signal_exception(sd, cpu, cpu->registers[PCIDX], Interrupt);
  else
    sim_events_schedule(sd, 1, interrupt_event, data);
}

void mips_cpu_exception_trigger(SIM_DESC sd, sim_cpu *cpu, address_word cia) {
  check_cpu(cpu, __LINE__);
  if (cpu->exc_suspended > 0)
    sim_io_eprintf(sd, "Warning, nested exception triggered (%d)\n", cpu->exc_suspended);
  cpu->registers[PCIDX] = cia;
  // Copied after the PC is set to cia, so the snapshot points at the excepting instruction.
  std::memcpy(cpu->exc_trigger_registers, cpu->registers, sizeof cpu->registers);
  cpu->exc_suspended = 0;
  cpu->trigger_branch = {(cpu->state & simDELAYSLOT) != 0, cia, cpu->ds_target};
}

// Swaps register sets at a stop: the state after exception entry is saved for a later delivery,
// then the trigger snapshot becomes current. Saving has to come first or the entry state would be
// lost.
void mips_cpu_exception_suspend(SIM_DESC sd, sim_cpu *cpu, int exception) {
  check_cpu(cpu, __LINE__);
  if (cpu->exc_suspended > 0)
    sim_io_eprintf(sd, "Warning, nested exception signal (%d then %d)\n", cpu->exc_suspended,
                   exception);
  std::memcpy(cpu->exc_suspend_registers, cpu->registers, sizeof cpu->registers);
  std::memcpy(cpu->registers, cpu->exc_trigger_registers, sizeof cpu->registers);
  cpu->exc_suspended = exception;
  // The client sees the excepting instruction; one in a delay slot keeps
  // its branch (dropped when the exception is delivered).
  cpu->stop_branch = cpu->trigger_branch;
  cpu->trigger_branch.valid = false;
}

// A nonzero signal delivers the suspended exception; zero cancels it, leaving the registers as
// they are and keeping the held branch, so a stopped delay slot can still reach its target.
void mips_cpu_exception_resume(SIM_DESC sd, sim_cpu *cpu, int exception) {
  check_cpu(cpu, __LINE__);
  if (exception != 0 && cpu->exc_suspended > 0) {
    if (exception != cpu->exc_suspended)
      sim_io_eprintf(sd, "Warning, resuming with mismatched exception signal (%d vs %d)\n",
                     cpu->exc_suspended, exception);
    // Delivery overwrites the whole register set, including changes a client made during the stop.
    std::memcpy(cpu->registers, cpu->exc_suspend_registers, sizeof cpu->registers);
    cpu->stop_branch.valid = false;
  } else if (exception != 0 && cpu->exc_suspended == 0) {
    sim_io_eprintf(sd, "Warning, ignoring spontanous exception signal (%d)\n", exception);
  } else if (exception == 0 && cpu->exc_suspended > 0) {
    // A trap is the one stop that may be cancelled without a warning.
    if (cpu->exc_suspended != sim_signal_to_host(sd, SIM_SIGTRAP))
      sim_io_eprintf(sd, "Warning, resuming but ignoring pending exception signal (%d)\n",
                     cpu->exc_suspended);
  }
  cpu->exc_suspended = 0;
}

// Stops at cia without going through signal_exception, so cause, EPC and status are not updated.
void unpredictable_action(sim_cpu *cpu, address_word cia) {
  SIM_DESC sd = cpu->base.state;
  sim_io_eprintf(sd, "UNPREDICTABLE: PC = 0x%s\n", pr_addr(cia));
  sim_engine_halt(sd, cpu, nullptr, cia, sim_stopped, SIM_SIGABRT);
}

bool CoProcPresent(unsigned /*coproc_number*/) { return false; }
