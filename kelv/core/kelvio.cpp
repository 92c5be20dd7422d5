// Positioned input and output on descriptors: host files through the file
// cache, in-memory buffers, and archive members (positions relative to the
// member's origin in its archive).
#include "core/libkelv.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Each operation picks one of three routes on entry: a growable memory buffer, reads and writes by
// position on the host file, or the host's stdio stream. On the first two abfd->where decides
// where bytes go; on the third the stream's own position does, and where follows it. An archive
// member keeps where relative to its origin, which is added only on the way to the host file. The
// checked readers at the end sit on top: they test a range against the file size, make room if
// asked, then seek and read.
constexpr kelv_size_type IN_MEMORY_STEP = 128;

bool in_memory(const kelv *abfd) { return (abfd->flags & KELV_IN_MEMORY) != 0; }
// The iostream field is untyped: it holds a kelv_in_memory only while KELV_IN_MEMORY is set and a
// FILE otherwise, so callers ask in_memory first.
kelv_in_memory *memory_of(kelv *abfd) { return static_cast<kelv_in_memory *>(abfd->iostream); }

// Rounds up to a multiple of the step: 0 stays 0, 1 and 128 give 128, 129 gives 256. The mask
// works only while the step is a power of two.
kelv_size_type round_step(kelv_size_type n) {
  return (n + IN_MEMORY_STEP - 1) & ~(IN_MEMORY_STEP - 1);
}

// Grow an in-memory buffer to hold `newsize` bytes; reallocates only when
// the size rounded up to the step grows. A failure leaves size 0.
bool grow_in_memory(kelv_in_memory *bim, kelv_size_type newsize) {
  // Taken before size is overwritten, because the old capacity can only be worked out from the old
  // size.
  kelv_size_type oldsize = round_step(bim->size);
  bim->size = newsize;
  // The capacity is not stored anywhere; it is taken to be the size rounded up to the step, so a
  // buffer attached from elsewhere must have been allocated that large. Growing from 100 to 120
  // bytes stays within 128 and keeps the block; growing from 100 to 160 reallocates to 256 and
  // clears bytes 128 to 255.
  if (round_step(newsize) > oldsize) {
    auto *nbuf = static_cast<kelv_byte *>(kelv_realloc(bim->buffer, round_step(newsize)));
    if (nbuf == nullptr) {
      bim->size = 0;
      return false;
    }
    // Bytes between the old end and a position sought past it read as zeros.
    memset(nbuf + oldsize, 0, static_cast<size_t>(round_step(newsize) - oldsize));
    // Growth can move the block, so pointers into the old buffer must not be kept across a write
    // or a seek.
    bim->buffer = nbuf;
  }
  return true;
}

// The descriptor that owns the host stream (an archive member reads its
// archive's), and the file position of the descriptor's own position.
kelv *host_of(kelv *abfd) { return abfd->my_archive != nullptr ? abfd->my_archive : abfd; }
// For a member with origin 1000 and where 20 this gives file position 1020; for any other
// descriptor it is where itself.
ufile_ptr file_pos(const kelv *abfd) {
  return abfd->where + (abfd->my_archive != nullptr ? abfd->origin : 0);
}

size_t real_read(void *where, size_t a, size_t b, FILE *file) {
  if (a == 0 || b == 0) return 0;
  return fread(where, a, b, file);
}

}  // namespace

kelv_size_type kelv_bread(void *ptr, kelv_size_type size, kelv *abfd) {
  if (in_memory(abfd)) {
    kelv_in_memory *bim = memory_of(abfd);
    kelv_size_type get = size;
    // Compared by subtraction so that where + size cannot wrap. With 10 bytes in the buffer, where
    // 8 and a request for 5, only 2 are left: 2 bytes are copied and the error is file_truncated.
    if (abfd->where > bim->size || size > bim->size - abfd->where) {
      get = abfd->where > bim->size ? 0 : bim->size - abfd->where;
      kelv_set_error(kelv_error_file_truncated);
    }
    // An empty buffer may have no block at all, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (get != 0) memcpy(ptr, bim->buffer + abfd->where, static_cast<size_t>(get));
    abfd->where += get;
    return get;
  }

  FILE *f = kelv_cache_lookup(abfd);
  if (f == nullptr) {
    kelv_set_error(kelv_error_system_call);
    return 0;
  }
  kelv_size_type nread = 0;
  kelv *host = host_of(abfd);
  // By position the file offset is passed with each read, so it does not matter where other users
  // of the same host file last stood.
  if (host->by_position) {
    bool failed = false;
    // A request above UINT32_MAX bytes is not attempted and counts as zero bytes read.
    if (size <= UINT32_MAX) nread = _kelv_host_read(host, fileno(f), file_pos(abfd), ptr, size, &failed);
    abfd->where += nread;
    // A short count always comes with an error, yet the bytes that did arrive are in the buffer
    // and where has moved past them.
    if (nread < size) kelv_set_error(failed ? kelv_error_system_call : kelv_error_file_truncated);
    return nread;
  }
  // This reads from the stream's current position, not from where, so descriptors sharing a stream
  // must seek before they read.
  if (size <= UINT32_MAX) nread = real_read(ptr, 1, static_cast<size_t>(size), f);
  abfd->where += nread;

  if (nread < size) {
    if (ferror(f))
      kelv_set_error(kelv_error_system_call);
    else
      kelv_set_error(kelv_error_file_truncated);
  }
  return nread;
}

kelv_size_type kelv_bwrite(const void *ptr, kelv_size_type size, kelv *abfd) {
  if (in_memory(abfd)) {
    kelv_in_memory *bim = memory_of(abfd);
    // Refuses a write whose end would wrap, since the sum on the next lines would then look small
    // and skip the growth.
    if (size > UINT64_MAX - abfd->where) {
      kelv_set_error(kelv_error_no_memory);
      return 0;
    }
    // Only a write ending past the current size grows the buffer; one that ends inside it
    // overwrites in place and leaves the size alone.
    if (abfd->where + size > bim->size && !grow_in_memory(bim, abfd->where + size)) return 0;
    memcpy(bim->buffer + abfd->where, ptr, static_cast<size_t>(size));
    abfd->where += size;
    return size;
  }

  FILE *f = kelv_cache_lookup(abfd);
  kelv_size_type nwrote = 0;
  kelv *host = host_of(abfd);
  // A write by position counts as all or nothing, while fwrite below may report part of the bytes.
  if (f != nullptr && size <= UINT32_MAX && host->by_position)
    nwrote = _kelv_host_write(host, fileno(f), file_pos(abfd), ptr, size) ? size : 0;
  else if (f != nullptr && size <= UINT32_MAX)
    nwrote = fwrite(ptr, 1, static_cast<size_t>(size), f);
  abfd->where += nwrote;
  // Whatever cut the write short, the caller sees system_call with errno set to ENOSPC.
  if (nwrote != size) {
    errno = ENOSPC;
    kelv_set_error(kelv_error_system_call);
  }
  return nwrote;
}

file_ptr kelv_tell(kelv *abfd) {
  // On these routes where is itself the position, so no stream needs to be looked up or opened.
  if (in_memory(abfd) || host_of(abfd)->by_position) return static_cast<file_ptr>(abfd->where);
  FILE *f = kelv_cache_lookup(abfd);
  if (f == nullptr) return -1;
  // Here the stream is the authority and where is corrected from it; kelv_seek relies on this
  // after a failed fseeko. A stream at 1020 in a member with origin 1000 gives 20.
  file_ptr ptr = static_cast<file_ptr>(ftello(f));
  if (abfd->my_archive != nullptr) ptr -= static_cast<file_ptr>(abfd->origin);
  abfd->where = static_cast<ufile_ptr>(ptr);
  return ptr;
}

int kelv_flush(kelv *abfd) {
  if (in_memory(abfd)) return 0;
  FILE *f = kelv_cache_lookup(abfd);
  if (f == nullptr) return EOF;
  kelv *host = host_of(abfd);
  if (host->by_position) return _kelv_host_flush(host, fileno(f)) ? 0 : EOF;
  return fflush(f);
}

int kelv_stat(kelv *abfd, struct stat *statbuf) {
  // A memory buffer has no host file to ask, so reaching this is treated as an internal error and
  // ends the process.
  if (in_memory(abfd)) _kelv_abort("kelvio", 198, "kelv_stat");
  FILE *f = kelv_cache_lookup(abfd);
  if (f == nullptr) {
    kelv_set_error(kelv_error_system_call);
    return -1;
  }
  // Writes still waiting count in the file's size.
  if (!_kelv_host_flush(host_of(abfd), fileno(f))) return -1;
  int result = fstat(fileno(f), statbuf);
  if (result < 0) kelv_set_error(kelv_error_system_call);
  return result;
}

int kelv_seek(kelv *abfd, file_ptr position, int direction) {
  KELV_ASSERT(direction == SEEK_SET || direction == SEEK_CUR, "kelvio", 225);

  // A relative move by zero succeeds at once, before any stream is looked up.
  if (direction == SEEK_CUR && position == 0) return 0;

  if (in_memory(abfd)) {
    kelv_in_memory *bim = memory_of(abfd);
    file_ptr target = direction == SEEK_CUR ? static_cast<file_ptr>(abfd->where) + position
                                            : position;
    if (target < 0) {  // before the start: refused, position unchanged
      kelv_set_error(kelv_error_file_truncated);
      return -1;
    }
    abfd->where = static_cast<ufile_ptr>(target);
    // Seeking past the end depends on the direction. A writable buffer grows at once, so its size
    // takes in the gap; a read-only one is left at its end and the seek fails with file_truncated.
    if (abfd->where > bim->size) {
      if (abfd->direction == write_direction || abfd->direction == both_direction) {
        if (!grow_in_memory(bim, abfd->where)) return -1;
      } else {
        abfd->where = bim->size;
        kelv_set_error(kelv_error_file_truncated);
        return -1;
      }
    }
    return 0;
  }

  // The shortcut leaves out archives and their members because they share one host stream: another
  // descriptor may have moved it, so where matching the target does not show that the stream is
  // there.
  if (abfd->format != kelv_archive && abfd->my_archive == nullptr && direction == SEEK_SET &&
      static_cast<ufile_ptr>(position) == abfd->where)
    return 0;

  // By position a seek only moves the descriptor's own position.
  if (host_of(abfd)->by_position) {
    file_ptr target = direction == SEEK_CUR ? static_cast<file_ptr>(abfd->where) + position
                                            : position;
    // Only a target before the start is refused. One past the end of the file is accepted here,
    // and a later read there comes back short.
    if (target < 0) {
      kelv_set_error(kelv_error_file_truncated);
      return -1;
    }
    abfd->where = static_cast<ufile_ptr>(target);
    return 0;
  }

  FILE *f = kelv_cache_lookup(abfd);
  if (f == nullptr) {
    kelv_set_error(kelv_error_system_call);
    return -1;
  }
  file_ptr file_position = position;
  // Only an absolute position needs the origin added; a relative move is the same distance in the
  // member and in the archive.
  if (direction == SEEK_SET && abfd->my_archive != nullptr)
    file_position += static_cast<file_ptr>(abfd->origin);

  int result = fseeko(f, static_cast<off_t>(file_position), direction);
  if (result != 0) {
    // Saved first, because the stream calls inside kelv_tell may change errno before it is
    // examined.
    int hold_errno = errno;
    // Called for its side effect: it sets where back to the position the stream really has.
    kelv_tell(abfd);
    // EINVAL here means the requested offset was not a valid one, so it is reported as a truncated
    // file; other failures keep their errno for the system_call report.
    if (hold_errno == EINVAL) {
      kelv_set_error(kelv_error_file_truncated);
    } else {
      kelv_set_error(kelv_error_system_call);
      errno = hold_errno;
    }
  } else {
    // Uses position, not file_position, so where stays relative to the member. Adding a negative
    // move as unsigned wraps round to the correct lower value.
    if (direction == SEEK_SET)
      abfd->where = static_cast<ufile_ptr>(position);
    else
      abfd->where += static_cast<ufile_ptr>(position);
  }
  return result;
}

long kelv_get_mtime(kelv *abfd) {
  // A time set on the descriptor wins over the file's. The one read below is stored without
  // setting mtime_set, so the next call asks the host again.
  if (abfd->mtime_set) return abfd->mtime;
  if (in_memory(abfd)) return 0;
  FILE *f = kelv_cache_lookup(abfd);
  struct stat buf;
  if (f == nullptr || fstat(fileno(f), &buf) != 0) return 0;
  abfd->mtime = static_cast<int32_t>(buf.st_mtime);
  return abfd->mtime;
}

long kelv_get_size(kelv *abfd) {
  // Read afresh on each call, as a writable buffer may have grown since.
  if (in_memory(abfd)) return static_cast<long>(memory_of(abfd)->size);
  if (abfd->size_known) return abfd->known_size;
  FILE *f = kelv_cache_lookup(abfd);
  struct stat buf;
  if (f == nullptr || !_kelv_host_flush(host_of(abfd), fileno(f)) || fstat(fileno(f), &buf) != 0)
    return 0;
  // A file only read keeps its size; one being written grows.
  if (abfd->direction == read_direction) {
    // Writable descriptors never reach this, so their size is asked for again on each call after
    // waiting writes are flushed.
    abfd->size_known = true;
    abfd->known_size = static_cast<long>(buf.st_size);
  }
  return static_cast<long>(buf.st_size);
}

kelv_range_fault _kelv_file_range_fault(kelv *abfd, kelv_vma offset, kelv_size_type size,
                                        kelv_size_type entsize, kelv_size_type count) {
  constexpr kelv_vma max_pos = static_cast<kelv_vma>(INT64_MAX);
  // File positions are signed, so the limit is INT64_MAX. Testing size against what remains above
  // offset also guarantees that offset + size below cannot wrap.
  if (offset > max_pos || size > max_pos - offset) return kelv_range_fault::overflow;
  long file_size = kelv_get_size(abfd);
  // With a 120-byte file, offset 100 and size 50 end at 150 and fail, while offset 120 with size 0
  // still passes. A size of 0 means unknown and skips the test.
  if (file_size > 0 && offset + size > static_cast<kelv_vma>(file_size))
    return kelv_range_fault::past_end;
  if (entsize != 0 && size % entsize != 0) return kelv_range_fault::entry_size;
  // Dividing avoids a product that could overflow: 48 bytes of 24-byte entries hold 2, so a count
  // of 3 fails. A count without an entry size fails as well.
  if (count != 0 && (entsize == 0 || size / entsize < count)) return kelv_range_fault::count;
  return kelv_range_fault::none;
}

kelv_range_fault _kelv_file_table_fault(kelv *abfd, kelv_vma offset, kelv_size_type count,
                                        kelv_size_type entsize) {
  // Checked by division before the multiplication, since a wrapped product could look like a small
  // range that fits.
  if (count != 0 && entsize > UINT64_MAX / count) return kelv_range_fault::overflow;
  return _kelv_file_range_fault(abfd, offset, count * entsize, entsize, count);
}

bool _kelv_range_fault_ok(kelv_range_fault fault, kelv_error_type past_file) {
  switch (fault) {
    case kelv_range_fault::none: return true;
    case kelv_range_fault::overflow:
    case kelv_range_fault::past_end: kelv_set_error(past_file); return false;
    case kelv_range_fault::entry_size:
    case kelv_range_fault::count: kelv_set_error(kelv_error_bad_value); return false;
  }
  // Reached only by a value outside the enumeration.
  return false;
}

bool _kelv_file_range_ok(kelv *abfd, kelv_vma offset, kelv_size_type size,
                         kelv_error_type past_file) {
  // No entry size or count is passed, so the only possible faults are overflow and past_end, and a
  // refusal here always carries past_file.
  return _kelv_range_fault_ok(_kelv_file_range_fault(abfd, offset, size), past_file);
}

bool _kelv_file_table_ok(kelv *abfd, kelv_vma offset, kelv_size_type count,
                         kelv_size_type entsize, kelv_error_type past_file) {
  return _kelv_range_fault_ok(_kelv_file_table_fault(abfd, offset, count, entsize), past_file);
}

namespace {

// Seek and read of a range already checked against the file.
bool read_checked(kelv *abfd, kelv_vma offset, void *buf, kelv_size_type size) {
  if (kelv_seek(abfd, static_cast<file_ptr>(offset), SEEK_SET) == 0 &&
      kelv_bread(buf, size, abfd) == size)
    return true;
  // Any code other than system_call becomes file_truncated, so callers have just two outcomes to
  // tell apart.
  if (kelv_get_error() != kelv_error_system_call) kelv_set_error(kelv_error_file_truncated);
  return false;
}

// Zeroes the spare bytes after the ones to be read. size + spare does not
// wrap: the range check bounds size by the largest file position.
unsigned char *zero_spare(unsigned char *buf, kelv_size_type size, kelv_size_type spare) {
  // A null buffer passes straight through, which lets callers test the allocation and clear the
  // tail in one expression.
  if (buf != nullptr && spare != 0) memset(buf + size, 0, static_cast<size_t>(spare));
  return buf;
}

}  // namespace

bool _kelv_read_at(kelv *abfd, kelv_vma offset, void *buf, kelv_size_type size) {
  return _kelv_file_range_ok(abfd, offset, size) && read_checked(abfd, offset, buf, size);
}

kelv_heap_ptr<unsigned char> _kelv_malloc_read_at(kelv *abfd, kelv_vma offset,
                                                  kelv_size_type size, kelv_size_type spare) {
  // Checked before allocating, so that a wild size in a damaged header is refused without asking
  // for that much memory.
  if (!_kelv_file_range_ok(abfd, offset, size)) return nullptr;
  // At least one byte is requested because malloc may answer null for zero, which the test below
  // would take for a failure.
  kelv_size_type room = size + spare != 0 ? size + spare : 1;
  kelv_heap_ptr<unsigned char> buf(static_cast<unsigned char *>(kelv_malloc(room)));
  if (zero_spare(buf.get(), size, spare) == nullptr || !read_checked(abfd, offset, buf.get(), size))
    return nullptr;
  return buf;
}

unsigned char *_kelv_alloc_read_at(kelv *abfd, kelv_vma offset, kelv_size_type size,
                                   kelv_size_type spare) {
  if (!_kelv_file_range_ok(abfd, offset, size)) return nullptr;
  auto *buf = static_cast<unsigned char *>(kelv_alloc(abfd, size + spare));
  if (zero_spare(buf, size, spare) == nullptr) return nullptr;
  if (!read_checked(abfd, offset, buf, size)) {
    kelv_release(abfd, buf);
    return nullptr;
  }
  return buf;
}

bool _kelv_read_at_or_malloc(kelv *abfd, kelv_vma offset, kelv_size_type size,
                             unsigned char *&buf, kelv_heap_ptr<unsigned char> &owned) {
  // A supplied buffer must have room for size bytes and owned is left untouched. Otherwise buf
  // points into the block owned holds and is valid only as long as owned keeps it; after a failure
  // both are null.
  if (buf != nullptr) return _kelv_read_at(abfd, offset, buf, size);
  owned = _kelv_malloc_read_at(abfd, offset, size);
  buf = owned.get();
  return buf != nullptr;
}
