// The MIPS relocation scan of a link: which symbols need GOT slots, which
// references may need dynamic relocations, which MIPS16 stubs are kept;
// and the always-size step that sizes the GOT those needs describe.
#include "mips/elfxx-mips-link.h"
#include "mips/elfxx-mips-reloc.h"
#include "core/libkelv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Scans each input section's relocations and notes what the output will need, then turns those
// notes into section sizes. The scan first decides whether a MIPS16 stub section stays, then goes
// through the relocations, creating the GOT and choosing dynobj only when one calls for them.
// Results live in the symbol hash entries, the GOT info and the link hash table, so sections
// scanned later build on earlier ones. Sizing reads that shared state and therefore has to follow
// the scan of all inputs; it settles the stubs, then counts GOT slots and allocates the contents.
constexpr unsigned char STO_MIPS16 = 0xf0;
constexpr const char FN_STUB[] = ".mips16.fn.";
constexpr const char CALL_STUB[] = ".mips16.call.";
constexpr const char CALL_FP_STUB[] = ".mips16.call.fp.";
constexpr kelv_vma DF_TEXTREL = 4;
constexpr flagword READONLY_ALLOC = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_READONLY;
static_assert(READONLY_ALLOC == 0x13);

bool has_prefix(const char *name, const char *prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

bool stub_name_p(const char *name) {
  return has_prefix(name, FN_STUB) || has_prefix(name, CALL_STUB) || has_prefix(name, CALL_FP_STUB);
}

// The backend hook is optional; a target without it counts as having no IRIX compatibility.
irix_compat_t irix_compat(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  return bed->elf_backend_mips_irix_compat != nullptr ? bed->elf_backend_mips_irix_compat(abfd)
                                                      : ict_none;
}

// The result is false in every case, so a caller can report and fail in one return statement.
bool malformed(kelv *abfd, asection *sec) {
  _kelv_error_handler("%s: Malformed reloc detected for section %s", kelv_archive_filename(abfd),
                      sec->name);
  kelv_set_error(kelv_error_bad_value);
  return false;
}

// The hash entry of global symbol r, through indirect links; none for a
// local symbol or an empty slot.
mips_elf_link_hash_entry *global_entry(kelv *abfd, unsigned long r, unsigned long extsymoff) {
  // Hash slots start at the first external symbol, hence r - extsymoff. The caller must already
  // have checked r against the symbol count. Only indirect links are followed here; a warning
  // entry is returned as it is.
  if (r < extsymoff || elf_tdata(abfd)->sym_hashes == nullptr) return nullptr;
  auto *h = static_cast<elf_link_hash_entry *>(elf_tdata(abfd)->sym_hashes[r - extsymoff]);
  while (h != nullptr && h->root.type == kelv_link_hash_indirect)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  return reinterpret_cast<mips_elf_link_hash_entry *>(h);
}

// True when some section of abfd other than a stub refers to local symbol
// r by anything but a MIPS16 call.
bool local_symbol_used(kelv *abfd, kelv_link_info *info, unsigned long r, bool *failed) {
  // One external relocation may expand into several internal ones, so loops run over reloc_count
  // times this factor: 4 relocations at 3 each make 12 array elements.
  const unsigned int per = get_elf_backend_data(abfd)->s->int_rels_per_ext_rel;
  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    if ((o->flags & KELV_SEC_RELOC) == 0 || o->reloc_count == 0 || stub_name_p(o->name)) continue;
    Elf_Internal_Rela *relocs = _kelv_elf_link_read_relocs(abfd, o, nullptr, nullptr,
                                                           info->keep_memory);
    if (relocs == nullptr) {
      *failed = true;
      return false;
    }
    bool found = false;
    const kelv_size_type n = o->reloc_count * per;
    for (kelv_size_type i = 0; i < n && !found; ++i)
      found = mips_elf_r_symndx(abfd, relocs[i].r_info) == r &&
              mips_elf_r_type(relocs[i].r_info) != R_MIPS16_26;
    // The array may be the copy cached on the section, which must survive; only a private one is
    // freed.
    if (elf_section_data(o)->relocs != relocs) std::free(relocs);
    if (found) return true;
  }
  return false;
}

// With go_on the stub's own relocations are still scanned, with done the section has been excluded
// and its relocations are ignored, and with failed the link stops.
enum class stub_result { go_on, done, failed };

// A MIPS16 stub section: kept and recorded with its function, or excluded.
stub_result scan_stub(kelv *abfd, kelv_link_info *info, asection *sec,
                      const Elf_Internal_Rela *relocs, unsigned long extsymoff,
                      unsigned long symcount) {
  // The first relocation of a stub section identifies the function it serves, so the section must
  // have at least one.
  const unsigned long r = mips_elf_r_symndx(abfd, relocs[0].r_info);
  if (r >= symcount) {
    malformed(abfd, sec);
    return stub_result::failed;
  }
  mips_elf_link_hash_table *htab = mips_elf_hash_table(info);
  mips_elf_link_hash_entry *h = global_entry(abfd, r, extsymoff);
  elf_obj_tdata *t = elf_tdata(abfd);
  if (has_prefix(sec->name, FN_STUB)) {
    if (h == nullptr) {
      bool failed = false;
      // A local function's stub is worth keeping only if something other than a MIPS16 call refers
      // to the function. A read failure must be checked before excluding, since it also gives
      // false.
      if (!local_symbol_used(abfd, info, r, &failed)) {
        if (failed) return stub_result::failed;
        sec->flags |= KELV_SEC_EXCLUDE;
        return stub_result::done;
      }
      // The array is indexed by symbol number. Normally locals end at extsymoff, but with
      // bad_symtab they can be anywhere, so it has to cover the whole table.
      const unsigned long slots = t->bad_symtab ? symcount : extsymoff;
      // A global-part symbol without an entry has no slot to be recorded in.
      if (r >= slots) return stub_result::go_on;
      if (t->local_stubs == nullptr) {
        t->local_stubs = static_cast<asection **>(kelv_zalloc(abfd, slots * sizeof(asection *)));
        if (t->local_stubs == nullptr) return stub_result::failed;
      }
      t->local_stubs[r] = sec;
      return stub_result::go_on;
    }
    // For a global, later inputs may still add references, so the stub is recorded now and the
    // sizing step decides with need_fn_stub and the other flags complete.
    h->fn_stub = sec;
    htab->mips16_stubs_seen = true;
    return stub_result::go_on;
  }
  // Call stubs are recorded only on hash entries, so one for a symbol without an entry is
  // excluded.
  if (h == nullptr) {
    sec->flags |= KELV_SEC_EXCLUDE;
    return stub_result::done;
  }
  // The fp prefix must be tested first, because an fp stub's name also begins with CALL_STUB.
  asection **slot = has_prefix(sec->name, CALL_FP_STUB) ? &h->call_fp_stub : &h->call_stub;
  // The first call stub of each kind wins and duplicates are excluded. A function that is itself
  // MIPS16 needs none.
  if (*slot != nullptr || h->root.other == STO_MIPS16) {
    sec->flags |= KELV_SEC_EXCLUDE;
    return stub_result::done;
  }
  *slot = sec;
  htab->mips16_stubs_seen = true;
  return stub_result::go_on;
}

// These types make the scan create the GOT before anything is recorded in it.
bool got_type_p(unsigned int r_type) {
  switch (r_type) {
    case R_MIPS_GOT16: case R_MIPS_CALL16: case R_MIPS_GOT_DISP: case R_MIPS_GOT_PAGE:
    case R_MIPS_GOT_OFST: case R_MIPS_GOT_HI16: case R_MIPS_GOT_LO16: case R_MIPS_CALL_HI16:
    case R_MIPS_CALL_LO16: return true;
    default: return false;
  }
}

// Full-word references, which may have to be passed on to the dynamic linker.
bool word_type_p(unsigned int r_type) {
  return r_type == R_MIPS_32 || r_type == R_MIPS_REL32 || r_type == R_MIPS_64;
}

// The local-exec offsets from the thread pointer: a shared object's
// thread-local block lies at no offset known when it is linked.
constexpr struct {
  unsigned int type;
  const char *name;
} thread_pointer_offsets[] = {
    {47, "R_MIPS_TLS_TPREL32"},
    {48, "R_MIPS_TLS_TPREL64"},
    {49, "R_MIPS_TLS_TPREL_HI16"},
    {50, "R_MIPS_TLS_TPREL_LO16"},
};

// A relocation a shared object cannot hold, named with its place and
// symbol; true for any other.
bool shared_object_holds(kelv *abfd, kelv_link_info *info, asection *sec,
                         const Elf_Internal_Rela *rel, unsigned int r_type,
                         const mips_elf_link_hash_entry *h) {
  if (!info->shared) return true;
  for (const auto &t : thread_pointer_offsets) {
    if (t.type != r_type) continue;
    const char *name = h != nullptr ? h->root.root.root.string : "a local symbol";
    _kelv_error_handler(kelv_msg("%s: %s+0x%llx: relocation %s against %s%s%s cannot be used "
                                 "when making a shared object"),
                        kelv_archive_filename(abfd), sec->name,
                        static_cast<unsigned long long>(rel->r_offset), t.name,
                        h != nullptr ? "`" : "", name, h != nullptr ? "'" : "");
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  return true;
}

// True when the entry resolves inside this output: defined here and
// binding locally, with no dynamic index.
bool binds_here(kelv_link_info *info, elf_link_hash_entry *h) {
  // Warning entries are followed as well as indirect ones, so the test looks at the real
  // definition.
  while (h->root.type == kelv_link_hash_indirect || h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  const bool defined =
      h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak;
  const bool local = !info->shared || info->symbolic ||
                     (h->elf_link_hash_flags & ELF_LINK_MADE_LOCAL) != 0;
  return defined && h->root.u.def.section != nullptr && local && h->dynindx == -1;
}

}  // namespace

// Called for one input section at a time; false means an error that ends the link. A relocatable
// link passes its relocations on and needs none of this accounting.
kelv_boolean _kelv_mips_elf_check_relocs(kelv *abfd, kelv_link_info *info, asection *sec,
                                         const Elf_Internal_Rela *relocs) {
  if (info->relocatable) return true;
  elf_link_hash_table *ehtab = elf_hash_table(info);
  mips_elf_link_hash_table *htab = mips_elf_hash_table(info);
  const elf_obj_tdata *t = elf_tdata(abfd);
  const Elf_Internal_Shdr &symtab_hdr = t->symtab_hdr;
  // With bad_symtab locals and globals are mixed, so each index is looked up in the hash slots,
  // and an empty slot marks a local.
  const unsigned long extsymoff = t->bad_symtab ? 0 : symtab_hdr.sh_info;
  const unsigned long symcount =
      symtab_hdr.sh_entsize != 0 ? symtab_hdr.sh_size / symtab_hdr.sh_entsize : 0;

  // Done before the loop so that an excluded stub leaves no GOT slots or dynamic relocations
  // behind.
  if (stub_name_p(sec->name)) {
    switch (scan_stub(abfd, info, sec, relocs, extsymoff, symcount)) {
      case stub_result::failed: return false;
      case stub_result::done: return true;
      case stub_result::go_on: break;
    }
  }

  kelv *dynobj = ehtab->dynobj;
  asection *sgot = nullptr;
  mips_got_info *g = nullptr;
  if (dynobj != nullptr && (sgot = mips_elf_got_section(dynobj, false)) != nullptr)
    g = mips_elf_got_info(dynobj, nullptr);
  asection *sreloc = nullptr;
  const bool irix = irix_compat(abfd) != ict_none;
  const bool alloc = (sec->flags & KELV_SEC_ALLOC) != 0;
  const bool stub_section = stub_name_p(sec->name);

  const kelv_size_type n = sec->reloc_count * get_elf_backend_data(abfd)->s->int_rels_per_ext_rel;
  for (kelv_size_type i = 0; i < n; ++i) {
    const Elf_Internal_Rela *rel = &relocs[i];
    const unsigned long r_symndx = mips_elf_r_symndx(abfd, rel->r_info);
    const unsigned int r_type = mips_elf_r_type(rel->r_info);
    mips_elf_link_hash_entry *h = nullptr;
    if (r_symndx >= extsymoff) {
      // This check protects the hash slot lookup on the next line from an index past the symbol
      // table.
      if (r_symndx >= symcount) return malformed(abfd, sec);
      h = global_entry(abfd, r_symndx, extsymoff);
    }
    elf_link_hash_entry *eh = h != nullptr ? &h->root : nullptr;
    if (!shared_object_holds(abfd, info, sec, rel, r_type, h)) return false;

    if (dynobj == nullptr || sgot == nullptr) {
      if (got_type_p(r_type)) {
        // The first input that needs dynamic sections becomes their owner for the whole link.
        if (dynobj == nullptr) ehtab->dynobj = dynobj = abfd;
        if (!mips_elf_create_got_section(dynobj, info, false)) return false;
        g = mips_elf_got_info(dynobj, &sgot);
        if (g == nullptr) return false;
      } else if (word_type_p(r_type) && dynobj == nullptr && (info->shared || h != nullptr) &&
                 alloc) {
        ehtab->dynobj = dynobj = abfd;
      }
    }

    // A high and low pair shares one GOT entry, so a local symbol is recorded at the low half
    // only. Local GOT16 and GOT_PAGE references record nothing here; the sizing step makes room
    // for their page slots.
    if (h == nullptr &&
        (r_type == R_MIPS_GOT_DISP || r_type == R_MIPS_GOT_LO16 || r_type == R_MIPS_CALL_LO16) &&
        !mips_elf_record_local_got_symbol(abfd, static_cast<long>(r_symndx), rel->r_addend, g))
      return false;

    switch (r_type) {
      case R_MIPS_CALL16:
        // CALL16 needs a global symbol, while the CALL_HI16 and CALL_LO16 forms below accept a
        // local one and merely skip the global slot.
        if (h == nullptr) {
          _kelv_error_handler("%s: CALL16 reloc at 0x%lx not against global symbol",
                              kelv_archive_filename(abfd),
                              static_cast<unsigned long>(rel->r_offset & 0xffffffff));
          kelv_set_error(kelv_error_bad_value);
          return false;
        }
        [[fallthrough]];
      case R_MIPS_CALL_HI16:
      case R_MIPS_CALL_LO16:
        if (h != nullptr) {
          if (!mips_elf_record_global_got_symbol(eh, abfd, info, g)) return false;
          // The dynamic-symbol hook gives such an undefined function a
          // lazy-binding stub.
          eh->elf_link_hash_flags |= ELF_LINK_WANTS_PLT;
          eh->type = 2;  // STT_FUNC
        }
        break;
      case R_MIPS_GOT_PAGE:
        // The address is fixed within this output, so a page slot serves and no global slot is
        // taken. Otherwise the reference is handled like the other GOT types.
        if (h != nullptr && binds_here(info, eh)) break;
        [[fallthrough]];
      case R_MIPS_GOT16:
      case R_MIPS_GOT_DISP:
      case R_MIPS_GOT_HI16:
      case R_MIPS_GOT_LO16:
        if (h != nullptr && !mips_elf_record_global_got_symbol(eh, abfd, info, g)) return false;
        break;
      case R_MIPS_32:
      case R_MIPS_REL32:
      case R_MIPS_64:
        // In a shared object each such word reserves a dynamic relocation at once. In an
        // executable only globals matter, and as the symbol may yet be defined by a regular input,
        // the references are just counted on its entry.
        if ((info->shared || h != nullptr) && alloc) {
          if (sreloc == nullptr && (sreloc = mips_elf_rel_dyn_section(dynobj, true)) == nullptr)
            return false;
          // All three bits are required: a plain nonzero test would also accept writable loaded
          // sections and flag text relocations wrongly.
          const bool readonly = (sec->flags & READONLY_ALLOC) == READONLY_ALLOC;
          if (info->shared) {
            mips_elf_allocate_dynamic_relocations(dynobj, 1);
            if (readonly) info->flags |= DF_TEXTREL;
          } else if (h != nullptr) {
            ++h->possibly_dynamic_relocs;
            if (readonly) h->readonly_reloc = true;
          }
          if (h != nullptr) {
            // The symbol needs a dynamic index in the GOT part of the
            // dynamic symbols; the GOT stays out unless a GOT relocation
            // needs it.
            if (dynobj == nullptr) ehtab->dynobj = dynobj = abfd;
            if (!mips_elf_create_got_section(dynobj, info, true)) return false;
            // sgot is deliberately not fetched here: if it was null it stays null, so a later GOT
            // relocation in this section still enters the creation block above and asks for a GOT
            // that is kept.
            g = mips_elf_got_info(dynobj, nullptr);
            if (g == nullptr || !mips_elf_record_global_got_symbol(eh, abfd, info, g))
              return false;
          }
        }
        [[fallthrough]];
      case R_MIPS_26:
      case R_MIPS_GPREL16:
      case R_MIPS_LITERAL:
      case R_MIPS_GPREL32:
        // Each relocation of these types, including the words falling through from above, adds 12
        // bytes to the compact relocation section; three of them add 36.
        if (irix) htab->compact_rel_size += 12;
        break;
      case R_MIPS_GNU_VTINHERIT:
        if (!_kelv_elf32_gc_record_vtinherit(abfd, sec, eh, rel->r_offset)) return false;
        break;
      case R_MIPS_GNU_VTENTRY:
        if (!_kelv_elf32_gc_record_vtentry(abfd, sec, eh, rel->r_offset)) return false;
        break;
      default:
        break;
    }

    // Any use other than a call, such as taking the address, rules out the lazy-binding stub as
    // the function's address. mips_elf_output_extsym reads this flag too.
    if (h != nullptr && r_type != R_MIPS_CALL16 && r_type != R_MIPS_CALL_HI16 &&
        r_type != R_MIPS_CALL_LO16 && r_type != R_MIPS_JALR)
      h->no_fn_stub = true;
    // Anything but a MIPS16 call may reach the function from 32-bit code and so need its fn stub.
    // Stub sections are left out, or a stub's own reference would keep it alive.
    if (h != nullptr && r_type != R_MIPS16_26 && !stub_section) h->need_fn_stub = true;
  }
  return true;
}

kelv_boolean _kelv_mips_elf_always_size_sections(kelv *output, kelv_link_info *info) {
  // .reginfo has a fixed size of 24 bytes, however many inputs contribute to it.
  if (asection *ri = kelv_get_section_by_name(output, ".reginfo")) {
    ri->_raw_size = 24;
    ri->_cooked_size = 24;
  }
  mips_elf_link_hash_table *htab = mips_elf_hash_table(info);
  // The stub decisions need the flags from every scanned section, and the walk is skipped when no
  // global stub was recorded.
  if (!info->relocatable && htab->mips16_stubs_seen)
    elf_link_hash_traverse(&htab->root,
                           +[](elf_link_hash_entry *h, void *data) {
                             return mips_elf_check_mips16_stubs(
                                 reinterpret_cast<mips_elf_link_hash_entry *>(h), data);
                           },
                           static_cast<void *>(nullptr));
  kelv *dynobj = htab->root.dynobj;
  // Without a dynobj or a GOT section no relocation asked for slots, which is success and not an
  // error.
  if (dynobj == nullptr) return true;
  asection *sgot = mips_elf_got_section(dynobj, false);
  if (sgot == nullptr) return true;
  return mips_elf_size_got(output, info, sgot);
}

// Adds to local_gotno and to the section size instead of setting them, so it must run once per
// GOT.
kelv_boolean mips_elf_size_got(kelv *output, kelv_link_info *info, asection *sgot) {
  mips_got_info *g = mips_elf_got_info(elf_hash_table(info)->dynobj, nullptr);
  if (g == nullptr) return false;
  // Room for the page slots: every loaded byte of the link, and a stub
  // for each GOT symbol. A page slot is there for a relocation that needs
  // it, so there are never more than the inputs' relocations: a huge
  // zero-filled section does not size the GOT by itself.
  kelv_vma loadable = 0;
  kelv_vma relocs = 0;
  for (kelv *sub = info->input_kelvs; sub != nullptr; sub = sub->link_next)
    for (asection *s = sub->sections; s != nullptr; s = s->next) {
      // Each section is rounded up to 16 bytes, so 0x123 counts as 0x130. Relocations are counted
      // for unallocated sections too, which can only raise the limit.
      if ((s->flags & KELV_SEC_ALLOC) != 0) loadable += (s->_raw_size + 0xf) & ~kelv_vma{0xf};
      relocs += s->reloc_count;
    }
  // The sort has to come before n is computed, since n depends on the dynamic index of the first
  // GOT symbol. With 40 dynamic symbols and that index at 30, n is 10.
  if (!mips_elf_sort_hash_table(info, 1)) return false;
  const elf_link_hash_table *htab = elf_hash_table(info);
  const kelv_vma n = g->global_gotsym != nullptr
                         ? htab->dynsymcount - static_cast<kelv_vma>(g->global_gotsym->dynindx)
                         : 0;
  loadable += 16 * (n + 1);
  // One slot per 64 KB, capped by the relocation count, plus 5 spare. For 0x2a0000 loadable bytes
  // and 1000 relocations that is 42 + 5 = 47; with only 8 relocations it is 13.
  const kelv_vma pages = std::min(loadable >> 16, relocs) + 5;
  const kelv_vma entry = mips_elf_class(output) == ELFCLASS64 ? 8 : 4;
  g->local_gotno += static_cast<uint32_t>(pages);
  g->global_gotno = static_cast<uint32_t>(n);
  // local_gotno already holds the slots recorded earlier as well as the pages: 60 local and 10
  // global slots of 4 bytes add 280.
  sgot->_raw_size += (static_cast<kelv_vma>(g->local_gotno) + n) * entry;
  // More slots than gp-relative offsets reach: one GOT per group of inputs.
  if (sgot->_raw_size > 0xffef && !mips_elf_multi_got(output, info, g, sgot, pages)) return false;
  // Allocated last, because splitting the GOT works on the same section and its size must be
  // settled first. The slots start out zero.
  sgot->contents = static_cast<kelv_byte *>(kelv_zalloc(sgot->owner, sgot->_raw_size));
  return sgot->contents != nullptr;
}
