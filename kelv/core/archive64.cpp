// The symbol maps of the 64-bit MIPS ELF vectors' archives.
#include "core/archive-internal.h"
#include "core/libkelv.h"

// The 64-bit map ("/SYM64/"), and the others kelv_slurp_armap reads: the
// "/" map of a 32-bit writer and the "__.SYMDEF" map of a BSD archive,
// which kelv-ar writes in either vector. A BSD map left unread would let
// every 64-bit vector take an archive of 32-bit members, since the check
// of the first member applies only to an archive with a map.
bool kelv_elf64_archive_slurp_armap(kelv *abfd) { return kelv_slurp_armap(abfd); }
