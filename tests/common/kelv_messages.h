// The object-file library's diagnostics, captured: while a CapturedMessages
// lives, everything printed through the library's error handler is kept
// (one entry per call) instead of going to standard error. The handler is
// process-wide, so one capture is live at a time.
#ifndef TESTS_COMMON_KELV_MESSAGES_H
#define TESTS_COMMON_KELV_MESSAGES_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kelv.h"

class CapturedMessages {
 public:
  CapturedMessages() {
    all().clear();
    previous_ = kelv_set_error_handler(capture);
  }
  ~CapturedMessages() { kelv_set_error_handler(previous_); }
  CapturedMessages(const CapturedMessages &) = delete;
  CapturedMessages &operator=(const CapturedMessages &) = delete;

  const std::vector<std::string> &messages() const { return all(); }
  // Every message, each followed by a newline.
  std::string text() const {
    std::string t;
    for (const std::string &m : all()) t += m + "\n";
    return t;
  }
  bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }
  void clear() { all().clear(); }

 private:
  // The handler is a plain function: the messages live in one place.
  static std::vector<std::string> &all() {
    static std::vector<std::string> m;
    return m;
  }
  static void capture(const char *fmt, ...) {
    va_list ap, copy;
    va_start(ap, fmt);
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
    va_end(ap);
    all().push_back(std::move(s));
  }
  kelv_error_handler_type previous_;
};

#endif
