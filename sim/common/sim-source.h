// The caller's position in a consistency-check report. Taken from the
// compiler builtins rather than std::source_location, which clang 14 cannot
// provide with this standard library (the benchmark build uses clang).
#ifndef SIM_COMMON_SIM_SOURCE_H
#define SIM_COMMON_SIM_SOURCE_H

class sim_source_location {
 public:
  static constexpr sim_source_location current(const char *file = __builtin_FILE(),
                                               unsigned line = __builtin_LINE()) {
    return sim_source_location(file, line);
  }
  constexpr sim_source_location() = default;
  constexpr const char *file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr sim_source_location(const char *file, unsigned line) : file_(file), line_(line) {}
  const char *file_ = "";
  unsigned line_ = 0;
};

#endif
