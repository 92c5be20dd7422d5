// The segment map of an executable, shared object or core file: which
// sections go into which program header, how many headers are needed, and
// the placement of segments and their sections in the file.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "elf/elf-kelv.h"

namespace {

bool starts_with(const char *s, const char *prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Rounds up to a multiple of `page`; an overflow gives the largest address.
kelv_vma round_up(kelv_vma v, kelv_vma page) {
  if (page == 0) return v;
  kelv_vma r = v + page - 1;
  if (r < v) return ~static_cast<kelv_vma>(0);
  return r / page * page;
}

kelv_vma round_down(kelv_vma v, kelv_vma page) { return page == 0 ? v : v / page * page; }

// An entry of `count` sections taken from `secs`.
elf_segment_map *make_mapping(kelv *abfd, asection **secs, unsigned int from, unsigned int to,
                              bool phdr) {
  elf_segment_map *m = _kelv_elf_new_segment(abfd, to - from);
  if (m == nullptr) return nullptr;
  m->p_type = PT_LOAD;
  for (unsigned int i = from; i < to; i++) m->sections[i - from] = secs[i];
  m->count = to - from;
  if (from == 0 && phdr) {
    m->includes_filehdr = 1;
    m->includes_phdrs = 1;
  }
  return m;
}

kelv_size_type tls_link_order_end(const asection *sec) {
  kelv_size_type end = 0;
  for (kelv_link_order *o = sec->link_order_head; o != nullptr; o = o->next)
    if (o->offset + o->size > end) end = o->offset + o->size;
  return end;
}


// Where the placement of one segment's sections has got to: the file
// offset, the virtual offset that no-bits sections advance, and what the
// rules depend on.
struct SegmentCursor {
  file_ptr off, voff;
  bool paged, core;
  kelv_vma maxpagesize;
};

// A thread-local section without contents takes no room in a segment
// other than the thread-local one: its space is per thread.
bool takes_room(const asection *sec, const Elf_Internal_Phdr *p) {
  return (sec->flags & KELV_SEC_LOAD) != 0 || (sec->flags & KELV_SEC_THREAD_LOCAL) == 0 ||
         p->p_type == PT_TLS;
}

// Places section i of entry m: its file position, and what it adds to the
// sizes, alignment and flags of its program header p.
bool place_section(Elf_Internal_Phdr *p, const elf_segment_map *m, unsigned int i,
                   SegmentCursor *at) {
  asection *sec = m->sections[i];
  flagword flags = sec->flags;
  kelv_vma align = sec->alignment_power >= 64 ? 0 : static_cast<kelv_vma>(1) << sec->alignment_power;
  const bool in_file = p->p_type == PT_LOAD || (p->p_type == PT_NOTE && at->core);

  // Contents after no-bits sections in a load segment: the file holds
  // zeros for the no-bits run, so that every section lies as far from the
  // segment's start in the file as in memory and a loader that maps the
  // segment finds it.
  if (p->p_type == PT_LOAD && (flags & KELV_SEC_LOAD) != 0 && p->p_memsz > p->p_filesz) {
    kelv_vma end = p->p_offset + p->p_memsz;
    if (static_cast<kelv_vma>(at->off) < end) at->off = static_cast<file_ptr>(end);
    p->p_filesz = p->p_memsz;
  }

  // The gap before a section belongs to the segment whatever its type; it
  // is in the file only before contents.
  if (takes_room(sec, p) && p->p_paddr + p->p_memsz < sec->lma) {
    kelv_vma adjust = sec->lma - (p->p_paddr + p->p_memsz);
    p->p_memsz += adjust;
    if (in_file) {
      at->off += static_cast<file_ptr>(adjust);
      at->voff += static_cast<file_ptr>(adjust);
    }
    if ((flags & KELV_SEC_LOAD) != 0) p->p_filesz += adjust;
  }

  if (p->p_type == PT_LOAD) {
    kelv_vma adjust = 0;
    // A no-bits section that starts below where the segment has got to (an
    // empty one at the address of a loaded section sorted before it) adds
    // nothing; its file position is where its address falls.
    bool below = false;
    if ((flags & KELV_SEC_LOAD) != 0) {
      kelv_vma end = p->p_paddr + p->p_memsz;
      adjust = sec->lma > end ? sec->lma - end : 0;
    } else if ((flags & KELV_SEC_ALLOC) != 0 && takes_room(sec, p)) {
      below = sec->vma >= p->p_vaddr && sec->vma - p->p_vaddr < p->p_memsz;
      kelv_vma mod = at->paged ? at->maxpagesize : align;
      if (!below && mod != 0) adjust = (sec->vma - static_cast<kelv_vma>(at->voff)) % mod;
    }
    if (adjust != 0) {
      if (i == 0) {
        _kelv_error_handler(
            kelv_msg("Error: First section in segment (%s) starts at 0x%x whereas the segment starts at 0x%x"),
            sec->name, static_cast<unsigned int>(sec->lma), static_cast<unsigned int>(p->p_paddr));
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      p->p_memsz += adjust;
      at->off += static_cast<file_ptr>(adjust);
      at->voff += static_cast<file_ptr>(adjust);
      if ((flags & KELV_SEC_LOAD) != 0) p->p_filesz += adjust;
    }
    sec->filepos =
        below ? static_cast<file_ptr>(p->p_offset + (sec->vma - p->p_vaddr)) : at->off;
    if ((flags & (KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS)) != 0)
      at->off += static_cast<file_ptr>(sec->_raw_size);
    if ((flags & KELV_SEC_ALLOC) != 0 &&
        !((flags & KELV_SEC_THREAD_LOCAL) != 0 && (flags & KELV_SEC_LOAD) == 0))
      at->voff += static_cast<file_ptr>(sec->_raw_size);
  }

  if (p->p_type == PT_NOTE && at->core) {
    if (i == 0) {
      sec->filepos = at->off;
      p->p_filesz = sec->_raw_size;
      at->off += static_cast<file_ptr>(sec->_raw_size);
      at->voff = at->off;
    } else {
      sec->flags = 0;
      sec->filepos = 0;
      sec->_raw_size = 0;
      flags = 0;
    }
    p->p_memsz = 0;
    p->p_align = 1;
  } else {
    if (takes_room(sec, p)) p->p_memsz += sec->_raw_size;
    if ((flags & KELV_SEC_LOAD) != 0) p->p_filesz += sec->_raw_size;
    if (p->p_type == PT_TLS && sec->_raw_size == 0 && (flags & KELV_SEC_HAS_CONTENTS) == 0)
      p->p_memsz += tls_link_order_end(sec);
    if (align > p->p_align && !(p->p_type == PT_LOAD && at->paged)) p->p_align = align;
  }

  if (!m->p_flags_valid) {
    p->p_flags |= PF_R;
    if ((flags & KELV_SEC_CODE) != 0) p->p_flags |= PF_X;
    if ((flags & KELV_SEC_READONLY) == 0) p->p_flags |= PF_W;
  }
  return true;
}
}  // namespace

elf_segment_map *_kelv_elf_new_segment(kelv *abfd, unsigned int count) {
  kelv_size_type amt = sizeof(elf_segment_map) +
                       (count > 0 ? static_cast<kelv_size_type>(count) - 1 : 0) * sizeof(asection *);
  return static_cast<elf_segment_map *>(kelv_zalloc(abfd, amt));
}

int elf_sort_sections(const void *arg1, const void *arg2) {
  const asection *sec1 = *static_cast<const asection *const *>(arg1);
  const asection *sec2 = *static_cast<const asection *const *>(arg2);
  if (sec1->lma < sec2->lma) return -1;
  if (sec1->lma > sec2->lma) return 1;
  if (sec1->vma < sec2->vma) return -1;
  if (sec1->vma > sec2->vma) return 1;

  auto loaded = [](const asection *s) {
    return (s->flags & (KELV_SEC_LOAD | KELV_SEC_THREAD_LOCAL)) != 0;
  };
  if (loaded(sec1)) {
    if (!loaded(sec2)) return -1;
  } else if (loaded(sec2)) {
    return 1;
  } else if (sec1->target_index != sec2->target_index) {
    return sec1->target_index - sec2->target_index;
  }

  kelv_size_type size1 = (sec1->flags & KELV_SEC_LOAD) != 0 ? sec1->_raw_size : 0;
  kelv_size_type size2 = (sec2->flags & KELV_SEC_LOAD) != 0 ? sec2->_raw_size : 0;
  if (size1 < size2) return -1;
  if (size1 > size2) return 1;
  return sec1->target_index - sec2->target_index;
}

namespace {

// The segment list as it is built, in program header order.
struct segment_list {
  elf_segment_map *first = nullptr;
  elf_segment_map **tail = &first;
  void append(elf_segment_map *m) {
    *tail = m;
    tail = &m->next;
  }
};

// A segment of one section.
bool add_section_segment(kelv *abfd, segment_list &list, uint32_t type, asection *sec) {
  elf_segment_map *m = _kelv_elf_new_segment(abfd, 1);
  if (m == nullptr) return false;
  m->p_type = type;
  m->count = 1;
  m->sections[0] = sec;
  list.append(m);
  return true;
}

// PT_PHDR and PT_INTERP for a program with an interpreter.
bool map_interpreter(kelv *abfd, segment_list &list) {
  asection *interp = kelv_get_section_by_name(abfd, ".interp");
  if (interp == nullptr || (interp->flags & KELV_SEC_LOAD) == 0) return true;
  elf_segment_map *m = _kelv_elf_new_segment(abfd, 0);
  if (m == nullptr) return false;
  m->p_type = PT_PHDR;
  m->p_flags = PF_R | PF_X;
  m->p_flags_valid = 1;
  m->includes_phdrs = 1;
  list.append(m);
  return add_section_segment(abfd, list, PT_INTERP, interp);
}

// The load segments over the allocated sections in address order: a new
// one where the distance between addresses changes, a page is skipped,
// loaded contents follow unloaded ones, or writable data starts on a new
// page after read-only contents.
bool map_load_segments(kelv *abfd, segment_list &list, asection **sections, unsigned int count) {
  elf_obj_tdata *t = elf_tdata(abfd);
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  kelv_vma maxpagesize = bed->maxpagesize;
  kelv_size_type phdr_size = t->program_header_size;
  if (phdr_size == 0) phdr_size = bed->s->sizeof_phdr;
  bool phdr_in_segment = true;
  if (count > 0 && ((abfd->flags & KELV_D_PAGED) == 0 || sections[0]->lma < phdr_size ||
                    (maxpagesize != 0 && sections[0]->lma % maxpagesize < phdr_size % maxpagesize)))
    phdr_in_segment = false;

  asection *last_hdr = nullptr;
  unsigned int phdr_index = 0;
  bool writable = false;
  for (unsigned int i = 0; i < count; i++) {
    asection *hdr = sections[i];
    bool new_segment = false;
    if (last_hdr != nullptr) {
      if (hdr->lma - hdr->vma != last_hdr->lma - last_hdr->vma)
        new_segment = true;
      else if (round_up(last_hdr->lma + last_hdr->_raw_size, maxpagesize) <
               round_up(hdr->lma, maxpagesize))
        new_segment = true;
      else if ((last_hdr->flags & KELV_SEC_LOAD) == 0 && (hdr->flags & KELV_SEC_LOAD) != 0)
        new_segment = true;
      else if ((abfd->flags & KELV_D_PAGED) != 0 && !writable &&
               (hdr->flags & KELV_SEC_READONLY) == 0 &&
               round_down(last_hdr->lma + last_hdr->_raw_size - 1, maxpagesize) !=
                   round_down(hdr->lma, maxpagesize))
        new_segment = true;
    }
    if (last_hdr != nullptr && new_segment) {
      elf_segment_map *m = make_mapping(abfd, sections, phdr_index, i, phdr_in_segment);
      if (m == nullptr) return false;
      list.append(m);
      writable = (hdr->flags & KELV_SEC_READONLY) == 0;
      phdr_index = i;
      phdr_in_segment = false;
    } else if ((hdr->flags & KELV_SEC_READONLY) == 0) {
      writable = true;
    }
    last_hdr = hdr;
  }
  if (count == 0) return true;
  elf_segment_map *m = make_mapping(abfd, sections, phdr_index, count, phdr_in_segment);
  if (m == nullptr) return false;
  list.append(m);
  return true;
}

// PT_NOTE for each loaded note section, and one PT_TLS over the
// thread-local sections.
bool map_notes_and_tls(kelv *abfd, segment_list &list) {
  unsigned int tls_count = 0;
  asection *first_tls = nullptr;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_LOAD) != 0 && starts_with(s->name, ".note") &&
        !add_section_segment(abfd, list, PT_NOTE, s))
      return false;
    if ((s->flags & KELV_SEC_THREAD_LOCAL) != 0) {
      if (first_tls == nullptr) first_tls = s;
      tls_count++;
    }
  }
  if (tls_count == 0) return true;
  elf_segment_map *m = _kelv_elf_new_segment(abfd, tls_count);
  if (m == nullptr) return false;
  m->p_type = PT_TLS;
  m->count = tls_count;
  m->p_flags = PF_R;
  m->p_flags_valid = 1;
  asection *s = first_tls;
  for (unsigned int i = 0; i < tls_count && s != nullptr; i++, s = s->next) {
    m->sections[i] = s;
    KELV_ASSERT((s->flags & KELV_SEC_THREAD_LOCAL) != 0, "elf", 3491);
  }
  list.append(m);
  return true;
}

// PT_GNU_EH_FRAME over a loaded frame header, and PT_GNU_STACK when the
// stack's flags are set.
bool map_frame_and_stack(kelv *abfd, segment_list &list) {
  elf_obj_tdata *t = elf_tdata(abfd);
  asection *ehf = t->eh_frame_hdr;
  if (ehf != nullptr && ehf->output_section != nullptr &&
      (ehf->output_section->flags & KELV_SEC_LOAD) != 0 &&
      !add_section_segment(abfd, list, PT_GNU_EH_FRAME, ehf->output_section))
    return false;
  if (t->stack_flags == 0) return true;
  elf_segment_map *m = _kelv_elf_new_segment(abfd, 0);
  if (m == nullptr) return false;
  m->p_type = PT_GNU_STACK;
  m->p_flags = t->stack_flags;
  m->p_flags_valid = 1;
  list.append(m);
  return true;
}

}  // namespace

kelv_boolean map_sections_to_segments(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  if (t->segment_map != nullptr || abfd->section_count == 0) return true;

  std::unique_ptr<asection *, decltype(&std::free)> sections(
      static_cast<asection **>(
          kelv_malloc(static_cast<kelv_size_type>(abfd->section_count) * sizeof(asection *))),
      std::free);
  if (sections == nullptr) return false;
  unsigned int count = 0;
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KELV_SEC_ALLOC) != 0 && count < abfd->section_count) sections.get()[count++] = s;
  std::qsort(sections.get(), count, sizeof(asection *), elf_sort_sections);

  segment_list list;
  asection *dynsec = kelv_get_section_by_name(abfd, ".dynamic");
  if (!map_interpreter(abfd, list) || !map_load_segments(abfd, list, sections.get(), count) ||
      (dynsec != nullptr && (dynsec->flags & KELV_SEC_LOAD) != 0 &&
       !add_section_segment(abfd, list, PT_DYNAMIC, dynsec)) ||
      !map_notes_and_tls(abfd, list) || !map_frame_and_stack(abfd, list))
    return false;
  t->segment_map = list.first;
  return true;
}

kelv_size_type get_program_header_size(kelv *abfd) {
  elf_obj_tdata *t = elf_tdata(abfd);
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (t->program_header_size != 0) return t->program_header_size;

  kelv_size_type segs = 0;
  if (t->segment_map != nullptr) {
    for (elf_segment_map *m = elf_seg_map(abfd); m != nullptr; m = m->next) segs++;
    t->program_header_size = segs * bed->s->sizeof_phdr;
    return t->program_header_size;
  }

  segs = 2;
  asection *s = kelv_get_section_by_name(abfd, ".interp");
  if (s != nullptr && (s->flags & KELV_SEC_LOAD) != 0) segs += 2;
  if (kelv_get_section_by_name(abfd, ".dynamic") != nullptr) segs++;
  if (t->eh_frame_hdr != nullptr) segs++;
  if (t->stack_flags != 0) segs++;
  bool tls = false;
  const asection *last_alloc = nullptr;
  for (s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_LOAD) != 0 && starts_with(s->name, ".note")) segs++;
    if ((s->flags & KELV_SEC_THREAD_LOCAL) != 0) tls = true;
    if ((s->flags & KELV_SEC_ALLOC) == 0) continue;
    // Loaded sections after thread-local ones that are not loaded (.tbss)
    // open a load segment of their own.
    if (last_alloc != nullptr && (s->flags & KELV_SEC_LOAD) != 0 &&
        (last_alloc->flags & (KELV_SEC_THREAD_LOCAL | KELV_SEC_LOAD)) == KELV_SEC_THREAD_LOCAL)
      segs++;
    last_alloc = s;
  }
  if (tls) segs++;
  if (bed->elf_backend_additional_program_headers != nullptr) {
    int a = bed->elf_backend_additional_program_headers(abfd);
    if (a == -1) _kelv_abort("elf", 4153, "get_program_header_size");
    segs += static_cast<kelv_size_type>(a);
  }
  t->program_header_size = segs * bed->s->sizeof_phdr;
  return t->program_header_size;
}

namespace {

// What the phases of placing the segments share.
struct segment_layout {
  kelv *abfd;
  elf_obj_tdata *t;
  const elf_backend_data *bed;
  Elf_Internal_Ehdr *i_ehdrp;
  kelv_vma maxpagesize;
  bool paged, core;
  kelv_size_type phsize = 0;  // one program header
  kelv_vma ehsize = 0;        // the file header
  unsigned int count = 0;     // segments
  kelv_size_type alloc = 0;   // program headers room is made for
  Elf_Internal_Phdr *phdrs = nullptr;
  file_ptr off = 0;
  kelv_vma filehdr_vaddr = 0, filehdr_paddr = 0, phdrs_vaddr = 0, phdrs_paddr = 0;
};

unsigned int segment_count(const kelv *abfd) {
  unsigned int n = 0;
  for (elf_segment_map *m = elf_seg_map(abfd); m != nullptr; m = m->next) n++;
  return n;
}

// The segment map: made from the sections, or a given one keeping only
// allocated sections in its load segments; then the back end's changes.
// Entries the back end drops from a given map (a copy's) leave their room
// in the program header table, written as null headers, so that the
// segments that hold the headers keep their sizes.
bool ready_segment_map(kelv *abfd) {
  const bool given = elf_tdata(abfd)->segment_map != nullptr;
  if (!given) {
    if (!map_sections_to_segments(abfd)) return false;
  } else {
    for (elf_segment_map *m = elf_seg_map(abfd); m != nullptr; m = m->next) {
      if (m->p_type != PT_LOAD) continue;
      unsigned int j = 0;
      for (unsigned int i = 0; i < m->count; i++)
        if ((m->sections[i]->flags & KELV_SEC_ALLOC) != 0) m->sections[j++] = m->sections[i];
      m->count = j;
    }
  }
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  const unsigned int before = segment_count(abfd);
  if (bed->elf_backend_modify_segment_map != nullptr && !bed->elf_backend_modify_segment_map(abfd))
    return false;
  elf_obj_tdata *t = elf_tdata(abfd);
  if (given && t->program_header_size == 0 && segment_count(abfd) < before)
    t->program_header_size = static_cast<kelv_size_type>(before) * bed->s->sizeof_phdr;
  return true;
}

// The program header count in the file header and the room for the
// headers; false when they do not fit the field or the room made earlier.
bool make_header_room(segment_layout &sl) {
  if (sl.count > 0xffff) {
    _kelv_error_handler(kelv_msg("%s: too many program headers (%u)"),
                        kelv_archive_filename(sl.abfd), sl.count);
    kelv_set_error(kelv_error_file_too_big);
    return false;
  }
  sl.alloc = sl.t->program_header_size / sl.phsize;
  if (sl.alloc != 0 && sl.count > sl.alloc) {
    _kelv_error_handler(kelv_msg("%s: Not enough room for program headers (allocated %u, need %u)"),
                        kelv_archive_filename(sl.abfd), static_cast<unsigned int>(sl.alloc),
                        sl.count);
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  if (sl.alloc == 0) sl.alloc = sl.count;
  sl.phdrs = static_cast<Elf_Internal_Phdr *>(
      kelv_zalloc(sl.abfd, sl.alloc * sizeof(Elf_Internal_Phdr)));
  if (sl.phdrs == nullptr) return false;
  sl.off = static_cast<file_ptr>(sl.ehsize + sl.alloc * sl.phsize);
  return true;
}

// A segment's sections sorted, the file offset moved to its first
// section's alignment, and its addresses and alignment set.
void start_segment(segment_layout &sl, elf_segment_map *m, Elf_Internal_Phdr *p) {
  if (m->count > 1 && !(sl.core && m->p_type == PT_NOTE))
    std::qsort(m->sections, m->count, sizeof(asection *), elf_sort_sections);
  p->p_type = m->p_type;
  p->p_flags = m->p_flags;

  // A supplied physical start below the first section (a section of the
  // segment was left out) opens the segment with a gap; its virtual start
  // moves down by the same amount, so that both describe the same bytes.
  kelv_vma gap = 0;
  if (m->p_paddr_valid && m->count > 0 && !m->includes_filehdr && !m->includes_phdrs &&
      p->p_type == PT_LOAD && m->sections[0]->lma > m->p_paddr &&
      m->sections[0]->lma - m->p_paddr <= m->sections[0]->vma)
    gap = m->sections[0]->lma - m->p_paddr;

  // The file offset agrees with the segment's start, so that the gap then
  // brings the first section to the offset its address wants.
  if (p->p_type == PT_LOAD && m->count > 0 && (m->sections[0]->flags & KELV_SEC_ALLOC) != 0) {
    kelv_vma start = m->sections[0]->vma - gap;
    kelv_vma adjust;
    if (sl.paged && sl.maxpagesize != 0) {
      adjust = (start - static_cast<kelv_vma>(sl.off)) % sl.maxpagesize;
    } else {
      unsigned int align_power = 0;
      for (unsigned int i = 0; i < m->count; i++)
        if (m->sections[i]->alignment_power > align_power)
          align_power = m->sections[i]->alignment_power;
      kelv_vma a = align_power >= 64 ? 0 : static_cast<kelv_vma>(1) << align_power;
      adjust = a == 0 ? 0 : (start - static_cast<kelv_vma>(sl.off)) % a;
    }
    sl.off += static_cast<file_ptr>(adjust);
  }

  p->p_vaddr = m->count != 0 ? m->sections[0]->vma - gap : m->p_vaddr_valid ? m->p_vaddr : 0;
  if (m->p_paddr_valid)
    p->p_paddr = m->p_paddr;
  else
    p->p_paddr = m->count == 0 ? 0 : m->sections[0]->lma;
  if (p->p_type == PT_LOAD && sl.paged)
    p->p_align = sl.maxpagesize;
  else if (m->count == 0)
    p->p_align = static_cast<kelv_vma>(1) << sl.bed->s->log_file_align;
  else
    p->p_align = 0;
  p->p_offset = 0;
  p->p_filesz = 0;
  p->p_memsz = 0;
}

// A segment that includes the file header and/or the program headers:
// it starts below its first section by their size; false when there is
// no room below it.
bool include_headers(segment_layout &sl, elf_segment_map *m, Elf_Internal_Phdr *p) {
  const kelv_vma off = static_cast<kelv_vma>(sl.off);
  if (m->includes_filehdr) {
    if (!m->p_flags_valid) p->p_flags |= PF_R;
    p->p_offset = 0;
    p->p_filesz = sl.ehsize;
    p->p_memsz = sl.ehsize;
    if (m->count > 0) {
      KELV_ASSERT(p->p_type == PT_LOAD, "elf", 3786);
      if (p->p_vaddr < off) {
        _kelv_error_handler(kelv_msg("%s: Not enough room for program headers, try linking with -N"),
                            kelv_archive_filename(sl.abfd));
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      p->p_vaddr -= off;
      if (!m->p_paddr_valid) p->p_paddr -= off;
    }
    if (p->p_type == PT_LOAD) {
      sl.filehdr_vaddr = p->p_vaddr;
      sl.filehdr_paddr = p->p_paddr;
    }
  }

  if (m->includes_phdrs) {
    if (!m->p_flags_valid) p->p_flags |= PF_R;
    if (m->includes_filehdr) {
      if (p->p_type == PT_LOAD) {
        sl.phdrs_vaddr = p->p_vaddr + sl.ehsize;
        sl.phdrs_paddr = p->p_paddr + sl.ehsize;
      }
    } else {
      p->p_offset = sl.ehsize;
      if (m->count > 0) {
        KELV_ASSERT(p->p_type == PT_LOAD, "elf", 3827);
        p->p_vaddr -= off - p->p_offset;
        if (!m->p_paddr_valid) p->p_paddr -= off - p->p_offset;
      }
      if (p->p_type == PT_LOAD) {
        sl.phdrs_vaddr = p->p_vaddr;
        sl.phdrs_paddr = p->p_paddr;
      } else {
        sl.phdrs_vaddr = sl.maxpagesize + sl.ehsize;
      }
    }
    p->p_filesz += sl.alloc * sl.phsize;
    p->p_memsz += sl.alloc * sl.phsize;
  }
  return true;
}

// A loaded segment's (or a core file's note's) file offset, then its
// sections placed in it.
bool place_segment_sections(segment_layout &sl, elf_segment_map *m, Elf_Internal_Phdr *p) {
  if (p->p_type == PT_LOAD || (p->p_type == PT_NOTE && sl.core)) {
    if (!m->includes_filehdr && !m->includes_phdrs) {
      p->p_offset = static_cast<kelv_vma>(sl.off);
    } else {
      kelv_vma adjust = static_cast<kelv_vma>(sl.off) - (p->p_offset + p->p_filesz);
      p->p_filesz += adjust;
      p->p_memsz += adjust;
    }
  }
  SegmentCursor at{sl.off, sl.off, sl.paged, sl.core, sl.maxpagesize};
  for (unsigned int i = 0; i < m->count; i++)
    if (!place_section(p, m, i, &at)) return false;
  sl.off = at.off;
  return true;
}

// Segments other than loads start at their first section's file offset;
// a segment of headers only takes the headers' addresses.
void finish_segments(segment_layout &sl) {
  Elf_Internal_Phdr *p = sl.phdrs;
  for (elf_segment_map *m = elf_seg_map(sl.abfd); m != nullptr; m = m->next, p++) {
    if (m->count != 0) {
      if (p->p_type != PT_LOAD && (p->p_type != PT_NOTE || !sl.core)) {
        KELV_ASSERT(!m->includes_filehdr && !m->includes_phdrs, "elf", 4021);
        p->p_offset = static_cast<kelv_vma>(m->sections[0]->filepos);
      }
    } else if (m->includes_filehdr) {
      p->p_vaddr = sl.filehdr_vaddr;
      if (!m->p_paddr_valid) p->p_paddr = sl.filehdr_paddr;
    } else if (m->includes_phdrs) {
      p->p_vaddr = sl.phdrs_vaddr;
      if (!m->p_paddr_valid) p->p_paddr = sl.phdrs_paddr;
    }
  }
}

// A 32-bit file's program headers hold 32-bit fields: a value past them
// fails the write. The room left over holds PT_NULL headers (already zero).
bool fields_fit(const segment_layout &sl) {
  if (sl.bed->s->elfclass == ELFCLASS64) return true;
  for (kelv_size_type i = 0; i < sl.alloc; i++) {
    const Elf_Internal_Phdr &h = sl.phdrs[i];
    kelv_vma words[] = {h.p_offset, h.p_filesz, h.p_memsz, h.p_align};
    for (kelv_vma w : words) {
      if (w > 0xffffffffu) {
        _kelv_error_handler(kelv_msg("%s: program header field 0x%llx does not fit the file's fields"),
                            kelv_archive_filename(sl.abfd), static_cast<unsigned long long>(w));
        kelv_set_error(kelv_error_file_too_big);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

kelv_boolean assign_file_positions_for_segments(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  Elf_Internal_Ehdr *i_ehdrp = elf_elfheader(abfd);
  segment_layout sl{abfd, elf_tdata(abfd), bed, i_ehdrp, bed->maxpagesize,
                    (abfd->flags & KELV_D_PAGED) != 0, i_ehdrp->e_type == ET_CORE};
  if (!ready_segment_map(abfd)) return false;

  for (elf_segment_map *m = elf_seg_map(abfd); m != nullptr; m = m->next) sl.count++;
  sl.phsize = bed->s->sizeof_phdr;
  sl.ehsize = bed->s->sizeof_ehdr;
  i_ehdrp->e_phoff = bed->s->sizeof_ehdr;
  i_ehdrp->e_phentsize = static_cast<uint32_t>(sl.phsize);
  i_ehdrp->e_phnum = sl.count;
  if (sl.count == 0) return true;
  if (!make_header_room(sl)) return false;

  Elf_Internal_Phdr *p = sl.phdrs;
  for (elf_segment_map *m = elf_seg_map(abfd); m != nullptr; m = m->next, p++) {
    start_segment(sl, m, p);
    if (!include_headers(sl, m, p) || !place_segment_sections(sl, m, p)) return false;
  }
  finish_segments(sl);
  if (!fields_fit(sl)) return false;

  sl.t->phdr = sl.phdrs;
  sl.t->next_file_pos = sl.off;
  if (kelv_seek(abfd, static_cast<file_ptr>(sl.ehsize), SEEK_SET) != 0) return false;
  return bed->s->write_out_phdrs(abfd, sl.phdrs, static_cast<unsigned int>(sl.alloc)) == 0;
}
