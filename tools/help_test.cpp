// Every test tool answers --help with its usage on standard output and
// status 0, and a call it cannot parse with the usage on standard error
// and status 2.
#include <gtest/gtest.h>

#include <string>

#include "common/command.h"
#include "common/files.h"

namespace {

struct Tool {
  const char *path;
  const char *usage_start;
};

constexpr Tool tools[] = {
    {KELV_AR, "Usage: kelv-ar "},
    {KELV_COPY, "usage: kelv-copy "},
    {KELV_DUMP, "usage: kelv-dump "},
    {KELV_LINK, "Usage: kelv-link "},
};

TEST(ToolUsage, HelpPrintsTheUsageAndSucceeds) {
  for (const Tool &t : tools) {
    SCOPED_TRACE(t.path);
    TempFile err(std::string{});
    int status = -1;
    const std::string out =
        run_command(std::string(t.path) + " --help 2> '" + err.path() + "'", "", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind(t.usage_start, 0), 0u) << out;
    EXPECT_EQ(read_text(err.path()), "");

    const std::string bad =
        run_command(std::string(t.path) + " --no-such-option 2>&1 >/dev/null", "", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(bad.find(t.usage_start), std::string::npos) << bad;
  }
}

}  // namespace
