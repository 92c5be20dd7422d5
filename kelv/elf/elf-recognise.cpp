// The steps the ELF object and core-file recognisers share.
#include "elf/elf-recognise.h"

namespace {

// The identification bytes: the magic, the class, the data encoding of the
// vector's byte order and, for an object, the current version.
bool ident_ok(const unsigned char *x_ehdr, const elf_ident_rules &rules,
              const kelv_target *target) {
  const bool core = rules.format == kelv_core;
  if (x_ehdr[EI_MAG0] != ELFMAG0 || x_ehdr[EI_MAG1] != ELFMAG1 || x_ehdr[EI_MAG2] != ELFMAG2 ||
      x_ehdr[EI_MAG3] != ELFMAG3 || (!core && x_ehdr[EI_VERSION] != EV_CURRENT) ||
      x_ehdr[EI_CLASS] != rules.elfclass)
    return false;
  const kelv_endian order = core ? target->byteorder : target->header_byteorder;
  // The data byte must name the byte order chosen above: an ELFDATA2LSB file passes only when that
  // order is little-endian. A value that is neither LSB nor MSB falls through to the final
  // refusal.
  if (x_ehdr[EI_DATA] == ELFDATA2LSB) return order == KELV_ENDIAN_LITTLE;
  if (x_ehdr[EI_DATA] == ELFDATA2MSB) return order == KELV_ENDIAN_BIG;
  return false;
}

// True when a listed vector with a specific ELF back end claims the machine.
bool machine_claimed_elsewhere(unsigned int machine) {
  for (const kelv_target *const *t = kelv_target_vector; *t != nullptr; t++) {
    if ((*t)->flavour != kelv_target_elf_flavour) continue;
    auto back = static_cast<const elf_backend_data *>((*t)->backend_data);
    if (back == nullptr) continue;
    // An alternate code of 0 means there is none, so it is tested before it is compared; otherwise
    // machine 0 would match a back end that leaves its alternates unset.
    if (back->elf_machine_code == static_cast<int>(machine) ||
        (back->elf_machine_alt1 != 0 && back->elf_machine_alt1 == static_cast<int>(machine)) ||
        (back->elf_machine_alt2 != 0 && back->elf_machine_alt2 == static_cast<int>(machine)))
      return true;
  }
  return false;
}

}  // namespace

bool elf_recognition::start(const elf_ident_rules &rules) {
  // The larger of the two ELF file headers, the 64-bit one, takes 64 bytes; the 32-bit one takes
  // 52.
  constexpr std::size_t max_ehdr = 64;
  unsigned char x_ehdr[max_ehdr];
  if (rules.sizeof_ehdr > max_ehdr) _kelv_abort("elf_recognition::start");
  // A file too short for the header is not one of ours; a host failure is.
  if (kelv_bread(x_ehdr, rules.sizeof_ehdr, abfd_) != rules.sizeof_ehdr)
    return kelv_get_error() == kelv_error_system_call ? false : _kelv_elf_wrong_format();
  const kelv_target *target = abfd_->xvec;
  // The identification is tested before anything is saved, so a refused file leaves the
  // descriptor's format data untouched.
  if (!ident_ok(x_ehdr, rules, target)) return _kelv_elf_wrong_format();

  preserve_.marker = nullptr;
  if (!kelv_preserve_save(abfd_, &preserve_)) return false;
  // Set only once the save has succeeded, so the destructor never restores from an unfilled
  // preserve_. From here on, a failure in this method or in a later test of the caller gives the
  // descriptor back.
  saved_ = true;
  // The header is swapped into the ELF data, so the format hook has to run before swap_ehdr_in.
  if (!target->_kelv_set_format[rules.format](abfd_)) return false;
  preserve_.marker = abfd_->tdata.any;
  rules.swap_ehdr_in(abfd_, x_ehdr, elf_elfheader(abfd_));
  return true;
}

const kelv_target *elf_recognition::accept() {
  kelv_preserve_finish(abfd_, &preserve_);
  // Stops the destructor from restoring the state that was just finished with.
  accepted_ = true;
  return abfd_->xvec;
}

bool _kelv_elf_wrong_format() {
  kelv_set_error(kelv_error_wrong_format);
  return false;
}

bool _kelv_elf_check_machine(const elf_backend_data *ebd, unsigned int machine) {
  if (ebd->elf_machine_code == static_cast<int>(machine) ||
      (ebd->elf_machine_alt1 != 0 && static_cast<int>(machine) == ebd->elf_machine_alt1) ||
      (ebd->elf_machine_alt2 != 0 && static_cast<int>(machine) == ebd->elf_machine_alt2))
    return true;
  // None of the back end's own codes matched. A specific back end refuses at once; a generic one
  // (EM_NONE) goes on to search the vectors, so it takes machine 62 only if no listed ELF back end
  // names 62.
  if (ebd->elf_machine_code != EM_NONE || machine_claimed_elsewhere(machine))
    return _kelv_elf_wrong_format();
  return true;
}

bool _kelv_elf_set_arch(kelv *abfd, const elf_backend_data *ebd) {
  // The architecture is tried for a generic back end too, but there a failure is ignored.
  return kelv_default_set_arch_mach(abfd, ebd->arch, 0) || ebd->elf_machine_code == EM_NONE;
}

bool _kelv_elf_check_backend(kelv *abfd, const elf_backend_data *ebd) {
  if (ebd->elf_backend_object_p != nullptr && !ebd->elf_backend_object_p(abfd))
    return _kelv_elf_wrong_format();
  return true;
}

bool _kelv_elf_read_phdrs(kelv *abfd, const Elf_Internal_Ehdr &eh, std::size_t sizeof_phdr,
                          void (*swap_phdr_in)(kelv *, const unsigned char *, Elf_Internal_Phdr *),
                          Elf_Internal_Phdr **out) {
  *out = nullptr;
  kelv_size_type count = eh.e_phnum;
  kelv_heap_ptr<unsigned char> raw = _kelv_malloc_read_at(abfd, eh.e_phoff, count * sizeof_phdr);
  if (raw == nullptr) return false;
  if (count == 0) return true;
  // The swapped array is allocated from the descriptor and outlives this call, while the raw bytes
  // are freed on return. Until the swap is complete *out stays null, so a failure hands out no
  // partial table.
  auto phdrs = static_cast<Elf_Internal_Phdr *>(kelv_alloc(abfd, count * sizeof(Elf_Internal_Phdr)));
  if (phdrs == nullptr) return false;
  for (kelv_size_type i = 0; i < count; i++) swap_phdr_in(abfd, raw.get() + i * sizeof_phdr, &phdrs[i]);
  *out = phdrs;
  return true;
}
