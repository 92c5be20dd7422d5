// Nearest lines of clang -g -gdwarf-2 programs against llvm-addr2line, for
// every instruction address of the text section.
//
// The function is also checked against the subprogram that llvm-dwarfdump
// lists for the address. Differences that the library's lookup defines,
// allowed below:
// - Inlined code: llvm-addr2line names the innermost inlined function; the
//   library names the subprogram whose range covers the address, which is
//   the outermost frame of llvm-addr2line -i. The line is the line-table
//   row in both.
// - A subprogram described only through DW_AT_abstract_origin (an
//   out-of-line copy of a function that is also inlined, such as the
//   runtime's memcpy) has no name of its own: the library gives the file
//   and line and no function.
// - The runtime's assembly files (the start-up file crt0.S and monitor.S)
//   have units without a subprogram: the library gives their file and line
//   and no function, where llvm-addr2line falls back to the symbol table.
// - In relocatable MIPS objects llvm-addr2line takes function names from
//   the symbol table (local labels such as "$info_string1"); there only
//   llvm-dwarfdump's subprogram is compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "lines_test_util.h"

namespace {

struct Frame {
  std::string function, file;
  unsigned line = 0;
};

// llvm-addr2line -f -i -a: an address line, then function and file:line
// pairs from the innermost frame outwards.
std::map<kelv_vma, std::vector<Frame>> addr2line_frames(const std::string &path,
                                                        const std::vector<kelv_vma> &addrs) {
  std::ostringstream in;
  for (kelv_vma a : addrs) in << "0x" << std::hex << a << "\n";
  auto lines = lines_of(run_command(std::string(LLVM_ADDR2LINE) + " -f -i -a -e " + path,
                                       in.str()));
  std::map<kelv_vma, std::vector<Frame>> out;
  kelv_vma cur = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    if (l.rfind("0x", 0) == 0) {
      cur = std::strtoull(l.c_str(), nullptr, 16);
      out[cur];
      continue;
    }
    if (i + 1 >= lines.size()) break;
    Frame f;
    f.function = l == "??" ? "" : l;
    std::string loc = lines[++i];
    auto colon = loc.rfind(':');
    f.file = loc.substr(0, colon);
    if (f.file == "??") f.file.clear();
    f.line = static_cast<unsigned>(std::strtoul(loc.c_str() + colon + 1, nullptr, 10));
    out[cur].push_back(f);
  }
  return out;
}

struct Subprogram {
  kelv_vma low = 0, high = 0;
  std::string name;  // "" when described only through DW_AT_abstract_origin
};

// Subprograms with a pc range, as llvm-dwarfdump prints them.
std::vector<Subprogram> dwarfdump_subprograms(const std::string &path) {
  auto lines = lines_of(run_command(std::string(LLVM_DWARFDUMP) + " --debug-info " + path));
  std::vector<Subprogram> subs;
  // The value of an attribute line: the text inside its parentheses, and
  // inside quotes for names.
  auto value = [](const std::string &l, const char *attr, std::string *out) {
    std::size_t at = l.find(attr);
    if (at == std::string::npos) return false;
    std::size_t open = l.find('(', at), close = l.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    *out = l.substr(open + 1, close - open - 1);
    if (out->size() >= 2 && out->front() == '"') *out = out->substr(1, out->size() - 2);
    return true;
  };
  bool in_sub = false;
  Subprogram s;
  auto flush = [&] {
    if (in_sub && s.high > s.low) subs.push_back(s);
    in_sub = false;
  };
  for (const std::string &l : lines) {
    std::string v;
    if (l.find("DW_TAG_") != std::string::npos) {
      flush();
      in_sub = l.find("DW_TAG_subprogram") != std::string::npos;
      s = Subprogram{};
    } else if (in_sub && value(l, "DW_AT_low_pc", &v)) {
      s.low = std::strtoull(v.c_str(), nullptr, 16);
    } else if (in_sub && value(l, "DW_AT_high_pc", &v)) {
      s.high = std::strtoull(v.c_str(), nullptr, 16);
    } else if (in_sub && value(l, "DW_AT_name", &v)) {
      s.name = v;
    }
  }
  flush();
  return subs;
}

struct Case {
  const char *program;
  bool relocatable;
  bool optimised;
  bool runtime;
};

class OracleTest : public ::testing::TestWithParam<Case> {};

TEST_P(OracleTest, EveryInstructionMatchesAddr2line) {
  const Case &c = GetParam();
  std::string path = program_path(c.program);
  bool ok = false;
  KelvPtr abfd = open_and_check(path.c_str(), nullptr, &ok);
  ASSERT_TRUE(ok) << path;
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  ASSERT_NE(text, nullptr);

  std::vector<kelv_vma> addrs;
  // Sections of 32-bit MIPS files carry sign-extended addresses; the tools
  // take the 32-bit ones.
  kelv_vma base = kelv_get_arch_size(abfd.get()) == 32 ? text->vma & 0xffffffff : text->vma;
  for (kelv_vma off = 0; off < text->_raw_size; off += 4) addrs.push_back(base + off);
  auto frames = addr2line_frames(path, addrs);
  std::vector<Subprogram> subs = dwarfdump_subprograms(path);

  unsigned compared = 0, inlined = 0, startup = 0, abstract = 0;
  for (kelv_vma addr : addrs) {
    SCOPED_TRACE(::testing::Message() << c.program << " at 0x" << std::hex << addr);
    const std::vector<Frame> &f = frames[addr];
    ASSERT_FALSE(f.empty());
    LineAnswer got = nearest_line(abfd.get(), text, nullptr, addr - base);
    if (f.front().file.empty()) {
      // Padding between units: no line information anywhere.
      EXPECT_FALSE(got.found);
      continue;
    }
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.file, f.front().file);
    EXPECT_EQ(got.line, f.front().line);
    const Subprogram *sub = nullptr;
    for (const Subprogram &s : subs)
      if (s.low <= addr && addr < s.high) sub = &s;
    if (sub == nullptr) {
      // Alignment between functions has no function in either; in the
      // runtime's assembly units only llvm-addr2line finds one.
      EXPECT_EQ(got.function, "");
      if (!f.back().function.empty()) {
        EXPECT_TRUE(f.front().file.ends_with(".S"));
        ++startup;
      }
      continue;
    }
    if (!c.relocatable && !sub->name.empty()) {
      EXPECT_EQ(sub->name, f.back().function);
    }
    if (sub->name.empty()) ++abstract;
    if (f.size() > 1) ++inlined;
    EXPECT_EQ(got.function, sub->name);
    ++compared;
  }
  EXPECT_GT(compared, 0u);
  // The stated differences are really exercised: the optimised builds
  // inline, and the programs with the runtime have its assembly units and
  // its out-of-line copy of memcpy.
  if (c.optimised) {
    EXPECT_GT(inlined, 0u);
  }
  if (c.runtime) {
    EXPECT_GT(startup, 0u);
  }
  if (c.runtime && c.optimised) {
    EXPECT_GT(abstract, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OracleTest,
    ::testing::Values(Case{"lines_el", false, true, true}, Case{"lines_eb", false, true, true},
                      Case{"lines_o0", false, false, true}, Case{"lines_o.o", true, true, false},
                      Case{"lines_64", false, true, false}),
    [](const ::testing::TestParamInfo<Case> &info) {
      std::string n = info.param.program;
      for (char &ch : n)
        if (ch == '.') ch = '_';
      return n;
    });

}  // namespace
