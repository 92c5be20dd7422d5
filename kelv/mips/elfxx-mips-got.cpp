// The MIPS ELF global offset table: its records and entry tables, the
// ".got" and ".rel.dyn" sections, the local slots made while relocating and
// the lookups that turn a value or a symbol into a gp-relative offset.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include <cstring>

kelv *reldyn_sorting_kelv = nullptr;

namespace {

constexpr flagword GOT_FLAGS = 0x820203;      // alloc, load, contents, in memory, linker-created
constexpr flagword REL_DYN_FLAGS = 0x820213;  // the same, read-only

// Bytes of one GOT slot of a descriptor.
unsigned int got_entry_size(const kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  // An arch_size of 64 gives 8 bytes; a descriptor without backend data falls back to 4.
  return bed != nullptr && bed->s != nullptr ? bed->s->arch_size / 8 : 4;
}

// Mixes the upper half in, since truncation alone would make values differing just above bit 31
// collide: 0x100000000 hashes to 1, not 0.
hashval_t fold(kelv_vma v) { return static_cast<hashval_t>(v + (v >> 32)); }

// Three kinds of key share the table: a null akelv means a plain address, a symndx of zero or more
// means a local symbol plus addend, and a negative symndx with an akelv means a global symbol. The
// kind decides which member of d may be read.
hashval_t mips_elf_got_entry_hash(const void *p) {
  const auto *e = static_cast<const mips_got_entry *>(p);
  if (e->akelv == nullptr) return static_cast<hashval_t>(e->symndx) + fold(e->d.address);
  if (e->symndx >= 0) return e->symndx + e->akelv->id + fold(e->d.addend);
  return e->symndx + e->akelv->id + e->d.h->root.root.root.hash;
}

// Must pick the member of d by the same tests as the hash, or equal entries could land in
// different buckets and get two slots.
int mips_elf_got_entry_eq(const void *p1, const void *p2) {
  const auto *a = static_cast<const mips_got_entry *>(p1);
  const auto *b = static_cast<const mips_got_entry *>(p2);
  if (a->akelv != b->akelv || a->symndx != b->symndx) return 0;
  if (a->akelv == nullptr) return a->d.address == b->d.address;
  if (a->symndx >= 0) return a->d.addend == b->d.addend;
  return a->d.h == b->d.h;
}

_mips_elf_section_data *mips_section_data(asection *s) {
  return static_cast<_mips_elf_section_data *>(s->used_by_kelv);
}

}  // namespace

// With maybe_excluded false, a .got that is still marked for exclusion is treated as absent.
asection *mips_elf_got_section(kelv *abfd, kelv_boolean maybe_excluded) {
  asection *sgot = kelv_get_section_by_name(abfd, ".got");
  if (sgot == nullptr || (!maybe_excluded && (sgot->flags & SEC_EXCLUDE_GOT) != 0))
    return nullptr;
  return sgot;
}

mips_got_info *mips_elf_got_info(kelv *abfd, asection **sgotp) {
  asection *sgot = mips_elf_got_section(abfd, true);
  KELV_ASSERT(sgot != nullptr, "elfxx-mips.c");
  if (sgot == nullptr) return nullptr;
  _mips_elf_section_data *data = mips_section_data(sgot);
  KELV_ASSERT(data != nullptr && data->u.got_info != nullptr, "elfxx-mips.c");
  // The info is returned even for an excluded GOT, but the section pointer is then null, so
  // callers have to check it before touching contents.
  if (sgotp != nullptr) *sgotp = (sgot->flags & SEC_EXCLUDE_GOT) != 0 ? nullptr : sgot;
  return data == nullptr ? nullptr : static_cast<mips_got_info *>(data->u.got_info);
}

// May be called repeatedly. The first call builds the section, its _GLOBAL_OFFSET_TABLE_ symbol
// and its bookkeeping; later calls can merely lift the exclusion.
kelv_boolean mips_elf_create_got_section(kelv *abfd, kelv_link_info *info,
                                         kelv_boolean maybe_exclude) {
  if (asection *s = mips_elf_got_section(abfd, true)) {
    // One caller that definitely needs the GOT is enough to keep it, and a later call with
    // maybe_exclude set does not undo that.
    if (!maybe_exclude) s->flags &= ~SEC_EXCLUDE_GOT;
    return true;
  }
  flagword flags = GOT_FLAGS | (maybe_exclude ? SEC_EXCLUDE_GOT : 0);
  asection *s = kelv_make_section(abfd, ".got");
  if (s == nullptr || !kelv_set_section_flags(abfd, s, flags)) return false;
  s->alignment_power = 4;

  kelv_link_hash_entry *bh = nullptr;
  if (!_kelv_generic_link_add_one_symbol(info, abfd, "_GLOBAL_OFFSET_TABLE_", KELV_SYM_GLOBAL, s,
                                         0, nullptr, false,
                                         get_elf_backend_data(abfd)->collect, &bh))
    return false;
  auto *h = reinterpret_cast<elf_link_hash_entry *>(bh);
  h->elf_link_hash_flags &= ~ELF_LINK_NOT_FROM_ELF;
  h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
  h->type = 1;  // STT_OBJECT
  if (info->shared && !_kelv_elf_link_record_dynamic_symbol(info, h)) return false;

  auto *g = static_cast<mips_got_info *>(kelv_alloc(abfd, sizeof(mips_got_info)));
  if (g == nullptr) return false;
  g->global_gotsym = nullptr;
  g->global_gotno = 0;
  // The first two slots are reserved, so both the count of local slots and the next one to assign
  // start at 2. With 4-byte slots the first assigned local entry lies at byte 8.
  g->local_gotno = 2;
  g->assigned_gotno = 2;
  g->kelv2got = nullptr;
  g->next = nullptr;
  // The initial size is just a hint, as the table grows. There is no delete callback because the
  // entries come from kelv_alloc and live as long as their descriptor.
  g->got_entries = htab_try_create(1, mips_elf_got_entry_hash, mips_elf_got_entry_eq, nullptr);
  if (g->got_entries == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  mips_section_data(s)->u.got_info = g;
  mips_elf_link_hash_table *htab = mips_elf_hash_table(info);
  // The link-wide table points at the same entries, not a copy, and keeps the first one it was
  // given.
  if (htab->got_entries == nullptr) htab->got_entries = g->got_entries;
  elf_section_data(s)->this_hdr.sh_flags |= 0x10000003;
  return true;
}

// With create_p false this is a pure lookup and may return null; creation failure gives null as
// well.
asection *mips_elf_rel_dyn_section(kelv *dynobj, kelv_boolean create_p) {
  asection *sreloc = kelv_get_section_by_name(dynobj, ".rel.dyn");
  if (sreloc == nullptr && create_p) {
    sreloc = kelv_make_section(dynobj, ".rel.dyn");
    if (sreloc == nullptr || !kelv_set_section_flags(dynobj, sreloc, REL_DYN_FLAGS))
      return nullptr;
    sreloc->alignment_power = get_elf_backend_data(dynobj)->s->log_file_align;
  }
  return sreloc;
}

// Reserves one local slot per distinct input, symbol index and addend. The key is built on the
// stack and copied to descriptor memory once it proves new.
kelv_boolean mips_elf_record_local_got_symbol(kelv *abfd, long symndx, kelv_vma addend,
                                              mips_got_info *g) {
  mips_got_entry entry{};
  entry.akelv = abfd;
  entry.symndx = static_cast<int32_t>(symndx);
  entry.d.addend = addend;
  void **loc = htab_find_slot(g->got_entries, &entry, INSERT);
  if (loc == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  // A repeated use finds its earlier entry and must not raise local_gotno again, or the GOT would
  // be sized too large.
  if (*loc != nullptr) return true;
  // This is a plain slot count, whereas entries made in mips_elf_create_local_got_entry hold a
  // byte offset.
  entry.gotidx = static_cast<int32_t>(g->local_gotno++);
  auto *copy = static_cast<mips_got_entry *>(kelv_alloc(abfd, sizeof entry));
  if (copy == nullptr) return false;
  *copy = entry;
  *loc = copy;
  return true;
}

kelv_boolean mips_elf_record_global_got_symbol(elf_link_hash_entry *h, kelv *abfd,
                                               kelv_link_info *info, mips_got_info *g) {
  // A global GOT slot is located through the symbol's dynamic index, so the symbol needs one
  // first. Internal (1) and hidden (2) symbols are passed to the hide routine before being
  // recorded.
  if (h->dynindx == -1) {
    unsigned int vis = elf_visibility(h);
    if (vis == 1 || vis == 2) _kelv_mips_elf_hide_symbol(info, h, true);
    if (!_kelv_elf_link_record_dynamic_symbol(info, h)) return false;
  }
  mips_got_entry entry{};
  entry.akelv = abfd;
  entry.symndx = -1;
  entry.d.h = reinterpret_cast<mips_elf_link_hash_entry *>(h);
  void **loc = htab_find_slot(g->got_entries, &entry, INSERT);
  if (loc == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  if (*loc != nullptr) return true;
  // No slot is fixed yet: the position follows from dynindx once the symbols have been sorted.
  entry.gotidx = -1;
  auto *copy = static_cast<mips_got_entry *>(kelv_alloc(abfd, sizeof entry));
  if (copy == nullptr) return false;
  *copy = entry;
  *loc = copy;
  // The value 1 marks the symbol as needing a GOT slot, which mips_elf_sort_hash_table_f tests
  // for. A mark already present, such as 2, is left alone.
  if (h->got.offset == MINUS_ONE) h->got.offset = 1;
  return true;
}

namespace {

// The slot holding value, made when missing.
mips_got_entry *mips_elf_create_local_got_entry(kelv *abfd, kelv *ibfd, mips_got_info *gg,
                                                asection *sgot, kelv_vma value) {
  mips_got_entry entry{};
  // With no descriptor in the key the address alone identifies the entry, so inputs sharing a GOT
  // also share the slot for an equal value.
  entry.akelv = nullptr;
  entry.symndx = -1;
  entry.d.address = value;
  mips_got_info *g = mips_elf_got_for_ikelv(gg, ibfd);
  // An input without a GOT of its own falls back to the one registered for the output.
  if (g == nullptr) g = mips_elf_got_for_ikelv(gg, abfd);
  KELV_ASSERT(g != nullptr, "elfxx-mips.c");
  if (g == nullptr) return nullptr;
  void **loc = htab_find_slot(g->got_entries, &entry, INSERT);
  if (loc == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return nullptr;
  }
  // The word was stored when the entry was made, so nothing is written again.
  if (*loc != nullptr) return static_cast<mips_got_entry *>(*loc);
  entry.gotidx = static_cast<int32_t>(got_entry_size(abfd) * g->assigned_gotno++);
  auto *copy = static_cast<mips_got_entry *>(kelv_alloc(abfd, sizeof entry));
  if (copy == nullptr) return nullptr;
  *copy = entry;
  *loc = copy;
  if (g->assigned_gotno >= g->local_gotno) {
    // The entry stays in the table after this failure, so a later request for the same value finds
    // it with -1; local_slot turns that into MINUS_ONE too.
    copy->gotidx = -1;
    _kelv_error_handler("not enough GOT space for local GOT entries");
    kelv_set_error(kelv_error_bad_value);
    return nullptr;
  }
  // The slot must lie in the section's contents.
  if (sgot == nullptr || sgot->contents == nullptr ||
      static_cast<kelv_size_type>(copy->gotidx) + got_entry_size(abfd) > sgot->_raw_size) {
    KELV_ASSERT(false, "elfxx-mips.c");
    return copy;
  }
  if (mips_elf_class(abfd) == ELFCLASS64) abfd->xvec->kelv_putx64(value, sgot->contents + copy->gotidx);
  else abfd->xvec->kelv_putx32(value, sgot->contents + copy->gotidx);
  return copy;
}

// The GOT is the dynamic object's; abfd (the output) gives the slot size
// and byte order.
kelv_vma local_slot(kelv *abfd, kelv *ibfd, kelv_link_info *info, kelv_vma value) {
  kelv *dynobj = info != nullptr ? elf_hash_table(info)->dynobj : nullptr;
  if (dynobj == nullptr || mips_elf_got_section(dynobj, true) == nullptr) return MINUS_ONE;
  asection *sgot;
  mips_got_info *g = mips_elf_got_info(dynobj, &sgot);
  if (g == nullptr) return MINUS_ONE;
  mips_got_entry *e = mips_elf_create_local_got_entry(abfd, ibfd, g, sgot, value);
  if (e == nullptr || e->gotidx == -1) return MINUS_ONE;
  return static_cast<kelv_vma>(e->gotidx);
}

}  // namespace

kelv_vma mips_elf_local_got_index(kelv *abfd, kelv *ibfd, kelv_link_info *info, kelv_vma value) {
  return local_slot(abfd, ibfd, info, value);
}

kelv_vma mips_elf_got_page(kelv *abfd, kelv *ibfd, kelv_link_info *info, kelv_vma value,
                           kelv_vma *offsetp) {
  // Rounds to the nearest 64K page so that the remainder fits a signed 16-bit offset. For
  // 0x12348765, adding 0x8000 gives 0x12350765, the page is 0x12350000 and the offset is -0x789b.
  kelv_vma page = (value + 0x8000) & ~kelv_vma{0xffff};
  kelv_vma index = local_slot(abfd, ibfd, info, page);
  // The offset is stored in an unsigned type, so a negative one wraps; on failure *offsetp is not
  // written.
  if (index != MINUS_ONE && offsetp != nullptr) *offsetp = value - page;
  return index;
}

kelv_vma mips_elf_got16_entry(kelv *abfd, kelv *ibfd, kelv_link_info *info, kelv_vma value,
                              kelv_boolean external) {
  // Local uses share one slot per high half, rounded because the low half added later is signed:
  // 0x12348765 is stored as 0x12350000. The mask keeps 16 bits, so 0xffff8000 wraps to 0. External
  // values keep their full address.
  if (!external) value = (((value + 0x8000) >> 16) & 0xffff) << 16;
  return local_slot(abfd, ibfd, info, value);
}

kelv_vma mips_elf_global_got_index(kelv *abfd, kelv *ibfd, elf_link_hash_entry *h) {
  asection *sgot;
  mips_got_info *g = mips_elf_got_info(abfd, &sgot);
  if (g == nullptr) return MINUS_ONE;
  // A secondary GOT has a slot of its own for each symbol its inputs use.
  if (mips_got_info *ig = mips_elf_multi_got_secondary(g, ibfd))
    return mips_elf_multi_got_global_index(ig, ibfd, h);
  long base = g->global_gotsym != nullptr ? g->global_gotsym->dynindx : 0;
  KELV_ASSERT(h->dynindx >= base, "elfxx-mips.c");
  const uint32_t local_gotno = mips_elf_primary_got(g)->local_gotno;
  // Global slots follow the local ones in dynindx order. With a base of 20, 10 local slots and
  // 4-byte entries, dynindx 23 gives (23 - 20 + 10) * 4 = 52. This holds only after the symbols
  // have been sorted.
  kelv_vma index = static_cast<kelv_vma>(h->dynindx - base + local_gotno) * got_entry_size(abfd);
  KELV_ASSERT(sgot != nullptr && index < sgot->_raw_size, "elfxx-mips.c");
  return index;
}

kelv_vma mips_elf_got_offset_from_index(kelv *dynobj, kelv *output_kelv, kelv *input_kelv,
                                        kelv_vma index) {
  asection *sgot;
  mips_got_info *g = mips_elf_got_info(dynobj, &sgot);
  asection *got = mips_elf_got_section(dynobj, true);
  // The adjustment accounts for the GOT that this input uses, so the same index can give different
  // offsets for different inputs.
  kelv_vma gp = _kelv_get_gp_value(output_kelv) + mips_elf_adjust_gp(output_kelv, g, input_kelv);
  kelv_vma base = got != nullptr && got->output_section != nullptr
                      ? got->output_section->vma + got->output_offset
                      : 0;
  return base + index - gp;
}

long mips_elf_get_global_gotsym_index(kelv *abfd) {
  if (abfd == nullptr) return 0;
  asection *sgot = mips_elf_got_section(abfd, true);
  if (sgot == nullptr || mips_section_data(sgot) == nullptr) return 0;
  auto *g = static_cast<mips_got_info *>(mips_section_data(sgot)->u.got_info);
  // Zero means there is no GOT or no global symbol in it.
  if (g == nullptr || g->global_gotsym == nullptr) return 0;
  return g->global_gotsym->dynindx;
}

// Orders external 32-bit reloc records by symbol index. The arguments point at raw records, which
// are swapped in before comparing.
int sort_dynamic_relocs(const void *arg1, const void *arg2) {
  Elf_Internal_Rela a{}, b{};
  const elf_size_info *s = get_elf_backend_data(reldyn_sorting_kelv)->s;
  s->swap_reloc_in(reldyn_sorting_kelv, static_cast<const unsigned char *>(arg1), &a);
  s->swap_reloc_in(reldyn_sorting_kelv, static_cast<const unsigned char *>(arg2), &b);
  return static_cast<int32_t>(elf_r_sym(false, a.r_info) - elf_r_sym(false, b.r_info));
}

int sort_dynamic_relocs_64(const void *arg1, const void *arg2) {
  // One external 64-bit record is read into three internal ones, so a single struct would be
  // overrun. The first carries the symbol index to compare.
  Elf_Internal_Rela a[3]{}, b[3]{};
  const elf_size_info *s = get_elf_backend_data(reldyn_sorting_kelv)->s;
  s->swap_reloc_in(reldyn_sorting_kelv, static_cast<const unsigned char *>(arg1), a);
  s->swap_reloc_in(reldyn_sorting_kelv, static_cast<const unsigned char *>(arg2), b);
  return static_cast<int32_t>(elf_r_sym(true, a[0].r_info) - elf_r_sym(true, b[0].r_info));
}

namespace {

// State of the renumbering walk: the referenced GOT range grows downwards from min_got_dynindx,
// the unreferenced one upwards from max_unref_got_dynindx, and symbols without a slot fill upwards
// from max_non_got_dynindx. low tracks the GOT symbol with the smallest index.
struct mips_elf_hash_sort_data {
  elf_link_hash_entry *low;
  long min_got_dynindx;
  long max_unref_got_dynindx;
  long max_non_got_dynindx;
};

bool mips_elf_sort_hash_table_f(elf_link_hash_entry *h, mips_elf_hash_sort_data *hsd) {
  // A warning entry merely wraps the real symbol, whose index is the one to change.
  if (h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  if (h->dynindx == -1) return true;
  if (h->got.offset == 2) {
    // The two counters are equal just while no GOT symbol has been numbered, so the first
    // unreferenced one becomes low provisionally; a later referenced symbol lies below it and
    // takes over.
    if (hsd->max_unref_got_dynindx == hsd->min_got_dynindx) hsd->low = h;
    h->dynindx = static_cast<int32_t>(hsd->max_unref_got_dynindx++);
  } else if (h->got.offset == 1) {
    hsd->low = h;
    h->dynindx = static_cast<int32_t>(--hsd->min_got_dynindx);
  } else {
    h->dynindx = static_cast<int32_t>(hsd->max_non_got_dynindx++);
  }
  return true;
}

}  // namespace

// With 10 dynamic symbols counting the null one, max_local 1 and a single GOT, three GOT symbols
// get 9, 8 and 7 in walk order, the six others get 1 to 6, and global_gotsym ends up as the symbol
// at 7.
kelv_boolean mips_elf_sort_hash_table(kelv_link_info *info, unsigned long max_local) {
  elf_link_hash_table *htab = elf_hash_table(info);
  asection *sgot = htab->dynobj != nullptr ? mips_elf_got_section(htab->dynobj, true) : nullptr;
  mips_got_info *g = sgot != nullptr ? mips_elf_got_info(htab->dynobj, nullptr) : nullptr;
  mips_elf_hash_sort_data hsd{};
  hsd.low = nullptr;
  // With several GOTs, the primary's assigned_gotno has to hold the number of symbols marked 2 by
  // now. Their indices are set aside at the very end: with 10 symbols and a count of 2 they take 8
  // and 9, and referenced ones start at 7.
  hsd.min_got_dynindx = static_cast<long>(htab->dynsymcount) -
                        (g != nullptr && g->next != nullptr ? g->assigned_gotno : 0);
  hsd.max_unref_got_dynindx = hsd.min_got_dynindx;
  hsd.max_non_got_dynindx = static_cast<long>(max_local);
  elf_link_hash_traverse(htab, mips_elf_sort_hash_table_f, &hsd);
  // The ranges must not meet in the wrong order, or two symbols would share an index.
  KELV_ASSERT(hsd.min_got_dynindx >= hsd.max_non_got_dynindx, "elfxx-mips.c", __LINE__);
  KELV_ASSERT(static_cast<long>(htab->dynsymcount) >= hsd.max_unref_got_dynindx, "elfxx-mips.c",
              __LINE__);
  // Stays null when no symbol needs a slot, which the lookups read as a base of 0.
  if (g != nullptr) g->global_gotsym = hsd.low;
  return true;
}
