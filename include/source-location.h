// The caller's position in a report, for the object-file library and the
// simulator alike. Taken from the compiler builtins rather than
// std::source_location, which clang 14 cannot provide with this standard
// library (the fuzzing and benchmark builds use clang).
#ifndef SOURCE_LOCATION_H
#define SOURCE_LOCATION_H

class source_location {
 public:
  static constexpr source_location current(const char *file = __builtin_FILE(),
                                           unsigned line = __builtin_LINE()) {
    return source_location(file, line);
  }
  constexpr source_location() = default;
  constexpr const char *file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr source_location(const char *file, unsigned line) : file_(file), line_(line) {}
  const char *file_ = "";
  unsigned line_ = 0;
};

#endif
