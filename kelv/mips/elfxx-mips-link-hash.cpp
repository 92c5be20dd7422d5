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
  ret->got_entries = nullptr;
  ret->kelv2got = nullptr;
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

void _kelv_mips_elf_hide_symbol(kelv_link_info *info, elf_link_hash_entry *entry,
                                kelv_boolean force_local) {
  auto *h = reinterpret_cast<mips_elf_link_hash_entry *>(entry);
  if (h->forced_local) return;
  h->forced_local = force_local;
  kelv *dynobj = elf_hash_table(info)->dynobj;
  if (force_local && dynobj != nullptr && mips_elf_got_section(dynobj, false) != nullptr) {
    mips_got_info *g = mips_elf_got_info(dynobj, nullptr);
    if (g != nullptr && g->next != nullptr) {
      // Every GOT of the ring that holds the symbol moves its slot from the
      // global part to the local one.
      mips_got_entry e{};
      e.akelv = dynobj;
      e.symndx = -1;
      e.d.h = h;
      for (mips_got_info *gg = g->next; gg != g; gg = gg->next)
        if (htab_find(gg->got_entries, &e) != nullptr) {
          KELV_ASSERT(gg->global_gotno > 0, "elfxx-mips.c", __LINE__);
          --gg->global_gotno;
          ++gg->local_gotno;
        }
      if (h->root.got.offset == 2) {
        KELV_ASSERT(g->assigned_gotno > 0, "elfxx-mips.c", __LINE__);
        --g->assigned_gotno;
      }
    } else if (g != nullptr && g->global_gotno == 0 && g->global_gotsym == nullptr) {
      // Not yet sized: the symbol will take a local slot.
      ++g->local_gotno;
    } else if (g != nullptr && h->root.got.offset == 1) {
      KELV_ASSERT(g->global_gotno > 0, "elfxx-mips.c", __LINE__);
      --g->global_gotno;
      ++g->local_gotno;
    }
  }
  _kelv_elf_link_hash_hide_symbol(info, entry, force_local);
}

void _kelv_mips_elf_link_hash_table_free(kelv_link_hash_table *hash) {
  if (hash == nullptr) return;
  // The dynamic object may be closed already: the table keeps its own
  // pointer to the GOT's entries.
  auto *htab = reinterpret_cast<mips_elf_link_hash_table *>(hash);
  if (htab->got_entries != nullptr) htab_delete(htab->got_entries);
  htab->got_entries = nullptr;
  mips_elf_multi_got_free(htab->kelv2got);
  htab->kelv2got = nullptr;
  _kelv_elf_link_hash_table_free(hash);
}
