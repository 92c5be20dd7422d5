// The source-line trace: mipsim --trace-linenum --trace-insn on a -g
// program prints, for each traced instruction, the line that
// llvm-addr2line gives for its address and the function (or, without one,
// the file's base name).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "lines_test_util.h"

namespace {

TEST(Trace, InstructionTracePrintsSourcePositions) {
  std::string prog = program_path("lines_el");
  auto lines = lines_of(run_command(std::string(MIPSIM) +
                                       " --trace-linenum --trace-insn " + prog + " 2>&1"));
  // "insn:     0x80020050 #16   classify       andi ..." or "--- " without a line.
  std::map<kelv_vma, std::pair<unsigned, std::string>> seen;
  for (const std::string &l : lines) {
    if (l.rfind("insn:", 0) != 0) continue;
    std::istringstream in(l.substr(5));
    std::string addr, line, name;
    in >> addr >> line >> name;
    ASSERT_FALSE(name.empty()) << l;
    unsigned n = line == "---" ? 0 : static_cast<unsigned>(std::strtoul(line.c_str() + 1, nullptr, 10));
    seen[std::strtoull(addr.c_str(), nullptr, 16)] = {n, name};
  }
  ASSERT_GT(seen.size(), 50u);

  std::ostringstream query;
  for (const auto &[addr, v] : seen) query << "0x" << std::hex << addr << "\n";
  auto answers = lines_of(run_command(std::string(LLVM_ADDR2LINE) + " -e " + prog, query.str()));
  ASSERT_EQ(answers.size(), seen.size());
  std::set<std::string> names;
  std::size_t i = 0;
  for (const auto &[addr, v] : seen) {
    const std::string &loc = answers[i++];
    unsigned want = static_cast<unsigned>(std::strtoul(loc.c_str() + loc.rfind(':') + 1, nullptr, 10));
    EXPECT_EQ(v.first, want) << "0x" << std::hex << addr << " " << loc;
    names.insert(v.second);
  }
  for (const char *n : {"main", "classify", "accumulate", "clamp_add", "crt0.S"})
    EXPECT_TRUE(names.count(n)) << n;
}

}  // namespace
