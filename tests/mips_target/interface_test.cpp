// The MIPS simulator interface: the monitor area, vector tables and halt
// sequences for each firmware choice, the firmware and board options, and
// the register and memory calls.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "common/sim_client.h"

using namespace sim_client;

// Option-table nodes, module records and event records live until the
// process ends by design (a simulator is opened once per process); this
// binary opens dozens, so leak reports would only list those.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

// Held in 64 bits so that it can't equal a real word: 0xFFFFFFFF widened from uint32_t is
// 4294967295, not -1.
constexpr int64_t unmapped = -1;
constexpr uint32_t halt_first = 0x2404002F;   // addiu a0, zero, 47
constexpr uint32_t halt_second = 0x03FF000D;  // break: exit with status a0

struct expected_word {
  uint32_t addr;
  int64_t word;
};

struct firmware_case {
  const char *option;
  std::vector<expected_word> words;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const firmware_case &c, std::ostream *os) { *os << '"' << c.option << '"'; }

// Test names from the option text ("default" without one).
std::string option_name(const char *option, size_t index) {
  // gtest wants unique names made of letters, digits and underscores, so other characters become
  // underscores and the index is appended: "--firmware=idt" at index 1 gives "__firmware_idt_1",
  // the empty option at index 0 "default_0".
  std::string n;
  for (const char *p = option; *p; ++p)
    n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return (n.empty() ? std::string("default") : n) + "_" + std::to_string(index);
}

class FirmwareWords : public ::testing::TestWithParam<firmware_case> {};

// Offset 0x7FC of the monitor area is word k = 0x1FF, so it holds 0x1FF << 6 | 5 = 0x7FC5. A table
// entry of 0xBFC004F0 lies 0x4F0 above the idt base 0xBFC00000, which is service 0x4F0 / 8 = 158.
TEST_P(FirmwareWords, ReadBack) {
  const firmware_case &c = GetParam();
  std::vector<std::string> opts;
  // An empty option text stands for no option at all, so nothing is passed, not an empty argument.
  if (*c.option) opts.push_back(c.option);
  SIM_DESC sd = open_debug(opts);
  ASSERT_NE(sd, nullptr) << captured();
  for (const expected_word &w : c.words)
    EXPECT_EQ(read_word(sd, w.addr), w.word) << std::hex << "at 0x" << w.addr;
  close_sim(sd);
}

// Monitor word k is (k << 6) | 5; vector entry i holds idt base + 8 * service.
INSTANTIATE_TEST_SUITE_P(
    Mips, FirmwareWords,
    ::testing::Values(
        firmware_case{"",
                      {{0xBFC00000, 0x00000005},
                       {0xBFC007FC, 0x00007FC5},
                       {0xBFC00200, halt_first},  // LSI PMON entries 0, 1 overwritten
                       {0xBFC00204, halt_second},
                       {0xBFC00208, 0xBFC00030},  // LSI PMON entry 2: open
                       {0xBFC00500, 0xBFC00038},  // PMON entry 0: read
                       {0xBFC00510, 0xBFC004F8},  // PMON entry 4: unanswered service
                       {0xBFC00514, 0xBFC004F0},  // PMON entry 5: formatted print
                       {0xBFC00520, 0xBFC00088},  // PMON entry 8: exit
                       {0xBFC00380, halt_first},
                       {0xBFC00384, halt_second},
                       {0xBFC00400, halt_first},
                       {0x80000000, halt_first},
                       {0x80000184, halt_second},
                       {0xA0000200, halt_first},  // the uncached view of the same RAM
                       {0xC0000000, unmapped}}},
        firmware_case{"--firmware=idt",
                      {{0xBFC00000, 0x00000005},
                       {0xBFC00200, 0x00002005},
                       {0xBFC00514, 0x00005145},
                       {0xBFC00380, 0x00003805},
                       {0x80000000, 0}}},
        firmware_case{"--firmware=pmon",
                      {{0xBFC00514, 0xBFC004F0},
                       {0xBFC00208, 0x00002085},  // no LSI PMON table
                       {0xBFC00200, halt_first},
                       {0x80000180, halt_first}}},
        firmware_case{"--firmware=lsipmon",
                      {{0xBFC00208, 0xBFC00030},
                       {0xBFC00514, 0x00005145},  // no PMON table
                       {0xBFC00204, halt_second}}},
        firmware_case{"--firmware=pmon@0xbfd00500",
                      {{0xBFD00000, 0x00000005},
                       {0xBFD00514, 0xBFD004F0},
                       {0xBFC00514, 0},  // plain RAM behind the default base
                       {0x80000200, halt_first}}},
        firmware_case{"--firmware=lsipmon@0xbfd00200",
                      {{0xBFD00000, 0x00000005},
                       {0xBFD00208, 0xBFD00030},
                       {0xBFC00208, 0}}},
        firmware_case{"--firmware=idt@0xbfe00000",
                      {{0xBFE007FC, 0x00007FC5}, {0xBFC00004, 0}}},
        firmware_case{"--firmware=none",
                      {{0xBFC00000, 0}, {0x80000180, 0}, {0x80000000, 0}}}),
    [](const auto &info) { return option_name(info.param.option, info.index); });

// Checks raw bytes, since comparing whole words could hide a byte order mistake made the same way
// on writing and reading. The word is 0x00007FC5, so C5 has to come last.
TEST(MipsOpen, MonitorWordsAreBigEndianWithoutAProgram) {
  SIM_DESC sd = open_debug({});
  ASSERT_NE(sd, nullptr);
  unsigned char b[4];
  ASSERT_EQ(sim_read(sd, 0xBFC007FC, b, 4), 4);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[2], 0x7F);
  EXPECT_EQ(b[3], 0xC5);
  close_sim(sd);
}

struct firmware_error {
  const char *option;
  const char *message;
};

void PrintTo(const firmware_error &c, std::ostream *os) { *os << '"' << c.option << '"'; }

class FirmwareErrors : public ::testing::TestWithParam<firmware_error> {};

TEST_P(FirmwareErrors, OpenFailsWithMessage) {
  SIM_DESC sd = open_debug({GetParam().option});
  EXPECT_EQ(sd, nullptr);
  EXPECT_NE(captured().find(GetParam().message), std::string::npos) << captured();
}

// The refused bases follow from the table offsets. pmon puts the monitor area at base - 0x500, and
// 0x100 - 0x500 falls below zero. For idt, 0xfffffc00 leaves 0x400 bytes, too few for an area with
// a word at 0x7FC. For lsipmon, 0xfffffff0 leaves room for four table words. 0x100000000 doesn't
// fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Mips, FirmwareErrors,
    ::testing::Values(
        firmware_error{"--firmware=bogus",
                       "Unrecognized name given to the `sim firmware NAME' command: bogus\n"
                       "Recognized firmware names are: `idt', `pmon', `lsipmon', and `none'.\n"},
        // A bad address is reported before the name is looked at.
        firmware_error{"--firmware=bogus@12z",
                       "Invalid address given to the`sim firmware NAME@ADDRESS' command: 12z\n"},
        firmware_error{"--firmware=none@0",
                       "The `sim firmware none' command does not take an `ADDRESS' argument.\n"},
        // Bases whose monitor area or vector table would wrap past 2^32.
        firmware_error{"--firmware=idt@0xfffffc00",
                       "Invalid address given to the`sim firmware NAME@ADDRESS' command: "
                       "0xfffffc00\n"},
        firmware_error{"--firmware=pmon@0x100",
                       "Invalid address given to the`sim firmware NAME@ADDRESS' command: 0x100\n"},
        firmware_error{"--firmware=lsipmon@0xfffffff0",
                       "Invalid address given to the`sim firmware NAME@ADDRESS' command: "
                       "0xfffffff0\n"},
        firmware_error{"--firmware=idt@0x100000000",
                       "Invalid address given to the`sim firmware NAME@ADDRESS' command: "
                       "0x100000000\n"}),
    [](const auto &info) { return option_name(info.param.option, info.index); });

// The idt base comes out as 0x500 - 0x500 = 0, which ends the process with status 1. EXPECT_EXIT
// runs the call in a child process, so this test binary carries on, and matches the text against
// the child's stderr.
TEST(MipsOpen, PmonBaseThatLeavesNoIdtBaseEndsTheProcess) {
  EXPECT_EXIT(open_debug({"--firmware=pmon@0x500"}, false), ::testing::ExitedWithCode(1),
              "idt_monitor_base != 0");
}

TEST(MipsOpen, DineroTraceRefusesUnknownArgument) {
  testing::internal::CaptureStderr();
  SIM_DESC sd = open_debug({"--dinero-trace=maybe"});
  // Fetching the text also ends the capture. It comes before the checks so that no failure can
  // leave the capture running into a later test.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sd, nullptr);
  EXPECT_NE(err.find("Unrecognized dinero-trace option `maybe'\n"), std::string::npos) << err;
}

TEST(MipsOpen, BoardBspMapsItsWindows) {
  SIM_DESC sd = open_debug({"--board=bsp"});
  ASSERT_NE(sd, nullptr) << captured();
  EXPECT_EQ(STATE_ENVIRONMENT(sd), OPERATING_ENVIRONMENT);
  // Each row writes through one address and reads back through another 0x20000000 higher, which
  // shows that both reach the same memory.
  struct {
    uint32_t write_at, read_at;
  } aliases[] = {{0x9FC01000, 0xBFC01000},
                 {0x80001000, 0xA0001000},
                 {0x803FFFFC, 0xA03FFFFC},
                 {0x88000010, 0xA8000010},
                 {0x89C00020, 0xA9C00020}};  // the last of the eight windows
  uint32_t value = 0x11223344;
  for (auto a : aliases) {
    ASSERT_TRUE(write_word(sd, a.write_at, value)) << std::hex << a.write_at;
    EXPECT_EQ(read_word(sd, a.read_at), value) << std::hex << a.read_at;
    // A new value per row keeps a word left by an earlier row from passing for this one.
    ++value;
  }
  // The first address past 0xA03FFFFC, the word read in the third row, so the end of that window
  // is pinned from both sides.
  EXPECT_EQ(read_word(sd, 0xA0400000), unmapped);
  EXPECT_EQ(read_word(sd, 0x8A000000), unmapped);
  EXPECT_EQ(read_word(sd, 0x7FFF8000), unmapped);  // no default stack region
  close_sim(sd);
}

TEST(MipsOpen, UnknownBoardHasOnlyTheMonitorArea) {
  SIM_DESC sd = open_debug({"--board=jmr3904"});
  ASSERT_NE(sd, nullptr) << captured();
  EXPECT_EQ(read_word(sd, 0xA0000000), unmapped);
  EXPECT_EQ(read_word(sd, 0x80000180), unmapped);  // halt sequences had nowhere to go
  EXPECT_EQ(read_word(sd, 0x7FFF8000), unmapped);
  EXPECT_EQ(read_word(sd, 0xBFC00000), 5);
  close_sim(sd);
}

// Transfers return the number of bytes moved before the first unmapped address. The read gets the
// four bytes up to 0xBFFFFFFF. The write returns 0 because its first byte is already unmapped,
// although its last two would start at 0x7FFF8000. Zero and negative lengths move nothing.
TEST(MipsMemory, ReadStopsAtTheEndOfAMapping) {
  SIM_DESC sd = open_debug({});
  ASSERT_NE(sd, nullptr);
  unsigned char b[8] = {};
  EXPECT_EQ(sim_read(sd, 0xBFFFFFFC, b, 8), 4);  // the RAM window ends at 0xc0000000
  EXPECT_EQ(sim_write(sd, 0x7FFF7FFE, b, 4), 0);  // below the stack region
  EXPECT_EQ(sim_read(sd, 0x80000000, b, 0), 0);
  EXPECT_EQ(sim_read(sd, 0x80000000, b, -4), 0);
  close_sim(sd);
}

// Opens a new simulator for each test, so register values don't carry over. A fatal failure in
// SetUp makes gtest skip the test body, which is why the bodies use sd unchecked.
class MipsRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    sd = open_debug({});
    ASSERT_NE(sd, nullptr);
  }
  void TearDown() override { close_sim(sd); }
  SIM_DESC sd = nullptr;
};

TEST_F(MipsRegisters, NumbersOutsideTheFileAreRefused) {
  unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The two int extremes would expose a range check that overflows while computing with the
  // number.
  for (int rn : {-1, 90, 1000, INT_MIN, INT_MAX}) {
    EXPECT_EQ(sim_fetch_register(sd, rn, b, 4), 0) << rn;
    EXPECT_EQ(sim_store_register(sd, rn, b, 4), 0) << rn;
  }
  EXPECT_EQ(b[0], 1);
}

// The value has its top bit set, so sign extension would show as FF in the first four bytes. In
// big-endian order the 32-bit value fills the last four bytes of the buffer, and a store takes it
// from there: 55 66 77 88.
TEST_F(MipsRegisters, WideFetchIsZeroExtendedInTargetOrder) {
  ASSERT_EQ(store_reg(sd, 35, 0xA1B2C3D4), 4);
  unsigned char b[8];
  ASSERT_EQ(sim_fetch_register(sd, 35, b, 8), 8);
  const unsigned char big[8] = {0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_EQ(std::memcmp(b, big, 8), 0);
  // An 8-byte store keeps the low 32 bits.
  const unsigned char v[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(sim_store_register(sd, 72, v, 8), 8);
  EXPECT_EQ(fetch_reg(sd, 72), 0x55667788u);
}

TEST_F(MipsRegisters, ShortBuffersAreRefused) {
  unsigned char b[2] = {0, 0};
  EXPECT_EQ(sim_fetch_register(sd, 4, b, 2), 0);
  EXPECT_EQ(sim_store_register(sd, 4, b, 2), 0);
}

// Number 40 lands in fgr[2], so the floating-point slots count from 38. The store leaves
// registers[40] at 0 and marks the format as uninterpreted; the fetch has to look in fgr too, or
// it would return that 0.
TEST_F(MipsRegisters, FloatingPointSlotsReachFgr) {
  ASSERT_EQ(store_reg(sd, 40, 0x3F800000), 4);
  sim_cpu *cpu = STATE_CPU(sd, 0);
  EXPECT_EQ(cpu->fgr[2], 0x3F800000u);
  EXPECT_EQ(cpu->fpr_state[2], fmt_uninterpreted);
  EXPECT_EQ(cpu->registers[40], 0u);
  EXPECT_EQ(fetch_reg(sd, 40), 0x3F800000u);
}

// The reset edits the status word and doesn't replace it: 0x08300010 loses 0x08300000, leaving
// 0x10, and gains 0x00400004, giving 0x00400014. Register 4 must keep its value across both calls,
// so values stored beforehand survive.
TEST_F(MipsRegisters, ColdResetSetsPcAndStatusOnly) {
  store_reg(sd, 4, 1234);
  store_reg(sd, 32, 0x08300010);  // bits 27, 21, 20 and the KSU field
  ASSERT_EQ(sim_create_inferior(sd, nullptr, nullptr, nullptr), SIM_RC_OK);
  EXPECT_EQ(fetch_reg(sd, 37), 0xBFC00000u);
  EXPECT_EQ(fetch_reg(sd, 32), 0x00400014u);  // BEV and ERL set, KSU kept
  EXPECT_EQ(fetch_reg(sd, 4), 1234u);
  ASSERT_EQ(sim_create_inferior(sd, nullptr, nullptr, nullptr), SIM_RC_OK);
  EXPECT_EQ(fetch_reg(sd, 4), 1234u);
}

// Call 1 takes one buffer and the next 15 take the others, so the first text still stands. Call 17
// comes round to the first buffer and overwrites it. A returned pointer is therefore good for 15
// further calls.
TEST(MipsFormatter, SixteenRotatingBuffers) {
  const char *first = pr_addr(0x1F);
  EXPECT_STREQ(first, "0000001f");
  for (int i = 0; i < 15; ++i) pr_addr(0xFFFFFFFF);
  EXPECT_STREQ(first, "0000001f");
  pr_addr(0xABCDEF01);
  EXPECT_STREQ(first, "abcdef01");
}

}  // namespace
