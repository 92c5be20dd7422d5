// Library error code and messages, diagnostic reports, and the small
// descriptor operations that live beside them: printable member names, file
// flags, start address, gp values, number parsing and printing, and the
// save/restore of a descriptor around a format probe.
#include "core/libkelv.h"
#include "libtorva.h"
#include "safe-ctype.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <string>

// Descriptors, sections, hash tables and the probe record are copied by
// value while probing formats and live in pools that are freed without
// running destructors.
static_assert(std::is_trivially_copyable_v<kelv> && std::is_trivially_destructible_v<kelv>);
static_assert(std::is_trivially_copyable_v<asection> &&
              std::is_trivially_destructible_v<asection>);
static_assert(std::is_trivially_copyable_v<kelv_hash_table>);
static_assert(std::is_trivially_copyable_v<kelv_preserve>);

const char kelv_version_string[] = "1.0 (mipsim)";

namespace {

// One value for the whole library: each kelv_set_error replaces the last code, and among the
// functions here only kelv_error_reset_for_tests puts it back to no error. It therefore means
// something only right after a call that reported failure.
kelv_error_type kelv_error = kelv_error_no_error;

// Indexed by the error code, so the texts must stand in the order of the enum. The array's length
// comes from the enum and not from the list: a code added without its text still compiles and
// leaves a null pointer in the last slot, which is why the count is pinned below.
constexpr std::array<const char *, kelv_error_invalid_error_code + 1> kelv_errmsgs = {
    "No error",
    "System call error",
    "Invalid kelv target",
    "File in wrong format",
    "Archive object file in wrong format",
    "Invalid operation",
    "Memory exhausted",
    "No symbols",
    "Archive has no index; run ranlib to add one",
    "No more archived files",
    "Malformed archive",
    "File format not recognized",
    "File format is ambiguous",
    "Section has no contents",
    "Nonrepresentable section on output",
    "Symbol needs debug section which does not exist",
    "Bad value",
    "File truncated",
    "File too big",
    "#<Invalid error code>",
};
static_assert(kelv_errmsgs.size() == 20);

// Buffer for "archive(member)" names, kept between calls.
char *archive_name_buf = nullptr;
// Capacity of archive_name_buf in bytes; 0 whenever the buffer is null, so that the next call
// allocates.
size_t archive_name_size = 0;

}  // namespace

kelv_error_handler_type _kelv_error_handler = _kelv_default_error_handler;
const char *_kelv_error_program_name = nullptr;

kelv_error_type kelv_get_error() { return kelv_error; }
void kelv_set_error(kelv_error_type error_tag) { kelv_error = error_tag; }

const char *kelv_errmsg(kelv_error_type error_tag) {
  // The text for a system error comes from errno at this moment, not from when the code was set,
  // so a caller must ask before another library call changes errno.
  if (error_tag == kelv_error_system_call) return xstrerror(errno);
  // The cast turns a negative code into a large one, so the single comparison below sends codes
  // out of range on either side to the last entry.
  unsigned code = static_cast<unsigned>(error_tag);
  if (code > kelv_error_invalid_error_code) code = kelv_error_invalid_error_code;
  return kelv_msg(kelv_errmsgs[code]);
}

void kelv_perror(const char *message) {
  if (kelv_get_error() == kelv_error_system_call) {
    perror(message);
  } else if (message == nullptr || *message == '\0') {
    fprintf(stderr, "%s\n", kelv_errmsg(kelv_get_error()));
  } else {
    fprintf(stderr, "%s: %s\n", message, kelv_errmsg(kelv_get_error()));
  }
}

void _kelv_default_error_handler(const char *fmt, ...) {
  if (_kelv_error_program_name != nullptr)
    fprintf(stderr, "%s: ", _kelv_error_program_name);
  else
    fprintf(stderr, "KELV: ");
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  // The handler ends the line itself, so a format passed to it needs no newline of its own.
  putc('\n', stderr);
}

kelv_error_handler_type kelv_set_error_handler(kelv_error_handler_type handler) {
  // The previous handler is returned so that a caller can install its own for a while and then put
  // the old one back.
  kelv_error_handler_type old = _kelv_error_handler;
  _kelv_error_handler = handler;
  return old;
}

kelv_error_handler_type kelv_get_error_handler() { return _kelv_error_handler; }

void kelv_set_error_program_name(const char *name) { _kelv_error_program_name = name; }

void kelv_error_reset_for_tests() {
  kelv_error = kelv_error_no_error;
  _kelv_error_handler = _kelv_default_error_handler;
  _kelv_error_program_name = nullptr;
  kelv_set_failed_recognition_messages(true);
}

void kelv_assert(const char *file, int line) {
  // Only reports: when the handler returns, so does this, and the caller carries on after a failed
  // assertion.
  _kelv_error_handler(kelv_msg("KELV %s assertion fail %s:%d"), kelv_version_string, file, line);
}

void _kelv_abort(const char *file, int line, const char *fn) {
  // This has to come before the report, since xexit at the end does not return and nothing could
  // be passed on later.
  _kelv_pass_on_held_messages();
  if (fn != nullptr)
    _kelv_error_handler(kelv_msg("KELV %s internal error, aborting at %s line %d in %s\n"),
                        kelv_version_string, file, line, fn);
  else
    _kelv_error_handler(kelv_msg("KELV %s internal error, aborting at %s line %d\n"),
                        kelv_version_string, file, line);
  _kelv_error_handler(kelv_msg("Please report this bug.\n"));
  xexit(1);
}

namespace {
// A source as reports name it: the file name without directory and extension.
std::string source_name(const char *source, const source_location &where) {
  if (source != nullptr) return source;
  std::string name = where.file_name();
  // The directory goes first because the name is then cut at its first dot: "../core/kelv.cpp"
  // becomes "kelv.cpp" and then "kelv", while cutting at the dot first would leave nothing.
  std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
}  // namespace

void _kelv_assert_at(const char *source, source_location where) {
  // The temporary string lives until the end of this full expression, so the pointer is good
  // during the call but must not be kept by a handler.
  kelv_assert(source_name(source, where).c_str(), static_cast<int>(where.line()));
}

void _kelv_abort(const char *fn, const char *source, source_location where) {
  // The int in second place selects the overload that takes file and line; there the function name
  // comes last, here it comes first.
  _kelv_abort(source_name(source, where).c_str(), static_cast<int>(where.line()), fn);
}

// For an archive member the result points into a buffer shared by all descriptors and is
// overwritten or freed by a later call for a member, so a caller that needs two names at once must
// copy the first. A descriptor outside an archive gets its own filename pointer back.
const char *kelv_archive_filename(kelv *abfd) {
  if (abfd->my_archive == nullptr) return abfd->filename;
  const char *arname = abfd->my_archive->filename != nullptr ? abfd->my_archive->filename : "";
  const char *member = abfd->filename != nullptr ? abfd->filename : "";
  // The 3 covers two parentheses and the final NUL: "lib.a" and "x.o" need 5 + 3 + 3 = 11 bytes
  // for "lib.a(x.o)".
  size_t need = strlen(arname) + strlen(member) + 3;
  if (need > archive_name_size) {
    size_t nsize = need + need / 2;
    // The old text is rebuilt in full below, so the buffer is freed and allocated anew rather than
    // resized with its contents. If that fails, the member name alone is returned, which may be
    // null.
    free(archive_name_buf);
    archive_name_buf = static_cast<char *>(kelv_malloc(nsize));
    if (archive_name_buf == nullptr) {
      archive_name_size = 0;
      return abfd->filename;
    }
    archive_name_size = nsize;
  }
  snprintf(archive_name_buf, archive_name_size, "%s(%s)", arname, member);
  return archive_name_buf;
}

long kelv_get_reloc_upper_bound(kelv *abfd, asection *asect) {
  if (abfd->format != kelv_object) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  return abfd->xvec->_get_reloc_upper_bound(abfd, asect);
}

long kelv_canonicalize_reloc(kelv *abfd, asection *asect, arelent **location,
                             asymbol **symbols) {
  if (abfd->format != kelv_object) {
    kelv_set_error(kelv_error_invalid_operation);
    return -1;
  }
  return abfd->xvec->_kelv_canonicalize_reloc(abfd, asect, location, symbols);
}

void kelv_set_reloc(kelv *, asection *asect, arelent **location, unsigned int count) {
  // The pointer is stored without copying the array, so the array must stay alive as long as the
  // section uses it.
  asect->orelocation = location;
  asect->reloc_count = count;
}

bool kelv_set_file_flags(kelv *abfd, flagword flags) {
  if (abfd->format != kelv_object) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  if (abfd->direction == read_direction || abfd->direction == both_direction) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  abfd->flags = flags;
  // True if flags has a bit the target lacks: with object_flags 0x13, flags 0x11 pass, but 0x14
  // masks to 0x10 and is refused.
  if ((flags & abfd->xvec->object_flags) != flags) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  return true;
}

bool kelv_set_start_address(kelv *abfd, kelv_vma vma) {
  abfd->start_address = vma;
  return true;
}

namespace {
// The accessor hooks of a descriptor's flavour, when its vector has a
// back-end record.
const kelv_flavour_hooks *hooks_of(const kelv *abfd) {
  // A vector without a back-end record gets no hooks even if its flavour is in the list, which
  // ends with a null pointer.
  if (abfd->xvec == nullptr || abfd->xvec->backend_data == nullptr) return nullptr;
  for (const kelv_flavour_hooks *const *h = kelv_flavour_hooks_list; *h != nullptr; ++h)
    if ((*h)->flavour == abfd->xvec->flavour) return *h;
  return nullptr;
}
// Private data exists only once a file is recognised or set up as an object.
bool has_object_data(const kelv *abfd) {
  return abfd->format == kelv_object && abfd->tdata.any != nullptr;
}
// Gives the address of the word so that reading and setting share the same checks. On null,
// kelv_get_gp_size answers 0 and kelv_set_gp_size does nothing; the gp value pair works the same
// way.
unsigned int *gp_size_word(kelv *abfd) {
  const kelv_flavour_hooks *h = hooks_of(abfd);
  return h != nullptr && h->gp_size != nullptr && has_object_data(abfd) ? h->gp_size(abfd)
                                                                          : nullptr;
}
kelv_vma *gp_value_word(kelv *abfd) {
  const kelv_flavour_hooks *h = hooks_of(abfd);
  return h != nullptr && h->gp_value != nullptr && has_object_data(abfd) ? h->gp_value(abfd)
                                                                           : nullptr;
}
}  // namespace

int kelv_get_arch_size(kelv *abfd) {
  const kelv_flavour_hooks *h = hooks_of(abfd);
  return h != nullptr && h->arch_size != nullptr ? h->arch_size(abfd) : -1;
}

int kelv_get_sign_extend_vma(kelv *abfd) {
  const kelv_flavour_hooks *h = hooks_of(abfd);
  if (h != nullptr && h->sign_extend_vma != nullptr) return h->sign_extend_vma(abfd);
  const char *name = abfd->xvec != nullptr ? abfd->xvec->name : "";
  // Compares only the first 9 characters, so longer target names beginning this way match too.
  if (strncmp(name, "coff-go32", sizeof("coff-go32") - 1) == 0) return 1;
  kelv_set_error(kelv_error_wrong_format);
  return -1;
}

unsigned int kelv_get_gp_size(kelv *abfd) {
  unsigned int *word = gp_size_word(abfd);
  return word != nullptr ? *word : 0;
}

void kelv_set_gp_size(kelv *abfd, unsigned int i) {
  if (unsigned int *word = gp_size_word(abfd)) *word = i;
}

kelv_vma _kelv_get_gp_value(kelv *abfd) {
  if (abfd == nullptr) return 0;
  kelv_vma *word = gp_value_word(abfd);
  return word != nullptr ? *word : 0;
}

void _kelv_set_gp_value(kelv *abfd, kelv_vma v) {
  if (abfd == nullptr) {
    kelv_assert("kelv", 880);
    return;
  }
  if (kelv_vma *word = gp_value_word(abfd)) *word = v;
}

kelv_vma kelv_scan_vma(const char *string, const char **end, int base) {
  // Runs before the base 0 case so that 0 still means "take the base from the prefix", and the
  // divisions below always get a base from 2 to 36.
  if (base < 0 || base == 1 || base > 36) base = 10;
  if (base == 0) {
    if (string[0] == '0' && (string[1] == 'x' || string[1] == 'X'))
      base = 16;
    else if (string[0] == '0')
      base = 8;
    else
      base = 10;
  }
  // The prefix is skipped only if a hex digit follows. "0x1f" gives 31, whereas "0xg" gives 0 with
  // *end at the "x".
  if (base == 16 && string[0] == '0' && (string[1] == 'x' || string[1] == 'X') &&
      ISXDIGIT(string[2]))
    string += 2;

  // The largest value that can still be multiplied by the base, and the largest digit that may
  // then follow. In base 10 these are 1844674407370955161 and 5, so 18446744073709551615 is
  // accepted and 18446744073709551616 overflows.
  const kelv_vma cutoff = UINT64_MAX / static_cast<unsigned>(base);
  const unsigned cutlim = static_cast<unsigned>(UINT64_MAX % static_cast<unsigned>(base));
  kelv_vma value = 0;
  bool overflow = false;
  for (;;) {
    unsigned digit;
    int c = static_cast<unsigned char>(*string);
    if (ISDIGIT(c))
      digit = c - '0';
    else if (ISALPHA(c))
      digit = TOUPPER(c) - 'A' + 10;
    else
      break;
    // A digit too large for the base ends the number like any other character: "089" with base 0
    // is octal and stops at the "8" with value 0.
    if (digit >= static_cast<unsigned>(base)) break;
    // Once set, overflow stays set, and scanning goes on so that *end still lands after the last
    // digit; the wrapped value is replaced by UINT64_MAX on return.
    if (value > cutoff || (value == cutoff && digit > cutlim)) overflow = true;
    value = value * static_cast<unsigned>(base) + digit;
    ++string;
  }
  if (end != nullptr) *end = string;
  return overflow ? UINT64_MAX : value;
}

// A flavour may print addresses its own way (ELF: in the width of the file's
// class); every other descriptor prints 16 digits.
void kelv_sprintf_vma(kelv *abfd, char *buf, kelv_vma value) {
  const kelv_flavour_hooks *h = abfd != nullptr ? hooks_of(abfd) : nullptr;
  if (h != nullptr && h->sprintf_vma != nullptr) {
    h->sprintf_vma(abfd, buf, value);
    return;
  }
  // Printed as two 32-bit halves because unsigned long may be only 32 bits wide. The buffer needs
  // 17 bytes with the NUL.
  sprintf(buf, "%08lx%08lx", static_cast<unsigned long>(value >> 32),
          static_cast<unsigned long>(value & 0xffffffff));
}

void kelv_fprintf_vma(kelv *abfd, void *stream, kelv_vma value) {
  char buf[24];
  kelv_sprintf_vma(abfd, buf, value);
  fputs(buf, static_cast<FILE *>(stream));
}

bool kelv_alt_mach_code(kelv *abfd, int alternative) {
  const kelv_flavour_hooks *h = hooks_of(abfd);
  if (h == nullptr || h->alt_mach_code == nullptr || !has_object_data(abfd)) return false;
  return h->alt_mach_code(abfd, alternative);
}

// Sets the descriptor's state aside and leaves it looking empty for a probe. After success,
// kelv_preserve_restore undoes the probe or kelv_preserve_finish keeps its result; call just one
// of them, since each frees a section table. The marker field is not set here, so the caller must
// give it a value before restoring.
bool kelv_preserve_save(kelv *abfd, kelv_preserve *preserve) {
  preserve->tdata = abfd->tdata.any;
  preserve->arch_info = abfd->arch_info;
  preserve->flags = abfd->flags;
  preserve->sections = abfd->sections;
  preserve->section_tail = abfd->section_tail;
  preserve->section_count = abfd->section_count;
  preserve->section_htab = abfd->section_htab;

  // The new table is built over the old one's header, whose copy in preserve now owns the old
  // entries. On failure that copy goes back, and as no other field has changed yet, the descriptor
  // is as it was.
  if (!kelv_hash_table_init_n(&abfd->section_htab, kelv_section_hash_newfunc, 4051)) {
    abfd->section_htab = preserve->section_htab;
    return false;
  }

  abfd->tdata.any = nullptr;
  abfd->arch_info = &kelv_default_arch_struct;
  abfd->flags &= KELV_IN_MEMORY;
  abfd->sections = nullptr;
  // The tail of an empty list is the address of the head field, so the first section appended
  // becomes the head.
  abfd->section_tail = &abfd->sections;
  abfd->section_count = 0;
  return true;
}

void kelv_preserve_restore(kelv *abfd, kelv_preserve *preserve) {
  // The probe's table must be freed before the saved header overwrites the only reference to it.
  kelv_hash_table_free(&abfd->section_htab);

  abfd->tdata.any = preserve->tdata;
  abfd->arch_info = preserve->arch_info;
  abfd->flags = preserve->flags;
  abfd->section_htab = preserve->section_htab;
  abfd->sections = preserve->sections;
  abfd->section_tail = preserve->section_tail;
  abfd->section_count = preserve->section_count;

  // Released only after the saved fields are back, when the descriptor no longer refers to what
  // the probe set up. Clearing the marker keeps a second release from happening.
  if (preserve->marker != nullptr) {
    kelv_release(abfd, preserve->marker);
    preserve->marker = nullptr;
  }
}

void kelv_preserve_finish(kelv *, kelv_preserve *preserve) {
  // The descriptor keeps what the probe set, so only the saved table is freed; the marker is left
  // alone.
  kelv_hash_table_free(&preserve->section_htab);
}
