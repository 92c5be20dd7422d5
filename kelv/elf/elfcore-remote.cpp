// An ELF image mapped in a target's memory, read through the caller's
// memory reader into an in-memory descriptor laid out as the file was:
// the file header, the program headers, then every loadable segment at its
// file offset. The caller runs format recognition on the result.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "elf/elf-kelv.h"

namespace {

struct RemoteClass {
  unsigned char elfclass;
  std::size_t sizeof_ehdr, sizeof_phdr;
  // Where the section-header fields are in the external file header, to
  // clear them when the table is not part of the image.
  std::size_t shoff, shoff_width, shnum, shstrndx;
  void (*swap_ehdr_in)(kelv *, const unsigned char *, Elf_Internal_Ehdr *);
  void (*swap_phdr_in)(kelv *, const unsigned char *, Elf_Internal_Phdr *);
};

constexpr RemoteClass remote32 = {ELFCLASS32, 52, 32, 32, 4, 48, 50,
                                  _kelv_elf32_swap_ehdr_in, kelv_elf32_swap_phdr_in};
constexpr RemoteClass remote64 = {ELFCLASS64, 64, 56, 40, 8, 60, 62,
                                  _kelv_elf64_swap_ehdr_in, kelv_elf64_swap_phdr_in};
constexpr std::size_t max_ehdr = 64;
static_assert(remote32.shstrndx + 2 == remote32.sizeof_ehdr);
static_assert(remote64.shstrndx + 2 == remote64.sizeof_ehdr);

kelv *read_failed(int err) {
  kelv_set_error(kelv_error_system_call);
  errno = err;
  return nullptr;
}

kelv *wrong_format() {
  kelv_set_error(kelv_error_wrong_format);
  return nullptr;
}

// The file extent of one loadable segment: its start rounded down and its
// end rounded up to the segment's alignment (0 and 1 both mean none).
struct extent {
  kelv_vma mask, start, end;
};
bool segment_extent(const Elf_Internal_Phdr &ph, extent *e) {
  kelv_vma align = ph.p_align == 0 ? 1 : ph.p_align;
  if ((align & (align - 1)) != 0) return false;  // not a power of two
  e->mask = ~(align - 1);
  e->start = ph.p_offset & e->mask;
  kelv_vma last = ph.p_offset + ph.p_filesz;
  if (last < ph.p_offset || last > UINT64_MAX - (align - 1)) return false;
  e->end = (last + align - 1) & e->mask;
  return true;
}

kelv *from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                         kelv_elf_read_memory_fn target_read_memory, const RemoteClass &c) {
  unsigned char x_ehdr[max_ehdr];
  int err = target_read_memory(ehdr_vma, x_ehdr, c.sizeof_ehdr);
  if (err != 0) return read_failed(err);

  unsigned char order = templ->xvec->header_byteorder == KELV_ENDIAN_BIG ? ELFDATA2MSB
                        : templ->xvec->header_byteorder == KELV_ENDIAN_LITTLE ? ELFDATA2LSB
                                                                               : 0;
  if (x_ehdr[EI_MAG0] != ELFMAG0 || x_ehdr[EI_MAG1] != ELFMAG1 || x_ehdr[EI_MAG2] != ELFMAG2 ||
      x_ehdr[EI_MAG3] != ELFMAG3 || x_ehdr[EI_VERSION] != EV_CURRENT ||
      x_ehdr[EI_CLASS] != c.elfclass || order == 0 || x_ehdr[EI_DATA] != order)
    return wrong_format();

  Elf_Internal_Ehdr i_ehdr;
  c.swap_ehdr_in(templ, x_ehdr, &i_ehdr);
  if (i_ehdr.e_phentsize != c.sizeof_phdr || i_ehdr.e_phnum == 0) return wrong_format();

  kelv_size_type phnum = i_ehdr.e_phnum;
  kelv_heap_ptr<unsigned char> x_phdrs(
      static_cast<unsigned char *>(kelv_malloc(phnum * c.sizeof_phdr)));
  kelv_heap_ptr<Elf_Internal_Phdr[]> i_phdrs(
      static_cast<Elf_Internal_Phdr *>(kelv_malloc(phnum * sizeof(Elf_Internal_Phdr))));
  if (x_phdrs == nullptr || i_phdrs == nullptr) return nullptr;
  err = target_read_memory(ehdr_vma + i_ehdr.e_phoff, x_phdrs.get(), phnum * c.sizeof_phdr);
  if (err != 0) return read_failed(err);

  // The size of the image is the end of the furthest segment; the load
  // base comes from the first segment that starts in the file's first
  // page, the one that maps the file header (linkers that pack segments
  // start several there, at higher addresses).
  kelv_size_type contents_size = 0;
  kelv_vma loadbase = ehdr_vma;
  bool have_loadbase = false;
  const Elf_Internal_Phdr *last_phdr = nullptr;
  for (kelv_size_type i = 0; i < phnum; i++) {
    Elf_Internal_Phdr &ph = i_phdrs[i];
    c.swap_phdr_in(templ, x_phdrs.get() + i * c.sizeof_phdr, &ph);
    if (ph.p_type != PT_LOAD) continue;
    extent e;
    if (!segment_extent(ph, &e)) return wrong_format();
    if (e.end > contents_size) contents_size = e.end;
    if (e.start == 0 && !have_loadbase) {
      loadbase = ehdr_vma - (ph.p_vaddr & e.mask);
      have_loadbase = true;
    }
    last_phdr = &ph;
  }
  if (last_phdr == nullptr) return wrong_format();

  // The tail of the last page is kept only where the section headers are.
  kelv_size_type shdr_end = i_ehdr.e_shoff + static_cast<kelv_size_type>(i_ehdr.e_shnum) * i_ehdr.e_shentsize;
  if (shdr_end < i_ehdr.e_shoff) shdr_end = UINT64_MAX;
  kelv_size_type last_end = last_phdr->p_offset + last_phdr->p_filesz;
  if (last_end < contents_size && contents_size >= shdr_end)
    contents_size = last_end > shdr_end ? last_end : shdr_end;
  else
    contents_size = last_end;
  // The file header is copied to the front of the image: it must fit.
  if (contents_size < c.sizeof_ehdr) return wrong_format();

  kelv_heap_ptr<unsigned char> contents(
      static_cast<unsigned char *>(kelv_zmalloc(contents_size)));
  if (contents == nullptr) return nullptr;
  for (kelv_size_type i = 0; i < phnum; i++) {
    const Elf_Internal_Phdr &ph = i_phdrs[i];
    if (ph.p_type != PT_LOAD) continue;
    extent e;
    if (!segment_extent(ph, &e)) continue;  // refused in the first pass
    kelv_vma end = e.end < contents_size ? e.end : contents_size;
    if (e.start >= end) continue;  // nothing of it lies in the image
    err = target_read_memory((loadbase + ph.p_vaddr) & e.mask, contents.get() + e.start, end - e.start);
    if (err != 0) return read_failed(err);
  }

  if (contents_size < shdr_end) {
    std::memset(x_ehdr + c.shoff, 0, c.shoff_width);
    std::memset(x_ehdr + c.shnum, 0, 2);
    std::memset(x_ehdr + c.shstrndx, 0, 2);
  }
  std::memcpy(contents.get(), x_ehdr, c.sizeof_ehdr);

  auto bim = static_cast<kelv_in_memory *>(kelv_malloc(sizeof(kelv_in_memory)));
  if (bim == nullptr) return nullptr;
  kelv *nkelv = _kelv_new_kelv();
  if (nkelv == nullptr) {
    std::free(bim);
    kelv_set_error(kelv_error_no_memory);
    return nullptr;
  }
  bim->size = contents_size;
  bim->buffer = contents.release();
  nkelv->filename = "<in-memory>";
  nkelv->xvec = templ->xvec;
  nkelv->iostream = bim;
  nkelv->flags = KELV_IN_MEMORY;
  nkelv->direction = read_direction;
  nkelv->mtime = static_cast<int32_t>(std::time(nullptr));
  nkelv->mtime_set = true;
  if (loadbasep != nullptr) *loadbasep = loadbase;
  return nkelv;
}

}  // namespace

kelv *_kelv_elf32_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                          kelv_elf_read_memory_fn target_read_memory) {
  return from_remote_memory(templ, ehdr_vma, loadbasep, target_read_memory, remote32);
}

kelv *_kelv_elf64_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                          kelv_elf_read_memory_fn target_read_memory) {
  return from_remote_memory(templ, ehdr_vma, loadbasep, target_read_memory, remote64);
}

kelv *_kelv_elf_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                        kelv_elf_read_memory_fn target_read_memory) {
  return get_elf_backend_data(templ)->s->elfclass == ELFCLASS64
             ? _kelv_elf64_kelv_from_remote_memory(templ, ehdr_vma, loadbasep, target_read_memory)
             : _kelv_elf32_kelv_from_remote_memory(templ, ehdr_vma, loadbasep, target_read_memory);
}

kelv *kelv_elf_kelv_from_remote_memory(kelv *templ, kelv_vma ehdr_vma, kelv_vma *loadbasep,
                                       kelv_elf_read_memory_fn target_read_memory) {
  return get_elf_backend_data(templ)->elf_backend_kelv_from_remote_memory(
      templ, ehdr_vma, loadbasep, target_read_memory);
}
