// MIPS ELF hooks used when reading: machine from the header flags, the
// processor-specific sections, the special symbol indices, and the MIPS
// per-section record.
#include <cstdlib>
#include <cstring>

#include "mips/elfxx-mips.h"

// ---------------------------------------------------------------------------
// Record swaps.

void kelv_mips_elf32_swap_reginfo_in(kelv *abfd, const unsigned char *ex, Elf32_RegInfo *in) {
  // The 32-bit record is 24 bytes: the general register mask at 0, four coprocessor masks at 4 to
  // 16, and gp at 20. The byte order is that of the file's headers.
  in->ri_gprmask = static_cast<uint32_t>(elf_h_get32(abfd, ex));
  for (int i = 0; i < 4; i++)
    in->ri_cprmask[i] = static_cast<uint32_t>(elf_h_get32(abfd, ex + 4 + 4 * i));
  // gp is held signed, so that callers can sign-extend it to a 64-bit address.
  in->ri_gp_value = static_cast<int32_t>(elf_h_get32(abfd, ex + 20));
}

void kelv_mips_elf32_swap_reginfo_out(kelv *abfd, const Elf32_RegInfo *in, unsigned char *ex) {
  elf_h_put32(abfd, in->ri_gprmask, ex);
  for (int i = 0; i < 4; i++) elf_h_put32(abfd, in->ri_cprmask[i], ex + 4 + 4 * i);
  elf_h_put32(abfd, static_cast<uint32_t>(in->ri_gp_value), ex + 20);
}

void kelv_mips_elf64_swap_reginfo_in(kelv *abfd, const unsigned char *ex,
                                     Elf64_Internal_RegInfo *in) {
  // The 64-bit record has a padding word at 4, which puts the masks at 8 to 20 and the 8-byte gp
  // at the aligned offset 24, for 32 bytes in all.
  in->ri_gprmask = static_cast<uint32_t>(elf_h_get32(abfd, ex));
  in->ri_pad = static_cast<uint32_t>(elf_h_get32(abfd, ex + 4));
  for (int i = 0; i < 4; i++)
    in->ri_cprmask[i] = static_cast<uint32_t>(elf_h_get32(abfd, ex + 8 + 4 * i));
  in->ri_gp_value = elf_h_get64(abfd, ex + 24);
}

void kelv_mips_elf64_swap_reginfo_out(kelv *abfd, const Elf64_Internal_RegInfo *in,
                                      unsigned char *ex) {
  elf_h_put32(abfd, in->ri_gprmask, ex);
  // The padding word is written back as it was read, so a record survives a read and write
  // unchanged.
  elf_h_put32(abfd, in->ri_pad, ex + 4);
  for (int i = 0; i < 4; i++) elf_h_put32(abfd, in->ri_cprmask[i], ex + 8 + 4 * i);
  elf_h_put64(abfd, in->ri_gp_value, ex + 24);
}

void kelv_mips_elf_swap_options_in(kelv *abfd, const unsigned char *ex, Elf_Internal_Options *in) {
  // Kind and size are single bytes and need no byte swapping. The size counts this 8-byte header
  // too, as the walkers step by it from one record to the next, and it cannot exceed 255.
  in->kind = ex[0];
  in->size = ex[1];
  in->section = static_cast<uint16_t>(elf_h_get16(abfd, ex + 2));
  in->info = static_cast<uint32_t>(elf_h_get32(abfd, ex + 4));
}

void kelv_mips_elf_swap_options_out(kelv *abfd, const Elf_Internal_Options *in, unsigned char *ex) {
  ex[0] = in->kind;
  ex[1] = in->size;
  elf_h_put16(abfd, in->section, ex + 2);
  elf_h_put32(abfd, in->info, ex + 4);
}

void kelv_mips_elf32_swap_gptab_in(kelv *abfd, const unsigned char *ex, Elf32_gptab *in) {
  in->gt_entry.gt_g_value = static_cast<uint32_t>(elf_h_get32(abfd, ex));
  in->gt_entry.gt_bytes = static_cast<uint32_t>(elf_h_get32(abfd, ex + 4));
}

void kelv_mips_elf32_swap_gptab_out(kelv *abfd, const Elf32_gptab *in, unsigned char *ex) {
  elf_h_put32(abfd, in->gt_entry.gt_g_value, ex);
  elf_h_put32(abfd, in->gt_entry.gt_bytes, ex + 4);
}

// ---------------------------------------------------------------------------
// Machine from the header flags.

unsigned long _kelv_elf_mips_mach(flagword flags) {
  // The field for a particular processor is tried before the ISA level because it says more:
  // 0x20820000 gives 4010, and 0x20000000 alone gives 4000. A value not listed here falls back to
  // the ISA.
  switch (flags & EF_MIPS_MACH) {
    case 0x00810000: return 3900;
    case 0x00820000: return 4010;
    case 0x00830000: return 4100;
    case 0x00850000: return 4650;
    case 0x00870000: return 4120;
    case 0x00880000: return 4111;
    case 0x008a0000: return 12310201;
    case 0x00910000: return 5400;
    case 0x00980000: return 5500;
    default: break;
  }
  switch (flags & EF_MIPS_ARCH) {
    case 0x10000000: return 6000;
    case 0x20000000: return 4000;
    case 0x30000000: return 8000;
    case 0x40000000: return 5;
    case 0x50000000: return 32;
    case 0x60000000: return 64;
    case 0x70000000: return 33;
    default: return 3000;  // MIPS I, and ISA values without a row
  }
}

// Each header gives some machine number, since unknown flags end as 3000. The flags must have been
// read into the ELF header before.
void _kelv_mips_elf_set_arch_from_flags(kelv *abfd) {
  (void)kelv_default_set_arch_mach(abfd, kelv_arch_mips,
                                   _kelv_elf_mips_mach(elf_elfheader(abfd)->e_flags));
}

// ---------------------------------------------------------------------------
// Processor-specific sections.

namespace {

bool name_starts(const char *name, const char *prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The same test picks the options section name when writing, so both directions agree on it.
bool uses_new_abi(kelv *abfd) {
  return (elf_elfheader(abfd)->e_flags & EF_MIPS_ABI2) != 0 ||
         get_elf_backend_data(abfd)->s->elfclass == ELFCLASS64;
}

// Checks that a processor-specific type goes with its customary name, since a type number alone
// may mean something else in another file. Unknown types are refused.
bool name_fits_type(kelv *abfd, const Elf_Internal_Shdr *hdr, const char *name) {
  switch (hdr->sh_type) {
    case SHT_MIPS_LIBLIST: return std::strcmp(name, ".liblist") == 0;
    case SHT_MIPS_MSYM: return std::strcmp(name, ".msym") == 0;
    case SHT_MIPS_CONFLICT: return std::strcmp(name, ".conflict") == 0;
    case SHT_MIPS_GPTAB: return name_starts(name, ".gptab.");
    case SHT_MIPS_UCODE: return std::strcmp(name, ".ucode") == 0;
    case SHT_MIPS_DEBUG: return std::strcmp(name, ".mdebug") == 0;
    case SHT_MIPS_REGINFO:
      // The size must be exact, because the caller reads one whole record into a fixed buffer of
      // that size.
      return std::strcmp(name, ".reginfo") == 0 && hdr->sh_size == sizeof_Elf32_External_RegInfo;
    case SHT_MIPS_IFACE: return std::strcmp(name, ".MIPS.interfaces") == 0;
    case SHT_MIPS_CONTENT: return name_starts(name, ".MIPS.content");
    case SHT_MIPS_OPTIONS:
      return std::strcmp(name, uses_new_abi(abfd) ? ".MIPS.options" : ".options") == 0;
    case SHT_MIPS_DWARF: return name_starts(name, ".debug_");
    case SHT_MIPS_SYMBOL_LIB: return std::strcmp(name, ".MIPS.symlib") == 0;
    case SHT_MIPS_EVENTS:
      return name_starts(name, ".MIPS.events") || name_starts(name, ".MIPS.post_rel");
    default: return false;
  }
}

// The gp value from the register-information records of an options
// section. The scan stops at a record that would run past the section or
// that cannot advance (size 0).
bool read_options_gp(kelv *abfd, asection *sec, const Elf_Internal_Shdr *hdr) {
  kelv_size_type size = hdr->sh_size;
  // A section that reaches past the end of the file is refused before memory of that size is asked
  // for.
  if (!_kelv_file_range_ok(abfd, hdr->sh_offset, size)) return false;
  auto contents = static_cast<unsigned char *>(kelv_malloc(size));
  // kelv_malloc may give null for an empty section, which is no failure; the loop below then does
  // not run.
  if (contents == nullptr && size != 0) return false;
  if (!kelv_get_section_contents(abfd, sec, contents, 0, size)) {
    std::free(contents);
    return false;
  }
  bool is64 = get_elf_backend_data(abfd)->s->elfclass == ELFCLASS64;
  // The length of the register information after the option header: 32 bytes for a 64-bit file, 24
  // for a 32-bit one.
  std::size_t body = is64 ? sizeof_Elf64_External_RegInfo : sizeof_Elf32_External_RegInfo;
  kelv_size_type pos = 0;
  // Each step is at most size - pos, so pos cannot pass size and the unsigned difference cannot
  // wrap.
  while (size - pos >= sizeof_Elf_External_Options) {
    Elf_Internal_Options intopt;
    kelv_mips_elf_swap_options_in(abfd, contents + pos, &intopt);
    if (intopt.size == 0 || intopt.size > size - pos) break;
    // Header and body must both fit in the record, 8 + 24 = 32 or 8 + 32 = 40 bytes. If several
    // records qualify, the last one sets gp.
    if (intopt.kind == ODK_REGINFO && intopt.size >= sizeof_Elf_External_Options + body) {
      if (is64) {
        Elf64_Internal_RegInfo intreg;
        kelv_mips_elf64_swap_reginfo_in(abfd, contents + pos + sizeof_Elf_External_Options,
                                        &intreg);
        elf_tdata(abfd)->gp = intreg.ri_gp_value;
      } else {
        Elf32_RegInfo intreg;
        kelv_mips_elf32_swap_reginfo_in(abfd, contents + pos + sizeof_Elf_External_Options,
                                        &intreg);
        // Widened by way of a signed type: 0x80001000 becomes 0xffffffff80001000, the form in
        // which MIPS holds 32-bit addresses in 64 bits.
        elf_tdata(abfd)->gp = static_cast<kelv_vma>(static_cast<int64_t>(intreg.ri_gp_value));
      }
    }
    pos += intopt.size;
  }
  std::free(contents);
  return true;
}

}  // namespace

// Makes a section from a processor-specific header and takes the gp value from it if it holds one.
// False stands both for a header that is not accepted and for a failure on the way.
kelv_boolean _kelv_mips_elf_section_from_shdr(kelv *abfd, Elf_Internal_Shdr *hdr,
                                              const char *name) {
  if (!name_fits_type(abfd, hdr, name)) return false;
  if (!_kelv_elf_make_section_from_shdr(abfd, hdr, name)) return false;
  // The call above has set this link, so it must not be read any earlier.
  asection *sec = hdr->kelv_section;

  // Marked as debugging data so that the tools can strip it or leave it out with the rest.
  if (hdr->sh_type == SHT_MIPS_DEBUG &&
      !kelv_set_section_flags(abfd, sec, sec->flags | KELV_SEC_DEBUGGING))
    return false;
  if (hdr->sh_type == SHT_MIPS_REGINFO) {
    // Each input brings its own register information but the output needs one, so duplicates are
    // dropped at link time and only their sizes are compared.
    if (!kelv_set_section_flags(abfd, sec,
                                sec->flags | KELV_SEC_LINK_ONCE |
                                    KELV_SEC_LINK_DUPLICATES_SAME_SIZE))
      return false;
    // The record is kept in tdata as raw bytes in file order, while gp is stored decoded.
    unsigned char *ext = elf_tdata(abfd)->reginfo;
    static_assert(sizeof elf_tdata(abfd)->reginfo == sizeof_Elf32_External_RegInfo);
    if (!kelv_get_section_contents(abfd, sec, ext, 0, sizeof_Elf32_External_RegInfo)) return false;
    elf_tdata(abfd)->reginfo_section = sec;
    Elf32_RegInfo s;
    kelv_mips_elf32_swap_reginfo_in(abfd, ext, &s);
    elf_tdata(abfd)->gp = static_cast<kelv_vma>(static_cast<int64_t>(s.ri_gp_value));
  }
  // Needs the section made above, since the records are read through it. A truncated record list
  // is no failure; only an unreadable section is.
  if (hdr->sh_type == SHT_MIPS_OPTIONS && !read_options_gp(abfd, sec, hdr)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Special symbol indices.

namespace {

// A section with its own symbol and the pointer cell that symbol_ptr_ptr needs, so that nothing
// has to be allocated for it.
struct static_section {
  asection section;
  asymbol symbol;
  asymbol *symbol_ptr;
};

// One pair serves all open files, so a symbol's section can be tested by comparing pointers.
// Neither belongs to a particular file.
static_section acommon_section, scommon_section;

asection *build_static_section(static_section &s, const char *name, flagword flags) {
  // Objects of static storage start zeroed, so a null name means not built yet. Later calls return
  // the same section, whatever flags they pass.
  if (s.section.name == nullptr) {
    s.section.flags = flags;
    // The section is its own output section, as with the library's other standard sections, so
    // code that follows output_section finds a valid one.
    s.section.output_section = &s.section;
    s.section.symbol = &s.symbol;
    s.section.symbol_ptr_ptr = &s.symbol_ptr;
    s.symbol.name = name;
    s.symbol.flags = KELV_SYM_SECTION_SYM;
    s.symbol.section = &s.section;
    s.symbol_ptr = &s.symbol;
    s.section.name = name;
  }
  return &s.section;
}

}  // namespace

// Flagged as allocated and not as common, because its symbols already have addresses.
asection *_kelv_mips_elf_acommon_section() {
  return build_static_section(acommon_section, ".acommon", KELV_SEC_ALLOC);
}

// Flagged as common, so a symbol in it is still to be allocated and its value is read as a size.
asection *_kelv_mips_elf_scommon_section() {
  return build_static_section(scommon_section, ".scommon", KELV_SEC_IS_COMMON);
}

// Replaces the special section index of a symbol just read by a real section. Symbols with other
// indexes keep the section and value they came with.
void _kelv_mips_elf_symbol_processing(kelv *abfd, asymbol *asym) {
  auto elfsym = reinterpret_cast<elf_symbol_type *>(asym);
  switch (elfsym->internal_elf_sym.st_shndx) {
    case SHN_MIPS_ACOMMON:
      asym->section = _kelv_mips_elf_acommon_section();
      break;
    case SHN_COMMON: {
      const elf_backend_data *bed = get_elf_backend_data(abfd);
      irix_compat_t compat =
          bed->elf_backend_mips_irix_compat != nullptr ? bed->elf_backend_mips_irix_compat(abfd)
                                                       : ict_none;
      // The same rule as in _kelv_mips_elf_add_symbol_hook: with a gp_size of 8, a common symbol
      // of 8 bytes becomes small and one of 12 does not.
      if (asym->value > elf_tdata(abfd)->gp_size || compat == ict_irix6) break;
      asym->section = _kelv_mips_elf_scommon_section();
      asym->value = elfsym->internal_elf_sym.st_size;
      break;
    }
    case SHN_MIPS_SCOMMON:
      asym->section = _kelv_mips_elf_scommon_section();
      // In the file, st_value of a common symbol holds its alignment, whereas the library expects
      // the size in value.
      asym->value = elfsym->internal_elf_sym.st_size;
      break;
    case SHN_MIPS_SUNDEFINED:
      // Small undefined symbols differ only in how they are addressed, so they join the ordinary
      // undefined ones.
      asym->section = &kelv_und_section;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Per-section record and local labels.

kelv_boolean _kelv_mips_elf_new_section_hook(kelv *abfd, asection *sec) {
  // The MIPS record has to be in place before the generic hook runs, because other code casts the
  // section data to this type. A record already there is kept.
  if (sec->used_by_kelv == nullptr) {
    void *sdata = kelv_zalloc(abfd, sizeof(_mips_elf_section_data));
    if (sdata == nullptr) return false;
    sec->used_by_kelv = sdata;
  }
  return _kelv_elf_new_section_hook(abfd, sec);
}

kelv_boolean mips_elf_is_local_label_name(kelv *abfd, const char *name) {
  // MIPS assemblers write local labels as $L12 and the like. Names without the dollar sign are
  // judged by the generic ELF rule.
  if (name[0] == '$') return true;
  return _kelv_elf_is_local_label_name(abfd, name);
}
