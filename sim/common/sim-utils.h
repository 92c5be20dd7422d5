// Small utilities of the descriptor: zero-filled allocation, descriptor
// allocation, processor lookup, thousands separators, program analysis,
// elapsed time, formatted run-time commands and display names of maps,
// access masks and transfer directions; and the internal consistency check.
#ifndef SIM_COMMON_SIM_UTILS_H
#define SIM_COMMON_SIM_UTILS_H

#include <cstddef>
#include <cstdint>
#include "source-location.h"

#include "sim-interface.h"

typedef struct _sim_cpu sim_cpu;
struct host_callback_struct;

// Zero-filled memory that never fails visibly (exhaustion exits the process).
void *zalloc(size_t size);
void zfree(void *data);

// One zero-filled record of type T.
template <class T> inline T *ZALLOC() { return static_cast<T *>(zalloc(sizeof(T))); }
template <class T> inline T *NZALLOC(size_t n) { return static_cast<T *>(zalloc(sizeof(T) * n)); }

SIM_DESC sim_state_alloc(SIM_OPEN_KIND kind, struct host_callback_struct *callback);
void sim_state_free(SIM_DESC sd);

sim_cpu *sim_cpu_lookup(SIM_DESC sd, const char *cpu_name);
const char *sim_cpu_msg_prefix(sim_cpu *cpu);
void sim_io_eprintf_cpu(sim_cpu *cpu, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Formats VALUE with thousands separators into BUF (writing backwards from
// position sizeof_buf - 2); returns the first character.
char *sim_add_commas(char *buf, int sizeof_buf, unsigned long value);

SIM_RC sim_analyze_program(SIM_DESC sd, const char *prog_name, struct kelv *prog_kelv);

// Milliseconds of host user CPU time, never 0 when valid.
typedef unsigned long SIM_ELAPSED_TIME;
SIM_ELAPSED_TIME sim_elapsed_time_get();
SIM_ELAPSED_TIME sim_elapsed_time_since(SIM_ELAPSED_TIME start);

void sim_do_commandf(SIM_DESC sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

const char *map_to_str(unsigned map);
const char *access_to_str(unsigned access);
const char *transfer_to_str(int transfer);

// The internal consistency check: "%s:%d: assertion failed - %s" (source
// base name, line, condition text) through sim_io_error.
void sim_assert_fail(SIM_DESC sd, const char *file, int line, const char *text);
inline void sim_assert(SIM_DESC sd, bool ok, const char *text,
                       source_location loc = source_location::current()) {
  if (!ok) [[unlikely]]
    sim_assert_fail(sd, loc.file_name(), static_cast<int>(loc.line()), text);
}

#endif
