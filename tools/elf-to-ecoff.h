// The ELF-to-ECOFF object conversion of kelv-copy: a relocatable MIPS o32
// ELF object becomes an ECOFF object. ELF sections are gathered into the
// ECOFF sections of their kind (".rodata" and ".rodata.str1.1" both into
// ".rdata"), ELF-only records (register information, ABI flags, anything
// not allocated) stay behind, and every relocation is given the output's
// howto for its relocation code. ECOFF relocations name either an external
// symbol or a whole section, so a relocation against a local symbol or a
// section placed at an offset is turned into one against its output section,
// its in-place addend moved by the symbol's place in that section.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "copy-object.h"
#include "core/libkelv.h"
#include "ecoff/ecoff-internal.h"
#include "elf/elf-kelv.h"
#include "kelv-syms.h"
#include "kelv.h"

namespace elf_to_ecoff {

// The ECOFF section an allocated ELF section goes into; null for ELF-only
// records that have no place in an ECOFF object, "" for a section the
// conversion cannot place.
inline const char *ecoff_section_name(const asection *s) {
  auto family = [&](const char *base) {
    std::size_t n = std::strlen(base);
    return std::strncmp(s->name, base, n) == 0 && (s->name[n] == '\0' || s->name[n] == '.');
  };
  if ((s->flags & KELV_SEC_ALLOC) == 0) return nullptr;
  if (family(".reginfo") || family(".MIPS.abiflags") || family(".MIPS.options") || family(".note"))
    return nullptr;
  if (family(".text")) return ".text";
  if (family(".rodata") || family(".rdata")) return ".rdata";
  if (family(".data")) return ".data";
  if (family(".sdata")) return ".sdata";
  if (family(".sbss")) return ".sbss";
  if (family(".bss")) return ".bss";
  if (family(".lit4")) return ".lit4";
  if (family(".lit8")) return ".lit8";
  return "";
}

// The relocation code of an o32 relocation type, for the output's lookup;
// _dummy_first_kelv_reloc_code_real for a type with no ECOFF counterpart.
struct elf_code {
  unsigned int type;
  kelv_reloc_code_real_type code;
};
constexpr elf_code elf_mips_codes[] = {
    {1, KELV_RELOC_16},           // R_MIPS_16
    {2, KELV_RELOC_32},           // R_MIPS_32
    {4, KELV_RELOC_MIPS_JMP},     // R_MIPS_26
    {5, KELV_RELOC_HI16_S},       // R_MIPS_HI16
    {6, KELV_RELOC_LO16},         // R_MIPS_LO16
    {7, KELV_RELOC_GPREL16},      // R_MIPS_GPREL16
    {8, KELV_RELOC_MIPS_LITERAL}, // R_MIPS_LITERAL
    {10, KELV_RELOC_16_PCREL_S2}, // R_MIPS_PC16
    {12, KELV_RELOC_GPREL32},     // R_MIPS_GPREL32
};

inline kelv_reloc_code_real_type code_of(unsigned int elf_type) {
  for (const elf_code &c : elf_mips_codes)
    if (c.type == elf_type) return c.code;
  return _dummy_first_kelv_reloc_code_real;
}

constexpr unsigned int r_mips_none = 0;
constexpr unsigned int r_mips_hi16 = 5;
constexpr unsigned int r_mips_lo16 = 6;

// Fields of the section contents in the data byte order.
struct field_io {
  bool big;
  kelv_vma get(const unsigned char *p, int size) const {
    unsigned n = size == 0 ? 1 : size == 1 ? 2 : 4;
    kelv_vma v = 0;
    for (unsigned i = 0; i < n; i++) v |= kelv_vma{p[big ? i : n - 1 - i]} << (8 * (n - 1 - i));
    return v;
  }
  void put(unsigned char *p, int size, kelv_vma v) const {
    unsigned n = size == 0 ? 1 : size == 1 ? 2 : 4;
    for (unsigned i = 0; i < n; i++)
      p[big ? i : n - 1 - i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
  }
};

inline unsigned field_bytes(const reloc_howto_type *h) { return h->size == 0 ? 1 : h->size == 1 ? 2 : 4; }

// A relocation type for a message: its name, or its number where the type
// is one the format leaves undefined.
inline std::string type_name(const reloc_howto_type *h) {
  return h->name != nullptr ? h->name : "type " + std::to_string(h->type);
}

struct out_section {
  asection *osec;
  kelv_size_type size = 0;
  std::vector<unsigned char> contents;
  std::vector<arelent *> relocs;
};

struct input_reloc {
  arelent *in;
  arelent *out;
  kelv_vma adjust;  // added to the in-place addend
};

struct conversion {
  kelv *ibfd;
  kelv *obfd;
  const char *out;
  field_io io;
  std::vector<asymbol *> syms;
  std::vector<out_section> outs;
  std::deque<arelent> arelents;  // the output's relocations, alive until the close
  std::vector<std::vector<arelent *>> input_relocs;
  std::string what;  // of a failure: the section, symbol or property at fault

  // A failure of FILE, at WHAT within it; the name of FILE.
  const char *failed(kelv *file, std::string at) {
    what = std::move(at);
    return file == obfd ? out : file->filename;
  }
  const char *failed(kelv *file, const asection *s, const std::string &more = {}) {
    return failed(file, kelv_copy_detail::section_named(s) + more);
  }

  out_section *out_of(const asection *osec) {
    for (out_section &o : outs)
      if (o.osec == osec) return &o;
    return nullptr;
  }

  // ECOFF sections have no alignment of their own: a piece is placed at its
  // alignment up to the output's page, the largest one an ECOFF layout
  // keeps. A larger one would pad the output (and the buffer it is
  // gathered in) by as much as the header asks, gigabytes for 2^31.
  unsigned max_alignment_power() const { return kelv_log2(ecoff_backend(obfd)->round); }
  static std::string hex(kelv_vma v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
  }

  const char *place_sections() {
    for (asection *s = ibfd->sections; s != nullptr; s = s->next) {
      const char *name = ecoff_section_name(s);
      if (name == nullptr) continue;
      if (*name == '\0') {
        kelv_set_error(kelv_error_wrong_format);
        return failed(ibfd, s);
      }
      if (!kelv_copy_detail::contents_fit(ibfd, s)) return failed(ibfd, s);
      if (s->alignment_power > max_alignment_power()) {
        kelv_set_error(kelv_error_bad_value);
        return failed(ibfd, s, ": alignment 0x" + hex(kelv_vma{1} << s->alignment_power) +
                                   " is more than ECOFF can keep (at most 0x" +
                                   hex(kelv_vma{1} << max_alignment_power()) + ")");
      }
      asection *osec = kelv_get_section_by_name(obfd, name);
      if (osec == nullptr) {
        osec = kelv_make_section_anyway(obfd, name);
        if (osec == nullptr) return failed(obfd, s);
        osec->flags = 0;
        outs.push_back(out_section{osec, 0, {}, {}});
      }
      out_section &o = *out_of(osec);
      kelv_size_type align = kelv_size_type{1} << s->alignment_power;
      kelv_size_type offset = (o.size + align - 1) & ~(align - 1);
      o.size = offset + s->_raw_size;
      if (s->alignment_power > osec->alignment_power) osec->alignment_power = s->alignment_power;
      if (!kelv_set_section_flags(obfd, osec, osec->flags | (s->flags & ~KELV_SEC_RELOC)))
        return failed(obfd, s);
      s->output_section = osec;
      s->output_offset = offset;
    }
    for (out_section &o : outs)
      if (!kelv_set_section_size(obfd, o.osec, o.size)) return failed(obfd, o.osec);
    return nullptr;
  }

  const char *read_contents() {
    for (out_section &o : outs)
      if ((o.osec->flags & KELV_SEC_HAS_CONTENTS) != 0) o.contents.assign(o.size, 0);
    for (asection *s = ibfd->sections; s != nullptr; s = s->next) {
      if (s->output_section == nullptr || s->_raw_size == 0 ||
          (s->flags & KELV_SEC_HAS_CONTENTS) == 0)
        continue;
      out_section &o = *out_of(s->output_section);
      if (!kelv_get_section_contents(ibfd, s, o.contents.data() + s->output_offset, 0, s->_raw_size))
        return failed(ibfd, s);
    }
    return nullptr;
  }

  // Each input relocation with its output twin; relocations against local
  // symbols and placed sections move to the output section's symbol.
  const char *convert_relocs(asection *s, std::vector<input_reloc> &list) {
    long relsize = kelv_get_reloc_upper_bound(ibfd, s);
    if (relsize < 0) return failed(ibfd, s);
    std::vector<arelent *> &rels = input_relocs.emplace_back(static_cast<std::size_t>(relsize) / sizeof(arelent *) + 1);
    long count = kelv_canonicalize_reloc(ibfd, s, rels.data(), syms.data());
    if (count < 0) return failed(ibfd, s);
    out_section &o = *out_of(s->output_section);
    for (long k = 0; k < count; k++) {
      arelent *r = rels[static_cast<std::size_t>(k)];
      if (r->howto == nullptr) {
        kelv_set_error(kelv_error_bad_value);
        return failed(ibfd, s);
      }
      if (r->howto->type == r_mips_none) continue;
      reloc_howto_type *howto = kelv_reloc_type_lookup(obfd, code_of(r->howto->type));
      if (howto == nullptr || r->address + field_bytes(r->howto) > s->_raw_size) {
        kelv_set_error(kelv_error_bad_value);
        return failed(ibfd, s, ": relocation " + type_name(r->howto));
      }
      arelent &out = arelents.emplace_back();
      out.address = r->address + s->output_offset;
      out.howto = howto;
      out.addend = 0;
      out.sym_ptr_ptr = r->sym_ptr_ptr;
      kelv_vma adjust = 0;
      asymbol *sym = *r->sym_ptr_ptr;
      asection *ssec = sym->section;
      // A local or section symbol has no place in the output's external
      // table and is reached through its section: one of no copied section
      // (undefined or common, as a damaged symbol can be) has neither.
      if ((sym->flags & (KELV_SYM_LOCAL | KELV_SYM_SECTION_SYM)) != 0) {
        if (ssec->owner != ibfd || ssec->output_section == nullptr) {
          kelv_set_error(kelv_error_bad_value);
          return failed(ibfd, s, ": relocation " + type_name(r->howto) + " at 0x" + hex(r->address) +
                                     " against local symbol " + sym->name + ", which has no section in the copy");
        }
        adjust = sym->value + ssec->output_offset;
        out.sym_ptr_ptr = ssec->output_section->symbol_ptr_ptr;
      }
      list.push_back({r, &out, adjust});
      o.relocs.push_back(&out);
    }
    return nullptr;
  }

  // Moves the in-place addends of the relocations that changed symbol. A
  // HI16 takes its carry from the next LO16 of the same symbol, read before
  // any LO16 is moved.
  void move_addends(asection *s, const std::vector<input_reloc> &list) {
    unsigned char *base = out_of(s->output_section)->contents.data() + s->output_offset;
    for (std::size_t k = 0; k < list.size(); k++) {
      const input_reloc &r = list[k];
      if (r.adjust == 0 || r.in->howto->type != r_mips_hi16) continue;
      kelv_vma hi = io.get(base + r.in->address, 2);
      kelv_vma lo = 0;
      for (std::size_t j = k + 1; j < list.size(); j++)
        if (list[j].in->howto->type == r_mips_lo16 && list[j].in->sym_ptr_ptr == r.in->sym_ptr_ptr) {
          lo = io.get(base + list[j].in->address, 2);
          break;
        }
      kelv_vma ahl = ((hi & 0xffff) << 16) + ((lo & 0xffff) ^ 0x8000) - 0x8000 + r.adjust;
      io.put(base + r.in->address, 2, (hi & ~kelv_vma{0xffff}) | (((ahl + 0x8000) >> 16) & 0xffff));
    }
    for (const input_reloc &r : list) {
      const reloc_howto_type *h = r.in->howto;
      if (r.adjust == 0 || h->type == r_mips_hi16) continue;
      unsigned char *p = base + r.in->address;
      kelv_vma x = io.get(p, h->size);
      kelv_vma field = ((x & h->dst_mask) >> h->bitpos) + (r.adjust >> h->rightshift);
      io.put(p, h->size, (x & ~h->dst_mask) | ((field << h->bitpos) & h->dst_mask));
    }
  }

  const char *run() {
    if ((ibfd->flags & (KELV_EXEC_P | KELV_DYNAMIC)) != 0) {
      kelv_set_error(kelv_error_invalid_operation);
      return ibfd->filename;
    }
    if (!kelv_set_format(obfd, kelv_object)) return obfd->filename;
    if (!kelv_set_file_flags(obfd, ibfd->flags & obfd->xvec->object_flags)) return obfd->filename;
    if (!kelv_copy_detail::arch_fits(ibfd, obfd))
      return failed(ibfd, kelv_copy_detail::arch_misfit(ibfd, obfd));
    // A relocation table the reader kept as a plain section has no ECOFF
    // section and would be left behind with the relocations it holds.
    if (!_kelv_elf_relocation_tables_attached(ibfd)) return failed(ibfd, std::string());
    _kelv_set_gp_value(obfd, _kelv_get_gp_value(ibfd));

    long bound = kelv_get_symtab_upper_bound(ibfd);
    if (bound < 0) return ibfd->filename;
    syms.resize(static_cast<std::size_t>(bound) / sizeof(asymbol *) + 1);
    long symcount = kelv_canonicalize_symtab(ibfd, syms.data());
    if (symcount < 0) return ibfd->filename;

    if (const char *failed = place_sections()) return failed;
    if (const char *failed = read_contents()) return failed;

    // Only external and undefined symbols have a place in the output's
    // external table; the rest are reached through their sections.
    std::vector<asymbol *> osyms;
    for (long k = 0; k < symcount; k++) {
      asymbol *sym = syms[static_cast<std::size_t>(k)];
      if ((sym->flags & (KELV_SYM_LOCAL | KELV_SYM_SECTION_SYM | KELV_SYM_DEBUGGING)) != 0) continue;
      if (sym->section->owner == ibfd && sym->section->output_section == nullptr) {
        kelv_set_error(kelv_error_wrong_format);  // defined in a record that is not carried
        return failed(ibfd, std::string("symbol ") + sym->name);
      }
      osyms.push_back(sym);
    }
    osyms.push_back(nullptr);
    if (!kelv_set_symtab(obfd, osyms.data(), static_cast<unsigned int>(osyms.size() - 1)))
      return obfd->filename;

    for (asection *s = ibfd->sections; s != nullptr; s = s->next) {
      if (s->output_section == nullptr || s->reloc_count == 0) continue;
      std::vector<input_reloc> list;
      if (const char *failed = convert_relocs(s, list)) return failed;
      if ((s->flags & KELV_SEC_HAS_CONTENTS) == 0) {
        if (!list.empty()) {
          kelv_set_error(kelv_error_bad_value);
          return failed(ibfd, s);
        }
        continue;
      }
      move_addends(s, list);
    }
    for (out_section &o : outs) {
      if (o.relocs.empty()) {
        kelv_set_reloc(obfd, o.osec, nullptr, 0);
        o.osec->flags &= ~KELV_SEC_RELOC;
      } else {
        o.osec->flags |= KELV_SEC_RELOC;
        kelv_set_reloc(obfd, o.osec, o.relocs.data(), static_cast<unsigned int>(o.relocs.size()));
      }
      if (!o.contents.empty() &&
          !kelv_set_section_contents(obfd, o.osec, o.contents.data(), 0, o.contents.size()))
        return failed(obfd, kelv_copy_detail::output_section_failed(o.osec));
    }
    if (!kelv_close(obfd)) return out;  // a failed write leaves the descriptor to discard
    obfd = nullptr;
    return nullptr;
  }
};

}  // namespace elf_to_ecoff

// Converts the relocatable ELF object IBFD (already recognised) into the
// ECOFF object OBFD (opened for writing) and closes OBFD, which writes it.
// Returns null on success; otherwise OBFD is discarded and the file at
// fault is returned (the input's name or OUT), for the caller's message
// with the library's error; WHAT, when given, gets what in that file failed.
inline const char *kelv_copy_elf_to_ecoff(kelv *ibfd, kelv *obfd, const char *out,
                                          std::string *what = nullptr) {
  elf_to_ecoff::conversion c{};
  c.ibfd = ibfd;
  c.obfd = obfd;
  c.out = out;
  c.io.big = ibfd->xvec->byteorder == KELV_ENDIAN_BIG;
  const char *failed = c.run();
  if (failed != nullptr && c.obfd != nullptr) kelv_copy_detail::discard_output(c.obfd);
  if (what != nullptr) *what = c.what;
  return failed;
}

// The copy kelv-copy makes of IBFD into OBFD: ELF to ECOFF renames sections
// and renumbers relocations through the conversion, any other pair is
// copied object for object. Returns as kelv_copy_object does.
inline const char *kelv_copy_file(kelv *ibfd, kelv *obfd, const char *in, const char *out,
                                  std::string *what = nullptr) {
  bool to_ecoff = ibfd->xvec->flavour == kelv_target_elf_flavour &&
                  obfd->xvec->flavour == kelv_target_ecoff_flavour;
  return to_ecoff ? kelv_copy_elf_to_ecoff(ibfd, obfd, out, what)
                  : kelv_copy_object(ibfd, obfd, in, out, what);
}
