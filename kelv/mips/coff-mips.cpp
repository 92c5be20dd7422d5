// MIPS ECOFF back end: the header and relocation record swaps in the
// vector's header byte order, the magic-number check, the relocation types
// with their special functions, the back-end record and the three vectors.
#include "mips/coff-mips.h"
#include "ecoff/ecoff-link.h"

#include <cstdio>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Header swaps
// ---------------------------------------------------------------------------

const kelv_byte *at(const void *p, unsigned off) { return static_cast<const kelv_byte *>(p) + off; }
// The reader functions take a const buffer and so get the const overload; only the writers can
// reach this one.
kelv_byte *at(void *p, unsigned off) { return static_cast<kelv_byte *>(p) + off; }

// These four helpers use the vector's header accessors, not its data accessors, so headers decode
// correctly even where headers and contents differ in byte order. Offsets count bytes from the
// start of the external record.
kelv_vma h16(kelv *abfd, const void *p, unsigned off) { return abfd->xvec->kelv_h_getx16(at(p, off)); }
kelv_vma h32(kelv *abfd, const void *p, unsigned off) { return abfd->xvec->kelv_h_getx32(at(p, off)); }
void p16(kelv *abfd, kelv_vma v, void *p, unsigned off) { abfd->xvec->kelv_h_putx16(v, at(p, off)); }
void p32(kelv *abfd, kelv_vma v, void *p, unsigned off) { abfd->xvec->kelv_h_putx32(v, at(p, off)); }

// The casts fix both width and sign: the time and the symbol count become signed 32-bit values,
// the 16-bit fields stay unsigned.
void mips_ecoff_swap_filehdr_in(kelv *abfd, const void *ext, internal_filehdr *f) {
  f->f_magic = static_cast<uint16_t>(h16(abfd, ext, 0));
  f->f_nscns = static_cast<uint16_t>(h16(abfd, ext, 2));
  f->f_timdat = static_cast<int32_t>(h32(abfd, ext, 4));
  f->f_symptr = h32(abfd, ext, 8);
  f->f_nsyms = static_cast<int32_t>(h32(abfd, ext, 12));
  f->f_opthdr = static_cast<uint16_t>(h16(abfd, ext, 16));
  f->f_flags = static_cast<uint16_t>(h16(abfd, ext, 18));
}

// Writes each field back at the offset the reader uses. The last one starts at 18 and is two bytes
// wide, hence the 20 returned; _kelv_filhsz in the back-end record repeats that size and must
// agree with it.
unsigned int mips_ecoff_swap_filehdr_out(kelv *abfd, const internal_filehdr *f, void *ext) {
  p16(abfd, f->f_magic, ext, 0);
  p16(abfd, f->f_nscns, ext, 2);
  // Going through uint32_t keeps a negative time from being sign-extended when it widens to the
  // unsigned kelv_vma.
  p32(abfd, static_cast<uint32_t>(f->f_timdat), ext, 4);
  p32(abfd, f->f_symptr, ext, 8);
  p32(abfd, static_cast<uint32_t>(f->f_nsyms), ext, 12);
  p16(abfd, f->f_opthdr, ext, 16);
  p16(abfd, f->f_flags, ext, 18);
  return 20;
}

void mips_ecoff_swap_aouthdr_in(kelv *abfd, const void *ext, internal_aouthdr *a) {
  a->magic = static_cast<int16_t>(h16(abfd, ext, 0));
  a->vstamp = static_cast<int16_t>(h16(abfd, ext, 2));
  a->tsize = h32(abfd, ext, 4);
  a->dsize = h32(abfd, ext, 8);
  a->bsize = h32(abfd, ext, 12);
  a->entry = h32(abfd, ext, 16);
  a->text_start = h32(abfd, ext, 20);
  a->data_start = h32(abfd, ext, 24);
  a->bss_start = h32(abfd, ext, 28);
  a->gprmask = static_cast<uint32_t>(h32(abfd, ext, 32));
  // The four masks occupy offsets 36, 40, 44 and 48, which puts gp_value at 52.
  for (unsigned i = 0; i < 4; ++i) a->cprmask[i] = static_cast<uint32_t>(h32(abfd, ext, 36 + 4 * i));
  a->gp_value = h32(abfd, ext, 52);
  // The external header has no field for this mask, so it is cleared here and the writer leaves it
  // out.
  a->fprmask = 0;
}

// The last word starts at 52, which makes 56 bytes in all, the size also given in _kelv_aoutsz.
// The signed magic and vstamp pass through uint16_t so that their sign does not spread into higher
// bits.
unsigned int mips_ecoff_swap_aouthdr_out(kelv *abfd, const internal_aouthdr *a, void *ext) {
  p16(abfd, static_cast<uint16_t>(a->magic), ext, 0);
  p16(abfd, static_cast<uint16_t>(a->vstamp), ext, 2);
  p32(abfd, a->tsize, ext, 4);
  p32(abfd, a->dsize, ext, 8);
  p32(abfd, a->bsize, ext, 12);
  p32(abfd, a->entry, ext, 16);
  p32(abfd, a->text_start, ext, 20);
  p32(abfd, a->data_start, ext, 24);
  p32(abfd, a->bss_start, ext, 28);
  p32(abfd, a->gprmask, ext, 32);
  for (unsigned i = 0; i < 4; ++i) p32(abfd, a->cprmask[i], ext, 36 + 4 * i);
  p32(abfd, a->gp_value, ext, 52);
  return 56;
}

void mips_ecoff_swap_scnhdr_in(kelv *abfd, const void *ext, internal_scnhdr *s) {
  // The name is raw bytes, not a C string: a name that fills all 8 bytes has no terminator.
  memcpy(s->s_name, ext, sizeof(s->s_name));
  s->s_paddr = h32(abfd, ext, 8);
  s->s_vaddr = h32(abfd, ext, 12);
  s->s_size = h32(abfd, ext, 16);
  s->s_scnptr = h32(abfd, ext, 20);
  s->s_relptr = h32(abfd, ext, 24);
  s->s_lnnoptr = h32(abfd, ext, 28);
  // Both counts have only 16 bits in the external header while the internal fields are wider,
  // which is why the writer has to check their range.
  s->s_nreloc = static_cast<uint32_t>(h16(abfd, ext, 32));
  s->s_nlnno = static_cast<uint32_t>(h16(abfd, ext, 34));
  s->s_flags = static_cast<int32_t>(h32(abfd, ext, 36));
}

// Returns 40, the header size, or 0 when the relocation count does not fit. The buffer is filled
// in either case, so a caller learns of the failure only from the return value and the error set.
unsigned int mips_ecoff_swap_scnhdr_out(kelv *abfd, const internal_scnhdr *s, void *ext) {
  memcpy(ext, s->s_name, sizeof(s->s_name));
  p32(abfd, s->s_paddr, ext, 8);
  p32(abfd, s->s_vaddr, ext, 12);
  p32(abfd, s->s_size, ext, 16);
  p32(abfd, s->s_scnptr, ext, 20);
  p32(abfd, s->s_relptr, ext, 24);
  p32(abfd, s->s_lnnoptr, ext, 28);
  p32(abfd, static_cast<uint32_t>(s->s_flags), ext, 36);
  // The ninth byte supplies the terminator that a full 8-byte name lacks, so that the name can be
  // printed with %s.
  char name[9];
  memcpy(name, s->s_name, 8);
  name[8] = '\0';
  unsigned int ret = 40;
  // Too many line numbers only cost a warning: a count of 0x10000 is stored as 0xffff and the
  // function still returns 40.
  if (s->s_nlnno <= 0xffff) {
    p16(abfd, s->s_nlnno, ext, 34);
  } else {
    (*_kelv_error_handler)(kelv_msg("%s: warning: %s: line number overflow: 0x%lx > 0xffff"),
                           kelv_archive_filename(abfd), name,
                           static_cast<unsigned long>(s->s_nlnno));
    p16(abfd, 0xffff, ext, 34);
  }
  // Too many relocations are an error, unlike too many line numbers: the field is again capped at
  // 0xffff, but the error is set and the result becomes 0.
  if (s->s_nreloc <= 0xffff) {
    p16(abfd, s->s_nreloc, ext, 32);
  } else {
    (*_kelv_error_handler)(kelv_msg("%s: %s: reloc overflow: 0x%lx > 0xffff"),
                           kelv_archive_filename(abfd), name,
                           static_cast<unsigned long>(s->s_nreloc));
    kelv_set_error(kelv_error_file_truncated);
    p16(abfd, 0xffff, ext, 32);
    ret = 0;
  }
  return ret;
}

// Accepts a file only if its magic number fits the vector's data byte order, so that the
// big-endian and little-endian vectors do not both claim it. For example, 0x160 passes under a
// big-endian vector and 0x162 only under a little-endian one.
bool mips_ecoff_bad_format_hook(kelv *abfd, const internal_filehdr *f) {
  bool big = abfd->xvec->byteorder == KELV_ENDIAN_BIG;
  switch (f->f_magic) {
    case 0x160: case 0x163: case 0x140:
      return big;
    case 0x162: case 0x166: case 0x142:
      return abfd->xvec->byteorder == KELV_ENDIAN_LITTLE;
    // This magic number says nothing about byte order here, so vectors of either order accept it.
    case 0x180:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Relocation records
// ---------------------------------------------------------------------------

constexpr unsigned MIPS_R_RELHI = 13, MIPS_R_RELLO = 14, MIPS_R_SWITCH = 22;
constexpr unsigned MIPS_R_GPREL = 6, MIPS_R_LITERAL = 7, MIPS_R_IGNORE = 0;

// Tells whether the 24-bit field of a record holds a signed offset instead of a symbol or section
// index. Both swap and both adjust functions ask this one predicate; if they disagreed, an offset
// would be taken for an index.
bool offset_form(unsigned type, bool ext) {
  return type == MIPS_R_SWITCH || (!ext && (type == MIPS_R_RELHI || type == MIPS_R_RELLO));
}

// Decodes an 8-byte record: a 32-bit address, a 24-bit field, and one byte that packs the type and
// the extern bit. The packing differs between the two header orders, not just the byte order, so
// the last four bytes are taken apart by hand.
void mips_ecoff_swap_reloc_in(kelv *abfd, const void *ext, internal_reloc *intern) {
  const kelv_byte *b = at(ext, 4);
  intern->r_vaddr = h32(abfd, ext, 0);
  uint32_t field;
  if (abfd->xvec->header_byteorder == KELV_ENDIAN_BIG) {
    field = (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    intern->r_type = static_cast<uint16_t>((b[3] & 0x3e) >> 1);
    intern->r_extern = (b[3] & 0x01) != 0;
  } else {
    field = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16);
    // The five type bits are split here: the low four sit in bits 3 to 6 and the fifth in bit 2. A
    // byte of 0x34 gives 6 from the first part and 16 from the second, type 22.
    intern->r_type = static_cast<uint16_t>(((b[3] & 0x78) >> 3) | ((b[3] & 0x04) << 2));
    intern->r_extern = (b[3] & 0x80) != 0;
  }
  intern->r_size = 0;
  intern->r_offset = 0;
  intern->r_symndx = static_cast<int32_t>(field);
  if (offset_form(intern->r_type, intern->r_extern)) {
    KELV_ASSERT(!intern->r_extern);
    int32_t off = static_cast<int32_t>(field);
    // Sign-extends the 24-bit value: 0xfffffc becomes -4, while 0x7fffff stays positive.
    if (off >= 0x800000) off -= 0x1000000;
    intern->r_offset = static_cast<uint32_t>(off);
    // The field was used up by the offset, so the index gets a fixed value, which the writer
    // asserts before it stores the offset back.
    intern->r_symndx = 1;
  }
}

void mips_ecoff_swap_reloc_out(kelv *abfd, const internal_reloc *intern, void *ext) {
  // A record that is not extern carries a section number in r_symndx, which must be below 13.
  KELV_ASSERT(intern->r_extern || intern->r_symndx < 13);
  uint32_t field;
  if (offset_form(intern->r_type, intern->r_extern)) {
    KELV_ASSERT(intern->r_symndx == 1);
    // Keeping the low 24 bits undoes the reader's sign extension: -4 goes out as 0xfffffc.
    field = intern->r_offset & 0xffffff;
  } else {
    field = static_cast<uint32_t>(intern->r_symndx) & 0xffffff;
  }
  p32(abfd, intern->r_vaddr, ext, 0);
  kelv_byte *b = at(ext, 4);
  if (abfd->xvec->header_byteorder == KELV_ENDIAN_BIG) {
    b[0] = static_cast<kelv_byte>(field >> 16);
    b[1] = static_cast<kelv_byte>(field >> 8);
    b[2] = static_cast<kelv_byte>(field);
    b[3] = static_cast<kelv_byte>(((intern->r_type << 1) & 0x3e) | (intern->r_extern ? 1 : 0));
  } else {
    b[0] = static_cast<kelv_byte>(field);
    b[1] = static_cast<kelv_byte>(field >> 8);
    b[2] = static_cast<kelv_byte>(field >> 16);
    // Splits the type as the reader expects: 22 gives 0x30 from its low four bits and 0x04 from
    // the fifth, together 0x34, with 0x80 added for an extern record.
    b[3] = static_cast<kelv_byte>(((intern->r_type << 3) & 0x78) |
                                  ((intern->r_type >> 2) & 0x04) | (intern->r_extern ? 0x80 : 0));
  }
}

// Completes the canonical relocation after the generic code has set its symbol and addend. The
// type is checked first because it indexes mips_howto_table, whose 23 entries cover types 0 to 22.
void mips_adjust_reloc_in(kelv *abfd, const internal_reloc *intern, arelent *rptr) {
  if (intern->r_type > MIPS_R_SWITCH) _kelv_abort("mips_adjust_reloc_in");
  // Only gp-relative relocations against a section get the input file's gp added to their addend;
  // extern ones keep theirs.
  if (!intern->r_extern && (intern->r_type == MIPS_R_GPREL || intern->r_type == MIPS_R_LITERAL))
    rptr->addend += ecoff_data(abfd)->gp;
  // A relocation of this type has no real target, so it is pointed at the absolute section's
  // symbol whatever index the record held.
  if (intern->r_type == MIPS_R_IGNORE) rptr->sym_ptr_ptr = kelv_abs_section.symbol_ptr_ptr;
  // For these types the addend is the decoded offset itself, and it replaces whatever was there
  // before.
  if (offset_form(intern->r_type, intern->r_extern)) rptr->addend = intern->r_offset;
  rptr->howto = &mips_howto_table[intern->r_type];
}

// Counterpart of the offset step in mips_adjust_reloc_in. It must run before
// mips_ecoff_swap_reloc_out, which takes the field from r_offset for these types.
void mips_adjust_reloc_out(kelv *, const arelent *rel, internal_reloc *intern) {
  if (offset_form(intern->r_type, intern->r_extern))
    intern->r_offset = static_cast<uint32_t>(rel->addend);
}

// ---------------------------------------------------------------------------
// Back end and vectors
// ---------------------------------------------------------------------------

bool mips_ecoff_read_debug_info(kelv *abfd, asection *section, ecoff_debug_info *debug) {
  return _kelv_ecoff_slurp_symbolic_info(abfd, section, debug);
}

// Builds the record at compile time from a zeroed value, so a member not assigned here stays zero
// or null.
constexpr ecoff_backend_data mips_ecoff_backend() {
  ecoff_backend_data b{};
  b.coff._kelv_coff_swap_filehdr_out = mips_ecoff_swap_filehdr_out;
  b.coff._kelv_coff_swap_aouthdr_out = mips_ecoff_swap_aouthdr_out;
  b.coff._kelv_coff_swap_scnhdr_out = mips_ecoff_swap_scnhdr_out;
  // These three sizes have to match what the swap-out functions above return and the offsets they
  // use.
  b.coff._kelv_filhsz = 20;
  b.coff._kelv_aoutsz = 56;
  b.coff._kelv_scnhsz = 40;
  b.coff._kelv_filnmlen = 14;
  b.coff._kelv_coff_long_filenames = true;
  b.coff._kelv_coff_long_section_names = false;
  b.coff._kelv_coff_default_section_alignment_power = 4;
  b.coff._kelv_coff_force_symnames_in_strings = false;
  b.coff._kelv_coff_debug_string_prefix_length = 2;
  b.coff._kelv_coff_swap_filehdr_in = mips_ecoff_swap_filehdr_in;
  b.coff._kelv_coff_swap_aouthdr_in = mips_ecoff_swap_aouthdr_in;
  b.coff._kelv_coff_swap_scnhdr_in = mips_ecoff_swap_scnhdr_in;
  b.coff._kelv_coff_bad_format_hook = mips_ecoff_bad_format_hook;
  b.coff._kelv_coff_set_arch_mach_hook = _kelv_ecoff_set_arch_mach_hook;
  b.coff._kelv_coff_mkobject_hook = _kelv_ecoff_mkobject_hook;
  b.coff._kelv_styp_to_sec_flags_hook = _kelv_ecoff_styp_to_sec_flags;
  b.coff._kelv_set_alignment_hook = nullptr;
  b.coff._kelv_coff_slurp_symbol_table = _kelv_ecoff_slurp_symbol_table;
  b.arch = kelv_arch_mips;
  b.armap_start = "__________";
  b.round = 0x1000;
  b.rdata_in_text = false;
  b.constructor_bitsize = 32;
  b.constructor_reloc = &mips_howto_table[2];
  b.debug_swap = kelv_ecoff_debug_swap<ecoff_form::zext>(mips_ecoff_read_debug_info);
  // Matches the record layout of the relocation swaps: four address bytes plus four packed ones.
  b.external_reloc_size = 8;
  b.swap_reloc_in = mips_ecoff_swap_reloc_in;
  b.swap_reloc_out = mips_ecoff_swap_reloc_out;
  b.adjust_reloc_in = mips_adjust_reloc_in;
  b.adjust_reloc_out = mips_adjust_reloc_out;
  b.get_elt_at_filepos = _kelv_get_elt_at_filepos;
  b.relocate_section = mips_relocate_section;
  return b;
}

constinit const ecoff_backend_data mips_ecoff_backend_data = mips_ecoff_backend();

// Starts from the generic ECOFF vector and replaces the relocation lookup, relaxation and link
// entries. All vectors built here share one back-end record, so they differ just in name, byte
// orders and alternative.
constexpr kelv_target mips_ecoff_vector(const char *name, kelv_endian data, kelv_endian header,
                                        const kelv_target *alternative) {
  kelv_target t = kelv_ecoff_vector(name, data, header, alternative, &mips_ecoff_backend_data);
  t.reloc_type_lookup = mips_kelv_reloc_type_lookup;
  t._kelv_relax_section = mips_relax_section;
  t._kelv_link_hash_table_create = _kelv_ecoff_kelv_link_hash_table_create;
  t._kelv_link_add_symbols = _kelv_ecoff_kelv_link_add_symbols;
  t._kelv_final_link = _kelv_ecoff_kelv_final_link;
  return t;
}

}  // namespace

// The little and big vectors name each other as alternatives. This works before the second is
// defined because the header declares both extern, which also gives these const objects external
// linkage.
constinit const kelv_target ecoff_little_vec = mips_ecoff_vector(
    "ecoff-littlemips", KELV_ENDIAN_LITTLE, KELV_ENDIAN_LITTLE, &ecoff_big_vec);
constinit const kelv_target ecoff_big_vec =
    mips_ecoff_vector("ecoff-bigmips", KELV_ENDIAN_BIG, KELV_ENDIAN_BIG, &ecoff_little_vec);
// Little-endian contents under big-endian headers; never recognised or
// selected by name.
constinit const kelv_target ecoff_biglittle_vec =
    mips_ecoff_vector("ecoff-biglittlemips", KELV_ENDIAN_LITTLE, KELV_ENDIAN_BIG, nullptr);
