// Helpers of the line-lookup tests: running an LLVM tool and reading its
// output, and asking a descriptor for the nearest line of a text offset.
#pragma once

#include <string>
#include <vector>

#include "../kelv_elf/elf_test_util.h"

// Standard output of a shell command; input, when given, goes to its
// standard input through a temporary file.
std::string run_command(const std::string &command, const std::string &input = "");

std::vector<std::string> split_lines(const std::string &text);

// One answer of the library's nearest-line lookup.
struct LineAnswer {
  bool found = false;
  std::string file;      // "" for none
  std::string function;  // "" for none
  unsigned line = 0;
};

LineAnswer nearest_line(kelv *abfd, asection *sec, asymbol **syms, kelv_vma offset);
