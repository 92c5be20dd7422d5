/*
 * Serialises an Image into one growing byte vector, in file order. Headers are reserved as zeros
 * and patched through saved offsets, since growing the vector may move its storage. Section
 * contents come first, then relocations, then the optional symbolic block, whose header is filled
 * last because it points at the parts behind it. The same offsets go into Layout, so a caller can
 * find a field and overwrite it.
 */
#include "common/ecoff_builder.h"

#include <cstring>

namespace ecoff_fixture {

namespace {

// Pads the buffer itself, unlike a plain rounding function, and returns the offset at which the
// next bytes will land.
size_t align(std::vector<uint8_t> &b, size_t a) {
  while (b.size() % a != 0) b.push_back(0);
  return b.size();
}

size_t grow(std::vector<uint8_t> &b, size_t n) {
  size_t at = b.size();
  b.resize(at + n, 0);
  return at;
}

// The 32-bit word of type, class and index: st:6 sc:5 reserved:1 index:20,
// from the top bit in a big-endian file and from the bottom in a little one.
uint32_t sym_bits(const Symbol &s, bool big) {
  // With st 1, sc 1 and index 0xfffff this gives 0x042fffff in a big-endian file and 0xfffff041 in
  // a little one. Here st needs no mask, as its excess bits fall off the top of the 32-bit word.
  if (big) return (s.st << 26) | ((s.sc & 0x1f) << 21) | (s.index & 0xfffff);
  return (s.st & 0x3f) | ((s.sc & 0x1f) << 6) | ((s.index & 0xfffff) << 12);
}

size_t add_string(std::vector<uint8_t> &table, const std::string &s) {
  size_t at = table.size();
  table.insert(table.end(), s.begin(), s.end());
  table.push_back(0);
  return at;
}

}  // namespace

std::vector<uint8_t> build(const Image &img, Layout *layout) {
  Layout local;
  Layout &l = layout != nullptr ? *layout : local;
  // Clears a Layout the caller has used before; its vectors would otherwise keep the old offsets
  // in front of the new ones.
  l = Layout{};
  const bool big = img.big;
  std::vector<uint8_t> b(20, 0);
  uint16_t magic = img.magic != 0 ? img.magic : (big ? 0x160 : 0x162);
  put16(b, 0, magic, big);
  put16(b, 2, static_cast<uint32_t>(img.sections.size()), big);
  put16(b, 16, img.optional_header ? 56 : 0, big);
  put16(b, 18, img.f_flags, big);

  size_t aout = 0;
  if (img.optional_header) aout = grow(b, 56);
  // The section headers must form one contiguous table, so they are all reserved before any
  // contents are added.
  for (size_t i = 0; i < img.sections.size(); ++i) l.section_headers.push_back(grow(b, 40));

  for (size_t i = 0; i < img.sections.size(); ++i) {
    const Section &s = img.sections[i];
    size_t h = l.section_headers[i];
    // A name of 8 or more characters fills the field and leaves no terminator.
    memcpy(&b[h], s.name.data(), s.name.size() < 8 ? s.name.size() : 8);
    put32(b, h + 8, s.vaddr, big);
    put32(b, h + 12, s.vaddr, big);
    put32(b, h + 16, s.data.empty() ? s.size : static_cast<uint32_t>(s.data.size()), big);
    put32(b, h + 36, s.flags, big);
    size_t at = 0;
    if (!s.data.empty()) {
      at = align(b, 16);
      b.insert(b.end(), s.data.begin(), s.data.end());
      put32(b, h + 20, static_cast<uint32_t>(at), big);
    }
    l.contents.push_back(at);
  }
  for (size_t i = 0; i < img.sections.size(); ++i) {
    const Section &s = img.sections[i];
    size_t h = l.section_headers[i];
    size_t at = 0;
    if (!s.relocs.empty()) {
      at = align(b, 4);
      b.insert(b.end(), s.relocs.begin(), s.relocs.end());
      put32(b, h + 24, static_cast<uint32_t>(at), big);
      // The count follows from the bytes, 24 giving 3 records, unless nreloc is set, which lets a
      // test state a count that disagrees with the data.
      put16(b, h + 32, s.nreloc != 0 ? s.nreloc : static_cast<uint32_t>(s.relocs.size() / 8), big);
    }
    l.relocs.push_back(at);
  }

  if (img.optional_header) {
    put16(b, aout + 0, img.aout_magic, big);
    put32(b, aout + 4, img.tsize, big);
    put32(b, aout + 8, img.dsize, big);
    put32(b, aout + 12, img.bsize, big);
    put32(b, aout + 16, img.entry, big);
    put32(b, aout + 20, img.text_start, big);
    put32(b, aout + 24, img.data_start, big);
    put32(b, aout + 28, img.bss_start, big);
    put32(b, aout + 52, img.gp, big);
  }

  if (img.symbols) {
    // Names are gathered first because the symbol records store offsets into these tables. The
    // file name goes in first at offset 0; with "fixture.c" the first local name is at 10. Equal
    // names are stored again, not shared.
    std::vector<uint8_t> ss, ssext;
    size_t file_iss = add_string(ss, img.file_name);
    std::vector<size_t> local_iss, ext_iss;
    for (const Symbol &s : img.locals) local_iss.push_back(add_string(ss, s.name));
    for (const Symbol &s : img.externals) ext_iss.push_back(add_string(ssext, s.name));

    l.symhdr = align(b, 4);
    put32(b, 8, static_cast<uint32_t>(l.symhdr), big);
    // In MIPS ECOFF this file header field holds the size of the symbolic header, not a number of
    // symbols.
    put32(b, 12, 96, big);
    grow(b, 96);
    size_t line = b.size();
    b.insert(b.end(), img.line.begin(), img.line.end());
    l.syms = grow(b, 12 * img.locals.size());
    for (size_t i = 0; i < img.locals.size(); ++i) {
      size_t o = l.syms + 12 * i;
      put32(b, o, static_cast<uint32_t>(local_iss[i]), big);
      put32(b, o + 4, img.locals[i].value, big);
      put32(b, o + 8, sym_bits(img.locals[i], big), big);
    }
    l.ss = b.size();
    b.insert(b.end(), ss.begin(), ss.end());
    l.ssext = b.size();
    b.insert(b.end(), ssext.begin(), ssext.end());
    l.fdr = align(b, 4);
    grow(b, 72);
    put32(b, l.fdr + 4, static_cast<uint32_t>(file_iss), big);    // rss
    put32(b, l.fdr + 12, static_cast<uint32_t>(ss.size()), big);  // cbSs
    put32(b, l.fdr + 20, static_cast<uint32_t>(img.locals.size()), big);  // csym
    l.exts = grow(b, 16 * img.externals.size());
    for (size_t i = 0; i < img.externals.size(); ++i) {
      const Symbol &s = img.externals[i];
      size_t o = l.exts + 16 * i;
      // The flag is the third bit of the byte, counted from the top in a big-endian file and from
      // the bottom in a little one.
      b[o] = s.weak ? (big ? 0x20 : 0x04) : 0;
      put16(b, o + 2, static_cast<uint32_t>(s.ifd) & 0xffff, big);
      put32(b, o + 4, static_cast<uint32_t>(ext_iss[i]), big);
      put32(b, o + 8, s.value, big);
      put32(b, o + 12, sym_bits(s, big), big);
    }

    size_t h = l.symhdr;
    put16(b, h, 0x7009, big);
    put32(b, h + 8, static_cast<uint32_t>(img.line.size()), big);      // cbLine
    // An empty part gets offset 0 here, although Layout still records where it would have been.
    // The local string table needs no such test, since the file name's terminator keeps it from
    // being empty.
    put32(b, h + 12, img.line.empty() ? 0 : static_cast<uint32_t>(line), big);
    put32(b, h + 32, static_cast<uint32_t>(img.locals.size()), big);   // isymMax
    put32(b, h + 36, img.locals.empty() ? 0 : static_cast<uint32_t>(l.syms), big);
    put32(b, h + 56, static_cast<uint32_t>(ss.size()), big);           // issMax
    put32(b, h + 60, static_cast<uint32_t>(l.ss), big);
    put32(b, h + 64, static_cast<uint32_t>(ssext.size()), big);        // issExtMax
    put32(b, h + 68, ssext.empty() ? 0 : static_cast<uint32_t>(l.ssext), big);
    put32(b, h + 72, 1, big);                                          // ifdMax
    put32(b, h + 76, static_cast<uint32_t>(l.fdr), big);
    put32(b, h + 88, static_cast<uint32_t>(img.externals.size()), big);  // iextMax
    put32(b, h + 92, img.externals.empty() ? 0 : static_cast<uint32_t>(l.exts), big);
  }
  return b;
}

}  // namespace ecoff_fixture
