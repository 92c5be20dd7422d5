// Profile options, the report printed with --verbose and the "gmon.out"
// histogram of a program whose hot loop is known.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>

#include "common/command.h"
#include "common/run_mipsim.h"

namespace {

struct gmon {
  uint32_t low = 0, high = 0, size = 0;
  std::vector<uint16_t> counts;
};

uint32_t word_at(const std::string &b, size_t at, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    uint32_t byte = static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    v |= big ? byte << (8 * (3 - i)) : byte << (8 * i);
  }
  return v;
}

// The header in the target's byte order, the counters little-endian.
gmon parse_gmon(const std::string &b, bool big) {
  gmon g;
  if (b.size() < 12) return g;
  g.low = word_at(b, 0, big);
  g.high = word_at(b, 4, big);
  g.size = word_at(b, 8, big);
  for (size_t at = 12; at + 1 < b.size(); at += 2)
    g.counts.push_back(static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                             static_cast<unsigned char>(b[at + 1]) << 8));
  return g;
}

// The number printed after `label` in the report (commas removed).
unsigned long report_number(const std::string &report, const std::string &label) {
  size_t at = report.find(label);
  if (at == std::string::npos) return 0;
  std::string digits;
  for (size_t i = at + label.size(); i < report.size() && (isdigit(report[i]) || report[i] == ','); i++)
    if (report[i] != ',') digits += report[i];
  return digits.empty() ? 0 : std::stoul(digits);
}

// The loop runs 100000 times round four instructions, one sample every 16
// ticks; every sample falls into the loop's 16-byte bucket.
TEST(PcProfile, HistogramOfTheHotLoop) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    run_result r = run(big ? "trace_hotloop_eb" : "trace_hotloop",
                       {"--profile-pc-range=0x80020000,0x80020100", "--profile-pc-granularity=16",
                        "--profile-pc-frequency=16", "--verbose"},
                       {"gmon.out"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.files.count("gmon.out"), 1u) << r.out;
    gmon g = parse_gmon(r.files["gmon.out"], big);
    EXPECT_EQ(g.low, 0x80020000u);
    EXPECT_EQ(g.high, 0x80020100u);
    EXPECT_EQ(g.size, 12u + 2 * 16);
    ASSERT_EQ(g.counts.size(), 16u);
    unsigned long samples = report_number(r.out, "  Total samples: ");
    EXPECT_EQ(samples, 400006u / 16);
    // The loop's bucket holds every sample, nothing else has any.
    size_t hot = 0;
    for (size_t i = 0; i < g.counts.size(); i++)
      if (g.counts[i] > g.counts[hot]) hot = i;
    EXPECT_EQ(g.counts[hot], samples);
    for (size_t i = 0; i < g.counts.size(); i++) {
      if (i != hot) {
        EXPECT_EQ(g.counts[i], 0u) << i;
      }
    }
    char row[64];
    snprintf(row, sizeof row, "  0x%08x:     25,000 100.0: ****", 0x80020000u + 16 * static_cast<unsigned>(hot));
    EXPECT_TRUE(contains(r.out, row)) << r.out;
    EXPECT_TRUE(contains(r.out, "  Granularity: 16 bytes per bucket\n  Size: 16 buckets\n"
                                "  Frequency: 16 cycles per sample\n  Range: 0x80020000 0x80020100\n"))
        << r.out;
  }
}

// A counter above 65535 is written as 65535; samples outside the range
// count as overflow, which the file leaves out.
TEST(PcProfile, SaturatedCountersAndOverflow) {
  run_result t = run("trace_hotloop", {"--trace-insn", "--watch-cycles-breakpoint=8"});
  size_t at = t.err.find(" addiu r8, r8, 65535");
  ASSERT_NE(at, std::string::npos) << t.err;
  std::string loop = t.err.substr(at - 10, 10);  // the loop's address, 0x...
  unsigned long start = std::stoul(loop, nullptr, 16);
  char range[64];
  snprintf(range, sizeof range, "--profile-pc-range=0x%lx,0x%lx", start, start + 16);
  run_result r = run("trace_hotloop_long", {range, "--profile-pc-granularity=16", "-F", "1", "-v"}, {"gmon.out"});
  ASSERT_EQ(r.status, 0) << r.err;
  gmon g = parse_gmon(r.files["gmon.out"], false);
  EXPECT_EQ(g.size, 12u + 2 * 1);
  EXPECT_EQ(g.counts, std::vector<uint16_t>{65535});
  EXPECT_TRUE(contains(r.out, "  " + loop + ":  1,200,001 100.0: ****************************************\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\n    overflow:          5  0.0: \n")) << r.out;
}

TEST(PcProfile, DefaultSpreadOverTheTextSection) {
  // -F alone: 16 buckets over the text section, a power-of-two granularity.
  run_result r = run("trace_hotloop", {"-F", "1000", "-v"}, {"gmon.out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  Size: 16 buckets\n  Frequency: 1,000 cycles per sample\n")) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(  Granularity: (2|4|8|16|32) bytes per bucket\n)"))) << r.out;
  EXPECT_EQ(parse_gmon(r.files["gmon.out"], false).counts.size(), 16u);
}

TEST(PcProfile, OptionErrors) {
  struct error_case {
    std::vector<std::string> args;
    const char *message;
  };
  for (const error_case &c : {
           error_case{{"--profile-pc-granularity=1"}, "PC profiling granularity too small"},
           error_case{{"--profile-pc-granularity=6"}, "PC profiling granularity not a power of two\n"},
           error_case{{"--profile-pc-granularity=0"}, "PC profiling granularity not a power of two\n"},
           error_case{{"--profile-pc-range=0x80020000"}, "--profile-pc-range missing BOUND argument\n"},
           error_case{{"--profile-pc-size=-1"}, "PC profiling size `-1' out of range"},
           error_case{{"-S", "99999999999"}, "PC profiling size `99999999999' out of range"},
           error_case{{"-S", "16777217"}, "PC profiling size `16777217' out of range, 0 to 16777216 buckets allowed\n"},
           error_case{{"-F", "-5"}, "PC profiling frequency `-5' out of range, 0 to 2147483647 cycles allowed\n"},
           error_case{{"--profile-pc-frequency=3000000000"}, "PC profiling frequency `3000000000' out of range"},
           // A range that wraps round gives far too many buckets.
           error_case{{"--profile-pc-range=0x80020100,0x80020000", "--profile-pc-granularity=2"},
                      "PC profiling needs 2147483520 buckets for this range, at most 16777216 allowed\n"},
           error_case{{"--profile-cpu-frequency=25MHzx"}, "Invalid argument for --profile-cpu-frequency: 25MHzx\n"},
           error_case{{"--profile-cpu-frequency=k25"}, "Invalid argument for --profile-cpu-frequency: k25\n"},
           error_case{{"--profile-insn=ON"},
                      "Argument `ON' for `--profile-insn' invalid, one of `on', `off', `yes', `no' expected\n"},
       }) {
    run_result r = run("trace_small", c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_TRUE(contains(r.err, c.message)) << c.args[0] << "\n" << r.err;
  }
}

// Parameters that give no bucket at all: every sample is overflow.
TEST(PcProfile, EmptyRangeHasOnlyTheOverflowCounter) {
  run_result r = run("trace_hotloop",
                     {"--profile-pc-range=0x80020000,0x80020000", "--profile-pc-granularity=4", "-F", "64", "-v"},
                     {"gmon.out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  Size: 0 buckets\n")) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n    overflow: +6,250 100\.0: \*{40}\n)"))) << r.out;
  EXPECT_EQ(r.files["gmon.out"].size(), 12u);
}

TEST(ProfileReport, SectionsWithVerbose) {
  run_result r = run("trace_small", {"-p", "--profile-cpu-frequency=25mhz", "-v"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string &o = r.out;
  size_t summary = o.find("Summary profiling results:\n\n");
  size_t insn = o.find("Instruction Statistics\n\n  Total: 16 insns\n\n");
  size_t core = o.find("CORE Statistics\n\n  Total:  17 accesses\n\n");
  size_t speed = o.find("Simulator Execution Speed\n\n  Total instructions:      16\n");
  ASSERT_NE(summary, std::string::npos) << o;
  ASSERT_NE(insn, std::string::npos) << o;
  ASSERT_NE(core, std::string::npos) << o;
  ASSERT_NE(speed, std::string::npos) << o;
  EXPECT_LT(summary, insn);
  EXPECT_LT(insn, core);
  EXPECT_LT(core, speed);
  // Per-form rows: names right-aligned to the longest name (11), counts in
  // 5 columns, bars against the largest count (ADDIU, 3).
  EXPECT_TRUE(contains(o, "\n         ADDIU:     3: ****************************************\n")) << o;
  EXPECT_TRUE(contains(o, "\n          ADDU:     1: *************\n")) << o;
  EXPECT_TRUE(contains(o, "\n      read:   17: ****************************************\n")) << o;
  EXPECT_TRUE(contains(o, "  Simulated cpu frequency: 25.00 MHz\n")) << o;
  // No memory or model sections; no PC section without PC profiling.
  EXPECT_FALSE(contains(o, "Memory")) << o;
  EXPECT_FALSE(contains(o, "Model")) << o;
  EXPECT_FALSE(contains(o, "Program Counter")) << o;
  // Without --verbose there is no report at all.
  EXPECT_EQ(run("trace_small", {"-p"}).out, "");
}

}  // namespace
