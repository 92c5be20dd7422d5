/*
 * Lays out an ELF file front to back: space for the file and program headers, section contents,
 * the section-name table, then the section header table. Contents go in first because the headers
 * need their offsets, which build() also stores in the sections, shoff and shstrndx. Program
 * headers come after that, as a segment may take its place and size from a section. The file
 * header is written last.
 */
#include "common/elf_builder.h"

namespace {
std::size_t align_up(std::size_t v, uint64_t a) {
  // ELF treats alignments 0 and 1 alike as no constraint, and 0 must not reach the division.
  if (a <= 1) return v;
  return (v + a - 1) / a * a;
}
}  // namespace

std::vector<uint8_t> ElfBuilder::build() {
  const int w = is64 ? 8 : 4;
  const std::size_t ehsize = is64 ? 64 : 52, phsize = is64 ? 56 : 32, shsize = shdr_size();
  std::vector<uint8_t> img(ehsize + phsize * segments.size(), 0);

  // Section-name table.
  std::vector<uint8_t> names(1, 0);
  // Offset 0 is the leading zero byte, which serves as the empty name. Sections .text and .data
  // get 1 and 7, and .shstrtab then gets 13.
  std::vector<uint32_t> name_off;
  for (const ElfSection &s : sections) {
    if (s.name.empty()) {
      name_off.push_back(0);
      continue;
    }
    name_off.push_back(static_cast<uint32_t>(names.size()));
    names.insert(names.end(), s.name.begin(), s.name.end());
    names.push_back(0);
  }
  uint32_t shstr_name = static_cast<uint32_t>(names.size());
  const char *shstr = ".shstrtab";
  // Ten bytes are the nine characters and the terminator.
  names.insert(names.end(), shstr, shstr + 10);

  for (ElfSection &s : sections) {
    if (s.type == 0) continue;
    std::size_t off = align_up(img.size(), s.align);
    img.resize(off, 0);
    s.offset = off;
    // Type 8 is SHT_NOBITS: it gets an aligned offset but adds no bytes, so the next section may
    // start at the same place.
    if (s.type != 8) img.insert(img.end(), s.data.begin(), s.data.end());
  }
  std::size_t names_off = img.size();
  img.insert(img.end(), names.begin(), names.end());
  shoff = align_up(img.size(), 8);
  img.resize(shoff, 0);

  // The two extra headers are the null one at index 0 and the name table at the end.
  const uint32_t count = static_cast<uint32_t>(sections.size()) + 2;
  shstrndx = count - 1;
  img.resize(shoff + count * shsize, 0);
  auto put_shdr = [&](uint32_t idx, uint32_t name, uint32_t type, uint64_t flags, uint64_t addr,
                      uint64_t off, uint64_t size, uint32_t link, uint32_t info, uint64_t align,
                      uint64_t entsize) {
    std::size_t b = shoff + idx * shsize;
    put_uint(img, b + 0, name, 4, big);
    put_uint(img, b + 4, type, 4, big);
    put_uint(img, b + 8, flags, w, big);
    put_uint(img, b + 8 + w, addr, w, big);
    put_uint(img, b + 8 + 2 * w, off, w, big);
    put_uint(img, b + 8 + 3 * w, size, w, big);
    put_uint(img, b + 8 + 4 * w, link, 4, big);
    put_uint(img, b + 12 + 4 * w, info, 4, big);
    put_uint(img, b + 16 + 4 * w, align, w, big);
    put_uint(img, b + 16 + 5 * w, entsize, w, big);
  };
  // Numbers from 0xff00 up are reserved in the file header's 16-bit fields, so the real values
  // move to size and link of section header 0. The two tests can differ: 65278 sections make count
  // 0xff00, which moves, while shstrndx is 0xfeff and stays.
  bool ext_count = count >= 0xff00, ext_strndx = shstrndx >= 0xff00;
  put_shdr(0, 0, 0, 0, 0, 0, ext_count ? count : 0, ext_strndx ? shstrndx : 0, 0, 0, 0);
  for (std::size_t i = 0; i < sections.size(); i++) {
    const ElfSection &s = sections[i];
    if (s.type == 0 && s.name.empty()) continue;
    uint64_t size = s.type == 8 ? s.nobits_size : s.data.size();
    put_shdr(index_of(i), name_off[i], s.type, s.flags, s.addr, s.offset, size, s.link, s.info,
             s.align, s.entsize);
  }
  put_shdr(shstrndx, shstr_name, 3, 0, 0, names_off, names.size(), 0, 0, 1, 0);

  // Program headers.
  for (std::size_t i = 0; i < segments.size(); i++) {
    // Works on a copy, so sizes filled in here do not stick to the builder and a later build()
    // derives them afresh.
    ElfSegment p = segments[i];
    if (p.from_section >= 0) {
      const ElfSection &s = sections.at(p.from_section);
      p.offset = s.offset;
      uint64_t size = s.type == 8 ? s.nobits_size : s.data.size();
      // A SHT_NOBITS section supplies memsz alone, leaving filesz at 0 unless the test set it.
      // Sizes that are already non-zero are kept.
      if (p.filesz == 0 && s.type != 8) p.filesz = size;
      if (p.memsz == 0) p.memsz = size;
    }
    std::size_t b = ehsize + i * phsize;
    put_uint(img, b, p.type, 4, big);
    if (is64) {
      put_uint(img, b + 4, p.flags, 4, big);
      put_uint(img, b + 8, p.offset, 8, big);
      put_uint(img, b + 16, p.vaddr, 8, big);
      put_uint(img, b + 24, p.paddr, 8, big);
      put_uint(img, b + 32, p.filesz, 8, big);
      put_uint(img, b + 40, p.memsz, 8, big);
      put_uint(img, b + 48, p.align, 8, big);
    } else {
      put_uint(img, b + 4, p.offset, 4, big);
      put_uint(img, b + 8, p.vaddr, 4, big);
      put_uint(img, b + 12, p.paddr, 4, big);
      put_uint(img, b + 16, p.filesz, 4, big);
      put_uint(img, b + 20, p.memsz, 4, big);
      put_uint(img, b + 24, p.flags, 4, big);
      put_uint(img, b + 28, p.align, 4, big);
    }
  }

  // File header.
  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', static_cast<uint8_t>(is64 ? 2 : 1),
                             static_cast<uint8_t>(big ? 2 : 1), 1};
  std::copy(ident, ident + 16, img.begin());
  put_uint(img, 16, type, 2, big);
  put_uint(img, 18, machine, 2, big);
  put_uint(img, 20, 1, 4, big);
  put_uint(img, 24, entry, w, big);
  // Without segments the offset must be 0, which is how ELF marks a missing program header table.
  put_uint(img, 24 + w, segments.empty() ? 0 : ehsize, w, big);
  put_uint(img, 24 + 2 * w, shoff, w, big);
  std::size_t f = 24 + 3 * w;
  put_uint(img, f, flags, 4, big);
  put_uint(img, f + 4, ehsize, 2, big);
  put_uint(img, f + 6, phsize, 2, big);
  put_uint(img, f + 8, segments.size(), 2, big);
  put_uint(img, f + 10, shsize, 2, big);
  put_uint(img, f + 12, ext_count ? 0 : count, 2, big);
  put_uint(img, f + 14, ext_strndx ? 0xffff : shstrndx, 2, big);
  return img;
}
