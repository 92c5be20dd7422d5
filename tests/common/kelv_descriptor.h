// Descriptors in the object-file library tests: a holder that closes them,
// opening and recognising a file, and reading its canonical symbol table.
#ifndef TESTS_COMMON_KELV_DESCRIPTOR_H
#define TESTS_COMMON_KELV_DESCRIPTOR_H

#include <memory>
#include <string>
#include <vector>

#include "kelv.h"
#include "kelv-syms.h"
#include "files.h"

// A descriptor closed at the end of the scope.
struct KelvCloser {
  void operator()(kelv *abfd) const {
    if (abfd != nullptr) kelv_close(abfd);
  }
};
using KelvPtr = std::unique_ptr<kelv, KelvCloser>;

// The members of an archive in file order, opened; the walk ends with the
// library's error code saying why.
inline std::vector<kelv *> archive_members(kelv *ar) {
  std::vector<kelv *> members;
  for (kelv *m = kelv_openr_next_archived_file(ar, nullptr); m != nullptr;
       m = kelv_openr_next_archived_file(ar, m))
    members.push_back(m);
  return members;
}

// Closes an archive and the members it opened (the library leaves members
// to their opener).
inline void close_archive(kelv *ar) {
  std::vector<kelv *> members = archive_members(ar);
  kelv_close(ar);
  for (kelv *m : members) kelv_close(m);
}
struct ArchiveCloser {
  void operator()(kelv *ar) const {
    if (ar != nullptr) close_archive(ar);
  }
};
using ArchivePtr = std::unique_ptr<kelv, ArchiveCloser>;

// Opens `path` (with `target`, or none) and checks it as `format`. Returns
// the descriptor whether or not it was recognised; `ok` tells. The caller
// keeps `path` alive (the library borrows it).
inline KelvPtr open_and_check(const char *path, const char *target, bool *ok,
                              kelv_format format = kelv_object) {
  KelvPtr abfd(kelv_openr(path, target));
  *ok = abfd != nullptr && kelv_check_format(abfd.get(), format);
  return abfd;
}

// Opens and recognises a file; a null pointer when it cannot be opened or is
// not recognised, with the library's error code left as the failure set it.
inline KelvPtr open_object(const std::string &path, const char *target = nullptr,
                           kelv_format format = kelv_object) {
  bool ok = false;
  KelvPtr abfd = open_and_check(keep_path(path), target, &ok, format);
  if (!ok && abfd != nullptr) {
    kelv_error_type e = kelv_get_error();
    abfd.reset();
    kelv_set_error(e);
  }
  return ok ? std::move(abfd) : nullptr;
}

// The canonical symbol table of a descriptor (NULL-terminated); -1 count on
// failure.
struct Symtab {
  std::vector<asymbol *> syms;
  long count = -1;
};
inline Symtab read_symtab(kelv *abfd) {
  Symtab t;
  long bound = kelv_get_symtab_upper_bound(abfd);
  if (bound < 0) return t;
  t.syms.resize(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
  t.count = kelv_canonicalize_symtab(abfd, t.syms.data());
  return t;
}

#endif
