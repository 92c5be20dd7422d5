/*
 * Opens objects, reads their symbols, makes temporary files, captures library messages and edits
 * integers in byte images for the tests. A test usually turns a name into a path, opens it with
 * open_object and passes the descriptor to read_symtab. Message capture goes through file-level
 * state, so captures must not overlap.
 */
#include "syms_util.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <list>
#include <sstream>

#include "core/libkelv.h"

std::string program_path(const std::string &name) { return std::string(MIPS_PROGRAM_DIR) + "/" + name; }
std::string syms_path(const std::string &name) { return std::string(SYMS_DIR) + "/" + name; }

std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempFile::TempFile(const std::vector<uint8_t> &bytes) {
  char name[] = "/tmp/kelv_syms_XXXXXX";
  int fd = mkstemp(name);
  // mkstemp replaces the X characters in the array, so the path is copied only after the call.
  path_ = name;
  if (fd >= 0) {
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      path_.clear();
    close(fd);
  }
}
TempFile::~TempFile() { unlink(path_.c_str()); }

const char *keep_path(const std::string &path) {
  // A list never moves its elements as it grows, so pointers returned earlier stay valid until the
  // program exits.
  static std::list<std::string> kept;
  kept.push_back(path);
  return kept.back().c_str();
}

KelvPtr open_object(const std::string &path, const char *target) {
  KelvPtr abfd(kelv_openr(keep_path(path), target));
  if (abfd == nullptr || !kelv_check_format(abfd.get(), kelv_object)) return nullptr;
  return abfd;
}

Symtab read_symtab(kelv *abfd) {
  Symtab t;
  long bound = kelv_get_symtab_upper_bound(abfd);
  // On a negative bound the caller gets the default Symtab, with no symbols read.
  if (bound < 0) return t;
  // The extra slot keeps the vector non-empty even for a bound of 0.
  t.syms.resize(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
  t.count = kelv_canonicalize_symtab(abfd, t.syms.data());
  return t;
}

namespace {
std::vector<std::string> captured;
kelv_error_handler_type previous;
void capture(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  // Longer messages are cut to 1023 characters plus the terminator.
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  captured.emplace_back(buf);
}
}  // namespace

CaptureMessages::CaptureMessages() {
  // Messages of an earlier capture are dropped here, not in the destructor.
  captured.clear();
  previous = kelv_set_error_handler(capture);
}
CaptureMessages::~CaptureMessages() { kelv_set_error_handler(previous); }
const std::vector<std::string> &CaptureMessages::messages() const { return captured; }

// The accessors from here on do not check bounds: the offset plus the field's width must fit in
// the vector.
uint32_t get32(const std::vector<uint8_t> &b, size_t off, bool big) {
  return big ? kelv_getb32(&b[off]) : kelv_getl32(&b[off]);
}
void put32(std::vector<uint8_t> &b, size_t off, uint32_t v, bool big) {
  if (big) kelv_putb32(v, &b[off]); else kelv_putl32(v, &b[off]);
}
uint64_t get64(const std::vector<uint8_t> &b, size_t off, bool big) {
  return big ? kelv_getb64(&b[off]) : kelv_getl64(&b[off]);
}
void put64(std::vector<uint8_t> &b, size_t off, uint64_t v, bool big) {
  if (big) kelv_putb64(v, &b[off]); else kelv_putl64(v, &b[off]);
}
uint16_t get16(const std::vector<uint8_t> &b, size_t off, bool big) {
  return static_cast<uint16_t>(big ? kelv_getb16(&b[off]) : kelv_getl16(&b[off]));
}
