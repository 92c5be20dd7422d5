// Version scripts for kelv-link: the versions a shared object's dynamic
// symbols get, read into the ELF linker's version trees.
//
//   VERS_1 { global: name; prefix*; local: *; };
//   VERS_2 { global: other; } VERS_1;
//   { global: name; local: *; };
//
// A node names its version (none for the anonymous version, which stands
// alone), lists global and local name patterns ('*', '?' and '[...]' as
// in file names; names before any label are global) and may end with the
// versions it depends on. '#' comments run to the end of the line.
#ifndef TESTS_TOOLS_VERSION_SCRIPT_H
#define TESTS_TOOLS_VERSION_SCRIPT_H

#include <deque>
#include <string>

#include "elflink/elf-link-front.h"

class VersionScript {
 public:
  // Reads the script in `text`; false with `error` set when it is malformed.
  bool parse(const std::string &text, std::string *error);

  // The first node of the list, null for an empty script; the nodes live as
  // long as this record.
  kelv_elf_version_tree *trees() { return trees_.empty() ? nullptr : &trees_.front(); }

 private:
  std::deque<kelv_elf_version_tree> trees_;
  std::deque<kelv_elf_version_expr> exprs_;
  std::deque<kelv_elf_version_deps> deps_;
  std::deque<std::string> strings_;
};

#endif
