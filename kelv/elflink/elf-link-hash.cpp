// The ELF link hash table: entry construction, table creation and the
// default hook that moves link facts from an indirect entry to its target.
#include <cstdlib>
#include <cstring>

#include "elflink/elf-link.h"
#include "link/sections-link.h"

// A non-null entry is storage the caller has already allocated; a null one is taken from the
// table's own memory. The generic constructor runs before the ELF fields are set, and null comes
// back if either step fails.
kelv_hash_entry *_kelv_elf_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                             const char *string) {
  if (entry == nullptr) {
    entry = static_cast<kelv_hash_entry *>(
        kelv_hash_allocate(table, sizeof(elf_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = _kelv_link_hash_newfunc(entry, table, string);
  if (entry == nullptr) return nullptr;
  auto *ret = reinterpret_cast<elf_link_hash_entry *>(entry);
  // The table is the first member of the ELF table record.
  auto *htab = reinterpret_cast<elf_link_hash_table *>(table);
  // -1 stands for no index yet. _kelv_elf_link_hash_copy_indirect tests dynindx for it, and
  // relocation output turns indx into -2 to ask for the symbol.
  ret->indx = -1;
  ret->dynindx = -1;
  ret->dynstr_index = 0;
  ret->elf_hash_value = 0;
  ret->weakdef = nullptr;
  ret->verinfo.verdef = nullptr;
  ret->vtable_entries_size = 0;
  ret->vtable_entries_used = nullptr;
  ret->vtable_parent = nullptr;
  ret->got = htab->init_refcount;
  ret->plt = htab->init_refcount;
  ret->size = 0;
  ret->type = 0;
  ret->other = 0;
  ret->elf_link_hash_flags = ELF_LINK_NOT_FROM_ELF;
  return entry;
}

kelv_boolean _kelv_elf_link_hash_table_init(elf_link_hash_table *table, kelv *abfd,
                                            kelv_hash_newfunc_type newfunc) {
  const auto *bed = get_elf_backend_data(abfd);
  table->dynamic_sections_created = false;
  table->dynobj = nullptr;
  // The start count, copied into each new entry's slots, must lie below what
  // _kelv_elf_link_hash_copy_indirect takes as used: 0 against a lowest count of 1 when the back
  // end counts references, -1 against 0 when it does not.
  table->init_refcount.refcount = bed != nullptr && bed->can_refcount ? 0 : -1;
  table->init_offset.offset = static_cast<uint64_t>(-1);
  table->dynsymcount = 1;
  table->dynstr = nullptr;
  table->bucketcount = 0;
  table->needed = nullptr;
  table->hgot = nullptr;
  table->stab_info = nullptr;
  table->merge_info = nullptr;
  std::memset(&table->eh_info, 0, sizeof table->eh_info);
  table->dynlocal = nullptr;
  table->runpath = nullptr;
  table->tls_segment = nullptr;
  table->loaded = nullptr;
  bool ok = _kelv_link_hash_table_init(&table->root, abfd, newfunc);
  // Set after the generic initialiser so that the ELF value is the one that stays;
  // _kelv_elf_link_hash_table_free tests it before treating the table as the larger record.
  table->root.type = kelv_link_elf_hash_table;
  return ok;
}

kelv_link_hash_table *_kelv_elf_link_hash_table_create(kelv *abfd) {
  auto *ret = static_cast<elf_link_hash_table *>(kelv_malloc(sizeof(elf_link_hash_table)));
  if (ret == nullptr) return nullptr;
  if (!_kelv_elf_link_hash_table_init(ret, abfd, _kelv_elf_link_hash_newfunc)) {
    std::free(ret);
    return nullptr;
  }
  return &ret->root;
}

void _kelv_elf_link_hash_copy_indirect(const elf_backend_data *bed, elf_link_hash_entry *dir,
                                       elf_link_hash_entry *ind) {
  constexpr uint16_t carried = ELF_LINK_REFD_REGULAR | ELF_LINK_REFD_DYNAMIC |
                               ELF_LINK_REFD_REGULAR_STRONG | ELF_LINK_CARRIED;
  static_assert(carried == 0x1015);
  dir->elf_link_hash_flags |= ind->elf_link_hash_flags & carried;
  if (ind->root.type != kelv_link_hash_indirect) return;
  // Calls seen through the name that just became indirect (a default
  // version's plain name) still need their procedure linkage.
  dir->elf_link_hash_flags |= ind->elf_link_hash_flags & ELF_LINK_WANTS_PLT;

  // A count below this means the slot is unused.
  const int64_t lowest = bed != nullptr && bed->can_refcount ? 1 : 0;
  auto move_slot = [&](gotplt_union &d, gotplt_union &i, int line) {
    // An unused target slot is swapped with the indirect entry's, so the count moves over and the
    // indirect entry is left with the unused value. With reference counting, a target of 0 and a
    // source of 3 end as 3 and 0. Counts on both sides are reported and left as they are.
    if (d.refcount < lowest) {
      gotplt_union t = d;
      d = i;
      i = t;
    } else if (!(i.refcount < lowest)) {
      kelv_assert("elf", line);
    }
  };
  move_slot(dir->got, ind->got, 1483);
  move_slot(dir->plt, ind->plt, 1492);

  // The dynamic index and its string index move as a pair, so that two entries do not claim one
  // dynamic symbol. If both have an index, the target keeps its own.
  if (dir->dynindx == -1) {
    dir->dynindx = ind->dynindx;
    dir->dynstr_index = ind->dynstr_index;
    ind->dynindx = -1;
    ind->dynstr_index = 0;
  } else if (ind->dynindx != -1) {
    kelv_assert("elf", 1502);
  }
}

void _kelv_elf_link_hash_table_free(kelv_link_hash_table *hash) {
  if (hash == nullptr) return;
  if (hash->type == kelv_link_elf_hash_table) {
    // What the link hung on the table goes with it.
    auto *htab = reinterpret_cast<elf_link_hash_table *>(hash);
    if (htab->dynstr != nullptr) _kelv_elf_strtab_free(htab->dynstr);
    if (htab->merge_info != nullptr) _kelv_merge_sections_free(htab->merge_info);
    if (htab->stab_info != nullptr) _kelv_stab_info_free(&htab->stab_info);
    std::free(htab->eh_info.array);
    htab->dynstr = nullptr;
    htab->merge_info = nullptr;
    htab->eh_info.array = nullptr;
  }
  _kelv_generic_link_hash_table_free(hash);
}
