// The ECOFF side of a link: the link hash entry of one global symbol, the
// per-section data kept between branch relaxation and section relocation,
// and the MIPS back end's relocation and relaxation operations.
#ifndef KELV_ECOFF_LINK_H
#define KELV_ECOFF_LINK_H

#include "ecoff/ecoff-internal.h"

// One global symbol of an ECOFF link.
struct ecoff_link_hash_entry {
  kelv_link_hash_entry root;
  // Number among the output external symbols; -1 until written.
  int32_t indx;
  // The input whose external record is saved in esym.
  kelv *akelv;
  EXTR esym;
  uint8_t written;
  // Some input referred to it as a small undefined symbol.
  uint8_t small;
};

// Data of one input section of an ECOFF link, kept in used_by_kelv.
struct ecoff_section_tdata {
  // The section's external relocation records, read once.
  void *external_relocs;
  // The section's contents, when relaxation kept them.
  kelv_byte *contents;
  // One word per relocation record: 1 marks an expanded call, any other
  // value is added to that record's addend.
  int32_t *offsets;
};

inline ecoff_section_tdata *ecoff_section_data(asection *sec) {
  return static_cast<ecoff_section_tdata *>(sec->used_by_kelv);
}

// The external link hash entries of an input, one per external symbol.
inline ecoff_link_hash_entry **ecoff_sym_hashes(kelv *abfd) {
  return static_cast<ecoff_link_hash_entry **>(ecoff_data(abfd)->sym_hashes);
}

// The ECOFF linker (ecoff-link.cpp).
kelv_link_hash_table *_kelv_ecoff_kelv_link_hash_table_create(kelv *abfd);
bool _kelv_ecoff_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info);
bool _kelv_ecoff_kelv_final_link(kelv *abfd, kelv_link_info *info);
// The process-wide small-common section ".scommon", made on first use.
asection *_kelv_ecoff_scom_section();

// MIPS ECOFF section relocation of a link (coff-mips-relocate.cpp).
bool mips_relocate_section(kelv *output_kelv, kelv_link_info *info, kelv *input_kelv,
                           asection *input_section, kelv_byte *contents, void *external_relocs);

// MIPS ECOFF branch relaxation and embedded relocations (coff-mips-relax.cpp).
bool mips_read_relocs(kelv *akelv, asection *sec);
bool mips_relax_section(kelv *akelv, asection *sec, kelv_link_info *info, bool *again);
bool mips_relax_pcrel16(kelv_link_info *info, kelv *input_kelv, asection *input_section,
                        ecoff_link_hash_entry *h, kelv_byte *location, kelv_vma address);
bool kelv_mips_ecoff_create_embedded_relocs(kelv *akelv, kelv_link_info *info, asection *datasec,
                                            asection *relsec, char **errmsg);

#endif
