// The MIPS simulator interface: open (options, memory map, ROM-monitor area,
// vector tables, halt sequences), close, memory and register access, create
// inferior, run-time commands; the MIPS options and the firmware selector.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fast-engine.h"
#include "itable.h"
#include "kelv.h"
#include "libtorva.h"
#include "sim-config.h"
#include "sim-core.h"
#include "sim-io.h"
#include "sim-main.h"
#include "sim-module.h"
#include "sim-options.h"
#include "sim-utils.h"
#include "support.h"

// Opens, serves and closes one simulated MIPS machine for a client such as a debugger. Options
// parsed during the open only record choices in file-level variables and a CPU state bit; later
// steps of sim_open turn them into a memory map, a trace file and a monitor area. Client memory
// transfers and the monitor's own words share one path, sim_write and sim_read, so memory must be
// attached before the monitor is built. The variables outlive a close, and mips_interface_reset
// puts their defaults back.
address_word idt_monitor_base = 0xBFC00000;
address_word pmon_monitor_base = 0xBFC00500;
address_word lsipmon_monitor_base = 0xBFC00200;
char *board = nullptr;
// Points either at this literal or at tracefile_copy, so it must not be freed through this name.
const char *tracefile = "trace.din";
FILE *tracefh = nullptr;

namespace {

enum {
  OPTION_DINERO_TRACE = 130,
  OPTION_DINERO_FILE = 131,
  OPTION_FIRMWARE = 132,
  OPTION_BOARD = 133,
};

// The trace-file name given by --dinero-file, owned here.
char *tracefile_copy = nullptr;

SIM_RC mips_option_handler(SIM_DESC sd, sim_cpu *cpu, int opt, char *arg, int is_command);

const OPTION mips_options[] = {
    {{"dinero-trace", optional_argument, nullptr, OPTION_DINERO_TRACE}, '\0', "on|off",
     "Enable dinero tracing", mips_option_handler, nullptr},
    {{"dinero-file", required_argument, nullptr, OPTION_DINERO_FILE}, '\0', "FILE",
     "Write dinero trace to FILE", mips_option_handler, nullptr},
    {{"firmware", required_argument, nullptr, OPTION_FIRMWARE}, '\0',
     "[idt|pmon|lsipmon|none][@ADDRESS]", "Emulate ROM monitor", mips_option_handler, nullptr},
    {{"board", required_argument, nullptr, OPTION_BOARD}, '\0',
     "none|jmr3904|jmr3904pal|jmr3904debug|bsp", "Customize simulation for a particular board.",
     mips_option_handler, nullptr},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

SIM_RC mips_option_handler(SIM_DESC sd, sim_cpu *, int opt, char *arg, int) {
  switch (opt) {
  case OPTION_DINERO_TRACE: {
    sim_cpu *cpu = STATE_CPU(sd, 0);
    // A bare option, with no argument, turns tracing on. Only the bit changes here; sim_open opens
    // the file later if the bit is still set.
    if (arg == nullptr || std::strcmp(arg, "yes") == 0)
      cpu->state |= simDINERO;
    else if (std::strcmp(arg, "no") == 0)
      cpu->state &= ~simDINERO;
    else if (std::strcmp(arg, "on") == 0)
      cpu->state |= simDINERO;
    else if (std::strcmp(arg, "off") == 0)
      cpu->state &= ~simDINERO;
    else {
      std::fprintf(stderr, "Unrecognized dinero-trace option `%s'\n", arg);
      return SIM_RC_FAIL;
    }
    return SIM_RC_OK;
  }
  case OPTION_DINERO_FILE:
    if (arg != nullptr) {
      // The new copy is made before the old one is freed, so a failed allocation leaves the
      // earlier file name in force.
      char *copy = static_cast<char *>(std::malloc(std::strlen(arg) + 1));
      if (copy == nullptr) {
        sim_io_printf(sd, "Failed to allocate buffer for tracefile name \"%s\"\n", arg);
        return SIM_RC_FAIL;
      }
      std::strcpy(copy, arg);
      std::free(tracefile_copy);
      tracefile_copy = copy;
      tracefile = copy;
      sim_io_printf(sd, "Placing trace information into file \"%s\"\n", tracefile);
    }
    return SIM_RC_OK;
  case OPTION_FIRMWARE:
    return sim_firmware_command(sd, arg);
  case OPTION_BOARD:
    // The name has an effect only if it is set before sim_open calls attach_memory_map.
    if (arg != nullptr) {
      size_t n = std::strlen(arg) + 1;
      char *copy = static_cast<char *>(zalloc(n));
      std::memcpy(copy, arg, n);
      if (board) zfree(board);
      board = copy;
    }
    return SIM_RC_OK;
  default:
    return SIM_RC_OK;
  }
}

// A word of the monitor area, stored in the target byte order.
void write_word(SIM_DESC sd, address_word addr, uint32_t value) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) {
    // Big-endian sends the top byte first: 0x2404002F goes out as 24 04 00 2F, and little-endian
    // as 2F 00 04 24.
    int shift = current_target_byte_order == BIG_ENDIAN ? 24 - 8 * i : 8 * i;
    b[i] = static_cast<unsigned char>(value >> shift);
  }
  sim_write(sd, addr, b, 4);
}

// Puts k above the low six bits, which hold 5. For example k = 14 gives 0x385, so each word of the
// area tells which slot was reached.
uint32_t monitor_call_word(uint32_t k) { return (k << 6) | 5; }

// Service number reached through vector table entry i.
uint32_t vector_service(int i) {
  // The result is scaled by 8 in build_monitor, so a service owns two words of the area. The
  // largest, 159, lands at offset 0x4F8, just below the table that pmon places at 0x500.
  switch (i) {
  case 0: return 7;     // read
  case 1: return 8;     // write
  case 2: return 6;     // open
  case 3: return 10;    // close
  case 5: return 158;   // formatted print
  case 8: return 17;    // exit
  case 11: return 28;   // no operation
  default: return 159;  // answered by no service
  }
}

// The order of writes matters because the areas overlap: call words fill the whole region first,
// then vector tables and halt sequences replace some of them. With pmon at its usual offset 0x500,
// its 24 entries replace call words 320 to 343.
void build_monitor(SIM_DESC sd) {
  if (idt_monitor_base != 0) {
    // The 0x800 bytes hold exactly the 512 words written next. The region must exist first, since
    // write_word stores through the memory map.
    sim_do_commandf(sd, "memory region 0x%x,0x%x", idt_monitor_base, 0x800);
    for (uint32_t k = 0; k < 512; ++k)
      write_word(sd, idt_monitor_base + 4 * k, monitor_call_word(k));
  }
  // With neither vector table selected, the halt sequences below are not written either.
  if (pmon_monitor_base == 0 && lsipmon_monitor_base == 0) return;
  for (int i = 0; i < 24; ++i) {
    sim_assert(sd, idt_monitor_base != 0, "idt_monitor_base != 0");
    // A table entry is an address inside the monitor area, hence the assertion. Entry 0 is service
    // 7, so with the base at 0xBFC00000 it holds 0xBFC00038.
    uint32_t entry = idt_monitor_base + 8 * vector_service(i);
    if (pmon_monitor_base) write_word(sd, pmon_monitor_base + 4 * i, entry);
    if (lsipmon_monitor_base) write_word(sd, lsipmon_monitor_base + 4 * i, entry);
  }
  // These are MIPS exception vectors, in RAM and in the boot area. A program that installs no
  // handler of its own therefore ends with status 47 when it takes an exception there.
  static constexpr address_word halt_sites[] = {0x80000000, 0x80000180, 0x80000200,
                                                0xBFC00200, 0xBFC00380, 0xBFC00400};
  for (address_word a : halt_sites) {
    write_word(sd, a, 0x2404002F);      // addiu a0, zero, 47
    write_word(sd, a + 4, 0x03FF000D);  // break with the exit code: exit with status a0
  }
}

void attach_memory_map(SIM_DESC sd) {
  if (board == nullptr) {
    sim_do_command(sd, " memory region 0x7fff8000,0x8000");
    // Both kernel segments, 0x80000000 and 0xA0000000, fold onto the same 2 MB: 0x80200010 and
    // 0xA0000010 are one byte. Level 1 lets the level 0 monitor region at 0xBFC00000 lie over this
    // range.
    sim_do_commandf(sd, "memory alias 0x%lx@1,0x%lx%%0x%lx,0x%0x", 0xA0000000ul, 0x20000000ul,
                    0x200000ul, 0x80000000u);
  } else if (std::strcmp(board, "bsp") == 0) {
    sd->base.environment = OPERATING_ENVIRONMENT;
    sim_do_commandf(sd, "memory alias 0x%lx@1,0x%lx,0x%0x", 0x9FC00000ul, 0x400000ul,
                    0xBFC00000u);
    sim_do_commandf(sd, "memory alias 0x%lx@1,0x%lx,0x%0x", 0x80000000ul, 0x400000ul,
                    0xA0000000u);
    // Eight adjacent banks of 4 MB, each seen at two addresses: bank 1 is at 0x88400000 and
    // 0xA8400000.
    for (unsigned long k = 0; k < 8; ++k)
      sim_do_commandf(sd, "memory alias 0x%lx@1,0x%lx,0x%0x", 0x88000000ul + k * 0x400000,
                      0x400000ul, unsigned(0xA8000000u + k * 0x400000));
  }
  // Any other board name: no memory at all.
}

bool register_in_range(int rn) { return rn >= 0 && rn < NR_REGISTERS; }

// Storage of interface register rn.
unsigned_word *register_slot(sim_cpu *cpu, int rn) {
  // Floating-point registers have an array of their own; other numbers index the general file
  // directly. The caller must have passed rn through register_in_range.
  if (rn >= FGR_BASE && rn < FGR_BASE + 32) return &cpu->fgr[rn - FGR_BASE];
  return &cpu->registers[rn];
}

uint64_t get_target(const unsigned char *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    // Bytes are taken most significant first, so little-endian reads from the end: 34 12 becomes
    // 0x1234.
    int k = current_target_byte_order == BIG_ENDIAN ? i : n - 1 - i;
    v = (v << 8) | p[k];
  }
  return v;
}

void put_target(unsigned char *p, int n, uint64_t v) {
  for (int i = 0; i < n; ++i) {
    // Works from the least significant byte up, the reverse of get_target, so with n = 4 the upper
    // half of v is dropped.
    int k = current_target_byte_order == BIG_ENDIAN ? n - 1 - i : i;
    p[k] = static_cast<unsigned char>(v >> (8 * i));
  }
}

}  // namespace

const char *get_insn_name(sim_cpu *, int i) { return itable[i].name; }

// Everything is worked out in locals and checked before the three globals change, so a refused
// command keeps the previous setup. Names are compared by prefix because "@ADDRESS" may follow.
// Bases that are not chosen become 0, which build_monitor takes as absent.
SIM_RC sim_firmware_command(SIM_DESC sd, char *arg) {
  const char *text = arg ? arg : "";
  const char *at = std::strchr(text, '@');
  bool have_address = at != nullptr;
  unsigned long address = 0;
  if (have_address) {
    char *end;
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal.
    address = std::strtoul(at + 1, &end, 0);
    // A 32-bit target has no address above 0xffffffff.
    if (*end != '\0' || address > 0xFFFFFFFFul) {
      sim_io_printf(sd, "Invalid address given to the`sim firmware NAME@ADDRESS' command: %s\n",
                    at + 1);
      return SIM_RC_FAIL;
    }
  }
  address_word a = static_cast<address_word>(address);
  address_word idt = 0, pmon = 0, lsipmon = 0;
  if (std::strncmp(text, "idt", 3) == 0) {
    idt = have_address ? a : 0xBFC00000;
  } else if (std::strncmp(text, "pmon", 4) == 0) {
    pmon = have_address ? a : 0xBFC00500;
    // The monitor area sits 0x500 below the table, so pmon@0xBFC10500 puts it at 0xBFC10000. An
    // address under 0x500 would wrap here and is refused by the range test below.
    idt = pmon - 0x500;
  } else if (std::strncmp(text, "lsipmon", 7) == 0) {
    lsipmon = have_address ? a : 0xBFC00200;
    idt = lsipmon - 0x200;
  } else if (std::strncmp(text, "none", 4) == 0) {
    if (have_address) {
      sim_io_printf(sd,
                    "The `sim firmware none' command does not take an `ADDRESS' argument.\n");
      return SIM_RC_FAIL;
    }
  } else {
    sim_io_printf(sd,
                  "Unrecognized name given to the `sim firmware NAME' command: %s\n"
                  "Recognized firmware names are: `idt', `pmon', `lsipmon', and `none'.\n",
                  text);
    return SIM_RC_FAIL;
  }
  // The 2 KB monitor area and the 24-entry vector tables must not wrap
  // around the end of the address space (nor the monitor base below 0).
  auto wraps = [](uint64_t base, uint64_t size) { return base + size > 0x100000000ull; };
  // An area may end exactly at the top of the address space: idt@0xFFFFF800 passes, while one byte
  // higher fails.
  bool bad = (pmon && (pmon < 0x500 || wraps(pmon, 96))) ||
             (lsipmon && (lsipmon < 0x200 || wraps(lsipmon, 96))) || (idt && wraps(idt, 0x800));
  if (bad) {
    // The default bases pass the test, so this point is reached only with an explicit address and
    // at is not null.
    sim_io_printf(sd, "Invalid address given to the`sim firmware NAME@ADDRESS' command: %s\n",
                  at + 1);
    return SIM_RC_FAIL;
  }
  idt_monitor_base = idt;
  pmon_monitor_base = pmon;
  lsipmon_monitor_base = lsipmon;
  return SIM_RC_OK;
}

void mips_interface_reset() {
  idt_monitor_base = 0xBFC00000;
  pmon_monitor_base = 0xBFC00500;
  lsipmon_monitor_base = 0xBFC00200;
  if (board) zfree(board);
  board = nullptr;
  std::free(tracefile_copy);
  tracefile_copy = nullptr;
  // Must go back to the literal, because the copy it may have pointed to has just been freed.
  tracefile = "trace.din";
}

SIM_DESC sim_open(SIM_OPEN_KIND kind, host_callback_struct *cb, kelv *akelv, char *const *argv) {
  SIM_DESC sd = sim_state_alloc(kind, cb);
  sim_cpu *cpu = STATE_CPU(sd, 0);
  sim_assert(sd, sd->base.magic == SIM_MAGIC_NUMBER, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");

  sd->base.watchpoints.pc = &cpu->registers[PCIDX];
  sd->base.watchpoints.sizeof_pc = 4;
  sd->base.watchpoints.interrupt_handler = interrupt_event;
  cpu->base.insn_name = get_insn_name;
  cpu->base.max_insns = nr_itable_entries;
  // Cleared before the arguments are parsed, since --dinero-trace sets a bit in it.
  cpu->state = 0;

  // A failed open leaves nothing behind: the descriptor, any program file
  // it opened and its copy of the program's arguments are released (no
  // client can reach them).
  auto discard = [sd]() -> SIM_DESC {
    if (sd->base.prog_kelv) kelv_close(sd->base.prog_kelv);
    freeargv(sd->base.prog_argv);
    sim_state_free(sd);
    return nullptr;
  };
  if (sim_pre_argv_init(sd, argv[0]) != SIM_RC_OK) return discard();

  // Used once sim_pre_argv_init has succeeded; before that, discard alone is enough because there
  // are no modules to uninstall.
  auto fail = [sd, discard]() -> SIM_DESC {
    sim_module_uninstall(sd);
    return discard();
  };
  if (sim_add_option_table(sd, nullptr, mips_options) != SIM_RC_OK) return fail();
  if (sim_parse_args(sd, argv) != SIM_RC_OK) return fail();

  // Comes after argument parsing, which may name the board, and before the program is analyzed and
  // the monitor written.
  attach_memory_map(sd);

  char *const *prog_argv = sd->base.prog_argv;
  if (sim_analyze_program(sd, prog_argv ? prog_argv[0] : nullptr, akelv) != SIM_RC_OK)
    return fail();
  if (sim_config(sd) != SIM_RC_OK) return fail();
  if (sim_post_argv_init(sd) != SIM_RC_OK) return fail();

  // A width of 32 makes register transfers 4 bytes long unless the client passes a length of 8.
  for (int &w : cpu->register_widths) w = 32;

  if (cpu->state & simDINERO) open_trace(sd);

  // Last, because it needs the firmware bases from the options, the attached memory and the
  // settled target byte order.
  build_monitor(sd);
  return sd;
}

void sim_close(SIM_DESC sd, int /*quitting*/) {
  fast_engine_free(STATE_CPU(sd, 0));
  sim_module_uninstall(sd);
  sim_io_shutdown(sd);
  // A trace going to stderr leaves that stream open for the rest of the process.
  if (tracefh != nullptr && tracefh != stderr) std::fclose(tracefh);
  tracefh = nullptr;
  // The descriptor is not used after the close; its program file goes now.
  if (sd->base.prog_kelv) {
    kelv_close(sd->base.prog_kelv);
    sd->base.prog_kelv = nullptr;
  }
}

// The translation is the identity on the whole address space and never
// fails, so one translation serves the whole buffer, which the memory core
// then copies by region, stopping at the first unmapped byte.
int sim_write(SIM_DESC sd, SIM_ADDR addr, const unsigned char *buffer, int size) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  address_word paddr;
  int cca;
  if (size <= 0 ||
      !address_translation(sd, cpu, 0, addr, isDATA, isSTORE, &paddr, &cca, isREAL))
    return 0;
  // The read map is used for writing too, so a client can store into memory that the simulated
  // program may only read. The result is the count of bytes stored, which may be less than size.
  return int(sim_core_write_buffer(sd, cpu, read_map, buffer, paddr, unsigned(size)));
}

int sim_read(SIM_DESC sd, SIM_ADDR addr, unsigned char *buffer, int size) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  address_word paddr;
  int cca;
  if (size <= 0 ||
      !address_translation(sd, cpu, 0, addr, isDATA, isLOAD, &paddr, &cca, isREAL))
    return 0;
  return int(sim_core_read_buffer(sd, cpu, read_map, buffer, paddr, unsigned(size)));
}

int sim_store_register(SIM_DESC sd, int rn, const unsigned char *memory, int length) {
  // Register numbers come from the client: refuse any outside the file.
  if (!register_in_range(rn)) return 0;
  sim_cpu *cpu = STATE_CPU(sd, 0);
  if (cpu->register_widths[rn] == 0) {
    sim_io_eprintf(sd, "Invalid register width for %d (register store ignored)\n", rn);
    return 0;
  }
  // With a 32-bit register, lengths 4 to 7 use four bytes and return 4, while length 8 uses all
  // eight. Any other width needs eight.
  bool wide = cpu->register_widths[rn] != 32 || length == 8;
  // A buffer shorter than the value it must hold is refused, not overread.
  if (length < (wide ? 8 : 4)) return 0;
  // Raw bits from the client carry no known floating-point format, so the recorded one is dropped.
  if (rn >= FGR_BASE && rn < FGR_BASE + 32) cpu->fpr_state[rn - FGR_BASE] = fmt_uninterpreted;
  *register_slot(cpu, rn) = static_cast<unsigned_word>(get_target(memory, wide ? 8 : 4));
  return wide ? 8 : 4;
}

int sim_fetch_register(SIM_DESC sd, int rn, unsigned char *memory, int length) {
  if (!register_in_range(rn)) return 0;
  sim_cpu *cpu = STATE_CPU(sd, 0);
  if (cpu->register_widths[rn] == 0) {
    sim_io_eprintf(sd, "Invalid register width for %d (register fetch ignored)\n", rn);
    return 0;
  }
  // The same rule as in sim_store_register, written as its negated opposite.
  bool wide = !(cpu->register_widths[rn] == 32 && length != 8);
  if (length < (wide ? 8 : 4)) return 0;
  put_target(memory, wide ? 8 : 4, *register_slot(cpu, rn));
  return wide ? 8 : 4;
}

SIM_RC sim_create_inferior(SIM_DESC sd, kelv *akelv, char *const *, char *const *) {
  // Must come first, as it sets the PC to the reset address, which the program's start address
  // then replaces.
  ColdReset(sd);
  if (akelv != nullptr)
    STATE_CPU(sd, 0)->registers[PCIDX] = static_cast<address_word>(akelv->start_address);
  return SIM_RC_OK;
}

void sim_do_command(SIM_DESC sd, const char *cmd) {
  if (sim_args_command(sd, cmd) != SIM_RC_OK)
    sim_io_printf(sd, "Error: \"%s\" is not a valid MIPS simulator command.\n", cmd);
}

void ColdReset(SIM_DESC sd) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  cpu->registers[PCIDX] = 0xBFC00000;
  // Clears bits 27, 21 and 20 of the status register, sets bits 22 and 2 (BEV and ERL on MIPS),
  // and keeps the rest. A register of 0 becomes 0x00400004.
  cpu->registers[SRIDX] = (cpu->registers[SRIDX] & 0xF7CFFFFF) | 0x00400004;
  std::memset(&cpu->pending, 0, sizeof cpu->pending);
  cpu->stop_branch.valid = false;
  for (FP_formats &f : cpu->fpr_state) f = fmt_uninterpreted;
}

namespace {
// A ring shared by pr_addr and pr_uword64, so one print call can use several results. A returned
// string is overwritten by the sixteenth later call to either function.
char pr_buffers[16][32];
int pr_index = 0;
char *next_pr_buffer() {
  pr_index = (pr_index + 1) % 16;
  return pr_buffers[pr_index];
}
}  // namespace

const char *pr_addr(address_word addr) {
  char *b = next_pr_buffer();
  std::snprintf(b, 32, "%08lx", static_cast<unsigned long>(addr));
  return b;
}

const char *pr_uword64(unsigned64 addr) {
  char *b = next_pr_buffer();
  // Printed in two halves because unsigned long may have only 32 bits; 0x100000002 gives
  // "0000000100000002".
  std::snprintf(b, 32, "%08lx%08lx", static_cast<unsigned long>(addr >> 32),
                static_cast<unsigned long>(addr & 0xFFFFFFFF));
  return b;
}
