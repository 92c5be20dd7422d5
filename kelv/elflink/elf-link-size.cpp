// Sizing the dynamic sections of an ELF link: symbol flags settled, dynamic
// symbols adjusted by the back end, versions assigned and their sections
// built, the .dynamic tags added, the dynamic symbols numbered, .dynsym and
// .hash sized and the dynamic string table finalised.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

namespace {

// A warning entry merely wraps the real symbol, so flags and indexes have to be read from the
// entry it links to. One link is followed.
elf_link_hash_entry *follow_warning(elf_link_hash_entry *h) {
  if (h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  return h;
}

bool is_def(const elf_link_hash_entry *h) {
  return h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak;
}

// Gives null when the link has no dynamic object, so callers test the result before using a hook.
const elf_backend_data *dynobj_bed(kelv_link_info *info) {
  kelv *dynobj = elf_hash_table(info)->dynobj;
  return dynobj != nullptr ? get_elf_backend_data(dynobj) : nullptr;
}

// Hides a symbol through the back end's hook where there is one, since a back end may keep symbol
// data of its own, and through the generic routine otherwise.
void hide(kelv_link_info *info, elf_link_hash_entry *h, bool force_local) {
  const elf_backend_data *bed = dynobj_bed(info);
  if (bed != nullptr && bed->elf_backend_hide_symbol != nullptr)
    bed->elf_backend_hide_symbol(info, h, force_local);
  else
    _kelv_elf_link_hash_hide_symbol(info, h, force_local);
}

// Cuts a name at its first version character, so both foo@V1 and foo@@V1 give foo. Version script
// patterns are matched against this part.
std::string bare_name(const char *name) {
  const char *p = std::strchr(name, ELF_VER_CHR);
  return p == nullptr ? std::string(name) : std::string(name, static_cast<std::size_t>(p - name));
}

}  // namespace

// Settles who defines and who references a symbol before anything relies on those flags. Both the
// version pass and the adjust pass call it, so it has to stand being run repeatedly on one symbol.
// When recording a dynamic symbol fails, it sets eif->failed as well as returning false.
bool _kelv_elf_fix_symbol_flags(elf_link_hash_entry *h, elf_info_failed *eif) {
  kelv_link_info *info = eif->info;
  if (elf_link_flag(h, ELF_LINK_NOT_FROM_ELF)) {
    elf_link_hash_entry *r = h;
    while (r->root.type == kelv_link_hash_indirect)
      r = reinterpret_cast<elf_link_hash_entry *>(r->root.u.i.link);
    // Files in other formats do not set the ELF flags, so they are worked out from the final
    // state. An undefined symbol, or one defined in an ELF file, was referenced from the other
    // file; a definition owned by anything else counts as a regular one.
    if (!is_def(r)) {
      r->elf_link_hash_flags |= ELF_LINK_REFD_REGULAR | ELF_LINK_REFD_REGULAR_STRONG;
    } else {
      kelv *owner = r->root.u.def.section->owner;
      if (owner != nullptr && owner->xvec->flavour == kelv_target_elf_flavour)
        r->elf_link_hash_flags |= ELF_LINK_REFD_REGULAR | ELF_LINK_REFD_REGULAR_STRONG;
      else
        r->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
    }
    // A shared object that defines or references the symbol must be able to meet it at run time,
    // so it needs a dynamic symbol entry.
    if (r->dynindx == -1 &&
        (elf_link_flag(r, ELF_LINK_DEFD_DYNAMIC) || elf_link_flag(r, ELF_LINK_REFD_DYNAMIC)) &&
        !_kelv_elf_link_record_dynamic_symbol(info, r)) {
      eif->failed = true;
      return false;
    }
  } else if (is_def(h) && !elf_link_flag(h, ELF_LINK_DEFD_REGULAR)) {
    // Here the symbol was seen first in an ELF file, yet its definition may come from another
    // format, or be an absolute one with no owner that no shared object defines. Either way it
    // counts as a regular definition.
    asection *sec = h->root.u.def.section;
    kelv *owner = sec->owner;
    if ((owner != nullptr && owner->xvec->flavour != kelv_target_elf_flavour) ||
        (owner == nullptr && kelv_is_abs_section(sec) && !elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC)))
      h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
  }

  // A defined symbol that carries neither definition flag, and whose section does not belong to a
  // shared object, has its definition in the output itself. Without the flag, later passes would
  // treat it as not defined by the link.
  if (h->root.type == kelv_link_hash_defined && elf_link_flag(h, ELF_LINK_REFD_REGULAR) &&
      !elf_link_flag(h, ELF_LINK_DEFD_REGULAR) && !elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC) &&
      (h->root.u.def.section->owner == nullptr ||
       (h->root.u.def.section->owner->flags & KELV_DYNAMIC) == 0))
    h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;

  // In a shared library, a call to a symbol bound inside the library needs no PLT entry. Internal
  // and hidden symbols are also forced local; protected ones, and default ones under symbolic
  // binding, lose just the PLT and stay visible.
  if (elf_link_flag(h, ELF_LINK_WANTS_PLT) && info->shared && is_elf_hash_table(info) &&
      (info->symbolic || elf_visibility(h) != STV_DEFAULT) &&
      elf_link_flag(h, ELF_LINK_DEFD_REGULAR)) {
    unsigned int vis = elf_visibility(h);
    hide(info, h, vis == STV_INTERNAL || vis == STV_HIDDEN);
  }
  // An undefined weak symbol with restricted visibility may not be satisfied by another module, so
  // there is no reason to keep it dynamic.
  if (h->root.type == kelv_link_hash_undefweak && elf_visibility(h) != STV_DEFAULT)
    hide(info, h, true);

  // h is a weak alias of a definition in a shared object, reached through weakdef. Both names
  // stand for one object, so what is known about the alias must reach the real symbol too.
  if (h->weakdef != nullptr) {
    elf_link_hash_entry *t = h;
    if (t->root.type == kelv_link_hash_indirect)
      t = reinterpret_cast<elf_link_hash_entry *>(t->root.u.i.link);
    elf_link_hash_entry *weakdef = h->weakdef;
    KELV_ASSERT(is_def(t), "elflink", 2299);
    KELV_ASSERT(is_def(weakdef), "elflink", 2301);
    KELV_ASSERT(elf_link_flag(weakdef, ELF_LINK_DEFD_DYNAMIC), "elflink", 2303);
    // Once a regular file defines the real symbol, the two names no longer share one address, and
    // the tie is cut. Otherwise the back end merges the alias's flags into the real symbol.
    if (elf_link_flag(weakdef, ELF_LINK_DEFD_REGULAR)) {
      t->weakdef = nullptr;
    } else {
      const elf_backend_data *bed = dynobj_bed(info);
      if (bed != nullptr && bed->elf_backend_copy_indirect_symbol != nullptr)
        bed->elf_backend_copy_indirect_symbol(bed, weakdef, t);
    }
  }
  return true;
}

// Decides whether a symbol needs back end work, such as a PLT entry or a copy relocation, and has
// it done once. The pass over the table ignores the return value and checks eif->failed, so a real
// error has to set that flag.
bool _kelv_elf_adjust_dynamic_symbol(elf_link_hash_entry *h, elf_info_failed *eif) {
  kelv_link_info *info = eif->info;
  if (!is_elf_hash_table(info)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  // The wrapper itself gets no PLT or GOT slot; its offsets are reset and the work moves on to the
  // real symbol.
  if (h->root.type == kelv_link_hash_warning) {
    h->plt = htab->init_offset;
    h->got = htab->init_offset;
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  }
  if (h->root.type == kelv_link_hash_indirect) return true;
  if (!_kelv_elf_fix_symbol_flags(h, eif)) return false;

  // Without a wish for a PLT entry, a symbol needs work just when its definition comes from shared
  // objects alone and either a regular file references it or its real definition, reached through
  // weakdef, is already dynamic. The rest have their PLT offset reset and are left alone.
  if (!elf_link_flag(h, ELF_LINK_WANTS_PLT) &&
      (!elf_defined_only_dynamic(h) ||
       (!elf_link_flag(h, ELF_LINK_REFD_REGULAR) &&
        (h->weakdef == nullptr || h->weakdef->dynindx == -1)))) {
    h->plt = htab->init_offset;
    return true;
  }
  // The mark is set after the test above, not before it. A symbol skipped there stays unmarked, so
  // it can still be adjusted later, when a weak alias sets ELF_LINK_REFD_REGULAR on it.
  if (elf_link_flag(h, ELF_LINK_ADJUSTED)) return true;
  h->elf_link_hash_flags |= ELF_LINK_ADJUSTED;

  // The real definition is adjusted before its alias, so the back end can give the alias the place
  // already chosen. Setting the reference flag first is what gets the real symbol past the test
  // above.
  if (h->weakdef != nullptr) {
    h->weakdef->elf_link_hash_flags |= ELF_LINK_REFD_REGULAR;
    if (!_kelv_elf_adjust_dynamic_symbol(h->weakdef, eif)) return false;
  }
  if (h->size == 0 && h->type == STT_NOTYPE && !elf_link_flag(h, ELF_LINK_WANTS_PLT))
    _kelv_error_handler(kelv_msg("warning: type and size of dynamic symbol `%s' are not defined"),
                        h->root.root.string);

  const elf_backend_data *bed = dynobj_bed(info);
  if (bed != nullptr && bed->elf_backend_adjust_dynamic_symbol != nullptr &&
      !bed->elf_backend_adjust_dynamic_symbol(info, h)) {
    eif->failed = true;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Versions.

namespace {

// An expression without a match function matches nothing.
bool pattern_matches(kelv_elf_version_expr *e, const char *name) {
  return e->match != nullptr && e->match(e, name) != 0;
}

}  // namespace

// Makes a symbol dynamic when the link exports all its symbols. Symbols that are already dynamic,
// or that no regular file defines or references, are passed over.
bool _kelv_elf_export_symbol(elf_link_hash_entry *h, elf_info_failed *eif) {
  if (h->root.type == kelv_link_hash_indirect) return true;
  h = follow_warning(h);
  if (h->dynindx != -1 ||
      (h->elf_link_hash_flags & (ELF_LINK_DEFD_REGULAR | ELF_LINK_REFD_REGULAR)) == 0)
    return true;
  // Without a version script everything is exported. With one, the first version that has a
  // matching pattern decides, its globals before its locals, and a name that matches nothing stays
  // out. Given a global foo and a local *, foo is exported and bar is not.
  bool bed_export = true;
  if (eif->verdefs != nullptr) {
    bed_export = false;
    for (kelv_elf_version_tree *t = eif->verdefs; t != nullptr && !bed_export; t = t->next) {
      bool decided = false;
      for (kelv_elf_version_expr *d = t->globals; d != nullptr; d = d->next)
        if (pattern_matches(d, h->root.root.string)) {
          bed_export = decided = true;
          break;
        }
      if (decided) break;
      for (kelv_elf_version_expr *d = t->locals; d != nullptr; d = d->next)
        if (pattern_matches(d, h->root.root.string)) {
          decided = true;
          break;
        }
      if (decided) break;
    }
  }
  if (bed_export && !_kelv_elf_link_record_dynamic_symbol(eif->info, h)) {
    eif->failed = true;
    return false;
  }
  return true;
}

// Gives a symbol defined in a regular file its version, from the name itself if it carries one and
// otherwise from the script's patterns. It also hides names that the script makes local. Failures
// are reported through sinfo->failed, which the caller checks after the pass.
bool _kelv_elf_link_assign_sym_version(elf_link_hash_entry *h, elf_assign_sym_version_info *sinfo) {
  kelv_link_info *info = sinfo->info;
  h = follow_warning(h);
  elf_info_failed eif{false, info, sinfo->verdefs};
  if (!_kelv_elf_fix_symbol_flags(h, &eif)) {
    if (eif.failed) sinfo->failed = true;
    return false;
  }
  // A version defined by this output belongs just to symbols it defines; those from shared objects
  // are handled in _kelv_elf_link_find_version_dependencies.
  if (!elf_link_flag(h, ELF_LINK_DEFD_REGULAR)) return true;

  const char *p = std::strchr(h->root.root.string, ELF_VER_CHR);
  if (p != nullptr && h->verinfo.vertree == nullptr) {
    // One version character makes a non-default version, which is marked hidden; two make the
    // default one. So foo@V1 is hidden and foo@@V1 is not.
    bool hidden = true;
    ++p;
    if (*p == ELF_VER_CHR) {
      hidden = false;
      ++p;
    }
    // With nothing after the version character there is no version to look up, and just the hidden
    // mark is kept.
    if (*p == '\0') {
      if (hidden) h->elf_link_hash_flags |= ELF_LINK_VERSION_HIDDEN;
      return true;
    }
    // t is declared outside the loop because its value afterwards matters: a match breaks out with
    // t set, and null means the script does not name this version.
    kelv_elf_version_tree *t;
    for (t = sinfo->verdefs; t != nullptr; t = t->next) {
      if (t->name == nullptr || std::strcmp(t->name, p) != 0) continue;
      h->verinfo.vertree = t;
      t->used = true;
      std::string bare = bare_name(h->root.root.string);
      bool global = false;
      for (kelv_elf_version_expr *d = t->globals; d != nullptr; d = d->next)
        if (pattern_matches(d, bare.c_str())) {
          global = true;
          break;
        }
      // Locals are consulted just when no global pattern of the same version matched, so a global
      // entry wins over a local *.
      if (!global)
        for (kelv_elf_version_expr *d = t->locals; d != nullptr; d = d->next)
          if (pattern_matches(d, bare.c_str())) {
            if (h->dynindx != -1 && info->shared && !info->export_dynamic) hide(info, h, true);
            break;
          }
      break;
    }
    if (t == nullptr) {
      if (info->executable) {
        // A symbol that is not dynamic will not appear in the version tables, so no version is
        // made for it.
        if (h->dynindx == -1) return true;
        // A version the script does not name: made for the executable.
        auto *nt = static_cast<kelv_elf_version_tree *>(
            kelv_zalloc(sinfo->output_kelv, sizeof(kelv_elf_version_tree)));
        if (nt == nullptr) {
          sinfo->failed = true;
          return false;
        }
        // The name is not copied: it points into the symbol's own name, which must last as long as
        // the version tree.
        nt->name = p;
        nt->name_indx = static_cast<unsigned int>(-1);
        nt->used = true;
        unsigned int n = 0;
        // The walk both counts the versions and ends at the tail link, where the new one is
        // attached. If the list was empty, this changes sinfo->verdefs itself, which is why the
        // caller reads that field back.
        kelv_elf_version_tree **pp = &sinfo->verdefs;
        for (; *pp != nullptr; pp = &(*pp)->next) ++n;
        // Numbers start at 1, but an anonymous version at the head holds number 0 and must not be
        // counted. After versions 1 and 2 the new one is 3; after a lone version 0 it is 1.
        nt->vernum = n + (sinfo->verdefs != nullptr && sinfo->verdefs->vernum == 0 ? 0 : 1);
        *pp = nt;
        h->verinfo.vertree = nt;
      } else {
        // A shared library has to declare its versions in the script, so an unknown one is an
        // error here and not a new version.
        _kelv_error_handler(kelv_msg("%s: undefined versioned symbol name %s"),
                            sinfo->output_kelv->filename, h->root.root.string);
        kelv_set_error(kelv_error_bad_value);
        sinfo->failed = true;
        return false;
      }
    }
    if (hidden) h->elf_link_hash_flags |= ELF_LINK_VERSION_HIDDEN;
  }

  // A name without a version takes one from the script. A global match ends the search at once; a
  // local match is held in local_ver and applied after the loop.
  if (h->verinfo.vertree == nullptr && sinfo->verdefs != nullptr) {
    kelv_elf_version_tree *local_ver = nullptr;
    bool done = false;
    for (kelv_elf_version_tree *t = sinfo->verdefs; t != nullptr && !done; t = t->next) {
      bool symver_only = false;
      for (kelv_elf_version_expr *d = t->globals; d != nullptr; d = d->next) {
        if (!pattern_matches(d, h->root.root.string)) continue;
        // The symver mark says this pattern's versioned name has a definition of its own, so the
        // plain name must not claim the same version. Unless another pattern of this version takes
        // it, the plain symbol is hidden below.
        if (d->symver) {
          symver_only = true;
          continue;
        }
        h->verinfo.vertree = t;
        // Marks the pattern as met by a symbol; the check for undefined versions in
        // add_generic_entries reports literal patterns without this mark.
        d->script = 1;
        // A global match in a later version overrides a match-all local noted in an earlier one.
        local_ver = nullptr;
        symver_only = false;
        done = true;
        break;
      }
      if (done) break;
      if (symver_only) hide(info, h, true);
      for (kelv_elf_version_expr *d = t->locals; d != nullptr; d = d->next) {
        // A match-all local only notes the version: a later version's
        // match-all, or any named local, takes its place.
        if (d->pattern != nullptr && std::strcmp(d->pattern, "*") == 0) {
          local_ver = t;
          continue;
        }
        if (pattern_matches(d, h->root.root.string)) {
          local_ver = t;
          done = true;
          break;
        }
      }
    }
    // The symbol keeps the version whose local pattern matched, but it is forced local just in a
    // shared link without export_dynamic, and if it had been made dynamic.
    if (local_ver != nullptr) {
      h->verinfo.vertree = local_ver;
      if (h->dynindx != -1 && info->shared && !info->export_dynamic) hide(info, h, true);
    }
  }
  return true;
}

// Collects the versions that the output needs from shared objects, grouped by library under
// verref. Each library and each of its version names gets one record, however many symbols use it.
bool _kelv_elf_link_find_version_dependencies(elf_link_hash_entry *h, elf_find_verdep_info *rinfo) {
  h = follow_warning(h);
  if (!elf_defined_only_dynamic(h) || h->dynindx == -1 || h->verinfo.verdef == nullptr)
    return true;
  Elf_Internal_Verdef *vd = h->verinfo.verdef;
  elf_obj_tdata *ot = elf_tdata(rinfo->output_kelv);
  Elf_Internal_Verneed *t;
  // A break leaves t at the library's record, so null after the loop means the library is new.
  // Version names are compared by pointer, which relies on symbols of one version sharing a single
  // string.
  for (t = ot->verref; t != nullptr; t = t->vn_nextref) {
    if (t->vn_kelv != vd->vd_kelv) continue;
    for (Elf_Internal_Vernaux *a = t->vn_auxptr; a != nullptr; a = a->vna_nextptr)
      if (a->vna_nodename == vd->vd_nodename) return true;
    break;
  }
  if (t == nullptr) {
    t = static_cast<Elf_Internal_Verneed *>(kelv_zalloc(rinfo->output_kelv, sizeof *t));
    if (t == nullptr) {
      rinfo->failed = true;
      return false;
    }
    // New records go to the front of their lists. Their order does not matter, because
    // build_verrefs writes whatever order it finds.
    t->vn_kelv = vd->vd_kelv;
    t->vn_nextref = ot->verref;
    ot->verref = t;
  }
  auto *a = static_cast<Elf_Internal_Vernaux *>(kelv_zalloc(rinfo->output_kelv, sizeof(Elf_Internal_Vernaux)));
  if (a == nullptr) {
    rinfo->failed = true;
    return false;
  }
  a->vna_nodename = vd->vd_nodename;
  a->vna_flags = vd->vd_flags;
  a->vna_nextptr = t->vn_auxptr;
  t->vn_auxptr = a;
  // The version index is one more than the running number, and numbering goes on after the
  // output's own definitions. With no definitions vers starts at 1 and the first needed version
  // gets 2; with cverdefs 3 it gets 4.
  vd->vd_exp_refno = rinfo->vers++;
  a->vna_other = static_cast<uint16_t>(vd->vd_exp_refno + 1);
  return true;
}

// ---------------------------------------------------------------------------
// Sizing.

namespace {

// Bucket counts for .hash when the link is not optimised, in rising order. The closing zero ends
// the search loop, which also looks one element ahead, so it must stay last.
constexpr unsigned long elf_buckets[] = {1,   3,    17,   37,   67,   97,   131,  197,  263,
                                         521, 1031, 2053, 4099, 8209, 16411, 32771, 0};
static_assert(sizeof elf_buckets / sizeof elf_buckets[0] == 17);

// Replaces a symbol's index in the string table by its final byte offset. The field has the same
// type before and after, so this belongs strictly after the table is finalised.
bool elf_adjust_dynstr_offsets(elf_link_hash_entry *h, elf_strtab_hash *dynstr) {
  h = follow_warning(h);
  if (h->dynindx != -1)
    h->dynstr_index = static_cast<uint32_t>(_kelv_elf_strtab_offset(dynstr, h->dynstr_index));
  return true;
}

}  // namespace

// Chooses the number of buckets for .hash. The answer is at least 1 on success, which leaves 0
// free to mean that memory ran out.
unsigned long compute_bucket_count(kelv_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  kelv_size_type dynsymcount = htab->dynsymcount;
  std::unique_ptr<unsigned long[]> hashcodes(new (std::nothrow) unsigned long[dynsymcount ? dynsymcount : 1]);
  if (hashcodes == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return 0;
  }
  // The callback writes hash codes through the cursor and moves it on, so the distance covered is
  // the number of symbols hashed. That may be less than dynsymcount, which sizes the array.
  unsigned long *cursor = hashcodes.get();
  elf_link_hash_traverse(htab, elf_collect_hash_codes, &cursor);
  unsigned long nsyms = static_cast<unsigned long>(cursor - hashcodes.get());
  unsigned long best_size = 0;
  if (!info->optimize) {
    // Takes the largest listed size that does not exceed the symbol count: 40 symbols give 37
    // buckets, and 2 symbols give 1. Counts past the last entry stay at 32771.
    for (unsigned int i = 0; elf_buckets[i] != 0; ++i) {
      best_size = elf_buckets[i];
      if (dynsymcount < elf_buckets[i + 1]) break;
    }
  } else {
    // The optimised search tries each size from a quarter of the hashed symbols up to just below
    // twice their number, and keeps the cheapest. With no symbols the loop does not run and
    // best_size stays 0, which the return statement turns into 1.
    unsigned long minsize = nsyms / 4;
    if (minsize == 0) minsize = 1;
    unsigned long maxsize = nsyms * 2;
    best_size = maxsize;
    uint64_t best_chlen = ~uint64_t{0};
    std::unique_ptr<unsigned long[]> counts(new (std::nothrow) unsigned long[maxsize ? maxsize : 1]);
    if (counts == nullptr) {
      kelv_set_error(kelv_error_no_memory);
      return 0;
    }
    const kelv *dynobj = htab->dynobj;
    unsigned int addr_bytes = dynobj != nullptr && get_elf_backend_data(dynobj)->s->arch_size == 64 ? 8 : 4;
    for (unsigned long i = minsize; i < maxsize; ++i) {
      std::memset(counts.get(), 0, i * sizeof(unsigned long));
      for (unsigned long j = 0; j < nsyms; ++j) ++counts[hashcodes[j] % i];
      // The cost is the fixed table size plus the square of every chain length, so long chains
      // weigh heavily. Four symbols with 4-byte words, spread 2, 1 and 1, cost 24 + 6 = 30.
      uint64_t max = (2 + static_cast<uint64_t>(nsyms)) * addr_bytes;
      for (unsigned long j = 0; j < i; ++j)
        max += static_cast<uint64_t>(static_cast<uint32_t>(counts[j]) * static_cast<uint32_t>(counts[j]));
      // Large tables are penalised by the square of the 4096-byte blocks their buckets span. With
      // 8-byte words, 512 buckets fill one block, so 600 buckets give a factor of 2 and a cost
      // four times as high.
      uint64_t fact = i / (4096 / addr_bytes) + 1;
      max *= fact * fact;
      // The strict comparison lets the smaller of two equally cheap sizes win.
      if (max < best_chlen) {
        best_chlen = max;
        best_size = i;
      }
    }
  }
  // A table without buckets cannot be searched (and .hash is filled by
  // dividing by their count): at least one.
  return best_size == 0 ? 1 : best_size;
}

// Fixes the layout of the dynamic string table and then rewrites every place that stored an index
// into it: .dynamic, the local and global dynamic symbols, and both version sections. An index is
// turned into an offset exactly once, so this must run once, after the last string was added.
bool elf_finalize_dynstr(kelv *output, kelv_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  elf_strtab_hash *dynstr = htab->dynstr;
  _kelv_elf_strtab_finalize(dynstr);
  kelv *dynobj = htab->dynobj;
  const elf_backend_data *bed = get_elf_backend_data(dynobj);
  asection *sdyn = kelv_get_section_by_name(dynobj, ".dynamic");
  if (sdyn == nullptr) {
    kelv_assert("elflink", 2730);
    return true;
  }
  std::size_t entsize = bed->s->sizeof_dyn;
  for (kelv_size_type off = 0; sdyn->contents != nullptr && off + entsize <= sdyn->_raw_size;
       off += entsize) {
    Elf_Internal_Dyn dyn;
    bed->s->swap_dyn_in(dynobj, sdyn->contents + off, &dyn);
    switch (dyn.d_tag) {
      // DT_STRSZ was added while the table could still grow, so its value is replaced by the final
      // size.
      case DT_STRSZ: dyn.d_un.d_val = _kelv_elf_strtab_size(dynstr); break;
      case DT_NEEDED:
      case DT_SONAME:
      case DT_RPATH:
      case DT_RUNPATH:
      case DT_FILTER:
      case DT_AUXILIARY: dyn.d_un.d_val = _kelv_elf_strtab_offset(dynstr, dyn.d_un.d_val); break;
      // This continue belongs to the for loop: entries that hold no string skip the write below
      // and keep their bytes.
      default: continue;
    }
    bed->s->swap_dyn_out(dynobj, &dyn, sdyn->contents + off);
  }
  // Local dynamic symbols sit in a list of their own, outside the hash table, so the traversal
  // below does not reach them.
  for (auto *e = htab->dynlocal; e != nullptr; e = e->next)
    e->isym.st_name = static_cast<uint32_t>(_kelv_elf_strtab_offset(dynstr, e->isym.st_name));
  elf_link_hash_traverse(htab, elf_adjust_dynstr_offsets, dynstr);

  // The string indexes of the version sections, as built (contiguous).
  elf_obj_tdata *ot = elf_tdata(output);
  asection *s = kelv_get_section_by_name(dynobj, ".gnu.version_d");
  if (ot->cverdefs != 0 && s != nullptr && s->contents != nullptr) {
    kelv_byte *p = s->contents, *end = s->contents + s->_raw_size;
    for (;;) {
      // A definition is a 20-byte header followed by vd_cnt 8-byte name records. The length tests
      // keep a wrong count from carrying the walk past the end of the section.
      if (end - p < 20) break;
      Elf_Internal_Verdef def;
      _kelv_elf_swap_verdef_in(output, p, &def);
      kelv_byte *a = p + 20;
      for (unsigned int i = 0; i < def.vd_cnt && end - a >= 8; ++i, a += 8) {
        Elf_Internal_Verdaux defaux;
        _kelv_elf_swap_verdaux_in(output, a, &defaux);
        defaux.vda_name = static_cast<uint32_t>(_kelv_elf_strtab_offset(dynstr, defaux.vda_name));
        _kelv_elf_swap_verdaux_out(output, &defaux, a);
      }
      // vd_next just signals the end here. Definitions lie back to back, so the next one starts
      // where the name records stopped.
      if (def.vd_next == 0) break;
      p = a;
    }
  }
  s = kelv_get_section_by_name(dynobj, ".gnu.version_r");
  if (ot->verref != nullptr && s != nullptr && s->contents != nullptr) {
    kelv_byte *p = s->contents, *end = s->contents + s->_raw_size;
    for (;;) {
      // Needed versions have the same shape, with 16 bytes for the library header and 16 for each
      // version. Both levels hold a string: the file name in the header and the version name in
      // each record.
      if (end - p < 16) break;
      Elf_Internal_Verneed need;
      _kelv_elf_swap_verneed_in(output, p, &need);
      need.vn_file = static_cast<uint32_t>(_kelv_elf_strtab_offset(dynstr, need.vn_file));
      _kelv_elf_swap_verneed_out(output, &need, p);
      kelv_byte *a = p + 16;
      for (unsigned int i = 0; i < need.vn_cnt && end - a >= 16; ++i, a += 16) {
        Elf_Internal_Vernaux needaux;
        _kelv_elf_swap_vernaux_in(output, a, &needaux);
        needaux.vna_name = static_cast<uint32_t>(_kelv_elf_strtab_offset(dynstr, needaux.vna_name));
        _kelv_elf_swap_vernaux_out(output, &needaux, a);
      }
      if (need.vn_next == 0) break;
      p = a;
    }
  }
  return true;
}

namespace {

// Version definitions of the output into .gnu.version_d.
bool build_verdefs(kelv *output, kelv_link_info *info, const char *soname,
                   kelv_elf_version_tree *verdefs, kelv_size_type *soname_indx) {
  // The section is sized in one pass and filled in a second, so the two passes must agree on what
  // each version takes up. Every version also becomes a dynamic symbol, which is why this runs
  // before the dynamic symbols are numbered.
  elf_link_hash_table *htab = elf_hash_table(info);
  kelv *dynobj = htab->dynobj;
  const elf_backend_data *bed = get_elf_backend_data(dynobj);
  asection *s = kelv_get_section_by_name(dynobj, ".gnu.version_d");
  if (s == nullptr) {
    kelv_assert("elflink", 2294);
    return true;
  }
  kelv_elf_version_tree *first = verdefs;
  // An anonymous version, number 0, has no name to define and is skipped. If nothing else is left,
  // the section is dropped and no version tags are added.
  if (first != nullptr && first->vernum == 0) first = first->next;
  if (first == nullptr) {
    _kelv_strip_section_from_output(info, s);
    return true;
  }
  // 28 bytes are one 20-byte definition and its 8-byte name record. The first 28 are for the entry
  // that names the output itself. Two versions, the second depending on the first, take 28 + 28 +
  // 36 = 92 bytes, and cdefs becomes 3.
  kelv_size_type size = 28;
  unsigned int cdefs = 1;
  for (kelv_elf_version_tree *t = first; t != nullptr; t = t->next) {
    size += 28;
    for (kelv_elf_version_deps *n = t->deps; n != nullptr; n = n->next) size += 8;
    ++cdefs;
  }
  s->_raw_size = size;
  s->contents = static_cast<kelv_byte *>(kelv_zalloc(output, size));
  if (s->contents == nullptr) return false;
  kelv_byte *p = s->contents;

  // The first definition stands for the object as a whole, under its soname or else the last part
  // of its file name. vd_next can be a fixed 28 because at least one version is known to follow.
  Elf_Internal_Verdef def{};
  Elf_Internal_Verdaux defaux{};
  def.vd_version = 1;
  def.vd_flags = 1;
  def.vd_ndx = 1;
  def.vd_cnt = 1;
  def.vd_aux = 20;
  def.vd_next = 28;
  kelv_size_type indx;
  if (soname != nullptr) {
    indx = *soname_indx;
    // The soname is already in the table for DT_SONAME; this second use needs a reference of its
    // own.
    _kelv_elf_strtab_addref(htab->dynstr, indx);
    def.vd_hash = static_cast<uint32_t>(kelv_elf_hash(soname));
  } else {
    const char *slash = std::strrchr(output->filename, '/');
    const char *name = slash != nullptr ? slash + 1 : output->filename;
    def.vd_hash = static_cast<uint32_t>(kelv_elf_hash(name));
    indx = _kelv_elf_strtab_add(htab->dynstr, name, false);
    if (indx == static_cast<kelv_size_type>(-1)) return false;
  }
  defaux.vda_name = static_cast<uint32_t>(indx);
  _kelv_elf_swap_verdef_out(output, &def, p);
  _kelv_elf_swap_verdaux_out(output, &defaux, p + 20);
  p += 28;

  for (kelv_elf_version_tree *t = first; t != nullptr; t = t->next) {
    unsigned int cdeps = 0;
    for (kelv_elf_version_deps *n = t->deps; n != nullptr; n = n->next) ++cdeps;
    kelv_link_hash_entry *bh = nullptr;
    // Each version name is also defined as an absolute symbol. Recording it as dynamic puts the
    // name in the string table, and the version record then shares that string.
    if (!_kelv_generic_link_add_one_symbol(info, dynobj, t->name, KELV_SYM_GLOBAL,
                                           &kelv_abs_section, 0, nullptr, false, bed->collect, &bh))
      return false;
    auto *h = reinterpret_cast<elf_link_hash_entry *>(bh);
    // The generic routine that adds the symbol knows nothing of the ELF flags, so they are set by
    // hand. Otherwise _kelv_elf_fix_symbol_flags would take the symbol for one from a file of
    // another format.
    h->elf_link_hash_flags &= ~ELF_LINK_NOT_FROM_ELF;
    h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
    h->type = STT_OBJECT;
    h->verinfo.vertree = t;
    if (!_kelv_elf_link_record_dynamic_symbol(info, h)) return false;
    def.vd_version = 1;
    // A version with no patterns that no symbol used is flagged 2, the ELF mark for a weak
    // version.
    def.vd_flags = (t->globals == nullptr && t->locals == nullptr && !t->used) ? 2 : 0;
    // Index 1 belongs to the object's own entry, so version number 1 is written as index 2.
    def.vd_ndx = static_cast<uint16_t>(t->vernum + 1);
    def.vd_cnt = static_cast<uint16_t>(cdeps + 1);
    def.vd_hash = static_cast<uint32_t>(kelv_elf_hash(t->name));
    def.vd_aux = 20;
    // The distance to the next definition covers this one's dependencies: 28 with none, 36 with
    // one. Zero closes the list.
    def.vd_next = t->next != nullptr ? 28 + cdeps * 8 : 0;
    _kelv_elf_swap_verdef_out(output, &def, p);
    p += 20;
    defaux.vda_name = h->dynstr_index;
    _kelv_elf_strtab_addref(htab->dynstr, h->dynstr_index);
    defaux.vda_next = cdeps != 0 ? 8 : 0;
    // Versions that depend on this one take its name from here, so a needed version has to come
    // earlier in the list.
    t->name_indx = defaux.vda_name;
    _kelv_elf_swap_verdaux_out(output, &defaux, p);
    p += 8;
    for (kelv_elf_version_deps *n = t->deps; n != nullptr; n = n->next) {
      // A dependency without a resolved version still gets its record, with name 0, because the
      // size and vd_cnt have counted it.
      if (n->version_needed == nullptr) {
        defaux.vda_name = 0;
      } else {
        defaux.vda_name = n->version_needed->name_indx;
        _kelv_elf_strtab_addref(htab->dynstr, defaux.vda_name);
      }
      defaux.vda_next = n->next != nullptr ? 8 : 0;
      _kelv_elf_swap_verdaux_out(output, &defaux, p);
      p += 8;
    }
  }
  if (!kelv_elf32_add_dynamic_entry(info, DT_VERDEF, 0) ||
      !kelv_elf32_add_dynamic_entry(info, DT_VERDEFNUM, cdefs))
    return false;
  // The count includes the object's own entry. build_verrefs continues the index numbers from it,
  // and elf_finalize_dynstr uses it to tell whether there is a section to rewrite.
  elf_tdata(output)->cverdefs = cdefs;
  return true;
}

bool build_verrefs(kelv *output, kelv_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  asection *s = kelv_get_section_by_name(htab->dynobj, ".gnu.version_r");
  if (s == nullptr) {
    kelv_assert("elflink", 2492);
    return true;
  }
  elf_obj_tdata *ot = elf_tdata(output);
  // Starting from cverdefs keeps needed versions clear of the indexes already given to
  // definitions. With no definitions it starts at 1, so the first needed version gets index 2.
  elf_find_verdep_info sinfo{output, info, ot->cverdefs == 0 ? 1u : ot->cverdefs, false};
  elf_link_hash_traverse(htab, _kelv_elf_link_find_version_dependencies, &sinfo);
  if (sinfo.failed) return false;
  if (ot->verref == nullptr) {
    _kelv_strip_section_from_output(info, s);
    return true;
  }
  // Headers and version records are 16 bytes each, so one library with two needed versions takes
  // 48 bytes.
  kelv_size_type size = 0;
  unsigned int crefs = 0;
  for (Elf_Internal_Verneed *t = ot->verref; t != nullptr; t = t->vn_nextref) {
    ++crefs;
    size += 16;
    for (Elf_Internal_Vernaux *a = t->vn_auxptr; a != nullptr; a = a->vna_nextptr) size += 16;
  }
  s->_raw_size = size;
  s->contents = static_cast<kelv_byte *>(kelv_zalloc(output, size));
  if (s->contents == nullptr) return false;
  kelv_byte *p = s->contents;
  for (Elf_Internal_Verneed *t = ot->verref; t != nullptr; t = t->vn_nextref) {
    unsigned int caux = 0;
    for (Elf_Internal_Vernaux *a = t->vn_auxptr; a != nullptr; a = a->vna_nextptr) ++caux;
    t->vn_version = 1;
    t->vn_cnt = static_cast<uint16_t>(caux);
    // The library's recorded dynamic name is preferred. Without one, the last part of its file
    // name is used.
    const char *file = elf_tdata(t->vn_kelv)->dt_name;
    if (file == nullptr) {
      const char *slash = std::strrchr(t->vn_kelv->filename, '/');
      file = slash != nullptr ? slash + 1 : t->vn_kelv->filename;
    }
    kelv_size_type indx = _kelv_elf_strtab_add(htab->dynstr, file, false);
    if (indx == static_cast<kelv_size_type>(-1)) return false;
    t->vn_file = static_cast<uint32_t>(indx);
    t->vn_aux = 16;
    // The step to the next library skips this header and its records: 16 + 2 * 16 = 48 for two
    // versions, and zero for the last library.
    t->vn_next = t->vn_nextref != nullptr ? 16 + caux * 16 : 0;
    _kelv_elf_swap_verneed_out(output, t, p);
    p += 16;
    for (Elf_Internal_Vernaux *a = t->vn_auxptr; a != nullptr; a = a->vna_nextptr) {
      a->vna_hash = static_cast<uint32_t>(kelv_elf_hash(a->vna_nodename));
      indx = _kelv_elf_strtab_add(htab->dynstr, a->vna_nodename, false);
      if (indx == static_cast<kelv_size_type>(-1)) return false;
      a->vna_name = static_cast<uint32_t>(indx);
      a->vna_next = a->vna_nextptr != nullptr ? 16 : 0;
      _kelv_elf_swap_vernaux_out(output, a, p);
      p += 16;
    }
  }
  if (!kelv_elf32_add_dynamic_entry(info, DT_VERNEED, 0) ||
      !kelv_elf32_add_dynamic_entry(info, DT_VERNEEDNUM, crefs))
    return false;
  ot->cverrefs = crefs;
  return true;
}

// The stack segment's flags: asked for by the link, else from the inputs'
// ".note.GNU-stack" sections.
void set_stack_flags(kelv_link_info *info, elf_obj_tdata *ot) {
  // These are segment permission bits: 7 is read, write and execute, and 6 is read and write. An
  // explicit request wins, and execstack is tested first.
  if (info->execstack) {
    ot->stack_flags = 7;
  } else if (info->noexecstack) {
    ot->stack_flags = 6;
  } else {
    asection *notesec = nullptr;
    int exec = 0;
    // An input asks for an executable stack by marking its note section as code, and also by
    // having no note at all. Shared objects are passed over, since their stack needs do not
    // concern this output's header.
    for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next) {
      if ((in->flags & KELV_DYNAMIC) != 0) continue;
      asection *s = kelv_get_section_by_name(in, ".note.GNU-stack");
      if (s != nullptr) {
        notesec = s;
        if ((s->flags & KELV_SEC_CODE) != 0) exec = 1;
      } else {
        exec = 1;
      }
    }
    // If no input has the note, stack_flags stays as it was. One input with a plain note and one
    // without any give 6 | 1 = 7.
    if (notesec != nullptr) {
      ot->stack_flags = 6 | exec;
      // A relocatable output is linked again later, so the need for an executable stack is passed
      // on by marking its own note section as code.
      if (info->relocatable && exec && notesec->output_section != nullptr &&
          !kelv_is_abs_section(notesec->output_section))
        notesec->output_section->flags |= KELV_SEC_CODE;
    }
  }
}

// The generic dynamic entries ahead of the back end's, with the exported
// symbols, the versions assigned and the dynamic symbols adjusted.
bool add_generic_entries(kelv *output, const char *soname, const char *rpath,
                         const char *filter_shlib, const char *const *auxiliary_filters,
                         kelv_link_info *info, asection **sinterpptr,
                         kelv_elf_version_tree **pverdefs, kelv_size_type &soname_indx) {
  // The steps here depend on each other: exporting makes symbols dynamic, assigning versions looks
  // at which symbols are dynamic and may hide some, and the adjust pass then works on the settled
  // result.
  elf_link_hash_table *htab = elf_hash_table(info);
  kelv *dynobj = htab->dynobj;
  const elf_backend_data *bed = get_elf_backend_data(output);
  kelv_elf_version_tree *verdefs = *pverdefs;
  *sinterpptr = kelv_get_section_by_name(dynobj, ".interp");
  KELV_ASSERT(*sinterpptr != nullptr || info->shared, "elflink", 2008);
  if (soname != nullptr) {
    // The index goes back to the caller because build_verdefs needs the same string for the
    // object's own version entry.
    soname_indx = _kelv_elf_strtab_add(htab->dynstr, soname, true);
    if (soname_indx == static_cast<kelv_size_type>(-1) ||
        !kelv_elf32_add_dynamic_entry(info, DT_SONAME, soname_indx))
      return false;
  }
  if (info->symbolic) {
    if (!kelv_elf32_add_dynamic_entry(info, DT_SYMBOLIC, 0)) return false;
    info->flags |= DF_SYMBOLIC;
  }
  if (rpath != nullptr) {
    kelv_size_type indx = _kelv_elf_strtab_add(htab->dynstr, rpath, true);
    if (indx == static_cast<kelv_size_type>(-1)) return false;
    // With new_dtags the same string is used by both DT_RPATH and DT_RUNPATH, so it takes a second
    // reference.
    if (info->new_dtags) _kelv_elf_strtab_addref(htab->dynstr, indx);
    if (!kelv_elf32_add_dynamic_entry(info, DT_RPATH, indx) ||
        (info->new_dtags && !kelv_elf32_add_dynamic_entry(info, DT_RUNPATH, indx)))
      return false;
  }
  if (filter_shlib != nullptr) {
    kelv_size_type indx = _kelv_elf_strtab_add(htab->dynstr, filter_shlib, true);
    if (indx == static_cast<kelv_size_type>(-1) || !kelv_elf32_add_dynamic_entry(info, DT_FILTER, indx))
      return false;
  }
  // The list ends at a null pointer, and a null list means no auxiliary filters. Each name gets a
  // tag of its own.
  for (const char *const *p = auxiliary_filters; p != nullptr && *p != nullptr; ++p) {
    kelv_size_type indx = _kelv_elf_strtab_add(htab->dynstr, *p, true);
    if (indx == static_cast<kelv_size_type>(-1) || !kelv_elf32_add_dynamic_entry(info, DT_AUXILIARY, indx))
      return false;
  }

  elf_info_failed eif{false, info, verdefs};
  if (info->export_dynamic) {
    elf_link_hash_traverse(htab, _kelv_elf_export_symbol, &eif);
    if (eif.failed) return false;
  }
  // Script versions that have definitions of their own: a versioned name
  // that a shared object also defines does not count.
  for (kelv_elf_version_tree *t = verdefs; t != nullptr; t = t->next)
    for (kelv_elf_version_expr *d = t->globals; d != nullptr; d = d->next) {
      // Wildcards cannot be looked up by name, and entries already marked need no second look.
      if (d->symver || d->pattern == nullptr || std::strchr(d->pattern, '*') != nullptr) continue;
      std::string name = std::string(d->pattern) + ELF_VER_CHR + (t->name ? t->name : "");
      // A lookup that finds nothing creates nothing. The non-default spelling, foo@V1, is tried
      // first, then foo@@V1.
      elf_link_hash_entry *h = elf_link_hash_lookup(htab, name.c_str(), false, false, false);
      if (h == nullptr || !is_def(h)) {
        name = std::string(d->pattern) + ELF_VER_CHR + ELF_VER_CHR + (t->name ? t->name : "");
        h = elf_link_hash_lookup(htab, name.c_str(), false, false, false);
      }
      if (h != nullptr && is_def(h) && !elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC)) d->symver = 1;
    }
  elf_assign_sym_version_info asvinfo{output, info, verdefs, false};
  elf_link_hash_traverse(htab, _kelv_elf_link_assign_sym_version, &asvinfo);
  if (asvinfo.failed) return false;
  // The pass may have added versions for an executable, even as the first of the list. The updated
  // head goes back through pverdefs, so that build_verdefs sees them.
  verdefs = asvinfo.verdefs;
  // A literal global pattern that neither a plain symbol nor a versioned definition met is an
  // error, unless the link allows it. All such patterns are reported before the link fails.
  if (!info->allow_undefined_version) {
    bool missing = false;
    for (kelv_elf_version_tree *t = verdefs; t != nullptr; t = t->next)
      for (kelv_elf_version_expr *d = t->globals; d != nullptr; d = d->next)
        if (!d->symver && !d->script && d->pattern != nullptr &&
            std::strchr(d->pattern, '*') == nullptr) {
          _kelv_error_handler(kelv_msg("%s: undefined version: %s"), d->pattern, t->name);
          missing = true;
        }
    if (missing) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
  }

  elf_link_hash_traverse(htab, _kelv_elf_adjust_dynamic_symbol, &eif);
  if (eif.failed) return false;

  // DT_INIT and DT_FINI are added just when a regular file defines or references the function; a
  // name known from shared objects alone does not count.
  auto regular = [](elf_link_hash_entry *h) {
    return h != nullptr &&
           (h->elf_link_hash_flags & (ELF_LINK_REFD_REGULAR | ELF_LINK_DEFD_REGULAR)) != 0;
  };
  if (info->init_function != nullptr &&
      regular(elf_link_hash_lookup(htab, info->init_function, false, false, false)) &&
      !kelv_elf32_add_dynamic_entry(info, DT_INIT, 0))
    return false;
  if (info->fini_function != nullptr &&
      regular(elf_link_hash_lookup(htab, info->fini_function, false, false, false)) &&
      !kelv_elf32_add_dynamic_entry(info, DT_FINI, 0))
    return false;

  if (kelv_get_section_by_name(output, ".preinit_array") != nullptr) {
    // Pre-initialisers are run for the main program, so a shared library may not have them. The
    // loop names each offending input once before the link fails.
    if (!info->executable) {
      for (kelv *sub = info->input_kelvs; sub != nullptr; sub = sub->link_next) {
        if (sub->xvec->flavour != kelv_target_elf_flavour) continue;
        for (asection *o = sub->sections; o != nullptr; o = o->next)
          if (elf_section_data(o) != nullptr &&
              elf_section_data(o)->this_hdr.sh_type == SHT_PREINIT_ARRAY) {
            _kelv_error_handler(kelv_msg("%s: .preinit_array section is not allowed in DSO"),
                                kelv_archive_filename(sub));
            break;
          }
      }
      kelv_set_error(kelv_error_nonrepresentable_section);
      return false;
    }
    if (!kelv_elf32_add_dynamic_entry(info, DT_PREINIT_ARRAY, 0) ||
        !kelv_elf32_add_dynamic_entry(info, DT_PREINIT_ARRAYSZ, 0))
      return false;
  }
  if (kelv_get_section_by_name(output, ".init_array") != nullptr &&
      (!kelv_elf32_add_dynamic_entry(info, DT_INIT_ARRAY, 0) ||
       !kelv_elf32_add_dynamic_entry(info, DT_INIT_ARRAYSZ, 0)))
    return false;
  if (kelv_get_section_by_name(output, ".fini_array") != nullptr &&
      (!kelv_elf32_add_dynamic_entry(info, DT_FINI_ARRAY, 0) ||
       !kelv_elf32_add_dynamic_entry(info, DT_FINI_ARRAYSZ, 0)))
    return false;

  // When .dynstr is missing or was discarded into the absolute section, the tags that describe the
  // symbol, string and hash tables are left out. The size given to DT_STRSZ is provisional and is
  // corrected in elf_finalize_dynstr.
  asection *dynstr = kelv_get_section_by_name(dynobj, ".dynstr");
  if (dynstr != nullptr && !(dynstr->output_section != nullptr &&
                             kelv_is_abs_section(dynstr->output_section))) {
    if (!kelv_elf32_add_dynamic_entry(info, DT_HASH, 0) ||
        !kelv_elf32_add_dynamic_entry(info, DT_STRTAB, 0) ||
        !kelv_elf32_add_dynamic_entry(info, DT_SYMTAB, 0) ||
        !kelv_elf32_add_dynamic_entry(info, DT_STRSZ, _kelv_elf_strtab_size(htab->dynstr)) ||
        !kelv_elf32_add_dynamic_entry(info, DT_SYMENT, bed->s->sizeof_sym))
      return false;
  }
  *pverdefs = verdefs;
  return true;
}

// The version sections, the generic tags after the back end's, .dynsym,
// .hash and the final dynamic string table.
bool size_generic_tables(kelv *output, const char *soname, kelv_link_info *info,
                         kelv_elf_version_tree *verdefs, kelv_size_type soname_indx) {
  elf_link_hash_table *htab = elf_hash_table(info);
  kelv *dynobj = htab->dynobj;
  const elf_backend_data *bed = get_elf_backend_data(output);
  elf_obj_tdata *ot = elf_tdata(output);
  // Definitions come before needed versions because the second numbering continues the first. Both
  // come before the symbols are counted, as definitions add dynamic symbols.
  if (!build_verdefs(output, info, soname, verdefs, &soname_indx)) return false;
  // DT_FLAGS is normally written under new_dtags alone, but the static TLS flag forces it, since
  // the dynamic linker has to know about it.
  if ((info->new_dtags && info->flags != 0) || (info->flags & DF_STATIC_TLS) != 0) {
    if (!kelv_elf32_add_dynamic_entry(info, DT_FLAGS, info->flags)) return false;
  }
  if (info->flags_1 != 0) {
    // These flags describe how a shared library may be loaded or unloaded, so they are cleared for
    // an executable. The tag is still written if that leaves zero.
    if (info->executable) info->flags_1 &= ~(DF_1_NODELETE | DF_1_INITFIRST | DF_1_NOOPEN);
    if (!kelv_elf32_add_dynamic_entry(info, DT_FLAGS_1, info->flags_1)) return false;
  }
  if (!build_verrefs(output, info)) return false;

  kelv_size_type dynsymcount = _kelv_elf_link_renumber_dynsyms(output, info);
  asection *versym = kelv_get_section_by_name(dynobj, ".gnu.version");
  if (versym == nullptr) {
    kelv_assert("elflink", 2608);
  } else if (dynsymcount == 0 || (ot->cverdefs == 0 && ot->verref == nullptr)) {
    // With no versions on either side the per-symbol version table has no use. The symbols are
    // numbered again after it is dropped, and the sizes below use the new count.
    _kelv_strip_section_from_output(info, versym);
    dynsymcount = _kelv_elf_link_renumber_dynsyms(output, info);
  } else {
    // The version table runs parallel to .dynsym, with a two-byte version index for each symbol.
    versym->_raw_size = dynsymcount * 2;
    versym->contents = static_cast<kelv_byte *>(kelv_zalloc(output, versym->_raw_size));
    if (versym->contents == nullptr || !kelv_elf32_add_dynamic_entry(info, DT_VERSYM, 0))
      return false;
  }

  asection *dynsym = kelv_get_section_by_name(dynobj, ".dynsym");
  if (dynsym == nullptr) {
    kelv_assert("elflink", 2635);
    return false;
  }
  dynsym->_raw_size = dynsymcount * bed->s->sizeof_sym;
  dynsym->contents = static_cast<kelv_byte *>(kelv_zalloc(output, dynsym->_raw_size));
  if (dynsym->contents == nullptr && dynsym->_raw_size != 0) return false;

  unsigned long bucketcount = compute_bucket_count(info);
  if (bucketcount == 0) return false;
  asection *hash = kelv_get_section_by_name(dynobj, ".hash");
  if (hash == nullptr) {
    kelv_assert("elflink", 2660);
    return false;
  }
  // The width of a hash word comes from the section's entry size, with the back end's value where
  // that is unset.
  unsigned int width = static_cast<unsigned int>(elf_section_data(hash)->this_hdr.sh_entsize);
  if (width == 0) width = bed->s->sizeof_hash_entry;
  // The table is two header words, one word for each bucket and one for each dynamic symbol. With
  // 37 buckets, 40 symbols and 4-byte words that is 79 * 4 = 316 bytes. Just the two counts are
  // written now.
  hash->_raw_size = (2 + bucketcount + dynsymcount) * width;
  hash->contents = static_cast<kelv_byte *>(kelv_zalloc(output, hash->_raw_size));
  if (hash->contents == nullptr) return false;
  _kelv_elf_put_hash_word(output, width, bucketcount, hash->contents);
  _kelv_elf_put_hash_word(output, width, dynsymcount, hash->contents + width);
  htab->bucketcount = bucketcount;

  asection *sdynstr = kelv_get_section_by_name(dynobj, ".dynstr");
  if (sdynstr == nullptr) {
    kelv_assert("elflink", 2675);
    return false;
  }
  // By now every tag and version that adds a string has been handled, so the string table can be
  // closed. Its size is read afterwards, because finalising may change it.
  elf_finalize_dynstr(output, info);
  sdynstr->_raw_size = _kelv_elf_strtab_size(htab->dynstr);
  // The loop runs once more than the number of spare tags, so .dynamic ends with at least one
  // DT_NULL. These come last, as the first DT_NULL ends the table for a reader.
  for (unsigned int i = 0; i <= info->spare_dynamic_tags; ++i)
    if (!kelv_elf32_add_dynamic_entry(info, DT_NULL, 0)) return false;
  return true;
}

}  // namespace

kelv_boolean kelv_elf_size_dynamic_sections(kelv *output, const char *soname, const char *rpath,
                                            const char *filter_shlib,
                                            const char *const *auxiliary_filters,
                                            kelv_link_info *info, asection **sinterpptr,
                                            kelv_elf_version_tree *verdefs) {
  *sinterpptr = nullptr;
  // Stays at this value when there is no soname; build_verdefs reads it just when soname is given.
  kelv_size_type soname_indx = static_cast<kelv_size_type>(-1);
  if (info->hash->creator->flavour != kelv_target_elf_flavour || !is_elf_hash_table(info))
    return true;
  elf_link_hash_table *htab = elf_hash_table(info);
  elf_obj_tdata *ot = elf_tdata(output);

  // This comes before the early return for links without a dynamic object, so a static executable
  // gets its stack flags too.
  set_stack_flags(info, ot);

  htab->init_refcount = htab->init_offset;
  const elf_backend_data *bed = get_elf_backend_data(output);
  if (bed->elf_backend_always_size_sections != nullptr &&
      !bed->elf_backend_always_size_sections(output, info))
    return false;
  // The dynamic object is read after the back end's hook has run, and without one there is nothing
  // more to size.
  kelv *dynobj = htab->dynobj;
  if (dynobj == nullptr) return true;
  if (!_kelv_elf_maybe_strip_eh_frame_hdr(info)) return false;

  // verdefs is passed by address because versions may be added on the way, and size_generic_tables
  // must get the updated list.
  if (htab->dynamic_sections_created &&
      !add_generic_entries(output, soname, rpath, filter_shlib, auxiliary_filters, info,
                           sinterpptr, &verdefs, soname_indx))
    return false;

  // The back end sizes its sections (a static link's GOT among them)
  // whenever there is a dynamic object; versions are built after it.
  if (bed->elf_backend_size_dynamic_sections != nullptr &&
      !bed->elf_backend_size_dynamic_sections(output, info))
    return false;

  // The tables wait until the back end has sized its own sections, so that tags and dynamic
  // symbols it adds are in place before the symbols are counted and the string table is closed.
  return !htab->dynamic_sections_created ||
         size_generic_tables(output, soname, info, verdefs, soname_indx);
}
