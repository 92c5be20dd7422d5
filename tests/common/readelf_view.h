// llvm-readelf's GNU-style view of a file, parsed into the pieces the
// writer tests compare: file header lines, section headers, symbols,
// relocations, groups and program headers, plus whatever it warned about.
#ifndef TESTS_COMMON_READELF_VIEW_H
#define TESTS_COMMON_READELF_VIEW_H

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/command.h"

// Runs llvm-readelf once and sorts its output, line by line, into one ReadelfView. A heading line
// selects the current part, and the lines after it are matched against that part's pattern; lines
// that don't match are dropped. Section numbers are converted to integers, while symbols,
// relocations and segments stay text as printed, so comparing them compares the printed form.
struct ViewSection {
  unsigned index = 0;
  std::string name, type, flags;
  uint64_t addr = 0, offset = 0, size = 0, entsize = 0;
  unsigned link = 0, info = 0, align = 0;
};

struct ViewSymbol {
  std::string value, size, type, bind, vis, ndx, name;
};

struct ViewSegment {
  std::string type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

struct ReadelfView {
  std::map<std::string, std::string> header;  // "Class" -> "ELF32"
  std::vector<ViewSection> sections;
  std::vector<ViewSymbol> symbols;  // .symtab
  std::map<std::string, std::vector<std::string>> relocs;  // section -> records
  std::vector<std::string> groups;  // "SIGNATURE: member member..."
  std::vector<ViewSegment> segments;
  std::string warnings;  // everything on the error stream

  // The first section of that name, or null. The pointer leads into `sections`, so it lasts only
  // as long as the view and its vector stay unchanged.
  const ViewSection *section(const std::string &name) const {
    for (const ViewSection &s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }
  // Looks up by position in `sections`, not by the stored index field. A number past the end comes
  // back as text, such as "#65521".
  std::string section_name(unsigned index) const {
    return index < sections.size() ? sections[index].name : "#" + std::to_string(index);
  }
};

// Accepts digits with or without a 0x prefix ("1f" gives 31) and throws when there are none.
inline uint64_t hex_of(const std::string &s) { return std::stoull(s, nullptr, 16); }

inline ReadelfView readelf_view(const std::string &path) {
  ReadelfView v;
  std::string q = "'" + path + "'";
  // The error stream goes to a scratch file beside the input, so that directory must be writable.
  std::string err = path + ".readelf-err";
  std::string out = run_command(std::string(LLVM_READELF) + " -h -S -s -r -g -l -W " + q + " 2>'" +
                                err + "'");
  v.warnings = read_text(err);
  std::remove(err.c_str());

  static const std::regex header_re(R"(^\s+([^:]+):\s+(.*?)\s*$)");
  // The name may be empty, as for section 0; the fixed count of number columns then keeps the type
  // from being taken as the name. Flags may be empty too.
  static const std::regex section_re(
      R"(^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+(?: SECTION INDICES)?)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([A-Za-z]*)\s+(\d+)\s+(\d+)\s+(\d+)\s*$)");
  static const std::regex symbol_re(
      R"(^\s*\d+:\s+([0-9a-f]+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s?(.*)$)");
  static const std::regex reloc_head_re(R"(^Relocation section '([^']+)')");
  static const std::regex reloc_re(R"(^([0-9a-f]{8,16})\s+([0-9a-f]{8,16})\s+(.*)$)");
  static const std::regex group_re(R"(^COMDAT group section \[\s*\d+\] `[^']*' \[([^\]]*)\])");
  static const std::regex member_re(R"(^\s+\[\s*\d+\]\s+(\S+)\s*$)");
  // Flags are exactly three characters because blanks count: "R E" is one field.
  static const std::regex segment_re(
      R"(^\s+(\S+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(.{3})\s+(0x[0-9a-f]+)\s*$)");

  enum { none, file_header, sections, symtab, other_symtab, relocs, groups, segments } part = none;
  std::string reloc_section;
  std::vector<std::string> members;
  std::string signature;
  // Members are sorted, so their order in the file doesn't matter: "foo: .data.foo .text.foo".
  // With nothing collected it does nothing, which makes the call before the first group harmless.
  auto flush_group = [&]() {
    if (signature.empty() && members.empty()) return;
    std::sort(members.begin(), members.end());
    std::string g = signature + ":";
    for (const std::string &m : members) g += " " + m;
    v.groups.push_back(g);
    members.clear();
    signature.clear();
  };
  for (const std::string &l : lines_of(out)) {
    std::smatch m;
    if (l.rfind("ELF Header:", 0) == 0) { part = file_header; continue; }
    if (l.rfind("Section Headers:", 0) == 0) { part = sections; continue; }
    // Must be tested before the general heading below, which would also match it and drop these
    // symbols.
    if (l.rfind("Symbol table '.symtab'", 0) == 0) { part = symtab; continue; }
    if (l.rfind("Symbol table '", 0) == 0) { part = other_symtab; continue; }
    if (std::regex_search(l, m, reloc_head_re)) {
      part = relocs;
      reloc_section = m[1];
      // Creates the entry, so a section with no parsed records still appears, with an empty list.
      v.relocs[reloc_section];
      continue;
    }
    if (std::regex_search(l, m, group_re)) {
      // Stores the previous group before its signature is overwritten.
      flush_group();
      part = groups;
      signature = m[1];
      continue;
    }
    if (l.rfind("Program Headers:", 0) == 0) { part = segments; continue; }
    if (l.rfind(" Section to Segment mapping:", 0) == 0) { part = none; continue; }
    switch (part) {
      case file_header:
        if (std::regex_match(l, m, header_re)) v.header[m[1]] = m[2];
        break;
      case sections:
        if (std::regex_match(l, m, section_re)) {
          ViewSection s;
          s.index = static_cast<unsigned>(std::stoul(m[1]));
          s.name = m[2];
          s.type = m[3];
          s.addr = hex_of(m[4]);
          s.offset = hex_of(m[5]);
          s.size = hex_of(m[6]);
          s.entsize = hex_of(m[7]);
          s.flags = m[8];
          // Link, info and alignment are printed in decimal, unlike the columns above: "10" here
          // is 10, but as a size it is 16.
          s.link = static_cast<unsigned>(std::stoul(m[9]));
          s.info = static_cast<unsigned>(std::stoul(m[10]));
          s.align = static_cast<unsigned>(std::stoul(m[11]));
          v.sections.push_back(s);
        }
        break;
      case symtab:
        if (std::regex_match(l, m, symbol_re))
          v.symbols.push_back({m[1], m[2], m[3], m[4], m[5], m[6], m[7]});
        break;
      case relocs:
        // Keeps the offset and the text after the info word, which is left out.
        if (std::regex_match(l, m, reloc_re)) v.relocs[reloc_section].push_back(m[1].str() + " " + m[3].str());
        break;
      case groups:
        if (std::regex_match(l, m, member_re)) members.push_back(m[1]);
        break;
      case segments:
        if (std::regex_match(l, m, segment_re))
          v.segments.push_back({m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]});
        break;
      default:
        break;
    }
  }
  // No heading follows the last group, so it is stored here.
  flush_group();
  return v;
}

#endif
