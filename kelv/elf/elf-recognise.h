// The steps the ELF recognisers of objects and of core files share: the
// file header read and its identification tested, the format taken and
// given back when a later test refuses the file, the machine, architecture
// and back-end tests, and the program header table.
#ifndef ELF_RECOGNISE_H
#define ELF_RECOGNISE_H

#include "elf/elf-kelv.h"

// What a recogniser asks of the file header.
struct elf_ident_rules {
  unsigned char elfclass;
  std::size_t sizeof_ehdr;
  // kelv_object, or kelv_core: a core's version byte is not tested (some
  // dumpers leave it 0) and its byte order is the vector's data order, an
  // object's the vector's header order.
  kelv_format format;
  void (*swap_ehdr_in)(kelv *, const unsigned char *, Elf_Internal_Ehdr *);
};

// One recognition attempt. start() reads and tests the identification,
// takes the format and swaps the header into the ELF data; unless accept()
// ends the attempt, the descriptor is given back as it was before it.
class elf_recognition {
 public:
  explicit elf_recognition(kelv *abfd) : abfd_(abfd) {}
  elf_recognition(const elf_recognition &) = delete;
  elf_recognition &operator=(const elf_recognition &) = delete;
  ~elf_recognition() {
    if (saved_ && !accepted_) kelv_preserve_restore(abfd_, &preserve_);
  }

  // False with the error set: wrong_format for a file that is not ELF of
  // the vector's class and byte order (or too short to tell).
  bool start(const elf_ident_rules &rules);
  // The recogniser's result: the vector, the descriptor keeping what the
  // attempt made of it.
  const kelv_target *accept();

 private:
  kelv *abfd_;
  kelv_preserve preserve_{};
  bool saved_ = false, accepted_ = false;
};

// The checks below return false with the error set.
// Sets wrong_format.
bool _kelv_elf_wrong_format();
// The header's machine is the back end's, or, for a generic back end, one
// that no specific back end claims; else wrong_format.
bool _kelv_elf_check_machine(const elf_backend_data *ebd, unsigned int machine);
// The back end's architecture; only a generic back end may go without.
bool _kelv_elf_set_arch(kelv *abfd, const elf_backend_data *ebd);
// The back end's own test of the descriptor; a refusal is wrong_format.
bool _kelv_elf_check_backend(kelv *abfd, const elf_backend_data *ebd);
// The header's program header table, checked against the file (even when
// empty) and swapped into a pool array: *out, null for none.
bool _kelv_elf_read_phdrs(kelv *abfd, const Elf_Internal_Ehdr &eh, std::size_t sizeof_phdr,
                          void (*swap_phdr_in)(kelv *, const unsigned char *, Elf_Internal_Phdr *),
                          Elf_Internal_Phdr **out);

#endif
