// The ELF link state that a front end asks about or adds to.
#include "elflink/elf-link-front.h"

#include <cstring>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

// Serves a front end between adding the inputs and the final link, working on the state in the
// link's hash table. The two functions that change the link treat a table that is not an ELF one
// as success with nothing done. Sizing runs before the interpreter path is stored, since it hands
// back the section to fill.
bool kelv_elf_dynamic_sections_created(const kelv_link_info *info) {
  return is_elf_hash_table(info) && elf_hash_table(info)->dynamic_sections_created;
}

bool kelv_elf_make_eh_frame_hdr(kelv *abfd, kelv_link_info *info) {
  if (!is_elf_hash_table(info)) return true;
  elf_link_hash_table *htab = elf_hash_table(info);
  if (htab->eh_info.hdr_sec != nullptr) return true;
  asection *s = kelv_make_section(abfd, ".eh_frame_hdr");
  if (s == nullptr ||
      !kelv_set_section_flags(abfd, s,
                              KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_READONLY |
                                  KELV_SEC_HAS_CONTENTS | KELV_SEC_IN_MEMORY |
                                  KELV_SEC_LINKER_CREATED))
    return false;
  // This is a power of two, so the section is aligned to 4 bytes.
  s->alignment_power = 2;
  htab->eh_info.hdr_sec = s;
  if (htab->dynobj == nullptr) htab->dynobj = abfd;
  return true;
}

bool kelv_elf_size_dynamic_link(kelv *output, kelv_link_info *info, const char *soname,
                                const char *interpreter, kelv_elf_version_tree *verdefs) {
  if (!is_elf_hash_table(info)) return true;
  asection *sinterp = nullptr;
  if (!kelv_elf_size_dynamic_sections(output, soname, nullptr, nullptr, nullptr, info, &sinterp,
                                      verdefs))
    return false;
  // The terminating null counts too: "/lib/ld.so.1" takes 13 bytes. A null interpreter leaves the
  // section as sizing made it.
  if (sinterp != nullptr && interpreter != nullptr) {
    const kelv_size_type size = std::strlen(interpreter) + 1;
    auto *contents = static_cast<kelv_byte *>(kelv_alloc(sinterp->owner, size));
    if (contents == nullptr) return false;
    std::memcpy(contents, interpreter, size);
    sinterp->contents = contents;
    sinterp->_raw_size = size;
    sinterp->_cooked_size = 0;
  }
  // The result only tells whether anything was removed, so it is not taken for a failure.
  kelv_elf_discard_info(output, info);
  return true;
}
