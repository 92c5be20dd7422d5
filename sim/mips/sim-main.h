// The MIPS target's descriptor and processor records.
//
// The framework includes this header as "sim-main.h": it defines
// `struct sim_state` (watch records, the one processor, the framework base)
// and `struct _sim_cpu` (all state of the simulated MIPS processor, with the
// framework's `sim_cpu_base` as its last member), plus the target hooks the
// framework calls (fault hook, exception protocol, engine entry).
#ifndef SIM_MIPS_SIM_MAIN_H
#define SIM_MIPS_SIM_MAIN_H

#include <cstdint>
#include <cstdio>

#include "sim-basics.h"
#include "sim-base.h"

#include "sim-target.h"
#include "sim-types.h"

// A floating-point register image and an instruction address.
typedef uint32_t fp_word;
typedef address_word sim_cia;

// Format of the value held in a floating-point register (kept per register by
// the floating-point model).
enum FP_formats : uint32_t {
  fmt_single = 0,
  fmt_double = 1,
  fmt_word = 4,
  fmt_long = 5,
  fmt_ps = 6,
  fmt_unknown = 0x10000000,
  fmt_uninterpreted = 0x20000000,
  fmt_uninterpreted_32 = 0x40000000,
  fmt_uninterpreted_64 = 0x80000000u,
};

// MIPS exception codes, as written into Cause bits 6..2.
enum ExceptionCause : int {
  SimulatorFault = -1,
  Interrupt = 0,
  TLBModification = 1,
  TLBLoad = 2,
  TLBStore = 3,
  AddressLoad = 4,
  AddressStore = 5,
  InstructionFetch = 6,
  DataReference = 7,
  SystemCall = 8,
  BreakPoint = 9,
  ReservedInstruction = 10,
  CoProcessorUnusable = 11,
  IntegerOverflow = 12,
  Trap = 13,
  FPE = 15,
  DebugBreakPoint = 16,
  MDMX = 22,
  Watch = 23,
  MCheck = 24,
  CacheErr = 30,
  NMIReset = 31,
};

// Register file numbering (slot numbers of `registers`, also the register
// numbers of the simulator interface).
enum : int {
  NR_REGISTERS = 90,
  SRIDX = 32,      // Status
  LOIDX = 33,
  HIIDX = 34,
  CAUSEIDX = 36,
  PCIDX = 37,
  FGR_BASE = 38,   // 38..69 reach fgr[0..31] through the interface
  FCR31IDX = 70,   // FCSR
  FCR0IDX = 71,
  DEBUGIDX = 86,
  DEPCIDX = 87,
  EPCIDX = 88,
};

// Status bits the system interprets.
inline constexpr uint32_t status_IE = 0x00000001;
inline constexpr uint32_t status_EXL = 0x00000002;
inline constexpr uint32_t status_ERL = 0x00000004;
inline constexpr uint32_t status_KSU_mask = 0x00000018;
inline constexpr uint32_t status_KSU_shift = 3;
inline constexpr uint32_t status_BEV = 0x00400000;
inline constexpr uint32_t status_RE = 0x02000000;

// Cause and Debug bits.
inline constexpr uint32_t cause_BD = 0x80000000u;
inline constexpr uint32_t debug_DBD = 0x80000000u;
inline constexpr uint32_t debug_DM = 0x40000000;
inline constexpr uint32_t debug_DBp = 0x00000002;

// Bits of the processor's `state` word.
inline constexpr uint32_t simDINERO = 0x00000100;   // cache-trace recording on
inline constexpr uint32_t simDELAYSLOT = 0x01000000; // a delay-slot instruction runs

// Delayed register-write queue: a ring of 8 slots.
inline constexpr int PSLOTS = 8;
struct pending_write_queue {
  int32_t in;
  int32_t out;
  int32_t total;
  int32_t slot_delay[PSLOTS];
  int32_t slot_size[PSLOTS];
  int32_t slot_bit[PSLOTS];
  void *slot_dest[PSLOTS];
  unsigned64 slot_value[PSLOTS];
};

// Accumulator; no instruction of this system uses it.
union MDMX_accumulator {
  int32_t ob[8];  // signed 24-bit lanes
  int64_t qh[4];  // signed 48-bit lanes
};

struct hilo_access {
  signed64 timestamp;
  address_word cia;
};

// The last move-from is kept as the time from which an operation or a
// move-to of the register may run (three ticks after it; 0, which every
// time passes, before any), so that the check is one compare.
struct hilo_move_from {
  signed64 clear_from;
  address_word cia;
  signed64 timestamp() const { return clear_from - 3; }
};

struct hilo_history {
  hilo_access mt;
  hilo_move_from mf;
};

// A taken branch whose delay-slot instruction stopped the run (valid): the
// slot's address and the branch's target.
struct held_branch {
  bool valid;
  address_word slot;
  address_word target;
};

struct _sim_cpu {
  address_word dspc;  // branch whose delay-slot instruction is executing
  uint32_t state;
  uint32_t dsstate;
  address_word ds_target;  // that branch's target
  unsigned_word registers[NR_REGISTERS];
  int32_t register_widths[NR_REGISTERS];
  unsigned_word exc_trigger_registers[NR_REGISTERS];
  unsigned_word exc_suspend_registers[NR_REGISTERS];
  int32_t exc_suspended;
  unsigned_word c0_config_reg;
  unsigned_word cop0_gpr[32];
  fp_word fgr[32];
  FP_formats fpr_state[32];
  pending_write_queue pending;
  MDMX_accumulator acc;
  int32_t llbit;
  hilo_history hi_history;
  hilo_history lo_history;
  hilo_access hilo_op;  // the last multiply or divide, which wrote both HI and LO
  // The branch of the most recent exception's delay slot, and the one a stop
  // keeps for the next run: resuming at its slot runs the slot and goes on
  // at its target.
  held_branch trigger_branch;
  held_branch stop_branch;
  struct fast_engine *fast;  // decoded pages and TLBs of the fast engine, or null
  sim_cpu_base base;
};

// Watch records of the target; nothing in the system sets or reads them.
struct swatch {
  sim_event *pc;
  sim_event *clock;
  sim_event *cycles;
};

struct sim_state {
  swatch watch;
  sim_cpu cpu[1];
  sim_state_base base;
};

// Register shorthands used throughout the target.
inline unsigned_word &GPR(sim_cpu *cpu, int n) { return cpu->registers[n]; }
inline unsigned_word &SR(sim_cpu *cpu) { return cpu->registers[SRIDX]; }
inline unsigned_word &CAUSE(sim_cpu *cpu) { return cpu->registers[CAUSEIDX]; }
inline unsigned_word &EPC(sim_cpu *cpu) { return cpu->registers[EPCIDX]; }
inline unsigned_word &PC(sim_cpu *cpu) { return cpu->registers[PCIDX]; }
inline unsigned_word &FCSR(sim_cpu *cpu) { return cpu->registers[FCR31IDX]; }

// Target hooks called by the framework.

// The memory core's fault hook for unmapped and unaligned accesses; records
// the address in BadVAddr and raises the matching exception. Never returns.
[[noreturn]] void mips_core_signal(SIM_DESC sd, sim_cpu *cpu, address_word cia,
                                   unsigned map, int nr_bytes, address_word addr,
                                   transfer_type transfer, sim_core_signals sig);

// Debugger exception protocol: copy the registers when an exception is
// triggered (suspend and resume are the framework's hooks, sim-target.h).
void mips_cpu_exception_trigger(SIM_DESC sd, sim_cpu *cpu, address_word cia);

// The watchpoints' interrupt handler.
void interrupt_event(SIM_DESC sd, void *data);

// Every exception of the processor enters here. The extra argument is the
// instruction word for ReservedInstruction and a message text for
// SimulatorFault. Returns only for Interrupt, NMIReset and a debug breakpoint
// taken in debug mode.
void signal_exception(SIM_DESC sd, sim_cpu *cpu, address_word cia, int exception, ...);

// Cold reset of every processor (PC, Status bits, delayed writes, FP formats).
void ColdReset(SIM_DESC sd);

// Address as eight lower-case hex digits, in one of 16 rotating buffers.
const char *pr_addr(address_word addr);
const char *pr_uword64(unsigned64 addr);

[[noreturn]] void unpredictable_action(sim_cpu *cpu, address_word cia);
bool CoProcPresent(unsigned coproc_number);

// Process-wide settings of the MIPS interface (firmware bases, board, cache
// trace file).
extern address_word idt_monitor_base;
extern address_word pmon_monitor_base;
extern address_word lsipmon_monitor_base;
extern char *board;
extern const char *tracefile;
extern FILE *tracefh;

// The firmware selector behind --firmware and the run-time command.
SIM_RC sim_firmware_command(SIM_DESC sd, char *arg);

// The instruction-name callback of the profile report.
const char *get_insn_name(sim_cpu *cpu, int i);

// Puts the process-wide interface settings back to their initial values
// (tests open several simulators in one process).
void mips_interface_reset();

#endif
