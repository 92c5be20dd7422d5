// Section garbage collection of an ELF link: every section not reachable
// through relocations from a kept one is excluded; vtable relocations keep
// only the virtual functions some code uses. Also the GOT offsets of back
// ends that count GOT references.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

namespace {

// vtable_parent of a vtable that has no parent.
elf_link_hash_entry *const no_parent = reinterpret_cast<elf_link_hash_entry *>(~std::uintptr_t{0});

// One step leads from a warning entry to the symbol it wraps. The traversal callbacks below call
// it first, since the index, vtable and GOT fields they need are those of the real symbol.
elf_link_hash_entry *follow_warning(elf_link_hash_entry *h) {
  if (h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  return h;
}

using gc_mark_hook_fn = asection *(*)(asection *, kelv_link_info *, Elf_Internal_Rela *,
                                      elf_link_hash_entry *, Elf_Internal_Sym *);

// The local symbols of each input, read once for the whole mark: an input
// of many sections would otherwise read them again for every section.
using LocalSyms = std::map<kelv *, kelv_heap_ptr<Elf_Internal_Sym>>;

// Marks one section's relocation targets; the newly marked ELF sections go
// to the worklist.
bool mark_targets(kelv_link_info *info, asection *sec, gc_mark_hook_fn gc_mark_hook,
                  std::vector<asection *> &work, LocalSyms &locals) {
  if ((sec->flags & KELV_SEC_RELOC) == 0 || sec->reloc_count == 0) return true;
  kelv *input = sec->owner;
  const elf_backend_data *bed = get_elf_backend_data(input);
  elf_obj_tdata *t = elf_tdata(input);
  Elf_Internal_Shdr *symtab_hdr = &t->symtab_hdr;
  const auto [symcount, nlocsyms, extsymoff] = elf_split_symbols(input);
  Elf_Internal_Sym *isym = nullptr;
  if (nlocsyms != 0) {
    auto it = locals.find(input);
    if (it == locals.end()) {
      kelv_heap_ptr<Elf_Internal_Sym> read(
          kelv_elf_get_elf_syms(input, symtab_hdr, nlocsyms, 0, nullptr, nullptr, nullptr));
      if (read == nullptr) return false;
      it = locals.emplace(input, std::move(read)).first;
    }
    isym = it->second.get();
  }
  Elf_Internal_Rela *relstart = _kelv_elf_link_read_relocs(input, sec, nullptr, nullptr,
                                                           info->keep_memory);
  if (relstart == nullptr) return false;
  // The reader may have left the array in the section's data for later use; then it belongs to the
  // section, and only a private copy is freed.
  auto free_relocs = [&] {
    if (elf_section_data(sec)->relocs != relstart) std::free(relstart);
  };
  auto **sym_hashes = reinterpret_cast<elf_link_hash_entry **>(t->sym_hashes);
  kelv_size_type n = static_cast<kelv_size_type>(sec->reloc_count) * bed->s->int_rels_per_ext_rel;
  for (kelv_size_type i = 0; i < n; ++i) {
    Elf_Internal_Rela *rel = &relstart[i];
    unsigned long symndx = elf_r_sym(bed->s, rel->r_info);
    // Index 0 is the null symbol. Relocations of unused vtable slots were cleared to it by
    // elf_gc_smash_unused_vtentry_relocs, so the functions they pointed to are not reached from
    // here.
    if (symndx == 0) continue;
    // Relocation symbols index the input's own tables only.
    if (symndx >= symcount) {
      _kelv_error_handler(kelv_msg("%s: bad symbol index %lu in relocations of section %s"),
                          kelv_archive_filename(input), symndx, sec->name);
      kelv_set_error(kelv_error_bad_value);
      free_relocs();
      return false;
    }
    asection *rsec;
    // An index below nlocsyms does not prove a local symbol, so the binding decides too. Globals
    // are found by their distance from extsymoff: with extsymoff 10, index 12 is sym_hashes[2].
    if (symndx >= nlocsyms || elf_st_bind(isym[symndx].st_info) != STB_LOCAL) {
      elf_link_hash_entry *h = sym_hashes != nullptr && symndx >= extsymoff
                                   ? sym_hashes[symndx - extsymoff]
                                   : nullptr;
      rsec = gc_mark_hook(sec, info, rel, h, nullptr);
    } else {
      rsec = gc_mark_hook(sec, info, rel, nullptr, &isym[symndx]);
    }
    // Marking before queueing puts a section on the worklist at most once, so reference cycles
    // end. A section of another format is kept, but its relocations are not followed.
    if (rsec != nullptr && !rsec->gc_mark) {
      rsec->gc_mark = 1;
      if (rsec->owner != nullptr && rsec->owner->xvec->flavour == kelv_target_elf_flavour)
        work.push_back(rsec);
    }
  }
  free_relocs();
  return true;
}

// Marks a section and everything it reaches, through a worklist so that
// long reference chains cannot exhaust the stack.
bool elf_gc_mark(kelv_link_info *info, asection *sec, gc_mark_hook_fn gc_mark_hook,
                 LocalSyms &locals) {
  std::vector<asection *> work;
  sec->gc_mark = 1;
  work.push_back(sec);
  while (!work.empty()) {
    asection *s = work.back();
    work.pop_back();
    // A section group is kept whole: mark the ring of members.
    if (elf_section_data(s) != nullptr)
      elf_for_each_in_group(elf_next_in_group(s), [&](asection *g) {
        if (!g->gc_mark) {
          g->gc_mark = 1;
          work.push_back(g);
        }
      });
    if (!mark_targets(info, s, gc_mark_hook, work, locals)) return false;
  }
  return true;
}

struct SweepCount {
  kelv_size_type count;
  kelv_size_type swept;  // entries of swept sections, which keep their index
};

// Closes the gaps in the dynamic indexes: a surviving symbol takes the next number, while one
// defined in a dropped section keeps its old number and is only counted.
bool elf_gc_sweep_symbol(elf_link_hash_entry *h, SweepCount *c) {
  h = follow_warning(h);
  if (h->dynindx == -1) return true;
  if ((h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak) &&
      !h->root.u.def.section->gc_mark)
    ++c->swept;
  else
    h->dynindx = static_cast<int32_t>(c->count++);
  return true;
}

bool elf_gc_sweep(kelv_link_info *info,
                  kelv_boolean (*gc_sweep_hook)(kelv *, kelv_link_info *, asection *,
                                                const Elf_Internal_Rela *)) {
  for (kelv *sub = info->input_kelvs; sub != nullptr; sub = sub->link_next) {
    if (sub->xvec->flavour != kelv_target_elf_flavour) continue;
    for (asection *o = sub->sections; o != nullptr; o = o->next) {
      // These sections are kept even when nothing refers to them. This marking comes after the
      // walk, so it does not make their own relocations, such as those of debugging data, keep any
      // code.
      if ((o->flags & (KELV_SEC_LINKER_CREATED | KELV_SEC_DEBUGGING)) != 0) o->gc_mark = 1;
      if (o->gc_mark || (o->flags & KELV_SEC_EXCLUDE) != 0) continue;
      o->flags |= KELV_SEC_EXCLUDE;
      if (gc_sweep_hook != nullptr && (o->flags & KELV_SEC_RELOC) != 0 && o->reloc_count > 0) {
        Elf_Internal_Rela *relocs =
            _kelv_elf_link_read_relocs(sub, o, nullptr, nullptr, info->keep_memory);
        if (relocs == nullptr) return false;
        bool ok = gc_sweep_hook(sub, info, o, relocs);
        if (elf_section_data(o)->relocs != relocs) std::free(relocs);
        if (!ok) return false;
      }
    }
  }
  // The count keeps covering what the dynamic table will hold: the null
  // entry, the local dynamic symbols and every entry with an index (the
  // MIPS GOT sort, run before the final numbering, places its entries
  // below this count).
  elf_link_hash_table *htab = elf_hash_table(info);
  // The count starts at 1 for the null entry. With 2 local entries and 3 dynamic globals, one of
  // them swept, the kept globals get 3 and 4, c.count ends at 5 and dynsymcount becomes 6.
  SweepCount c{1, 0};
  for (auto *p = htab->dynlocal; p != nullptr; p = p->next) ++c.count;
  elf_link_hash_traverse(htab, elf_gc_sweep_symbol, &c);
  htab->dynsymcount = c.count + c.swept;
  return true;
}

// Gives the size in bytes of a vtable slot: a log_file_align of 3 gives 8. Without an owner there
// is no back end to ask, and 2 is assumed, giving 4.
unsigned int file_align_of(const elf_link_hash_entry *h) {
  const asection *sec = h->root.u.def.section;
  kelv *owner = sec != nullptr ? sec->owner : nullptr;
  unsigned int log = owner != nullptr ? get_elf_backend_data(owner)->s->log_file_align : 2;
  return 1u << log;
}

// Propagates the used entries from parents to children. The parent chain
// is walked with a bound, so that a cycle in a corrupt input ends the walk.
bool elf_gc_propagate_vtable_entries_used(elf_link_hash_entry *h, kelv_boolean *okp) {
  // A call through a parent class can land in a child's table, so a slot used in the parent must
  // count as used in the child. The walk goes up from h, collecting the tables still to be done:
  // for C, child of B, child of A, the chain is C, B, and B takes from A before C takes from B.
  h = follow_warning(h);
  std::vector<elf_link_hash_entry *> chain;
  for (elf_link_hash_entry *e = h; e->vtable_parent != nullptr && e->vtable_parent != no_parent;
       e = e->vtable_parent) {
    // The flag before slot 0 is set once a table holds its parents' uses, so the walk need go no
    // higher.
    if (e->vtable_entries_used != nullptr && e->vtable_entries_used[-1]) break;
    if (std::find(chain.begin(), chain.end(), e) != chain.end()) {
      // A vtable that inherits from itself: nothing more to learn.
      break;
    }
    chain.push_back(e);
  }
  // Parents first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    elf_link_hash_entry *e = *it;
    elf_link_hash_entry *parent = e->vtable_parent;
    if (e->vtable_entries_used != nullptr && e->vtable_entries_used[-1]) continue;
    // A child with no recorded use of its own takes over the parent's array itself, not a copy;
    // both then share the slots and the flag.
    if (e->vtable_entries_used == nullptr) {
      e->vtable_entries_used = parent->vtable_entries_used;
      e->vtable_entries_size = parent->vtable_entries_size;
    } else {
      e->vtable_entries_used[-1] = true;
      if (parent->vtable_entries_used != nullptr && e->vtable_entries_used != parent->vtable_entries_used) {
        unsigned int a = file_align_of(e);
        // A parent of 40 bytes and a child of 24 with 8-byte slots give n 5 and own 3, so only
        // slots 0 to 2 are merged.
        kelv_size_type n = parent->vtable_entries_size / a;
        kelv_size_type own = e->vtable_entries_size / a;
        // Entries past the child's own array are not the child's.
        if (n > own) n = own;
        for (kelv_size_type i = 0; i < n; ++i)
          if (parent->vtable_entries_used[i]) e->vtable_entries_used[i] = true;
      }
    }
  }
  (void)okp;
  return true;
}

// Clears a vtable's relocations for slots no code uses, so that marking does not reach the
// functions there. It needs the merged uses, so propagation must run first, and it has to finish
// before marking reads the relocations.
bool elf_gc_smash_unused_vtentry_relocs(elf_link_hash_entry *h, kelv_boolean *okp) {
  h = follow_warning(h);
  if (h->vtable_parent == nullptr) return true;
  if (h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak) {
    kelv_assert("elflink", 7986);
    return true;
  }
  asection *sec = h->root.u.def.section;
  kelv *input = sec->owner;
  if (input == nullptr || sec->reloc_count == 0) return true;
  const elf_backend_data *bed = get_elf_backend_data(input);
  // Asks for the array to be kept whatever info->keep_memory says: the edits below exist only in
  // memory, and mark_targets must get the same array when it reads this section.
  Elf_Internal_Rela *relstart = _kelv_elf_link_read_relocs(input, sec, nullptr, nullptr, true);
  if (relstart == nullptr) {
    *okp = false;
    return false;
  }
  unsigned int a = 1u << bed->s->log_file_align;
  kelv_vma lo = h->root.u.def.value, hi = lo + h->size;
  kelv_size_type n = static_cast<kelv_size_type>(sec->reloc_count) * bed->s->int_rels_per_ext_rel;
  for (kelv_size_type i = 0; i < n; ++i) {
    Elf_Internal_Rela *rel = &relstart[i];
    if (rel->r_offset < lo || rel->r_offset >= hi) continue;
    // With the table at 0x100 and 8-byte slots, a relocation at 0x110 gives entry 16, slot 2. A
    // slot past the recorded array, or a table with no array, counts as unused.
    kelv_vma entry = rel->r_offset - lo;
    if (h->vtable_entries_used != nullptr && entry < h->vtable_entries_size &&
        h->vtable_entries_used[entry / a])
      continue;
    rel->r_offset = rel->r_info = rel->r_addend = 0;
  }
  return true;
}

// A GOT slot of `size` bytes for each symbol still referenced.
template <unsigned size>
bool elf_gc_allocate_got_offsets(elf_link_hash_entry *h, kelv_vma *offset) {
  h = follow_warning(h);
  if (h->got.refcount > 0) {
    h->got.offset = *offset;
    *offset += size;
  } else {
    h->got.offset = static_cast<uint64_t>(-1);
  }
  return true;
}

// The order is fixed: merge vtable uses, clear unused slots, mark from the kept sections, then
// sweep. A link that the back end or the kind of output rules out returns true with no section
// excluded.
kelv_boolean gc_sections(kelv *abfd, kelv_link_info *info) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (!bed->can_gc_sections || info->relocatable || info->emitrelocations ||
      !is_elf_hash_table(info) || elf_hash_table(info)->dynamic_sections_created)
    return true;
  kelv_boolean ok = true;
  elf_link_hash_traverse(elf_hash_table(info), elf_gc_propagate_vtable_entries_used, &ok);
  if (!ok) return false;
  elf_link_hash_traverse(elf_hash_table(info), elf_gc_smash_unused_vtentry_relocs, &ok);
  if (!ok) return false;
  gc_mark_hook_fn gc_mark_hook = bed->gc_mark_hook;
  if (gc_mark_hook == nullptr) return true;
  LocalSyms locals;
  for (kelv *sub = info->input_kelvs; sub != nullptr; sub = sub->link_next) {
    if (sub->xvec->flavour != kelv_target_elf_flavour) continue;
    // The roots are the KELV_SEC_KEEP sections. One already marked was reached from an earlier
    // root, and its targets were followed then.
    for (asection *o = sub->sections; o != nullptr; o = o->next)
      if ((o->flags & KELV_SEC_KEEP) != 0 && !o->gc_mark &&
          !elf_gc_mark(info, o, gc_mark_hook, locals))
        return false;
  }
  return elf_gc_sweep(info, bed->gc_sweep_hook);
}

// The child is known only by its place, so its symbol is looked for among the input's globals: the
// one defined in sec at exactly offset. The parent is h, null for a table at the top of its
// hierarchy.
kelv_boolean gc_record_vtinherit(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                 kelv_vma offset) {
  elf_obj_tdata *t = elf_tdata(abfd);
  auto **sym_hashes = reinterpret_cast<elf_link_hash_entry **>(t->sym_hashes);
  // Unless bad_symtab is set, sym_hashes has no slots for the sh_info leading locals. With 480
  // bytes of 24-byte symbols and sh_info 12, 8 slots are searched; the comparison keeps the
  // unsigned subtraction from wrapping.
  kelv_size_type extsymcount = t->symtab_hdr.sh_size / elf_sizeof_sym(abfd);
  if (!t->bad_symtab) extsymcount = extsymcount > t->symtab_hdr.sh_info
                                        ? extsymcount - t->symtab_hdr.sh_info
                                        : 0;
  elf_link_hash_entry *child = nullptr;
  for (kelv_size_type i = 0; sym_hashes != nullptr && i < extsymcount; ++i) {
    elf_link_hash_entry *e = sym_hashes[i];
    if (e != nullptr &&
        (e->root.type == kelv_link_hash_defined || e->root.type == kelv_link_hash_defweak) &&
        e->root.u.def.section == sec && e->root.u.def.value == offset) {
      child = e;
      break;
    }
  }
  if (child == nullptr) {
    _kelv_error_handler("%s: %s+%lu: No symbol found for INHERIT", kelv_archive_filename(abfd),
                        sec->name, static_cast<unsigned long>(offset));
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  // The value no_parent differs from null, which would make the pass that clears unused slots skip
  // this table.
  child->vtable_parent = h != nullptr ? h : no_parent;
  return true;
}

kelv_boolean gc_record_vtentry(kelv *abfd, asection *sec, elf_link_hash_entry *h, kelv_vma addend) {
  // Against a local symbol: no vtable (only a global one is), so no entry
  // use to record.
  if (h == nullptr) return true;
  unsigned int a = 1u << get_elf_backend_data(abfd)->s->log_file_align;
  // The slot array grows to the entry's offset, so an offset no table
  // reaches (16 MiB of table: millions of virtual functions) is damage,
  // refused before it sizes the array.
  constexpr kelv_vma largest_table = kelv_vma{1} << 24;
  if (addend >= largest_table) {
    _kelv_error_handler("%s: %s+%#lx: invalid vtable entry offset", kelv_archive_filename(abfd),
                        sec->name, static_cast<unsigned long>(addend));
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  if (addend >= h->vtable_entries_size) {
    kelv_size_type size;
    // An undefined symbol has no size to go by, so the array reaches just past this entry: addend
    // 40 with 8-byte slots gives 48. A defined one of 64 bytes gets all 8 slots at once.
    if (h->root.type == kelv_link_hash_undefined) size = addend + a;
    else {
      size = h->size;
      if (addend >= size) size = addend + a;
    }
    size = (size + a - 1) & ~static_cast<kelv_size_type>(a - 1);
    // There is one flag more than there are slots: the extra one in front, reached as index -1,
    // tells propagation that the table is done.
    kelv_size_type bytes = (size / a + 1) * sizeof(kelv_boolean);
    // From the input's pool: arrays are shared between parents and children
    // and live as long as the inputs of the link.
    auto *ptr = static_cast<kelv_boolean *>(kelv_alloc(abfd, bytes));
    if (ptr != nullptr) {
      std::memset(ptr, 0, bytes);
      if (h->vtable_entries_used != nullptr)
        std::memcpy(ptr, h->vtable_entries_used - 1,
                    (h->vtable_entries_size / a + 1) * sizeof(kelv_boolean));
    }
    if (ptr == nullptr) return false;
    h->vtable_entries_used = ptr + 1;
    h->vtable_entries_size = size;
  }
  h->vtable_entries_used[addend / a] = true;
  return true;
}

}  // namespace

kelv_boolean _kelv_elf32_gc_sections(kelv *abfd, kelv_link_info *info) { return gc_sections(abfd, info); }
kelv_boolean _kelv_elf64_gc_sections(kelv *abfd, kelv_link_info *info) { return gc_sections(abfd, info); }
kelv_boolean _kelv_elf32_gc_record_vtinherit(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                             kelv_vma offset) {
  return gc_record_vtinherit(abfd, sec, h, offset);
}
kelv_boolean _kelv_elf64_gc_record_vtinherit(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                             kelv_vma offset) {
  return gc_record_vtinherit(abfd, sec, h, offset);
}
kelv_boolean _kelv_elf32_gc_record_vtentry(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                           kelv_vma addend) {
  return gc_record_vtentry(abfd, sec, h, addend);
}
kelv_boolean _kelv_elf64_gc_record_vtentry(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                           kelv_vma addend) {
  return gc_record_vtentry(abfd, sec, h, addend);
}

namespace {

kelv_boolean finalize_got_offsets(kelv *abfd, kelv_link_info *info, bool elf64) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // A back end that wants a separate .got.plt keeps the header there, so the offsets given here
  // start at 0.
  kelv_vma gotoff = bed->want_got_plt ? 0 : bed->got_header_size;
  const unsigned int entsize = elf64 ? 8 : 4;
  for (kelv *i = info->input_kelvs; i != nullptr; i = i->link_next) {
    if (i->xvec->flavour != kelv_target_elf_flavour) continue;
    auto *local_got = static_cast<int64_t *>(elf_tdata(i)->local_got);
    if (local_got == nullptr) continue;
    elf_obj_tdata *t = elf_tdata(i);
    kelv_size_type locsymcount =
        t->bad_symtab ? t->symtab_hdr.sh_size / elf_sizeof_sym(i) : t->symtab_hdr.sh_info;
    // The same array holds counts on entry and offsets on return, so this pass must run only once.
    // From offset 12 with 4-byte slots, counts 2, 0, 1 become 12, -1, 16, and the next free offset
    // is 20.
    for (kelv_size_type j = 0; j < locsymcount; ++j) {
      if (local_got[j] > 0) {
        local_got[j] = static_cast<int64_t>(gotoff);
        gotoff += entsize;
      } else {
        local_got[j] = -1;
      }
    }
  }
  // Globals go on where the last local slot ended, so the two kinds do not overlap.
  elf_link_hash_traverse(elf_hash_table(info),
                         elf64 ? elf_gc_allocate_got_offsets<8> : elf_gc_allocate_got_offsets<4>,
                         &gotoff);
  return true;
}

}  // namespace

kelv_boolean _kelv_elf32_gc_common_finalize_got_offsets(kelv *abfd, kelv_link_info *info) {
  return finalize_got_offsets(abfd, info, false);
}
kelv_boolean _kelv_elf64_gc_common_finalize_got_offsets(kelv *abfd, kelv_link_info *info) {
  return finalize_got_offsets(abfd, info, true);
}
// The offsets must be in place before the final link, which is skipped if assigning them fails.
kelv_boolean _kelv_elf32_gc_common_final_link(kelv *abfd, kelv_link_info *info) {
  return finalize_got_offsets(abfd, info, false) && kelv_elf32_kelv_final_link(abfd, info);
}
kelv_boolean _kelv_elf64_gc_common_final_link(kelv *abfd, kelv_link_info *info) {
  return finalize_got_offsets(abfd, info, true) && kelv_elf64_kelv_final_link(abfd, info);
}
