// The MIPS dynamic sections of a link: ".got", ".rel.dyn", the lazy-binding
// stubs, ".rld_map" and ".compact_rel", the MIPS dynamic tags and their
// values, the reserved GOT words and the sorted dynamic relocations.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"
#include "elf/elf-write.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr flagword DYN_FLAGS = 0x820213, STUB_FLAGS = 0x820233, RLD_MAP_FLAGS = 0x820203,
                   COMPACT_REL_FLAGS = 0x820210;
constexpr kelv_vma DT_MIPS_RLD_VERSION = 0x70000001, DT_MIPS_FLAGS = 0x70000005,
                   DT_MIPS_BASE_ADDRESS = 0x70000006, DT_MIPS_CONFLICT = 0x70000008,
                   DT_MIPS_LIBLIST = 0x70000009, DT_MIPS_LOCAL_GOTNO = 0x7000000a,
                   DT_MIPS_CONFLICTNO = 0x7000000b, DT_MIPS_LIBLISTNO = 0x70000010,
                   DT_MIPS_SYMTABNO = 0x70000011, DT_MIPS_UNREFEXTNO = 0x70000012,
                   DT_MIPS_GOTSYM = 0x70000013, DT_MIPS_HIPAGENO = 0x70000014,
                   DT_MIPS_RLD_MAP = 0x70000016, DT_MIPS_OPTIONS = 0x70000029;
constexpr kelv_vma DF_TEXTREL = 4, RHF_NOTPOT = 2;
constexpr uint16_t SHN_ABS_ = 0xfff1, SHN_MIPS_TEXT = 0xff01, SHN_MIPS_DATA = 0xff02;
constexpr unsigned char STO_MIPS16 = 0xf0, STO_PROTECTED = 3;
constexpr unsigned char STT_SECTION_GLOBAL = 0x13;  // global binding, section type
// Bytes in one lazy-binding stub, four 32-bit words. Reserving, writing and clearing stubs all
// count in this unit.
constexpr kelv_vma STUB_SIZE = 16;

const char *const rtproc_names[] = {"_procedure_table", "_procedure_string_table",
                                    "_procedure_table_size", nullptr};
const char *const text_section_symbols[] = {"_ftext", "_etext", "__dso_displacement",
                                            "__elf_header", "__program_header_table", nullptr};
const char *const data_section_symbols[] = {"_fdata", "_edata", "_end", "_fbss", nullptr};

// The backend hook is optional; a backend without one counts as not IRIX compatible.
irix_compat_t irix_compat(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  return bed->elf_backend_mips_irix_compat != nullptr ? bed->elf_backend_mips_irix_compat(abfd)
                                                      : ict_none;
}

bool new_abi_names(const kelv *abfd) { return mips_elf_new_abi_p(abfd); }
// Creation and the later lookups both take the name from here, so a stub section made under one
// ABI's name is found again under the same one.
const char *stub_section_name(const kelv *abfd) {
  return new_abi_names(abfd) ? ".MIPS.stubs" : ".stub";
}
const char *options_section_name(const kelv *abfd) {
  return new_abi_names(abfd) ? ".MIPS.options" : ".options";
}

bool in_list(const char *name, const char *const *list) {
  for (; *list != nullptr; ++list)
    if (std::strcmp(name, *list) == 0) return true;
  return false;
}

// Can be called again for the same name: an existing section is returned as it is, with its flags
// and alignment untouched. Null means that the section could not be made or its flags could not be
// set.
asection *make(kelv *abfd, const char *name, flagword flags, unsigned int align) {
  asection *s = kelv_get_section_by_name(abfd, name);
  if (s != nullptr) return s;
  s = kelv_make_section(abfd, name);
  if (s == nullptr || !kelv_set_section_flags(abfd, s, flags)) return nullptr;
  s->alignment_power = align;
  return s;
}

// A global symbol the dynamic linker knows, defined by the link itself.
bool define(kelv *abfd, kelv_link_info *info, const char *name, asection *sec,
            unsigned char type) {
  kelv_link_hash_entry *bh = nullptr;
  if (!_kelv_generic_link_add_one_symbol(info, abfd, name, KELV_SYM_GLOBAL, sec, 0, nullptr,
                                         false, get_elf_backend_data(abfd)->collect, &bh))
    return false;
  auto *h = reinterpret_cast<elf_link_hash_entry *>(bh);
  // From here the entry counts as an ELF symbol with a regular definition. Adjusting tests that
  // flag and gives such a symbol no lazy-binding stub.
  h->elf_link_hash_flags &= ~ELF_LINK_NOT_FROM_ELF;
  h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
  h->type = type;
  return _kelv_elf_link_record_dynamic_symbol(info, h);
}

// The value is zero for now; _kelv_mips_elf_finish_dynamic_sections finds the entry again by its
// tag and fills it in. The output's class decides the entry format.
kelv_boolean add_entry(kelv *dynobj, kelv_link_info *info, kelv_vma tag) {
  return mips_elf_class(dynobj) == ELFCLASS64 ? kelv_elf64_add_dynamic_entry(info, tag, 0)
                                     : kelv_elf32_add_dynamic_entry(info, tag, 0);
}

// Whole entries in a section, by its cooked size when that is set and its raw size otherwise: 48
// bytes of 16-byte entries give 3. An entry size of zero gives 0 instead of a division by zero.
kelv_vma section_entries(const asection *s, kelv_vma entsize) {
  const kelv_vma size = s->_cooked_size != 0 ? s->_cooked_size : s->_raw_size;
  return entsize != 0 ? size / entsize : 0;
}

// The final address once the section is placed in the output; a section with no output section
// answers with its own vma.
kelv_vma address(const asection *s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : s->vma;
}

void put_word(kelv *abfd, kelv_vma v, kelv_byte *p, bool wide) {
  if (wide) abfd->xvec->kelv_putx64(v, p);
  else abfd->xvec->kelv_putx32(v, p);
}

}  // namespace

kelv_boolean _kelv_mips_elf_create_dynamic_sections(kelv *abfd, kelv_link_info *info) {
  const unsigned int align = get_elf_backend_data(abfd)->s->log_file_align;
  const irix_compat_t compat = irix_compat(abfd);
  if (asection *dyn = kelv_get_section_by_name(abfd, ".dynamic"))
    if (!kelv_set_section_flags(abfd, dyn, DYN_FLAGS)) return false;
  if (!mips_elf_create_got_section(abfd, info, false) ||
      mips_elf_rel_dyn_section(elf_hash_table(info)->dynobj, true) == nullptr)
    return false;
  if (make(abfd, stub_section_name(abfd), STUB_FLAGS, align) == nullptr) return false;
  if ((compat == ict_none || compat == ict_irix5) && !info->shared &&
      make(abfd, ".rld_map", RLD_MAP_FLAGS, align) == nullptr)
    return false;
  if (compat == ict_irix5) {
    // These names are entered against the undefined section only to get dynamic symbols. Their
    // final section index and value are set when the symbols are finished.
    for (const char *const *n = rtproc_names; *n != nullptr; ++n)
      if (!define(abfd, info, *n, &kelv_und_section, 3)) return false;  // STT_SECTION
    if (kelv_get_section_by_name(abfd, ".compact_rel") == nullptr) {
      asection *s = make(abfd, ".compact_rel", COMPACT_REL_FLAGS, align);
      if (s == nullptr) return false;
      // Room for the header alone, six 32-bit words. Sizing adds the space for the records, and
      // the last step writes the header.
      s->_raw_size = 24;
    }
    for (const char *n : {".hash", ".dynsym", ".dynstr", ".reginfo", ".dynamic"})
      if (asection *s = kelv_get_section_by_name(abfd, n)) s->alignment_power = align;
  }
  // The symbols below are defined for executables only; a shared object is complete here.
  if (info->shared) return true;
  const bool irix = compat != ict_none;
  if (!define(abfd, info, irix ? "_DYNAMIC_LINK" : "_DYNAMIC_LINKING", &kelv_abs_section, 3))
    return false;
  // Without an object-head symbol, the map symbol is defined at the start of ".rld_map", and its
  // address later becomes rld_value. With one, "__rld_obj_head" supplies that value instead.
  if (!mips_elf_hash_table(info)->use_rld_obj_head) {
    asection *s = kelv_get_section_by_name(abfd, ".rld_map");
    KELV_ASSERT(s != nullptr, "elfxx-mips.c");
    if (s != nullptr && !define(abfd, info, irix ? "__rld_map" : "__RLD_MAP", s, 1)) return false;
  }
  return true;
}

// Settles one symbol after the inputs are read: it reserves its dynamic relocations, then gives it
// a stub, zeroes its value or copies a weak alias's definition. It must run before sizing, because
// it grows sections whose contents are allocated there.
kelv_boolean _kelv_mips_elf_adjust_dynamic_symbol(kelv_link_info *info, elf_link_hash_entry *h) {
  kelv *dynobj = elf_hash_table(info)->dynobj;
  auto *hmips = reinterpret_cast<mips_elf_link_hash_entry *>(h);
  const uint16_t f = h->elf_link_hash_flags;
  KELV_ASSERT(dynobj != nullptr &&
                  ((f & ELF_LINK_WANTS_PLT) != 0 || h->weakdef != nullptr ||
                   ((f & ELF_LINK_DEFD_DYNAMIC) != 0 && (f & ELF_LINK_REFD_REGULAR) != 0 &&
                    (f & ELF_LINK_DEFD_REGULAR) == 0)),
              "elfxx-mips.c");
  if (dynobj == nullptr) return true;
  // The relocations counted as possible become real only for a symbol that is weakly defined or
  // has no regular definition. If one of them lies in read-only data, the output is also marked as
  // having text relocations.
  if (!info->relocatable && hmips->possibly_dynamic_relocs != 0 &&
      (h->root.type == kelv_link_hash_defweak || (f & ELF_LINK_DEFD_REGULAR) == 0)) {
    mips_elf_allocate_dynamic_relocations(dynobj, hmips->possibly_dynamic_relocs);
    if (hmips->readonly_reloc) info->flags |= DF_TEXTREL;
  }
  if (!hmips->no_fn_stub && (f & ELF_LINK_WANTS_PLT) != 0) {
    // With no dynamic sections there is no lazy binding, so no stub is reserved.
    if (!elf_hash_table(info)->dynamic_sections_created) return true;
    if ((f & ELF_LINK_DEFD_REGULAR) == 0) {
      asection *s = kelv_get_section_by_name(dynobj, stub_section_name(dynobj));
      KELV_ASSERT(s != nullptr, "elfxx-mips.c");
      if (s == nullptr) return true;
      // The entry keeps its link type: the stub is its recorded definition.
      h->root.u.def.section = s;
      // The section's current size is the new stub's offset. With two stubs reserved the size is
      // 32, so the third starts at 32 and the size becomes 48. The stub's code is written only
      // when the symbol is finished, at plt.offset.
      h->root.u.def.value = s->_raw_size;
      h->plt.offset = s->_raw_size;
      s->_raw_size += STUB_SIZE;
      return true;
    }
  } else if (h->type == 2 && (f & ELF_LINK_WANTS_PLT) == 0) {
    // A function that asks for no stub gets value zero, so no stub address is given out for it.
    h->root.u.def.value = 0;
    return true;
  }
  // A weak alias takes the section and value of the definition it stands for, so both names
  // resolve to one address. That definition must already be settled.
  if (h->weakdef != nullptr) {
    KELV_ASSERT(h->weakdef->root.type == kelv_link_hash_defined ||
                    h->weakdef->root.type == kelv_link_hash_defweak,
                "elfxx-mips.c");
    h->root.u.def.section = h->weakdef->root.u.def.section;
    h->root.u.def.value = h->weakdef->root.u.def.value;
  }
  return true;
}

kelv_boolean _kelv_mips_elf_size_dynamic_sections(kelv *output, kelv_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  mips_elf_link_hash_table *mhtab = mips_elf_hash_table(info);
  kelv *dynobj = htab->dynobj;
  KELV_ASSERT(dynobj != nullptr, "elfxx-mips.c");
  if (dynobj == nullptr) return true;
  const irix_compat_t out_compat = irix_compat(output);
  if (htab->dynamic_sections_created && !info->shared) {
    asection *s = kelv_get_section_by_name(dynobj, ".interp");
    KELV_ASSERT(s != nullptr, "elfxx-mips.c");
    if (s != nullptr) {
      const char *path = (elf_elfheader(output)->e_flags & 0x20) != 0 ? "/usr/lib32/libc.so.1"
                         : mips_elf_class(output) == ELFCLASS64              ? "/usr/lib64/libc.so.1"
                                                                    : "/usr/lib/libc.so.1";
      // The extra byte is the terminating NUL, which the copy below includes: "/usr/lib/libc.so.1"
      // has 18 characters and takes 19 bytes. The loop below passes over ".interp", so these
      // contents stay.
      s->_raw_size = std::strlen(path) + 1;
      s->contents = static_cast<kelv_byte *>(kelv_alloc(dynobj, s->_raw_size));
      if (s->contents == nullptr) return false;
      std::memcpy(s->contents, path, s->_raw_size);
    }
  }
  bool reltext = false;
  for (asection *s = dynobj->sections; s != nullptr; s = s->next) {
    // Sections that the linker did not create belong to an input and are neither resized nor given
    // new contents.
    if ((s->flags & KELV_SEC_LINKER_CREATED) == 0) continue;
    const char *name = s->name;
    bool strip = false;
    if (std::strncmp(name, ".rel", 4) == 0) {
      // An empty relocation section is dropped only when the output section bears its own name.
      if (s->_raw_size == 0) {
        strip = s->output_section != nullptr && std::strcmp(s->output_section->name, name) == 0;
      } else {
        const char *outname = s->output_section != nullptr ? s->output_section->name : name;
        // Skipping the four characters of ".rel" gives the section the relocations apply to:
        // ".rel.text" leads to ".text". A read-only, allocated target means text relocations, and
        // a non-empty ".rel.dyn" counts as such whatever its targets.
        asection *target = kelv_get_section_by_name(output, outname + 4);
        if ((target != nullptr && (target->flags & KELV_SEC_READONLY) != 0 &&
             (target->flags & KELV_SEC_ALLOC) != 0) ||
            std::strcmp(outname, ".rel.dyn") == 0)
          reltext = true;
        // Other relocation sections restart their count at zero. The count of ".rel.dyn" is kept,
        // and the last step uses it for sorting.
        if (std::strcmp(name, ".rel.dyn") != 0) s->reloc_count = 0;
        // ".rel.dyn" is sorted by the finish hook, not by the generic code.
        info->combreloc = 0;
      }
    } else if (std::strncmp(name, ".got", 4) == 0) {
      // Must come before the allocation below, so that the buffer is taken at the size this call
      // leaves.
      if (!mips_elf_finish_multi_got(output, info)) return false;
    } else if (std::strcmp(name, stub_section_name(output)) == 0) {
      // One spare stub goes after those already handed out, so no recorded plt.offset moves. The
      // last step clears it when it writes the ".compact_rel" header.
      s->_raw_size += STUB_SIZE;
    } else if (std::strncmp(name, ".rld_map", 8) == 0) {
      // One 32-bit word, set to zero when the map symbol is finished.
      if (!info->shared && !mhtab->use_rld_obj_head) s->_raw_size += 4;
    } else if (std::strncmp(name, ".compact_rel", 12) == 0) {
      if (out_compat != ict_none) s->_raw_size += mhtab->compact_rel_size;
    } else {
      continue;  // ".init" and the generic sections are left alone
    }
    // Stripping is tested before the size check, since only empty sections are marked for it and
    // that check would pass over them.
    if (strip) {
      _kelv_strip_section_from_output(info, s);
      continue;
    }
    if (s->_raw_size == 0) continue;
    // Zeroed memory matters: slots that no later step fills stay zero instead of holding stray
    // bytes.
    auto *contents = static_cast<kelv_byte *>(kelv_zalloc(dynobj, s->_raw_size));
    if (contents == nullptr) {
      kelv_set_error(kelv_error_no_memory);
      return false;
    }
    // The one GOT keeps the local slots already written while sizing.
    if (s->contents != nullptr && std::strncmp(name, ".got", 4) == 0)
      std::memcpy(contents, s->contents, s->_raw_size);
    s->contents = contents;
  }
  // A static link needs the contents allocated above but has no dynamic tags.
  if (!htab->dynamic_sections_created) return true;

  const bool irix = out_compat != ict_none;
  // Text relocations found in the loop set the flag for IRIX output only. Adjusting a symbol may
  // already have set it for either kind, and the tag below follows the flag, not the local
  // variable.
  if (reltext && irix) info->flags |= DF_TEXTREL;
  if (!info->shared && !add_entry(dynobj, info, DT_MIPS_RLD_MAP)) return false;
  if (!irix && !add_entry(dynobj, info, DT_DEBUG)) return false;
  if ((info->flags & DF_TEXTREL) != 0 && !add_entry(dynobj, info, DT_TEXTREL)) return false;
  if (!add_entry(dynobj, info, DT_PLTGOT)) return false;
  // The three relocation tags go together and are added only if ".rel.dyn" exists.
  if (mips_elf_rel_dyn_section(dynobj, false) != nullptr &&
      (!add_entry(dynobj, info, DT_REL) || !add_entry(dynobj, info, DT_RELSZ) ||
       !add_entry(dynobj, info, DT_RELENT)))
    return false;
  if (irix && (!add_entry(dynobj, info, DT_MIPS_CONFLICTNO) ||
               !add_entry(dynobj, info, DT_MIPS_LIBLISTNO)))
    return false;
  if (kelv_get_section_by_name(dynobj, ".conflict") != nullptr) {
    KELV_ASSERT(kelv_get_section_by_name(dynobj, ".liblist") != nullptr, "elfxx-mips.c");
    if (!add_entry(dynobj, info, DT_MIPS_CONFLICT) || !add_entry(dynobj, info, DT_MIPS_LIBLIST))
      return false;
  }
  for (kelv_vma tag : {DT_MIPS_RLD_VERSION, DT_MIPS_FLAGS, DT_MIPS_BASE_ADDRESS,
                       DT_MIPS_LOCAL_GOTNO, DT_MIPS_SYMTABNO, DT_MIPS_UNREFEXTNO, DT_MIPS_GOTSYM})
    if (!add_entry(dynobj, info, tag)) return false;
  // The last two tags depend on the dynamic object's compatibility; the IRIX tests above use the
  // output's.
  const irix_compat_t dyn_compat = irix_compat(dynobj);
  if (dyn_compat == ict_irix5 && !add_entry(dynobj, info, DT_MIPS_HIPAGENO)) return false;
  if (dyn_compat == ict_irix6 &&
      kelv_get_section_by_name(dynobj, options_section_name(dynobj)) != nullptr &&
      !add_entry(dynobj, info, DT_MIPS_OPTIONS))
    return false;
  return true;
}

// Completes one output symbol, editing sym in place. The order matters: the stub address is put in
// st_value first, the GOT slot copies st_value next, and only then are the special names
// rewritten.
kelv_boolean _kelv_mips_elf_finish_dynamic_symbol(kelv *output, kelv_link_info *info,
                                                  elf_link_hash_entry *h, Elf_Internal_Sym *sym) {
  kelv *dynobj = elf_hash_table(info)->dynobj;
  mips_elf_link_hash_table *mhtab = mips_elf_hash_table(info);
  const char *name = h->root.root.string;
  const bool wide = mips_elf_class(output) == ELFCLASS64;
  if (h->plt.offset != MINUS_ONE) {
    asection *s = kelv_get_section_by_name(dynobj, stub_section_name(dynobj));
    KELV_ASSERT(h->dynindx != -1 && s != nullptr, "elfxx-mips.c");
    if (s == nullptr || h->dynindx == -1) return true;
    // A larger index would spill into the instruction bits: 0x24180000 plus 0x123 is 0x24180123,
    // but plus 0x10000 it is 0x24190000, a different instruction. The link fails with a bad-value
    // error instead.
    if (h->dynindx >= 0x10000) {
      // The stub loads the index with a 16-bit immediate.
      _kelv_error_handler("%s: dynamic symbol index %ld of `%s' does not fit its stub",
                          kelv_archive_filename(output), static_cast<long>(h->dynindx), name);
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    const bool irix = irix_compat(output) != ict_none;
    // The first word depends on the output's class, the second and the last on IRIX compatibility.
    // The last carries the dynamic symbol index in its low 16 bits.
    const uint32_t words[4] = {wide ? 0xdf998010u : 0x8f998010u,
                               irix ? 0x03e07825u : 0x03e07821u, 0x0320f809u,
                               (irix ? 0x34180000u : 0x24180000u) +
                                   static_cast<uint32_t>(h->dynindx)};
    KELV_ASSERT(h->plt.offset + STUB_SIZE <= s->_raw_size && s->contents != nullptr,
                "elfxx-mips.c");
    if (h->plt.offset + STUB_SIZE <= s->_raw_size && s->contents != nullptr)
      for (int i = 0; i < 4; ++i) output->xvec->kelv_putx32(words[i], s->contents + h->plt.offset + 4 * i);
    // The symbol stays undefined for the dynamic linker but carries the stub's address. The GOT
    // slot filled below takes that address, so the first call goes through the stub.
    sym->st_shndx = 0;  // SHN_UNDEF
    sym->st_value = address(s) + h->plt.offset;
  }
  KELV_ASSERT(h->dynindx != -1 || (h->elf_link_hash_flags & ELF_LINK_MADE_LOCAL) != 0,
              "elfxx-mips.c");
  asection *sgot = mips_elf_got_section(dynobj, false);
  KELV_ASSERT(sgot != nullptr, "elfxx-mips.c");
  mips_got_info *g = sgot != nullptr ? mips_elf_got_info(dynobj, nullptr) : nullptr;
  // Global GOT entries belong to the upper part of the dynamic symbol table. If the first such
  // symbol has index 10, symbol 12 has a slot and symbol 9 has none.
  if (g != nullptr && g->global_gotsym != nullptr && h->dynindx >= g->global_gotsym->dynindx) {
    const kelv_vma offset = mips_elf_global_got_index(dynobj, output, h);
    const kelv_vma size = wide ? 8 : 4;
    if (offset != MINUS_ONE && sgot->contents != nullptr && offset + size <= sgot->_raw_size)
      put_word(output, sym->st_value, sgot->contents + offset, wide);
  }
  // Runs while sym still holds the value written to the slot above, before the special names below
  // change it.
  if (!mips_elf_multi_got_finish_dynamic_symbol(output, info, h, sym)) return false;

  const irix_compat_t compat = irix_compat(output);
  if (std::strcmp(name, "_DYNAMIC") == 0 || std::strcmp(name, "_GLOBAL_OFFSET_TABLE_") == 0) {
    sym->st_shndx = SHN_ABS_;
  } else if (std::strcmp(name, "_DYNAMIC_LINK") == 0 ||
             std::strcmp(name, "_DYNAMIC_LINKING") == 0) {
    // Defined as absolute 1 in a dynamic link. Where the name stays undefined in a program that is
    // not dynamic, references to it resolve to 0, so code can tell the two apart.
    sym->st_shndx = SHN_ABS_;
    sym->st_info = STT_SECTION_GLOBAL;
    sym->st_value = 1;
  } else if (std::strcmp(name, "_gp_disp") == 0 && !mips_elf_new_abi_p(output)) {
    sym->st_info = STT_SECTION_GLOBAL;
    sym->st_shndx = SHN_ABS_;
    // The symbol table shows the output's gp value. Relocations against this name compute the
    // distance from the place to gp and do not read this value.
    sym->st_value = _kelv_get_gp_value(output);
  } else if (compat != ict_none) {
    if (std::strcmp(name, "_procedure_table") == 0 ||
        std::strcmp(name, "_procedure_string_table") == 0) {
      sym->st_info = STT_SECTION_GLOBAL;
      sym->st_other = STO_PROTECTED;
      sym->st_shndx = SHN_MIPS_DATA;
      sym->st_value = 0;
    } else if (std::strcmp(name, "_procedure_table_size") == 0) {
      sym->st_info = STT_SECTION_GLOBAL;
      sym->st_other = STO_PROTECTED;
      sym->st_shndx = SHN_ABS_;
      sym->st_value = mhtab->procedure_count;
    } else if (sym->st_shndx != 0 && sym->st_shndx != SHN_ABS_) {
      if (h->type == 2) sym->st_shndx = SHN_MIPS_TEXT;
      else if (h->type == 1) sym->st_shndx = SHN_MIPS_DATA;
    }
  }
  // Comes after the chain above so that, for these names, it overrides what the chain chose.
  if (compat == ict_irix6) {
    const bool text = in_list(name, text_section_symbols);
    if (text || in_list(name, data_section_symbols)) {
      sym->st_info = STT_SECTION_GLOBAL;
      sym->st_other = STO_PROTECTED;
      sym->st_shndx = text ? SHN_MIPS_TEXT : SHN_MIPS_DATA;
    }
  }
  if (!info->shared) {
    if (!mhtab->use_rld_obj_head &&
        (std::strcmp(name, "__rld_map") == 0 || std::strcmp(name, "__RLD_MAP") == 0)) {
      asection *s = kelv_get_section_by_name(dynobj, ".rld_map");
      KELV_ASSERT(s != nullptr, "elfxx-mips.c");
      if (s != nullptr) {
        sym->st_value = address(s);
        if (s->contents != nullptr && s->_raw_size >= 4) output->xvec->kelv_putx32(0, s->contents);
        // Only the first value is kept. DT_MIPS_RLD_MAP reads it in the last step, so symbols must
        // be finished before sections.
        if (mhtab->rld_value == 0) mhtab->rld_value = sym->st_value;
      }
    } else if (mhtab->use_rld_obj_head && std::strcmp(name, "__rld_obj_head") == 0) {
      mhtab->rld_value = sym->st_value;
    }
  }
  // The low bit marks MIPS16 code in an address, while the symbol table keeps the even one:
  // 0x400101 becomes 0x400100. This must follow the GOT writes, so that the slot keeps the odd
  // address.
  if (sym->st_other == STO_MIPS16 && (sym->st_value & 1) != 0) --sym->st_value;
  return true;
}

// Fills in what depends on final addresses and counts: dynamic tag values, the reserved GOT words,
// the ".compact_rel" header and the order of ".rel.dyn". Without a dynamic object there is nothing
// to do.
kelv_boolean _kelv_mips_elf_finish_dynamic_sections(kelv *output, kelv_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  kelv *dynobj = htab->dynobj;
  if (dynobj == nullptr) return true;
  const elf_size_info *si = get_elf_backend_data(dynobj)->s;
  const bool wide = mips_elf_class(output) == ELFCLASS64;
  const kelv_vma E = wide ? 8 : 4;
  asection *sgot = mips_elf_got_section(dynobj, false);
  mips_got_info *g = nullptr;
  if (sgot != nullptr) {
    g = mips_elf_got_for_ikelv(mips_elf_got_info(dynobj, nullptr), output);
    KELV_ASSERT(g != nullptr, "elfxx-mips.c");
  }
  // Two GOT records are in use: g, the output's own, supplies the local entry count, and the
  // master record supplies the first global symbol.
  const mips_got_info *master = sgot != nullptr ? mips_elf_got_info(dynobj, nullptr) : nullptr;
  const elf_link_hash_entry *gotsym = master != nullptr ? master->global_gotsym : nullptr;
  asection *sdyn = kelv_get_section_by_name(dynobj, ".dynamic");
  if (htab->dynamic_sections_created && sdyn != nullptr && sdyn->contents != nullptr && g != nullptr) {
    const kelv_size_type size = sdyn->_cooked_size != 0 ? sdyn->_cooked_size : sdyn->_raw_size;
    // Visits whole entries only; a partial one at the end is left alone. Each entry is read, given
    // a value by its tag and written back, and tags not listed below keep their bytes.
    for (kelv_size_type off = 0; off + si->sizeof_dyn <= size; off += si->sizeof_dyn) {
      Elf_Internal_Dyn dyn;
      si->swap_dyn_in(dynobj, sdyn->contents + off, &dyn);
      bool swap = true;
      switch (dyn.d_tag) {
        case DT_RELENT: dyn.d_un.d_val = si->sizeof_rel; break;
        case DT_STRSZ: dyn.d_un.d_val = _kelv_elf_strtab_size(htab->dynstr); break;
        case DT_PLTGOT: dyn.d_un.d_ptr = sgot != nullptr ? address(sgot) : 0; break;
        case DT_MIPS_RLD_VERSION: dyn.d_un.d_val = 1; break;
        case DT_MIPS_FLAGS: dyn.d_un.d_val = RHF_NOTPOT; break;
        case DT_MIPS_CONFLICTNO: {
          asection *s = kelv_get_section_by_name(output, ".conflict");
          dyn.d_un.d_val = s != nullptr ? section_entries(s, 4) : 0;
          break;
        }
        case DT_MIPS_LIBLISTNO: {
          asection *s = kelv_get_section_by_name(output, ".liblist");
          // Entries of 20 bytes: a 60-byte ".liblist" counts 3. A missing section gives 0.
          dyn.d_un.d_val = s != nullptr ? section_entries(s, 20) : 0;
          break;
        }
        case DT_MIPS_CONFLICT: {
          asection *s = kelv_get_section_by_name(output, ".conflict");
          dyn.d_un.d_ptr = s != nullptr ? s->vma : 0;
          break;
        }
        case DT_MIPS_LIBLIST: {
          asection *s = kelv_get_section_by_name(output, ".liblist");
          dyn.d_un.d_ptr = s != nullptr ? s->vma : 0;
          break;
        }
        case DT_MIPS_BASE_ADDRESS:
          // The address of the output's first section, rounded down to 64 KiB: 0x4000b4 gives
          // 0x400000. With no sections it is 0.
          dyn.d_un.d_ptr = output->sections != nullptr ? output->sections->vma & ~kelv_vma{0xffff}
                                                       : 0;
          break;
        case DT_MIPS_LOCAL_GOTNO: dyn.d_un.d_val = g->local_gotno; break;
        case DT_MIPS_SYMTABNO:
        case DT_MIPS_GOTSYM: {
          asection *s = kelv_get_section_by_name(output, ".dynsym");
          KELV_ASSERT(s != nullptr, "elfxx-mips.c");
          const kelv_vma symtabno = s != nullptr ? section_entries(s, si->sizeof_sym) : 0;
          // With no global GOT symbol, the first index is set to the symbol count, one past the
          // last symbol, so the global part of the GOT reads as empty.
          if (dyn.d_tag == DT_MIPS_SYMTABNO) dyn.d_un.d_val = symtabno;
          else  // the first GOT symbol is the master record's
            dyn.d_un.d_val = gotsym != nullptr ? static_cast<kelv_vma>(gotsym->dynindx) : symtabno;
          break;
        }
        case DT_MIPS_UNREFEXTNO: dyn.d_un.d_val = output->section_count + 1; break;
        // The local entries less the two reserved words written at the start of the GOT: 10 local
        // entries give 8.
        case DT_MIPS_HIPAGENO: dyn.d_un.d_val = g->local_gotno - 2; break;
        case DT_MIPS_RLD_MAP: dyn.d_un.d_ptr = mips_elf_hash_table(info)->rld_value; break;
        case DT_MIPS_OPTIONS: {
          asection *s = kelv_get_section_by_name(output, options_section_name(output));
          dyn.d_un.d_ptr = s != nullptr ? s->vma : 0;
          break;
        }
        default: swap = false; break;
      }
      if (swap) si->swap_dyn_out(dynobj, &dyn, sdyn->contents + off);
    }
  }
  if (sgot != nullptr && sgot->_raw_size >= 2 * E && sgot->contents != nullptr) {
    // The first two GOT words are reserved: zero, then a word with only its top bit set,
    // 0x80000000 or 0x8000000000000000 by class. They take 8 or 16 bytes, which the size check
    // above ensures are there.
    put_word(output, 0, sgot->contents, wide);
    put_word(output, wide ? kelv_vma{0x80000000} << 32 : 0x80000000, sgot->contents + E, wide);
  }
  if (sgot != nullptr && sgot->output_section != nullptr)
    elf_section_data(sgot->output_section)->this_hdr.sh_entsize = E;
  if (!mips_elf_multi_got_finish_sections(output, info)) return false;

  if (irix_compat(output) != ict_none) {
    asection *cr = kelv_get_section_by_name(dynobj, ".compact_rel");
    if (cr != nullptr && cr->contents != nullptr && cr->_raw_size >= 24) {
      // The header holds the record count and the file offset of the records, which start right
      // after its own 24 bytes: a section at file position 0x1000 gives 0x1018.
      const kelv_vma words[6] = {1, cr->reloc_count, 2,
                                 cr->output_section != nullptr
                                     ? static_cast<kelv_vma>(cr->output_section->filepos + 24)
                                     : 24,
                                 0, 0};
      for (int i = 0; i < 6; ++i) output->xvec->kelv_putx32(words[i], cr->contents + 4 * i);
      asection *stubs = kelv_get_section_by_name(dynobj, stub_section_name(dynobj));
      if (stubs != nullptr) {
        KELV_ASSERT(stubs->_raw_size >= STUB_SIZE, "elfxx-mips.c");
        // Clears the spare stub that sizing added at the end; the stubs in use lie before it.
        if (stubs->_raw_size >= STUB_SIZE && stubs->contents != nullptr)
          std::memset(stubs->contents + stubs->_raw_size - STUB_SIZE, 0, STUB_SIZE);
      }
    }
  }

  asection *reldyn = mips_elf_rel_dyn_section(dynobj, false);
  if (reldyn != nullptr && reldyn->contents != nullptr && reldyn->reloc_count > 1 &&
      reldyn->_raw_size > 2 * si->sizeof_rel &&
      reldyn->reloc_count * si->sizeof_rel <= reldyn->_raw_size) {
    // qsort passes no context to its comparison function, so the output is handed over in this
    // shared variable. It must be set before either call, and two links cannot sort at once.
    reldyn_sorting_kelv = output;
    // Sorting starts at the second entry, and the first keeps its place. With five 8-byte
    // relocations, four are sorted from byte 8 on. The size tests above keep the range inside the
    // section.
    if (wide)
      std::qsort(reldyn->contents + 16, reldyn->reloc_count - 1, 16, sort_dynamic_relocs_64);
    else
      std::qsort(reldyn->contents + 8, reldyn->reloc_count - 1, 8, sort_dynamic_relocs);
  }
  return true;
}
