// Files in the tests: reading one whole, scratch files and directories that
// are removed at the end of their scope, and names that outlive a test.
#ifndef TESTS_COMMON_FILES_H
#define TESTS_COMMON_FILES_H

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same, as text.
inline std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Writes a whole file; false when it cannot be written.
inline bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
inline bool write_file(const std::string &path, const std::string &text) {
  return write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A copy of a name that lives until the process ends: the library borrows
// the file names it is given.
inline const char *keep_path(const std::string &path) {
  static std::list<std::string> kept;
  kept.push_back(path);
  return kept.back().c_str();
}

// A file holding the given bytes, removed at the end of the scope.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t> &bytes) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mipsim_test_XXXXXX").string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) throw std::runtime_error("cannot make a file like " + tmpl);
    close(fd);
    path_ = tmpl;
    rewrite(bytes, bytes.size());
  }
  explicit TempFile(const std::string &text) : TempFile(std::vector<uint8_t>(text.begin(), text.end())) {}
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  const char *path() const { return path_.c_str(); }
  // Replaces the contents with the first `len` bytes of `bytes`.
  void rewrite(const std::vector<uint8_t> &bytes, std::size_t len) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(len));
  }

 private:
  std::string path_;
};

// A fresh directory named after `tag`, removed with everything in it at the
// end of the scope.
class TempDir {
 public:
  explicit TempDir(const std::string &tag) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (tag + ".XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + tmpl);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  // The path of `name` in the directory; it lives as long as the directory
  // (descriptors borrow file names).
  const std::string &file(const std::string &name) {
    names_.push_back(path_ + "/" + name);
    return names_.back();
  }
  // The path handed out last.
  const std::string &last() const {
    if (names_.empty()) throw std::logic_error("no file named in " + path_ + " yet");
    return names_.back();
  }
  // Writes `name` in the directory and returns its path.
  template <class Contents>
  const std::string &write(const std::string &name, const Contents &contents) {
    const std::string &p = file(name);
    if (!write_file(p, contents)) throw std::runtime_error("cannot write " + p);
    return p;
  }

 private:
  std::string path_;
  std::deque<std::string> names_;
};

#endif
