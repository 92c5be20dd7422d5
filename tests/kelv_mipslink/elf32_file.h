// An ELF32 file written by a linker, read from its bytes for the tests
// that compare kelv-link's outputs with ld.lld's: sections, dynamic
// symbols, dynamic tags and words at addresses.
#ifndef KELV_MIPSLINK_ELF32_FILE_H
#define KELV_MIPSLINK_ELF32_FILE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/files.h"

// Parses an ELF32 file once, in the constructor, and then answers lookups from the tables it kept.
// Section headers come first, because the dynamic symbols, their strings and the dynamic tags are
// found by section name. Reads of halves and words go through two checked helpers that apply the
// file's byte order, so that order must be known before the first of them. A failed search gives
// null, -1 or all ones, while need() and reads outside the contents throw.
struct Section {
  std::string name;
  uint32_t type, addr, offset, size, info;
};

struct Sym {
  std::string name;
  uint32_t value;
  uint8_t bind, type;
  uint16_t shndx;
};

// A malformed file fails the test that reads it.
class Elf32 {
 public:
  explicit Elf32(const std::string &path) : bytes_(read_file(path)) {
    // An ELF32 header is 52 bytes long, and a class byte of 1 means 32-bit. The failure recorded
    // here is not fatal, so the constructor returns with empty tables and the test goes on.
    if (bytes_.size() < 52 || bytes_[0] != 0x7f || bytes_[4] != 1) {
      ADD_FAILURE() << path << " is no ELF32 file";
      return;
    }
    big_ = bytes_[5] == 2;
    uint32_t shoff = u32(32);
    uint16_t shnum = u16(48), shstrndx = u16(50);
    // The sum is taken in 64 bits so that a large header offset cannot wrap past the check. A file
    // with no section headers is refused too, because its name index cannot be below zero.
    if (shoff + uint64_t{shnum} * 40 > bytes_.size() || shstrndx >= shnum) {
      ADD_FAILURE() << path << ": section headers outside the file";
      return;
    }
    for (uint16_t i = 0; i < shnum; ++i) {
      const uint32_t h = shoff + i * 40u;
      // The name table is not known yet, so the name field holds the name's offset as decimal text
      // for now: offset 27 is kept as "27".
      sections_.push_back({std::to_string(u32(h)), u32(h + 4), u32(h + 12), u32(h + 16),
                           u32(h + 20), u32(h + 28)});
    }
    const Section &names = sections_[shstrndx];
    // Turns each kept offset into the real name. The reference to the name section stays valid
    // because the vector does not grow here, and its offset and size are not changed.
    for (Section &s : sections_) s.name = string_at(names.offset, names.size, std::stoul(s.name));
    const Section *dynsym = by_name(".dynsym");
    const Section *dynstr = by_name(".dynstr");
    if (dynsym != nullptr && dynstr != nullptr)
      for (uint32_t off = 0; off + 16 <= dynsym->size; off += 16) {
        const uint32_t p = dynsym->offset + off;
        // The info byte holds the binding in its upper four bits and the type in its lower four,
        // so 0x12 gives bind 1 and type 2.
        syms_.push_back({string_at(dynstr->offset, dynstr->size, u32(p)), u32(p + 4),
                         static_cast<uint8_t>(bytes_.at(p + 12) >> 4),
                         static_cast<uint8_t>(bytes_.at(p + 12) & 0xf), u16(p + 14)});
      }
    if (const Section *d = by_name(".dynamic"))
      for (uint32_t off = 0; off + 8 <= d->size; off += 8) {
        // Tags are signed in ELF32, so the word is sign-extended before it is widened to 64 bits.
        const int64_t tag = static_cast<int32_t>(u32(d->offset + off));
        // A null tag ends the table, and spare entries after it are not kept.
        if (tag == 0) break;
        tags_.emplace_back(tag, u32(d->offset + off + 4));
      }
  }

  bool big() const { return big_; }
  uint16_t type() const { return u16(16); }
  const std::vector<Sym> &syms() const { return syms_; }
  const Section *by_name(const std::string &name) const {
    for (const Section &s : sections_)
      if (s.name == name) return &s;
    return nullptr;
  }
  const Section &need(const std::string &name) const {
    const Section *s = by_name(name);
    if (s == nullptr) throw std::runtime_error("no section " + name);
    return *s;
  }
  // The value of a dynamic tag; all ones when it is missing.
  uint32_t tag(int64_t t) const {
    // The first match wins, so a tag that can repeat should be read with tags().
    for (const auto &[k, v] : tags_)
      if (k == t) return v;
    return ~0u;
  }
  std::vector<uint32_t> tags(int64_t t) const {
    std::vector<uint32_t> out;
    for (const auto &[k, v] : tags_)
      if (k == t) out.push_back(v);
    return out;
  }
  // Word i of a section's contents.
  uint32_t word(const Section &s, uint32_t i) const {
    if ((i + 1) * 4 > s.size) throw std::runtime_error("word past " + s.name);
    return u32(s.offset + i * 4);
  }
  // The bytes at a section-relative address of an allocated section.
  uint32_t word_at(uint32_t addr) const {
    // Address zero is taken to mean that a section is not loaded, which keeps debug sections from
    // matching low addresses.
    for (const Section &s : sections_)
      if (s.addr != 0 && addr >= s.addr && addr + 4 <= s.addr + s.size) return u32(s.offset + addr - s.addr);
    throw std::runtime_error("no section holds " + std::to_string(addr));
  }
  // The allocated section whose addresses hold addr, or null.
  const Section *holding(uint32_t addr) const {
    for (const Section &s : sections_)
      if (s.addr != 0 && addr >= s.addr && addr - s.addr < s.size) return &s;
    return nullptr;
  }
  // The string at an address, up to its terminator inside its section.
  std::string string_at_addr(uint32_t addr) const {
    const Section *s = holding(addr);
    // Type 8 is a section without file contents. It covers addresses, but its file offset leads to
    // bytes that belong to something else.
    if (s == nullptr || s->type == 8) throw std::runtime_error("no contents at " + std::to_string(addr));
    return string_at(s->offset, s->size, addr - s->addr);
  }
  std::string dynstr(uint32_t off) const {
    const Section &s = need(".dynstr");
    return string_at(s.offset, s.size, off);
  }
  int sym_index(const std::string &name) const {
    // No symbol is skipped while reading, so the position found is also the index that relocations
    // use.
    for (size_t i = 0; i < syms_.size(); ++i)
      if (syms_[i].name == name) return static_cast<int>(i);
    return -1;
  }

 private:
  uint16_t u16(uint64_t off) const {
    // The offset is 64 bits wide, so adding the width to a 32-bit offset near the top cannot wrap.
    if (off + 2 > bytes_.size()) throw std::runtime_error("read past the file");
    return get16(bytes_, off, big_);
  }
  uint32_t u32(uint64_t off) const {
    if (off + 4 > bytes_.size()) throw std::runtime_error("read past the file");
    return get32(bytes_, off, big_);
  }
  std::string string_at(uint32_t base, uint32_t size, uint32_t off) const {
    if (off >= size || base + uint64_t{size} > bytes_.size()) throw std::runtime_error("bad string");
    std::string s;
    // Stops at the terminator or at the end of the table, so a string without a terminator is cut
    // there.
    for (uint32_t i = base + off; i < base + size && bytes_[i] != 0; ++i) s += static_cast<char>(bytes_[i]);
    return s;
  }

  std::vector<uint8_t> bytes_;
  bool big_ = false;
  std::vector<Section> sections_;
  std::vector<Sym> syms_;
  std::vector<std::pair<int64_t, uint32_t>> tags_;
};

#endif
