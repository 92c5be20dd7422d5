// llvm-nm's views of a file (LLVM_NM is defined by the areas that use it):
// the System V view of its symbols (name, value, letter and section of
// each, sorted), the short view of its dynamic symbols, and an archive's
// map.
#ifndef TESTS_COMMON_NM_VIEW_H
#define TESTS_COMMON_NM_VIEW_H

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/command.h"

// A field of a "|"-separated line without its surrounding blanks.
inline std::string trim_view_field(const std::string &s) {
  std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

struct NmSym {
  std::string name, value;
  char letter;
  std::string section;
  auto key() const { return std::tie(name, value, letter, section); }
  bool operator<(const NmSym &o) const { return key() < o.key(); }
  bool operator==(const NmSym &o) const { return key() == o.key(); }
};
inline std::ostream &operator<<(std::ostream &os, const NmSym &s) {
  return os << s.name << "|" << s.value << "|" << s.letter << "|" << s.section;
}

inline std::vector<NmSym> llvm_nm(const std::string &path, bool dynamic) {
  std::vector<NmSym> out;
  std::string cmd = std::string(LLVM_NM) + (dynamic ? " -D" : "") + " -f sysv " + path;
  for (const std::string &line : lines_of(run_command(cmd))) {
    if (std::count(line.begin(), line.end(), '|') != 6) continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '|');) f.push_back(trim_view_field(part));
    out.push_back({f[0], f[1], f[2].empty() ? ' ' : f[2][0], f.size() > 6 ? f[6] : ""});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The "value letter name" lines of llvm-nm -D, versions stripped from the
// names, sorted.
inline std::vector<std::string> llvm_nm_dynamic_lines(const std::string &path) {
  std::vector<std::string> out;
  for (std::string l : lines_of(run_command(std::string(LLVM_NM) + " -D " + path))) {
    std::size_t at = l.find('@');
    if (at != std::string::npos) l.resize(at);
    std::size_t b = l.find_first_not_of(' ');
    out.push_back(b == std::string::npos ? l : l.substr(b));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The "symbol in member" lines of an archive's map, in map order.
inline std::vector<std::string> llvm_armap(const std::string &path) {
  std::vector<std::string> out;
  bool in_map = false;
  for (const std::string &l : lines_of(run_command(std::string(LLVM_NM) + " --print-armap " + path))) {
    if (l == "Archive map") {
      in_map = true;
      continue;
    }
    if (in_map && l.empty()) break;
    if (in_map) out.push_back(l);
  }
  return out;
}

// llvm-nm has no small-data classes: it names them as data and bss.
inline char without_small_data(char c) {
  switch (c) {
    case 'g': return 'd';
    case 'G': return 'D';
    case 's': return 'b';
    case 'S': return 'B';
    default: return c;
  }
}

#endif
