// The generic ELF nearest-line lookup, which tries the DWARF 1, DWARF 2
// and stabs readers (declared in libkelv.h) and ends with the nearest
// function symbol.
#ifndef KELV_ELF_LINE_H
#define KELV_ELF_LINE_H

#include "core/libkelv.h"

bool _kelv_elf_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                 kelv_vma offset, const char **filename_ptr,
                                 const char **functionname_ptr, unsigned int *line_ptr);
bool elf_find_function(kelv *abfd, asection *section, asymbol **symbols, kelv_vma offset,
                       const char **filename_ptr, const char **functionname_ptr);

#endif
