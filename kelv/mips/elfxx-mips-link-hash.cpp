// The MIPS ELF link hash table: entries carrying the MIPS facts of a
// global symbol (its ".mdebug" external record, relocations that may turn
// dynamic, MIPS16 stubs) and the hook that merges an indirect symbol.
#include "mips/elfxx-mips-link.h"

#include <cstdlib>
#include <cstring>

kelv_hash_entry *mips_elf_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                            const char *string) {
  auto *ret = reinterpret_cast<mips_elf_link_hash_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<mips_elf_link_hash_entry *>(
        kelv_hash_allocate(table, sizeof(mips_elf_link_hash_entry)));
  if (ret == nullptr) return nullptr;
  ret = reinterpret_cast<mips_elf_link_hash_entry *>(
      _kelv_elf_link_hash_newfunc(reinterpret_cast<kelv_hash_entry *>(ret), table, string));
  if (ret == nullptr) return nullptr;
  std::memset(&ret->esym, 0, sizeof ret->esym);
  ret->esym.ifd = -2;
  ret->possibly_dynamic_relocs = 0;
  ret->readonly_reloc = false;
  ret->no_fn_stub = false;
  ret->fn_stub = nullptr;
  ret->need_fn_stub = false;
  ret->call_stub = nullptr;
  ret->call_fp_stub = nullptr;
  ret->forced_local = false;
  return reinterpret_cast<kelv_hash_entry *>(ret);
}

kelv_link_hash_table *_kelv_mips_elf_link_hash_table_create(kelv *abfd) {
  auto *ret =
      static_cast<mips_elf_link_hash_table *>(kelv_malloc(sizeof(mips_elf_link_hash_table)));
  if (ret == nullptr) return nullptr;
  if (!_kelv_elf_link_hash_table_init(&ret->root, abfd, mips_elf_link_hash_newfunc)) {
    std::free(ret);
    return nullptr;
  }
  ret->procedure_count = 0;
  ret->compact_rel_size = 0;
  ret->use_rld_obj_head = false;
  ret->rld_value = 0;
  ret->mips16_stubs_seen = false;
  return &ret->root.root;
}

void _kelv_mips_elf_copy_indirect_symbol(const elf_backend_data *bed, elf_link_hash_entry *dir,
                                         elf_link_hash_entry *ind) {
  _kelv_elf_link_hash_copy_indirect(bed, dir, ind);
  if (ind->root.type != kelv_link_hash_indirect) return;
  auto *mdir = reinterpret_cast<mips_elf_link_hash_entry *>(dir);
  auto *mind = reinterpret_cast<mips_elf_link_hash_entry *>(ind);
  mdir->possibly_dynamic_relocs += mind->possibly_dynamic_relocs;
  if (mind->readonly_reloc) mdir->readonly_reloc = true;
  if (mind->no_fn_stub) mdir->no_fn_stub = true;
}
