// Dynamic programs and a shared library linked against the Debian MIPS
// cross C library (its crt files, libc.so.6, libc_nonshared.a, ld.so.1,
// the compiler's crtbegin/crtend and libgcc, libstdc++ for C++), once by
// kelv-link and once by ld.lld from the same objects, in both byte orders.
// Each runs under qemu with the real loader: kelv-link's output prints and
// exits as its ld.lld twin does. kelv-link's outputs also load as the
// loader wants them (headers in the first load segment at 0x400000 or 0,
// no page shared by two load segments) and llvm-readelf reads them without
// a warning, but for the DT_REL of 0 of a program without dynamic
// relocations. Where the cross libraries or qemu are missing, the tests
// skip (scripts/ensure-tools installs them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/command.h"
#include "common/files.h"

namespace {

namespace fs = std::filesystem;

struct Order {
  const char *name;
  const char *triple;
  const char *qemu;
};

constexpr Order orders[] = {
    {"el", "mipsel-linux-gnu", QEMU_MIPSEL},
    {"eb", "mips-linux-gnu", QEMU_MIPS},
};

void PrintTo(const Order &o, std::ostream *os) { *os << o.triple; }

struct Outcome {
  std::string out;
  int status = -1;
};

// The lines of a tool's messages other than the one allowed warning.
std::string unexpected_warnings(const std::string &messages) {
  std::string others;
  for (const std::string &l : lines_of(messages))
    if (l.find("unable to parse DT_REL: virtual address is not in any segment: 0x0") ==
        std::string::npos)
      others += l + "\n";
  return others;
}

// The load segments of an ELF32 file and where its program headers are
// loaded; a file that is not ELF32 fails the test.
struct Segments {
  struct Load {
    uint32_t offset, vaddr, filesz, memsz, flags;
  };
  std::vector<Load> loads;
  bool has_phdr = false;
  uint32_t phdr_vaddr = 0, phdr_size = 0;

  explicit Segments(const std::string &path) {
    const std::vector<uint8_t> b = read_file(path);
    if (b.size() < 52 || b[0] != 0x7f || b[4] != 1) {
      ADD_FAILURE() << path << " is no ELF32 file";
      return;
    }
    const bool big = b[5] == 2;
    const uint32_t phoff = get32(b, 28, big);
    const uint16_t phentsize = get16(b, 42, big), phnum = get16(b, 44, big);
    if (phentsize < 32 || phoff + uint64_t{phnum} * phentsize > b.size()) {
      ADD_FAILURE() << path << ": program headers outside the file";
      return;
    }
    for (uint16_t i = 0; i < phnum; ++i) {
      const uint32_t h = phoff + i * uint32_t{phentsize};
      const uint32_t type = get32(b, h, big);
      if (type == 1)
        loads.push_back({get32(b, h + 4, big), get32(b, h + 8, big), get32(b, h + 16, big),
                         get32(b, h + 20, big), get32(b, h + 24, big)});
      if (type == 6) {
        has_phdr = true;
        phdr_vaddr = get32(b, h + 8, big);
        phdr_size = get32(b, h + 16, big);
      }
    }
  }
};

constexpr uint32_t page = 0x1000, PF_W = 2;

// What the C library's loader asks of an output: the first load segment
// maps the file from its start (so the headers too) at `base`, the program
// headers lie in it, every segment's address and offset agree within a
// page, and no page belongs to two segments. The first one, with the code,
// is not writable; the data is in a later one.
void expect_loadable(const std::string &path, uint32_t base) {
  SCOPED_TRACE(path);
  const Segments s(path);
  ASSERT_FALSE(s.loads.empty());
  const Segments::Load &first = s.loads.front();
  EXPECT_EQ(first.offset, 0u);
  EXPECT_EQ(first.vaddr, base);
  EXPECT_EQ(first.flags & PF_W, 0u);
  EXPECT_TRUE(s.loads.size() > 1 && (s.loads.back().flags & PF_W) != 0);
  if (s.has_phdr) {
    EXPECT_GE(s.phdr_vaddr, first.vaddr);
    EXPECT_LE(s.phdr_vaddr + s.phdr_size, first.vaddr + first.filesz);
  }
  for (size_t i = 0; i < s.loads.size(); ++i) {
    const Segments::Load &l = s.loads[i];
    EXPECT_EQ((l.vaddr - l.offset) % page, 0u) << "segment " << i;
    if (i > 0) {
      const Segments::Load &p = s.loads[i - 1];
      EXPECT_LT((p.vaddr + p.memsz - 1) / page, l.vaddr / page)
          << "segments " << i - 1 << ", " << i;
    }
  }
}

class LibcLink : public ::testing::TestWithParam<Order> {
 protected:
  void SetUp() override {
    const Order &o = GetParam();
    lib_ = std::string("/usr/") + o.triple + "/lib/";
    for (const char *f : {"crt1.o", "crti.o", "crtn.o", "libc.so.6", "libc_nonshared.a", "ld.so.1",
                          "libm.so.6", "libgcc_s.so.1", "libstdc++.so.6"})
      if (access((lib_ + f).c_str(), R_OK) != 0) GTEST_SKIP() << "no " << lib_ << f << missing_note;
    gcc_ = newest_gcc_dir(std::string("/usr/lib/gcc-cross/") + o.triple);
    if (gcc_.empty())
      GTEST_SKIP() << "no compiler support libraries for " << o.triple << missing_note;
    if (access(o.qemu, X_OK) != 0) GTEST_SKIP() << "no qemu for " << o.triple << missing_note;
    if (access(obj("cstd").c_str(), R_OK) != 0)
      GTEST_SKIP() << "test objects not built (no cross headers when configured)";
  }

  static constexpr const char *missing_note = " (scripts/ensure-tools installs it)";

  // The directory of the newest compiler version that has crtbegin.o.
  static std::string newest_gcc_dir(const std::string &root) {
    std::error_code ec;
    std::string best;
    int best_version = -1;
    for (const auto &e : fs::directory_iterator(root, ec)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      if (!fs::exists(e.path() / "crtbegin.o") || !fs::exists(e.path() / "libgcc.a")) continue;
      const int v = std::stoi(name);
      if (v > best_version) {
        best_version = v;
        best = e.path().string() + "/";
      }
    }
    return best;
  }

  std::string obj(const std::string &name) const {
    return std::string(LIBC_OBJ_DIR) + "/" + name + "_" + GetParam().name + ".o";
  }

  // The C library after the objects, as a compiler driver passes it.
  std::string libc() const {
    return " " + lib_ + "libc.so.6 " + lib_ + "libc_nonshared.a " + lib_ + "ld.so.1 " + gcc_ +
           "libgcc.a";
  }
  std::string cxx_libs() const {
    return " " + lib_ + "libstdc++.so.6 " + lib_ + "libm.so.6 " + lib_ + "libgcc_s.so.1";
  }
  // A dynamic executable's inputs around `middle`.
  std::string program_inputs(const std::string &middle) const {
    return " " + lib_ + "crt1.o " + lib_ + "crti.o " + gcc_ + "crtbegin.o" + middle + libc() + " " +
           gcc_ + "crtend.o " + lib_ + "crtn.o";
  }
  std::string library_inputs(const std::string &middle) const {
    return " " + lib_ + "crti.o " + gcc_ + "crtbeginS.o" + middle + libc() + " " + gcc_ +
           "crtendS.o " + lib_ + "crtn.o";
  }

  // Runs a linker; its messages, which must be none, fail the test.
  void link(const std::string &linker, const std::string &args) {
    TempFile err(std::string{});
    int status = -1;
    run_command(linker + " " + args + " 2> '" + err.path() + "'", "", &status);
    EXPECT_EQ(status, 0) << linker << args;
    EXPECT_EQ(read_text(err.path()), "") << linker << args;
  }
  // kelv-link and ld.lld, as the compiler driver would run each for a
  // program (the start files want __gnu_local_gp, a second name of _gp,
  // which ld.lld makes itself).
  void link_program(const std::string &out, const std::string &middle, bool kelv,
                    const std::string &options = "") {
    const std::string common = " " + options +
                               " --dynamic-linker /lib/ld.so.1 --eh-frame-hdr -o '" + out + "'" +
                               program_inputs(middle);
    if (kelv)
      link(KELV_LINK, "--defsym __gnu_local_gp=_gp" + common);
    else
      link(MIPS_LLD, common);
  }

  Outcome run(const std::string &exe, const std::string &library_dir = "") const {
    const Order &o = GetParam();
    std::string cmd = std::string(o.qemu) + " -L /usr/" + o.triple;
    if (!library_dir.empty()) cmd += " -E LD_LIBRARY_PATH=" + library_dir;
    Outcome r;
    r.out = run_command(cmd + " '" + exe + "' 2>&1", "", &r.status);
    return r;
  }

  static void expect_readelf_clean(const std::string &path) {
    TempFile err(std::string{});
    int status = -1;
    run_command(std::string(LLVM_READELF) + " -a --dyn-syms '" + path + "' 2> '" + err.path() + "'",
                "", &status);
    EXPECT_EQ(status, 0) << path;
    EXPECT_EQ(unexpected_warnings(read_text(err.path())), "") << "llvm-readelf on " << path;
  }

  std::string lib_, gcc_;
};

struct Program {
  const char *name;
  std::vector<const char *> objects;
  bool cxx;
  int status;                // of the ld.lld twin, so that a twin that broke shows
  const char *options = "";  // for both linkers
};

const Program programs[] = {
    {"c, constructors in .init_array", {"cstd", "hooks"}, false, 8},
    {"c, constructors in .ctors", {"cstd_ctors", "hooks"}, false, 8},
    {"c, other init and fini functions",
     {"cstd", "hooks"},
     false,
     8,
     "-init other_init -fini other_fini"},
    {"c++", {"cxx"}, true, 2},
};

TEST_P(LibcLink, ProgramsRunAsTheirLldTwins) {
  TempDir dir("libc_link");
  int n = 0;
  for (const Program &p : programs) {
    SCOPED_TRACE(p.name);
    ++n;
    std::string middle;
    for (const char *o : p.objects) middle += " " + obj(o);
    if (p.cxx) middle += cxx_libs();
    const std::string kelv = dir.file(std::to_string(n) + ".kelv");
    const std::string lld = dir.file(std::to_string(n) + ".lld");
    link_program(kelv, middle, true, p.options);
    link_program(lld, middle, false, p.options);
    const Outcome want = run(lld);
    EXPECT_EQ(want.status, p.status) << want.out;
    EXPECT_NE(want.out.find("end\n"), std::string::npos) << want.out;
    const Outcome got = run(kelv);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.status, want.status);
    expect_loadable(kelv, 0x400000);
    expect_readelf_clean(kelv);
  }
}

// The defined dynamic symbols of a shared object with their versions
// ("k_add@@K_1.0"), leaving out the absolute symbols that name versions.
std::set<std::string> versioned_definitions(const std::string &path) {
  std::set<std::string> out;
  for (const std::string &l : lines_of(
           run_command(std::string(LLVM_READELF) + " --dyn-syms '" + path + "' 2>/dev/null"))) {
    std::vector<std::string> f;
    std::istringstream in(l);
    for (std::string w; in >> w;) f.push_back(w);
    if (f.size() == 8 && (f[4] == "GLOBAL" || f[4] == "WEAK") && f[6] != "UND" && f[6] != "ABS")
      out.insert(f[7]);
  }
  return out;
}

// libk, linked with the crt files, a soname and a version script, by each
// linker; a program of it, linked by each linker against each library.
TEST_P(LibcLink, SharedLibraryOfOurOwn) {
  TempDir dir("libc_link_so");
  const std::string kelv_dir = dir.path() + "/kelv", lld_dir = dir.path() + "/lld";
  fs::create_directory(kelv_dir);
  fs::create_directory(lld_dir);
  const std::string so_args = " -shared -soname libk.so.1 --version-script " LIBK_MAP " -o '";
  link(KELV_LINK, so_args + kelv_dir + "/libk.so.1'" + library_inputs(" " + obj("libk")));
  link(MIPS_LLD, so_args + lld_dir + "/libk.so.1'" + library_inputs(" " + obj("libk")));
  const std::string so = kelv_dir + "/libk.so.1";
  expect_loadable(so, 0);
  expect_readelf_clean(so);
  const std::string dyn =
      run_command(std::string(LLVM_READELF) + " -d -V '" + so + "' 2>/dev/null");
  EXPECT_NE(dyn.find("Library soname: [libk.so.1]"), std::string::npos) << dyn;
  EXPECT_NE(dyn.find("Parent 1: K_1.0"), std::string::npos) << dyn;
  const std::set<std::string> exported = versioned_definitions(so);
  EXPECT_EQ(exported, versioned_definitions(lld_dir + "/libk.so.1"));
  EXPECT_TRUE(exported.count("k_calls@@K_2.0") && exported.count("k_counter@@K_1.0"));

  const Outcome want{"libk 6 101\nend\n", 6};
  for (const std::string &library_dir : {kelv_dir, lld_dir}) {
    for (bool kelv : {true, false}) {
      SCOPED_TRACE(library_dir + (kelv ? " with kelv-link's program" : " with ld.lld's program"));
      const std::string exe = library_dir + (kelv ? "/usek.kelv" : "/usek.lld");
      link_program(exe, " " + obj("usek") + " " + library_dir + "/libk.so.1", kelv);
      const Outcome got = run(exe, library_dir);
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.status, want.status);
      if (kelv) {
        expect_loadable(exe, 0x400000);
        expect_readelf_clean(exe);
      }
    }
  }
}

// libk under a script of the anonymous version alone: no version
// definitions, the names it lists exported bare, the others local; its
// program runs as with the versioned library.
TEST_P(LibcLink, AnonymousVersionScript) {
  TempDir dir("libc_link_anon");
  const std::string script = dir.write(
      "anon.map", std::string("{ global: k_add; k_calls; k_name; k_counter; local: *; };\n"));
  const std::string so_args = " -shared -soname libk.so.1 --version-script '" + script + "' -o '";
  const std::string kelv_so = dir.file("libk.so.1"), lld_so = dir.file("lld.so");
  link(KELV_LINK, so_args + kelv_so + "'" + library_inputs(" " + obj("libk")));
  link(MIPS_LLD, so_args + lld_so + "'" + library_inputs(" " + obj("libk")));
  expect_readelf_clean(kelv_so);
  const std::string dyn =
      run_command(std::string(LLVM_READELF) + " -d '" + kelv_so + "' 2>/dev/null");
  EXPECT_EQ(dyn.find("VERDEF"), std::string::npos) << dyn;
  const std::set<std::string> exported = versioned_definitions(kelv_so);
  EXPECT_EQ(exported, versioned_definitions(lld_so));
  EXPECT_EQ(exported, (std::set<std::string>{"k_add", "k_calls", "k_counter", "k_name"}));
  const std::string exe = dir.file("usek");
  link_program(exe, " " + obj("usek") + " " + kelv_so, true);
  const Outcome got = run(exe, dir.path());
  EXPECT_EQ(got.out, "libk 6 101\nend\n");
  EXPECT_EQ(got.status, 6);
}

INSTANTIATE_TEST_SUITE_P(Orders, LibcLink, ::testing::ValuesIn(orders),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
