// The ELF writer: the string table with suffix sharing, output section
// headers and numbering, the output symbol table, the segment map, the file
// layout, copying and printing of ELF private data. Part of elf-kelv.h
// (included there, before the vector template); include that header.
#ifndef KELV_ELF_WRITE_H
#define KELV_ELF_WRITE_H

// ---------------------------------------------------------------------------
// String table with reference counts and suffix sharing (elf-strtab.cpp).

struct elf_strtab_hash_entry {
  kelv_hash_entry root;
  uint32_t len;       // bytes with the NUL; 0 when not written by itself
  uint32_t refcount;  // live references
  union {
    kelv_size_type index;            // key before finalizing, offset after
    elf_strtab_hash_entry *suffix;   // the longer entry holding this one
    elf_strtab_hash_entry *next;     // same-last-byte list while finalizing
  } u;
};

struct elf_strtab_hash {
  kelv_hash_table table;
  kelv_size_type size;     // keys in use, key 0 included
  kelv_size_type alloced;  // capacity of array
  kelv_size_type sec_size; // bytes of the finished section; 0 before
  elf_strtab_hash_entry **array;
};

kelv_hash_entry *elf_strtab_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                         const char *string);
elf_strtab_hash *_kelv_elf_strtab_init();
void _kelv_elf_strtab_free(elf_strtab_hash *tab);
kelv_size_type _kelv_elf_strtab_add(elf_strtab_hash *tab, const char *str, kelv_boolean copy);
void _kelv_elf_strtab_addref(elf_strtab_hash *tab, kelv_size_type idx);
void _kelv_elf_strtab_delref(elf_strtab_hash *tab, kelv_size_type idx);
void _kelv_elf_strtab_clear_all_refs(elf_strtab_hash *tab);
kelv_size_type _kelv_elf_strtab_size(elf_strtab_hash *tab);
kelv_size_type _kelv_elf_strtab_offset(elf_strtab_hash *tab, kelv_size_type idx);
kelv_boolean _kelv_elf_strtab_emit(kelv *abfd, elf_strtab_hash *tab);
void _kelv_elf_strtab_finalize(elf_strtab_hash *tab);

// The section-name table of an output descriptor.
inline elf_strtab_hash *elf_shstrtab(const kelv *abfd) {
  return static_cast<elf_strtab_hash *>(elf_tdata(abfd)->strtab_ptr);
}

// ---------------------------------------------------------------------------
// Segment map (elf-segments.cpp).

struct elf_segment_map {
  elf_segment_map *next;
  uint32_t p_type;
  uint32_t p_flags;
  kelv_vma p_paddr;
  kelv_vma p_vaddr;  // the address of an entry without sections, when valid
  unsigned int p_flags_valid : 1;
  unsigned int p_paddr_valid : 1;
  unsigned int p_vaddr_valid : 1;
  unsigned int includes_filehdr : 1;
  unsigned int includes_phdrs : 1;
  unsigned int count;
  asection *sections[1];  // `count` entries, allocated with the record
};

// A zeroed entry with room for `count` sections (at least one), in the
// descriptor's pool.
elf_segment_map *_kelv_elf_new_segment(kelv *abfd, unsigned int count);
inline elf_segment_map *elf_seg_map(const kelv *abfd) {
  return static_cast<elf_segment_map *>(elf_tdata(abfd)->segment_map);
}

kelv_boolean map_sections_to_segments(kelv *abfd);
int elf_sort_sections(const void *a, const void *b);
kelv_size_type get_program_header_size(kelv *abfd);
kelv_boolean assign_file_positions_for_segments(kelv *abfd);

// ---------------------------------------------------------------------------
// Output section headers and numbering (elf-write-sections.cpp).

void elf_fake_sections(kelv *abfd, asection *asect, void *failedptr);
kelv_boolean _kelv_elf_init_reloc_shdr(kelv *abfd, Elf_Internal_Shdr *rel_hdr, asection *asect,
                                       kelv_boolean use_rela_p);
kelv_boolean assign_section_numbers(kelv *abfd);
void kelv_elf_set_group_contents(kelv *abfd, asection *sec, void *failedptrarg);
int _kelv_elf_section_from_kelv_section(kelv *abfd, asection *asect);

// Each section slot of the header array in order, skipping the reserved
// range: 1 .. 0xfeff, then 0x10000 up.
inline unsigned int elf_next_slot(unsigned int slot) {
  return slot + 1 == SHN_LORESERVE ? SHN_HIRESERVE + 1 : slot + 1;
}

// ---------------------------------------------------------------------------
// Output symbol table (elf-write-syms.cpp).

kelv_boolean elf_map_symbols(kelv *abfd);
kelv_boolean swap_out_syms(kelv *abfd, kelv_strtab_hash **sttp, int relocatable_p);
int _kelv_elf_symbol_from_kelv_symbol(kelv *abfd, asymbol **asym_ptr_ptr);
// The symbol-name table of a write: the empty string at offset 0.
kelv_strtab_hash *_kelv_elf_stringtab_init();

// ---------------------------------------------------------------------------
// Layout and writing (elf-layout.cpp, elf-write-relocs.cpp).

kelv_boolean _kelv_elf_compute_section_file_positions(kelv *abfd, kelv_link_info *link_info);
kelv_boolean prep_headers(kelv *abfd);
kelv_boolean assign_file_positions_except_relocs(kelv *abfd);
void _kelv_elf_assign_file_positions_for_relocs(kelv *abfd);
kelv_boolean _kelv_elf_write_object_contents(kelv *abfd);
kelv_boolean _kelv_elf_write_corefile_contents(kelv *abfd);
file_ptr _kelv_elf_assign_file_position_for_section(Elf_Internal_Shdr *i_shdrp, file_ptr offset,
                                                    kelv_boolean align);
kelv_boolean _kelv_elf_set_section_contents(kelv *abfd, asection *section, const void *location,
                                            file_ptr offset, kelv_size_type count);
int _kelv_elf_sizeof_headers(kelv *abfd, bool reloc);
kelv_boolean _kelv_elf_validate_reloc(kelv *abfd, arelent *areloc);
kelv_boolean _kelv_elf_close_and_cleanup(kelv *abfd);
void kelv_elf32_write_relocs(kelv *abfd, asection *sec, void *data);
void kelv_elf64_write_relocs(kelv *abfd, asection *sec, void *data);

// The output symbol index of one relocation being written. Relocations
// against one symbol come in runs, so the last symbol's index is kept.
struct elf_reloc_symbol_cache {
  asymbol *last_sym = nullptr;
  int last_sym_idx = 0;
};
// The index of `ptr`'s symbol (0 for the absolute zero), or -1 when the
// symbol is not in the output, a foreign relocation does not fit this
// format, or the relocation has no howto (bad value).
int _kelv_elf_reloc_symbol_index(kelv *abfd, arelent *ptr, elf_reloc_symbol_cache *cache);

// ---------------------------------------------------------------------------
// Private data: copying and printing (elf-copy-private.cpp, elf-print.cpp).

kelv_boolean _kelv_elf_copy_private_kelv_data(kelv *ibfd, kelv *obfd);
kelv_boolean _kelv_elf_copy_private_section_data(kelv *ibfd, asection *isec, kelv *obfd,
                                                 asection *osec);
kelv_boolean _kelv_elf_copy_private_symbol_data(kelv *ibfd, asymbol *isymarg, kelv *obfd,
                                                asymbol *osymarg);
kelv_boolean copy_private_kelv_data(kelv *ibfd, kelv *obfd);
kelv_boolean _kelv_elf_print_private_kelv_data(kelv *abfd, void *farg);
void kelv_elf_print_symbol(kelv *abfd, void *filep, asymbol *symbol,
                           kelv_print_symbol_type how);

// Small operations: addresses in the file's width, program headers, the
// default relocation class.
void _kelv_elf_sprintf_vma(kelv *abfd, char *buf, kelv_vma value);
void _kelv_elf_fprintf_vma(kelv *abfd, void *stream, kelv_vma value);
long kelv_get_elf_phdr_upper_bound(kelv *abfd);
int kelv_get_elf_phdrs(kelv *abfd, void *phdrs);
elf_reloc_type_class _kelv_elf_reloc_type_class(const Elf_Internal_Rela *rela);
// The output value of a local symbol for a RELA relocation of a link; for a
// section symbol of a merged section the relocation's addend is moved to
// the merged entity (elf-rela-local.cpp).
kelv_vma _kelv_elf_rela_local_sym(kelv *abfd, Elf_Internal_Sym *sym, asection *sec,
                                  Elf_Internal_Rela *rel);

#endif
