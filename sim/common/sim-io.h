// Simulated I/O: the one road from the simulator to the host. Every message,
// every console and file access of the simulated program and the polling for
// a quit request go through these operations to the descriptor's host
// callback table.
#ifndef SIM_COMMON_SIM_IO_H
#define SIM_COMMON_SIM_IO_H

#include <cstdarg>

#include "sim-types.h"

int sim_io_init(SIM_DESC sd);
int sim_io_shutdown(SIM_DESC sd);
int sim_io_unlink(SIM_DESC sd, const char *f1);
long sim_io_time(SIM_DESC sd, long *t);
int sim_io_system(SIM_DESC sd, const char *s);
int sim_io_rename(SIM_DESC sd, const char *f1, const char *f2);
int sim_io_write(SIM_DESC sd, int fd, const char *buf, int len);
int sim_io_read(SIM_DESC sd, int fd, char *buf, int len);
int sim_io_open(SIM_DESC sd, const char *name, int flags);
int sim_io_lseek(SIM_DESC sd, int fd, long off, int way);
int sim_io_isatty(SIM_DESC sd, int fd);
int sim_io_get_errno(SIM_DESC sd);
int sim_io_close(SIM_DESC sd, int fd);

// The console, routed by `current_stdio`.
int sim_io_write_stdout(SIM_DESC sd, const char *buf, int len);
void sim_io_flush_stdout(SIM_DESC sd);
int sim_io_write_stderr(SIM_DESC sd, const char *buf, int len);
void sim_io_flush_stderr(SIM_DESC sd);
int sim_io_read_stdin(SIM_DESC sd, char *buf, int len);

// Formatted console and error output.
void sim_io_printf(SIM_DESC sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void sim_io_vprintf(SIM_DESC sd, const char *fmt, va_list ap);
void sim_io_eprintf(SIM_DESC sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void sim_io_evprintf(SIM_DESC sd, const char *fmt, va_list ap);

// A fatal error: the message, then the callback's error entry (which ends
// the process with status 1 in the default table). Without a descriptor or
// table the message goes to the host error stream and the process aborts.
void sim_io_error(SIM_DESC sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Asks the client, at a reduced rate, whether the user wants to quit.
void sim_io_poll_quit(SIM_DESC sd);

// A read that does not wait, on a target descriptor of the callback table.
int sim_io_poll_read(SIM_DESC sd, int sim_io_fd, char *buf, int sizeof_buf);

// Puts the poll countdown back to its start value (tests).
void sim_io_poll_quit_reset();

#endif
