// The object copy of kelv-copy, shared with the fuzz target: architecture,
// file flags, start address, every section with its contents, all symbols,
// the relocations of relocatable input and the format-private data, through
// the library's own operations.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "elf/elf-kelv.h"
#include "kelv-syms.h"
#include "kelv.h"

namespace kelv_copy_detail {

struct copy {
  kelv *ibfd;
  kelv *obfd;
  bool elf_out;
  bool object_out;  // an object format (ELF, ECOFF), which holds every section
  kelv_vma mask;  // addresses of a 32-bit input put into a format without sign extension
  std::vector<asection *> copied;
  const char *in;
  const char *out;
  std::string what;  // of a failure: the section, symbol or property at fault

  // A failure of FILE (in or out), at WHAT within it.
  const char *failed(const char *file, std::string at = {}) {
    what = std::move(at);
    return file;
  }
};

// A section of no name (a garbage section table's) is named by its index.
inline std::string section_named(const asection *s) {
  if (s->name == nullptr || *s->name == '\0')
    return "section [" + std::to_string(s->target_index != 0 ? s->target_index : s->index) + "]";
  return std::string("section ") + s->name;
}

// What failed in writing output section S: the section, or the output as a
// whole when it outgrew its format.
inline std::string output_section_failed(const asection *s) {
  return kelv_get_error() == kelv_error_file_too_big ? std::string() : section_named(s);
}

// A Tektronix hex file has records for symbols at a place only: undefined
// and common ones stay behind, as do the relocations that use them, which
// no image format holds. The loaded image is the same without them.
inline bool symbol_held(const copy &c, const asymbol *sym) {
  return c.obfd->xvec->flavour != kelv_target_tekhex_flavour ||
         (!kelv_is_und_section(sym->section) && !kelv_is_com_section(sym->section));
}

inline bool wanted(const copy &c, const asection *s) {
  if (c.object_out) return true;
  constexpr flagword loadable = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS;
  return (s->flags & loadable) == loadable && s->_raw_size != 0;
}

// Contents (of a section that has them in the file) larger than the whole
// file are refused before any room is made for them, and before the output's
// layout places them.
inline bool contents_fit(kelv *ibfd, const asection *isec) {
  if ((isec->flags & KELV_SEC_HAS_CONTENTS) == 0) return true;
  long file_size = kelv_get_size(ibfd);
  if (file_size > 0 && isec->_raw_size > static_cast<kelv_size_type>(file_size)) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  return true;
}

// The output section of ISEC; null on success, else the file at fault.
inline const char *setup_section(copy &c, asection *isec) {
  if (!contents_fit(c.ibfd, isec)) return c.failed(c.in, section_named(isec));
  asection *osec = kelv_make_section_anyway(c.obfd, isec->name);
  if (osec == nullptr || !kelv_set_section_size(c.obfd, osec, isec->_raw_size) ||
      !kelv_set_section_flags(c.obfd, osec, isec->flags))
    return c.failed(c.out, section_named(isec));
  osec->vma = isec->vma & c.mask;
  osec->lma = isec->lma & c.mask;
  osec->alignment_power = isec->alignment_power;
  // ECOFF pads a section up to its alignment: one placed at an address
  // that alignment does not divide (an executable linked from ELF inputs)
  // keeps the alignment its address has, so that the padding does not run
  // into the next section.
  if (c.obfd->xvec->flavour == kelv_target_ecoff_flavour && osec->vma != 0)
    while (osec->alignment_power > 0 && (osec->vma & ((kelv_vma{1} << osec->alignment_power) - 1)) != 0)
      --osec->alignment_power;
  osec->entsize = isec->entsize;
  isec->output_section = osec;
  isec->output_offset = 0;
  c.copied.push_back(isec);
  if (!c.ibfd->xvec->_kelv_copy_private_section_data(c.ibfd, isec, c.obfd, osec))
    return c.failed(c.in, section_named(isec));
  return nullptr;
}

// An output format that records an architecture must be able to record the
// input's (ECOFF holds MIPS only); a copy without it would be no copy. The
// images record none.
inline bool arch_fits(kelv *ibfd, kelv *obfd) {
  bool recorded = obfd->xvec->flavour == kelv_target_elf_flavour ||
                  obfd->xvec->flavour == kelv_target_ecoff_flavour;
  if (obfd->xvec->_kelv_set_arch_mach(obfd, kelv_get_arch(ibfd), kelv_get_mach(ibfd)) || !recorded)
    return true;
  kelv_set_error(kelv_error_wrong_format);
  return false;
}

inline std::string arch_misfit(kelv *ibfd, kelv *obfd) {
  return std::string("architecture ") + kelv_printable_name(ibfd) + " cannot be written as " +
         obfd->xvec->name;
}

// Contents are copied in pieces of at most a MiB.
inline constexpr kelv_size_type copy_piece = kelv_size_type{1} << 20;

// The copy up to the close; the symbol and relocation vectors must live
// until the output is written, so the close happens here too.
inline const char *copy_and_close(copy &c) {
  const char *in = c.in, *out = c.out;
  if (!kelv_set_format(c.obfd, kelv_object)) return out;
  kelv_set_start_address(c.obfd, c.ibfd->start_address & c.mask);
  if (!kelv_set_file_flags(c.obfd, c.ibfd->flags & c.obfd->xvec->object_flags)) return out;
  if (!arch_fits(c.ibfd, c.obfd)) return c.failed(in, arch_misfit(c.ibfd, c.obfd));
  // Sections are what the copy carries: an executable without them (an ELF
  // program described by its segments alone) would be copied as an empty
  // file.
  if (c.ibfd->section_count == 0 && (c.ibfd->flags & KELV_EXEC_P) != 0) {
    kelv_set_error(kelv_error_invalid_operation);
    return c.failed(in, "executable without sections");
  }

  // Symbols of the input, as read.
  std::vector<asymbol *> syms;
  long bound = kelv_get_symtab_upper_bound(c.ibfd);
  if (bound < 0) return in;
  syms.resize(static_cast<std::size_t>(bound) / sizeof(asymbol *) + 1);
  long symcount = kelv_canonicalize_symtab(c.ibfd, syms.data());
  if (symcount < 0) return in;

  for (asection *s = c.ibfd->sections; s != nullptr; s = s->next) {
    if (!wanted(c, s)) continue;
    if (const char *file = setup_section(c, s)) return file;
  }

  // Symbols of sections that were not copied stay behind.
  std::vector<asymbol *> osyms;
  for (long k = 0; k < symcount; k++) {
    asymbol *sym = syms[static_cast<std::size_t>(k)];
    asection *sec = sym->section;
    if (sec->owner == c.ibfd && sec->output_section == nullptr) continue;
    // So do the section symbols of sections the reader made no section of
    // (a table it keeps to itself, an index past the headers): read as
    // absolute, they would name no section of the output.
    if ((sym->flags & KELV_SYM_SECTION_SYM) != 0 && kelv_is_abs_section(sec)) continue;
    if (!symbol_held(c, sym)) continue;
    if (!c.ibfd->xvec->_kelv_copy_private_symbol_data(c.ibfd, sym, c.obfd, sym))
      return c.failed(in, std::string("symbol ") + sym->name);
    osyms.push_back(sym);
  }
  osyms.push_back(nullptr);
  if (!kelv_set_symtab(c.obfd, osyms.data(), static_cast<unsigned int>(osyms.size() - 1)))
    return out;

  // Relocations of relocatable input, into ELF or into the input's own
  // format; the images hold none.
  std::vector<std::vector<arelent *>> relocs(c.copied.size());
  bool relocatable = (c.ibfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) == 0 &&
                     (c.elf_out || c.obfd->xvec->flavour == c.ibfd->xvec->flavour);
  for (std::size_t k = 0; k < c.copied.size(); k++) {
    asection *isec = c.copied[k];
    asection *osec = isec->output_section;
    long relsize = c.object_out && relocatable ? kelv_get_reloc_upper_bound(c.ibfd, isec) : 0;
    if (relsize < 0) return c.failed(in, section_named(isec));
    long relcount = 0;
    if (relsize > 0) {
      relocs[k].resize(static_cast<std::size_t>(relsize) / sizeof(arelent *) + 1);
      relcount = kelv_canonicalize_reloc(c.ibfd, isec, relocs[k].data(), syms.data());
      if (relcount < 0) return c.failed(in, section_named(isec));
    }
    // A relocation of another vector must have an ELF form; the input is
    // named now, not the output when it is written.
    for (long r = 0; c.elf_out && r < relcount; r++)
      if (!_kelv_elf_validate_reloc(c.obfd, relocs[k][static_cast<std::size_t>(r)]))
        return c.failed(in, section_named(isec));
    kelv_set_reloc(c.obfd, osec, relcount == 0 ? nullptr : relocs[k].data(),
                   static_cast<unsigned int>(relcount));
    if (relcount == 0) osec->flags &= ~KELV_SEC_RELOC;
  }

  // Group contents are rebuilt by the writer from the members' new indices.
  for (asection *isec : c.copied) {
    if ((isec->flags & KELV_SEC_HAS_CONTENTS) == 0 || isec->_raw_size == 0) continue;
    if (c.elf_out && (isec->flags & KELV_SEC_GROUP) != 0) continue;
    std::vector<unsigned char> buf(static_cast<std::size_t>(std::min(isec->_raw_size, copy_piece)));
    for (kelv_size_type at = 0; at < isec->_raw_size; at += copy_piece) {
      kelv_size_type n = std::min(isec->_raw_size - at, copy_piece);
      file_ptr where = static_cast<file_ptr>(at);
      if (!kelv_get_section_contents(c.ibfd, isec, buf.data(), where, n))
        return c.failed(in, section_named(isec));
      if (!kelv_set_section_contents(c.obfd, isec->output_section, buf.data(), where, n))
        return c.failed(out, output_section_failed(isec));
    }
  }

  if (!c.ibfd->xvec->_kelv_copy_private_kelv_data(c.ibfd, c.obfd)) return out;
  if (!kelv_close(c.obfd)) return out;
  c.obfd = nullptr;
  return nullptr;
}

// Drops a half-written output after a failed copy, keeping the error that
// caused it.
inline void discard_output(kelv *obfd) {
  kelv_error_type error = kelv_get_error();  // the cleanup must not hide the cause
  obfd->xvec->_close_and_cleanup(obfd);
  kelv_close_all_done(obfd);
  kelv_set_error(error);
}

}  // namespace kelv_copy_detail

// Copies the object IBFD (already recognised) into OBFD (opened for
// writing) and closes OBFD, which writes it. Returns null on success;
// otherwise OBFD is discarded and the file at fault is returned (IN or
// OUT), for the caller's message with the library's error; WHAT, when
// given, gets the section, symbol or property of that file that failed
// (empty when the file as a whole did). IBFD stays open.
inline const char *kelv_copy_object(kelv *ibfd, kelv *obfd, const char *in, const char *out,
                                    std::string *what = nullptr) {
  kelv_copy_detail::copy c{};
  c.ibfd = ibfd;
  c.obfd = obfd;
  c.in = in;
  c.out = out;
  c.elf_out = obfd->xvec->flavour == kelv_target_elf_flavour;
  c.object_out = c.elf_out || obfd->xvec->flavour == kelv_target_ecoff_flavour;
  c.mask = !c.elf_out && kelv_get_arch_size(ibfd) == 32 ? 0xffffffffu : ~kelv_vma{0};
  const char *failed = kelv_copy_detail::copy_and_close(c);
  if (failed != nullptr && c.obfd != nullptr) kelv_copy_detail::discard_output(c.obfd);
  if (what != nullptr) *what = c.what;
  return failed;
}
