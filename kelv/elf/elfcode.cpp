// The shared ELF code, one body for both file classes: the record swaps and
// the object recogniser. The class traits hold the only differences (record
// sizes, field offsets, address width and the r_info split); the kelv_elf32_*
// and kelv_elf64_* entry points at the end are the two explicit builds.
#include <cstring>

#include "elf/elf-recognise.h"

namespace {

// A size or field offset of the ELF32 form (word 4) or the ELF64 form.
constexpr std::size_t of_class(unsigned word, std::size_t elf32, std::size_t elf64) {
  return word == 4 ? elf32 : elf64;
}

// Field offsets of the records, the two forms side by side where they differ.
template <unsigned W>
struct ehdr_fields {
  // The forms agree up to the entry point, the first field of address width, and drift apart after
  // it: phoff follows at 24 + 4 = 28 or 24 + 8 = 32.
  static constexpr std::size_t type = 16, machine = 18, version = 20, entry = 24,
                               phoff = of_class(W, 28, 32), shoff = of_class(W, 32, 40),
                               flags = of_class(W, 36, 48), ehsize = of_class(W, 40, 52),
                               phentsize = of_class(W, 42, 54), phnum = of_class(W, 44, 56),
                               shentsize = of_class(W, 46, 58), shnum = of_class(W, 48, 60),
                               shstrndx = of_class(W, 50, 62);
};
// Section headers: words from the flags on.
template <unsigned W>
struct shdr_fields {
  // Both forms have the same field order, so the offsets follow from W alone. For W = 4 the link
  // is at 24 and entsize at 36; for W = 8 they are at 40 and 56.
  static constexpr std::size_t name = 0, type = 4, flags = 8, addr = 8 + W, offset = 8 + 2 * W,
                               size = 8 + 3 * W, link = 8 + 4 * W, info = 12 + 4 * W,
                               addralign = 16 + 4 * W, entsize = 16 + 5 * W;
};
// Program headers: ELF64 moves the flags up beside the type.
template <unsigned W>
struct phdr_fields {
  // The order itself differs here, so no formula in W would serve: the flags sit at 24 in ELF32
  // but at 4 in ELF64.
  static constexpr std::size_t type = 0, flags = of_class(W, 24, 4), offset = of_class(W, 4, 8),
                               vaddr = of_class(W, 8, 16), paddr = of_class(W, 12, 24),
                               filesz = of_class(W, 16, 32), memsz = of_class(W, 20, 40),
                               align = of_class(W, 28, 48);
};
// Symbols: ELF64 puts the small fields before the value and size.
template <unsigned W>
struct sym_fields {
  // The last field differs as well: shndx ends the ELF32 record and size ends the ELF64 one, which
  // the assertions at the end rely on.
  static constexpr std::size_t name = 0, value = of_class(W, 4, 8), size = of_class(W, 8, 16),
                               info = of_class(W, 12, 4), other = of_class(W, 13, 5),
                               shndx = of_class(W, 14, 6);
};

// Compile-time traits with no objects: W is 4 or 8, and ElfCode takes its record sizes and offsets
// from here. of_class treats any W other than 4 as the ELF64 form.
template <unsigned W>
struct ElfClass {
  static constexpr unsigned char elfclass = W == 4 ? ELFCLASS32 : ELFCLASS64;
  static constexpr unsigned word = W;  // width of addresses, offsets, sizes
  // A section header is four 32-bit words and six fields of address width: 16 + 24 = 40 bytes, or
  // 16 + 48 = 64. Relocations and dynamic entries consist of address-width fields alone, so their
  // sizes are plain multiples of W.
  static constexpr std::size_t sizeof_ehdr = of_class(W, 52, 64), sizeof_shdr = 16 + 6 * W,
                               sizeof_phdr = of_class(W, 32, 56), sizeof_sym = of_class(W, 16, 24),
                               sizeof_rel = 2 * W, sizeof_rela = 3 * W, sizeof_dyn = 2 * W;
  using ehdr = ehdr_fields<W>;
  using shdr = shdr_fields<W>;
  using phdr = phdr_fields<W>;
  using sym = sym_fields<W>;
};

using Elf32Class = ElfClass<4>;
using Elf64Class = ElfClass<8>;

// A set of static functions with no state of its own; what they need comes from the descriptor.
// The swaps do no bounds checks, so callers must supply full records of the class.
template <class C>
struct ElfCode {
  using uchar = unsigned char;

  // A field of address width, unsigned.
  static kelv_vma get_word(const kelv *abfd, const uchar *p) {
    // An ELF32 value is zero-extended, which is right for sizes and file offsets.
    return C::word == 4 ? elf_h_get32(abfd, p) : elf_h_get64(abfd, p);
  }
  // An address field: sign-extended when the back end asks for it.
  static kelv_vma get_addr(const kelv *abfd, const uchar *p) {
    // With sign extension on, the ELF32 address 0x80000000 becomes 0xffffffff80000000 internally.
    // Addresses must go through here and not get_word, or they would compare unequal to addresses
    // extended elsewhere.
    if (!get_elf_backend_data(abfd)->sign_extend_vma) return get_word(abfd, p);
    return C::word == 4 ? elf_h_get_signed_32(abfd, p) : elf_h_get_signed_64(abfd, p);
  }
  // Used for relocation addends, which are signed whatever the back end says about addresses:
  // 0xfffffffc in ELF32 is read as -4.
  static kelv_vma get_signed_word(const kelv *abfd, const uchar *p) {
    return C::word == 4 ? elf_h_get_signed_32(abfd, p) : elf_h_get_signed_64(abfd, p);
  }
  // No signed variant is needed for writing, since extension changes only the bits above the
  // field.
  static void put_word(const kelv *abfd, kelv_vma v, uchar *p) {
    if (C::word == 4)
      elf_h_put32(abfd, v, p);
    else
      elf_h_put64(abfd, v, p);
  }

  // Half words are widened to 32 bits because e_shnum and e_shstrndx may later be replaced by
  // values from section header 0 that do not fit in 16.
  static void swap_ehdr_in(kelv *abfd, const uchar *src, Elf_Internal_Ehdr *dst) {
    using O = typename C::ehdr;
    std::memcpy(dst->e_ident, src, EI_NIDENT);
    dst->e_type = static_cast<uint16_t>(elf_h_get16(abfd, src + O::type));
    dst->e_machine = static_cast<uint16_t>(elf_h_get16(abfd, src + O::machine));
    dst->e_version = static_cast<uint32_t>(elf_h_get32(abfd, src + O::version));
    // The entry point is an address and may be sign-extended; the two table positions are file
    // offsets and are not.
    dst->e_entry = get_addr(abfd, src + O::entry);
    dst->e_phoff = get_word(abfd, src + O::phoff);
    dst->e_shoff = get_word(abfd, src + O::shoff);
    dst->e_flags = static_cast<uint32_t>(elf_h_get32(abfd, src + O::flags));
    dst->e_ehsize = static_cast<uint32_t>(elf_h_get16(abfd, src + O::ehsize));
    dst->e_phentsize = static_cast<uint32_t>(elf_h_get16(abfd, src + O::phentsize));
    dst->e_phnum = static_cast<uint32_t>(elf_h_get16(abfd, src + O::phnum));
    dst->e_shentsize = static_cast<uint32_t>(elf_h_get16(abfd, src + O::shentsize));
    dst->e_shnum = static_cast<uint32_t>(elf_h_get16(abfd, src + O::shnum));
    dst->e_shstrndx = static_cast<uint32_t>(elf_h_get16(abfd, src + O::shstrndx));
  }

  static void swap_ehdr_out(kelv *abfd, const Elf_Internal_Ehdr *src, uchar *dst) {
    using O = typename C::ehdr;
    std::memcpy(dst, src->e_ident, EI_NIDENT);
    elf_h_put16(abfd, src->e_type, dst + O::type);
    elf_h_put16(abfd, src->e_machine, dst + O::machine);
    elf_h_put32(abfd, src->e_version, dst + O::version);
    put_word(abfd, src->e_entry, dst + O::entry);
    put_word(abfd, src->e_phoff, dst + O::phoff);
    put_word(abfd, src->e_shoff, dst + O::shoff);
    elf_h_put32(abfd, src->e_flags, dst + O::flags);
    elf_h_put16(abfd, src->e_ehsize, dst + O::ehsize);
    elf_h_put16(abfd, src->e_phentsize, dst + O::phentsize);
    elf_h_put16(abfd, src->e_phnum, dst + O::phnum);
    elf_h_put16(abfd, src->e_shentsize, dst + O::shentsize);
    // A count or index that would fall in the reserved range is replaced by its escape. With 70000
    // sections the field holds 0, and write_shdrs_and_ehdr puts the real count into header 0.
    elf_h_put16(abfd, src->e_shnum >= SHN_LORESERVE ? SHN_UNDEF : src->e_shnum, dst + O::shnum);
    elf_h_put16(abfd, src->e_shstrndx >= SHN_LORESERVE ? SHN_XINDEX : src->e_shstrndx,
                dst + O::shstrndx);
  }

  // sh_link and sh_info come out in the file's numbering. read_section_table turns them into slots
  // afterwards.
  static void swap_shdr_in(kelv *abfd, const uchar *src, Elf_Internal_Shdr *dst) {
    using O = typename C::shdr;
    dst->sh_name = static_cast<uint32_t>(elf_h_get32(abfd, src + O::name));
    dst->sh_type = static_cast<uint32_t>(elf_h_get32(abfd, src + O::type));
    dst->sh_flags = get_word(abfd, src + O::flags);
    dst->sh_addr = get_addr(abfd, src + O::addr);
    dst->sh_offset = static_cast<file_ptr>(get_word(abfd, src + O::offset));
    dst->sh_size = get_word(abfd, src + O::size);
    dst->sh_link = static_cast<uint32_t>(elf_h_get32(abfd, src + O::link));
    dst->sh_info = static_cast<uint32_t>(elf_h_get32(abfd, src + O::info));
    dst->sh_addralign = static_cast<uint32_t>(get_word(abfd, src + O::addralign));
    dst->sh_entsize = get_word(abfd, src + O::entsize);
    // The headers are read into pool memory that is not zeroed, and later code tests both pointers
    // for null to tell whether a section or cached contents exist.
    dst->kelv_section = nullptr;
    dst->contents = nullptr;
  }

  // Links are written as they stand, so a caller holding slots must convert them first. The two
  // pointers at the end of the internal header have no place in the file.
  static void swap_shdr_out(kelv *abfd, const Elf_Internal_Shdr *src, uchar *dst) {
    using O = typename C::shdr;
    elf_h_put32(abfd, src->sh_name, dst + O::name);
    elf_h_put32(abfd, src->sh_type, dst + O::type);
    put_word(abfd, src->sh_flags, dst + O::flags);
    put_word(abfd, src->sh_addr, dst + O::addr);
    put_word(abfd, static_cast<kelv_vma>(src->sh_offset), dst + O::offset);
    put_word(abfd, src->sh_size, dst + O::size);
    elf_h_put32(abfd, src->sh_link, dst + O::link);
    elf_h_put32(abfd, src->sh_info, dst + O::info);
    put_word(abfd, src->sh_addralign, dst + O::addralign);
    put_word(abfd, src->sh_entsize, dst + O::entsize);
  }

  // The virtual and physical addresses follow the back end's sign rule; the offset, sizes and
  // alignment stay unsigned.
  static void swap_phdr_in(kelv *abfd, const uchar *src, Elf_Internal_Phdr *dst) {
    using O = typename C::phdr;
    dst->p_type = static_cast<uint32_t>(elf_h_get32(abfd, src + O::type));
    dst->p_flags = static_cast<uint32_t>(elf_h_get32(abfd, src + O::flags));
    dst->p_offset = get_word(abfd, src + O::offset);
    dst->p_vaddr = get_addr(abfd, src + O::vaddr);
    dst->p_paddr = get_addr(abfd, src + O::paddr);
    dst->p_filesz = get_word(abfd, src + O::filesz);
    dst->p_memsz = get_word(abfd, src + O::memsz);
    dst->p_align = get_word(abfd, src + O::align);
  }

  // The offsets from phdr_fields put the flags in the right place for the class, so the order of
  // these stores does not matter.
  static void swap_phdr_out(kelv *abfd, const Elf_Internal_Phdr *src, uchar *dst) {
    using O = typename C::phdr;
    elf_h_put32(abfd, src->p_type, dst + O::type);
    elf_h_put32(abfd, src->p_flags, dst + O::flags);
    put_word(abfd, src->p_offset, dst + O::offset);
    put_word(abfd, src->p_vaddr, dst + O::vaddr);
    put_word(abfd, src->p_paddr, dst + O::paddr);
    put_word(abfd, src->p_filesz, dst + O::filesz);
    put_word(abfd, src->p_memsz, dst + O::memsz);
    put_word(abfd, src->p_align, dst + O::align);
  }

  // A symbol whose index is SHN_XINDEX takes the extension word; without
  // one (a file with no extension table) it keeps SHN_XINDEX, which the
  // symbol reader refuses.
  static void swap_symbol_in(kelv *abfd, const void *psrc, const void *pshn, Elf_Internal_Sym *dst) {
    using O = typename C::sym;
    // The parameters are untyped because this function also goes into the class-independent
    // elf_size_info table.
    const uchar *src = static_cast<const uchar *>(psrc);
    dst->st_name = static_cast<uint32_t>(elf_h_get32(abfd, src + O::name));
    dst->st_value = get_addr(abfd, src + O::value);
    dst->st_size = get_word(abfd, src + O::size);
    dst->st_info = src[O::info];
    dst->st_other = src[O::other];
    dst->st_shndx = static_cast<uint32_t>(elf_h_get16(abfd, src + O::shndx));
    // The 16-bit field cannot hold a large index, so the real one is taken from the parallel
    // table.
    if (dst->st_shndx == SHN_XINDEX && pshn != nullptr) {
      uint32_t word = static_cast<uint32_t>(elf_h_get32(abfd, static_cast<const uchar *>(pshn)));
      // The word is a file index and becomes a slot, which skips the reserved range: header 0xff00
      // sits in slot 0x10000. Without ELF data there is no section count to convert with, and the
      // raw word is kept.
      dst->st_shndx = elf_tdata(abfd) != nullptr
                          ? elf_file_index_to_slot(elf_numsections(abfd), word)
                          : word;
    }
  }

  // The inverse of swap_symbol_in. The extension word is written only when it is needed; otherwise
  // it is left untouched, so its buffer should already hold what the file is to contain.
  static void swap_symbol_out(kelv *abfd, const Elf_Internal_Sym *src, void *cdst, void *shndx) {
    using O = typename C::sym;
    uchar *dst = static_cast<uchar *>(cdst);
    elf_h_put32(abfd, src->st_name, dst + O::name);
    put_word(abfd, src->st_value, dst + O::value);
    put_word(abfd, src->st_size, dst + O::size);
    dst[O::info] = src->st_info;
    dst[O::other] = src->st_other;
    uint32_t tmp = src->st_shndx;
    // Slots above the reserved range are ordinary sections with large numbers. Values inside the
    // range, such as those for absolute or common symbols, fit in 16 bits and are stored as they
    // are.
    if (tmp > SHN_HIRESERVE) {
      // Without an extension buffer the index cannot be expressed at all, and going on would bind
      // the symbol to the wrong section.
      if (shndx == nullptr) _kelv_abort("elfcode", 250, C::word == 4 ? "kelv_elf32_swap_symbol_out"
                                                                      : "kelv_elf64_swap_symbol_out");
      // The gap is taken out again: slot 0x10000 is stored as 0xff00.
      elf_h_put32(abfd, elf_slot_to_file_index(tmp), static_cast<uchar *>(shndx));
      tmp = SHN_XINDEX;
    }
    elf_h_put16(abfd, tmp, dst + O::shndx);
  }

  // The record has no addend field, so zero is set to give both relocation kinds the same internal
  // form. r_info stays packed, as its split depends on the class.
  static void swap_reloc_in(kelv *abfd, const uchar *src, Elf_Internal_Rela *dst) {
    dst->r_offset = get_word(abfd, src);
    dst->r_info = get_word(abfd, src + C::word);
    dst->r_addend = 0;
  }
  // The addend is the third address-width field, at 8 in ELF32 and at 16 in ELF64.
  static void swap_reloca_in(kelv *abfd, const uchar *src, Elf_Internal_Rela *dst) {
    dst->r_offset = get_word(abfd, src);
    dst->r_info = get_word(abfd, src + C::word);
    dst->r_addend = get_signed_word(abfd, src + 2 * C::word);
  }
  // r_addend is not stored, so a caller with a nonzero addend has to keep it elsewhere.
  static void swap_reloc_out(kelv *abfd, const Elf_Internal_Rela *src, uchar *dst) {
    put_word(abfd, src->r_offset, dst);
    put_word(abfd, src->r_info, dst + C::word);
  }
  // An ELF32 record keeps only the low 32 bits of each value; a negative addend survives this and
  // is extended again on reading.
  static void swap_reloca_out(kelv *abfd, const Elf_Internal_Rela *src, uchar *dst) {
    put_word(abfd, src->r_offset, dst);
    put_word(abfd, src->r_info, dst + C::word);
    put_word(abfd, src->r_addend, dst + 2 * C::word);
  }
  // The value goes in as d_val, without the sign extension that addresses get elsewhere.
  static void swap_dyn_in(kelv *abfd, const void *p, Elf_Internal_Dyn *dst) {
    const uchar *src = static_cast<const uchar *>(p);
    dst->d_tag = get_word(abfd, src);
    dst->d_un.d_val = get_word(abfd, src + C::word);
  }
  // Tag and value are both of address width, so an entry takes 8 or 16 bytes.
  static void swap_dyn_out(kelv *abfd, const Elf_Internal_Dyn *src, void *p) {
    uchar *dst = static_cast<uchar *>(p);
    put_word(abfd, src->d_tag, dst);
    put_word(abfd, src->d_un.d_val, dst + C::word);
  }

  // The recogniser of objects of the class, and its phases below.
  static const kelv_target *object_p(kelv *abfd);
  static bool check_header(const Elf_Internal_Ehdr &eh);
  static bool read_section_headers(kelv *abfd, const elf_backend_data *ebd, Elf_Internal_Ehdr *eh,
                                   uint32_t *slots);
  static bool read_section_table(kelv *abfd, const elf_backend_data *ebd, Elf_Internal_Ehdr *eh,
                                 const Elf_Internal_Shdr &first, uint32_t *slots);
  static bool read_program_headers(kelv *abfd, const Elf_Internal_Ehdr &eh);

  // `count` program headers at the current file position; 0, or -1 at the
  // first short write.
  static int write_out_phdrs(kelv *abfd, const Elf_Internal_Phdr *phdr, unsigned int count) {
    // Records are converted one at a time in a stack buffer and written back to back, so the
    // caller has to seek first. A count of 0 writes nothing and succeeds.
    for (unsigned int i = 0; i < count; i++) {
      uchar ext[C::sizeof_phdr];
      swap_phdr_out(abfd, &phdr[i], ext);
      if (kelv_bwrite(ext, sizeof ext, abfd) != sizeof ext) return -1;
    }
    return 0;
  }

  // The file header at offset 0 and the section header table at e_shoff.
  // Section indices go back to the file's numbering here, the mirror of
  // what the reader does.
  static kelv_boolean write_shdrs_and_ehdr(kelv *abfd) {
    // Expects the headers to be final: e_shoff, e_shnum and e_shstrndx must be set and each slot
    // in use filled, because the loop below follows the pointers unchecked.
    Elf_Internal_Ehdr *i_ehdrp = elf_elfheader(abfd);
    Elf_Internal_Shdr **i_shdrp = elf_elfsections(abfd);
    uchar x_ehdr[C::sizeof_ehdr];
    swap_ehdr_out(abfd, i_ehdrp, x_ehdr);
    if (kelv_seek(abfd, 0, SEEK_SET) != 0 || kelv_bwrite(x_ehdr, sizeof x_ehdr, abfd) != sizeof x_ehdr)
      return false;
    uint32_t shnum = i_ehdrp->e_shnum;
    // A file without sections is complete once its header is written.
    if (shnum == 0) return true;
    if (i_shdrp == nullptr) {
      kelv_set_error(kelv_error_invalid_operation);
      return false;
    }
    // These complete the escapes that swap_ehdr_out has stored: the count goes into header 0's
    // size and the name table's index into its link. Header 0 is changed in memory too, not only
    // in the output.
    if (shnum >= SHN_LORESERVE) i_shdrp[0]->sh_size = shnum;
    if (i_ehdrp->e_shstrndx >= SHN_LORESERVE)
      i_shdrp[0]->sh_link = elf_slot_to_file_index(i_ehdrp->e_shstrndx);
    auto x_shdr = static_cast<uchar *>(
        kelv_alloc(abfd, static_cast<kelv_size_type>(shnum) * C::sizeof_shdr));
    if (x_shdr == nullptr) return false;
    uint32_t slot = 0;
    // h counts headers in the file and slot follows the in-memory numbering. They are equal up to
    // 0xfeff, after which h = 0xff00 takes slot 0x10000.
    for (uint32_t h = 0; h < shnum; h++, slot++) {
      if (slot == SHN_LORESERVE) slot = SHN_HIRESERVE + 1;
      // Working on a copy leaves the in-memory headers in slot numbering, so they stay usable
      // after the write.
      Elf_Internal_Shdr out = *i_shdrp[slot];
      // Header 0 is left out because its link, if used, was already converted above.
      if (h != 0) {
        out.sh_link = elf_slot_to_file_index(out.sh_link);
        // sh_info is converted only where it names a section. For other types it is a plain
        // number, such as a symbol count, and has to stay unchanged.
        if (elf_info_is_section_index(out, i_ehdrp->e_machine))
          out.sh_info = elf_slot_to_file_index(out.sh_info);
      }
      swap_shdr_out(abfd, &out, x_shdr + static_cast<std::size_t>(h) * C::sizeof_shdr);
    }
    // The table goes out in one write, and a short one counts as failure.
    kelv_size_type amt = static_cast<kelv_size_type>(shnum) * C::sizeof_shdr;
    return kelv_seek(abfd, static_cast<file_ptr>(i_ehdrp->e_shoff), SEEK_SET) == 0 &&
           kelv_bwrite(x_shdr, amt, abfd) == amt;
  }
};

// The header's shape: not a core file, and entry sizes of the class for
// the tables it claims.
template <class C>
bool ElfCode<C>::check_header(const Elf_Internal_Ehdr &eh) {
  // A relocatable object is useless without sections, so it needs a table. A section count with no
  // table position contradicts itself and is refused for every type.
  if (eh.e_type == ET_CORE || (eh.e_shoff == 0 && eh.e_type == ET_REL) ||
      (eh.e_shentsize != C::sizeof_shdr && eh.e_shnum != 0) ||
      (eh.e_shoff == 0 && eh.e_shnum != 0) ||
      // Program headers are read at the class's record size; any other
      // entry size would misplace every record after the first.
      (eh.e_phnum != 0 && eh.e_phentsize != C::sizeof_phdr))
    return _kelv_elf_wrong_format();
  return true;
}

// The descriptor's flags, architecture and start address from the header.
bool take_header(kelv *abfd, const elf_backend_data *ebd, const Elf_Internal_Ehdr &eh) {
  // Other types, relocatable objects among them, get neither flag.
  if (eh.e_type == ET_EXEC)
    abfd->flags |= KELV_EXEC_P;
  else if (eh.e_type == ET_DYN)
    abfd->flags |= KELV_DYNAMIC;
  // This is provisional: read_section_table takes the flag away again if a section does not line
  // up with its pages.
  if (eh.e_phnum > 0) abfd->flags |= KELV_D_PAGED;
  if (!_kelv_elf_set_arch(abfd, ebd)) return false;
  kelv_set_start_address(abfd, eh.e_entry);
  return true;
}

// Header 0 (it carries the escapes of the extended numbering), then the
// whole table; e_shstrndx becomes a slot that must hold a header.
template <class C>
bool ElfCode<C>::read_section_headers(kelv *abfd, const elf_backend_data *ebd,
                                      Elf_Internal_Ehdr *eh, uint32_t *slots) {
  *slots = 0;
  // With no section table, slots stays 0 and e_shstrndx keeps its raw value, which is why
  // make_name_table_section and make_sections also test e_shoff.
  if (eh->e_shoff == 0) return true;
  // Header 0 is read alone first, since with extended numbering the size of the table is known
  // only from it.
  uchar x_shdr[C::sizeof_shdr];
  if (!_kelv_read_at(abfd, eh->e_shoff, x_shdr, sizeof x_shdr)) return false;
  Elf_Internal_Shdr first;
  swap_shdr_in(abfd, x_shdr, &first);
  // A zero in the file header means the real count is in header 0's size; the name table's index
  // is found in its link in the same way.
  if (eh->e_shnum == SHN_UNDEF) eh->e_shnum = static_cast<uint32_t>(first.sh_size);
  if (eh->e_shstrndx == SHN_XINDEX) eh->e_shstrndx = first.sh_link;
  if (eh->e_shnum != 0 && !read_section_table(abfd, ebd, eh, first, slots)) return false;
  // This has to follow the table read, which sets the slot count the conversion needs and fills
  // the table that elf_valid_slot looks in. An index of 0 means no name table and is allowed.
  eh->e_shstrndx = elf_file_index_to_slot(*slots, eh->e_shstrndx);
  if (eh->e_shstrndx != 0 && !elf_valid_slot(abfd, eh->e_shstrndx)) return _kelv_elf_wrong_format();
  return true;
}

// Every section header into the slots, which skip the reserved index
// range; the indices the headers hold become slots here, once.
template <class C>
bool ElfCode<C>::read_section_table(kelv *abfd, const elf_backend_data *ebd, Elf_Internal_Ehdr *eh,
                                    const Elf_Internal_Shdr &first, uint32_t *slots) {
  // The table must be in the file before anything is sized from it.
  if (eh->e_shnum > UINT32_MAX - ELF_SHN_SKIP) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  if (!_kelv_file_table_ok(abfd, eh->e_shoff, eh->e_shnum, C::sizeof_shdr)) return false;
  // With 70000 headers, 256 slots are added for the reserved range, making 70256.
  const uint32_t shnum = eh->e_shnum;
  *slots = elf_slot_count(shnum);
  elf_obj_tdata *tdata = elf_tdata(abfd);
  // The headers lie in one block in file order, while elf_sect_ptr is the view by slot. Both come
  // from the descriptor's pool, so nothing is freed here on failure.
  auto i_shdrp = static_cast<Elf_Internal_Shdr *>(
      kelv_alloc(abfd, static_cast<kelv_size_type>(shnum) * sizeof(Elf_Internal_Shdr)));
  tdata->elf_sect_ptr = static_cast<Elf_Internal_Shdr **>(
      kelv_alloc(abfd, static_cast<kelv_size_type>(*slots) * sizeof(Elf_Internal_Shdr *)));
  tdata->shdr_busy = static_cast<unsigned char *>(kelv_zalloc(abfd, *slots));
  if (i_shdrp == nullptr || tdata->elf_sect_ptr == nullptr || tdata->shdr_busy == nullptr)
    return false;
  // The count is published only after the three arrays exist, so no lookup can use it with a
  // missing table.
  tdata->num_elf_sections = *slots;
  // Header 0 keeps its raw link, matching the writer, which does not convert it either.
  i_shdrp[0] = first;
  for (uint32_t slot = 0, h = 0; slot < *slots; slot++) {
    // Reserved slots point at header 0, so a loop over all slots never meets a null pointer. h
    // does not advance there, and the next real header lands just after the gap.
    if (slot >= SHN_LORESERVE && slot <= SHN_HIRESERVE)
      tdata->elf_sect_ptr[slot] = &i_shdrp[0];
    else
      tdata->elf_sect_ptr[slot] = &i_shdrp[h++];
  }
  // Header 0 is already in place, so reading starts one record later. The raw bytes are needed
  // only during conversion and are freed on return.
  kelv_heap_ptr<uchar> rest = _kelv_malloc_read_at(
      abfd, eh->e_shoff + C::sizeof_shdr, static_cast<kelv_size_type>(shnum - 1) * C::sizeof_shdr);
  if (rest == nullptr) return false;
  for (uint32_t h = 1; h < shnum; h++) {
    Elf_Internal_Shdr *hdr = &i_shdrp[h];
    swap_shdr_in(abfd, rest.get() + static_cast<std::size_t>(h - 1) * C::sizeof_shdr, hdr);
    // Each header is converted exactly once. A second pass would shift indices above the reserved
    // range again.
    hdr->sh_link = elf_file_index_to_slot(*slots, hdr->sh_link);
    if (elf_info_is_section_index(*hdr, eh->e_machine))
      hdr->sh_info = elf_file_index_to_slot(*slots, hdr->sh_info);
    // Demand paging needs address and file offset to agree modulo the page size. With 0x1000,
    // address 0x401234 at offset 0x1234 fits, while offset 0x1200 leaves 0x34 and clears the flag.
    // Sections that are empty, not loaded or without file contents do not matter, and a page size
    // of 0 would divide by zero.
    if (hdr->sh_size != 0 && (hdr->sh_flags & SHF_ALLOC) != 0 && hdr->sh_type != SHT_NOBITS &&
        ebd->maxpagesize != 0 &&
        (hdr->sh_addr - static_cast<kelv_vma>(hdr->sh_offset)) % ebd->maxpagesize != 0)
      abfd->flags &= ~KELV_D_PAGED;
  }
  return true;
}

// The section of the section name table, before the program headers.
bool make_name_table_section(kelv *abfd, const Elf_Internal_Ehdr &eh) {
  // Having no name table counts as success.
  return eh.e_shstrndx == 0 || eh.e_shoff == 0 || kelv_section_from_shdr(abfd, eh.e_shstrndx);
}

// The program header table, when the header names one.
template <class C>
bool ElfCode<C>::read_program_headers(kelv *abfd, const Elf_Internal_Ehdr &eh) {
  // The pointer is cleared first, so a file with no program headers reads as null.
  elf_tdata(abfd)->phdr = nullptr;
  return eh.e_phnum == 0 ||
         _kelv_elf_read_phdrs(abfd, eh, C::sizeof_phdr, swap_phdr_in, &elf_tdata(abfd)->phdr);
}

// A section for every header, the name table's strings read first.
bool make_sections(kelv *abfd, const Elf_Internal_Ehdr &eh, uint32_t slots) {
  // Without a name table no sections are made at all, and the file is still accepted.
  if (eh.e_shstrndx == 0 || eh.e_shoff == 0) return true;
  // Loading the strings up front makes an unreadable name table fail the whole recognition, not
  // one section at a time.
  if (kelv_elf_get_str_section(abfd, eh.e_shstrndx) == nullptr) return false;
  for (uint32_t slot = 1; slot < slots; slot++) {
    // The slots from here to SHN_HIRESERVE repeat header 0 and must not become sections.
    if (slot == SHN_LORESERVE) slot = SHN_HIRESERVE + 1;
    if (!kelv_section_from_shdr(abfd, slot)) return false;
  }
  return true;
}

// A relocation section of a debugging section is debugging too.
void mark_debugging_relocs(kelv *abfd) {
  // This runs after all sections exist, because a relocation section may come before its target in
  // the file. sh_info is already a slot here, and 0 means the relocations belong to no particular
  // section.
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
    if ((h.sh_type == SHT_REL || h.sh_type == SHT_RELA) && h.sh_info != 0) {
      asection *target_sec = kelv_section_from_elf_index(abfd, h.sh_info);
      if (target_sec != nullptr && (target_sec->flags & KELV_SEC_DEBUGGING) != 0)
        s->flags |= KELV_SEC_DEBUGGING;
    }
  }
}

// Runs the phases in a fixed order, each using what the one before left in the descriptor: the
// machine is checked before the architecture is set, the section headers are read before any
// section is made, and the program headers are in place before the remaining sections are built.
// The first failing phase returns nullptr, so accept() is reached only by a file that passed them
// all.
template <class C>
const kelv_target *ElfCode<C>::object_p(kelv *abfd) {
  const elf_backend_data *ebd = get_elf_backend_data(abfd);
  elf_recognition attempt(abfd);
  if (!attempt.start({C::elfclass, C::sizeof_ehdr, kelv_object, swap_ehdr_in})) return nullptr;
  Elf_Internal_Ehdr *eh = elf_elfheader(abfd);
  // Stays 0 for a file with no section table.
  uint32_t slots = 0;
  if (!check_header(*eh)) return nullptr;
  if (!_kelv_elf_check_machine(ebd, eh->e_machine)) return nullptr;
  if (!take_header(abfd, ebd, *eh)) return nullptr;
  if (!read_section_headers(abfd, ebd, eh, &slots)) return nullptr;
  if (!make_name_table_section(abfd, *eh)) return nullptr;
  if (!read_program_headers(abfd, *eh)) return nullptr;
  if (!make_sections(abfd, *eh, slots)) return nullptr;
  if (!_kelv_elf_check_backend(abfd, ebd)) return nullptr;
  mark_debugging_relocs(abfd);
  return attempt.accept();
}

// Explicit instantiation compiles every member for both classes, including ones that nothing
// calls.
template struct ElfCode<Elf32Class>;
template struct ElfCode<Elf64Class>;

using Elf32Code = ElfCode<Elf32Class>;
using Elf64Code = ElfCode<Elf64Class>;

// Builds the table through which class-independent code, such as kelv_elf_get_elf_syms, reaches
// the right swaps and sizes. The values are positional, so their order must follow the fields of
// elf_size_info; two neighbours of the same type could be exchanged without a compile error.
template <class C>
constexpr elf_size_info size_info_of() {
  // Some entries are derived from the word width: 8 * word gives 32 or 64 bits, and the alignment
  // is stored as a power of two, 2 for 4 bytes and 3 for 8.
  return {
      C::sizeof_ehdr, C::sizeof_phdr, C::sizeof_shdr, C::sizeof_rel, C::sizeof_rela,
      C::sizeof_sym, C::sizeof_dyn, 13, 4, 1, 8 * C::word, C::word == 4 ? 2 : 3, C::elfclass,
      EV_CURRENT, ElfCode<C>::write_out_phdrs, ElfCode<C>::write_shdrs_and_ehdr,
      C::word == 4 ? kelv_elf32_write_relocs : kelv_elf64_write_relocs,
      ElfCode<C>::swap_symbol_in,
      ElfCode<C>::swap_symbol_out,
      C::word == 4 ? kelv_elf32_slurp_reloc_table : kelv_elf64_slurp_reloc_table,
      C::word == 4 ? kelv_elf32_slurp_symbol_table : kelv_elf64_slurp_symbol_table,
      ElfCode<C>::swap_dyn_in,
      ElfCode<C>::swap_dyn_out, ElfCode<C>::swap_reloc_in, ElfCode<C>::swap_reloc_out,
      ElfCode<C>::swap_reloca_in, ElfCode<C>::swap_reloca_out,
  };
}

}  // namespace

// ---------------------------------------------------------------------------
// The class builds under their library names.

const kelv_target *kelv_elf32_object_p(kelv *abfd) { return Elf32Code::object_p(abfd); }
// Gives nullptr for a file of the other class, so both recognisers can be tried on the same file.
const kelv_target *kelv_elf64_object_p(kelv *abfd) { return Elf64Code::object_p(abfd); }

// Plain forwarders that give the template's functions external names. When reading, the extension
// word comes before the destination; when writing, it comes last.
void kelv_elf32_swap_symbol_in(kelv *a, const void *s, const void *x, Elf_Internal_Sym *d) { Elf32Code::swap_symbol_in(a, s, x, d); }
void kelv_elf64_swap_symbol_in(kelv *a, const void *s, const void *x, Elf_Internal_Sym *d) { Elf64Code::swap_symbol_in(a, s, x, d); }
void kelv_elf32_swap_symbol_out(kelv *a, const Elf_Internal_Sym *s, void *d, void *x) { Elf32Code::swap_symbol_out(a, s, d, x); }
void kelv_elf64_swap_symbol_out(kelv *a, const Elf_Internal_Sym *s, void *d, void *x) { Elf64Code::swap_symbol_out(a, s, d, x); }
void kelv_elf32_swap_phdr_in(kelv *a, const unsigned char *s, Elf_Internal_Phdr *d) { Elf32Code::swap_phdr_in(a, s, d); }
void kelv_elf64_swap_phdr_in(kelv *a, const unsigned char *s, Elf_Internal_Phdr *d) { Elf64Code::swap_phdr_in(a, s, d); }
void kelv_elf32_swap_phdr_out(kelv *a, const Elf_Internal_Phdr *s, unsigned char *d) { Elf32Code::swap_phdr_out(a, s, d); }
void kelv_elf64_swap_phdr_out(kelv *a, const Elf_Internal_Phdr *s, unsigned char *d) { Elf64Code::swap_phdr_out(a, s, d); }
void kelv_elf32_swap_reloc_in(kelv *a, const unsigned char *s, Elf_Internal_Rela *d) { Elf32Code::swap_reloc_in(a, s, d); }
void kelv_elf64_swap_reloc_in(kelv *a, const unsigned char *s, Elf_Internal_Rela *d) { Elf64Code::swap_reloc_in(a, s, d); }
void kelv_elf32_swap_reloc_out(kelv *a, const Elf_Internal_Rela *s, unsigned char *d) { Elf32Code::swap_reloc_out(a, s, d); }
void kelv_elf64_swap_reloc_out(kelv *a, const Elf_Internal_Rela *s, unsigned char *d) { Elf64Code::swap_reloc_out(a, s, d); }
void kelv_elf32_swap_reloca_in(kelv *a, const unsigned char *s, Elf_Internal_Rela *d) { Elf32Code::swap_reloca_in(a, s, d); }
void kelv_elf64_swap_reloca_in(kelv *a, const unsigned char *s, Elf_Internal_Rela *d) { Elf64Code::swap_reloca_in(a, s, d); }
void kelv_elf32_swap_reloca_out(kelv *a, const Elf_Internal_Rela *s, unsigned char *d) { Elf32Code::swap_reloca_out(a, s, d); }
void kelv_elf64_swap_reloca_out(kelv *a, const Elf_Internal_Rela *s, unsigned char *d) { Elf64Code::swap_reloca_out(a, s, d); }
void kelv_elf32_swap_dyn_in(kelv *a, const void *s, Elf_Internal_Dyn *d) { Elf32Code::swap_dyn_in(a, s, d); }
void kelv_elf64_swap_dyn_in(kelv *a, const void *s, Elf_Internal_Dyn *d) { Elf64Code::swap_dyn_in(a, s, d); }
void kelv_elf32_swap_dyn_out(kelv *a, const Elf_Internal_Dyn *s, void *d) { Elf32Code::swap_dyn_out(a, s, d); }
void kelv_elf64_swap_dyn_out(kelv *a, const Elf_Internal_Dyn *s, void *d) { Elf64Code::swap_dyn_out(a, s, d); }

// A negative result means failure here, while the header writers below return a boolean.
int kelv_elf32_write_out_phdrs(kelv *a, const Elf_Internal_Phdr *p, unsigned int n) { return Elf32Code::write_out_phdrs(a, p, n); }
int kelv_elf64_write_out_phdrs(kelv *a, const Elf_Internal_Phdr *p, unsigned int n) { return Elf64Code::write_out_phdrs(a, p, n); }
kelv_boolean kelv_elf32_write_shdrs_and_ehdr(kelv *a) { return Elf32Code::write_shdrs_and_ehdr(a); }
kelv_boolean kelv_elf64_write_shdrs_and_ehdr(kelv *a) { return Elf64Code::write_shdrs_and_ehdr(a); }

// Header and section-header swaps, for the tests of the record layouts.
void _kelv_elf32_swap_ehdr_in(kelv *a, const unsigned char *s, Elf_Internal_Ehdr *d) { Elf32Code::swap_ehdr_in(a, s, d); }
// These do no index conversion: links pass through as stored in the record.
void _kelv_elf64_swap_ehdr_in(kelv *a, const unsigned char *s, Elf_Internal_Ehdr *d) { Elf64Code::swap_ehdr_in(a, s, d); }
void _kelv_elf32_swap_ehdr_out(kelv *a, const Elf_Internal_Ehdr *s, unsigned char *d) { Elf32Code::swap_ehdr_out(a, s, d); }
void _kelv_elf64_swap_ehdr_out(kelv *a, const Elf_Internal_Ehdr *s, unsigned char *d) { Elf64Code::swap_ehdr_out(a, s, d); }
void _kelv_elf32_swap_shdr_in(kelv *a, const unsigned char *s, Elf_Internal_Shdr *d) { Elf32Code::swap_shdr_in(a, s, d); }
void _kelv_elf64_swap_shdr_in(kelv *a, const unsigned char *s, Elf_Internal_Shdr *d) { Elf64Code::swap_shdr_in(a, s, d); }
void _kelv_elf32_swap_shdr_out(kelv *a, const Elf_Internal_Shdr *s, unsigned char *d) { Elf32Code::swap_shdr_out(a, s, d); }
void _kelv_elf64_swap_shdr_out(kelv *a, const Elf_Internal_Shdr *s, unsigned char *d) { Elf64Code::swap_shdr_out(a, s, d); }

// The size records of the two classes.
constinit const elf_size_info _kelv_elf32_size_info = size_info_of<Elf32Class>();
// constinit makes the compiler build the table, so it is ready before any dynamic initialiser that
// might use it.
constinit const elf_size_info _kelv_elf64_size_info = size_info_of<Elf64Class>();

// Since the table is filled by position, these checks catch entries that have slipped out of
// place.
static_assert(size_info_of<Elf32Class>().sizeof_rela == 12 && size_info_of<Elf32Class>().log_file_align == 2);
static_assert(size_info_of<Elf64Class>().sizeof_rela == 24 && size_info_of<Elf64Class>().arch_size == 64);
static_assert(Elf32Class::sizeof_ehdr == 52 && Elf64Class::sizeof_ehdr == 64);
static_assert(Elf32Class::sizeof_shdr == 40 && Elf64Class::sizeof_shdr == 64);
// The end of the last field must equal the record size, which ties the offset lists to the sizes
// given separately: 50 + 2 = 52 here.
static_assert(Elf32Class::ehdr::shstrndx + 2 == Elf32Class::sizeof_ehdr);
static_assert(Elf64Class::ehdr::shstrndx + 2 == Elf64Class::sizeof_ehdr);
// For section headers, 36 + 4 = 40 and 56 + 8 = 64.
static_assert(Elf32Class::shdr::entsize + 4 == Elf32Class::sizeof_shdr);
static_assert(Elf64Class::shdr::entsize + 8 == Elf64Class::sizeof_shdr);
static_assert(Elf32Class::phdr::align + 4 == Elf32Class::sizeof_phdr);
static_assert(Elf64Class::phdr::align + 8 == Elf64Class::sizeof_phdr);
static_assert(Elf32Class::sym::shndx + 2 == Elf32Class::sizeof_sym);
// ELF64 symbols end with the size field, so it is checked here in place of shndx: 16 + 8 = 24.
static_assert(Elf64Class::sym::size + 8 == Elf64Class::sizeof_sym);
