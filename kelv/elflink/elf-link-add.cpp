// Adding the symbols of one ELF object or shared object to a link: warning
// sections, the shared object's needed names, versions and weak aliases,
// resolution of every external symbol, the relocation scan and the loaded
// list.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/libkelv.h"
#include "elflink/elf-link.h"
#include "link/sections-link.h"

namespace {

// The cast relies on `root` standing at the start of elf_link_hash_entry and checks nothing.
// add_to_link therefore tests elf_table before it touches a field outside `root`.
elf_link_hash_entry *as_elf(kelv_link_hash_entry *h) {
  return reinterpret_cast<elf_link_hash_entry *>(h);
}

const char *printable(kelv *abfd) {
  return abfd != nullptr ? kelv_archive_filename(abfd) : "";
}

// Warning sections: ".gnu.warning.SYMBOL" holds the text of a warning given
// when SYMBOL is used.
bool add_warning_sections(kelv *abfd, kelv_link_info *info, bool dynamic) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  constexpr std::size_t prefix_len = sizeof(".gnu.warning.") - 1;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (std::strncmp(s->name, ".gnu.warning.", prefix_len) != 0) continue;
    const char *name = s->name + prefix_len;
    // A shared object's warning gives way to a definition the link already has: the section is
    // emptied and no warning symbol is entered. A name that is unknown or still undefined falls
    // through, and the warning is added as for a regular object.
    if (dynamic && abfd->xvec == info->hash->creator) {
      kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, name, false, false, true);
      if (h != nullptr &&
          (h->type == kelv_link_hash_defined || h->type == kelv_link_hash_defweak)) {
        s->_raw_size = 0;
        continue;
      }
    }
    if (s->reloc_done) _kelv_abort("elflink", 522, "elf_link_add_object_symbols");
    kelv_size_type sz = s->_raw_size;
    // The extra byte holds the terminator, as the section's text need not end in a null. The
    // buffer is taken from the object's own memory because the warning symbol is handed a pointer
    // to it.
    auto *msg = static_cast<char *>(kelv_alloc(abfd, sz + 1));
    if (msg == nullptr) return false;
    if (!kelv_get_section_contents(abfd, s, msg, 0, sz)) return false;
    msg[sz] = '\0';
    kelv_link_hash_entry *hp = nullptr;
    if (!_kelv_generic_link_add_one_symbol(info, abfd, name, KELV_SYM_WARNING, s, 0, msg, false,
                                           bed->collect, &hp))
      return false;
    // The text now hangs on the warning symbol, so a final link gives the section no room in the
    // output. A relocatable output keeps its size.
    if (!info->relocatable) s->_raw_size = 0;
  }
  return true;
}

// A string of the .dynamic section's string table, copied into the pool.
kelv_link_needed_list *needed_node(kelv *abfd, const char *name) {
  auto *n = static_cast<kelv_link_needed_list *>(kelv_alloc(abfd, sizeof(kelv_link_needed_list)));
  if (n == nullptr) return nullptr;
  std::size_t len = std::strlen(name) + 1;
  auto *copy = static_cast<char *>(kelv_alloc(abfd, len));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name, len);
  n->next = nullptr;
  n->by = abfd;
  n->name = copy;
  return n;
}

// Walks to the end so that entries stay in the order they were read. `n` may itself head a chain,
// as when read_dynamic_section hangs a whole run path list on the table's list.
void append(kelv_link_needed_list **list, kelv_link_needed_list *n) {
  while (*list != nullptr) list = &(*list)->next;
  *list = n;
}

// Whether the link's .dynamic already has a DT_NEEDED of this string.
bool has_dt_needed(kelv_link_info *info, kelv_size_type strindex, int assert_line) {
  // The comparison is by string table index, not by text, so strindex must come from the link's
  // own dynstr. A link without a .dynamic section trips the assertion and counts as having no such
  // entry.
  kelv *dynobj = elf_hash_table(info)->dynobj;
  asection *sdyn = dynobj == nullptr ? nullptr : kelv_get_section_by_name(dynobj, ".dynamic");
  if (sdyn == nullptr) {
    kelv_assert("elflink", assert_line);
    return false;
  }
  const elf_backend_data *bed = get_elf_backend_data(dynobj);
  std::size_t entsize = bed->s->sizeof_dyn;
  // The bound admits whole entries only. With a size of 20 and entries of 8 bytes, offsets 0 and 8
  // are read and the 4 bytes left over are ignored. Contents not yet allocated count as an empty
  // table.
  for (kelv_size_type off = 0; sdyn->contents != nullptr && off + entsize <= sdyn->_raw_size;
       off += entsize) {
    Elf_Internal_Dyn dyn;
    bed->s->swap_dyn_in(dynobj, sdyn->contents + off, &dyn);
    if (dyn.d_tag == DT_NEEDED && dyn.d_un.d_val == strindex) return true;
  }
  return false;
}

// Reads the .dynamic section of a shared object: its soname, needed
// libraries and run paths.
bool read_dynamic_section(kelv *abfd, kelv_link_info *info, const char **name) {
  asection *s = kelv_get_section_by_name(abfd, ".dynamic");
  if (s == nullptr) return true;
  // The size is the file's claim: checked against the file before it sizes a buffer.
  if (!kelv_debug_section_fits(abfd, s)) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  // An empty section still asks for one byte, so that a null pointer can mean nothing but failed
  // allocation.
  kelv_heap_ptr<kelv_byte> dynbuf(static_cast<kelv_byte *>(kelv_malloc(s->_raw_size ? s->_raw_size : 1)));
  if (dynbuf == nullptr) return false;
  if (!kelv_get_section_contents(abfd, s, dynbuf.get(), 0, s->_raw_size)) return false;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  unsigned int shlink = elf_section_data(s)->this_hdr.sh_link;
  std::size_t entsize = bed->s->sizeof_dyn;
  kelv_link_needed_list *runpath = nullptr, *rpath = nullptr;
  elf_link_hash_table *htab = elf_hash_table(info);
  for (kelv_size_type off = 0; off + entsize <= s->_raw_size; off += entsize) {
    Elf_Internal_Dyn dyn;
    bed->s->swap_dyn_in(abfd, dynbuf.get() + off, &dyn);
    // A DT_RPATH counts only while no DT_RUNPATH has been seen. One that came earlier is collected
    // all the same, and is dropped after the loop if a DT_RUNPATH turned up later.
    if (dyn.d_tag != DT_SONAME && dyn.d_tag != DT_NEEDED && dyn.d_tag != DT_RUNPATH &&
        !(dyn.d_tag == DT_RPATH && runpath == nullptr))
      continue;
    // The string table is the section named by .dynamic's sh_link, and the tag's value is an
    // offset into it, cut to 32 bits. An offset that yields no string fails the whole object.
    const char *str = kelv_elf_string_from_elf_section(
        abfd, shlink, static_cast<unsigned int>(dyn.d_un.d_val & 0xffffffff));
    if (str == nullptr) return false;
    if (dyn.d_tag == DT_SONAME) {
      *name = str;
      continue;
    }
    kelv_link_needed_list *n = needed_node(abfd, str);
    if (n == nullptr) return false;
    if (dyn.d_tag == DT_NEEDED) append(&htab->needed, n);
    else if (dyn.d_tag == DT_RUNPATH) append(&runpath, n);
    else append(&rpath, n);
  }
  // Run paths replace rpaths as a whole; the two lists are not mixed. The winning chain is then
  // appended in one piece after those of earlier objects.
  if (runpath != nullptr) rpath = runpath;
  if (rpath != nullptr) append(&htab->runpath, rpath);
  return true;
}

// Shared-object set-up: the DT_NEEDED entry and the dynamic sections.
// *done becomes true when this library is already in the link.
bool setup_shared_object(kelv *abfd, kelv_link_info *info, kelv_boolean *dt_needed, bool *done) {
  // Everything below works on the ELF hash table's dynstr and needed lists, so a link with another
  // kind of table cannot take a shared object.
  if (!is_elf_hash_table(info)) return false;
  if (abfd->sections != nullptr && abfd->sections->sec_info_type == ELF_INFO_TYPE_JUST_SYMS)
    return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  bool add_needed = true;
  const char *name = abfd->filename;
  // A dt_name set beforehand overrides the file name. An empty one means that no DT_NEEDED is to
  // be written now; if a soname is known, dt_needed leaves it to mark_symbol to add the entry once
  // a regular object proves to use a definition from this library.
  if (elf_tdata(abfd)->dt_name != nullptr) {
    name = elf_tdata(abfd)->dt_name;
    if (*name == '\0') {
      if (elf_tdata(abfd)->dt_soname != nullptr) *dt_needed = true;
      add_needed = false;
    }
  }
  // This has to come before the section list is cleared, because .dynamic is found through that
  // list. A DT_SONAME found there replaces `name`, whichever way it was set above.
  if (!read_dynamic_section(abfd, info, &name)) return false;

  // None of a shared object's sections go to the output.
  kelv_section_list_clear(abfd);
  if (!htab->dynamic_sections_created && !_kelv_elf_link_create_dynamic_sections(abfd, info))
    return false;

  if (add_needed) {
    // If adding the string leaves the table's size unchanged, the string was there already, though
    // perhaps for another purpose such as a symbol name. That is why .dynamic is then searched for
    // a real DT_NEEDED before the library is taken as a duplicate.
    kelv_size_type oldsize = _kelv_elf_strtab_size(htab->dynstr);
    kelv_size_type strindex = _kelv_elf_strtab_add(htab->dynstr, name, false);
    if (strindex == static_cast<kelv_size_type>(-1)) return false;
    if (oldsize == _kelv_elf_strtab_size(htab->dynstr) && has_dt_needed(info, strindex, 772)) {
      // Gives back the reference just taken by the add, since no new entry will use it. With *done
      // set, the caller returns success without adding a single symbol of this object.
      _kelv_elf_strtab_delref(htab->dynstr, strindex);
      *done = true;
      return true;
    }
    if (!kelv_elf32_add_dynamic_entry(info, DT_NEEDED, strindex)) return false;
  }
  // With neither a given name nor a soname, the last part of the path stands in: "lib/libx.so"
  // becomes "libx.so".
  if (*name == '\0') {
    const char *slash = std::strrchr(abfd->filename, '/');
    name = slash != nullptr ? slash + 1 : abfd->filename;
  }
  elf_tdata(abfd)->dt_name = name;
  return true;
}

// The symbol table to add from, with its count and first external index.
struct SymtabView {
  Elf_Internal_Shdr *hdr;
  kelv_size_type symcount;
  kelv_size_type extsymoff;
};

// The dynamic symbol table is used for a shared object that has one, the ordinary table otherwise.
// The caller subtracts extsymoff from symcount, so the result must keep extsymoff at or below
// symcount.
SymtabView choose_symtab(kelv *abfd, bool dynamic) {
  elf_obj_tdata *t = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = dynamic && t->dynsymtab_section != 0 ? &t->dynsymtab_hdr : &t->symtab_hdr;
  kelv_size_type symcount = hdr->sh_size / elf_sizeof_sym(abfd);
  // In ELF, sh_info of a symbol table is the index of the first non-local symbol: with 40 symbols
  // and sh_info 12, 28 are external. A table marked bad cannot be trusted to be in that order, so
  // it is read from 0 and symbol_section drops the locals.
  kelv_size_type extsymoff = t->bad_symtab ? 0 : hdr->sh_info;
  // A first-global index past the table leaves no external symbols.
  if (extsymoff > symcount) extsymoff = symcount;
  return {hdr, symcount, extsymoff};
}

// Name with its version suffix for a versioned symbol of a shared object;
// null after an error (reported).
bool versioned_name(kelv *abfd, const char **name,
                    const kelv_byte *ever, asection *sec, bool definition,
                    unsigned int *vernum) {
  Elf_Internal_Versym iver;
  // The low 15 bits are the version index and the top bit marks a hidden version, so 0x8003 is
  // hidden version 3.
  _kelv_elf_swap_versym_in(abfd, ever, &iver);
  *vernum = iver.vs_vers & 0x7fff;
  bool hidden = (iver.vs_vers & 0x8000) != 0;
  // The name stays bare for a visible symbol whose index is 0 or 1, and for a visible absolute
  // symbol whatever its index. All others get a suffix below.
  if (!hidden && !(*vernum > 1 && !kelv_is_abs_section(sec))) return true;

  const char *verstr = nullptr;
  elf_obj_tdata *t = elf_tdata(abfd);
  if (definition) {
    // verdef is an array indexed from 0 while version numbers start at 1, hence the `- 1`. The
    // index is checked against the header's count and against the number of definitions read
    // before the array is touched.
    unsigned int maxver = t->dynverdef_hdr.sh_info;
    // The definitions read must cover the index: a gap in their numbering
    // leaves a slot without a definition.
    if (*vernum > maxver ||
        (*vernum > 1 && (*vernum > t->cverdefs || t->verdef == nullptr ||
                         t->verdef[*vernum - 1].vd_nodename == nullptr))) {
      _kelv_error_handler(kelv_msg("%s: %s: invalid version %u (max %d)"),
                          kelv_archive_filename(abfd), *name, *vernum, static_cast<int>(maxver));
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    // Index 0 or 1 gets here only when the symbol is hidden. It has no named version, so the name
    // gains the separator and nothing after it.
    verstr = *vernum > 1 ? t->verdef[*vernum - 1].vd_nodename : "";
  } else {
    // A reference takes its version from the needed versions: the record is found by its vna_other
    // number across all libraries listed, and the outer loop stops at the first match.
    for (Elf_Internal_Verneed *t2 = t->verref; t2 != nullptr && verstr == nullptr;
         t2 = t2->vn_nextref)
      for (Elf_Internal_Vernaux *a = t2->vn_auxptr; a != nullptr; a = a->vna_nextptr)
        if (a->vna_other == *vernum) {
          verstr = a->vna_nodename != nullptr ? a->vna_nodename : "";
          break;
        }
    if (verstr == nullptr) {
      _kelv_error_handler(kelv_msg("%s: %s: invalid needed version %d"),
                          kelv_archive_filename(abfd), *name, static_cast<int>(*vernum));
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
  }
  std::size_t namelen = std::strlen(*name), verlen = std::strlen(verstr);
  // Two separators mark the default version. With '@' as ELF_VER_CHR, a visible definition of foo
  // in version V2 becomes "foo@@V2"; a hidden one, or a reference, becomes "foo@V2". The 3 spare
  // bytes below are for two separators and the final null.
  bool two = !hidden && definition;
  auto *newname = static_cast<char *>(kelv_alloc(abfd, namelen + verlen + 3));
  if (newname == nullptr) return false;
  std::memcpy(newname, *name, namelen);
  char *p = newname + namelen;
  *p++ = ELF_VER_CHR;
  if (two) *p++ = ELF_VER_CHR;
  std::memcpy(p, verstr, verlen + 1);
  *name = newname;
  return true;
}

// The power of two that divides an offset: 24 gives 3, since 24 is 8 times 3. An offset whose low
// 32 bits are zero fits any alignment and gives ~0u, which the caller must keep out of a shift.
unsigned int trailing_zeros32(kelv_vma v) {
  uint32_t x = static_cast<uint32_t>(v);
  if (x == 0) return ~0u;
  unsigned int n = 0;
  while ((x & 1) == 0) {
    x >>= 1;
    ++n;
  }
  return n;
}

// The relocation scan of the back end over a regular object's sections.
bool scan_relocs(kelv *abfd, kelv_link_info *info) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // The back end reads the link's hash entries as its own kind, so an object of another target
  // than the one that created the table is passed over.
  if (bed->check_relocs == nullptr || abfd->xvec != info->hash->creator) return true;
  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    if ((o->flags & KELV_SEC_RELOC) == 0 || o->reloc_count == 0) continue;
    // Debugging sections about to be stripped are left out, so that their relocations cause no
    // entries in the output.
    if ((o->flags & KELV_SEC_DEBUGGING) != 0 &&
        (info->strip == strip_all || info->strip == strip_debugger))
      continue;
    // An absolute output section marks an input section that is being discarded.
    if (o->output_section != nullptr && kelv_is_abs_section(o->output_section)) continue;
    Elf_Internal_Rela *relocs =
        _kelv_elf_link_read_relocs(abfd, o, nullptr, nullptr, info->keep_memory);
    if (relocs == nullptr) return false;
    bool ok = bed->check_relocs(abfd, info, o, relocs);
    // The reader may have kept the relocations in the section's data, in which case they still
    // belong to the section. Only a separate buffer is freed, and before the result is tested, so
    // that a failed scan frees it too.
    if (elf_section_data(o)->relocs != relocs) std::free(relocs);
    if (!ok) return false;
  }
  return true;
}

// A compressed section (SHF_COMPRESSED, as clang -gz writes debug
// information) holds its contents deflated: its relocations apply to the
// inflated bytes, and joining it with other inputs' sections would make no
// valid stream. The link does not inflate them, so it refuses them by name.
bool no_compressed_sections(kelv *abfd) {
  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    if (o->used_by_kelv == nullptr || (elf_section_data(o)->this_hdr.sh_flags & SHF_COMPRESSED) == 0)
      continue;
    _kelv_error_handler(kelv_msg("%s: section %s is compressed, and compressed sections cannot be linked"),
                        printable(abfd), o->name);
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  return true;
}

// What the phases of adding one object's symbols share.
struct symbol_adder {
  kelv *abfd;
  // State of the whole link, shared with the other inputs; the rest of this struct lasts for one
  // object.
  kelv_link_info *info;
  const elf_backend_data *bed;
  bool dynamic;
  // Whether info->hash is an ELF table. It must be tested before elf_hash_table or the ELF fields
  // of an entry are used.
  bool elf_table;
  kelv_boolean dt_needed = false;  // a shared object's DT_NEEDED is still to be added
  SymtabView st{};
  kelv_size_type extsymcount = 0;
  // Borrowed, like extversym: elf_link_add_object_symbols owns both buffers and clears these
  // pointers when it frees them.
  Elf_Internal_Sym *isymbuf = nullptr;
  // Slot k belongs to isymbuf[k]. It is null for a local, and for a symbol the hook dropped, so
  // later walks over the slots must test for null.
  elf_link_hash_entry **sym_hash = nullptr;
  kelv_byte *extversym = nullptr;  // a shared object's version words
  // Regular definitions named with a single version separator, kept for define_bare_names.
  std::vector<elf_link_hash_entry *> nondeflt_vers{};
  // Head of a chain threaded through the entries' own weakdef fields. Until pair_weak_aliases has
  // run, weakdef in these entries is a link of the chain and not an alias.
  elf_link_hash_entry *weaks = nullptr;  // weak shared definitions to pair
  asection *tcommon = nullptr;
};

// One external symbol as the phases resolve it.
struct added_symbol {
  // Refers into isymbuf, so changes the back end's hook makes to the symbol are seen by the later
  // phases.
  Elf_Internal_Sym &isym;
  unsigned int bind = 0;
  flagword flags = 0;
  asection *sec = nullptr;
  kelv_vma value = 0;
  const char *name = nullptr;
  bool definition = false;
  kelv_boolean size_change_ok = false;
  kelv_boolean type_change_ok = false;
  // A power of two, set when the link already had the name as a common. Zero also covers a common
  // of alignment 1.
  unsigned int old_alignment = 0;
  kelv *old_kelv = nullptr;
  // Set by the merge when the link's existing symbol is to prevail; the new one then counts as a
  // reference.
  kelv_boolean override = false;
  unsigned int vernum = 0;
  elf_link_hash_entry *h = nullptr;
  // Tells mark_symbol that weakdef was set just now as a chain link and must not be followed as an
  // alias.
  bool new_weakdef = false;
};

// What a phase tells the loop: go on with the symbol, pass over it, or
// fail the link.
enum class step { go_on, skip, fail };

// Refuses what cannot be linked (a shared object into a relocatable output
// or by another target, unattached relocation tables, compressed sections,
// headers past the file), then adds warning sections and the dynamic sections or the shared
// object's own set-up. *done when the shared object adds nothing more.
bool prepare_object(symbol_adder &sa, bool *done) {
  kelv *abfd = sa.abfd;
  kelv_link_info *info = sa.info;
  if (sa.dynamic && (info->relocatable || abfd->xvec != info->hash->creator)) {
    _kelv_error_handler(info->relocatable
                            ? kelv_msg("%s: a shared object cannot go into a relocatable output")
                            : kelv_msg("%s: a shared object cannot be linked by another target"),
                        printable(abfd));
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  if (!sa.dynamic && (!_kelv_elf_relocation_tables_attached(abfd) || !no_compressed_sections(abfd))) return false;
  // The condition on `dynamic` is part of the loop test, so for a shared object the loop ends
  // before its first round.
  for (asection *s = abfd->sections; s != nullptr && !sa.dynamic; s = s->next)
    if (!elf_link_input_fits_file(abfd, s)) return false;
  // Warning sections are found by walking the section list, which setup_shared_object clears, so
  // they have to be handled first.
  if (info->executable && !add_warning_sections(abfd, info, sa.dynamic)) return false;
  if (sa.dynamic) return setup_shared_object(abfd, info, &sa.dt_needed, done);
  // Regular objects going into a shared output need the dynamic sections to exist before their
  // symbols are marked. The result is false only when the sections were needed and could not be
  // created.
  return !(info->shared && sa.elf_table && !elf_hash_table(info)->dynamic_sections_created &&
           abfd->xvec == info->hash->creator &&
           !_kelv_elf_link_create_dynamic_sections(abfd, info));
}

// A shared object's version words, one for every external symbol.
bool read_version_words(symbol_adder &sa, kelv_heap_ptr<kelv_byte> &extversym) {
  if (!sa.dynamic) return true;
  if (!_kelv_elf_slurp_version_tables(sa.abfd)) return false;
  elf_obj_tdata *t = elf_tdata(sa.abfd);
  // Without a version section extversym stays null, and merge_with_link then leaves the names as
  // they are.
  if (t->dynversym_section == 0) return true;
  Elf_Internal_Shdr *vh = &t->dynversym_hdr;
  // Version words run parallel to the whole symbol table, locals included, and are indexed by
  // extsymoff + k. The count is therefore checked against symcount, not extsymcount.
  if (vh->sh_size / sizeof_Elf_External_Versym < sa.st.symcount) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  extversym = _kelv_malloc_read_at(sa.abfd, vh->sh_offset, vh->sh_size);
  if (extversym == nullptr) return false;
  sa.extversym = extversym.get();
  return true;
}

// The symbol's binding flags, section and value; false for a local.
bool symbol_section(symbol_adder &sa, added_symbol &s) {
  const Elf_Internal_Sym &isym = s.isym;
  s.bind = elf_st_bind(isym.st_info);
  if (s.bind == STB_LOCAL) return false;
  // An undefined or common global carries no flag here; its section alone tells the generic code
  // what it is.
  if (s.bind == STB_GLOBAL)
    s.flags = isym.st_shndx != SHN_UNDEF && isym.st_shndx != SHN_COMMON ? KELV_SYM_GLOBAL : 0;
  else if (s.bind == STB_WEAK) s.flags = KELV_SYM_WEAK;
  else s.flags = 0;
  s.value = isym.st_value;
  if (isym.st_shndx == SHN_UNDEF) {
    s.sec = &kelv_und_section;
  } else if (isym.st_shndx < SHN_LORESERVE || isym.st_shndx > SHN_HIRESERVE) {
    // In an executable or shared object st_value is an address, and the link wants an offset into
    // the section: 0x1234 in a section at 0x1000 becomes 0x234. In a relocatable object it is an
    // offset already. An index with no section behind it is taken as absolute, with its value
    // unchanged.
    s.sec = kelv_section_from_elf_index(sa.abfd, isym.st_shndx);
    if (s.sec == nullptr) s.sec = &kelv_abs_section;
    else if ((sa.abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) != 0) s.value -= s.sec->vma;
  } else if (isym.st_shndx == SHN_ABS) {
    s.sec = &kelv_abs_section;
  } else if (isym.st_shndx == SHN_COMMON) {
    s.sec = &kelv_com_section;
    // For a common the link expects the size as the value. The alignment, which ELF keeps in
    // st_value, is read from the symbol again in add_to_link and warn_alignment.
    s.value = isym.st_size;
  }
  return true;
}

// The symbol's name; a thread-local common goes to .tcommon, others
// through the back end's hook (which may drop the symbol).
step name_and_hook(symbol_adder &sa, added_symbol &s) {
  kelv *abfd = sa.abfd;
  s.name = kelv_elf_string_from_elf_section(abfd, sa.st.hdr->sh_link, s.isym.st_name);
  if (s.name == nullptr) return step::fail;
  if (s.isym.st_shndx == SHN_COMMON && elf_st_type(s.isym.st_info) == STT_TLS) {
    // One .tcommon section serves all thread-local commons of the object, made when the first is
    // met.
    if (sa.tcommon == nullptr) {
      sa.tcommon = kelv_make_section(abfd, ".tcommon");
      if (sa.tcommon == nullptr ||
          !kelv_set_section_flags(abfd, sa.tcommon,
                                  KELV_SEC_ALLOC | KELV_SEC_THREAD_LOCAL | KELV_SEC_IS_COMMON |
                                      KELV_SEC_LINKER_CREATED))
        return step::fail;
    }
    s.sec = sa.tcommon;
  } else if (sa.bed->elf_add_symbol_hook != nullptr) {
    // The hook may change name, flags, section and value, so nothing derived from them is worked
    // out before this call.
    if (!sa.bed->elf_add_symbol_hook(abfd, sa.info, &s.isym, &s.name, &s.flags, &s.sec, &s.value))
      return step::fail;
    if (s.name == nullptr) return step::skip;
  }
  // symbol_section leaves the section null for reserved indexes it does not know. The hook had its
  // chance to supply one; a symbol still without a section cannot be placed.
  if (s.sec == nullptr) {
    kelv_set_error(kelv_error_bad_value);
    return step::fail;
  }
  s.definition = !kelv_is_und_section(s.sec) && !kelv_is_com_section(s.sec);
  s.type_change_ok = sa.bed->type_change_ok;
  return step::go_on;
}

// The versioned name, then the merge with the link's symbol of that name:
// the earlier definition's owner and alignment are noted.
step merge_with_link(symbol_adder &sa, added_symbol &s, kelv_size_type k) {
  if (!sa.elf_table) return step::go_on;
  kelv *abfd = sa.abfd;
  // The suffix must be in place before the merge, which looks the symbol up by name: foo@V1 and
  // foo@@V2 are separate entries.
  if (sa.extversym != nullptr &&
      !versioned_name(abfd, &s.name,
                      sa.extversym + (sa.st.extsymoff + k) * sizeof_Elf_External_Versym, s.sec,
                      s.definition, &s.vernum))
    return step::fail;
  kelv_boolean skip = false;
  if (!_kelv_elf_merge_symbol(abfd, sa.info, s.name, &s.isym, &s.sec, &s.value, &sa.sym_hash[k],
                              &skip, &s.override, &s.type_change_ok, &s.size_change_ok,
                              sa.dt_needed))
    return step::fail;
  if (skip) return step::skip;
  // From here on the later phases treat the symbol as a reference, so it sets no definition flag
  // and does not replace a known size or type.
  if (s.override) s.definition = false;
  elf_link_hash_entry *h = elf_link_follow(sa.sym_hash[k]);
  // These must be noted now, because add_to_link may overwrite the entry and with it the only
  // trace of the earlier owner. They feed the warnings about alignment and size.
  if (h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak) {
    s.old_kelv = h->root.u.def.section->owner;
  } else if (h->root.type == kelv_link_hash_common) {
    s.old_kelv = h->root.u.c.p->section->owner;
    s.old_alignment = h->root.u.c.p->alignment_power;
  }
  // Index 1 names the file itself rather than a version of the symbol, so records start at 2,
  // which is verdef[1].
  if (elf_tdata(abfd)->verdef != nullptr && !s.override && s.vernum > 1 && s.definition &&
      s.vernum <= elf_tdata(abfd)->cverdefs)
    h->verinfo.verdef = &elf_tdata(abfd)->verdef[s.vernum - 1];
  return step::go_on;
}

// The symbol added to the link; a weak shared definition waits to be
// paired, and a common takes the larger alignment.
bool add_to_link(symbol_adder &sa, added_symbol &s, kelv_size_type k) {
  // With an ELF table the merge has already found the entry, and passing it on keeps the generic
  // code on that same entry. Otherwise the slot is null and the generic code looks the name up.
  kelv_link_hash_entry *lh = sa.sym_hash[k] != nullptr ? &sa.sym_hash[k]->root : nullptr;
  if (!_kelv_generic_link_add_one_symbol(sa.info, sa.abfd, s.name, s.flags, s.sec, s.value,
                                         nullptr, false, sa.bed->collect, &lh))
    return false;
  elf_link_hash_entry *h = elf_link_follow(as_elf(lh));
  sa.sym_hash[k] = h;
  s.h = h;
  // Data symbols only: functions are left out by the STT_FUNC test. The entry is pushed on the
  // chain, and new_weakdef warns mark_symbol of the borrowed field.
  if (sa.dynamic && s.definition && (s.flags & KELV_SYM_WEAK) != 0 &&
      elf_st_type(s.isym.st_info) != STT_FUNC && sa.elf_table && h->weakdef == nullptr) {
    // Paired with its strong alias once every symbol is in.
    h->weakdef = sa.weaks;
    sa.weaks = h;
    s.new_weakdef = true;
  }
  if (s.isym.st_shndx == SHN_COMMON && h->root.type == kelv_link_hash_common) {
    // ELF keeps a common's alignment in st_value, so 16 gives power 4. Against an earlier common
    // of power 3 the result is 4; a new alignment of 4 bytes, power 2, would leave it at 3.
    unsigned int align = kelv_log2(s.isym.st_value);
    if (align > s.old_alignment || (s.isym.st_value == 1 && s.old_alignment == 0))
      h->root.u.c.p->alignment_power = align;
    else
      h->root.u.c.p->alignment_power = s.old_alignment;
  }
  return true;
}

// Warns when a common meets a definition of smaller alignment.
void warn_alignment(const symbol_adder &sa, const added_symbol &s) {
  const elf_link_hash_entry *h = s.h;
  // There is something to compare only if one side was a common, old or new, and the entry has
  // ended up as a definition.
  if ((s.old_alignment == 0 && s.isym.st_shndx != SHN_COMMON) ||
      h->root.type == kelv_link_hash_common ||
      (h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak))
    return;
  // A definition is aligned no better than its offset or its section allows: offset 0x18 gives 3,
  // and in a section of power 2 the result is 2. For a definition in a shared object the offset
  // alone is used.
  unsigned int symbol_align = trailing_zeros32(h->root.u.def.value);
  asection *dsec = h->root.u.def.section;
  unsigned int normal_align = symbol_align;
  kelv *downer = dsec->owner;
  if (downer == nullptr || (downer->flags & KELV_DYNAMIC) == 0)
    normal_align = symbol_align < dsec->alignment_power ? symbol_align : dsec->alignment_power;
  unsigned int common_align;
  kelv *common_kelv, *normal_kelv;
  // A non-zero old alignment means the earlier symbol was the common and this object brought the
  // definition. Otherwise this object's symbol is the common.
  if (s.old_alignment != 0) {
    common_align = s.old_alignment;
    common_kelv = s.old_kelv;
    normal_kelv = sa.abfd;
  } else {
    common_align = kelv_log2(s.isym.st_value);
    common_kelv = sa.abfd;
    normal_kelv = s.old_kelv;
  }
  // The limits of 32 keep the shifts below in range and drop the ~0u that a zero offset can give.
  // Powers 2 and 4 are reported as alignment 4 being smaller than 16.
  if (normal_align < common_align && normal_align < 32 && common_align < 32)
    _kelv_error_handler(
        kelv_msg("Warning: alignment %u of symbol `%s' in %s is smaller than %u in %s"),
        1u << normal_align, s.name, printable(normal_kelv), 1u << common_align,
        printable(common_kelv));
}

// The symbol's size, type and visibility, warning of changed sizes and
// types.
void update_size_type_visibility(const symbol_adder &sa, const added_symbol &s) {
  elf_link_hash_entry *h = s.h;
  const Elf_Internal_Sym &isym = s.isym;
  // A definition sets the size, while a reference fills it in only when none is known. The warning
  // is given before the old size is lost.
  if (isym.st_size != 0 && (s.definition || h->size == 0)) {
    if (h->size != 0 && h->size != isym.st_size && !s.size_change_ok)
      _kelv_error_handler(kelv_msg("Warning: size of symbol `%s' changed from %lu in %s to %lu in %s"),
                          s.name, static_cast<unsigned long>(h->size), printable(s.old_kelv),
                          static_cast<unsigned long>(isym.st_size), printable(sa.abfd));
    h->size = isym.st_size;
  }
  // For a common the entry's own common size is the one that counts, whichever object it came
  // from.
  if (h->root.type == kelv_link_hash_common) h->size = h->root.u.c.size;

  unsigned int stype = elf_st_type(isym.st_info);
  // Same rule as for the size: a definition decides, and a reference fills in a type that is still
  // missing. An untyped symbol changes nothing.
  if (stype != STT_NOTYPE && (s.definition || h->type == STT_NOTYPE)) {
    if (h->type != STT_NOTYPE && h->type != static_cast<int8_t>(stype) && !s.type_change_ok)
      _kelv_error_handler(kelv_msg("Warning: type of symbol `%s' changed from %d to %d in %s"),
                          s.name, h->type, static_cast<int>(stype), printable(sa.abfd));
    h->type = static_cast<int8_t>(stype);
  }

  if (isym.st_other != 0 && !sa.dynamic) {
    // The low two bits are the visibility: 0 default, 1 internal, 2 hidden, 3 protected. The
    // smaller non-zero value is the stricter and wins, so hidden with protected gives hidden. The
    // other bits follow the definition. Visibility in a shared object does not bind this link, so
    // it is skipped.
    unsigned char symvis = isym.st_other & 3, hvis = h->other & 3;
    unsigned char rest = s.definition ? isym.st_other & ~3u : h->other & ~3u;
    unsigned char vis;
    if (symvis == 0) vis = hvis;
    else if (hvis == 0) vis = symvis;
    else vis = symvis < hvis ? symvis : hvis;
    h->other = static_cast<uint8_t>(rest | vis);
  }
}

// The reference and definition flags; the default version, the dynamic
// symbol table entry and the shared object's DT_NEEDED where the symbol
// calls for them.
bool mark_symbol(symbol_adder &sa, added_symbol &s) {
  kelv_link_info *info = sa.info;
  elf_link_hash_entry *h = s.h;
  // Read before this symbol's own flag is added, so the tests below speak of what was known from
  // earlier symbols.
  uint16_t old_flags = h->elf_link_hash_flags;
  uint16_t new_flag;
  kelv_boolean dynsym = false;
  if (!sa.dynamic) {
    if (!s.definition) {
      new_flag = ELF_LINK_REFD_REGULAR;
      if (s.bind != STB_WEAK) new_flag |= ELF_LINK_REFD_REGULAR_STRONG;
    } else {
      new_flag = ELF_LINK_DEFD_REGULAR;
    }
    // A regular object's symbol has to be dynamic when the output is not an executable, or when a
    // shared object has already defined or referred to it.
    if (!info->executable || (old_flags & (ELF_LINK_DEFD_DYNAMIC | ELF_LINK_REFD_DYNAMIC)) != 0)
      dynsym = true;
  } else {
    new_flag = s.definition ? ELF_LINK_DEFD_DYNAMIC : ELF_LINK_REFD_DYNAMIC;
    // The mirror case: a shared object meets a name regular objects use. The second test keeps a
    // known weak alias in step with its strong symbol once that one is dynamic.
    if ((old_flags & (ELF_LINK_DEFD_REGULAR | ELF_LINK_REFD_REGULAR)) != 0 ||
        (h->weakdef != nullptr && !s.new_weakdef && h->weakdef->dynindx != -1))
      dynsym = true;
  }
  h->elf_link_hash_flags |= new_flag;

  // This may also set dynsym, so it must run before the dynamic symbol is recorded below.
  if (s.definition || h->root.type == kelv_link_hash_common) {
    if (!_kelv_elf_add_default_symbol(sa.abfd, info, h, s.name, &s.isym, &s.sec, &s.value, &dynsym,
                                      s.override, sa.dt_needed))
      return false;
  }

  if (!sa.dynamic && s.definition) {
    // "foo@V1" is kept and "foo@@V1" is not, as the doubled separator marks the default version.
    const char *p = std::strchr(s.name, ELF_VER_CHR);
    if (p != nullptr && p[1] != ELF_VER_CHR) sa.nondeflt_vers.push_back(h);
  }

  if (dynsym && h->dynindx == -1) {
    // A dynindx of -1 means not yet in the dynamic symbol table. The strong partner of a weak
    // symbol is recorded along with it, unless weakdef is still a chain link.
    if (!_kelv_elf_link_record_dynamic_symbol(info, h)) return false;
    if (h->weakdef != nullptr && !s.new_weakdef && h->weakdef->dynindx == -1 &&
        !_kelv_elf_link_record_dynamic_symbol(info, h->weakdef))
      return false;
  } else if (dynsym && h->dynindx != -1) {
    // The symbol became dynamic earlier, and a later object has since narrowed its visibility, so
    // the back end is told to make it local.
    unsigned int vis = elf_visibility(h);
    if ((vis == STV_INTERNAL || vis == STV_HIDDEN) && sa.bed->elf_backend_hide_symbol != nullptr)
      sa.bed->elf_backend_hide_symbol(info, h, true);
  }

  // The postponed DT_NEEDED of setup_shared_object: the library is needed once it defines
  // something a regular object refers to. The flag is cleared first, so later symbols do not add
  // the entry again.
  if (sa.dt_needed && s.definition && elf_link_flag(h, ELF_LINK_REFD_REGULAR)) {
    elf_link_hash_table *htab = elf_hash_table(info);
    sa.dt_needed = false;
    kelv_size_type oldsize = _kelv_elf_strtab_size(htab->dynstr);
    kelv_size_type strindex =
        _kelv_elf_strtab_add(htab->dynstr, elf_tdata(sa.abfd)->dt_soname, false);
    if (strindex == static_cast<kelv_size_type>(-1)) return false;
    if (oldsize == _kelv_elf_strtab_size(htab->dynstr) && has_dt_needed(info, strindex, 1422))
      kelv_assert("elflink", 1433);
    if (!kelv_elf32_add_dynamic_entry(info, DT_NEEDED, strindex)) return false;
  }
  return true;
}

// Adds every external symbol of the object to the link.
bool add_external_symbols(symbol_adder &sa) {
  for (kelv_size_type k = 0; k < sa.extsymcount; ++k) {
    added_symbol s{sa.isymbuf[k]};
    // Cleared before any phase runs, so that a symbol passed over leaves an empty slot.
    sa.sym_hash[k] = nullptr;
    if (!symbol_section(sa, s)) continue;
    step st = name_and_hook(sa, s);
    if (st == step::go_on) st = merge_with_link(sa, s, k);
    if (st == step::fail) return false;
    if (st == step::skip) continue;
    if (!add_to_link(sa, s, k)) return false;
    // The remaining phases read and write ELF fields that entries of another table do not have.
    if (!sa.elf_table) continue;
    warn_alignment(sa, s);
    update_size_type_visibility(sa, s);
    if (!mark_symbol(sa, s)) return false;
  }
  return true;
}

// A regular definition of a non-default version also defines its bare
// name when both are the same symbol.
void define_bare_names(symbol_adder &sa) {
  const elf_backend_data *bed = sa.bed;
  // Runs after all symbols are in, because the bare name may stand later in the symbol table than
  // the versioned one.
  for (elf_link_hash_entry *h : sa.nondeflt_vers) {
    if (h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak)
      continue;
    const char *vname = h->root.root.string;
    // The length up to the first separator: "foo@V1" gives 3 and the bare name "foo".
    std::size_t len = static_cast<std::size_t>(std::strchr(vname, ELF_VER_CHR) - vname);
    std::string shortname(vname, len);
    elf_link_hash_entry *hi =
        elf_link_hash_lookup(elf_hash_table(sa.info), shortname.c_str(), false, false, false);
    // The lookup creates nothing, so a bare name nobody mentioned is left alone. Differing type,
    // section or value means two distinct symbols, which must stay apart.
    if (hi == nullptr || hi->root.type != h->root.type ||
        hi->root.u.def.value != h->root.u.def.value ||
        hi->root.u.def.section != h->root.u.def.section)
      continue;
    // The bare entry is hidden while it is still a definition; after that it becomes a pointer to
    // the versioned one, which takes over its state.
    if (bed->elf_backend_hide_symbol != nullptr) bed->elf_backend_hide_symbol(sa.info, hi, true);
    hi->root.type = kelv_link_hash_indirect;
    hi->root.u.i.link = &h->root;
    if (bed->elf_backend_copy_indirect_symbol != nullptr)
      bed->elf_backend_copy_indirect_symbol(bed, h, hi);
    // The object's slot for the bare name is moved to the versioned entry, so that
    // pair_weak_aliases and later users of sym_hashes reach the definition directly.
    for (kelv_size_type k = 0; k < sa.extsymcount; ++k)
      if (sa.sym_hash[k] == hi) {
        sa.sym_hash[k] = h;
        break;
      }
  }
}

// Pairs each weak shared definition with a strong one at the same place.
bool pair_weak_aliases(symbol_adder &sa) {
  while (sa.weaks != nullptr) {
    elf_link_hash_entry *h = sa.weaks;
    // The next link must be saved before weakdef is cleared, since both live in the same field. An
    // entry that finds no partner is left with a null weakdef.
    sa.weaks = h->weakdef;
    h->weakdef = nullptr;
    if (h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak &&
        h->root.type != kelv_link_hash_common && h->root.type != kelv_link_hash_indirect) {
      kelv_assert("elflink", 1528);
      continue;
    }
    // Later symbols may have turned the entry into a common or an indirect one, and it then has no
    // section and value to compare.
    if (h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak)
      continue;
    asection *slook = h->root.u.def.section;
    kelv_vma vlook = h->root.u.def.value;
    for (kelv_size_type k = 0; k < sa.extsymcount; ++k) {
      elf_link_hash_entry *hlook = sa.sym_hash[k];
      // The partner must be a strong definition in the same section at the same value: a weak
      // symbol at offset 0x40 of .data pairs with a strong one at offset 0x40 of .data. The first
      // such slot is taken.
      if (hlook == nullptr || hlook == h || hlook->root.type != kelv_link_hash_defined ||
          hlook->root.u.def.section != slook || hlook->root.u.def.value != vlook)
        continue;
      h->weakdef = hlook;
      // The two names stand for one place, so if either is in the dynamic symbol table the other
      // is put there as well.
      if (h->dynindx != -1 && hlook->dynindx == -1 &&
          !_kelv_elf_link_record_dynamic_symbol(sa.info, hlook))
        return false;
      if (hlook->dynindx != -1 && h->dynindx == -1 &&
          !_kelv_elf_link_record_dynamic_symbol(sa.info, h))
        return false;
      break;
    }
  }
  return true;
}

// A regular object's .stab and .stabstr, merged with the link's.
bool link_stabs(symbol_adder &sa) {
  kelv_link_info *info = sa.info;
  if (sa.dynamic || info->traditional_format || !sa.elf_table ||
      info->hash->creator->flavour != kelv_target_elf_flavour || info->strip == strip_all ||
      info->strip == strip_debugger)
    return true;
  asection *stab = kelv_get_section_by_name(sa.abfd, ".stab");
  asection *stabstr = kelv_get_section_by_name(sa.abfd, ".stabstr");
  // Both sections are required, as one holds offsets into the strings of the other. Stabs marked
  // mergeable are left to merge_sections, and discarded ones are passed over.
  if (stab == nullptr || stabstr == nullptr || (stab->flags & KELV_SEC_MERGE) != 0 ||
      (stab->output_section != nullptr && kelv_is_abs_section(stab->output_section)))
    return true;
  kelv_elf_section_data *secdata = elf_section_data(stab);
  if (!_kelv_link_section_stabs(sa.abfd, &elf_hash_table(info)->stab_info, stab, stabstr,
                                &secdata->sec_info))
    return false;
  // The section is marked only if the call attached data, because the type tells later code how to
  // read sec_info.
  if (secdata->sec_info != nullptr) stab->sec_info_type = ELF_INFO_TYPE_STABS;
  return true;
}

// A regular object's mergeable sections, handed to the merge of a final
// link.
bool merge_sections(symbol_adder &sa) {
  if (sa.dynamic || sa.info->relocatable || !sa.elf_table) return true;
  for (asection *s = sa.abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_MERGE) == 0 ||
        (s->output_section != nullptr && kelv_is_abs_section(s->output_section)))
      continue;
    // merge_info belongs to the whole link, so sections of this object can be combined with those
    // of objects added before it. As with stabs, the section's type is set only when there is data
    // behind it.
    kelv_elf_section_data *secdata = elf_section_data(s);
    if (!_kelv_merge_section(sa.abfd, &elf_hash_table(sa.info)->merge_info, s, &secdata->sec_info))
      return false;
    if (secdata->sec_info != nullptr) s->sec_info_type = ELF_INFO_TYPE_MERGE;
  }
  return true;
}

// The object joins the link's list of loaded objects.
bool record_loaded(symbol_adder &sa) {
  if (!sa.elf_table) return true;
  auto *n = static_cast<elf_link_loaded_list *>(kelv_alloc(sa.abfd, sizeof(elf_link_loaded_list)));
  if (n == nullptr) return false;
  // The node lives in the object's memory and goes to the front, so the list runs from the newest
  // object to the oldest.
  n->akelv = sa.abfd;
  n->next = elf_hash_table(sa.info)->loaded;
  elf_hash_table(sa.info)->loaded = n;
  return true;
}

}  // namespace

// Runs the phases in a fixed order: set-up, reading the tables, adding symbols, bare names, weak
// pairing, the relocation scan, then stabs, merging and the loaded list. The first failure ends it
// with false, and entries already made in the link's table are not taken back.
kelv_boolean elf_link_add_object_symbols(kelv *abfd, kelv_link_info *info) {
  symbol_adder sa{abfd, info, get_elf_backend_data(abfd), (abfd->flags & KELV_DYNAMIC) != 0,
                  is_elf_hash_table(info)};
  bool done = false;
  if (!prepare_object(sa, &done)) return false;
  if (done) return true;

  sa.st = choose_symtab(abfd, sa.dynamic);
  sa.extsymcount = sa.st.symcount - sa.st.extsymoff;
  kelv_heap_ptr<Elf_Internal_Sym> isymbuf;
  // An object without external symbols leaves the buffers null; the loops over extsymcount then do
  // nothing and the later phases still run.
  if (sa.extsymcount != 0) {
    isymbuf.reset(kelv_elf_get_elf_syms(abfd, sa.st.hdr, sa.extsymcount, sa.st.extsymoff, nullptr,
                                        nullptr, nullptr));
    if (isymbuf == nullptr) return false;
    sa.isymbuf = isymbuf.get();
    // Allocated with the object rather than in a local buffer, because sym_hashes keeps pointing
    // to it after this function returns.
    sa.sym_hash = static_cast<elf_link_hash_entry **>(
        kelv_zalloc(abfd, sa.extsymcount * sizeof(elf_link_hash_entry *)));
    if (sa.sym_hash == nullptr) return false;
    elf_tdata(abfd)->sym_hashes = reinterpret_cast<void **>(sa.sym_hash);
  }
  kelv_heap_ptr<kelv_byte> extversym;
  if (!read_version_words(sa, extversym) || !add_external_symbols(sa)) return false;
  define_bare_names(sa);
  // The phases from here on work from the hash entries alone, so the buffers are released before
  // the relocation scan takes memory of its own. The borrowed pointers are cleared with them.
  extversym.reset();
  isymbuf.reset();
  sa.extversym = nullptr;
  sa.isymbuf = nullptr;

  // Has to precede the relocation scan, so that the back end finds real aliases in weakdef and not
  // links of the waiting chain.
  if (!pair_weak_aliases(sa)) return false;
  if (!sa.dynamic && !scan_relocs(abfd, info)) return false;
  return link_stabs(sa) && merge_sections(sa) && record_loaded(sa);
}

namespace {

kelv_boolean link_add_symbols(kelv *abfd, kelv_link_info *info) {
  switch (abfd->format) {
    case kelv_object: return elf_link_add_object_symbols(abfd, info);
    case kelv_archive: return elf_link_add_archive_symbols(abfd, info);
    default: kelv_set_error(kelv_error_wrong_format); return false;
  }
}

}  // namespace

// The two classes differ only in record sizes, which come from the input's
// class record.
kelv_boolean kelv_elf32_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  return link_add_symbols(abfd, info);
}
kelv_boolean kelv_elf64_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  return link_add_symbols(abfd, info);
}
