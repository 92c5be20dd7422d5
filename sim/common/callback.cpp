// The default host callback table: host services behind the `os_` entries,
// the simulated program's target descriptor table, and the conversions
// between host and target values through the table's maps.
#include "callback.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A target descriptor is usable when it is in range and in use.
bool fdbad(host_callback *p, int fd) {
  // The range tests come first, so a wild descriptor from the program never indexes the table. The
  // error is recorded here, and callers just return -1.
  if (fd < 0 || fd >= MAX_CALLBACK_FDS || !p->fdopen[fd]) {
    p->last_errno = EINVAL;
    return true;
  }
  return false;
}

// Does no check of its own: call it after fdbad has accepted FD.
int fdmap(host_callback *p, int fd) { return p->fdmap[fd]; }

// Keeps the host error number of the call that produced RESULT.
int wrap(host_callback *p, int result) {
  // errno is copied on success too, when it may be left over from an earlier call, so last_errno
  // has a meaning only after a failed result.
  p->last_errno = errno;
  return result;
}

int os_close(host_callback *p, int fd) {
  if (fdbad(p, fd))
    return -1;
  // The permanent descriptors 0-2 stand for the host's standard streams,
  // which the simulator itself keeps using: closing them on the host would
  // let a later host open reuse the number and mix the program's file
  // output into the simulator's console. The slot stays in use either way.
  if (p->alwaysopen[fd])
    return 0;
  // The slot is released only when the host close succeeds; after a failure the descriptor still
  // counts as open.
  int result = wrap(p, close(fdmap(p, fd)));
  if (result == 0)
    p->fdopen[fd] = 0;
  return result;
}

// last_errno holds a host number; it is translated when the program asks for it, through whatever
// errno_map is installed at that moment.
int os_get_errno(host_callback *p) { return cb_host_to_target_errno(p, p->last_errno); }

int os_isatty(host_callback *p, int fd) {
  if (fdbad(p, fd))
    return -1;
  return wrap(p, isatty(fdmap(p, fd)));
}

int os_lseek(host_callback *p, int fd, long off, int way) {
  if (fdbad(p, fd))
    return -1;
  return static_cast<int>(lseek(fdmap(p, fd), off, way));
}

// The program gets the index of the lowest free slot, not the host's descriptor. With slots 0-2
// taken by os_init, the first open returns 3 even if the host handed out 7; fdmap[3] then holds 7.
int os_open(host_callback *p, const char *name, int flags) {
  for (int i = 0; i < MAX_CALLBACK_FDS; i++) {
    if (p->fdopen[i])
      continue;
    // The host file is opened only once a free slot is known, so a full table ends in EMFILE with
    // no host descriptor left over. The mode matters only when the flags create the file.
    int f = open(name, cb_target_to_host_open(p, flags), 0644);
    if (f < 0) {
      p->last_errno = errno;
      return f;
    }
    p->fdopen[i] = 1;
    p->fdmap[i] = f;
    return i;
  }
  p->last_errno = EMFILE;
  return -1;
}

int os_read(host_callback *p, int fd, char *buf, int len) {
  if (fdbad(p, fd))
    return -1;
  return wrap(p, static_cast<int>(read(fdmap(p, fd), buf, static_cast<size_t>(len))));
}

int os_read_stdin(host_callback *p, char *buf, int len) {
  // Reads host descriptor 0 directly, without going through the descriptor table.
  return wrap(p, static_cast<int>(read(0, buf, static_cast<size_t>(len))));
}

int os_rename(host_callback *p, const char *f1, const char *f2) {
  return wrap(p, rename(f1, f2));
}

int os_system(host_callback *p, const char *s) { return wrap(p, system(s)); }

long os_time(host_callback *p, long *t) {
  long now = static_cast<long>(time(nullptr));
  // T may be null; the time is returned in either case.
  if (t)
    *t = now;
  p->last_errno = errno;
  return now;
}

int os_unlink(host_callback *p, const char *f1) { return wrap(p, unlink(f1)); }

int os_write(host_callback *p, int fd, const char *buf, int len) {
  if (fdbad(p, fd))
    return -1;
  // The choice goes by the host descriptor. Output for 1 and 2 passes through the table's own
  // entries, so a replaced write_stdout or write_stderr sees it, and with the defaults it shares
  // the stdio buffers with the simulator's messages. Other descriptors are written unbuffered.
  int real_fd = fdmap(p, fd);
  switch (real_fd) {
    case 1:
      return p->write_stdout(p, buf, len);
    case 2:
      return p->write_stderr(p, buf, len);
    default:
      return wrap(p, static_cast<int>(write(real_fd, buf, static_cast<size_t>(len))));
  }
}

int os_write_stdout(host_callback *, const char *buf, int len) {
  // With an item size of 1, fwrite's item count is the number of bytes written; an error shows as
  // a short count, not as -1.
  return static_cast<int>(fwrite(buf, 1, static_cast<size_t>(len), stdout));
}

void os_flush_stdout(host_callback *) { fflush(stdout); }

int os_write_stderr(host_callback *, const char *buf, int len) {
  return static_cast<int>(fwrite(buf, 1, static_cast<size_t>(len), stderr));
}

void os_flush_stderr(host_callback *) { fflush(stderr); }

int os_stat(host_callback *p, const char *file, struct stat *buf) {
  return wrap(p, stat(file, buf));
}

int os_fstat(host_callback *p, int fd, struct stat *buf) {
  if (fdbad(p, fd))
    return -1;
  return wrap(p, fstat(fdmap(p, fd), buf));
}

// Closes what the program left open and skips the permanent slots. Clearing fdopen makes a second
// call harmless, since a closed host number could by then belong to another file.
int os_shutdown(host_callback *p) {
  for (int i = 0; i < MAX_CALLBACK_FDS; i++) {
    if (p->fdopen[i] && !p->alwaysopen[i]) {
      close(p->fdmap[i]);
      p->fdopen[i] = 0;
    }
  }
  return 1;
}

int os_init(host_callback *p) {
  // Closing leftovers first lets the table be initialised again without leaking host descriptors
  // from an earlier run. On a fresh, zeroed table the call finds nothing to do.
  os_shutdown(p);
  for (int i = 0; i < 3; i++) {
    p->fdmap[i] = i;
    p->fdopen[i] = 1;
    p->alwaysopen[i] = 1;
  }
  // Until these are set the maps are null, which the cb_ lookups treat as empty. signal_map and
  // stat_map are not touched here.
  p->syscall_map = cb_init_syscall_map;
  p->errno_map = cb_init_errno_map;
  p->open_map = cb_init_open_map;
  return 1;
}

void os_printf_filtered(host_callback *, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stdout, format, args);
  va_end(args);
}

void os_vprintf_filtered(host_callback *, const char *format, va_list args) {
  vprintf(format, args);
}

void os_evprintf_filtered(host_callback *, const char *format, va_list args) {
  vfprintf(stderr, format, args);
}

[[noreturn]] void os_error(host_callback *, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  va_end(args);
  // exit, unlike abort, flushes the stdio buffers and runs the atexit handlers before the process
  // ends.
  exit(1);
}

}  // namespace

// The initialisers are positional, so their order must follow the member order of host_callback. A
// member added or moved there needs the same change here.
host_callback default_callback = {
    os_close,        os_get_errno,        os_isatty,           os_lseek,
    os_open,         os_read,             os_read_stdin,       os_rename,
    os_system,       os_time,             os_unlink,           os_write,
    os_write_stdout, os_flush_stdout,     os_write_stderr,     os_flush_stderr,
    os_stat,         os_fstat,            nullptr,             os_shutdown,
    os_init,         os_printf_filtered,  os_vprintf_filtered, os_evprintf_filtered,
    os_error,
    0,        // last_errno
    {},       // fdmap
    {},       // fdopen
    {},       // alwaysopen
    nullptr,  // syscall_map
    nullptr,  // errno_map
    nullptr,  // open_map
    nullptr,  // signal_map
    nullptr,  // stat_map
    HOST_CALLBACK_MAGIC,
};

// The map ends at the entry whose host_val is 0, a number no host error uses. An error missing
// from the map, or a null map, gives 0.
int cb_host_to_target_errno(host_callback *cb, int host_val) {
  for (const CB_TARGET_DEFS_MAP *m = cb->errno_map; m && m->host_val; m++)
    if (m->host_val == host_val)
      return m->target_val;
  return 0;
}

// The end mark is host_val -1, because 0 is a real value here (O_RDONLY). Target value 1 matches
// the entry for 1 but not those for 0 or 2, since the low two bits are compared as a whole. A flag
// entry made of several bits counts only if TARGET_VAL has them all.
int cb_target_to_host_open(host_callback *cb, int target_val) {
  int host_val = 0;
  for (const CB_TARGET_DEFS_MAP *m = cb->open_map; m && m->host_val != -1; m++) {
    switch (m->target_val) {
      case 0:
      case 1:
      case 2:
        // Access modes are a two-bit field, not flag bits.
        if ((target_val & 3) == m->target_val)
          host_val |= m->host_val;
        break;
      default:
        if ((m->target_val & target_val) == m->target_val)
          host_val |= m->host_val;
        break;
    }
  }
  return host_val;
}

// Ends at target_val -1, and returns -1 for a number that is not in the map.
int cb_target_to_host_syscall(host_callback *cb, int target_val) {
  for (const CB_TARGET_DEFS_MAP *m = cb->syscall_map; m && m->target_val != -1; m++)
    if (m->target_val == target_val)
      return m->host_val;
  return -1;
}

// Walks a map of the form "name,size:name,size" and packs the fields without gaps.
// "st_dev,4:st_ino,2" puts st_dev in bytes 0-3 and st_ino in bytes 4-5 and returns 6. With HS null
// nothing is written and the result is just the size needed. A missing map, a missing comma or a
// size below 1 gives 0, though fields before the bad one may already be written.
int cb_host_to_target_stat(host_callback *cb, const struct stat *hs, void *ts) {
  const char *m = cb->stat_map;
  if (m == nullptr)
    return 0;
  auto *out = static_cast<unsigned char *>(ts);
  int total = 0;
  while (m) {
    const char *q = strchr(m, ',');
    if (q == nullptr)
      return 0;
    size_t name_len = static_cast<size_t>(q - m);
    int size = atoi(q + 1);
    if (size <= 0)
      return 0;
    if (hs != nullptr) {
      long long value = 0;
      if (strncmp(m, "st_dev", name_len) == 0)
        value = static_cast<long long>(hs->st_dev);
      else if (strncmp(m, "st_ino", name_len) == 0)
        value = static_cast<long long>(hs->st_ino);
      // Stores the low byte first: 0x1234 with size 4 becomes 34 12 00 00. A field with another
      // name is filled with zeros.
      for (int i = 0; i < size; i++) {
        out[total + i] = static_cast<unsigned char>(value);
        value >>= 8;
      }
    }
    total += size;
    // No further ':' leaves m null, which ends the loop after the last field.
    m = strchr(q, ':');
    if (m)
      m++;
  }
  return total;
}

CB_RC cb_read_target_syscall_maps(host_callback *, const char *file) {
  FILE *f = fopen(file, "r");
  if (f == nullptr)
    return CB_RC_ACCESS;
  fclose(f);
  return CB_RC_NO_MEM;
}

void sim_cb_printf(host_callback *cb, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Goes through the table, so a host that replaces vprintf_filtered receives this output too.
  cb->vprintf_filtered(cb, fmt, ap);
  va_end(ap);
}

void sim_cb_eprintf(host_callback *cb, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cb->evprintf_filtered(cb, fmt, ap);
  va_end(ap);
}
