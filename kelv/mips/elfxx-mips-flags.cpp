// MIPS ELF header flags: merging an input's flags into a link's output,
// setting and printing them, the ISA and processor fields written from the
// descriptor's machine, and the link fields of the MIPS special sections.
#include <cstring>

#include "mips/elfxx-mips.h"

namespace {

constexpr uint32_t EF_MIPS_ARCH_ASE_MDMX = 0x08000000, EF_MIPS_ARCH_ASE_M16 = 0x04000000;
// These are whole values of the EF_MIPS_ABI field and have to be compared after masking, not
// tested as single bits: 0x3000 for EABI32 contains the bits of both O32 (0x1000) and O64
// (0x2000).
constexpr uint32_t E_MIPS_ABI_O32 = 0x1000, E_MIPS_ABI_O64 = 0x2000;
constexpr uint32_t E_MIPS_ABI_EABI32 = 0x3000, E_MIPS_ABI_EABI64 = 0x4000;

struct mach_flags {
  unsigned long mach;
  // Keep to these two fields: mips_set_isa_flags clears just them before ORing the value in, so a
  // stray bit in a row would stick in e_flags.
  uint32_t flags;  // EF_MIPS_ARCH | EF_MIPS_MACH
};

// Machine number to the ISA and processor fields; any other machine gives 0.
constexpr mach_flags mach_table[] = {
    {3000, 0x00000000},  {3900, 0x00810000},  {6000, 0x10000000}, {4000, 0x20000000},
    {4010, 0x20820000},  {4100, 0x20830000},  {4111, 0x20880000}, {4120, 0x20870000},
    {4300, 0x20000000},  {4400, 0x20000000},  {4600, 0x20000000}, {4650, 0x20850000},
    {5000, 0x30000000},  {5400, 0x30910000},  {5500, 0x30980000}, {7000, 0x30000000},
    {8000, 0x30000000},  {10000, 0x30000000}, {12000, 0x30000000}, {5, 0x40000000},
    {32, 0x50000000},    {64, 0x60000000},    {33, 0x70000000},   {12310201, 0x608a0000},
};
// Breaks the build when a row is added or dropped without updating the count.
static_assert(sizeof mach_table / sizeof mach_table[0] == 24);

// One step of ancestry: code for extension may also use what base offers. Each machine appears
// once as an extension, so its ancestry is a single chain without branches.
struct mach_extension {
  unsigned long extension, base;
};

// Each chain step comes after the step before it, so one pass follows a
// whole chain.
constexpr mach_extension mips_mach_extensions[] = {
    {12310201, 64}, {64, 5},       {12000, 10000}, {5500, 5400},  {5400, 5000}, {5, 8000},
    {10000, 8000},  {5000, 8000},  {7000, 8000},   {4120, 4100},  {4111, 4100}, {8000, 4000},
    {4650, 4000},   {4600, 4000},  {4400, 4000},   {4300, 4000},  {4100, 4000}, {4010, 4000},
    {33, 32},       {4000, 6000},  {32, 6000},     {6000, 3000},  {3900, 3000},
};
static_assert(sizeof mips_mach_extensions / sizeof mips_mach_extensions[0] == 23);

// Reads the class of the target's backend, not e_ident, which a merge overwrites in the output
// header.
bool elf64_backend(kelv *abfd) { return get_elf_backend_data(abfd)->s->elfclass == ELFCLASS64; }

// Names the ABI for the mismatch message. A zero ABI field does not settle it, so EF_MIPS_ABI2 and
// then the backend's class decide.
const char *abi_name(kelv *abfd) {
  flagword flags = elf_elfheader(abfd)->e_flags;
  switch (flags & EF_MIPS_ABI) {
    case 0:
      if ((flags & EF_MIPS_ABI2) != 0) return "N32";
      return elf64_backend(abfd) ? "64" : "none";
    case E_MIPS_ABI_O32: return "O32";
    case E_MIPS_ABI_O64: return "O64";
    case E_MIPS_ABI_EABI32: return "EABI32";
    case E_MIPS_ABI_EABI64: return "EABI64";
    default: return "unknown abi";
  }
}

bool has_nonempty_code_or_data(kelv *abfd) {
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    // The names must match exactly, so an input whose code sits in a section such as ".text.foo"
    // does not count here.
    if ((std::strcmp(s->name, ".text") == 0 || std::strcmp(s->name, ".data") == 0 ||
         std::strcmp(s->name, ".bss") == 0) &&
        s->_raw_size != 0)
      return true;
  }
  return false;
}

// The output index of a named section, or 0 with an assertion report.
uint32_t index_of(kelv *abfd, const char *name) {
  asection *s = name != nullptr ? kelv_get_section_by_name(abfd, name) : nullptr;
  KELV_ASSERT(s != nullptr, "elfxx-mips", 5300);
  return s != nullptr ? static_cast<uint32_t>(elf_section_data(s)->this_idx) : 0;
}

// The section named after a prefix of a header's section name ("" when the
// header has none or the name lacks the prefix; reported).
const char *rest_after(const Elf_Internal_Shdr *h, const char *prefix) {
  const char *name = h->kelv_section != nullptr ? h->kelv_section->name : nullptr;
  bool ok = name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
  KELV_ASSERT(ok, "elfxx-mips", 5290);
  // A mismatch yields null, and the callers then leave the header field as it was.
  return ok ? name + std::strlen(prefix) : nullptr;
}

}  // namespace

// Walks from extension towards its ancestors, replacing it with its base at each matching row. For
// 12000 the pass goes 10000, 8000, 4000, 6000, 3000, so it extends 4000 but not 5000. The walk
// depends on the row order of the table.
bool mips_mach_extends_p(unsigned long base, unsigned long extension) {
  // Needed for machines that have no row as an extension, such as 3000, and for numbers the table
  // does not hold at all.
  if (extension == base) return true;
  for (const mach_extension &e : mips_mach_extensions) {
    if (extension == e.extension) extension = e.base;
    if (extension == base) return true;
  }
  return false;
}

// One sign of 32-bit code is enough: the mode flag, a 32-bit ABI, or a 32-bit ISA level. With ISA
// 0x20000000, for example, the O32 ABI makes the result true, while O64 without the mode flag
// makes it false.
bool mips_32bit_flags_p(flagword flags) {
  return (flags & EF_MIPS_32BITMODE) != 0 || (flags & EF_MIPS_ABI) == E_MIPS_ABI_O32 ||
         (flags & EF_MIPS_ABI) == E_MIPS_ABI_EABI32 || (flags & EF_MIPS_ARCH) == 0 ||
         (flags & EF_MIPS_ARCH) == 0x10000000 || (flags & EF_MIPS_ARCH) == 0x50000000 ||
         (flags & EF_MIPS_ARCH) == 0x70000000;
}

void mips_set_isa_flags(kelv *abfd) {
  unsigned long mach = kelv_get_mach(abfd);
  uint32_t val = 0;
  for (const mach_flags &m : mach_table)
    if (m.mach == mach) val = m.flags;
  Elf_Internal_Ehdr *e = elf_elfheader(abfd);
  // An unlisted machine leaves val at 0, which clears both fields and so reads as MIPS I. The
  // other flag bits survive.
  e->e_flags = (e->e_flags & ~(EF_MIPS_ARCH | EF_MIPS_MACH)) | val;
}

// Replaces the whole flag word. Marking it initialized makes a later merge compare inputs against
// these flags instead of adopting those of the first input.
kelv_boolean _kelv_mips_elf_set_private_flags(kelv *abfd, flagword flags) {
  elf_obj_tdata *t = elf_tdata(abfd);
  KELV_ASSERT(!t->flags_init || t->elf_header->e_flags == flags, "elfxx-mips", 9500);
  t->elf_header->e_flags = flags;
  t->flags_init = true;
  return true;
}

// Called once per input, with the output header holding the result so far. The first ELF input
// seeds that header; later ones are compared field by field, and each field is masked out of both
// local copies once handled, so that whatever still differs at the end is an unexplained mismatch.
// Non-ELF pairs are accepted untouched.
kelv_boolean _kelv_mips_elf_merge_private_kelv_data(kelv *ibfd, kelv *obfd) {
  if (!_kelv_generic_verify_endian_match(ibfd, obfd)) {
    _kelv_error_handler(kelv_msg("%s: endianness incompatible with that of the selected emulation"),
                        kelv_archive_filename(ibfd));
    return false;
  }
  if (ibfd->xvec->flavour != kelv_target_elf_flavour ||
      obfd->xvec->flavour != kelv_target_elf_flavour)
    return true;
  if (std::strcmp(ibfd->xvec->name, obfd->xvec->name) != 0) {
    _kelv_error_handler(kelv_msg("%s: ABI is incompatible with that of the selected emulation"),
                        kelv_archive_filename(ibfd));
    return false;
  }

  Elf_Internal_Ehdr *oh = elf_elfheader(obfd);
  const Elf_Internal_Ehdr *ih = elf_elfheader(ibfd);
  // Sticky: one input with this flag marks the output for good. It has to happen before the early
  // returns below, which would otherwise lose it.
  oh->e_flags |= ih->e_flags & EF_MIPS_NOREORDER;
  flagword new_flags = ih->e_flags;
  flagword old_flags = oh->e_flags;

  // The first input's flags and class are taken as they are, even if its sections are empty,
  // because this test comes before the content check.
  if (!elf_tdata(obfd)->flags_init) {
    elf_tdata(obfd)->flags_init = true;
    oh->e_flags = new_flags;
    oh->e_ident[EI_CLASS] = ih->e_ident[EI_CLASS];
    // The output machine is replaced just when it is still the architecture's default, so an
    // explicit choice of machine is kept.
    if (kelv_get_arch(obfd) == kelv_get_arch(ibfd) && kelv_get_arch_info(obfd)->the_default)
      return obfd->xvec->_kelv_set_arch_mach(obfd, kelv_get_arch(ibfd), kelv_get_mach(ibfd));
    return true;
  }

  new_flags &= ~(EF_MIPS_NOREORDER | EF_MIPS_XGOT);
  old_flags &= ~(EF_MIPS_NOREORDER | EF_MIPS_XGOT);
  if (new_flags == old_flags) return true;
  // An input without code or data cannot clash with anything, so its remaining flags are neither
  // checked nor merged.
  if (!has_nonempty_code_or_data(ibfd)) return true;

  // Mismatches clear this instead of returning, so one call can report several problems before it
  // fails.
  bool ok = true;
  const char *iname = kelv_archive_filename(ibfd);
  constexpr flagword pic = EF_MIPS_PIC | EF_MIPS_CPIC;
  if (((new_flags & pic) != 0) != ((old_flags & pic) != 0))
    _kelv_error_handler(kelv_msg("%s: warning: linking PIC files with non-PIC files"), iname);
  // CPIC is set as soon as either flag appears in an input, while PIC is dropped by the first
  // compared input that lacks it. Mixing PIC and non-PIC therefore gives an output marked CPIC
  // alone, with a warning but no failure.
  if ((new_flags & pic) != 0) oh->e_flags |= EF_MIPS_CPIC;
  if ((new_flags & EF_MIPS_PIC) == 0) oh->e_flags &= ~EF_MIPS_PIC;
  new_flags &= ~pic;
  old_flags &= ~pic;

  if (mips_32bit_flags_p(old_flags) != mips_32bit_flags_p(new_flags)) {
    _kelv_error_handler(kelv_msg("%s: linking 32-bit code with 64-bit code"), iname);
    ok = false;
  } else if (mips_mach_extends_p(kelv_get_mach(ibfd), kelv_get_mach(obfd))) {
    // The output already covers the input.
  } else if (mips_mach_extends_p(kelv_get_mach(obfd), kelv_get_mach(ibfd))) {
    // The input needs the newer machine, so the output moves up: an output at 4000 meeting an
    // input at 8000 becomes 8000. The 32-bit mode flag comes along so that the output still counts
    // as 32-bit.
    kelv_set_arch_info(obfd, kelv_get_arch_info(ibfd));
    oh->e_flags &= ~(EF_MIPS_ARCH | EF_MIPS_MACH);
    oh->e_flags |= new_flags & (EF_MIPS_ARCH | EF_MIPS_MACH | EF_MIPS_32BITMODE);
    // Both sides agree on 32-bitness here. If the input is 32-bit purely through its ABI, that ABI
    // must be copied too: an output at 0x10000000 with no ABI that takes ISA 0x20000000 from an
    // O32 input would otherwise turn 64-bit for the next comparison.
    if ((old_flags & EF_MIPS_ABI) == 0 && mips_32bit_flags_p(old_flags) &&
        !mips_32bit_flags_p(new_flags & ~EF_MIPS_ABI))
      oh->e_flags |= new_flags & EF_MIPS_ABI;
  } else {
    _kelv_error_handler(kelv_msg("%s: linking %s module with previous %s modules"), iname,
                        kelv_printable_name(ibfd), kelv_printable_name(obfd));
    ok = false;
  }

  new_flags &= ~(EF_MIPS_ARCH | EF_MIPS_MACH | EF_MIPS_32BITMODE);
  old_flags &= ~(EF_MIPS_ARCH | EF_MIPS_MACH | EF_MIPS_32BITMODE);

  if ((new_flags & EF_MIPS_ABI) != (old_flags & EF_MIPS_ABI) ||
      ih->e_ident[EI_CLASS] != oh->e_ident[EI_CLASS]) {
    // An ABI field of zero on one side is tolerated as long as the ELF classes match; two
    // different nonzero ABIs, or differing classes, fail.
    if (((new_flags & EF_MIPS_ABI) != 0 && (old_flags & EF_MIPS_ABI) != 0) ||
        ih->e_ident[EI_CLASS] != oh->e_ident[EI_CLASS]) {
      _kelv_error_handler(kelv_msg("%s: ABI mismatch: linking %s module with previous %s modules"),
                          iname, abi_name(ibfd), abi_name(obfd));
      ok = false;
    }
    new_flags &= ~EF_MIPS_ABI;
    old_flags &= ~EF_MIPS_ABI;
  }

  if ((new_flags & EF_MIPS_ARCH_ASE) != (old_flags & EF_MIPS_ARCH_ASE)) {
    // ASE use adds up, so the output lists the extensions of its inputs and a difference is no
    // error.
    oh->e_flags |= new_flags & EF_MIPS_ARCH_ASE;
    new_flags &= ~EF_MIPS_ARCH_ASE;
    old_flags &= ~EF_MIPS_ARCH_ASE;
  }

  if (new_flags != old_flags) {
    _kelv_error_handler(
        kelv_msg("%s: uses different e_flags (0x%lx) fields than previous modules (0x%lx)"), iname,
        static_cast<unsigned long>(new_flags), static_cast<unsigned long>(old_flags));
    ok = false;
  }
  if (!ok) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  return true;
}

// Prints the generic ELF data first, then the raw flags and their decoded fields on one line. Null
// arguments are reported but still return true.
kelv_boolean _kelv_mips_elf_print_private_kelv_data(kelv *abfd, void *ptr) {
  KELV_ASSERT(abfd != nullptr && ptr != nullptr, "elfxx-mips", 9720);
  if (abfd == nullptr || ptr == nullptr) return true;
  auto file = static_cast<FILE *>(ptr);
  if (!_kelv_elf_print_private_kelv_data(abfd, ptr)) return false;

  flagword flags = elf_elfheader(abfd)->e_flags;
  std::fprintf(file, kelv_msg("private flags = %lx:"), static_cast<unsigned long>(flags));
  switch (flags & EF_MIPS_ABI) {
    case 0:
      if ((flags & EF_MIPS_ABI2) != 0)
        std::fprintf(file, "%s", kelv_msg(" [abi=N32]"));
      else if (elf64_backend(abfd))
        std::fprintf(file, "%s", kelv_msg(" [abi=64]"));
      else
        std::fprintf(file, "%s", kelv_msg(" [no abi set]"));
      break;
    case E_MIPS_ABI_O32: std::fprintf(file, "%s", kelv_msg(" [abi=O32]")); break;
    case E_MIPS_ABI_O64: std::fprintf(file, "%s", kelv_msg(" [abi=O64]")); break;
    case E_MIPS_ABI_EABI32: std::fprintf(file, "%s", kelv_msg(" [abi=EABI32]")); break;
    case E_MIPS_ABI_EABI64: std::fprintf(file, "%s", kelv_msg(" [abi=EABI64]")); break;
    default: std::fprintf(file, "%s", kelv_msg(" [abi unknown]")); break;
  }
  static constexpr const char *isa[] = {" [mips1]", " [mips2]",  " [mips3]",  " [mips4]",
                                        " [mips5]", " [mips32]", " [mips64]", " [mips32r2]"};
  // The ISA level is the top four bits, which index the table directly: 0x50000000 gives 5, "
  // [mips32]". Levels from 8 up have no entry and must not reach the array.
  unsigned int arch = (flags & EF_MIPS_ARCH) >> 28;
  std::fprintf(file, "%s", kelv_msg(arch < 8 ? isa[arch] : " [unknown ISA]"));
  if ((flags & EF_MIPS_ARCH_ASE_MDMX) != 0) std::fprintf(file, "%s", kelv_msg(" [mdmx]"));
  if ((flags & EF_MIPS_ARCH_ASE_M16) != 0) std::fprintf(file, "%s", kelv_msg(" [mips16]"));
  std::fprintf(file, "%s", kelv_msg((flags & EF_MIPS_32BITMODE) != 0 ? " [32bitmode]"
                                                                      : " [not 32bitmode]"));
  std::fputc('\n', file);
  return true;
}

void _kelv_mips_elf_final_write_processing(kelv *abfd, kelv_boolean) {
  // An ISA level the machine table cannot name (above MIPS32 release 2) has
  // no machine of its own: the flags keep it rather than take MIPS I.
  flagword flags = elf_elfheader(abfd)->e_flags;
  // A nonzero processor field also counts as already settled and is kept as it stands.
  if ((flags & EF_MIPS_MACH) == 0 && (flags & EF_MIPS_ARCH) <= 0x70000000) mips_set_isa_flags(abfd);

  Elf_Internal_Shdr **hdrs = elf_elfsections(abfd);
  // Slot 0 is the null section header. elf_next_slot replaces a plain increment, so keep it when
  // changing the loop.
  for (unsigned int slot = 1; hdrs != nullptr && slot < elf_numsections(abfd);
       slot = elf_next_slot(slot)) {
    Elf_Internal_Shdr *h = hdrs[slot];
    switch (h->sh_type) {
      case SHT_MIPS_LIBLIST:
      case SHT_MIPS_MSYM:
        // Without a .dynstr section sh_link stays as it was, unlike the cases using index_of,
        // which report and store 0.
        if (asection *s = kelv_get_section_by_name(abfd, ".dynstr"))
          h->sh_link = static_cast<uint32_t>(elf_section_data(s)->this_idx);
        break;
      case SHT_MIPS_GPTAB:
        // The suffix names the section described: ".gptab.sdata" looks up ".sdata" and stores its
        // index in sh_info.
        if (const char *rest = rest_after(h, ".gptab")) h->sh_info = index_of(abfd, rest);
        break;
      case SHT_MIPS_CONTENT:
        if (const char *rest = rest_after(h, ".MIPS.content")) h->sh_link = index_of(abfd, rest);
        break;
      case SHT_MIPS_SYMBOL_LIB:
        if (asection *s = kelv_get_section_by_name(abfd, ".dynsym"))
          h->sh_link = static_cast<uint32_t>(elf_section_data(s)->this_idx);
        if (asection *s = kelv_get_section_by_name(abfd, ".liblist"))
          h->sh_info = static_cast<uint32_t>(elf_section_data(s)->this_idx);
        break;
      case SHT_MIPS_EVENTS: {
        const char *name = h->kelv_section != nullptr ? h->kelv_section->name : nullptr;
        // Two name families share this type. The length 14 covers ".MIPS.post_rel" exactly; other
        // names are tried as ".MIPS.events", and rest_after reports them if that fails too.
        const char *prefix = name != nullptr && std::strncmp(name, ".MIPS.post_rel", 14) == 0
                                 ? ".MIPS.post_rel"
                                 : ".MIPS.events";
        if (const char *rest = rest_after(h, prefix)) h->sh_link = index_of(abfd, rest);
        break;
      }
      default:
        break;
    }
  }
}
