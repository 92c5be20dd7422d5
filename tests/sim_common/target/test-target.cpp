// The test target: the target functions the framework calls (open, close,
// memory and register access, the engine and the exception protocol), with
// an engine the tests script. Its option table lets the stand-alone driver
// choose how the run ends.
#include "test-target.h"
#include "sim-target.h"

#include <cstdlib>
#include <cstring>

#include "libtorva.h"

namespace test_target {

namespace {

// sim_open builds a descriptor, parses the command line, maps memory and loads the program; when
// the framework then enters sim_engine_run, the entry is recorded and control goes to the test's
// hook or to the script filled in by the option handler. The hooks and the script are
// process-wide, so reset() has to clear both before an independent test. In the engine the order
// is hook, spin, scripted halt, default exit, and a choice that ends the run hides the ones after
// it.
hooks the_hooks;

// How the driver's run ends, chosen by the options below.
struct halt_script {
  bool spin = false;  // tick until something stops the run
  std::string ready_file;  // created once the spinning starts
  bool bad_magic = false;  // hand the driver a descriptor with a broken magic
  bool set = false;
  enum sim_stop reason = sim_exited;
  int sigrc = 0;
};
halt_script script;

enum {
  OPTION_TEST_EXIT = 200,
  OPTION_TEST_STOP,
  OPTION_TEST_SIGNALLED,
  OPTION_TEST_REASON,
  OPTION_TEST_SPIN,
  OPTION_TEST_BAD_MAGIC,
};

SIM_RC test_option_handler(SIM_DESC, sim_cpu *, int opt, char *arg, int) {
  // This option and the spin option return before script.set is raised, so they choose no halt
  // reason and can be combined with an option that does.
  if (opt == OPTION_TEST_BAD_MAGIC) {
    script.bad_magic = true;
    return SIM_RC_OK;
  }
  if (opt == OPTION_TEST_SPIN) {
    script.spin = true;
    // Without an argument the name is empty, which the engine takes as no file to create.
    script.ready_file = arg ? arg : "";
    return SIM_RC_OK;
  }
  // The remaining options all choose the halt, so when several are given the last one decides.
  script.set = true;
  switch (opt) {
    case OPTION_TEST_EXIT:
      script.reason = sim_exited;
      script.sigrc = atoi(arg);
      break;
    case OPTION_TEST_STOP:
      script.reason = sim_stopped;
      script.sigrc = atoi(arg);
      break;
    case OPTION_TEST_SIGNALLED:
      script.reason = sim_signalled;
      script.sigrc = atoi(arg);
      break;
    case OPTION_TEST_REASON: {
      // REASON:SIGRC, raw values
      char *colon = strchr(arg, ':');
      // atoi stops at the colon, so the text needs no splitting: "3:7" gives reason 3 and code 7,
      // and a plain "3" gives code 0.
      script.reason = static_cast<enum sim_stop>(atoi(arg));
      script.sigrc = colon ? atoi(colon + 1) : 0;
      break;
    }
  }
  return SIM_RC_OK;
}

const OPTION test_options[] = {
    {{"test-exit", required_argument, nullptr, OPTION_TEST_EXIT}, '\0', "STATUS",
     "Exit with STATUS", test_option_handler, nullptr},
    {{"test-stop", required_argument, nullptr, OPTION_TEST_STOP}, '\0', "SIGNAL",
     "Stop with simulator SIGNAL", test_option_handler, nullptr},
    {{"test-signalled", required_argument, nullptr, OPTION_TEST_SIGNALLED}, '\0', "SIGNAL",
     "Signalled with simulator SIGNAL", test_option_handler, nullptr},
    {{"test-reason", required_argument, nullptr, OPTION_TEST_REASON}, '\0', "REASON:SIGRC",
     "Halt with a raw reason", test_option_handler, nullptr},
    {{"test-bad-magic", no_argument, nullptr, OPTION_TEST_BAD_MAGIC}, '\0', nullptr,
     "Open with a broken descriptor", test_option_handler, nullptr},
    {{"test-spin", optional_argument, nullptr, OPTION_TEST_SPIN}, '\0', "READY-FILE",
     "Run until stopped", test_option_handler, nullptr},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

hooks &state() { return the_hooks; }

void keep(SIM_DESC sd) {
  // The vector is never destroyed, so the descriptors in it stay reachable even while static
  // objects are torn down at exit.
  static auto *kept = new std::vector<SIM_DESC>;
  kept->push_back(sd);
}

void keep(char **vector) {
  static auto *kept = new std::vector<char **>;
  kept->push_back(vector);
}

void reset() {
  the_hooks = hooks{};
  script = halt_script{};
}

}  // namespace test_target

using namespace test_target;

SIM_DESC sim_open(SIM_OPEN_KIND kind, host_callback *cb, struct kelv *akelv,
                  char *const *argv) {
  SIM_DESC sd = sim_state_alloc(kind, cb);
  // Recorded before any step can fail, since the failure paths return null and drop the local
  // pointer.
  keep(sd);
  sim_cpu *cpu = STATE_CPU(sd, 0);
  STATE_WATCHPOINTS(sd)->pc = &cpu->pc;
  STATE_WATCHPOINTS(sd)->sizeof_pc = sizeof(cpu->pc);
  if (sim_pre_argv_init(sd, argv[0]) != SIM_RC_OK)
    return nullptr;
  // The table must be in place before the parse, or the test options would be unknown words.
  sim_add_option_table(sd, nullptr, test_options);
  // The modules are installed by now, so each failure from here on uninstalls them before
  // returning null.
  if (sim_parse_args(sd, argv) != SIM_RC_OK) {
    sim_module_uninstall(sd);
    return nullptr;
  }
  // RAM where the test programs are linked.
  sim_do_command(sd, "memory region 0x80000000,0x200000");
  // With no program word the name is null, which sim_analyze_program accepts as nothing to load
  // when akelv is null too.
  char **prog_argv = STATE_PROG_ARGV(sd);
  if (sim_analyze_program(sd, prog_argv ? prog_argv[0] : nullptr, akelv) != SIM_RC_OK ||
      sim_config(sd) != SIM_RC_OK || sim_post_argv_init(sd) != SIM_RC_OK) {
    sim_module_uninstall(sd);
    return nullptr;
  }
  // The magic is cleared last so that the whole set-up runs on a valid descriptor.
  if (script.bad_magic)
    STATE_MAGIC(sd) = 0;
  return sd;
}

void sim_close(SIM_DESC sd, int) {
  sim_module_uninstall(sd);
  sim_io_shutdown(sd);
}

int sim_read(SIM_DESC sd, SIM_ADDR mem, unsigned char *buf, int length) {
  return static_cast<int>(
      sim_core_read_buffer(sd, STATE_CPU(sd, 0), read_map, buf, mem, static_cast<unsigned>(length)));
}

int sim_write(SIM_DESC sd, SIM_ADDR mem, const unsigned char *buf, int length) {
  return static_cast<int>(sim_core_write_buffer(sd, STATE_CPU(sd, 0), read_map, buf, mem,
                                                static_cast<unsigned>(length)));
}

int sim_fetch_register(SIM_DESC sd, int regno, unsigned char *buf, int length) {
  // A bad number or a buffer under four bytes yields 0 bytes transferred. Otherwise four bytes are
  // copied just as the host holds them, without swapping.
  if (regno < 0 || regno >= 8 || length < 4)
    return 0;
  memcpy(buf, &STATE_CPU(sd, 0)->regs[regno], 4);
  return 4;
}

int sim_store_register(SIM_DESC sd, int regno, const unsigned char *buf, int length) {
  if (regno < 0 || regno >= 8 || length < 4)
    return 0;
  memcpy(&STATE_CPU(sd, 0)->regs[regno], buf, 4);
  return 4;
}

SIM_RC sim_create_inferior(SIM_DESC sd, struct kelv *akelv, char *const *, char *const *) {
  // With no file given, the pc keeps its value.
  if (akelv)
    STATE_CPU(sd, 0)->pc = static_cast<address_word>(akelv->start_address);
  return SIM_RC_OK;
}

void sim_do_command(SIM_DESC sd, const char *cmd) {
  // Recorded before it runs, so refused commands show up as well; a null command is stored as
  // empty text.
  state().commands.push_back(cmd ? cmd : "");
  if (sim_args_command(sd, cmd) != SIM_RC_OK)
    sim_io_printf(sd, "Error: \"%s\" is not a valid MIPS simulator command.\n", cmd);
}

void sim_engine_run(SIM_DESC sd, int next_cpu_nr, int nr_cpus, int siggnal) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  engine_entry entry{next_cpu_nr, nr_cpus, siggnal, cpu->pc};
  // The entry is stored before the hook runs, so the hook finds its own entry in the record, and
  // the pc in it predates any change the hook makes.
  state().engine_entries.push_back(entry);
  if (state().engine)
    state().engine(sd, entry);
  if (script.spin && !script.ready_file.empty())
    if (FILE *f = fopen(script.ready_file.c_str(), "w"))
      fclose(f);
  // The loop has no exit of its own: the run ends only when something reached from event
  // processing halts it.
  if (script.spin)
    for (;;) {
      cpu->pc += 4;
      if (sim_events_tick(sd))
        sim_events_process(sd);
    }
  if (script.set)
    sim_engine_halt(sd, nullptr, nullptr, 0, script.reason, script.sigrc);
  sim_engine_halt(sd, cpu, nullptr, cpu->pc, sim_exited, 0);
}

void mips_cpu_exception_suspend(SIM_DESC, sim_cpu *, int exception) {
  state().suspend_calls.push_back(exception);
}

void mips_cpu_exception_resume(SIM_DESC, sim_cpu *, int exception) {
  state().resume_calls.push_back(exception);
}

// The test target has no fault hook of its own.
SIM_CORE_SIGNAL_FN *const sim_core_signal_hook = sim_core_signal;
