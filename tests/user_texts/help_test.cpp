// The help listing of the real mipsim: its frame (usage, heading, notes),
// the layout rules every entry follows (help text at column 30, long forms
// on a line of their own, text wrapped before 50 columns), and the entries
// whose shape is easy to get wrong.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/run_mipsim.h"

namespace {

const int column = 30;

// The entry lines between the heading and the blank line before the notes.
std::vector<std::string> entries(const std::string &out, const std::string &heading) {
  std::vector<std::string> lines = lines_of(out);
  std::vector<std::string> body;
  size_t i = 0;
  while (i < lines.size() && lines[i] != heading) i++;
  for (i++; i < lines.size() && !lines[i].empty(); i++) body.push_back(lines[i]);
  return body;
}

// Checks the layout of every entry; returns the first complaint, or "".
std::string layout_fault(const std::vector<std::string> &body) {
  const std::string blanks(column, ' ');
  std::string prev_text;  // help text on the line before, "" when none
  for (const std::string &line : body) {
    if (line.compare(0, column, blanks) == 0) {
      std::string text = line.substr(column);
      if (text.empty() || text[0] == ' ') return "continuation without text: " + line;
      if (text.size() > 49) return "help text not wrapped: " + line;
      if (!prev_text.empty()) {
        // The cut is the last blank that keeps a line within 49 columns:
        // the next word would not have fitted.
        size_t word = text.find(' ');
        if (prev_text.size() + 1 + (word == std::string::npos ? text.size() : word) < 50)
          return "wrapped too early before: " + line;
      }
      prev_text = text;
      continue;
    }
    if (line.compare(0, 2, "  ") != 0 || line[2] == ' ') return "entry not indented by two: " + line;
    if (line.size() <= static_cast<size_t>(column)) {
      // Only an empty help text leaves the line padded to the column.
      if (line.size() != static_cast<size_t>(column)) return "entry not padded: " + line;
      prev_text.clear();
    } else if (line.compare(column - 2, 2, "  ") == 0 && line[column] != ' ') {
      prev_text = line.substr(column);
      if (prev_text.size() > 49) return "help text not wrapped: " + line;
    } else {
      // Either forms that reach column 30, alone on their line (no blanks
      // after them), or forms ending at column 29 and one blank before the
      // text; argument names with blanks make the two look alike, so the
      // wrap of such a line is not judged.
      if (line.back() == ' ') return "trailing blanks after long forms: " + line;
      prev_text.clear();
    }
  }
  return "";
}

TEST(HelpListing, StandAlone) {
  run_result r = run("trace_small", {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: mipsim [options] program [program args]\nOptions:\n", 0), 0u) << r.out;
  const std::string notes =
      "\n"
      "Note: Depending on the simulator configuration some options\n"
      "      may not be applicable\n"
      "\n"
      "program args    Arguments to pass to simulated program.\n"
      "                Note: Very few simulators support this.\n";
  ASSERT_GE(r.out.size(), notes.size());
  EXPECT_EQ(r.out.substr(r.out.size() - notes.size()), notes);

  std::vector<std::string> body = entries(r.out, "Options:");
  EXPECT_EQ(layout_fault(body), "");

  const char *blocks[] = {
      // the first entry: the target's own table comes first
      "Options:\n  --dinero-trace[=on|off]     Enable dinero tracing\n",
      "  --firmware [idt|pmon|lsipmon|none][@ADDRESS]\n"
      "                              Emulate ROM monitor\n",
      // three generic rows stand for the generated watchpoint options
      "  --watch-cycles-ACTION [+]COUNT\n"
      "                              Watch the simulator, take ACTION in COUNT cycles\n"
      "                              (`+' for every COUNT cycles), ACTION is int\n"
      "                              breakpoint\n"
      "  --watch-pc-ACTION [!]ADDRESS\n"
      "                              Watch the PC, take ACTION when matches ADDRESS\n"
      "                              (in range ADDRESS,ADDRESS), `!' negates test\n"
      "  --watch-clock-ACTION [+]MILLISECONDS\n"
      "                              Watch the clock, take ACTION after MILLISECONDS\n"
      "                              (`+' for every MILLISECONDS)\n"
      "  --watch-delete IDENT|all|pc|cycles|clock\n",
      // an alias joins the entry before it, with its own argument name
      "  --memory-delete ADDRESS|all, --delete-memory ADDRESS\n"
      "                              Delete memory at ADDRESS (all addresses)\n",
      "  --memory-info, --info-memory\n                              List configurable memory regions\n",
      // short forms: optional argument attached, required one after a blank
      "  -p[on|off], --profile[=on|off]\n                              Perform profiling\n",
      "  -F PC PROFILE FREQUENCY, --profile-pc-frequency PC PROFILE FREQUENCY\n"
      "                              Specified PC profiling frequency\n",
      "  --profile-pc-range BASE,BOUND\n                              Specify PC profiling address range\n",
      "  --trace-linenum[=on|off]    Perform line number tracing (implies\n"
      "                              --trace-insn)\n",
      "  --trace-debug[=on|off]      Add information useful for debugging the\n"
      "                              simulator to the tracing output\n",
      "  -v, --verbose               Verbose output\n",
      "  -E big|little, --endian big|little\n                              Set endianness\n",
      // an empty help text: padding to the column, then the newline
      "  --do-command COMMAND        \n",
      "  --architecture-info, --info-architecture\n"
      "                              List supported architectures\n",
      "  --load-{lma,vma}            Use VMA or LMA addresses when loading image\n"
      "                              (default VMA)\n\nNote:",
  };
  for (const char *b : blocks) EXPECT_TRUE(contains(r.out, b)) << "missing:\n" << b << "\nin:\n" << r.out;

  // Hidden rows, and the order of the tables (target, watchpoints, memory,
  // profile, trace, standard).
  for (const char *hidden : {"--load-vma", "--watch-pc-int", "--watch-cycles-breakpoint"})
    EXPECT_FALSE(contains(r.out, hidden)) << hidden;
  const char *order[] = {"--dinero-trace", "--board", "--watch-cycles-ACTION", "--watch-info",
                         "--memory-delete", "--memory-info", "-p[on|off]", "--profile-pc-range",
                         "-t[on|off]", "--trace-file", "-v, --verbose", "--load-{lma,vma}"};
  size_t at = 0;
  for (const char *o : order) {
    size_t found = r.out.find(o, at);
    EXPECT_NE(found, std::string::npos) << o << " out of order";
    if (found != std::string::npos) at = found;
  }
}

// The help command lists the entries in command form: no short forms, no
// dashes, so many entries now fit before the column; the stand-alone
// program still shows its usage line, heading and notes and then ends.
TEST(HelpListing, AsARunTimeCommand) {
  run_result r = run("trace_small", {"--do-command=help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: mipsim [options] program [program args]\nOptions:\n", 0), 0u) << r.out;
  std::vector<std::string> body = entries(r.out, "Options:");
  EXPECT_EQ(layout_fault(body), "");
  const char *blocks[] = {
      "\n  verbose                     Verbose output\n",
      "\n  endian big|little           Set endianness\n",
      // 29 columns of forms: one blank before the text
      "\n  profile-pc-range BASE,BOUND Specify PC profiling address range\n",
      "\n  memory-info, info-memory    List configurable memory regions\n",
      "\n  profile[=on|off]            Perform profiling\n",
      "\n  watch-pc-ACTION [!]ADDRESS  Watch the PC, take ACTION when matches ADDRESS\n",
      "\n  load-{lma,vma}              Use VMA or LMA addresses when loading image\n",
      "some options\n      may not be applicable\n\nprogram args    ",
  };
  for (const char *b : blocks) EXPECT_TRUE(contains(r.out, b)) << "missing:\n" << b << "\nin:\n" << r.out;
  EXPECT_TRUE(lines_starting(r.out, "  -").empty()) << r.out;
}

}  // namespace
