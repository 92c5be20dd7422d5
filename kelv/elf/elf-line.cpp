// The generic ELF nearest-line operation: DWARF 1, DWARF 2, stabs, and last
// the nearest preceding function symbol of the section.
#include "elf/elf-line.h"
#include "elf/elf-common.h"
#include "elf/elf-kelv.h"

// One pass over the null-terminated list keeps the function or untyped symbol with the highest
// value not above the offset. With symbols at 0x10, 0x40 and 0x80, offset 0x50 gives the one at
// 0x40; of equal values the later wins.
bool elf_find_function(kelv *, asection *section, asymbol **symbols, kelv_vma offset,
                       const char **filename_ptr, const char **functionname_ptr) {
  if (symbols == nullptr) return false;
  const char *filename = nullptr;
  asymbol *func = nullptr;
  kelv_vma low_func = 0;
  for (asymbol **p = symbols; *p != nullptr; ++p) {
    asymbol *sym = *p;
    if (sym->section != section) continue;
    // The cast needs the symbols to be ELF ones.
    const auto *q = reinterpret_cast<const elf_symbol_type *>(sym);
    switch (elf_st_type(q->internal_elf_sym.st_info)) {
      case STT_FILE:
        filename = sym->name;
        break;
      case STT_NOTYPE:
      case STT_FUNC:
        if (q->symbol.value >= low_func && q->symbol.value <= offset) {
          func = sym;
          low_func = q->symbol.value;
        }
        break;
      default: break;
    }
  }
  if (func == nullptr) return false;
  // Either output may be null if not wanted, and the file name stored may itself be null.
  if (filename_ptr != nullptr) *filename_ptr = filename;
  if (functionname_ptr != nullptr) *functionname_ptr = func->name;
  return true;
}

// Takes the first reader that answers, so the order of the calls decides which debug format wins.
bool _kelv_elf_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                 kelv_vma offset, const char **filename_ptr,
                                 const char **functionname_ptr, unsigned int *line_ptr) {
  // A DWARF answer without a function name is completed from the symbols;
  // the file name too when DWARF gave none.
  auto complete = [&]() {
    if (*functionname_ptr == nullptr)
      elf_find_function(abfd, section, symbols, offset,
                        *filename_ptr != nullptr ? nullptr : filename_ptr, functionname_ptr);
    // True even if no symbol matched, as DWARF has already given an answer.
    return true;
  };
  if (_kelv_dwarf1_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                     functionname_ptr, line_ptr))
    return complete();
  elf_obj_tdata *tdata = elf_tdata(abfd);
  if (_kelv_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                     functionname_ptr, line_ptr, 0,
                                     &tdata->dwarf2_find_line_info))
    return complete();

  bool found = false;
  // A false return is an error and ends the search; finding nothing is reported through found.
  if (!_kelv_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, filename_ptr,
                                            functionname_ptr, line_ptr, &tdata->line_info))
    return false;
  // A stabs answer with neither function nor line falls through to the symbols.
  if (found && (*functionname_ptr != nullptr || *line_ptr != 0)) return true;

  if (symbols == nullptr) return false;
  if (!elf_find_function(abfd, section, symbols, offset, filename_ptr, functionname_ptr))
    return false;
  *line_ptr = 0;
  return true;
}
