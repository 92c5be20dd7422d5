// One link of the tests that compare kelv-link's outputs with ld.lld's:
// written into the test's scratch folder, and it must succeed.
#ifndef KELV_MIPSLINK_RUN_LINK_H
#define KELV_MIPSLINK_RUN_LINK_H

#include <gtest/gtest.h>

#include <string>

#include "common/command.h"
#include "common/files.h"

// Runs TOOL (kelv-link or ld.lld) with ARGS into OUT under DIR; the path of
// the output.
inline std::string run_link(TempDir &dir, const char *tool, const std::string &out,
                            const std::string &args) {
  const std::string path = dir.file(out);
  int status = 0;
  const std::string text =
      run_command(std::string(tool) + " -o '" + path + "' " + args + " 2>&1", "", &status);
  EXPECT_EQ(status, 0) << tool << " " << args << ":\n" << text;
  return path;
}

#endif
