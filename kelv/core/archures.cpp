// Architecture lookup: the list of architecture chains (one, the MIPS chain),
// lookup by number and by name, and compatibility.
#include "core/libkelv.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "safe-ctype.h"

// Keeps architecture descriptors in null-terminated chains and answers questions about them by
// walking those chains in order, so the first entry that fits wins. A search goes either by
// architecture and machine number or by name, where each entry's own scan hook judges the string.
// The chosen entry is stored on the descriptor as a plain pointer, which the accessors read
// without a null check. This fallback entry stands in when a search by number fails, so that
// pointer stays usable.
const kelv_arch_info_type kelv_default_arch_struct = {
    32, 32, 8, kelv_arch_unknown, 0, "unknown", "unknown", 2, true,
    kelv_default_compatible, kelv_default_scan, nullptr};

// The chain heads of every architecture, each defined in its back end's
// folder.
extern const kelv_arch_info_type kelv_mips_arch;

// The walks below stop at the null entry, so a new chain head must go before it.
const kelv_arch_info_type *const kelv_archures_list[] = {&kelv_mips_arch, nullptr};

// ---------------------------------------------------------------------------
// Descriptor accessors
// ---------------------------------------------------------------------------

const kelv_arch_info_type *kelv_get_arch_info(kelv *abfd) { return abfd->arch_info; }
void kelv_set_arch_info(kelv *abfd, const kelv_arch_info_type *arg) { abfd->arch_info = arg; }
kelv_architecture kelv_get_arch(kelv *abfd) { return abfd->arch_info->arch; }
unsigned long kelv_get_mach(kelv *abfd) { return abfd->arch_info->mach; }
const char *kelv_printable_name(kelv *abfd) { return abfd->arch_info->printable_name; }
unsigned int kelv_arch_bits_per_byte(kelv *abfd) {
  return static_cast<unsigned int>(abfd->arch_info->bits_per_byte);
}
unsigned int kelv_arch_bits_per_address(kelv *abfd) {
  return static_cast<unsigned int>(abfd->arch_info->bits_per_address);
}

// ---------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------

const kelv_arch_info_type *kelv_lookup_arch(kelv_architecture arch, unsigned long machine) {
  // Machine 0 also accepts the entry marked as default, so a caller can ask for an architecture
  // without naming a machine.
  for (const kelv_arch_info_type *const *app = kelv_archures_list; *app != nullptr; ++app)
    for (const kelv_arch_info_type *ap = *app; ap != nullptr; ap = ap->next)
      if (ap->arch == arch && (ap->mach == machine || (machine == 0 && ap->the_default)))
        return ap;
  return nullptr;
}

// On failure the descriptor gets the fallback entry rather than null, so the accessors still work
// after a false return.
bool kelv_default_set_arch_mach(kelv *abfd, kelv_architecture arch, unsigned long mach) {
  abfd->arch_info = kelv_lookup_arch(arch, mach);
  if (abfd->arch_info != nullptr) return true;
  abfd->arch_info = &kelv_default_arch_struct;
  kelv_set_error(kelv_error_bad_value);
  return false;
}

const char *kelv_printable_arch_mach(kelv_architecture arch, unsigned long machine) {
  const kelv_arch_info_type *ap = kelv_lookup_arch(arch, machine);
  return ap != nullptr ? ap->printable_name : "UNKNOWN!";
}

// A byte of 8 bits gives 1 and one of 16 bits gives 2; a pair that is not found counts as 1.
unsigned int kelv_arch_mach_octets_per_byte(kelv_architecture arch, unsigned long mach) {
  const kelv_arch_info_type *ap = kelv_lookup_arch(arch, mach);
  return ap != nullptr ? static_cast<unsigned int>(ap->bits_per_byte / 8) : 1;
}

unsigned int kelv_octets_per_byte(kelv *abfd) {
  return kelv_arch_mach_octets_per_byte(kelv_get_arch(abfd), kelv_get_mach(abfd));
}

const kelv_arch_info_type *kelv_scan_arch(const char *string) {
  for (const kelv_arch_info_type *const *app = kelv_archures_list; *app != nullptr; ++app)
    for (const kelv_arch_info_type *ap = *app; ap != nullptr; ap = ap->next)
      if (ap->scan(ap, string)) return ap;
  return nullptr;
}

// Returns a null-terminated array that the caller frees. The strings in it belong to the
// architecture entries and must not be freed.
const char **kelv_arch_list() {
  size_t vec_length = 0;
  for (const kelv_arch_info_type *const *app = kelv_archures_list; *app != nullptr; ++app)
    for (const kelv_arch_info_type *ap = *app; ap != nullptr; ap = ap->next) ++vec_length;

  // One slot more than the count, for the closing null.
  auto **name_list =
      static_cast<const char **>(kelv_malloc((vec_length + 1) * sizeof(const char *)));
  if (name_list == nullptr) return nullptr;
  const char **name_ptr = name_list;
  for (const kelv_arch_info_type *const *app = kelv_archures_list; *app != nullptr; ++app)
    for (const kelv_arch_info_type *ap = *app; ap != nullptr; ap = ap->next)
      *name_ptr++ = ap->printable_name;
  *name_ptr = nullptr;
  return name_list;
}

const kelv_arch_info_type *kelv_arch_get_compatible(const kelv *abfd, const kelv *bbfd,
                                                    bool accept_unknowns) {
  // The side whose architecture is unknown, if either is; the first argument is taken when both
  // are.
  const kelv *ubfd = nullptr;
  if (abfd->arch_info->arch == kelv_arch_unknown)
    ubfd = abfd;
  else if (bbfd->arch_info->arch == kelv_arch_unknown)
    ubfd = bbfd;
  if (ubfd != nullptr) {
    // An unknown side is accepted at the caller's wish or when its target is "binary", and the
    // result is then the unknown entry itself, not the known side's.
    if (accept_unknowns || (ubfd->xvec != nullptr && strcmp(ubfd->xvec->name, "binary") == 0))
      return ubfd->arch_info;
    return nullptr;
  }
  return abfd->arch_info->compatible(abfd->arch_info, bbfd->arch_info);
}

// Entries agree only with the same architecture and word size, and the higher machine number wins:
// 3000 with 4000 gives 4000. Equal numbers give the first argument.
const kelv_arch_info_type *kelv_default_compatible(const kelv_arch_info_type *a,
                                                   const kelv_arch_info_type *b) {
  if (a->arch != b->arch) return nullptr;
  if (a->bits_per_word != b->bits_per_word) return nullptr;
  if (a->mach > b->mach) return a;
  if (b->mach > a->mach) return b;
  return a;
}

namespace {

// Numbers accepted after an architecture name, as (architecture, machine).
struct number_row {
  unsigned long number;
  kelv_architecture arch;
  unsigned long machine;
};
// Several numbers may name one machine, as 4 and 68020 do, but no number appears twice, so the
// first hit settles the search.
constexpr number_row scan_numbers[] = {
    {1, kelv_arch_m68k, 1},          {3, kelv_arch_m68k, 3},
    {4, kelv_arch_m68k, 4},          {5, kelv_arch_m68k, 5},
    {6, kelv_arch_m68k, 6},          {7, kelv_arch_m68k, 7},
    {8, kelv_arch_m68k, 8},          {3000, kelv_arch_mips, 3000},
    {4000, kelv_arch_mips, 4000},    {5200, kelv_arch_m68k, 9},
    {5206, kelv_arch_m68k, 10},      {5307, kelv_arch_m68k, 11},
    {5407, kelv_arch_m68k, 12},      {6000, kelv_arch_rs6000, 6000},
    {7410, kelv_arch_sh, 45},        {7708, kelv_arch_sh, 48},
    {7729, kelv_arch_sh, 61},        {7750, kelv_arch_sh, 64},
    {32000, kelv_arch_we32k, 32000}, {68000, kelv_arch_m68k, 1},
    {68010, kelv_arch_m68k, 3},      {68020, kelv_arch_m68k, 4},
    {68030, kelv_arch_m68k, 5},      {68040, kelv_arch_m68k, 6},
    {68060, kelv_arch_m68k, 7},      {68332, kelv_arch_m68k, 8},
};

}  // namespace

bool kelv_default_scan(const kelv_arch_info_type *info, const char *string) {
  // Exact names, ignoring case.
  if (strcasecmp(string, info->arch_name) == 0 && info->the_default) return true;
  if (strcasecmp(string, info->printable_name) == 0) return true;

  // The architecture name followed by the machine part of the printable
  // name, with or without a ':' ("mips4000" for "mips:4000").
  const char *printable_name_colon = strchr(info->printable_name, ':');
  // Without a colon in the printable name, the string may be the architecture name, an optional
  // ':' and then the whole printable name.
  if (printable_name_colon == nullptr) {
    size_t strlen_arch_name = strlen(info->arch_name);
    if (strncasecmp(string, info->arch_name, strlen_arch_name) == 0) {
      const char *rest = string + strlen_arch_name;
      if (*rest == ':') ++rest;
      if (strcasecmp(rest, info->printable_name) == 0) return true;
    }
  } else {
    size_t colon_index = static_cast<size_t>(printable_name_colon - info->printable_name);
    // For "mips:4000" the colon is at index 4, so "mips4000" matches on its first 4 characters and
    // then on "4000" after the colon.
    if (strncasecmp(string, info->printable_name, colon_index) == 0 &&
        strcasecmp(string + colon_index, info->printable_name + colon_index + 1) == 0)
      return true;
  }

  // A number after an optional architecture-name prefix and ':'.
  const char *ptr_src = info->arch_name;
  const char *ptr_tst = string;
  // Unlike the tests above, this prefix match respects case. It may stop at once, which lets a
  // bare "4000" through to the number search.
  while (*ptr_src != '\0' && *ptr_src == *ptr_tst) {
    ++ptr_src;
    ++ptr_tst;
  }
  if (*ptr_tst == ':') ++ptr_tst;
  // Nothing left after the prefix names no machine, so only the default entry accepts it.
  if (*ptr_tst == '\0') return info->the_default;

  unsigned long number = 0;
  // Digits beyond what a machine number can be never match a row.
  for (; ISDIGIT(*ptr_tst); ++ptr_tst) {
    // Tested before multiplying, so the value stays at or below 1000000009 and cannot overflow
    // even a 32-bit long.
    if (number > 100000000ul) return false;
    number = number * 10 + static_cast<unsigned long>(*ptr_tst - '0');
  }

  // The row must match this entry in both architecture and machine: 4000 is accepted only by the
  // MIPS entry with machine 4000.
  for (const number_row &row : scan_numbers)
    if (row.number == number) return row.arch == info->arch && row.machine == info->mach;
  return false;
}
