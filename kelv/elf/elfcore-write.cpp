// Note writers for a caller that writes a core file: each appends one note
// record to a heap buffer that grows with it.
#include <cstdlib>
#include <cstring>

#include "elf/elf-kelv.h"

namespace {

// The process and register writers build a zeroed record or take the caller's bytes, then hand
// them to elfcore_write_note, which appends one note and advances *bufsiz. A caller carries the
// returned pointer into the next call, since growing may move the buffer. Types are read together
// with the name: these three go out under "CORE", NT_PRXFPREG under "LINUX".
constexpr uint32_t NT_PRSTATUS = 1, NT_FPREGSET = 2, NT_PRPSINFO = 3;
constexpr uint32_t NT_PRXFPREG = 0x46e62b7f;

// The 32-bit MIPS Linux process records, the layouts the readers expect.
constexpr std::size_t prstatus_size = 256, prstatus_cursig = 12, prstatus_pid = 24;
constexpr std::size_t prstatus_reg = 72, prstatus_reg_size = 180;
// The two text fields meet without a gap: 32 + 16 = 48, where psargs starts, and 48 + 80 = 128
// ends the record.
constexpr std::size_t prpsinfo_size = 128, prpsinfo_fname = 32, prpsinfo_fname_size = 16;
constexpr std::size_t prpsinfo_psargs = 48, prpsinfo_psargs_size = 80;
static_assert(prstatus_reg + prstatus_reg_size <= prstatus_size);
static_assert(prpsinfo_psargs + prpsinfo_psargs_size <= prpsinfo_size);

// At most n bytes of text, the rest of the field left zero.
void put_text(unsigned char *field, const char *text, std::size_t n) {
  if (text == nullptr) return;
  std::size_t len = std::strlen(text);
  // A text of n bytes or more fills the field with no terminating zero.
  std::memcpy(field, text, len < n ? len : n);
}

}  // namespace

char *elfcore_write_note(kelv *abfd, char *buf, kelv_size_type *bufsiz, const char *name,
                         uint32_t type, const void *input, kelv_size_type size) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  kelv_size_type namesz = name != nullptr ? std::strlen(name) + 1 : 0;
  kelv_size_type align = static_cast<kelv_size_type>(1) << bed->s->log_file_align;
  // "CORE" with its zero is 5 bytes, so at alignment 4 the pad is (4 - 1) % 4 = 3. The outer
  // remainder turns a full step into 0.
  kelv_size_type pad = (align - namesz % align) % align;
  // The header holds both sizes in 32 bits; the total must not wrap.
  if (namesz > UINT32_MAX || size > UINT32_MAX ||
      *bufsiz > UINT64_MAX - (12 + namesz + pad + size)) {
    kelv_set_error(kelv_error_bad_value);
    return nullptr;
  }
  kelv_size_type newspace = 12 + namesz + pad + size;
  auto grown = static_cast<char *>(kelv_realloc(buf, *bufsiz + newspace));
  if (grown == nullptr) return nullptr;  // the caller's buffer is still valid
  // Uses the old size, so it has to come before *bufsiz grows.
  auto dest = reinterpret_cast<unsigned char *>(grown + *bufsiz);
  *bufsiz += newspace;
  elf_h_put32(abfd, namesz, dest);
  elf_h_put32(abfd, size, dest + 4);
  elf_h_put32(abfd, type, dest + 8);
  dest += 12;
  if (namesz != 0) {
    std::memcpy(dest, name, namesz);
    std::memset(dest + namesz, 0, pad);
    dest += namesz + pad;
  }
  // Size 0 lets input be null, which memcpy does not allow even for no bytes.
  if (size != 0) std::memcpy(dest, input, size);
  return grown;
}

char *elfcore_write_prpsinfo(kelv *abfd, char *buf, kelv_size_type *bufsiz, const char *fname,
                             const char *psargs) {
  unsigned char data[prpsinfo_size] = {};
  put_text(data + prpsinfo_fname, fname, prpsinfo_fname_size);
  put_text(data + prpsinfo_psargs, psargs, prpsinfo_psargs_size);
  return elfcore_write_note(abfd, buf, bufsiz, "CORE", NT_PRPSINFO, data, sizeof data);
}

char *elfcore_write_prstatus(kelv *abfd, char *buf, kelv_size_type *bufsiz, long pid, int cursig,
                             const void *gregs) {
  unsigned char data[prstatus_size] = {};
  abfd->xvec->kelv_putx16(static_cast<kelv_vma>(cursig), data + prstatus_cursig);
  abfd->xvec->kelv_putx32(static_cast<kelv_vma>(pid), data + prstatus_pid);
  // The registers are copied as raw bytes, unlike the two fields above, so gregs must hold 180
  // bytes already in the target's order; null leaves them zero.
  if (gregs != nullptr) std::memcpy(data + prstatus_reg, gregs, prstatus_reg_size);
  return elfcore_write_note(abfd, buf, bufsiz, "CORE", NT_PRSTATUS, data, sizeof data);
}

char *elfcore_write_prfpreg(kelv *abfd, char *buf, kelv_size_type *bufsiz, const void *fpregs,
                            kelv_size_type size) {
  return elfcore_write_note(abfd, buf, bufsiz, "CORE", NT_FPREGSET, fpregs, size);
}

char *elfcore_write_prxfpreg(kelv *abfd, char *buf, kelv_size_type *bufsiz, const void *xfpregs,
                             kelv_size_type size) {
  return elfcore_write_note(abfd, buf, bufsiz, "LINUX", NT_PRXFPREG, xfpregs, size);
}
