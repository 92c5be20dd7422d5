// ELF symbol tables and version tables into canonical symbols: the static
// and dynamic tables of both classes, their upper bounds and the version
// definition and requirement tables.
#include <cstdlib>
#include <cstring>

#include "elf/elf-symtab.h"
#include "kelv-syms.h"

namespace {

// Reads the dynamic version-symbol table, or none when its count differs.
unsigned char *read_versyms(kelv *abfd, Elf_Internal_Shdr *verhdr, kelv_size_type symcount,
                            bool *failed) {
  *failed = false;
  // A mismatch is reported and the table ignored: failed stays false, so the symbols are still
  // read, without versions.
  if (verhdr->sh_size / sizeof_Elf_External_Versym != symcount) {
    (*_kelv_error_handler)(kelv_msg("%s: version count (%ld) does not match symbol count (%ld)"),
                           abfd->filename,
                           static_cast<long>(verhdr->sh_size / sizeof_Elf_External_Versym),
                           static_cast<long>(symcount));
    return nullptr;
  }
  // release() hands the buffer to the caller, which frees it with std::free.
  unsigned char *buf = _kelv_malloc_read_at(abfd, verhdr->sh_offset, verhdr->sh_size).release();
  *failed = buf == nullptr;
  return buf;
}

// Builds one array of elf_symbol_type allocated on abfd and, when symptrs is given, fills it with
// pointers into that array and a closing null. A null symptrs still reads and converts the whole
// table. The result is the number of symbols without the null entry 0, or -1 on failure.
long elf_slurp_symbol_table(kelv *abfd, asymbol **symptrs, bool dynamic) {
  const elf_backend_data *ebd = get_elf_backend_data(abfd);
  const elf_size_info *s = ebd->s;
  elf_obj_tdata *tdata = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr;
  Elf_Internal_Shdr *verhdr = nullptr;
  if (!dynamic) {
    hdr = &tdata->symtab_hdr;
  } else {
    hdr = &tdata->dynsymtab_hdr;
    if (tdata->dynversym_section != 0) verhdr = &tdata->dynversym_hdr;
    if ((tdata->dynverdef_section != 0 && tdata->verdef == nullptr) ||
        (tdata->dynverref_section != 0 && tdata->verref == nullptr)) {
      if (!_kelv_elf_slurp_version_tables(abfd)) return -1;
    }
  }

  kelv_size_type symcount = hdr->sh_size / s->sizeof_sym;
  elf_symbol_type *symbase = nullptr;
  if (symcount != 0) {
    Elf_Internal_Sym *isymbuf =
        kelv_elf_get_elf_syms(abfd, hdr, symcount, 0, nullptr, nullptr, nullptr);
    if (isymbuf == nullptr) return -1;
    // Zeroed memory matters: the flags below are built up with |= from zero.
    symbase = static_cast<elf_symbol_type *>(
        kelv_zalloc(abfd, symcount * sizeof(elf_symbol_type)));
    if (symbase == nullptr) {
      std::free(isymbuf);
      return -1;
    }
    bool vfail = false;
    unsigned char *xver = verhdr != nullptr ? read_versyms(abfd, verhdr, symcount, &vfail) : nullptr;
    if (vfail) {
      std::free(isymbuf);
      return -1;
    }

    elf_symbol_type *sym = symbase;
    // Entry 0 of an ELF table is the null symbol and is skipped, so entry i becomes symbase[i -
    // 1]. Reading five entries gives four symbols.
    for (kelv_size_type i = 1; i < symcount; i++, sym++) {
      const Elf_Internal_Sym *isym = &isymbuf[i];
      sym->internal_elf_sym = *isym;
      sym->symbol.the_kelv = abfd;
      sym->symbol.name = kelv_elf_string_from_elf_section(abfd, hdr->sh_link, isym->st_name);
      if (sym->symbol.name == nullptr) sym->symbol.name = "";
      sym->symbol.value = isym->st_value;
      if (isym->st_shndx == SHN_UNDEF) {
        sym->symbol.section = &kelv_und_section;
      } else if (isym->st_shndx == SHN_ABS) {
        sym->symbol.section = &kelv_abs_section;
      } else if (isym->st_shndx == SHN_COMMON) {
        sym->symbol.section = &kelv_com_section;
        // For a common symbol st_value holds an alignment; the canonical value is the size.
        sym->symbol.value = isym->st_size;
      } else if (isym->st_shndx >= SHN_LORESERVE && isym->st_shndx <= SHN_HIRESERVE) {
        sym->symbol.section = &kelv_abs_section;
      } else {
        asection *sec = kelv_section_from_elf_index(abfd, isym->st_shndx);
        // An index without a section falls back to absolute, so section is non-null and its vma
        // can be read next.
        sym->symbol.section = sec != nullptr ? sec : &kelv_abs_section;
      }
      // Executables and shared objects store addresses, while canonical values count from the
      // section start: 0x401020 in a section at 0x401000 becomes 0x20. Relocatable files already
      // store section offsets. The section must be chosen before this.
      if ((abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) != 0)
        sym->symbol.value -= sym->symbol.section->vma;

      switch (elf_st_bind(isym->st_info)) {
        case STB_LOCAL:
          sym->symbol.flags |= KELV_SYM_LOCAL;
          break;
        case STB_GLOBAL:
          if (isym->st_shndx != SHN_UNDEF && isym->st_shndx != SHN_COMMON)
            sym->symbol.flags |= KELV_SYM_GLOBAL;
          break;
        case STB_WEAK:
          sym->symbol.flags |= KELV_SYM_WEAK;
          break;
        default:
          break;
      }
      switch (elf_st_type(isym->st_info)) {
        case STT_SECTION:
          sym->symbol.flags |= KELV_SYM_SECTION_SYM | KELV_SYM_DEBUGGING;
          break;
        case STT_FILE:
          sym->symbol.flags |= KELV_SYM_FILE | KELV_SYM_DEBUGGING;
          break;
        case STT_FUNC:
          sym->symbol.flags |= KELV_SYM_FUNCTION;
          break;
        case STT_OBJECT:
          sym->symbol.flags |= KELV_SYM_OBJECT;
          break;
        default:
          break;
      }
      if (dynamic) sym->symbol.flags |= KELV_SYM_DYNAMIC;
      if (xver != nullptr) {
        Elf_Internal_Versym iversym;
        // The version table has an entry for the null symbol too, hence i and not i - 1.
        _kelv_elf_swap_versym_in(abfd, xver + i * sizeof_Elf_External_Versym, &iversym);
        sym->version = iversym.vs_vers;
      }
      // Runs last, when the section, value, flags and version are set, so the back end may change
      // them.
      if (ebd->elf_backend_symbol_processing != nullptr)
        ebd->elf_backend_symbol_processing(abfd, &sym->symbol);
    }
    std::free(xver);
    if (isymbuf != reinterpret_cast<Elf_Internal_Sym *>(hdr->contents)) std::free(isymbuf);
  }

  // Also called for an empty table, then with a null symbase; the count passed includes entry 0,
  // unlike the returned one.
  if (ebd->elf_backend_symbol_table_processing != nullptr)
    ebd->elf_backend_symbol_table_processing(abfd, symbase, static_cast<unsigned int>(symcount));

  long count = symcount != 0 ? static_cast<long>(symcount - 1) : 0;
  if (symptrs != nullptr) {
    // With the closing null this writes count + 1 pointers, the number of slots symtab_upper_bound
    // allows for.
    for (long l = 0; l < count; l++) *symptrs++ = &symbase[l].symbol;
    *symptrs = nullptr;
  }
  return count;
}

long symtab_upper_bound(kelv *abfd, const Elf_Internal_Shdr *hdr) {
  // A table that is not in the file must not size the caller's allocation.
  if (abfd->direction == read_direction && hdr->sh_size != 0 &&
      !_kelv_file_range_ok(abfd, hdr->sh_offset, hdr->sh_size))
    return -1;
  kelv_size_type symcount = hdr->sh_size / get_elf_backend_data(abfd)->s->sizeof_sym;
  // One slot per table entry: entry 0 is no symbol, so the slots hold every
  // symbol and the terminating null.
  if (symcount == 0) symcount = 1;
  return static_cast<long>(symcount * sizeof(asymbol *));
}

// A version table read from the file, with checked access.
struct vbuf {
  kelv_heap_ptr<unsigned char> data;
  kelv_size_type size;
  // Subtracting from size instead of adding to off keeps a huge offset from wrapping round: with
  // size 40, off 24 and n 20, 24 <= 40 holds but 20 <= 16 does not.
  bool fits(kelv_size_type off, kelv_size_type n) const { return off <= size && n <= size - off; }
};

vbuf read_table(kelv *abfd, const Elf_Internal_Shdr *hdr) {
  return {_kelv_malloc_read_at(abfd, hdr->sh_offset, hdr->sh_size), hdr->sh_size};
}

// A failed walk: bad_value when the table is malformed, else the error set.
bool fail(bool malformed) {
  if (malformed) kelv_set_error(kelv_error_bad_value);
  return false;
}

// Walks the chained definition records twice. The first walk checks the records and finds the
// largest index, which sizes the array; the second stores a record at its index minus one, so with
// largest index 3 there are three slots and definition 2 goes to verdef[1]. Slots that no record
// uses stay zeroed.
bool slurp_verdefs(kelv *abfd) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = &tdata->dynverdef_hdr;
  vbuf b = read_table(abfd, hdr);
  if (b.data == nullptr) return false;
  const unsigned char *contents = b.data.get();

  // First walk: the largest index.
  unsigned int maxidx = 0;
  kelv_size_type off = 0;
  for (unsigned int i = 0; i < hdr->sh_info; i++) {
    if (!b.fits(off, sizeof_Elf_External_Verdef)) return fail(true);
    Elf_Internal_Verdef iverdef;
    _kelv_elf_swap_verdef_in(abfd, contents + off, &iverdef);
    // Keeping 15 bits also bounds the array at 32767 entries.
    unsigned int idx = iverdef.vd_ndx & 0x7fff;
    // Index 0 would become slot -1 in the second walk.
    if (idx == 0) return fail(true);
    if (idx > maxidx) maxidx = idx;
    // A zero step before the last record would read the same record over and over.
    if (i + 1 < hdr->sh_info && iverdef.vd_next == 0) return fail(true);
    off += iverdef.vd_next;
  }
  // This is 0 when sh_info is 0, since the walk refuses index 0; verdef then stays null and the
  // call succeeds.
  if (maxidx == 0) return true;
  tdata->verdef = static_cast<Elf_Internal_Verdef *>(
      kelv_zalloc(abfd, static_cast<kelv_size_type>(maxidx) * sizeof(Elf_Internal_Verdef)));
  if (tdata->verdef == nullptr) return fail(false);
  tdata->cverdefs = maxidx;

  off = 0;
  Elf_Internal_Verdef *prev = nullptr;
  for (unsigned int i = 0; i < hdr->sh_info; i++) {
    Elf_Internal_Verdef iverdef;
    // No range check is needed: this walk visits the same offsets in the same buffer as the first
    // one.
    _kelv_elf_swap_verdef_in(abfd, contents + off, &iverdef);
    Elf_Internal_Verdef *vd = &tdata->verdef[(iverdef.vd_ndx & 0x7fff) - 1];
    *vd = iverdef;
    vd->vd_kelv = abfd;
    // The definition's own name is taken from its first auxiliary record, so one must exist.
    if (vd->vd_cnt == 0) return fail(true);
    vd->vd_auxptr = static_cast<Elf_Internal_Verdaux *>(
        kelv_zalloc(abfd, static_cast<kelv_size_type>(vd->vd_cnt) * sizeof(Elf_Internal_Verdaux)));
    if (vd->vd_auxptr == nullptr) return fail(false);
    // vd_aux counts from the start of this record, not of the table.
    kelv_size_type aoff = off + iverdef.vd_aux;
    for (unsigned int j = 0; j < vd->vd_cnt; j++) {
      if (!b.fits(aoff, sizeof_Elf_External_Verdaux)) return fail(true);
      Elf_Internal_Verdaux *va = &vd->vd_auxptr[j];
      _kelv_elf_swap_verdaux_in(abfd, contents + aoff, va);
      va->vda_nodename = kelv_elf_string_from_elf_section(abfd, hdr->sh_link, va->vda_name);
      if (va->vda_nodename == nullptr) return fail(false);
      va->vda_nextptr = j + 1 < vd->vd_cnt ? va + 1 : nullptr;
      if (j + 1 < vd->vd_cnt && va->vda_next == 0) return fail(true);
      aoff += va->vda_next;
    }
    vd->vd_nodename = vd->vd_auxptr[0].vda_nodename;
    vd->vd_nextdef = nullptr;
    if (prev != nullptr) prev->vd_nextdef = vd;
    prev = vd;
    off += iverdef.vd_next;
  }
  return true;
}

// One walk is enough here: requirements are stored in file order, not by index, so sh_info sizes
// the array directly. Auxiliary records hang off their own requirement, and a step of zero before
// the last record of either chain is refused.
bool slurp_verrefs(kelv *abfd) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = &tdata->dynverref_hdr;
  vbuf b = read_table(abfd, hdr);
  if (b.data == nullptr) return false;
  const unsigned char *contents = b.data.get();
  // Each requirement takes at least its own record.
  if (hdr->sh_info > hdr->sh_size / sizeof_Elf_External_Verneed) return fail(true);
  tdata->verref = static_cast<Elf_Internal_Verneed *>(
      kelv_zalloc(abfd, static_cast<kelv_size_type>(hdr->sh_info) * sizeof(Elf_Internal_Verneed)));
  // With no requirements a null result is not an error.
  if (tdata->verref == nullptr && hdr->sh_info != 0) return fail(false);
  tdata->cverrefs = hdr->sh_info;

  kelv_size_type off = 0;
  for (unsigned int i = 0; i < hdr->sh_info; i++) {
    if (!b.fits(off, sizeof_Elf_External_Verneed)) return fail(true);
    Elf_Internal_Verneed *vn = &tdata->verref[i];
    _kelv_elf_swap_verneed_in(abfd, contents + off, vn);
    vn->vn_kelv = abfd;
    vn->vn_filename = kelv_elf_string_from_elf_section(abfd, hdr->sh_link, vn->vn_file);
    if (vn->vn_filename == nullptr) return fail(false);
    // A requirement without auxiliary records is accepted, unlike a definition.
    if (vn->vn_cnt != 0) {
      vn->vn_auxptr = static_cast<Elf_Internal_Vernaux *>(
          kelv_zalloc(abfd, static_cast<kelv_size_type>(vn->vn_cnt) * sizeof(Elf_Internal_Vernaux)));
      if (vn->vn_auxptr == nullptr) return fail(false);
    }
    kelv_size_type aoff = off + vn->vn_aux;
    for (unsigned int j = 0; j < vn->vn_cnt; j++) {
      if (!b.fits(aoff, sizeof_Elf_External_Vernaux)) return fail(true);
      Elf_Internal_Vernaux *va = &vn->vn_auxptr[j];
      _kelv_elf_swap_vernaux_in(abfd, contents + aoff, va);
      va->vna_nodename = kelv_elf_string_from_elf_section(abfd, hdr->sh_link, va->vna_name);
      if (va->vna_nodename == nullptr) return fail(false);
      va->vna_nextptr = j + 1 < vn->vn_cnt ? va + 1 : nullptr;
      if (j + 1 < vn->vn_cnt && va->vna_next == 0) return fail(true);
      aoff += va->vna_next;
    }
    vn->vn_nextref = i + 1 < hdr->sh_info ? vn + 1 : nullptr;
    if (i + 1 < hdr->sh_info && vn->vn_next == 0) return fail(true);
    off += vn->vn_next;
  }
  return true;
}

}  // namespace

// Both entry points share one body: the record size comes from the size table of abfd, not from
// the name called.
long kelv_elf32_slurp_symbol_table(kelv *abfd, asymbol **symptrs, kelv_boolean dynamic) {
  return elf_slurp_symbol_table(abfd, symptrs, dynamic);
}
long kelv_elf64_slurp_symbol_table(kelv *abfd, asymbol **symptrs, kelv_boolean dynamic) {
  return elf_slurp_symbol_table(abfd, symptrs, dynamic);
}

long _kelv_elf_get_symtab_upper_bound(kelv *abfd) {
  return symtab_upper_bound(abfd, &elf_tdata(abfd)->symtab_hdr);
}

long _kelv_elf_get_dynamic_symtab_upper_bound(kelv *abfd) {
  // A missing dynamic table is an error, while an empty static one just gives room for the closing
  // null.
  if (elf_tdata(abfd)->dynsymtab_section == 0) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  return symtab_upper_bound(abfd, &elf_tdata(abfd)->dynsymtab_hdr);
}

// allocation needs the room given by _kelv_elf_get_symtab_upper_bound. The stored count leaves out
// entry 0, and a failed read leaves the old count as it was.
long _kelv_elf_get_symtab(kelv *abfd, asymbol **allocation) {
  long symcount = get_elf_backend_data(abfd)->s->slurp_symbol_table(abfd, allocation, false);
  if (symcount >= 0) abfd->symcount = static_cast<unsigned int>(symcount);
  return symcount;
}

long _kelv_elf_canonicalize_dynamic_symtab(kelv *abfd, asymbol **allocation) {
  if (elf_tdata(abfd)->dynsymtab_section == 0) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  long symcount = get_elf_backend_data(abfd)->s->slurp_symbol_table(abfd, allocation, true);
  if (symcount >= 0) abfd->dynsymcount = static_cast<unsigned int>(symcount);
  return symcount;
}

asymbol *_kelv_elf_make_empty_symbol(kelv *abfd) {
  // The whole ELF record is allocated though the caller sees its asymbol part, so ELF code can
  // reach the fields around it. Name and section start null.
  auto *newsym = static_cast<elf_symbol_type *>(kelv_zalloc(abfd, sizeof(elf_symbol_type)));
  if (newsym == nullptr) return nullptr;
  newsym->symbol.the_kelv = abfd;
  return &newsym->symbol;
}

void _kelv_elf_get_symbol_info(kelv *, asymbol *symbol, symbol_info *ret) {
  kelv_symbol_info(symbol, ret);
}

// Reads the definitions first, then the requirements; an absent section counts as success. A call
// reads and allocates afresh, so elf_slurp_symbol_table looks at tdata before calling.
kelv_boolean _kelv_elf_slurp_version_tables(kelv *abfd) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  if (tdata->dynverdef_section != 0 && !slurp_verdefs(abfd)) return false;
  if (tdata->dynverref_section != 0 && !slurp_verrefs(abfd)) return false;
  return true;
}
