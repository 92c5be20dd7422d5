// What a linker front end calls of the ELF linker between adding its inputs
// and the final link: the version-script records, the sizing of the dynamic
// sections, the discarding of the debugging entries of removed code and the
// frame header table, each for either class of output.
#ifndef KELV_ELFLINK_ELF_LINK_FRONT_H
#define KELV_ELFLINK_ELF_LINK_FRONT_H

#include "kelv.h"

struct kelv_elf_version_expr;
struct kelv_elf_version_deps;

// One version node of the output (a list in version-script order).
struct kelv_elf_version_tree {
  kelv_elf_version_tree *next;
  const char *name;
  unsigned int vernum;  // 0 for the anonymous node
  kelv_elf_version_expr *globals;
  kelv_elf_version_expr *locals;
  kelv_elf_version_deps *deps;
  unsigned int name_indx;  // dynamic string index; all bits set until given
  int used;
};

struct kelv_elf_version_expr {
  kelv_elf_version_expr *next;
  const char *pattern;
  int (*match)(kelv_elf_version_expr *, const char *);
  unsigned int symver : 1;
  unsigned int script : 1;
};

struct kelv_elf_version_deps {
  kelv_elf_version_deps *next;
  kelv_elf_version_tree *version_needed;
};

// Sizes the dynamic sections once all inputs are added, before the output
// is laid out; the ".interp" section (or null) is left in `*sinterpptr` for
// the caller to fill (elf-link-size.cpp).
kelv_boolean kelv_elf_size_dynamic_sections(kelv *output, const char *soname, const char *rpath,
                                            const char *filter_shlib,
                                            const char *const *auxiliary_filters,
                                            kelv_link_info *info, asection **sinterpptr,
                                            kelv_elf_version_tree *verdefs);

// Drops the stabs and frame entries of discarded code: true when anything
// was removed (elf-link-discard.cpp).
kelv_boolean kelv_elf_discard_info(kelv *output_kelv, kelv_link_info *info);

// The entry points of each class: one body serves both, the record sizes
// come from the output.
inline constexpr auto &kelv_elf32_size_dynamic_sections = kelv_elf_size_dynamic_sections;
inline constexpr auto &kelv_elf64_size_dynamic_sections = kelv_elf_size_dynamic_sections;
inline constexpr auto &kelv_elf32_discard_info = kelv_elf_discard_info;
inline constexpr auto &kelv_elf64_discard_info = kelv_elf_discard_info;

// Whether the link's table is an ELF one whose dynamic sections were
// created (false for any other table).
bool kelv_elf_dynamic_sections_created(const kelv_link_info *info);

// Sizes a link's dynamic sections once its output sections exist, with the
// soname, the version trees and the interpreter's path (null: the back
// end's default), then drops the stabs and frame entries of discarded code;
// a link whose table is not an ELF one has neither and is left as it is.
// False with the error set.
bool kelv_elf_size_dynamic_link(kelv *output, kelv_link_info *info, const char *soname,
                                const char *interpreter, kelv_elf_version_tree *verdefs);

// Gives an ELF link whose table has no frame header table yet a read-only
// ".eh_frame_hdr" section in `abfd`, which also holds the dynamic sections
// when no input does yet; other links are left as they are. False with the
// error set when the section cannot be made.
bool kelv_elf_make_eh_frame_hdr(kelv *abfd, kelv_link_info *info);

#endif
