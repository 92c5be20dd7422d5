/*
 * Runs llvm-readelf on a file and turns its text into a ReadelfFile, giving tests a second reading
 * to compare with. Each output line is either a block opening, which selects where values go, or a
 * key and value stored in that place. Keys that no branch names are dropped. A failed command or a
 * wanted value that is not a number ends in an exception.
 */
#include "common/elf_test_util.h"

#include <sstream>
#include <stdexcept>

#include "common/command.h"

namespace {

// The value after "Key: ", as a number: "0x1f", "304", or "NAME (0x1)".
uint64_t number_of(const std::string &value) {
  // The last match is used, so parentheses earlier in the text do no harm; parsing stops at the
  // closing one.
  std::size_t paren = value.rfind("(0x");
  if (paren != std::string::npos) return std::stoull(value.substr(paren + 1), nullptr, 16);
  return std::stoull(value, nullptr, 0);
}

}  // namespace

ReadelfFile run_readelf(const std::string &path) {
  std::string cmd = std::string(LLVM_READELF) + " --elf-output-style=LLVM -h -S -l '" + path + "'";
  int status = 0;
  std::string out = run_command(cmd, "", &status);
  if (status != 0) throw std::runtime_error("command failed: " + cmd);
  ReadelfFile f;
  std::istringstream in(out);
  std::string line;
  // Closing braces do not reset this, and nested blocks do not change it. That is how Class,
  // printed in a block inside ElfHeader, still counts as a header field.
  enum { none, header, section, segment } where = none;
  while (std::getline(in, line)) {
    std::size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    std::string t = line.substr(b);
    if (t == "ElfHeader {") {
      where = header;
      continue;
    }
    if (t == "Section {") {
      where = section;
      f.sections.emplace_back();
      continue;
    }
    if (t == "ProgramHeader {") {
      where = segment;
      f.segments.emplace_back();
      continue;
    }
    std::size_t colon = t.find(": ");
    std::string key, value;
    // This line opens a list and has no colon; " (0x6)" remains as the value and gives 6. The flag
    // names listed below it have no colon either and are skipped.
    if (t.rfind("Flags [", 0) == 0) {
      key = "Flags";
      value = t.substr(7);
    } else if (colon != std::string::npos) {
      key = t.substr(0, colon);
      value = t.substr(colon + 2);
    } else if (t.rfind("Name:", 0) == 0) {
      key = "Name";
    } else {
      continue;
    }
    if (where == header) {
      // Numbers are parsed per known key because other values, such as the magic bytes, are not
      // numbers and could throw.
      if (key == "Class") f.is64 = value.find("64") != std::string::npos;
      if (key == "Type") f.e_type = static_cast<uint32_t>(number_of(value));
      if (key == "Machine") f.machine = static_cast<uint32_t>(number_of(value));
      if (key == "Entry") f.entry = number_of(value);
      if (key == "Flags") f.e_flags = static_cast<uint32_t>(number_of(value));
      if (key == "StringTableSectionIndex") f.shstrndx = static_cast<uint32_t>(number_of(value));
    } else if (where == section) {
      ReadelfSection &s = f.sections.back();
      if (key == "Index") s.index = static_cast<unsigned>(number_of(value));
      // Cuts the string table offset off the end: ".text (1)" becomes ".text". Searching from the
      // right keeps a name that itself contains " (".
      if (key == "Name") s.name = value.substr(0, value.rfind(" ("));
      if (key == "Type") s.type = static_cast<uint32_t>(number_of(value));
      if (key == "Flags") s.flags = number_of(value);
      if (key == "Address") s.addr = number_of(value);
      if (key == "Offset") s.offset = number_of(value);
      if (key == "Size") s.size = number_of(value);
      if (key == "Link") s.link = static_cast<uint32_t>(number_of(value));
      if (key == "Info") s.info = static_cast<uint32_t>(number_of(value));
      if (key == "AddressAlignment") s.align = number_of(value);
      if (key == "EntrySize") s.entsize = number_of(value);
    } else if (where == segment) {
      ReadelfSegment &p = f.segments.back();
      if (key == "Type") p.type = static_cast<uint32_t>(number_of(value));
      if (key == "Offset") p.offset = number_of(value);
      if (key == "VirtualAddress") p.vaddr = number_of(value);
      if (key == "PhysicalAddress") p.paddr = number_of(value);
      if (key == "FileSize") p.filesz = number_of(value);
      if (key == "MemSize") p.memsz = number_of(value);
      if (key == "Flags") p.flags = static_cast<uint32_t>(number_of(value));
    }
  }
  return f;
}
