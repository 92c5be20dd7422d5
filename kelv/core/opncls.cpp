// Open-file descriptors: creation with their pool and section table,
// opening by name, host descriptor or stream, closing, and conversion of
// in-memory descriptors.
#include "core/libkelv.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Creates, opens, converts and closes descriptors. The open routines go through new_with_target,
// which builds a descriptor with its own pool and section table and resolves the target before a
// host stream is attached; if a later step fails, _kelv_delete_kelv takes it down again.
// kelv_create makes one without a file, kelv_make_writable gives it a memory buffer and
// kelv_make_readable turns what was written there into input. kelv_close lets the back end write
// and clean up before the stream and the descriptor are released. Ids come from one process-wide
// counter.
unsigned int _kelv_id_counter = 0;

// Bucket count of a descriptor's section table.
static constexpr unsigned int SECTION_HTAB_SIZE = 251;

// The block comes zeroed, so fields not assigned below, such as xvec, start as null; kelv_create
// and kelv_close test for that. A failure releases what was obtained so far in reverse order. The
// id is spent even then, so ids can have gaps.
kelv *_kelv_new_kelv() {
  auto *nkelv = static_cast<kelv *>(kelv_zmalloc(sizeof(kelv)));
  if (nkelv == nullptr) return nullptr;

  nkelv->id = _kelv_id_counter++;

  nkelv->memory = objalloc_create();
  if (nkelv->memory == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    free(nkelv);
    return nullptr;
  }

  nkelv->arch_info = &kelv_default_arch_struct;
  nkelv->where = 0;
  nkelv->direction = no_direction;
  nkelv->iostream = nullptr;
  if (!kelv_hash_table_init_n(&nkelv->section_htab, kelv_section_hash_newfunc,
                              SECTION_HTAB_SIZE)) {
    objalloc_free(nkelv->memory);
    free(nkelv);
    return nullptr;
  }
  nkelv->sections = nullptr;
  // While the list is empty the tail points at the head pointer itself, so the first append
  // through it fills in sections.
  nkelv->section_tail = &nkelv->sections;
  nkelv->origin = 0;
  nkelv->format = kelv_unknown;
  nkelv->my_archive = nullptr;
  nkelv->opened_once = false;
  nkelv->output_has_begun = false;
  nkelv->cacheable = false;
  nkelv->mtime_set = false;
  nkelv->section_count = 0;
  nkelv->usrdata = nullptr;
  nkelv->flags = KELV_NO_FLAGS;
  return nkelv;
}

// A member borrows its container's target vector and is opened for reading whatever the
// container's own direction. Deleting the member leaves the container alone.
kelv *_kelv_new_kelv_contained_in(kelv *obfd) {
  kelv *nkelv = _kelv_new_kelv();
  if (nkelv == nullptr) return nullptr;
  nkelv->xvec = obfd->xvec;
  nkelv->my_archive = obfd;
  nkelv->direction = read_direction;
  nkelv->target_defaulted = obfd->target_defaulted;
  return nkelv;
}

// The descriptor goes last because it holds the pointers to the table and the pool. Blocks
// obtained through kelv_alloc die with it.
void _kelv_delete_kelv(kelv *abfd) {
  _kelv_host_io_free(abfd);
  kelv_hash_table_free(&abfd->section_htab);
  objalloc_free(abfd->memory);
  free(abfd);
}

namespace {

// A new descriptor with the named target (or the default), or NULL with
// the error set.
kelv *new_with_target(const char *target) {
  kelv *nkelv = _kelv_new_kelv();
  if (nkelv == nullptr) return nullptr;
  if (kelv_find_target(target, nkelv) == nullptr) {
    _kelv_delete_kelv(nkelv);
    return nullptr;
  }
  return nkelv;
}

// A descriptor on the named file, opened through the cache for `direction`.
kelv *open_named(const char *filename, const char *target, kelv_direction direction) {
  kelv *nkelv = new_with_target(target);
  if (nkelv == nullptr) return nullptr;

  // Just the pointer is stored, so the string must outlive the descriptor; close_and_delete still
  // uses it for stat and chmod.
  nkelv->filename = filename;
  nkelv->direction = direction;

  if (kelv_open_file(nkelv) == nullptr) {
    kelv_set_error(kelv_error_system_call);
    _kelv_delete_kelv(nkelv);
    return nullptr;
  }
  // An ordinary file is read and written by position.
  struct stat st;
  // Pipes, terminals and devices keep by_position unset, and so does a stream whose fstat fails.
  if (fstat(fileno(static_cast<FILE *>(nkelv->iostream)), &st) == 0 && S_ISREG(st.st_mode))
    nkelv->by_position = true;
  return nkelv;
}

}  // namespace

kelv *kelv_openr(const char *filename, const char *target) {
  return open_named(filename, target, read_direction);
}

kelv *kelv_fdopenr(const char *filename, const char *target, int fd) {
  // Set ahead of the calls, so that a failing fcntl or fdopen can return at once with the
  // system-call error in place.
  kelv_set_error(kelv_error_system_call);
  int fdflags = fcntl(fd, F_GETFL, 0);
  if (fdflags == -1) return nullptr;

  kelv *nkelv = new_with_target(target);
  if (nkelv == nullptr) return nullptr;

  const char *mode;
  // The descriptor's own access mode decides stream mode and direction, since fdopen rejects a
  // mode that the descriptor does not permit.
  switch (fdflags & O_ACCMODE) {
    case O_RDONLY:
      mode = "r";
      nkelv->direction = read_direction;
      break;
    case O_WRONLY:
      // A write-only descriptor cannot back a stream opened for update;
      // "w" wraps it without truncating the file.
      mode = "w";
      nkelv->direction = write_direction;
      break;
    case O_RDWR:
      mode = "r+";
      nkelv->direction = both_direction;
      break;
    default:
      _kelv_abort("opncls", 248, "kelv_fdopenr");
  }

  nkelv->iostream = fdopen(fd, mode);
  if (nkelv->iostream == nullptr) {
    _kelv_delete_kelv(nkelv);
    return nullptr;
  }

  nkelv->filename = filename;
  if (!kelv_cache_init(nkelv)) {
    _kelv_delete_kelv(nkelv);
    return nullptr;
  }
  nkelv->opened_once = true;
  return nkelv;
}

// The direction is reading however the caller opened the stream, and the stream is taken as it is,
// with no check for an ordinary file.
kelv *kelv_openstreamr(const char *filename, const char *target, void *stream) {
  kelv *nkelv = new_with_target(target);
  if (nkelv == nullptr) return nullptr;
  nkelv->iostream = stream;
  nkelv->filename = filename;
  nkelv->direction = read_direction;
  if (!kelv_cache_init(nkelv)) {
    _kelv_delete_kelv(nkelv);
    return nullptr;
  }
  return nkelv;
}

kelv *kelv_openw(const char *filename, const char *target) {
  return open_named(filename, target, write_direction);
}

// No host file is opened. The direction stays no_direction, the one state that kelv_make_writable
// accepts.
kelv *kelv_create(const char *filename, kelv *templ) {
  kelv *nkelv = _kelv_new_kelv();
  if (nkelv == nullptr) return nullptr;
  nkelv->filename = filename;
  if (templ != nullptr) nkelv->xvec = templ->xvec;
  nkelv->direction = no_direction;
  // Without a template there is no vector to set the format through.
  if (nkelv->xvec != nullptr) kelv_set_format(nkelv, kelv_object);
  return nkelv;
}

namespace {

// Close the host stream and free the descriptor; a written executable gets
// the execute bits the file-creation mask allows.
bool close_and_delete(kelv *abfd) {
  // The result is kept rather than returned at once: a failed close skips the chmod below, but the
  // descriptor is freed either way.
  bool ret = kelv_cache_close(abfd);

  // The in-memory contents belong to the descriptor and go with it.
  if ((abfd->flags & KELV_IN_MEMORY) != 0 && abfd->iostream != nullptr) {
    auto *bim = static_cast<kelv_in_memory *>(abfd->iostream);
    free(bim->buffer);
    free(bim);
    abfd->iostream = nullptr;
  }

  if (ret && abfd->direction == write_direction && (abfd->flags & KELV_EXEC_P) != 0 &&
      abfd->filename != nullptr) {
    // Only an ordinary file becomes executable: a device output such as
    // /dev/null keeps its mode.
    struct stat buf;
    if (stat(abfd->filename, &buf) == 0 && S_ISREG(buf.st_mode)) {
      // The mask can be read only by setting it, so it is put back straight away.
      mode_t mask = umask(0);
      umask(mask);
      // With mode 0644 and mask 022 the result is 0755; with 0600 and 077 it is 0700. The final
      // 0777 drops the file type and the set-id bits.
      chmod(abfd->filename, (buf.st_mode | ((S_IXUSR | S_IXGRP | S_IXOTH) & ~mask)) & 0777);
    }
  }

  _kelv_delete_kelv(abfd);
  return ret;
}

}  // namespace

bool kelv_close(kelv *abfd) {
  if (abfd->xvec == nullptr) return close_and_delete(abfd);  // never had a format
  // The writer is picked by format and runs while the stream is still open. A false from it or
  // from the cleanup returns before close_and_delete, so the descriptor still exists then.
  if (abfd->direction == write_direction || abfd->direction == both_direction) {
    if (!abfd->xvec->_kelv_write_contents[abfd->format](abfd)) return false;
  }
  if (!abfd->xvec->_close_and_cleanup(abfd)) return false;
  return close_and_delete(abfd);
}

// For output that is already complete: neither the back end's writer nor its cleanup runs.
bool kelv_close_all_done(kelv *abfd) { return close_and_delete(abfd); }

bool kelv_make_writable(kelv *abfd) {
  if (abfd->direction != no_direction) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  auto *bim = static_cast<kelv_in_memory *>(kelv_malloc(sizeof(kelv_in_memory)));
  if (bim == nullptr) return false;
  bim->size = 0;
  bim->buffer = nullptr;
  // From here iostream holds a kelv_in_memory and not a host stream. KELV_IN_MEMORY tells the two
  // apart, and close_and_delete relies on it to free the buffer.
  abfd->iostream = bim;
  abfd->flags |= KELV_IN_MEMORY;
  abfd->direction = write_direction;
  abfd->where = 0;
  return true;
}

bool kelv_make_readable(kelv *abfd) {
  if (abfd->direction != write_direction || (abfd->flags & KELV_IN_MEMORY) == 0 ||
      abfd->xvec == nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  // The back end must put its output into the buffer before the fields it works from are reset
  // below.
  if (!abfd->xvec->_kelv_write_contents[abfd->format](abfd)) return false;
  if (!abfd->xvec->_close_and_cleanup(abfd)) return false;

  abfd->arch_info = &kelv_default_arch_struct;
  // A plain assignment drops the flags of the written object, such as KELV_EXEC_P. The iostream is
  // kept, as it holds the bytes to be read back.
  abfd->flags = KELV_IN_MEMORY;
  abfd->direction = read_direction;
  abfd->where = 0;
  abfd->origin = 0;
  abfd->target_defaulted = true;
  abfd->format = kelv_unknown;
  abfd->my_archive = nullptr;
  abfd->opened_once = false;
  abfd->output_has_begun = false;
  abfd->cacheable = false;
  abfd->mtime_set = false;
  abfd->section_count = 0;
  abfd->usrdata = nullptr;
  abfd->sections = nullptr;
  abfd->symcount = 0;
  abfd->outsymbols = nullptr;
  abfd->tdata.any = nullptr;
  abfd->dwarf1_find_line_info = nullptr;
  kelv_section_list_clear(abfd);

  // Recognition starts afresh on the buffer. Its outcome does not affect the return value, which
  // reports the conversion alone.
  kelv_check_format(abfd, kelv_object);
  return true;
}

void *kelv_alloc(kelv *abfd, kelv_size_type size) {
  // Refused before the cast, which could cut the size where unsigned long has 32 bits.
  if (size > UINT32_MAX) {
    kelv_set_error(kelv_error_no_memory);
    return nullptr;
  }
  void *ret = objalloc_alloc(abfd->memory, static_cast<unsigned long>(size));
  if (ret == nullptr) kelv_set_error(kelv_error_no_memory);
  return ret;
}

void *kelv_zalloc(kelv *abfd, kelv_size_type size) {
  void *res = kelv_alloc(abfd, size);
  if (res != nullptr) memset(res, 0, static_cast<size_t>(size));
  return res;
}

// The pool works like a stack: freeing a block also frees whatever was allocated from it later.
void kelv_release(kelv *abfd, void *block) { objalloc_free_block(abfd->memory, block); }
