// The archive writing of kelv-ar, shared with the fuzz target: members
// opened and checked one by one, then the archive written anew from them,
// in order, with a symbol map, through the library's archive writer.
#pragma once

#include <cstddef>
#include <vector>

#include "core/libkelv.h"
#include "kelv-syms.h"

namespace kelv_ar_detail {

// The symbols of an object member, read as the map writer will read them:
// a member whose table cannot be read is the one to blame.
inline bool symbols_readable(kelv *m) {
  if ((m->flags & KELV_HAS_SYMS) == 0) return true;
  long storage = kelv_get_symtab_upper_bound(m);
  if (storage < 0) return false;
  std::vector<asymbol *> syms(static_cast<std::size_t>(storage) / sizeof(asymbol *) + 1);
  return storage == 0 || kelv_canonicalize_symtab(m, syms.data()) >= 0;
}

// Closes a descriptor after a failure, keeping the error that caused it.
inline void close_failed(kelv *abfd, bool written) {
  kelv_error_type error = kelv_get_error();
  if (written)
    kelv_close_all_done(abfd);
  else
    kelv_close(abfd);
  kelv_set_error(error);
}

}  // namespace kelv_ar_detail

// Opens the member NAME. An object member's symbols must be readable, and
// the first that is a MIPS object gives *TARGET (when still null). Null on
// failure, with the library's error set.
inline kelv *kelv_ar_open_member(const char *name, const kelv_target **target) {
  kelv *m = kelv_openr(name, nullptr);
  if (m == nullptr) return nullptr;
  if (kelv_check_format(m, kelv_object)) {
    if (!kelv_ar_detail::symbols_readable(m)) {
      kelv_ar_detail::close_failed(m, false);
      return nullptr;
    }
    if (*target == nullptr && kelv_get_arch(m) == kelv_arch_mips) *target = m->xvec;
    // What the check read goes; the archive writer reads the member again
    // when it comes to it.
    if (!kelv_close(m)) return nullptr;
    m = kelv_openr(name, nullptr);
  }
  return m;
}

// Writes ARCHIVE from MEMBERS (at least one) in the vector TARGET_NAME
// (null: the default); BSD writes a "__.SYMDEF" map and an "ARFILENAMES/"
// name table instead of the "/" map and "//" table. False with the
// library's error set; the half-written archive is then closed, and its
// file is the caller's to remove. The members stay open.
inline bool kelv_ar_write(const char *archive, const std::vector<kelv *> &members,
                          const char *target_name, bool bsd) {
  kelv *arch = kelv_openw(archive, target_name);
  if (arch == nullptr) return false;
  // The archive's vector with the BSD map and name table; it lives until the
  // archive is closed, here.
  kelv_target bsd_vector;
  if (bsd) {
    bsd_vector = *arch->xvec;
    bsd_vector._kelv_construct_extended_name_table = _kelv_archive_bsd_construct_extended_name_table;
    bsd_vector.write_armap = bsd_write_armap;
    bsd_vector._kelv_update_armap_timestamp = _kelv_archive_bsd_update_armap_timestamp;
    arch->xvec = &bsd_vector;
  }
  if (!kelv_set_format(arch, kelv_archive)) {
    kelv_ar_detail::close_failed(arch, true);
    return false;
  }
  arch->has_armap = true;
  for (std::size_t i = 0; i < members.size(); i++)
    members[i]->next = i + 1 < members.size() ? members[i + 1] : nullptr;
  kelv_set_archive_head(arch, members.front());
  bool ok = kelv_close(arch);
  for (kelv *m : members) m->next = nullptr;
  if (!ok) kelv_ar_detail::close_failed(arch, true);
  return ok;
}
