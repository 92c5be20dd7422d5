// The instruction text of every form: words made from each form's format
// (its free bits all clear, all set, and two mixed patterns) are traced in
// this process and compared, line for line, with form-texts.txt. The file
// was recorded from the hand-written text of each form that the table's
// trace column replaced; a form whose text changes on purpose is
// re-recorded by copying the lines the failure shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "callback.h"
#include "common/programs.h"
#include "frame.h"
#include "kelv.h"
#include "sim-main.h"

namespace {

constexpr uint32_t free_bit_patterns[] = {0x00000000, 0xffffffff, 0x2468ace1, 0x9e3779b9};

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Traces the words of every form into a file of its own and returns its
// lines, each after the word it shows.
std::vector<std::string> traced_forms() {
  std::string trace = std::string(testing::TempDir()) + "form_texts_" + std::to_string(getpid());
  std::string prog = program_path("trace_small");
  std::vector<std::string> options = {"mipsim", "--trace-insn", "--trace-file=" + trace, prog};
  std::vector<char *> argv;
  for (auto &o : options) argv.push_back(o.data());
  argv.push_back(nullptr);
  default_callback.init(&default_callback);
  SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &default_callback, nullptr, argv.data());
  if (sd == nullptr) return {};
  std::vector<uint32_t> words;
  for (int i = 0; i < nr_itable_entries; ++i) {
    itable_pattern p = itable_format_pattern(itable[i].format);
    for (uint32_t bits : free_bit_patterns) {
      uint32_t w = p.value | (bits & ~p.mask);
      semantic_trace(sd, STATE_CPU(sd, 0), itable_index(i), w, 0x80020010);
      words.push_back(w);
    }
  }
  sim_close(sd, 0);
  std::vector<std::string> lines;
  std::istringstream text(read_file(trace));
  std::string line;
  for (size_t k = 0; std::getline(text, line); ++k) {
    char word[16];
    snprintf(word, sizeof word, "%08x ", k < words.size() ? words[k] : 0u);
    lines.push_back(word + line);
  }
  remove(trace.c_str());
  return lines;
}

TEST(FormTexts, EveryFormAsRecorded) {
  std::vector<std::string> got = traced_forms();
  std::vector<std::string> want;
  std::istringstream text(read_file(FORM_TEXTS_FILE));
  for (std::string line; std::getline(text, line);) want.push_back(line);
  ASSERT_EQ(got.size(), std::size(free_bit_patterns) * nr_itable_entries);
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], want[k]);
}

}  // namespace
