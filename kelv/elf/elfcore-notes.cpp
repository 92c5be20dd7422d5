// Core-file notes: the walk over a note segment and the readers that turn
// notes into register and process pseudo-sections (".reg", ".reg2",
// ".auxv", ... with their thread suffixes) and the signal, process id and
// command of the core file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "elf/elf-kelv.h"

namespace {

// The same numbers mean different things under different owners: type 1 is read as process status
// here but as process information under a NetBSD-CORE name, so a type is only looked at after the
// name has chosen the reader.
constexpr uint32_t NT_PRSTATUS = 1, NT_FPREGSET = 2, NT_PRPSINFO = 3, NT_AUXV = 6, NT_PSINFO = 13;
constexpr uint32_t NT_PRXFPREG = 0x46e62b7f;
constexpr std::size_t note_header_size = 12;

// The process records of 32-bit MIPS Linux read by the generic readers.
struct {
  // Offsets count bytes from the start of the descriptor. The registers take 180 bytes, or 45
  // words of four bytes, and end at 72 + 180 = 252, inside the 256-byte record.
  std::size_t size = 256, cursig = 12, pid = 24, reg = 72, reg_size = 180;
} constexpr prstatus;
struct {
  std::size_t size = 128, fname = 32, fname_size = 16, psargs = 48, psargs_size = 80;
} constexpr prpsinfo;
// The readers compare the descriptor size with these totals once and then index without further
// tests, so no field may reach past its total. The argument field ends exactly at 48 + 80 = 128.
static_assert(prstatus.reg + prstatus.reg_size <= prstatus.size);
static_assert(prpsinfo.psargs + prpsinfo.psargs_size <= prpsinfo.size);

// NetBSD process-information note and the QNX status note: where their
// fields are, and how many bytes a descriptor needs to hold them.
constexpr uint32_t NT_NETBSDCORE_PROCINFO = 1, NT_NETBSDCORE_FIRSTMACH = 32;
// The command is the last field read, so its offset serves as the minimum size: signal and pid,
// four bytes each, end at 12 and 84.
constexpr std::size_t netbsd_signal = 8, netbsd_pid = 80, netbsd_command = 124;
constexpr std::size_t netbsd_command_size = 31;
constexpr uint32_t QNT_CORE_INFO = 7, QNT_CORE_STATUS = 8, QNT_CORE_GREG = 9, QNT_CORE_FPREG = 10;
// The signal is the last field read and is two bytes wide, so 14 + 2 gives the 16 bytes a
// descriptor must have.
constexpr std::size_t qnx_pid = 0, qnx_tid = 4, qnx_flags = 8, qnx_signal = 14, qnx_status_size = 16;
constexpr uint32_t QNX_FLAG_CURRENT_THREAD = 0x80;

kelv_size_type round4(kelv_size_type n) { return (n + 3) & ~static_cast<kelv_size_type>(3); }

// No bounds test is made here: the caller must already know that off + 4 lies within descsz.
uint32_t desc_get32(kelv *abfd, const Elf_Internal_Note *note, std::size_t off) {
  return static_cast<uint32_t>(abfd->xvec->kelv_getx32(note->descdata + off));
}
int desc_get_signed16(kelv *abfd, const Elf_Internal_Note *note, std::size_t off) {
  return static_cast<int>(abfd->xvec->kelv_getx_signed_16(note->descdata + off));
}

// The key that tells the threads of a core file apart.
int elfcore_make_pid(kelv *abfd) {
  // The lwp id goes above bit 15, so pid 100 with lwp 2 gives 100 + 131072 = 131172. With no lwp
  // id the key is the plain pid.
  const elf_obj_tdata *t = elf_tdata(abfd);
  // Unsigned arithmetic: a thread id from the file must not overflow.
  return static_cast<int>(static_cast<unsigned>(t->core_pid) +
                          (static_cast<unsigned>(t->core_lwpid) << 16));
}

// A section "NAME/ID" (the name copied into the pool) and, when there is
// none of that name yet, a plain "NAME" for the same bytes.
kelv_boolean make_threaded_section(kelv *abfd, const char *name, int id, kelv_size_type size,
                                   file_ptr filepos, bool plain_copy) {
  std::string threaded = std::string(name) + "/" + std::to_string(id);
  auto copy = static_cast<char *>(kelv_alloc(abfd, threaded.size() + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, threaded.c_str(), threaded.size() + 1);
  // Only the size and file position are recorded, no contents are read. A repeated thread id still
  // gets its own section, as creation does not depend on the name being new.
  auto make = [&](const char *n) {
    asection *sect = kelv_make_section_anyway(abfd, n);
    if (sect == nullptr) return false;
    sect->_raw_size = size;
    sect->filepos = filepos;
    sect->flags = KELV_SEC_HAS_CONTENTS;
    sect->alignment_power = 2;
    return true;
  };
  if (!make(copy)) return false;
  // The first note to ask for the plain name keeps it; later threads add only their suffixed
  // section.
  if (plain_copy && kelv_get_section_by_name(abfd, name) == nullptr) return make(name);
  return true;
}

kelv_boolean make_note_pseudosection(kelv *abfd, const char *name, const Elf_Internal_Note *note) {
  return _kelv_elfcore_make_pseudosection(abfd, name, note->descsz,
                                          static_cast<file_ptr>(note->descpos));
}

kelv_boolean grok_prstatus(kelv *abfd, Elf_Internal_Note *note) {
  // The layout is known for this exact size only. Any other size is skipped with success, because
  // false would end the whole walk.
  if (note->descsz != prstatus.size) return true;
  elf_obj_tdata *t = elf_tdata(abfd);
  // The first nonzero signal wins: notes carrying 0, 11 and 6 in turn leave 11. The pid, by
  // contrast, is replaced by each record.
  if (t->core_signal == 0) t->core_signal = desc_get_signed16(abfd, note, prstatus.cursig);
  t->core_pid = static_cast<int>(desc_get32(abfd, note, prstatus.pid));
  // The section suffix is computed from core_pid, so the pid has to be stored before this call.
  return _kelv_elfcore_make_pseudosection(abfd, ".reg", prstatus.reg_size,
                                          static_cast<file_ptr>(note->descpos + prstatus.reg));
}

kelv_boolean grok_psinfo(kelv *abfd, Elf_Internal_Note *note) {
  if (note->descsz != prpsinfo.size) return true;
  return _kelv_elfcore_set_program_and_command(abfd, note->descdata + prpsinfo.fname,
                                               prpsinfo.fname_size, note->descdata + prpsinfo.psargs,
                                               prpsinfo.psargs_size);
}

kelv_boolean elfcore_grok_note(kelv *abfd, Elf_Internal_Note *note) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  switch (note->type) {
    case NT_PRSTATUS:
      // False from the target's hook is not an error here; it hands the note on to the generic
      // reader.
      if (bed->elf_backend_grok_prstatus != nullptr && bed->elf_backend_grok_prstatus(abfd, note))
        return true;
      return grok_prstatus(abfd, note);
    case NT_FPREGSET: return make_note_pseudosection(abfd, ".reg2", note);
    case NT_PRPSINFO:
    case NT_PSINFO:
      if (bed->elf_backend_grok_psinfo != nullptr && bed->elf_backend_grok_psinfo(abfd, note))
        return true;
      return grok_psinfo(abfd, note);
    case NT_AUXV: {
      // This section gets no thread suffix, unlike the register sections.
      asection *sect = kelv_make_section_anyway(abfd, ".auxv");
      if (sect == nullptr) return false;
      sect->_raw_size = note->descsz;
      sect->filepos = static_cast<file_ptr>(note->descpos);
      sect->flags = KELV_SEC_HAS_CONTENTS;
      // A 32-bit file gives 1 + 1 = 2, four-byte alignment; a 64-bit file gives 1 + 2 = 3, eight
      // bytes.
      sect->alignment_power = 1 + bed->s->arch_size / 32;
      return true;
    }
    case NT_PRXFPREG:
      // The six bytes are the five letters and the terminating NUL, so the comparison covers the
      // end of the name too.
      if (note->namesz == 6 && std::memcmp(note->namedata, "LINUX", 6) == 0)
        return make_note_pseudosection(abfd, ".reg-xfp", note);
      return true;
    default: return true;
  }
}

kelv_boolean elfcore_grok_netbsd_note(kelv *abfd, Elf_Internal_Note *note) {
  elf_obj_tdata *t = elf_tdata(abfd);
  // "NetBSD-CORE@LWP": the decimal number after the first at sign.
  auto at = static_cast<const char *>(std::memchr(note->namedata, '@', note->namesz));
  // The lwp id is stored before the type is examined, since register sections made below take it
  // into their suffix. A name without an at sign leaves the previous id in place.
  if (at != nullptr) {
    unsigned lwp = 0;
    // The name need not end in NUL, so namesz bounds the scan. "@12" gives 1, then 1 * 10 + 2 =
    // 12; unsigned arithmetic keeps a long digit string from overflowing a signed value.
    for (const char *p = at + 1; p < note->namedata + note->namesz && *p >= '0' && *p <= '9'; p++)
      lwp = lwp * 10 + static_cast<unsigned>(*p - '0');
    t->core_lwpid = static_cast<int>(lwp);
  }
  if (note->type == NT_NETBSDCORE_PROCINFO) {
    if (note->descsz < netbsd_command) return true;  // too short for its fields
    auto desc = reinterpret_cast<const unsigned char *>(note->descdata);
    t->core_signal = static_cast<int>(elf_h_get32(abfd, desc + netbsd_signal));
    t->core_pid = static_cast<int>(elf_h_get32(abfd, desc + netbsd_pid));
    // A 140-byte descriptor leaves 140 - 124 = 16 bytes for the command; one of exactly 124 leaves
    // none and yields an empty string.
    std::size_t room = std::min<kelv_size_type>(netbsd_command_size, note->descsz - netbsd_command);
    t->core_command = _kelv_elfcore_strndup(abfd, note->descdata + netbsd_command, room);
    return true;
  }
  if (note->type < NT_NETBSDCORE_FIRSTMACH) return true;
  // The machine-dependent notes: SPARC and Alpha number them from 32,
  // every other machine from 33.
  kelv_architecture arch = kelv_get_arch(abfd);
  uint32_t first = arch == kelv_arch_sparc || arch == kelv_arch_alpha ? 32 : 33;
  // Registers sit at the first number and floating-point registers two above it: 32 and 34, or 33
  // and 35. The number between them is skipped.
  if (note->type == first) return make_note_pseudosection(abfd, ".reg", note);
  if (note->type == first + 2) return make_note_pseudosection(abfd, ".reg2", note);
  return true;
}

kelv_boolean elfcore_grok_nto_note(kelv *abfd, Elf_Internal_Note *note) {
  elf_obj_tdata *t = elf_tdata(abfd);
  switch (note->type) {
    case QNT_CORE_INFO: return make_note_pseudosection(abfd, ".qnx_core_info", note);
    case QNT_CORE_STATUS: {
      if (note->descsz < qnx_status_size) return true;  // too short for its fields
      t->core_pid = static_cast<int>(desc_get32(abfd, note, qnx_pid));
      int tid = static_cast<int>(desc_get32(abfd, note, qnx_tid));
      uint32_t flags = desc_get32(abfd, note, qnx_flags);
      int sig = desc_get_signed16(abfd, note, qnx_signal);
      // A thread with a positive signal becomes the current one, and so does a thread carrying the
      // flag tested next, even with no signal.
      if (sig > 0) {
        t->core_signal = sig;
        t->core_lwpid = tid;
      }
      if ((flags & QNX_FLAG_CURRENT_THREAD) != 0) t->core_lwpid = tid;
      // The register note that follows does not supply a thread id to its reader, so the id is
      // kept in the file's data until then. A status note must therefore precede the registers of
      // its thread.
      t->core_qnx_thread = tid;
      return make_threaded_section(abfd, ".qnx_core_status", tid, note->descsz,
                                   static_cast<file_ptr>(note->descpos), true);
    }
    case QNT_CORE_GREG:
      // Only the current thread's registers also appear as plain ".reg". If thread 2 is flagged,
      // threads 1 and 2 give ".reg/1" and ".reg/2", and ".reg" covers the bytes of thread 2.
      return make_threaded_section(abfd, ".reg", t->core_qnx_thread, note->descsz,
                                   static_cast<file_ptr>(note->descpos),
                                   t->core_qnx_thread == t->core_lwpid);
    case QNT_CORE_FPREG: return make_note_pseudosection(abfd, ".reg2", note);
    default: return true;
  }
}

bool name_starts_with(const Elf_Internal_Note &note, const char *prefix) {
  // The prefix length leaves out the NUL, so "NetBSD-CORE@3" matches as well. Testing namesz first
  // keeps the comparison inside short or empty names.
  std::size_t n = std::strlen(prefix);
  return note.namesz >= n && std::memcmp(note.namedata, prefix, n) == 0;
}

}  // namespace

// The suffix comes from the pid and lwp id stored at the time of the call, so readers must set
// both before calling.
kelv_boolean _kelv_elfcore_make_pseudosection(kelv *abfd, const char *name, kelv_size_type size,
                                              file_ptr filepos) {
  return make_threaded_section(abfd, name, elfcore_make_pid(abfd), size, filepos, true);
}

// Fixed-size fields may be filled without a NUL, so at most max bytes are examined: a full 16-byte
// field is copied whole into 17 bytes. Null is returned when the allocation fails.
char *_kelv_elfcore_strndup(kelv *abfd, const char *start, std::size_t max) {
  auto end = static_cast<const char *>(std::memchr(start, '\0', max));
  std::size_t len = end != nullptr ? static_cast<std::size_t>(end - start) : max;
  auto dups = static_cast<char *>(kelv_alloc(abfd, len + 1));
  if (dups == nullptr) return nullptr;
  std::memcpy(dups, start, len);
  dups[len] = '\0';
  return dups;
}

kelv_boolean _kelv_elfcore_set_program_and_command(kelv *abfd, const char *fname,
                                                   std::size_t fname_size, const char *psargs,
                                                   std::size_t psargs_size) {
  elf_obj_tdata *t = elf_tdata(abfd);
  t->core_program = _kelv_elfcore_strndup(abfd, fname, fname_size);
  t->core_command = _kelv_elfcore_strndup(abfd, psargs, psargs_size);
  if (t->core_program == nullptr || t->core_command == nullptr) return false;
  // Linux leaves a blank after the last argument.
  std::size_t n = std::strlen(t->core_command);
  // One blank at most is removed, turning "ls -l " into "ls -l"; the length test protects an empty
  // command.
  if (n > 0 && t->core_command[n - 1] == ' ') t->core_command[n - 1] = '\0';
  return true;
}

kelv_boolean elfcore_read_notes(kelv *abfd, file_ptr offset, kelv_size_type size) {
  if (size == 0) return true;
  // The buffer is released on return. What must outlast the walk is either copied, like the
  // command, or kept as a file position, like the sections.
  kelv_heap_ptr<unsigned char> bytes = _kelv_malloc_read_at(abfd, static_cast<kelv_vma>(offset), size);
  if (bytes == nullptr) return false;
  char *notes = reinterpret_cast<char *>(bytes.get());

  kelv_size_type pos = 0;
  // Every pass moves forward by at least the 12-byte header, so notes with empty names and
  // descriptors cannot stall the loop.
  while (pos < size) {
    // The header, the padded name and the descriptor must all lie in the
    // segment before any of them is used; only the last descriptor's
    // padding may be missing (the writers do not pad the data).
    kelv_size_type left = size - pos;
    if (left < note_header_size) {
      kelv_set_error(kelv_error_file_truncated);
      return false;
    }
    const unsigned char *p = bytes.get() + pos;
    Elf_Internal_Note in;
    in.namesz = static_cast<uint32_t>(elf_h_get32(abfd, p));
    in.descsz = static_cast<uint32_t>(elf_h_get32(abfd, p + 4));
    in.type = static_cast<uint32_t>(elf_h_get32(abfd, p + 8));
    kelv_size_type name_room = round4(in.namesz), desc_room = round4(in.descsz);
    left -= note_header_size;
    // The name is tested first so that the subtraction cannot wrap below zero. The descriptor is
    // measured unpadded, which is what lets the last one end without padding.
    if (name_room > left || in.descsz > left - name_room) {
      kelv_set_error(kelv_error_file_truncated);
      return false;
    }
    in.namedata = notes + pos + note_header_size;
    in.descdata = in.namedata + name_room;
    // This is a position in the file, not in the buffer: a five-byte name in the first note is
    // padded to eight, putting its descriptor at offset + 12 + 8.
    in.descpos = static_cast<kelv_vma>(offset) + (pos + note_header_size + name_room);

    kelv_boolean ok;
    if (name_starts_with(in, "NetBSD-CORE"))
      ok = elfcore_grok_netbsd_note(abfd, &in);
    else if (name_starts_with(in, "QNX"))
      ok = elfcore_grok_nto_note(abfd, &in);
    else
      ok = elfcore_grok_note(abfd, &in);
    // Readers return true for notes they skip, so false means a real failure. Sections made from
    // earlier notes are not removed.
    if (!ok) return false;
    // With 10 descriptor bytes left and a padded size of 12, the step is 10, so pos lands exactly
    // on size.
    pos += note_header_size + name_room + std::min(desc_room, left - name_room);
  }
  return true;
}
