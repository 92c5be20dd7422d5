// Character classes and case tables for ASCII, independent of the host's
// locale; bytes 128-255 belong to no class and map to themselves.
#include "safe-ctype.h"

namespace {
// Each test adds its own bit, so classes overlap: 'a' ends up with islower, isprint, isxdigit and
// isidst, while '7' gets isdigit, isprint and isxdigit.
constexpr unsigned short classes_of(int c) {
  unsigned short f = 0;
  bool upper = c >= 'A' && c <= 'Z';
  bool lower = c >= 'a' && c <= 'z';
  bool digit = c >= '0' && c <= '9';
  bool print = c >= 0x20 && c < 0x7f;
  if (c == ' ' || c == '\t') f |= _sch_isblank;
  if (c < 0x20 || c == 0x7f) f |= _sch_iscntrl;
  if (digit) f |= _sch_isdigit;
  if (lower) f |= _sch_islower;
  if (print) f |= _sch_isprint;
  // Punctuation is what is left of the printable range, so '_' lands here and in _sch_isidst as
  // well.
  if (print && c != ' ' && !upper && !lower && !digit) f |= _sch_ispunct;
  if (c == ' ' || (c >= '\t' && c <= '\r')) f |= _sch_isspace;
  if (upper) f |= _sch_isupper;
  if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) f |= _sch_isxdigit;
  if (upper || lower || c == '_') f |= _sch_isidst;
  if (c == '\n' || c == '\r') f |= _sch_isvsp;
  // NUL is in this class but not in _sch_isspace; '\n' and '\r' are the other way round.
  if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') f |= _sch_isnvsp;
  return f;
}

constexpr std::array<unsigned short, 256> make_classes() {
  std::array<unsigned short, 256> t{};
  // Entries from 128 up keep the zero that t{} gave them.
  for (int c = 0; c < 128; ++c) t[c] = classes_of(c);
  return t;
}

constexpr std::array<unsigned char, 256> make_case(bool to_upper) {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int m = c;
    // For 'b' this is 98 - 97 + 65 = 66, which is 'B'.
    if (to_upper && c >= 'a' && c <= 'z') m = c - 'a' + 'A';
    if (!to_upper && c >= 'A' && c <= 'Z') m = c - 'A' + 'a';
    t[c] = static_cast<unsigned char>(m);
  }
  return t;
}
}  // namespace

constexpr std::array<unsigned short, 256> _sch_istable = make_classes();
constexpr std::array<unsigned char, 256> _sch_toupper = make_case(true);
constexpr std::array<unsigned char, 256> _sch_tolower = make_case(false);
