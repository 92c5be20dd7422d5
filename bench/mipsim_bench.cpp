// Measures the simulator's speed: opens it through the library interface as
// the stand-alone driver does, runs one program to its end and prints the
// simulated instructions per second (simulated time counts one tick per
// instruction).
//
//   mipsim_bench [simulator options] program
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

#include "callback.h"
#include "kelv.h"
#include "sim-events.h"
#include "sim-interface.h"

int main(int argc, char **argv)
{
  std::vector<char *> args(argv, argv + argc);
  if (argc < 2 || argv[argc - 1][0] == '-') {
    std::fprintf(stderr, "usage: mipsim_bench [simulator options] program\n");
    return 2;
  }
  const char *program = argv[argc - 1];
  args.push_back(nullptr);

  default_callback.init(&default_callback);
  SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &default_callback, nullptr,
                         args.data());
  if (!sd) {
    std::fprintf(stderr, "mipsim_bench: cannot open the simulator\n");
    return 1;
  }
  kelv *abfd = kelv_openr(program, nullptr);
  if (!abfd || !kelv_check_format(abfd, kelv_object)) {
    std::fprintf(stderr, "mipsim_bench: cannot read \"%s\": %s\n", program,
                 kelv_errmsg(kelv_get_error()));
    return 1;
  }
  if (sim_load(sd, program, abfd, 0) != SIM_RC_OK)
    return 1;
  sim_create_inferior(sd, abfd, nullptr, nullptr);

  int64_t start_ticks = sim_events_time(sd);
  auto start = std::chrono::steady_clock::now();
  std::clock_t cpu_start = std::clock();
  sim_resume(sd, 0, 0);
  std::clock_t cpu_end = std::clock();
  auto end = std::chrono::steady_clock::now();
  int64_t ticks = sim_events_time(sd) - start_ticks;

  enum sim_stop reason;
  int sigrc = 0;
  sim_stop_reason(sd, &reason, &sigrc);
  sim_close(sd, 0);

  // Wall time is the figure; processor time shows how much of it a loaded
  // machine took away. The line goes to the error stream so that the
  // program's own output can be compared with other simulators'.
  double seconds = std::chrono::duration<double>(end - start).count();
  double cpu = static_cast<double>(cpu_end - cpu_start) / CLOCKS_PER_SEC;
  std::fprintf(stderr, "mipsim_bench: %s: %lld instructions in %.3f s (processor time %.3f s): "
               "%.1f million instructions per second\n",
               program, static_cast<long long>(ticks), seconds, cpu,
               seconds > 0 ? ticks / seconds / 1e6 : 0.0);
  if (reason != sim_exited) {
    std::fprintf(stderr, "mipsim_bench: the program did not exit (stop %d, signal %d)\n",
                 static_cast<int>(reason), sigrc);
    return 1;
  }
  if (sigrc != 0) {
    std::fprintf(stderr, "mipsim_bench: the program exited with status %d\n", sigrc);
    return 1;
  }
  return 0;
}
