// Class-independent ELF reading helpers: the ELF data of descriptors and
// sections, string tables, raw symbol reading, section groups, the ELF hash
// and the version-record swaps.
#include <cstdlib>
#include <cstring>

#include "elf/elf-kelv.h"

// The pool block comes back zeroed, and later code relies on that: a num_group of 0 means the
// groups have not been read, and a null header table makes the string lookups answer nullptr. If
// the allocation fails, the descriptor's tdata is left as it was.
kelv_boolean kelv_elf_mkobject(kelv *abfd) {
  void *t = kelv_zalloc(abfd, sizeof(elf_obj_tdata));
  if (t == nullptr) return false;
  abfd->tdata.any = t;
  return true;
}

kelv_boolean kelv_elf_mkcorefile(kelv *abfd) { return kelv_elf_mkobject(abfd); }

// Section data that is already attached is kept, so a caller may hang its own block on the section
// before this runs. The relocation style is set from the back end on every call, whether or not
// data was attached.
kelv_boolean _kelv_elf_new_section_hook(kelv *abfd, asection *sec) {
  if (sec->used_by_kelv == nullptr) {
    void *sdata = kelv_zalloc(abfd, sizeof(kelv_elf_section_data));
    if (sdata == nullptr) return false;
    sec->used_by_kelv = sdata;
  }
  sec->use_rela_p = get_elf_backend_data(abfd)->default_use_rela_p;
  return true;
}

// Three spellings count as local: ".L", ".." and "_.L_" at the start. For example ".Lfoo" and
// "_.L_1" match, while "_.Lx" does not. An empty name is fine, because each test stops at its NUL.
kelv_boolean _kelv_elf_is_local_label_name(kelv *, const char *name) {
  if (name[0] == '.' && name[1] == 'L') return true;
  if (name[0] == '.' && name[1] == '.') return true;
  return std::strncmp(name, "_.L_", 4) == 0;
}

// A pool block of `size` bytes read from the file at `offset`, with one
// spare NUL: a string table whose last string lacks its terminator reads as
// if it had one.
unsigned char *_kelv_elf_read(kelv *abfd, file_ptr offset, kelv_size_type size) {
  return _kelv_alloc_read_at(abfd, static_cast<kelv_vma>(offset), size, 1);
}

// The table is read on first use and kept in hdr->contents, so later calls return the same
// pointer. A failed read leaves the cache null, and the next call tries again.
unsigned char *kelv_elf_get_str_section(kelv *abfd, unsigned int shindex) {
  Elf_Internal_Shdr **sections = elf_elfsections(abfd);
  // A missing header table or an index beyond the slots gives nullptr without an error code being
  // set here.
  if (sections == nullptr || shindex >= elf_numsections(abfd) || sections[shindex] == nullptr)
    return nullptr;
  Elf_Internal_Shdr *hdr = sections[shindex];
  // A group header's cached contents are its member list, not bytes.
  if (hdr->sh_type == SHT_GROUP) {
    // read_groups stores an array of Elf_Internal_Group in this field, so returning it as
    // characters would expose pointers as text.
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  if (hdr->contents == nullptr) hdr->contents = _kelv_elf_read(abfd, hdr->sh_offset, hdr->sh_size);
  return hdr->contents;
}

// There are three outcomes: a pointer into the cached table, "" for offset 0 or for an offset past
// the end (the latter also reported), and nullptr when the table cannot be had. Callers must not
// free or change the result.
const char *kelv_elf_string_from_elf_section(kelv *abfd, unsigned int shindex,
                                             unsigned int strindex) {
  // Offset 0 is answered before the index is looked at, so it succeeds even when shindex names no
  // section.
  if (strindex == 0) return "";
  if (elf_elfsections(abfd) == nullptr || !elf_valid_slot(abfd, shindex)) return nullptr;
  Elf_Internal_Shdr *hdr = elf_elfsections(abfd)[shindex];
  // The call is made for its effect: it fills hdr->contents, which the return at the end uses, and
  // it turns away group headers.
  if (kelv_elf_get_str_section(abfd, shindex) == nullptr) return nullptr;
  // With an sh_size of 10, offsets 0 to 9 are accepted and 10 is reported.
  if (strindex >= hdr->sh_size) {
    unsigned int shstrndx = elf_elfheader(abfd)->e_shstrndx;
    const char *table_name;
    // The message needs the name of the faulty table, which is itself a lookup in the section name
    // table. If the offset being reported is that table's own name, looking it up again would
    // recurse without end, so a fixed name is used.
    if (shindex == shstrndx && strindex == hdr->sh_name)
      table_name = ".shstrtab";
    else
      table_name = kelv_elf_string_from_elf_section(abfd, shstrndx, hdr->sh_name);
    (*_kelv_error_handler)(kelv_msg("%s: invalid string offset %u >= %lu for section `%s'"),
                           kelv_archive_filename(abfd), strindex,
                           static_cast<unsigned long>(hdr->sh_size),
                           table_name != nullptr ? table_name : "");
    // A bad offset is not fatal here. Code that must refuse such a name checks it first, as
    // symbol_name_ok does.
    return "";
  }
  return reinterpret_cast<const char *>(hdr->contents) + strindex;
}

// A symbol's section index is a reserved one or names a section header; an
// extended index needs the file's index table to be read through.
static bool symbol_section_index_ok(kelv *abfd, Elf_Internal_Shdr *symhdr, std::size_t number,
                                    const Elf_Internal_Sym &isym) {
  uint32_t shndx = isym.st_shndx;
  bool reserved = shndx >= SHN_LORESERVE && shndx <= SHN_HIRESERVE;
  // SHN_XINDEX lies inside the reserved range, so it has to be excluded before that range is
  // accepted. The upper bound is a count of slots, not of file headers, because st_shndx has
  // already been converted by the symbol swap. SHN_UNDEF is named separately so that it passes
  // even with no section table.
  if (shndx != SHN_XINDEX && (shndx == SHN_UNDEF || reserved || shndx < elf_numsections(abfd)))
    return true;
  const char *name = kelv_elf_string_from_elf_section(abfd, symhdr->sh_link, isym.st_name);
  // The name is used only in the messages, and a null pointer must not reach a %s.
  if (name == nullptr) name = "";
  if (shndx == SHN_XINDEX)
    (*_kelv_error_handler)(
        kelv_msg("%s: symbol %s (number %lu): extended section index without an index table"),
        kelv_archive_filename(abfd), name, static_cast<unsigned long>(number));
  else
    (*_kelv_error_handler)(kelv_msg("%s: symbol %s (number %lu): section index %u names no section"),
                           kelv_archive_filename(abfd), name, static_cast<unsigned long>(number),
                           elf_slot_to_file_index(shndx));
  kelv_set_error(kelv_error_wrong_format);
  return false;
}

// A symbol's name lies inside its string table: a name read as empty
// would change the symbol quietly.
static bool symbol_name_ok(kelv *abfd, Elf_Internal_Shdr *symhdr, std::size_t number,
                           const Elf_Internal_Sym &isym) {
  // Offset 0 means a symbol without a name. A link that names no header gives no size to compare
  // with, so the symbol passes this check.
  if (isym.st_name == 0 || !elf_valid_slot(abfd, symhdr->sh_link)) return true;
  const Elf_Internal_Shdr *strhdr = elf_elfsections(abfd)[symhdr->sh_link];
  if (isym.st_name < strhdr->sh_size) return true;
  (*_kelv_error_handler)(kelv_msg("%s: symbol number %lu: name offset %u is past the end of its "
                                  "string table (%llu bytes)"),
                         kelv_archive_filename(abfd), static_cast<unsigned long>(number),
                         isym.st_name, static_cast<unsigned long long>(strhdr->sh_size));
  kelv_set_error(kelv_error_wrong_format);
  return false;
}

// Reads symcount symbols starting at number symoffset into internal form. Each buffer may be null:
// temporary ones are then made and freed here, but an internal array made here belongs to the
// caller on success. On failure the result is nullptr, and buffers the caller passed in may be
// partly filled.
Elf_Internal_Sym *kelv_elf_get_elf_syms(kelv *abfd, Elf_Internal_Shdr *symhdr, std::size_t symcount,
                                        std::size_t symoffset, Elf_Internal_Sym *intsym_buf,
                                        void *extsym_buf, void *extshndx_buf) {
  // With a count of 0 the result is the caller's own pointer, which may be null, so null means
  // failure only for a nonzero count.
  if (symcount == 0) return intsym_buf;
  const elf_size_info *s = get_elf_backend_data(abfd)->s;
  const std::size_t extsym_size = s->sizeof_sym;
  elf_obj_tdata *tdata = elf_tdata(abfd);

  // The run must lie inside the table.
  kelv_size_type table_count = symhdr->sh_size / extsym_size;
  // The subtraction form cannot overflow as symoffset + symcount could. In a table of 10 symbols,
  // offset 8 with count 3 is refused because 3 is more than the 2 left.
  if (symoffset > table_count || symcount > table_count - symoffset) {
    kelv_set_error(kelv_error_bad_value);
    return nullptr;
  }

  Elf_Internal_Shdr *shndx_hdr = nullptr;
  // The index table is tied to the main symbol table, which is recognised by the address of its
  // header. A copy of that header, or another table, is read without extension words, and an
  // SHN_XINDEX symbol in it is then refused below.
  if (symhdr == &tdata->symtab_hdr && tdata->symtab_shndx_hdr.sh_size != 0)
    shndx_hdr = &tdata->symtab_shndx_hdr;
  // The index table runs parallel to the symbols, one word each, so it has to cover the same run.
  if (shndx_hdr != nullptr && (shndx_hdr->sh_size / sizeof_Elf_External_Sym_Shndx < symoffset ||
                               shndx_hdr->sh_size / sizeof_Elf_External_Sym_Shndx - symoffset <
                                   symcount)) {
    kelv_set_error(kelv_error_bad_value);
    return nullptr;
  }

  // Each run is checked against the file before a buffer is made for it.
  kelv_heap_ptr<unsigned char> alloc_ext, alloc_shndx;
  auto ext = static_cast<unsigned char *>(extsym_buf);
  auto shndx = static_cast<unsigned char *>(extshndx_buf);
  // The start is counted in records of the class: symbol 5 of an ELF64 table, at 24 bytes each,
  // begins 120 bytes after sh_offset.
  if (!_kelv_read_at_or_malloc(abfd, static_cast<kelv_vma>(symhdr->sh_offset) + symoffset * extsym_size,
                               symcount * extsym_size, ext, alloc_ext))
    return nullptr;
  if (shndx_hdr != nullptr &&
      !_kelv_read_at_or_malloc(abfd,
                               static_cast<kelv_vma>(shndx_hdr->sh_offset) +
                                   symoffset * sizeof_Elf_External_Sym_Shndx,
                               symcount * sizeof_Elf_External_Sym_Shndx, shndx, alloc_shndx))
    return nullptr;

  kelv_heap_ptr<Elf_Internal_Sym> alloc_int;
  // alloc_int owns the array until the end, so a bad symbol in the loop frees it on the way out.
  if (intsym_buf == nullptr) {
    alloc_int.reset(static_cast<Elf_Internal_Sym *>(
        kelv_malloc(static_cast<kelv_size_type>(symcount) * sizeof(Elf_Internal_Sym))));
    if (alloc_int == nullptr) return nullptr;
    intsym_buf = alloc_int.get();
  }
  for (std::size_t i = 0; i < symcount; i++) {
    s->swap_symbol_in(abfd, ext + i * extsym_size,
                      shndx_hdr != nullptr ? shndx + i * sizeof_Elf_External_Sym_Shndx : nullptr,
                      &intsym_buf[i]);
    // The name is checked first because the section check quotes it in its message. Both get the
    // number within the whole table, symoffset + i, not within this run. The first bad symbol
    // fails the whole read.
    if (!symbol_name_ok(abfd, symhdr, symoffset + i, intsym_buf[i]) ||
        !symbol_section_index_ok(abfd, symhdr, symoffset + i, intsym_buf[i]))
      return nullptr;
  }
  // Ownership passes to the caller. When the caller supplied the array, alloc_int is empty and
  // this does nothing.
  alloc_int.release();
  return intsym_buf;
}

// The symbol must come from the main symbol table, as its link selects the string table. A
// nameless section symbol borrows the name of its section from the section name table; other
// nameless symbols give "".
const char *kelv_elf_local_sym_name(kelv *abfd, Elf_Internal_Sym *isym) {
  unsigned int iname = isym->st_name;
  unsigned int shindex = elf_tdata(abfd)->symtab_hdr.sh_link;
  if (iname == 0 && elf_st_type(isym->st_info) == STT_SECTION) {
    // The index may be a special one that has no header to take a name from.
    if (!elf_valid_slot(abfd, isym->st_shndx)) return nullptr;
    iname = elf_elfsections(abfd)[isym->st_shndx]->sh_name;
    shindex = elf_elfheader(abfd)->e_shstrndx;
  }
  return kelv_elf_string_from_elf_section(abfd, shindex, iname);
}

// The signature of a group: the name of symbol sh_info of its symbol table.
const char *_kelv_elf_group_signature(kelv *abfd, Elf_Internal_Shdr *ghdr) {
  // The linked header's type is checked before a section is made from it, so that a link to
  // something else is refused early.
  if (!elf_valid_slot(abfd, ghdr->sh_link) ||
      elf_elfsections(abfd)[ghdr->sh_link]->sh_type != SHT_SYMTAB) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  if (!kelv_section_from_shdr(abfd, ghdr->sh_link)) return nullptr;
  Elf_Internal_Shdr *hdr = &elf_tdata(abfd)->symtab_hdr;
  // sh_info is about to be used as an index into symtab_hdr. If the file's main symbol table is a
  // different section, the number would pick an unrelated symbol.
  if (elf_tdata(abfd)->symtab_section != ghdr->sh_link) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  // Buffers on the stack avoid heap blocks for one symbol: 32 bytes hold either external form (16
  // or 24), and 4 bytes hold one extension word.
  unsigned char esym[32];
  unsigned char eshndx[4];
  Elf_Internal_Sym isym;
  if (kelv_elf_get_elf_syms(abfd, hdr, 1, ghdr->sh_info, &isym, esym, eshndx) == nullptr)
    return nullptr;
  return kelv_elf_local_sym_name(abfd, &isym);
}

// Read every group section once: its flag word and its member headers.
static kelv_boolean read_groups(kelv *abfd) {
  // num_group carries the state: 0 is not read yet, -1 is read with no groups found, and a
  // positive value is the length of group_sect_ptr.
  elf_obj_tdata *tdata = elf_tdata(abfd);
  unsigned int shnum = elf_numsections(abfd);
  int count = 0;
  for (unsigned int i = 1; i < shnum; i++) {
    Elf_Internal_Shdr *shdr = elf_elfsections(abfd)[i];
    // Eight bytes are a flag word and one member; a shorter group has no members to link.
    if (shdr->sh_type == SHT_GROUP && shdr->sh_size >= 8) count++;
  }
  if (count == 0) {
    // The value is nonzero, so _kelv_elf_setup_group does not scan again, and negative, so its
    // loop does not run.
    tdata->num_group = -1;
    return true;
  }
  tdata->group_sect_ptr = static_cast<Elf_Internal_Shdr **>(
      kelv_alloc(abfd, static_cast<kelv_size_type>(count) * sizeof(Elf_Internal_Shdr *)));
  if (tdata->group_sect_ptr == nullptr) return false;
  tdata->num_group = count;

  int n = 0;
  for (unsigned int i = 1; i < shnum; i++) {
    // Slots in the reserved range all point at header 0 and stand for no section of their own. The
    // jump can pass the end, hence the second test.
    if (i == SHN_LORESERVE) i = SHN_HIRESERVE + 1;
    if (i >= shnum) break;
    Elf_Internal_Shdr *shdr = elf_elfsections(abfd)[i];
    if (shdr->sh_type != SHT_GROUP || shdr->sh_size < 8) continue;
    if (shdr->contents != nullptr) {  // already read as something else
      kelv_set_error(kelv_error_wrong_format);
      return false;
    }
    tdata->group_sect_ptr[n++] = shdr;
    // A trailing part word is dropped: a size of 14 gives 3 words, so 12 bytes are read.
    kelv_size_type words = shdr->sh_size / 4;
    unsigned char *raw = _kelv_elf_read(abfd, shdr->sh_offset, words * 4);
    if (raw == nullptr) return false;
    auto dest = static_cast<Elf_Internal_Group *>(
        kelv_alloc(abfd, words * sizeof(Elf_Internal_Group)));
    if (dest == nullptr) return false;
    for (kelv_size_type w = 0; w < words; w++) {
      uint32_t word = static_cast<uint32_t>(elf_h_get32(abfd, raw + w * 4));
      if (w == 0) {
        // Word 0 holds the flags. The COMDAT bit can be passed on only if the group's section
        // exists by now.
        dest[0].flags = word;
        if (shdr->kelv_section != nullptr && (word & GRP_COMDAT) != 0)
          shdr->kelv_section->flags |= KELV_SEC_LINK_ONCE;
        continue;
      }
      uint32_t slot = elf_file_index_to_slot(shnum, word);
      if (!elf_valid_slot(abfd, slot)) {
        (*_kelv_error_handler)(kelv_msg("%s: invalid SHT_GROUP entry"), kelv_archive_filename(abfd));
        // A bad index is reported but tolerated. Pointing the entry at header 0 keeps each member
        // pointer non-null, so the loops in _kelv_elf_setup_group can follow it unchecked.
        slot = 0;
      }
      // A group (this one or another) as a member would put the group
      // sections into the rings of members, which then never close.
      if (elf_elfsections(abfd)[slot]->sh_type == SHT_GROUP) {
        (*_kelv_error_handler)(kelv_msg("%s: invalid SHT_GROUP entry"), kelv_archive_filename(abfd));
        kelv_set_error(kelv_error_wrong_format);
        return false;
      }
      dest[w].shdr = elf_elfsections(abfd)[slot];
    }
    // From here on contents is the parsed member array, with entry 0 for the flags and members
    // from entry 1.
    shdr->contents = reinterpret_cast<unsigned char *>(dest);
  }
  return true;
}

// Links newsect into the circular list of its group's members. The first group that lists the
// header wins, and membership is decided by comparing header pointers, so hdr must be the object
// in the header table, not a copy.
kelv_boolean _kelv_elf_setup_group(kelv *abfd, Elf_Internal_Shdr *hdr, asection *newsect) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  if (tdata->num_group == 0 && !read_groups(abfd)) return false;

  for (int i = 0; i < tdata->num_group; i++) {
    Elf_Internal_Shdr *shdr = tdata->group_sect_ptr[i];
    auto idx = reinterpret_cast<Elf_Internal_Group *>(shdr->contents);
    kelv_size_type n_elt = shdr->sh_size / 4;
    bool listed = false;
    for (kelv_size_type j = 1; j < n_elt; j++)
      if (idx[j].shdr == hdr) listed = true;
    if (!listed) continue;

    // Join the list of the first member already in one, or start a list.
    asection *found = nullptr;
    // A non-null next_in_group marks a section as already in a ring, since even a lone member
    // points at itself.
    for (kelv_size_type j = 1; j < n_elt; j++) {
      asection *s = idx[j].shdr->kelv_section;
      if (s != nullptr && elf_next_in_group(s) != nullptr) {
        found = s;
        break;
      }
    }
    kelv_elf_section_data *nd = elf_section_data(newsect);
    if (found != nullptr) {
      nd->group.name = elf_group_name(found);
      // The new section goes in right after the one found. With a ring A, B and a new C found
      // through A, the order becomes A, C, B and back to A.
      nd->next_in_group = elf_section_data(found)->next_in_group;
      elf_section_data(found)->next_in_group = newsect;
    } else {
      // The signature is looked up only for the first member; later ones take the name from a
      // section already in the ring.
      const char *gname = _kelv_elf_group_signature(abfd, shdr);
      if (gname == nullptr) return false;
      nd->group.name = gname;
      nd->next_in_group = newsect;
    }
    // The group section points into the ring at the newest member, which is where
    // kelv_elf_discard_group starts.
    if (shdr->kelv_section != nullptr) elf_section_data(shdr->kelv_section)->next_in_group = newsect;
    break;
  }

  // A section that no group lists is reported, yet the call succeeds.
  if (elf_group_name(newsect) == nullptr)
    (*_kelv_error_handler)(kelv_msg("%s: no group info for section %s"), kelv_archive_filename(abfd),
                           newsect->name);
  return true;
}

// Members are dropped by sending their output to the absolute section; their contents and the ring
// stay as they are.
kelv_boolean kelv_elf_discard_group(kelv *, asection *group) {
  elf_for_each_in_group(elf_next_in_group(group),
                        [](asection *s) { s->output_section = &kelv_abs_section; });
  return true;
}

// The standard ELF symbol hash. For "ab", 0x61 becomes 0x610 and adding 0x62 gives 0x672. Bytes
// are taken as unsigned, or characters above 0x7f would be subtracted on hosts with signed char.
unsigned long kelv_elf_hash(const char *namearg) {
  auto name = reinterpret_cast<const unsigned char *>(namearg);
  unsigned long h = 0;
  unsigned char ch;
  while ((ch = *name++) != 0) {
    h = (h << 4) + ch;
    // Bits 28 to 31 are folded into bits 4 to 7 and then cleared, which makes room for the next
    // shift by four.
    unsigned long g = h & 0xf0000000ul;
    if (g != 0) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  // Where unsigned long has 64 bits, a carry can pass bit 31. It never moves back down, so the
  // mask gives the same hash as 32-bit arithmetic.
  return h & 0xffffffffu;
}

// ---------------------------------------------------------------------------
// Version records: the same layout in both classes.

void _kelv_elf_swap_verdef_in(kelv *abfd, const unsigned char *src, Elf_Internal_Verdef *dst) {
  // The source must hold 20 bytes. vd_aux and vd_next are byte distances to other records and are
  // copied unfollowed, so bounds are the caller's concern.
  dst->vd_version = static_cast<uint16_t>(elf_h_get16(abfd, src));
  dst->vd_flags = static_cast<uint16_t>(elf_h_get16(abfd, src + 2));
  dst->vd_ndx = static_cast<uint16_t>(elf_h_get16(abfd, src + 4));
  dst->vd_cnt = static_cast<uint16_t>(elf_h_get16(abfd, src + 6));
  dst->vd_hash = static_cast<uint32_t>(elf_h_get32(abfd, src + 8));
  dst->vd_aux = static_cast<uint32_t>(elf_h_get32(abfd, src + 12));
  dst->vd_next = static_cast<uint32_t>(elf_h_get32(abfd, src + 16));
}
// The offsets and widths must mirror those of the reading side exactly.
void _kelv_elf_swap_verdef_out(kelv *abfd, const Elf_Internal_Verdef *src, unsigned char *dst) {
  elf_h_put16(abfd, src->vd_version, dst);
  elf_h_put16(abfd, src->vd_flags, dst + 2);
  elf_h_put16(abfd, src->vd_ndx, dst + 4);
  elf_h_put16(abfd, src->vd_cnt, dst + 6);
  elf_h_put32(abfd, src->vd_hash, dst + 8);
  elf_h_put32(abfd, src->vd_aux, dst + 12);
  elf_h_put32(abfd, src->vd_next, dst + 16);
}
// Eight bytes: a string offset and the distance to the next entry.
void _kelv_elf_swap_verdaux_in(kelv *abfd, const unsigned char *src, Elf_Internal_Verdaux *dst) {
  dst->vda_name = static_cast<uint32_t>(elf_h_get32(abfd, src));
  dst->vda_next = static_cast<uint32_t>(elf_h_get32(abfd, src + 4));
}
void _kelv_elf_swap_verdaux_out(kelv *abfd, const Elf_Internal_Verdaux *src, unsigned char *dst) {
  elf_h_put32(abfd, src->vda_name, dst);
  elf_h_put32(abfd, src->vda_next, dst + 4);
}
// Sixteen bytes. Unlike the definition record, the count comes straight after the version, so the
// two layouts cannot share a swap.
void _kelv_elf_swap_verneed_in(kelv *abfd, const unsigned char *src, Elf_Internal_Verneed *dst) {
  dst->vn_version = static_cast<uint16_t>(elf_h_get16(abfd, src));
  dst->vn_cnt = static_cast<uint16_t>(elf_h_get16(abfd, src + 2));
  dst->vn_file = static_cast<uint32_t>(elf_h_get32(abfd, src + 4));
  dst->vn_aux = static_cast<uint32_t>(elf_h_get32(abfd, src + 8));
  dst->vn_next = static_cast<uint32_t>(elf_h_get32(abfd, src + 12));
}
void _kelv_elf_swap_verneed_out(kelv *abfd, const Elf_Internal_Verneed *src, unsigned char *dst) {
  elf_h_put16(abfd, src->vn_version, dst);
  elf_h_put16(abfd, src->vn_cnt, dst + 2);
  elf_h_put32(abfd, src->vn_file, dst + 4);
  elf_h_put32(abfd, src->vn_aux, dst + 8);
  elf_h_put32(abfd, src->vn_next, dst + 12);
}
// Sixteen bytes, with two half words at 4 and 6 between the hash and the name.
void _kelv_elf_swap_vernaux_in(kelv *abfd, const unsigned char *src, Elf_Internal_Vernaux *dst) {
  dst->vna_hash = static_cast<uint32_t>(elf_h_get32(abfd, src));
  dst->vna_flags = static_cast<uint16_t>(elf_h_get16(abfd, src + 4));
  dst->vna_other = static_cast<uint16_t>(elf_h_get16(abfd, src + 6));
  dst->vna_name = static_cast<uint32_t>(elf_h_get32(abfd, src + 8));
  dst->vna_next = static_cast<uint32_t>(elf_h_get32(abfd, src + 12));
}
void _kelv_elf_swap_vernaux_out(kelv *abfd, const Elf_Internal_Vernaux *src, unsigned char *dst) {
  elf_h_put32(abfd, src->vna_hash, dst);
  elf_h_put16(abfd, src->vna_flags, dst + 4);
  elf_h_put16(abfd, src->vna_other, dst + 6);
  elf_h_put32(abfd, src->vna_name, dst + 8);
  elf_h_put32(abfd, src->vna_next, dst + 12);
}
// One half word, copied whole with whatever flag bits it carries.
void _kelv_elf_swap_versym_in(kelv *abfd, const unsigned char *src, Elf_Internal_Versym *dst) {
  dst->vs_vers = static_cast<uint16_t>(elf_h_get16(abfd, src));
}
void _kelv_elf_swap_versym_out(kelv *abfd, const Elf_Internal_Versym *src, unsigned char *dst) {
  elf_h_put16(abfd, src->vs_vers, dst);
}
