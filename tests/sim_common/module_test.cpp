// The module manager: list order of the lifecycle functions, a failing
// install, close, and the verbose flag of sim_info.
#include "fixture.h"

namespace {

using fixture::Sim;

// The install<N> functions register numbered callbacks, and each callback appends a tagged string
// to this vector, so one comparison shows which callbacks ran, in what order and with what
// argument. The Modules fixture empties the vector and allocates a bare descriptor; most of its
// tests install their own null-terminated table on it and then drive the phases by hand. The
// remaining tests open a complete simulator or expect the process to exit.
std::vector<std::string> calls;

template <int N> SIM_RC init_fn(SIM_DESC) {
  calls.push_back("init" + std::to_string(N));
  return SIM_RC_OK;
}
template <int N> SIM_RC suspend_fn(SIM_DESC) {
  calls.push_back("suspend" + std::to_string(N));
  return SIM_RC_OK;
}
template <int N> void uninstall_fn(SIM_DESC) { calls.push_back("uninstall" + std::to_string(N)); }
template <int N> void info_fn(SIM_DESC, int verbose) {
  calls.push_back("info" + std::to_string(N) + ":" + std::to_string(verbose));
}
SIM_RC failing_init(SIM_DESC) {
  calls.push_back("failing");
  return SIM_RC_FAIL;
}

template <int N> SIM_RC install(SIM_DESC sd) {
  sim_module_add_init_fn(sd, init_fn<N>);
  sim_module_add_suspend_fn(sd, suspend_fn<N>);
  sim_module_add_uninstall_fn(sd, uninstall_fn<N>);
  sim_module_add_info_fn(sd, info_fn<N>);
  return SIM_RC_OK;
}
SIM_RC failing_install(SIM_DESC) { return SIM_RC_FAIL; }

class Modules : public Sim {
 protected:
  SIM_DESC sd = nullptr;
  void SetUp() override {
    Sim::SetUp();
    calls.clear();
    sd = sim_state_alloc(SIM_OPEN_STANDALONE, fixture::capturing_callback());
    test_target::keep(sd);
  }
};

TEST_F(Modules, ListsRunInRegistrationOrderOrReversed) {
  MODULE_INSTALL_FN *const table[] = {install<1>, install<2>, install<3>, nullptr};
  ASSERT_EQ(sim_module_install_from(sd, table), SIM_RC_OK);
  EXPECT_EQ(sim_module_init(sd), SIM_RC_OK);
  EXPECT_EQ(sim_module_suspend(sd), SIM_RC_OK);
  sim_module_info(sd, 0);
  sim_module_uninstall(sd);
  // Init and info walk the modules as 1, 2, 3, while suspend and uninstall walk 3, 2, 1, so a
  // later module is taken down before the earlier ones.
  EXPECT_EQ(calls, (std::vector<std::string>{"init1", "init2", "init3", "suspend3", "suspend2",
                                             "suspend1", "info1:0", "info2:0", "info3:0",
                                             "uninstall3", "uninstall2", "uninstall1"}));
  EXPECT_EQ(STATE_MODULES(sd), nullptr);
}

TEST_F(Modules, FailingInstallUninstallsWhatCameBefore) {
  MODULE_INSTALL_FN *const table[] = {install<1>, install<2>, failing_install, install<3>,
                                      nullptr};
  EXPECT_EQ(sim_module_install_from(sd, table), SIM_RC_FAIL);
  // No tag from module 3 appears, since the walk ended at the failing entry, and no init tag
  // either, since installing only registers the functions.
  EXPECT_EQ(calls, (std::vector<std::string>{"uninstall2", "uninstall1"}));
  EXPECT_EQ(STATE_MODULES(sd), nullptr);
}

TEST_F(Modules, FailingInitStopsTheWalk) {
  MODULE_INSTALL_FN *const table[] = {
      install<1>,
      [](SIM_DESC sd) {
        sim_module_add_init_fn(sd, failing_init);
        return SIM_RC_OK;
      },
      install<3>, nullptr};
  ASSERT_EQ(sim_module_install_from(sd, table), SIM_RC_OK);
  EXPECT_EQ(sim_module_init(sd), SIM_RC_FAIL);
  // The log holds no uninstall tag: a failed init undoes nothing by itself, so the caller has to
  // uninstall.
  EXPECT_EQ(calls, (std::vector<std::string>{"init1", "failing"}));
  sim_module_uninstall(sd);
}

TEST_F(Modules, InfoIsVerboseWhenAskedOrWhenTheDescriptorIs) {
  MODULE_INSTALL_FN *const table[] = {install<1>, nullptr};
  ASSERT_EQ(sim_module_install_from(sd, table), SIM_RC_OK);
  sim_info(sd, 0);
  sim_info(sd, 5);
  STATE_VERBOSE_P(sd) = 1;
  sim_info(sd, 0);
  // A nonzero argument arrives as 1 (5 becomes 1), and the last call passes 0 but still reports 1
  // because the descriptor's flag is set.
  EXPECT_EQ(calls, (std::vector<std::string>{"info1:0", "info1:1", "info1:1"}));
  sim_module_uninstall(sd);
}

TEST_F(Modules, OpenAndCloseThroughTheFixedTable) {
  SIM_DESC opened = open({"/usr/bin/test-sim"});
  ASSERT_NE(opened, nullptr);
  EXPECT_STREQ(STATE_MY_NAME(opened), "test-sim");
  EXPECT_STREQ(CPU_NAME(STATE_CPU(opened, 0)), "cpu0");
  EXPECT_EQ(CPU_STATE(STATE_CPU(opened, 0)), opened);
  EXPECT_EQ(STATE_ENVIRONMENT(opened), USER_ENVIRONMENT);
  EXPECT_EQ(STATE_ENGINE(opened)->nr_cpus, 1);
  sim_close(opened, 0);
  // The descriptor can still be read here because sim_close takes down its modules without freeing
  // it.
  EXPECT_EQ(STATE_MODULES(opened), nullptr);
}

TEST(ModulesDeath, SetUpStepsOutOfOrderAreFatal) {
  SIM_DESC sd = sim_state_alloc(SIM_OPEN_STANDALONE, &default_callback);
  test_target::keep(sd);
  default_callback.init(&default_callback);
  EXPECT_EXIT(sim_post_argv_init(sd), ::testing::ExitedWithCode(1),
              "sim-module.cpp:[0-9]+: assertion failed - STATE_MODULES \\(sd\\) != NULL");
  // EXPECT_EXIT runs its statement in a child process, so this descriptor survived the first check
  // and can be broken for the second.
  STATE_MAGIC(sd) = 0;
  EXPECT_EXIT(sim_info(sd, 0), ::testing::ExitedWithCode(1),
              "assertion failed - STATE_MAGIC \\(sd\\) == SIM_MAGIC_NUMBER");
}

}  // namespace
