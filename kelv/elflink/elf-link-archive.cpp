// Archive member selection of an ELF link: members that define a symbol the
// link still needs, found through the archive map, pass after pass.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

// Pulls archive members into an ELF link by checking the archive map against the link hash table.
// For a strong undefined name, elf_link_add_archive_symbols loads the member at once; for a common
// one, elf_link_is_defined_archive_symbol must first find a data definition in the member's own
// symbol table, which this predicate judges. A loaded member can bring new undefined symbols, so
// the walk repeats until a pass adds none. Two flag arrays, indexed like the map, carry settled
// entries from pass to pass.
kelv_boolean is_global_data_symbol_definition(kelv *, const Elf_Internal_Sym *sym) {
  unsigned int bind = elf_st_bind(sym->st_info);
  if (bind != STB_GLOBAL && bind < STB_LOOS) return false;
  if (elf_st_type(sym->st_info) == STT_FUNC) return false;
  if (sym->st_shndx == SHN_UNDEF || sym->st_shndx == SHN_COMMON) return false;
  // Processor-specific section indices mean what only the back end knows.
  if (sym->st_shndx >= SHN_LORESERVE && sym->st_shndx < SHN_ABS) return false;
  return true;
}

namespace {

kelv_boolean elf_link_is_defined_archive_symbol(kelv *abfd, carsym *symdef) {
  kelv *member = _kelv_get_elt_at_filepos(abfd, symdef->file_offset);
  if (member == nullptr || !kelv_check_format(member, kelv_object)) return false;
  // archive_pass is set just before a member is added, so a nonzero value means the link already
  // has its symbols.
  if (member->archive_pass != 0) return false;
  if (member->xvec->flavour != kelv_target_elf_flavour) return false;

  elf_obj_tdata *t = elf_tdata(member);
  Elf_Internal_Shdr *hdr = (member->flags & KELV_DYNAMIC) != 0 && t->dynsymtab_section != 0
                               ? &t->dynsymtab_hdr
                               : &t->symtab_hdr;
  kelv_size_type symcount = hdr->sh_size / elf_sizeof_sym(member);
  // sh_info is the index of the first non-local symbol: with 50 symbols and sh_info 20, the last
  // 30 are read. A bad symbol table mixes locals and globals, so it is read whole.
  kelv_size_type extsymoff = t->bad_symtab ? 0 : hdr->sh_info;
  if (extsymoff >= symcount) return false;
  kelv_size_type extsymcount = symcount - extsymoff;
  kelv_heap_ptr<Elf_Internal_Sym> isymbuf(
      kelv_elf_get_elf_syms(member, hdr, extsymcount, extsymoff, nullptr, nullptr, nullptr));
  if (isymbuf == nullptr) return false;
  for (kelv_size_type i = 0; i < extsymcount; ++i) {
    const Elf_Internal_Sym &isym = isymbuf.get()[i];
    const char *name = kelv_elf_string_from_elf_section(member, hdr->sh_link, isym.st_name);
    if (name == nullptr) return false;
    if (std::strcmp(name, symdef->name) == 0)
      return is_global_data_symbol_definition(member, &isym);
  }
  return false;
}

// Looks the map name up; a default-version name also tries its hidden form
// and its bare name.
kelv_link_hash_entry *lookup_map_name(kelv *abfd, kelv_link_info *info, const char *name) {
  kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, name, false, false, false);
  if (h != nullptr) return h;
  const char *p = std::strchr(name, ELF_VER_CHR);
  if (p == nullptr || p[1] != ELF_VER_CHR) return nullptr;
  // For "foo@@V1", first is 4 and len is 7: "foo@" is copied, then "V1" with its terminator, which
  // fills the 7 bytes exactly. Cutting at first - 1 later leaves "foo".
  std::size_t first = static_cast<std::size_t>(p - name) + 1;
  std::size_t len = std::strlen(name);
  auto *copy = static_cast<char *>(kelv_alloc(abfd, len));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name, first);
  std::memcpy(copy + first, p + 2, len - first);
  h = kelv_link_hash_lookup(info->hash, copy, false, false, false);
  if (h == nullptr) {
    copy[first - 1] = '\0';
    h = kelv_link_hash_lookup(info->hash, copy, false, false, false);
  }
  kelv_release(abfd, copy);
  return h;
}

}  // namespace

kelv_boolean elf_link_add_archive_symbols(kelv *abfd, kelv_link_info *info) {
  if (!abfd->has_armap) {
    // An archive without a map is accepted if it has no members, as there is nothing to search.
    if (kelv_openr_next_archived_file(abfd, nullptr) == nullptr) return true;
    kelv_set_error(kelv_error_no_armap);
    return false;
  }
  std::size_t c = static_cast<std::size_t>(kelv_ardata(abfd)->symdef_count);
  if (c == 0) return true;
  std::unique_ptr<bool[]> defined(new (std::nothrow) bool[c]());
  std::unique_ptr<bool[]> included(new (std::nothrow) bool[c]());
  if (defined == nullptr || included == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  carsym *symdefs = kelv_ardata(abfd)->symdefs;

  bool loop;
  do {
    file_ptr last = -1;
    loop = false;
    for (std::size_t i = 0; i < c; ++i) {
      carsym *symdef = &symdefs[i];
      if (defined[i] || included[i]) continue;
      if (symdef->file_offset == last) {
        included[i] = true;
        continue;
      }
      kelv_link_hash_entry *h = lookup_map_name(abfd, info, symdef->name);
      if (h == nullptr) continue;
      if (h->type == kelv_link_hash_common) {
        if (!elf_link_is_defined_archive_symbol(abfd, symdef)) continue;
      } else if (h->type != kelv_link_hash_undefined) {
        // A weak undefined reference loads no member, but its entry stays open because a later
        // object may make the reference strong. Other types need no member, so the entry is
        // settled.
        if (h->type != kelv_link_hash_undefweak) defined[i] = true;
        continue;
      }

      kelv *element = _kelv_get_elt_at_filepos(abfd, symdef->file_offset);
      if (element == nullptr || !kelv_check_format(element, kelv_object)) return false;
      if (element->archive_pass != 0) {
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      element->archive_pass = 1;
      // New undefined symbols go on the end of this list, so a moved tail shows that the member
      // brought some. Map entries already passed may define them, hence another pass.
      kelv_link_hash_entry *undefs_tail = info->hash->undefs_tail;
      if (!info->callbacks->add_archive_element(info, element, symdef->name)) return false;
      if (!elf_link_add_object_symbols(element, info)) return false;
      if (info->hash->undefs_tail != undefs_tail) loop = true;

      // Every map entry of this member counts as included.
      file_ptr mark = symdef->file_offset;
      for (std::size_t j = i + 1; j-- > 0 && symdefs[j].file_offset == mark;) included[j] = true;
      last = mark;
    }
  } while (loop);
  return true;
}
