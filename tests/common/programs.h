// The path of a MIPS test program built by tests/programs (MIPS_PROGRAM_DIR
// is defined by the areas that use them).
#ifndef TESTS_COMMON_PROGRAMS_H
#define TESTS_COMMON_PROGRAMS_H

#include <string>

inline std::string program_path(const std::string &name) {
  return std::string(MIPS_PROGRAM_DIR) + "/" + name;
}

#endif
