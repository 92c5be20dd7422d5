// ELF back-end interface: the class-independent internal ELF records, the
// per-class size record, the ELF data of a descriptor and of a section, the
// back-end record, and the operations of the generic ELF reader.
#ifndef KELV_ELF_KELV_H
#define KELV_ELF_KELV_H

#include <cstddef>
#include <cstdint>

#include "kelv.h"
#include "core/libkelv.h"
#include "elf/elf-common.h"
#include "kelv-syms.h"
#include "elf/elf-line.h"

// ---------------------------------------------------------------------------
// Internal records: one form for both classes, 64-bit addresses and sizes.

struct Elf_Internal_Ehdr {
  unsigned char e_ident[EI_NIDENT];
  kelv_vma e_entry;
  kelv_size_type e_phoff;
  kelv_size_type e_shoff;
  uint32_t e_version;
  uint32_t e_flags;
  uint16_t e_type;
  uint16_t e_machine;
  uint32_t e_ehsize;
  uint32_t e_phentsize;
  uint32_t e_phnum;
  uint32_t e_shentsize;
  uint32_t e_shnum;     // the true count, also above 0xff00
  uint32_t e_shstrndx;  // internal index of the section-name table
};

struct Elf_Internal_Shdr {
  uint32_t sh_name;
  uint32_t sh_type;
  kelv_vma sh_flags;
  kelv_vma sh_addr;
  kelv_size_type sh_size;
  kelv_size_type sh_entsize;
  uint32_t sh_link;  // internal index once the header array is built
  uint32_t sh_info;
  file_ptr sh_offset;
  uint32_t sh_addralign;
  asection *kelv_section;   // library section made from this header
  unsigned char *contents;  // cached contents (string and group tables)
};

struct Elf_Internal_Phdr {
  uint32_t p_type;
  uint32_t p_flags;
  kelv_vma p_offset;
  kelv_vma p_vaddr;
  kelv_vma p_paddr;
  kelv_vma p_filesz;
  kelv_vma p_memsz;
  kelv_vma p_align;
};

struct Elf_Internal_Sym {
  kelv_vma st_value;
  kelv_vma st_size;
  uint32_t st_name;
  unsigned char st_info;
  unsigned char st_other;
  uint32_t st_shndx;
};

struct Elf_Internal_Rela {
  kelv_vma r_offset;
  kelv_vma r_info;
  kelv_vma r_addend;
};

struct Elf_Internal_Dyn {
  kelv_vma d_tag;
  union {
    kelv_vma d_val;
    kelv_vma d_ptr;
  } d_un;
};

struct Elf_Internal_Verdaux {
  uint32_t vda_name;
  uint32_t vda_next;
  const char *vda_nodename;
  Elf_Internal_Verdaux *vda_nextptr;
};

struct Elf_Internal_Verdef {
  uint16_t vd_version;
  uint16_t vd_flags;
  uint16_t vd_ndx;
  uint16_t vd_cnt;
  uint32_t vd_hash;
  uint32_t vd_aux;
  uint32_t vd_next;
  kelv *vd_kelv;
  const char *vd_nodename;
  Elf_Internal_Verdef *vd_nextdef;
  Elf_Internal_Verdaux *vd_auxptr;
  unsigned int vd_exp_refno;
};

struct Elf_Internal_Vernaux {
  uint32_t vna_hash;
  uint16_t vna_flags;
  uint16_t vna_other;
  uint32_t vna_name;
  uint32_t vna_next;
  const char *vna_nodename;
  Elf_Internal_Vernaux *vna_nextptr;
};

struct Elf_Internal_Verneed {
  uint16_t vn_version;
  uint16_t vn_cnt;
  uint32_t vn_file;
  uint32_t vn_aux;
  uint32_t vn_next;
  kelv *vn_kelv;
  const char *vn_filename;
  Elf_Internal_Vernaux *vn_auxptr;
  Elf_Internal_Verneed *vn_nextref;
};

struct Elf_Internal_Versym {
  uint16_t vs_vers;
};

struct Elf_Internal_Note {
  uint32_t namesz;
  uint32_t descsz;
  uint32_t type;
  char *namedata;
  char *descdata;
  kelv_vma descpos;
};

union Elf_Internal_Group {
  Elf_Internal_Shdr *shdr;
  uint32_t flags;
};

// Class-independent external version records.
constexpr std::size_t sizeof_Elf_External_Verdef = 20;
constexpr std::size_t sizeof_Elf_External_Verdaux = 8;
constexpr std::size_t sizeof_Elf_External_Verneed = 16;
constexpr std::size_t sizeof_Elf_External_Vernaux = 16;
constexpr std::size_t sizeof_Elf_External_Versym = 2;
constexpr std::size_t sizeof_Elf_External_Sym_Shndx = 4;

// ---------------------------------------------------------------------------
// The per-class size record.

struct elf_size_info {
  unsigned char sizeof_ehdr, sizeof_phdr, sizeof_shdr;
  unsigned char sizeof_rel, sizeof_rela, sizeof_sym, sizeof_dyn;
  unsigned char sizeof_note, sizeof_hash_entry;
  unsigned char int_rels_per_ext_rel;
  unsigned char arch_size, log_file_align;
  unsigned char elfclass, ev_current;
  int (*write_out_phdrs)(kelv *, const Elf_Internal_Phdr *, unsigned int);
  kelv_boolean (*write_shdrs_and_ehdr)(kelv *);
  void (*write_relocs)(kelv *, asection *, void *);
  void (*swap_symbol_in)(kelv *, const void *, const void *, Elf_Internal_Sym *);
  void (*swap_symbol_out)(kelv *, const Elf_Internal_Sym *, void *, void *);
  kelv_boolean (*slurp_reloc_table)(kelv *, asection *, asymbol **, kelv_boolean);
  long (*slurp_symbol_table)(kelv *, asymbol **, kelv_boolean);
  void (*swap_dyn_in)(kelv *, const void *, Elf_Internal_Dyn *);
  void (*swap_dyn_out)(kelv *, const Elf_Internal_Dyn *, void *);
  void (*swap_reloc_in)(kelv *, const unsigned char *, Elf_Internal_Rela *);
  void (*swap_reloc_out)(kelv *, const Elf_Internal_Rela *, unsigned char *);
  void (*swap_reloca_in)(kelv *, const unsigned char *, Elf_Internal_Rela *);
  void (*swap_reloca_out)(kelv *, const Elf_Internal_Rela *, unsigned char *);
};

extern const elf_size_info _kelv_elf32_size_info;
extern const elf_size_info _kelv_elf64_size_info;

// ---------------------------------------------------------------------------
// ELF data of a descriptor.

enum irix_compat_t { ict_none = 0, ict_irix5 = 1, ict_irix6 = 2 };

struct elf_obj_tdata {
  Elf_Internal_Ehdr elf_header[1];
  Elf_Internal_Shdr **elf_sect_ptr;
  Elf_Internal_Phdr *phdr;
  void *segment_map;  // elf_segment_map list (elf-write.h)
  void *strtab_ptr;   // elf_strtab_hash of the section names (elf-write.h)
  int num_locals;
  int num_globals;
  unsigned int num_elf_sections;
  int num_section_syms;
  asymbol **section_syms;
  Elf_Internal_Shdr symtab_hdr;
  Elf_Internal_Shdr shstrtab_hdr;
  Elf_Internal_Shdr strtab_hdr;
  Elf_Internal_Shdr dynsymtab_hdr;
  Elf_Internal_Shdr dynstrtab_hdr;
  Elf_Internal_Shdr dynversym_hdr;
  Elf_Internal_Shdr dynverref_hdr;
  Elf_Internal_Shdr dynverdef_hdr;
  Elf_Internal_Shdr symtab_shndx_hdr;
  unsigned int symtab_section, shstrtab_section;
  unsigned int strtab_section, dynsymtab_section;
  unsigned int symtab_shndx_section;
  unsigned int dynversym_section, dynverdef_section, dynverref_section;
  file_ptr next_file_pos;
  kelv_vma gp;
  unsigned int gp_size;
  // The MIPS register information as read when the file was recognised,
  // and the section it came from: a link merges it without reading the
  // file again.
  asection *reginfo_section;
  unsigned char reginfo[24];
  Elf_Internal_Shdr **group_sect_ptr;
  int num_group;
  int core_signal;
  int core_pid;
  int core_lwpid;
  int core_qnx_thread;  // thread of the last QNX status note read
  char *core_program;
  char *core_command;
  kelv_boolean linker;
  void **sym_hashes;
  void *local_got;
  const char *dt_name;
  const char *dt_soname;
  kelv_boolean bad_symtab;
  kelv_size_type program_header_size;
  void *line_info;
  void *find_line_info;
  void *dwarf2_find_line_info;
  asection **local_stubs;
  asection *eh_frame_hdr;
  kelv_boolean flags_init;
  unsigned int cverdefs;
  unsigned int cverrefs;
  unsigned int stack_flags;
  Elf_Internal_Verdef *verdef;
  Elf_Internal_Verneed *verref;
  asymbol *elf_data_symbol;
  asymbol *elf_text_symbol;
  asection *elf_data_section;
  asection *elf_text_section;
  // Reader state: one byte per header slot, set while the section builder
  // is working on that slot, so linked headers that loop are refused.
  unsigned char *shdr_busy;
  unsigned int shdr_depth;
};

inline elf_obj_tdata *elf_tdata(const kelv *abfd) {
  return static_cast<elf_obj_tdata *>(abfd->tdata.any);
}
inline Elf_Internal_Ehdr *elf_elfheader(const kelv *abfd) { return elf_tdata(abfd)->elf_header; }
inline Elf_Internal_Shdr **elf_elfsections(const kelv *abfd) { return elf_tdata(abfd)->elf_sect_ptr; }
inline unsigned int elf_numsections(const kelv *abfd) { return elf_tdata(abfd)->num_elf_sections; }

// Internal numbering of section header slots: when a file has more than
// SHN_LORESERVE headers, the slots SHN_LORESERVE..SHN_HIRESERVE stand for the
// reserved indices and file header i >= SHN_LORESERVE sits at slot i + 0x100.
constexpr uint32_t ELF_SHN_SKIP = SHN_HIRESERVE + 1 - SHN_LORESERVE;  // 256

inline uint32_t elf_slot_count(uint32_t shnum) {
  return shnum > SHN_LORESERVE ? shnum + ELF_SHN_SKIP : shnum;
}
// A section index as stored in the file (e_shstrndx, sh_link, sh_info of a
// relocation section, group words, extension words) to the internal slot.
// With no more than SHN_LORESERVE headers the value is kept, so that an
// index in the reserved range stays invalid.
inline uint32_t elf_file_index_to_slot(uint32_t slots, uint32_t idx) {
  if (slots > SHN_LORESERVE && idx >= SHN_LORESERVE)
    return idx > UINT32_MAX - ELF_SHN_SKIP ? UINT32_MAX : idx + ELF_SHN_SKIP;
  return idx;
}
inline uint32_t elf_slot_to_file_index(uint32_t slot) {
  return slot >= SHN_HIRESERVE + 1 ? slot - ELF_SHN_SKIP : slot;
}
// Whether sh_info of a header holds a section index, to be translated like
// sh_link: a relocation section names the section it applies to, a MIPS
// global-pointer table its small-data section, a MIPS symbol-library table
// its library list.
inline bool elf_info_is_section_index(const Elf_Internal_Shdr &h, unsigned int machine) {
  if (h.sh_type == SHT_REL || h.sh_type == SHT_RELA) return true;
  constexpr unsigned int em_mips_rs3_le = 10;
  return (machine == EM_MIPS || machine == em_mips_rs3_le) &&
         (h.sh_type == SHT_MIPS_GPTAB || h.sh_type == SHT_MIPS_SYMBOL_LIB);
}
// True when the slot names a header of the array (not 0, not reserved).
inline bool elf_valid_slot(const kelv *abfd, uint32_t slot) {
  return slot != 0 && slot < elf_numsections(abfd) &&
         !(slot >= SHN_LORESERVE && slot <= SHN_HIRESERVE);
}

// ---------------------------------------------------------------------------
// ELF data of a section and of a symbol.

struct kelv_elf_section_data {
  Elf_Internal_Shdr this_hdr;
  Elf_Internal_Shdr rel_hdr;
  Elf_Internal_Shdr *rel_hdr2;
  unsigned int rel_count, rel_count2;
  int this_idx, rel_idx, rel_idx2;
  int dynindx;
  void **rel_hashes;
  Elf_Internal_Rela *relocs;
  void *local_dynrel;
  asection *sreloc;
  union {
    const char *name;
    unsigned long id;
  } group;
  asection *next_in_group;
  void *sec_info;
};

inline kelv_elf_section_data *elf_section_data(const asection *sec) {
  return static_cast<kelv_elf_section_data *>(sec->used_by_kelv);
}
inline const char *elf_group_name(const asection *sec) { return elf_section_data(sec)->group.name; }
inline asection *elf_next_in_group(const asection *sec) { return elf_section_data(sec)->next_in_group; }

// Calls f on each section of the group ring that starts at first, once
// round. The walk ends at the latest after as many steps as the owner has
// sections, so a list that comes back to no start still ends.
template <typename F>
void elf_for_each_in_group(asection *first, F &&f) {
  if (first == nullptr) return;
  unsigned int left = first->owner != nullptr ? first->owner->section_count : 0;
  asection *s = first;
  do {
    f(s);
    s = elf_section_data(s) != nullptr ? elf_next_in_group(s) : nullptr;
  } while (s != nullptr && s != first && left-- > 1);
}

struct elf_symbol_type {
  asymbol symbol;
  Elf_Internal_Sym internal_elf_sym;
  union {
    unsigned int hppa_arg_reloc;
    void *mips_extr;
    void *any;
  } tc_data;
  unsigned short version;
};

// Reads `len` bytes of a target's memory at `vma` into `myaddr`: 0, or the
// host error number of the failure.
using kelv_elf_read_memory_fn = int (*)(kelv_vma vma, kelv_byte *myaddr, kelv_size_type len);

// ---------------------------------------------------------------------------
// The back-end record: machine facts and the hooks through which the
// generic ELF reader, writer and linker call the back end. An empty hook is
// skipped by its caller.

struct elf_link_hash_entry;
struct elf_reloc_cookie;
struct ecoff_debug_swap;

// Classes of dynamic relocations, for sorting them.
enum elf_reloc_type_class {
  reloc_class_normal = 0,
  reloc_class_relative,
  reloc_class_plt,
  reloc_class_copy
};

struct elf_backend_data {
  enum kelv_architecture arch;
  int elf_machine_code;
  kelv_vma maxpagesize;
  void (*elf_info_to_howto)(kelv *, arelent *, Elf_Internal_Rela *);
  void (*elf_info_to_howto_rel)(kelv *, arelent *, Elf_Internal_Rela *);
  kelv_boolean (*elf_backend_sym_is_global)(kelv *, asymbol *);
  kelv_boolean (*elf_backend_object_p)(kelv *);
  void (*elf_backend_symbol_processing)(kelv *, asymbol *);
  kelv_boolean (*elf_backend_symbol_table_processing)(kelv *, elf_symbol_type *, unsigned int);
  int (*elf_backend_get_symbol_type)(Elf_Internal_Sym *, int) = nullptr;
  kelv_boolean (*elf_backend_section_processing)(kelv *, Elf_Internal_Shdr *) = nullptr;
  kelv_boolean (*elf_backend_section_from_shdr)(kelv *, Elf_Internal_Shdr *, const char *);
  kelv_boolean (*elf_backend_section_flags)(flagword *, Elf_Internal_Shdr *);
  kelv_boolean (*elf_backend_section_from_phdr)(kelv *, Elf_Internal_Phdr *, int);
  kelv_boolean (*elf_backend_fake_sections)(kelv *, Elf_Internal_Shdr *, asection *) = nullptr;
  kelv_boolean (*elf_backend_section_from_kelv_section)(kelv *, asection *, int *) = nullptr;
  // Linking: (input, info, symbol, name, flags, section, value); the last
  // four may be changed.
  kelv_boolean (*elf_add_symbol_hook)(kelv *, kelv_link_info *, const Elf_Internal_Sym *,
                                      const char **, flagword *, asection **, kelv_vma *) = nullptr;
  // (output, info, name, symbol being written, input section)
  kelv_boolean (*elf_backend_link_output_symbol_hook)(kelv *, kelv_link_info *, const char *,
                                                      Elf_Internal_Sym *, asection *) = nullptr;
  kelv_boolean (*elf_backend_create_dynamic_sections)(kelv *, kelv_link_info *) = nullptr;
  // (input, info, section, its relocations)
  kelv_boolean (*check_relocs)(kelv *, kelv_link_info *, asection *, const Elf_Internal_Rela *) = nullptr;
  kelv_boolean (*elf_backend_adjust_dynamic_symbol)(kelv_link_info *, elf_link_hash_entry *) = nullptr;
  kelv_boolean (*elf_backend_always_size_sections)(kelv *, kelv_link_info *) = nullptr;
  kelv_boolean (*elf_backend_size_dynamic_sections)(kelv *, kelv_link_info *) = nullptr;
  // (output, info, input, section, contents, relocations, local symbols,
  // sections of the local symbols)
  kelv_boolean (*elf_backend_relocate_section)(kelv *, kelv_link_info *, kelv *, asection *,
                                               kelv_byte *, Elf_Internal_Rela *,
                                               Elf_Internal_Sym *, asection **) = nullptr;
  kelv_boolean (*elf_backend_finish_dynamic_symbol)(kelv *, kelv_link_info *,
                                                    elf_link_hash_entry *, Elf_Internal_Sym *) = nullptr;
  kelv_boolean (*elf_backend_finish_dynamic_sections)(kelv *, kelv_link_info *) = nullptr;
  void (*elf_backend_begin_write_processing)(kelv *, kelv_link_info *) = nullptr;
  void (*elf_backend_final_write_processing)(kelv *, kelv_boolean) = nullptr;
  int (*elf_backend_additional_program_headers)(kelv *) = nullptr;
  kelv_boolean (*elf_backend_modify_segment_map)(kelv *) = nullptr;
  // (section being marked, info, relocation, global entry or null, local
  // symbol or null) -> the section the relocation keeps, or null
  asection *(*gc_mark_hook)(asection *, kelv_link_info *, Elf_Internal_Rela *,
                            elf_link_hash_entry *, Elf_Internal_Sym *) = nullptr;
  kelv_boolean (*gc_sweep_hook)(kelv *, kelv_link_info *, asection *, const Elf_Internal_Rela *) = nullptr;
  void (*elf_backend_post_process_headers)(kelv *, kelv_link_info *) = nullptr;
  const char *(*elf_backend_print_symbol_all)(kelv *, void *, asymbol *) = nullptr;
  // (output, info, final-link record, symbol writer)
  kelv_boolean (*elf_backend_output_arch_syms)(kelv *, kelv_link_info *, void *,
                                               kelv_boolean (*)(void *, const char *,
                                                                Elf_Internal_Sym *, asection *)) = nullptr;
  void (*elf_backend_copy_indirect_symbol)(const elf_backend_data *, elf_link_hash_entry *,
                                           elf_link_hash_entry *) = nullptr;
  void (*elf_backend_hide_symbol)(kelv_link_info *, elf_link_hash_entry *, kelv_boolean) = nullptr;
  kelv_boolean (*elf_backend_emit_relocs)(kelv *, asection *, Elf_Internal_Shdr *,
                                          Elf_Internal_Rela *) = nullptr;
  unsigned int (*elf_backend_count_relocs)(asection *, Elf_Internal_Rela *) = nullptr;
  kelv_boolean (*elf_backend_grok_prstatus)(kelv *, Elf_Internal_Note *);
  kelv_boolean (*elf_backend_grok_psinfo)(kelv *, Elf_Internal_Note *);
  void (*elf_backend_sprintf_vma)(kelv *, char *, kelv_vma) = nullptr;
  void (*elf_backend_fprintf_vma)(kelv *, void *, kelv_vma) = nullptr;
  elf_reloc_type_class (*elf_backend_reloc_type_class)(const Elf_Internal_Rela *) = nullptr;
  kelv_boolean (*elf_backend_discard_info)(kelv *, elf_reloc_cookie *, kelv_link_info *) = nullptr;
  kelv_boolean (*elf_backend_ignore_discarded_relocs)(asection *) = nullptr;
  kelv_boolean (*elf_backend_write_section)(kelv *, asection *, kelv_byte *) = nullptr;
  irix_compat_t (*elf_backend_mips_irix_compat)(kelv *);
  reloc_howto_type *(*elf_backend_mips_rtype_to_howto)(unsigned int, kelv_boolean) = nullptr;
  const ecoff_debug_swap *elf_backend_ecoff_debug_swap = nullptr;
  kelv *(*elf_backend_kelv_from_remote_memory)(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                               kelv_elf_read_memory_fn target_read_memory) = nullptr;
  int elf_machine_alt1;
  int elf_machine_alt2;
  const elf_size_info *s;
  kelv_vma got_symbol_offset;
  kelv_vma got_header_size;
  kelv_vma plt_header_size;
  unsigned collect : 1;
  unsigned type_change_ok : 1;
  unsigned may_use_rel_p : 1;
  unsigned may_use_rela_p : 1;
  unsigned default_use_rela_p : 1;
  unsigned rela_normal : 1;
  unsigned sign_extend_vma : 1;
  unsigned want_got_plt : 1;
  unsigned plt_readonly : 1;
  unsigned want_plt_sym : 1;
  unsigned plt_not_loaded : 1;
  unsigned plt_alignment : 4;
  unsigned can_gc_sections : 1;
  unsigned can_refcount : 1;
  unsigned want_got_sym : 1;
  unsigned want_dynbss : 1;
  unsigned want_p_paddr_set_to_zero : 1;
};

inline const elf_backend_data *get_elf_backend_data(const kelv *abfd) {
  return static_cast<const elf_backend_data *>(abfd->xvec->backend_data);
}

// Header byte-order access through the descriptor's vector.
inline kelv_vma elf_h_get16(const kelv *abfd, const unsigned char *p) { return abfd->xvec->kelv_h_getx16(p); }
inline kelv_vma elf_h_get32(const kelv *abfd, const unsigned char *p) { return abfd->xvec->kelv_h_getx32(p); }
inline kelv_vma elf_h_get64(const kelv *abfd, const unsigned char *p) { return abfd->xvec->kelv_h_getx64(p); }
inline kelv_vma elf_h_get_signed_32(const kelv *abfd, const unsigned char *p) {
  return static_cast<kelv_vma>(abfd->xvec->kelv_h_getx_signed_32(p));
}
inline kelv_vma elf_h_get_signed_64(const kelv *abfd, const unsigned char *p) {
  return static_cast<kelv_vma>(abfd->xvec->kelv_h_getx_signed_64(p));
}
inline void elf_h_put16(const kelv *abfd, kelv_vma v, unsigned char *p) { abfd->xvec->kelv_h_putx16(v, p); }
inline void elf_h_put32(const kelv *abfd, kelv_vma v, unsigned char *p) { abfd->xvec->kelv_h_putx32(v, p); }
inline void elf_h_put64(const kelv *abfd, kelv_vma v, unsigned char *p) { abfd->xvec->kelv_h_putx64(v, p); }

// ---------------------------------------------------------------------------
// Class-independent operations (elf.cpp, elf-section.cpp).

kelv_boolean kelv_elf_mkobject(kelv *abfd);
kelv_boolean kelv_elf_mkcorefile(kelv *abfd);
kelv_boolean _kelv_elf_new_section_hook(kelv *abfd, asection *sec);

unsigned char *kelv_elf_get_str_section(kelv *abfd, unsigned int shindex);
const char *kelv_elf_string_from_elf_section(kelv *abfd, unsigned int shindex, unsigned int strindex);
Elf_Internal_Sym *kelv_elf_get_elf_syms(kelv *abfd, Elf_Internal_Shdr *symhdr, std::size_t symcount,
                                        std::size_t symoffset, Elf_Internal_Sym *intsym_buf,
                                        void *extsym_buf, void *extshndx_buf);
const char *kelv_elf_local_sym_name(kelv *abfd, Elf_Internal_Sym *isym);
kelv_boolean kelv_elf_discard_group(kelv *abfd, asection *group);
unsigned long kelv_elf_hash(const char *name);

kelv_boolean kelv_section_from_shdr(kelv *abfd, unsigned int shindex);
kelv_boolean _kelv_elf_make_section_from_shdr(kelv *abfd, Elf_Internal_Shdr *hdr, const char *name);
asection *kelv_section_from_elf_index(kelv *abfd, unsigned int index);
// Sections of local symbols by symbol index, through a small cache.
struct sym_sec_cache {
  static constexpr unsigned int size = 32;
  kelv *abfd;
  unsigned long indx[size];
  asection *sec[size];
};
asection *kelv_section_from_r_symndx(kelv *abfd, sym_sec_cache *cache, asection *sec,
                                     unsigned long r_symndx);
kelv_boolean kelv_section_from_phdr(kelv *abfd, Elf_Internal_Phdr *hdr, int index);
kelv_boolean _kelv_elf_make_section_from_phdr(kelv *abfd, Elf_Internal_Phdr *hdr, int index,
                                              const char *typename_);
Elf_Internal_Shdr *kelv_elf_find_section(kelv *abfd, const char *name);

// Internal helpers shared by the reader units.
unsigned char *_kelv_elf_read(kelv *abfd, file_ptr offset, kelv_size_type size);
kelv_boolean _kelv_elf_setup_group(kelv *abfd, Elf_Internal_Shdr *hdr, asection *newsect);
const char *_kelv_elf_group_signature(kelv *abfd, Elf_Internal_Shdr *ghdr);

void _kelv_elf_swap_verdef_in(kelv *, const unsigned char *, Elf_Internal_Verdef *);
void _kelv_elf_swap_verdef_out(kelv *, const Elf_Internal_Verdef *, unsigned char *);
void _kelv_elf_swap_verdaux_in(kelv *, const unsigned char *, Elf_Internal_Verdaux *);
void _kelv_elf_swap_verdaux_out(kelv *, const Elf_Internal_Verdaux *, unsigned char *);
void _kelv_elf_swap_verneed_in(kelv *, const unsigned char *, Elf_Internal_Verneed *);
void _kelv_elf_swap_verneed_out(kelv *, const Elf_Internal_Verneed *, unsigned char *);
void _kelv_elf_swap_vernaux_in(kelv *, const unsigned char *, Elf_Internal_Vernaux *);
void _kelv_elf_swap_vernaux_out(kelv *, const Elf_Internal_Vernaux *, unsigned char *);
void _kelv_elf_swap_versym_in(kelv *, const unsigned char *, Elf_Internal_Versym *);
void _kelv_elf_swap_versym_out(kelv *, const Elf_Internal_Versym *, unsigned char *);

kelv_boolean _kelv_elf_is_local_label_name(kelv *abfd, const char *name);

// Core files (elfcore*.cpp): recognition and the core-file slots of every
// ELF vector, and ELF images read from a target's memory.
const kelv_target *kelv_elf32_core_file_p(kelv *abfd);
const kelv_target *kelv_elf64_core_file_p(kelv *abfd);
char *kelv_elf32_core_file_failing_command(kelv *abfd);
char *kelv_elf64_core_file_failing_command(kelv *abfd);
int kelv_elf32_core_file_failing_signal(kelv *abfd);
int kelv_elf64_core_file_failing_signal(kelv *abfd);
bool kelv_elf32_core_file_matches_executable_p(kelv *core_kelv, kelv *exec_kelv);
bool kelv_elf64_core_file_matches_executable_p(kelv *core_kelv, kelv *exec_kelv);
int kelv_elf_core_file_pid(kelv *abfd);
kelv *_kelv_elf32_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                          kelv_elf_read_memory_fn target_read_memory);
kelv *_kelv_elf64_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                          kelv_elf_read_memory_fn target_read_memory);
kelv *kelv_elf_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                       kelv_elf_read_memory_fn target_read_memory);

// Notes of a core file: the walk over one note segment, the pseudo-sections
// the readers make (also used by back ends' note hooks), and the writers
// that build note records in a heap buffer for a caller writing a core file.
// A writer grows `buf` (of `*bufsiz` bytes) and returns it, or returns NULL
// with the old buffer untouched when memory runs out.
kelv_boolean elfcore_read_notes(kelv *abfd, file_ptr offset, kelv_size_type size);
kelv_boolean _kelv_elfcore_make_pseudosection(kelv *abfd, const char *name, kelv_size_type size,
                                              file_ptr filepos);
char *_kelv_elfcore_strndup(kelv *abfd, const char *start, std::size_t max);
// The program name and the command (one trailing blank dropped) of a
// process-information note, from fields of the given sizes.
kelv_boolean _kelv_elfcore_set_program_and_command(kelv *abfd, const char *fname,
                                                   std::size_t fname_size, const char *psargs,
                                                   std::size_t psargs_size);
char *elfcore_write_note(kelv *abfd, char *buf, kelv_size_type *bufsiz, const char *name,
                         uint32_t type, const void *input, kelv_size_type size);
char *elfcore_write_prpsinfo(kelv *abfd, char *buf, kelv_size_type *bufsiz, const char *fname,
                             const char *psargs);
char *elfcore_write_prstatus(kelv *abfd, char *buf, kelv_size_type *bufsiz, long pid, int cursig,
                             const void *gregs);
char *elfcore_write_prfpreg(kelv *abfd, char *buf, kelv_size_type *bufsiz, const void *fpregs,
                            kelv_size_type size);
char *elfcore_write_prxfpreg(kelv *abfd, char *buf, kelv_size_type *bufsiz, const void *xfpregs,
                             kelv_size_type size);

// The image reader of the back end's class, for the back-end records.
kelv *_kelv_elf_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                        kelv_elf_read_memory_fn target_read_memory);

// ---------------------------------------------------------------------------
// Class builds of the shared ELF code (elfcode.cpp).

const kelv_target *kelv_elf32_object_p(kelv *abfd);
void kelv_elf32_swap_symbol_in(kelv *, const void *, const void *, Elf_Internal_Sym *);
void kelv_elf32_swap_symbol_out(kelv *, const Elf_Internal_Sym *, void *, void *);
void kelv_elf32_swap_phdr_in(kelv *, const unsigned char *, Elf_Internal_Phdr *);
void kelv_elf32_swap_phdr_out(kelv *, const Elf_Internal_Phdr *, unsigned char *);
void kelv_elf32_swap_reloc_in(kelv *, const unsigned char *, Elf_Internal_Rela *);
void kelv_elf32_swap_reloc_out(kelv *, const Elf_Internal_Rela *, unsigned char *);
void kelv_elf32_swap_reloca_in(kelv *, const unsigned char *, Elf_Internal_Rela *);
void kelv_elf32_swap_reloca_out(kelv *, const Elf_Internal_Rela *, unsigned char *);
void kelv_elf32_swap_dyn_in(kelv *, const void *, Elf_Internal_Dyn *);
void kelv_elf32_swap_dyn_out(kelv *, const Elf_Internal_Dyn *, void *);
int kelv_elf32_write_out_phdrs(kelv *, const Elf_Internal_Phdr *, unsigned int);
kelv_boolean kelv_elf32_write_shdrs_and_ehdr(kelv *);
// File and section headers (private to the reader; exported for tests).
void _kelv_elf32_swap_ehdr_in(kelv *, const unsigned char *, Elf_Internal_Ehdr *);
void _kelv_elf32_swap_ehdr_out(kelv *, const Elf_Internal_Ehdr *, unsigned char *);
void _kelv_elf32_swap_shdr_in(kelv *, const unsigned char *, Elf_Internal_Shdr *);
void _kelv_elf32_swap_shdr_out(kelv *, const Elf_Internal_Shdr *, unsigned char *);

const kelv_target *kelv_elf64_object_p(kelv *abfd);
void kelv_elf64_swap_symbol_in(kelv *, const void *, const void *, Elf_Internal_Sym *);
void kelv_elf64_swap_symbol_out(kelv *, const Elf_Internal_Sym *, void *, void *);
void kelv_elf64_swap_phdr_in(kelv *, const unsigned char *, Elf_Internal_Phdr *);
void kelv_elf64_swap_phdr_out(kelv *, const Elf_Internal_Phdr *, unsigned char *);
void kelv_elf64_swap_reloc_in(kelv *, const unsigned char *, Elf_Internal_Rela *);
void kelv_elf64_swap_reloc_out(kelv *, const Elf_Internal_Rela *, unsigned char *);
void kelv_elf64_swap_reloca_in(kelv *, const unsigned char *, Elf_Internal_Rela *);
void kelv_elf64_swap_reloca_out(kelv *, const Elf_Internal_Rela *, unsigned char *);
void kelv_elf64_swap_dyn_in(kelv *, const void *, Elf_Internal_Dyn *);
void kelv_elf64_swap_dyn_out(kelv *, const Elf_Internal_Dyn *, void *);
int kelv_elf64_write_out_phdrs(kelv *, const Elf_Internal_Phdr *, unsigned int);
kelv_boolean kelv_elf64_write_shdrs_and_ehdr(kelv *);
// File and section headers (private to the reader; exported for tests).
void _kelv_elf64_swap_ehdr_in(kelv *, const unsigned char *, Elf_Internal_Ehdr *);
void _kelv_elf64_swap_ehdr_out(kelv *, const Elf_Internal_Ehdr *, unsigned char *);
void _kelv_elf64_swap_shdr_in(kelv *, const unsigned char *, Elf_Internal_Shdr *);
void _kelv_elf64_swap_shdr_out(kelv *, const Elf_Internal_Shdr *, unsigned char *);

// Symbol, relocation and version tables (elf-syms.cpp, elf-reloc.cpp).
long kelv_elf32_slurp_symbol_table(kelv *abfd, asymbol **symptrs, kelv_boolean dynamic);
long kelv_elf64_slurp_symbol_table(kelv *abfd, asymbol **symptrs, kelv_boolean dynamic);
kelv_boolean kelv_elf32_slurp_reloc_table(kelv *abfd, asection *asect, asymbol **symbols,
                                          kelv_boolean dynamic);
kelv_boolean kelv_elf64_slurp_reloc_table(kelv *abfd, asection *asect, asymbol **symbols,
                                          kelv_boolean dynamic);
long _kelv_elf_get_symtab_upper_bound(kelv *abfd);
long _kelv_elf_get_dynamic_symtab_upper_bound(kelv *abfd);
long _kelv_elf_get_symtab(kelv *abfd, asymbol **allocation);
long _kelv_elf_canonicalize_dynamic_symtab(kelv *abfd, asymbol **allocation);
asymbol *_kelv_elf_make_empty_symbol(kelv *abfd);
void _kelv_elf_get_symbol_info(kelv *abfd, asymbol *symbol, symbol_info *ret);
kelv_boolean _kelv_elf_reloc_tables_in_file(kelv *abfd, asection *sect);
kelv_boolean _kelv_elf_unattached_reloc_table(kelv *abfd, asection *sec);
kelv_boolean _kelv_elf_relocation_tables_attached(kelv *abfd);
long _kelv_elf_get_reloc_upper_bound(kelv *abfd, asection *sect);
long _kelv_elf_canonicalize_reloc(kelv *abfd, asection *section, arelent **relptr,
                                  asymbol **symbols);
long _kelv_elf_get_dynamic_reloc_upper_bound(kelv *abfd);
long _kelv_elf_canonicalize_dynamic_reloc(kelv *abfd, arelent **storage, asymbol **syms);
kelv_boolean _kelv_elf_slurp_version_tables(kelv *abfd);

#include "elf/elf-write.h"

// Linking operations of the ELF vectors (elflink/).
bool kelv_elf32_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info);
bool kelv_elf64_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info);
bool kelv_elf32_kelv_final_link(kelv *abfd, kelv_link_info *info);
bool kelv_elf64_kelv_final_link(kelv *abfd, kelv_link_info *info);
void _kelv_elf_link_just_syms(asection *sec, kelv_link_info *info);
void _kelv_elf_link_hash_table_free(kelv_link_hash_table *hash);
bool _kelv_elf_merge_sections(kelv *abfd, kelv_link_info *info);
bool _kelv_elf32_gc_sections(kelv *abfd, kelv_link_info *info);
bool _kelv_elf64_gc_sections(kelv *abfd, kelv_link_info *info);

// An ELF vector: the library's template with the slots the generic ELF
// reader fills; the MIPS vectors replace some of them.
constexpr kelv_target _kelv_elf_vector(const char *name, kelv_endian order, bool elf64,
                                       const elf_backend_data *bed,
                                       const kelv_target *alternative) {
  kelv_target t = kelv_target_template(name, kelv_target_elf_flavour, order, order);
  t.object_flags = 0x1ff;
  t.section_flags = 0xe20d027f;
  t._kelv_check_format[kelv_object] = elf64 ? kelv_elf64_object_p : kelv_elf32_object_p;
  t._kelv_set_format[kelv_object] = kelv_elf_mkobject;
  t._kelv_set_format[kelv_core] = kelv_elf_mkcorefile;
  t._kelv_check_format[kelv_core] = elf64 ? kelv_elf64_core_file_p : kelv_elf32_core_file_p;
  t._core_file_failing_command =
      elf64 ? kelv_elf64_core_file_failing_command : kelv_elf32_core_file_failing_command;
  t._core_file_failing_signal =
      elf64 ? kelv_elf64_core_file_failing_signal : kelv_elf32_core_file_failing_signal;
  t._core_file_matches_executable_p =
      elf64 ? kelv_elf64_core_file_matches_executable_p : kelv_elf32_core_file_matches_executable_p;
  t._new_section_hook = _kelv_elf_new_section_hook;
  t._kelv_is_local_label_name = _kelv_elf_is_local_label_name;
  t._kelv_find_nearest_line = _kelv_elf_find_nearest_line;
  t._kelv_discard_group = kelv_elf_discard_group;
  t._kelv_check_format[kelv_archive] = kelv_generic_archive_p;
  t._kelv_set_format[kelv_archive] = _kelv_generic_mkarchive;
  t._kelv_write_contents[kelv_archive] = _kelv_write_archive_contents;
  t._kelv_construct_extended_name_table = _kelv_archive_coff_construct_extended_name_table;
  t._kelv_truncate_arname = kelv_dont_truncate_arname;
  t.write_armap = coff_write_armap;
  t._kelv_slurp_armap = kelv_slurp_armap;
  t._kelv_slurp_extended_name_table = _kelv_slurp_extended_name_table;
  t._kelv_read_ar_hdr_fn = _kelv_generic_read_ar_hdr;
  t.openr_next_archived_file = kelv_generic_openr_next_archived_file;
  t._kelv_get_elt_at_index = _kelv_generic_get_elt_at_index;
  t._kelv_stat_arch_elt = kelv_generic_stat_arch_elt;
  t._kelv_get_symtab_upper_bound = _kelv_elf_get_symtab_upper_bound;
  t._kelv_canonicalize_symtab = _kelv_elf_get_symtab;
  t._kelv_make_empty_symbol = _kelv_elf_make_empty_symbol;
  t._kelv_get_symbol_info = _kelv_elf_get_symbol_info;
  t._read_minisymbols = _kelv_generic_read_minisymbols;
  t._minisymbol_to_symbol = _kelv_generic_minisymbol_to_symbol;
  t._get_reloc_upper_bound = _kelv_elf_get_reloc_upper_bound;
  t._kelv_canonicalize_reloc = _kelv_elf_canonicalize_reloc;
  t.reloc_type_lookup = kelv_default_reloc_type_lookup;
  t._kelv_get_relocated_section_contents = kelv_generic_get_relocated_section_contents;
  t._kelv_relax_section = kelv_generic_relax_section;
  t._kelv_link_hash_table_create = _kelv_generic_link_hash_table_create;
  t._kelv_link_hash_table_free = _kelv_elf_link_hash_table_free;
  t._kelv_link_add_symbols = elf64 ? kelv_elf64_kelv_link_add_symbols : kelv_elf32_kelv_link_add_symbols;
  t._kelv_link_just_syms = _kelv_elf_link_just_syms;
  t._kelv_final_link = elf64 ? kelv_elf64_kelv_final_link : kelv_elf32_kelv_final_link;
  t._kelv_gc_sections = elf64 ? _kelv_elf64_gc_sections : _kelv_elf32_gc_sections;
  t._kelv_merge_sections = _kelv_elf_merge_sections;
  t._kelv_get_dynamic_symtab_upper_bound = _kelv_elf_get_dynamic_symtab_upper_bound;
  t._kelv_canonicalize_dynamic_symtab = _kelv_elf_canonicalize_dynamic_symtab;
  t._kelv_get_dynamic_reloc_upper_bound = _kelv_elf_get_dynamic_reloc_upper_bound;
  t._kelv_canonicalize_dynamic_reloc = _kelv_elf_canonicalize_dynamic_reloc;
  // Writing.
  t._kelv_write_contents[kelv_object] = _kelv_elf_write_object_contents;
  t._kelv_write_contents[kelv_core] = _kelv_elf_write_corefile_contents;
  t._kelv_set_section_contents = _kelv_elf_set_section_contents;
  t._kelv_sizeof_headers = _kelv_elf_sizeof_headers;
  t._close_and_cleanup = _kelv_elf_close_and_cleanup;
  t._kelv_copy_private_kelv_data = _kelv_elf_copy_private_kelv_data;
  t._kelv_copy_private_section_data = _kelv_elf_copy_private_section_data;
  t._kelv_copy_private_symbol_data = _kelv_elf_copy_private_symbol_data;
  t._kelv_print_private_kelv_data = _kelv_elf_print_private_kelv_data;
  t._kelv_print_symbol = kelv_elf_print_symbol;
  t.alternative_target = alternative;
  t.backend_data = bed;
  return t;
}

// The generic ELF target vectors (elf-gen.cpp).
extern const kelv_target kelv_elf32_little_generic_vec, kelv_elf32_big_generic_vec;
extern const kelv_target kelv_elf64_little_generic_vec, kelv_elf64_big_generic_vec;

#endif
