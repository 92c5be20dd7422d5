// ELF core files made in the tests, laid out as qemu's user-mode emulator
// writes them for a crashed Linux process: the file header, the program
// headers (the note segment first, then one loadable segment per memory
// area), the notes right after the headers, and the memory areas at
// page-aligned offsets. The layout was checked against real qemu-mipsel and
// qemu-mips cores with llvm-readelf -h -l -n.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CoreNote {
  std::string name;  // written with its terminator; namesz counts it
  uint32_t type = 0;
  std::vector<uint8_t> desc;
};

struct CoreSegment {
  uint64_t vaddr = 0;
  std::vector<uint8_t> data;  // the file bytes
  uint64_t memsz = 0;         // at least data.size()
  uint32_t flags = 6;         // PF_R | PF_W
};

struct CoreBuilder {
  bool is64 = false;
  bool big = false;
  uint16_t machine = 8;  // EM_MIPS
  uint16_t type = 4;     // ET_CORE
  uint32_t flags = 0;
  std::vector<CoreNote> notes;
  std::vector<CoreSegment> segments;
  std::vector<uint8_t> raw_notes;  // note records appended as they are

  std::vector<uint8_t> build();
  // Set by build(): where the note segment starts and how long it is.
  uint64_t note_offset = 0, note_size = 0;
  std::size_t phdr_size() const { return is64 ? 56 : 32; }
};

// The Linux MIPS process records of the three ABIs, as the kernel and qemu
// write them.
enum class Abi { o32, n32, n64 };
std::vector<uint8_t> prstatus_desc(Abi abi, bool big, int signal, uint32_t pid, uint8_t reg_fill);
std::vector<uint8_t> psinfo_desc(Abi abi, const std::string &fname, const std::string &args);
// Where the register block of a process-status note lies and how long it is.
std::size_t prstatus_reg_offset(Abi abi);
std::size_t prstatus_reg_size(Abi abi);

// A core of one process as qemu writes it: a status note per thread (pid,
// pid + 1, ...), the process information, the auxiliary vector, and a text
// page and a stack page.
CoreBuilder linux_core(Abi abi, bool big, int signal, uint32_t pid, const std::string &fname,
                       const std::string &args, int threads = 1);
