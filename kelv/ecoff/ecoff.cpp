// Generic ECOFF reading: recognition from the file, optional and section
// headers, the section-type flag mappings, the small slots of the ECOFF
// vectors. The format-specific swaps and hooks are reached through the
// vector's back-end record.
#include "ecoff/ecoff-internal.h"

#include <cstdio>
#include <cstring>

namespace {

const kelv_coff_backend_data *coff_backend(const kelv *abfd) {
  return &ecoff_backend(abfd)->coff;
}

// Makes one section out of a swapped-in header. target_index is the section's place in the header
// table counted from one, the same numbering lay_out_file gives sections on output. A false return
// makes coff_real_object_p give up the whole file.
bool make_a_section_from_file(kelv *abfd, const internal_scnhdr *hdr, int target_index) {
  const kelv_coff_backend_data *bd = coff_backend(abfd);
  // ECOFF has no long section names: the name is the up to 8 characters
  // of the header.
  auto *name = static_cast<char *>(kelv_alloc(abfd, sizeof(hdr->s_name) + 1));
  if (name == nullptr) return false;
  memcpy(name, hdr->s_name, sizeof(hdr->s_name));
  // A name that fills all eight header bytes carries no terminator, so one is added in the extra
  // byte allocated above.
  name[sizeof(hdr->s_name)] = '\0';

  asection *sec = kelv_make_section_anyway(abfd, name);
  if (sec == nullptr) return false;
  sec->vma = hdr->s_vaddr;
  sec->lma = hdr->s_paddr;
  sec->_raw_size = hdr->s_size;
  sec->filepos = static_cast<file_ptr>(hdr->s_scnptr);
  sec->rel_filepos = static_cast<file_ptr>(hdr->s_relptr);
  sec->reloc_count = hdr->s_nreloc;
  if (bd->_kelv_set_alignment_hook != nullptr) bd->_kelv_set_alignment_hook(abfd, sec, hdr);
  // For .pdata this need not be a file offset: the writer stores the section size divided by 8 in
  // that header field, so a .pdata of 0x100 bytes comes back with 0x20 here.
  sec->line_filepos = static_cast<file_ptr>(hdr->s_lnnoptr);
  sec->lineno_count = hdr->s_nlnno;
  sec->userdata = nullptr;
  sec->target_index = target_index;

  flagword flags;
  // The hook turns the header's type word into section flags. What the header shows by other
  // fields, relocations and contents, is added afterwards, because the type word does not tell it.
  bool ok = bd->_kelv_styp_to_sec_flags_hook(abfd, hdr, name, sec, &flags);
  if ((flags & KELV_SEC_COFF_SHARED_LIBRARY) != 0) sec->lineno_count = 0;
  if (hdr->s_nreloc != 0) flags |= KELV_SEC_RELOC;
  // A file offset of zero means that the section occupies no bytes in the file, as with a .bss
  // that has only a size and an address.
  if (hdr->s_scnptr != 0) flags |= KELV_SEC_HAS_CONTENTS;
  // This replaces, rather than adds to, whatever flags the section got when it was created by
  // name: on reading, the header decides.
  sec->flags = flags;
  return ok;
}

// Builds the object from headers already swapped in: file flags first, then the private data, the
// architecture and the sections. The order matters for the flags, since the mkobject hook may
// correct KELV_D_PAGED in abfd->flags. internal_a is null when the file has no optional header. On
// success the result is the target vector; on failure it is null and the earlier state is put
// back.
const kelv_target *coff_real_object_p(kelv *abfd, unsigned int nscns,
                                      const internal_filehdr *internal_f,
                                      const internal_aouthdr *internal_a) {
  const kelv_coff_backend_data *bd = coff_backend(abfd);
  kelv_vma ostart = abfd->start_address;
  unsigned int osymcount = abfd->symcount;
  kelv_preserve preserve;
  preserve.marker = nullptr;
  if (!kelv_preserve_save(abfd, &preserve)) return nullptr;

  // Common exit for failures after the state was saved. The start address and the symbol count are
  // overwritten below, so they are put back from the copies taken on entry.
  auto fail = [&]() -> const kelv_target * {
    kelv_preserve_restore(abfd, &preserve);
    abfd->start_address = ostart;
    abfd->symcount = osymcount;
    return nullptr;
  };

  flagword oflags = abfd->flags;
  // F_RELFLG, F_LNNO and F_LSYMS say that something is absent, so a clear bit sets the matching
  // file flag. F_EXEC works the other way round, and its KELV_D_PAGED is a first assumption that
  // the optional header's magic can overrule.
  if ((internal_f->f_flags & F_RELFLG) == 0) oflags |= KELV_HAS_RELOC;
  if ((internal_f->f_flags & F_EXEC) != 0) oflags |= KELV_EXEC_P | KELV_D_PAGED;
  if ((internal_f->f_flags & F_LNNO) == 0) oflags |= KELV_HAS_LINENO;
  if ((internal_f->f_flags & F_LSYMS) == 0) oflags |= KELV_HAS_LOCALS;
  abfd->flags = oflags;

  // In files written by fill_file_header, f_nsyms holds the size of the external symbolic header,
  // not a number of symbols. Until the symbolic information is read, symcount therefore only tells
  // zero from nonzero.
  abfd->symcount = static_cast<unsigned int>(internal_f->f_nsyms);
  if (internal_f->f_nsyms != 0) abfd->flags |= KELV_HAS_SYMS;
  abfd->start_address = internal_a != nullptr ? internal_a->entry : 0;

  ecoff_tdata *tdata = bd->_kelv_coff_mkobject_hook(abfd, internal_f, internal_a);
  if (tdata == nullptr) return fail();
  // The marker stays null until the private data exists, so a restore after a failed hook finds
  // none set.
  preserve.marker = tdata;

  kelv_size_type readsize = static_cast<kelv_size_type>(nscns) * bd->_kelv_scnhsz;
  kelv_byte *external_sections = nullptr;
  if (readsize != 0) {
    external_sections = static_cast<kelv_byte *>(kelv_alloc(abfd, readsize));
    if (external_sections == nullptr) return fail();
    // There is no seek before this read: the section headers are taken from where coff_object_p
    // stopped, directly after the f_opthdr bytes of the optional header. Any read added in between
    // would shift the table.
    if (kelv_bread(external_sections, readsize, abfd) != readsize) return fail();
  }

  if (!bd->_kelv_coff_set_arch_mach_hook(abfd, internal_f)) return fail();

  for (unsigned int i = 0; i < nscns; ++i) {
    internal_scnhdr tmp;
    bd->_kelv_coff_swap_scnhdr_in(abfd, external_sections + i * bd->_kelv_scnhsz, &tmp);
    if (!make_a_section_from_file(abfd, &tmp, static_cast<int>(i + 1))) return fail();
  }

  // The saved state is given up only after the last section is made; until then a failure can
  // still go back to it.
  kelv_preserve_finish(abfd, &preserve);
  return abfd->xvec;
}

}  // namespace

// Tests whether the file is ECOFF for this vector and, if so, loads its headers. Reading starts at
// the current file position and runs on without seeking, so the caller must have placed the file
// at the start of the file header.
const kelv_target *coff_object_p(kelv *abfd) {
  const kelv_coff_backend_data *bd = coff_backend(abfd);
  unsigned int filhsz = bd->_kelv_filhsz;
  unsigned int aoutsz = bd->_kelv_aoutsz;

  auto *filehdr = static_cast<kelv_byte *>(kelv_alloc(abfd, filhsz));
  if (filehdr == nullptr) return nullptr;
  if (kelv_bread(filehdr, filhsz, abfd) != filhsz) {
    // A file too short for the header is simply not of this format, while a failed system call
    // keeps its own error so that it is not mistaken for a mismatch.
    if (kelv_get_error() != kelv_error_system_call) kelv_set_error(kelv_error_wrong_format);
    kelv_release(abfd, filehdr);
    return nullptr;
  }
  internal_filehdr internal_f;
  bd->_kelv_coff_swap_filehdr_in(abfd, filehdr, &internal_f);
  kelv_release(abfd, filehdr);

  // The size check also protects the read below, which stores f_opthdr bytes into a buffer of
  // aoutsz bytes. A shorter optional header is accepted, a longer one is not.
  if (!bd->_kelv_coff_bad_format_hook(abfd, &internal_f) || internal_f.f_opthdr > aoutsz) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }

  internal_aouthdr internal_a;
  if (internal_f.f_opthdr != 0) {
    // A short optional header is read into a zero-filled record, so the
    // fields it does not cover are 0.
    auto *opthdr = static_cast<kelv_byte *>(kelv_zalloc(abfd, aoutsz));
    if (opthdr == nullptr) return nullptr;
    if (kelv_bread(opthdr, internal_f.f_opthdr, abfd) != internal_f.f_opthdr) {
      kelv_release(abfd, opthdr);
      return nullptr;
    }
    bd->_kelv_coff_swap_aouthdr_in(abfd, opthdr, &internal_a);
    kelv_release(abfd, opthdr);
  }

  // Without an optional header internal_a was never filled in, so null is passed instead of its
  // address. The start address then becomes 0, and the paged flag stays as F_EXEC set it.
  return coff_real_object_p(abfd, internal_f.f_nscns, &internal_f,
                            internal_f.f_opthdr != 0 ? &internal_a : nullptr);
}

// The private data starts zero-filled, so gp, the register masks and the debug tables are zero or
// null until a reader, a copy or a setter fills them.
bool _kelv_ecoff_mkobject(kelv *abfd) {
  auto *t = static_cast<ecoff_tdata *>(kelv_zalloc(abfd, sizeof(ecoff_tdata)));
  if (t == nullptr) return false;
  abfd->tdata.ecoff_obj_data = t;
  return true;
}

// Creates the private data for a file being read and takes over what the headers hold. It relies
// on abfd->flags having been set from the file header before the call.
ecoff_tdata *_kelv_ecoff_mkobject_hook(kelv *abfd, const internal_filehdr *internal_f,
                                       const internal_aouthdr *internal_a) {
  if (!_kelv_ecoff_mkobject(abfd)) return nullptr;
  ecoff_tdata *ecoff = ecoff_data(abfd);
  ecoff->gp_size = 8;
  ecoff->sym_filepos = static_cast<file_ptr>(internal_f->f_symptr);
  if (internal_a != nullptr) {
    ecoff->text_start = static_cast<uint32_t>(internal_a->text_start);
    ecoff->text_end = static_cast<uint32_t>(internal_a->text_start + internal_a->tsize);
    ecoff->gp = internal_a->gp_value;
    ecoff->gprmask = internal_a->gprmask;
    for (int i = 0; i < 4; ++i) ecoff->cprmask[i] = internal_a->cprmask[i];
    // The magic overrules the guess made from F_EXEC: an executable with another magic keeps
    // KELV_EXEC_P but loses KELV_D_PAGED, which decides how the writer aligns and rounds.
    if (internal_a->magic == ZMAGIC)
      abfd->flags |= KELV_D_PAGED;
    else
      abfd->flags &= ~KELV_D_PAGED;
  }
  return ecoff;
}

// Maps the file magic to an architecture and machine. Magics that differ only in byte order share
// a case, so the byte order is not recorded here. The mapping cannot be fully reversed: 0x180
// reads as machine 3000, for which ecoff_get_magic gives 0x160 or 0x162.
bool _kelv_ecoff_set_arch_mach_hook(kelv *abfd, const internal_filehdr *internal_f) {
  kelv_architecture arch;
  unsigned long mach;
  switch (internal_f->f_magic) {
    case 0x160: case 0x162: case 0x180:
      arch = kelv_arch_mips;
      mach = 3000;
      break;
    case 0x163: case 0x166:
      arch = kelv_arch_mips;
      mach = 6000;
      break;
    case 0x140: case 0x142:
      arch = kelv_arch_mips;
      mach = 4000;
      break;
    case 0x183:
      arch = kelv_arch_alpha;
      mach = 0;
      break;
    default:
      // An unknown magic is not refused here; turning such files away is left to the bad-format
      // hook, which coff_object_p calls earlier.
      arch = kelv_arch_obscure;
      mach = 0;
      break;
  }
  return kelv_default_set_arch_mach(abfd, arch, mach);
}

// Turns a section header's type word into section flags; the first matching branch wins. Codes
// tested with == must match the whole word, since a bit test would also accept other codes that
// share their bits.
bool _kelv_ecoff_styp_to_sec_flags(kelv *, const internal_scnhdr *hdr, const char *, asection *,
                                   flagword *flags_ptr) {
  auto styp = static_cast<uint32_t>(hdr->s_flags);
  flagword sec_flags = (styp & STYP_NOLOAD) != 0 ? KELV_SEC_NEVER_LOAD : 0;
  bool never = (styp & STYP_NOLOAD) != 0;

  if ((styp & (STYP_TEXT | STYP_ECOFF_INIT | STYP_FINI | STYP_DYNAMIC | STYP_LIBLIST |
               STYP_RELDYN)) != 0 ||
      styp == STYP_CONFLIC || (styp & (STYP_DYNSTR | STYP_DYNSYM | STYP_HASH)) != 0) {
    // A text section marked STYP_NOLOAD gets neither LOAD nor ALLOC but the shared-library flag,
    // so STYP_TEXT with STYP_NOLOAD gives NEVER_LOAD, CODE and COFF_SHARED_LIBRARY. That flag also
    // makes make_a_section_from_file clear the line number count.
    sec_flags |= never ? KELV_SEC_CODE | KELV_SEC_COFF_SHARED_LIBRARY
                       : KELV_SEC_CODE | KELV_SEC_LOAD | KELV_SEC_ALLOC;
  } else if ((styp & (STYP_DATA | STYP_RDATA | STYP_SDATA)) != 0 || styp == STYP_PDATA ||
             styp == STYP_XDATA || (styp & STYP_GOT) != 0 || styp == STYP_RCONST) {
    sec_flags |= never ? KELV_SEC_DATA | KELV_SEC_COFF_SHARED_LIBRARY
                       : KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC;
    if ((styp & STYP_RDATA) != 0 || styp == STYP_PDATA || styp == STYP_RCONST)
      sec_flags |= KELV_SEC_READONLY;
  } else if ((styp & (STYP_BSS | STYP_SBSS)) != 0) {
    // Such a section takes up address space but has nothing to load, hence ALLOC without LOAD.
    sec_flags |= KELV_SEC_ALLOC;
  } else if (styp == STYP_COMMENT) {
    sec_flags |= KELV_SEC_NEVER_LOAD;
  } else if ((styp & (STYP_LITA | STYP_LIT8 | STYP_LIT4)) != 0) {
    sec_flags |= KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC | KELV_SEC_READONLY;
  } else if ((styp & STYP_ECOFF_LIB) != 0) {
    sec_flags |= KELV_SEC_COFF_SHARED_LIBRARY;
  } else {
    // A type word that matches none of the tests, zero included, is treated as an ordinary loaded
    // section.
    sec_flags |= KELV_SEC_ALLOC | KELV_SEC_LOAD;
  }
  *flags_ptr = sec_flags;
  return true;
}

bool _kelv_ecoff_new_section_hook(kelv *, asection *section) {
  // A power of 4 means 16-byte alignment. ecoff_compute_section_file_positions also pads the size
  // to it, so a section of 0x1234 bytes that keeps this default is written as 0x1240.
  section->alignment_power = 4;
  struct row {
    const char *name;
    flagword flags;
  };
  static constexpr row rows[] = {
      {".text", KELV_SEC_CODE | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".init", KELV_SEC_CODE | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".fini", KELV_SEC_CODE | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".data", KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".sdata", KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".rdata", KELV_SEC_READONLY | KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".lit8", KELV_SEC_READONLY | KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".lit4", KELV_SEC_READONLY | KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".rconst", KELV_SEC_READONLY | KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".pdata", KELV_SEC_READONLY | KELV_SEC_DATA | KELV_SEC_LOAD | KELV_SEC_ALLOC},
      {".bss", KELV_SEC_ALLOC},
      {".sbss", KELV_SEC_ALLOC},
      {".lib", KELV_SEC_COFF_SHARED_LIBRARY},
  };
  for (const row &r : rows) {
    if (strcmp(section->name, r.name) == 0) {
      // The defaults are added to flags already present, and a name outside the table leaves the
      // flags alone.
      section->flags |= r.flags;
      break;
    }
  }
  return true;
}

// Picks the file magic for the output. For MIPS it depends on machine and byte order, and a
// machine other than 4000 or 6000, 0 included, falls back to the 3000 family. Alpha has one magic.
// The architecture must be one of these two before the headers are written, since another one
// aborts.
int ecoff_get_magic(kelv *abfd) {
  bool big = abfd->xvec->byteorder == KELV_ENDIAN_BIG;
  switch (kelv_get_arch(abfd)) {
    case kelv_arch_mips:
      switch (kelv_get_mach(abfd)) {
        case 4000: return big ? 0x140 : 0x142;
        case 6000: return big ? 0x163 : 0x166;
        default: return big ? 0x160 : 0x162;
      }
    case kelv_arch_alpha:
      return 0x183;
    default:
      _kelv_abort("ecoff_get_magic");
  }
}

// Gives the header type word for a section. A known name decides alone; the flags count only for
// other names, tested in the order code, data, read-only, load. A section .foo with DATA and
// READONLY thus becomes STYP_DATA, and reading it back does not restore READONLY.
uint32_t ecoff_sec_to_styp_flags(const char *name, flagword flags) {
  struct row {
    const char *name;
    uint32_t styp;
  };
  static constexpr row rows[] = {
      {".text", STYP_TEXT},       {".data", STYP_DATA},       {".sdata", STYP_SDATA},
      {".rdata", STYP_RDATA},     {".lita", STYP_LITA},       {".lit8", STYP_LIT8},
      {".lit4", STYP_LIT4},       {".bss", STYP_BSS},         {".sbss", STYP_SBSS},
      {".init", STYP_ECOFF_INIT}, {".fini", STYP_FINI},       {".pdata", STYP_PDATA},
      {".xdata", STYP_XDATA},     {".lib", STYP_ECOFF_LIB},   {".got", STYP_GOT},
      {".hash", STYP_HASH},       {".dynamic", STYP_DYNAMIC}, {".liblist", STYP_LIBLIST},
      {".rel.dyn", STYP_RELDYN},  {".conflic", STYP_CONFLIC}, {".dynstr", STYP_DYNSTR},
      {".dynsym", STYP_DYNSYM},   {".comment", STYP_COMMENT}, {".rconst", STYP_RCONST},
  };
  uint32_t styp = 0;
  bool found = false;
  for (const row &r : rows) {
    if (strcmp(name, r.name) == 0) {
      styp = r.styp;
      found = true;
      break;
    }
  }
  if (!found) {
    if ((flags & KELV_SEC_CODE) != 0)
      styp = STYP_TEXT;
    else if ((flags & KELV_SEC_DATA) != 0)
      styp = STYP_DATA;
    else if ((flags & KELV_SEC_READONLY) != 0)
      styp = STYP_RDATA;
    else if ((flags & KELV_SEC_LOAD) != 0)
      styp = STYP_REG;
    else
      styp = STYP_BSS;
  }
  // STYP_COMMENT is left without the extra bit because _kelv_ecoff_styp_to_sec_flags recognises it
  // by equality. It sets NEVER_LOAD for that code anyway, so nothing is lost.
  if ((flags & KELV_SEC_NEVER_LOAD) != 0 && styp != STYP_COMMENT) styp |= STYP_NOLOAD;
  return styp;
}

// Carries the ECOFF-only state from input to output when copying. A pair that is not ECOFF on both
// sides has nothing to carry and counts as success. The output symbols must already be set,
// because they decide what happens to the debug information.
bool _kelv_ecoff_kelv_copy_private_kelv_data(kelv *ikelv, kelv *okelv) {
  if (ikelv->xvec->flavour != kelv_target_ecoff_flavour ||
      okelv->xvec->flavour != kelv_target_ecoff_flavour)
    return true;
  ecoff_tdata *in = ecoff_data(ikelv);
  ecoff_tdata *out = ecoff_data(okelv);
  if (in == nullptr || out == nullptr) return true;
  out->gp = in->gp;
  out->gprmask = in->gprmask;
  out->fprmask = in->fprmask;
  for (int i = 0; i < 4; ++i) out->cprmask[i] = in->cprmask[i];
  out->debug_info.symbolic_header.vstamp = in->debug_info.symbolic_header.vstamp;

  unsigned int c = okelv->symcount;
  asymbol **sym_ptr_ptr = okelv->outsymbols;
  if (c == 0 || sym_ptr_ptr == nullptr) return true;

  // One surviving local ECOFF symbol is enough to keep the input's debug tables whole; there is no
  // selection table by table.
  bool local = false;
  for (unsigned int i = 0; i < c; ++i) {
    if (sym_ptr_ptr[i]->the_kelv != nullptr &&
        sym_ptr_ptr[i]->the_kelv->xvec->flavour == kelv_target_ecoff_flavour &&
        reinterpret_cast<ecoff_symbol_type *>(sym_ptr_ptr[i])->local) {
      local = true;
      break;
    }
  }

  HDRR *oh = &out->debug_info.symbolic_header;
  const HDRR *ih = &in->debug_info.symbolic_header;
  ecoff_debug_info *od = &out->debug_info;
  const ecoff_debug_info *id = &in->debug_info;
  // The counts are copied but the tables are only pointed to, so the input's data must stay alive
  // until the output is written. Each count has to travel with its table. The external symbols and
  // strings are left out because write_symbols_and_relocs resets and rebuilds them.
  if (local) {
    oh->ilineMax = ih->ilineMax;
    oh->cbLine = ih->cbLine;
    od->line = id->line;
    oh->idnMax = ih->idnMax;
    od->external_dnr = id->external_dnr;
    oh->ipdMax = ih->ipdMax;
    od->external_pdr = id->external_pdr;
    oh->isymMax = ih->isymMax;
    od->external_sym = id->external_sym;
    oh->ioptMax = ih->ioptMax;
    od->external_opt = id->external_opt;
    oh->iauxMax = ih->iauxMax;
    od->external_aux = id->external_aux;
    oh->issMax = ih->issMax;
    od->ss = id->ss;
    oh->ifdMax = ih->ifdMax;
    od->external_fdr = id->external_fdr;
    od->fdr = id->fdr;
    oh->crfd = ih->crfd;
    od->external_rfd = id->external_rfd;
  } else {
    // With no local symbols left the debug tables are dropped, so the external symbols must stop
    // referring to them.
    const ecoff_debug_swap *swap = &ecoff_backend(okelv)->debug_swap;
    for (unsigned int i = 0; i < c; ++i) {
      auto *esym = reinterpret_cast<ecoff_symbol_type *>(sym_ptr_ptr[i]);
      if (sym_ptr_ptr[i]->the_kelv == nullptr ||
          sym_ptr_ptr[i]->the_kelv->xvec->flavour != kelv_target_ecoff_flavour ||
          esym->native == nullptr)
        continue;
      EXTR ext;
      swap->swap_ext_in(ikelv, esym->native, &ext);
      // These are the nil values ecoff_get_extr uses for a fresh record. With ifd at -1 it also
      // skips the lookup in the input's file map.
      ext.ifd = -1;
      ext.asym.index = 0xfffff;
      // The record is changed in place, in the input symbol's own native data. This is how the
      // change reaches the output: ecoff_get_extr later swaps in the same record.
      swap->swap_ext_out(ikelv, &ext, const_cast<void *>(esym->native));
    }
  }
  return true;
}

// The result says only whether arch is the one this vector is for. The generic setter is called in
// either case, so false does not mean that nothing was set.
bool _kelv_ecoff_set_arch_mach(kelv *abfd, kelv_architecture arch, unsigned long machine) {
  kelv_default_set_arch_mach(abfd, arch, machine);
  return arch == ecoff_backend(abfd)->arch;
}

// The space for the file, optional and section headers, rounded up to 16 bytes; section contents
// are laid out from there. Three sections give 20 + 56 + 120 = 196, rounded to 208. The count must
// be final before positions are computed, since a later section would make the headers grow into
// the contents.
int _kelv_ecoff_sizeof_headers(kelv *abfd, bool) {
  unsigned int c = abfd->section_count;
  unsigned int ret = 20 + 56 + 40 * c;
  return static_cast<int>((ret + 15) & ~15u);
}

bool _kelv_ecoff_get_section_contents(kelv *abfd, asection *section, void *location,
                                      file_ptr offset, kelv_size_type count) {
  return _kelv_generic_get_section_contents(abfd, section, location, offset, count);
}
