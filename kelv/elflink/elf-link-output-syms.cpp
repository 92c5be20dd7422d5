// Symbol output of the ELF final link: the buffered symbol-table writer, the
// global symbols with their binding, section and value, the dynamic symbol
// table with its .hash chains and versions, and the hash codes that size
// .hash.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

// Writes the symbols of a final link to two tables, .symtab through a buffer and .dynsym straight
// into section contents. elf_collect_hash_codes must run first, since the stored hash code picks
// the .hash bucket. elf_link_output_extsym then takes a global entry, decides whether it is
// stripped, builds its binding, section and value, lets the backend change them, and writes the
// dynamic copy before the .symtab one. The buffer count and the output's symcount tell where the
// next .symtab entry goes. A last flush is needed at the end, or the symbols still buffered stay
// unwritten.
kelv_boolean elf_link_output_sym(elf_final_link_info *finfo, const char *name,
                                 Elf_Internal_Sym *elfsym, asection *input_sec) {
  kelv *output = finfo->output_kelv;
  const elf_backend_data *bed = get_elf_backend_data(output);
  // The hook runs before the name and the entry are stored, so what it changes in elfsym reaches
  // the output. A false from it ends the call with no symbol counted.
  if (bed->elf_backend_link_output_symbol_hook != nullptr &&
      !bed->elf_backend_link_output_symbol_hook(output, finfo->info, name, elfsym, input_sec))
    return false;

  // Offset 0 is the empty name in an ELF string table, so nameless symbols and those of excluded
  // sections add no string.
  if (name == nullptr || *name == '\0' ||
      (input_sec != nullptr && (input_sec->flags & KELV_SEC_EXCLUDE) != 0)) {
    elfsym->st_name = 0;
  } else {
    kelv_size_type indx = _kelv_stringtab_add(finfo->symstrtab, name, true, false);
    if (indx == static_cast<kelv_size_type>(-1)) return false;
    elfsym->st_name = static_cast<uint32_t>(indx);
  }

  // Flushing comes before the write below, which needs a free slot at symbuf_count.
  if (finfo->symbuf_count >= finfo->symbuf_size && !elf_link_flush_output_syms(finfo))
    return false;

  kelv_byte *dest_shndx = nullptr;
  if (finfo->symshndxbuf != nullptr) {
    // Extended section indexes stay in memory for the whole table, so this buffer is indexed by
    // the total symcount and not by symbuf_count, which falls back to 0 at a flush.
    kelv_size_type symcount = static_cast<kelv_size_type>(output->symcount);
    if (symcount >= finfo->shndxbuf_size) {
      kelv_size_type newsize = finfo->shndxbuf_size * 2;
      auto *p = static_cast<kelv_byte *>(kelv_realloc(finfo->symshndxbuf, newsize * 4));
      if (p == nullptr) return false;
      // The new upper half is cleared, so symbols without an extended index read as 0. Growing
      // from 4 to 8 entries clears bytes 16 to 31. The old buffer stays in finfo if the
      // reallocation fails.
      std::memset(p + finfo->shndxbuf_size * 4, 0, finfo->shndxbuf_size * 4);
      finfo->symshndxbuf = p;
      finfo->shndxbuf_size = newsize;
    }
    dest_shndx = finfo->symshndxbuf + symcount * 4;
  }
  bed->s->swap_symbol_out(output, elfsym, finfo->symbuf + finfo->symbuf_count * bed->s->sizeof_sym,
                          dest_shndx);
  ++finfo->symbuf_count;
  ++output->symcount;
  return true;
}

// Appends the buffered symbols to the output's symbol table. sh_size serves as the count of bytes
// written so far, so it gives the file position and moves on only after a full write. On failure
// neither it nor symbuf_count changes.
kelv_boolean elf_link_flush_output_syms(elf_final_link_info *finfo) {
  if (finfo->symbuf_count == 0) return true;
  kelv *output = finfo->output_kelv;
  Elf_Internal_Shdr *hdr = &elf_tdata(output)->symtab_hdr;
  kelv_size_type amt = finfo->symbuf_count * get_elf_backend_data(output)->s->sizeof_sym;
  if (kelv_seek(output, hdr->sh_offset + static_cast<file_ptr>(hdr->sh_size), SEEK_SET) != 0 ||
      kelv_bwrite(finfo->symbuf, amt, output) != amt)
    return false;
  hdr->sh_size += amt;
  finfo->symbuf_count = 0;
  return true;
}

// Tells whether a shared object other than the symbol's own source defines the name under a hidden
// version with index 1 or 2. Callers use a true result to drop an undefined or DSO-reference
// error. A failed read also gives false, the same answer as no match.
kelv_boolean elf_link_check_versioned_symbol(kelv_link_info *info, elf_link_hash_entry *h) {
  // This test must precede elf_hash_table, which is only meaningful for a hash table made by an
  // ELF target.
  if (info->hash->creator->flavour != kelv_target_elf_flavour) return false;
  kelv *input;
  switch (h->root.type) {
    case kelv_link_hash_undefined:
    case kelv_link_hash_undefweak:
      // An undefined symbol qualifies only when its reference comes from a shared object that has
      // a soname.
      input = h->root.u.undef.akelv;
      if (input == nullptr || (input->flags & KELV_DYNAMIC) == 0 ||
          elf_tdata(input)->dt_soname == nullptr)
        return false;
      break;
    case kelv_link_hash_defined:
    case kelv_link_hash_defweak:
      input = h->root.u.def.section->owner;
      break;
    case kelv_link_hash_common:
      input = h->root.u.c.p->section->owner;
      break;
    default:
      kelv_assert("elflink", 2461);
      return false;
  }
  for (elf_link_loaded_list *l = elf_hash_table(info)->loaded; l != nullptr; l = l->next) {
    kelv *akelv = l->akelv;
    if (akelv == input || (akelv->flags & KELV_DYNAMIC) == 0) continue;
    elf_obj_tdata *t = elf_tdata(akelv);
    if (t->dynversym_section == 0) continue;
    Elf_Internal_Shdr *hdr = &t->dynsymtab_hdr;
    kelv_size_type symcount = hdr->sh_size / elf_sizeof_sym(akelv);
    // sh_info is the index of the first non-local symbol. With bad_symtab that split can't be
    // relied on, so the scan starts at 0 and the binding test in the loop drops the locals.
    kelv_size_type extsymoff = t->bad_symtab ? 0 : hdr->sh_info;
    if (extsymoff >= symcount) continue;
    kelv_size_type extsymcount = symcount - extsymoff;
    kelv_heap_ptr<Elf_Internal_Sym> isymbuf(
        kelv_elf_get_elf_syms(akelv, hdr, extsymcount, extsymoff, nullptr, nullptr, nullptr));
    if (isymbuf == nullptr) return false;
    Elf_Internal_Shdr *vh = &t->dynversym_hdr;
    // Each external symbol needs its version word.
    if (vh->sh_size / 2 < symcount) return false;
    kelv_heap_ptr<kelv_byte> extversym = _kelv_malloc_read_at(akelv, vh->sh_offset, vh->sh_size);
    if (extversym == nullptr) return false;
    for (kelv_size_type i = 0; i < extsymcount; ++i) {
      const Elf_Internal_Sym &isym = isymbuf.get()[i];
      if (elf_st_bind(isym.st_info) == STB_LOCAL || isym.st_shndx == SHN_UNDEF) continue;
      const char *name = kelv_elf_string_from_elf_section(akelv, hdr->sh_link, isym.st_name);
      if (name == nullptr || std::strcmp(name, h->root.root.string) != 0) continue;
      Elf_Internal_Versym iver;
      // Version words run parallel to the whole symbol table, locals included, hence extsymoff in
      // the index. With sh_info 3, the first symbol read has its word at byte 6.
      _kelv_elf_swap_versym_in(akelv, extversym.get() + (extsymoff + i) * 2, &iver);
      // A visible definition would have been found when the symbol was
      // resolved: the file's tables disagree.
      if ((iver.vs_vers & 0x8000) == 0) {
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      // The top bit marks a hidden version and the rest is its index: 0x8002 gives 2 and matches,
      // while 0x8003 gives 3 and the search goes on.
      unsigned int v = iver.vs_vers & 0x7fff;
      if (v == 1 || v == 2) return true;
    }
  }
  return false;
}

// Stores v in the output's byte order at the width of a .hash entry, which the caller takes from
// sh_entsize. Bits above that width are lost, and a width other than 1, 2, 4 or 8 aborts.
void _kelv_elf_put_hash_word(kelv *abfd, unsigned int width, kelv_vma v, kelv_byte *p) {
  switch (width) {
    case 1: *p = static_cast<kelv_byte>(v); break;
    case 2: abfd->xvec->kelv_putx16(v, p); break;
    case 4: abfd->xvec->kelv_putx32(v, p); break;
    case 8: abfd->xvec->kelv_putx64(v, p); break;
    default: _kelv_abort("elflink", 4520, "_kelv_elf_put_hash_word");
  }
}

// A dynamic symbol is written without an extended index table, so its section index has to fit
// below SHN_LORESERVE. The index is turned back into file numbering for the message only.
bool _kelv_elf_dynamic_shndx_fits(kelv *input, const char *name, asection *osec) {
  unsigned int index = static_cast<unsigned int>(elf_section_data(osec)->this_idx);
  if (index < SHN_LORESERVE) return true;
  _kelv_error_handler(kelv_msg("%s: dynamic symbol %s: its output section %s has index %u, past "
                               "what a dynamic symbol table can hold"),
                      input != nullptr ? kelv_archive_filename(input) : osec->owner->filename, name,
                      osec->name, elf_slot_to_file_index(index));
  kelv_set_error(kelv_error_nonrepresentable_section);
  return false;
}

// Must be asked before first_tls_sec is used as the base of a thread-local value, since that
// pointer is null when the output has no such section.
bool _kelv_elf_tls_symbol_placed(const elf_final_link_info *finfo, kelv *input, const char *name) {
  if (finfo->first_tls_sec != nullptr) return true;
  _kelv_error_handler(
      kelv_msg("%s: symbol %s is thread-local, but the output has no thread-local section"),
      input != nullptr ? kelv_archive_filename(input) : finfo->output_kelv->filename, name);
  kelv_set_error(kelv_error_bad_value);
  return false;
}

namespace {

// Gives the false to return and records the failure in the same step. The failing exits of
// elf_link_output_extsym go through here; a new one that doesn't would leave failed unset.
bool fail(elf_outext_info *eoinfo) {
  eoinfo->failed = true;
  return false;
}

// Reads with the same widths and byte order as _kelv_elf_put_hash_word, so a link taken from a
// bucket can be stored in a chain unchanged.
kelv_vma get_hash_word(kelv *abfd, unsigned int width, const kelv_byte *p) {
  switch (width) {
    case 1: return *p;
    case 2: return abfd->xvec->kelv_getx16(p);
    case 4: return abfd->xvec->kelv_getx32(p);
    case 8: return abfd->xvec->kelv_getx64(p);
    default: _kelv_abort("elflink", 4520, "_kelv_elf_put_hash_word");
  }
}

// Writes the entry's dynamic symbol, its .hash chain link and its version.
bool output_dynamic_symbol(elf_final_link_info *finfo, elf_link_hash_entry *h,
                           Elf_Internal_Sym sym) {
  kelv *output = finfo->output_kelv;
  const elf_backend_data *bed = get_elf_backend_data(output);
  elf_link_hash_table *htab = elf_hash_table(finfo->info);
  // The caller has ruled out -1, which would become a huge index here.
  kelv_size_type dynindx = static_cast<kelv_size_type>(h->dynindx);
  // sym is a copy, so this .dynstr offset does not disturb the symbol that goes on to .symtab,
  // whose name lives in another string table.
  sym.st_name = h->dynstr_index;
  asection *dynsym = finfo->dynsym_sec;
  if (dynsym->contents == nullptr || (dynindx + 1) * bed->s->sizeof_sym > dynsym->_raw_size) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  bed->s->swap_symbol_out(output, &sym, dynsym->contents + dynindx * bed->s->sizeof_sym, nullptr);

  asection *hash = finfo->hash_sec;
  unsigned int width = static_cast<unsigned int>(elf_section_data(hash)->this_hdr.sh_entsize);
  kelv_size_type nbuckets = htab->bucketcount;
  // The table is two header words, the buckets, then one chain word per dynamic symbol. The check
  // covers this symbol's chain word, the furthest one written; zero buckets would also break the
  // modulo below.
  if (nbuckets == 0 || hash->contents == nullptr ||
      (2 + nbuckets + dynindx + 1) * width > hash->_raw_size) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  kelv_size_type bucket = h->elf_hash_value % nbuckets;
  kelv_byte *bucketpos = hash->contents + (bucket + 2) * width;
  // The symbol becomes the new head of its bucket and the old head becomes its link, so the bucket
  // must be read before it is overwritten. With 3 buckets, hash 10 and dynindx 5, the bucket is
  // word 3 and the chain is word 10. A link of 0 ends the chain.
  kelv_vma chain = get_hash_word(output, width, bucketpos);
  _kelv_elf_put_hash_word(output, width, dynindx, bucketpos);
  _kelv_elf_put_hash_word(output, width, chain, hash->contents + (nbuckets + 2 + dynindx) * width);

  if (finfo->symver_sec != nullptr && finfo->symver_sec->contents != nullptr &&
      (dynindx + 1) * 2 <= finfo->symver_sec->_raw_size) {
    Elf_Internal_Versym iversym;
    // A symbol not defined in a regular object takes its version from the shared object's
    // definition, or 0 without one. A regular definition uses the version script node, or 1, the
    // unversioned global index. A vernum of 2 gives 3, and 0x8003 when hidden.
    if (!elf_link_flag(h, ELF_LINK_DEFD_REGULAR))
      iversym.vs_vers = h->verinfo.verdef == nullptr
                            ? 0
                            : static_cast<uint16_t>(h->verinfo.verdef->vd_exp_refno + 1);
    else
      iversym.vs_vers = h->verinfo.vertree == nullptr
                            ? 1
                            : static_cast<uint16_t>(h->verinfo.vertree->vernum + 1);
    if (elf_link_flag(h, ELF_LINK_VERSION_HIDDEN)) iversym.vs_vers |= 0x8000;
    _kelv_elf_swap_versym_out(output, &iversym, finfo->symver_sec->contents + dynindx * 2);
  }
  return true;
}

// A defined symbol's output section index and value; one of a shared
// object whose section has no place in the output stays undefined. False,
// reported, for a symbol the output cannot place.
bool place_defined(elf_final_link_info *finfo, elf_link_hash_entry *h, Elf_Internal_Sym *sym,
                   asection **input_sec) {
  kelv *output = finfo->output_kelv;
  asection *sec = *input_sec;
  if (sec->output_section == nullptr) {
    // A regular object's symbol whose section the link left without a
    // place (a MIPS special section index gives one) cannot be written.
    if (sec->owner != nullptr && (sec->owner->flags & KELV_DYNAMIC) == 0) {
      _kelv_error_handler(kelv_msg("%s: symbol %s: its section %s has no place in the output"),
                          kelv_archive_filename(sec->owner), h->root.root.string, sec->name);
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    // st_value keeps the zero it was created with. The undefined section replaces the input one so
    // that the caller's later flag test has a section to look at.
    sym->st_shndx = SHN_UNDEF;
    *input_sec = &kelv_und_section;
    return true;
  }
  int shndx = _kelv_elf_section_from_kelv_section(output, sec->output_section);
  if (shndx == -1) {
    _kelv_error_handler(kelv_msg("%s: could not find output section %s for input section %s"),
                        output->filename, sec->output_section->name, sec->name);
    return false;
  }
  sym->st_shndx = static_cast<uint32_t>(shndx);
  // A relocatable output keeps the offset within the output section; otherwise the address is
  // needed. Value 0x10 at output offset 0x200 gives 0x210, and with a section vma of 0x400000 it
  // gives 0x400210. A thread-local symbol is then counted from the first TLS section: 0x110 if
  // that starts at 0x400100.
  sym->st_value = h->root.u.def.value + sec->output_offset;
  if (!finfo->info->relocatable) {
    sym->st_value += sec->output_section->vma;
    if (h->type == STT_TLS) {
      if (!_kelv_elf_tls_symbol_placed(finfo, sec->owner, h->root.root.string)) return false;
      sym->st_value -= finfo->first_tls_sec->vma;
    }
  }
  return true;
}

}  // namespace

// Handles one global entry for the pass chosen by eoinfo->localsyms. A stripped entry can still go
// to the dynamic symbol table, so stripping is decided early but applied to .symtab only at the
// end. Returns true for skipped entries as well as written ones.
bool elf_link_output_extsym(elf_link_hash_entry *h, elf_outext_info *eoinfo) {
  elf_final_link_info *finfo = eoinfo->finfo;
  kelv_link_info *info = finfo->info;
  kelv *output = finfo->output_kelv;
  // A warning entry only wraps the real one. If the real one is still new, nothing ever used it,
  // and the switch below would abort on it.
  if (h->root.type == kelv_link_hash_warning) {
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
    if (h->root.type == kelv_link_hash_new) return true;
  }
  // ELF wants local symbols ahead of global ones in .symtab, so symbols made local and the others
  // are written in separate passes.
  if (eoinfo->localsyms != elf_link_flag(h, ELF_LINK_MADE_LOCAL)) return true;

  if (!info->relocatable && (info->executable || !info->allow_shlib_undefined) &&
      h->root.type == kelv_link_hash_undefined && elf_link_flag(h, ELF_LINK_REFD_DYNAMIC) &&
      !elf_link_flag(h, ELF_LINK_REFD_REGULAR) && !elf_link_check_versioned_symbol(info, h)) {
    if (!info->callbacks->undefined_symbol(info, h->root.root.string, h->root.u.undef.akelv,
                                           nullptr, 0, true))
      return fail(eoinfo);
  }

  constexpr uint16_t dso_bits =
      ELF_LINK_MADE_LOCAL | ELF_LINK_REFD_DYNAMIC | ELF_LINK_DEFD_IN_SHARED | ELF_LINK_WEAK_IN_SHARED;
  // The single comparison asks for two bits set and two clear: made local and referenced by a
  // shared object, yet with neither a definition nor a weak mark from one.
  if (!info->relocatable && (!info->shared || !info->allow_shlib_undefined) &&
      (h->elf_link_hash_flags & dso_bits) == (ELF_LINK_MADE_LOCAL | ELF_LINK_REFD_DYNAMIC) &&
      !elf_link_check_versioned_symbol(info, h)) {
    unsigned int vis = elf_visibility(h);
    const char *kind = vis == STV_INTERNAL ? "internal" : vis == STV_HIDDEN ? "hidden" : "local";
    kelv *owner = (h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak)
                      ? h->root.u.def.section->owner
                      : nullptr;
    _kelv_error_handler(kelv_msg("%s: %s symbol `%s' in %s is referenced by DSO"),
                        output->filename, kind, h->root.root.string,
                        owner != nullptr ? kelv_archive_filename(owner) : "");
    return fail(eoinfo);
  }

  bool strip;
  // An indx of -2 keeps the symbol whatever the strip settings say, so it has to be tested first.
  if (h->indx == -2) strip = false;
  else if ((elf_link_flag(h, ELF_LINK_REFD_DYNAMIC) || elf_link_flag(h, ELF_LINK_DEFD_DYNAMIC)) &&
           !elf_link_flag(h, ELF_LINK_REFD_REGULAR) && !elf_link_flag(h, ELF_LINK_DEFD_REGULAR))
    strip = true;
  else if (info->strip == strip_all) strip = true;
  else if (info->strip == strip_some)
    strip = kelv_hash_lookup(info->keep_hash, h->root.root.string, false, false) == nullptr;
  else if (info->strip_discarded &&
           (h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak) &&
           elf_discarded_section(h->root.u.def.section))
    strip = true;
  else strip = false;

  // A stripped symbol still goes on if it has a dynamic index, or if it was made local, since the
  // backend hook below may have work for it.
  if (strip && h->dynindx == -1 && !elf_link_flag(h, ELF_LINK_MADE_LOCAL)) return true;

  Elf_Internal_Sym sym{};
  sym.st_size = h->size;
  sym.st_other = h->other;
  unsigned char bind;
  // Made-local is tested before weak, so a weak definition made local comes out as STB_LOCAL.
  if (elf_link_flag(h, ELF_LINK_MADE_LOCAL)) bind = STB_LOCAL;
  else if (h->root.type == kelv_link_hash_undefweak || h->root.type == kelv_link_hash_defweak)
    bind = STB_WEAK;
  else bind = STB_GLOBAL;
  sym.st_info = elf_st_info(bind, static_cast<unsigned char>(h->type));

  asection *input_sec = nullptr;
  switch (h->root.type) {
    case kelv_link_hash_new:
    case kelv_link_hash_warning:
      _kelv_abort("elflink", 4396, "elf_link_output_extsym");
    case kelv_link_hash_undefined:
    case kelv_link_hash_undefweak:
      input_sec = &kelv_und_section;
      sym.st_shndx = SHN_UNDEF;
      break;
    case kelv_link_hash_defined:
    case kelv_link_hash_defweak:
      input_sec = h->root.u.def.section;
      if (!place_defined(finfo, h, &sym, &input_sec)) return fail(eoinfo);
      break;
    case kelv_link_hash_common:
      input_sec = h->root.u.c.p->section;
      sym.st_shndx = SHN_COMMON;
      // A common symbol has no address yet, so its value holds the alignment instead: a power of 4
      // gives 16.
      sym.st_value = kelv_vma{1} << h->root.u.c.p->alignment_power;
      break;
    case kelv_link_hash_indirect:
      return true;
  }

  // The backend may change sym, so it runs before either table is written. A made-local symbol
  // gets here only in a shared output, and not when it is an undefined weak symbol with
  // non-default visibility.
  if ((h->dynindx != -1 || elf_link_flag(h, ELF_LINK_MADE_LOCAL)) &&
      ((info->shared &&
        (elf_visibility(h) == STV_DEFAULT || h->root.type != kelv_link_hash_undefweak)) ||
       !elf_link_flag(h, ELF_LINK_MADE_LOCAL)) &&
      elf_hash_table(info)->dynamic_sections_created) {
    const elf_backend_data *bed = get_elf_backend_data(output);
    if (bed->elf_backend_finish_dynamic_symbol != nullptr &&
        !bed->elf_backend_finish_dynamic_symbol(output, info, h, &sym))
      return fail(eoinfo);
  }

  // Tested after placing and the hook, as either can leave a symbol undefined. The binding then
  // follows the regular references: a weak definition in a shared object becomes STB_GLOBAL here
  // if one of them was strong.
  if (sym.st_shndx == SHN_UNDEF && elf_link_flag(h, ELF_LINK_REFD_REGULAR) &&
      (elf_st_bind(sym.st_info) == STB_GLOBAL || elf_st_bind(sym.st_info) == STB_WEAK)) {
    unsigned char b = elf_link_flag(h, ELF_LINK_REFD_REGULAR_STRONG) ? STB_GLOBAL : STB_WEAK;
    sym.st_info = elf_st_info(b, elf_st_type(sym.st_info));
  }

  // Non-default visibility means that no other module may supply the definition, so a strong
  // undefined symbol of this kind can't be resolved at run time.
  if (!info->relocatable && (sym.st_other & 3) != STV_DEFAULT &&
      elf_st_bind(sym.st_info) != STB_WEAK && h->root.type == kelv_link_hash_undefined &&
      !elf_link_flag(h, ELF_LINK_DEFD_REGULAR)) {
    unsigned int vis = sym.st_other & 3;
    const char *kind = vis == STV_PROTECTED ? "protected" : vis == STV_INTERNAL ? "internal" : "hidden";
    _kelv_error_handler(kelv_msg("%s: %s symbol `%s' isn't defined"), output->filename, kind,
                        h->root.root.string);
    return fail(eoinfo);
  }

  // Internal section indexes skip the reserved range, so only one above SHN_HIRESERVE needs the
  // fit check, and special values such as SHN_COMMON pass by it. This comes before the strip exit
  // so that stripped symbols still get their dynamic entry.
  if (h->dynindx != -1 && elf_hash_table(info)->dynamic_sections_created &&
      ((sym.st_shndx > SHN_HIRESERVE &&
        !_kelv_elf_dynamic_shndx_fits(input_sec->owner, h->root.root.string,
                                      input_sec->output_section)) ||
       !output_dynamic_symbol(finfo, h, sym)))
    return fail(eoinfo);

  if (strip || (input_sec->flags & KELV_SEC_EXCLUDE) != 0) return true;
  // Must be read before the call below, which raises symcount once the symbol is stored.
  h->indx = static_cast<int32_t>(output->symcount);
  if (!elf_link_output_sym(finfo, h->root.root.string, &sym, input_sec)) return fail(eoinfo);
  return true;
}

// Stores the hash code of a dynamic symbol in its entry and appends it at the cursor, which moves
// on by one. The array needs room for as many codes as there are entries with a dynamic index; the
// others add nothing.
bool elf_collect_hash_codes(elf_link_hash_entry *h, unsigned long **cursor) {
  if (h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  if (h->dynindx == -1) return true;
  const char *name = h->root.root.string;
  const char *p = std::strchr(name, ELF_VER_CHR);
  unsigned long ha;
  if (p == nullptr) {
    ha = kelv_elf_hash(name);
  } else {
    // The version suffix is cut off because run-time lookup hashes the bare name: foo followed by
    // ELF_VER_CHR and V1 gets the code of foo.
    std::string bare(name, static_cast<std::size_t>(p - name));
    ha = kelv_elf_hash(bare.c_str());
  }
  h->elf_hash_value = static_cast<uint32_t>(ha);
  *(*cursor)++ = ha;
  return true;
}
