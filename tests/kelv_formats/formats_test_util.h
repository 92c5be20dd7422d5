// Set-up shared by the format tests: the library's messages captured,
// opening a file as a given format and reading a section back.
#ifndef FORMATS_TEST_UTIL_H
#define FORMATS_TEST_UTIL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/kelv_messages.h"
#include "common/kelv_test.h"
#include "core/libkelv.h"
#include "kelv-syms.h"

class FormatsTest : public KelvTest {
 public:
  struct SectionView {
    std::string name;
    kelv_vma vma;
    kelv_size_type size;
    bool operator==(const SectionView &) const = default;
  };

 protected:
  void SetUp() override {
    KelvTest::SetUp();
    messages_.emplace();
  }
  void TearDown() override {
    for (kelv *k : open_) kelv_close(k);
    messages_.reset();
    KelvTest::TearDown();
  }

  // What the library's error handler printed, one line per message.
  std::string handler_messages() const { return messages_->text(); }
  void clear_messages() { messages_->clear(); }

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
    clear_messages();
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

  std::vector<kelv *> open_;
  std::optional<CapturedMessages> messages_;
};

inline std::ostream &operator<<(std::ostream &os, const FormatsTest::SectionView &s) {
  return os << s.name << "@0x" << std::hex << s.vma << "+0x" << s.size << std::dec;
}

#endif
