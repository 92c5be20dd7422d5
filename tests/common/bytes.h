// Fields of a file image in either byte order, written and read by the tests
// themselves (independently of the library they check).
#ifndef TESTS_COMMON_BYTES_H
#define TESTS_COMMON_BYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes the low `width` bytes of `v` at `off`, growing the image to hold
// them.
inline void put_uint(std::vector<uint8_t> &img, std::size_t off, uint64_t v, int width, bool big) {
  if (img.size() < off + width) img.resize(off + width);
  for (int i = 0; i < width; i++) {
    int shift = big ? 8 * (width - 1 - i) : 8 * i;
    img[off + i] = static_cast<uint8_t>(v >> shift);
  }
}

// Reads `width` bytes at `off`; past the end of the image throws
// std::out_of_range.
inline uint64_t get_uint(const std::vector<uint8_t> &img, std::size_t off, int width, bool big) {
  uint64_t v = 0;
  for (int i = 0; i < width; i++) {
    int shift = big ? 8 * (width - 1 - i) : 8 * i;
    v |= static_cast<uint64_t>(img.at(off + i)) << shift;
  }
  return v;
}

inline void put16(std::vector<uint8_t> &b, std::size_t off, uint64_t v, bool big) { put_uint(b, off, v, 2, big); }
inline void put32(std::vector<uint8_t> &b, std::size_t off, uint64_t v, bool big) { put_uint(b, off, v, 4, big); }
inline void put64(std::vector<uint8_t> &b, std::size_t off, uint64_t v, bool big) { put_uint(b, off, v, 8, big); }
inline uint16_t get16(const std::vector<uint8_t> &b, std::size_t off, bool big) {
  return static_cast<uint16_t>(get_uint(b, off, 2, big));
}
inline uint32_t get32(const std::vector<uint8_t> &b, std::size_t off, bool big) {
  return static_cast<uint32_t>(get_uint(b, off, 4, big));
}
inline uint64_t get64(const std::vector<uint8_t> &b, std::size_t off, bool big) { return get_uint(b, off, 8, big); }

#endif
