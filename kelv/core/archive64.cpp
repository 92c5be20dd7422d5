// The 64-bit symbol map of the 64-bit MIPS ELF vectors' archives.
#include <cstring>

#include "core/archive-internal.h"
#include "core/libkelv.h"

bool kelv_elf64_archive_slurp_armap(kelv *abfd) {
  char nextname[17];
  kelv_size_type i = kelv_bread(nextname, 16, abfd);
  if (i == 0) return true;
  if (i != 16) return false;
  if (kelv_seek(abfd, -16, SEEK_CUR) != 0) return false;
  if (std::strncmp(nextname, "/               ", 16) == 0) return kelv_slurp_armap(abfd);
  if (std::strncmp(nextname, "/SYM64/         ", 16) != 0) {
    abfd->has_armap = false;
    return true;
  }
  return _kelv_slurp_word_armap(abfd, 8);
}
