// Helpers of the ELF linker tests: an ELF link hash table over a fixture.
#ifndef KELV_ELFLINK_TEST_UTIL_H
#define KELV_ELFLINK_TEST_UTIL_H

#include "common/kelv_descriptor.h"
#include "common/programs.h"
#include "elflink/elf-link.h"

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
