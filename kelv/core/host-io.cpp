// Input and output by position (pread, pwrite) on the ordinary files the
// library opens by name. A read fills a window of the file that the reads
// near it then use, and writes gather in runs of consecutive bytes, so a
// seek costs no system call and the writes a link scatters over its output
// sections reach the file in large pieces.
#include "core/libkelv.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t WINDOW_BYTES = 64 * 1024;
// A window's first fill; a read going on where the window ends fills twice
// as much, up to WINDOW_BYTES. A file read at a few places (a program
// loaded) then touches few pages of the window, and a file read through
// soon gets whole windows.
constexpr size_t FIRST_FILL_BYTES = 4 * 1024;
constexpr size_t RUN_BYTES = 64 * 1024;
constexpr int RUNS = 32;  // more than the output sections a link writes at once

}  // namespace

struct kelv_host_io {
  struct run {
    ufile_ptr pos;       // file position of buf[0]
    size_t len;          // bytes waiting; 0: a free run
    unsigned long used;  // when last written to, for choosing one to flush
    kelv_byte *buf;      // RUN_BYTES, made when first needed
  };
  kelv_byte *window;     // WINDOW_BYTES, made when first needed
  ufile_ptr window_pos;
  size_t window_len;     // bytes of the file in the window
  size_t fill;           // the last fill's size (0: none yet)
  run runs[RUNS];
  unsigned long clock;
  bool pending;          // some run holds bytes
};

namespace {

constexpr ufile_ptr MAX_POS = static_cast<ufile_ptr>(INT64_MAX);

kelv_host_io *io_of(kelv *host) {
  if (host->host_io == nullptr) {
    host->host_io = static_cast<kelv_host_io *>(calloc(1, sizeof(kelv_host_io)));
    if (host->host_io == nullptr) kelv_set_error(kelv_error_no_memory);
  }
  return host->host_io;
}

// Bytes read at pos until size or the end of the file; -1: the host failed.
ssize_t pread_full(int fd, kelv_byte *buf, size_t size, ufile_ptr pos) {
  size_t done = 0;
  while (done < size && pos + done <= MAX_POS) {
    ssize_t n = pread(fd, buf + done, size - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool pwrite_full(int fd, const kelv_byte *buf, size_t size, ufile_ptr pos) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, buf + done, size - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      kelv_set_error(kelv_error_system_call);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The size of a file only read, once taken (kelv_get_size); until then,
// and for a file written, its end is only found by reading.
ufile_ptr known_size(const kelv *host) {
  if (!host->size_known) return MAX_POS;
  return host->known_size > 0 ? static_cast<ufile_ptr>(host->known_size) : 0;
}

bool flush_run(int fd, kelv_host_io::run &r) {
  size_t len = r.len;
  r.len = 0;
  return len == 0 || pwrite_full(fd, r.buf, len, r.pos);
}

bool flush_all(kelv_host_io *io, int fd) {
  bool ok = true;
  for (kelv_host_io::run &r : io->runs) ok &= flush_run(fd, r);
  io->pending = false;
  return ok;
}

}  // namespace

kelv_size_type _kelv_host_read(kelv *host, int fd, ufile_ptr pos, void *buf, kelv_size_type size,
                               bool *failed) {
  *failed = false;
  kelv_host_io *io = io_of(host);
  if (io == nullptr) {
    *failed = true;
    return 0;
  }
  // Bytes written and not yet in the file are read back from it.
  if (io->pending && !flush_all(io, fd)) {
    *failed = true;
    return 0;
  }
  auto *out = static_cast<kelv_byte *>(buf);
  kelv_size_type done = 0;
  while (done < size && pos <= MAX_POS) {
    if (pos >= io->window_pos && pos - io->window_pos < io->window_len) {
      size_t off = static_cast<size_t>(pos - io->window_pos);
      size_t n = io->window_len - off;
      if (n > size - done) n = static_cast<size_t>(size - done);
      memcpy(out + done, io->window + off, n);
      done += n;
      pos += n;
      continue;
    }
    const ufile_ptr file_size = known_size(host);
    if (pos >= file_size) break;
    if (size - done >= WINDOW_BYTES) {
      size_t want = static_cast<size_t>(size - done);
      if (file_size - pos < want) want = static_cast<size_t>(file_size - pos);
      ssize_t n = pread_full(fd, out + done, want, pos);
      if (n < 0) *failed = true;
      if (n > 0) done += static_cast<kelv_size_type>(n);
      break;
    }
    if (io->window == nullptr) {
      io->window = static_cast<kelv_byte *>(malloc(WINDOW_BYTES));
      if (io->window == nullptr) {
        kelv_set_error(kelv_error_no_memory);
        *failed = true;
        break;
      }
    }
    // A file whose size is known is read no further than its end, and a
    // window that can reach back from the end to pos does (a file no larger
    // than the fill is then read whole, once, however its reads jump about).
    const bool through = io->window_len != 0 && pos == io->window_pos + io->window_len;
    size_t fill = io->fill == 0 ? FIRST_FILL_BYTES : io->fill;
    if (through && fill < WINDOW_BYTES) fill *= 2;
    io->fill = fill;
    ufile_ptr start = 0;
    if (file_size > fill) start = pos < file_size - fill ? pos : file_size - fill;
    size_t want = fill;
    if (file_size - start < want) want = static_cast<size_t>(file_size - start);
    // One read: a window left short ends where the file did (a read past
    // it reads on from there).
    io->window_len = 0;
    ssize_t n;
    do n = pread(fd, io->window, want, static_cast<off_t>(start));
    while (n < 0 && errno == EINTR);
    if (n < 0) *failed = true;
    if (n <= 0 || static_cast<ufile_ptr>(n) <= pos - start) break;
    io->window_pos = start;
    io->window_len = static_cast<size_t>(n);
  }
  return done;
}

bool _kelv_host_write(kelv *host, int fd, ufile_ptr pos, const void *buf, kelv_size_type size) {
  if (size == 0) return true;
  if (pos > MAX_POS || size > MAX_POS - pos) {
    kelv_set_error(kelv_error_system_call);
    return false;
  }
  kelv_host_io *io = io_of(host);
  if (io == nullptr) return false;
  io->window_len = 0;
  const auto *in = static_cast<const kelv_byte *>(buf);
  const ufile_ptr end = pos + size;

  // A run that ends where the bytes begin takes them; any other run they
  // overlap goes to the file first, so that the later bytes land last.
  kelv_host_io::run *run = nullptr;
  for (kelv_host_io::run &r : io->runs) {
    if (r.len == 0) continue;
    if (r.pos + r.len == pos)
      run = &r;
    else if (r.pos < end && pos < r.pos + r.len && !flush_run(fd, r))
      return false;
  }
  if (run != nullptr && run->len + size <= RUN_BYTES) {
    memcpy(run->buf + run->len, in, static_cast<size_t>(size));
    run->len += static_cast<size_t>(size);
    run->used = ++io->clock;
    return true;
  }
  if (run != nullptr && !flush_run(fd, *run)) return false;
  if (size >= RUN_BYTES) return pwrite_full(fd, in, static_cast<size_t>(size), pos);

  if (run == nullptr) {
    run = &io->runs[0];
    for (kelv_host_io::run &r : io->runs) {
      if (r.len == 0) {
        run = &r;
        break;
      }
      if (r.used < run->used) run = &r;
    }
    if (!flush_run(fd, *run)) return false;
  }
  if (run->buf == nullptr) {
    run->buf = static_cast<kelv_byte *>(malloc(RUN_BYTES));
    if (run->buf == nullptr) {
      kelv_set_error(kelv_error_no_memory);
      return false;
    }
  }
  memcpy(run->buf, in, static_cast<size_t>(size));
  run->pos = pos;
  run->len = static_cast<size_t>(size);
  run->used = ++io->clock;
  io->pending = true;
  return true;
}

bool _kelv_host_flush(kelv *host, int fd) {
  return host->host_io == nullptr || !host->host_io->pending || flush_all(host->host_io, fd);
}

void _kelv_host_io_free(kelv *host) {
  kelv_host_io *io = host->host_io;
  if (io == nullptr) return;
  free(io->window);
  for (kelv_host_io::run &r : io->runs) free(r.buf);
  free(io);
  host->host_io = nullptr;
}
