// llvm-readelf's listing of a file's relocations (LLVM_READELF is defined by
// the areas that use it): per relocation section, in file order, each
// record's place, type names, symbol and (for RELA) signed addend.
#ifndef TESTS_COMMON_RELOC_VIEW_H
#define TESTS_COMMON_RELOC_VIEW_H

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/command.h"

struct Rel {
  uint64_t offset;
  std::string types, symbol, addend;
  bool operator==(const Rel &o) const {
    return std::tie(offset, types, symbol, addend) == std::tie(o.offset, o.types, o.symbol, o.addend);
  }
};
inline std::ostream &operator<<(std::ostream &os, const Rel &r) {
  return os << std::hex << r.offset << " " << r.types << " " << r.symbol << " " << r.addend;
}

// An addend as the listing writes it ("+ 10", "- 4"): a 32-bit file's as
// the signed word it is.
inline std::string addend_text(uint64_t a, bool elf64) {
  char buf[40];
  int64_t s = elf64 ? static_cast<int64_t>(a) : static_cast<int32_t>(a);
  if (s < 0)
    std::snprintf(buf, sizeof buf, "- %" PRIx64, static_cast<uint64_t>(-s));
  else
    std::snprintf(buf, sizeof buf, "+ %" PRIx64, static_cast<uint64_t>(s));
  return buf;
}

// Relocations by relocation section name, in file order.
inline std::vector<std::pair<std::string, std::vector<Rel>>> readelf_relocs(const std::string &path) {
  std::vector<std::pair<std::string, std::vector<Rel>>> out;
  bool rela = false;
  for (const std::string &line : lines_of(run_command(std::string(LLVM_READELF) + " -r -W " + path))) {
    if (line.rfind("Relocation section '", 0) == 0) {
      std::string name = line.substr(20, line.find('\'', 20) - 20);
      rela = name.rfind(".rela", 0) == 0;
      out.push_back({name, {}});
      continue;
    }
    if (out.empty() || line.empty() || !isxdigit(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream in(line);
    std::string off, info, type, value, sym, sign, add;
    in >> off >> info >> type;
    if (!(in >> value)) value.clear();
    if (!(in >> sym)) sym.clear();
    if (sym == "+" || sym == "-") {
      sign = sym;
      sym.clear();
    } else if (!(in >> sign)) {
      sign.clear();
    }
    in >> add;
    Rel r{std::stoull(off, nullptr, 16), type, sym, ""};
    if (rela) r.addend = (sign.empty() ? "+" : sign) + " " + (add.empty() ? "0" : add);
    out.back().second.push_back(r);
  }
  return out;
}

#endif
