/*
 * Callbacks for the linker under test that write what they are told into one shared LinkEvents,
 * which the tests then compare with the expected strings. Archive members pulled in go to the
 * added list, and most other callbacks pass through report() to the reports list. Set entries,
 * constructors and notices are accepted without a record. Creating an ElfTable installs these
 * callbacks and clears the events, so read them before making another table.
 */
#include "elflink_util.h"

#include <cstring>

namespace {

bool add_element(kelv_link_info *, kelv *m, const char *name) {
  // Only the base name is kept, so a member at dir/need_b.o gives "need_b.o for need_b" wherever
  // the inputs were built.
  const char *slash = std::strrchr(m->filename, '/');
  link_events().added.push_back(std::string(slash ? slash + 1 : m->filename) + " for " + name);
  return true;
}
bool report(const char *what, const char *name) {
  // A null name is recorded as empty, leaving the kind and a trailing space.
  link_events().reports.push_back(std::string(what) + " " + (name ? name : ""));
  return true;
}
bool multiple_definition(kelv_link_info *, const char *name, kelv *, asection *, kelv_vma, kelv *,
                         asection *, kelv_vma) {
  return report("multiple definition", name);
}
bool multiple_common(kelv_link_info *, const char *name, kelv *, kelv_link_hash_type, kelv_vma,
                     kelv *, kelv_link_hash_type, kelv_vma) {
  return report("multiple common", name);
}
bool add_to_set(kelv_link_info *, kelv_link_hash_entry *, kelv_reloc_code_real_type, kelv *,
                asection *, kelv_vma) {
  return true;
}
bool constructor(kelv_link_info *, bool, const char *, kelv *, asection *, kelv_vma) { return true; }
bool warning(kelv_link_info *, const char *text, const char *, kelv *, asection *, kelv_vma) {
  return report("warning", text);
}
bool undefined(kelv_link_info *, const char *name, kelv *, asection *, kelv_vma, bool) {
  return report("undefined", name);
}
bool overflow(kelv_link_info *, const char *name, const char *, kelv_vma, kelv *, asection *,
              kelv_vma) {
  return report("overflow", name);
}
bool dangerous(kelv_link_info *, const char *text, kelv *, asection *, kelv_vma) {
  return report("dangerous", text);
}
bool unattached(kelv_link_info *, const char *name, kelv *, asection *, kelv_vma) {
  return report("unattached", name);
}
bool notice(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) { return true; }
// Records the format string itself; the arguments are not expanded.
void error_handler(int, const char *fmt, ...) { report("error", fmt); }

// Initialised by position, so the order must match the members of kelv_link_callbacks.
const kelv_link_callbacks callbacks = {
    add_element, multiple_definition, multiple_common, add_to_set, constructor, warning,
    undefined,   overflow,            dangerous,       unattached, notice,      error_handler};

}  // namespace

LinkEvents &link_events() {
  static LinkEvents events;
  return events;
}

const kelv_link_callbacks *recording_callbacks() { return &callbacks; }
