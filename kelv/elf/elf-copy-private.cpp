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
  // A relocation table kept as a plain section: copied as one, its records
  // would relocate nothing.
  if (_kelv_elf_unattached_reloc_table(ibfd, isec)) return false;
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
  // A relocation table kept as a section (the dynamic relocations) stays
  // one; a section only named like one does not become one.
  if (t == SHT_REL || t == SHT_RELA) out->this_hdr.sh_type = t;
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

namespace {

// The segment map being rebuilt for the output from the input's program
// headers, with what the input's headers and the output's target give it.
struct segment_copy {
  kelv *ibfd;
  kelv *obfd;
  const Elf_Internal_Ehdr *iehdr;
  const elf_backend_data *ibed;
  kelv_vma maxpagesize;
  kelv_vma hdrs_size;
  elf_segment_map *first = nullptr;
  elf_segment_map **tail = &first;
  // The entry holding the program headers, moved down when the copy has
  // more segments than the input.
  elf_segment_map *phdr_adjust_seg = nullptr;
  unsigned int phdr_adjust_num = 0;
  bool phdr_included = false;

  void append(elf_segment_map *m) {
    *tail = m;
    tail = &m->next;
  }
};

// An interpreter segment without an address takes that of its section.
void give_interp_an_address(const kelv *ibfd, Elf_Internal_Phdr *segment) {
  for (asection *s = ibfd->sections; s != nullptr; s = s->next)
    if (is_interp_without_address(s, segment)) {
      segment->p_vaddr = s->vma;
      return;
    }
}

// Addresses for an interpreter, and overlapping loads merged into the
// earlier one, the other becoming PT_NULL; a merge starts the scan over.
void merge_overlapping_loads(const kelv *ibfd, Elf_Internal_Phdr *phdrs, unsigned int num_segments) {
  for (unsigned int i = 0; i < num_segments; i++) {
    Elf_Internal_Phdr *segment = &phdrs[i];
    if (segment->p_type == PT_INTERP) give_interp_an_address(ibfd, segment);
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
}

// A new map entry of the segment's type and flags at paddr, with room for
// count sections.
elf_segment_map *new_map(const segment_copy &c, const Elf_Internal_Phdr *segment,
                         unsigned int count, kelv_vma paddr) {
  elf_segment_map *map = _kelv_elf_new_segment(c.obfd, count);
  if (map == nullptr) return nullptr;
  map->p_type = segment->p_type;
  map->p_flags = segment->p_flags;
  map->p_flags_valid = 1;
  map->p_paddr = paddr;
  map->p_paddr_valid = 1;
  return map;
}

// Whether the map holds the file header and the program headers; only the
// first load that holds the program headers is marked so.
void mark_headers(segment_copy &c, elf_segment_map *map, const Elf_Internal_Phdr *segment) {
  map->includes_filehdr = segment->p_offset == 0 && segment->p_filesz >= c.iehdr->e_ehsize;
  map->includes_phdrs = 0;
  if (c.phdr_included && segment->p_type == PT_LOAD) return;
  map->includes_phdrs = segment->p_offset <= c.iehdr->e_phoff &&
                        segment->p_offset + segment->p_filesz >= c.iehdr->e_phoff + c.hdrs_size;
  if (segment->p_type == PT_LOAD && map->includes_phdrs) c.phdr_included = true;
}

// The address the map's first section lies at past the headers it holds.
kelv_vma after_headers(const segment_copy &c, const elf_segment_map *map) {
  return map->p_paddr + (map->includes_filehdr ? c.iehdr->e_ehsize : 0) +
         (map->includes_phdrs ? c.hdrs_size : 0);
}

// Step one: the segment's sections listed in sections, those that fit
// the segment as it stands placed in the map; the load address of the
// first that fits and of the first that does not are kept for step two.
unsigned int place_fitting_sections(segment_copy &c, elf_segment_map *map,
                                    const Elf_Internal_Phdr *segment, asection **sections,
                                    unsigned int section_count, kelv_vma &matching_lma,
                                    kelv_vma &suggested_lma) {
  unsigned int j = 0;
  for (asection *s = c.ibfd->sections; s != nullptr; s = s->next) {
    if (!belongs(c.ibfd, s, segment)) continue;
    asection *os = s->output_section;
    if (j < section_count) sections[j] = s;
    j++;
    if (segment->p_paddr == 0 && segment->p_vaddr != 0 && !c.ibed->want_p_paddr_set_to_zero &&
        map->count == 0 && os->lma != 0 &&
        os->vma == segment->p_vaddr + (map->includes_filehdr ? c.iehdr->e_ehsize : 0) +
                       (map->includes_phdrs ? c.hdrs_size : 0))
      map->p_paddr = segment->p_vaddr;
    if (contained_by_lma(os, segment, map->p_paddr) || is_core_note(c.ibfd, s, segment)) {
      if (matching_lma == 0 && os->lma != 0) matching_lma = os->lma;
      map->sections[map->count++] = os;
    } else if (suggested_lma == 0) {
      suggested_lma = os->lma;
    }
  }
  return j;
}

// Step two: the segment starts where its first section now lies, less the
// headers it holds.
void move_segment_start(segment_copy &c, elf_segment_map *map, kelv_vma matching_lma,
                        kelv_vma suggested_lma) {
  map->p_paddr = matching_lma != 0 ? matching_lma : suggested_lma;
  if (map->includes_filehdr) map->p_paddr -= c.iehdr->e_ehsize;
  if (map->includes_phdrs) {
    map->p_paddr -= c.hdrs_size;
    c.phdr_adjust_num = c.iehdr->e_phnum;
    c.phdr_adjust_seg = map;
  }
}

// One pass of step three: the sections not yet placed that fit the map
// at its address, each after the last without a page between, go into it
// and leave the list. The load address of the first left out is returned
// for the next entry.
kelv_vma fill_map(segment_copy &c, elf_segment_map *map, const Elf_Internal_Phdr *segment,
                  asection **sections, unsigned int section_count, unsigned int &left) {
  map->count = 0;
  kelv_vma suggested_lma = 0;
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
    if (!contained_by_lma(os, segment, map->p_paddr) && !is_core_note(c.ibfd, s, segment)) {
      if (suggested_lma == 0) suggested_lma = os->lma;
      continue;
    }
    if (map->count == 0) {
      // A first section that does not start the segment would leave the
      // headers misplaced; the segment then starts at the section.
      if (os->lma != after_headers(c, map) && !map->includes_filehdr && !map->includes_phdrs)
        map->p_paddr = os->lma;
    } else {
      kelv_vma prev_end = prev->lma + prev->_raw_size;
      if (round_up(prev_end, c.maxpagesize) < round_up(os->lma, c.maxpagesize) ||
          prev_end > os->lma) {
        if (suggested_lma == 0) suggested_lma = os->lma;
        continue;
      }
    }
    map->sections[map->count++] = os;
    prev = os;
    s->segment_mark = 1;
    sections[k] = nullptr;
    left--;
  }
  return suggested_lma;
}

// Step three: new entries until every section has one.
bool place_moved_sections(segment_copy &c, elf_segment_map *map, const Elf_Internal_Phdr *segment,
                          asection **sections, unsigned int section_count) {
  unsigned int left = section_count;
  while (left > 0) {
    kelv_vma suggested_lma = fill_map(c, map, segment, sections, section_count, left);
    KELV_ASSERT(map->count > 0, "elf", 5084);
    c.append(map);
    if (map->count == 0) break;  // nothing placed: stop rather than loop
    if (left > 0) {
      map = new_map(c, segment, section_count, suggested_lma);
      if (map == nullptr) return false;
    }
  }
  return true;
}

// The map entries of one input segment: one when its sections fit it as
// they lie in the output, else as many as the moved sections need.
bool map_segment(segment_copy &c, const Elf_Internal_Phdr *segment) {
  unsigned int section_count = 0;
  for (asection *s = c.ibfd->sections; s != nullptr; s = s->next)
    if (belongs(c.ibfd, s, segment)) section_count++;

  elf_segment_map *map = new_map(c, segment, section_count, segment->p_paddr);
  if (map == nullptr) return false;
  mark_headers(c, map, segment);
  if (section_count == 0) {
    if (segment->p_type == PT_LOAD)
      _kelv_error_handler(
          kelv_msg("%s: warning: Empty loadable segment detected, is this intentional ?\n"),
          kelv_archive_filename(c.ibfd));
    // A segment of headers alone keeps its address: no section gives it.
    map->p_vaddr = segment->p_vaddr;
    map->p_vaddr_valid = 1;
    map->count = 0;
    c.append(map);
    return true;
  }

  kelv_heap_ptr<asection *> sections(static_cast<asection **>(
      kelv_malloc(static_cast<kelv_size_type>(section_count) * sizeof(asection *))));
  if (sections == nullptr) return false;
  kelv_vma matching_lma = 0, suggested_lma = 0;
  unsigned int j = place_fitting_sections(c, map, segment, sections.get(), section_count,
                                          matching_lma, suggested_lma);
  KELV_ASSERT(j == section_count, "elf", 4959);
  if (j != section_count) section_count = j < section_count ? j : section_count;
  if (map->count == section_count) {
    c.append(map);
    return true;
  }
  move_segment_start(c, map, matching_lma, suggested_lma);
  return place_moved_sections(c, map, segment, sections.get(), section_count);
}

// Physical addresses that are all zero are not valid ones.
void drop_zero_paddrs(elf_segment_map *first) {
  for (elf_segment_map *m = first; m != nullptr; m = m->next)
    if (m->p_paddr != 0) return;
  for (elf_segment_map *m = first; m != nullptr; m = m->next) m->p_paddr_valid = 0;
}

// The entry holding the program headers moves down by the headers the
// copy has beyond the input's.
void adjust_for_more_headers(const segment_copy &c) {
  if (c.phdr_adjust_seg == nullptr) return;
  unsigned int n = 0;
  for (elf_segment_map *m = c.first; m != nullptr; m = m->next) n++;
  if (n > c.phdr_adjust_num)
    c.phdr_adjust_seg->p_paddr -=
        static_cast<kelv_vma>(n - c.phdr_adjust_num) * c.iehdr->e_phentsize;
}

}  // namespace

kelv_boolean copy_private_kelv_data(kelv *ibfd, kelv *obfd) {
  if (!both_elf(ibfd, obfd) || elf_tdata(ibfd)->phdr == nullptr) return true;
  const Elf_Internal_Ehdr *iehdr = elf_elfheader(ibfd);
  segment_copy c{ibfd, obfd, iehdr, get_elf_backend_data(ibfd),
                 get_elf_backend_data(obfd)->maxpagesize,
                 static_cast<kelv_vma>(iehdr->e_phnum) * iehdr->e_phentsize};
  const unsigned int num_segments = iehdr->e_phnum;
  Elf_Internal_Phdr *phdrs = elf_tdata(ibfd)->phdr;

  for (asection *s = ibfd->sections; s != nullptr; s = s->next) s->segment_mark = 0;
  merge_overlapping_loads(ibfd, phdrs, num_segments);
  for (unsigned int i = 0; i < num_segments; i++)
    if (phdrs[i].p_type != PT_NULL && !map_segment(c, &phdrs[i])) return false;
  drop_zero_paddrs(c.first);
  elf_tdata(obfd)->segment_map = c.first;
  adjust_for_more_headers(c);
  return true;
}
