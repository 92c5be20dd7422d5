// The ELF linker: the ELF link hash table and its entries, the per-link
// records of dynamic symbols, needed libraries and exception frames, and the
// operations of an ELF link that back ends build on.
#ifndef KELV_ELFLINK_ELF_LINK_H
#define KELV_ELFLINK_ELF_LINK_H

#include <cstdint>

#include "kelv-syms.h"
#include "elf/elf-kelv.h"
#include "elf/elf-symtab.h"
#include "elflink/elf-link-front.h"

// ---------------------------------------------------------------------------
// Entries.

// GOT and PLT slot of an entry: a reference count while relocations are
// scanned, an offset once the dynamic sections are sized, or a back-end list.
union gotplt_union {
  int64_t refcount;
  uint64_t offset;
  void *glist;
  void *plist;
};
static_assert(sizeof(gotplt_union) == 8);

// The flag word of an entry.
constexpr uint16_t ELF_LINK_REFD_REGULAR = 0x0001;          // a regular input refers to it
constexpr uint16_t ELF_LINK_DEFD_REGULAR = 0x0002;          // a regular input (or the linker) defines it
constexpr uint16_t ELF_LINK_REFD_DYNAMIC = 0x0004;          // a shared object refers to it
constexpr uint16_t ELF_LINK_DEFD_DYNAMIC = 0x0008;          // a shared object defines it
constexpr uint16_t ELF_LINK_REFD_REGULAR_STRONG = 0x0010;   // a regular non-weak reference
constexpr uint16_t ELF_LINK_ADJUSTED = 0x0020;              // the back end adjusted it as dynamic
constexpr uint16_t ELF_LINK_WANTS_PLT = 0x0080;             // the back end wants a PLT entry
constexpr uint16_t ELF_LINK_NOT_FROM_ELF = 0x0100;          // no ELF input has mentioned it yet
constexpr uint16_t ELF_LINK_VERSION_HIDDEN = 0x0200;        // its version is a hidden one
constexpr uint16_t ELF_LINK_MADE_LOCAL = 0x0400;            // forced to local binding
constexpr uint16_t ELF_LINK_CARRIED = 0x1000;               // carried from an indirect entry only
constexpr uint16_t ELF_LINK_DEFD_IN_SHARED = 0x2000;        // some shared object defines it
constexpr uint16_t ELF_LINK_WEAK_IN_SHARED = 0x4000;        // only weak shared references

struct elf_link_hash_entry {
  kelv_link_hash_entry root;
  int32_t indx;     // output symbol index; -1 until given, -2 when a relocation needs it
  int32_t dynindx;  // dynamic symbol index; -1 when not dynamic
  uint32_t dynstr_index;
  uint32_t elf_hash_value;
  elf_link_hash_entry *weakdef;
  union {
    Elf_Internal_Verdef *verdef;
    kelv_elf_version_tree *vertree;
  } verinfo;
  kelv_size_type vtable_entries_size;
  kelv_boolean *vtable_entries_used;
  elf_link_hash_entry *vtable_parent;
  gotplt_union got;
  gotplt_union plt;
  uint64_t size;
  int8_t type;
  uint8_t other;
  uint16_t elf_link_hash_flags;
};

inline bool elf_link_flag(const elf_link_hash_entry *h, uint16_t f) {
  return (h->elf_link_hash_flags & f) != 0;
}
// Of the two definition flags, only the shared-object one is set.
inline bool elf_defined_only_dynamic(const elf_link_hash_entry *h) {
  return (h->elf_link_hash_flags & (ELF_LINK_DEFD_DYNAMIC | ELF_LINK_DEFD_REGULAR)) ==
         ELF_LINK_DEFD_DYNAMIC;
}
inline unsigned int elf_visibility(const elf_link_hash_entry *h) { return h->other & 3u; }

// ---------------------------------------------------------------------------
// Per-link lists.

struct kelv_link_needed_list {
  kelv_link_needed_list *next;
  kelv *by;
  const char *name;
};

struct elf_link_local_dynamic_entry {
  elf_link_local_dynamic_entry *next;
  kelv *input_kelv;
  int32_t input_indx;
  int32_t dynindx;
  Elf_Internal_Sym isym;  // st_name holds its dynamic string index
};

struct elf_link_loaded_list {
  elf_link_loaded_list *next;
  kelv *akelv;
};

struct elf_link_tls_segment {
  kelv_vma start;
  kelv_size_type size;
  unsigned int align;
};

// One parsed common information entry of an .eh_frame section.
struct cie_header {
  uint32_t length;
  uint32_t id;
};
struct cie {
  cie_header hdr;
  unsigned char version;
  char augmentation[20];
  uint32_t code_align;
  int32_t data_align;
  uint32_t ra_column;
  uint32_t augmentation_size;
  kelv_link_hash_entry *personality;
  unsigned char per_encoding;
  unsigned char lsda_encoding;
  unsigned char fde_encoding;
  unsigned char initial_insn_length;
  unsigned char make_relative;
  unsigned char make_lsda_relative;
  unsigned char initial_instructions[50];
  // Its instructions did not fit the buffer: it is never taken as equal.
  unsigned char insns_unrecorded;
};

struct eh_frame_array_ent {
  kelv_vma initial_loc;
  kelv_vma fde;
};

// State of the .eh_frame_hdr table of a link.
struct eh_frame_hdr_info {
  cie last_cie;
  asection *last_cie_sec;
  asection *hdr_sec;
  uint32_t last_cie_offset;
  uint32_t fde_count;
  uint32_t array_count;
  eh_frame_array_ent *array;
  kelv_boolean table;
};

// ---------------------------------------------------------------------------
// The table.

struct elf_link_hash_table {
  kelv_link_hash_table root;
  kelv_boolean dynamic_sections_created;
  kelv *dynobj;
  gotplt_union init_refcount;
  gotplt_union init_offset;
  kelv_size_type dynsymcount;
  elf_strtab_hash *dynstr;
  kelv_size_type bucketcount;
  kelv_link_needed_list *needed;
  elf_link_hash_entry *hgot;
  void *stab_info;
  void *merge_info;
  eh_frame_hdr_info eh_info;
  elf_link_local_dynamic_entry *dynlocal;
  kelv_link_needed_list *runpath;
  elf_link_tls_segment *tls_segment;
  elf_link_loaded_list *loaded;
};

inline bool is_elf_hash_table(const kelv_link_info *info) {
  return info->hash != nullptr && info->hash->type == kelv_link_elf_hash_table;
}
// The link's table as an ELF one; only for links whose table is ELF.
inline elf_link_hash_table *elf_hash_table(const kelv_link_info *info) {
  return reinterpret_cast<elf_link_hash_table *>(info->hash);
}

inline elf_link_hash_entry *elf_link_hash_lookup(elf_link_hash_table *table, const char *string,
                                                 bool create, bool copy, bool follow) {
  return reinterpret_cast<elf_link_hash_entry *>(
      kelv_link_hash_lookup(&table->root, string, create, copy, follow));
}

// Walks every entry; a warning entry is passed as it stands, the callback
// follows it when it needs to.
template <typename T>
void elf_link_hash_traverse(elf_link_hash_table *table, bool (*func)(elf_link_hash_entry *, T *),
                            T *data) {
  struct thunk {
    bool (*func)(elf_link_hash_entry *, T *);
    T *data;
  } t{func, data};
  kelv_link_hash_traverse(
      &table->root,
      [](kelv_link_hash_entry *h, void *p) {
        auto *th = static_cast<thunk *>(p);
        return th->func(reinterpret_cast<elf_link_hash_entry *>(h), th->data);
      },
      &t);
}

// An entry that stands for another (indirect or warning) leads to it.
inline elf_link_hash_entry *elf_link_follow(elf_link_hash_entry *h) {
  while (h->root.type == kelv_link_hash_indirect || h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  return h;
}

// ---------------------------------------------------------------------------
// Operations of the table (elf-link-hash.cpp).

kelv_hash_entry *_kelv_elf_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                             const char *string);
kelv_boolean _kelv_elf_link_hash_table_init(elf_link_hash_table *table, kelv *abfd,
                                            kelv_hash_newfunc_type newfunc);
kelv_link_hash_table *_kelv_elf_link_hash_table_create(kelv *abfd);
// Frees an ELF table with its dynamic strings and merge state (any other
// table as the generic free does).
void _kelv_elf_link_hash_table_free(kelv_link_hash_table *hash);
void _kelv_elf_link_hash_copy_indirect(const elf_backend_data *bed, elf_link_hash_entry *dir,
                                       elf_link_hash_entry *ind);

// ---------------------------------------------------------------------------
// ELF values the linker uses.

// (Symbol bindings, types and visibilities come from elf/elf-common.h.)

constexpr kelv_vma DT_NULL = 0, DT_NEEDED = 1, DT_PLTRELSZ = 2, DT_PLTGOT = 3, DT_HASH = 4;
constexpr kelv_vma DT_STRTAB = 5, DT_SYMTAB = 6, DT_RELA = 7, DT_RELASZ = 8, DT_RELAENT = 9;
constexpr kelv_vma DT_STRSZ = 10, DT_SYMENT = 11, DT_INIT = 12, DT_FINI = 13, DT_SONAME = 14;
constexpr kelv_vma DT_RPATH = 15, DT_SYMBOLIC = 16, DT_REL = 17, DT_RELSZ = 18, DT_RELENT = 19;
constexpr kelv_vma DT_PLTREL = 20, DT_DEBUG = 21, DT_TEXTREL = 22, DT_JMPREL = 23;
constexpr kelv_vma DT_INIT_ARRAY = 25, DT_FINI_ARRAY = 26, DT_INIT_ARRAYSZ = 27;
constexpr kelv_vma DT_FINI_ARRAYSZ = 28, DT_RUNPATH = 29, DT_FLAGS = 30;
constexpr kelv_vma DT_PREINIT_ARRAY = 32, DT_PREINIT_ARRAYSZ = 33;
constexpr kelv_vma DT_VERSYM = 0x6ffffff0, DT_RELACOUNT = 0x6ffffff9, DT_RELCOUNT = 0x6ffffffa;
constexpr kelv_vma DT_FLAGS_1 = 0x6ffffffb, DT_VERDEF = 0x6ffffffc, DT_VERDEFNUM = 0x6ffffffd;
constexpr kelv_vma DT_VERNEED = 0x6ffffffe, DT_VERNEEDNUM = 0x6fffffff;
constexpr kelv_vma DT_AUXILIARY = 0x7ffffffd, DT_FILTER = 0x7fffffff;
constexpr kelv_vma DF_SYMBOLIC = 0x2, DF_STATIC_TLS = 0x10;
constexpr kelv_vma DF_1_NODELETE = 0x8, DF_1_INITFIRST = 0x20, DF_1_NOOPEN = 0x40;

constexpr char ELF_VER_CHR = '@';

// Internal symbol records of an input's table: the class's record size.
inline unsigned int elf_sizeof_sym(const kelv *abfd) {
  return get_elf_backend_data(abfd)->s->sizeof_sym;
}

// An input's symbol table: its count of symbols, of local symbols (all of
// them where locals and globals are mixed) and the index of its first
// external, with sh_info held to the table.
// Whether the contents, relocation tables and symbol table an ELF input
// section brings to a link lie in its file (else file_truncated); other
// inputs always fit.
bool elf_link_input_fits_file(kelv *sub, asection *sec);

struct elf_symbol_split {
  kelv_size_type symcount, nlocal, extsymoff;
};
inline elf_symbol_split elf_split_symbols(kelv *abfd) {
  const elf_obj_tdata *t = elf_tdata(abfd);
  const unsigned int sym_size = elf_sizeof_sym(abfd);
  const kelv_size_type symcount = sym_size != 0 ? t->symtab_hdr.sh_size / sym_size : 0;
  if (t->bad_symtab) return {symcount, symcount, 0};
  const kelv_size_type nlocal = t->symtab_hdr.sh_info < symcount ? t->symtab_hdr.sh_info : symcount;
  return {symcount, nlocal, nlocal};
}

// ---------------------------------------------------------------------------
// Dynamic symbols and needed lists (elf-link-dynsym.cpp).

void _kelv_elf_link_hash_hide_symbol(kelv_link_info *info, elf_link_hash_entry *h,
                                     kelv_boolean force_local);
kelv_boolean _kelv_elf_link_record_dynamic_symbol(kelv_link_info *info, elf_link_hash_entry *h);
int elf_link_record_local_dynamic_symbol(kelv_link_info *info, kelv *input_kelv, long input_indx);
long _kelv_elf_link_lookup_local_dynindx(kelv_link_info *info, kelv *input_kelv, long input_indx);
kelv_size_type _kelv_elf_link_renumber_dynsyms(kelv *output_kelv, kelv_link_info *info);
void kelv_elf_set_dt_needed_name(kelv *abfd, const char *name);
void kelv_elf_set_dt_needed_soname(kelv *abfd, const char *name);
const char *kelv_elf_get_dt_soname(kelv *abfd);
kelv_link_needed_list *kelv_elf_get_needed_list(kelv *abfd, kelv_link_info *info);
kelv_link_needed_list *kelv_elf_get_runpath_list(kelv *abfd, kelv_link_info *info);
kelv_boolean kelv_elf_get_kelv_needed_list(kelv *abfd, kelv_link_needed_list **pneeded);

// ---------------------------------------------------------------------------
// Adding symbols (elf-link-add.cpp, elf-link-archive.cpp, elf-link-merge.cpp).

kelv_boolean kelv_elf32_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info);
kelv_boolean kelv_elf64_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info);
kelv_boolean elf_link_add_object_symbols(kelv *abfd, kelv_link_info *info);
kelv_boolean elf_link_add_archive_symbols(kelv *abfd, kelv_link_info *info);
kelv_boolean is_global_data_symbol_definition(kelv *abfd, const Elf_Internal_Sym *sym);
kelv_boolean _kelv_elf_merge_symbol(kelv *abfd, kelv_link_info *info, const char *name,
                                    const Elf_Internal_Sym *sym, asection **psec,
                                    kelv_vma *pvalue, elf_link_hash_entry **sym_hash,
                                    kelv_boolean *skip, kelv_boolean *override,
                                    kelv_boolean *type_change_ok, kelv_boolean *size_change_ok,
                                    kelv_boolean dt_needed);
kelv_boolean _kelv_elf_add_default_symbol(kelv *abfd, kelv_link_info *info,
                                          elf_link_hash_entry *h, const char *name,
                                          const Elf_Internal_Sym *sym, asection **psec,
                                          kelv_vma *value, kelv_boolean *dynsym,
                                          kelv_boolean override, kelv_boolean dt_needed);

// ---------------------------------------------------------------------------
// The final link (elf-final-link.cpp, elf-link-input.cpp, elf-link-output-syms.cpp).

// A .hash word of `width` bytes (the back end's hash entry size).
void _kelv_elf_put_hash_word(kelv *abfd, unsigned int width, kelv_vma v, kelv_byte *p);
// Whether a dynamic symbol NAME of INPUT can name output section OSEC: a
// dynamic loader reads no extended-index table, so .dynsym holds only the
// 16-bit indices; false, reported, for a section past them.
bool _kelv_elf_dynamic_shndx_fits(kelv *input, const char *name, asection *osec);
struct elf_final_link_info;
// Whether a thread-local symbol NAME of INPUT has the output's TLS segment
// to be placed in; false, reported, when no thread-local section made one.
bool _kelv_elf_tls_symbol_placed(const elf_final_link_info *finfo, kelv *input, const char *name);

// State of one final link: the output symbol writer and the buffers shared by
// every input, sized once for the largest input.
struct elf_final_link_info {
  kelv_link_info *info;
  kelv *output_kelv;
  kelv_strtab_hash *symstrtab;
  asection *dynsym_sec;
  asection *hash_sec;
  asection *symver_sec;
  asection *first_tls_sec;
  kelv_byte *contents;
  kelv_byte *external_relocs;
  Elf_Internal_Rela *internal_relocs;
  kelv_byte *external_syms;
  kelv_byte *locsym_shndx;
  Elf_Internal_Sym *internal_syms;
  long *indices;
  asection **sections;
  kelv_byte *symbuf;
  kelv_byte *symshndxbuf;
  kelv_size_type symbuf_count;
  kelv_size_type symbuf_size;
  kelv_size_type shndxbuf_size;
  // Capacities of the per-input buffers, to check each input against.
  kelv_size_type max_contents_size;
  kelv_size_type max_external_reloc_size;
  kelv_size_type max_internal_reloc_count;
  kelv_size_type max_sym_count;
};

struct elf_outext_info {
  kelv_boolean failed;
  kelv_boolean localsyms;
  elf_final_link_info *finfo;
};

void _kelv_elf_link_just_syms(asection *sec, kelv_link_info *info);
kelv_boolean _kelv_elf_merge_sections(kelv *abfd, kelv_link_info *info);
bool _kelv_elf_link_sec_merge_syms(elf_link_hash_entry *h, kelv *output);
kelv_vma _kelv_elf_rel_local_sym(kelv *abfd, Elf_Internal_Sym *sym, asection **psec,
                                 kelv_vma addend);
kelv_vma _kelv_elf_section_offset(kelv *abfd, kelv_link_info *info, asection *sec,
                                  kelv_vma offset);
kelv_boolean kelv_elf32_kelv_final_link(kelv *abfd, kelv_link_info *info);
kelv_boolean kelv_elf64_kelv_final_link(kelv *abfd, kelv_link_info *info);
kelv_boolean elf_link_input_kelv(elf_final_link_info *finfo, kelv *input_kelv);
kelv_boolean elf_reloc_link_order(kelv *output_kelv, kelv_link_info *info, asection *output_section,
                                  kelv_link_order *link_order);
kelv_boolean elf_link_output_sym(elf_final_link_info *finfo, const char *name,
                                 Elf_Internal_Sym *elfsym, asection *input_sec);
kelv_boolean elf_link_flush_output_syms(elf_final_link_info *finfo);
bool elf_link_output_extsym(elf_link_hash_entry *h, elf_outext_info *eoinfo);
kelv_boolean elf_link_check_versioned_symbol(kelv_link_info *info, elf_link_hash_entry *h);
bool elf_collect_hash_codes(elf_link_hash_entry *h, unsigned long **cursor);
kelv_boolean elf_section_ignore_discarded_relocs(asection *sec);

// A section removed from the output (not merged, not symbols-only).
inline bool elf_discarded_section(const asection *sec) {
  return !kelv_is_abs_section(sec) && sec->output_section != nullptr &&
         kelv_is_abs_section(sec->output_section) &&
         sec->sec_info_type != ELF_INFO_TYPE_MERGE && sec->sec_info_type != ELF_INFO_TYPE_JUST_SYMS;
}

// ---------------------------------------------------------------------------
// Discarded sections (elf-link-discard.cpp) and exception frames (elf-eh-frame.cpp).

// Cursor over the relocations of a section being edited.
struct elf_reloc_cookie {
  Elf_Internal_Rela *rels, *rel, *relend;
  Elf_Internal_Sym *locsyms;
  kelv *akelv;
  kelv_size_type locsymcount;
  kelv_size_type extsymoff;
  elf_link_hash_entry **sym_hashes;
  kelv_boolean bad_symtab;
  // Bounds of the symbol indexes the relocations may use.
  kelv_size_type symcount;
  kelv_size_type extsymcount;
};

kelv_boolean _kelv_elf_reloc_symbol_deleted_p(kelv_vma offset, void *cookie);
kelv_boolean _kelv_elf32_reloc_symbol_deleted_p(kelv_vma offset, void *cookie);
kelv_boolean _kelv_elf64_reloc_symbol_deleted_p(kelv_vma offset, void *cookie);

kelv_boolean _kelv_elf_discard_section_eh_frame(kelv *abfd, kelv_link_info *info, asection *sec,
                                                kelv_boolean (*reloc_symbol_deleted_p)(kelv_vma,
                                                                                       void *),
                                                elf_reloc_cookie *cookie);
kelv_boolean _kelv_elf_discard_section_eh_frame_hdr(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf_maybe_strip_eh_frame_hdr(kelv_link_info *info);
kelv_vma _kelv_elf_eh_frame_section_offset(kelv *output_kelv, asection *sec, kelv_vma offset);
kelv_boolean _kelv_elf_write_section_eh_frame(kelv *abfd, kelv_link_info *info, asection *sec,
                                              kelv_byte *contents);
kelv_boolean _kelv_elf_write_section_eh_frame_hdr(kelv *abfd, kelv_link_info *info);

// ---------------------------------------------------------------------------
// Symbol flags, dynamic symbols, versions and sizing (elf-link-size.cpp).

struct elf_info_failed {
  kelv_boolean failed;
  kelv_link_info *info;
  kelv_elf_version_tree *verdefs;
};
struct elf_assign_sym_version_info {
  kelv *output_kelv;
  kelv_link_info *info;
  kelv_elf_version_tree *verdefs;
  kelv_boolean failed;
};
struct elf_find_verdep_info {
  kelv *output_kelv;
  kelv_link_info *info;
  unsigned int vers;
  kelv_boolean failed;
};

bool _kelv_elf_fix_symbol_flags(elf_link_hash_entry *h, elf_info_failed *eif);
bool _kelv_elf_adjust_dynamic_symbol(elf_link_hash_entry *h, elf_info_failed *eif);
bool _kelv_elf_export_symbol(elf_link_hash_entry *h, elf_info_failed *eif);
bool _kelv_elf_link_assign_sym_version(elf_link_hash_entry *h, elf_assign_sym_version_info *sinfo);
bool _kelv_elf_link_find_version_dependencies(elf_link_hash_entry *h, elf_find_verdep_info *rinfo);
// The number of .hash buckets; 0 only when memory ran out.
unsigned long compute_bucket_count(kelv_link_info *info);
bool elf_finalize_dynstr(kelv *output, kelv_link_info *info);

// ---------------------------------------------------------------------------
// Section garbage collection (elf-link-gc.cpp).

kelv_boolean _kelv_elf32_gc_sections(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf64_gc_sections(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf32_gc_record_vtinherit(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                             kelv_vma offset);
kelv_boolean _kelv_elf64_gc_record_vtinherit(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                             kelv_vma offset);
kelv_boolean _kelv_elf32_gc_record_vtentry(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                           kelv_vma addend);
kelv_boolean _kelv_elf64_gc_record_vtentry(kelv *abfd, asection *sec, elf_link_hash_entry *h,
                                           kelv_vma addend);
kelv_boolean _kelv_elf32_gc_common_finalize_got_offsets(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf64_gc_common_finalize_got_offsets(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf32_gc_common_final_link(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf64_gc_common_final_link(kelv *abfd, kelv_link_info *info);

// ---------------------------------------------------------------------------
// Relocations (elf-link-relocs.cpp).

Elf_Internal_Rela *_kelv_elf_link_read_relocs(kelv *abfd, asection *o, void *external_relocs,
                                              Elf_Internal_Rela *internal_relocs,
                                              kelv_boolean keep_memory);
kelv_boolean _kelv_elf_link_size_reloc_section(kelv *abfd, Elf_Internal_Shdr *rel_hdr,
                                               asection *o);
kelv_boolean _kelv_elf_link_output_relocs(kelv *output_kelv, asection *input_section,
                                          Elf_Internal_Shdr *input_rel_hdr,
                                          Elf_Internal_Rela *internal_relocs);
void elf_link_adjust_relocs(kelv *abfd, Elf_Internal_Shdr *rel_hdr, unsigned int count,
                            elf_link_hash_entry **rel_hash);
kelv_size_type elf_link_sort_relocs(kelv *abfd, kelv_link_info *info, asection **psec);

// ---------------------------------------------------------------------------
// Dynamic sections (elf-link-dynamic.cpp).

kelv_boolean _kelv_elf_link_create_dynamic_sections(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf_create_dynamic_sections(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_elf_create_got_section(kelv *abfd, kelv_link_info *info);
kelv_boolean kelv_elf32_add_dynamic_entry(kelv_link_info *info, kelv_vma tag, kelv_vma val);
kelv_boolean kelv_elf64_add_dynamic_entry(kelv_link_info *info, kelv_vma tag, kelv_vma val);
kelv_boolean kelv_elf_record_link_assignment(kelv *output_kelv, kelv_link_info *info,
                                             const char *name, kelv_boolean provide);

#endif
