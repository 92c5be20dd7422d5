// What the fuzz targets share: the input and output files (memory files,
// named through /proc so that the library opens them by name as the tools
// open theirs) and the reads of a recognised file: every section with
// contents, the canonical symbols and relocations, the relocated contents
// and the nearest lines. A size taken from a file is trusted for the
// target's own buffers only up to the file's size: a section with contents
// can hold no more.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelv-syms.h"
#include "kelv.h"

namespace fuzz {

inline void quiet_handler(const char *, ...) {}

// A memory file and the name the library opens it by.
struct memory_file {
  int fd = -1;
  std::string path;

  bool create(const char *name) {
    fd = memfd_create(name, 0);
    if (fd < 0) return false;
    path = "/proc/self/fd/" + std::to_string(fd);
    return true;
  }
  bool write(const uint8_t *data, size_t size) const {
    return ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
  }
  kelv_size_type size() const {
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<kelv_size_type>(st.st_size) : 0;
  }
};

// What every target's LLVMFuzzerInitialize starts with: the library's
// messages silenced, the input and output files made. 0, or 1 when a file
// cannot be made.
inline int initialize(memory_file &input, memory_file &output) {
  kelv_set_error_handler(quiet_handler);
  return input.create("kelv_fuzz_input") && output.create("kelv_fuzz_output") ? 0 : 1;
}

// Whether a section's contents could come from a file of FILE_SIZE bytes.
inline bool within(const asection *s, kelv_size_type file_size) {
  return (s->flags & KELV_SEC_HAS_CONTENTS) != 0 && s->_raw_size <= file_size;
}

inline void touch(const char *text) {
  volatile std::size_t len = text != nullptr ? std::char_traits<char>::length(text) : 0;
  (void)len;
}

inline void read_sections(kelv *abfd, kelv_size_type file_size) {
  std::vector<uint8_t> buf;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    touch(s->name);
    if (!within(s, file_size)) continue;
    buf.resize(s->_raw_size);
    kelv_get_section_contents(abfd, s, buf.data(), 0, s->_raw_size);
  }
}

// Nearest lines of a few offsets in every code section: the DWARF 1,
// DWARF 2, stabs and .mdebug readers and the symbol fallback.
inline void read_lines(kelv *abfd, asymbol **syms) {
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_CODE) == 0) continue;
    kelv_size_type step = s->_raw_size / 16 + 4;
    // The step is checked against the room left, so a size near the top of
    // the address range cannot wrap the offset round into an endless walk.
    for (kelv_vma off = 0;; off += step) {
      const char *file = nullptr, *func = nullptr;
      unsigned line = 0;
      if (kelv_find_nearest_line(abfd, s, syms, off, &file, &func, &line)) {
        touch(file);
        touch(func);
      }
      if (s->_raw_size - off < step) break;
    }
  }
}

// Canonical symbols, every section's relocations and relocated contents.
inline void read_canonical(kelv *abfd, kelv_size_type file_size) {
  long bound = kelv_get_symtab_upper_bound(abfd);
  if (bound < 0 || bound > (1L << 24)) return;
  std::vector<asymbol *> syms(static_cast<std::size_t>(bound) / sizeof(asymbol *) + 1);
  long count = kelv_canonicalize_symtab(abfd, syms.data());
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    long rbound = kelv_get_reloc_upper_bound(abfd, s);
    if (rbound < 0 || rbound > (1L << 24)) continue;
    std::vector<arelent *> rels(static_cast<std::size_t>(rbound) / sizeof(arelent *) + 1);
    long n = kelv_canonicalize_reloc(abfd, s, rels.data(), count >= 0 ? syms.data() : nullptr);
    for (long i = 0; i < n; i++) touch((*rels[i]->sym_ptr_ptr)->name);
    if (within(s, file_size)) {
      kelv_byte *c = kelv_simple_get_relocated_section_contents(abfd, s, nullptr,
                                                                count >= 0 ? syms.data() : nullptr);
      free(c);
    }
  }
  read_lines(abfd, count >= 0 ? syms.data() : nullptr);
}

// A written file, recognised again as FORMAT and read as an input is: an
// object's sections, symbols, relocations and lines, an archive's members.
// A written file far larger than its input is legal (an alignment of 2^31
// places a section at 2 GB), but reading its tables back only spends
// time, so such a file is left unread.
inline void read_back(const memory_file &file, kelv_format format) {
  kelv_size_type size = file.size();
  if (size > (64 << 20)) return;
  kelv *abfd = kelv_openr(file.path.c_str(), nullptr);
  if (abfd == nullptr) return;
  if (kelv_check_format(abfd, format)) {
    if (format == kelv_archive) {
      std::vector<kelv *> members;
      for (kelv *m = kelv_openr_next_archived_file(abfd, nullptr); m != nullptr && members.size() < 16;
           m = kelv_openr_next_archived_file(abfd, m)) {
        members.push_back(m);
        if (kelv_check_format(m, kelv_object)) read_sections(m, size);
      }
      for (kelv *m : members) kelv_close(m);
    } else {
      read_sections(abfd, size);
      read_canonical(abfd, size);
    }
  }
  kelv_close(abfd);
}

}  // namespace fuzz
