// Helpers of the ELF linker tests: opening fixtures and an ELF link
// hash table over one of them.
#ifndef KELV_ELFLINK_TEST_UTIL_H
#define KELV_ELFLINK_TEST_UTIL_H

#include <memory>
#include <string>

#include "elflink/elf-link.h"

struct KelvCloser {
  void operator()(kelv *abfd) const {
    if (abfd != nullptr) kelv_close(abfd);
  }
};
using KelvPtr = std::unique_ptr<kelv, KelvCloser>;

std::string program_path(const std::string &name);  // in MIPS_PROGRAM_DIR
// Opens a file and checks it as an object file (a null pointer on failure).
KelvPtr open_object(const std::string &path, const char *target = nullptr);

// An ELF link hash table made for a descriptor, freed with the scope.
struct ElfTable {
  kelv_link_info info{};
  explicit ElfTable(kelv *abfd) { info.hash = _kelv_elf_link_hash_table_create(abfd); }
  ~ElfTable() {
    if (info.hash != nullptr) _kelv_generic_link_hash_table_free(info.hash);
  }
  elf_link_hash_table *table() { return elf_hash_table(&info); }
  elf_link_hash_entry *entry(const char *name, bool create = true) {
    return elf_link_hash_lookup(table(), name, create, true, false);
  }
};

#endif
