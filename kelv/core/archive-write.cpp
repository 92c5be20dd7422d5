// Writing ar archives: member headers from the file system, member-name
// truncation, the extended-name table, the symbol map with its COFF, 64-bit
// and BSD writers, and the timestamp check of BSD maps.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/libkelv.h"
#include "kelv-syms.h"

namespace {

// Lays out an ar archive from a linked list of members: magic, optional symbol map, optional
// long-name table, then each member's header and bytes. Headers come first, since they fix the
// sizes; the name table is then built in memory before anything is written, because its length
// shifts the member offsets stored in the map. The target vector chooses the name, table and map
// variants. The steps share the member list, the header hung on each member and, for BSD maps, a
// timestamp that is checked again after the last byte is written.
constexpr kelv_size_type ar_hdr_size = sizeof(ar_hdr);
constexpr kelv_size_type copy_chunk = 8192;

ar_hdr *arch_hdr(kelv *member) {
  return reinterpret_cast<ar_hdr *>(static_cast<areltdata *>(member->arelt_data)->arch_header);
}

kelv_size_type arelt_size(kelv *member) {
  return static_cast<areltdata *>(member->arelt_data)->parsed_size;
}

// Formats a number into a header field already filled with spaces. A value
// whose text is wider than the field is refused rather than spilled into
// the next field; the caller reports it.
template <typename T>
bool put_field(char *field, size_t width, const char *fmt, T value) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, fmt, value);
  // snprintf returns the length the full text would need, so text cut by the buffer is refused
  // too. In a field 6 wide, 1000000 needs 7 characters and fails.
  if (n < 0 || static_cast<size_t>(n) > width) return false;
  // The terminating NUL is left behind; the rest of the field keeps its spaces.
  std::memcpy(field, buf, static_cast<size_t>(n));
  return true;
}

void report_field(kelv *arch, const char *member, const char *field, long long value) {
  _kelv_error_handler(kelv_msg("%s: %s: value %lld does not fit the archive header's %s field"),
                      arch->filename != nullptr ? arch->filename : "", member, value, field);
}

// A fresh 60-byte header of spaces with the field magic in place.
void blank_header(ar_hdr *hdr) {
  std::memset(hdr, ' ', sizeof *hdr);
  std::memcpy(hdr->ar_fmag, ARFMAG, 2);
}

// Copies no terminator and checks no length, so the name must fit the header's name field.
void set_name(ar_hdr *hdr, const char *name) {
  std::memcpy(hdr->ar_name, name, std::strlen(name));
}

bool write_all(kelv *abfd, const void *p, kelv_size_type n) { return kelv_bwrite(p, n, abfd) == n; }

// The result points into the argument and lives only as long as it does. "dir/a.o" gives "a.o"; a
// path ending in a slash gives an empty string.
const char *base_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

const char *normalize(kelv *, const char *file) { return base_name(file); }

// Only the head pointer changes; the members must already be linked through their next fields.
bool kelv_set_archive_head(kelv *output, kelv *new_head) {
  output->archive_head = new_head;
  return true;
}

// ---------------------------------------------------------------------------
// Member headers
// ---------------------------------------------------------------------------

areltdata *kelv_ar_hdr_from_filesystem(kelv *abfd, const char *filename, kelv *member) {
  long long date, size;
  long long uid, gid;
  unsigned int mode;
  // An in-memory member has no file to query, so it gets the current time, the process's own ids
  // and mode 0644. A missing buffer counts as size 0.
  if (member != nullptr && (member->flags & KELV_IN_MEMORY) != 0) {
    auto *bim = static_cast<kelv_in_memory *>(member->iostream);
    date = static_cast<long long>(std::time(nullptr));
    uid = getuid();
    gid = getgid();
    mode = 0644;
    size = bim != nullptr ? static_cast<long long>(bim->size) : 0;
  } else {
    struct stat status;
    if (stat(filename, &status) != 0) {
      kelv_set_error(kelv_error_system_call);
      return nullptr;
    }
    date = status.st_mtime;
    uid = status.st_uid;
    gid = status.st_gid;
    mode = status.st_mode;
    size = status.st_size;
  }

  // One block holds the areltdata with the header right behind it, so a single release frees both.
  // It is allocated from abfd, which is the archive when the archive writer calls this, not the
  // member.
  auto *ared = static_cast<areltdata *>(kelv_zalloc(abfd, sizeof(areltdata) + ar_hdr_size));
  if (ared == nullptr) return nullptr;
  auto *hdr = reinterpret_cast<ar_hdr *>(reinterpret_cast<char *>(ared) + sizeof(areltdata));
  blank_header(hdr);
  const char *what = nullptr;
  long long bad = 0;
  // The chain stops at the first field that does not fit and remembers its name and value for the
  // report. The size has a second limit: ten digits could hold 9999999999, but parsed_size keeps
  // only 32 bits, so anything above 4294967295 is refused.
  if (!put_field(hdr->ar_date, sizeof hdr->ar_date, "%-12lld", date)) what = "date", bad = date;
  else if (!put_field(hdr->ar_uid, sizeof hdr->ar_uid, "%lld", uid)) what = "uid", bad = uid;
  else if (!put_field(hdr->ar_gid, sizeof hdr->ar_gid, "%lld", gid)) what = "gid", bad = gid;
  else if (!put_field(hdr->ar_mode, sizeof hdr->ar_mode, "%-8o", mode)) what = "mode", bad = mode;
  else if (size > 0xffffffffLL || !put_field(hdr->ar_size, sizeof hdr->ar_size, "%-10lld", size))
    what = "size", bad = size;
  if (what != nullptr) {
    report_field(abfd, filename, what, bad);
    // An oversized member is reported as a file that is too big; the other fields give a bad-value
    // error.
    kelv_set_error(std::strcmp(what, "size") == 0 ? kelv_error_file_too_big : kelv_error_bad_value);
    kelv_release(abfd, ared);
    return nullptr;
  }
  ared->arch_header = reinterpret_cast<char *>(hdr);
  ared->parsed_size = static_cast<uint32_t>(size);
  return ared;
}

// Passing no member forces the file lookup. The returned header lies inside the areltdata block,
// so it must not be released by itself.
ar_hdr *kelv_special_undocumented_glue(kelv *abfd, const char *filename) {
  areltdata *ar_elt = kelv_ar_hdr_from_filesystem(abfd, filename, nullptr);
  if (ar_elt == nullptr) return nullptr;
  return reinterpret_cast<ar_hdr *>(ar_elt->arch_header);
}

// ---------------------------------------------------------------------------
// Member names
// ---------------------------------------------------------------------------

void kelv_bsd_truncate_arname(kelv *abfd, const char *pathname, char *arhdr) {
  auto *hdr = reinterpret_cast<ar_hdr *>(arhdr);
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->xvec->ar_max_namelen;
  // The vector's limit is capped at the field's width so that the copy cannot run into the date
  // field.
  if (maxlen > sizeof hdr->ar_name) maxlen = sizeof hdr->ar_name;
  size_t length = std::strlen(filename);
  if (length > maxlen) length = maxlen;
  std::memcpy(hdr->ar_name, filename, length);
  // A name that fills the limit gets no pad character here. The bytes after a shorter name are not
  // cleared, so the caller must supply a header already filled with spaces.
  if (length < maxlen) hdr->ar_name[length] = abfd->xvec->ar_pad_char;
}

void kelv_orva_truncate_arname(kelv *abfd, const char *pathname, char *arhdr) {
  auto *hdr = reinterpret_cast<ar_hdr *>(arhdr);
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->xvec->ar_max_namelen;
  if (maxlen > sizeof hdr->ar_name) maxlen = sizeof hdr->ar_name;
  size_t full = std::strlen(filename);
  size_t length = full;
  if (length <= maxlen) {
    std::memcpy(hdr->ar_name, filename, length);
  } else {
    std::memcpy(hdr->ar_name, filename, maxlen);
    length = maxlen;
    // A shortened object name keeps its ".o" by overwriting the last two characters kept. With a
    // limit of 15, "verylongfilename.o" becomes "verylongfilen.o".
    if (full >= 2 && maxlen >= 2 && filename[full - 2] == '.' && filename[full - 1] == 'o') {
      hdr->ar_name[maxlen - 2] = '.';
      hdr->ar_name[maxlen - 1] = 'o';
    }
  }
  // This compares with the field's width, not the vector's limit, so a name of 15 characters under
  // a limit of 15 still gets its pad character at index 15.
  if (length < sizeof hdr->ar_name) hdr->ar_name[length] = abfd->xvec->ar_pad_char;
}

void kelv_dont_truncate_arname(kelv *abfd, const char *pathname, char *arhdr) {
  if ((abfd->flags & KELV_TRADITIONAL_FORMAT) != 0) {
    kelv_bsd_truncate_arname(abfd, pathname, arhdr);
    return;
  }
  auto *hdr = reinterpret_cast<ar_hdr *>(arhdr);
  const char *filename = normalize(abfd, pathname);
  size_t maxlen = abfd->xvec->ar_max_namelen;
  if (maxlen > sizeof hdr->ar_name) maxlen = sizeof hdr->ar_name;
  size_t length = std::strlen(filename);
  if (length > maxlen) return;  // it goes into the extended-name table
  std::memcpy(hdr->ar_name, filename, length);
  // The length is at most the capped limit here, so the index stays inside the field; only a name
  // filling the whole field goes without a pad character.
  if (length < maxlen || length < sizeof hdr->ar_name)
    hdr->ar_name[length] = abfd->xvec->ar_pad_char;
}

// Works in two passes over the members: the first adds up the table size and corrects short names
// in the headers, the second fills the table and points the long-named headers into it. Both
// passes must pick the same long names, or the text would not match the allocated size. Members
// need their headers attached before the call.
bool _kelv_construct_extended_name_table(kelv *abfd, bool trailing_slash, char **tabloc,
                                         kelv_size_type *tablen) {
  size_t maxname = abfd->xvec->ar_max_namelen;
  if (maxname > sizeof(ar_hdr::ar_name)) maxname = sizeof(ar_hdr::ar_name);
  const char pad = abfd->xvec->ar_pad_char;
  const bool traditional = (abfd->flags & KELV_TRADITIONAL_FORMAT) != 0;
  kelv_size_type total = 0;
  *tabloc = nullptr;
  *tablen = 0;

  for (kelv *current = abfd->archive_head; current != nullptr; current = current->next) {
    const char *normal = normalize(current, current->filename);
    size_t thislen = std::strlen(normal);
    // In traditional format a long name is cut to the limit and stays in the header, so it takes
    // no table space.
    if (thislen > maxname && traditional) thislen = maxname;
    if (thislen > maxname) {
      // An entry is the name, an optional slash and a newline: a name of 20 characters takes 22
      // bytes with the slash.
      total += thislen + 1 + (trailing_slash ? 1 : 0);
      continue;
    }
    // Short names: make sure the header holds the name itself.
    ar_hdr *hdr = arch_hdr(current);
    // A header that came with its member may carry another name or another terminator. The field
    // is then rewritten from the current file name, with spaces first so that no old characters
    // remain.
    if (std::strncmp(normal, hdr->ar_name, thislen) != 0 ||
        (thislen < sizeof hdr->ar_name && hdr->ar_name[thislen] != pad)) {
      std::memset(hdr->ar_name, ' ', sizeof hdr->ar_name);
      std::memcpy(hdr->ar_name, normal, thislen);
      if (thislen < maxname || (thislen == maxname && maxname < sizeof hdr->ar_name))
        hdr->ar_name[thislen] = pad;
    }
  }
  // With no long names the call succeeds with a null table and length 0, which tells the archive
  // writer to leave the table out.
  if (total == 0) return true;

  char *table = static_cast<char *>(kelv_zalloc(abfd, total));
  if (table == nullptr) return false;
  *tabloc = table;
  *tablen = total;

  char *strptr = table;
  for (kelv *current = abfd->archive_head; current != nullptr; current = current->next) {
    const char *normal = normalize(current, current->filename);
    size_t thislen = std::strlen(normal);
    if (thislen <= maxname || traditional) continue;
    // The header stores the byte offset of the name in the table. Names of 20 and 18 characters
    // with slashes start at 0 and 22; with '/' as the pad character their headers read "/0" and
    // "/22".
    const long long start = strptr - table;
    std::memcpy(strptr, normal, thislen);
    strptr += thislen;
    if (trailing_slash) *strptr++ = '/';
    *strptr++ = '\n';
    ar_hdr *hdr = arch_hdr(current);
    std::memset(hdr->ar_name, ' ', sizeof hdr->ar_name);
    hdr->ar_name[0] = pad;
    char number[24];
    int n = std::snprintf(number, sizeof number, "%-lld", start);
    // One byte of the field is taken by the pad character, so the offset's digits must fit the
    // rest.
    if (n < 0 || static_cast<size_t>(n) > sizeof hdr->ar_name - 1) {
      report_field(abfd, normal, "name", start);
      kelv_set_error(kelv_error_file_too_big);
      return false;
    }
    std::memcpy(hdr->ar_name + 1, number, static_cast<size_t>(n));
  }
  return true;
}

// Entries end in a slash and a newline. The table's member name is set even when no table is
// needed.
bool _kelv_archive_coff_construct_extended_name_table(kelv *abfd, char **tabloc,
                                                      kelv_size_type *tablen,
                                                      const char **name) {
  *name = "//";
  return _kelv_construct_extended_name_table(abfd, true, tabloc, tablen);
}

// Entries end in a newline alone, so the name text has no closing slash.
bool _kelv_archive_bsd_construct_extended_name_table(kelv *abfd, char **tabloc,
                                                     kelv_size_type *tablen,
                                                     const char **name) {
  *name = "ARFILENAMES/";
  return _kelv_construct_extended_name_table(abfd, false, tabloc, tablen);
}

// ---------------------------------------------------------------------------
// Writing the archive
// ---------------------------------------------------------------------------

bool _kelv_write_archive_contents(kelv *arch) {
  bool makemap = arch->has_armap;
  bool hasobjects = false;

  for (kelv *current = arch->archive_head; current != nullptr; current = current->next) {
    // A member's bytes are read back during the copy, so one open for writing is refused before
    // the archive is touched.
    if (current->direction == write_direction || current->direction == both_direction) {
      kelv_set_error(kelv_error_invalid_operation);
      return false;
    }
    // Existing header data is kept as it is. Only a new header passes through the vector's
    // truncation, which may leave a long name blank for the name table to fill in.
    if (current->arelt_data == nullptr) {
      current->arelt_data = kelv_ar_hdr_from_filesystem(arch, current->filename, current);
      if (current->arelt_data == nullptr) return false;
      arch->xvec->_kelv_truncate_arname(arch, current->filename,
                                        reinterpret_cast<char *>(arch_hdr(current)));
    }
    // One object is enough to justify a map, so checking stops there; later members may still be
    // unrecognized when the map is computed.
    if (makemap && !hasobjects && kelv_check_format(current, kelv_object)) hasobjects = true;
  }

  char *etable = nullptr;
  kelv_size_type elength = 0;
  const char *ename = nullptr;
  // This must run before the map is written: it fixes the names in the headers and yields the
  // length that the map's offsets depend on.
  if (!arch->xvec->_kelv_construct_extended_name_table(arch, &etable, &elength, &ename))
    return false;
  if (kelv_seek(arch, 0, SEEK_SET) != 0) return false;
  if (!write_all(arch, ARMAG, SARMAG)) return false;

  if (makemap && hasobjects && !_kelv_compute_and_write_armap(arch, static_cast<unsigned>(elength)))
    return false;

  if (elength != 0) {
    ar_hdr hdr;
    blank_header(&hdr);
    set_name(&hdr, ename);
    // The table's recorded size includes its padding: 43 bytes are recorded as 44 and followed by
    // a newline. Member padding further down is not counted in the member's size.
    if (!put_field(hdr.ar_size, sizeof hdr.ar_size, "%-10llu",
                   static_cast<unsigned long long>((elength + 1) & ~kelv_size_type{1}))) {
      report_field(arch, ename, "size", static_cast<long long>(elength));
      kelv_set_error(kelv_error_file_too_big);
      return false;
    }
    if (!write_all(arch, &hdr, ar_hdr_size) || !write_all(arch, etable, elength)) return false;
    if ((elength & 1) != 0 && !write_all(arch, "\n", 1)) return false;
  }

  std::vector<char> buffer(copy_chunk);
  for (kelv *current = arch->archive_head; current != nullptr; current = current->next) {
    // The count comes from the parsed header, not from the file's present length, so the bytes
    // copied agree with the header and with the map's offsets.
    kelv_size_type remaining = arelt_size(current);
    if (!write_all(arch, arch_hdr(current), ar_hdr_size)) return false;
    // Recognition and symbol reading may have moved the member's position, so copying starts again
    // from its beginning.
    if (kelv_seek(current, 0, SEEK_SET) != 0) return false;
    while (remaining != 0) {
      kelv_size_type amt = remaining < copy_chunk ? remaining : copy_chunk;
      // A member that ends early would leave fewer bytes than its header promises. A system-call
      // error is kept; any other short read becomes a malformed-archive error.
      if (kelv_bread(buffer.data(), amt, current) != amt) {
        if (kelv_get_error() != kelv_error_system_call)
          kelv_set_error(kelv_error_malformed_archive);
        return false;
      }
      if (!write_all(arch, buffer.data(), amt)) return false;
      remaining -= amt;
    }
    // Headers start at even offsets, as the map's offset calculation assumes: a member of 101
    // bytes occupies 60 + 101 + 1 = 162.
    if ((arelt_size(current) & 1) != 0 && !write_all(arch, "\n", 1)) return false;
  }

  if (makemap && hasobjects) {
    // A BSD map's date must not be older than the file; a slow write makes
    // the writer rewrite it (a few times at most).
    for (int tries = 1; tries <= 5; tries++) {
      // True ends the loop, including when the date could not be checked or rewritten. False means
      // a new date was just written and has to be checked against the file again.
      if (arch->xvec->_kelv_update_armap_timestamp(arch)) break;
      _kelv_error_handler(kelv_msg("Warning: writing archive was slow: rewriting timestamp\n"));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The symbol map
// ---------------------------------------------------------------------------

namespace {

// A member not yet recognized when the map reads it is recognized only for
// the map: once its names are copied it is as it was, its format unknown
// and what the reading took given back, so that the members waiting to be
// written do not all hold their object data at once (only their bytes are
// copied).
class member_probe {
 public:
  // A member whose format is already known is left alone and counts as ready. For an unknown one,
  // the marker and the saved state must both be obtained; otherwise ready() is false and the
  // destructor restores nothing.
  explicit member_probe(kelv *member) : member_(member) {
    if (member->format != kelv_unknown) return;
    xvec_ = member->xvec;
    saved_.marker = kelv_alloc(member, 1);
    fresh_ = saved_.marker != nullptr && kelv_preserve_save(member, &saved_);
    failed_ = !fresh_;
  }
  // Copying is disabled because two probes would restore the same saved state twice.
  member_probe(const member_probe &) = delete;
  member_probe &operator=(const member_probe &) = delete;
  // Runs at the end of each pass through the map loop, including by continue or break. Symbols
  // read from a fresh member must not be used after this point.
  ~member_probe() {
    if (!fresh_) return;
    kelv_preserve_restore(member_, &saved_);
    member_->xvec = xvec_;
    member_->format = kelv_unknown;
  }
  bool ready() const { return !failed_; }

 private:
  kelv *member_;
  const kelv_target *xvec_ = nullptr;
  kelv_preserve saved_{};
  bool fresh_ = false;
  bool failed_ = false;
};

}  // namespace

bool _kelv_compute_and_write_armap(kelv *arch, unsigned int elength) {
  // From here elength is the full space the name table occupies, with header and padding: 43
  // becomes 103, then 104. Zero stays zero, as no table is written.
  if (elength != 0) elength += ar_hdr_size;
  elength += elength % 2;

  std::vector<orl> map;
  map.reserve(1024);
  // Names are copied to the archive's pool behind this marker and released
  // with it once the map is written.
  void *first_name = kelv_alloc(arch, 1);
  if (first_name == nullptr) return false;
  std::vector<asymbol *> syms;
  long long stridx = 0;
  bool ok = true;

  // Leading members named as an old BSD map are dropped from the archive's list itself, so the
  // later copying loop skips them too and the offsets stay in step.
  while (arch->archive_head != nullptr && arch->archive_head->filename != nullptr &&
         std::strcmp(arch->archive_head->filename, "__.SYMDEF") == 0)
    arch->archive_head = arch->archive_head->next;

  for (kelv *current = arch->archive_head; ok && current != nullptr; current = current->next) {
    member_probe probe(current);
    if (!probe.ready()) {
      ok = false;
      break;
    }
    // A member without usable symbols adds no map entries but stays in the list, where its size
    // still counts towards later offsets.
    if (!kelv_check_format(current, kelv_object) || (current->flags & KELV_HAS_SYMS) == 0)
      continue;
    long storage = kelv_get_symtab_upper_bound(current);
    if (storage < 0) {
      ok = false;
      break;
    }
    if (storage == 0) continue;
    // The bound is in bytes, so it is turned into pointers, plus one spare slot. The vector is
    // reused between members and only grows.
    size_t slots = static_cast<size_t>(storage) / sizeof(asymbol *) + 1;
    if (syms.size() < slots) syms.assign(slots, nullptr);
    long symcount = kelv_canonicalize_symtab(current, syms.data());
    // A negative count is an error, and a count reaching the vector's size is refused so that the
    // loop below stays within it.
    if (symcount < 0 || static_cast<size_t>(symcount) >= syms.size()) {
      ok = false;
      break;
    }
    for (long src = 0; src < symcount; src++) {
      asymbol *sym = syms[static_cast<size_t>(src)];
      flagword flags = sym->flags;
      asection *sec = sym->section;
      // The map lists what a member can supply: global, weak, indirect and common symbols. Locals
      // are skipped, and so are undefined symbols even when they are global.
      if (((flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK | KELV_SYM_INDIRECT)) == 0 &&
           !kelv_is_com_section(sec)) ||
          kelv_is_und_section(sec))
        continue;
      size_t namelen = std::strlen(sym->name);
      // The map entry needs a pointer to a pointer, so one allocation holds the pointer and, right
      // behind it, the text. The copy belongs to the archive because the member's symbols may go
      // when its probe ends.
      auto **slot = static_cast<char **>(kelv_alloc(arch, sizeof(char *) + namelen + 1));
      if (slot == nullptr) {
        ok = false;
        break;
      }
      char *copy = reinterpret_cast<char *>(slot + 1);
      std::memcpy(copy, sym->name, namelen + 1);
      *slot = copy;
      orl entry{};
      entry.name = slot;
      entry.u.akelv = current;
      // This is the name's offset in the map's string area: "foo" and "bar" get 0 and 4, and the
      // area's length is then 8.
      entry.namidx = static_cast<int>(stridx);
      map.push_back(entry);
      stridx += static_cast<long long>(namelen) + 1;
      // Both the name offset and the total are passed on as int, so the string area may not exceed
      // 2147483647 bytes.
      if (stridx > 0x7fffffff) {
        kelv_set_error(kelv_error_file_too_big);
        ok = false;
        break;
      }
    }
    if (ok && !current->xvec->_kelv_free_cached_info(current)) ok = false;
  }

  if (ok)
    ok = arch->xvec->write_armap(arch, elength, map.data(), static_cast<unsigned>(map.size()),
                                 static_cast<int>(stridx));
  // Runs on success and failure alike, and only after the map is written, since its entries point
  // at these names.
  kelv_release(arch, first_name);
  return ok;
}

namespace {

// Walks the members in step with the map entries, giving each entry the
// header offset of its member. put writes one offset; false stops the walk.
template <typename Put>
bool walk_member_offsets(kelv *arch, const orl *map, unsigned int symbol_count,
                         kelv_size_type first_offset, Put put) {
  // Entries must be grouped by member in list order, as the map builder leaves them. Starting at
  // 200 with members of 101 and 50 bytes, the first gets 200 and the second 200 + 161 = 361,
  // rounded to 362.
  kelv_size_type offset = first_offset;
  unsigned int count = 0;
  for (kelv *current = arch->archive_head; current != nullptr && count < symbol_count;
       current = current->next) {
    // A member with several symbols repeats its offset once for each; one with none only moves the
    // offset on.
    while (count < symbol_count && map[count].u.akelv == current) {
      if (!put(offset, map[count])) return false;
      count++;
    }
    offset += arelt_size(current) + ar_hdr_size;
    offset += offset % 2;
  }
  return true;
}

// Names go out in entry order with their NULs, which is what makes the stored name offsets
// correct.
bool write_names(kelv *arch, const orl *map, unsigned int symbol_count) {
  for (unsigned int count = 0; count < symbol_count; count++) {
    const char *name = *map[count].name;
    if (!write_all(arch, name, std::strlen(name) + 1)) return false;
  }
  return true;
}

// The header of a "/" or "/SYM64/" map.
bool write_word_map_header(kelv *arch, const char *name, kelv_size_type mapsize) {
  ar_hdr hdr;
  blank_header(&hdr);
  set_name(&hdr, name);
  if (!put_field(hdr.ar_size, sizeof hdr.ar_size, "%-10llu",
                 static_cast<unsigned long long>(mapsize)) ||
      !put_field(hdr.ar_date, sizeof hdr.ar_date, "%lld",
                 static_cast<long long>(std::time(nullptr)))) {
    report_field(arch, name, "size", static_cast<long long>(mapsize));
    kelv_set_error(kelv_error_file_too_big);
    return false;
  }
  // A single zero digit fits these fields, so the results need no check.
  put_field(hdr.ar_uid, sizeof hdr.ar_uid, "%d", 0);
  put_field(hdr.ar_gid, sizeof hdr.ar_gid, "%d", 0);
  put_field(hdr.ar_mode, sizeof hdr.ar_mode, "%-7o", 0u);
  return write_all(arch, &hdr, ar_hdr_size);
}

}  // namespace

bool coff_write_armap(kelv *arch, unsigned int elength, orl *map, unsigned int symbol_count,
                      int stridx) {
  // The map holds a 4-byte count, 4 bytes per symbol and the names. For "foo" and "bar" that is 4
  // + 8 + 8 = 20, so without a name table the first member starts at 20 + 60 + 8 = 88.
  kelv_size_type mapsize = 4 + 4 * kelv_size_type{symbol_count} + static_cast<kelv_size_type>(stridx);
  bool padit = (mapsize & 1) != 0;
  if (padit) mapsize++;
  if (!write_word_map_header(arch, "/", mapsize)) return false;
  if (!kelv_write_bigendian_4byte_int(arch, symbol_count)) return false;
  // elength already includes the name table's own header and padding; the header size added here
  // is the map's.
  kelv_size_type first = mapsize + elength + ar_hdr_size + SARMAG;
  if (!walk_member_offsets(arch, map, symbol_count, first, [&](kelv_size_type off, const orl &) {
        // Offsets are 32 bits wide in this map, so a symbol whose member starts beyond that range
        // makes the write fail instead of wrapping.
        if (off > 0xffffffffu) {
          kelv_set_error(kelv_error_file_too_big);
          return false;
        }
        return kelv_write_bigendian_4byte_int(arch, static_cast<unsigned int>(off));
      }))
    return false;
  if (!write_names(arch, map, symbol_count)) return false;
  // The one byte written is the empty literal's terminating NUL, already counted in the map's
  // size.
  return !padit || write_all(arch, "", 1);
}

bool kelv_elf64_archive_write_armap(kelv *arch, unsigned int elength, orl *map,
                                    unsigned int symbol_count, int stridx) {
  kelv_size_type mapsize = 8 + 8 * kelv_size_type{symbol_count} + static_cast<kelv_size_type>(stridx);
  // The outer remainder turns 8 into 0 when the size is already a multiple of 8. One symbol "foo"
  // gives 8 + 8 + 4 = 20, so 4 zero bytes bring it to 24.
  kelv_size_type padding = (8 - mapsize % 8) % 8;
  mapsize += padding;
  if (!write_word_map_header(arch, "/SYM64/", mapsize)) return false;
  kelv_byte word[8];
  kelv_putb64(symbol_count, word);
  if (!write_all(arch, word, 8)) return false;
  kelv_size_type first = mapsize + elength + ar_hdr_size + SARMAG;
  if (!walk_member_offsets(arch, map, symbol_count, first, [&](kelv_size_type off, const orl &) {
        kelv_putb64(off, word);
        return write_all(arch, word, 8);
      }))
    return false;
  if (!write_names(arch, map, symbol_count)) return false;
  static const kelv_byte zeros[8] = {};
  return write_all(arch, zeros, padding);
}

bool bsd_write_armap(kelv *arch, unsigned int elength, orl *map, unsigned int symbol_count,
                     int stridx) {
  bool padit = (stridx & 1) != 0;
  kelv_size_type stringsize = static_cast<kelv_size_type>(stridx) + (padit ? 1 : 0);
  kelv_size_type ranlibsize = 8 * kelv_size_type{symbol_count};
  // The extra 8 bytes are the two length words, one before the entries and one before the names.
  // One symbol "ab" gives 8 + 4 + 8 = 20, its 3 name bytes being padded to 4.
  kelv_size_type mapsize = ranlibsize + stringsize + 8;
  kelv_size_type firstreal = mapsize + elength + ar_hdr_size + SARMAG;

  // The map's date must not be older than the archive; without the file's
  // status, the current time stands in for it.
  struct stat statbuf;
  long long mtime = arch->filename != nullptr && stat(arch->filename, &statbuf) == 0
                        ? static_cast<long long>(statbuf.st_mtime)
                        : static_cast<long long>(std::time(nullptr));
  artdata *ar = kelv_ardata(arch);
  // The date is set a minute ahead of the file's time to leave room for the rest of the writing.
  ar->armap_timestamp = static_cast<int32_t>(mtime + 60);
  // The map directly follows the magic, so its date field has a fixed file position; the later
  // update rewrites just that field.
  ar->armap_datepos = SARMAG + offsetof(ar_hdr, ar_date);

  ar_hdr hdr;
  blank_header(&hdr);
  set_name(&hdr, "__.SYMDEF");
  bool fits = put_field(hdr.ar_size, sizeof hdr.ar_size, "%-10llu",
                        static_cast<unsigned long long>(mapsize)) &&
              put_field(hdr.ar_date, sizeof hdr.ar_date, "%lld",
                        static_cast<long long>(ar->armap_timestamp)) &&
              put_field(hdr.ar_uid, sizeof hdr.ar_uid, "%ld", static_cast<long>(getuid())) &&
              put_field(hdr.ar_gid, sizeof hdr.ar_gid, "%ld", static_cast<long>(getgid()));
  if (!fits || firstreal > 0xffffffffu) {
    report_field(arch, "__.SYMDEF", "size, date, uid or gid", static_cast<long long>(mapsize));
    kelv_set_error(kelv_error_file_too_big);
    return false;
  }
  // Readers that check the mode field for octal digits refuse a blank one.
  put_field(hdr.ar_mode, sizeof hdr.ar_mode, "%-7o", 0u);
  if (!write_all(arch, &hdr, ar_hdr_size)) return false;
  kelv_byte word[4];
  // Words in this map use the target vector's byte order, unlike the big-endian COFF map. This
  // first one is the length of the entries in bytes, not their number.
  arch->xvec->kelv_h_putx32(ranlibsize, word);
  if (!write_all(arch, word, 4)) return false;
  if (!walk_member_offsets(arch, map, symbol_count, firstreal,
                           [&](kelv_size_type off, const orl &entry) {
                             if (off > 0xffffffffu) {
                               kelv_set_error(kelv_error_file_too_big);
                               return false;
                             }
                             // An entry pairs the name's offset in the string area with the file
                             // offset of the member's header.
                             kelv_byte pair[8];
                             arch->xvec->kelv_h_putx32(static_cast<kelv_vma>(entry.namidx), pair);
                             arch->xvec->kelv_h_putx32(off, pair + 4);
                             return write_all(arch, pair, 8);
                           }))
    return false;
  arch->xvec->kelv_h_putx32(stringsize, word);
  if (!write_all(arch, word, 4)) return false;
  if (!write_names(arch, map, symbol_count)) return false;
  return !padit || write_all(arch, "", 1);
}

bool _kelv_archive_bsd_update_armap_timestamp(kelv *arch) {
  // Buffered output must reach the file first, or the time read below could predate the last
  // writes.
  kelv_flush(arch);
  struct stat archstat;
  if (kelv_stat(arch, &archstat) == -1) {
    kelv_perror(kelv_msg("Reading archive file mod timestamp"));
    // Returning true after a failure stops the retries; the map keeps the date it has.
    return true;
  }
  artdata *ar = kelv_ardata(arch);
  // With a stored date of 1060, a file time of 1050 passes. A time of 1100 makes the date 1160 and
  // asks for another check.
  if (static_cast<long long>(archstat.st_mtime) <= ar->armap_timestamp) return true;

  ar->armap_timestamp = static_cast<int32_t>(archstat.st_mtime + 60);
  char date[sizeof(ar_hdr::ar_date)];
  // Starting from spaces replaces the whole old field, so no earlier digits survive behind a
  // shorter number.
  std::memset(date, ' ', sizeof date);
  put_field(date, sizeof date, "%lld", static_cast<long long>(ar->armap_timestamp));
  if (kelv_seek(arch, ar->armap_datepos, SEEK_SET) != 0 || !write_all(arch, date, sizeof date)) {
    kelv_perror(kelv_msg("Writing updated armap timestamp"));
    return true;
  }
  // Writing the date changes the file's own time, so the caller has to check once more.
  return false;
}
