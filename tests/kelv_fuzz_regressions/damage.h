// Fixtures of the regression tests with one damage: section header fields
// of either ELF class and byte order, set in a copy of a built fixture.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/files.h"
#include "common/programs.h"

namespace regressions {

// Section header fields of the two fixtures' classes.
struct Layout {
  bool big;
  bool is64;
  std::size_t shoff() const { return is64 ? 40 : 32; }
  std::size_t shentsize() const { return is64 ? 64 : 40; }
  std::size_t sh_type() const { return 4; }
  std::size_t sh_flags() const { return 8; }
  std::size_t sh_offset() const { return is64 ? 24 : 16; }
  std::size_t sh_size() const { return is64 ? 32 : 20; }
  std::size_t sh_entsize() const { return is64 ? 56 : 36; }
  int width() const { return is64 ? 8 : 4; }
  // Where st_shndx of symbol N lies in its table.
  std::size_t st_shndx(unsigned n) const { return n * (is64 ? 24 : 16) + (is64 ? 6 : 14); }
};

inline constexpr uint32_t sht_progbits = 1;
inline constexpr uint32_t sht_symtab = 2;
inline constexpr uint32_t sht_rel = 9;
inline constexpr uint32_t sht_dynsym = 11;
inline constexpr uint32_t sht_group = 17;
inline constexpr uint64_t shf_merge = 0x10;
inline constexpr uint64_t shf_strings = 0x20;

struct Image {
  std::vector<uint8_t> bytes;
  Layout l;
  uint64_t shoff() const { return get_uint(bytes, l.shoff(), l.width(), l.big); }
  uint64_t shdr_field(uint32_t index, std::size_t field) const {
    return get_uint(bytes, shoff() + index * l.shentsize() + field, l.width(), l.big);
  }
  void shdr(uint32_t index, std::size_t field, uint64_t v) {
    put_uint(bytes, shoff() + index * l.shentsize() + field, v, l.width(), l.big);
  }
  // The index of the section header of TYPE after NTH others of it.
  uint32_t find(uint32_t type, unsigned nth = 0) const {
    uint32_t n = static_cast<uint32_t>(get_uint(bytes, l.is64 ? 60 : 48, 2, l.big));
    for (uint32_t i = 0; i < n; i++)
      if (get_uint(bytes, shoff() + i * l.shentsize() + 4, 4, l.big) == type && nth-- == 0)
        return i;
    return 0;
  }
  // The index of the first section header whose flags hold all of FLAGS.
  uint32_t find_flags(uint64_t flags) const {
    uint32_t n = static_cast<uint32_t>(get_uint(bytes, l.is64 ? 60 : 48, 2, l.big));
    for (uint32_t i = 1; i < n; i++)
      if ((shdr_field(i, l.sh_flags()) & flags) == flags) return i;
    return 0;
  }
  // Header fields of section INDEX (32-bit ones: type, link, info).
  void shdr32(uint32_t index, std::size_t field, uint32_t v) {
    put_uint(bytes, shoff() + index * l.shentsize() + field, v, 4, l.big);
  }
  // The section index of symbol N of the symbol table.
  void symbol_shndx(unsigned n, uint16_t shndx) {
    put_uint(bytes, shdr_field(find(sht_symtab), l.sh_offset()) + l.st_shndx(n), shndx, 2, l.big);
  }
  // The second word of group INDEX (its first member) becomes MEMBER, and
  // the section MEMBER is marked as a member of a group.
  void group_member(uint32_t index, uint32_t member) {
    put_uint(bytes, shdr_field(index, l.sh_offset()) + 4, member, 4, l.big);
    shdr(member, l.sh_flags(), shdr_field(member, l.sh_flags()) | shf_group);
  }
  static constexpr uint64_t shf_group = 0x200;
};

// A built test program or a fixture of this area.
inline std::string fixture(const char *file) {
  std::string own = std::string(REGRESSION_FIXTURE_DIR) + "/" + file;
  return access(own.c_str(), R_OK) == 0 ? own : program_path(file);
}

// A fixture with one damage.
inline std::function<std::vector<uint8_t>()> damaged(const char *file, Layout l,
                                                     std::function<void(Image &)> damage) {
  return [=] {
    Image img{read_file(fixture(file)), l};
    damage(img);
    return img.bytes;
  };
}

}  // namespace regressions
