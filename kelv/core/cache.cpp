// File cache: at most KELV_CACHE_MAX_OPEN host streams stay open; the least
// recently used cacheable one is closed when another is needed and reopened
// by name, at its old position, on its next use.
#include "core/libkelv.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

kelv *kelv_last_cache = nullptr;

namespace {

int open_files = 0;

FILE *stream_of(kelv *abfd) { return static_cast<FILE *>(abfd->iostream); }

// Put a descriptor at the front of the ring (most recently used).
void insert(kelv *abfd) {
  if (kelv_last_cache == nullptr) {
    abfd->lru_next = abfd;
    abfd->lru_prev = abfd;
  } else {
    abfd->lru_next = kelv_last_cache;
    abfd->lru_prev = kelv_last_cache->lru_prev;
    abfd->lru_prev->lru_next = abfd;
    abfd->lru_next->lru_prev = abfd;
  }
  kelv_last_cache = abfd;
}

void snip(kelv *abfd) {
  abfd->lru_prev->lru_next = abfd->lru_next;
  abfd->lru_next->lru_prev = abfd->lru_prev;
  if (abfd == kelv_last_cache) {
    kelv_last_cache = abfd->lru_next;
    if (abfd == kelv_last_cache) kelv_last_cache = nullptr;
  }
}

bool close_one() {
  if (kelv_last_cache == nullptr) return true;
  kelv *to_kill = kelv_last_cache->lru_prev;
  while (!to_kill->cacheable) {
    if (to_kill == kelv_last_cache) return true;  // nothing we may close
    to_kill = to_kill->lru_prev;
  }
  if (!to_kill->by_position)
    to_kill->where = static_cast<ufile_ptr>(static_cast<int64_t>(ftell(stream_of(to_kill))));
  return kelv_cache_delete(to_kill);
}

}  // namespace

int kelv_cache_open_files() { return open_files; }

void kelv_cache_reset_for_tests() {
  kelv_last_cache = nullptr;
  open_files = 0;
}

bool kelv_cache_delete(kelv *abfd) {
  // Writes still waiting reach the file before it closes.
  bool ret = _kelv_host_flush(abfd, fileno(stream_of(abfd)));
  _kelv_host_io_free(abfd);
  if (fclose(stream_of(abfd)) != 0) {
    ret = false;
    kelv_set_error(kelv_error_system_call);
  }
  snip(abfd);
  abfd->iostream = nullptr;
  --open_files;
  return ret;
}

bool kelv_cache_init(kelv *abfd) {
  KELV_ASSERT(abfd->iostream != nullptr, "cache", 200);
  if (open_files >= KELV_CACHE_MAX_OPEN && !close_one()) return false;
  insert(abfd);
  ++open_files;
  return true;
}

bool kelv_cache_close(kelv *abfd) {
  if (abfd->iostream == nullptr || (abfd->flags & KELV_IN_MEMORY) != 0) return true;
  return kelv_cache_delete(abfd);
}

FILE *kelv_open_file(kelv *abfd) {
  abfd->cacheable = true;
  if (open_files >= KELV_CACHE_MAX_OPEN && !close_one()) return nullptr;

  switch (abfd->direction) {
    case read_direction:
    case no_direction:
      abfd->iostream = fopen(abfd->filename, "r");
      break;
    case both_direction:
    case write_direction:
      if (abfd->opened_once) {
        abfd->iostream = fopen(abfd->filename, "r+");
        if (abfd->iostream == nullptr) abfd->iostream = fopen(abfd->filename, "w+");
      } else {
        // A new output replaces an existing non-empty ordinary file; a device
        // such as /dev/null is written to, never removed.
        struct stat s;
        if (stat(abfd->filename, &s) == 0 && S_ISREG(s.st_mode) && s.st_size != 0) unlink(abfd->filename);
        abfd->iostream = fopen(abfd->filename, "w+");
        abfd->opened_once = true;
      }
      break;
  }

  if (abfd->iostream == nullptr) return nullptr;
  if (!kelv_cache_init(abfd)) {
    fclose(stream_of(abfd));
    abfd->iostream = nullptr;
    return nullptr;
  }
  return stream_of(abfd);
}

FILE *kelv_cache_lookup_worker(kelv *abfd) {
  if ((abfd->flags & KELV_IN_MEMORY) != 0)
    _kelv_abort("cache", 339, "kelv_cache_lookup_worker");

  if (abfd->my_archive != nullptr) abfd = abfd->my_archive;
  // An in-memory archive has no host stream for its members either.
  if ((abfd->flags & KELV_IN_MEMORY) != 0)
    _kelv_abort("cache", 339, "kelv_cache_lookup_worker");

  if (abfd->iostream != nullptr) {
    if (abfd != kelv_last_cache) {
      snip(abfd);
      insert(abfd);
    }
    return stream_of(abfd);
  }

  if (kelv_open_file(abfd) == nullptr) return nullptr;
  if (abfd->by_position) return stream_of(abfd);
  if ((abfd->where >> 32) != 0 ||
      fseeko(stream_of(abfd), static_cast<off_t>(abfd->where), SEEK_SET) != 0)
    return nullptr;
  return stream_of(abfd);
}
