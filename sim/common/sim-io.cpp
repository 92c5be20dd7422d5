// Simulated I/O: forwards every request to the descriptor's host callback
// table.
#include "sim-io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "sim-main.h"

namespace {

// Countdown of sim_io_poll_quit: the client is asked once every 18 calls.
constexpr int poll_quit_start = 16;
// One counter for the whole process, shared by all descriptors, so polls made for one descriptor
// also bring forward the next query for another.
int poll_quit_count = poll_quit_start;

// The wrappers use the returned table without a null test, so it must be installed before any of
// them is called; sim_io_error alone copes with a missing one. The table is also passed to each
// callback as its own first argument.
host_callback *cb(SIM_DESC sd) { return STATE_CALLBACK(sd); }

}  // namespace

int sim_io_init(SIM_DESC sd) { return cb(sd)->init(cb(sd)); }
int sim_io_shutdown(SIM_DESC sd) { return cb(sd)->shutdown(cb(sd)); }
int sim_io_unlink(SIM_DESC sd, const char *f1) { return cb(sd)->unlink(cb(sd), f1); }
long sim_io_time(SIM_DESC sd, long *t) { return cb(sd)->time(cb(sd), t); }
int sim_io_system(SIM_DESC sd, const char *s) { return cb(sd)->system(cb(sd), s); }
int sim_io_rename(SIM_DESC sd, const char *f1, const char *f2) {
  return cb(sd)->rename(cb(sd), f1, f2);
}
int sim_io_write(SIM_DESC sd, int fd, const char *buf, int len) {
  return cb(sd)->write(cb(sd), fd, buf, len);
}
int sim_io_read(SIM_DESC sd, int fd, char *buf, int len) {
  return cb(sd)->read(cb(sd), fd, buf, len);
}
int sim_io_open(SIM_DESC sd, const char *name, int flags) {
  return cb(sd)->open(cb(sd), name, flags);
}
int sim_io_lseek(SIM_DESC sd, int fd, long off, int way) {
  return cb(sd)->lseek(cb(sd), fd, off, way);
}
int sim_io_isatty(SIM_DESC sd, int fd) { return cb(sd)->isatty(cb(sd), fd); }
int sim_io_get_errno(SIM_DESC sd) { return cb(sd)->get_errno(cb(sd)); }
int sim_io_close(SIM_DESC sd, int fd) { return cb(sd)->close(cb(sd), fd); }

// The global current_stdio picks the route: the host's stdout callback, or the ordinary write
// callback on descriptor 1. The result is the callback's own, so a short count or failure reaches
// the caller unchanged.
int sim_io_write_stdout(SIM_DESC sd, const char *buf, int len) {
  switch (current_stdio) {
    case DO_USE_STDIO:
      return cb(sd)->write_stdout(cb(sd), buf, len);
    case DONT_USE_STDIO:
      return cb(sd)->write(cb(sd), 1, buf, len);
    default:
      sim_io_error(sd, "sim_io_write_stdout: unaccounted switch\n");
      return 0;
  }
}

void sim_io_flush_stdout(SIM_DESC sd) {
  switch (current_stdio) {
    case DO_USE_STDIO:
      cb(sd)->flush_stdout(cb(sd));
      break;
    // Output in this mode went through the plain write callback, so no stdout flush is requested.
    case DONT_USE_STDIO:
      break;
    default:
      sim_io_error(sd, "sim_io_flush_stdout: unaccounted switch\n");
  }
}

int sim_io_write_stderr(SIM_DESC sd, const char *buf, int len) {
  switch (current_stdio) {
    case DO_USE_STDIO:
      return cb(sd)->write_stderr(cb(sd), buf, len);
    case DONT_USE_STDIO:
      return cb(sd)->write(cb(sd), 2, buf, len);
    default:
      sim_io_error(sd, "sim_io_write_stderr: unaccounted switch\n");
      return 0;
  }
}

void sim_io_flush_stderr(SIM_DESC sd) {
  switch (current_stdio) {
    case DO_USE_STDIO:
      cb(sd)->flush_stderr(cb(sd));
      break;
    case DONT_USE_STDIO:
      break;
    default:
      sim_io_error(sd, "sim_io_flush_stderr: unaccounted switch\n");
  }
}

int sim_io_read_stdin(SIM_DESC sd, char *buf, int len) {
  switch (current_stdio) {
    case DO_USE_STDIO:
      return cb(sd)->read_stdin(cb(sd), buf, len);
    case DONT_USE_STDIO:
      return cb(sd)->read(cb(sd), 0, buf, len);
    default:
      sim_io_error(sd, "sim_io_read_stdin: unaccounted switch\n");
      return 0;
  }
}

void sim_io_printf(SIM_DESC sd, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cb(sd)->vprintf_filtered(cb(sd), fmt, ap);
  va_end(ap);
}

// The callback may consume ap, so the caller must not read further arguments from it afterwards
// and still owes the va_end.
void sim_io_vprintf(SIM_DESC sd, const char *fmt, va_list ap) {
  cb(sd)->vprintf_filtered(cb(sd), fmt, ap);
}

void sim_io_eprintf(SIM_DESC sd, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cb(sd)->evprintf_filtered(cb(sd), fmt, ap);
  va_end(ap);
}

void sim_io_evprintf(SIM_DESC sd, const char *fmt, va_list ap) {
  cb(sd)->evprintf_filtered(cb(sd), fmt, ap);
}

void sim_io_error(SIM_DESC sd, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Tested before cb(sd) is used, because without a table stderr is the only way to get the
  // message out; this path ends in abort and never returns.
  if (sd == nullptr || STATE_CALLBACK(sd) == nullptr) {
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fprintf(stderr, "\n");
    abort();
  }
  cb(sd)->evprintf_filtered(cb(sd), fmt, ap);
  va_end(ap);
  // The text has already been printed, so error gets an empty string. The argument list is closed
  // first in case this callback does not come back.
  cb(sd)->error(cb(sd), "");
}

void sim_io_poll_quit(SIM_DESC sd) {
  if (cb(sd)->poll_quit == nullptr)
    return;
  // The old value is tested: starting from 16, seventeen calls see 16 down to 0 and return, and
  // the eighteenth sees -1, rearms the counter and asks the client.
  int count = poll_quit_count--;
  if (count >= 0)
    return;
  poll_quit_count = poll_quit_start;
  if (cb(sd)->poll_quit(cb(sd)))
    sim_stop(sd);
}

void sim_io_poll_quit_reset() { poll_quit_count = poll_quit_start; }

// Reads whatever is ready without blocking, by switching the host descriptor to non-blocking mode
// for one read. With no data pending the result is -1 and last_errno holds the read's error; 0
// means end of file or that the mode could not be changed.
int sim_io_poll_read(SIM_DESC sd, int sim_io_fd, char *buf, int sizeof_buf) {
  host_callback *c = cb(sd);
  if (sim_io_fd < 0 || sim_io_fd >= MAX_CALLBACK_FDS) {
    // Outside the descriptor table: nothing to read from.
    c->last_errno = EBADF;
    return -1;
  }
  // fcntl and read below bypass the callbacks, so they need the host descriptor, not the simulated
  // number.
  int fd = c->fdmap[sim_io_fd];
  c->last_errno = 0;
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) {
    perror("sim_io_poll_read");
    return 0;
  }
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) {
    perror("sim_io_read_stdin");
    return 0;
  }
  int result = static_cast<int>(read(fd, buf, static_cast<size_t>(sizeof_buf)));
  if (result < 0) {
    // Saved before the flags are restored, since that fcntl could overwrite errno.
    c->last_errno = errno;
    result = -1;
  }
  // The flags belong to the open file, which duplicated descriptors share, so leaving O_NONBLOCK
  // set would affect later reads elsewhere. A failure here is only reported; the data already read
  // is still returned.
  if (fcntl(fd, F_SETFL, flags) == -1)
    perror("sim_io_read_stdin");
  return result;
}
