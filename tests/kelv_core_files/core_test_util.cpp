/*
 * Turns bytes into an opened core descriptor by way of a temporary file, and lists or reads a
 * descriptor's sections.
 */
#include "core_test_util.h"

OpenCore open_core(const std::vector<uint8_t> &bytes, const char *target) {
  OpenCore c;
  // The file is written before it is opened, and as OpenCore's first member it is destroyed after
  // the descriptor.
  c.file = std::make_unique<TempFile>(bytes);
  c.abfd.reset(kelv_openr(c.file->path(), target));
  if (c.abfd != nullptr) c.ok = kelv_check_format(c.abfd.get(), kelv_core);
  return c;
}

std::vector<std::pair<std::string, uint64_t>> sections_of(kelv *abfd) {
  std::vector<std::pair<std::string, uint64_t>> out;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) out.emplace_back(s->name, s->_raw_size);
  return out;
}

std::vector<uint8_t> contents_of(kelv *abfd, const char *name) {
  asection *s = kelv_get_section_by_name(abfd, name);
  if (s == nullptr) return {};
  std::vector<uint8_t> buf(s->_raw_size);
  if (!kelv_get_section_contents(abfd, s, buf.data(), 0, s->_raw_size)) return {};
  return buf;
}
