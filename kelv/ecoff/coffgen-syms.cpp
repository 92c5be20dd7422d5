// COFF canonical symbols: making them, their native records as the caller
// sees them (pointer fields as entry numbers), their storage class, and
// printing them at the three levels.
#include <cstdio>
#include <cstring>

#include "core/libkelv.h"
#include "ecoff/coffgen.h"
#include "kelv-syms.h"

namespace {

// The entry number of a pointer into the descriptor's normalised table.
long entry_index(kelv *abfd, const combined_entry_type *e) {
  // The pointer must lie in this descriptor's own table, so the callers pass the symbol's owner,
  // which may differ from the file being worked on.
  return static_cast<long>(e - coff_data(abfd)->raw_syments);
}

// The byte distance of an entry from the start of the normalised table,
// the form a value that names an entry is handed out in.
kelv_vma entry_distance(kelv *abfd, const combined_entry_type *e) {
  return static_cast<kelv_vma>(reinterpret_cast<const char *>(e) -
                               reinterpret_cast<const char *>(coff_data(abfd)->raw_syments));
}

bool is_function_type(const coff_tdata *t, unsigned type) {
  // The first derived type sits just above the base type, and 2 there means a function: with a
  // shift of 4 and a mask of 0x30, type 0x24 gives 0x20, which equals 2 << 4.
  return (type & t->local_n_tmask) == (2u << t->local_n_btshft);
}

// The symbol's class and type decide how the auxiliary is read: a C_STAT of type 0 describes a
// section, a C_STAT of function type shares the form of C_EXT, and other classes fall through to
// the last form.
void print_aux(kelv *abfd, FILE *f, const combined_entry_type *sym, const combined_entry_type *aux) {
  const internal_syment &s = sym->u.syment;
  const internal_auxent &a = aux->u.auxent;
  // fix_tag and fix_end say which field is valid: the pointer while they are set, the number once
  // coff_mangle_symbols has cleared them.
  long tag = aux->fix_tag ? entry_index(abfd, a.x_tagndx_p) : a.x_tagndx;
  long end = aux->fix_end ? entry_index(abfd, a.x_endndx_p) : a.x_endndx;
  if (s.n_sclass == C_FILE) {
    std::fprintf(f, "File ");
  } else if (s.n_sclass == C_STAT && s.n_type == 0) {
    std::fprintf(f, "AUX scnlen 0x%lx nreloc %d nlnno %d", static_cast<unsigned long>(a.x_scnlen),
                 a.x_nreloc, a.x_nlinno);
    if (a.x_checksum != 0 || a.x_associated != 0 || a.x_comdat != 0)
      std::fprintf(f, " checksum 0x%lx assoc %d comdat %d", static_cast<unsigned long>(a.x_checksum),
                   a.x_associated, a.x_comdat);
  } else if (s.n_sclass == C_EXT || (s.n_sclass == C_STAT && is_function_type(coff_data(abfd), s.n_type))) {
    std::fprintf(f, "AUX tagndx %ld ttlsiz 0x%lx lnnos %ld next %ld", tag,
                 static_cast<unsigned long>(a.x_fsize), a.x_lnnoptr, end);
  } else {
    std::fprintf(f, "AUX lnno %d size 0x%x tagndx %ld", a.x_lnno, a.x_size, tag);
    if (aux->fix_end) std::fprintf(f, " endndx %ld", end);
  }
}

}  // namespace

// native stays null, so coff_write_symbols hands the symbol to write_alien unless
// kelv_coff_set_symbol_class gives it a record first.
asymbol *coff_make_empty_symbol(kelv *abfd) {
  auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(abfd, sizeof(coff_symbol_type)));
  if (c == nullptr) return nullptr;
  c->symbol.the_kelv = abfd;
  return &c->symbol;
}

// The native record has ten zeroed entries, so n_numaux may grow to 9 at most. Being a debugging
// symbol in the absolute section, it is written by write_symbol with section number -2.
asymbol *coff_kelv_make_debug_symbol(kelv *abfd, void *, unsigned long) {
  auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(abfd, sizeof(coff_symbol_type)));
  if (c == nullptr) return nullptr;
  // Room for a symbol and its auxiliaries.
  c->native = static_cast<combined_entry_type *>(kelv_zalloc(abfd, 10 * sizeof(combined_entry_type)));
  if (c->native == nullptr) return nullptr;
  c->symbol.the_kelv = abfd;
  c->symbol.section = &kelv_abs_section;
  c->symbol.flags = KELV_SYM_DEBUGGING;
  return &c->symbol;
}

bool kelv_coff_get_syment(kelv *abfd, asymbol *symbol, internal_syment *psyment) {
  coff_symbol_type *c = coff_symbol_from(abfd, symbol);
  if (c == nullptr || c->native == nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  *psyment = c->native->u.syment;
  // A value that names another entry is handed out as that entry's byte distance from the table's
  // start. The pointer is cleared below, so the caller gets no reference into the table.
  if (c->native->fix_value) psyment->n_value = entry_distance(symbol->the_kelv, c->native->u.syment.n_value_p);
  psyment->n_value_p = nullptr;
  return true;
}

void coff_get_symbol_info(kelv *abfd, asymbol *symbol, symbol_info *ret) {
  kelv_symbol_info(symbol, ret);
  coff_symbol_type *c = coff_symbol_from(abfd, symbol);
  if (c != nullptr && c->native != nullptr && c->native->fix_value)
    ret->value = entry_distance(symbol->the_kelv, c->native->u.syment.n_value_p);
}

bool kelv_coff_get_auxent(kelv *abfd, asymbol *symbol, int indx, internal_auxent *pauxent) {
  coff_symbol_type *c = coff_symbol_from(abfd, symbol);
  // Auxiliaries are numbered from 0 and follow the symbol: with n_numaux 2, indx 0 and 1 read
  // native + 1 and native + 2, and indx 2 is an error.
  if (c == nullptr || c->native == nullptr || indx < 0 || indx >= c->native->u.syment.n_numaux) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  const combined_entry_type *ent = c->native + 1 + indx;
  kelv *owner = symbol->the_kelv;
  *pauxent = ent->u.auxent;
  if (ent->fix_tag) pauxent->x_tagndx = entry_index(owner, ent->u.auxent.x_tagndx_p);
  if (ent->fix_end) pauxent->x_endndx = entry_index(owner, ent->u.auxent.x_endndx_p);
  if (ent->fix_scnlen) pauxent->x_scnlen = static_cast<kelv_vma>(entry_index(owner, ent->u.auxent.x_scnlen_p));
  pauxent->x_tagndx_p = pauxent->x_endndx_p = pauxent->x_scnlen_p = nullptr;
  return true;
}

// A symbol with a native record changes only its class. One without gets a record built from its
// section and value, and coff_write_symbols then writes that record instead of making a temporary
// one.
bool kelv_coff_set_symbol_class(kelv *abfd, asymbol *symbol, unsigned int cls) {
  coff_symbol_type *c = coff_symbol_from(abfd, symbol);
  if (c == nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  if (c->native != nullptr) {
    c->native->u.syment.n_sclass = static_cast<unsigned char>(cls);
    return true;
  }
  auto *native = static_cast<combined_entry_type *>(kelv_zalloc(abfd, sizeof(combined_entry_type)));
  if (native == nullptr) return false;
  internal_syment &s = native->u.syment;
  s.n_type = 0;
  s.n_sclass = static_cast<unsigned char>(cls);
  // COFF gives both section number 0; a common symbol's value is its size, and being nonzero it
  // tells the symbol from an undefined one.
  if (kelv_is_und_section(symbol->section) || kelv_is_com_section(symbol->section)) {
    s.n_scnum = 0;
    s.n_value = symbol->value;
  } else {
    asection *out = symbol->section->output_section != nullptr ? symbol->section->output_section
                                                               : symbol->section;
    s.n_scnum = static_cast<int16_t>(out->target_index);
    // With value 0x10, output_offset 0x200 and vma 0x1000 the result is 0x1210, or 0x210 when pe
    // is set.
    s.n_value = symbol->value + symbol->section->output_offset +
                (coff_data(abfd)->pe != 0 ? 0 : out->vma);
  }
  s.n_flags = static_cast<unsigned short>(symbol->the_kelv->flags);
  // Attached only once it is filled, so a failed allocation leaves the symbol as it was.
  c->native = native;
  return true;
}

void coff_print_symbol(kelv *abfd, void *filep, asymbol *symbol, kelv_print_symbol_type how) {
  auto *f = static_cast<FILE *>(filep);
  coff_symbol_type *c = coff_symbol_from(abfd, symbol);
  switch (how) {
    case kelv_print_symbol_name:
      std::fprintf(f, "%s", symbol->name);
      break;
    case kelv_print_symbol_more:
      // "n" stands for a symbol with a native record and "g" for one without; "l" shows that it
      // has line entries.
      std::fprintf(f, "coff %s %s", c != nullptr && c->native != nullptr ? "n" : "g",
                   c != nullptr && c->lineno != nullptr ? "l" : " ");
      break;
    case kelv_print_symbol_all:
      if (c != nullptr && c->native != nullptr) {
        const combined_entry_type *e = c->native;
        const internal_syment &s = e->u.syment;
        // The entry number counts in the table of the file the symbol came from.
        std::fprintf(f, "[%3ld]", entry_index(symbol->the_kelv, e));
        std::fprintf(f, "(sec %2d)(fl 0x%02x)(ty %3x)(scl %3d) (nx %d) 0x%08lx %s", s.n_scnum, s.n_flags,
                     s.n_type, s.n_sclass, s.n_numaux, static_cast<unsigned long>(s.n_value), symbol->name);
        for (unsigned int k = 1; k <= s.n_numaux; k++) {
          // The back end's hook gets the first try, with the auxiliaries counted from 0; print_aux
          // takes over when there is no hook or it returns false.
          std::fprintf(f, "\n");
          if (const auto hook = coff_backend_of(abfd)->syms._kelv_coff_print_aux;
              hook != nullptr && hook(abfd, f, coff_data(symbol->the_kelv)->raw_syments, e, e + k, k - 1))
            continue;
          print_aux(symbol->the_kelv, f, e, e + k);
        }
      } else {
        kelv_print_symbol_vandf(abfd, f, symbol);
        std::fprintf(f, " %-5s %s %s %s", symbol->section->name,
                     c != nullptr && c->native != nullptr ? "n" : "g",
                     c != nullptr && c->lineno != nullptr ? "l" : " ", symbol->name);
      }
      break;
  }
}
