// The recognition list of target vectors, the default vector, the
// configuration-name patterns, and target lookup by name.
#include "core/libkelv.h"

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>

// The vectors of the list, each defined in its format's folder.
extern const kelv_target kelv_elf32_tradlittlemips_vec;
extern const kelv_target kelv_elf32_tradbigmips_vec;
extern const kelv_target ecoff_little_vec;
extern const kelv_target ecoff_big_vec;
extern const kelv_target kelv_elf32_ntradlittlemips_vec;
extern const kelv_target kelv_elf64_tradlittlemips_vec;
extern const kelv_target kelv_elf32_ntradbigmips_vec;
extern const kelv_target kelv_elf64_tradbigmips_vec;
extern const kelv_target kelv_elf64_little_generic_vec;
extern const kelv_target kelv_elf64_big_generic_vec;
extern const kelv_target kelv_elf32_little_generic_vec;
extern const kelv_target kelv_elf32_big_generic_vec;
extern const kelv_target srec_vec;
extern const kelv_target symbolsrec_vec;
extern const kelv_target tekhex_vec;
extern const kelv_target binary_vec;
extern const kelv_target ihex_vec;

const kelv_target *const _kelv_target_vector[] = {
    &kelv_elf32_tradlittlemips_vec,
    &kelv_elf32_tradbigmips_vec,
    &ecoff_little_vec,
    &ecoff_big_vec,
    &kelv_elf32_ntradlittlemips_vec,
    &kelv_elf64_tradlittlemips_vec,
    &kelv_elf32_ntradbigmips_vec,
    &kelv_elf64_tradbigmips_vec,
    &kelv_elf64_little_generic_vec,
    &kelv_elf64_big_generic_vec,
    &kelv_elf32_little_generic_vec,
    &kelv_elf32_big_generic_vec,
    &srec_vec,
    &symbolsrec_vec,
    &tekhex_vec,
    &binary_vec,
    &ihex_vec,
    nullptr,
};
const kelv_target *const *kelv_target_vector = _kelv_target_vector;
const unsigned int _kelv_target_vector_entries =
    sizeof(_kelv_target_vector) / sizeof(_kelv_target_vector[0]);
// Seventeen vectors plus the closing null make 18, so adding or removing a vector has to change
// this number too. The entry count above includes the null as well.
static_assert(sizeof(_kelv_target_vector) / sizeof(_kelv_target_vector[0]) == 18);

const kelv_target *const kelv_catch_all_vector = &binary_vec;

// The flavours whose back ends answer the descriptor accessors.
extern const kelv_flavour_hooks _kelv_elf_flavour_hooks;
const kelv_flavour_hooks *const kelv_flavour_hooks_list[] = {&_kelv_elf_flavour_hooks, nullptr};

// Slot 0 is the current default and can change at run time through kelv_set_default_target. The
// lookup falls back to the first vector of the list if the slot is null.
const kelv_target *kelv_default_vector[] = {&kelv_elf32_tradlittlemips_vec, nullptr};

static const kelv_target *const associated_vectors[] = {nullptr};
const kelv_target *const *kelv_associated_vector = associated_vectors;

// Configuration names to vectors; a row without a vector takes the next
// row's.
const targmatch kelv_target_match[] = {
    {"mips*-big-*", &ecoff_big_vec},
    {"mips*-dec-*", nullptr},
    {"mips*el-*-ecoff*", &ecoff_little_vec},
    {"mips*-*-ecoff*", &ecoff_big_vec},
    {"mips*-sgi-*", nullptr},
    {"mips*-*-bsd*", &ecoff_big_vec},
    {"mips*-*-sysv4*", &kelv_elf32_tradbigmips_vec},
    {"mips*-*-sysv*", nullptr},
    {"mips*-*-riscos*", &ecoff_big_vec},
    {"mips64*el-*-linux*", &kelv_elf32_ntradlittlemips_vec},
    {"mips64*-*-linux*", &kelv_elf32_ntradbigmips_vec},
    {"mips*el-*-linux*", &kelv_elf32_tradlittlemips_vec},
    {"mips*-*-linux*", &kelv_elf32_tradbigmips_vec},
    {nullptr, nullptr},
};

void kelv_targets_reset_for_tests() { kelv_default_vector[0] = &kelv_elf32_tradlittlemips_vec; }

namespace {

// Exact vector names are tried before the configuration patterns. Patterns are tried in table
// order and the first match decides, so mips64*el-*-linux* must stand before mips*el-*-linux*, and
// the sysv4 row before the sysv row.
const kelv_target *find_target(const char *name) {
  for (const kelv_target *const *target = kelv_target_vector; *target != nullptr; ++target)
    if (strcmp(name, (*target)->name) == 0) return *target;

  for (const targmatch *match = kelv_target_match; match->triplet != nullptr; ++match) {
    // For example, "mips-dec-ultrix" matches the row mips*-dec-*, which has no vector, so match
    // steps down one row and yields ecoff_little_vec.
    if (fnmatch(match->triplet, name, 0) == 0) {
      while (match->vector == nullptr && match->triplet != nullptr) ++match;
      // A null vector at this point means the step down reached the closing row, and the name then
      // counts as unknown.
      if (match->vector != nullptr) return match->vector;
      break;
    }
  }

  kelv_set_error(kelv_error_invalid_target);
  return nullptr;
}

}  // namespace

// Sets abfd->xvec as well as returning the vector. On an unknown name it returns null with the
// error set by find_target and leaves xvec as it was.
const kelv_target *kelv_find_target(const char *target_name, kelv *abfd) {
  // The environment is consulted only when the caller passes no name; an explicit name, even
  // "default", takes precedence over it.
  const char *targname = target_name != nullptr ? target_name : getenv("ORVATARGET");

  if (targname == nullptr || strcmp(targname, "default") == 0) {
    abfd->target_defaulted = true;
    abfd->xvec = kelv_default_vector[0] != nullptr ? kelv_default_vector[0]
                                                   : kelv_target_vector[0];
    return abfd->xvec;
  }

  // Cleared before the lookup, so the flag is false even when the name turns out to be unknown.
  abfd->target_defaulted = false;
  const kelv_target *target = find_target(targname);
  if (target == nullptr) return nullptr;
  abfd->xvec = target;
  return target;
}

// The name must not be null, since it goes straight to strcmp. Patterns work here too, because the
// lookup is find_target; on failure the previous default stays in place.
bool kelv_set_default_target(const char *name) {
  if (kelv_default_vector[0] != nullptr && strcmp(name, kelv_default_vector[0]->name) == 0)
    return true;
  const kelv_target *target = find_target(name);
  if (target == nullptr) return false;
  kelv_default_vector[0] = target;
  return true;
}

const char **kelv_target_list() {
  size_t vec_length = 0;
  while (kelv_target_vector[vec_length] != nullptr) ++vec_length;
  // One extra slot holds the closing null. The array is a new heap block handed to the caller,
  // while the strings in it still belong to the vectors.
  auto **name_list =
      static_cast<const char **>(kelv_malloc((vec_length + 1) * sizeof(const char *)));
  if (name_list == nullptr) return nullptr;
  const char **name_ptr = name_list;
  for (size_t i = 0; i < vec_length; ++i) {
    const kelv_target *target = kelv_target_vector[i];
    // The first vector is listed once, at index 0; a later repeat of it would be skipped, so the
    // names can be fewer than the slots but not more.
    if (i == 0 || target != kelv_target_vector[0]) *name_ptr++ = target->name;
  }
  *name_ptr = nullptr;
  return name_list;
}

// Asks search_func about each vector in list order and stops at the first nonzero answer; null
// means that none was accepted.
const kelv_target *kelv_search_for_target(int (*search_func)(const kelv_target *, void *),
                                          void *data) {
  for (const kelv_target *const *target = kelv_target_vector; *target != nullptr; ++target)
    if (search_func(*target, data)) return *target;
  return nullptr;
}
