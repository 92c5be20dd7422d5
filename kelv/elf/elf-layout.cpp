// Laying out and writing an ELF file: the file header, the header building,
// the symbol table, the segments, a file offset for every header, the
// relocation sections, the contents held in headers, the string tables and
// the header tables.
#include <cinttypes>
#include <cstring>

#include "elf/elf-kelv.h"

namespace {

// Picks out the headers that assign_file_positions_except_relocs leaves at -1: relocation
// sections, and the symbol, extended index and string tables. A zero symtab_shndx_section means
// there is no extended index table, so zero is not compared as a slot.
bool is_reloc_or_symtab(const elf_obj_tdata *t, unsigned int slot, const Elf_Internal_Shdr *hdr) {
  return hdr->sh_type == SHT_REL || hdr->sh_type == SHT_RELA || slot == t->symtab_section ||
         (t->symtab_shndx_section != 0 && slot == t->symtab_shndx_section) ||
         slot == t->strtab_section;
}

// True when neither the executable nor the dynamic flag is set and the file is not a core file. A
// core file may carry neither flag yet still needs segments, hence the separate format test.
bool relocatable_layout(const kelv *abfd) {
  return (abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) == 0 && abfd->format != kelv_core;
}

// A 32-bit file holds offsets and sizes of 32 bits and addresses that are
// 32 bits or sign-extended 32 bits; anything larger would be cut silently.
bool fits_word(const kelv *abfd, kelv_vma v) {
  // In a 64-bit file any value passes; in a 32-bit file 0xffffffff is the largest that does.
  return get_elf_backend_data(abfd)->s->elfclass == ELFCLASS64 || v <= 0xffffffffu;
}
bool fits_addr(const kelv *abfd, kelv_vma v) {
  // The shift leaves the top 33 bits, which must all be ones for a sign-extended address. So
  // 0xffffffff80000000 passes, while 0xffffffff7fffffff fails because its bit 31 is clear.
  return fits_word(abfd, v) || (v >> 31) == 0x1ffffffffu;
}

// Reports the value, sets the error code and returns false, so that headers_fit can report and
// fail in one statement.
bool too_big(kelv *abfd, const char *what, const char *name, kelv_vma v) {
  _kelv_error_handler(kelv_msg("%s: %s 0x%" PRIx64 " of `%s' does not fit the file's fields"),
                      kelv_archive_filename(abfd), what, static_cast<uint64_t>(v), name);
  kelv_set_error(kelv_error_file_too_big);
  return false;
}

// Every field of the file and section headers fits what the class can hold.
bool headers_fit(kelv *abfd) {
  // Called again after each step that may change offsets or sizes, because an earlier pass says
  // nothing about headers placed since.
  const Elf_Internal_Ehdr *e = elf_elfheader(abfd);
  const char *fname = kelv_archive_filename(abfd);
  if (!fits_word(abfd, e->e_shoff)) return too_big(abfd, "section header offset", fname, e->e_shoff);
  if (!fits_word(abfd, e->e_phoff)) return too_big(abfd, "program header offset", fname, e->e_phoff);
  if (!fits_addr(abfd, e->e_entry)) return too_big(abfd, "entry address", fname, e->e_entry);
  // The program header count has a 16-bit field in both classes, so this limit does not depend on
  // fits_word.
  if (e->e_phnum > 0xffff) return too_big(abfd, "program header count", fname, e->e_phnum);
  Elf_Internal_Shdr **hdrs = elf_elfsections(abfd);
  // Slot 0 is the reserved null header and is skipped. The table pointer is tested so that a file
  // without section headers passes.
  for (unsigned int slot = 1; hdrs != nullptr && slot < elf_numsections(abfd);
       slot = elf_next_slot(slot)) {
    const Elf_Internal_Shdr *h = hdrs[slot];
    const char *n = h->kelv_section != nullptr ? h->kelv_section->name : "*unknown*";
    // -1 marks a header not placed yet.
    if (h->sh_offset != -1 && !fits_word(abfd, static_cast<kelv_vma>(h->sh_offset)))
      return too_big(abfd, "file offset", n, static_cast<kelv_vma>(h->sh_offset));
    if (!fits_word(abfd, h->sh_size)) return too_big(abfd, "size", n, h->sh_size);
    if (!fits_addr(abfd, h->sh_addr)) return too_big(abfd, "address", n, h->sh_addr);
    if (!fits_word(abfd, h->sh_flags)) return too_big(abfd, "flags", n, h->sh_flags);
    if (!fits_word(abfd, h->sh_entsize)) return too_big(abfd, "entry size", n, h->sh_entsize);
  }
  return true;
}

// The file position SIZE bytes after OFFSET. A size that would carry it past
// what a file offset holds leaves it at the largest one, which no write
// reaches.
file_ptr position_after(file_ptr offset, kelv_vma size) {
  constexpr kelv_vma max_pos = static_cast<kelv_vma>(INT64_MAX);
  // The sum is done unsigned, where overflow is defined, and a wrapped sum is smaller than the
  // size added. Offset 0x100 plus size 0xffffffffffffff80 wraps to 0x80, so the result is
  // INT64_MAX.
  kelv_vma end = static_cast<kelv_vma>(offset) + size;
  return end > max_pos || end < size ? INT64_MAX : static_cast<file_ptr>(end);
}

}  // namespace

// Places one header at the offset, rounded up first if asked, and returns the next free position.
// Callers thread the returned value through their loops, so the order of calls is the order in the
// file.
file_ptr _kelv_elf_assign_file_position_for_section(Elf_Internal_Shdr *i_shdrp, file_ptr offset,
                                                    kelv_boolean align) {
  if (align && i_shdrp->sh_addralign > 1) {
    kelv_vma a = i_shdrp->sh_addralign;
    kelv_vma off = static_cast<kelv_vma>(offset);
    // Rounding up by mask needs a power of two: offset 0x1234 with alignment 0x10 gives 0x1243,
    // then 0x1240. If the addition wraps, the offset becomes -1.
    kelv_vma up = off + a - 1;
    offset = up < off ? static_cast<file_ptr>(-1) : static_cast<file_ptr>(up & ~(a - 1));
  }
  i_shdrp->sh_offset = offset;
  // The section keeps a copy of its position, which the segment branch of
  // assign_file_positions_except_relocs reads back as the header's offset.
  if (i_shdrp->kelv_section != nullptr) i_shdrp->kelv_section->filepos = offset;
  // No-bits sections get an offset but take up no room in the file, so the next section may share
  // it. A negative offset is returned unchanged.
  if (i_shdrp->sh_type != SHT_NOBITS && offset >= 0) offset = position_after(offset, i_shdrp->sh_size);
  return offset;
}

// Starts a new section name table and fills the file header from the backend data and the
// descriptor's flags. It must run before sections are placed, since e_ehsize and e_shentsize set
// here are used for their positions.
kelv_boolean prep_headers(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  elf_obj_tdata *t = elf_tdata(abfd);
  Elf_Internal_Ehdr *i_ehdrp = elf_elfheader(abfd);

  // A layout that failed before is started afresh.
  if (t->strtab_ptr != nullptr) _kelv_elf_strtab_free(elf_shstrtab(abfd));
  // Cleared before the new table is made, so that a failed allocation does not leave a freed
  // pointer for the later clean-up to free again.
  t->strtab_ptr = nullptr;
  elf_strtab_hash *shstrtab = _kelv_elf_strtab_init();
  if (shstrtab == nullptr) return false;
  // From here the descriptor owns the table, so the failure return below needs no free of its own.
  t->strtab_ptr = shstrtab;

  i_ehdrp->e_ident[EI_MAG0] = ELFMAG0;
  i_ehdrp->e_ident[EI_MAG1] = ELFMAG1;
  i_ehdrp->e_ident[EI_MAG2] = ELFMAG2;
  i_ehdrp->e_ident[EI_MAG3] = ELFMAG3;
  i_ehdrp->e_ident[EI_CLASS] = bed->s->elfclass;
  i_ehdrp->e_ident[EI_DATA] = abfd->xvec->byteorder == KELV_ENDIAN_BIG ? ELFDATA2MSB : ELFDATA2LSB;
  i_ehdrp->e_ident[EI_VERSION] = bed->s->ev_current;

  // The dynamic flag is tested first, so a file with both flags set becomes ET_DYN rather than
  // ET_EXEC.
  if ((abfd->flags & KELV_DYNAMIC) != 0)
    i_ehdrp->e_type = ET_DYN;
  else if ((abfd->flags & KELV_EXEC_P) != 0)
    i_ehdrp->e_type = ET_EXEC;
  else if (abfd->format == kelv_core)
    i_ehdrp->e_type = ET_CORE;
  else
    i_ehdrp->e_type = ET_REL;

  bool arch_known = abfd->arch_info != nullptr && abfd->arch_info->arch != kelv_arch_unknown;
  i_ehdrp->e_machine = static_cast<uint16_t>(arch_known ? bed->elf_machine_code : EM_NONE);
  i_ehdrp->e_version = bed->s->ev_current;
  i_ehdrp->e_ehsize = bed->s->sizeof_ehdr;
  // The program header fields start at zero, and a relocatable layout does not touch them again
  // here.
  i_ehdrp->e_phoff = 0;
  i_ehdrp->e_phentsize = 0;
  i_ehdrp->e_phnum = 0;
  i_ehdrp->e_entry = abfd->start_address;
  i_ehdrp->e_shentsize = bed->s->sizeof_shdr;

  // The names of the three tables go in before the table's size is taken for the layout. A result
  // of -1 means the name could not be added.
  kelv_size_type keys[3] = {_kelv_elf_strtab_add(shstrtab, ".symtab", false),
                            _kelv_elf_strtab_add(shstrtab, ".strtab", false),
                            _kelv_elf_strtab_add(shstrtab, ".shstrtab", false)};
  for (kelv_size_type k : keys)
    if (k == static_cast<kelv_size_type>(-1)) return false;
  t->symtab_hdr.sh_name = static_cast<uint32_t>(keys[0]);
  t->strtab_hdr.sh_name = static_cast<uint32_t>(keys[1]);
  t->shstrtab_hdr.sh_name = static_cast<uint32_t>(keys[2]);
  return true;
}

// Gives offsets to the sections that can be placed now and then to the section header table.
// Relocation and symbol sections are marked -1, and next_file_pos ends just past the header table,
// where they are placed later.
kelv_boolean assign_file_positions_except_relocs(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  Elf_Internal_Ehdr *i_ehdrp = elf_elfheader(abfd);
  Elf_Internal_Shdr **i_shdrpp = elf_elfsections(abfd);
  unsigned int num_sec = elf_numsections(abfd);
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  file_ptr off;

  if (relocatable_layout(abfd)) {
    // There are no program headers in this layout, so section contents start right after the file
    // header.
    off = i_ehdrp->e_ehsize;
    for (unsigned int slot = 1; slot < num_sec; slot = elf_next_slot(slot)) {
      Elf_Internal_Shdr *hdr = i_shdrpp[slot];
      if (is_reloc_or_symtab(t, slot, hdr)) {
        hdr->sh_offset = -1;
        continue;
      }
      off = _kelv_elf_assign_file_position_for_section(hdr, off, true);
    }
  } else {
    if (!assign_file_positions_for_segments(abfd)) return false;
    // The segment step has already placed the sections it covers; the loop goes on from where it
    // stopped.
    off = t->next_file_pos;
    for (unsigned int slot = 1; slot < num_sec; slot = elf_next_slot(slot)) {
      Elf_Internal_Shdr *hdr = i_shdrpp[slot];
      // Thread-local no-bits data has its room only in the thread-local
      // segment, which gives it no file position of its own.
      bool tls_nobits = hdr->sh_type == SHT_NOBITS && (hdr->sh_flags & SHF_TLS) != 0;
      // Zero stands for a section not placed yet, which works because offset 0 belongs to the file
      // header. A placed section does not move the running offset.
      if (hdr->kelv_section != nullptr && hdr->kelv_section->filepos != 0) {
        hdr->sh_offset = hdr->kelv_section->filepos;
      } else if ((hdr->sh_flags & SHF_ALLOC) != 0 && !tls_nobits) {
        _kelv_error_handler(kelv_msg("%s: warning: allocated section `%s' not in segment"),
                            kelv_archive_filename(abfd),
                            hdr->kelv_section == nullptr ? "*unknown*" : hdr->kelv_section->name);
        // A paged file needs the offset and the address to agree modulo the page size, otherwise
        // modulo the section's alignment.
        kelv_vma m = (abfd->flags & KELV_D_PAGED) != 0 ? bed->maxpagesize : hdr->sh_addralign;
        // Moves forward by the smallest amount that makes them agree: offset 0x1234, address
        // 0x402010 and modulus 0x1000 add 0xddc, giving 0x2010. The zero test avoids a division by
        // zero.
        if (m != 0) off = position_after(off, (hdr->sh_addr - static_cast<kelv_vma>(off)) % m);
        off = _kelv_elf_assign_file_position_for_section(hdr, off, false);
      } else if (is_reloc_or_symtab(t, slot, hdr)) {
        hdr->sh_offset = -1;
      } else {
        off = _kelv_elf_assign_file_position_for_section(hdr, off, true);
      }
    }
  }

  kelv_vma align = static_cast<kelv_vma>(1) << bed->s->log_file_align;
  // With a log_file_align of 3 the table starts on a multiple of 8, so 0x1235 becomes 0x1238.
  off = position_after(off, align - 1) & ~static_cast<file_ptr>(align - 1);
  i_ehdrp->e_shoff = static_cast<kelv_size_type>(off);
  off = position_after(off, static_cast<kelv_vma>(i_ehdrp->e_shnum) * i_ehdrp->e_shentsize);
  t->next_file_pos = off;
  return true;
}

// Places the relocation sections still marked -1, starting at next_file_pos. Their sh_size must be
// final by then, so write_object_contents calls this after write_relocs has gone over the
// sections.
void _kelv_elf_assign_file_positions_for_relocs(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  file_ptr off = t->next_file_pos;
  Elf_Internal_Shdr **shdrpp = elf_elfsections(abfd);
  for (unsigned int slot = 1; slot < elf_numsections(abfd); slot = elf_next_slot(slot)) {
    Elf_Internal_Shdr *shdrp = shdrpp[slot];
    if ((shdrp->sh_type == SHT_REL || shdrp->sh_type == SHT_RELA) && shdrp->sh_offset == -1)
      off = _kelv_elf_assign_file_position_for_section(shdrp, off, true);
  }
  t->next_file_pos = off;
}

// Lays out the whole file once. The headers are built and numbered first, then symbols and groups
// are prepared if there is no link, and offsets are given last because they depend on the sizes.
// With link_info set, symbols and group contents are not handled here.
kelv_boolean _kelv_elf_compute_section_file_positions(kelv *abfd, kelv_link_info *link_info) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  elf_obj_tdata *t = elf_tdata(abfd);
  // A second layout could move sections whose contents are already written.
  if (abfd->output_has_begun) return true;

  if (bed->elf_backend_begin_write_processing != nullptr)
    bed->elf_backend_begin_write_processing(abfd, link_info);
  if (!prep_headers(abfd)) return false;
  if (bed->elf_backend_post_process_headers != nullptr)
    bed->elf_backend_post_process_headers(abfd, link_info);

  kelv_boolean failed = false;
  kelv_map_over_sections(abfd, elf_fake_sections, &failed);
  if (failed) return false;
  if (!assign_section_numbers(abfd)) return false;

  kelv_strtab_hash *strtab = nullptr;
  if (link_info == nullptr && abfd->symcount > 0) {
    int relocatable_p = (abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) == 0;
    if (!swap_out_syms(abfd, &strtab, relocatable_p)) return false;
  }
  if (link_info == nullptr) {
    kelv_map_over_sections(abfd, kelv_elf_set_group_contents, &failed);
    if (failed) {
      // The symbol string table belongs to this function once swap_out_syms has made it, so the
      // exits from here on free it.
      if (strtab != nullptr) _kelv_stringtab_free(strtab);
      return false;
    }
  }

  Elf_Internal_Shdr *shstrtab_hdr = &t->shstrtab_hdr;
  shstrtab_hdr->sh_type = SHT_STRTAB;
  shstrtab_hdr->sh_flags = 0;
  shstrtab_hdr->sh_addr = 0;
  // The size has to be known before offsets are given, or whatever follows the name table could
  // overlap it.
  shstrtab_hdr->sh_size = _kelv_elf_strtab_size(elf_shstrtab(abfd));
  shstrtab_hdr->sh_entsize = 0;
  shstrtab_hdr->sh_link = 0;
  shstrtab_hdr->sh_info = 0;
  shstrtab_hdr->sh_addralign = 1;

  if (!assign_file_positions_except_relocs(abfd) || !headers_fit(abfd)) {
    if (strtab != nullptr) _kelv_stringtab_free(strtab);
    return false;
  }

  // The same condition as for swap_out_syms above, so strtab has been filled in.
  if (link_info == nullptr && abfd->symcount > 0) {
    // These tables go after the section header table, in the order symbols, extended indexes if
    // there are any, then strings.
    file_ptr off = t->next_file_pos;
    off = _kelv_elf_assign_file_position_for_section(&t->symtab_hdr, off, true);
    if (t->symtab_shndx_hdr.sh_size != 0)
      off = _kelv_elf_assign_file_position_for_section(&t->symtab_shndx_hdr, off, true);
    off = _kelv_elf_assign_file_position_for_section(&t->strtab_hdr, off, true);
    t->next_file_pos = off;
    // Nothing is written at an offset the file's fields cannot hold.
    if (!headers_fit(abfd)) {
      _kelv_stringtab_free(strtab);
      return false;
    }
    // The strings are written at once because strtab is freed just below.
    bool ok = kelv_seek(abfd, t->strtab_hdr.sh_offset, SEEK_SET) == 0 &&
              _kelv_stringtab_emit(abfd, strtab);
    _kelv_stringtab_free(strtab);
    if (!ok) return false;
  }
  // Set only after full success, so that a failed layout is done again from the start on the next
  // call.
  abfd->output_has_begun = true;
  return true;
}

namespace {

// Finishes the file in a fixed order: layout if needed, relocations, contents held in headers,
// section names, and last the headers themselves, whose fields may change until then.
kelv_boolean write_object_contents(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (!abfd->output_has_begun && !_kelv_elf_compute_section_file_positions(abfd, nullptr))
    return false;

  kelv_boolean failed = false;
  kelv_map_over_sections(abfd, bed->s->write_relocs, &failed);
  if (failed) return false;
  _kelv_elf_assign_file_positions_for_relocs(abfd);
  if (!headers_fit(abfd)) return false;

  Elf_Internal_Shdr **i_shdrp = elf_elfsections(abfd);
  for (unsigned int slot = 1; slot < elf_numsections(abfd); slot = elf_next_slot(slot)) {
    Elf_Internal_Shdr *h = i_shdrp[slot];
    // The hook runs before the contents are written, so a change it makes to the header or its
    // contents still takes effect.
    if (bed->elf_backend_section_processing != nullptr)
      (void)bed->elf_backend_section_processing(abfd, h);
    // Sections with no contents in memory are skipped; their data may have come through
    // _kelv_elf_set_section_contents.
    if (h->contents != nullptr) {
      kelv_size_type amt = h->sh_size;
      if (kelv_seek(abfd, h->sh_offset, SEEK_SET) != 0 ||
          kelv_bwrite(h->contents, amt, abfd) != amt)
        return false;
    }
  }

  elf_obj_tdata *t = elf_tdata(abfd);
  if (kelv_seek(abfd, t->shstrtab_hdr.sh_offset, SEEK_SET) != 0 ||
      !_kelv_elf_strtab_emit(abfd, elf_shstrtab(abfd)))
    return false;

  if (bed->elf_backend_final_write_processing != nullptr)
    bed->elf_backend_final_write_processing(abfd, t->linker);

  // The backend hook above may have altered headers, so they are checked once more before being
  // written.
  if (!headers_fit(abfd)) return false;
  return bed->s->write_shdrs_and_ehdr(abfd);
}

}  // namespace

kelv_boolean _kelv_elf_write_object_contents(kelv *abfd) {
  kelv_boolean ok = write_object_contents(abfd);
  // A descriptor whose write failed is only dropped: its name table goes
  // now, as the clean-up that would free it is not run.
  if (!ok && elf_tdata(abfd)->strtab_ptr != nullptr) {
    _kelv_elf_strtab_free(elf_shstrtab(abfd));
    // Cleared so that _kelv_elf_close_and_cleanup does not free the table a second time.
    elf_tdata(abfd)->strtab_ptr = nullptr;
  }
  return ok;
}

// Core files take the same path; prep_headers gives them ET_CORE from the descriptor's format.
kelv_boolean _kelv_elf_write_corefile_contents(kelv *abfd) {
  return _kelv_elf_write_object_contents(abfd);
}

// The first call fixes the layout of the whole file, so section sizes must be final before any
// contents are set. This holds for a zero count too, since the layout comes before that test.
kelv_boolean _kelv_elf_set_section_contents(kelv *abfd, asection *section, const void *location,
                                            file_ptr offset, kelv_size_type count) {
  if (!abfd->output_has_begun && !_kelv_elf_compute_section_file_positions(abfd, nullptr))
    return false;
  if (count == 0) return true;
  Elf_Internal_Shdr *hdr = &elf_section_data(section)->this_hdr;
  if (kelv_seek(abfd, hdr->sh_offset + offset, SEEK_SET) != 0) return false;
  return kelv_bwrite(location, count, abfd) == count;
}

// A relocatable file counts the file header alone; otherwise the room for the program headers is
// added.
int _kelv_elf_sizeof_headers(kelv *abfd, bool reloc) {
  int ret = get_elf_backend_data(abfd)->s->sizeof_ehdr;
  if (!reloc) ret += static_cast<int>(get_program_header_size(abfd));
  return ret;
}

kelv_boolean _kelv_elf_close_and_cleanup(kelv *abfd) {
  // The format is tested first because only object and core descriptors are taken to hold ELF
  // data.
  if ((abfd->format == kelv_object || abfd->format == kelv_core) && elf_tdata(abfd) != nullptr &&
      elf_tdata(abfd)->strtab_ptr != nullptr) {
    _kelv_elf_strtab_free(elf_shstrtab(abfd));
    elf_tdata(abfd)->strtab_ptr = nullptr;
  }
  return true;
}
