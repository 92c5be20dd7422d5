// kelv-link's session: its lifetime, its messages and the library's link
// callbacks.
#include "link-session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libtorva.h"
#include "output-file.h"

namespace {

// The running session, for the library's report handler and exit hook,
// which take no user data (the link callbacks use it too).
LinkSession *running = nullptr;

void verror(LinkSession &s, const char *fmt, va_list ap) {
  std::fputs("kelv-link: ", stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  s.failed = true;
}

void error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(*running, fmt, ap);
  va_end(ap);
}

// The library's reports go to the handler in place through this one, which
// notes that a failure after them has been explained (warnings explain
// none).
void note_library_report(const char *fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (std::strncmp(text, "warning", 7) != 0) running->library_reported = true;
  running->previous_handler("%s", text);
}

// The library's abort path exits from inside the link: the unwritten
// output goes.
void remove_unwritten_output() {
  if (running == nullptr || running->out == nullptr) return;
  kelv_close_all_done(running->out);
  remove_output(running->options.output);
}

bool add_archive_element(kelv_link_info *info, kelv *abfd, const char *) {
  running->inputs.add_to_link(*info, abfd);
  return true;
}

// Whether a section is a discarded copy of one linked once.
bool discarded(const asection *s) {
  return s != nullptr && !kelv_is_abs_section(s) && s->output_section == &kelv_abs_section;
}

bool multiple_definition(kelv_link_info *, const char *name, kelv *obfd, asection *osec,
                         kelv_vma, kelv *nbfd, asection *nsec, kelv_vma) {
  for (const Defsym &d : running->options.defsyms)
    if (d.name == name) return true;  // --defsym wins over the inputs
  // A definition in a discarded copy is none: the kept copy defines it.
  if (discarded(osec) || discarded(nsec)) return true;
  error("%s: multiple definition of `%s' (first defined in %s)", file_name(nbfd), name,
        file_name(obfd));
  return true;
}

bool multiple_common(kelv_link_info *, const char *, kelv *, kelv_link_hash_type, kelv_vma,
                     kelv *, kelv_link_hash_type, kelv_vma) {
  return true;
}

bool add_to_set(kelv_link_info *, kelv_link_hash_entry *, kelv_reloc_code_real_type, kelv *,
                asection *, kelv_vma) {
  return true;
}

bool constructor(kelv_link_info *, bool, const char *, kelv *, asection *, kelv_vma) {
  return true;
}

bool warning(kelv_link_info *, const char *warning_text, const char *, kelv *abfd, asection *,
             kelv_vma) {
  std::fprintf(stderr, "kelv-link: %s: warning: %s\n", file_name(abfd), warning_text);
  return true;
}

bool undefined_symbol(kelv_link_info *, const char *name, kelv *abfd, asection *section,
                      kelv_vma address, bool) {
  if (section != nullptr)
    error("%s: %s+0x%llx: undefined reference to `%s'", file_name(abfd), section->name,
          static_cast<unsigned long long>(address), name);
  else
    error("%s: undefined reference to `%s'", file_name(abfd), name);
  return true;
}

bool reloc_overflow(kelv_link_info *, const char *name, const char *reloc_name, kelv_vma addend,
                    kelv *abfd, asection *section, kelv_vma address) {
  error("%s: %s+0x%llx: relocation truncated to fit: %s against `%s'%s", file_name(abfd),
        section != nullptr ? section->name : "", static_cast<unsigned long long>(address),
        reloc_name, name != nullptr ? name : "", addend != 0 ? " with an addend" : "");
  return true;
}

bool reloc_dangerous(kelv_link_info *, const char *message, kelv *abfd, asection *section,
                     kelv_vma address) {
  error("%s: %s+0x%llx: dangerous relocation: %s", file_name(abfd),
        section != nullptr ? section->name : "", static_cast<unsigned long long>(address),
        message);
  return true;
}

bool unattached_reloc(kelv_link_info *, const char *name, kelv *abfd, asection *,
                      kelv_vma) {
  error("%s: reloc refers to symbol `%s' which is not being output", file_name(abfd), name);
  return true;
}

bool notice(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) { return true; }

void link_error_handler(int, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(*running, fmt, ap);
  va_end(ap);
}

}  // namespace

const kelv_link_callbacks link_callbacks = {
    add_archive_element, multiple_definition, multiple_common, add_to_set, constructor,
    warning,             undefined_symbol,    reloc_overflow,  reloc_dangerous,
    unattached_reloc,    notice,              link_error_handler,
};

LinkSession::LinkSession() {
  running = this;
  kelv_set_error_program_name("kelv-link");
  previous_handler = kelv_set_error_handler(note_library_report);
  _xexit_cleanup = remove_unwritten_output;
}

LinkSession::~LinkSession() {
  release();
  _xexit_cleanup = nullptr;
  kelv_set_error_handler(previous_handler);
  running = nullptr;
}

void LinkSession::error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(*this, fmt, ap);
  va_end(ap);
}

void LinkSession::release() {
  if (out != nullptr) {
    // The output was never written: its format's data goes with it.
    const kelv_target *out_vec = out->xvec;
    out_vec->_close_and_cleanup(out);
    kelv_close_all_done(out);
    out = nullptr;
    if (info.hash != nullptr) {
      out_vec->_kelv_link_hash_table_free(info.hash);
      info.hash = nullptr;
    }
  }
  inputs.close();
}

int fail(const char *what) {
  std::fprintf(stderr, "kelv-link: %s: %s\n", what, kelv_errmsg(kelv_get_error()));
  return 1;
}

const char *file_name(kelv *abfd) {
  return abfd != nullptr ? kelv_archive_filename(abfd) : "kelv-link";
}
