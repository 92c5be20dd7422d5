// Shared helpers of the core-file tests: opening bytes as a core file and
// looking at the sections the library made.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/kelv_descriptor.h"
#include "common/kelv_test.h"
#include "elf/elf-kelv.h"
#include "common/elf_builder.h"

// A core file on disk, opened and recognised; `ok` tells whether the core
// check accepted it (the error code is left for the caller to read).
struct OpenCore {
  std::unique_ptr<TempFile> file;
  KelvPtr abfd;
  bool ok = false;
};
OpenCore open_core(const std::vector<uint8_t> &bytes, const char *target = nullptr);

// Names and sizes of the sections, in section order.
std::vector<std::pair<std::string, uint64_t>> sections_of(kelv *abfd);
// The contents of a section, empty when it cannot be read.
std::vector<uint8_t> contents_of(kelv *abfd, const char *name);
