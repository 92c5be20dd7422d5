// Links whose GOT outgrows one gp's 16-bit reach: the inputs are grouped
// into GOTs that each fit, laid out one after another in ".got", and every
// input's code uses a gp that points into its group's GOT. The first GOT,
// the primary, holds every GOT symbol in the global part the dynamic tags
// describe; the others hold their own copies of the global slots their
// inputs use, filled (and, for a shared object, relocated) when the
// dynamic symbols are written.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include <cstdlib>
#include <set>

namespace {

// Bytes of one GOT slot of a descriptor.
unsigned int got_entry_size(const kelv *abfd) { return mips_elf_class(abfd) == ELFCLASS64 ? 8 : 4; }

hashval_t fold(kelv_vma v) { return static_cast<hashval_t>(v + (v >> 32)); }

// The per-GOT tables merge the global entries of every input sharing the
// GOT: a global entry's key is its symbol alone.
hashval_t mips_elf_multi_got_entry_hash(const void *p) {
  const auto *e = static_cast<const mips_got_entry *>(p);
  if (e->akelv == nullptr) return static_cast<hashval_t>(e->symndx) + fold(e->d.address);
  if (e->symndx >= 0) return e->symndx + e->akelv->id + fold(e->d.addend);
  return static_cast<hashval_t>(e->symndx) + e->d.h->root.root.root.hash;
}

int mips_elf_multi_got_entry_eq(const void *p1, const void *p2) {
  const auto *a = static_cast<const mips_got_entry *>(p1);
  const auto *b = static_cast<const mips_got_entry *>(p2);
  if (a->symndx != b->symndx) return 0;
  if (a->akelv == nullptr || b->akelv == nullptr)
    return a->akelv == b->akelv && a->d.address == b->d.address;
  if (a->symndx >= 0) return a->akelv == b->akelv && a->d.addend == b->d.addend;
  return a->d.h == b->d.h;
}

// One input's GOT.
struct mips_elf_kelv2got_hash {
  kelv *kelv_;
  mips_got_info *g;
};

hashval_t mips_elf_kelv2got_entry_hash(const void *p) {
  return static_cast<const mips_elf_kelv2got_hash *>(p)->kelv_->id;
}

int mips_elf_kelv2got_entry_eq(const void *p1, const void *p2) {
  return static_cast<const mips_elf_kelv2got_hash *>(p1)->kelv_ ==
         static_cast<const mips_elf_kelv2got_hash *>(p2)->kelv_;
}

struct mips_elf_got_per_kelv_arg {
  htab_t kelv2got;
  kelv *okelv;  // none once an allocation has failed
  kelv_link_info *info;
  mips_got_info *primary;
  mips_got_info *current;
  uint32_t max_count;
  uint32_t primary_count;
  uint32_t current_count;
};

struct mips_elf_set_global_got_offset_arg {
  mips_got_info *g;
  int32_t value;
  uint32_t needed_relocs;
  kelv_link_info *info;
};

// The GOT records and their tables outlive no descriptor: they are taken
// from the heap and freed with the link table, which may outlast the
// output's pool.
mips_got_info *new_got(uint32_t assigned) {
  auto *g = static_cast<mips_got_info *>(std::calloc(1, sizeof(mips_got_info)));
  if (g == nullptr) return nullptr;
  g->assigned_gotno = assigned;
  g->got_entries = htab_try_create(1, mips_elf_multi_got_entry_hash, mips_elf_multi_got_entry_eq,
                                   nullptr);
  if (g->got_entries == nullptr) {
    std::free(g);
    return nullptr;
  }
  return g;
}

void free_got(mips_got_info *g) {
  if (g == nullptr) return;
  if (g->got_entries != nullptr) htab_delete(g->got_entries);
  std::free(g);
}

mips_elf_link_hash_entry *final_symbol(mips_elf_link_hash_entry *h) {
  while (h->root.root.type == kelv_link_hash_indirect ||
         h->root.root.type == kelv_link_hash_warning)
    h = reinterpret_cast<mips_elf_link_hash_entry *>(h->root.root.u.i.link);
  return h;
}

// Files one recorded entry under its input's GOT, counting it there.
int mips_elf_make_got_per_kelv(void **entryp, void *p) {
  auto *arg = static_cast<mips_elf_got_per_kelv_arg *>(p);
  auto *entry = static_cast<mips_got_entry *>(*entryp);
  mips_elf_kelv2got_hash key{entry->akelv, nullptr};
  // Found first, inserted only when new: the merge walks the map while it
  // calls this, and an insertion could grow the table under that walk.
  auto *k2g = static_cast<mips_elf_kelv2got_hash *>(htab_find(arg->kelv2got, &key));
  if (k2g == nullptr) {
    void **loc = htab_find_slot(arg->kelv2got, &key, INSERT);
    if (loc == nullptr) {
      arg->okelv = nullptr;
      return 0;
    }
    k2g = static_cast<mips_elf_kelv2got_hash *>(std::malloc(sizeof *k2g));
    mips_got_info *g = k2g != nullptr ? new_got(~uint32_t{0}) : nullptr;
    if (g == nullptr) {
      std::free(k2g);
      htab_clear_slot(arg->kelv2got, loc);
      arg->okelv = nullptr;
      return 0;
    }
    k2g->kelv_ = entry->akelv;
    k2g->g = g;
    *loc = k2g;
  }
  mips_got_info *g = k2g->g;
  void **slot = htab_find_slot(g->got_entries, entry, INSERT);
  if (slot == nullptr) {
    arg->okelv = nullptr;
    return 0;
  }
  if (*slot != nullptr) return 1;
  *slot = entry;
  if (entry->symndx >= 0 || (entry->symndx == -1 && entry->d.h->forced_local)) ++g->local_gotno;
  else ++g->global_gotno;
  return 1;
}

// Moves an input's entries into the GOT it now shares.
bool merge_into(mips_elf_kelv2got_hash *k2g, mips_elf_got_per_kelv_arg *arg,
                mips_got_info *into, uint32_t *count) {
  mips_got_info *old = k2g->g;
  const uint32_t lcount = old->local_gotno, gcount = old->global_gotno;
  const uint32_t local_before = into->local_gotno, global_before = into->global_gotno;
  k2g->g = into;
  htab_traverse(old->got_entries, mips_elf_make_got_per_kelv, arg);
  free_got(old);
  if (arg->okelv == nullptr) return false;
  KELV_ASSERT(into->local_gotno == local_before + lcount &&
                  into->global_gotno <= global_before + gcount,
              "elfxx-mips.c", __LINE__);
  *count = into->local_gotno + into->global_gotno;
  return true;
}

// Puts one input into the primary, the current GOT or a GOT of its own.
int mips_elf_merge_gots(void **kelv2got_, void *p) {
  auto *k2g = static_cast<mips_elf_kelv2got_hash *>(*kelv2got_);
  auto *arg = static_cast<mips_elf_got_per_kelv_arg *>(p);
  const uint32_t lcount = k2g->g->local_gotno, gcount = k2g->g->global_gotno;
  if (arg->primary == nullptr && lcount + gcount <= arg->max_count) {
    arg->primary = k2g->g;
    arg->primary_count = lcount + gcount;
  } else if (arg->primary != nullptr &&
             arg->primary_count + lcount + gcount <= arg->max_count) {
    if (!merge_into(k2g, arg, arg->primary, &arg->primary_count)) return 0;
  } else if (arg->current != nullptr &&
             arg->current_count + lcount + gcount <= arg->max_count) {
    if (!merge_into(k2g, arg, arg->current, &arg->current_count)) return 0;
  } else {
    // Also an input whose own entries are past reach: its offsets then
    // overflow when its relocations are applied.
    k2g->g->next = arg->current;
    arg->current = k2g->g;
    arg->current_count = lcount + gcount;
  }
  return 1;
}

// Marks the GOT symbols (no g) or gives a GOT's global entries their slots.
int mips_elf_set_global_got_offset(void **entryp, void *p) {
  auto *entry = static_cast<mips_got_entry *>(*entryp);
  auto *arg = static_cast<mips_elf_set_global_got_offset_arg *>(p);
  if (entry->akelv == nullptr || entry->symndx != -1 || entry->d.h->root.dynindx == -1) return 1;
  mips_elf_link_hash_entry *h = entry->d.h;
  if (arg->g == nullptr) {
    h->root.got.offset = static_cast<kelv_vma>(arg->value);
    return 1;
  }
  KELV_ASSERT(arg->g->global_gotsym == nullptr, "elfxx-mips.c", __LINE__);
  entry->gotidx = arg->value * static_cast<int32_t>(arg->g->assigned_gotno++);
  h->no_fn_stub = true;
  const uint16_t f = h->root.elf_link_hash_flags;
  if (arg->info->shared ||
      (elf_hash_table(arg->info)->dynamic_sections_created && (f & ELF_LINK_DEFD_DYNAMIC) != 0 &&
       (f & ELF_LINK_DEFD_REGULAR) == 0))
    ++arg->needed_relocs;
  return 1;
}

// One pass over the entries: false when an entry was re-filed (the table
// changed under the walk, so it starts again).
struct resolve_arg {
  htab_t table;
  bool changed;
};

int mips_elf_resolve_final_got_entry(void **entryp, void *p) {
  auto *arg = static_cast<resolve_arg *>(p);
  auto *entry = static_cast<mips_got_entry *>(*entryp);
  if (entry->akelv == nullptr || entry->symndx != -1) return 1;
  mips_elf_link_hash_entry *h = final_symbol(entry->d.h);
  if (h == entry->d.h) return 1;
  entry->d.h = h;
  // An entry for the final symbol already there keeps both in the table.
  void *found = htab_find(arg->table, entry);
  if (found != nullptr) return 1;
  htab_clear_slot(arg->table, entryp);
  void **slot = htab_find_slot(arg->table, entry, INSERT);
  if (slot != nullptr && *slot == nullptr) *slot = entry;
  arg->changed = true;
  return 0;
}

// Replaces indirect and warning symbols of g's entries by their final
// symbols.
void mips_elf_resolve_final_got_entries(mips_got_info *g) {
  resolve_arg arg{g->got_entries, false};
  do {
    arg.changed = false;
    htab_traverse(g->got_entries, mips_elf_resolve_final_got_entry, &arg);
  } while (arg.changed);
}

}  // namespace

mips_got_info *mips_elf_got_for_ikelv(mips_got_info *g, kelv *ibfd) {
  if (g->kelv2got == nullptr) return g;
  mips_elf_kelv2got_hash key{ibfd, nullptr};
  auto *p = static_cast<mips_elf_kelv2got_hash *>(htab_find(g->kelv2got, &key));
  return p != nullptr ? p->g : nullptr;
}

kelv_vma mips_elf_adjust_gp(kelv *abfd, mips_got_info *g, kelv *ibfd) {
  if (g == nullptr || g->kelv2got == nullptr) return 0;
  mips_got_info *ig = mips_elf_got_for_ikelv(g, ibfd);
  if (ig == nullptr) return 0;
  KELV_ASSERT(ig->next != nullptr, "elfxx-mips.c", __LINE__);
  if (ig->next == nullptr) return 0;
  return static_cast<kelv_vma>(static_cast<uint32_t>(ig->next->local_gotno +
                                                     ig->next->global_gotno)) *
         got_entry_size(abfd);
}

mips_got_info *mips_elf_multi_got_secondary(mips_got_info *g, kelv *ibfd) {
  if (g == nullptr || g->kelv2got == nullptr || ibfd == nullptr) return nullptr;
  mips_got_info *ig = mips_elf_got_for_ikelv(g, ibfd);
  return ig != nullptr && ig->next != g ? ig : nullptr;
}

kelv_vma mips_elf_multi_got_global_index(mips_got_info *ig, kelv *ibfd, elf_link_hash_entry *h) {
  KELV_ASSERT(h->dynindx != -1, "elfxx-mips.c", __LINE__);
  mips_got_entry key{};
  key.akelv = ibfd;
  key.symndx = -1;
  key.d.h = reinterpret_cast<mips_elf_link_hash_entry *>(h);
  auto *e = static_cast<mips_got_entry *>(htab_find(ig->got_entries, &key));
  KELV_ASSERT(e != nullptr && e->gotidx > 0, "elfxx-mips.c", __LINE__);
  return e != nullptr && e->gotidx > 0 ? static_cast<kelv_vma>(e->gotidx) : MINUS_ONE;
}

mips_got_info *mips_elf_primary_got(mips_got_info *g) {
  if (g == nullptr || g->next == nullptr) return g;
  mips_got_info *p = g->next;
  while (p->next != g) p = p->next;
  return p;
}

kelv_boolean mips_elf_multi_got(kelv *abfd, kelv_link_info *info, mips_got_info *g,
                                asection *got, kelv_vma pages_) {
  const uint32_t pages = static_cast<uint32_t>(pages_);
  g->kelv2got = htab_try_create(1, mips_elf_kelv2got_entry_hash, mips_elf_kelv2got_entry_eq,
                                nullptr);
  if (g->kelv2got == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  mips_elf_hash_table(info)->kelv2got = g->kelv2got;
  mips_elf_resolve_final_got_entries(g);

  mips_elf_got_per_kelv_arg arg{g->kelv2got, abfd, info, nullptr, nullptr, 0, 0, 0};
  htab_traverse(g->got_entries, mips_elf_make_got_per_kelv, &arg);
  if (arg.okelv == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  arg.max_count = 65519 / got_entry_size(abfd) - 2 - pages;
  htab_traverse(g->kelv2got, mips_elf_merge_gots, &arg);
  if (arg.okelv == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }

  // The output itself maps to the primary, made empty when no input's
  // GOT was small enough to start it.
  auto *output = static_cast<mips_elf_kelv2got_hash *>(std::malloc(sizeof(mips_elf_kelv2got_hash)));
  mips_got_info *primary = arg.primary != nullptr ? arg.primary : new_got(0);
  if (output == nullptr || primary == nullptr) {
    std::free(output);
    if (arg.primary == nullptr) free_got(primary);
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  g->next = primary;
  primary->next = arg.current;
  output->kelv_ = abfd;
  output->g = primary;
  void **loc = htab_find_slot(g->kelv2got, output, INSERT);
  if (loc == nullptr) {
    std::free(output);
    if (arg.primary == nullptr) free_got(primary);
    g->next = nullptr;
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  KELV_ASSERT(*loc == nullptr, "elfxx-mips.c", __LINE__);
  if (*loc == nullptr) *loc = output;
  else std::free(output);

  // Every GOT symbol has a slot in the primary; those its inputs do not
  // use go after the ones they do.
  g->assigned_gotno = g->global_gotno - primary->global_gotno;
  primary->global_gotno = g->global_gotno;
  mips_elf_set_global_got_offset_arg set{nullptr, 2, 0, info};
  htab_traverse(g->got_entries, mips_elf_set_global_got_offset, &set);
  set.value = 1;
  htab_traverse(primary->got_entries, mips_elf_set_global_got_offset, &set);
  if (!mips_elf_sort_hash_table(info, 1)) return false;

  // Layout: the primary first, then the secondaries, newest first; the
  // ring runs from the last GOT down to the primary and back to g, whose
  // counts sum to 0 so that the primary starts at index 0.
  g->next = g;
  g->local_gotno = 0u - primary->global_gotno;
  g->global_gotno = primary->global_gotno;
  uint32_t assign = 0;
  for (mips_got_info *gn = primary; gn != nullptr;) {
    mips_got_info *later = gn->next;
    assign += 2;
    gn->assigned_gotno = assign;
    gn->local_gotno += assign + pages;
    assign = gn->local_gotno + gn->global_gotno;
    gn->next = g->next;
    g->next = gn;
    gn = later;
  }
  got->_raw_size = static_cast<kelv_size_type>(g->next->local_gotno + g->next->global_gotno) *
                   got_entry_size(abfd);
  return true;
}

kelv_boolean mips_elf_finish_multi_got(kelv *output, kelv_link_info *info) {
  kelv *dynobj = elf_hash_table(info)->dynobj;
  mips_got_info *g = mips_elf_got_info(dynobj, nullptr);
  if (g == nullptr || g->next == nullptr) return true;
  mips_elf_resolve_final_got_entries(g);
  uint32_t needed = 0;
  for (mips_got_info *gn = g->next; gn->next != g; gn = gn->next) {
    mips_elf_resolve_final_got_entries(gn);
    const uint32_t s = gn->assigned_gotno;
    gn->assigned_gotno = gn->local_gotno;
    mips_elf_set_global_got_offset_arg set{gn, static_cast<int32_t>(got_entry_size(output)), 0,
                                           info};
    htab_traverse(gn->got_entries, mips_elf_set_global_got_offset, &set);
    KELV_ASSERT(gn->assigned_gotno - gn->local_gotno <= gn->global_gotno, "elfxx-mips.c",
                __LINE__);
    gn->assigned_gotno = s;
    needed += set.needed_relocs;
    if (info->shared) {
      // The loader relocates only the primary's local part itself.
      needed += gn->local_gotno - s;
      KELV_ASSERT(s == gn->next->local_gotno + gn->next->global_gotno + 2, "elfxx-mips.c",
                  __LINE__);
    }
  }
  if (needed != 0) mips_elf_allocate_dynamic_relocations(dynobj, needed);
  return true;
}

kelv_boolean mips_elf_multi_got_finish_dynamic_symbol(kelv *output, kelv_link_info *info,
                                                      elf_link_hash_entry *h,
                                                      const Elf_Internal_Sym *sym) {
  kelv *dynobj = elf_hash_table(info)->dynobj;
  asection *sgot = nullptr;
  mips_got_info *g = dynobj != nullptr && mips_elf_got_section(dynobj, true) != nullptr
                         ? mips_elf_got_info(dynobj, &sgot)
                         : nullptr;
  if (g == nullptr || g->next == nullptr || h->dynindx == -1 || sgot == nullptr) return true;
  kelv_vma value = sym->st_value;
  if (info->shared || h->root.type == kelv_link_hash_undefined ||
      h->root.type == kelv_link_hash_undefweak)
    value = 0;
  else if (value == 0)
    value = h->root.u.def.value;
  const unsigned int size = got_entry_size(output);
  mips_got_entry key{};
  key.akelv = output;
  key.symndx = -1;
  key.d.h = reinterpret_cast<mips_elf_link_hash_entry *>(h);
  for (mips_got_info *gn = g->next; gn->next != g; gn = gn->next) {
    auto *e = static_cast<mips_got_entry *>(htab_find(gn->got_entries, &key));
    if (e == nullptr || e->gotidx <= 0) continue;
    const kelv_vma off = static_cast<kelv_vma>(e->gotidx);
    if (sgot->contents == nullptr || off + size > sgot->_raw_size) {
      KELV_ASSERT(false, "elfxx-mips.c", __LINE__);
      continue;
    }
    if (size == 8) output->xvec->kelv_putx64(value, sgot->contents + off);
    else output->xvec->kelv_putx32(value, sgot->contents + off);
    if (info->shared ||
        (elf_hash_table(info)->dynamic_sections_created && elf_defined_only_dynamic(h))) {
      Elf_Internal_Rela rel[3]{};
      for (auto &r : rel) r.r_offset = off;
      rel[0].r_info = R_MIPS_REL32;
      kelv_vma addend = 0;
      if (!mips_elf_create_dynamic_relocation(output, info, rel,
                                              reinterpret_cast<mips_elf_link_hash_entry *>(h),
                                              nullptr, value, &addend, sgot))
        return false;
      KELV_ASSERT(addend == 0, "elfxx-mips.c", __LINE__);
    }
  }
  return true;
}

kelv_boolean mips_elf_multi_got_finish_sections(kelv *output, kelv_link_info *info) {
  kelv *dynobj = elf_hash_table(info)->dynobj;
  asection *sgot = nullptr;
  mips_got_info *g = dynobj != nullptr && mips_elf_got_section(dynobj, true) != nullptr
                         ? mips_elf_got_info(dynobj, &sgot)
                         : nullptr;
  if (g == nullptr || g->next == nullptr || sgot == nullptr || sgot->contents == nullptr)
    return true;
  const unsigned int size = got_entry_size(output);
  for (mips_got_info *gn = g->next; gn->next != g; gn = gn->next) {
    const uint32_t s = gn->next->local_gotno + gn->next->global_gotno;
    if ((static_cast<kelv_vma>(s) + 2) * size > sgot->_raw_size) {
      KELV_ASSERT(false, "elfxx-mips.c", __LINE__);
      continue;
    }
    kelv_byte *p = sgot->contents + static_cast<kelv_vma>(s) * size;
    if (size == 8) {
      output->xvec->kelv_putx64(0, p);
      output->xvec->kelv_putx64(kelv_vma{0x80000000} << 32, p + 8);
    } else {
      output->xvec->kelv_putx32(0, p);
      output->xvec->kelv_putx32(0x80000000, p + 4);
    }
    if (!info->shared) continue;
    for (uint32_t i = s + 2; i < gn->assigned_gotno; ++i) {
      Elf_Internal_Rela rel[3]{};
      for (auto &r : rel) r.r_offset = static_cast<kelv_vma>(i) * size;
      rel[0].r_info = R_MIPS_REL32;
      kelv_vma addend = 0;
      if (!mips_elf_create_dynamic_relocation(output, info, rel, nullptr, &kelv_abs_section, 0,
                                              &addend, sgot))
        return false;
      KELV_ASSERT(addend == 0, "elfxx-mips.c", __LINE__);
    }
  }
  return true;
}

void mips_elf_multi_got_free(htab_t kelv2got) {
  if (kelv2got == nullptr) return;
  // Several inputs share one GOT record: each is freed once.
  std::set<mips_got_info *> gots;
  htab_traverse_noresize(
      kelv2got,
      +[](void **slot, void *p) {
        auto *k2g = static_cast<mips_elf_kelv2got_hash *>(*slot);
        static_cast<std::set<mips_got_info *> *>(p)->insert(k2g->g);
        std::free(k2g);
        return 1;
      },
      &gots);
  for (mips_got_info *g : gots) free_got(g);
  htab_delete(kelv2got);
}
