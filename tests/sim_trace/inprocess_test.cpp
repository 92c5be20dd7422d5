// The trace, profile and watchpoint modules driven through the simulator
// interface in this process: what the command line cannot show (open
// streams, the interrupt path, run-time commands between runs).
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "callback.h"
#include "common/programs.h"
#include "kelv.h"
#include "sim-main.h"

namespace {

int open_fds() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) n++;
    closedir(d);
  }
  return n;
}

std::string temp_path(const char *name) {
  return std::string(testing::TempDir()) + "sim_trace_" + std::to_string(getpid()) + "_" + name;
}

// One simulator with the program loaded and reset.
struct simulator {
  SIM_DESC sd = nullptr;

  simulator(const std::string &name, std::vector<std::string> options) {
    std::string prog = program_path(name);
    options.insert(options.begin(), "mipsim");
    options.push_back(prog);
    std::vector<char *> argv;
    for (auto &o : options) argv.push_back(o.data());
    argv.push_back(nullptr);
    default_callback.init(&default_callback);
    sd = sim_open(SIM_OPEN_STANDALONE, &default_callback, nullptr, argv.data());
    if (sd == nullptr) return;
    kelv *abfd = STATE_PROG_KELV(sd);
    if (sim_load(sd, prog.c_str(), abfd, 0) != SIM_RC_OK) return;
    sim_create_inferior(sd, STATE_PROG_KELV(sd), nullptr, nullptr);
  }
  ~simulator() {
    if (sd != nullptr) sim_close(sd, 0);
  }

  enum sim_stop resume(int *sigrc) {
    sim_resume(sd, 0, 0);
    enum sim_stop reason;
    sim_stop_reason(sd, &reason, sigrc);
    return reason;
  }
};

TEST(TraceFile, ReplacedStreamIsClosed) {
  std::string first = temp_path("first"), second = temp_path("second");
  int before = open_fds();
  {
    simulator s("trace_small", {"--trace-file=" + first, "--trace-file=" + second, "--trace-file=" + first});
    ASSERT_NE(s.sd, nullptr);
    // One trace stream is open, whichever files came before it.
    EXPECT_EQ(open_fds(), before + 1);
  }
  EXPECT_EQ(open_fds(), before);
  remove(first.c_str());
  remove(second.c_str());
}

// The interrupt handler calls sim_stop; with event tracing on, the trace
// line of the held stop request is written only when the next processing
// takes it, never from the handler.
TEST(InterruptPath, NothingPrintedFromTheHandler) {
  std::string trace = temp_path("events");
  simulator s("trace_hotloop", {"--trace-events", "--trace-file=" + trace});
  ASSERT_NE(s.sd, nullptr);
  FILE *f = STATE_TRACE_DATA(s.sd)->trace_file;
  ASSERT_NE(f, nullptr);
  long before = ftell(f);
  sim_stop(s.sd);
  EXPECT_EQ(ftell(f), before);
  int sigrc = 0;
  EXPECT_EQ(s.resume(&sigrc), sim_stopped);
  EXPECT_EQ(sigrc, SIGINT);
  fflush(f);
  FILE *in = fopen(trace.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::string text;
  for (int c; (c = fgetc(in)) != EOF;) text += static_cast<char>(c);
  fclose(in);
  EXPECT_NE(text.find("signal scheduled at "), std::string::npos) << text;
  remove(trace.c_str());
}

// PC-profile parameters changed by run-time commands after the histogram
// was made: samples keep to its counters (a sanitizer build checks the
// accesses), and the report and "gmon.out" to its size.
TEST(PcProfile, RunTimeChangesStayInsideTheHistogram) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string dir = temp_path("gmon");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  {
    simulator s("trace_hotloop", {"--profile-pc-range=0x80020000,0x80020040", "--profile-pc-granularity=4",
                                  "-F", "4"});
    ASSERT_NE(s.sd, nullptr);
    PROFILE_DATA *p = CPU_PROFILE_DATA(STATE_CPU(s.sd, 0));
    ASSERT_EQ(p->profile_pc_nr_buckets, 16u);
    sim_do_command(s.sd, "profile-pc-size 1000000");
    sim_do_command(s.sd, "profile-pc-granularity 2");
    sim_do_command(s.sd, "profile-pc-range 0,0xffffffff");
    sim_do_command(s.sd, "watch-cycles-breakpoint 1000");
    int sigrc = 0;
    EXPECT_EQ(s.resume(&sigrc), sim_stopped);
    sim_do_command(s.sd, "profile-pc-size 0");
    sim_do_command(s.sd, "profile-pc-frequency 0");  // a sample every tick from now on
    sim_do_command(s.sd, "profile-pc-range 0x80020040,0x80020000");
    EXPECT_EQ(s.resume(&sigrc), sim_exited);
    sim_info(s.sd, 1);
    FILE *g = fopen("gmon.out", "rb");
    ASSERT_NE(g, nullptr);
    fseek(g, 0, SEEK_END);
    EXPECT_EQ(ftell(g), 12);  // size 0 now: no bucket written, none read past
    fclose(g);
  }
  remove((dir + "/gmon.out").c_str());
  EXPECT_EQ(chdir(cwd), 0);
  rmdir(dir.c_str());
}

// A periodic cycles watchpoint stops every COUNT ticks; a one-shot one once.
TEST(CyclesWatchpoint, PeriodicStopsAgain) {
  simulator s("trace_hotloop", {"--watch-cycles-breakpoint=+1000", "--watch-cycles-breakpoint=1500"});
  ASSERT_NE(s.sd, nullptr);
  std::vector<int64_t> stops;
  for (int i = 0; i < 4; i++) {
    int sigrc = 0;
    EXPECT_EQ(s.resume(&sigrc), sim_stopped);
    EXPECT_EQ(sigrc, SIGINT);
    stops.push_back(sim_events_time(s.sd));
  }
  EXPECT_EQ(stops, (std::vector<int64_t>{1000, 1500, 2000, 3000}));
}

}  // namespace
