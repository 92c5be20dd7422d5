// The event queue: ordering of timed events, events scheduled and removed
// from handlers, held events from a signal, the poll event, watches and the
// guard against work that re-arms itself within one processing.
#include <algorithm>
#include <csignal>
#include <functional>

#include "sim_fixture.h"

namespace sim_memory_test {
namespace {

// What fired, as "name@time#processing".
std::vector<std::string> fired;
// Goes up by one for each call of process(). Equal numbers after the "#" mean that two events ran
// in the same processing.
int processing_nr;

// Handler data: a label to log and an optional follow-up action. The queue is given its address,
// so a probe must outlive the event or watch that uses it.
struct probe {
  explicit probe(std::string n, std::function<void(SIM_DESC)> t = {})
      : name(std::move(n)), then(std::move(t)) {}
  std::string name;
  std::function<void(SIM_DESC)> then;
};

void record(SIM_DESC sd, void *data) {
  auto *p = static_cast<probe *>(data);
  // Logged before the follow-up runs, so an entry is there even when then halts the engine and
  // does not return.
  fired.push_back(p->name + "@" + std::to_string(sim_events_time(sd)) + "#" +
                  std::to_string(processing_nr));
  if (p->then)
    p->then(sd);
}

// Drives the event queue by hand, with ticks standing in for executed instructions. Each test
// starts at time 1 with the first poll event done and an empty log, so an event with delay n is
// expected at time n + 1.
class EventsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    fired.clear();
    processing_nr = 0;
    open();
    process();  // the poll event due at time 0, as the first resume does
    fired.clear();
    processing_nr = 0;
  }

  void process() {
    processing_nr++;
    sim_events_process(sd);
  }

  // Executes n instructions' worth of ticks, processing when due; returns the
  // times at which processing ran.
  std::vector<int64_t> ticks(int n) {
    std::vector<int64_t> at;
    // A tick only moves the clock and tells whether work is due; the caller has to process it. The
    // time is noted before processing, so it is the time the handlers see.
    for (int i = 0; i < n; i++)
      if (sim_events_tick(sd)) {
        at.push_back(sim_events_time(sd));
        process();
      }
    return at;
  }

  sim_event *schedule(int64_t delay, probe &p) { return sim_events_schedule(sd, delay, record, &p); }

  sim_events &events() { return sd->base.events; }
};

TEST_F(EventsTest, DueEventsRunInTimeThenSchedulingOrder) {
  ASSERT_EQ(sim_events_time(sd), 1);
  probe a{"a"}, b{"b"}, c{"c"}, step{"step"};
  // From time 1, delays 1, 3 and 5 fall due at 2, 4 and 6. The short ones are scheduled last and
  // must still be put in front, while a and b at the same time keep their order.
  schedule(5, a);
  schedule(5, b);
  schedule(3, c);
  schedule(1, step);
  ticks(10);
  EXPECT_EQ(fired, (std::vector<std::string>{"step@2#1", "c@4#2", "a@6#3", "b@6#3"}));
  EXPECT_EQ(sim_events_time(sd), 11);
}

TEST_F(EventsTest, HandlersScheduleAndRemoveWithinTheSameProcessing) {
  probe later{"later"}, now{"now"}, victim{"victim"}, survivor{"survivor"};
  // The handler captures this variable by reference, because the victim is scheduled only after
  // first.
  sim_event *victim_event = nullptr;
  probe first{"first", [&](SIM_DESC s) {
                sim_events_schedule(s, 0, record, &now);
                sim_events_schedule(s, 1, record, &later);
                sim_events_deschedule(s, victim_event);
              }};
  schedule(2, first);
  victim_event = schedule(2, victim);
  schedule(2, survivor);
  ticks(5);
  // The victim is removed although it was already due in this processing. The new event with delay
  // 0 joins the same processing behind survivor, and the one with delay 1 waits for time 4.
  EXPECT_EQ(fired, (std::vector<std::string>{"first@3#1", "survivor@3#1", "now@3#1", "later@4#2"}));
}

TEST_F(EventsTest, SlipAdvancesTimeAndLeavesDueWorkToTheNextTick) {
  probe a{"a"}, b{"b"};
  schedule(1, a);
  schedule(3, b);
  sim_events_slip(sd, 1);  // reaches a's tick without processing
  sim_events_slip(sd, 1);  // passes it
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(sim_events_time(sd), 3);
  // The event a was due at 2 but runs at 3, the first tick after the slips. Its delay does not
  // shift b, which still runs at 4.
  EXPECT_EQ(ticks(1), (std::vector<int64_t>{3}));
  EXPECT_EQ(fired, (std::vector<std::string>{"a@3#1"}));
  ticks(2);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@3#1", "b@4#2"}));
}

TEST_F(EventsTest, RemainTimeAndDescheduleOfUnknownHandles) {
  probe p{"p"};
  // A null handle has no time left, and removing one is harmless: it only gives a line in the
  // trace.
  EXPECT_EQ(sim_events_remain_time(sd, nullptr), 0);
  sim_event *e = schedule(1, p);
  EXPECT_EQ(sim_events_remain_time(sd, e), 1);
  events().trace = 1;
  err().clear();
  sim_events_deschedule(sd, nullptr);
  EXPECT_EQ(err(), "event/watch descheduled at 1 - tag 0x0 - not found\n");
  sd->base.trace_data.trace_flags[TRACE_DEBUG_IDX] = 1;
  err().clear();
  sim_events_deschedule(sd, nullptr);
  // The emitting source line comes first: "sim-events.cpp:LINE: ".
  const std::string rest = ": event/watch descheduled at 1 - tag 0x0 - not found\n";
  ASSERT_EQ(err().rfind("sim-events.cpp:", 0), 0u) << err();
  // 15 is the length of "sim-events.cpp:". The digits after it must be there, but their value is
  // left open so that the source can change.
  size_t digits = err().find_first_not_of("0123456789", 15);
  EXPECT_GT(digits, 15u);
  EXPECT_EQ(err().substr(digits), rest);
  events().trace = 0;
  ticks(3);
  // The failed removals must leave the queued event alone, so it still fires at its own time.
  EXPECT_EQ(fired, (std::vector<std::string>{"p@2#1"}));
}

TEST_F(EventsTest, PollEventFiresEvery4096Ticks) {
  // The first poll ran at time 0 during SetUp, so the following ones fall on multiples of 4096.
  EXPECT_EQ(ticks(3 * 4096), (std::vector<int64_t>{4096, 8192, 12288}));
}

TEST_F(EventsTest, RemovingTheLastQueuedEventKeepsTheTime) {
  ticks(10);
  ASSERT_NE(events().queue, nullptr);
  ASSERT_EQ(events().queue->next, nullptr);  // only the poll event
  sim_events_deschedule(sd, events().queue);
  EXPECT_EQ(sim_events_time(sd), 11);
  // With nothing left in the queue the clock needs another base: time_of_event minus
  // time_from_event is 10 - (-1) = 11, the time before the removal.
  EXPECT_EQ(events().time_from_event, -1);
  EXPECT_EQ(events().time_of_event, 10);
}

TEST_F(EventsTest, NegativeDelayIsFatal) {
  probe p{"p"};
  // Refused at the call itself; a delay of 0 is accepted, as other tests show.
  EXPECT_THROW(schedule(-1, p), fatal_error);
  EXPECT_EQ(err(), "what is past is past!\n");
}

// Held events come from the SIGINT handler.
SIM_DESC signal_sd;
// Globals, because a signal handler receives nothing but the signal number.
probe held_probe[3] = {probe{"held0"}, probe{"held1"}, probe{"held2"}};
int held_count;

void on_sigint(int) {
  // The remainder keeps the index within the three probes however often the signal arrives.
  sim_events_schedule_after_signal(signal_sd, 0, record, &held_probe[held_count++ % 3]);
}

void install_sigint(SIM_DESC sd) {
  signal_sd = sd;
  held_count = 0;
  // Zeroed, so no flags are set and the handler stays installed after a delivery; the tests raise
  // the signal several times in a row.
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigaction(SIGINT, &sa, nullptr);
}

TEST_F(EventsTest, TwoHeldEventsFromASignalRunAtTheNextTick) {
  install_sigint(sd);
  // raise returns only after the handler has run, so both events are held before the first tick.
  raise(SIGINT);
  raise(SIGINT);
  signal(SIGINT, SIG_DFL);
  EXPECT_EQ(ticks(1), (std::vector<int64_t>{1}));
  EXPECT_EQ(fired, (std::vector<std::string>{"held0@1#1", "held1@1#1"}));
  EXPECT_EQ(events().nr_held, 0);
  // The slots are free again.
  install_sigint(sd);
  raise(SIGINT);
  signal(SIGINT, SIG_DFL);
  ticks(1);
  EXPECT_EQ(fired.back(), "held0@2#2");
}

// A third request before the processing finds no free entry and is
// dropped; the two held ones still fire, and the entries are free again.
TEST_F(EventsTest, ThirdHeldEventBeforeProcessingIsDropped) {
  install_sigint(sd);
  raise(SIGINT);
  raise(SIGINT);
  raise(SIGINT);
  signal(SIGINT, SIG_DFL);
  // The handler ran three times, but only two entries were taken.
  EXPECT_EQ(events().nr_held, 2);
  ticks(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"held0@1#1", "held1@1#1"}));
  install_sigint(sd);
  raise(SIGINT);
  signal(SIGINT, SIG_DFL);
  ticks(1);
  EXPECT_EQ(fired.back(), "held0@2#2");
}

TEST_F(EventsTest, SelfRearmingWorkOfPeriodZeroFiresOncePerTick) {
  probe periodic{"periodic"};
  // Set after construction, since the action has to refer to the probe itself.
  periodic.then = [&](SIM_DESC s) { sim_events_schedule(s, 0, record, &periodic); };
  probe clock{"clock"};
  clock.then = [&](SIM_DESC s) { sim_events_watch_clock(s, 0, record, &clock); };
  schedule(0, periodic);
  sim_events_watch_clock(sd, 0, record, &clock);
  ticks(2);
  // Work that re-arms itself with delay 0 waits for the next tick, or the first processing would
  // never end. The clock watch comes before the queued event both times, although it was set up
  // after it.
  EXPECT_EQ(fired, (std::vector<std::string>{"clock@1#1", "periodic@1#1", "clock@2#2",
                                             "periodic@2#2"}));
}

TEST_F(EventsTest, ChainsOfDelayZeroEventsEndWithinOneTick) {
  probe third{"third"};
  probe second{"second", [&](SIM_DESC s) { sim_events_schedule(s, 0, record, &third); }};
  probe first{"first", [&](SIM_DESC s) { sim_events_schedule(s, 0, record, &second); }};
  schedule(1, first);
  ticks(3);
  // The second event still joins the processing of the first, but the third, scheduled from there,
  // moves on to time 3. A chain of such events therefore spreads over ticks.
  EXPECT_EQ(fired, (std::vector<std::string>{"first@2#1", "second@2#1", "third@3#2"}));
}

TEST_F(EventsTest, HostWatchFiresWhenTheValueLeavesItsRange) {
  uint32_t value = 15;
  probe left{"left"};
  // The 0 before the bounds asks for a hit outside 10 to 20. Both bounds belong to the range, so
  // 20 does not fire and 21 does, on the fifth tick.
  sim_event *w = sim_events_watch_sim(sd, &value, 4, 0, 0, 10, 20, record, &left);
  ASSERT_NE(w, nullptr);
  // While the watch exists every tick processes.
  EXPECT_EQ(ticks(3).size(), 3u);
  value = 20;
  ticks(1);
  EXPECT_TRUE(fired.empty());
  value = 21;
  ticks(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"left@5#5"}));
  // A fired watch is gone; the next ticks need no processing.
  EXPECT_TRUE(ticks(5).empty());
}

TEST_F(EventsTest, WatchesOnSimulatedAndBigEndianHostMemory) {
  sim_core_attach(sd, nullptr, 0, access_read_write_exec, 0, 0x1000, 0x10, 0, nullptr, nullptr);
  current_target_byte_order = BIG_ENDIAN;
  unsigned char word[4] = {0, 0, 0x12, 0x34};
  sim_core_write_buffer(sd, nullptr, write_map, word, 0x1000, 4);
  unsigned char host[2] = {0x00, 0x07};
  probe core_hit{"core"}, outside{"outside"}, host_hit{"host"};
  // The 1 asks for a hit inside the range, and equal bounds make it a test for one value: the
  // bytes 0, 0, 0x12, 0x34 read as 0x1234 in big endian.
  sim_events_watch_core(sd, 0x1000, read_map, 4, 0, 1, 0x1234, 0x1234, record, &core_hit);
  sim_events_watch_core(sd, 0x100e, read_map, 4, 0, 0, 0, 0, record, &outside);  // runs off the end
  sim_events_watch_sim(sd, host, 2, BIG_ENDIAN, 1, 7, 7, record, &host_hit);
  ticks(1);
  EXPECT_EQ(fired.size(), 2u);
  // Searched for instead of compared in sequence, so the test does not depend on which of the two
  // watches fires first.
  EXPECT_NE(std::find(fired.begin(), fired.end(), "core@1#1"), fired.end());
  EXPECT_NE(std::find(fired.begin(), fired.end(), "host@1#1"), fired.end());
  // The watch over unmapped bytes never fires and stays until removed.
  ASSERT_NE(events().watchpoints, nullptr);
  sim_events_deschedule(sd, events().watchpoints);
  // Null after one removal shows that the two fired watches had left the list by themselves.
  EXPECT_EQ(events().watchpoints, nullptr);
}

TEST_F(EventsTest, InvalidWatchWidthsAndByteOrdersAreFatal) {
  probe p{"p"};
  uint32_t v = 0;
  // Width and byte order are checked when the watch is set up, before any tick: 3 bytes is
  // refused, and so is the order 1 in the next call, while 0 is accepted.
  EXPECT_THROW(sim_events_watch_sim(sd, &v, 3, 0, 1, 0, 0, record, &p), fatal_error);
  EXPECT_EQ(err(), "sim_events_watch_sim - invalid nr bytes");
  err().clear();
  EXPECT_THROW(sim_events_watch_core(sd, 0, read_map, 4, 1, 1, 0, 0, record, &p), fatal_error);
  EXPECT_EQ(err(), "sim_events_watch_core - invalid byte order");
}

TEST_F(EventsTest, ProcessingCutShortByAHaltFinishesAtTheNextResume) {
  // A fresh open: the first resume processes the poll event due at 0.
  sim_close(sd, 0);
  open();
  probe after{"after"};
  probe stopper{"stopper", [](SIM_DESC s) {
                  sim_engine_halt(s, nullptr, nullptr, 0, sim_stopped, SIM_SIGTRAP);
                }};
  schedule(3, stopper);
  schedule(3, after);
  auto [reason, sig] = run([](SIM_DESC s) {
    // The loop has no exit of its own; only the halt in stopper's handler ends this run.
    for (;;)
      if (sim_events_tick(s))
        sim_events_process(s);
  });
  EXPECT_EQ(reason, sim_stopped);
  EXPECT_EQ(sig, SIGTRAP);
  // Both events are due at time 3, but the halt leaves the processing before after gets its turn.
  ASSERT_EQ(fired.size(), 1u);
  // The part from "#" on is cut off because these runs do not go through process(), which keeps
  // that number.
  EXPECT_EQ(fired[0].substr(0, fired[0].find('#')), "stopper@3");
  // The next resume runs the rest of that processing before the engine.
  size_t seen_by_engine = 0;
  run([&](SIM_DESC s) {
    // Taken as soon as the engine starts: 2 means that after had already run by then, not merely
    // at some point during the resume.
    seen_by_engine = fired.size();
    sim_engine_halt(s, nullptr, nullptr, 0, sim_stopped, SIM_SIGTRAP);
  });
  EXPECT_EQ(seen_by_engine, 2u);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].substr(0, fired[1].find('#')), "after@3");
}

}  // namespace
}  // namespace sim_memory_test
