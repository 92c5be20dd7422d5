// The separate debug-file link: the ".gnu_debuglink" section names a debug
// file and holds the CRC-32 of its contents. Reading the link, searching
// for the file next to the program, in its .debug directory and under a
// global directory, and making and filling the section of an output.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/libkelv.h"
#include "libtorva.h"

namespace {

constexpr const char debuglink_name[] = ".gnu_debuglink";
constexpr size_t crc_chunk = 8192;

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> crc32_table = make_crc_table();
static_assert(crc32_table[1] == 0x77073096u && crc32_table[255] == 0x2d02ef8du);

// Size of the section for a debug file's base name: the name, its NUL,
// padding to 4 and the CRC.
kelv_size_type debuglink_size(const char *base) { return (std::strlen(base) & ~size_t{3}) + 8; }

// The CRC of a whole host file; false when it cannot be read.
bool file_crc(const char *name, unsigned long *crc) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) return false;
  unsigned char buffer[crc_chunk];
  unsigned long c = 0;
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0)
    c = kelv_calc_gnu_debuglink_crc32(c, buffer, static_cast<size_t>(count));
  close(fd);
  if (count < 0) return false;
  *crc = c;
  return true;
}

// The link's name (heap, the caller frees it) and CRC, or null. The name
// must end inside the section and the CRC fit behind it.
char *get_debug_link_info(kelv *abfd, unsigned long *crc32_out) {
  KELV_ASSERT(abfd != nullptr, "opncls", 804);
  KELV_ASSERT(crc32_out != nullptr, "opncls", 805);
  if (abfd == nullptr || crc32_out == nullptr) return nullptr;
  asection *sect = kelv_get_section_by_name(abfd, debuglink_name);
  if (sect == nullptr) return nullptr;
  if (sect->reloc_done) _kelv_abort("opncls", 812, "get_debug_link_info");
  kelv_size_type size = sect->_raw_size;
  if (size == 0 || !kelv_debug_section_fits(abfd, sect)) return nullptr;
  auto *contents = static_cast<char *>(kelv_malloc(size));
  if (contents == nullptr) return nullptr;
  if (!kelv_get_section_contents(abfd, sect, contents, 0, size)) {
    std::free(contents);
    return nullptr;
  }
  size_t len = strnlen(contents, size);
  kelv_size_type crc_offset = (len + 4) & ~kelv_size_type{3};
  if (len == size || crc_offset + 4 > size) {
    std::free(contents);
    return nullptr;
  }
  *crc32_out = static_cast<unsigned long>(abfd->xvec->kelv_getx32(contents + crc_offset));
  return contents;
}

bool separate_debug_file_exists(const char *name, unsigned long crc) {
  KELV_ASSERT(name != nullptr, "opncls", 856);
  unsigned long file;
  return name != nullptr && file_crc(name, &file) && file == crc;
}

char *find_separate_debug_file(kelv *abfd, const char *debug_dir) {
  KELV_ASSERT(abfd != nullptr, "opncls", 896);
  if (abfd == nullptr) return nullptr;
  if (debug_dir == nullptr) debug_dir = ".";
  if (abfd->filename == nullptr) return nullptr;
  unsigned long crc32;
  char *basename = get_debug_link_info(abfd, &crc32);
  if (basename == nullptr) return nullptr;
  std::string link = basename;
  std::free(basename);
  if (link.empty()) return nullptr;

  std::string dir = abfd->filename;
  KELV_ASSERT(!dir.empty(), "opncls", 920);
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);

  std::string global = debug_dir;
  bool insert_slash = global.size() >= 2 && global.back() != '/' && (dir.empty() || dir[0] != '/');
  const std::string candidates[] = {
      dir + link,
      dir + ".debug/" + link,
      global + (insert_slash ? "/" : "") + dir + link,
  };
  for (const std::string &c : candidates) {
    if (!separate_debug_file_exists(c.c_str(), crc32)) continue;
    auto *result = static_cast<char *>(kelv_malloc(c.size() + 1));
    if (result != nullptr) std::memcpy(result, c.c_str(), c.size() + 1);
    return result;
  }
  return nullptr;
}

}  // namespace

unsigned long kelv_calc_gnu_debuglink_crc32(unsigned long crc, const unsigned char *buf,
                                            size_t len) {
  uint32_t c = ~static_cast<uint32_t>(crc);
  for (size_t i = 0; i < len; i++) c = crc32_table[(c ^ buf[i]) & 0xff] ^ (c >> 8);
  return ~c & 0xffffffffu;
}

char *kelv_follow_gnu_debuglink(kelv *abfd, const char *dir) {
  return find_separate_debug_file(abfd, dir);
}

asection *kelv_create_gnu_debuglink_section(kelv *abfd, const char *filename) {
  if (abfd == nullptr || filename == nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return nullptr;
  }
  const char *base = lbasename(filename);
  if (kelv_get_section_by_name(abfd, debuglink_name) != nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return nullptr;
  }
  asection *sect = kelv_make_section(abfd, debuglink_name);
  if (sect == nullptr) return nullptr;
  if (!kelv_set_section_flags(abfd, sect,
                              KELV_SEC_HAS_CONTENTS | KELV_SEC_READONLY | KELV_SEC_DEBUGGING) ||
      !kelv_set_section_size(abfd, sect, debuglink_size(base)))
    return nullptr;
  return sect;
}

bool kelv_fill_in_gnu_debuglink_section(kelv *abfd, asection *sect, const char *filename) {
  if (abfd == nullptr || sect == nullptr || filename == nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  unsigned long crc32;
  if (!file_crc(filename, &crc32)) {
    kelv_set_error(kelv_error_system_call);
    return false;
  }
  const char *base = lbasename(filename);
  kelv_size_type size = debuglink_size(base);
  auto *contents = static_cast<char *>(kelv_zmalloc(size));
  if (contents == nullptr) return false;
  std::memcpy(contents, base, std::strlen(base) + 1);
  abfd->xvec->kelv_putx32(crc32, contents + size - 4);
  // The contents are only lent to the write.
  bool ok = kelv_set_section_contents(abfd, sect, contents, 0, size);
  std::free(contents);
  return ok;
}
