// Writes the allocated sections of a 32-bit ELF file as a Tektronix
// extended hex image: data records of up to 32 bytes, one section record
// (name and address range) per section, a symbol record per global
// function, and the termination record. Reads the ELF file itself,
// without the library under test.
//   elf2tekhex IN OUT
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/files.h"

namespace {

// The input file and its byte order, shared by the readers below. Both must be set before u16 or
// u32 is called.
std::vector<uint8_t> b;
bool big = false;

uint32_t u16(size_t o) { return get16(b, o, big); }
uint32_t u32(size_t o) { return get32(b, o, big); }

// Checksum weight of a character.
unsigned weight(char c) {
  // The weights run on without gaps: digits 0 to 9, capitals 10 to 35, four punctuation marks 36
  // to 39 and small letters 40 to 65. Other characters add nothing to the sum.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c == '$') return 36;
  if (c == '%') return 37;
  if (c == '.') return 38;
  if (c == '_') return 39;
  if (c >= 'a' && c <= 'z') return c - 'a' + 40;
  return 0;
}

const char digs[] = "0123456789ABCDEF";

// Writes a number as one digit for its length followed by its hex digits without leading zeros.
// 0x80020000 becomes 880020000, and 0 becomes 10 because the loop runs at least once.
std::string value(uint32_t v) {
  std::string d;
  do {
    d.insert(d.begin(), digs[v & 0xf]);
    v >>= 4;
  } while (v != 0);
  return std::string(1, digs[d.size() & 0xf]) + d;
}

// Writes a string behind a single length digit, so .text becomes 5.text. The longest length, 16,
// does not fit in one hex digit and is written as 0.
std::string name(std::string n) {
  if (n.size() > 16) n.resize(16);
  return std::string(1, digs[n.size() & 0xf]) + n;
}

void record(FILE *f, char type, const std::string &body) {
  // The length counts everything after the percent sign: two length digits, the type, two checksum
  // digits and the body. It must fit in two hex digits. A full data record with an eight-digit
  // address has a body of 9 + 64 characters, so its length is 78, or 4E.
  unsigned len = static_cast<unsigned>(body.size()) + 5;
  std::string front = {digs[(len >> 4) & 0xf], digs[len & 0xf], type};
  // The checksum covers the length, type and body, but neither the percent sign nor its own
  // digits, and keeps the low eight bits.
  unsigned sum = 0;
  for (char c : front) sum += weight(c);
  for (char c : body) sum += weight(c);
  fprintf(f, "%%%s%c%c%s\n", front.c_str(), digs[(sum >> 4) & 0xf], digs[sum & 0xf],
          body.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: elf2tekhex IN OUT\n");
    return 2;
  }
  b = read_file(argv[1]);
  if (b.size() < 52 || memcmp(b.data(), "\177ELF", 4) != 0 || b[4] != 1) {
    fprintf(stderr, "elf2tekhex: %s is not a 32-bit ELF file\n", argv[1]);
    return 1;
  }
  big = b[5] == 2;
  FILE *f = fopen(argv[2], "w");
  if (f == nullptr) {
    perror(argv[2]);
    return 1;
  }
  uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
  // Reads one field of a section header by its byte offset: 0 name, 4 type, 8 flags, 12 address,
  // 16 file offset, 20 size and 24 link.
  auto sh = [&](uint32_t i, unsigned field) { return u32(shoff + i * shentsize + field); };
  auto secname = [&](uint32_t i) {
    return std::string(reinterpret_cast<const char *>(&b.at(sh(shstrndx, 16) + sh(i, 0))));
  };
  // Remembers which sections were written, so that symbols are given only for those.
  std::vector<bool> used(shnum);
  for (uint32_t i = 0; i < shnum; ++i) {
    // Allocated sections with contents.
    if (sh(i, 4) != 1 || !(sh(i, 8) & 2) || sh(i, 20) == 0) continue;
    used[i] = true;
    uint32_t addr = sh(i, 12), off = sh(i, 16), size = sh(i, 20);
    // A section of 40 bytes gives one record of 32 bytes and one of 8.
    for (uint32_t done = 0; done < size; done += 32) {
      std::string body = value(addr + done);
      for (uint32_t j = done; j < size && j < done + 32; ++j) {
        body += digs[b.at(off + j) >> 4];
        body += digs[b.at(off + j) & 0xf];
      }
      record(f, '6', body);
    }
    // The second number is the address just past the section. A .text of 0x20 bytes at 0x80020000
    // gives 5.text1880020000880020020.
    record(f, '3', name(secname(i)) + "1" + value(addr) + value(addr + size));
  }
  for (uint32_t i = 0; i < shnum; ++i) {
    if (sh(i, 4) != 2) continue;  // SHT_SYMTAB
    uint32_t strtab = sh(sh(i, 24), 16);
    for (uint32_t o = sh(i, 16) + 16; o < sh(i, 16) + sh(i, 20); o += 16) {
      unsigned info = b.at(o + 12), shndx = u16(o + 14);
      // Keeps binding 1, global, with type 2, function. The range test must come before the lookup
      // in used, because reserved section indexes lie beyond its end.
      if ((info >> 4) != 1 || (info & 0xf) != 2 || shndx >= shnum || !used[shndx]) continue;
      std::string sym = reinterpret_cast<const char *>(&b.at(strtab + u32(o)));
      record(f, '3', name(secname(shndx)) + "3" + name(sym) + value(u32(o + 4)));
    }
  }
  // This is the record of type 8 with the value 0 as its body, written out by hand: length 07, and
  // checksum 0 + 7 + 8 + 1 + 0 = 16, or 10 in hex.
  fprintf(f, "%%0781010\n");
  return fclose(f) == 0 ? 0 : 1;
}
