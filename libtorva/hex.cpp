// Values of hexadecimal digits, independent of the host's locale.
#include "libtorva.h"

namespace {
constexpr std::array<unsigned char, 256> make_hex_table() {
  std::array<unsigned char, 256> t{};
  // Set first, so every byte that is not a hexadecimal digit keeps _hex_bad.
  for (auto &v : t) v = _hex_bad;
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 6; ++i) {
    t['a' + i] = static_cast<unsigned char>(10 + i);
    t['A' + i] = static_cast<unsigned char>(10 + i);
  }
  return t;
}
}  // namespace

constexpr std::array<unsigned char, 256> _hex_value = make_hex_table();

// Has nothing to do, because the table is a compile-time constant.
void hex_init() {}
