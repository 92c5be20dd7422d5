// Canonical symbol helpers: class letters, symbol information, printing,
// generic minisymbols, the local-label test and the output symbol table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelv-syms.h"
#include "core/libkelv.h"
#include "safe-ctype.h"

namespace {

// A null `section` ends the table.
struct section_to_type {
  const char *section;
  char type;
};

// Section-name prefixes and their class letters, first match wins.
constexpr section_to_type stt[] = {
    {".bss", 'b'},     {"code", 't'},     {".data", 'd'},    {"*DEBUG*", 'N'},
    {".debug", 'N'},   {".drectve", 'i'}, {".edata", 'e'},   {".fini", 't'},
    {".idata", 'i'},   {".init", 't'},    {".pdata", 'p'},   {".rdata", 'r'},
    {".rodata", 'r'},  {".sbss", 's'},    {".scommon", 'c'}, {".sdata", 'g'},
    {".text", 't'},    {"vars", 'd'},     {"zerovars", 'b'}, {nullptr, 0},
};
// Nineteen prefixes and the terminator.
static_assert(sizeof(stt) / sizeof(stt[0]) == 20);

// Compares only as far as the prefix goes, so ".text.hot" gives 't' and ".init_array" gives 't'
// through ".init". '?' sends the caller on to the section's flags.
char coff_section_type(const char *s) {
  for (const section_to_type *t = stt; t->section != nullptr; t++)
    if (std::strncmp(s, t->section, std::strlen(t->section)) == 0) return t->type;
  return '?';
}

// The order decides when several flags are set: code beats data, and read-only data is 'r' even if
// it is also small. Debugging is looked at only for non-data sections with contents.
char decode_section_type(const asection *section) {
  flagword f = section->flags;
  if (f & KELV_SEC_CODE) return 't';
  if (f & KELV_SEC_DATA) {
    if (f & KELV_SEC_READONLY) return 'r';
    if (f & KELV_SEC_SMALL_DATA) return 'g';
    return 'd';
  }
  if ((f & KELV_SEC_HAS_CONTENTS) == 0) return (f & KELV_SEC_SMALL_DATA) ? 's' : 'b';
  if (f & KELV_SEC_DEBUGGING) return 'N';
  if (f & KELV_SEC_READONLY) return 'n';
  return '?';
}

}  // namespace

// Common, undefined and indirect sections settle the letter before local or global is considered.
// Weak comes next, so a weak symbol needs neither of those flags; its letter is lower case when
// undefined and upper case when defined.
int kelv_decode_symclass(asymbol *symbol) {
  asection *s = symbol->section;
  flagword f = symbol->flags;
  if (s != nullptr && kelv_is_com_section(s)) return 'C';
  if (s != nullptr && kelv_is_und_section(s)) {
    if (f & KELV_SYM_WEAK) return (f & KELV_SYM_OBJECT) ? 'v' : 'w';
    return 'U';
  }
  if (s != nullptr && kelv_is_ind_section(s)) return 'I';
  if (f & KELV_SYM_WEAK) return (f & KELV_SYM_OBJECT) ? 'V' : 'W';
  if ((f & (KELV_SYM_LOCAL | KELV_SYM_GLOBAL)) == 0) return '?';

  int c;
  if (s == nullptr)
    c = '?';
  else if (kelv_is_abs_section(s))
    c = 'a';
  else {
    // The name goes before the flags: a section called ".rodata" is 'r' even when flagged as code.
    c = coff_section_type(s->name);
    if (c == '?') c = decode_section_type(s);
  }
  // A global symbol in ".text" becomes 'T'. 'N' and '?' have no other case, so they look the same
  // for local and global symbols.
  if (f & KELV_SYM_GLOBAL) c = TOUPPER(c);
  return c;
}

// Case matters: 'w' and 'v' are undefined, 'W' and 'V' are defined weak symbols.
bool kelv_is_undefined_symclass(int symclass) {
  return symclass == 'U' || symclass == 'w' || symclass == 'v';
}

void kelv_symbol_info(asymbol *symbol, symbol_info *ret) {
  ret->type = static_cast<char>(kelv_decode_symclass(symbol));
  // Other symbols have section-relative values: 0x10 in a section at 0x400000 is reported as
  // 0x400010.
  if (kelv_is_undefined_symclass(ret->type))
    ret->value = 0;
  else
    ret->value = symbol->value + (symbol->section != nullptr ? symbol->section->vma : 0);
  ret->name = symbol->name;
}

// `arg` must be a FILE pointer. After the address come a space and seven flag columns, blank where
// a flag is unset, so a global function prints 'g', five blanks and 'F'.
void kelv_print_symbol_vandf(kelv *abfd, void *arg, asymbol *symbol) {
  FILE *file = static_cast<FILE *>(arg);
  flagword type = symbol->flags;
  if (symbol->section != nullptr)
    kelv_fprintf_vma(abfd, file, symbol->value + symbol->section->vma);
  else
    kelv_fprintf_vma(abfd, file, symbol->value);

  char c1 = ' ';
  if ((type & KELV_SYM_LOCAL) && (type & KELV_SYM_GLOBAL))
    c1 = '!';
  else if (type & KELV_SYM_LOCAL)
    c1 = 'l';
  else if (type & KELV_SYM_GLOBAL)
    c1 = 'g';
  // One column serves both flags, and debugging hides dynamic. In the next column function wins
  // over file, and file over object.
  char c6 = (type & KELV_SYM_DEBUGGING) ? 'd' : (type & KELV_SYM_DYNAMIC) ? 'D' : ' ';
  char c7 = (type & KELV_SYM_FUNCTION) ? 'F'
            : (type & KELV_SYM_FILE)   ? 'f'
            : (type & KELV_SYM_OBJECT) ? 'O'
                                       : ' ';
  std::fprintf(file, " %c%c%c%c%c%c%c", c1, (type & KELV_SYM_WEAK) ? 'w' : ' ',
               (type & KELV_SYM_CONSTRUCTOR) ? 'C' : ' ', (type & KELV_SYM_WARNING) ? 'W' : ' ',
               (type & KELV_SYM_INDIRECT) ? 'I' : ' ', c6, c7);
}

// The minisymbols here are simply an array of asymbol pointers, which the caller must free. Every
// failure is reported as kelv_error_no_symbols.
long _kelv_generic_read_minisymbols(kelv *abfd, bool dynamic, void **minisymsp,
                                    unsigned int *sizep) {
  long storage = dynamic ? abfd->xvec->_kelv_get_dynamic_symtab_upper_bound(abfd)
                         : abfd->xvec->_kelv_get_symtab_upper_bound(abfd);
  if (storage < 0) {
    kelv_set_error(kelv_error_no_symbols);
    return -1;
  }
  // Nothing is allocated, and *minisymsp and *sizep stay unset, so the caller must not use them.
  if (storage == 0) return 0;
  auto *syms = static_cast<asymbol **>(kelv_malloc(static_cast<kelv_size_type>(storage)));
  if (syms == nullptr) {
    kelv_set_error(kelv_error_no_symbols);
    return -1;
  }
  long symcount = dynamic ? abfd->xvec->_kelv_canonicalize_dynamic_symtab(abfd, syms)
                          : abfd->xvec->_kelv_canonicalize_symtab(abfd, syms);
  if (symcount < 0) {
    std::free(syms);
    kelv_set_error(kelv_error_no_symbols);
    return -1;
  }
  *minisymsp = syms;
  *sizep = sizeof(asymbol *);
  return symcount;
}

// `minisym` points at one slot of the array made by _kelv_generic_read_minisymbols, so the
// existing symbol is returned and the spare asymbol argument is not needed.
asymbol *_kelv_generic_minisymbol_to_symbol(kelv *, bool, const void *minisym, asymbol *) {
  return *static_cast<asymbol *const *>(minisym);
}

// Global, weak and section symbols are ruled out whatever their names; the backend judges the rest
// by name.
bool kelv_is_local_label(kelv *abfd, asymbol *sym) {
  if ((sym->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK | KELV_SYM_SECTION_SYM)) != 0) return false;
  if (sym->name == nullptr) return false;
  return abfd->xvec->_kelv_is_local_label_name(abfd, sym->name);
}

// Keeps the caller's array without copying it, so it must outlive its use as the output symbol
// table.
bool kelv_set_symtab(kelv *abfd, asymbol **location, unsigned int symcount) {
  if (abfd->format != kelv_object || abfd->direction == read_direction ||
      abfd->direction == both_direction) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  abfd->outsymbols = location;
  abfd->symcount = symcount;
  return true;
}
