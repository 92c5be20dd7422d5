// Configuration: the target byte order from option and program file, and the
// settings this build refuses.

#include "common/programs.h"
#include "sim_fixture.h"

namespace sim_memory_test {
namespace {

// Opens the simulator from a list of argument words and checks which settings come out, together
// with the exact warning or error text. The settings are globals such as
// current_target_byte_order, so a value left by one open would count in the next unless it is
// reset. The other tests open once, change a setting by hand and call sim_config again on the same
// descriptor, comparing its return code and err() with what they expect.
class ConfigTest : public SimTest {
 protected:
  // A stand-alone open with options and a program file.
  void open_program(std::vector<std::string> words) {
    // The entries point into name and the by-value words, which both live until sim_open returns;
    // the null pointer pushed last ends the list.
    std::vector<char *> argv;
    std::string name = "memtest";
    argv.push_back(name.data());
    for (std::string &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    sd = sim_open(SIM_OPEN_STANDALONE, &cb, nullptr, argv.data());
    ASSERT_NE(sd, nullptr) << err();
  }
};

TEST_F(ConfigTest, TargetByteOrderComesFromOptionThenFileThenDefault) {
  std::string el = program_path("fixture_el"), eb = program_path("fixture_eb");
  // In the warning, "Target" is the option's order and "specified" the file's. The option wins:
  // --endian=big with the little-endian file gives BIG_ENDIAN and a warning, not a failed open.
  struct Case {
    std::vector<std::string> words;
    int order;
    const char *warning;
  } cases[] = {
      {{el}, LITTLE_ENDIAN, ""},
      {{eb}, BIG_ENDIAN, ""},
      {{"--endian=big", el}, BIG_ENDIAN,
       "Target (BIG_ENDIAN) and specified (LITTLE_ENDIAN) byte order in conflict\n"},
      {{"--endian=little", eb}, LITTLE_ENDIAN,
       "Target (LITTLE_ENDIAN) and specified (BIG_ENDIAN) byte order in conflict\n"},
      {{}, BIG_ENDIAN, ""},
      {{"--endian=little"}, LITTLE_ENDIAN, ""},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.words.empty() ? "no program" : c.words.back());
    if (sd)
      sim_close(sd, 0);
    sd = nullptr;
    // Must come before the open: the fourth case leaves LITTLE_ENDIAN behind, and the fifth, with
    // no words, expects the BIG_ENDIAN default.
    sim_config_reset();
    err().clear();
    open_program(c.words);
    EXPECT_EQ(current_target_byte_order, c.order);
    EXPECT_EQ(current_host_byte_order, LITTLE_ENDIAN);
    EXPECT_EQ(err(), c.warning);
  }
}

TEST_F(ConfigTest, FormatsWithoutAByteOrderPreferBigEndian) {
  // S-records, hex and raw images: the file's vector has no byte order.
  open();
  kelv_target vector{};
  vector.byteorder = KELV_ENDIAN_UNKNOWN;
  kelv image{};
  image.xvec = &vector;
  sd->base.prog_kelv = &image;
  // 0 means no choice was made and settles on BIG_ENDIAN. LITTLE_ENDIAN is kept but warned about,
  // since the file side counts as big endian.
  for (int option : {0, BIG_ENDIAN, LITTLE_ENDIAN}) {
    current_target_byte_order = option;
    err().clear();
    EXPECT_EQ(sim_config(sd), SIM_RC_OK);
    EXPECT_EQ(current_target_byte_order, option ? option : BIG_ENDIAN);
    EXPECT_EQ(err(), option == LITTLE_ENDIAN
                         ? "Target (LITTLE_ENDIAN) and specified (BIG_ENDIAN) byte order in conflict\n"
                         : "");
  }
  // The image is a local of this test, so the descriptor must let go of it before it goes out of
  // scope.
  sd->base.prog_kelv = nullptr;
}

TEST_F(ConfigTest, SettlesTheRestAndRefusesWhatTheBuildLacks) {
  open();
  EXPECT_EQ(current_alignment, NONSTRICT_ALIGNMENT);
  EXPECT_EQ(current_floating_point, HARD_FLOATING_POINT);
  EXPECT_EQ(current_stdio, DO_USE_STDIO);
  EXPECT_EQ(sd->base.environment, USER_ENVIRONMENT);

  // An environment that is already set survives sim_config; the open above had settled on
  // USER_ENVIRONMENT.
  sd->base.environment = OPERATING_ENVIRONMENT;
  EXPECT_EQ(sim_config(sd), SIM_RC_OK);
  EXPECT_EQ(sd->base.environment, OPERATING_ENVIRONMENT);

  struct Case {
    int *setting;
    int value;
    const char *message;
  } cases[] = {
      {&current_alignment, STRICT_ALIGNMENT,
       "Target (NONSTRICT_ALIGNMENT) and configured (STRICT_ALIGNMENT) alignment in conflict\n"},
      {&current_alignment, FORCED_ALIGNMENT,
       "Target (NONSTRICT_ALIGNMENT) and configured (FORCED_ALIGNMENT) alignment in conflict\n"},
      {&current_floating_point, SOFT_FLOATING_POINT,
       "Target (HARD_FLOATING_POINT) and configured (SOFT_FLOATING_POINT) floating-point in "
       "conflict\n"},
      {&current_floating_point, 7,
       "Target (HARD_FLOATING_POINT) and configured (UNKNOWN) floating-point in conflict\n"},
  };
  for (const Case &c : cases) {
    // Restored after the check, or a leftover STRICT_ALIGNMENT would still be in conflict when the
    // floating-point cases run.
    int saved = *c.setting;
    *c.setting = c.value;
    err().clear();
    EXPECT_EQ(sim_config(sd), SIM_RC_FAIL);
    EXPECT_EQ(err(), c.message);
    *c.setting = saved;
  }
}

}  // namespace
}  // namespace sim_memory_test
