// The event queue: timed events, watches and held events, processed between
// instructions, with simulated time kept as the distance to the next event.
#include "sim-main.h"

#include <sched.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "source-location.h"

#include "sim-core.h"
#include "sim-engine.h"
#include "sim-events.h"
#include "sim-io.h"
#include "sim-module.h"
#include "sim-trace.h"
#include "sim-utils.h"

namespace {

sim_events &EVENTS(SIM_DESC sd) { return sd->base.events; }

// The default argument is evaluated where `check` is called, so a failed assertion reports the
// caller's file and line, not those of this wrapper. `etrace` takes its location the same way.
void check(SIM_DESC sd, bool ok, const char *text,
           source_location loc = source_location::current()) {
  sim_assert(sd, ok, text, loc);
}

// One event trace line, with the emitting line in front when debug tracing
// is on.
struct etrace_line {
  SIM_DESC sd;
  source_location loc;
  void operator()(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (sd->base.trace_data.trace_flags[TRACE_DEBUG_IDX]) {
      const char *file = loc.file_name();
      // Keeps the part after the last slash, so a location of "a/b.cpp" is printed as "b.cpp"; a
      // name without a slash is printed whole.
      if (const char *slash = strrchr(file, '/'))
        file = slash + 1;
      trace_printf(sd, nullptr, "%s:%d: ", file, static_cast<int>(loc.line()));
    }
    va_list ap;
    va_start(ap, fmt);
    trace_vprintf(sd, nullptr, fmt, ap);
    va_end(ap);
  }
};

etrace_line etrace(SIM_DESC sd, source_location loc = source_location::current()) {
  return {sd, loc};
}

// Times in trace lines are their low 32 bits, signed.
long low32(int64_t t) { return static_cast<int32_t>(static_cast<uint32_t>(t)); }
unsigned long tag(const void *p) { return reinterpret_cast<unsigned long>(p); }
unsigned long fn_tag(sim_event_handler *h) { return reinterpret_cast<unsigned long>(h); }
const char *note_sep(const sim_event *e) { return e->trace ? ", " : ""; }
const char *note(const sim_event *e) { return e->trace ? e->trace : ""; }

// Prefers a recycled record and resets its fields, so nothing of the previous event (note, range,
// `pass`) shows through. A `pass` of 0 means the event was not scheduled by a timed handler, which
// is why sim_events_process skips 0 when it numbers its passes.
sim_event *take_record(SIM_DESC sd) {
  sim_events &events = EVENTS(sd);
  sim_event *e = events.free_list;
  if (e) {
    events.free_list = e->next;
    *e = sim_event{};
  } else {
    e = ZALLOC<sim_event>();
  }
  return e;
}

// The record must already be unlinked, because `next` is reused to chain the free list. From here
// on, a pointer still held to the event may come to mean a different one, as the next take_record
// hands out the record released last.
void release_record(SIM_DESC sd, sim_event *e) {
  sim_events &events = EVENTS(sd);
  free(e->trace);
  e->trace = nullptr;
  e->next = events.free_list;
  events.free_list = e;
}

// The largest value that the signed 32-bit `time_from_event` can hold.
constexpr int64_t max_countdown = 0x7fffffff;

// Re-derives the next-event fields from the queue head without moving the
// current time.
void update_time_from_event(SIM_DESC sd) {
  // The current time is not stored: it is `time_of_event - time_from_event`, so both fields must
  // change together. At time 100 with the queue head at 130 they become 130 and 30.
  sim_events &events = EVENTS(sd);
  int64_t current_time = sim_events_time(sd);
  if (events.queue) {
    // The countdown is 32 bits wide: an event further away than that is
    // reached through intermediate wake-ups that only recompute the countdown.
    int64_t delta = events.queue->time_of_event - current_time;
    // With the head 0x80000000 ticks away, the countdown is set to 0x7fffffff and `time_of_event`
    // to a point one tick short of the event. sim_events_process notices that this differs from
    // the head's time and calls here again.
    if (delta > max_countdown)
      delta = max_countdown;
    events.time_of_event = current_time + delta;
    events.time_from_event = static_cast<int32_t>(delta);
  } else {
    // With no event queued the difference must still give the current time: at time 100 the fields
    // are 99 and -1, and 99 - (-1) is 100. The negative countdown also makes the next tick ask for
    // processing.
    events.time_of_event = current_time - 1;
    events.time_from_event = -1;
  }
  check(sd, current_time == sim_events_time(sd), "current_time == sim_events_time (sd)");
  if (events.trace) {
    int i = 0;
    for (sim_event *e = events.queue; e; e = e->next, i++)
      etrace(sd)("event time-from-event - time %ld, delta %ld - event %d, tag 0x%lx, time %ld, "
                 "handler 0x%lx, data 0x%lx%s%s\n",
                 low32(current_time), (long)events.time_from_event, i, tag(e),
                 low32(e->time_of_event), fn_tag(e->handler), tag(e->data), note_sep(e), note(e));
  }
}

void insert_sim_event(SIM_DESC sd, sim_event *new_event, int64_t delta) {
  sim_events &events = EVENTS(sd);
  if (delta < 0)
    sim_io_error(sd, "what is past is past!\n");
  int64_t time_of_event = sim_events_time(sd) + delta;
  if (events.firing) {
    // Scheduled from a timed handler of this processing: it runs in this
    // processing when due, except that an event re-arming itself, or work
    // scheduled by work of this same processing, waits for the next tick.
    // Otherwise an event of period 0 would never let the processing end.
    int64_t next_tick = sim_events_time(sd) + events.nr_ticks_to_process;
    bool again = events.firing == 2 || (new_event->handler == events.firing_handler &&
                                        new_event->data == events.firing_data);
    if (again && time_of_event < next_tick)
      time_of_event = next_tick;
    // Marks the event as scheduled by a timed handler of this pass. If it fires in the same pass,
    // sim_events_process sets `firing` to 2, and whatever it schedules then waits for the next
    // tick.
    new_event->pass = events.pass;
  }
  new_event->time_of_event = time_of_event;
  // The queue is sorted by time, and `<=` walks past events of equal time, so events due at the
  // same tick fire in the order in which they were scheduled.
  sim_event **link = &events.queue;
  while (*link && (*link)->time_of_event <= time_of_event)
    link = &(*link)->next;
  new_event->next = *link;
  *link = new_event;
  // The new event may have become the head, which changes the countdown.
  update_time_from_event(sd);
}

// New watches go to the list tested at the next processing, except while
// the watches of the current one are tested: a watch its own handler adds
// waits for the next processing, so a watch that re-arms itself while its
// condition still holds fires once per processing, not without end.
void push_watch(SIM_DESC sd, sim_event *e) {
  sim_events &events = EVENTS(sd);
  sim_event **list = events.in_watch_step ? &events.watchedpoints : &events.watchpoints;
  e->next = *list;
  *list = e;
  // Without this the watch would not be tested until the next timed event came due, since
  // sim_events_tickn otherwise only lowers the countdown.
  events.work_pending = 1;
}

// The first byte is the most significant: bytes 0x12 0x34 give 0x1234 here and 0x3412 in load_le.
template <class T>
T load_be(const unsigned char *p, int n) {
  T v = 0;
  for (int i = 0; i < n; i++)
    v = (v << 8) | p[i];
  return v;
}

template <class T>
T load_le(const unsigned char *p, int n) {
  T v = 0;
  for (int i = n - 1; i >= 0; i--)
    v = (v << 8) | p[i];
  return v;
}

int width_of(int index) { return 1 << index; }  // 0..3 -> 1, 2, 4, 8

// Both bounds are inclusive, and 8-byte values use the 64-bit pair. A zero `is_within` turns the
// test round: with both bounds 5, the watch fires on every value except 5.
bool in_range(const sim_event *e, uint64_t value, int width) {
  bool inside = width == 8 ? (e->lb64 <= value && value <= e->ub64)
                           : (e->lb <= value && value <= e->ub);
  return inside == (e->is_within != 0);
}

// Tells whether a watch should fire now. The kind is decoded by arithmetic, so each family must
// stay twelve consecutive enumerators: three byte orders of four widths each. For example,
// `watch_core_targ_1 + 6` gives group 1 and width index 2, a big-endian value of 4 bytes.
bool sim_watch_valid(SIM_DESC sd, sim_event *e) {
  int kind = e->watching;
  if (kind >= watch_core_targ_1 && kind <= watch_core_le_8) {
    int group = (kind - watch_core_targ_1) / 4;  // 0 target, 1 big, 2 little
    int width = width_of((kind - watch_core_targ_1) % 4);
    unsigned char bytes[8];
    // Memory that cannot be read in full counts as no match, so the watch stays armed and is tried
    // again at the next processing.
    if (sim_core_read_buffer(sd, nullptr, e->core_map, bytes, e->core_addr, width) !=
        static_cast<unsigned>(width))
      return false;
    bool big = group == 1 || (group == 0 && current_target_byte_order == BIG_ENDIAN);
    uint64_t value = big ? load_be<uint64_t>(bytes, width) : load_le<uint64_t>(bytes, width);
    return in_range(e, value, width);
  }
  if (kind >= watch_sim_host_1 && kind <= watch_sim_le_8) {
    int group = (kind - watch_sim_host_1) / 4;  // 0 host, 1 big, 2 little
    int width = width_of((kind - watch_sim_host_1) % 4);
    unsigned char bytes[8];
    // The host address is read at each test, so the watched memory must outlive the watch. Copying
    // the bytes also avoids any need for alignment.
    memcpy(bytes, e->host_addr, width);
    // The host is little-endian.
    uint64_t value = group == 1 ? load_be<uint64_t>(bytes, width) : load_le<uint64_t>(bytes, width);
    return in_range(e, value, width);
  }
  if (kind == watch_clock)
    return sim_events_elapsed_time(sd) >= e->wallclock;
  sim_io_error(sd, "sim_watch_valid - bad switch");
  return false;
}

// Fills a record but does not link it; the caller adds the address or deadline first and then
// calls push_watch. The bounds are kept in both widths because in_range picks the pair by the size
// of the watched value.
sim_event *new_watch(SIM_DESC sd, sim_event_watchpoints kind, int is_within, uint64_t lb,
                     uint64_t ub, sim_event_handler *handler, void *data) {
  sim_event *e = take_record(sd);
  e->watching = kind;
  e->is_within = is_within != 0;
  e->lb = static_cast<uint32_t>(lb);
  e->ub = static_cast<uint32_t>(ub);
  e->lb64 = lb;
  e->ub64 = ub;
  e->handler = handler;
  e->data = data;
  return e;
}

// The inverse of width_of, with -1 for a size that cannot be watched. The index is added to the
// 1-byte kind of a byte order to reach the wanted kind.
int width_index(int nr_bytes) {
  switch (nr_bytes) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
  }
  return -1;
}

// Sets a processing flag for one step, restored also when a handler halts
// the run.
template <class T>
struct flag_scope {
  T &flag;
  T saved;
  flag_scope(T &f, T value) : flag(f), saved(f) { flag = value; }
  // Handlers may leave by the exception that sim_engine_halt throws. Without this restore, a flag
  // left set would misroute watches or delay events scheduled before the next processing.
  ~flag_scope() { flag = saved; }
};

SIM_RC sim_events_init(SIM_DESC sd) {
  sim_events &events = EVENTS(sd);
  events.nr_held = 0;
  events.held_ready[0] = events.held_ready[1] = 0;
  // Allocated once and kept over later initialisations. The two entries match the limit in
  // sim_events_schedule_after_signal and the two `held_ready` flags.
  if (!events.held)
    events.held = NZALLOC<sim_event>(2);
  for (sim_event **list : {&events.queue, &events.watchpoints, &events.watchedpoints}) {
    while (sim_event *e = *list) {
      *list = e->next;
      release_record(sd, e);
    }
  }
  // The first sim_resume finds no last processor, so sim_events_preprocess takes the path that
  // requires ticks to process. One tick lets that processing run the events due at time 0.
  events.nr_ticks_to_process = 1;
  events.time_of_event = 0;
  events.time_from_event = 0;
  events.elapsed_wallclock = 0;
  events.resume_wallclock = 0;
  events.work_pending = 0;
  events.in_watch_step = 0;
  events.firing = 0;
  events.firing_handler = nullptr;
  events.firing_data = nullptr;
  // Must come after the resets above, because scheduling reads the time and `firing`. This event
  // arms itself again each time it fires, so the queue does not run empty, which
  // sim_events_process insists on.
  sim_events_schedule(sd, 0, sim_events_poll, sd);
  check(sd, events.queue != nullptr, "events->queue != NULL");
  return SIM_RC_OK;
}

// A `resume_wallclock` of 0 means that no run is being timed. Resume and suspend must therefore
// alternate, and both check it.
SIM_RC sim_events_resume(SIM_DESC sd) {
  sim_events &events = EVENTS(sd);
  check(sd, events.resume_wallclock == 0, "events->resume_wallclock == 0");
  events.resume_wallclock = sim_elapsed_time_get();
  return SIM_RC_OK;
}

SIM_RC sim_events_suspend(SIM_DESC sd) {
  sim_events &events = EVENTS(sd);
  check(sd, events.resume_wallclock != 0, "events->resume_wallclock != 0");
  // Adds this run's time to the total, so time spent between runs does not count towards clock
  // watches.
  events.elapsed_wallclock += sim_elapsed_time_since(events.resume_wallclock);
  events.resume_wallclock = 0;
  return SIM_RC_OK;
}

void sim_events_uninstall(SIM_DESC sd) { sim_check_magic(sd); }

}  // namespace

// Only registers the hooks; no event can be scheduled until sim_events_init has set up the queue
// and the time.
SIM_RC sim_events_install(SIM_DESC sd) {
  sim_check_magic(sd);
  sim_module_add_uninstall_fn(sd, sim_events_uninstall);
  sim_module_add_init_fn(sd, sim_events_init);
  sim_module_add_resume_fn(sd, sim_events_resume);
  sim_module_add_suspend_fn(sd, sim_events_suspend);
  return SIM_RC_OK;
}

int64_t sim_events_time(SIM_DESC sd) {
  const sim_events &events = EVENTS(sd);
  // A tick lowers only the countdown, and that moves the time on: 130 - 30 is time 100, and after
  // one tick 130 - 29 is 101.
  return events.time_of_event - static_cast<int64_t>(events.time_from_event);
}

unsigned long sim_events_elapsed_time(SIM_DESC sd) {
  const sim_events &events = EVENTS(sd);
  unsigned long elapsed = events.elapsed_wallclock;
  if (events.resume_wallclock != 0)
    elapsed += sim_elapsed_time_since(events.resume_wallclock);
  return elapsed;
}

// The event must still be queued; once it has fired or been descheduled, its record may belong to
// another event.
int64_t sim_events_remain_time(SIM_DESC sd, sim_event *event) {
  if (!event)
    return 0;
  return event->time_of_event - sim_events_time(sd);
}

namespace {

// Schedules one timed event with an owned note (or none).
sim_event *schedule_event(SIM_DESC sd, int64_t delta_time, sim_event_handler *handler,
                          void *data, char *note_text) {
  sim_events &events = EVENTS(sd);
  sim_event *e = take_record(sd);
  e->data = data;
  e->handler = handler;
  e->watching = watch_timer;
  // The record now owns the note, and release_record passes it to `free`, so it must come from
  // malloc, as vasprintf's result does.
  e->trace = note_text;
  insert_sim_event(sd, e, delta_time);
  if (events.trace)
    etrace(sd)("event scheduled at %ld - tag 0x%lx - time %ld, handler 0x%lx, data 0x%lx%s%s\n",
               low32(sim_events_time(sd)), tag(e), low32(e->time_of_event), fn_tag(e->handler),
               tag(e->data), note_sep(e), note(e));
  return e;
}

}  // namespace

// The returned pointer is a handle for sim_events_deschedule and is good only until the event
// fires. A caller that keeps it must forget it then, as has_stepped does.
sim_event *sim_events_schedule(SIM_DESC sd, int64_t delta_time, sim_event_handler *handler,
                               void *data) {
  return schedule_event(sd, delta_time, handler, data, nullptr);
}

sim_event *sim_events_schedule_tracef(SIM_DESC sd, int64_t delta_time,
                                      sim_event_handler *handler, void *data, const char *fmt,
                                      ...) {
  va_list ap;
  va_start(ap, fmt);
  sim_event *e = sim_events_schedule_vtracef(sd, delta_time, handler, data, fmt, ap);
  va_end(ap);
  return e;
}

sim_event *sim_events_schedule_vtracef(SIM_DESC sd, int64_t delta_time,
                                       sim_event_handler *handler, void *data, const char *fmt,
                                       va_list ap) {
  char *text = nullptr;
  // The note is formatted only while tracing is on. A failed vasprintf leaves the pointer
  // undefined, so it is cleared and the event goes in without a note.
  if (fmt && EVENTS(sd).trace && vasprintf(&text, fmt, ap) < 0)
    text = nullptr;
  return schedule_event(sd, delta_time, handler, data, text);
}

void sim_events_schedule_after_signal(SIM_DESC sd, int64_t delta_time,
                                      sim_event_handler *handler, void *data) {
  sim_events &events = EVENTS(sd);
  // A request that finds both entries taken is dropped: the one that took
  // them is still to be processed (a user's repeated interrupt key must not
  // end the client).
  int i = __atomic_load_n(&events.nr_held, __ATOMIC_SEQ_CST);
  // Claims entry `i` by raising the count. When another request gets in first, the failed exchange
  // loads the new count into `i`, and the limit is tested again.
  do {
    if (i >= 2)
      return;
  } while (!__atomic_compare_exchange_n(&events.nr_held, &i, i + 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST));
  sim_event *held = &events.held[i];
  held->data = data;
  held->handler = handler;
  // Holds the delay, not a time; sim_events_process turns it into one when it schedules the entry.
  held->time_of_event = delta_time;
  held->next = nullptr;
  // Set last, with release order, because the count was raised before the entry was filled. The
  // processing waits for this flag and so does not read a half-written entry.
  __atomic_store_n(&events.held_ready[i], 1, __ATOMIC_RELEASE);
  __atomic_store_n(&events.work_pending, 1, __ATOMIC_RELAXED);
  // Nothing is printed here, on the interrupt path: the trace line of a
  // held event comes when the next processing takes it.
}

sim_event *sim_events_watch_clock(SIM_DESC sd, unsigned delta_ms_time,
                                  sim_event_handler *handler, void *data) {
  sim_events &events = EVENTS(sd);
  sim_event *e = new_watch(sd, watch_clock, 0, 0, 0, handler, data);
  unsigned long deadline = events.elapsed_wallclock;
  if (events.resume_wallclock != 0)
    deadline += sim_elapsed_time_since(events.resume_wallclock);
  // The deadline is on the scale of sim_events_elapsed_time, which stands still between runs.
  e->wallclock = static_cast<uint32_t>(deadline + delta_ms_time);
  push_watch(sd, e);
  if (events.trace)
    etrace(sd)("event watching clock at %ld - tag 0x%lx - wallclock %ld, handler 0x%lx, "
               "data 0x%lx\n",
               low32(sim_events_time(sd)), tag(e), (long)e->wallclock, fn_tag(handler), tag(data));
  return e;
}

sim_event *sim_events_watch_sim(SIM_DESC sd, void *host_addr, int nr_bytes, int byte_order,
                                int is_within, uint64_t lb, uint64_t ub,
                                sim_event_handler *handler, void *data) {
  // Size and byte order are checked before a record is taken, so a rejected request leaves nothing
  // behind.
  int w = width_index(nr_bytes);
  if (w < 0) {
    sim_io_error(sd, "sim_events_watch_sim - invalid nr bytes");
    return nullptr;
  }
  int base;
  switch (byte_order) {
    case 0: base = watch_sim_host_1; break;
    case BIG_ENDIAN: base = watch_sim_be_1; break;
    case LITTLE_ENDIAN: base = watch_sim_le_1; break;
    default:
      sim_io_error(sd, "sim_events_watch_sim - invalid byte order");
      return nullptr;
  }
  // The kind is the base plus the width index: BIG_ENDIAN with 4 bytes gives `watch_sim_be_1 + 2`.
  // The watch fires once; its record is released before the handler runs, so a lasting watch must
  // be armed again.
  sim_event *e = new_watch(sd, static_cast<sim_event_watchpoints>(base + w), is_within, lb, ub,
                           handler, data);
  e->host_addr = host_addr;
  push_watch(sd, e);
  if (EVENTS(sd).trace)
    etrace(sd)("event watching host at %ld - tag 0x%lx - host-addr 0x%lx, 0x%lx..0x%lx, "
               "handler 0x%lx, data 0x%lx\n",
               low32(sim_events_time(sd)), tag(e), tag(host_addr), (unsigned long)e->lb,
               (unsigned long)e->ub, fn_tag(handler), tag(data));
  return e;
}

sim_event *sim_events_watch_core(SIM_DESC sd, address_word core_addr, unsigned core_map,
                                 int nr_bytes, int byte_order, int is_within, uint64_t lb,
                                 uint64_t ub, sim_event_handler *handler, void *data) {
  int w = width_index(nr_bytes);
  if (w < 0) {
    sim_io_error(sd, "sim_events_watch_core - invalid nr bytes");
    return nullptr;
  }
  int base;
  switch (byte_order) {
    // Order 0 means the target's byte order, which is looked up at each test and not fixed here.
    case 0: base = watch_core_targ_1; break;
    case BIG_ENDIAN: base = watch_core_be_1; break;
    case LITTLE_ENDIAN: base = watch_core_le_1; break;
    default:
      sim_io_error(sd, "sim_events_watch_core - invalid byte order");
      return nullptr;
  }
  sim_event *e = new_watch(sd, static_cast<sim_event_watchpoints>(base + w), is_within, lb, ub,
                           handler, data);
  e->core_addr = core_addr;
  e->core_map = core_map;
  push_watch(sd, e);
  // A simulated-memory watch has no host address; its line shows 0 there.
  if (EVENTS(sd).trace)
    etrace(sd)("event watching host at %ld - tag 0x%lx - host-addr 0x%lx, 0x%lx..0x%lx, "
               "handler 0x%lx, data 0x%lx\n",
               low32(sim_events_time(sd)), tag(e), 0ul, (unsigned long)e->lb,
               (unsigned long)e->ub, fn_tag(handler), tag(data));
  return e;
}

// Finds the event by its record address in the queue and both watch lists. Null or an address in
// none of them changes nothing, and this includes an event descheduling itself from its own
// handler, since it is unlinked by then. An old pointer whose record was reused would remove the
// new event.
void sim_events_deschedule(SIM_DESC sd, sim_event *event_to_remove) {
  sim_events &events = EVENTS(sd);
  if (event_to_remove) {
    for (sim_event **list : {&events.queue, &events.watchpoints, &events.watchedpoints}) {
      for (sim_event **link = list; *link; link = &(*link)->next) {
        sim_event *e = *link;
        if (e != event_to_remove)
          continue;
        *link = e->next;
        if (events.trace)
          etrace(sd)("event/watch descheduled at %ld - tag 0x%lx - time %ld, handler 0x%lx, "
                     "data 0x%lx%s%s\n",
                     low32(sim_events_time(sd)), tag(e), low32(e->time_of_event),
                     fn_tag(e->handler), tag(e->data), note_sep(e), note(e));
        release_record(sd, e);
        // The removed event may have been the queue head, so the countdown is derived again.
        update_time_from_event(sd);
        check(sd, (events.time_from_event >= 0) == (events.queue != nullptr),
              "(events->time_from_event >= 0) == (events->queue != NULL)");
        return;
      }
    }
  }
  if (events.trace)
    etrace(sd)("event/watch descheduled at %ld - tag 0x%lx - not found\n",
               low32(sim_events_time(sd)), tag(event_to_remove));
}

int sim_events_tickn(SIM_DESC sd, int n) {
  sim_events &events = EVENTS(sd);
  check(sd, n > 0, "n > 0");
  // With a countdown of 5, 3 ticks leave 2 and return 0. Another 3 do not fit: they are saved in
  // `nr_ticks_to_process`, the time stays put, and the caller must call sim_events_process on the
  // result 1. A countdown of exactly 0 means the event is due at the current time and is handled
  // at the next tick.
  if (events.work_pending || events.time_from_event < n) {
    events.nr_ticks_to_process += n;
    return 1;
  }
  events.time_from_event -= n;
  return 0;
}

void sim_events_preprocess(SIM_DESC sd, int events_were_last, int events_were_next) {
  sim_events &events = EVENTS(sd);
  // The last run was stopped from the event code, not by a processor. Its processing was cut short
  // before the ticks were cleared, so it is taken up again without a new tick.
  if (events_were_last) {
    check(sd, events.nr_ticks_to_process != 0, "events->nr_ticks_to_process != 0");
    check(sd, events_were_next, "events_were_next");
    sim_events_process(sd);
  } else if (events_were_next) {
    // The last processor has had its turn, so the round ends with a tick. When the next processor
    // is within range, neither branch runs and the time does not move.
    if (sim_events_tick(sd))
      sim_events_process(sd);
  }
}

// Works off the saved ticks: held entries, then watches, then due timed events, and only at the
// end does the time advance. A handler may halt the run at any point; the ticks then remain saved
// and the next sim_resume continues with the events still in the lists.
void sim_events_process(SIM_DESC sd) {
  sim_events &events = EVENTS(sd);
  int64_t event_time = sim_events_time(sd);
  if (++events.pass == 0)
    events.pass = 1;

  // Cleared before the held entries are read, so a request arriving later sets it again and brings
  // on another processing.
  events.work_pending = 0;

  // Held entries become timed events; one the interrupt path adds while the
  // count is being reset is not lost: the reset succeeds only when no entry
  // came in since the count was last read.
  for (int i = 0;;) {
    // `i` carries on over retries. If one entry was taken and a second arrives before the reset,
    // the exchange fails, the count is read as 2, and only entry 1 is taken.
    int n = events.nr_held;
    for (; i < n; i++) {
      while (!__atomic_load_n(&events.held_ready[i], __ATOMIC_ACQUIRE))
        sched_yield();
      sim_event *held = &events.held[i];
      if (events.trace)
        etrace(sd)("signal scheduled at %ld - tag 0x%lx - time %ld, handler 0x%lx, "
                   "data 0x%lx\n",
                   low32(event_time), tag(held), low32(held->time_of_event),
                   fn_tag(held->handler), tag(held->data));
      // No timed handler is firing yet, so a delay of 0 is kept and the event fires further down
      // in this same call. The stop request of sim_stop works this way.
      sim_events_schedule(sd, held->time_of_event, held->handler, held->data);
      // Must precede the reset of `nr_held`, which opens the entry for reuse; clearing the flag
      // afterwards could wipe out that of a new request.
      __atomic_store_n(&events.held_ready[i], 0, __ATOMIC_RELAXED);
    }
    if (__atomic_compare_exchange_n(&events.nr_held, &n, 0, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST))
      break;
  }

  // Watches.
  {
    flag_scope<int> watch_step(events.in_watch_step, 1);
    // Takes the head afresh each round, because a handler may deschedule other watches.
    while (sim_event *e = events.watchpoints) {
      events.watchpoints = e->next;
      if (sim_watch_valid(sd, e)) {
        sim_event_handler *handler = e->handler;
        void *data = e->data;
        if (events.trace)
          etrace(sd)("event issued at %ld - tag 0x%lx - handler 0x%lx, data 0x%lx%s%s\n",
                     low32(event_time), tag(e), fn_tag(handler), tag(data), note_sep(e), note(e));
        // Released before the call because the handler may not return; its function and data were
        // copied out for that reason.
        release_record(sd, e);
        handler(sd, data);
      } else {
        // Set aside, not put back, so the loop ends. If a later handler halts the run, these
        // watches wait here and rejoin the others at the end of the next processing.
        e->next = events.watchedpoints;
        events.watchedpoints = e;
      }
    }
  }

  // Timed events due before the end of the ticks being processed.
  while (events.queue &&
         events.queue->time_of_event < event_time + events.nr_ticks_to_process) {
    // The bound excludes the end: from time 100 with 3 ticks, events at 100, 101 and 102 fire and
    // one at 103 stays.
    sim_event *e = events.queue;
    events.queue = e->next;
    sim_event_handler *handler = e->handler;
    void *data = e->data;
    // Read before the record is released, since a handler that schedules an event may get this
    // very record back, reset.
    bool nested = e->pass == events.pass;
    // Done before the handler runs, so that sim_events_time and new scheduling work from fields
    // that match the shortened queue.
    update_time_from_event(sd);
    if (events.trace)
      etrace(sd)("event issued at %ld - tag 0x%lx - handler 0x%lx, data 0x%lx%s%s\n",
                 low32(event_time), tag(e), fn_tag(handler), tag(data), note_sep(e), note(e));
    release_record(sd, e);
    flag_scope<int> firing(events.firing, nested ? 2 : 1);
    flag_scope<sim_event_handler *> firing_handler(events.firing_handler, handler);
    flag_scope<void *> firing_data(events.firing_data, data);
    handler(sd, data);
  }

  // Watches not fired are tested again at the next processing, with any a
  // handler added.
  if (sim_event *tested = events.watchedpoints) {
    // Puts the tested watches in front of those that timed handlers have added since.
    sim_event *last = tested;
    while (last->next)
      last = last->next;
    last->next = events.watchpoints;
    events.watchpoints = tested;
    events.watchedpoints = nullptr;
  }
  // While a watch is armed, each tick leads to a full processing, because a watched value can
  // change at any instruction.
  if (events.watchpoints)
    events.work_pending = 1;

  // A wake-up on the way to a far event: take up the countdown again.
  if (events.queue && events.time_of_event != events.queue->time_of_event)
    update_time_from_event(sd);
  // Events due within these ticks have fired, so the next one lies at or beyond their end and the
  // countdown cannot go negative below.
  check(sd, events.time_from_event >= events.nr_ticks_to_process,
        "events->time_from_event >= events->nr_ticks_to_process");
  check(sd, events.queue != nullptr, "events->queue != NULL");
  // This is where the time moves: with the head at 130, time 100 and 3 ticks, the countdown goes
  // from 30 to 27 and the time becomes 103.
  events.time_from_event -= events.nr_ticks_to_process;
  events.nr_ticks_to_process = 0;
}

void sim_events_poll(SIM_DESC sd, void *) {
  // Arms the next poll first, so the queue keeps its standing event even if the call below unwinds
  // to sim_resume.
  sim_events_schedule(sd, 4096, sim_events_poll, sd);
  sim_io_poll_quit(sd);
}
