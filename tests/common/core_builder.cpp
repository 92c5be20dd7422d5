/*
 * Assembles MIPS core images in memory. linux_core fills a CoreBuilder with notes and memory
 * areas, using the per-ABI offset table, and its caller may alter the result before calling
 * build(). build() reserves the headers, appends notes and then memory, and fills in the headers
 * once offsets and sizes are known. note_offset and note_size mean nothing until it has run.
 */
#include "common/core_builder.h"

#include <algorithm>

#include "common/elf_builder.h"

namespace {

// Byte sizes and offsets inside the two process records. The register block is 45 slots, 4 bytes
// wide for o32 (180) and 8 bytes wide for n32 and n64 (360).
struct layout {
  std::size_t prstatus_size, pid, reg, reg_size, psinfo_size, fname, psargs;
};
const layout &layout_of(Abi abi) {
  static const layout o32 = {256, 24, 72, 180, 128, 32, 48};
  static const layout n32 = {440, 24, 72, 360, 128, 32, 48};
  static const layout n64 = {480, 32, 112, 360, 136, 40, 56};
  return abi == Abi::o32 ? o32 : abi == Abi::n32 ? n32 : n64;
}

std::size_t align_up(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

}  // namespace

std::size_t prstatus_reg_offset(Abi abi) { return layout_of(abi).reg; }
std::size_t prstatus_reg_size(Abi abi) { return layout_of(abi).reg_size; }

std::vector<uint8_t> prstatus_desc(Abi abi, bool big, int signal, uint32_t pid, uint8_t reg_fill) {
  const layout &l = layout_of(abi);
  std::vector<uint8_t> d(l.prstatus_size, 0);
  put_uint(d, 0, static_cast<uint64_t>(signal), 4, big);  // si_signo
  put_uint(d, 12, static_cast<uint64_t>(signal), 2, big);  // pr_cursig
  put_uint(d, l.pid, pid, 4, big);
  // Rising values make a wrong register offset show up; they wrap at 256, so byte 256 of a
  // 360-byte block equals reg_fill again.
  for (std::size_t i = 0; i < l.reg_size; i++) d[l.reg + i] = static_cast<uint8_t>(reg_fill + i);
  return d;
}

std::vector<uint8_t> psinfo_desc(Abi abi, const std::string &fname, const std::string &args) {
  const layout &l = layout_of(abi);
  std::vector<uint8_t> d(l.psinfo_size, 0);
  // Longer text is cut to the field and then has no terminator there; shorter text is ended by the
  // zero fill.
  std::copy_n(fname.begin(), std::min<std::size_t>(fname.size(), 16), d.begin() + l.fname);
  std::copy_n(args.begin(), std::min<std::size_t>(args.size(), 80), d.begin() + l.psargs);
  return d;
}

CoreBuilder linux_core(Abi abi, bool big, int signal, uint32_t pid, const std::string &fname,
                       const std::string &args, int threads) {
  CoreBuilder b;
  b.is64 = abi == Abi::n64;
  b.big = big;
  if (abi == Abi::n32) b.flags = 0x20;  // EF_MIPS_ABI2
  // Thread 2 gets pid + 2 and register bytes starting at 32; the start value wraps to 0 at thread
  // 16.
  for (int t = 0; t < threads; t++)
    b.notes.push_back({"CORE", 1, prstatus_desc(abi, big, signal, pid + t, static_cast<uint8_t>(16 * t))});
  b.notes.push_back({"CORE", 3, psinfo_desc(abi, fname, args)});
  std::vector<uint8_t> auxv(b.is64 ? 32 : 16, 0);
  put_uint(auxv, 0, 6, b.is64 ? 8 : 4, big);  // AT_PAGESZ 0x1000, then AT_NULL
  put_uint(auxv, b.is64 ? 8 : 4, 0x1000, b.is64 ? 8 : 4, big);
  b.notes.push_back({"CORE", 6, auxv});
  std::vector<uint8_t> text(0x1000, 0);
  for (std::size_t i = 0; i < text.size(); i++) text[i] = static_cast<uint8_t>(i * 7);
  b.segments.push_back({0x400000, text, 0x1000, 5});
  b.segments.push_back({0x400000 + 0x1000, {}, 0xf000, 0});  // reserved, not dumped
  b.segments.push_back({0x7fff0000, std::vector<uint8_t>(0x1000, 0x5a), 0x1000, 6});
  return b;
}

std::vector<uint8_t> CoreBuilder::build() {
  const int w = is64 ? 8 : 4;
  const std::size_t ehsize = is64 ? 64 : 52, phsize = phdr_size();
  const std::size_t phnum = 1 + segments.size();
  std::vector<uint8_t> img(ehsize + phsize * phnum, 0);

  note_offset = img.size();
  // Padding is taken from the image offset, which works because the header sizes are multiples of
  // 4. With three segments in a 32-bit file the notes start at 52 + 4 * 32 = 180; "CORE" has
  // namesz 5, so its descriptor starts at 197 rounded up to 200.
  for (const CoreNote &n : notes) {
    std::size_t at = img.size();
    std::size_t namesz = n.name.empty() ? 0 : n.name.size() + 1;
    put_uint(img, at, namesz, 4, big);
    put_uint(img, at + 4, n.desc.size(), 4, big);
    put_uint(img, at + 8, n.type, 4, big);
    img.resize(at + 12, 0);
    img.insert(img.end(), n.name.begin(), n.name.end());
    img.resize(align_up(at + 12 + namesz, 4), 0);
    img.insert(img.end(), n.desc.begin(), n.desc.end());
    img.resize(align_up(img.size(), 4), 0);
  }
  // Appended without padding but counted in note_size, so a test can end the segment with a record
  // cut short.
  img.insert(img.end(), raw_notes.begin(), raw_notes.end());
  note_size = img.size() - note_offset;

  // Fills space reserved at the front, so offsets already recorded stay valid. The flags word is
  // second in a 64-bit header but second to last in a 32-bit one.
  auto put_phdr = [&](std::size_t i, uint32_t type, uint32_t flags, uint64_t off, uint64_t vaddr,
                      uint64_t filesz, uint64_t memsz, uint64_t align) {
    std::size_t b = ehsize + i * phsize;
    put_uint(img, b, type, 4, big);
    if (is64) {
      put_uint(img, b + 4, flags, 4, big);
      put_uint(img, b + 8, off, 8, big);
      put_uint(img, b + 16, vaddr, 8, big);
      put_uint(img, b + 32, filesz, 8, big);
      put_uint(img, b + 40, memsz, 8, big);
      put_uint(img, b + 48, align, 8, big);
    } else {
      put_uint(img, b + 4, off, 4, big);
      put_uint(img, b + 8, vaddr, 4, big);
      put_uint(img, b + 16, filesz, 4, big);
      put_uint(img, b + 20, memsz, 4, big);
      put_uint(img, b + 24, flags, 4, big);
      put_uint(img, b + 28, align, 4, big);
    }
  };
  put_phdr(0, 4, 0, note_offset, 0, note_size, 0, 0);
  std::size_t off = align_up(img.size(), 0x1000);
  for (std::size_t i = 0; i < segments.size(); i++) {
    const CoreSegment &s = segments[i];
    img.resize(off, 0);
    img.insert(img.end(), s.data.begin(), s.data.end());
    put_phdr(i + 1, 1, s.flags, off, s.vaddr, s.data.size(), std::max<uint64_t>(s.memsz, s.data.size()),
             0x1000);
    // Later offsets stay page-aligned as long as data comes in whole pages. An area without data
    // shares its offset with the next one.
    off = img.size();
  }

  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', static_cast<uint8_t>(is64 ? 2 : 1),
                             static_cast<uint8_t>(big ? 2 : 1), 1};
  std::copy(ident, ident + 16, img.begin());
  put_uint(img, 16, type, 2, big);
  put_uint(img, 18, machine, 2, big);
  put_uint(img, 20, 1, 4, big);
  put_uint(img, 24 + w, ehsize, w, big);  // e_phoff; e_entry and e_shoff stay 0
  std::size_t f = 24 + 3 * w;
  put_uint(img, f, flags, 4, big);
  put_uint(img, f + 4, ehsize, 2, big);
  put_uint(img, f + 6, phsize, 2, big);
  put_uint(img, f + 8, phnum, 2, big);
  return img;
}
