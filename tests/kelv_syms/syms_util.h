// Helpers of the symbol, relocation and archive tests: fixtures, temporary
// files, independent tools' output, and reading a file's canonical tables.
#ifndef KELV_SYMS_TEST_UTIL_H
#define KELV_SYMS_TEST_UTIL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../common/command_output.h"
#include "kelv-syms.h"

struct KelvCloser {
  void operator()(kelv *abfd) const {
    if (abfd != nullptr) kelv_close(abfd);
  }
};
using KelvPtr = std::unique_ptr<kelv, KelvCloser>;

std::string program_path(const std::string &name);  // in MIPS_PROGRAM_DIR
std::string syms_path(const std::string &name);     // this area's build outputs
std::vector<uint8_t> read_file(const std::string &path);

// A file holding the given bytes, removed at the end of the scope.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t> &bytes);
  ~TempFile();
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// A copy of a path that lives until the process ends: the library borrows
// the file names it is given.
const char *keep_path(const std::string &path);

// Opens a file and checks it as an object file (a null pointer on failure).
KelvPtr open_object(const std::string &path, const char *target = nullptr);

// The canonical symbol table of a descriptor; -1 count on failure.
struct Symtab {
  std::vector<asymbol *> syms;  // NULL-terminated
  long count = -1;
};
Symtab read_symtab(kelv *abfd);

// Messages printed through the library's error handler while in scope.
class CaptureMessages {
 public:
  CaptureMessages();
  ~CaptureMessages();
  const std::vector<std::string> &messages() const;
};

// Big/little-endian field access on a file image.
uint32_t get32(const std::vector<uint8_t> &b, size_t off, bool big);
void put32(std::vector<uint8_t> &b, size_t off, uint32_t v, bool big);
uint64_t get64(const std::vector<uint8_t> &b, size_t off, bool big);
void put64(std::vector<uint8_t> &b, size_t off, uint64_t v, bool big);
uint16_t get16(const std::vector<uint8_t> &b, size_t off, bool big);

#endif
