// Asking a descriptor for the nearest line of a text offset, as the
// line-lookup tests compare it with the LLVM tools.
#pragma once

#include <string>

#include "common/command.h"
#include "common/elf_test_util.h"

// One answer of the library's nearest-line lookup.
struct LineAnswer {
  bool found = false;
  std::string file;      // "" for none
  std::string function;  // "" for none
  unsigned line = 0;
};

LineAnswer nearest_line(kelv *abfd, asection *sec, asymbol **syms, kelv_vma offset);
