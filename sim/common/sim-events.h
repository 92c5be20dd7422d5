// Simulated time and the event queue.
//
// Time counts ticks, one per executed instruction. Timed events run when
// time reaches their tick; watches run as soon as their condition holds;
// held events are recorded from the interrupt path without allocating and
// become timed events at the next processing. All handlers run between
// instructions.
#ifndef SIM_COMMON_SIM_EVENTS_H
#define SIM_COMMON_SIM_EVENTS_H

#include <cstdarg>
#include <cstdint>

#include "sim-interface.h"
#include "sim-types.h"
#include "sim-utils.h"  // SIM_ELAPSED_TIME

enum sim_event_watchpoints {
  watch_invalid = 0,
  watch_core_targ_1 = 1,
  watch_core_targ_2 = 2,
  watch_core_targ_4 = 3,
  watch_core_targ_8 = 4,
  watch_core_be_1 = 5,
  watch_core_be_2 = 6,
  watch_core_be_4 = 7,
  watch_core_be_8 = 8,
  watch_core_le_1 = 9,
  watch_core_le_2 = 10,
  watch_core_le_4 = 11,
  watch_core_le_8 = 12,
  watch_sim_host_1 = 13,
  watch_sim_host_2 = 14,
  watch_sim_host_4 = 15,
  watch_sim_host_8 = 16,
  watch_sim_be_1 = 17,
  watch_sim_be_2 = 18,
  watch_sim_be_4 = 19,
  watch_sim_be_8 = 20,
  watch_sim_le_1 = 21,
  watch_sim_le_2 = 22,
  watch_sim_le_4 = 23,
  watch_sim_le_8 = 24,
  watch_clock = 25,
  watch_timer = 26,
};

typedef void sim_event_handler(SIM_DESC sd, void *data);

// One timed event or watch.
struct sim_event {
  sim_event_watchpoints watching;
  void *data;
  sim_event_handler *handler;
  int64_t time_of_event;  // due tick; for a held entry, the requested delay
  uint32_t wallclock;     // clock watch deadline, milliseconds of run time
  address_word core_addr;
  unsigned core_map;
  void *host_addr;
  int is_within;
  uint32_t ub;
  uint32_t lb;
  uint64_t ub64;
  uint64_t lb64;
  char *trace;  // owned note shown in event traces, or null
  sim_event *next;
  unsigned pass;  // the processing that scheduled it from a handler, or 0
};

// The module state in the descriptor.
struct sim_events {
  int nr_ticks_to_process;
  sim_event *queue;
  sim_event *watchpoints;
  sim_event *watchedpoints;
  sim_event *free_list;
  int work_pending;
  sim_event *held;  // two preallocated entries for the interrupt path
  volatile int nr_held;
  // Set once a held entry's fields are written: sim_stop may add one from
  // another thread, so a claimed slot is not read until it is filled.
  int held_ready[2];
  unsigned long elapsed_wallclock;
  SIM_ELAPSED_TIME resume_wallclock;
  int64_t time_of_event;
  int32_t time_from_event;
  int trace;
  // Guards against work that re-arms itself without end inside one
  // processing: the number of the current processing, whether its watches
  // are being tested, and the timed event whose handler runs (`firing` 2
  // when that event was itself scheduled by a handler of this processing).
  unsigned pass;
  int in_watch_step;
  int firing;
  sim_event_handler *firing_handler;
  void *firing_data;
};

SIM_RC sim_events_install(SIM_DESC sd);

int64_t sim_events_time(SIM_DESC sd);
unsigned long sim_events_elapsed_time(SIM_DESC sd);
int64_t sim_events_remain_time(SIM_DESC sd, sim_event *event);

sim_event *sim_events_schedule(SIM_DESC sd, int64_t delta_time, sim_event_handler *handler,
                               void *data);
sim_event *sim_events_schedule_tracef(SIM_DESC sd, int64_t delta_time,
                                      sim_event_handler *handler, void *data, const char *fmt,
                                      ...) __attribute__((format(printf, 5, 6)));
sim_event *sim_events_schedule_vtracef(SIM_DESC sd, int64_t delta_time,
                                       sim_event_handler *handler, void *data, const char *fmt,
                                       va_list ap) __attribute__((format(printf, 5, 0)));

// Safe from the SIGINT handler: writes only the two held entries; a request
// that finds both taken (before the next processing) is dropped.
void sim_events_schedule_after_signal(SIM_DESC sd, int64_t delta_time,
                                      sim_event_handler *handler, void *data);

sim_event *sim_events_watch_clock(SIM_DESC sd, unsigned delta_ms_time,
                                  sim_event_handler *handler, void *data);
sim_event *sim_events_watch_sim(SIM_DESC sd, void *host_addr, int nr_bytes, int byte_order,
                                int is_within, uint64_t lb, uint64_t ub,
                                sim_event_handler *handler, void *data);
sim_event *sim_events_watch_core(SIM_DESC sd, address_word core_addr, unsigned core_map,
                                 int nr_bytes, int byte_order, int is_within, uint64_t lb,
                                 uint64_t ub, sim_event_handler *handler, void *data);

void sim_events_deschedule(SIM_DESC sd, sim_event *event_to_remove);

int sim_events_tickn(SIM_DESC sd, int n);
void sim_events_preprocess(SIM_DESC sd, int events_were_last, int events_were_next);
void sim_events_process(SIM_DESC sd);
void sim_events_poll(SIM_DESC sd, void *data);

// One tick of simulated time; non-zero when sim_events_process must run now.
// A template only so that the body may reach into the descriptor, which is
// complete where the engine calls it.
template <class SD>
inline int sim_events_tick(SD sd) {
  sim_events &events = sd->base.events;
  if (events.work_pending || events.time_from_event == 0) {
    events.nr_ticks_to_process += 1;
    return 1;
  }
  events.time_from_event -= 1;
  return 0;
}

// Advances time by `slip` ticks without processing (a delay-slot
// instruction); due work then waits for the next tick.
template <class SD>
inline void sim_events_slip(SD sd, int slip) {
  sim_events &events = sd->base.events;
  sim_assert(sd, slip > 0, "slip > 0");
  if (events.time_from_event < slip)
    events.work_pending = 1;
  events.time_from_event -= slip;
}

#endif
