// MIPS Linux core-file notes of the o32, n32 and 64-bit ABIs: the signal,
// process id and register block of a process-status note, the program name
// and arguments of a process-information note.
#include "mips/elfxx-mips.h"

namespace {

// Reads MIPS process-status and process-information notes through tables of byte offsets, one
// table per ABI and note kind. Each public function only picks a table and passes it to a shared
// reader. A reader declines a note whose descriptor size differs from the table's by returning
// false before it reads a field. The compile-time checks prove that the tables' fields lie within
// those sizes, so the one size comparison bounds the reads.
struct prstatus_layout {
  uint32_t size;
  std::size_t signal, pid, reg, reg_size;
};
struct psinfo_layout {
  uint32_t size;
  std::size_t fname, fname_size, psargs, psargs_size;
};

// The register block must end inside the note: here 72 + 180 = 252 of 256 bytes.
constexpr prstatus_layout o32_prstatus = {256, 12, 24, 72, 180};
constexpr prstatus_layout n32_prstatus = {440, 12, 24, 72, 360};
constexpr prstatus_layout n64_prstatus = {480, 12, 32, 112, 360};
constexpr psinfo_layout o32_psinfo = {128, 32, 16, 48, 80};
constexpr psinfo_layout n64_psinfo = {136, 40, 16, 56, 80};

// The 2 and 4 are the widths that grok_prstatus reads for the signal and the process id; change
// them together.
constexpr bool fits(const prstatus_layout &l) {
  return l.signal + 2 <= l.size && l.pid + 4 <= l.size && l.reg + l.reg_size <= l.size;
}
constexpr bool fits(const psinfo_layout &l) {
  return l.fname + l.fname_size <= l.size && l.psargs + l.psargs_size <= l.size;
}
static_assert(fits(o32_prstatus) && fits(n32_prstatus) && fits(n64_prstatus));
static_assert(fits(o32_psinfo) && fits(n64_psinfo));

kelv_boolean grok_prstatus(kelv *abfd, Elf_Internal_Note *note, const prstatus_layout &l) {
  if (note->descsz != l.size) return false;
  auto desc = reinterpret_cast<const unsigned char *>(note->descdata);
  elf_obj_tdata *t = elf_tdata(abfd);
  t->core_signal = static_cast<int>(abfd->xvec->kelv_getx16(desc + l.signal));
  t->core_pid = static_cast<int>(abfd->xvec->kelv_getx32(desc + l.pid));
  // The register block is handed on as a file position, the note's own position plus the table
  // offset, not as a pointer into the descriptor.
  return _kelv_elfcore_make_pseudosection(abfd, ".reg", l.reg_size,
                                          static_cast<file_ptr>(note->descpos + l.reg));
}

kelv_boolean grok_psinfo(kelv *abfd, Elf_Internal_Note *note, const psinfo_layout &l) {
  if (note->descsz != l.size) return false;
  return _kelv_elfcore_set_program_and_command(abfd, note->descdata + l.fname, l.fname_size,
                                               note->descdata + l.psargs, l.psargs_size);
}

}  // namespace

kelv_boolean elf32_mips_grok_prstatus(kelv *abfd, Elf_Internal_Note *note) {
  return grok_prstatus(abfd, note, o32_prstatus);
}
kelv_boolean elf_n32_mips_grok_prstatus(kelv *abfd, Elf_Internal_Note *note) {
  return grok_prstatus(abfd, note, n32_prstatus);
}
kelv_boolean elf64_mips_grok_prstatus(kelv *abfd, Elf_Internal_Note *note) {
  return grok_prstatus(abfd, note, n64_prstatus);
}
kelv_boolean elf32_mips_grok_psinfo(kelv *abfd, Elf_Internal_Note *note) {
  return grok_psinfo(abfd, note, o32_psinfo);
}
kelv_boolean elf64_mips_grok_psinfo(kelv *abfd, Elf_Internal_Note *note) {
  return grok_psinfo(abfd, note, n64_psinfo);
}
