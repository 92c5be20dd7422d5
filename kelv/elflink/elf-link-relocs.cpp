// Relocations in an ELF link: reading an input section's relocations,
// sizing and filling the output relocation sections, renumbering their
// symbols, and sorting the dynamic relocations.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/libkelv.h"
#include "elflink/elf-link.h"

namespace {

using swap_in_fn = void (*)(kelv *, const unsigned char *, Elf_Internal_Rela *);
using swap_out_fn = void (*)(kelv *, const Elf_Internal_Rela *, unsigned char *);

// Reads the records of one relocation header into at most `room` internal
// records; *used gets the number filled.
bool read_relocs_from_section(kelv *abfd, const Elf_Internal_Shdr *hdr, kelv_byte *external,
                              Elf_Internal_Rela *internal, kelv_size_type room,
                              kelv_size_type *used) {
  *used = 0;
  // An absent table counts as an empty one, so the caller can pass rel_hdr2 without testing it
  // first.
  if (hdr == nullptr) return true;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // The entry size alone tells REL records from RELA ones. Any other size is refused here, because
  // the swap routines read fixed layouts and the count below divides by this size.
  swap_in_fn swap_in;
  if (hdr->sh_entsize == bed->s->sizeof_rel) swap_in = bed->s->swap_reloc_in;
  else if (hdr->sh_entsize == bed->s->sizeof_rela) swap_in = bed->s->swap_reloca_in;
  else {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  kelv_size_type count = hdr->sh_size / hdr->sh_entsize;
  // One record in the file may expand to several internal ones. Dividing the room, rather than
  // multiplying the count, keeps a huge count from wrapping: with room 12 and per 3, at most 4
  // records pass. The test comes before the read, so a table that is too long touches neither
  // buffer.
  unsigned int per = bed->s->int_rels_per_ext_rel;
  if (count > room / per) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  if (!_kelv_read_at(abfd, static_cast<kelv_vma>(hdr->sh_offset), external, hdr->sh_size))
    return false;
  for (kelv_size_type i = 0; i < count; ++i)
    swap_in(abfd, external + i * hdr->sh_entsize, internal + i * per);
  *used = count * per;
  return true;
}

}  // namespace

// Returns the section's relocations in internal form, from the cache if they were read before.
// Null means either failure or no relocations, so callers need reloc_count to tell the two apart.
// With keep_memory false and no buffer passed in, the result is malloc memory that the caller must
// free.
Elf_Internal_Rela *_kelv_elf_link_read_relocs(kelv *abfd, asection *o, void *external_relocs,
                                              Elf_Internal_Rela *internal_relocs,
                                              kelv_boolean keep_memory) {
  kelv_elf_section_data *esd = elf_section_data(o);
  // A cached array is returned as it is, and buffers passed by the caller are then left unfilled.
  if (esd->relocs != nullptr) return esd->relocs;
  if (o->reloc_count == 0) return nullptr;
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // The room comes from reloc_count, not from the headers, and the two tables together must fit in
  // it.
  kelv_size_type room = static_cast<kelv_size_type>(o->reloc_count) * bed->s->int_rels_per_ext_rel;
  Elf_Internal_Shdr *rel_hdr = &esd->rel_hdr;
  // The tables must lie in the file before their sizes size anything.
  const Elf_Internal_Shdr *tables[] = {rel_hdr, esd->rel_hdr2};
  for (const Elf_Internal_Shdr *h : tables)
    if (h != nullptr && !_kelv_file_range_ok(abfd, h->sh_offset, h->sh_size)) return nullptr;

  Elf_Internal_Rela *alloc2 = nullptr;
  if (internal_relocs == nullptr) {
    kelv_size_type size = room * sizeof(Elf_Internal_Rela);
    internal_relocs = static_cast<Elf_Internal_Rela *>(keep_memory ? kelv_alloc(abfd, size)
                                                                   : kelv_malloc(size));
    if (internal_relocs == nullptr) return nullptr;
    // alloc2 is set just for the malloc case, so the failure paths below free neither a caller's
    // buffer nor memory obtained through kelv_alloc.
    if (!keep_memory) alloc2 = internal_relocs;
  }
  // Both tables are read into one buffer, the second straight after the first. A buffer supplied
  // by the caller must therefore hold the sum of both sizes.
  kelv_size_type ext_size = rel_hdr->sh_size + (esd->rel_hdr2 ? esd->rel_hdr2->sh_size : 0);
  kelv_heap_ptr<kelv_byte> alloc1;
  if (external_relocs == nullptr) {
    alloc1.reset(static_cast<kelv_byte *>(kelv_malloc(ext_size ? ext_size : 1)));
    if (alloc1 == nullptr) {
      std::free(alloc2);
      return nullptr;
    }
    external_relocs = alloc1.get();
  }
  auto *ext = static_cast<kelv_byte *>(external_relocs);
  kelv_size_type used1 = 0, used2 = 0;
  // The second table continues where the first stopped: its bytes start at rel_hdr->sh_size, its
  // internal records at used1, and its limit is what the first left of the room.
  if (!read_relocs_from_section(abfd, rel_hdr, ext, internal_relocs, room, &used1) ||
      !read_relocs_from_section(abfd, esd->rel_hdr2, ext + rel_hdr->sh_size,
                                internal_relocs + used1, room - used1, &used2)) {
    std::free(alloc2);
    return nullptr;
  }
  // Records the headers do not cover read as zero, never as stale memory.
  if (used1 + used2 < room)
    std::memset(internal_relocs + used1 + used2, 0,
                (room - used1 - used2) * sizeof(Elf_Internal_Rela));
  // The cache takes whichever array was filled, including one the caller passed in. With
  // keep_memory set, that array must outlive the use of this section's data.
  if (keep_memory) esd->relocs = internal_relocs;
  return internal_relocs;
}

// Sizes one output relocation header from the number of records counted for it and gives it zeroed
// contents. The header's address decides which counter applies, so rel_hdr must be the section's
// own rel_hdr or its second header.
kelv_boolean _kelv_elf_link_size_reloc_section(kelv *abfd, Elf_Internal_Shdr *rel_hdr,
                                               asection *o) {
  kelv_elf_section_data *esd = elf_section_data(o);
  kelv_size_type count = rel_hdr == &esd->rel_hdr ? esd->rel_count : esd->rel_count2;
  rel_hdr->sh_size = rel_hdr->sh_entsize * count;
  rel_hdr->contents = static_cast<unsigned char *>(kelv_zalloc(abfd, rel_hdr->sh_size));
  if (rel_hdr->contents == nullptr && rel_hdr->sh_size != 0) return false;
  // One rel_hashes array serves the section and is allocated by the first call that needs it, with
  // room for the larger of the two counts. It starts zeroed because a null slot means a record
  // with no symbol to renumber.
  kelv_size_type n = o->reloc_count > count ? o->reloc_count : count;
  if (esd->rel_hashes == nullptr && n != 0) {
    esd->rel_hashes = static_cast<void **>(kelv_zmalloc(n * sizeof(void *)));
    if (esd->rel_hashes == nullptr) return false;
  }
  return true;
}

// Appends one input section's relocations to the output header that has the same entry size. An
// output section can hold both a REL and a RELA table, so the entry size picks the table and its
// counter.
kelv_boolean _kelv_elf_link_output_relocs(kelv *output_kelv, asection *input_section,
                                          Elf_Internal_Shdr *input_rel_hdr,
                                          Elf_Internal_Rela *internal_relocs) {
  asection *output_section = input_section->output_section;
  kelv_elf_section_data *esdo = elf_section_data(output_section);
  Elf_Internal_Shdr *output_rel_hdr;
  // The counter acts as a write cursor here, while _kelv_elf_link_size_reloc_section reads it as
  // the total. It has to restart from zero in between, or the room check below would reject the
  // first records.
  unsigned int *rel_countp;
  if (esdo->rel_hdr.sh_entsize == input_rel_hdr->sh_entsize) {
    output_rel_hdr = &esdo->rel_hdr;
    rel_countp = &esdo->rel_count;
  } else if (esdo->rel_hdr2 != nullptr &&
             esdo->rel_hdr2->sh_entsize == input_rel_hdr->sh_entsize) {
    output_rel_hdr = esdo->rel_hdr2;
    rel_countp = &esdo->rel_count2;
  } else {
    _kelv_error_handler(kelv_msg("%s: relocation size mismatch in %s section %s"),
                        output_kelv->filename, kelv_archive_filename(input_section->owner),
                        input_section->name);
    kelv_set_error(kelv_error_wrong_object_format);
    return false;
  }
  const elf_backend_data *bed = get_elf_backend_data(output_kelv);
  swap_out_fn swap_out;
  if (input_rel_hdr->sh_entsize == bed->s->sizeof_rel) swap_out = bed->s->swap_reloc_out;
  else if (input_rel_hdr->sh_entsize == bed->s->sizeof_rela) swap_out = bed->s->swap_reloca_out;
  else _kelv_abort("elflink", 2156, "_kelv_elf_link_output_relocs");

  kelv_size_type entsize = input_rel_hdr->sh_entsize;
  kelv_size_type n = input_rel_hdr->sh_size / entsize;
  // The output header was sized for every record it will hold.
  if ((*rel_countp + n) * entsize > output_rel_hdr->sh_size) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  // Writing starts after the records already there: with 4 written and 24-byte entries, at byte
  // 96. Adding 3 more moves the counter to 7, where the next input section carries on.
  unsigned char *erel = output_rel_hdr->contents + *rel_countp * entsize;
  unsigned int per = bed->s->int_rels_per_ext_rel;
  for (kelv_size_type i = 0; i < n; ++i, erel += entsize) swap_out(output_kelv, internal_relocs + i * per, erel);
  *rel_countp += static_cast<unsigned int>(n);
  return true;
}

// Rewrites the symbol numbers of relocations already written to the output, once the final symbol
// indexes are known. Each record is swapped in, changed and swapped out in place; rel_hash runs
// parallel to the records, one slot for each external record.
void elf_link_adjust_relocs(kelv *abfd, Elf_Internal_Shdr *rel_hdr, unsigned int count,
                            elf_link_hash_entry **rel_hash) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  swap_in_fn swap_in;
  swap_out_fn swap_out;
  if (rel_hdr->sh_entsize == bed->s->sizeof_rel) {
    swap_in = bed->s->swap_reloc_in;
    swap_out = bed->s->swap_reloc_out;
  } else if (rel_hdr->sh_entsize == bed->s->sizeof_rela) {
    swap_in = bed->s->swap_reloca_in;
    swap_out = bed->s->swap_reloca_out;
  } else {
    _kelv_abort("elflink", 2941, "elf_link_adjust_relocs");
  }
  unsigned int per = bed->s->int_rels_per_ext_rel;
  // The local irela array holds three internal records, so a back end that expands one record into
  // more would overrun it.
  if (per > 3) _kelv_abort("elflink", 2944, "elf_link_adjust_relocs");
  const bool elf64 = bed->s->arch_size == 64;
  unsigned char *erela = rel_hdr->contents;
  for (unsigned int i = 0; i < count; ++i, erela += rel_hdr->sh_entsize) {
    // A null slot means the record needs no new symbol number, and its bytes stay untouched.
    if (rel_hash[i] == nullptr) continue;
    KELV_ASSERT(rel_hash[i]->indx >= 0, "elflink", 2955);
    Elf_Internal_Rela irela[3];
    swap_in(abfd, erela, irela);
    for (unsigned int j = 0; j < per; ++j) {
      kelv_vma indx = static_cast<kelv_vma>(rel_hash[i]->indx);
      // r_info packs the symbol index together with the relocation type, so the old value goes in
      // along with the new index.
      irela[j].r_info = elf_r_info(elf64, indx, irela[j].r_info);
    }
    swap_out(abfd, irela, erela);
  }
}

// ---------------------------------------------------------------------------
// Sorting the dynamic relocations.

namespace {

// One dynamic relocation while it is sorted. The offset field is not the record's own r_offset but
// the lowest one among the records of the same symbol, filled between the two sorts.
struct elf_link_sort_rela {
  kelv_vma offset;
  elf_reloc_type_class type;
  Elf_Internal_Rela rela[3];
};

// Order inside one symbol's group: ordinary relocations first, then PLT ones, then copy
// relocations.
int class_rank(elf_reloc_type_class c) {
  switch (c) {
    case reloc_class_copy: return 2;
    case reloc_class_plt: return 1;
    default: return 0;
  }
}

}  // namespace

// Sorts the dynamic relocations in place and returns how many relative ones now lead the section.
// Zero is also the answer when nothing was sorted, and *psec is set just when the sort ran to its
// end. The records live in the contents of the input sections, so they are gathered, sorted as one
// array and spread back.
kelv_size_type elf_link_sort_relocs(kelv *abfd, kelv_link_info *info, asection **psec) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  asection *reldyn = kelv_get_section_by_name(abfd, ".rela.dyn");
  kelv_size_type ext_size;
  swap_in_fn swap_in;
  swap_out_fn swap_out;
  if (reldyn != nullptr && reldyn->_raw_size != 0) {
    ext_size = bed->s->sizeof_rela;
    swap_in = bed->s->swap_reloca_in;
    swap_out = bed->s->swap_reloca_out;
  } else {
    reldyn = kelv_get_section_by_name(abfd, ".rel.dyn");
    if (reldyn == nullptr || reldyn->_raw_size == 0) return 0;
    ext_size = bed->s->sizeof_rel;
    swap_in = bed->s->swap_reloc_in;
    swap_out = bed->s->swap_reloc_out;
  }
  kelv_size_type count = reldyn->_raw_size / ext_size;
  kelv_size_type size = 0;
  for (kelv_link_order *lo = reldyn->link_order_head; lo != nullptr; lo = lo->next)
    if (lo->type == kelv_indirect_link_order) size += lo->u.indirect.section->_raw_size;
  // The indirect inputs must account for every byte of the section; otherwise some records would
  // be out of reach and the sort is skipped.
  if (size != reldyn->_raw_size) return 0;

  unsigned int per = bed->s->int_rels_per_ext_rel;
  if (per > 3) return 0;
  std::unique_ptr<elf_link_sort_rela[]> rela(new (std::nothrow) elf_link_sort_rela[count ? count : 1]());
  if (rela == nullptr) {
    info->callbacks->warning(info, kelv_msg("Not enough memory to sort relocations"), nullptr, abfd,
                             nullptr, 0);
    return 0;
  }
  const bool elf64 = bed->s->arch_size == 64;
  auto symndx = [elf64](const elf_link_sort_rela &r) {
    return elf_r_sym(elf64, r.rela[0].r_info);
  };

  // Each input's records fill the elements at its place in the section; a
  // slice that does not fit the element count leaves the section unsorted.
  auto slice = [&](kelv_link_order *lo, kelv_size_type *first, kelv_size_type *n) {
    asection *o = lo->u.indirect.section;
    *first = o->output_offset / ext_size;
    *n = o->_raw_size / ext_size;
    // With 24-byte records, an input at offset 48 and 72 bytes long gets first 2 and n 3.
    // Comparing n with count - first avoids a sum that could wrap.
    return o->contents != nullptr && o->output_offset % ext_size == 0 && *first <= count &&
           *n <= count - *first;
  };
  for (kelv_link_order *lo = reldyn->link_order_head; lo != nullptr; lo = lo->next) {
    if (lo->type != kelv_indirect_link_order) continue;
    kelv_size_type first, n;
    if (!slice(lo, &first, &n)) return 0;
    kelv_byte *erel = lo->u.indirect.section->contents;
    for (kelv_size_type i = 0; i < n; ++i, erel += ext_size) {
      elf_link_sort_rela &s = rela[first + i];
      swap_in(abfd, erel, s.rela);
      s.type = bed->elf_backend_reloc_type_class != nullptr
                   ? bed->elf_backend_reloc_type_class(s.rela)
                   : reloc_class_normal;
    }
  }

  elf_link_sort_rela *begin = rela.get(), *end = rela.get() + count;
  // The first sort puts relative relocations in front and brings records of one symbol together,
  // lowest offset first.
  std::sort(begin, end, [&](const elf_link_sort_rela &a, const elf_link_sort_rela &b) {
    bool ra = a.type == reloc_class_relative, rb = b.type == reloc_class_relative;
    if (ra != rb) return ra;
    if (symndx(a) != symndx(b)) return symndx(a) < symndx(b);
    return a.rela[0].r_offset < b.rela[0].r_offset;
  });

  kelv_size_type ret = 0;
  while (begin + ret < end && begin[ret].type == reloc_class_relative) ++ret;
  // Each group's first record has its lowest offset, which becomes the key for the whole group.
  // The relative run is left out of this step and of the second sort.
  elf_link_sort_rela *sq = begin + ret;
  for (elf_link_sort_rela *s = sq; s < end; ++s) {
    if (symndx(*s) != symndx(*sq)) sq = s;
    s->offset = sq->rela[0].r_offset;
  }
  // The second sort orders the groups by their lowest offset and keeps a symbol's records
  // adjacent, which lets a dynamic linker reuse its last lookup. Symbol 2 at 0x20 and symbol 5 at
  // 0x10 and 0x30 end as 0x10, 0x30, 0x20.
  std::sort(begin + ret, end, [](const elf_link_sort_rela &a, const elf_link_sort_rela &b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    if (class_rank(a.type) != class_rank(b.type)) return class_rank(a.type) < class_rank(b.type);
    return a.rela[0].r_offset < b.rela[0].r_offset;
  });

  // The sorted array is written back by position, so a record may land in a different input
  // section from the one it came from.
  for (kelv_link_order *lo = reldyn->link_order_head; lo != nullptr; lo = lo->next) {
    if (lo->type != kelv_indirect_link_order) continue;
    kelv_size_type first, n;
    if (!slice(lo, &first, &n)) return 0;
    kelv_byte *erel = lo->u.indirect.section->contents;
    for (kelv_size_type i = 0; i < n; ++i, erel += ext_size) swap_out(abfd, rela[first + i].rela, erel);
  }
  *psec = reldyn;
  return ret;
}
