// What the tests see of the test target: its scripted engine and the record
// of the calls the framework made into it.
#ifndef TESTS_SIM_COMMON_TARGET_TEST_TARGET_H
#define TESTS_SIM_COMMON_TARGET_TEST_TARGET_H

#include <functional>
#include <string>
#include <vector>

#include "sim-main.h"

namespace test_target {

// One engine entry: the framework's arguments and the cpu's pc at entry.
struct engine_entry {
  int next_cpu_nr;
  int nr_cpus;
  int siggnal;
  address_word pc;
};

struct hooks {
  // Called on every engine entry; it must end the run (halt or restart).
  // The default halts as exited with status 0.
  std::function<void(SIM_DESC, const engine_entry &)> engine;
  std::vector<engine_entry> engine_entries;
  std::vector<int> suspend_calls;  // host signal numbers given to the suspend hook
  std::vector<int> resume_calls;   // signals given to the resume hook
  std::vector<std::string> commands;  // every sim_do_command text
};

// The hooks of the current test; reset() clears them.
hooks &state();
void reset();

// Descriptors live until the process ends (nothing frees them); this keeps
// every one the tests make reachable, as the driver's own pointer does.
void keep(SIM_DESC sd);
void keep(char **vector);

}  // namespace test_target

#endif
