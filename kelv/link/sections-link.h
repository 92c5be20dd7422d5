// Sections that a link rewrites: stabs (".stab" with its ".stabstr") and
// mergeable string and constant sections. The link's state of each lives in
// the link hash table (an opaque pointer), each input section's in its
// section data (the *psecinfo pointer the caller keeps).
#ifndef KELV_SECTIONS_LINK_H
#define KELV_SECTIONS_LINK_H

#include "kelv.h"

// ---------------------------------------------------------------------------
// Mergeable sections
// ---------------------------------------------------------------------------

// Registers an input section; *psinfo is the link's list of groups.
bool _kelv_merge_section(kelv *abfd, void **psinfo, asection *sec, void **psecinfo);
// Merges every group; remove_hook (may be null) hears of excluded sections.
bool _kelv_merge_sections(kelv *abfd, void *xsinfo, void (*remove_hook)(kelv *, asection *));
bool _kelv_write_merged_section(kelv *output_kelv, asection *sec, void *psecinfo);
// The place of offset (the entity chosen by offset + addend) in the merged
// output; *psec becomes the section that holds the entity. An offset that
// lies in no entity is reported, sets kelv_error_bad_value and gives all
// bits set.
kelv_vma _kelv_merged_section_offset(kelv *output_kelv, asection **psec, void *psecinfo,
                                     kelv_vma offset, kelv_vma addend);
// Frees the groups' hash tables (the rest lives in the inputs' pools).
void _kelv_merge_sections_free(void *xsinfo);

// ---------------------------------------------------------------------------
// Stabs
// ---------------------------------------------------------------------------

bool _kelv_link_section_stabs(kelv *abfd, void **psinfo, asection *stabsec,
                              asection *stabstrsec, void **psecinfo);
bool _kelv_discard_section_stabs(kelv *abfd, asection *stabsec, void *psecinfo,
                                 bool (*reloc_symbol_deleted_p)(kelv_vma, void *),
                                 void *cookie);
bool _kelv_write_section_stabs(kelv *output_kelv, void **psinfo, asection *stabsec,
                               void **psecinfo, kelv_byte *contents);
bool _kelv_write_stab_strings(kelv *output_kelv, void **psinfo);
kelv_vma _kelv_stab_section_offset(kelv *output_kelv, void **psinfo, asection *stabsec,
                                   void **psecinfo, kelv_vma offset);
// Frees the link's stabs tables when no string table was written.
void _kelv_stab_info_free(void **psinfo);

#endif
