// kelv-link's command line: the options of one link, and their parser.
#pragma once

#include <string>
#include <vector>

#include "kelv.h"

// --defsym NAME=VALUE: a number, or another symbol whose value NAME takes.
struct Defsym {
  std::string name;
  kelv_vma value = 0;
  std::string symbol;
};

struct LinkOptions {
  const char *output = nullptr;
  const char *target = nullptr;
  bool relocatable = false;
  bool shared = false;
  bool have_ttext = false, have_tdata = false;
  kelv_vma ttext = 0, tdata = 0;
  const char *entry = nullptr;
  std::vector<Defsym> defsyms;
  std::vector<std::string> undefs;
  bool gc_sections = false;
  bool eh_frame_hdr = false;
  bool emit_relocs = false;
  const char *init = "_init", *fini = "_fini";
  const char *interpreter = nullptr;
  const char *soname = nullptr;
  const char *version_script = nullptr;
  std::vector<const char *> inputs;
};

// A number as C writes it (decimal, 0x hexadecimal, 0 octal), all of TEXT.
bool parse_address(const char *text, kelv_vma *out);

// Reads the command line into `o`. 0: parsed; -1: --help, done; otherwise
// the exit status of a usage error, after its message.
int parse_link_options(int argc, char **argv, LinkOptions &o);
