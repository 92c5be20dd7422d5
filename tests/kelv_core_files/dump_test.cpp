// kelv-dump --core on core files made here and on real ones that qemu's
// user-mode emulator writes for crashed MIPS programs, compared with what
// llvm-readelf shows in their notes and how the emulator ended.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <sstream>

#include "common/command.h"
#include "common/core_builder.h"
#include "core_test_util.h"

namespace {

class KelvDump : public KelvTest {};

// The status stays -1 unless the command's own status replaces it, so a run that never happened
// can't pass for an exit with 0 or 1.
struct Dump {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

// Standard error goes to a temporary file and is read back after the run, which keeps it apart
// from the output lines. The path is put between single quotes for the shell, so it must not
// contain one itself.
Dump kelv_dump(const std::string &path) {
  TempFile errs(std::string{});
  Dump d;
  std::string out = run_command(std::string(KELV_DUMP) + " --core '" + path + "' 2>'" + errs.path() + "'",
                                "", &d.status);
  d.out = lines_of(out);
  d.err = read_text(errs.path());
  return d;
}

TEST_F(KelvDump, PrintsTheCoreFactsAndTheSections) {
  // Two threads are numbered from 2001, so their registers appear as .reg/2001 and .reg/2002,
  // while the pid line shows 2002. The plain .reg comes right after the first thread's section.
  // The command's trailing blank is expected to be gone from the output.
  CoreBuilder b = linux_core(Abi::o32, true, 11, 2001, "crash", "./crash arg ", 2);
  TempFile file(b.build());
  Dump d = kelv_dump(file.path());
  EXPECT_EQ(d.status, 0) << d.err;
  std::ostringstream note;
  // The note section's size is taken from the builder after build() has run, so the expected text
  // follows the layout instead of repeating a fixed number.
  note << "note0 0x" << std::hex << b.note_size;
  std::vector<std::string> want = {"command: ./crash arg", "signal: 11", "pid: 2002",
                                   note.str(),             ".reg/2001 0xb4", ".reg 0xb4",
                                   ".reg/2002 0xb4",       ".auxv 0x10",     "load1 0x1000",
                                   "load2 0x0",            "load3 0x1000"};
  EXPECT_EQ(d.out, want);
}

TEST_F(KelvDump, ErrorsNameTheFile) {
  std::vector<uint8_t> img = linux_core(Abi::o32, false, 11, 1, "p", "p").build();
  img[52 + 16] = 8;  // the note segment cuts its first note's header
  TempFile truncated(img);
  TempFile text(std::string("not an object file\n"));
  struct {
    std::string path, message;
  } const cases[] = {
      {truncated.path(), "File truncated"},
      {text.path(), "File format not recognized"},
      {"/nonexistent/core", "No such file or directory"},
  };
  for (const auto &c : cases) {
    Dump d = kelv_dump(c.path);
    EXPECT_EQ(d.status, 1);
    // A refused file must give no partial output: all three cases fail before the first fact is
    // printed.
    EXPECT_TRUE(d.out.empty());
    EXPECT_EQ(d.err, "kelv-dump: " + c.path + ": " + c.message + "\n");
  }
}

// The bytes of a note's descriptor as llvm-readelf -n prints them.
std::vector<uint8_t> readelf_note(const std::string &core, const std::string &type) {
  std::vector<std::string> lines = lines_of(run_command(std::string(LLVM_READELF) + " -n '" + core + "'"));
  for (std::size_t i = 0; i + 1 < lines.size(); i++) {
    if (lines[i].find(type) == std::string::npos) continue;
    std::size_t colon = lines[i + 1].find("description data:");
    if (colon == std::string::npos) continue;
    // "description data:" is 17 characters long, so the stream starts at the first hex pair.
    std::istringstream hex(lines[i + 1].substr(colon + 17));
    std::vector<uint8_t> bytes;
    for (std::string byte; hex >> byte;) bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return bytes;
  }
  return {};
}

// Returns an empty string when the directory can't be opened or has no match. With several matches
// the last one read wins, so the directory should hold the core of a single run.
std::string core_in(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  std::string found;
  for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;) {
    std::string n = e->d_name;
    // The name must be longer than the suffix, so a file called just ".core" doesn't count.
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".core") == 0) found = dir + "/" + n;
  }
  if (d != nullptr) closedir(d);
  return found;
}

TEST_F(KelvDump, RealQemuCoresAgreeWithReadelf) {
  if (std::string(QEMU_MIPSEL).empty() || std::string(QEMU_MIPS).empty())
    GTEST_SKIP() << "qemu-mipsel and qemu-mips are needed to make real core files";
  struct {
    const char *kind;
    int signal;
  } const kinds[] = {{"segv", 11}, {"ill", 4}, {"abrt", 6}, {"break", 5}};
  for (const auto &k : kinds) {
    for (bool big : {false, true}) {
      std::string prog = std::string(CRASH_DIR) + "/crash_" + k.kind + (big ? "_eb" : "_el");
      SCOPED_TRACE(prog);
      // Each run gets its own directory and works inside it, so the core found there belongs to
      // this program and not to an earlier one.
      TempDir tmp("kelv_core");
      const std::string &dir = tmp.path();
      int shell_status = -1;
      // The core size limit is raised in the same shell that starts the emulator, because the
      // limit is inherited by child processes and a limit of 0 would suppress the core.
      run_command("cd '" + dir + "' && ulimit -c unlimited && " + (big ? QEMU_MIPS : QEMU_MIPSEL) +
                      " '" + prog + "' >/dev/null 2>&1",
                  "", &shell_status);
      // A shell reports death by signal as 128 plus its number: 139 for signal 11.
      EXPECT_EQ(shell_status, 128 + k.signal);  // the emulator died by the signal
      std::string core = core_in(dir);
      ASSERT_FALSE(core.empty()) << "no core file in " << dir;

      std::vector<uint8_t> status = readelf_note(core, "NT_PRSTATUS");
      std::vector<uint8_t> info = readelf_note(core, "NT_PRPSINFO");
      // These are the o32 note sizes, and the fixed offsets below hold only for them: signal at
      // 12, pid at 24, and the arguments in the last 80 bytes, from 48 to 128.
      ASSERT_EQ(status.size(), 256u);
      ASSERT_EQ(info.size(), 128u);
      int signal = static_cast<int>(get_uint(status, 12, 2, big));
      auto pid = static_cast<unsigned>(get_uint(status, 24, 4, big));
      std::string command(info.begin() + 48, info.end());
      command = command.substr(0, command.find('\0'));
      // One trailing blank is dropped, as kelv-dump does, or the command lines would differ.
      if (!command.empty() && command.back() == ' ') command.pop_back();
      EXPECT_EQ(signal, k.signal);

      Dump d = kelv_dump(core);
      ASSERT_EQ(d.status, 0) << d.err;
      ASSERT_GE(d.out.size(), 3u);
      EXPECT_EQ(d.out[0], "command: " + command);
      EXPECT_EQ(d.out[1], "signal: " + std::to_string(signal));
      EXPECT_EQ(d.out[2], "pid: " + std::to_string(pid));
      // The registers of the status note: 180 bytes, 0xb4.
      std::vector<std::string> &out = d.out;
      EXPECT_NE(std::find(out.begin(), out.end(), ".reg 0xb4"), out.end());
      EXPECT_NE(std::find(out.begin(), out.end(), ".reg/" + std::to_string(pid) + " 0xb4"), out.end());
    }
  }
}

}  // namespace
