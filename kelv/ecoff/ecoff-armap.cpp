// ECOFF archives: ordinary archives whose symbol map is a hashed table in a
// first member named after the target's byte orders. Recognition, reading
// the map into the library's symbol map, and writing it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/archive-internal.h"
#include "ecoff/ecoff-internal.h"

namespace {

// The map member's name: the back end's start string, then "E", the header
// byte order, "E", the data byte order, and "_ ".
constexpr std::size_t ARMAP_START_LENGTH = 10;
constexpr std::size_t ARMAP_HEADER_MARKER_INDEX = 10, ARMAP_HEADER_ENDIAN_INDEX = 11;
constexpr std::size_t ARMAP_OBJECT_MARKER_INDEX = 12, ARMAP_OBJECT_ENDIAN_INDEX = 13;
constexpr std::size_t ARMAP_END_INDEX = 14;
constexpr char ARMAP_MARKER = 'E', ARMAP_BIG_ENDIAN = 'B', ARMAP_LITTLE_ENDIAN = 'L';
constexpr char ARMAP_END[] = "_ ";
static_assert(ARMAP_END_INDEX + sizeof ARMAP_END - 1 == 16);
constexpr kelv_size_type ar_hdr_size = sizeof(ar_hdr);

bool is_endian_letter(char c) { return c == ARMAP_BIG_ENDIAN || c == ARMAP_LITTLE_ENDIAN; }

bool is_armap_name(const kelv *abfd, const char *name) {
  return std::strncmp(name, ecoff_backend(abfd)->armap_start, ARMAP_START_LENGTH) == 0 &&
         name[ARMAP_HEADER_MARKER_INDEX] == ARMAP_MARKER &&
         is_endian_letter(name[ARMAP_HEADER_ENDIAN_INDEX]) &&
         name[ARMAP_OBJECT_MARKER_INDEX] == ARMAP_MARKER &&
         is_endian_letter(name[ARMAP_OBJECT_ENDIAN_INDEX]) &&
         std::strncmp(name + ARMAP_END_INDEX, ARMAP_END, 2) == 0;
}

char endian_letter(kelv_endian order) {
  return order == KELV_ENDIAN_BIG ? ARMAP_BIG_ENDIAN : ARMAP_LITTLE_ENDIAN;
}

// A number formatted into a header field; false when its text is wider.
template <typename T>
bool put_field(char *field, std::size_t width, const char *fmt, T value) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, fmt, value);
  if (n < 0 || static_cast<std::size_t>(n) > width) return false;
  std::memcpy(field, buf, static_cast<std::size_t>(n));
  return true;
}

bool write_all(kelv *abfd, const void *p, kelv_size_type n) { return kelv_bwrite(p, n, abfd) == n; }

bool write_word(kelv *abfd, kelv_vma v) {
  kelv_byte word[4];
  abfd->xvec->kelv_h_putx32(v, word);
  return write_all(abfd, word, 4);
}

}  // namespace

unsigned int ecoff_armap_hash(const char *s, unsigned int *rehash, unsigned int size,
                              unsigned int hlog) {
  if (hlog == 0) return 0;
  // Bytes count as signed: a byte of 0x80 or more takes something away.
  auto byte = [](char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))); };
  uint32_t hash = byte(*s++);
  while (*s != '\0') hash = ((hash >> 27) | (hash << 5)) + byte(*s++);
  hash *= 0x9dd68ab5u;
  *rehash = (hash & (size - 1)) | 1;
  return hash >> (32 - hlog);
}

const kelv_target *_kelv_ecoff_archive_p(kelv *abfd) {
  char armag[SARMAG];
  if (kelv_bread(armag, SARMAG, abfd) != SARMAG) {
    if (kelv_get_error() != kelv_error_system_call) kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  if (std::strncmp(armag, "!<arch>\n", SARMAG) != 0) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }

  void *tdata_hold = abfd->tdata.any;
  auto *ar = static_cast<artdata *>(kelv_zalloc(abfd, sizeof(artdata)));
  if (ar == nullptr) {
    abfd->tdata.any = tdata_hold;
    return nullptr;
  }
  abfd->tdata.aout_ar_data = ar;
  ar->first_file_filepos = SARMAG;

  // A failure keeps its own error: a map of the other byte order is
  // wrong_format, a truncated one malformed_archive.
  if (!_kelv_ecoff_slurp_armap(abfd) || !_kelv_slurp_extended_name_table(abfd)) {
    kelv_release(abfd, ar);
    abfd->tdata.any = tdata_hold;
    return nullptr;
  }

  // A partial match keeps the archive's data, as the library's reader does.
  if (_kelv_archive_first_member_is_foreign(abfd)) {
    kelv_set_error(kelv_error_wrong_object_format);
    return nullptr;
  }
  return abfd->xvec;
}

bool _kelv_ecoff_slurp_armap(kelv *abfd) {
  char nextname[17];
  kelv_size_type got = kelv_bread(nextname, 16, abfd);
  if (got == 0) return true;
  if (got != 16) return false;
  if (kelv_seek(abfd, -16, SEEK_CUR) != 0) return false;
  nextname[16] = '\0';

  // Any other member is left to the library's own reader: it knows the
  // COFF/System V, 64-bit and BSD maps (so that an archive of another
  // format has its map and its first member tells it apart) and finds no
  // map in anything else.
  if (!is_armap_name(abfd, nextname)) return kelv_slurp_armap(abfd);
  if ((nextname[ARMAP_HEADER_ENDIAN_INDEX] == ARMAP_BIG_ENDIAN) !=
          (abfd->xvec->header_byteorder == KELV_ENDIAN_BIG) ||
      (nextname[ARMAP_OBJECT_ENDIAN_INDEX] == ARMAP_BIG_ENDIAN) !=
          (abfd->xvec->byteorder == KELV_ENDIAN_BIG)) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }

  auto *mapdata = static_cast<areltdata *>(abfd->xvec->_kelv_read_ar_hdr_fn(abfd));
  if (mapdata == nullptr) return false;
  kelv_size_type parsed_size = mapdata->parsed_size;
  kelv_release(abfd, mapdata);
  // One spare NUL: every name in the block ends inside it.
  auto *raw = static_cast<kelv_byte *>(kelv_alloc(abfd, parsed_size + 1));
  if (raw == nullptr) return false;
  if (kelv_bread(raw, parsed_size, abfd) != parsed_size) {
    if (kelv_get_error() != kelv_error_system_call) kelv_set_error(kelv_error_malformed_archive);
    kelv_release(abfd, raw);
    return false;
  }
  raw[parsed_size] = 0;
  artdata *ar = kelv_ardata(abfd);
  auto *kept = static_cast<ecoff_raw_armap *>(kelv_alloc(abfd, sizeof(ecoff_raw_armap)));
  if (kept == nullptr) return false;
  *kept = {raw, parsed_size};
  ar->tdata = kept;

  // The slots and the names they point at must lie in the map.
  auto malformed = [&] {
    kelv_set_error(kelv_error_malformed_archive);
    return false;
  };
  if (parsed_size < 4) return malformed();
  kelv_size_type count = abfd->xvec->kelv_h_getx32(raw);
  if (count > (parsed_size - 4) / 8) return malformed();
  const kelv_byte *slots = raw + 4;
  kelv_size_type names_at = 4 + 8 * count + 4;
  if (names_at > parsed_size) return malformed();
  kelv_size_type symcount = 0;
  for (kelv_size_type i = 0; i < count; i++) {
    if (abfd->xvec->kelv_h_getx32(slots + 8 * i + 4) == 0) continue;
    if (abfd->xvec->kelv_h_getx32(slots + 8 * i) >= parsed_size - names_at) return malformed();
    symcount++;
  }

  auto *symdefs = static_cast<carsym *>(kelv_alloc(abfd, (symcount == 0 ? 1 : symcount) * sizeof(carsym)));
  if (symdefs == nullptr) return false;
  carsym *sym = symdefs;
  for (kelv_size_type i = 0; i < count; i++) {
    kelv_vma file_offset = abfd->xvec->kelv_h_getx32(slots + 8 * i + 4);
    if (file_offset == 0) continue;
    sym->name = reinterpret_cast<const char *>(raw + names_at + abfd->xvec->kelv_h_getx32(slots + 8 * i));
    sym->file_offset = static_cast<file_ptr>(file_offset);
    sym++;
  }
  ar->symdefs = symdefs;
  ar->symdef_count = static_cast<symindex>(symcount);
  ar->first_file_filepos = kelv_tell(abfd);
  ar->first_file_filepos += ar->first_file_filepos % 2;
  abfd->has_armap = true;
  return true;
}

bool _kelv_ecoff_write_armap(kelv *abfd, unsigned int elength, orl *map, unsigned int orl_count,
                             int stridx) {
  const ecoff_backend_data *backend = ecoff_backend(abfd);

  // The smallest power of two above twice the number of symbols.
  unsigned int hlog = 0, hashsize = 1;
  while (hashsize <= 2 * static_cast<kelv_size_type>(orl_count)) {
    hashsize <<= 1;
    hlog++;
  }
  kelv_size_type symdefsize = 8 * kelv_size_type{hashsize};
  bool padit = (stridx % 2) != 0;
  kelv_size_type stringsize = static_cast<kelv_size_type>(stridx) + (padit ? 1 : 0);
  kelv_size_type mapsize = symdefsize + stringsize + 8;

  ar_hdr hdr;
  std::memset(&hdr, 0, sizeof hdr);
  std::memcpy(hdr.ar_name, backend->armap_start, ARMAP_START_LENGTH);
  hdr.ar_name[ARMAP_HEADER_MARKER_INDEX] = ARMAP_MARKER;
  hdr.ar_name[ARMAP_HEADER_ENDIAN_INDEX] = endian_letter(abfd->xvec->header_byteorder);
  hdr.ar_name[ARMAP_OBJECT_MARKER_INDEX] = ARMAP_MARKER;
  hdr.ar_name[ARMAP_OBJECT_ENDIAN_INDEX] = endian_letter(abfd->xvec->byteorder);
  std::memcpy(hdr.ar_name + ARMAP_END_INDEX, ARMAP_END, 2);
  // The map must look newer than the archive; without the archive's
  // status the current time stands in for its date.
  struct stat statbuf;
  long mtime = abfd->filename != nullptr && stat(abfd->filename, &statbuf) == 0
                   ? static_cast<long>(statbuf.st_mtime)
                   : static_cast<long>(std::time(nullptr));
  bool fits = put_field(hdr.ar_date, sizeof hdr.ar_date, "%ld", mtime + 60) &&
              put_field(hdr.ar_size, sizeof hdr.ar_size, "%-10llu",
                        static_cast<unsigned long long>(mapsize));
  hdr.ar_uid[0] = '0';
  hdr.ar_gid[0] = '0';
  std::memcpy(hdr.ar_mode, "644", 3);
  hdr.ar_fmag[0] = '`';
  hdr.ar_fmag[1] = '\n';
  auto *bytes = reinterpret_cast<char *>(&hdr);
  for (std::size_t i = 0; i < sizeof hdr; i++)
    if (bytes[i] == '\0') bytes[i] = ' ';
  kelv_size_type firstreal = mapsize + elength + ar_hdr_size + SARMAG;
  if (!fits || firstreal > 0xffffffffu) {
    kelv_set_error(kelv_error_file_too_big);
    return false;
  }
  if (!write_all(abfd, &hdr, sizeof hdr) || !write_word(abfd, hashsize)) return false;

  auto *hashtable = static_cast<kelv_byte *>(kelv_zalloc(abfd, symdefsize));
  if (hashtable == nullptr) return false;
  kelv *current = abfd->archive_head;
  kelv *last_elt = current;
  for (unsigned int i = 0; i < orl_count; i++) {
    // The running position follows the members up to this entry's one.
    while (map[i].u.akelv != last_elt && current != nullptr) {
      firstreal += static_cast<areltdata *>(current->arelt_data)->parsed_size + ar_hdr_size;
      firstreal += firstreal % 2;
      current = current->next;
      last_elt = current;
    }
    if (firstreal > 0xffffffffu) {
      kelv_release(abfd, hashtable);
      kelv_set_error(kelv_error_file_too_big);
      return false;
    }
    unsigned int rehash = 0;
    unsigned int hash = ecoff_armap_hash(*map[i].name, &rehash, hashsize, hlog);
    if (abfd->xvec->kelv_h_getx32(hashtable + 8 * hash + 4) != 0) {
      unsigned int srch = (hash + rehash) & (hashsize - 1);
      while (srch != hash && abfd->xvec->kelv_h_getx32(hashtable + 8 * srch + 4) != 0)
        srch = (srch + rehash) & (hashsize - 1);
      KELV_ASSERT(srch != hash, "ecoff", 2536);
      hash = srch;
    }
    abfd->xvec->kelv_h_putx32(static_cast<kelv_vma>(map[i].namidx), hashtable + 8 * hash);
    abfd->xvec->kelv_h_putx32(firstreal, hashtable + 8 * hash + 4);
  }

  bool ok = write_all(abfd, hashtable, symdefsize);
  kelv_release(abfd, hashtable);
  if (!ok || !write_word(abfd, stringsize)) return false;
  for (unsigned int i = 0; i < orl_count; i++) {
    const char *name = *map[i].name;
    if (!write_all(abfd, name, std::strlen(name) + 1)) return false;
  }
  return !padit || write_all(abfd, "", 1);
}
