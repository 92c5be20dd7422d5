// MIPS ELF64 relocation records: one external record holds up to three
// relocations at one place; each becomes three canonical relocations.
#include <cstdlib>

#include "mips/elfxx-mips-reloc.h"

namespace {

// Decoded form of one external record: a single offset and addend shared by up to three types,
// with r_sym for the first operation and r_ssym for the second. The types are applied in the order
// r_type, r_type2, r_type3, the reverse of their order in the file.
struct Elf64_Mips_Internal_Rela {
  kelv_vma r_offset;
  uint32_t r_sym;
  unsigned char r_ssym, r_type3, r_type2, r_type;
  kelv_signed_vma r_addend;
};

// The offset takes 8 bytes, the symbol 4 and the four single-byte fields 4, making 16; the addend
// adds 8 more.
constexpr unsigned int sizeof_rel = 16, sizeof_rela = 24;

// Reads the info part field by field, not as one 64-bit word. The symbol follows the header byte
// order, but the four bytes at 12 to 15 have fixed places in both orders, so a little-endian
// 64-bit read would scramble them.
void mips_elf64_swap_reloc_in(kelv *abfd, const unsigned char *src, Elf64_Mips_Internal_Rela *dst) {
  dst->r_offset = abfd->xvec->kelv_h_getx64(src);
  dst->r_sym = static_cast<uint32_t>(abfd->xvec->kelv_h_getx32(src + 8));
  dst->r_ssym = src[12];
  dst->r_type3 = src[13];
  dst->r_type2 = src[14];
  dst->r_type = src[15];
  // This record form has no addend field; zero keeps the struct fully set for to_three and the
  // canonical reader.
  dst->r_addend = 0;
}

void mips_elf64_swap_reloca_in(kelv *abfd, const unsigned char *src,
                               Elf64_Mips_Internal_Rela *dst) {
  mips_elf64_swap_reloc_in(abfd, src, dst);
  dst->r_addend = abfd->xvec->kelv_h_getx_signed_64(src + 16);
}

// Leaves r_addend out, since the 16-byte form has no place for it.
void mips_elf64_swap_reloc_out(kelv *abfd, const Elf64_Mips_Internal_Rela *src, unsigned char *dst) {
  abfd->xvec->kelv_h_putx64(src->r_offset, dst);
  abfd->xvec->kelv_h_putx32(src->r_sym, dst + 8);
  dst[12] = src->r_ssym;
  dst[13] = src->r_type3;
  dst[14] = src->r_type2;
  dst[15] = src->r_type;
}

void mips_elf64_swap_reloca_out(kelv *abfd, const Elf64_Mips_Internal_Rela *src,
                                unsigned char *dst) {
  mips_elf64_swap_reloc_out(abfd, src, dst);
  abfd->xvec->kelv_h_putx64(static_cast<kelv_vma>(src->r_addend), dst + 16);
}

// Spreads one record over three entries, so dst must have room for three. Symbol 9 with special
// symbol 0 and types 7, 24 and 5 becomes the pairs (9, 7), (0, 24) and (0, 5). The addend goes to
// the first entry only, so that it is not counted three times.
void to_three(const Elf64_Mips_Internal_Rela &m, Elf_Internal_Rela *dst) {
  dst[0].r_offset = dst[1].r_offset = dst[2].r_offset = m.r_offset;
  dst[0].r_info = elf_r_info(true, m.r_sym, m.r_type);
  dst[1].r_info = elf_r_info(true, m.r_ssym, m.r_type2);
  dst[2].r_info = m.r_type3;
  dst[0].r_addend = static_cast<kelv_vma>(m.r_addend);
  dst[1].r_addend = dst[2].r_addend = 0;
}

// Packs three consecutive entries back into one record. Only the first entry's offset and addend
// are used, and the third entry's symbol part is dropped, as the record has no field for it.
Elf64_Mips_Internal_Rela from_three(const Elf_Internal_Rela *src) {
  Elf64_Mips_Internal_Rela m{};
  m.r_offset = src[0].r_offset;
  KELV_ASSERT(src[1].r_offset == src[0].r_offset, "elf64-mips");
  m.r_sym = static_cast<uint32_t>(elf_r_sym(true, src[0].r_info));
  m.r_type = static_cast<unsigned char>(src[0].r_info & 0xff);
  // The special symbol sits where the reader puts it: the symbol part of
  // the second relocation.
  m.r_ssym = static_cast<unsigned char>(elf_r_sym(true, src[1].r_info));
  m.r_type2 = static_cast<unsigned char>(src[1].r_info & 0xff);
  m.r_type3 = static_cast<unsigned char>(src[2].r_info & 0xff);
  m.r_addend = static_cast<kelv_signed_vma>(src[0].r_addend);
  return m;
}

// The three canonical relocations of one record; false (bad value, the
// fault reported with the file and place) for a type the tables do not
// know or a special symbol, which have no canonical form.
bool mips_elf64_record_relocs(kelv *abfd, asection *asect, asymbol **symbols, kelv_size_type symcount,
                              kelv_size_type i, const Elf64_Mips_Internal_Rela &rela, bool rela_p,
                              bool dynamic, arelent *relent) {
  // These flags record which symbol fields have been used up. The first type that needs a symbol
  // takes r_sym, the second takes r_ssym, and a third has none left.
  bool used_sym = false, used_ssym = false;
  const unsigned char types[3] = {rela.r_type, rela.r_type2, rela.r_type3};
  for (unsigned int ir = 0; ir < 3; ir++, relent++) {
    unsigned int type = types[ir];
    switch (type) {
      // These types take no symbol, so they get the absolute one and leave r_sym for a later type
      // in the same record.
      case R_MIPS_NONE:
      case R_MIPS_LITERAL:
      case R_MIPS_INSERT_A:
      case R_MIPS_INSERT_B:
      case R_MIPS_DELETE:
        relent->sym_ptr_ptr = kelv_abs_section.symbol_ptr_ptr;
        break;
      default:
        if (!used_sym) {
          used_sym = true;
          relent->sym_ptr_ptr = _kelv_elf_reloc_symbol(abfd, asect, symbols, rela.r_sym, symcount, i);
        } else if (!used_ssym) {
          used_ssym = true;
          // The special symbols gp, gp0 and the place have no canonical
          // symbol to relocate against; a copy would lose them.
          if (rela.r_ssym != 0) {
            _kelv_error_handler(kelv_msg("%s: relocation at offset 0x%lx has special symbol %u, "
                                         "which is not supported"),
                                kelv_archive_filename(abfd), static_cast<unsigned long>(rela.r_offset),
                                static_cast<unsigned int>(rela.r_ssym));
            kelv_set_error(kelv_error_bad_value);
            return false;
          }
          relent->sym_ptr_ptr = kelv_abs_section.symbol_ptr_ptr;
        } else {
          // No symbol field remains for a third operation, so it refers to the absolute section's
          // symbol, which is also what lets the writer fold it back.
          relent->sym_ptr_ptr = kelv_abs_section.symbol_ptr_ptr;
        }
        break;
    }
    relent->address = rela.r_offset;
    // In executables and shared objects r_offset is a virtual address, and static relocations are
    // made relative to their section: 0x10010 in a section at 0x10000 becomes 0x10. Dynamic
    // relocations keep the full address.
    if ((abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) != 0 && !dynamic) relent->address -= asect->vma;
    // All three relocations receive the record's addend; on output it is taken from the first of
    // them alone.
    relent->addend = static_cast<kelv_vma>(rela.r_addend);
    relent->howto = mips_elf64_rtype_to_howto(type, rela_p);
    if (relent->howto == &elf_mips_unknown_howto) {
      _kelv_elf_refuse_reloc_type(abfd, relent, type, rela.r_offset);
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
  }
  return true;
}

// Reads one table of count external records into 3 * count entries at relents. The caller has
// already checked the table with _kelv_elf_reloc_table_count and sized the array to match.
bool mips_elf64_slurp_one_reloc_table(kelv *abfd, asection *asect, Elf_Internal_Shdr *rel_hdr,
                                      kelv_size_type count, arelent *relents, asymbol **symbols,
                                      bool dynamic) {
  kelv_heap_ptr<unsigned char> allocated(_kelv_elf_read_reloc_table(abfd, rel_hdr));
  if (allocated == nullptr) return false;
  // The entry size alone decides whether the records carry addends.
  bool rela_p = rel_hdr->sh_entsize == sizeof_rela;
  kelv_size_type symcount = dynamic ? abfd->dynsymcount : abfd->symcount;
  for (kelv_size_type i = 0; i < count; i++) {
    const unsigned char *native = allocated.get() + i * rel_hdr->sh_entsize;
    Elf64_Mips_Internal_Rela rela;
    if (rela_p)
      mips_elf64_swap_reloca_in(abfd, native, &rela);
    else
      mips_elf64_swap_reloc_in(abfd, native, &rela);
    if (!mips_elf64_record_relocs(abfd, asect, symbols, symcount, i, rela, rela_p, dynamic, relents + 3 * i))
      return false;
  }
  // Adds instead of assigning, because a section may have two tables. The caller clears the count
  // first, and it counts external records, not the canonical relocations.
  asect->reloc_count += static_cast<unsigned int>(count);
  return true;
}

}  // namespace

// Unlike an ordinary swap function, this one fills three entries for one external record, so the
// caller must advance dst by three.
void mips_elf64_be_swap_reloc_in(kelv *abfd, const unsigned char *src, Elf_Internal_Rela *dst) {
  Elf64_Mips_Internal_Rela m;
  mips_elf64_swap_reloc_in(abfd, src, &m);
  to_three(m, dst);
}

void mips_elf64_be_swap_reloca_in(kelv *abfd, const unsigned char *src, Elf_Internal_Rela *dst) {
  Elf64_Mips_Internal_Rela m;
  mips_elf64_swap_reloca_in(abfd, src, &m);
  to_three(m, dst);
}

void mips_elf64_be_swap_reloc_out(kelv *abfd, const Elf_Internal_Rela *src, unsigned char *dst) {
  Elf64_Mips_Internal_Rela m = from_three(src);
  mips_elf64_swap_reloc_out(abfd, &m, dst);
}

void mips_elf64_be_swap_reloca_out(kelv *abfd, const Elf_Internal_Rela *src, unsigned char *dst) {
  // One record has one offset and one addend, so entries that disagree with that could not be
  // written without loss.
  KELV_ASSERT(src[2].r_offset == src[0].r_offset, "elf64-mips");
  KELV_ASSERT(src[1].r_addend == 0 && src[2].r_addend == 0, "elf64-mips");
  Elf64_Mips_Internal_Rela m = from_three(src);
  mips_elf64_swap_reloca_out(abfd, &m, dst);
}

// Each counted record becomes three pointers, and one more is needed for the closing null: 2
// records need room for 7 pointers.
long mips_elf64_get_reloc_upper_bound(kelv *abfd, asection *sec) {
  if (!_kelv_elf_reloc_tables_in_file(abfd, sec)) return -1;
  return static_cast<long>((static_cast<kelv_size_type>(sec->reloc_count) * 3 + 1) *
                           sizeof(arelent *));
}

// The generic bound allows one pointer per record, so it is tripled; a negative result is an error
// and is passed on unchanged.
long mips_elf64_get_dynamic_reloc_upper_bound(kelv *abfd) {
  long bound = _kelv_elf_get_dynamic_reloc_upper_bound(abfd);
  return bound < 0 ? bound : bound * 3;
}

// Reads the relocations once and keeps them in asect->relocation, so later calls return at once.
// In the static case they come from the tables belonging to the section; in the dynamic case the
// section is itself the table.
kelv_boolean mips_elf64_slurp_reloc_table(kelv *abfd, asection *asect, asymbol **symbols,
                                          kelv_boolean dynamic) {
  if (asect->relocation != nullptr) return true;
  kelv_elf_section_data *d = elf_section_data(asect);
  Elf_Internal_Shdr *rel_hdr, *rel_hdr2;
  kelv_size_type n1 = 0, n2 = 0;
  if (!dynamic) {
    if ((asect->flags & KELV_SEC_RELOC) == 0 || asect->reloc_count == 0) return true;
    rel_hdr = &d->rel_hdr;
    rel_hdr2 = d->rel_hdr2;
    if (!_kelv_elf_reloc_table_count(rel_hdr, sizeof_rel, sizeof_rela, &n1)) return false;
    if (rel_hdr2 != nullptr && !_kelv_elf_reloc_table_count(rel_hdr2, sizeof_rel, sizeof_rela, &n2))
      return false;
    // The count set earlier must equal the sum of both tables, because the buffers of callers are
    // sized from it.
    if (asect->reloc_count != n1 + n2) {
      KELV_ASSERT(false, "elf64-mips");
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    if (!(asect->rel_filepos == rel_hdr->sh_offset ||
          (rel_hdr2 != nullptr && asect->rel_filepos == rel_hdr2->sh_offset)))
      KELV_ASSERT(false, "elf64-mips");
  } else {
    if (asect->_raw_size == 0) return true;
    rel_hdr = &d->this_hdr;
    rel_hdr2 = nullptr;
    if (!_kelv_elf_reloc_table_count(rel_hdr, sizeof_rel, sizeof_rela, &n1)) return false;
  }
  // Three entries per record; the extra byte keeps the request above zero when the tables are
  // empty.
  auto *relents =
      static_cast<arelent *>(kelv_zalloc(abfd, (n1 + n2) * 3 * sizeof(arelent) + 1));
  if (relents == nullptr) return false;
  unsigned int saved_count = asect->reloc_count;
  // Cleared so that the table reader can add up the records of both tables from zero.
  asect->reloc_count = 0;
  bool ok = mips_elf64_slurp_one_reloc_table(abfd, asect, rel_hdr, n1, relents, symbols, dynamic) &&
            (rel_hdr2 == nullptr ||
             mips_elf64_slurp_one_reloc_table(abfd, asect, rel_hdr2, n2, relents + 3 * n1,
                                              symbols, dynamic));
  // The old count comes back and asect->relocation stays unset, so a failed read is not mistaken
  // for a finished one.
  if (!ok) {
    asect->reloc_count = saved_count;
    return false;
  }
  // For a dynamic table the sum would describe the records inside the section, not relocations
  // applying to it, so the original count is restored.
  if (dynamic) asect->reloc_count = saved_count;
  asect->relocation = relents;
  return true;
}

// Stores a null-terminated list of pointers into the section's cached array, so relptr needs the
// room given by mips_elf64_get_reloc_upper_bound. The result counts canonical relocations, three
// per record.
long mips_elf64_canonicalize_reloc(kelv *abfd, asection *section, arelent **relptr,
                                   asymbol **symbols) {
  if (!mips_elf64_slurp_reloc_table(abfd, section, symbols, false)) return -1;
  arelent *tblptr = section->relocation;
  kelv_size_type n = static_cast<kelv_size_type>(section->reloc_count) * 3;
  for (kelv_size_type i = 0; i < n; i++) *relptr++ = tblptr++;
  *relptr = nullptr;
  return static_cast<long>(n);
}

long mips_elf64_canonicalize_dynamic_reloc(kelv *abfd, arelent **storage, asymbol **syms) {
  // Without a dynamic symbol table there is nothing the relocations could refer to.
  if (elf_tdata(abfd)->dynsymtab_section == 0) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  long ret = 0;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->used_by_kelv == nullptr) continue;
    const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
    if (h.sh_link != elf_tdata(abfd)->dynsymtab_section ||
        (h.sh_type != SHT_REL && h.sh_type != SHT_RELA))
      continue;
    // A zero entry size would divide by zero below, and for an empty section the slurp succeeds
    // without setting s->relocation.
    if (h.sh_entsize == 0 || s->_raw_size == 0) continue;
    if (!mips_elf64_slurp_reloc_table(abfd, s, syms, true)) return -1;
    // Computed from the header because the slurp puts s->reloc_count back to its old value for
    // dynamic tables.
    kelv_size_type count = h.sh_size / h.sh_entsize * 3;
    arelent *p = s->relocation;
    for (kelv_size_type i = 0; i < count; i++) *storage++ = p++;
    ret += static_cast<long>(count);
  }
  *storage = nullptr;
  return ret;
}

// One output record per run of up to three relocations at one place: the
// second and third fold into the first when they sit at its address and
// relocate against nothing (the absolute section's zero symbol).
void mips_elf64_write_relocs(kelv *abfd, asection *sec, void *data) {
  // The flag is shared by the calls for all sections: once one has failed, the rest return without
  // doing anything.
  auto failedp = static_cast<kelv_boolean *>(data);
  if (*failedp) return;
  if ((sec->flags & KELV_SEC_RELOC) == 0 || sec->reloc_count == 0) return;

  auto folds = [](const arelent *open, const arelent *r) {
    const asymbol *s = *r->sym_ptr_ptr;
    return r->address == open->address && kelv_is_abs_section(s->section) && s->value == 0;
  };
  // The first pass only counts records, so that the table can be sized before it is filled. Four
  // foldable relocations in a row at one address give two records: the first takes two followers
  // and the fourth opens a new one.
  unsigned int count = 0;
  for (unsigned int idx = 0; idx < sec->reloc_count; count++) {
    const arelent *open = sec->orelocation[idx++];
    for (int k = 0; k < 2 && idx < sec->reloc_count && folds(open, sec->orelocation[idx]); k++)
      idx++;
  }

  Elf_Internal_Shdr *rel_hdr = &elf_section_data(sec)->rel_hdr;
  bool rela_p;
  if (rel_hdr->sh_entsize == sizeof_rel)
    rela_p = false;
  else if (rel_hdr->sh_entsize == sizeof_rela)
    rela_p = true;
  else {
    KELV_ASSERT(false, "elf64-mips");
    return;
  }

  rel_hdr->sh_size = rel_hdr->sh_entsize * count;
  rel_hdr->contents = static_cast<kelv_byte *>(kelv_alloc(abfd, rel_hdr->sh_size));
  if (rel_hdr->contents == nullptr) {
    *failedp = true;
    return;
  }
  // Undoes the subtraction made on reading, so section-relative addresses become virtual addresses
  // again in executables and shared objects.
  kelv_vma addr_offset = (abfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) != 0 ? sec->vma : 0;
  elf_reloc_symbol_cache cache;
  unsigned int written = 0;
  kelv_byte *dst = rel_hdr->contents;
  // The second pass must group relocations exactly as the first did, or it would write past the
  // buffer or leave part of it unfilled; both therefore use the same folds test and the same limit
  // of two followers.
  for (unsigned int idx = 0; idx < sec->reloc_count; written++, dst += rel_hdr->sh_entsize) {
    arelent *ptr = sec->orelocation[idx++];
    int n = _kelv_elf_reloc_symbol_index(abfd, ptr, &cache);
    if (n < 0) {
      *failedp = true;
      return;
    }
    Elf64_Mips_Internal_Rela m{};
    m.r_offset = ptr->address + addr_offset;
    m.r_sym = static_cast<uint32_t>(n);
    m.r_ssym = 0;
    m.r_type = static_cast<unsigned char>(ptr->howto->type);
    // Stays in place for operations that have no follower to fold in.
    m.r_type2 = m.r_type3 = R_MIPS_NONE;
    m.r_addend = static_cast<kelv_signed_vma>(ptr->addend);
    for (int k = 0; k < 2 && idx < sec->reloc_count && folds(ptr, sec->orelocation[idx]); k++) {
      const arelent *f = sec->orelocation[idx++];
      // A follower without a howto is written as type 0.
      unsigned char t = f->howto != nullptr ? static_cast<unsigned char>(f->howto->type) : 0;
      if (k == 0)
        m.r_type2 = t;
      else
        m.r_type3 = t;
    }
    if (rela_p)
      mips_elf64_swap_reloca_out(abfd, &m, dst);
    else
      mips_elf64_swap_reloc_out(abfd, &m, dst);
  }
  KELV_ASSERT(written == count, "elf64-mips");
}
