// MIPS ELF writing hooks: types and flags of the special sections, the gp
// value patched into register information, the special common sections'
// indices, the MIPS program headers, ".pdr" without its deleted records,
// and the copy of the options section kept for the gp patch.
#include <cstring>
#include <initializer_list>

#include "mips/elfxx-mips.h"

namespace {

constexpr uint64_t SHF_MIPS_GPREL = 0x10000000, SHF_MIPS_NOSTRIP = 0x08000000;
constexpr uint32_t PT_MIPS_REGINFO = 0x70000000, PT_MIPS_RTPROC = 0x70000001;
constexpr uint32_t PT_MIPS_ABIFLAGS = 0x70000003;
constexpr uint32_t PT_MIPS_OPTIONS = 0x70000002;

bool starts_with(const char *s, const char *prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// True for N32, known by its header flag, and for N64, known by the 64-bit file class. These ABIs
// use a different name for the options section.
bool new_abi(kelv *abfd) {
  return (elf_elfheader(abfd)->e_flags & EF_MIPS_ABI2) != 0 ||
         get_elf_backend_data(abfd)->s->elfclass == ELFCLASS64;
}

const char *options_section_name(kelv *abfd) { return new_abi(abfd) ? ".MIPS.options" : ".options"; }

irix_compat_t irix_compat(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  return bed->elf_backend_mips_irix_compat != nullptr ? bed->elf_backend_mips_irix_compat(abfd)
                                                      : ict_none;
}

// A section that exists but is not loaded counts as absent, since no segment is needed for it.
bool loaded(kelv *abfd, const char *name) {
  asection *s = kelv_get_section_by_name(abfd, name);
  return s != nullptr && (s->flags & KELV_SEC_LOAD) != 0;
}

// Writes a word of header byte order at a file offset.
bool put_word_at(kelv *abfd, file_ptr where, kelv_vma value, bool wide) {
  // The buffer holds the wider of the two forms. The call moves the file position, so a caller
  // must not count on the old one.
  unsigned char buf[8];
  if (wide)
    elf_h_put64(abfd, value, buf);
  else
    elf_h_put32(abfd, value, buf);
  kelv_size_type n = wide ? 8 : 4;
  return kelv_seek(abfd, where, SEEK_SET) == 0 && kelv_bwrite(buf, n, abfd) == n;
}

// Inserts `m` in the map after `*pm`'s position (at *pm).
void insert_at(elf_segment_map **pm, elf_segment_map *m) {
  // Since pm is the address of a link, the same two steps insert at the head, in the middle or at
  // the end, where *pm is null.
  m->next = *pm;
  *pm = m;
}

}  // namespace

// Derives header type, flags and entry size from the section name. A name that matches no branch
// leaves the header as it was, and the result is true in either case.
kelv_boolean _kelv_mips_elf_fake_sections(kelv *abfd, Elf_Internal_Shdr *hdr, asection *sec) {
  const char *name = sec->name;
  bool irix = irix_compat(abfd) != ict_none;
  bool dynamic = (abfd->flags & KELV_DYNAMIC) != 0;
  if (std::strcmp(name, ".liblist") == 0) {
    hdr->sh_type = SHT_MIPS_LIBLIST;
    // A library list entry takes 20 bytes, so a section of 60 bytes gives a count of 3.
    hdr->sh_info = static_cast<uint32_t>(sec->_raw_size / 20);
  } else if (std::strcmp(name, ".conflict") == 0) {
    hdr->sh_type = SHT_MIPS_CONFLICT;
  } else if (starts_with(name, ".gptab.")) {
    hdr->sh_type = SHT_MIPS_GPTAB;
    hdr->sh_entsize = sizeof_Elf32_External_gptab;
  } else if (std::strcmp(name, ".ucode") == 0) {
    hdr->sh_type = SHT_MIPS_UCODE;
  } else if (std::strcmp(name, ".mdebug") == 0) {
    hdr->sh_type = SHT_MIPS_DEBUG;
    // The entry size is 0 only for a dynamic IRIX object; in the other cases it is 1.
    hdr->sh_entsize = irix && dynamic ? 0 : 1;
  } else if (std::strcmp(name, ".reginfo") == 0) {
    hdr->sh_type = SHT_MIPS_REGINFO;
    // Only an IRIX file that is not dynamic gets 1 here; the others get the true record size.
    hdr->sh_entsize = irix && !dynamic ? 1 : sizeof_Elf32_External_RegInfo;
  } else if (irix && (std::strcmp(name, ".hash") == 0 || std::strcmp(name, ".dynamic") == 0 ||
                      std::strcmp(name, ".dynstr") == 0)) {
    hdr->sh_entsize = 0;
  } else if (std::strcmp(name, ".got") == 0 || std::strcmp(name, ".srdata") == 0 ||
             std::strcmp(name, ".sdata") == 0 || std::strcmp(name, ".sbss") == 0 ||
             std::strcmp(name, ".lit4") == 0 || std::strcmp(name, ".lit8") == 0) {
    // These sections are reached by offsets from the gp register. The type stays as it was, and
    // _kelv_mips_elf_section_processing sets it for the small data ones.
    hdr->sh_flags |= SHF_MIPS_GPREL;
  } else if (std::strcmp(name, ".MIPS.interfaces") == 0) {
    hdr->sh_type = SHT_MIPS_IFACE;
    hdr->sh_flags |= SHF_MIPS_NOSTRIP;
  } else if (starts_with(name, ".MIPS.content")) {
    hdr->sh_type = SHT_MIPS_CONTENT;
    hdr->sh_flags |= SHF_MIPS_NOSTRIP;
  } else if (std::strcmp(name, options_section_name(abfd)) == 0) {
    hdr->sh_type = SHT_MIPS_OPTIONS;
    hdr->sh_flags |= SHF_MIPS_NOSTRIP;
    hdr->sh_entsize = 1;
  } else if (starts_with(name, ".debug_")) {
    hdr->sh_type = SHT_MIPS_DWARF;
  } else if (std::strcmp(name, ".MIPS.symlib") == 0) {
    hdr->sh_type = SHT_MIPS_SYMBOL_LIB;
  } else if (starts_with(name, ".MIPS.events") || starts_with(name, ".MIPS.post_rel")) {
    hdr->sh_type = SHT_MIPS_EVENTS;
    hdr->sh_flags |= SHF_MIPS_NOSTRIP;
  } else if (std::strcmp(name, ".MIPS.abiflags") == 0) {
    hdr->sh_type = SHT_MIPS_ABIFLAGS;
    // One ABI flags record takes 24 bytes.
    hdr->sh_entsize = 24;
  } else if (std::strcmp(name, ".msym") == 0) {
    hdr->sh_type = SHT_MIPS_MSYM;
    // The section is read at run time, so it must occupy memory in the process.
    hdr->sh_flags |= SHF_ALLOC;
    hdr->sh_entsize = 8;
  }
  return true;
}

// Patches the final gp value into register information already in the file, then settles type and
// flags of the small data sections by name. The patches need sh_offset to be final and
// elf_tdata(abfd)->gp to be set.
kelv_boolean _kelv_mips_elf_section_processing(kelv *abfd, Elf_Internal_Shdr *hdr) {
  if (hdr->sh_type == SHT_MIPS_REGINFO && hdr->sh_size > 0) {
    // The gp field sits at offset 20 of the one 24-byte record; a section of
    // another size, or one whose bytes come from the header, is left alone.
    bool fits = hdr->sh_size == sizeof_Elf32_External_RegInfo && hdr->contents == nullptr;
    KELV_ASSERT(fits, "elfxx-mips", 4285);
    // The write is guarded by fits itself and does not rely on the assertion to stop the function.
    if (fits && !put_word_at(abfd, hdr->sh_offset + 20, elf_tdata(abfd)->gp, false)) return false;
  }

  // The records are found in the copy kept by _kelv_mips_elf_set_section_contents, so the file
  // need not be read back. Without a copy there is nothing to patch.
  if (hdr->sh_type == SHT_MIPS_OPTIONS && hdr->kelv_section != nullptr) {
    auto sd = reinterpret_cast<_mips_elf_section_data *>(elf_section_data(hdr->kelv_section));
    if (sd != nullptr && sd->u.tdata != nullptr) {
      const kelv_byte *contents = sd->u.tdata;
      // The cooked size is the size after changes by the linker; 0 means it was not set, and the
      // raw size counts.
      kelv_size_type size = hdr->kelv_section->_cooked_size != 0 ? hdr->kelv_section->_cooked_size
                                                                : hdr->kelv_section->_raw_size;
      bool wide = get_elf_backend_data(abfd)->s->elfclass == ELFCLASS64;
      // An 8-byte option header comes before the register information, in which gp sits at 20 in
      // the 32-bit form and at 24 in the 64-bit one: 8 + 20 = 28, 8 + 24 = 32.
      kelv_size_type gp_at = wide ? 32 : 28;
      // pos never passes size, because a record is stepped over only if it fits in the rest. The
      // unsigned size - pos therefore cannot wrap.
      kelv_size_type pos = 0;
      // A record of size 0, or one that runs past the section, ends the walk.
      while (size - pos >= sizeof_Elf_External_Options) {
        Elf_Internal_Options intopt;
        kelv_mips_elf_swap_options_in(abfd, contents + pos, &intopt);
        if (intopt.size == 0 || intopt.size > size - pos) break;
        // The record must reach past the gp field, that is 32 bytes in the 32-bit form or 40 in
        // the 64-bit one. A shorter one is stepped over unpatched.
        if (intopt.kind == ODK_REGINFO && intopt.size >= gp_at + (wide ? 8 : 4) &&
            !put_word_at(abfd, hdr->sh_offset + static_cast<file_ptr>(pos + gp_at),
                         elf_tdata(abfd)->gp, wide))
          return false;
        pos += intopt.size;
      }
    }
  }

  // Headers without a section behind them have no name to go by, and are done.
  if (hdr->kelv_section == nullptr) return true;
  const char *name = hdr->kelv_section->name;
  if (std::strcmp(name, ".sdata") == 0 || std::strcmp(name, ".lit8") == 0 ||
      std::strcmp(name, ".lit4") == 0) {
    hdr->sh_flags |= SHF_ALLOC | SHF_WRITE | SHF_MIPS_GPREL;
    hdr->sh_type = SHT_PROGBITS;
  } else if (std::strcmp(name, ".sbss") == 0) {
    hdr->sh_flags |= SHF_ALLOC | SHF_WRITE | SHF_MIPS_GPREL;
    // Small bss takes room in memory but none in the file.
    hdr->sh_type = SHT_NOBITS;
  } else if (std::strcmp(name, ".srdata") == 0) {
    hdr->sh_flags |= SHF_ALLOC | SHF_MIPS_GPREL;
    hdr->sh_type = SHT_PROGBITS;
  } else if (std::strcmp(name, ".compact_rel") == 0) {
    // Clearing the flags takes the section out of the memory image, as SHF_ALLOC goes too.
    hdr->sh_flags = 0;
    hdr->sh_type = SHT_PROGBITS;
  } else if (std::strcmp(name, ".rtproc") == 0) {
    if (hdr->sh_addralign != 0 && hdr->sh_entsize == 0) {
      kelv_size_type a = hdr->sh_addralign;
      // Rounds the size up to a multiple of the alignment: size 10 with alignment 8 gives 17 / 8 *
      // 8 = 16. The test above keeps out a division by zero.
      hdr->sh_size = (hdr->sh_size + a - 1) / a * a;
    }
  }
  return true;
}

// Gives the special index for the two MIPS common sections. False leaves *retval untouched and the
// choice of an index to the caller.
kelv_boolean _kelv_mips_elf_section_from_kelv_section(kelv *, asection *sec, int *retval) {
  if (std::strcmp(sec->name, ".scommon") == 0) {
    *retval = SHN_MIPS_SCOMMON;
    return true;
  }
  if (std::strcmp(sec->name, ".acommon") == 0) {
    *retval = SHN_MIPS_ACOMMON;
    return true;
  }
  return false;
}

// Counts the headers that _kelv_mips_elf_modify_segment_map may add, so that room can be reserved
// before the map is changed. The tests are looser than there: the IRIX 5 case ignores .interp, so
// the count may exceed what is added.
int _kelv_mips_elf_additional_program_headers(kelv *abfd) {
  int ret = 0;
  if (loaded(abfd, ".reginfo")) ret++;
  irix_compat_t compat = irix_compat(abfd);
  if (compat == ict_irix6 && kelv_get_section_by_name(abfd, options_section_name(abfd)) != nullptr)
    ret++;
  if (compat == ict_irix5 && kelv_get_section_by_name(abfd, ".dynamic") != nullptr &&
      kelv_get_section_by_name(abfd, ".mdebug") != nullptr)
    ret++;
  return ret;
}

// Edits the segment list in place: drops empty ABI flags segments, adds the MIPS ones, then
// adjusts the dynamic segment. False means that a segment could not be allocated; edits made until
// then stay in the list.
kelv_boolean _kelv_mips_elf_modify_segment_map(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  // Working on the address of the head link lets the loops below remove or insert a first element
  // without a special case.
  auto head = reinterpret_cast<elf_segment_map **>(&t->segment_map);

  // An ABI flags segment whose record is gone (a copy of a file stripped of
  // the section) is dropped: a loader refuses an empty one.
  for (elf_segment_map **pm = head; *pm != nullptr;)
    if ((*pm)->p_type == PT_MIPS_ABIFLAGS && (*pm)->count == 0) *pm = (*pm)->next;
    else pm = &(*pm)->next;

  asection *reginfo = kelv_get_section_by_name(abfd, ".reginfo");
  if (reginfo != nullptr && (reginfo->flags & KELV_SEC_LOAD) != 0) {
    // A map taken over from an input, or already treated once, may hold this segment; a second one
    // must not be added.
    bool have = false;
    for (elf_segment_map *m = *head; m != nullptr; m = m->next)
      if (m->p_type == PT_MIPS_REGINFO) have = true;
    if (!have) {
      elf_segment_map *m = _kelv_elf_new_segment(abfd, 1);
      if (m == nullptr) return false;
      m->p_type = PT_MIPS_REGINFO;
      m->count = 1;
      m->sections[0] = reginfo;
      // The program header and interpreter segments must come before the others, so a list of
      // PHDR, INTERP, LOAD becomes PHDR, INTERP, REGINFO, LOAD.
      elf_segment_map **pm = head;
      while (*pm != nullptr && ((*pm)->p_type == PT_PHDR || (*pm)->p_type == PT_INTERP))
        pm = &(*pm)->next;
      insert_at(pm, m);
    }
  }

  irix_compat_t compat = irix_compat(abfd);
  bool n32_or_64 = (elf_elfheader(abfd)->e_flags & EF_MIPS_ABI2) != 0 ||
                   get_elf_backend_data(abfd)->s->elfclass == ELFCLASS64;
  if (n32_or_64 && compat == ict_irix6) {
    asection *s = nullptr;
    // The section is found by its header type, which _kelv_mips_elf_fake_sections sets, so the
    // headers must have been prepared before this step.
    for (s = abfd->sections; s != nullptr; s = s->next)
      if (elf_section_data(s)->this_hdr.sh_type == SHT_MIPS_OPTIONS) break;
    if (s == nullptr) return true;
    elf_segment_map *m = _kelv_elf_new_segment(abfd, 1);
    if (m == nullptr) return false;
    m->p_type = PT_MIPS_OPTIONS;
    m->p_flags = PF_R;
    // Marks p_flags as given, so that they are not worked out from the sections again.
    m->p_flags_valid = 1;
    m->count = 1;
    m->sections[0] = s;
    // Goes right before the program header segment, or at the end of the list if there is none.
    elf_segment_map **pm = head;
    while (*pm != nullptr && (*pm)->p_type != PT_PHDR) pm = &(*pm)->next;
    insert_at(pm, m);
    // Leaves here on purpose of the branch: the dynamic segment of such a file is not widened
    // below.
    return true;
  }

  // Having .dynamic but no .interp marks a shared object; only those get the run-time procedure
  // table segment, and only together with .mdebug.
  if (compat == ict_irix5 && kelv_get_section_by_name(abfd, ".interp") == nullptr &&
      kelv_get_section_by_name(abfd, ".dynamic") != nullptr &&
      kelv_get_section_by_name(abfd, ".mdebug") != nullptr) {
    bool have = false;
    for (elf_segment_map *m = *head; m != nullptr; m = m->next)
      if (m->p_type == PT_MIPS_RTPROC) have = true;
    if (!have) {
      elf_segment_map *m = _kelv_elf_new_segment(abfd, 1);
      if (m == nullptr) return false;
      m->p_type = PT_MIPS_RTPROC;
      asection *rtproc = kelv_get_section_by_name(abfd, ".rtproc");
      if (rtproc != nullptr) {
        m->count = 1;
        m->sections[0] = rtproc;
      } else {
        // Without .rtproc the segment is still added, but empty. Its flags are given as 0 because
        // there is no section to derive them from.
        m->count = 0;
        m->p_flags = 0;
        m->p_flags_valid = 1;
      }
      elf_segment_map **pm = head;
      while (*pm != nullptr && (*pm)->p_type != PT_DYNAMIC) pm = &(*pm)->next;
      // Steps past the dynamic segment so that the new one follows it. Without a dynamic segment
      // pm is already at the end of the list.
      if (*pm != nullptr) pm = &(*pm)->next;
      insert_at(pm, m);
    }
  }

  // The search is made anew, since the insertions above may have changed the list.
  elf_segment_map **pm = head;
  while (*pm != nullptr && (*pm)->p_type != PT_DYNAMIC) pm = &(*pm)->next;
  if (*pm == nullptr) return true;
  elf_segment_map *dyn = *pm;
  // Flags already given (a copy keeps its input's) stand.
  if (compat == ict_none && !dyn->p_flags_valid &&
      kelv_get_section_by_name(abfd, ".dynamic") != nullptr) {
    dyn->p_flags = PF_R | PF_W | PF_X;
    dyn->p_flags_valid = 1;
  }
  // IRIX run-time loaders take the dynamic segment to span .dynamic,
  // .dynstr, .dynsym and .hash. Elsewhere the segment must start at the
  // dynamic table and hold just it, as readers and loaders find the table
  // there; a widened one would send them into the symbol tables.
  if (compat != ict_none && dyn->count == 1 &&
      std::strcmp(dyn->sections[0]->name, ".dynamic") == 0) {
    // The range starts inverted, so the first loaded section found sets both ends. Sections at
    // 0x1000 to 0x1100 and 0x1200 to 0x1280 give low 0x1000 and high 0x1280.
    kelv_vma low = 0xffffffff, high = 0;
    for (const char *n : {".dynamic", ".dynstr", ".dynsym", ".hash"}) {
      asection *s = kelv_get_section_by_name(abfd, n);
      if (s == nullptr || (s->flags & KELV_SEC_LOAD) == 0) continue;
      kelv_size_type sz = s->_cooked_size != 0 ? s->_cooked_size : s->_raw_size;
      if (s->vma < low) low = s->vma;
      if (s->vma + sz > high) high = s->vma + sz;
    }
    // Counts first, to size the new segment. The test must stay the same as in the filling loop
    // below, or secs would be written past its end or left partly unset. Other loaded sections
    // that lie inside the range are taken in as well.
    unsigned int c = 0;
    for (asection *s = abfd->sections; s != nullptr; s = s->next)
      if ((s->flags & KELV_SEC_LOAD) != 0 && s->vma >= low &&
          s->vma + s->_raw_size <= high)
        c++;
    elf_segment_map *n = _kelv_elf_new_segment(abfd, c);
    if (n == nullptr) return false;
    asection **secs = n->sections;
    *n = *dyn;
    // The copy of dyn brought its type, flags and next link, which lets n take its place in the
    // list, but also its count of 1, which must be replaced.
    n->count = c;
    unsigned int i = 0;
    for (asection *s = abfd->sections; s != nullptr; s = s->next)
      if ((s->flags & KELV_SEC_LOAD) != 0 && s->vma >= low && s->vma + s->_raw_size <= high)
        secs[i++] = s;
    *pm = n;
  }
  return true;
}

// Squeezes the deleted records out of .pdr and writes the rest itself. False tells the caller that
// the section was not handled and has to be written in the usual way.
kelv_boolean _kelv_mips_elf_write_section(kelv *output_bfd, asection *sec, kelv_byte *contents) {
  if (std::strcmp(sec->name, ".pdr") != 0) return false;
  auto sd = reinterpret_cast<_mips_elf_section_data *>(elf_section_data(sec));
  if (sd == nullptr || sd->u.tdata == nullptr) return false;
  // For .pdr, tdata holds one byte per 32-byte record, and 1 marks a deleted one.
  const kelv_byte *deleted = sd->u.tdata;
  kelv_byte *to = contents;
  for (kelv_size_type i = 0; i < sec->_raw_size / 32; i++) {
    if (deleted[i] == 1) continue;
    // The destination never lies ahead of the source, so packing in place loses no record. With
    // record 1 of three deleted, record 0 stays and record 2 moves from offset 64 to 32.
    if (to != contents + i * 32) std::memmove(to, contents + i * 32, 32);
    to += 32;
  }
  (void)kelv_set_section_contents(output_bfd, sec->output_section, contents,
                                  static_cast<file_ptr>(sec->output_offset), sec->_cooked_size);
  return true;
}

// Passes the bytes on to the generic writer and, for the options section, also keeps a copy in
// which _kelv_mips_elf_section_processing later finds the gp fields.
kelv_boolean _kelv_mips_elf_set_section_contents(kelv *abfd, asection *section,
                                                 const void *location, file_ptr offset,
                                                 kelv_size_type count) {
  if (std::strcmp(section->name, options_section_name(abfd)) == 0) {
    // A section may come without its MIPS record. A new one is zeroed, so tdata starts out null
    // and the copy is allocated below.
    if (section->used_by_kelv == nullptr) {
      section->used_by_kelv = kelv_zalloc(abfd, sizeof(_mips_elf_section_data));
      if (section->used_by_kelv == nullptr) return false;
    }
    auto sd = reinterpret_cast<_mips_elf_section_data *>(elf_section_data(section));
    kelv_size_type size = section->_cooked_size != 0 ? section->_cooked_size : section->_raw_size;
    if (sd->u.tdata == nullptr) {
      // The copy spans the whole section, as the contents may arrive in pieces. Zeroed bytes that
      // are never filled read as a record of size 0, which ends the later walk.
      sd->u.tdata = static_cast<kelv_byte *>(kelv_zalloc(abfd, size));
      if (sd->u.tdata == nullptr && size != 0) return false;
    }
    // Only what lies inside the copy is kept.
    kelv_size_type off = static_cast<kelv_size_type>(offset);
    // The order of the tests matters: off <= size has to hold before size - off is taken. With
    // size 40 and offset 32, 8 bytes are kept and 16 are not, though the writer below gets them
    // either way.
    if (offset >= 0 && off <= size && count <= size - off && count != 0)
      std::memcpy(sd->u.tdata + off, location, count);
  }
  return _kelv_elf_set_section_contents(abfd, section, location, offset, count);
}
