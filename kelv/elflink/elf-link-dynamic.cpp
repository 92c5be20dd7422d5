// The dynamic sections of an ELF link: creating them in the link's dynamic
// object, the generic PLT and GOT sections, appending .dynamic entries, and
// symbols that the linker's caller assigns.
#include <cstdlib>
#include <cstring>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

namespace {

// Builds the linker's own dynamic sections in one object, dynobj, and fills in entries and symbols
// that go with them. _kelv_elf_link_create_dynamic_sections makes the common set, then calls a
// back-end hook for the rest; _kelv_elf_create_dynamic_sections, which has the signature of that
// hook, makes the PLT and, through _kelv_elf_create_got_section, the GOT. The add_dynamic_entry
// wrappers append to .dynamic, so that section must exist first. kelv_elf_record_link_assignment
// marks a symbol assigned by the caller as regularly defined and exports it where the dynamic
// linker needs it.
constexpr flagword ro_flags = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS |
                              KELV_SEC_IN_MEMORY | KELV_SEC_LINKER_CREATED | KELV_SEC_READONLY;
constexpr flagword rw_flags = ro_flags & ~KELV_SEC_READONLY;

// A linker-created section of the dynamic object; alignment -1 keeps the
// default.
asection *make_dynamic_section(kelv *abfd, const char *name, flagword flags, int align) {
  asection *s = kelv_make_section(abfd, name);
  if (s == nullptr || !kelv_set_section_flags(abfd, s, flags)) return nullptr;
  if (align >= 0) s->alignment_power = static_cast<unsigned int>(align);
  return s;
}

// Defines a linker symbol at the start of a section as a regular object.
bool define_linker_symbol(kelv *abfd, kelv_link_info *info, const char *name, asection *s,
                          kelv_vma value, elf_link_hash_entry **out) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  kelv_link_hash_entry *bh = nullptr;
  if (!_kelv_generic_link_add_one_symbol(info, abfd, name, KELV_SYM_GLOBAL, s, value, nullptr,
                                         false, bed->collect, &bh))
    return false;
  auto *h = reinterpret_cast<elf_link_hash_entry *>(bh);
  // This makes the symbol count as defined by the output itself rather than by a shared library.
  h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
  h->type = STT_OBJECT;
  // When the output is not an executable, the symbol also needs a place in the dynamic symbol
  // table.
  if (!info->executable && !_kelv_elf_link_record_dynamic_symbol(info, h)) return false;
  if (out != nullptr) *out = h;
  return true;
}

}  // namespace

kelv_boolean _kelv_elf_link_create_dynamic_sections(kelv *abfd, kelv_link_info *info) {
  if (!is_elf_hash_table(info)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  // Repeated calls are harmless once creation has succeeded. The flag is set as the last step, so
  // a failed call leaves it clear.
  if (htab->dynamic_sections_created) return true;
  // The first object to arrive becomes dynobj if none was chosen before. Any other abfd is
  // replaced by it, because add_dynamic_entry looks for .dynamic there.
  if (htab->dynobj == nullptr) htab->dynobj = abfd;
  else abfd = htab->dynobj;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  int file_align = bed->s->log_file_align;

  if (info->executable && make_dynamic_section(abfd, ".interp", ro_flags, -1) == nullptr)
    return false;
  if (!info->traditional_format) {
    // Alignments are powers of two: 2 here means 4 bytes, and the 1 given to .gnu.version means 2
    // bytes, the size of its entries.
    asection *s = make_dynamic_section(abfd, ".eh_frame_hdr", ro_flags, 2);
    if (s == nullptr) return false;
    htab->eh_info.hdr_sec = s;
  }
  if (make_dynamic_section(abfd, ".gnu.version_d", ro_flags, file_align) == nullptr ||
      make_dynamic_section(abfd, ".gnu.version", ro_flags, 1) == nullptr ||
      make_dynamic_section(abfd, ".gnu.version_r", ro_flags, file_align) == nullptr ||
      make_dynamic_section(abfd, ".dynsym", ro_flags, file_align) == nullptr ||
      make_dynamic_section(abfd, ".dynstr", ro_flags, -1) == nullptr)
    return false;
  // A string table made earlier is kept, since symbols already recorded refer to names in it.
  if (htab->dynstr == nullptr) {
    htab->dynstr = _kelv_elf_strtab_init();
    if (htab->dynstr == nullptr) return false;
  }
  asection *dynamic = make_dynamic_section(abfd, ".dynamic", rw_flags, file_align);
  if (dynamic == nullptr || !define_linker_symbol(abfd, info, "_DYNAMIC", dynamic, 0, nullptr))
    return false;
  asection *hash = make_dynamic_section(abfd, ".hash", ro_flags, file_align);
  if (hash == nullptr) return false;
  // The entry size comes from the back end because not every 64-bit target uses 4-byte hash words.
  elf_section_data(hash)->this_hdr.sh_entsize = bed->s->sizeof_hash_entry;

  if (bed->elf_backend_create_dynamic_sections != nullptr &&
      !bed->elf_backend_create_dynamic_sections(abfd, info))
    return false;
  htab->dynamic_sections_created = true;
  return true;
}

kelv_boolean _kelv_elf_create_dynamic_sections(kelv *abfd, kelv_link_info *info) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  int file_align = bed->s->log_file_align;
  flagword pltflags = rw_flags | KELV_SEC_CODE;
  // A PLT that is not loaded takes up memory but has no file contents, so the load, contents and
  // code flags are left out. The read-only flag is added afterwards because this assignment would
  // wipe it.
  if (bed->plt_not_loaded) pltflags = KELV_SEC_ALLOC | KELV_SEC_IN_MEMORY | KELV_SEC_LINKER_CREATED;
  if (bed->plt_readonly) pltflags |= KELV_SEC_READONLY;
  asection *plt = make_dynamic_section(abfd, ".plt", pltflags, static_cast<int>(bed->plt_alignment));
  if (plt == nullptr) return false;
  if (bed->want_plt_sym &&
      !define_linker_symbol(abfd, info, "_PROCEDURE_LINKAGE_TABLE_", plt, 0, nullptr))
    return false;
  if (make_dynamic_section(abfd, bed->default_use_rela_p ? ".rela.plt" : ".rel.plt", ro_flags,
                           file_align) == nullptr)
    return false;
  if (!_kelv_elf_create_got_section(abfd, info)) return false;
  if (bed->want_dynbss) {
    if (make_dynamic_section(abfd, ".dynbss", KELV_SEC_ALLOC, -1) == nullptr) return false;
    // .dynbss holds copies of variables that shared libraries define, filled by copy relocations
    // at startup. A shared output does not get the section for those relocations.
    if (!info->shared &&
        make_dynamic_section(abfd, bed->default_use_rela_p ? ".rela.bss" : ".rel.bss", ro_flags,
                             file_align) == nullptr)
      return false;
  }
  return true;
}

kelv_boolean _kelv_elf_create_got_section(kelv *abfd, kelv_link_info *info) {
  asection *s = kelv_get_section_by_name(abfd, ".got");
  // A second call must not add the reserved header again. The linker-created flag tells the
  // linker's own .got from one that came in with the input object.
  if (s != nullptr && (s->flags & KELV_SEC_LINKER_CREATED) != 0) return true;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // The alignment is the log2 of the address size: 2 for 4 bytes, 3 for 8 bytes.
  int align;
  switch (bed->s->arch_size) {
    case 32: align = 2; break;
    case 64: align = 3; break;
    default: kelv_set_error(kelv_error_bad_value); return false;
  }
  s = make_dynamic_section(abfd, ".got", rw_flags, align);
  if (s == nullptr) return false;
  if (bed->want_got_plt) {
    // From here on s is .got.plt, so the GOT symbol and the reserved header go there and .got
    // itself starts empty.
    s = make_dynamic_section(abfd, ".got.plt", rw_flags, align);
    if (s == nullptr) return false;
  }
  if (bed->want_got_sym) {
    elf_link_hash_entry *h = nullptr;
    if (!define_linker_symbol(abfd, info, "_GLOBAL_OFFSET_TABLE_", s, bed->got_symbol_offset, &h))
      return false;
    elf_hash_table(info)->hgot = h;
  }
  // The reserved header of the GOT.
  s->_raw_size += bed->got_header_size + bed->got_symbol_offset;
  return true;
}

namespace {

kelv_boolean add_dynamic_entry(kelv_link_info *info, kelv_vma tag, kelv_vma val) {
  if (!is_elf_hash_table(info)) return false;
  kelv *dynobj = elf_hash_table(info)->dynobj;
  asection *s = dynobj == nullptr ? nullptr : kelv_get_section_by_name(dynobj, ".dynamic");
  if (s == nullptr) {
    kelv_assert("elflink", 1730);
    return false;
  }
  const elf_backend_data *bed = get_elf_backend_data(dynobj);
  std::size_t entsize = bed->s->sizeof_dyn;
  // With 16-byte records and 48 bytes present, the new size is 64 and the record is written at
  // offset 48.
  kelv_size_type newsize = s->_raw_size + entsize;
  // The records live in the dynamic object's pool, so they go with it; a
  // link adds few of them.
  auto *newcontents = static_cast<kelv_byte *>(kelv_alloc(dynobj, newsize));
  // Size and contents are replaced after the new buffer is complete, so a failed allocation leaves
  // the section as it was.
  if (newcontents == nullptr) return false;
  if (s->_raw_size != 0) std::memcpy(newcontents, s->contents, s->_raw_size);
  Elf_Internal_Dyn dyn;
  dyn.d_tag = tag;
  dyn.d_un.d_val = val;
  bed->s->swap_dyn_out(dynobj, &dyn, newcontents + s->_raw_size);
  s->_raw_size = newsize;
  s->contents = newcontents;
  return true;
}

}  // namespace

// The record layout comes from the dynamic object's class record.
kelv_boolean kelv_elf32_add_dynamic_entry(kelv_link_info *info, kelv_vma tag, kelv_vma val) {
  return add_dynamic_entry(info, tag, val);
}
kelv_boolean kelv_elf64_add_dynamic_entry(kelv_link_info *info, kelv_vma tag, kelv_vma val) {
  return add_dynamic_entry(info, tag, val);
}

kelv_boolean kelv_elf_record_link_assignment(kelv *, kelv_link_info *info, const char *name,
                                             kelv_boolean provide) {
  if (!is_elf_hash_table(info)) return true;
  // The lookup creates a missing entry, so a symbol that no input mentions can be assigned too.
  elf_link_hash_entry *h = elf_link_hash_lookup(elf_hash_table(info), name, true, true, false);
  if (h == nullptr) return false;
  if (h->root.type == kelv_link_hash_new) h->elf_link_hash_flags &= ~ELF_LINK_NOT_FROM_ELF;
  // This test has to come before the regular flag is set below, which would make it fail. A
  // provided symbol goes back to undefined so that the assigned value replaces the shared
  // library's definition; a plain assignment drops the library's version information instead.
  if (elf_defined_only_dynamic(h)) {
    if (provide) h->root.type = kelv_link_hash_undefined;
    else h->verinfo.verdef = nullptr;
  }
  h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
  // A dynindx of -1 means the symbol has no place in the dynamic symbol table yet. It needs one if
  // a shared library defines or references it, or if the output is itself shared.
  if ((elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC) || elf_link_flag(h, ELF_LINK_REFD_DYNAMIC) ||
       info->shared) &&
      h->dynindx == -1) {
    if (!_kelv_elf_link_record_dynamic_symbol(info, h)) return false;
    // The real symbol behind a weak one is exported as well, so that both names can refer to the
    // same object at run time.
    if (h->weakdef != nullptr && h->weakdef->dynindx == -1 &&
        !_kelv_elf_link_record_dynamic_symbol(info, h->weakdef))
      return false;
  }
  return true;
}
