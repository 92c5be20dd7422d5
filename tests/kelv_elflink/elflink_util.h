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
