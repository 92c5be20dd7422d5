// Symbol resolution in an ELF link: a new symbol against the entry already
// in the table (regular against shared definitions, weak against strong,
// commons, visibility), and the aliases of a default-versioned definition.
#include <cstring>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

namespace {

elf_link_hash_entry *as_elf(kelv_link_hash_entry *h) {
  return reinterpret_cast<elf_link_hash_entry *>(h);
}

// The descriptor that brought the entry as it stands, or none.
kelv *old_owner(const elf_link_hash_entry *h) {
  switch (h->root.type) {
    case kelv_link_hash_undefined:
    case kelv_link_hash_undefweak:
      return h->root.u.undef.akelv;
    case kelv_link_hash_defined:
    case kelv_link_hash_defweak:
      return h->root.u.def.section->owner;
    case kelv_link_hash_common:
      return h->root.u.c.p->section->owner;
    default:
      return nullptr;
  }
}

bool old_is_dynamic(const elf_link_hash_entry *h, const kelv *oldkelv) {
  if (oldkelv != nullptr) return (oldkelv->flags & KELV_DYNAMIC) != 0;
  const asection *sec = nullptr;
  switch (h->root.type) {
    case kelv_link_hash_defined:
    case kelv_link_hash_defweak: sec = h->root.u.def.section; break;
    case kelv_link_hash_common: sec = h->root.u.c.p->section; break;
    default: break;
  }
  return sec != nullptr && sec->symbol != nullptr && (sec->symbol->flags & KELV_SYM_DYNAMIC) != 0;
}

bool alloc_not_load(const asection *sec) {
  return (sec->flags & KELV_SEC_ALLOC) != 0 && (sec->flags & KELV_SEC_LOAD) == 0;
}

// Turns H into an undefined reference owned by the owner of its section.
void make_undefined_from_definition(elf_link_hash_entry *h) {
  kelv *owner = h->root.u.def.section->owner;
  h->root.type = kelv_link_hash_undefined;
  h->root.u.undef.akelv = owner;
}

// A new symbol being merged with the entry already in the table: the
// call's arguments and results, the entry found by name and the one it
// stands for, and what each side is (shared or regular, defined, weak,
// a common symbol of a shared object).
struct symbol_merge {
  kelv *abfd;
  kelv_link_info *info;
  const Elf_Internal_Sym *sym;
  asection **psec;
  kelv_vma *pvalue;
  elf_link_hash_entry **sym_hash;
  kelv_boolean *override;
  kelv_boolean *type_change_ok;
  kelv_boolean *size_change_ok;
  bool dt_needed;
  asection *sec;
  elf_link_hash_entry *found;
  elf_link_hash_entry *h;
  kelv *oldkelv;
  bool newdyn;
  bool olddyn;
  bool newdef;
  bool olddef;
  bool sym_func = false;
  bool newweakdef = false;
  bool newweakundef = false;
  bool oldweakdef = false;
  bool oldweakundef = false;
  bool newdyncommon = false;
  bool olddyncommon = false;
  // The entry found by name, when it was indirect and takes the old
  // definition's place after it has become undefined.
  elf_link_hash_entry *flip = nullptr;
};

enum merge_outcome { merge_on, merge_done, merge_failed };

// A symbol of a shared object marks the entry defined or weakly referenced
// in one; against a hidden or protected entry a shared definition is
// skipped. A regular symbol of restricted visibility removes a shared
// definition and is then added as new.
merge_outcome apply_visibility(symbol_merge &m, kelv_boolean *skip) {
  elf_link_hash_entry *h = m.h;
  if (m.newdyn) {
    if (!elf_link_flag(h, ELF_LINK_DEFD_IN_SHARED)) {
      if (!kelv_is_und_section(m.sec)) {
        h->elf_link_hash_flags |= ELF_LINK_DEFD_IN_SHARED;
      } else if (elf_st_bind(m.sym->st_info) == STB_WEAK) {
        if (!elf_link_flag(h, ELF_LINK_REFD_DYNAMIC))
          h->elf_link_hash_flags |= ELF_LINK_WEAK_IN_SHARED;
      } else if (elf_link_flag(h, ELF_LINK_REFD_DYNAMIC)) {
        h->elf_link_hash_flags &= ~ELF_LINK_WEAK_IN_SHARED;
      }
    }
    if (elf_visibility(h) == STV_DEFAULT || kelv_is_und_section(m.sec)) return merge_on;
    *skip = true;
    h->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC;
    if (elf_visibility(h) == STV_PROTECTED && !_kelv_elf_link_record_dynamic_symbol(m.info, h))
      return merge_failed;
    return merge_done;
  }
  if ((m.sym->st_other & 3) == STV_DEFAULT || !elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC))
    return merge_on;
  elf_link_hash_entry *hi = m.found->root.type == kelv_link_hash_indirect ? m.found : h;
  hi->root.type = kelv_link_hash_new;
  hi->root.u.undef.akelv = nullptr;
  if (elf_link_flag(hi, ELF_LINK_DEFD_DYNAMIC)) {
    hi->elf_link_hash_flags &= ~ELF_LINK_DEFD_DYNAMIC;
    hi->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC | ELF_LINK_DEFD_IN_SHARED;
  }
  hi->type = 0;
  hi->size = 0;
  return merge_done;
}

// Which sides are weak and which are common symbols of a shared object
// (defined in an allocated, unloaded section with a size); weak sides let
// the type and the size change.
void classify_sides(symbol_merge &m) {
  const Elf_Internal_Sym *sym = m.sym;
  elf_link_hash_entry *h = m.h;
  const bool sym_weak = elf_st_bind(sym->st_info) == STB_WEAK;
  m.sym_func = elf_st_type(sym->st_info) == STT_FUNC;
  m.newweakdef = sym_weak && m.olddef && !(!m.newdyn && m.olddyn);
  m.newweakundef = sym_weak && !m.olddef;
  m.oldweakdef = h->root.type == kelv_link_hash_defweak && !(!m.olddyn && m.newdyn);
  m.oldweakundef = h->root.type == kelv_link_hash_undefweak;
  m.newdyncommon = m.newdyn && m.newdef && alloc_not_load(m.sec) && sym->st_size > 0 &&
                   !m.newweakdef && !m.newweakundef && !m.sym_func;
  m.olddyncommon = m.olddyn && m.olddef && h->root.type == kelv_link_hash_defined &&
                   elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC) &&
                   alloc_not_load(h->root.u.def.section) && h->size > 0 && h->type != STT_FUNC;
  if ((m.oldweakdef && !m.dt_needed) || m.oldweakundef || m.newweakdef || m.newweakundef)
    *m.type_change_ok = true;
  if (*m.type_change_ok || h->root.type == kelv_link_hash_undefined) *m.size_change_ok = true;
}

// Tells the multiple_common callback of two commons, the entry's of the
// given size and the new symbol's.
bool report_commons(symbol_merge &m, kelv_vma old_size) {
  return m.info->callbacks->multiple_common(m.info, m.h->root.root.string, m.oldkelv,
                                            kelv_link_hash_common, old_size, m.abfd,
                                            kelv_link_hash_common, m.sym->st_size);
}

// Two shared commons of different sizes are reported; the larger wins.
bool merge_shared_commons(symbol_merge &m) {
  if (!m.olddyncommon || !m.newdyncommon || m.sym->st_size == m.h->size) return true;
  if (!report_commons(m, m.h->size)) return false;
  if (m.sym->st_size > m.h->size) m.h->size = m.sym->st_size;
  *m.size_change_ok = true;
  return true;
}

// A shared definition yields to the definition already there (and to a
// common one, when the shared symbol is weak or a function): it is
// taken as undefined.
void new_shared_yields(symbol_merge &m) {
  elf_link_hash_entry *h = m.h;
  const bool old_common = h->root.type == kelv_link_hash_common;
  if (!m.newdyn || !m.newdef ||
      !(m.olddef || (old_common && (m.newweakdef || m.newweakundef || m.sym_func))) ||
      !(!m.oldweakdef || m.dt_needed || m.newweakdef || m.newweakundef))
    return;
  *m.override = true;
  m.newdef = false;
  m.newdyncommon = false;
  *m.psec = m.sec = &kelv_und_section;
  *m.size_change_ok = true;
  if (old_common) *m.type_change_ok = true;
}

// A shared common meeting a regular common becomes a common of its size.
void shared_common_joins_common(symbol_merge &m) {
  if (!m.newdyncommon || m.h->root.type != kelv_link_hash_common) return;
  *m.override = true;
  m.newdef = false;
  *m.pvalue = m.sym->st_size;
  *m.psec = m.sec = &kelv_com_section;
  *m.size_change_ok = true;
}

// The old definition has become undefined: an indirect entry found by
// name takes its place, else the entry loses its version.
void flip_or_clear(symbol_merge &m) {
  if (m.found->root.type == kelv_link_hash_indirect)
    m.flip = m.found;
  else
    m.h->verinfo.vertree = nullptr;
}

// A regular definition (or a common one, against a weak definition or a
// function) overrides a shared definition, which becomes undefined.
void old_shared_yields(symbol_merge &m) {
  elf_link_hash_entry *h = m.h;
  const bool sym_common = kelv_is_com_section(m.sec);
  if (m.newdyn || !(m.newdef || (sym_common && (m.oldweakdef || h->type == STT_FUNC))) ||
      !m.olddyn || !m.olddef || !elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC) ||
      !((!m.newweakdef && !m.newweakundef) || m.oldweakdef))
    return;
  make_undefined_from_definition(h);
  *m.size_change_ok = true;
  m.olddef = false;
  m.olddyncommon = false;
  if (sym_common) *m.type_change_ok = true;
  flip_or_clear(m);
}

// A regular common meeting a shared common is reported; the shared one
// becomes undefined and the common takes the larger size.
bool old_shared_common_yields(symbol_merge &m) {
  if (m.newdyn || !kelv_is_com_section(m.sec) || !m.olddyncommon) return true;
  if (!report_commons(m, m.h->size)) return false;
  if (m.h->size > *m.pvalue) *m.pvalue = m.h->size;
  make_undefined_from_definition(m.h);
  *m.size_change_ok = true;
  *m.type_change_ok = true;
  m.olddef = false;
  flip_or_clear(m);
  return true;
}

// The indirect entry found by name takes the undefined symbol's state and
// the entry becomes an indirect one to it.
void flip_indirect(symbol_merge &m) {
  elf_link_hash_entry *flip = m.flip;
  elf_link_hash_entry *h = m.h;
  if (flip == nullptr) return;
  kelv *owner_before =
      h->root.type == kelv_link_hash_undefined || h->root.type == kelv_link_hash_undefweak
          ? h->root.u.undef.akelv
          : nullptr;
  flip->root.type = h->root.type;
  h->root.type = kelv_link_hash_indirect;
  h->root.u.i.link = &flip->root;
  const elf_backend_data *bed = get_elf_backend_data(m.abfd);
  if (bed->elf_backend_copy_indirect_symbol != nullptr)
    bed->elf_backend_copy_indirect_symbol(bed, flip, h);
  flip->root.u.undef.akelv = owner_before;
  if (elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC)) {
    h->elf_link_hash_flags &= ~ELF_LINK_DEFD_DYNAMIC;
    flip->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC;
  }
}

// A weak definition followed by a strong one from a shared object keeps
// only a reference; a weak regular definition overrides a strong shared
// one.
void settle_weak_definitions(symbol_merge &m) {
  elf_link_hash_entry *h = m.h;
  if (m.olddef && !m.dt_needed && m.oldweakdef && m.newdef && m.newdyn && !m.newweakdef &&
      !m.newweakundef) {
    if (elf_link_flag(h, ELF_LINK_DEFD_REGULAR))
      h->elf_link_hash_flags |= ELF_LINK_REFD_REGULAR;
    else if (elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC))
      h->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC;
    h->elf_link_hash_flags &= ~(ELF_LINK_DEFD_REGULAR | ELF_LINK_DEFD_DYNAMIC);
    *m.sym_hash = h;
  }
  if (m.olddef && m.olddyn && !m.oldweakdef && m.newdef && !m.newdyn &&
      (m.newweakdef || m.newweakundef))
    *m.override = true;
}

}  // namespace

kelv_boolean _kelv_elf_merge_symbol(kelv *abfd, kelv_link_info *info, const char *name,
                                    const Elf_Internal_Sym *sym, asection **psec,
                                    kelv_vma *pvalue, elf_link_hash_entry **sym_hash,
                                    kelv_boolean *skip, kelv_boolean *override,
                                    kelv_boolean *type_change_ok, kelv_boolean *size_change_ok,
                                    kelv_boolean dt_needed) {
  *skip = false;
  *override = false;
  asection *sec = *psec;
  elf_link_hash_entry *found =
      !kelv_is_und_section(sec)
          ? elf_link_hash_lookup(elf_hash_table(info), name, true, false, false)
          : as_elf(kelv_wrapped_link_hash_lookup(abfd, info, name, true, false, false));
  if (found == nullptr) return false;
  *sym_hash = found;
  if (info->hash->creator != abfd->xvec) return true;

  elf_link_hash_entry *h = elf_link_follow(found);
  if (h->root.type == kelv_link_hash_new) {
    h->elf_link_hash_flags &= ~ELF_LINK_NOT_FROM_ELF;
    return true;
  }
  kelv *oldkelv = old_owner(h);
  const bool newdyn = (abfd->flags & KELV_DYNAMIC) != 0;
  if (abfd == oldkelv && (!newdyn || !elf_link_flag(h, ELF_LINK_DEFD_REGULAR))) return true;

  const bool olddyn = old_is_dynamic(h, oldkelv);
  const bool newdef = !kelv_is_und_section(sec) && !kelv_is_com_section(sec);
  const bool olddef = h->root.type != kelv_link_hash_undefined &&
                      h->root.type != kelv_link_hash_undefweak &&
                      h->root.type != kelv_link_hash_common;
  symbol_merge m{abfd, info, sym, psec, pvalue, sym_hash, override, type_change_ok,
                 size_change_ok, dt_needed != 0, sec, found, h, oldkelv, newdyn, olddyn,
                 newdef, olddef};
  const merge_outcome visibility = apply_visibility(m, skip);
  if (visibility != merge_on) return visibility == merge_done;
  classify_sides(m);
  if (!merge_shared_commons(m)) return false;
  new_shared_yields(m);
  shared_common_joins_common(m);
  old_shared_yields(m);
  if (!old_shared_common_yields(m)) return false;
  flip_indirect(m);
  settle_weak_definitions(m);
  return true;
}

namespace {

// Adds NAME as an indirect symbol to TARGET, starting from entry HI.
bool add_indirect(kelv *abfd, kelv_link_info *info, const char *name, const char *target,
                  elf_link_hash_entry **hi) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  kelv_link_hash_entry *bh = &(*hi)->root;
  if (!_kelv_generic_link_add_one_symbol(info, abfd, name, KELV_SYM_INDIRECT, &kelv_ind_section,
                                         0, target, false, bed->collect, &bh))
    return false;
  *hi = as_elf(bh);
  return true;
}

// After an alias became indirect: move its facts and decide the dynamic flag.
void settle_alias(kelv *abfd, kelv_link_info *info, elf_link_hash_entry *direct,
                  elf_link_hash_entry *alias, kelv_boolean *dynsym, int line) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (alias->elf_link_hash_flags & (ELF_LINK_DEFD_REGULAR | ELF_LINK_DEFD_DYNAMIC))
    kelv_assert("elflink", line);
  if (bed->elf_backend_copy_indirect_symbol != nullptr)
    bed->elf_backend_copy_indirect_symbol(bed, direct, alias);
  if (!*dynsym) {
    if ((abfd->flags & KELV_DYNAMIC) == 0) {
      if (info->shared || elf_link_flag(alias, ELF_LINK_REFD_DYNAMIC)) *dynsym = true;
    } else if (elf_link_flag(alias, ELF_LINK_REFD_REGULAR)) {
      *dynsym = true;
    }
  }
}

char *pool_string(kelv_link_info *info, const char *a, std::size_t alen, const char *b) {
  std::size_t blen = b == nullptr ? 0 : std::strlen(b);
  auto *s = static_cast<char *>(kelv_hash_allocate(&info->hash->table, alen + blen + 1));
  if (s == nullptr) return nullptr;
  std::memcpy(s, a, alen);
  if (blen != 0) std::memcpy(s + alen, b, blen);
  s[alen + blen] = '\0';
  return s;
}

}  // namespace

kelv_boolean _kelv_elf_add_default_symbol(kelv *abfd, kelv_link_info *info,
                                          elf_link_hash_entry *h, const char *name,
                                          const Elf_Internal_Sym *sym, asection **psec,
                                          kelv_vma *value, kelv_boolean *dynsym,
                                          kelv_boolean override, kelv_boolean dt_needed) {
  const char *p = std::strchr(name, ELF_VER_CHR);
  if (p == nullptr || p[1] != ELF_VER_CHR) return true;

  if (override) {
    elf_link_hash_entry *hi = elf_link_hash_lookup(elf_hash_table(info), name, true, false, false);
    if (hi == nullptr) {
      kelv_assert("elflink", 1297);
      return true;
    }
    for (;;) {
      if (hi == h) return true;
      if (hi->root.type != kelv_link_hash_indirect && hi->root.type != kelv_link_hash_warning)
        break;
      hi = as_elf(hi->root.u.i.link);
    }
  }

  std::size_t bare_len = static_cast<std::size_t>(p - name);
  char *shortname = pool_string(info, name, bare_len, nullptr);
  if (shortname == nullptr) return false;
  kelv_boolean type_change_ok = false, size_change_ok = false, skip = false, ovr = false;
  asection *sec = *psec;
  kelv_vma val = *value;
  elf_link_hash_entry *hi = nullptr;
  if (!_kelv_elf_merge_symbol(abfd, info, shortname, sym, &sec, &val, &hi, &skip, &ovr,
                              &type_change_ok, &size_change_ok, dt_needed))
    return false;

  if (!skip) {
    if (!ovr) {
      if (!add_indirect(abfd, info, shortname, name, &hi)) return false;
    } else {
      // The bare name has a regular definition that overrides the shared one.
      hi = elf_link_follow(hi);
      h->root.type = kelv_link_hash_indirect;
      h->root.u.i.link = &hi->root;
      if (elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC)) {
        h->elf_link_hash_flags &= ~ELF_LINK_DEFD_DYNAMIC;
        hi->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC;
        if (elf_link_flag(hi, ELF_LINK_REFD_REGULAR) || elf_link_flag(hi, ELF_LINK_DEFD_REGULAR)) {
          if (!_kelv_elf_link_record_dynamic_symbol(info, hi)) return false;
        }
      }
      hi = h;
    }
    if (hi->root.type == kelv_link_hash_indirect)
      settle_alias(abfd, info, as_elf(hi->root.u.i.link), hi, dynsym, 1398);
  }

  // The hidden-version name: one separator instead of two.
  char *hidden = pool_string(info, name, bare_len + 1, p + 2);
  if (hidden == nullptr) return false;
  type_change_ok = size_change_ok = skip = ovr = false;
  sec = *psec;
  val = *value;
  hi = nullptr;
  if (!_kelv_elf_merge_symbol(abfd, info, hidden, sym, &sec, &val, &hi, &skip, &ovr,
                              &type_change_ok, &size_change_ok, dt_needed))
    return false;
  if (skip) return true;
  if (ovr) {
    if (hi->root.type != kelv_link_hash_defined && hi->root.type != kelv_link_hash_defweak)
      _kelv_error_handler(
          kelv_msg("%s: warning: unexpected redefinition of indirect versioned symbol `%s'"),
          kelv_archive_filename(abfd), hidden);
    return true;
  }
  if (!add_indirect(abfd, info, hidden, name, &hi)) return false;
  if (hi->root.type == kelv_link_hash_indirect) settle_alias(abfd, info, h, hi, dynsym, 1476);
  return true;
}
