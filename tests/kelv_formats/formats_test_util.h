// Set-up shared by the format tests: library state reset, scratch files,
// opening a file as a given format and reading a section back.
#ifndef FORMATS_TEST_UTIL_H
#define FORMATS_TEST_UTIL_H

#include "kelv-syms.h"
#include "core/libkelv.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

// Messages of the library's error handler, collected.
inline std::string &handler_messages() {
  static std::string text;
  return text;
}
inline void collect_messages(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  handler_messages() += buf;
  handler_messages() += '\n';
}

class FormatsTest : public ::testing::Test {
 public:
  struct SectionView {
    std::string name;
    kelv_vma vma;
    kelv_size_type size;
    bool operator==(const SectionView &) const = default;
  };

 protected:
  void SetUp() override {
    kelv_error_reset_for_tests();
    kelv_cache_reset_for_tests();
    kelv_targets_reset_for_tests();
    unsetenv("ORVATARGET");
    handler_messages().clear();
    kelv_set_error_handler(collect_messages);
    char tmpl[] = "/tmp/kelv_formats_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (kelv *k : open_) kelv_close(k);
    ASSERT_EQ(kelv_cache_open_files(), 0) << "a test left host streams open";
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }

  const std::string &path(const std::string &name) {
    paths_.push_back(dir_ + "/" + name);
    return paths_.back();
  }
  const std::string &write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string &p = path(name);
    FILE *f = fopen(p.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return p;
  }
  const std::string &write_file(const std::string &name, const std::string &text) {
    return write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  static std::string read_file(const std::string &p) {
    std::string s;
    FILE *f = fopen(p.c_str(), "rb");
    if (f == nullptr) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }

  // Opens and recognises a file; nullptr (error code left) when it is
  // not recognised. Descriptors are closed at the end of the test.
  kelv *open(const std::string &p, const char *target) {
    kelv *abfd = kelv_openr(p.c_str(), target);
    if (abfd == nullptr) return nullptr;
    if (!kelv_check_format(abfd, kelv_object)) {
      kelv_error_type e = kelv_get_error();
      kelv_close(abfd);
      kelv_set_error(e);
      return nullptr;
    }
    open_.push_back(abfd);
    return abfd;
  }
  kelv *open_text(const std::string &name, const std::string &text, const char *target) {
    return open(write_file(name, text), target);
  }
  // The text image `text` written as `name` is refused with `error`; the
  // handler printed `message` (after the test directory) or, when it is
  // empty, nothing.
  void expect_refused(const std::string &name, const std::string &text, const char *target,
                      const char *message, kelv_error_type error) {
    handler_messages().clear();
    EXPECT_EQ(open_text(name, text, target), nullptr);
    EXPECT_EQ(kelv_get_error(), error);
    if (message[0] == '\0')
      EXPECT_EQ(handler_messages(), "");
    else
      EXPECT_NE(handler_messages().find(dir_ + "/" + message), std::string::npos)
          << handler_messages();
  }
  kelv *create(const std::string &name, const char *target) {
    kelv *abfd = kelv_openw(path(name).c_str(), target);
    EXPECT_NE(abfd, nullptr);
    EXPECT_TRUE(kelv_set_format(abfd, kelv_object));
    return abfd;
  }
  // Adds a loadable section with contents to a descriptor being written.
  static asection *add_section(kelv *abfd, const char *name, kelv_vma addr, size_t size) {
    asection *s = kelv_make_section(abfd, name);
    EXPECT_NE(s, nullptr);
    kelv_set_section_flags(abfd, s, KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS);
    kelv_set_section_size(abfd, s, size);
    s->vma = s->lma = addr;
    return s;
  }

  static std::vector<uint8_t> contents(kelv *abfd, asection *s) {
    std::vector<uint8_t> v(s->_raw_size);
    EXPECT_TRUE(kelv_get_section_contents(abfd, s, v.data(), 0, v.size()))
        << kelv_errmsg(kelv_get_error());
    return v;
  }

  static std::vector<SectionView> sections(kelv *abfd) {
    std::vector<SectionView> v;
    for (asection *s = abfd->sections; s != nullptr; s = s->next)
      v.push_back({s->name, s->vma, s->_raw_size});
    return v;
  }

  static std::vector<asymbol *> symbols(kelv *abfd) {
    long bound = kelv_get_symtab_upper_bound(abfd);
    EXPECT_GE(bound, 0);
    std::vector<asymbol *> v(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
    long n = kelv_canonicalize_symtab(abfd, v.data());
    EXPECT_GE(n, 0);
    v.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return v;
  }

  std::string dir_;
  std::deque<std::string> paths_;
  std::vector<kelv *> open_;
};

inline std::ostream &operator<<(std::ostream &os, const FormatsTest::SectionView &s) {
  return os << s.name << "@0x" << std::hex << s.vma << "+0x" << s.size << std::dec;
}

#endif
