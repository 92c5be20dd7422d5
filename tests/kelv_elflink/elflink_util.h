// Helpers of the ELF linker tests: an ELF link hash table over a fixture.
#ifndef KELV_ELFLINK_TEST_UTIL_H
#define KELV_ELFLINK_TEST_UTIL_H

#include "common/kelv_descriptor.h"
#include "common/programs.h"
#include "elflink/elf-link.h"

#include <cstdlib>

#include <string>
#include <vector>

// Paths of this area's assembled inputs.
inline std::string elflink_path(const std::string &name) {
  return std::string(ELFLINK_DIR) + "/" + name;
}

// Link callbacks that record what they are told.
struct LinkEvents {
  std::vector<std::string> added;    // "member for symbol"
  std::vector<std::string> reports;  // everything else
};
LinkEvents &link_events();
const kelv_link_callbacks *recording_callbacks();

// Closes every member of an archive (the library leaves members to their
// opener), then the archive.
inline void close_archive(kelv *ar) {
  std::vector<kelv *> members;
  for (kelv *m = kelv_openr_next_archived_file(ar, nullptr); m != nullptr;
       m = kelv_openr_next_archived_file(ar, m))
    members.push_back(m);
  kelv_close(ar);
  for (kelv *m : members) kelv_close(m);
}
struct ArchiveCloser {
  void operator()(kelv *ar) const {
    if (ar != nullptr) close_archive(ar);
  }
};
using ArchivePtr = std::unique_ptr<kelv, ArchiveCloser>;

// The link hash table of a descriptor's vector (an ELF one for the MIPS
// vectors, whose hooks expect their own entries), freed with the scope.
struct ElfTable {
  kelv_link_info info{};
  const kelv_target *vec;
  explicit ElfTable(kelv *abfd) : vec(abfd->xvec) {
    info.hash = vec->_kelv_link_hash_table_create(abfd);
    info.callbacks = recording_callbacks();
    info.executable = true;
    link_events() = {};
  }
  ~ElfTable() {
    if (info.hash != nullptr) vec->_kelv_link_hash_table_free(info.hash);
  }
  elf_link_hash_table *table() { return elf_hash_table(&info); }
  elf_link_hash_entry *entry(const char *name, bool create = true) {
    return elf_link_hash_lookup(table(), name, create, true, false);
  }
};

#endif
