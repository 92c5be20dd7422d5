// Trace options: the instruction, ALU and memory-core line formats, the
// line-number form of the prefix, argument checking and the trace file.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "common/command.h"
#include "common/run_mipsim.h"

namespace {

// The program's first instruction, read from its first instruction line
// (the entry point depends on how the linker lays out the file).
unsigned entry_of(const std::string &trace) {
  std::smatch m;
  std::regex first(R"(insn: +mips\.opdl:\d+ +0x([0-9a-f]+) )");
  if (!std::regex_search(trace, m, first)) return 0;
  return static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
}

// LINE with every "@N" replaced by the address entry + N in eight hex digits.
std::string at(std::string line, unsigned entry) {
  for (size_t pos; (pos = line.find('@')) != std::string::npos;) {
    size_t end = pos + 1;
    while (end < line.size() && isxdigit(static_cast<unsigned char>(line[end]))) end++;
    unsigned offset = static_cast<unsigned>(std::stoul(line.substr(pos + 1, end - pos - 1), nullptr, 16));
    char addr[16];
    snprintf(addr, sizeof addr, "%08x", entry + offset);
    line.replace(pos, end - pos, addr);
  }
  return line;
}

TEST(TraceFormat, InstructionAndAluLines) {
  run_result r = run("trace_small", {"--trace-insn", "--trace-alu"});
  ASSERT_EQ(r.status, 0) << r.err;
  unsigned entry = entry_of(r.err);
  ASSERT_NE(entry, 0u) << r.err;
  std::vector<std::string> expected = {
      "insn:     mips.opdl:467  0x@0 addiu r8, r0, 5        - ADDIU",
      "alu:      mips.opdl:467  0x@0 addiu r8, r0, 5        - 0x00000000 0x00000005            :: 0x00000005",
      "insn:     mips.opdl:494  0x@4 addu r9, r8, r8        - ADDU",
      "alu:      mips.opdl:494  0x@4 addu r9, r8, r8        - 0x00000005 0x00000005            :: 0x0000000a",
      // One input: the results start one column group later.
      "insn:     mips.opdl:2061 0x@8 lui r10, 0x8002        - LUI",
      "alu:      mips.opdl:2061 0x@8 lui r10, 0x8002        - 0x00008002                       :: 0x80020000",
      "insn:     mips.opdl:2080 0x@c lw r11, 0(r10)         - LW",
      // Two results, high then low.
      "insn:     mips.opdl:2400 0x@10 mult r8, r9            - MULT",
      "alu:      mips.opdl:2400 0x@10 mult r8, r9            - 0x00000005 0x0000000a            :: 0x00000000 0x00000032",
      // Branch offsets are the raw field; a skipped slot is never traced.
      "insn:     mips.opdl:579  0x@14 beql r0, r8, 6         - BEQL",
      "insn:     mips.opdl:916  0x@1c bnel r8, r8, 4         - BNEL",
      "insn:     mips.opdl:677  0x@24 bgezl r8, 2            - BGEZL",
      "insn:     mips.opdl:467  0x@28 addiu r12, r0, 3       - ADDIU",
      "alu:      mips.opdl:467  0x@28 addiu r12, r0, 3       - 0x00000000 0x00000003            :: 0x00000003",
  };
  std::vector<std::string> got = lines_of(r.err);
  ASSERT_GE(got.size(), expected.size()) << r.err;
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(got[i], at(expected[i], entry));
  // Nothing reaches the standard output.
  EXPECT_EQ(r.out, "");
}

// A record that never gets its result is printed, still with its own
// instruction's prefix, when the next instruction is traced.
TEST(TraceFormat, IncompleteRecord) {
  run_result r = run("trace_incomplete", {"--trace-insn", "--trace-alu"});
  ASSERT_EQ(r.status, 0) << r.err;
  unsigned entry = entry_of(r.err);
  std::vector<std::string> got = lines_of(r.err);
  ASSERT_GE(got.size(), 3u) << r.err;
  EXPECT_EQ(got[1], at("alu:      mips.opdl:3948 0x@0 ctc1 r0, f31           - 0x00000000"
                       "                       :: (instruction incomplete)",
                       entry));
  EXPECT_EQ(got[2], at("insn:     mips.opdl:2831 0x@4 nop                    - SLLa", entry));
}

TEST(TraceFormat, CoreLinesOnePerAccess) {
  run_result r = run("trace_small", {"--trace-core"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> got = lines_of(r.err);
  ASSERT_GE(got.size(), 5u) << r.err;
  // Every fetch is a 4-byte read of the read map; the LW's data read comes
  // after its own fetch. The first word of the section is the LW's target.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(got[0], m, std::regex(R"(read-4 read:0x([0-9a-f]{8}) -> 0x24080005)")))
      << got[0];
  unsigned entry = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
  EXPECT_EQ(got[1], at("read-4 read:0x@4 -> 0x01084821", entry));
  EXPECT_EQ(got[2], at("read-4 read:0x@8 -> 0x3c0a8002", entry));
  EXPECT_EQ(got[3], at("read-4 read:0x@c -> 0x8d4b0000", entry));
  EXPECT_TRUE(std::regex_match(got[4], std::regex(R"(read-4 read:0x80020000 -> 0x[0-9a-f]{8})")))
      << got[4];
  // With the debug category, each line starts with its source position.
  run_result d = run("trace_small", {"--trace-core", "--trace-debug"});
  EXPECT_TRUE(std::regex_search(lines_of(d.err).at(0), std::regex(R"(^sim-n-core:\d+: read-4 read:)")))
      << d.err;
}

TEST(TraceFormat, LineNumberPrefix) {
  run_result r = run("trace_lines", {"--trace-linenum"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Inside the text section the 20-column location names the position the
  // object-file library finds: "#line " or "---   ", then the function.
  std::regex in_main(R"(^insn:     0x[0-9a-f]{8} (#[0-9 ]{4} |---   )main {11}\S)");
  bool seen_main = false;
  for (const auto &line : lines_of(r.err)) seen_main = seen_main || std::regex_search(line, in_main);
  EXPECT_TRUE(seen_main) << r.err;
  // The monitor's words lie outside it: 20 blank columns.
  std::regex outside(R"(^insn:     0xbfc[0-9a-f]{5} {22}\S)");
  bool seen_outside = false;
  for (const auto &line : lines_of(r.err)) seen_outside = seen_outside || std::regex_search(line, outside);
  EXPECT_TRUE(seen_outside) << r.err;
  // --trace adds the memory and model categories, which print nothing.
  EXPECT_EQ(run("trace_lines", {"-t"}).err, r.err);
}

TEST(TraceOptions, OnOffArguments) {
  struct arg_case {
    const char *option;
    bool accepted;
    bool traces;
  };
  for (const arg_case &c : {arg_case{"--trace-insn=on", true, true}, arg_case{"--trace-insn=1", true, true},
                            arg_case{"--trace-insn=yes", true, true}, arg_case{"--trace-insn=0", true, false},
                            arg_case{"--trace-insn=no", true, false}, arg_case{"--trace-insn=ON", false, false},
                            arg_case{"--trace-alu=maybe", false, false}}) {
    run_result r = run("trace_small", {c.option});
    EXPECT_EQ(r.status, c.accepted ? 0 : 1) << c.option << "\n" << r.err;
    EXPECT_EQ(contains(r.err, "insn:"), c.traces) << c.option << "\n" << r.err;
    if (!c.accepted) {
      std::string arg = strchr(c.option, '=') + 1;
      std::string rest = std::string(c.option).substr(7, strchr(c.option, '=') - c.option - 7);
      EXPECT_TRUE(contains(r.err, "Argument `" + arg + "' for `--trace" + rest +
                                      "' invalid, one of `on', `off', `yes', `no' expected\n"))
          << r.err;
    }
  }
  // --trace-linenum=off also turns instruction tracing off; --trace-memory
  // alone prints nothing.
  EXPECT_EQ(run("trace_small", {"--trace-insn", "--trace-linenum=off"}).err, "");
  EXPECT_EQ(run("trace_small", {"--trace-memory"}).err, "");
}

TEST(TraceOptions, TraceFileTakesTheOutput) {
  run_result r = run("trace_small", {"--trace-file=first.txt", "--trace-insn", "--trace-file=second.txt"},
                     {"first.txt", "second.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.files["first.txt"], "");
  EXPECT_TRUE(contains(r.files["second.txt"], " - ADDIU\n")) << r.files["second.txt"];
  run_result bad = run("trace_small", {"--trace-file=no/such/dir/t.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(contains(bad.err, "Unable to open trace output file `no/such/dir/t.txt'\n")) << bad.err;
}

// Not-taken branch-likely forms skip their slot and write one instruction
// fetch record for it; taken ones and ordinary fetches write none.
TEST(CacheTrace, RecordsForSkippedSlots) {
  run_result t = run("trace_small", {"--trace-insn"});
  unsigned entry = entry_of(t.err);
  ASSERT_NE(entry, 0u) << t.err;
  run_result r = run("trace_small", {"--dinero-trace", "--dinero-file=cache.din"}, {"cache.din", "trace.din"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.files.count("trace.din"), 0u);
  EXPECT_EQ(r.files["cache.din"], at("2 @18 ; width 4 ; load instruction\n"
                                     "2 @20 ; width 4 ; load instruction\n"
                                     "2 @34 ; width 4 ; load instruction\n",
                                     entry));
  // Without --dinero-trace no file is made; a program without skipped
  // slots leaves an empty one.
  EXPECT_TRUE(run("trace_small", {"--dinero-file=cache.din"}, {"cache.din"}).files.empty());
  EXPECT_EQ(run("trace_hotloop", {"--dinero-trace"}, {"trace.din"}).files["trace.din"], "");
  // A file that cannot be made: one warning, then the records on the error
  // stream.
  run_result e = run("trace_small", {"--dinero-trace", "--dinero-file=no/dir/t.din"});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, at("Failed to create file \"no/dir/t.din\", writing trace information to stderr.\n"
                      "2 @18 ; width 4 ; load instruction\n"
                      "2 @20 ; width 4 ; load instruction\n"
                      "2 @34 ; width 4 ; load instruction\n",
                      entry));
}

}  // namespace
