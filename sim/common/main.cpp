// mipsim: the stand-alone driver. It hands the whole command line to the
// simulator's open (which parses the options), loads the program, runs it
// and turns the final stop into the process exit status.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "callback.h"
#include "kelv.h"
#include "libtorva.h"
#include "sim-interface.h"
#include "sim-main.h"

namespace {

const char *myname;
SIM_DESC sd;

// The interrupt handler: only records the stop request (sim_stop allocates
// nothing and prints nothing).
void cntrl_c(int) {
  if (!sim_stop(sd)) {
    static const char quit[] = "Quit!\n";
    ssize_t ignored = write(2, quit, sizeof quit - 1);
    (void)ignored;
    _exit(1);
  }
}

[[noreturn]] void usage() {
  fprintf(stderr, "Usage: %s [options] program [program args]\n", myname);
  fprintf(stderr, "Run `%s --help' for full list of options.\n", myname);
  exit(1);
}

struct sigint_guard {
  struct sigaction previous;
  sigint_guard() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = cntrl_c;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, &previous);
  }
  ~sigint_guard() { sigaction(SIGINT, &previous, nullptr); }
};

void resume_with_sigint(int step, int siggnal) {
  sigint_guard guard;
  sim_resume(sd, step, siggnal);
}

// An error exit once the simulator is open: it is closed first, with the
// program's argument copy, which no inferior took.
[[noreturn]] void close_and_exit() {
  freeargv(STATE_PROG_ARGV(sd));
  STATE_PROG_ARGV(sd) = nullptr;
  sim_close(sd, 0);
  exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  (void)argc;
  const char *slash = strrchr(argv[0], '/');
  myname = slash ? slash + 1 : argv[0];
  size_t len = strlen(myname);
  bool single_step = len > 4 && strcmp(myname + len - 4, "step") == 0;

  default_callback.init(&default_callback);

  sd = sim_open(SIM_OPEN_STANDALONE, &default_callback, nullptr, argv);
  if (sd == nullptr)
    exit(1);
  if (STATE_MAGIC(sd) != SIM_MAGIC_NUMBER) {
    fprintf(stderr, "Internal error - bad magic number in simulator struct\n");
    abort();
  }

  // The open analysed the program: its file is open and is an object file.
  char **prog_argv = STATE_PROG_ARGV(sd);
  kelv *prog_kelv = STATE_PROG_KELV(sd);
  if (prog_argv == nullptr || prog_argv[0] == nullptr || prog_kelv == nullptr) {
    sim_close(sd, 0);
    usage();
  }
  const char *name = prog_argv[0];

  if (STATE_VERBOSE_P(sd))
    printf("%s %s\n", myname, name);

  if (sim_load(sd, name, prog_kelv, 0) == SIM_RC_FAIL)
    close_and_exit();

  sim_create_inferior(sd, prog_kelv, prog_argv, nullptr);

  enum sim_stop reason;
  int sigrc = 0;
  if (single_step) {
    for (;;) {
      resume_with_sigint(1, 0);
      sim_stop_reason(sd, &reason, &sigrc);
      if (reason == sim_stopped && sigrc == sim_signal_to_host(sd, SIM_SIGINT))
        break;
      bool again = (reason == sim_signalled && sigrc == sim_signal_to_host(sd, SIM_SIGTRAP)) ||
                   (reason == sim_stopped && STATE_ENVIRONMENT(sd) == OPERATING_ENVIRONMENT);
      if (!again)
        break;
    }
  } else {
    for (;;) {
      resume_with_sigint(0, sigrc);
      sim_stop_reason(sd, &reason, &sigrc);
      if (!(reason == sim_stopped && sigrc != sim_signal_to_host(sd, SIM_SIGINT) &&
            STATE_ENVIRONMENT(sd) == OPERATING_ENVIRONMENT))
        break;
    }
  }

  if (STATE_VERBOSE_P(sd))
    sim_info(sd, 0);
  sim_close(sd, 0);

  switch (reason) {
    case sim_exited:
      return sigrc;
    case sim_stopped:
    case sim_signalled:
      if (sigrc != 0)
        fprintf(stderr, "program stopped with signal %d.\n", sigrc);
      return sigrc;
    default:
      fprintf(stderr, "program in undefined state (%d:%d)\n", static_cast<int>(reason), sigrc);
      return sigrc;
  }
}
