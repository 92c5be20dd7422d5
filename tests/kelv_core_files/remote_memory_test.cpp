// ELF images read from a target's memory: a program mapped as a loader
// maps it reads back as its file, with the load base it was mapped at; the
// header cases that trim the image or refuse it.
#include <gtest/gtest.h>

#include <cerrno>

#include "core_test_util.h"

namespace {

class RemoteMemory : public KelvTest {};

// A target whose memory holds a program as a loader maps it: the pages of
// each loadable segment at bias + its address, backed by the file from the
// segment's offset (both rounded down to its alignment).
struct Target {
  std::vector<uint8_t> file;
  struct Map {
    uint64_t addr, size, file_off;
  };
  std::vector<Map> maps;
  // When not 0, every read fails with this value.
  int fail_errno = 0;
  int reads = 0;
};
// The read callback has no argument for user data, so the target is passed through this pointer.
// Each test must set it before calling the library, and the target must outlive the call.
Target *current;  // the target read_target reads

int read_target(kelv_vma vma, kelv_byte *buf, kelv_size_type len) {
  // Counted before the failure check, so a failing read counts as well; the refusal test relies on
  // that.
  current->reads++;
  if (current->fail_errno != 0) return current->fail_errno;
  // Bytes are looked up one by one, so a read may cross from one map into another. Where maps
  // overlap, the later one wins. An unmapped byte ends the read with EFAULT, although earlier
  // bytes have already been stored.
  for (kelv_size_type i = 0; i < len; i++) {
    kelv_vma addr = vma + i;
    const Target::Map *m = nullptr;
    for (const Target::Map &c : current->maps)
      if (addr >= c.addr && addr - c.addr < c.size) m = &c;
    if (m == nullptr) return EFAULT;
    uint64_t off = m->file_off + (addr - m->addr);
    // Addresses that are mapped but lie beyond the end of the file read as 0, like the rest of a
    // file's last page.
    buf[i] = off < current->file.size() ? current->file[off] : 0;
  }
  return 0;
}

// Works for both classes and byte orders by reading the file's own headers. Nothing is checked
// here, so the file must be a well-formed ELF image.
Target map_program(const std::vector<uint8_t> &file, uint64_t bias) {
  Target t;
  t.file = file;
  bool is64 = file[4] == 2, big = file[5] == 2;
  int w = is64 ? 8 : 4;
  // With w as 4 or 8, the three offsets come to 28, 42 and 44 in an ELF32 header and to 32, 54 and
  // 56 in an ELF64 one.
  uint64_t phoff = get_uint(file, 24 + w, w, big);
  uint64_t phentsize = get_uint(file, 24 + 3 * w + 6, 2, big);
  uint64_t phnum = get_uint(file, 24 + 3 * w + 8, 2, big);
  for (uint64_t i = 0; i < phnum; i++) {
    std::size_t p = phoff + i * phentsize;
    // Only PT_LOAD segments, type 1, occupy memory of their own.
    if (get_uint(file, p, 4, big) != 1) continue;
    uint64_t off = get_uint(file, p + (is64 ? 8 : 4), w, big);
    uint64_t vaddr = get_uint(file, p + (is64 ? 16 : 8), w, big);
    uint64_t memsz = get_uint(file, p + (is64 ? 40 : 20), w, big);
    uint64_t align = get_uint(file, p + (is64 ? 48 : 28), w, big);
    uint64_t mask = ~(align - 1);
    // The start is rounded down and the end up. An address of 0x2040 with size 0x1000 and
    // alignment 0x1000 gives 0x2000 to 0x4000, two pages. The file offset is rounded down as well,
    // so address and offset stay in step.
    uint64_t start = vaddr & mask, end = (vaddr + memsz + align - 1) & mask;
    t.maps.push_back({bias + start, end - start, off & mask});
  }
  return t;
}

std::string crash_program(const char *name) { return std::string(CRASH_DIR) + "/" + name; }

TEST_F(RemoteMemory, AMappedProgramReadsBackAsItsFile) {
  for (const char *name : {"crash_segv_el", "crash_segv_eb"}) {
    for (uint64_t bias : {0x0ull, 0x7f000000ull}) {
      SCOPED_TRACE(std::string(name) + " bias " + std::to_string(bias));
      std::vector<uint8_t> file = read_file(crash_program(name));
      KelvPtr templ(kelv_openr(crash_program(name).c_str(), nullptr));
      ASSERT_TRUE(kelv_check_format(templ.get(), kelv_object));
      Target t = map_program(file, bias);
      current = &t;
      // Starts at a value that is neither bias, so the case with bias 0 also shows that the call
      // stored a result.
      kelv_vma loadbase = 1;
      // ld.lld puts the file header at the start of the first segment.
      KelvPtr image(kelv_elf_kelv_from_remote_memory(templ.get(), 0x10000 + bias, &loadbase,
                                                     read_target));
      ASSERT_NE(image, nullptr) << kelv_errmsg(kelv_get_error());
      EXPECT_EQ(loadbase, bias);
      EXPECT_STREQ(image->filename, "<in-memory>");
      auto mem = static_cast<kelv_in_memory *>(image->iostream);
      // Size and bytes must both match: here the section headers are within the mapped pages, so
      // nothing may be trimmed.
      EXPECT_EQ(std::vector<uint8_t>(mem->buffer, mem->buffer + mem->size), file);

      ASSERT_TRUE(kelv_check_format(image.get(), kelv_object));
      EXPECT_EQ(image->xvec, templ->xvec);
      EXPECT_EQ(sections_of(image.get()), sections_of(templ.get()));
      for (asection *s = templ->sections; s != nullptr; s = s->next) {
        asection *is = kelv_get_section_by_name(image.get(), s->name);
        ASSERT_NE(is, nullptr);
        EXPECT_EQ(is->vma, s->vma);
        EXPECT_EQ(is->flags, s->flags);
        if ((s->flags & KELV_SEC_HAS_CONTENTS) != 0) {
          EXPECT_EQ(contents_of(image.get(), s->name), contents_of(templ.get(), s->name)) << s->name;
        }
      }
    }
  }
}

// A one-segment executable whose segment starts at file offset 0.
struct Image {
  ElfBuilder b;
  std::vector<uint8_t> bytes;
  std::size_t phdr = 0;  // offset of the program header
};
// The .comment section is not loaded; its size only makes the file longer, so a large one can push
// the section headers out of the segment's last page. The segment's sizes and alignment are left
// to set_segment, because the file's length is known only after build().
Image one_segment_image(bool is64, bool big, uint64_t vaddr, uint64_t comment_size) {
  Image im;
  im.b.is64 = is64;
  im.b.big = big;
  im.b.type = 2;
  im.b.sections.push_back({".text", 1, 6, vaddr + 0x80, std::vector<uint8_t>(0x20, 0x24), 0, 0, 0, 0, 0x80});
  im.b.sections.push_back({".comment", 1, 0, 0, std::vector<uint8_t>(comment_size, 'c')});
  ElfSegment seg;
  seg.vaddr = seg.paddr = vaddr;
  im.b.segments.push_back(seg);
  im.bytes = im.b.build();
  im.phdr = is64 ? 64 : 52;
  return im;
}
// Patches the built bytes, giving the file size and the memory size the same value. It has to run
// before the bytes are written to a file or mapped, since both take copies.
void set_segment(Image &im, uint64_t filesz, uint64_t align) {
  bool is64 = im.b.is64;
  int w = is64 ? 8 : 4;
  put_uint(im.bytes, im.phdr + (is64 ? 32 : 16), filesz, w, im.b.big);
  put_uint(im.bytes, im.phdr + (is64 ? 40 : 20), filesz, w, im.b.big);
  put_uint(im.bytes, im.phdr + (is64 ? 48 : 28), align, w, im.b.big);
}

// A template descriptor of the image's vector: the image's file itself.
KelvPtr template_for(TempFile *file) {
  KelvPtr t(kelv_openr(file->path(), nullptr));
  EXPECT_TRUE(kelv_check_format(t.get(), kelv_object)) << kelv_errmsg(kelv_get_error());
  return t;
}

TEST_F(RemoteMemory, LoadBaseFromTheSegmentThatHoldsTheHeader) {
  Image im = one_segment_image(false, false, 0x2000, 0x10);
  set_segment(im, im.bytes.size(), 0x1000);
  TempFile file(im.bytes);
  KelvPtr templ = template_for(&file);
  // The header lies at 0x7fff0000 and its segment is linked at 0x2000, so the load base is
  // 0x7fff0000 - 0x2000 = 0x7ffee000.
  Target t = map_program(im.bytes, 0x7ffee000);
  current = &t;
  kelv_vma loadbase = 0;
  KelvPtr image(kelv_elf_kelv_from_remote_memory(templ.get(), 0x7fff0000, &loadbase, read_target));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(loadbase, 0x7ffee000u);
  ASSERT_TRUE(kelv_check_format(image.get(), kelv_object));
  EXPECT_EQ(contents_of(image.get(), ".text"), std::vector<uint8_t>(0x20, 0x24));
}

TEST_F(RemoteMemory, SectionHeadersBeyondTheLastPageAreDropped) {
  for (bool is64 : {false, true}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::to_string(is64) + std::to_string(big));
      Image im = one_segment_image(is64, big, 0x10000, 0x2000);
      // The segment holds 0x100 bytes, so just one page is mapped, 0x10000 to 0x11000. The 0x2000
      // bytes of .comment put the section headers beyond it, where a read would fail with EFAULT.
      set_segment(im, 0x100, 0x1000);
      TempFile file(im.bytes);
      KelvPtr templ = template_for(&file);
      Target t = map_program(im.bytes, 0);
      current = &t;
      // The load base pointer may be null when the caller has no use for it.
      KelvPtr image(kelv_elf_kelv_from_remote_memory(templ.get(), 0x10000, nullptr, read_target));
      ASSERT_NE(image, nullptr);
      auto mem = static_cast<kelv_in_memory *>(image->iostream);
      std::vector<uint8_t> got(mem->buffer, mem->buffer + mem->size);
      // The image ends with the segment's file bytes, not with the page they were read from.
      ASSERT_EQ(got.size(), 0x100u);
      int w = is64 ? 8 : 4;
      // The section header offset is at 32 or 40 and the count at 48 or 60, with the string table
      // index 2 bytes after the count.
      std::size_t shoff = 24 + 2 * w, shnum = 24 + 3 * w + 12;
      EXPECT_EQ(get_uint(got, shoff, w, big), 0u);
      EXPECT_EQ(get_uint(got, shnum, 2, big), 0u);
      EXPECT_EQ(get_uint(got, shnum + 2, 2, big), 0u);
      // Shows that the file itself had section headers, without which the zeros above would prove
      // nothing.
      EXPECT_NE(get_uint(im.bytes, shoff, w, big), 0u);
      // Everything else is the file's.
      std::vector<uint8_t> want(im.bytes.begin(), im.bytes.begin() + 0x100);
      std::fill_n(want.begin() + shoff, w, 0);
      std::fill_n(want.begin() + shnum, 4, 0);
      EXPECT_EQ(got, want);
      // Without section headers the image is still a program.
      EXPECT_TRUE(kelv_check_format(image.get(), kelv_object)) << kelv_errmsg(kelv_get_error());
    }
  }
}

TEST_F(RemoteMemory, RefusedImages) {
  // The read counts tell how far the library got. One read fetches the file header, which is
  // enough to see that there are no program headers; a second fetches those, and only then can the
  // alignment be judged. 0x1800 has two bits set, so it is no power of two.
  struct {
    const char *what;
    uint64_t align;
    bool no_phdrs;
    int fail_errno;
    kelv_error_type error;
    int reads;  // how many reads the refusal took
  } const cases[] = {
      {"no program headers", 0x1000, true, 0, kelv_error_wrong_format, 1},
      {"alignment not a power of two", 0x1800, false, 0, kelv_error_wrong_format, 2},
      {"the target cannot be read", 0x1000, false, EIO, kelv_error_system_call, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Image im = one_segment_image(false, true, 0x10000, 0x10);
    set_segment(im, im.bytes.size(), c.align);
    TempFile file(im.bytes);
    KelvPtr templ = template_for(&file);
    Target t = map_program(im.bytes, 0);
    // Only the target's copy loses its program header count, at offset 44. The template was opened
    // from the unchanged file and stays valid.
    if (c.no_phdrs) put_uint(t.file, 44, 0, 2, true);
    t.fail_errno = c.fail_errno;
    current = &t;
    // Reset so that the value checked below must have been set during the call.
    errno = 0;
    EXPECT_EQ(kelv_elf_kelv_from_remote_memory(templ.get(), 0x10000, nullptr, read_target), nullptr);
    EXPECT_EQ(kelv_get_error(), c.error);
    EXPECT_EQ(t.reads, c.reads);
    if (c.fail_errno != 0) {
      EXPECT_EQ(errno, c.fail_errno);
    }
  }
}

}  // namespace
