// Copying ELF private data from an input descriptor to an output: gp and
// header flags, per-section ELF data, special section indices of symbols,
// and a segment map for the output rebuilt from the input's program headers.
#include <cstdlib>

#include "elf/elf-kelv.h"

namespace {

bool both_elf(const kelv *ibfd, const kelv *obfd) {
  return ibfd->xvec->flavour == kelv_target_elf_flavour &&
         obfd->xvec->flavour == kelv_target_elf_flavour && ibfd->tdata.any != nullptr &&
         obfd->tdata.any != nullptr;
}

kelv_vma seg_end(const Elf_Internal_Phdr *p, kelv_vma base) {
  return base + (p->p_memsz > p->p_filesz ? p->p_memsz : p->p_filesz);
}

kelv_size_type size_in_segment(const asection *sec, const Elf_Internal_Phdr *p) {
  if ((sec->flags & KELV_SEC_THREAD_LOCAL) != 0 && (sec->flags & KELV_SEC_HAS_CONTENTS) == 0 &&
      p->p_type != PT_TLS)
    return 0;
  return sec->_raw_size;
}

bool contained_by_vma(const asection *sec, const Elf_Internal_Phdr *p) {
  return sec->vma >= p->p_vaddr && sec->vma + size_in_segment(sec, p) <= seg_end(p, p->p_vaddr);
}

bool contained_by_lma(const asection *sec, const Elf_Internal_Phdr *p, kelv_vma base) {
  return sec->lma >= base && sec->lma + size_in_segment(sec, p) <= seg_end(p, base);
}

bool file_within(const asection *sec, const Elf_Internal_Phdr *p) {
  return static_cast<kelv_vma>(sec->filepos) >= p->p_offset &&
         static_cast<kelv_vma>(sec->filepos) + sec->_raw_size <= p->p_offset + p->p_filesz;
}

bool is_core_note(const kelv *ibfd, const asection *sec, const Elf_Internal_Phdr *p) {
  return p->p_type == PT_NOTE && ibfd->format == kelv_core && sec->vma == 0 && sec->lma == 0 &&
         file_within(sec, p);
}

bool is_interp_without_address(const asection *sec, const Elf_Internal_Phdr *p) {
  return p->p_type == PT_INTERP && p->p_vaddr == 0 && p->p_paddr == 0 && p->p_memsz == 0 &&
         p->p_filesz > 0 && (sec->flags & KELV_SEC_HAS_CONTENTS) != 0 && sec->_raw_size > 0 &&
         file_within(sec, p);
}

// Thread-local sections go into the thread-local and the load segments,
// and into the read-only-after-relocation one, which linkers start with
// the thread-local data.
bool belongs(const kelv *ibfd, const asection *sec, const Elf_Internal_Phdr *p) {
  bool contained = p->p_paddr != 0 ? contained_by_lma(sec, p, p->p_paddr) : contained_by_vma(sec, p);
  bool tls = (sec->flags & KELV_SEC_THREAD_LOCAL) != 0;
  return ((contained && (sec->flags & KELV_SEC_ALLOC) != 0) || is_core_note(ibfd, sec, p)) &&
         sec->output_section != nullptr && (p->p_type != PT_TLS || tls) &&
         (!tls || p->p_type == PT_TLS || p->p_type == PT_LOAD || p->p_type == PT_GNU_RELRO) &&
         !sec->segment_mark;
}

bool ranges_overlap(kelv_vma b1, kelv_vma e1, kelv_vma b2, kelv_vma e2) {
  return (b1 >= b2 && b1 < e2) || (e1 > b2 && e1 <= e2) || (b2 >= b1 && b2 < e1);
}

bool segments_overlap(const Elf_Internal_Phdr *a, const Elf_Internal_Phdr *b) {
  return ranges_overlap(a->p_vaddr, seg_end(a, a->p_vaddr), b->p_vaddr, seg_end(b, b->p_vaddr)) &&
         ranges_overlap(a->p_paddr, seg_end(a, a->p_paddr), b->p_paddr, seg_end(b, b->p_paddr));
}

kelv_vma round_up(kelv_vma v, kelv_vma page) {
  if (page == 0) return v;
  kelv_vma r = v + page - 1;
  if (r < v) return ~static_cast<kelv_vma>(0);
  return r / page * page;
}

}  // namespace

kelv_boolean _kelv_elf_copy_private_kelv_data(kelv *ibfd, kelv *obfd) {
  if (!both_elf(ibfd, obfd)) return true;
  elf_obj_tdata *o = elf_tdata(obfd);
  KELV_ASSERT(!o->flags_init || o->elf_header->e_flags == elf_elfheader(ibfd)->e_flags, "elf",
              1028);
  o->gp = elf_tdata(ibfd)->gp;
  o->elf_header->e_flags = elf_elfheader(ibfd)->e_flags;
  o->flags_init = true;
  return true;
}

kelv_boolean _kelv_elf_copy_private_section_data(kelv *ibfd, asection *isec, kelv *obfd,
                                                 asection *osec) {
  if (!both_elf(ibfd, obfd)) return true;
  // A relocatable object's relocation table that the reader could not
  // attach (bad entry size, symbol table link or target) stays a plain
  // section; copied as one, its records would relocate nothing.
  uint32_t itype = elf_section_data(isec)->this_hdr.sh_type;
  if ((itype == SHT_REL || itype == SHT_RELA) && elf_elfheader(ibfd)->e_type == ET_REL) {
    _kelv_error_handler(kelv_msg("%s: relocation section %s cannot be read as one"),
                        kelv_archive_filename(ibfd), isec->name);
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  if (elf_tdata(obfd)->segment_map == nullptr && elf_tdata(ibfd)->phdr != nullptr) {
    bool last_alloc = true;
    for (asection *s = isec->next; s != nullptr; s = s->next)
      if ((s->flags & KELV_SEC_ALLOC) != 0) last_alloc = false;
    if (last_alloc && !copy_private_kelv_data(ibfd, obfd)) return false;
  }
  kelv_elf_section_data *in = elf_section_data(isec);
  kelv_elf_section_data *out = elf_section_data(osec);
  out->this_hdr.sh_entsize = in->this_hdr.sh_entsize;
  // Compressed contents are copied as they are, so they stay marked so.
  out->this_hdr.sh_flags = in->this_hdr.sh_flags & SHF_COMPRESSED;
  uint32_t t = in->this_hdr.sh_type;
  if (t == SHT_SYMTAB || t == SHT_DYNSYM || t == SHT_GNU_verneed || t == SHT_GNU_verdef)
    out->this_hdr.sh_info = in->this_hdr.sh_info;
  out->next_in_group = in->next_in_group;
  out->group = in->group;
  osec->use_rela_p = isec->use_rela_p;
  return true;
}

kelv_boolean _kelv_elf_copy_private_symbol_data(kelv *ibfd, asymbol *isymarg, kelv *obfd,
                                                asymbol *osymarg) {
  if (!both_elf(ibfd, obfd)) return true;
  auto is_elf = [](const asymbol *s) {
    return s->the_kelv != nullptr && s->the_kelv->xvec->flavour == kelv_target_elf_flavour &&
           s->the_kelv->tdata.any != nullptr;
  };
  if (!is_elf(isymarg) || !is_elf(osymarg) || !kelv_is_abs_section(isymarg->section)) return true;
  auto isym = reinterpret_cast<elf_symbol_type *>(isymarg);
  auto osym = reinterpret_cast<elf_symbol_type *>(osymarg);
  const elf_obj_tdata *t = elf_tdata(ibfd);
  uint32_t shndx = isym->internal_elf_sym.st_shndx;
  if (shndx != 0) {
    if (shndx == t->symtab_section)
      shndx = 0xff40;
    else if (shndx == t->dynsymtab_section)
      shndx = 0xff41;
    else if (shndx == t->strtab_section)
      shndx = 0xff42;
    else if (shndx == t->shstrtab_section)
      shndx = 0xff43;
    else if (shndx == t->symtab_shndx_section)
      shndx = 0xff44;
    else if (shndx < SHN_LORESERVE || shndx > SHN_HIRESERVE)
      // An index of no section the copy carries (past the headers, or a
      // table that is not copied) would name another section of the
      // output, or none: the symbol is as absolute as it was read.
      shndx = SHN_ABS;
  }
  osym->internal_elf_sym.st_shndx = shndx;
  return true;
}

kelv_boolean copy_private_kelv_data(kelv *ibfd, kelv *obfd) {
  if (!both_elf(ibfd, obfd) || elf_tdata(ibfd)->phdr == nullptr) return true;
  Elf_Internal_Ehdr *iehdr = elf_elfheader(ibfd);
  const elf_backend_data *ibed = get_elf_backend_data(ibfd);
  kelv_vma maxpagesize = get_elf_backend_data(obfd)->maxpagesize;
  unsigned int num_segments = iehdr->e_phnum;
  Elf_Internal_Phdr *phdrs = elf_tdata(ibfd)->phdr;

  for (asection *s = ibfd->sections; s != nullptr; s = s->next) s->segment_mark = 0;

  // First scan: addresses for an interpreter, and overlapping loads merged.
  for (unsigned int i = 0; i < num_segments; i++) {
    Elf_Internal_Phdr *segment = &phdrs[i];
    if (segment->p_type == PT_INTERP) {
      for (asection *s = ibfd->sections; s != nullptr; s = s->next)
        if (is_interp_without_address(s, segment)) {
          segment->p_vaddr = s->vma;
          break;
        }
    }
    if (segment->p_type != PT_LOAD) continue;
    for (unsigned int j = 0; j < i; j++) {
      Elf_Internal_Phdr *segment2 = &phdrs[j];
      if (segment2->p_type != PT_LOAD || !segments_overlap(segment, segment2)) continue;
      if (segment2->p_vaddr < segment->p_vaddr) {
        kelv_vma extra = seg_end(segment, segment->p_vaddr) - seg_end(segment2, segment2->p_vaddr);
        if (seg_end(segment, segment->p_vaddr) > seg_end(segment2, segment2->p_vaddr)) {
          segment2->p_memsz += extra;
          segment2->p_filesz += extra;
        }
        segment->p_type = PT_NULL;
        i = static_cast<unsigned int>(-1);  // start the scan over
        break;
      }
      if (seg_end(segment2, segment2->p_vaddr) > seg_end(segment, segment->p_vaddr)) {
        kelv_vma extra = seg_end(segment2, segment2->p_vaddr) - seg_end(segment, segment->p_vaddr);
        segment->p_memsz += extra;
        segment->p_filesz += extra;
      }
      segment2->p_type = PT_NULL;
    }
  }

  elf_segment_map *map_first = nullptr;
  elf_segment_map **pointer_to_map = &map_first;
  elf_segment_map *phdr_adjust_seg = nullptr;
  unsigned int phdr_adjust_num = 0;
  bool phdr_included = false;
  kelv_vma hdrs_size = static_cast<kelv_vma>(iehdr->e_phnum) * iehdr->e_phentsize;

  for (unsigned int i = 0; i < num_segments; i++) {
    Elf_Internal_Phdr *segment = &phdrs[i];
    if (segment->p_type == PT_NULL) continue;

    unsigned int section_count = 0;
    for (asection *s = ibfd->sections; s != nullptr; s = s->next)
      if (belongs(ibfd, s, segment)) section_count++;

    elf_segment_map *map = _kelv_elf_new_segment(obfd, section_count);
    if (map == nullptr) return false;
    map->p_type = segment->p_type;
    map->p_flags = segment->p_flags;
    map->p_flags_valid = 1;
    map->p_paddr = segment->p_paddr;
    map->p_paddr_valid = 1;
    map->includes_filehdr = segment->p_offset == 0 && segment->p_filesz >= iehdr->e_ehsize;
    map->includes_phdrs = 0;
    if (!phdr_included || segment->p_type != PT_LOAD) {
      map->includes_phdrs = segment->p_offset <= iehdr->e_phoff &&
                            segment->p_offset + segment->p_filesz >= iehdr->e_phoff + hdrs_size;
      if (segment->p_type == PT_LOAD && map->includes_phdrs) phdr_included = true;
    }

    if (section_count == 0) {
      if (segment->p_type == PT_LOAD)
        _kelv_error_handler(
            kelv_msg("%s: warning: Empty loadable segment detected, is this intentional ?\n"),
            kelv_archive_filename(ibfd));
      map->count = 0;
      *pointer_to_map = map;
      pointer_to_map = &map->next;
      continue;
    }

    auto sections = static_cast<asection **>(
        kelv_malloc(static_cast<kelv_size_type>(section_count) * sizeof(asection *)));
    if (sections == nullptr) return false;

    // Step one: the sections that fit the segment as it stands.
    kelv_vma matching_lma = 0, suggested_lma = 0;
    unsigned int j = 0;
    for (asection *s = ibfd->sections; s != nullptr; s = s->next) {
      if (!belongs(ibfd, s, segment)) continue;
      asection *os = s->output_section;
      if (j < section_count) sections[j] = s;
      j++;
      if (segment->p_paddr == 0 && segment->p_vaddr != 0 && !ibed->want_p_paddr_set_to_zero &&
          map->count == 0 && os->lma != 0 &&
          os->vma == segment->p_vaddr + (map->includes_filehdr ? iehdr->e_ehsize : 0) +
                         (map->includes_phdrs ? hdrs_size : 0))
        map->p_paddr = segment->p_vaddr;
      if (contained_by_lma(os, segment, map->p_paddr) || is_core_note(ibfd, s, segment)) {
        if (matching_lma == 0 && os->lma != 0) matching_lma = os->lma;
        map->sections[map->count++] = os;
      } else if (suggested_lma == 0) {
        suggested_lma = os->lma;
      }
    }
    KELV_ASSERT(j == section_count, "elf", 4959);
    if (j != section_count) section_count = j < section_count ? j : section_count;

    if (map->count == section_count) {
      *pointer_to_map = map;
      pointer_to_map = &map->next;
      std::free(sections);
      continue;
    }

    // Step two: the segment starts where its first section now lies.
    map->p_paddr = matching_lma != 0 ? matching_lma : suggested_lma;
    if (map->includes_filehdr) map->p_paddr -= iehdr->e_ehsize;
    if (map->includes_phdrs) {
      map->p_paddr -= hdrs_size;
      phdr_adjust_num = iehdr->e_phnum;
      phdr_adjust_seg = map;
    }

    // Step three: new entries until every section has one.
    unsigned int left = section_count;
    while (left > 0) {
      map->count = 0;
      suggested_lma = 0;
      asection *prev = nullptr;
      for (unsigned int k = 0; k < section_count; k++) {
        asection *s = sections[k];
        if (s == nullptr) continue;
        asection *os = s->output_section;
        KELV_ASSERT(os != nullptr, "elf", 5035);
        if (os == nullptr) {
          sections[k] = nullptr;
          left--;
          continue;
        }
        if (contained_by_lma(os, segment, map->p_paddr) || is_core_note(ibfd, s, segment)) {
          bool take = true;
          if (map->count == 0) {
            kelv_vma expect = map->p_paddr + (map->includes_filehdr ? iehdr->e_ehsize : 0) +
                              (map->includes_phdrs ? hdrs_size : 0);
            // A first section that does not start the segment would leave the
            // headers misplaced; the segment then starts at the section.
            if (os->lma != expect && !map->includes_filehdr && !map->includes_phdrs)
              map->p_paddr = os->lma;
          } else {
            kelv_vma prev_end = prev->lma + prev->_raw_size;
            if (round_up(prev_end, maxpagesize) < round_up(os->lma, maxpagesize) ||
                prev_end > os->lma) {
              if (suggested_lma == 0) suggested_lma = os->lma;
              take = false;
            }
          }
          if (take) {
            map->sections[map->count++] = os;
            prev = os;
            s->segment_mark = 1;
            sections[k] = nullptr;
            left--;
          }
        } else if (suggested_lma == 0) {
          suggested_lma = os->lma;
        }
      }
      KELV_ASSERT(map->count > 0, "elf", 5084);
      *pointer_to_map = map;
      pointer_to_map = &map->next;
      if (map->count == 0) break;  // nothing placed: stop rather than loop
      if (left > 0) {
        map = _kelv_elf_new_segment(obfd, section_count);
        if (map == nullptr) {
          std::free(sections);
          return false;
        }
        map->p_type = segment->p_type;
        map->p_flags = segment->p_flags;
        map->p_flags_valid = 1;
        map->p_paddr = suggested_lma;
        map->p_paddr_valid = 1;
      }
    }
    std::free(sections);
  }

  bool all_zero = true;
  for (elf_segment_map *m = map_first; m != nullptr; m = m->next)
    if (m->p_paddr != 0) all_zero = false;
  if (all_zero)
    for (elf_segment_map *m = map_first; m != nullptr; m = m->next) m->p_paddr_valid = 0;

  elf_tdata(obfd)->segment_map = map_first;
  if (phdr_adjust_seg != nullptr) {
    unsigned int n = 0;
    for (elf_segment_map *m = map_first; m != nullptr; m = m->next) n++;
    if (n > phdr_adjust_num)
      phdr_adjust_seg->p_paddr -= static_cast<kelv_vma>(n - phdr_adjust_num) * iehdr->e_phentsize;
  }
  return true;
}
