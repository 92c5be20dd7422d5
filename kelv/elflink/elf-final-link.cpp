// The ELF final link driver: counts and sizes what the output needs, lays
// the file out, writes the symbol table and its strings, links every input
// and link order, fills in .dynamic and writes the dynamic sections.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/libkelv.h"
#include "elflink/elf-link.h"
#include "link/sections-link.h"

// Whether what an ELF input section brings to the final link's buffers lies
// in its file: its contents when they are read from there, its relocation
// tables and its symbol table. A header that claims more fails the link
// (file_truncated) before it can size the buffers.
bool elf_link_input_fits_file(kelv *sub, asection *sec) {
  // The null test comes first because the later tests read through sub. Inputs of another format
  // and dynamic objects pass unchecked, and so never reach the ELF section data and symbol table
  // header read below.
  if (sub == nullptr || sub->xvec->flavour != kelv_target_elf_flavour ||
      (sub->flags & KELV_DYNAMIC) != 0)
    return true;
  kelv_elf_section_data *esd = elf_section_data(sec);
  constexpr flagword made = KELV_SEC_LINKER_CREATED | KELV_SEC_IN_MEMORY;
  // A section made by the linker, held in memory or with its contents already attached takes no
  // bytes from the file, so its filepos and size are not held against the file's length.
  if ((sec->flags & KELV_SEC_HAS_CONTENTS) != 0 && (sec->flags & made) == 0 &&
      esd->this_hdr.contents == nullptr &&
      !_kelv_file_range_ok(sub, static_cast<kelv_vma>(sec->filepos), sec->_raw_size))
    return false;
  if ((sec->flags & KELV_SEC_RELOC) != 0) {
    const Elf_Internal_Shdr *rels[] = {&esd->rel_hdr, esd->rel_hdr2};
    for (const Elf_Internal_Shdr *rel : rels)
      if (rel != nullptr && !_kelv_file_range_ok(sub, rel->sh_offset, rel->sh_size)) return false;
  }
  // The symbol table belongs to the whole input, so this check is repeated for each of its
  // sections that is linked. An input none of whose sections is in a link order is not checked.
  const Elf_Internal_Shdr &symtab = elf_tdata(sub)->symtab_hdr;
  return _kelv_file_range_ok(sub, symtab.sh_offset, symtab.sh_size);
}

namespace {

// Frees what the final link made, on every path out of it.
struct FinalLinkCleanup {
  // Held by reference, so the destructor frees the pointers as they stand when the link ends. The
  // phases fill them in after this object is built.
  elf_final_link_info &finfo;
  kelv *abfd;
  ~FinalLinkCleanup() {
    if (finfo.symstrtab != nullptr) _kelv_stringtab_free(finfo.symstrtab);
    std::free(finfo.contents);
    std::free(finfo.external_relocs);
    std::free(finfo.internal_relocs);
    std::free(finfo.external_syms);
    std::free(finfo.locsym_shndx);
    std::free(finfo.internal_syms);
    std::free(finfo.indices);
    std::free(finfo.sections);
    std::free(finfo.symbuf);
    std::free(finfo.symshndxbuf);
    // The hash table and the output sections live on after the link, so their pointers are cleared
    // once freed. The buffers in finfo need no clearing, as finfo goes away with the same scope.
    if (is_elf_hash_table(finfo.info)) {
      std::free(elf_hash_table(finfo.info)->eh_info.array);
      elf_hash_table(finfo.info)->eh_info.array = nullptr;
    }
    for (asection *o = abfd->sections; o != nullptr; o = o->next) {
      kelv_elf_section_data *esd = elf_section_data(o);
      if ((o->flags & KELV_SEC_RELOC) != 0 && esd != nullptr && esd->rel_hashes != nullptr) {
        std::free(esd->rel_hashes);
        esd->rel_hashes = nullptr;
      }
    }
  }
};

// Allocates n elements of elsize bytes. Callers pass elsize when the element size is not that of
// T, as with external symbols, whose record size comes from the back end.
template <typename T> bool alloc_array(T **p, kelv_size_type n, std::size_t elsize = sizeof(T)) {
  // An empty request succeeds and leaves the pointer as it was, which is null in a fresh finfo. A
  // false return therefore means that memory ran out, not that there was nothing to hold.
  if (n == 0) return true;
  *p = static_cast<T *>(kelv_malloc(n * elsize));
  return *p != nullptr;
}

// Patches .dynamic in place, in memory: each entry is swapped in, changed according to its tag and
// swapped out again. Tags that reach a continue keep the bytes they had. The bytes go to the file
// later, when finish_dynamic writes the sections of dynobj.
bool fix_dynamic(kelv *abfd, kelv_link_info *info, kelv *dynobj, kelv_size_type relativecount,
                 asection *reldyn) {
  asection *o = kelv_get_section_by_name(dynobj, ".dynamic");
  if (o == nullptr) {
    kelv_assert("elflink", 5420);
    return true;
  }
  const elf_backend_data *bed = get_elf_backend_data(dynobj);
  std::size_t entsize = bed->s->sizeof_dyn;
  if (o->contents == nullptr) return true;
  // Rounds the size down to whole entries, so a partial one at the end is not read: with 16-byte
  // entries and 100 bytes, the walk stops at 96.
  kelv_byte *end = o->contents + o->_raw_size / entsize * entsize;
  for (kelv_byte *dyncon = o->contents; dyncon < end; dyncon += entsize) {
    Elf_Internal_Dyn dyn;
    bed->s->swap_dyn_in(dynobj, dyncon, &dyn);
    const char *name = nullptr;
    bool want_size = false;
    switch (dyn.d_tag) {
      case DT_NULL:
        // A spare DT_NULL becomes the count of relative relocations. One more entry must follow
        // it, since the table has to keep a DT_NULL as its terminator. Clearing relativecount
        // afterwards makes sure that only the first spare entry is used.
        if (relativecount > 0 && dyncon + entsize < end && reldyn != nullptr) {
          dyn.d_tag = elf_section_data(reldyn)->this_hdr.sh_type == SHT_RELA ? DT_RELACOUNT
                                                                               : DT_RELCOUNT;
          dyn.d_un.d_val = relativecount;
          relativecount = 0;
          break;
        }
        continue;
      case DT_INIT:
      case DT_FINI: {
        const char *fn = dyn.d_tag == DT_INIT ? info->init_function : info->fini_function;
        if (fn == nullptr) continue;
        // The lookup does not create the symbol. If the function is absent or not defined, the
        // entry keeps the value it already had, and the link goes on.
        elf_link_hash_entry *h = elf_link_hash_lookup(elf_hash_table(info), fn, false, false, true);
        if (h == nullptr ||
            (h->root.type != kelv_link_hash_defined && h->root.type != kelv_link_hash_defweak))
          continue;
        dyn.d_un.d_val = h->root.u.def.value;
        asection *s = h->root.u.def.section;
        if (s->output_section == nullptr) dyn.d_un.d_val = 0;
        else dyn.d_un.d_val += s->output_section->vma + s->output_offset;
        break;
      }
      // These tags only choose a section name, and whether its size or its address is wanted. The
      // lookup after the switch fills in the value for all of them alike.
      case DT_PREINIT_ARRAYSZ: name = ".preinit_array"; want_size = true; break;
      case DT_INIT_ARRAYSZ: name = ".init_array"; want_size = true; break;
      case DT_FINI_ARRAYSZ: name = ".fini_array"; want_size = true; break;
      case DT_PREINIT_ARRAY: name = ".preinit_array"; break;
      case DT_INIT_ARRAY: name = ".init_array"; break;
      case DT_FINI_ARRAY: name = ".fini_array"; break;
      case DT_HASH: name = ".hash"; break;
      case DT_STRTAB: name = ".dynstr"; break;
      case DT_SYMTAB: name = ".dynsym"; break;
      case DT_VERDEF: name = ".gnu.version_d"; break;
      case DT_VERNEED: name = ".gnu.version_r"; break;
      case DT_VERSYM: name = ".gnu.version"; break;
      case DT_REL:
      case DT_RELA:
      case DT_RELSZ:
      case DT_RELASZ: {
        uint32_t type = dyn.d_tag == DT_REL || dyn.d_tag == DT_RELSZ ? SHT_REL : SHT_RELA;
        bool size = dyn.d_tag == DT_RELSZ || dyn.d_tag == DT_RELASZ;
        dyn.d_un.d_val = 0;
        // Goes by section type, as relocations may be spread over several output sections: sizes
        // are added up, while the address is the lowest found. Allocated SHT_RELA sections at
        // 0x400 (0x30 bytes) and 0x300 (0x60 bytes) give DT_RELA 0x300 and DT_RELASZ 0x90. Index 0
        // is the null header and is skipped.
        for (unsigned int i = 1; i < elf_numsections(abfd); ++i) {
          Elf_Internal_Shdr *hdr = elf_elfsections(abfd)[i];
          if (hdr == nullptr || hdr->sh_type != type || (hdr->sh_flags & 2 /* SHF_ALLOC */) == 0)
            continue;
          if (size) dyn.d_un.d_val += hdr->sh_size;
          else if (dyn.d_un.d_val == 0 || hdr->sh_addr < dyn.d_un.d_val)
            dyn.d_un.d_val = hdr->sh_addr;
        }
        break;
      }
      default:
        continue;
    }
    if (name != nullptr) {
      asection *s = kelv_get_section_by_name(abfd, name);
      // A tag that names a section the output lacks fails the link, because the entry would have
      // nothing to point at. An empty array section, below, only draws a warning.
      if (s == nullptr) {
        _kelv_error_handler(kelv_msg("%s: could not find output section %s"), abfd->filename, name);
        return false;
      }
      if (want_size) {
        if (s->_raw_size == 0)
          _kelv_error_handler(kelv_msg("warning: %s section has zero size"), name);
        dyn.d_un.d_val = s->_raw_size;
      } else {
        dyn.d_un.d_ptr = s->vma;
      }
    }
    bed->s->swap_dyn_out(dynobj, &dyn, dyncon);
  }
  return true;
}

}  // namespace

namespace {

// What the phases of the final link share.
struct final_link {
  kelv *abfd;
  kelv_link_info *info;
  // The same object the cleanup refers to, so whatever a phase allocates here is freed on failure
  // as well as on success.
  elf_final_link_info &finfo;
  elf_link_hash_table *htab;
  bool dynamic;
  // May be null when the link made no dynamic sections; finish_dynamic tests for that.
  kelv *dynobj;
  const elf_backend_data *bed;
  bool emit_relocs;
  // The largest buffers any input needs.
  kelv_size_type max_contents_size = 0, max_external_reloc_size = 0, max_internal_reloc_count = 0;
  // Counts local symbols only, as size_input_section takes them from the local part of each
  // input's table.
  kelv_size_type max_sym_count = 0, max_sym_shndx_count = 0;
  bool merged = false;  // an input section is merged
  Elf_Internal_Shdr *symtab_hdr = nullptr;
  file_ptr off = 0;  // the file position after the symbol table
};

// The dynamic symbol, hash and version sections, and the first
// thread-local section of the output.
bool find_special_sections(final_link &fl) {
  elf_final_link_info &finfo = fl.finfo;
  if (fl.dynamic) {
    finfo.dynsym_sec = kelv_get_section_by_name(fl.dynobj, ".dynsym");
    finfo.hash_sec = kelv_get_section_by_name(fl.dynobj, ".hash");
    // The assertion reports the missing section, and the test below it then fails the link, so
    // later phases can use dynsym_sec without a check of their own whenever the link is dynamic.
    KELV_ASSERT(finfo.dynsym_sec != nullptr && finfo.hash_sec != nullptr, "elflink", 4986);
    finfo.symver_sec = kelv_get_section_by_name(fl.dynobj, ".gnu.version");
    if (finfo.dynsym_sec == nullptr || finfo.hash_sec == nullptr) return false;
  }
  // Both flags must be set, so a thread-local section that is not loaded does not start the
  // segment. record_tls_segment still counts such a section when it follows the one found here.
  for (asection *sec = fl.abfd->sections; sec != nullptr; sec = sec->next)
    if ((sec->flags & (KELV_SEC_THREAD_LOCAL | KELV_SEC_LOAD)) ==
        (KELV_SEC_THREAD_LOCAL | KELV_SEC_LOAD)) {
      finfo.first_tls_sec = sec;
      break;
    }
  return true;
}

// An input section of a link order: marked, its relocations counted for
// the output (*reloc_count), the buffers sized for it; its ELF section
// data, if any, in *esdi. False when its headers claim more than its file.
bool size_input_section(final_link &fl, asection *sec, unsigned int *reloc_count,
                        kelv_elf_section_data **esdi) {
  kelv_link_info *info = fl.info;
  kelv *sub = sec->owner;
  // A section of an input in another format has no ELF section data.
  if (sub != nullptr && sub->xvec->flavour == kelv_target_elf_flavour)
    *esdi = elf_section_data(sec);
  sec->linker_mark = true;
  if ((sec->flags & KELV_SEC_MERGE) != 0) fl.merged = true;
  // A link that keeps relocations counts all of the input's. Otherwise only the back end can say
  // how many the output needs, and without its hook, or without ELF section data, the count stays
  // 0.
  if (info->relocatable || info->emitrelocations) {
    *reloc_count = sec->reloc_count;
  } else if (fl.bed->elf_backend_count_relocs != nullptr && sec->reloc_count != 0 &&
             *esdi != nullptr) {
    Elf_Internal_Rela *relocs =
        _kelv_elf_link_read_relocs(sub, sec, nullptr, nullptr, info->keep_memory);
    // Relocations that cannot be read leave the count at 0 here rather than failing the link.
    if (relocs != nullptr) {
      *reloc_count = fl.bed->elf_backend_count_relocs(sec, relocs);
      // The array may be cached in the section data, which then still points to it. It is freed
      // only when it is a separate copy.
      if ((*esdi)->relocs != relocs) std::free(relocs);
    }
  }
  // Comes before the maxima below are raised, so a false size in a header cannot become the size
  // of a buffer.
  if (!elf_link_input_fits_file(sub, sec)) return false;
  // The contents buffer holds what is read: zero-filled sections
  // have nothing there.
  kelv_size_type csize = sec->_raw_size > sec->_cooked_size ? sec->_raw_size : sec->_cooked_size;
  if ((sec->flags & KELV_SEC_HAS_CONTENTS) != 0 && csize > fl.max_contents_size)
    fl.max_contents_size = csize;
  if (sub != nullptr && sub->xvec->flavour == kelv_target_elf_flavour &&
      (sub->flags & KELV_DYNAMIC) == 0) {
    elf_obj_tdata *t = elf_tdata(sub);
    // The locals as the input's link reads them: no more than the
    // table holds, whatever sh_info claims.
    kelv_size_type sym_count = elf_split_symbols(sub).nlocal;
    if (sym_count > fl.max_sym_count) fl.max_sym_count = sym_count;
    // The extended index buffer is needed only for inputs that carry such a table, so its maximum
    // is kept apart from the symbol count.
    if (sym_count > fl.max_sym_shndx_count && t->symtab_shndx_section != 0)
      fl.max_sym_shndx_count = sym_count;
    if ((sec->flags & KELV_SEC_RELOC) != 0) {
      // A section may have two relocation tables, one of each kind. Their sizes are added so that
      // one buffer can hold both: 0x60 and 0x30 bytes ask for 0x90.
      kelv_size_type ext = (*esdi)->rel_hdr.sh_size + ((*esdi)->rel_hdr2 ? (*esdi)->rel_hdr2->sh_size : 0);
      if (ext > fl.max_external_reloc_size) fl.max_external_reloc_size = ext;
      if (sec->reloc_count > fl.max_internal_reloc_count)
        fl.max_internal_reloc_count = sec->reloc_count;
    }
  }
  return true;
}

// Adds an input's relocations to the output section's counts: records of
// the output section's own kind, and of the other.
void count_output_relocs(final_link &fl, asection *o, const kelv_elf_section_data *esdi,
                         unsigned int reloc_count) {
  kelv_elf_section_data *esdo = elf_section_data(o);
  const unsigned int rel_size = fl.bed->s->sizeof_rel, rela_size = fl.bed->s->sizeof_rela;
  o->reloc_count += reloc_count;
  // rel_count goes with records of this size, and rel_count2 with the other kind.
  // adjust_reloc_symbols later relies on the same split.
  unsigned int own = o->use_rela_p ? rela_size : rel_size;
  // Relocation link orders and inputs in other formats come without ELF section data, so their
  // records are counted as the output section's own kind.
  if (esdi == nullptr) {
    esdo->rel_count += reloc_count;
    return;
  }
  unsigned int entsize = static_cast<unsigned int>(esdi->rel_hdr.sh_entsize);
  KELV_ASSERT(entsize == rel_size || entsize == rela_size || entsize == 0, "elflink", 5059);
  unsigned int n1 = reloc_count, n2 = 0;
  if (esdi->rel_hdr2 != nullptr && esdi->rel_hdr2->sh_entsize != 0) {
    KELV_ASSERT(esdi->rel_hdr2->sh_entsize != entsize, "elflink", 5074);
    n2 = static_cast<unsigned int>(esdi->rel_hdr2->sh_size / esdi->rel_hdr2->sh_entsize);
    // reloc_count covers both tables, so the second one's share is taken off: 10 relocations with
    // a second table of 48 bytes in 12-byte entries give n2 = 4 and n1 = 6. The test keeps the
    // unsigned subtraction from wrapping when n2 is the larger.
    n1 = n2 < n1 ? n1 - n2 : 0;
  }
  if (entsize == own || entsize == 0) {
    esdo->rel_count += n1;
    esdo->rel_count2 += n2;
  } else {
    // The input's first table is of the other kind, so the shares change places: with n1 = 6 and
    // n2 = 4, rel_count2 grows by 6 and rel_count by 4.
    esdo->rel_count2 += n1;
    esdo->rel_count += n2;
  }
}

// Counts the relocations of every output section and the largest sizes
// any input needs.
bool size_link(final_link &fl) {
  for (asection *o = fl.abfd->sections; o != nullptr; o = o->next) {
    o->reloc_count = 0;
    for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
      unsigned int reloc_count = 0;
      kelv_elf_section_data *esdi = nullptr;
      // Such an order stands for a single relocation that the link itself adds, with no input
      // section behind it.
      if (p->type == kelv_section_reloc_link_order || p->type == kelv_symbol_reloc_link_order)
        reloc_count = 1;
      else if (p->type == kelv_indirect_link_order &&
               !size_input_section(fl, p->u.indirect.section, &reloc_count, &esdi))
        return false;
      if (reloc_count != 0) count_output_relocs(fl, o, esdi, reloc_count);
    }
    // The flag is made to agree with the new count in both directions. assign_positions,
    // adjust_reloc_symbols and the cleanup all use it to decide whether the section has relocation
    // data.
    if (o->reloc_count > 0) o->flags |= KELV_SEC_RELOC;
    else o->flags &= ~KELV_SEC_RELOC;
    if ((o->flags & KELV_SEC_ALLOC) == 0 && !o->user_set_vma) o->vma = 0;
  }
  // Waits until every link order has been seen, since only then is it known whether any input
  // section is merged.
  if (!fl.info->relocatable && fl.merged)
    elf_link_hash_traverse(fl.htab, _kelv_elf_link_sec_merge_syms, fl.abfd);
  return true;
}

// Lays the file out: the sections, their relocation sections and the
// start of the symbol table.
bool assign_positions(final_link &fl) {
  kelv *abfd = fl.abfd;
  // A provisional value for the layout, nonzero unless all symbols are stripped. It is set back to
  // 0 below, before the real symbols are counted.
  abfd->symcount = fl.info->strip == strip_all ? 0 : 1;
  KELV_ASSERT(!abfd->output_has_begun, "elflink", 5114);
  if (!_kelv_elf_compute_section_file_positions(abfd, fl.info)) return false;
  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    kelv_elf_section_data *esdo = elf_section_data(o);
    if ((o->flags & KELV_SEC_RELOC) != 0) {
      if (!_kelv_elf_link_size_reloc_section(abfd, &esdo->rel_hdr, o)) return false;
      if (esdo->rel_hdr2 != nullptr && !_kelv_elf_link_size_reloc_section(abfd, esdo->rel_hdr2, o))
        return false;
    }
    // The counts have served to size the relocation sections. They start again from 0 because
    // adjust_reloc_symbols needs the number of records actually written, not the number planned.
    esdo->rel_count = 0;
    esdo->rel_count2 = 0;
  }
  _kelv_elf_assign_file_positions_for_relocs(abfd);

  elf_obj_tdata *ot = elf_tdata(abfd);
  abfd->symcount = 0;
  Elf_Internal_Shdr *symtab_hdr = &ot->symtab_hdr;
  symtab_hdr->sh_type = SHT_SYMTAB;
  symtab_hdr->sh_flags = 0;
  symtab_hdr->sh_addr = 0;
  // The size is 0 for now because the symbols are not known yet. The table comes after the
  // relocation sections, and fl.off marks where it begins; write_symbol_tables adds the final size
  // to find the next free position.
  symtab_hdr->sh_size = 0;
  symtab_hdr->sh_entsize = fl.bed->s->sizeof_sym;
  // The back end gives the alignment as a power of two: a log of 3 means 8 bytes.
  symtab_hdr->sh_addralign = 1u << fl.bed->s->log_file_align;
  fl.symtab_hdr = symtab_hdr;
  fl.off = _kelv_elf_assign_file_position_for_section(symtab_hdr, ot->next_file_pos, true);
  return true;
}

// The symbol buffers, and the first symbols: the null symbol and one per
// output section.
bool start_symbol_table(final_link &fl) {
  elf_final_link_info &finfo = fl.finfo;
  kelv *abfd = fl.abfd;
  kelv_link_info *info = fl.info;
  // Room for at least 20 symbols. A larger buffer is used only when memory may be kept: with 500
  // locals it then holds 500, otherwise 20.
  finfo.symbuf_size = info->keep_memory && fl.max_sym_count >= 20 ? fl.max_sym_count : 20;
  if (!alloc_array(&finfo.symbuf, finfo.symbuf_size, fl.bed->s->sizeof_sym)) return false;
  unsigned int section_count = elf_numsections(abfd);
  // Section numbers from SHN_LORESERVE up do not fit a symbol's 16-bit field and need the extended
  // index table. For 100 locals and 70000 sections it starts with 200 + 70000 + 1000 = 71200
  // entries of 4 bytes. It is zeroed because an entry of 0 is right for a symbol that needs no
  // extended index.
  if (section_count > SHN_LORESERVE) {
    finfo.shndxbuf_size = 2 * fl.max_sym_count + section_count + 1000;
    finfo.symshndxbuf = static_cast<kelv_byte *>(kelv_zmalloc(finfo.shndxbuf_size * 4));
    if (finfo.symshndxbuf == nullptr) return false;
  }
  if (info->strip == strip_all && !fl.emit_relocs) return true;
  Elf_Internal_Sym elfsym{};
  // The zeroed symbol has to go out first, as ELF reserves index 0 of a symbol table for it.
  if (!elf_link_output_sym(&finfo, nullptr, &elfsym, &kelv_und_section)) return false;
  elfsym.st_info = elf_st_info(STB_LOCAL, STT_SECTION);
  for (unsigned int i = 1; i < section_count; ++i) {
    // The reserved numbers name no real section, so the walk jumps over them. The jump can land
    // past the last section, hence the second test of the bound.
    if (i == SHN_LORESERVE) i += ELF_SHN_SKIP;
    if (i >= section_count) break;
    asection *o = kelv_section_from_elf_index(abfd, i);
    // Taken before the symbol is written, while symcount is still the index that symbol will get.
    if (o != nullptr) o->target_index = static_cast<int>(abfd->symcount);
    elfsym.st_shndx = i;
    // A relocatable output has section-relative symbol values, so its section symbols are 0;
    // otherwise the value is the section's address.
    elfsym.st_value = info->relocatable || o == nullptr ? 0 : o->vma;
    if (!elf_link_output_sym(&finfo, nullptr, &elfsym, o)) return false;
  }
  return true;
}

// The buffers every input's link shares, of the largest sizes found.
bool allocate_input_buffers(final_link &fl) {
  elf_final_link_info &finfo = fl.finfo;
  const kelv_size_type max_sym_count = fl.max_sym_count;
  finfo.max_contents_size = fl.max_contents_size;
  finfo.max_external_reloc_size = fl.max_external_reloc_size;
  // One external record may expand into several internal ones: 100 records at 3 each need room for
  // 300.
  finfo.max_internal_reloc_count = fl.max_internal_reloc_count * fl.bed->s->int_rels_per_ext_rel;
  finfo.max_sym_count = max_sym_count;
  // The chain stops at the first allocation that fails. What was obtained before it is freed by
  // the cleanup, and the pointers not reached are still null.
  return alloc_array(&finfo.contents, fl.max_contents_size) &&
         alloc_array(&finfo.external_relocs, fl.max_external_reloc_size) &&
         alloc_array(&finfo.internal_relocs, finfo.max_internal_reloc_count) &&
         alloc_array(&finfo.external_syms, max_sym_count, fl.bed->s->sizeof_sym) &&
         alloc_array(&finfo.internal_syms, max_sym_count) &&
         alloc_array(&finfo.indices, max_sym_count) && alloc_array(&finfo.sections, max_sym_count) &&
         alloc_array(&finfo.locsym_shndx, fl.max_sym_shndx_count, 4);
}

// The thread-local segment's start, size and alignment, for TLS offsets.
bool record_tls_segment(final_link &fl) {
  asection *first = fl.finfo.first_tls_sec;
  if (first == nullptr) return true;
  unsigned int align = 0;
  kelv_vma base = first->vma, end = 0;
  // The walk stops at the first section that is not thread-local, so it relies on the thread-local
  // sections standing next to each other in the output.
  for (asection *sec = first; sec != nullptr && (sec->flags & KELV_SEC_THREAD_LOCAL);
       sec = sec->next) {
    kelv_size_type size = sec->_raw_size;
    if (align < sec->alignment_power) align = sec->alignment_power;
    // A zero-filled section may show no size of its own, so its extent is taken from its link
    // orders: the furthest one, at offset 16 with 8 bytes, gives 24.
    if (size == 0 && (sec->flags & KELV_SEC_HAS_CONTENTS) == 0) {
      for (kelv_link_order *o = sec->link_order_head; o != nullptr; o = o->next)
        if (o->offset + o->size > size) size = o->offset + o->size;
    }
    end = sec->vma + size;
  }
  auto *tls = static_cast<elf_link_tls_segment *>(kelv_zalloc(fl.abfd, sizeof(elf_link_tls_segment)));
  if (tls == nullptr) return false;
  tls->start = base;
  // Runs from the start of the first section to the end of the last, gaps included: 0x20 bytes at
  // 0x1000 followed by 0x18 bytes at 0x1020 give 0x38. The alignment is the largest power seen,
  // kept as an exponent.
  tls->size = end - base;
  tls->align = align;
  fl.htab->tls_segment = tls;
  return true;
}

// Links every input once and every other link order.
bool link_inputs_and_orders(final_link &fl) {
  kelv *abfd = fl.abfd;
  kelv_link_info *info = fl.info;
  // For inputs this flag means that the input has been linked. It is cleared first so that a value
  // left from earlier use cannot make the loop skip one.
  for (kelv *sub = info->input_kelvs; sub != nullptr; sub = sub->link_next) sub->output_has_begun = false;
  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
      if (p->type == kelv_indirect_link_order) {
        kelv *sub = p->u.indirect.section->owner;
        // Only ELF inputs of the output's own class take this path. Others, such as a 32-bit input
        // to a 64-bit output, fall through to the default link order, which handles one section at
        // a time.
        if (sub->xvec->flavour == kelv_target_elf_flavour &&
            elf_elfheader(sub)->e_ident[EI_CLASS] == fl.bed->s->elfclass) {
          // The first link order that names an input links all of it at once. Later orders for the
          // same input find the flag set and have nothing left to do.
          if (!sub->output_has_begun) {
            if (!elf_link_input_kelv(&fl.finfo, sub)) {
              // The input is named: the failure is in what it holds, which
              // the output would otherwise take the blame for.
              _kelv_error_handler(kelv_msg("%s: %s"), kelv_archive_filename(sub),
                                  kelv_errmsg(kelv_get_error()));
              return false;
            }
            sub->output_has_begun = true;
          }
          continue;
        }
      }
      if (p->type == kelv_section_reloc_link_order || p->type == kelv_symbol_reloc_link_order) {
        if (!elf_reloc_link_order(abfd, info, o, p)) return false;
      } else if (!_kelv_default_link_order(abfd, info, o, p)) {
        return false;
      }
    }
  }
  return true;
}

// The local entries of .dynsym: the output's section symbols of a shared
// object and the dynamic locals; .dynsym's sh_info follows the last.
bool write_dynamic_locals(final_link &fl) {
  asection *dynsym = fl.finfo.dynsym_sec;
  // The dynamic test must come first: without dynamic sections dynsym is null, and the next test
  // reads through it.
  if (!fl.dynamic || dynsym->output_section == nullptr ||
      kelv_is_abs_section(dynsym->output_section))
    return true;
  kelv *abfd = fl.abfd;
  const elf_backend_data *bed = fl.bed;
  unsigned int symsz = bed->s->sizeof_sym;
  kelv_size_type last_local = 0;
  // Stores a symbol in the slot its dynamic index names, so callers need not go in index order.
  // The slot must lie within .dynsym: index 3 with 24-byte symbols needs at least 96 bytes, and
  // less fails the link.
  auto put = [&](kelv_size_type index, const Elf_Internal_Sym &sym) {
    if (dynsym->contents == nullptr || (index + 1) * symsz > dynsym->_raw_size) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    bed->s->swap_symbol_out(abfd, &sym, dynsym->contents + index * symsz, nullptr);
    return true;
  };
  if (fl.info->shared) {
    for (asection *s = abfd->sections; s != nullptr; s = s->next) {
      int indx = elf_section_data(s)->this_idx;
      KELV_ASSERT(indx > 0, "elflink", 5300);
      // A section past the 16-bit indices, which .dynsym cannot name,
      // keeps the null symbol in its slot: no dynamic relocation may use
      // it (the back end refuses one that would).
      Elf_Internal_Sym sym{};
      if (indx < SHN_LORESERVE) {
        sym.st_info = elf_st_info(STB_LOCAL, STT_SECTION);
        sym.st_shndx = static_cast<uint32_t>(indx);
        sym.st_value = s->vma;
      }
      kelv_size_type index = static_cast<kelv_size_type>(elf_section_data(s)->dynindx);
      if (!put(index, sym)) return false;
      last_local = std::max(last_local, index);
    }
  }
  for (auto *e = fl.htab->dynlocal; e != nullptr; e = e->next) {
    Elf_Internal_Sym sym = e->isym;
    // An undefined symbol, or one with a reserved index, belongs to no input section and is stored
    // as it is. The others still carry the input's section number and offset, which are turned
    // here into the output's section number and an address.
    if (sym.st_shndx != SHN_UNDEF && (sym.st_shndx < SHN_LORESERVE || sym.st_shndx > SHN_HIRESERVE)) {
      asection *s = kelv_section_from_elf_index(e->input_kelv, sym.st_shndx);
      if (s == nullptr || s->output_section == nullptr) {
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      sym.st_shndx = static_cast<uint32_t>(elf_section_data(s->output_section)->this_idx);
      sym.st_value += s->output_section->vma + s->output_offset;
      // .dynsym has no extended index table, so an output section numbered above the reserved
      // range has to pass a further check, and the link fails if it does not.
      if (sym.st_shndx > SHN_HIRESERVE &&
          !_kelv_elf_dynamic_shndx_fits(e->input_kelv,
                                        ("number " + std::to_string(e->input_indx)).c_str(),
                                        s->output_section))
        return false;
    }
    if (!put(static_cast<kelv_size_type>(e->dynindx), sym)) return false;
    if (static_cast<kelv_size_type>(e->dynindx) > last_local)
      last_local = static_cast<kelv_size_type>(e->dynindx);
  }
  // One more than the last local index, as ELF requires: a last local at 4 gives 5. With no locals
  // it is 1, which counts the null symbol.
  elf_section_data(dynsym->output_section)->this_hdr.sh_info =
      static_cast<uint32_t>(last_local + 1);
  return true;
}

// The symbols after the inputs' locals: the globals forced local, the
// dynamic locals, the other globals, the back end's own; then flushed.
bool output_symbols(final_link &fl) {
  // The fields say that nothing has failed yet and that this pass is for local symbols. The
  // traversal's own result is not used, so failures come back through the failed field.
  elf_outext_info eoinfo{false, true, &fl.finfo};
  elf_link_hash_traverse(fl.htab, elf_link_output_extsym, &eoinfo);
  if (eoinfo.failed) return false;
  // Must be read between the two traversals. At this point symcount covers just the local symbols,
  // and ELF wants sh_info to be the index of the first global one.
  fl.symtab_hdr->sh_info = static_cast<uint32_t>(fl.abfd->symcount);
  if (!write_dynamic_locals(fl)) return false;

  eoinfo.failed = false;
  eoinfo.localsyms = false;
  elf_link_hash_traverse(fl.htab, elf_link_output_extsym, &eoinfo);
  if (eoinfo.failed) return false;
  if (fl.bed->elf_backend_output_arch_syms != nullptr) {
    using out_fn = kelv_boolean (*)(void *, const char *, Elf_Internal_Sym *, asection *);
    // The back end takes a plain function pointer with an untyped first argument. The lambda
    // captures nothing, so it converts to one, and it casts that argument back to finfo.
    out_fn writer = [](void *f, const char *name, Elf_Internal_Sym *sym, asection *sec) -> kelv_boolean {
      return elf_link_output_sym(static_cast<elf_final_link_info *>(f), name, sym, sec);
    };
    if (!fl.bed->elf_backend_output_arch_syms(fl.abfd, fl.info, &fl.finfo, writer)) return false;
  }
  // Symbols are gathered in symbuf, so the last of them may still be waiting there. They must go
  // out before write_symbol_tables uses the table's size.
  return elf_link_flush_output_syms(&fl.finfo);
}

// Places and writes the extended section index table and the symbol
// string table after the symbol table.
bool write_symbol_tables(final_link &fl) {
  kelv *abfd = fl.abfd;
  elf_obj_tdata *ot = elf_tdata(abfd);
  // The symbol table has its final size by now: a table that starts at 0x2000 with 10 symbols of
  // 24 bytes ends at 0x20f0.
  file_ptr off = fl.off + static_cast<file_ptr>(fl.symtab_hdr->sh_size);
  Elf_Internal_Shdr *shndx_hdr = &ot->symtab_shndx_hdr;
  if (shndx_hdr->sh_name != 0) {
    shndx_hdr->sh_type = SHT_SYMTAB_SHNDX;
    shndx_hdr->sh_entsize = 4;
    shndx_hdr->sh_addralign = 4;
    // One 4-byte entry for every symbol, the null symbol included, because the two tables are read
    // side by side by index.
    shndx_hdr->sh_size = static_cast<kelv_size_type>(abfd->symcount) * 4;
    off = _kelv_elf_assign_file_position_for_section(shndx_hdr, off, true);
    if (fl.finfo.symshndxbuf != nullptr &&
        (kelv_seek(abfd, shndx_hdr->sh_offset, SEEK_SET) != 0 ||
         kelv_bwrite(fl.finfo.symshndxbuf, shndx_hdr->sh_size, abfd) != shndx_hdr->sh_size))
      return false;
  }

  Elf_Internal_Shdr *strtab_hdr = &ot->strtab_hdr;
  strtab_hdr->sh_type = SHT_STRTAB;
  strtab_hdr->sh_flags = 0;
  strtab_hdr->sh_addr = 0;
  // The size is final only now, after the last symbol name has been added, which is why the string
  // table is placed behind the symbol table.
  strtab_hdr->sh_size = _kelv_stringtab_size(fl.finfo.symstrtab);
  strtab_hdr->sh_entsize = 0;
  strtab_hdr->sh_link = 0;
  strtab_hdr->sh_info = 0;
  strtab_hdr->sh_addralign = 1;
  off = _kelv_elf_assign_file_position_for_section(strtab_hdr, off, true);
  ot->next_file_pos = off;
  // With no symbols the header still gets its position, but no strings are written.
  return !(abfd->symcount > 0 && (kelv_seek(abfd, strtab_hdr->sh_offset, SEEK_SET) != 0 ||
                                  !_kelv_stringtab_emit(abfd, fl.finfo.symstrtab)));
}

// The global symbol indices of the relocations written; the writer must
// not write them again.
void adjust_reloc_symbols(final_link &fl) {
  for (asection *o = fl.abfd->sections; o != nullptr; o = o->next) {
    if ((o->flags & KELV_SEC_RELOC) == 0) continue;
    kelv_elf_section_data *esdo = elf_section_data(o);
    // One array serves both relocation tables, with the entries of the first ahead of those of the
    // second: if rel_count is 6, the second table's entries begin at hashes + 6. This needs the
    // global symbols' final indices, so it runs after output_symbols.
    auto **hashes = reinterpret_cast<elf_link_hash_entry **>(esdo->rel_hashes);
    if (hashes == nullptr) continue;
    elf_link_adjust_relocs(fl.abfd, &esdo->rel_hdr, esdo->rel_count, hashes);
    if (esdo->rel_hdr2 != nullptr)
      elf_link_adjust_relocs(fl.abfd, esdo->rel_hdr2, esdo->rel_count2, hashes + esdo->rel_count);
    o->reloc_count = 0;
  }
}

// Sorts the dynamic relocations, fills in .dynamic, lets the back end
// finish and writes the dynamic sections the link made.
bool finish_dynamic(final_link &fl) {
  kelv *abfd = fl.abfd;
  kelv *dynobj = fl.dynobj;
  kelv_size_type relativecount = 0;
  asection *reldyn = nullptr;
  // Sorting comes before fix_dynamic, which needs the number of relative relocations and the
  // section holding them for the count entry.
  if (fl.dynamic && fl.info->combreloc && dynobj != nullptr)
    relativecount = elf_link_sort_relocs(abfd, fl.info, &reldyn);
  if (fl.dynamic && !fix_dynamic(abfd, fl.info, dynobj, relativecount, reldyn)) return false;
  if (dynobj == nullptr) return true;
  // Runs after the generic tags are filled in and before the loop below copies the contents out,
  // so what the back end changes in those contents still reaches the file.
  if (fl.bed->elf_backend_finish_dynamic_sections != nullptr &&
      !fl.bed->elf_backend_finish_dynamic_sections(abfd, fl.info))
    return false;
  for (asection *o = dynobj->sections; o != nullptr; o = o->next) {
    if ((o->flags & KELV_SEC_HAS_CONTENTS) == 0 || o->_raw_size == 0 ||
        o->output_section == nullptr || kelv_is_abs_section(o->output_section) ||
        (o->flags & KELV_SEC_LINKER_CREATED) == 0)
      continue;
    // The dynamic strings are written from the hash table's string table, not from the section's
    // contents. The other sections are copied from memory to their offset in the output section.
    if (std::strcmp(o->name, ".dynstr") == 0 &&
        elf_section_data(o->output_section)->this_hdr.sh_type == SHT_STRTAB) {
      if (kelv_seek(abfd, elf_section_data(o->output_section)->this_hdr.sh_offset, SEEK_SET) != 0 ||
          !_kelv_elf_strtab_emit(abfd, fl.htab->dynstr))
        return false;
    } else if (o->contents != nullptr &&
               !kelv_set_section_contents(abfd, o->output_section, o->contents,
                                          static_cast<file_ptr>(o->output_offset), o->_raw_size)) {
      return false;
    }
  }
  return true;
}

// The group sections of a relocatable output, the stabs strings and the
// frame header.
bool write_last_sections(final_link &fl) {
  kelv *abfd = fl.abfd;
  if (fl.info->relocatable) {
    kelv_boolean failed = false;
    for (asection *o = abfd->sections; o != nullptr; o = o->next)
      kelv_elf_set_group_contents(abfd, o, &failed);
    // The flag is looked at only after the loop, so one failing group does not keep the later
    // sections from being visited.
    if (failed) return false;
  }
  if (fl.htab->stab_info != nullptr && !_kelv_write_stab_strings(abfd, &fl.htab->stab_info))
    return false;
  return !(fl.info->eh_frame_hdr && !_kelv_elf_write_section_eh_frame_hdr(abfd, fl.info));
}

// Runs the phases in a fixed order, since each uses what the earlier ones left in fl and finfo:
// sizes come before layout, layout before symbols, and symbols before the relocations that refer
// to them. The first phase to fail ends the link, and the cleanup frees the buffers.
kelv_boolean elf_final_link(kelv *abfd, kelv_link_info *info) {
  if (!is_elf_hash_table(info)) return false;
  if (info->shared) abfd->flags |= KELV_DYNAMIC;
  elf_link_hash_table *htab = elf_hash_table(info);
  const elf_backend_data *bed = get_elf_backend_data(abfd);

  // Value-initialised, so every buffer pointer starts out null and the cleanup can run after a
  // failure in any phase.
  elf_final_link_info finfo{};
  finfo.info = info;
  finfo.output_kelv = abfd;
  finfo.symstrtab = _kelv_elf_stringtab_init();
  if (finfo.symstrtab == nullptr) return false;
  // Declared after finfo, so it is destroyed first, while the buffers it frees can still be
  // reached.
  FinalLinkCleanup cleanup{finfo, abfd};
  final_link fl{abfd, info, finfo, htab, htab->dynamic_sections_created, htab->dynobj, bed,
                info->relocatable || info->emitrelocations ||
                    bed->elf_backend_emit_relocs != nullptr};

  if (!find_special_sections(fl) || !size_link(fl) || !assign_positions(fl) ||
      !start_symbol_table(fl) || !allocate_input_buffers(fl) || !record_tls_segment(fl) ||
      !link_inputs_and_orders(fl) || !output_symbols(fl) || !write_symbol_tables(fl))
    return false;
  adjust_reloc_symbols(fl);
  if (!finish_dynamic(fl) || !write_last_sections(fl)) return false;
  // Set only once every phase has succeeded, so a failed link returns without it.
  elf_tdata(abfd)->linker = true;
  return true;
}

}  // namespace

// Both entry points run the same code. What differs between 32-bit and 64-bit output, such as
// record sizes and swap functions, comes from the back end data of abfd.
kelv_boolean kelv_elf32_kelv_final_link(kelv *abfd, kelv_link_info *info) {
  return elf_final_link(abfd, info);
}
kelv_boolean kelv_elf64_kelv_final_link(kelv *abfd, kelv_link_info *info) {
  return elf_final_link(abfd, info);
}
