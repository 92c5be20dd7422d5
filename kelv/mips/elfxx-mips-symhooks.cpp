// The MIPS symbol hooks of a link: MIPS special section indexes when a
// symbol is added, the MIPS16 and small-common marks when it is written,
// the garbage-collection hooks and the pruning of unneeded MIPS16 stubs.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include <cstring>

namespace {

// These indexes lie in the processor-specific range that starts at 0xff00. They name the input's
// own text and data instead of a section header.
constexpr uint32_t SHN_MIPS_TEXT = 0xff01, SHN_MIPS_DATA = 0xff02;
constexpr unsigned char STO_MIPS16 = 0xf0;

// The backend hook is optional. A target without one counts as ict_none, which turns off the IRIX
// branches below.
irix_compat_t irix_compat(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  return bed->elf_backend_mips_irix_compat != nullptr ? bed->elf_backend_mips_irix_compat(abfd)
                                                      : ict_none;
}

// The input's special ".text" or ".data" section of SHN_MIPS_TEXT and
// SHN_MIPS_DATA symbols, made on first use.
asection *special_section(kelv *abfd, const char *name, asection **sectionp, asymbol **symbolp) {
  // The cached pointer makes all symbols of one input with the same index share one section, so
  // section comparisons between them hold.
  if (*sectionp != nullptr) return *sectionp;
  auto *sec = static_cast<asection *>(kelv_zalloc(abfd, sizeof(asection)));
  auto *sym = static_cast<asymbol *>(kelv_zalloc(abfd, sizeof(asymbol)));
  auto **symptr = static_cast<asymbol **>(kelv_zalloc(abfd, sizeof(asymbol *)));
  // The cache is filled only at the end, so a failed allocation leaves *sectionp null and a later
  // call starts afresh.
  if (sec == nullptr || sym == nullptr || symptr == nullptr) return nullptr;
  sec->name = name;
  sec->owner = abfd;
  sym->the_kelv = abfd;
  sym->name = name;
  sym->flags = KELV_SYM_SECTION_SYM | KELV_SYM_DYNAMIC;
  sym->section = sec;
  *symptr = sym;
  sec->symbol = sym;
  // The extra pointer cell exists because a section refers to its symbol through an asymbol **,
  // which needs a place of its own to point at.
  sec->symbol_ptr_ptr = symptr;
  *sectionp = sec;
  *symbolp = sym;
  return sec;
}

// Turns a stub section into an empty one: no bytes, no relocations to process, and the exclude
// flag to keep it out of the output.
void clobber(asection *s) {
  s->_raw_size = 0;
  s->_cooked_size = 0;
  s->reloc_count = 0;
  s->flags &= ~KELV_SEC_RELOC;
  s->flags |= KELV_SEC_EXCLUDE;
}

}  // namespace

// Rewrites section and value through secp and valp before the symbol enters the link hash table.
// False means a failed allocation or a failed table insertion, while a symbol that needs no change
// returns true.
kelv_boolean _kelv_mips_elf_add_symbol_hook(kelv *abfd, kelv_link_info *info,
                                            const Elf_Internal_Sym *sym, const char **namep,
                                            flagword *, asection **secp, kelv_vma *valp) {
  // A null name tells the caller to leave this symbol out. It applies only to a dynamic object of
  // an IRIX target, and returns true since nothing failed.
  if (irix_compat(abfd) != ict_none && (abfd->flags & KELV_DYNAMIC) != 0 &&
      std::strcmp(*namep, "_rld_new_interface") == 0) {
    *namep = nullptr;
    return true;
  }
  elf_obj_tdata *t = elf_tdata(abfd);
  switch (sym->st_shndx) {
    case SHN_COMMON:
      // With a gp_size of 8, a 4-byte common symbol falls through to .scommon and a 16-byte one
      // stays an ordinary common. On IRIX 6 they all stay ordinary here, though an explicit
      // SHN_MIPS_SCOMMON still goes to .scommon.
      if (sym->st_size > t->gp_size || irix_compat(abfd) == ict_irix6) break;
      [[fallthrough]];
    case SHN_MIPS_SCOMMON: {
      asection *s = kelv_make_section_old_way(abfd, ".scommon");
      if (s == nullptr) return false;
      // The flag makes the linker treat the section as common, where a symbol's value is its size;
      // hence the st_size stored in *valp.
      s->flags |= KELV_SEC_IS_COMMON;
      *secp = s;
      *valp = sym->st_size;
      break;
    }
    case SHN_MIPS_TEXT:
      *secp = special_section(abfd, ".text", &t->elf_text_section, &t->elf_text_symbol);
      if (*secp == nullptr) return false;
      break;
    // Allocated commons are placed in the same special .data section as SHN_MIPS_DATA symbols, and
    // *valp is kept as it came.
    case SHN_MIPS_ACOMMON:
    case SHN_MIPS_DATA:
      *secp = special_section(abfd, ".data", &t->elf_data_section, &t->elf_data_symbol);
      if (*secp == nullptr) return false;
      break;
    case SHN_MIPS_SUNDEFINED:
      *secp = &kelv_und_section;
      break;
    default:
      break;
  }
  // The IRIX run-time loader finds its object list through this symbol.
  if (irix_compat(abfd) != ict_none && info != nullptr && !info->shared && info->hash != nullptr &&
      info->hash->creator == abfd->xvec && std::strcmp(*namep, "__rld_obj_head") == 0) {
    kelv_link_hash_entry *bh = nullptr;
    // The symbol is entered here to get hold of its hash entry, which the lines below mark as a
    // regular definition and record as dynamic.
    if (!_kelv_generic_link_add_one_symbol(info, abfd, *namep, KELV_SYM_GLOBAL, *secp, *valp,
                                           nullptr, false, get_elf_backend_data(abfd)->collect,
                                           &bh))
      return false;
    auto *h = reinterpret_cast<elf_link_hash_entry *>(bh);
    h->type = 1;  // STT_OBJECT
    h->elf_link_hash_flags &= ~ELF_LINK_NOT_FROM_ELF;
    h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
    if (!_kelv_elf_link_record_dynamic_symbol(info, h)) return false;
    mips_elf_hash_table(info)->use_rld_obj_head = true;
  }
  // Bit 0 of an address marks MIPS16 code, so a function at 0x400100 enters the table as 0x400101.
  // The output hook takes the bit off again.
  if (sym->st_other == STO_MIPS16) ++*valp;
  return true;
}

kelv_boolean _kelv_mips_elf_link_output_symbol_hook(kelv *, kelv_link_info *, const char *,
                                                    Elf_Internal_Sym *sym,
                                                    asection *input_sec) {
  // By now the symbol carries the generic common index, and only the name of its input section
  // still tells that it was a small common.
  if (sym->st_shndx == SHN_COMMON && input_sec != nullptr &&
      std::strcmp(input_sec->name, ".scommon") == 0)
    sym->st_shndx = SHN_MIPS_SCOMMON;
  // Undoes the increment of the add hook, 0x400101 back to 0x400100. The test of the low bit
  // leaves an already even value alone.
  if (sym->st_other == STO_MIPS16 && (sym->st_value & 1) != 0) --sym->st_value;
  return true;
}

// Returns the section that a relocation keeps alive, or null if it keeps none. Global symbols come
// with h, local ones with sym.
asection *_kelv_mips_elf_gc_mark_hook(asection *sec, kelv_link_info *, Elf_Internal_Rela *rel,
                                      elf_link_hash_entry *h, Elf_Internal_Sym *sym) {
  if (h != nullptr) {
    unsigned int r_type = mips_elf_r_type(rel->r_info);
    // These two relocations only describe vtable inheritance and use, so they must not keep their
    // target alive by themselves.
    if (r_type == R_MIPS_GNU_VTINHERIT || r_type == R_MIPS_GNU_VTENTRY) return nullptr;
    switch (h->root.type) {
      case kelv_link_hash_defined:
      case kelv_link_hash_defweak: return h->root.u.def.section;
      case kelv_link_hash_common: return h->root.u.c.p != nullptr ? h->root.u.c.p->section : nullptr;
      default: return nullptr;
    }
  }
  // A local symbol has no hash entry; its section is looked up by index in the file that owns the
  // relocated section.
  return sym != nullptr ? kelv_section_from_elf_index(sec->owner, sym->st_shndx) : nullptr;
}

kelv_boolean _kelv_mips_elf_gc_sweep_hook(kelv *, kelv_link_info *, asection *,
                                          const Elf_Internal_Rela *) {
  return true;
}

// Relocations in .pdr may refer to discarded functions, because _kelv_mips_elf_write_section drops
// the records marked as deleted.
kelv_boolean _kelv_mips_elf_ignore_discarded_relocs(asection *sec) {
  return std::strcmp(sec->name, ".pdr") == 0;
}

// Callback for a walk over the link hash table; returning true lets the walk go on. It relies on
// need_fn_stub being settled before the walk.
bool mips_elf_check_mips16_stubs(mips_elf_link_hash_entry *h, void *) {
  // A warning entry only wraps the real symbol, and the stubs hang on the real one.
  if (h->root.root.type == kelv_link_hash_warning)
    h = reinterpret_cast<mips_elf_link_hash_entry *>(h->root.root.u.i.link);
  if (h->fn_stub != nullptr && !h->need_fn_stub) clobber(h->fn_stub);
  // Call stubs lead from MIPS16 code to a 32-bit function. If the target turns out to be MIPS16
  // itself, the call needs no stub.
  if (h->call_stub != nullptr && h->root.other == STO_MIPS16) clobber(h->call_stub);
  if (h->call_fp_stub != nullptr && h->root.other == STO_MIPS16) clobber(h->call_fp_stub);
  return true;
}
