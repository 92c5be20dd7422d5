// Reading ar archives: member headers and names, the member cache,
// recognition, the BSD, COFF and two-byte-count symbol maps and the
// extended-name table.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/archive-internal.h"
#include "kelv-syms.h"
#include "core/libkelv.h"

namespace {

constexpr kelv_size_type ar_hdr_size = sizeof(ar_hdr);

// A short read is a missing header at the end, unless the read failed.
void set_short_read_error(kelv_error_type otherwise) {
  if (kelv_get_error() != kelv_error_system_call) kelv_set_error(otherwise);
}

// The decimal size field. A sign, a value above 32 bits or trailing junk
// inside the digits make the archive malformed.
bool parse_size(const char *field, size_t width, kelv_size_type *out) {
  // Leading blanks are skipped and a field of nothing but blanks gives 0, so "120" padded to ten
  // characters gives 120.
  size_t i = 0;
  while (i < width && field[i] == ' ') i++;
  if (i < width && (field[i] == '-' || field[i] == '+')) return false;
  kelv_size_type v = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '9'; i++) {
    v = v * 10 + static_cast<kelv_size_type>(field[i] - '0');
    // Tested after each digit, so v is at most 4294967295 when the next round multiplies it.
    // Testing only after the loop would let a long run of digits wrap around and pass.
    if (v > 0xffffffffu) return false;
  }
  *out = v;
  return true;
}

// Decimal digits of a name field (offset into the name table, length of a
// length-prefixed name); false when none or too large.
bool parse_decimal(const char *p, const char *end, kelv_size_type *out) {
  // Unlike parse_size, this skips no blanks, so " 12" fails. The digits end at the first other
  // character or at end, so "12" followed by padding gives 12.
  kelv_size_type v = 0;
  const char *start = p;
  for (; p < end && *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + static_cast<kelv_size_type>(*p - '0');
    if (v > 0xffffffffu) return false;
  }
  if (p == start) return false;
  *out = v;
  return true;
}

}  // namespace

// The block is zeroed, so a new archive starts with an empty member cache, no symbols and no
// extended-name table.
bool _kelv_generic_mkarchive(kelv *abfd) {
  abfd->tdata.aout_ar_data = static_cast<artdata *>(kelv_zalloc(abfd, sizeof(artdata)));
  return abfd->tdata.aout_ar_data != nullptr;
}

// name is the raw 16-byte header field, which has no terminator, so all scanning stops at name +
// 16. The first character is the marker and the decimal offset follows it: "/13" padded with
// blanks selects the name at byte 13 of the table. The result points into the archive's table and
// is not a copy.
const char *get_extended_arelt_filename(kelv *arch, const char *name) {
  artdata *ar = kelv_ardata(arch);
  kelv_size_type index;
  if (!parse_decimal(name + 1, name + 16, &index)) {
    // Spaces only convert to offset 0, as the decimal conversion gives.
    const char *p = name + 1;
    while (p < name + 16 && *p == ' ') p++;
    if (p != name + 16 && *p != '\0') {
      kelv_set_error(kelv_error_malformed_archive);
      return nullptr;
    }
    index = 0;
  }
  // The offset may land on any byte of the table, even inside a name. The table has a zero byte
  // behind its last one, so a string starting at any accepted offset ends within the block.
  if (index >= ar->extended_names_size) {
    kelv_set_error(kelv_error_malformed_archive);
    return nullptr;
  }
  return ar->extended_names + index;
}

// With no alternative magic, the header is accepted only if its trailer is ARFMAG.
void *_kelv_generic_read_ar_hdr(kelv *abfd) { return _kelv_generic_read_ar_hdr_mag(abfd, nullptr); }

// Reads one header at the current position and returns an areltdata from the archive's pool, or
// nullptr with the error set. On success the position is at the member's first data byte, behind a
// length-prefixed name if there is one. Callers depend on this, both to take the member's origin
// and to read its contents straight away.
void *_kelv_generic_read_ar_hdr_mag(kelv *abfd, const char *mag) {
  char hdr[ar_hdr_size];
  // A short read here is how walking the members ends: it reports
  // kelv_error_no_more_archived_files, which callers can tell from a malformed header.
  if (kelv_bread(hdr, ar_hdr_size, abfd) != ar_hdr_size) {
    set_short_read_error(kelv_error_no_more_archived_files);
    return nullptr;
  }
  const ar_hdr *h = reinterpret_cast<const ar_hdr *>(hdr);
  if (std::strncmp(h->ar_fmag, ARFMAG, 2) != 0 &&
      (mag == nullptr || std::strncmp(h->ar_fmag, mag, 2) != 0)) {
    kelv_set_error(kelv_error_malformed_archive);
    return nullptr;
  }
  kelv_size_type parsed_size;
  if (!parse_size(h->ar_size, sizeof h->ar_size, &parsed_size)) {
    kelv_set_error(kelv_error_malformed_archive);
    return nullptr;
  }

  // The member (a length-prefixed name included) must lie inside the archive.
  if (!_kelv_file_range_ok(abfd, static_cast<kelv_vma>(kelv_tell(abfd)), parsed_size,
                           kelv_error_malformed_archive))
    return nullptr;

  artdata *ar = kelv_ardata(abfd);
  unsigned int maxname = abfd->xvec->ar_max_namelen;
  // The name field is 16 bytes, so a larger limit from the vector would let the searches and the
  // copy below run into the next header field.
  if (maxname > 16) maxname = 16;
  const char *filename = nullptr;
  kelv_size_type namelen = 0;
  bool extended = false;
  bool bsd_long = false;

  // A leading slash means a table offset only once a table is loaded. Before that, names such as
  // "/" and "//" go to the last branch, which is how the map and the table itself can be read
  // through this same function.
  if (ar != nullptr && ar->extended_names != nullptr &&
      (h->ar_name[0] == '/' ||
       (h->ar_name[0] == ' ' && std::memchr(h->ar_name, '/', maxname) == nullptr))) {
    filename = get_extended_arelt_filename(abfd, h->ar_name);
    if (filename == nullptr) {
      kelv_set_error(kelv_error_malformed_archive);
      return nullptr;
    }
    extended = true;
  } else if (h->ar_name[0] == '#' && h->ar_name[1] == '1' && h->ar_name[2] == '/' &&
             h->ar_name[3] >= '0' && h->ar_name[3] <= '9') {
    // The name's bytes are counted in the size field, so a name longer than the member is
    // malformed. With "#1/20" and a size of 120, the name takes 20 bytes and 100 remain as
    // contents.
    if (!parse_decimal(h->ar_name + 3, h->ar_name + 16, &namelen) || namelen > parsed_size) {
      kelv_set_error(kelv_error_malformed_archive);
      return nullptr;
    }
    bsd_long = true;
  } else {
    // The end of a short name is looked for as a NUL, then a slash, then a blank. The slash comes
    // before the blank so that names may contain blanks: "my file.o/" gives nine characters.
    // Without any of them the name fills the field up to maxname.
    const char *e = static_cast<const char *>(std::memchr(h->ar_name, '\0', maxname));
    if (e == nullptr) e = static_cast<const char *>(std::memchr(h->ar_name, '/', 16));
    if (e == nullptr) e = static_cast<const char *>(std::memchr(h->ar_name, ' ', 16));
    namelen = e != nullptr ? static_cast<kelv_size_type>(e - h->ar_name) : maxname;
  }

  // One block holds the areltdata, a copy of the raw header and, unless the name is in the
  // extended table, the name with its NUL. Releasing the areltdata therefore releases all three,
  // and a filename taken from it must not be used afterwards.
  kelv_size_type allocsize = sizeof(areltdata) + ar_hdr_size + (extended ? 0 : namelen + 1);
  auto *ared = static_cast<areltdata *>(kelv_zalloc(abfd, allocsize));
  if (ared == nullptr) return nullptr;
  ared->arch_header = reinterpret_cast<char *>(ared) + sizeof(areltdata);
  std::memcpy(ared->arch_header, hdr, ar_hdr_size);
  char *namebuf = ared->arch_header + ar_hdr_size;
  if (bsd_long) {
    // Reading the name also moves the position past it, which puts the position on the contents.
    if (kelv_bread(namebuf, namelen, abfd) != namelen) {
      set_short_read_error(kelv_error_no_more_archived_files);
      kelv_release(abfd, ared);
      return nullptr;
    }
    namebuf[namelen] = '\0';
    // From here on parsed_size counts contents only, while the copied header keeps the original
    // figure. Finding the next member relies on this, because its start is computed from an origin
    // that already lies behind the name.
    parsed_size -= namelen;
    filename = namebuf;
  } else if (!extended) {
    std::memcpy(namebuf, h->ar_name, namelen);
    namebuf[namelen] = '\0';
    filename = namebuf;
  }

  // The narrowing loses nothing, since parse_size refuses values above 32 bits.
  ared->parsed_size = static_cast<uint32_t>(parsed_size);
  ared->filename = filename;
  return ared;
}

// ---------------------------------------------------------------------------
// Member cache and members
// ---------------------------------------------------------------------------

kelv *_kelv_look_for_kelv_in_cache(kelv *arch_kelv, file_ptr filepos) {
  // Entries are keyed by the position of the member's header, not of its data, so lookups must use
  // the same position the member was opened with.
  for (ar_cache *c = kelv_ardata(arch_kelv)->cache; c != nullptr; c = c->next)
    if (c->ptr == filepos) return c->arelt;
  return nullptr;
}

// The entry comes from the archive's pool and goes to the end of the list. On failure the list is
// unchanged and new_elt is still the caller's to dispose of.
bool _kelv_add_kelv_to_archive_cache(kelv *arch_kelv, file_ptr filepos, kelv *new_elt) {
  auto *c = static_cast<ar_cache *>(kelv_zalloc(arch_kelv, sizeof(ar_cache)));
  if (c == nullptr) return false;
  c->ptr = filepos;
  c->arelt = new_elt;
  c->next = nullptr;
  ar_cache **tail = &kelv_ardata(arch_kelv)->cache;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = c;
  return true;
}

// Only unlinks the entry; the element stays open and closing it is up to the caller. An element
// that is closed while still listed would be handed out again by the next lookup at its position.
void _kelv_archive_cache_forget(kelv *arch_kelv, kelv *elt) {
  for (ar_cache **p = &kelv_ardata(arch_kelv)->cache; *p != nullptr; p = &(*p)->next) {
    if ((*p)->arelt == elt) {
      *p = (*p)->next;
      return;
    }
  }
}

kelv *_kelv_create_empty_archive_element_shell(kelv *obfd) { return _kelv_new_kelv_contained_in(obfd); }

// The common way to open a member, used both for walking the archive and for symbol lookups. A
// position asked for twice gives the same kelv, so callers share the element. filepos must be the
// start of a header.
kelv *_kelv_get_elt_at_filepos(kelv *archive, file_ptr filepos) {
  kelv *n = _kelv_look_for_kelv_in_cache(archive, filepos);
  if (n != nullptr) return n;
  if (kelv_seek(archive, filepos, SEEK_SET) != 0) return nullptr;
  auto *new_areldata = static_cast<areltdata *>(archive->xvec->_kelv_read_ar_hdr_fn(archive));
  if (new_areldata == nullptr) return nullptr;
  n = _kelv_create_empty_archive_element_shell(archive);
  if (n == nullptr) {
    kelv_release(archive, new_areldata);
    return nullptr;
  }
  // The header reader has stopped at the first data byte, so this must be taken before anything
  // else moves the archive's position.
  n->origin = static_cast<ufile_ptr>(kelv_tell(archive));
  n->arelt_data = new_areldata;
  n->filename = new_areldata->filename;
  if (_kelv_add_kelv_to_archive_cache(archive, filepos, n)) return n;
  // The element still points to new_areldata through filename and arelt_data, so it is deleted
  // before that block is released.
  _kelv_delete_kelv(n);
  kelv_release(archive, new_areldata);
  return nullptr;
}

// Maps a symbol's index to the member that defines it: the map stores the position of the member's
// header, which is what the lookup expects. Several symbols of one member share one cached
// element.
kelv *_kelv_generic_get_elt_at_index(kelv *abfd, symindex index) {
  artdata *ar = kelv_ardata(abfd);
  if (index >= ar->symdef_count) {
    kelv_set_error(kelv_error_invalid_operation);
    return nullptr;
  }
  return _kelv_get_elt_at_filepos(abfd, ar->symdefs[index].file_offset);
}

kelv *kelv_openr_next_archived_file(kelv *archive, kelv *last_file) {
  if (archive->format != kelv_archive || archive->direction == write_direction) {
    kelv_set_error(kelv_error_invalid_operation);
    return nullptr;
  }
  return archive->xvec->openr_next_archived_file(archive, last_file);
}

kelv *kelv_generic_openr_next_archived_file(kelv *archive, kelv *last_file) {
  file_ptr filestart;
  if (last_file == nullptr) {
    // The map and name-table readers have moved this position past their own members, so the walk
    // starts at the first ordinary one.
    filestart = kelv_ardata(archive)->first_file_filepos;
  } else {
    auto *ared = static_cast<areltdata *>(last_file->arelt_data);
    // The next header follows the contents, rounded up to an even position. A member with its data
    // at 68 and 5 bytes long ends at 73, so the next header is at 74. At the end of the archive
    // the header read fails and the walk ends with nullptr.
    filestart = static_cast<file_ptr>(last_file->origin + ared->parsed_size);
    filestart += filestart % 2;
  }
  return _kelv_get_elt_at_filepos(archive, filestart);
}

// Iterates over the symbol map: pass KELV_NO_MORE_SYMBOLS to start, then the index returned last.
// The same value comes back at the end, and *entry is then left untouched.
symindex kelv_get_next_mapent(kelv *abfd, symindex prev, carsym **entry) {
  if (!abfd->has_armap) {
    kelv_set_error(kelv_error_invalid_operation);
    return KELV_NO_MORE_SYMBOLS;
  }
  if (prev == KELV_NO_MORE_SYMBOLS)
    prev = 0;
  else
    ++prev;
  if (prev >= kelv_ardata(abfd)->symdef_count) return KELV_NO_MORE_SYMBOLS;
  *entry = kelv_ardata(abfd)->symdefs + prev;
  return prev;
}

// Fills buf from the header copy kept with the element, without reading the file. When a field has
// no number the call returns -1, and the fields before it have already been stored.
int kelv_generic_stat_arch_elt(kelv *abfd, struct stat *buf) {
  auto *ared = static_cast<areltdata *>(abfd->arelt_data);
  if (ared == nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  const ar_hdr *h = reinterpret_cast<const ar_hdr *>(ared->arch_header);
  // Header fields are padded with blanks and have no terminator, so strtol on the header itself
  // would run on into the next field. The copy needs w to be at most 15. A field without digits
  // leaves end at tmp and counts as a failure.
  auto field = [](const char *f, size_t w, int base, long *out) {
    char tmp[16];
    std::memcpy(tmp, f, w);
    tmp[w] = '\0';
    char *end;
    *out = std::strtol(tmp, &end, base);
    return end != tmp;
  };
  long v;
  if (!field(h->ar_date, sizeof h->ar_date, 10, &v)) return -1;
  buf->st_mtime = v;
  if (!field(h->ar_uid, sizeof h->ar_uid, 10, &v)) return -1;
  buf->st_uid = static_cast<uid_t>(v);
  if (!field(h->ar_gid, sizeof h->ar_gid, 10, &v)) return -1;
  buf->st_gid = static_cast<gid_t>(v);
  // The mode is the one octal field: "100644" is a regular file with permissions 0644.
  if (!field(h->ar_mode, sizeof h->ar_mode, 8, &v)) return -1;
  buf->st_mode = static_cast<mode_t>(v);
  // Taken from parsed_size and not from the header text, so a length-prefixed name is not counted.
  buf->st_size = ared->parsed_size;
  return 0;
}

// ---------------------------------------------------------------------------
// Recognition
// ---------------------------------------------------------------------------

namespace {

// Whether the first member is an ECOFF archive's hashed map, named after
// the archive's byte orders ("__________ELEL_ "). No reader of this file
// knows that map, and taking the archive as one without a map would keep
// it from the ECOFF vectors, which do. Leaves the position where it was.
bool first_member_is_ecoff_map(kelv *abfd) {
  char name[16];
  file_ptr here = kelv_tell(abfd);
  // The result is kept until after the seek, so the position is put back after a short read too.
  // An archive with no members ends up here and is simply not an ECOFF one.
  bool got = kelv_bread(name, sizeof name, abfd) == sizeof name;
  if (kelv_seek(abfd, here, SEEK_SET) != 0 || !got) return false;
  auto order = [](char c) { return c == 'B' || c == 'L'; };
  return std::memcmp(name, "__________", 10) == 0 && name[10] == 'E' && order(name[11]) &&
         name[12] == 'E' && order(name[13]) && name[14] == '_' && name[15] == ' ';
}

}  // namespace

// Checks the magic, attaches fresh archive data and lets the vector load its symbol map and name
// table. Returns the vector on a full match. A partial match returns nullptr with
// kelv_error_wrong_object_format.
const kelv_target *kelv_generic_archive_p(kelv *abfd) {
  char armag[SARMAG + 1];
  if (kelv_bread(armag, SARMAG, abfd) != SARMAG) {
    set_short_read_error(kelv_error_wrong_format);
    return nullptr;
  }
  if (std::strncmp(armag, ARMAG, SARMAG) != 0 && std::strncmp(armag, ARMAGB, SARMAG) != 0)
    return nullptr;
  // The right format with the wrong contents: a partial match, so that the
  // ECOFF vector's full match wins even over the default vector.
  if (first_member_is_ecoff_map(abfd)) {
    kelv_set_error(kelv_error_wrong_object_format);
    return nullptr;
  }

  // Kept so that a failed attempt leaves abfd with the data it came with.
  void *tdata_hold = abfd->tdata.any;
  auto *ar = static_cast<artdata *>(kelv_zalloc(abfd, sizeof(artdata)));
  if (ar == nullptr) {
    abfd->tdata.any = tdata_hold;
    return nullptr;
  }
  abfd->tdata.aout_ar_data = ar;
  // The first member follows the magic directly. The two readers below move this on past the map
  // and the name table.
  ar->first_file_filepos = SARMAG;

  // The order matters: the name table is looked for at first_file_filepos, which the map reader
  // has to move past the map first.
  if (!abfd->xvec->_kelv_slurp_armap(abfd) ||
      !abfd->xvec->_kelv_slurp_extended_name_table(abfd)) {
    set_short_read_error(kelv_error_wrong_format);
    kelv_release(abfd, ar);
    abfd->tdata.any = tdata_hold;
    return nullptr;
  }

  // A partial match: the archive's data stay, so that recognition, when no
  // vector takes the archive whole, can keep this one with them.
  if (_kelv_archive_first_member_is_foreign(abfd)) {
    kelv_set_error(kelv_error_wrong_object_format);
    return nullptr;
  }
  return abfd->xvec;
}

// Opens the first member and asks whether another archive-reading vector recognises it as an
// object. An archive without members is not foreign.
bool _kelv_archive_first_member_is_foreign(kelv *abfd) {
  kelv *first = kelv_openr_next_archived_file(abfd, nullptr);
  if (first == nullptr) return false;
  first->target_defaulted = false;
  // Only a member of a vector that reads archives itself tells the archive
  // apart: an image (S-records, hex) names no target, and taking it as
  // foreign would leave the archive with no vector that holds its data.
  bool foreign = kelv_check_format(first, kelv_object) && first->xvec != abfd->xvec &&
                 first->xvec->_kelv_check_format[kelv_archive] != _kelv_dummy_target;
  // Must come before the close, or the cache would keep an entry for a closed element and the next
  // walk would return it.
  _kelv_archive_cache_forget(abfd, first);
  kelv_close(first);
  return foreign;
}

// ---------------------------------------------------------------------------
// Symbol maps
// ---------------------------------------------------------------------------

namespace {

// Reads a map member's header and its whole data into a NUL-terminated
// pool block.
kelv_byte *read_map_member(kelv *abfd, kelv_size_type *size) {
  auto *mapdata = static_cast<areltdata *>(abfd->xvec->_kelv_read_ar_hdr_fn(abfd));
  if (mapdata == nullptr) return nullptr;
  *size = mapdata->parsed_size;
  // Only the size is needed from the header. It excludes a length-prefixed name, and the position
  // is already behind that name, so the read below gets just the map's contents.
  kelv_release(abfd, mapdata);
  auto *raw = static_cast<kelv_byte *>(kelv_alloc(abfd, *size + 1));
  if (raw == nullptr) return nullptr;
  if (kelv_bread(raw, *size, abfd) != *size) {
    set_short_read_error(kelv_error_malformed_archive);
    return nullptr;
  }
  raw[*size] = 0;
  return raw;
}

// Must be called with the position right behind the map's data, as it derives the first member's
// position from it, rounded up to even. The readers call it last, so a map that fails its checks
// does not set has_armap.
void finish_map(kelv *abfd) {
  file_ptr pos = kelv_tell(abfd);
  kelv_ardata(abfd)->first_file_filepos = pos + pos % 2;
  abfd->has_armap = true;
}

// BSD archives written by llvm-ar give the map a length-prefixed name
// ("#1/12" followed by "__.SYMDEF" and padding, or "__.SYMDEF SORTED").
// The header is read to look at the name and the position is restored.
// 1: a map; 0: another member; -1: the header is malformed.
int bsd_map_with_long_name(kelv *abfd, const char *nextname) {
  if (std::strncmp(nextname, "#1/", 3) != 0) return 0;
  file_ptr pos = kelv_tell(abfd);
  kelv_error_type saved = kelv_get_error();
  // Cleared so that a malformed-archive error seen after the call comes from this header and is
  // not left over from earlier work.
  kelv_set_error(kelv_error_no_error);
  auto *ared = static_cast<areltdata *>(abfd->xvec->_kelv_read_ar_hdr_fn(abfd));
  if (ared == nullptr) return kelv_get_error() == kelv_error_malformed_archive ? -1 : 0;
  // Padding NULs after the name do not matter, as strcmp stops at the first. The comparison has to
  // precede the release, since the name may lie in the released block.
  int is_map = std::strcmp(ared->filename, "__.SYMDEF") == 0 ||
               std::strcmp(ared->filename, "__.SYMDEF SORTED") == 0;
  kelv_release(abfd, ared);
  kelv_set_error(saved);
  // The map reader reads the header again, so it needs the position back at its start.
  if (kelv_seek(abfd, pos, SEEK_SET) != 0) return -1;
  return is_map;
}

// The layout is a word with the byte length of the entries, the entries as pairs of name offset
// and member position, a word with the string size, then the strings. Words are in the vector's
// header byte order.
bool do_slurp_bsd_armap(kelv *abfd) {
  kelv_size_type size;
  kelv_byte *raw = read_map_member(abfd, &size);
  if (raw == nullptr) return false;
  if (size < 4) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  // The word counts bytes and an entry has 8, so 24 means 3 entries. The member must then have at
  // least 4 + 24 + 4 = 32 bytes, and the strings start at raw + 32.
  kelv_size_type count = abfd->xvec->kelv_h_getx32(raw) / 8;
  if (size < 4 + 8 * count + 4) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  const kelv_byte *entries = raw + 4;
  const kelv_byte *strings = raw + 4 + 8 * count + 4;
  // Worked out from the member's size; the stored string size is skipped and not used, so the
  // offset check below rests on bytes that were really read.
  kelv_size_type strsize = size - (4 + 8 * count + 4);
  artdata *ar = kelv_ardata(abfd);
  ar->symdefs = static_cast<carsym *>(kelv_alloc(abfd, count * sizeof(carsym) + 1));
  if (ar->symdefs == nullptr) return false;
  for (kelv_size_type i = 0; i < count; i++) {
    kelv_vma stroff = abfd->xvec->kelv_h_getx32(entries + 8 * i);
    if (stroff >= strsize) {
      kelv_set_error(kelv_error_malformed_archive);
      return false;
    }
    // Names point into raw, which must therefore live as long as the map. A last name without its
    // own NUL ends at the one read_map_member adds.
    ar->symdefs[i].name = reinterpret_cast<const char *>(strings + stroff);
    ar->symdefs[i].file_offset =
        static_cast<file_ptr>(abfd->xvec->kelv_h_getx32(entries + 8 * i + 4));
  }
  // Set only after all entries have passed, so the count never covers entries that were not filled
  // in.
  ar->symdef_count = static_cast<symindex>(count);
  finish_map(abfd);
  return true;
}

}  // namespace

// COFF ("/", 4-byte words) and 64-bit ("/SYM64/", 8-byte words) maps: a
// count, the member offsets, then the names in order. Both big-endian.
bool _kelv_slurp_word_armap(kelv *abfd, unsigned int wsize) {
  kelv_size_type size;
  kelv_byte *raw = read_map_member(abfd, &size);
  if (raw == nullptr) return false;
  if (size < wsize) {
    kelv_set_error(kelv_error_malformed_archive);
    return false;
  }
  kelv_vma count = wsize == 8 ? kelv_getb64(raw) : kelv_getb32(raw);
  // Dividing avoids the overflow that wsize * count could have with a huge 64-bit count. With
  // 4-byte words and a size of 30, at most (30 - 4) / 4 = 6 offsets fit.
  if (count > (size - wsize) / wsize) {
    kelv_set_error(kelv_error_malformed_archive);
    return false;
  }
  const kelv_byte *offsets = raw + wsize;
  // With 4-byte words and a count of 2, the offsets are at raw + 4 and the names at raw + 12.
  const char *names = reinterpret_cast<const char *>(raw + wsize + wsize * count);
  const char *names_end = reinterpret_cast<const char *>(raw + size);
  artdata *ar = kelv_ardata(abfd);
  ar->symdefs = static_cast<carsym *>(kelv_zalloc(abfd, count * sizeof(carsym) + 1));
  if (ar->symdefs == nullptr) return false;
  const char *p = names;
  for (kelv_vma i = 0; i < count; i++) {
    // Fails when there are fewer names than the count promises. If the last name has no NUL,
    // strlen stops at the added one and p ends just past names_end, which this test catches too.
    if (p >= names_end) {
      kelv_set_error(kelv_error_malformed_archive);
      return false;
    }
    ar->symdefs[i].name = p;
    ar->symdefs[i].file_offset = static_cast<file_ptr>(
        wsize == 8 ? kelv_getb64(offsets + 8 * i) : kelv_getb32(offsets + 4 * i));
    p += std::strlen(p) + 1;  // the block ends with a NUL
  }
  ar->symdef_count = static_cast<symindex>(count);
  finish_map(abfd);

  // A second "/" map directly behind the first one is skipped.
  if (wsize == 4 && kelv_seek(abfd, ar->first_file_filepos, SEEK_SET) == 0) {
    char hdr[ar_hdr_size];
    // The blank in second place tells a map from the name table "//" and from long names such as
    // "/13".
    if (kelv_bread(hdr, ar_hdr_size, abfd) == ar_hdr_size && hdr[0] == '/' && hdr[1] == ' ') {
      kelv_size_type second;
      if (parse_size(reinterpret_cast<ar_hdr *>(hdr)->ar_size, 10, &second)) {
        // The 60 is the header's length. With the first member at 100 and a second map of 41
        // bytes, next is 201 and the walk starts at 202. The position is not put back; the
        // name-table reader seeks for itself.
        file_ptr next = ar->first_file_filepos + static_cast<file_ptr>(second) + 60;
        ar->first_file_filepos = next + next % 2;
      }
    }
  }
  return true;
}

namespace {

// The first member's name, read and stepped back over: 0 at the end of the
// archive, -1 when it cannot be read, 1 with the name in nextname.
int peek_map_name(kelv *abfd, char (&nextname)[17]) {
  kelv_size_type i = kelv_bread(nextname, 16, abfd);
  if (i == 0) return 0;
  // A partial name means a truncated archive and is an error, unlike a clean end. nextname gets no
  // terminator, so callers compare a bounded number of characters.
  if (i != 16 || kelv_seek(abfd, -16, SEEK_CUR) != 0) return -1;
  return 1;
}

bool is_bsd_map_name(const char *nextname) {
  return std::strncmp(nextname, "__.SYMDEF       ", 16) == 0 ||
         std::strncmp(nextname, "__.SYMDEF/      ", 16) == 0;
}

}  // namespace

// Picks the map reader by the first member's name, with the position back at that member's header.
// An archive without members or without a map is a success; only an unreadable or malformed one
// fails.
bool kelv_slurp_armap(kelv *abfd) {
  char nextname[17];
  if (int peeked = peek_map_name(abfd, nextname); peeked <= 0) return peeked == 0;
  if (is_bsd_map_name(nextname)) return do_slurp_bsd_armap(abfd);
  if (std::strncmp(nextname, "/               ", 16) == 0) return _kelv_slurp_word_armap(abfd, 4);
  if (std::strncmp(nextname, "/SYM64/         ", 16) == 0) return _kelv_slurp_word_armap(abfd, 8);
  // Comes last because it has to read a whole header, and it does so only for names starting with
  // "#1/".
  switch (bsd_map_with_long_name(abfd, nextname)) {
    case 1: return do_slurp_bsd_armap(abfd);
    case -1: return false;
    default: break;
  }
  abfd->has_armap = false;
  return true;
}

// Differs from kelv_slurp_armap in the "/" map, which here has a 2-byte count, a 4-byte string
// size, the strings and then the 8-byte entries. Other names, "/SYM64/" and "#1/" included, count
// as no map.
bool kelv_slurp_bsd_armap_f2(kelv *abfd) {
  char nextname[17];
  if (int peeked = peek_map_name(abfd, nextname); peeked <= 0) return peeked == 0;
  if (is_bsd_map_name(nextname)) return do_slurp_bsd_armap(abfd);
  if (std::strncmp(nextname, "/               ", 16) != 0) {
    abfd->has_armap = false;
    return true;
  }
  kelv_size_type size;
  kelv_byte *raw = read_map_member(abfd, &size);
  if (raw == nullptr) return false;
  if (size < 6) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  kelv_size_type count = abfd->xvec->kelv_h_getx16(raw);
  kelv_size_type stringsize = abfd->xvec->kelv_h_getx32(raw + 2);
  // The tests run in an order that keeps the unsigned subtractions from wrapping: size is at least
  // 6 by now, and stringsize is checked before it is subtracted. With a size of 40, 18 bytes of
  // strings and 2 entries, 16 bytes are needed and 40 - 6 - 18 = 16 are there.
  if (size < 2 + 8 * count || stringsize > size - 6 || 8 * count > size - 6 - stringsize) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  const kelv_byte *strings = raw + 6;
  const kelv_byte *entries = strings + stringsize;
  artdata *ar = kelv_ardata(abfd);
  ar->symdefs = static_cast<carsym *>(kelv_alloc(abfd, count * sizeof(carsym) + 1));
  if (ar->symdefs == nullptr) return false;
  for (kelv_size_type k = 0; k < count; k++) {
    kelv_vma stroff = abfd->xvec->kelv_h_getx32(entries + 8 * k);
    // The strings come before the entries here, so an offset past stringsize would take entry
    // bytes for a name.
    if (stroff >= stringsize) {
      kelv_set_error(kelv_error_malformed_archive);
      return false;
    }
    ar->symdefs[k].name = reinterpret_cast<const char *>(strings + stroff);
    ar->symdefs[k].file_offset = static_cast<file_ptr>(abfd->xvec->kelv_h_getx32(entries + 8 * k + 4));
  }
  ar->symdef_count = static_cast<symindex>(count);
  finish_map(abfd);
  return true;
}

// ---------------------------------------------------------------------------
// Extended-name table
// ---------------------------------------------------------------------------

bool _kelv_slurp_extended_name_table(kelv *abfd) {
  artdata *ar = kelv_ardata(abfd);
  if (kelv_seek(abfd, ar->first_file_filepos, SEEK_SET) != 0) return false;
  char nextname[17];
  if (kelv_bread(nextname, 16, abfd) != 16) return true;
  if (kelv_seek(abfd, -16, SEEK_CUR) != 0) return false;
  if (std::strncmp(nextname, "ARFILENAMES/    ", 16) != 0 &&
      std::strncmp(nextname, "//              ", 16) != 0) {
    ar->extended_names = nullptr;
    return true;
  }
  auto *namedata = static_cast<areltdata *>(abfd->xvec->_kelv_read_ar_hdr_fn(abfd));
  if (namedata == nullptr) return false;
  kelv_size_type size = namedata->parsed_size;
  kelv_release(abfd, namedata);
  // One byte more than the table, so the last name is always terminated.
  ar->extended_names = static_cast<char *>(kelv_zalloc(abfd, size + 1));
  if (ar->extended_names == nullptr) return false;
  if (kelv_bread(ar->extended_names, size, abfd) != size) {
    set_short_read_error(kelv_error_malformed_archive);
    // The pointer is cleared with the release because the header reader takes a non-null table as
    // loaded.
    kelv_release(abfd, ar->extended_names);
    ar->extended_names = nullptr;
    return false;
  }
  ar->extended_names_size = size;
  // Turns the table into C strings in place without moving a byte, so the offsets in member
  // headers stay valid. In "long_name.o/" and "b.o/", each followed by a newline, the slashes
  // become NULs and offset 13 gives "b.o". Entries ended by a newline alone are cut at the
  // newline.
  for (char *t = ar->extended_names; t < ar->extended_names + size; t++) {
    if (*t == '\n') {
      if (t > ar->extended_names && t[-1] == '/')
        t[-1] = '\0';
      else
        *t = '\0';
    }
    // Backslashes in stored paths become slashes, so names read the same whichever separator the
    // archive was written with.
    if (*t == '\\') *t = '/';
  }
  file_ptr pos = kelv_tell(abfd);
  ar->first_file_filepos = pos + pos % 2;
  return true;
}
