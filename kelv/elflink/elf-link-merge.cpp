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
  unsigned int bind = elf_st_bind(sym->st_info);

  elf_link_hash_entry *h;
  if (!kelv_is_und_section(sec))
    h = elf_link_hash_lookup(elf_hash_table(info), name, true, false, false);
  else
    h = as_elf(kelv_wrapped_link_hash_lookup(abfd, info, name, true, false, false));
  if (h == nullptr) return false;
  *sym_hash = h;

  if (info->hash->creator != abfd->xvec) return true;

  elf_link_hash_entry *found = h;
  h = elf_link_follow(h);
  if (h->root.type == kelv_link_hash_new) {
    h->elf_link_hash_flags &= ~ELF_LINK_NOT_FROM_ELF;
    return true;
  }

  kelv *oldkelv = old_owner(h);
  const bool new_shared = (abfd->flags & KELV_DYNAMIC) != 0;
  if (abfd == oldkelv && (!new_shared || !elf_link_flag(h, ELF_LINK_DEFD_REGULAR))) return true;

  bool newdyn = new_shared;
  bool olddyn = old_is_dynamic(h, oldkelv);
  bool newdef = !kelv_is_und_section(sec) && !kelv_is_com_section(sec);
  bool olddef = h->root.type != kelv_link_hash_undefined &&
                h->root.type != kelv_link_hash_undefweak && h->root.type != kelv_link_hash_common;

  if (newdyn) {
    if (!elf_link_flag(h, ELF_LINK_DEFD_IN_SHARED)) {
      if (!kelv_is_und_section(sec)) {
        h->elf_link_hash_flags |= ELF_LINK_DEFD_IN_SHARED;
      } else if (bind == STB_WEAK) {
        if (!elf_link_flag(h, ELF_LINK_REFD_DYNAMIC))
          h->elf_link_hash_flags |= ELF_LINK_WEAK_IN_SHARED;
      } else if (elf_link_flag(h, ELF_LINK_REFD_DYNAMIC)) {
        h->elf_link_hash_flags &= ~ELF_LINK_WEAK_IN_SHARED;
      }
    }
    if (elf_visibility(h) != STV_DEFAULT && !kelv_is_und_section(sec)) {
      *skip = true;
      h->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC;
      if (elf_visibility(h) == STV_PROTECTED)
        return _kelv_elf_link_record_dynamic_symbol(info, h);
      return true;
    }
  } else if ((sym->st_other & 3) != STV_DEFAULT && elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC)) {
    // A regular symbol of restricted visibility removes the shared definition.
    elf_link_hash_entry *hi = found->root.type == kelv_link_hash_indirect ? found : h;
    hi->root.type = kelv_link_hash_new;
    hi->root.u.undef.akelv = nullptr;
    if (elf_link_flag(hi, ELF_LINK_DEFD_DYNAMIC)) {
      hi->elf_link_hash_flags &= ~ELF_LINK_DEFD_DYNAMIC;
      hi->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC | ELF_LINK_DEFD_IN_SHARED;
    }
    hi->type = 0;
    hi->size = 0;
    return true;
  }

  const bool sym_weak = bind == STB_WEAK;
  const bool sym_func = elf_st_type(sym->st_info) == STT_FUNC;
  bool newweakdef = sym_weak && olddef;
  if (!newdyn && olddyn) newweakdef = false;
  bool newweakundef = sym_weak && !olddef;
  bool oldweakdef = h->root.type == kelv_link_hash_defweak;
  if (!olddyn && newdyn) oldweakdef = false;
  bool oldweakundef = h->root.type == kelv_link_hash_undefweak;

  bool newdyncommon = newdyn && newdef && alloc_not_load(sec) && sym->st_size > 0 &&
                      !newweakdef && !newweakundef && !sym_func;
  bool olddyncommon = olddyn && olddef && h->root.type == kelv_link_hash_defined &&
                      elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC) &&
                      alloc_not_load(h->root.u.def.section) && h->size > 0 &&
                      h->type != STT_FUNC;

  if ((oldweakdef && !dt_needed) || oldweakundef || newweakdef || newweakundef)
    *type_change_ok = true;
  if (*type_change_ok || h->root.type == kelv_link_hash_undefined) *size_change_ok = true;

  if (olddyncommon && newdyncommon && sym->st_size != h->size) {
    if (!info->callbacks->multiple_common(info, h->root.root.string, oldkelv,
                                          kelv_link_hash_common, h->size, abfd,
                                          kelv_link_hash_common, sym->st_size))
      return false;
    if (sym->st_size > h->size) h->size = sym->st_size;
    *size_change_ok = true;
  }

  if (newdyn && newdef &&
      (olddef || (h->root.type == kelv_link_hash_common &&
                  (newweakdef || newweakundef || sym_func))) &&
      (!oldweakdef || dt_needed || newweakdef || newweakundef)) {
    *override = true;
    newdef = false;
    newdyncommon = false;
    *psec = sec = &kelv_und_section;
    *size_change_ok = true;
    if (h->root.type == kelv_link_hash_common) *type_change_ok = true;
  }

  if (newdyncommon && h->root.type == kelv_link_hash_common) {
    *override = true;
    newdef = false;
    *pvalue = sym->st_size;
    *psec = sec = &kelv_com_section;
    *size_change_ok = true;
  }

  elf_link_hash_entry *flip = nullptr;
  auto flip_or_clear = [&] {
    if (found->root.type == kelv_link_hash_indirect) flip = found;
    else h->verinfo.vertree = nullptr;
  };
  const bool sym_common = kelv_is_com_section(sec);
  if (!newdyn &&
      (newdef || (sym_common && (oldweakdef || h->type == STT_FUNC))) && olddyn && olddef &&
      elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC) &&
      ((!newweakdef && !newweakundef) || oldweakdef)) {
    make_undefined_from_definition(h);
    *size_change_ok = true;
    olddef = false;
    olddyncommon = false;
    if (sym_common) *type_change_ok = true;
    flip_or_clear();
  }

  if (!newdyn && sym_common && olddyncommon) {
    if (!info->callbacks->multiple_common(info, h->root.root.string, oldkelv,
                                          kelv_link_hash_common, h->size, abfd,
                                          kelv_link_hash_common, sym->st_size))
      return false;
    if (h->size > *pvalue) *pvalue = h->size;
    make_undefined_from_definition(h);
    *size_change_ok = true;
    *type_change_ok = true;
    olddef = false;
    flip_or_clear();
  }

  if (flip != nullptr) {
    kelv *owner_before = h->root.type == kelv_link_hash_undefined ||
                                 h->root.type == kelv_link_hash_undefweak
                             ? h->root.u.undef.akelv
                             : nullptr;
    flip->root.type = h->root.type;
    h->root.type = kelv_link_hash_indirect;
    h->root.u.i.link = &flip->root;
    const elf_backend_data *bed = get_elf_backend_data(abfd);
    if (bed->elf_backend_copy_indirect_symbol != nullptr)
      bed->elf_backend_copy_indirect_symbol(bed, flip, h);
    flip->root.u.undef.akelv = owner_before;
    if (elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC)) {
      h->elf_link_hash_flags &= ~ELF_LINK_DEFD_DYNAMIC;
      flip->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC;
    }
  }

  if (olddef && !dt_needed && oldweakdef && newdef && newdyn && !newweakdef && !newweakundef) {
    // A weak definition followed by a strong one from a shared object.
    if (elf_link_flag(h, ELF_LINK_DEFD_REGULAR)) h->elf_link_hash_flags |= ELF_LINK_REFD_REGULAR;
    else if (elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC))
      h->elf_link_hash_flags |= ELF_LINK_REFD_DYNAMIC;
    h->elf_link_hash_flags &= ~(ELF_LINK_DEFD_REGULAR | ELF_LINK_DEFD_DYNAMIC);
    *sym_hash = h;
  }
  if (olddef && olddyn && !oldweakdef && newdef && !newdyn && (newweakdef || newweakundef))
    *override = true;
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
