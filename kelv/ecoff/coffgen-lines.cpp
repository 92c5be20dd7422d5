// The nearest source line of a COFF file: the debugging formats first, then
// the file symbols (which file's code is nearest below the address) and the
// section's line entries (relative to the line base of their function).
#include <cstring>

#include "core/libkelv.h"
#include "ecoff/coffgen.h"

namespace {

const combined_entry_type *next_entry(const combined_entry_type *p) { return p + 1 + p->u.syment.n_numaux; }

// The name of the file whose first symbol of `section` lies nearest at or
// below the address; a later file wins a tie.
const char *nearest_file(kelv *abfd, const coff_tdata *t, asection *section, kelv_vma addr) {
  const combined_entry_type *table = t->raw_syments;
  const combined_entry_type *end = table + t->raw_syment_count;
  const combined_entry_type *p = table;
  while (p < end && p->u.syment.n_sclass != C_FILE) p = next_entry(p);
  if (p >= end) return nullptr;
  const char *name = p->u.syment.n_ptr;
  kelv_vma best = ~kelv_vma{0};
  for (;;) {
    const combined_entry_type *q = next_entry(p);
    for (; q < end; q = next_entry(q)) {
      if (q->u.syment.n_sclass == C_FILE) {
        q = end;
        break;
      }
      if (q->u.syment.n_scnum > 0 && coff_section_from_kelv_index(abfd, q->u.syment.n_scnum) == section) break;
    }
    if (q < end && q->u.syment.n_value <= addr && addr - q->u.syment.n_value <= best) {
      name = p->u.syment.n_ptr;
      best = addr - q->u.syment.n_value;
    }
    // The chain of file symbols: each names the next, which must lie after it.
    kelv_vma next = p->u.syment.n_value;
    if (next >= t->raw_syment_count || table + next <= p) break;
    p = table + next;
    if (p->u.syment.n_sclass != C_FILE) break;
  }
  return name;
}

}  // namespace

bool coff_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols, kelv_vma offset,
                            const char **filename_ptr, const char **functionname_ptr,
                            unsigned int *line_ptr) {
  coff_tdata *t = coff_data(abfd);
  if (t != nullptr) {
    bool found = false;
    if (!_kelv_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, filename_ptr,
                                              functionname_ptr, line_ptr, &t->line_info))
      return false;
    if (found) return true;
    if (_kelv_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr, functionname_ptr,
                                       line_ptr, 0, &t->dwarf2_find_line_info))
      return true;
  }

  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *line_ptr = 0;
  if ((abfd->xvec->flavour != kelv_target_coff_flavour && abfd->xvec->flavour != kelv_target_xcoff_flavour) ||
      t == nullptr || t->raw_syments == nullptr)
    return false;

  *filename_ptr = nearest_file(abfd, t, section, offset + section->vma);

  auto *cache = static_cast<coff_section_tdata *>(section->used_by_kelv);
  unsigned int i = 0;
  int line_base = 0;
  kelv_vma last_value = 0;
  // A walk resumed where the last one stopped starts from its answer, so
  // an address on the same line, or far past its function, is told so.
  if (cache != nullptr && cache->i != 0 && offset >= cache->offset) {
    i = cache->i;
    *functionname_ptr = cache->function;
    line_base = cache->line_base;
    *line_ptr = cache->line;
    last_value = cache->function_value;
  }
  if (section->lineno != nullptr) {
    for (; i < section->lineno_count; i++) {
      const alent &l = section->lineno[i];
      if (l.line_number == 0) {
        auto *fn = reinterpret_cast<coff_symbol_type *>(l.u.sym);
        if (fn->symbol.value > offset) break;
        *functionname_ptr = fn->symbol.name;
        last_value = fn->symbol.value;
        if (fn->native != nullptr && fn->symbol.the_kelv != nullptr) {
          // The entry after the function's own (past a debugging one) holds
          // the line base in its first auxiliary; it must be in the table.
          const coff_tdata *ft = coff_data(fn->symbol.the_kelv);
          const combined_entry_type *end = ft->raw_syments + ft->raw_syment_count;
          const combined_entry_type *s = next_entry(fn->native);
          if (s < end && s->u.syment.n_scnum == -2) s = next_entry(s);
          if (s < end && s->u.syment.n_numaux != 0 && s + 1 < end) {
            line_base = s[1].u.auxent.x_lnno;
            *line_ptr = static_cast<unsigned int>(line_base);
          }
        }
      } else {
        if (l.u.offset > offset) break;
        *line_ptr = l.line_number + static_cast<unsigned int>(line_base) - 1;
      }
    }
  }

  // A function that far below the address is not the one holding it.
  const unsigned int line = *line_ptr;
  const char *function = *functionname_ptr;
  if (last_value != 0 && offset - last_value > 0x100) {
    *functionname_ptr = nullptr;
    *line_ptr = 0;
  }

  if (cache == nullptr && section->owner == abfd) {
    cache = static_cast<coff_section_tdata *>(kelv_zalloc(abfd, sizeof(coff_section_tdata)));
    section->used_by_kelv = cache;
  }
  if (cache != nullptr) {
    cache->offset = offset;
    cache->i = i;
    cache->function = function;
    cache->line_base = line_base;
    cache->line = line;
    cache->function_value = last_value;
  }
  return true;
}
