// Simulated I/O: the poll countdown, console routing and fatal errors.
#include "fixture.h"

namespace {

using fixture::Sim;

int polls;
bool answer;
int poll_quit(host_callback *) {
  polls++;
  return answer;
}

class Io : public Sim {
 protected:
  SIM_DESC sd = nullptr;
  host_callback *cb = nullptr;
  void SetUp() override {
    Sim::SetUp();
    sd = open({"test"});
    ASSERT_NE(sd, nullptr);
    cb = STATE_CALLBACK(sd);
    polls = 0;
  }
  void TearDown() override {
    // The callback table is a single static object shared between tests, so an entry left here
    // would outlive this one.
    cb->poll_quit = nullptr;
    Sim::TearDown();
  }
};

TEST_F(Io, PollQuitAsksOnEvery18thCall) {
  answer = false;
  cb->poll_quit = poll_quit;
  std::vector<int> asked_at;
  for (int call = 1; call <= 54; call++) {
    int before = polls;
    sim_io_poll_quit(sd);
    if (polls != before)
      asked_at.push_back(call);
  }
  EXPECT_EQ(asked_at, (std::vector<int>{18, 36, 54}));
  EXPECT_EQ(STATE_EVENTS(sd)->nr_held, 0);
}

TEST_F(Io, PollQuitTrueRequestsAStop) {
  answer = true;
  cb->poll_quit = poll_quit;
  // Sim::SetUp reset the countdown, so 17 calls stop just short of asking; the 18th asks and
  // leaves one held stop event.
  for (int call = 1; call <= 17; call++)
    sim_io_poll_quit(sd);
  EXPECT_EQ(STATE_EVENTS(sd)->nr_held, 0);
  sim_io_poll_quit(sd);
  EXPECT_EQ(STATE_EVENTS(sd)->nr_held, 1);
}

TEST_F(Io, NoPollEntryLeavesTheCountdown) {
  for (int call = 0; call < 100; call++)
    sim_io_poll_quit(sd);
  answer = false;
  cb->poll_quit = poll_quit;
  for (int call = 1; call <= 18; call++)
    sim_io_poll_quit(sd);
  EXPECT_EQ(polls, 1);
}

int written_fd;
std::string written;
int record_write(host_callback *, int fd, const char *buf, int len) {
  written_fd = fd;
  // Copies exactly len bytes, so buf needs no terminator.
  written.assign(buf, static_cast<size_t>(len));
  return len;
}

TEST_F(Io, ConsoleRouting) {
  cb->write = record_write;
  written_fd = -1;
  // With this setting console output goes to the table's write entry, as descriptor 1 or 2.
  current_stdio = DONT_USE_STDIO;
  EXPECT_EQ(sim_io_write_stdout(sd, "hi", 2), 2);
  EXPECT_EQ(written_fd, 1);
  EXPECT_EQ(written, "hi");
  EXPECT_EQ(sim_io_write_stderr(sd, "err", 3), 3);
  EXPECT_EQ(written_fd, 2);
  sim_io_flush_stdout(sd);  // nothing to flush without the streams
  cb->write = default_callback.write;
}

TEST_F(Io, ConsoleBeforeConfigurationIsFatal) {
  current_stdio = 0;
  STATE_CALLBACK(sd) = &default_callback;
  default_callback.init(&default_callback);
  EXPECT_EXIT(sim_io_write_stdout(sd, "x", 1), ::testing::ExitedWithCode(1),
              "sim_io_write_stdout: unaccounted switch\n\n");
  EXPECT_EXIT(sim_io_read_stdin(sd, nullptr, 0), ::testing::ExitedWithCode(1),
              "sim_io_read_stdin: unaccounted switch\n");
}

TEST(IoDeath, ErrorWithAndWithoutADescriptor) {
  SIM_DESC sd = sim_state_alloc(SIM_OPEN_STANDALONE, &default_callback);
  test_target::keep(sd);
  default_callback.init(&default_callback);
  // The anchors pin the entire error output: the message and one newline, with nothing around
  // them.
  EXPECT_EXIT(sim_io_error(sd, "broken %d", 1), ::testing::ExitedWithCode(1), "^broken 1\n$");
  EXPECT_DEATH(sim_io_error(nullptr, "no table %s", "here"), "no table here\n");
}

}  // namespace
