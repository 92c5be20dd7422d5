// Printing ELF private data (program headers, the dynamic section, symbol
// versions) and ELF symbols, and the small ELF operations beside them:
// addresses in the width of the file's class, the program headers for
// callers, the default relocation class.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "elf/elf-kelv.h"

namespace {

// One known dynamic tag. When string is set, the entry's value is an offset into the linked string
// table and is printed as text; otherwise it is printed as a number.
struct tag_name {
  kelv_vma tag;
  const char *name;
  bool string;
};

constexpr tag_name dynamic_tags[] = {
    {1, "NEEDED", true},          {2, "PLTRELSZ", false},      {3, "PLTGOT", false},
    {4, "HASH", false},           {5, "STRTAB", false},        {6, "SYMTAB", false},
    {7, "RELA", false},           {8, "RELASZ", false},        {9, "RELAENT", false},
    {10, "STRSZ", false},         {11, "SYMENT", false},       {12, "INIT", false},
    {13, "FINI", false},          {14, "SONAME", true},        {15, "RPATH", true},
    {16, "SYMBOLIC", false},      {17, "REL", false},          {18, "RELSZ", false},
    {19, "RELENT", false},        {20, "PLTREL", false},       {21, "DEBUG", false},
    {22, "TEXTREL", false},       {23, "JMPREL", false},       {24, "BIND_NOW", false},
    {25, "INIT_ARRAY", false},    {26, "FINI_ARRAY", false},   {27, "INIT_ARRAYSZ", false},
    {28, "FINI_ARRAYSZ", false},  {29, "RUNPATH", true},       {30, "FLAGS", false},
    {32, "PREINIT_ARRAY", false}, {33, "PREINIT_ARRAYSZ", false},
    {0x6ffffdf8, "CHECKSUM", false}, {0x6ffffdf9, "PLTPADSZ", false},
    {0x6ffffdfa, "MOVEENT", false},  {0x6ffffdfb, "MOVESZ", false},
    {0x6ffffdfc, "FEATURE", false},  {0x6ffffdfd, "POSFLAG_1", false},
    {0x6ffffdfe, "SYMINSZ", false},  {0x6ffffdff, "SYMINENT", false},
    {0x6ffffefa, "CONFIG", true},    {0x6ffffefb, "DEPAUDIT", true},
    {0x6ffffefc, "AUDIT", true},     {0x6ffffefd, "PLTPAD", false},
    {0x6ffffefe, "MOVETAB", false},  {0x6ffffeff, "SYMINFO", false},
    {0x6ffffff0, "VERSYM", false},   {0x6ffffff9, "RELACOUNT", false},
    {0x6ffffffa, "RELCOUNT", false}, {0x6ffffffb, "FLAGS_1", false},
    {0x6ffffffc, "VERDEF", false},   {0x6ffffffd, "VERDEFNUM", false},
    {0x6ffffffe, "VERNEED", false},  {0x6fffffff, "VERNEEDNUM", false},
    {0x7ffffffd, "AUXILIARY", true}, {0x7ffffffe, "USED", false},
    {0x7fffffff, "FILTER", true},
};
// Catches a row dropped or added by mistake; change the count together with the table.
static_assert(sizeof dynamic_tags / sizeof dynamic_tags[0] == 57);

// Returns null for a tag not in the table, and print_dynamic then prints the tag as a number. A
// linear search is enough for so short a table.
const tag_name *find_tag(kelv_vma tag) {
  for (const tag_name &t : dynamic_tags)
    if (t.tag == tag) return &t;
  return nullptr;
}

// Returns null for an unknown type, which the caller prints in hex.
const char *phdr_type_name(uint32_t type) {
  switch (type) {
    case PT_NULL: return "NULL";
    case PT_LOAD: return "LOAD";
    case PT_DYNAMIC: return "DYNAMIC";
    case PT_INTERP: return "INTERP";
    case PT_NOTE: return "NOTE";
    case PT_SHLIB: return "SHLIB";
    case PT_PHDR: return "PHDR";
    case 7: return "TLS";
    case PT_GNU_EH_FRAME: return "EH_FRAME";
    case PT_GNU_STACK: return "STACK";
    default: return nullptr;
  }
}

// Without ELF data the class is unknown, so the wide form is chosen and no digits are lost. The
// format and null tests must come before the file header is read.
bool wide_address(const kelv *abfd) {
  bool has_data = (abfd->format == kelv_object || abfd->format == kelv_core) &&
                  elf_tdata(abfd) != nullptr;
  return !has_data || elf_elfheader(abfd)->e_ident[EI_CLASS] == ELFCLASS64;
}

// Prints the dynamic section entry by entry. A file without one counts as success, while a failed
// read or a string that cannot be found makes the whole print fail.
bool print_dynamic(kelv *abfd, FILE *f) {
  asection *s = kelv_get_section_by_name(abfd, ".dynamic");
  if (s == nullptr) return true;
  std::fprintf(f, "%s", kelv_msg("\nDynamic Section:\n"));
  auto dynbuf = static_cast<kelv_byte *>(kelv_malloc(s->_raw_size));
  // An allocation of zero bytes may return null, which is not an error when the section is empty.
  if (dynbuf == nullptr && s->_raw_size != 0) return false;
  // Once the buffer exists, error exits go through this so that it is freed.
  auto fail = [&]() {
    std::free(dynbuf);
    return false;
  };
  if (!kelv_get_section_contents(abfd, s, dynbuf, 0, s->_raw_size)) return fail();
  int elfsec = _kelv_elf_section_from_kelv_section(abfd, s);
  if (elfsec == -1) return fail();
  // The section's header names, through sh_link, the string table that NEEDED, SONAME and similar
  // entries point into.
  unsigned int link = elf_elfsections(abfd)[elfsec]->sh_link;
  const elf_size_info *si = get_elf_backend_data(abfd)->s;
  // Comparing what remains, rather than pos plus the entry size, cannot overflow and leaves out a
  // partial entry at the end. With 40 bytes and entries of 16, positions 0 and 16 are read and the
  // 8 bytes at 32 are not.
  for (kelv_size_type pos = 0; s->_raw_size - pos >= si->sizeof_dyn; pos += si->sizeof_dyn) {
    Elf_Internal_Dyn dyn;
    si->swap_dyn_in(abfd, dynbuf + pos, &dyn);
    // A zero tag ends the dynamic table, and whatever follows it in the section is ignored.
    if (dyn.d_tag == 0) break;
    const tag_name *t = find_tag(dyn.d_tag);
    // Room for "0x", 16 hex digits and the terminator, 19 bytes in all.
    char ab[20];
    const char *name = t != nullptr ? t->name : ab;
    if (t == nullptr) std::snprintf(ab, sizeof ab, "0x%lx", static_cast<unsigned long>(dyn.d_tag));
    std::fprintf(f, "  %-11s ", name);
    if (t != nullptr && t->string) {
      const char *str = kelv_elf_string_from_elf_section(abfd, link,
                                                         static_cast<unsigned int>(dyn.d_un.d_val));
      // Lines printed before this point stay in the output even though the call fails.
      if (str == nullptr) return fail();
      std::fprintf(f, "%s", str);
    } else {
      std::fprintf(f, "0x%lx", static_cast<unsigned long>(dyn.d_un.d_val));
    }
    std::fprintf(f, "\n");
  }
  std::free(dynbuf);
  return true;
}

}  // namespace

// Writes 16 digits or 8 by the file's class, so the buffer must hold at least 17 bytes. The wide
// form is printed as two halves because unsigned long may have only 32 bits. In a 32-bit file a
// sign-extended 0xffffffff80001000 prints as 80001000.
void _kelv_elf_sprintf_vma(kelv *abfd, char *buf, kelv_vma value) {
  if (wide_address(abfd))
    std::sprintf(buf, "%08lx%08lx", static_cast<unsigned long>(value >> 32),
                 static_cast<unsigned long>(value & 0xffffffffu));
  else
    std::sprintf(buf, "%08lx", static_cast<unsigned long>(value & 0xffffffffu));
}

void _kelv_elf_fprintf_vma(kelv *abfd, void *stream, kelv_vma value) {
  char buf[20];
  _kelv_elf_sprintf_vma(abfd, buf, value);
  std::fputs(buf, static_cast<FILE *>(stream));
}

// Gives the number of bytes a caller must provide for kelv_get_elf_phdrs, which is 0 for a file
// without program headers. The target flavour is checked before the ELF header is read, because
// other formats do not have one.
long kelv_get_elf_phdr_upper_bound(kelv *abfd) {
  if (abfd->xvec->flavour != kelv_target_elf_flavour || abfd->format == kelv_archive) {
    kelv_set_error(kelv_error_wrong_format);
    return -1;
  }
  return static_cast<long>(elf_elfheader(abfd)->e_phnum * sizeof(Elf_Internal_Phdr));
}

// Copies the program headers and returns their count, not a byte size. The buffer is not checked
// here, so it must be at least as large as kelv_get_elf_phdr_upper_bound reports.
int kelv_get_elf_phdrs(kelv *abfd, void *phdrs) {
  if (abfd->xvec->flavour != kelv_target_elf_flavour || abfd->format == kelv_archive) {
    kelv_set_error(kelv_error_wrong_format);
    return -1;
  }
  unsigned int num_phdrs = elf_elfheader(abfd)->e_phnum;
  // Nothing is copied when there are no headers, so the caller's buffer is then left untouched.
  if (num_phdrs != 0 && elf_tdata(abfd)->phdr != nullptr)
    std::memcpy(phdrs, elf_tdata(abfd)->phdr, num_phdrs * sizeof(Elf_Internal_Phdr));
  return static_cast<int>(num_phdrs);
}

// The default puts every relocation in the normal class, without looking at its type.
elf_reloc_type_class _kelv_elf_reloc_type_class(const Elf_Internal_Rela *) {
  return reloc_class_normal;
}

// Prints the program headers, the dynamic section and the symbol versions, in that order. An
// archive or a descriptor without ELF data prints nothing and still succeeds.
kelv_boolean _kelv_elf_print_private_kelv_data(kelv *abfd, void *farg) {
  auto f = static_cast<FILE *>(farg);
  elf_obj_tdata *t = elf_tdata(abfd);
  if (t == nullptr || abfd->format == kelv_archive) return true;

  if (t->phdr != nullptr) {
    std::fprintf(f, "%s", kelv_msg("\nProgram Header:\n"));
    for (unsigned int i = 0; i < elf_elfheader(abfd)->e_phnum; i++) {
      const Elf_Internal_Phdr *p = &t->phdr[i];
      char buf[20];
      const char *pt = phdr_type_name(p->p_type);
      if (pt == nullptr) {
        // The type has 32 bits, so "0x" and eight digits fit easily; pt then points into buf,
        // which lives until the end of this round of the loop.
        std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(p->p_type));
        pt = buf;
      }
      std::fprintf(f, "%8s off    0x", pt);
      kelv_fprintf_vma(abfd, f, p->p_offset);
      std::fprintf(f, " vaddr 0x");
      kelv_fprintf_vma(abfd, f, p->p_vaddr);
      std::fprintf(f, " paddr 0x");
      kelv_fprintf_vma(abfd, f, p->p_paddr);
      // The alignment is shown as a power of two, so 0x1000 appears as 2**12.
      std::fprintf(f, " align 2**%u\n", kelv_log2(p->p_align));
      std::fprintf(f, "         filesz 0x");
      kelv_fprintf_vma(abfd, f, p->p_filesz);
      std::fprintf(f, " memsz 0x");
      kelv_fprintf_vma(abfd, f, p->p_memsz);
      std::fprintf(f, " flags %c%c%c", (p->p_flags & PF_R) != 0 ? 'r' : '-',
                   (p->p_flags & PF_W) != 0 ? 'w' : '-', (p->p_flags & PF_X) != 0 ? 'x' : '-');
      // Flag bits other than read, write and execute are added in hex, so that none are hidden.
      // Flags of 0x100005 print as r-x followed by 100000.
      if ((p->p_flags & ~static_cast<uint32_t>(PF_R | PF_W | PF_X)) != 0)
        std::fprintf(f, " %lx", static_cast<unsigned long>(p->p_flags & ~(PF_R | PF_W | PF_X)));
      std::fprintf(f, "\n");
    }
  }

  if (!print_dynamic(abfd, f)) return false;

  // Section index 0 means the file has no such table. The version tables are read only if one is
  // present and not yet in memory, so printing twice does not read them again.
  if ((t->dynverdef_section != 0 && t->verdef == nullptr) ||
      (t->dynverref_section != 0 && t->verref == nullptr)) {
    if (!_kelv_elf_slurp_version_tables(abfd)) return false;
  }
  if (t->dynverdef_section != 0) {
    std::fprintf(f, "%s", kelv_msg("\nVersion definitions:\n"));
    for (Elf_Internal_Verdef *d = t->verdef; d != nullptr; d = d->vd_nextdef) {
      std::fprintf(f, "%d 0x%2.2x 0x%8.8lx %s\n", d->vd_ndx, d->vd_flags,
                   static_cast<unsigned long>(d->vd_hash), d->vd_nodename);
      // The first auxiliary entry carries the definition's own name, already printed above, so the
      // list on the next line starts from the second one, with the versions it inherits from.
      if (d->vd_auxptr != nullptr && d->vd_auxptr->vda_nextptr != nullptr) {
        std::fprintf(f, "\t");
        for (Elf_Internal_Verdaux *a = d->vd_auxptr->vda_nextptr; a != nullptr; a = a->vda_nextptr)
          std::fprintf(f, "%s ", a->vda_nodename);
        std::fprintf(f, "\n");
      }
    }
  }
  if (t->dynverref_section != 0) {
    std::fprintf(f, "%s", kelv_msg("\nVersion References:\n"));
    // Two nested lists: a needed file on the outside, and inside it the versions required from
    // that file. vna_other is the index that symbols use to refer to such a version.
    for (Elf_Internal_Verneed *n = t->verref; n != nullptr; n = n->vn_nextref) {
      std::fprintf(f, kelv_msg("  required from %s:\n"), n->vn_filename);
      for (Elf_Internal_Vernaux *a = n->vn_auxptr; a != nullptr; a = a->vna_nextptr)
        std::fprintf(f, "    0x%8.8lx 0x%2.2x %2.2d %s\n", static_cast<unsigned long>(a->vna_hash),
                     a->vna_flags, a->vna_other, a->vna_nodename);
    }
  }
  return true;
}

// Prints a symbol in one of three forms: the name alone, value and flags, or the full line with
// section, size, version, visibility and name. No newline is written in any of them.
void kelv_elf_print_symbol(kelv *abfd, void *filep, asymbol *symbol, kelv_print_symbol_type how) {
  auto file = static_cast<FILE *>(filep);
  switch (how) {
    case kelv_print_symbol_name:
      std::fprintf(file, "%s", symbol->name);
      break;
    case kelv_print_symbol_more:
      std::fprintf(file, "elf ");
      kelv_fprintf_vma(abfd, file, symbol->value);
      std::fprintf(file, " %lx", static_cast<unsigned long>(symbol->flags));
      break;
    case kelv_print_symbol_all: {
      const char *section_name = symbol->section != nullptr ? symbol->section->name : "(*none*)";
      const elf_backend_data *bed = get_elf_backend_data(abfd);
      const char *name = nullptr;
      // The backend may print the leading part itself and return the name to show. If there is no
      // hook or it returns null, the generic value and flags are printed with the symbol's own
      // name.
      if (bed->elf_backend_print_symbol_all != nullptr)
        name = bed->elf_backend_print_symbol_all(abfd, filep, symbol);
      if (name == nullptr) {
        name = symbol->name;
        kelv_print_symbol_vandf(abfd, filep, symbol);
      }
      // This cast requires a symbol that came from an ELF reader, because the fields used below
      // lie past the generic part.
      auto esym = reinterpret_cast<elf_symbol_type *>(symbol);
      std::fprintf(file, " %s\t", section_name);
      // For a common symbol ELF keeps the alignment in st_value, and that is shown here; for other
      // symbols the column holds the size.
      kelv_fprintf_vma(abfd, file,
                       symbol->section != nullptr && kelv_is_com_section(symbol->section)
                           ? esym->internal_elf_sym.st_value
                           : esym->internal_elf_sym.st_size);

      elf_obj_tdata *t = elf_tdata(abfd);
      // Versions are shown only if the file has the per-symbol version table and at least one
      // table that gives names to the indexes. The tables are used as they stand in memory; this
      // function does not read them.
      if (t->dynversym_section != 0 && (t->dynverdef_section != 0 || t->dynverref_section != 0)) {
        // The low 15 bits are the version index and the top bit marks a hidden version. A value of
        // 0x8003 is therefore version 3, hidden. Index 0 is local and prints as blank, and index 1
        // is the base version.
        unsigned int vernum = esym->version & 0x7fff;
        const char *version_string = "";
        if (vernum == 0)
          version_string = "";
        else if (vernum == 1)
          version_string = "Base";
        else if (vernum <= t->cverdefs) {
          Elf_Internal_Verdef *d = t->verdef;
          // The definition is found by its place in the list, not by vd_ndx: index 3 takes two
          // steps from the head. The null test stops the walk if the list is shorter than the
          // index.
          for (unsigned int k = 1; d != nullptr && k < vernum; k++) d = d->vd_nextdef;
          if (d != nullptr && d->vd_nodename != nullptr) version_string = d->vd_nodename;
        } else {
          // Indexes above the number of definitions belong to versions required from other files,
          // and are matched against vna_other. Without a match the string stays empty.
          for (Elf_Internal_Verneed *n = t->verref; n != nullptr; n = n->vn_nextref) {
            for (Elf_Internal_Vernaux *a = n->vn_auxptr; a != nullptr; a = a->vna_nextptr) {
              if (a->vna_other == vernum) {
                version_string = a->vna_nodename;
                break;
              }
            }
          }
        }
        // Both forms fill 13 columns for names of up to 10 characters, so the names after them
        // line up. A hidden version stands in brackets: "Base" takes 7 characters with its space
        // and brackets, and 6 spaces follow.
        if ((esym->version & 0x8000) == 0) {
          std::fprintf(file, "  %-11s", version_string);
        } else {
          std::fprintf(file, " (%s)", version_string);
          for (int i = 10 - static_cast<int>(std::strlen(version_string)); i > 0; --i)
            std::putc(' ', file);
        }
      }

      // The whole byte is compared, so a visibility combined with other bits, such as 0x82, is
      // printed in hex rather than as a name.
      switch (esym->internal_elf_sym.st_other) {
        case 0: break;
        case 1: std::fprintf(file, " .internal"); break;
        case 2: std::fprintf(file, " .hidden"); break;
        case 3: std::fprintf(file, " .protected"); break;
        default:
          std::fprintf(file, " 0x%02x", static_cast<unsigned int>(esym->internal_elf_sym.st_other));
          break;
      }
      std::fprintf(file, " %s", name);
      break;
    }
  }
}
