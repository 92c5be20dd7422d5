// The nearest-line readers of the library: DWARF 1, DWARF 2, stabs, and the
// generic ELF lookup that tries them in turn and ends with the nearest
// function symbol.
#ifndef KELV_ELF_LINE_H
#define KELV_ELF_LINE_H

#include "kelv.h"

// DWARF 1 (".debug" and ".line"); keeps its state in the ELF object data.
bool _kelv_dwarf1_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                    kelv_vma offset, const char **filename_ptr,
                                    const char **functionname_ptr, unsigned int *linenumber_ptr);

// DWARF 2; addr_size 0 means 4 (8 is passed for 64-bit MIPS files); the
// parsed state lives in *pinfo.
bool _kelv_dwarf2_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                    kelv_vma offset, const char **filename_ptr,
                                    const char **functionname_ptr, unsigned int *linenumber_ptr,
                                    unsigned int addr_size, void **pinfo);

// Stabs (".stab" and ".stabstr"); true means no error, *pfound tells
// whether an answer was found.
bool _kelv_stab_section_find_nearest_line(kelv *abfd, asymbol **symbols, asection *section,
                                          kelv_vma offset, bool *pfound,
                                          const char **pfilename, const char **pfnname,
                                          unsigned int *pline, void **pinfo);

// The generic ELF lookup and its last resort, the nearest function symbol.
bool _kelv_elf_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                 kelv_vma offset, const char **filename_ptr,
                                 const char **functionname_ptr, unsigned int *line_ptr);
bool elf_find_function(kelv *abfd, asection *section, asymbol **symbols, kelv_vma offset,
                       const char **filename_ptr, const char **functionname_ptr);

#endif
