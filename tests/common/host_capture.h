// The simulator's host callback table with its printing captured in strings
// instead of going to the terminal.
#ifndef TESTS_COMMON_HOST_CAPTURE_H
#define TESTS_COMMON_HOST_CAPTURE_H

#include <cstdarg>
#include <cstdio>
#include <string>

#include "callback.h"

namespace host_capture {

// Console output (printf_filtered, vprintf_filtered).
inline std::string &out() {
  static std::string s;
  return s;
}
// Error output (evprintf_filtered), unless merged into out().
inline std::string &err() {
  static std::string s;
  return s;
}

inline void append(std::string &to, const char *fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return;
  std::string s(static_cast<size_t>(n), '\0');
  std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
  to += s;
}

inline bool &merged() {
  static bool m = false;
  return m;
}

inline void print_out(host_callback *, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  append(out(), fmt, ap);
  va_end(ap);
}

// Makes `cb` the default table, initialised, with its console output going
// to out() and its error output to err(), or to out() as well when `merge`
// is set. Clearing the strings is the caller's.
inline void capture(host_callback &cb, bool merge = false) {
  merged() = merge;
  cb = default_callback;
  cb.init(&cb);
  cb.printf_filtered = print_out;
  cb.vprintf_filtered = [](host_callback *, const char *fmt, va_list ap) { append(out(), fmt, ap); };
  cb.evprintf_filtered = [](host_callback *, const char *fmt, va_list ap) {
    append(merged() ? out() : err(), fmt, ap);
  };
}

}  // namespace host_capture

#endif
