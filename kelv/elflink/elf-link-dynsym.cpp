// Dynamic symbols of an ELF link: hiding, recording global and local
// dynamic symbols, their final numbering, and the needed-library lists.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "elflink/elf-link.h"

// Chooses the symbols of the dynamic symbol table, numbers them, and handles the library names
// tied to needed entries. Recording gives a global symbol a provisional dynindx, where -1 means
// not dynamic, and puts a local one on the dynlocal list; both add a name to the shared dynstr
// table, created on first use. Hiding with force_local gives up the index and one reference to the
// name, but leaves dynsymcount as it was. Renumbering then replaces indexes and count, so it has
// to follow the last recording or hiding. The needed-library functions stand apart from this.
void _kelv_elf_link_hash_hide_symbol(kelv_link_info *info, elf_link_hash_entry *h,
                                     kelv_boolean force_local) {
  h->plt = elf_hash_table(info)->init_offset;
  h->elf_link_hash_flags &= ~ELF_LINK_WANTS_PLT;
  if (force_local) {
    h->elf_link_hash_flags |= ELF_LINK_MADE_LOCAL;
    if (h->dynindx != -1) {
      h->dynindx = -1;
      _kelv_elf_strtab_delref(elf_hash_table(info)->dynstr, h->dynstr_index);
    }
  }
}

// True does not mean that the symbol has an index: a hidden or internal one that is not undefined
// is marked local and keeps dynindx -1. Once a symbol has an index, a further call changes
// nothing.
kelv_boolean _kelv_elf_link_record_dynamic_symbol(kelv_link_info *info, elf_link_hash_entry *h) {
  if (h->dynindx != -1) return true;
  unsigned int vis = elf_visibility(h);
  if ((vis == STV_INTERNAL || vis == STV_HIDDEN) && h->root.type != kelv_link_hash_undefined &&
      h->root.type != kelv_link_hash_undefweak) {
    h->elf_link_hash_flags |= ELF_LINK_MADE_LOCAL;
    return true;
  }
  elf_link_hash_table *htab = elf_hash_table(info);
  h->dynindx = static_cast<int32_t>(htab->dynsymcount);
  ++htab->dynsymcount;
  if (htab->dynstr == nullptr) {
    htab->dynstr = _kelv_elf_strtab_init();
    if (htab->dynstr == nullptr) return false;
  }
  // The dynamic string is the name without its version.
  const char *name = h->root.root.string;
  const char *p = std::strchr(name, ELF_VER_CHR);
  kelv_size_type indx;
  if (p == nullptr) {
    indx = _kelv_elf_strtab_add(htab->dynstr, name, false);
  } else {
    // With '@' as the version character, "foo@@V1" gives len 3 and the string "foo".
    std::size_t len = static_cast<std::size_t>(p - name);
    char *bare = static_cast<char *>(kelv_malloc(len + 1));
    if (bare == nullptr) return false;
    std::memcpy(bare, name, len);
    bare[len] = '\0';
    // The buffer is freed on the next line, so true is passed here where the plain name, which
    // outlives the call, passes false.
    indx = _kelv_elf_strtab_add(htab->dynstr, bare, true);
    std::free(bare);
  }
  if (indx == static_cast<kelv_size_type>(-1)) return false;
  h->dynstr_index = static_cast<uint32_t>(indx);
  return true;
}

// Returns 1 when the symbol is on the list, newly or from an earlier call, 2 when its section does
// not reach the output, and 0 on failure or for a table that is not an ELF one.
int elf_link_record_local_dynamic_symbol(kelv_link_info *info, kelv *input_kelv, long input_indx) {
  if (!is_elf_hash_table(info)) return 0;
  elf_link_hash_table *htab = elf_hash_table(info);
  for (auto *e = htab->dynlocal; e != nullptr; e = e->next)
    if (e->input_kelv == input_kelv && e->input_indx == input_indx) return 1;

  auto *entry = static_cast<elf_link_local_dynamic_entry *>(
      kelv_zalloc(input_kelv, sizeof(elf_link_local_dynamic_entry)));
  if (entry == nullptr) return 0;
  Elf_Internal_Shdr *symtab_hdr = &elf_tdata(input_kelv)->symtab_hdr;
  if (kelv_elf_get_elf_syms(input_kelv, symtab_hdr, 1, static_cast<std::size_t>(input_indx),
                            &entry->isym, nullptr, nullptr) == nullptr) {
    kelv_release(input_kelv, entry);
    return 0;
  }
  uint32_t shndx = entry->isym.st_shndx;
  // Undefined and reserved indexes, such as SHN_ABS, name no section of the input, so there is
  // none to look up or find discarded.
  if (shndx != SHN_UNDEF && !(shndx >= SHN_LORESERVE && shndx <= SHN_HIRESERVE)) {
    asection *s = kelv_section_from_elf_index(input_kelv, shndx);
    if (s == nullptr || s->output_section == nullptr ||
        kelv_is_abs_section(s->output_section)) {
      // The symbol lies in a discarded section: it is simply dropped.
      kelv_release(input_kelv, entry);
      return 2;
    }
  }
  const char *name = kelv_elf_string_from_elf_section(input_kelv, symtab_hdr->sh_link,
                                                      entry->isym.st_name);
  if (htab->dynstr == nullptr) {
    htab->dynstr = _kelv_elf_strtab_init();
    if (htab->dynstr == nullptr) return 0;
  }
  kelv_size_type dynstr_index =
      name == nullptr ? static_cast<kelv_size_type>(-1)
                      : _kelv_elf_strtab_add(htab->dynstr, name, false);
  if (dynstr_index == static_cast<kelv_size_type>(-1)) return 0;
  entry->isym.st_name = static_cast<uint32_t>(dynstr_index);

  // Linked and counted only once the steps that can fail have passed. New entries go to the head,
  // so the last one recorded gets the lowest local number.
  entry->next = htab->dynlocal;
  htab->dynlocal = entry;
  entry->input_kelv = input_kelv;
  entry->input_indx = static_cast<int32_t>(input_indx);
  ++htab->dynsymcount;
  entry->isym.st_info = elf_st_info(STB_LOCAL, elf_st_type(entry->isym.st_info));
  return 1;
}

// The index found is the one renumbering stored, so it is of use only after that has run; -1 means
// not recorded.
long _kelv_elf_link_lookup_local_dynindx(kelv_link_info *info, kelv *input_kelv, long input_indx) {
  if (!is_elf_hash_table(info)) return -1;
  for (auto *e = elf_hash_table(info)->dynlocal; e != nullptr; e = e->next)
    if (e->input_kelv == input_kelv && e->input_indx == input_indx) return e->dynindx;
  return -1;
}

namespace {

bool elf_link_renumber_hash_table_dynsyms(elf_link_hash_entry *h, kelv_size_type *count) {
  if (h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  if (h->dynindx != -1) h->dynindx = static_cast<int32_t>(++*count);
  return true;
}

}  // namespace

// Numbers run through section symbols (shared output only), local entries, then globals. With 2
// sections, 1 local and 3 globals these get 1 to 2, 3, and 4 to 6, and the count becomes 7 with
// the null symbol; with no symbols it stays 0.
kelv_size_type _kelv_elf_link_renumber_dynsyms(kelv *output_kelv, kelv_link_info *info) {
  kelv_size_type count = 0;
  if (info->shared) {
    for (asection *p = output_kelv->sections; p != nullptr; p = p->next)
      if ((p->flags & KELV_SEC_EXCLUDE) == 0)
        elf_section_data(p)->dynindx = static_cast<int>(++count);
  }
  elf_link_hash_table *htab = elf_hash_table(info);
  for (auto *p = htab->dynlocal; p != nullptr; p = p->next)
    p->dynindx = static_cast<int32_t>(++count);
  elf_link_hash_traverse(htab, elf_link_renumber_hash_table_dynsyms, &count);
  // The reserved null symbol.
  if (count != 0) ++count;
  htab->dynsymcount = count;
  return count;
}

// ---------------------------------------------------------------------------
// Needed libraries.

namespace {

bool is_elf_object(const kelv *abfd) {
  return abfd->xvec->flavour == kelv_target_elf_flavour && abfd->format == kelv_object;
}

}  // namespace

void kelv_elf_set_dt_needed_name(kelv *abfd, const char *name) {
  if (is_elf_object(abfd)) elf_tdata(abfd)->dt_name = name;
}

void kelv_elf_set_dt_needed_soname(kelv *abfd, const char *name) {
  if (is_elf_object(abfd)) elf_tdata(abfd)->dt_soname = name;
}

const char *kelv_elf_get_dt_soname(kelv *abfd) {
  return is_elf_object(abfd) ? elf_tdata(abfd)->dt_name : nullptr;
}

kelv_link_needed_list *kelv_elf_get_needed_list(kelv *, kelv_link_info *info) {
  return is_elf_hash_table(info) ? elf_hash_table(info)->needed : nullptr;
}

kelv_link_needed_list *kelv_elf_get_runpath_list(kelv *, kelv_link_info *info) {
  return is_elf_hash_table(info) ? elf_hash_table(info)->runpath : nullptr;
}

// Each library is put at the head, so the list runs backwards: A, B in the section give B, A. No
// dynamic section gives an empty list and true; on failure the list holds what was gathered until
// then.
kelv_boolean kelv_elf_get_kelv_needed_list(kelv *abfd, kelv_link_needed_list **pneeded) {
  *pneeded = nullptr;
  if (!is_elf_object(abfd)) return true;
  asection *s = kelv_get_section_by_name(abfd, ".dynamic");
  if (s == nullptr || s->_raw_size == 0) return true;
  kelv_heap_ptr<kelv_byte> dynbuf(static_cast<kelv_byte *>(kelv_malloc(s->_raw_size)));
  if (dynbuf == nullptr) return false;
  if (!kelv_get_section_contents(abfd, s, dynbuf.get(), 0, s->_raw_size)) return false;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  unsigned int shlink = elf_section_data(s)->this_hdr.sh_link;
  std::size_t extdynsize = bed->s->sizeof_dyn;
  // A partial record at the end is not read: 20 bytes of 8-byte records give offsets 0 and 8 only.
  for (kelv_size_type off = 0; off + extdynsize <= s->_raw_size; off += extdynsize) {
    Elf_Internal_Dyn dyn;
    bed->s->swap_dyn_in(abfd, dynbuf.get() + off, &dyn);
    if (dyn.d_tag == DT_NULL) break;
    if (dyn.d_tag != DT_NEEDED) continue;
    const char *string =
        kelv_elf_string_from_elf_section(abfd, shlink, static_cast<unsigned int>(dyn.d_un.d_val));
    if (string == nullptr) return false;
    auto *l = static_cast<kelv_link_needed_list *>(kelv_alloc(abfd, sizeof(kelv_link_needed_list)));
    if (l == nullptr) return false;
    l->by = abfd;
    l->name = string;
    l->next = *pneeded;
    *pneeded = l;
  }
  return true;
}
