// Character classes independent of the host's locale.
#ifndef SAFE_CTYPE_H
#define SAFE_CTYPE_H

#include <array>

// Classifies and case-converts characters through 256-entry tables, so the answers do not change
// with the host's locale. The low twelve bits name single properties, and the later values OR them
// into unions. A test looks up the character's entry and succeeds when it shares at least one bit
// with the mask, so a union mask means "one of these", not "all of these". The masks must stay
// within 16 bits, the width of a table entry.
enum {
  _sch_isblank = 0x0001,   // space \t
  _sch_iscntrl = 0x0002,   // nonprinting characters
  _sch_isdigit = 0x0004,   // 0-9
  _sch_islower = 0x0008,   // a-z
  _sch_isprint = 0x0010,   // any printing character including ' '
  _sch_ispunct = 0x0020,   // all punctuation
  _sch_isspace = 0x0040,   // space \t \n \r \f \v
  _sch_isupper = 0x0080,   // A-Z
  _sch_isxdigit = 0x0100,  // 0-9A-Fa-f
  _sch_isidst = 0x0200,    // A-Za-z_
  _sch_isvsp = 0x0400,     // \n \r
  _sch_isnvsp = 0x0800,    // space \t \f \v \0

  _sch_isalpha = _sch_isupper | _sch_islower,
  _sch_isalnum = _sch_isalpha | _sch_isdigit,
  _sch_isidnum = _sch_isidst | _sch_isdigit,
  _sch_isgraph = _sch_isalnum | _sch_ispunct,
  _sch_iscppsp = _sch_isvsp | _sch_isnvsp,
  _sch_isbasic = _sch_isprint | _sch_iscppsp
};

extern const std::array<unsigned short, 256> _sch_istable;
extern const std::array<unsigned char, 256> _sch_toupper;
extern const std::array<unsigned char, 256> _sch_tolower;

// The index is cut to one byte, so a negative char is usable: -1 reads entry 255. EOF therefore
// gets the answer for byte 255 and needs its own check beforehand.
inline bool sch_test(int c, unsigned short bit) { return (_sch_istable[c & 0xff] & bit) != 0; }
inline bool ISALPHA(int c) { return sch_test(c, _sch_isalpha); }
inline bool ISALNUM(int c) { return sch_test(c, _sch_isalnum); }
inline bool ISBLANK(int c) { return sch_test(c, _sch_isblank); }
inline bool ISCNTRL(int c) { return sch_test(c, _sch_iscntrl); }
inline bool ISDIGIT(int c) { return sch_test(c, _sch_isdigit); }
inline bool ISGRAPH(int c) { return sch_test(c, _sch_isgraph); }
inline bool ISLOWER(int c) { return sch_test(c, _sch_islower); }
inline bool ISPRINT(int c) { return sch_test(c, _sch_isprint); }
inline bool ISPUNCT(int c) { return sch_test(c, _sch_ispunct); }
inline bool ISSPACE(int c) { return sch_test(c, _sch_isspace); }
inline bool ISUPPER(int c) { return sch_test(c, _sch_isupper); }
inline bool ISXDIGIT(int c) { return sch_test(c, _sch_isxdigit); }
inline bool ISIDNUM(int c) { return sch_test(c, _sch_isidnum); }
inline bool ISIDST(int c) { return sch_test(c, _sch_isidst); }
inline bool IS_VSPACE(int c) { return sch_test(c, _sch_isvsp); }
inline bool IS_NVSPACE(int c) { return sch_test(c, _sch_isnvsp); }
// The result is the table's unsigned byte, 0 to 255, even when the argument was a negative char.
inline int TOUPPER(int c) { return _sch_toupper[c & 0xff]; }
inline int TOLOWER(int c) { return _sch_tolower[c & 0xff]; }

#endif
