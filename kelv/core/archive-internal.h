// Archive reading helpers shared by the 32-bit and 64-bit map readers.
#ifndef KELV_ARCHIVE_INTERNAL_H
#define KELV_ARCHIVE_INTERNAL_H

#include "kelv-syms.h"

const char *get_extended_arelt_filename(kelv *arch, const char *name);
// Drops a member from its archive's cache (the member is being closed).
void _kelv_archive_cache_forget(kelv *arch_kelv, kelv *elt);
// Whether the first member of an archive is an object of another vector,
// which makes the archive not of this one (with or without a map: every
// vector reads an archive without a map, and the default one would win
// whatever the members are). The member is closed again so that
// recognition keeps no descriptor open; a member that is no object, or an
// image of a vector without archives, is let through, so that the members
// can still be listed and linked.
bool _kelv_archive_first_member_is_foreign(kelv *abfd);
// Reads a map of word-sized counts and offsets (4: "/", 8: "/SYM64/").
bool _kelv_slurp_word_armap(kelv *abfd, unsigned int wsize);

#endif
