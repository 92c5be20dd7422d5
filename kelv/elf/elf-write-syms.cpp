// The output symbol table of a descriptor written without a link: locals
// before globals, a section symbol for every section, each symbol's output
// index, the ELF records and their names, and the index of a symbol for the
// relocation writer.
#include <cstring>

#include "elf/elf-kelv.h"
#include "elf/elf-symtab.h"

namespace {

// The all-ones value that _kelv_stringtab_add returns on failure. It has to be tested before a
// result is used as a name offset.
constexpr kelv_size_type NO_INDEX = static_cast<kelv_size_type>(-1);

// True only when the symbol's owner is an ELF descriptor whose private data exists. The flavour
// test comes first because tdata is shared by all formats, so a non-null pointer alone would not
// show that the data is ELF.
bool is_elf_symbol(const asymbol *sym) {
  return sym->the_kelv != nullptr && sym->the_kelv->xvec->flavour == kelv_target_elf_flavour &&
         sym->the_kelv->tdata.any != nullptr;
}

// The cast is valid only because is_elf_symbol has passed. For other symbols the result is null,
// and callers then use defaults: size 0, st_other 0 and an alignment worked out from the size.
elf_symbol_type *elf_symbol_of(asymbol *sym) {
  return is_elf_symbol(sym) ? reinterpret_cast<elf_symbol_type *>(sym) : nullptr;
}

// Decides which half of the table a symbol goes in. A backend hook replaces the generic test
// entirely. Without one, undefined and common symbols count as global even if no flag says so.
// elf_map_symbols asks once to count and again to place, so the answer must not change in between.
bool sym_is_global(kelv *abfd, asymbol *sym) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (bed->elf_backend_sym_is_global != nullptr) return bed->elf_backend_sym_is_global(abfd, sym);
  return (sym->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK)) != 0 ||
         kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section);
}

}  // namespace

kelv_strtab_hash *_kelv_elf_stringtab_init() {
  kelv_strtab_hash *ret = _kelv_stringtab_init();
  if (ret == nullptr) return nullptr;
  // The empty string goes in first so that it gets offset 0, which lets st_name 0 mean a symbol
  // without a name.
  kelv_size_type loc = _kelv_stringtab_add(ret, "", true, false);
  KELV_ASSERT(loc == 0 || loc == NO_INDEX, "elf", 1751);
  if (loc == NO_INDEX) {
    _kelv_stringtab_free(ret);
    return nullptr;
  }
  return ret;
}

// Works in two passes, counting locals and globals and then filling one array, so that globals can
// start right after the last local. It leaves each placed symbol's output index in udata.i and the
// section symbols in t->section_syms, which _kelv_elf_symbol_from_kelv_symbol reads later.
kelv_boolean elf_map_symbols(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  unsigned int symcount = abfd->symcount;
  asymbol **syms = abfd->outsymbols;

  int max_index = 0;
  for (asection *asect = abfd->sections; asect != nullptr; asect = asect->next)
    if (max_index < asect->index) max_index = asect->index;
  // From highest index to array length: a highest index of 6 gives 7 slots. With no sections the
  // length is still 1.
  max_index++;
  auto sect_syms = static_cast<asymbol **>(
      kelv_zalloc(abfd, static_cast<kelv_size_type>(max_index) * sizeof(asymbol *)));
  if (sect_syms == nullptr) return false;
  t->section_syms = sect_syms;
  t->num_section_syms = max_index;

  // The section symbols the caller supplied, by (output) section.
  for (unsigned int idx = 0; idx < symcount; idx++) {
    asymbol *sym = syms[idx];
    // A section symbol with a nonzero value does not mark the start of its section, so it cannot
    // stand for the section.
    if ((sym->flags & KELV_SYM_SECTION_SYM) == 0 || sym->value != 0) continue;
    asection *sec = sym->section;
    if (sec == nullptr || sec->owner == nullptr) continue;
    if (sec->owner != abfd) {
      // An input section's symbol can stand for the output section only if both start at the same
      // place, that is, at output offset 0.
      if (sec->output_offset != 0) continue;
      sec = sec->output_section;
      if (sec == nullptr || sec->owner == nullptr) continue;
      KELV_ASSERT(sec->owner == abfd, "elf", 2957);
      if (sec->owner != abfd) continue;
    }
    // If several symbols qualify for one section, the last one is kept here. The others still get
    // their own places in the table.
    if (sec->index >= 0 && sec->index < max_index) sect_syms[sec->index] = sym;
  }

  unsigned int num_locals = 0, num_globals = 0;
  for (unsigned int idx = 0; idx < symcount; idx++) {
    if (!sym_is_global(abfd, syms[idx]))
      num_locals++;
    else
      num_globals++;
  }
  for (asection *asect = abfd->sections; asect != nullptr; asect = asect->next) {
    // Skips sections that have a supplied symbol, since it was counted in the loop above. The
    // placing loop below must use this same condition, or the counts would not match the slots
    // filled.
    if (sect_syms[asect->index] != nullptr || asect->symbol == nullptr) continue;
    if (!sym_is_global(abfd, asect->symbol))
      num_locals++;
    else
      num_globals++;
  }

  auto new_syms = static_cast<asymbol **>(kelv_alloc(
      abfd, (static_cast<kelv_size_type>(num_locals) + num_globals) * sizeof(asymbol *)));
  if (new_syms == nullptr) return false;

  // With 3 locals and 2 globals, locals fill slots 0 to 2 and globals 3 to 4, giving output
  // indexes 1 to 3 and 4 to 5. Order within each group is kept.
  unsigned int idx_l = 0, idx_g = num_locals;
  auto place = [&](asymbol *sym) {
    unsigned int i = sym_is_global(abfd, sym) ? idx_g++ : idx_l++;
    // One more than the slot, because entry 0 of an ELF symbol table is the null symbol. This also
    // leaves 0 free to mean that a symbol has no output index.
    sym->udata.i = i + 1;
    new_syms[i] = sym;
  };
  for (unsigned int idx = 0; idx < symcount; idx++) place(syms[idx]);
  for (asection *asect = abfd->sections; asect != nullptr; asect = asect->next) {
    if (sect_syms[asect->index] != nullptr || asect->symbol == nullptr) continue;
    place(asect->symbol);
    sect_syms[asect->index] = asect->symbol;
  }
  if (!kelv_set_symtab(abfd, new_syms, num_locals + num_globals)) return false;
  t->num_locals = static_cast<int>(num_locals);
  t->num_globals = static_cast<int>(num_globals);
  return true;
}

namespace {

// The output section index of a symbol's (output) section sec: an
// absolute symbol may name one of the file's own tables; a section of
// another file is matched by name.
bool symbol_shndx(kelv *abfd, const asymbol *asym, const elf_symbol_type *type_ptr, asection *sec,
                  int *shndx) {
  elf_obj_tdata *t = elf_tdata(abfd);
  if (kelv_is_abs_section(sec) && type_ptr != nullptr &&
      type_ptr->internal_elf_sym.st_shndx != 0) {
    *shndx = static_cast<int>(type_ptr->internal_elf_sym.st_shndx);
    // The listed values are replaced by the section numbers of this output's own tables, so those
    // numbers must be assigned before symbols are written. Other values pass through unchanged.
    switch (*shndx) {
      case 0xff40: *shndx = static_cast<int>(t->symtab_section); break;
      case 0xff41: *shndx = static_cast<int>(t->dynsymtab_section); break;
      case 0xff42: *shndx = static_cast<int>(t->strtab_section); break;
      case 0xff43: *shndx = static_cast<int>(t->shstrtab_section); break;
      case 0xff44: *shndx = static_cast<int>(t->symtab_shndx_section); break;
      default: break;
    }
  } else {
    *shndx = _kelv_elf_section_from_kelv_section(abfd, sec);
    // -1 means the section has no number in this output, so a section of the same name is tried.
    // If there is none, the whole symbol table write fails.
    if (*shndx == -1) {
      asection *sec2 = kelv_get_section_by_name(abfd, sec->name);
      if (sec2 == nullptr) {
        _kelv_error_handler(
            kelv_msg("Unable to find equivalent output section for symbol '%s' from section '%s'"),
            asym->name != nullptr && asym->name[0] != '\0' ? asym->name : "<Local sym>",
            sec->name);
        kelv_set_error(kelv_error_invalid_operation);
        return false;
      }
      *shndx = _kelv_elf_section_from_kelv_section(abfd, sec2);
      KELV_ASSERT(*shndx != -1, "elf", 5495);
    }
  }
  return true;
}

// A symbol's binding and type.
unsigned char symbol_st_info(const elf_backend_data *bed, const asymbol *asym,
                             elf_symbol_type *type_ptr) {
  flagword flags = asym->flags;
  int type;
  if ((flags & KELV_SYM_THREAD_LOCAL) != 0)
    type = STT_TLS;
  else if ((flags & KELV_SYM_FUNCTION) != 0)
    type = STT_FUNC;
  else if ((flags & KELV_SYM_OBJECT) != 0)
    type = STT_OBJECT;
  else
    type = STT_NOTYPE;
  // A thread-local section overrides a function or object flag on the symbol.
  if (asym->section != nullptr && (asym->section->flags & KELV_SEC_THREAD_LOCAL) != 0)
    type = STT_TLS;
  // The backend sees the type chosen so far and has the last word, except for section and file
  // symbols, whose types are fixed below.
  if (type_ptr != nullptr && bed->elf_backend_get_symbol_type != nullptr)
    type = bed->elf_backend_get_symbol_type(&type_ptr->internal_elf_sym, type);

  // Binding goes in the high four bits and type in the low four: STB_GLOBAL (1) with STT_FUNC (2)
  // gives 0x12.
  auto info = [](unsigned char bind, int typ) {
    return static_cast<unsigned char>((bind << 4) + (typ & 0xf));
  };
  if ((flags & KELV_SYM_SECTION_SYM) != 0)
    return info((flags & KELV_SYM_GLOBAL) != 0 ? STB_GLOBAL : STB_LOCAL, STT_SECTION);
  else if (kelv_is_com_section(asym->section))
    return info(STB_GLOBAL, type);
  else if (kelv_is_und_section(asym->section))
    return info((flags & KELV_SYM_WEAK) != 0 ? STB_WEAK : STB_GLOBAL, type);
  else if ((flags & KELV_SYM_FILE) != 0)
    return info(STB_LOCAL, STT_FILE);
  else {
    unsigned char bind = STB_LOCAL;
    // The local flag wins over weak, and weak over global. A symbol with none of them stays local.
    if ((flags & KELV_SYM_LOCAL) != 0)
      bind = STB_LOCAL;
    else if ((flags & KELV_SYM_WEAK) != 0)
      bind = STB_WEAK;
    else if ((flags & KELV_SYM_GLOBAL) != 0)
      bind = STB_GLOBAL;
    return info(bind, type);
  }
}

}  // namespace

kelv_boolean swap_out_syms(kelv *abfd, kelv_strtab_hash **sttp, int relocatable_p) {
  // Must come first: the mapping sets the symbol order, and the sizes and sh_info below depend on
  // its counts.
  if (!elf_map_symbols(abfd)) return false;
  kelv_strtab_hash *stt = _kelv_elf_stringtab_init();
  if (stt == nullptr) return false;

  elf_obj_tdata *t = elf_tdata(abfd);
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  const elf_size_info *s = bed->s;
  kelv_size_type symcount = abfd->symcount;

  Elf_Internal_Shdr *symtab_hdr = &t->symtab_hdr;
  symtab_hdr->sh_type = SHT_SYMTAB;
  symtab_hdr->sh_entsize = s->sizeof_sym;
  // One extra entry for the null symbol: 5 symbols of 24 bytes take 144 bytes.
  symtab_hdr->sh_size = symtab_hdr->sh_entsize * (symcount + 1);
  // For a symbol table, sh_info is the index of the first non-local symbol. With 3 locals at 1 to
  // 3 it is 4.
  symtab_hdr->sh_info = static_cast<uint32_t>(t->num_locals + 1);
  symtab_hdr->sh_addralign = 1u << s->log_file_align;
  t->strtab_hdr.sh_type = SHT_STRTAB;

  auto outbound = static_cast<kelv_byte *>(kelv_alloc(abfd, symtab_hdr->sh_size));
  if (outbound == nullptr) {
    _kelv_stringtab_free(stt);
    return false;
  }
  symtab_hdr->contents = outbound;

  kelv_byte *outbound_shndx = nullptr;
  Elf_Internal_Shdr *shndx_hdr = &t->symtab_shndx_hdr;
  // A nonzero sh_name marks that the extension table is in use. It runs parallel to the symbol
  // table, one word per symbol, so both output pointers must advance together.
  if (shndx_hdr->sh_name != 0) {
    kelv_size_type amt = (symcount + 1) * sizeof_Elf_External_Sym_Shndx;
    outbound_shndx = static_cast<kelv_byte *>(kelv_zalloc(abfd, amt));
    if (outbound_shndx == nullptr) {
      _kelv_stringtab_free(stt);
      return false;
    }
    shndx_hdr->contents = outbound_shndx;
    shndx_hdr->sh_type = SHT_SYMTAB_SHNDX;
    shndx_hdr->sh_size = amt;
    shndx_hdr->sh_addralign = sizeof_Elf_External_Sym_Shndx;
    shndx_hdr->sh_entsize = sizeof_Elf_External_Sym_Shndx;
  }

  // Until it is handed over through sttp, the string table belongs to this function, so each error
  // exit has to free it.
  auto fail = [&]() {
    _kelv_stringtab_free(stt);
    return false;
  };

  {
    // The all-zero entry that ELF requires at index 0.
    Elf_Internal_Sym sym{};
    s->swap_symbol_out(abfd, &sym, outbound, outbound_shndx);
    outbound += s->sizeof_sym;
    if (outbound_shndx != nullptr) outbound_shndx += sizeof_Elf_External_Sym_Shndx;
  }

  asymbol **syms = abfd->outsymbols;
  // The names' lookups wait on memory in no order of its addresses: each
  // symbol, its name and then the name's place in the table are fetched
  // ahead of their turn, a few symbols apart.
  constexpr kelv_size_type AHEAD = 8;
  auto name_of = [&](kelv_size_type i) { return i < symcount ? syms[i]->name : nullptr; };
  for (kelv_size_type idx = 0; idx < symcount; idx++) {
    // The distances are staggered so each step finds its data ready: at idx 0 symbol 24 is
    // fetched, at idx 8 its name is, and at idx 16 its table place. These are hints only and do
    // not affect the output.
    if (idx + 3 * AHEAD < symcount) __builtin_prefetch(syms[idx + 3 * AHEAD]);
    if (const char *n = name_of(idx + 2 * AHEAD)) __builtin_prefetch(n);
    if (const char *n = name_of(idx + AHEAD)) _kelv_stringtab_prefetch(stt, n);
    asymbol *asym = syms[idx];
    elf_symbol_type *type_ptr = elf_symbol_of(asym);
    Elf_Internal_Sym sym{};
    flagword flags = asym->flags;

    // A local section symbol is written without a name, as readers can take the name from its
    // section. A global one keeps its own.
    if ((flags & KELV_SYM_SECTION_SYM) != 0 && (flags & KELV_SYM_GLOBAL) == 0) {
      sym.st_name = 0;
    } else {
      kelv_size_type n = _kelv_stringtab_add(stt, asym->name, true, false);
      // Failure is tested before the 32-bit limit, since where kelv_size_type is wider all ones
      // would also exceed that limit and be reported as a file too big.
      if (n == NO_INDEX) return fail();
      if (n > UINT32_MAX) {
        kelv_set_error(kelv_error_file_too_big);
        return fail();
      }
      sym.st_name = static_cast<uint32_t>(n);
    }

    if ((flags & KELV_SYM_SECTION_SYM) == 0 && kelv_is_com_section(asym->section)) {
      // A common symbol's value is its size, while ELF wants the alignment in st_value. An
      // alignment from an ELF input is kept. Otherwise it comes from the size, capped at 16: size
      // 8 gives 8, size 40 gives 16.
      sym.st_size = asym->value;
      if (type_ptr == nullptr || type_ptr->internal_elf_sym.st_value == 0)
        sym.st_value = asym->value >= 16 ? 16 : static_cast<kelv_vma>(1) << kelv_log2(asym->value);
      else
        sym.st_value = type_ptr->internal_elf_sym.st_value;
      sym.st_shndx = static_cast<uint32_t>(_kelv_elf_section_from_kelv_section(abfd, asym->section));
    } else {
      asection *sec = asym->section;
      kelv_vma value = asym->value;
      // Value 0x10 in an input section placed at offset 0x40 becomes 0x50. That is what a
      // relocatable file stores; otherwise the section address is added, so 0x1000 gives 0x1050.
      if (sec->output_section != nullptr) {
        value += sec->output_offset;
        sec = sec->output_section;
      }
      if (!relocatable_p) value += sec->vma;
      sym.st_value = value;
      sym.st_size = type_ptr != nullptr ? type_ptr->internal_elf_sym.st_size : 0;

      int shndx;
      if (!symbol_shndx(abfd, asym, type_ptr, sec, &shndx)) return fail();
      sym.st_shndx = static_cast<uint32_t>(shndx);
    }

    sym.st_info = symbol_st_info(bed, asym, type_ptr);
    sym.st_other = type_ptr != nullptr ? type_ptr->internal_elf_sym.st_other : 0;

    // An index in the extended range needs the extension table; a file
    // whose count did not call for one cannot hold it.
    if (sym.st_shndx > SHN_HIRESERVE && outbound_shndx == nullptr) {
      kelv_set_error(kelv_error_nonrepresentable_section);
      return fail();
    }
    s->swap_symbol_out(abfd, &sym, outbound, outbound_shndx);
    outbound += s->sizeof_sym;
    if (outbound_shndx != nullptr) outbound_shndx += sizeof_Elf_External_Sym_Shndx;
  }

  *sttp = stt;
  Elf_Internal_Shdr *strtab_hdr = &t->strtab_hdr;
  // Read only after the loop, since each name added can make the table grow.
  strtab_hdr->sh_size = _kelv_stringtab_size(stt);
  strtab_hdr->sh_type = SHT_STRTAB;
  strtab_hdr->sh_flags = 0;
  strtab_hdr->sh_addr = 0;
  strtab_hdr->sh_entsize = 0;
  strtab_hdr->sh_link = 0;
  strtab_hdr->sh_info = 0;
  strtab_hdr->sh_addralign = 1;
  return true;
}

// Needs elf_map_symbols to have run. Returns the index in the written table, counted from 1, or -1
// with an error set if the symbol has none.
int _kelv_elf_symbol_from_kelv_symbol(kelv *abfd, asymbol **asym_ptr_ptr) {
  asymbol *asym_ptr = *asym_ptr_ptr;
  flagword flags = asym_ptr->flags;
  elf_obj_tdata *t = elf_tdata(abfd);
  // A section symbol that was not placed itself borrows the index of the symbol chosen for its
  // output section. The result is stored in udata.i, so later calls skip the lookup.
  if (asym_ptr->udata.i == 0 && (flags & KELV_SYM_SECTION_SYM) != 0 &&
      asym_ptr->section != nullptr) {
    asection *sec = asym_ptr->section;
    // section_syms is indexed by output section, so an input section must go through
    // output_section first.
    int indx = sec->output_section != nullptr ? sec->output_section->index : sec->index;
    if (indx >= 0 && indx < t->num_section_syms && t->section_syms[indx] != nullptr)
      asym_ptr->udata.i = t->section_syms[indx]->udata.i;
  }
  int idx = static_cast<int>(asym_ptr->udata.i);
  if (idx == 0) {
    _kelv_error_handler(kelv_msg("%s: symbol `%s' required but not present"),
                        kelv_archive_filename(abfd), asym_ptr->name);
    kelv_set_error(kelv_error_no_symbols);
    return -1;
  }
  return idx;
}
