// Descriptor utilities: thousands separators and display names.
#include <gtest/gtest.h>

#include <cstring>

#include "common/programs.h"
#include "fixture.h"

// The first two tests compare small formatting helpers with expected strings and need no
// simulator. The Analyze tests open a descriptor on one fixture program and keep its file pointer,
// to show that later calls, failed ones included, leave it in place. The others look up a
// processor, read back the commands recorded by the target and check the elapsed-time clock.
TEST(SimAddCommas, GroupsDigitsAndEndsBeforeTheLastByte) {
  struct row {
    unsigned long value;
    const char *text;
  };
  const row rows[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                      {4294967295UL, "4,294,967,295"}};
  for (const row &r : rows) {
    char buf[20];
    memset(buf, 'x', sizeof buf);
    // The digits are placed at the back of the buffer, so the result points inside it: "1,000" in
    // 20 bytes starts at buf + 13.
    char *s = sim_add_commas(buf, sizeof buf, r.value);
    EXPECT_STREQ(s, r.text) << r.value;
    // The terminator sits at size - 2; the last byte is never written.
    EXPECT_EQ(s + strlen(s), buf + sizeof buf - 2);
    EXPECT_EQ(buf[sizeof buf - 1], 'x');
  }
}

TEST(DisplayNames, MapsAccessMasksAndTransfers) {
  EXPECT_STREQ(map_to_str(0), "read");
  EXPECT_STREQ(map_to_str(3), "io");
  EXPECT_STREQ(map_to_str(7), "(7)");
  EXPECT_STREQ(access_to_str(0), "invalid");
  // Maps are numbered, but access masks combine one bit per map: 13 is 1 + 4 + 8, for read, exec
  // and io.
  EXPECT_STREQ(access_to_str(13), "read_exec_io");
  EXPECT_STREQ(access_to_str(16), "(16)");
  EXPECT_STREQ(transfer_to_str(1), "write");
  EXPECT_STREQ(transfer_to_str(2), "(error)");
}

namespace {

using fixture::Sim;

const std::string program = program_path("fixture_el");

class Analyze : public Sim {};

TEST_F(Analyze, OpenTakesStartAddressTextAndArchitecture) {
  SIM_DESC sd = open({"test", program});
  ASSERT_NE(sd, nullptr);
  kelv *file = STATE_PROG_KELV(sd);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(STATE_START_ADDR(sd), static_cast<SIM_ADDR>(file->start_address));
  ASSERT_NE(STATE_TEXT_SECTION(sd), nullptr);
  EXPECT_STREQ(STATE_TEXT_SECTION(sd)->name, ".text");
  EXPECT_EQ(STATE_TEXT_START(sd), 0x80020000u);
  // The end is one past the last byte of the section.
  EXPECT_EQ(STATE_TEXT_END(sd),
            STATE_TEXT_START(sd) + static_cast<SIM_ADDR>(STATE_TEXT_SECTION(sd)->_raw_size));
  EXPECT_NE(STATE_ARCHITECTURE(sd), nullptr);

  // The descriptor's own file again: nothing changes.
  EXPECT_EQ(sim_analyze_program(sd, nullptr, file), SIM_RC_OK);
  EXPECT_EQ(STATE_PROG_KELV(sd), file);
  // No name: nothing to analyse.
  EXPECT_EQ(sim_analyze_program(sd, nullptr, nullptr), SIM_RC_OK);
  EXPECT_EQ(STATE_PROG_KELV(sd), file);
}

TEST_F(Analyze, FailuresKeepThePreviousFile) {
  SIM_DESC sd = open({"test", program});
  ASSERT_NE(sd, nullptr);
  kelv *file = STATE_PROG_KELV(sd);
  fixture::err.clear();
  EXPECT_EQ(sim_analyze_program(sd, "/nonexistent/prog", nullptr), SIM_RC_FAIL);
  // Only the start is compared; the reason after the colon is left open.
  EXPECT_EQ(fixture::err.rfind("test: can't open \"/nonexistent/prog\": ", 0), 0u) << fixture::err;

  // This source file exists and can be opened but is no object file, so it gets past the first
  // error and reaches the second.
  std::string text = std::string(TEST_SOURCE_DIR) + "/sim_common/utils_test.cpp";
  fixture::err.clear();
  EXPECT_EQ(sim_analyze_program(sd, text.c_str(), nullptr), SIM_RC_FAIL);
  EXPECT_EQ(fixture::err.rfind("test: \"" + text + "\" is not an object file: ", 0), 0u)
      << fixture::err;
  // Checked after both failures, so neither may have replaced or cleared the file.
  EXPECT_EQ(STATE_PROG_KELV(sd), file);
}

TEST_F(Sim, ProcessorLookupIsExact) {
  SIM_DESC sd = open({"test"});
  ASSERT_NE(sd, nullptr);
  EXPECT_EQ(sim_cpu_lookup(sd, "cpu0"), STATE_CPU(sd, 0));
  EXPECT_EQ(sim_cpu_lookup(sd, "CPU0"), nullptr);
  EXPECT_EQ(sim_cpu_lookup(sd, "cpu"), nullptr);
}

TEST_F(Sim, FormattedCommandsReachTheTarget) {
  SIM_DESC sd = open({"test"});
  ASSERT_NE(sd, nullptr);
  // sim_open has already issued a memory command of its own, which would otherwise be in the
  // record.
  test_target::state().commands.clear();
  sim_do_commandf(sd, "memory alias 0x%lx@1,0x%lx", 0xa0000000UL, 0x1000UL);
  EXPECT_EQ(test_target::state().commands,
            std::vector<std::string>{"memory alias 0xa0000000@1,0x1000"});
}

TEST(ElapsedTime, IsNeverZero) {
  SIM_ELAPSED_TIME start = sim_elapsed_time_get();
  EXPECT_GE(start, 1u);
  // The bound is loose on purpose: it catches a wildly wrong difference without depending on the
  // machine's speed.
  EXPECT_LT(sim_elapsed_time_since(start), 60000u);
}

}  // namespace
