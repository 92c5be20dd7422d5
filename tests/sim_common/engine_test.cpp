// Run control: halts, restarts and aborts unwinding to sim_resume, the stop
// request, single steps, the stop reason and signal translation.
#include <csignal>

#include "fixture.h"

namespace {

using fixture::Sim;
using stop_kind = enum sim_stop;
using test_target::engine_entry;
using test_target::state;

// An engine that runs "instructions" (ticks) until something halts it.
void tick_forever(SIM_DESC sd) {
  // The loop has no exit of its own: a halt raised while events are processed unwinds out of it to
  // sim_resume.
  for (;;)
    if (sim_events_tick(sd))
      sim_events_process(sd);
}

// Each test installs a function as state().engine and calls sim_resume, which enters it. Halt,
// restart and abort do not return to that function, so what follows them in an engine body is not
// reached. Afterwards stop_reason() fetches how the run ended, as a kind paired with an exit
// status or a host signal number.
class Engine : public Sim {
 protected:
  SIM_DESC sd = nullptr;
  sim_cpu *cpu = nullptr;
  void SetUp() override {
    Sim::SetUp();
    sd = open({"test"});
    ASSERT_NE(sd, nullptr);
    cpu = STATE_CPU(sd, 0);
  }
  std::pair<stop_kind, int> stop_reason() {
    enum sim_stop reason;
    int sigrc = -1;
    sim_stop_reason(sd, &reason, &sigrc);
    return {reason, sigrc};
  }
};

TEST_F(Engine, ExitHaltSkipsTheSuspendHookAndReportsTheStatus) {
  state().engine = [](SIM_DESC sd, const engine_entry &) {
    sim_engine_halt(sd, STATE_CPU(sd, 0), nullptr, 0x80020010, sim_exited, 7);
  };
  sim_resume(sd, 0, 0);
  EXPECT_EQ(stop_reason(), std::make_pair(sim_exited, 7));
  EXPECT_TRUE(state().suspend_calls.empty());
  EXPECT_EQ(cpu->pc, 0x80020010u);  // the halt address becomes the pc
  // No run is active once sim_resume has returned; halting in that state is the fatal case tested
  // under EngineDeath.
  EXPECT_EQ(STATE_ENGINE(sd)->active_resume, nullptr);
}

TEST_F(Engine, StopHaltCallsTheSuspendHookWithTheHostSignal) {
  state().engine = [](SIM_DESC sd, const engine_entry &) {
    // The engine passes the simulator's own signal number; the hook and the stop reason both
    // receive the host's.
    sim_engine_halt(sd, STATE_CPU(sd, 0), nullptr, 0x100, sim_stopped, SIM_SIGTRAP);
  };
  sim_resume(sd, 0, 0);
  EXPECT_EQ(stop_reason(), std::make_pair(sim_stopped, SIGTRAP));
  EXPECT_EQ(state().suspend_calls, std::vector<int>{SIGTRAP});
}

TEST_F(Engine, HaltWithoutProcessorLeavesThePcAlone) {
  cpu->pc = 0x1234;
  state().engine = [](SIM_DESC sd, const engine_entry &) {
    sim_engine_halt(sd, nullptr, nullptr, 0x9999, sim_stopped, SIM_SIGINT);
  };
  sim_resume(sd, 0, 0);
  EXPECT_EQ(cpu->pc, 0x1234u);
  // With a null processor there is no pc to update and no suspend call, yet the stop reason is
  // still recorded.
  EXPECT_TRUE(state().suspend_calls.empty());
  EXPECT_EQ(stop_reason(), std::make_pair(sim_stopped, SIGINT));
  // A halt from outside a processor leaves both numbers past the last one.
  EXPECT_EQ(sim_engine_last_cpu_nr(sd), 1);
  EXPECT_EQ(sim_engine_next_cpu_nr(sd), 2);
}

TEST_F(Engine, RestartContinuesInTheSameResumeWithSignalZero) {
  state().engine = [](SIM_DESC sd, const engine_entry &e) {
    // The entry is recorded before the engine runs, so size 1 means the first entry. The restart
    // unwinds from here, and the lines below run only on the second entry, at the new pc.
    if (state().engine_entries.size() == 1)
      sim_engine_restart(sd, STATE_CPU(sd, 0), nullptr, 0x80000180);
    EXPECT_EQ(e.pc, 0x80000180u);
    sim_engine_halt(sd, STATE_CPU(sd, 0), nullptr, e.pc, sim_exited, 3);
  };
  sim_resume(sd, 0, 11);
  ASSERT_EQ(state().engine_entries.size(), 2u);
  EXPECT_EQ(state().engine_entries[0].siggnal, 11);
  EXPECT_EQ(state().engine_entries[1].siggnal, 0);
  // The caller's signal 11 is handed over once; the re-entry gets 0, so it is not delivered a
  // second time.
  EXPECT_EQ(state().resume_calls, (std::vector<int>{11, 0}));
  // After a restart by the processor the engine is entered at processor 0.
  EXPECT_EQ(state().engine_entries[1].next_cpu_nr, 0);
  EXPECT_EQ(stop_reason(), std::make_pair(sim_exited, 3));
}

TEST_F(Engine, AbortDuringRunPrintsAndStopsWithSigabrt) {
  state().engine = [](SIM_DESC sd, const engine_entry &) {
    sim_engine_abort(sd, STATE_CPU(sd, 0), 0x40, "bad thing %d", 42);
  };
  sim_resume(sd, 0, 0);
  EXPECT_EQ(fixture::err, "bad thing 42\n");
  EXPECT_EQ(stop_reason(), std::make_pair(sim_stopped, SIGABRT));
}

TEST_F(Engine, TwoStopRequestsBothFire) {
  state().engine = [](SIM_DESC sd, const engine_entry &) {
    // Only the first resume makes requests, so the second can be stopped only by one left over
    // from it.
    if (state().engine_entries.size() == 1) {
      sim_stop(sd);
      sim_stop(sd);
    }
    tick_forever(sd);
  };
  sim_resume(sd, 0, 0);
  EXPECT_EQ(stop_reason(), std::make_pair(sim_stopped, SIGINT));
  // The second request is still held and stops the next run as well.
  sim_resume(sd, 0, 0);
  EXPECT_EQ(stop_reason(), std::make_pair(sim_stopped, SIGINT));
}

TEST_F(Engine, SteppingResumeStopsAfterOneTickAndForgetsItsEvent) {
  // The engine lambda captures nothing, so the counter has to be static, and is therefore reset
  // explicitly.
  static int ticks;
  ticks = 0;
  state().engine = [](SIM_DESC sd, const engine_entry &) {
    for (;;) {
      ticks++;
      if (sim_events_tick(sd))
        sim_events_process(sd);
    }
  };
  sim_resume(sd, 1, 0);
  EXPECT_EQ(stop_reason(), std::make_pair(sim_stopped, SIGTRAP));
  // The count goes up before the tick, so 1 means that the step event fired on the very first
  // tick.
  EXPECT_EQ(ticks, 1);
  // A pointer left here would name a record that may since belong to another event, and the next
  // resume could then remove that event.
  EXPECT_EQ(STATE_ENGINE(sd)->stepper, nullptr);

  // A later event that reuses the step event's record must survive the
  // next resume.
  static bool fired;
  fired = false;
  // Due three ticks on. The engine loops without end, so this handler's halt is what ends the
  // second resume.
  sim_events_schedule(sd, 3, [](SIM_DESC sd, void *) {
    fired = true;
    sim_engine_halt(sd, nullptr, nullptr, 0, sim_stopped, SIM_SIGSEGV);
  }, nullptr);
  sim_resume(sd, 0, 0);
  EXPECT_TRUE(fired);
  EXPECT_EQ(stop_reason(), std::make_pair(sim_stopped, SIGSEGV));
}

TEST_F(Engine, SignalTranslation) {
  const std::pair<int, int> rows[] = {
      {SIM_SIGNONE, 0},      {SIM_SIGILL, SIGILL}, {SIM_SIGTRAP, SIGTRAP},
      {SIM_SIGBUS, SIGBUS},  {SIM_SIGSEGV, SIGSEGV}, {SIM_SIGXCPU, SIGXCPU},
      {SIM_SIGINT, SIGINT},  {SIM_SIGFPE, SIGFPE}, {SIM_SIGABRT, SIGABRT},
  };
  for (auto [sim, host] : rows)
    EXPECT_EQ(sim_signal_to_host(sd, sim), host) << sim;
  EXPECT_EQ(fixture::err, "");
  // An unknown number falls back to 1 with a message; the check before it shows that the known
  // ones print nothing.
  EXPECT_EQ(sim_signal_to_host(sd, 99), 1);
  EXPECT_EQ(fixture::err, "sim_signal_to_host: unknown signal: 99\n");
}

using EngineDeath = Engine;

TEST_F(EngineDeath, HaltOrRestartOutsideARunIsFatal) {
  // EXPECT_EXIT matches the child's real error output, whereas the capturing table would keep the
  // message in fixture::err.
  STATE_CALLBACK(sd) = &default_callback;
  default_callback.init(&default_callback);
  EXPECT_EXIT(sim_engine_halt(sd, nullptr, nullptr, 0, sim_stopped, SIM_SIGINT),
              ::testing::ExitedWithCode(1), "sim_halt - bad long jump\n");
  EXPECT_EXIT(sim_engine_restart(sd, nullptr, nullptr, 0), ::testing::ExitedWithCode(1),
              "sim_restart - bad long jump\n");
}

TEST_F(EngineDeath, AbortOutsideARun) {
  STATE_CALLBACK(sd) = &default_callback;
  default_callback.init(&default_callback);
  EXPECT_EXIT(sim_engine_abort(sd, nullptr, 0, "no run"), ::testing::ExitedWithCode(1),
              "no run\nQuit Simulator\n");
  // Without a descriptor the closing line is a bare "Quit". EXPECT_DEATH accepts any failing end,
  // be it an exit code or a signal.
  EXPECT_DEATH(sim_engine_abort(nullptr, nullptr, 0, "no descriptor"), "no descriptor\nQuit\n");
}

}  // namespace
