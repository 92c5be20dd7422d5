// Options and run-time commands: the command-line scan, the standard
// options, duplicate names, the help layout and the word matcher.
#include <cstring>

#include "fixture.h"

namespace {

using fixture::Sim;

// The tests feed words to the parser or text to sim_args_command, and the record handler turns
// each call into one string here, to be compared with an expected sequence. The Options fixture
// opens a simulator and adds word_table, whose overlapping names exercise abbreviation and word
// matching. Messages are read from the fixture's out and err strings, or from the captured stderr
// for the scanner's own diagnostics. These logs accumulate, so the table-driven tests clear the
// one they check before each row.
std::vector<std::string> seen;  // "<val>:<arg>:<is_command>" per handler call

// A null cpu adds no prefix and a null argument is logged as "-", so --opt alone gives "4:-:0" and
// a processor option gives "cpu0/40:7:0".
SIM_RC record(SIM_DESC, sim_cpu *cpu, int opt, char *arg, int is_command) {
  seen.push_back((cpu ? std::string(CPU_NAME(cpu)) + "/" : std::string()) + std::to_string(opt) +
                 ":" + (arg ? arg : "-") + ":" + std::to_string(is_command));
  return SIM_RC_OK;
}

// Fails without logging, so an empty log after --fail shows that no later option was handled.
SIM_RC refuse(SIM_DESC, sim_cpu *, int, char *, int) { return SIM_RC_FAIL; }

// Three names start with "alpha", and split at the hyphens each is the beginning of the next
// longer one. The numbers 1 to 5 identify the rows in the log, and the row with a null name ends
// the table.
const OPTION word_table[] = {
    {{"alpha-beta", no_argument, nullptr, 1}, '\0', nullptr, "ab", record, nullptr},
    {{"alpha-beta-gamma", optional_argument, nullptr, 2}, '\0', "X", "abg", record, nullptr},
    {{"alpha", required_argument, nullptr, 3}, 'a', "N", "a", record, nullptr},
    {{"opt", optional_argument, nullptr, 4}, 'o', "on|off", "o", record, nullptr},
    {{"fail", no_argument, nullptr, 5}, '\0', nullptr, "f", refuse, nullptr},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

class Options : public Sim {
 protected:
  SIM_DESC sd = nullptr;
  void SetUp() override {
    Sim::SetUp();
    seen.clear();
    sd = open({"test"});
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use sd
    // without checking it.
    ASSERT_NE(sd, nullptr);
    sim_add_option_table(sd, nullptr, word_table);
  }
  // Parses WORDS (after a program name) on the open descriptor.
  SIM_RC parse(std::vector<std::string> words) {
    // The scan takes the first word as the program name, so callers pass only what follows it.
    words.insert(words.begin(), "test");
    std::vector<char *> argv;
    // The pointers are taken from the stored strings and not from the parameter, which is gone on
    // return. The program arguments may point into these words long after the parse, so they live
    // as long as the fixture.
    for (std::string &w : kept_.emplace_back(std::move(words)))
      argv.push_back(w.data());
    argv.push_back(nullptr);
    // A parse replaces the program arguments without releasing them (the
    // open program file may still name its file through them).
    test_target::keep(STATE_PROG_ARGV(sd));
    return sim_parse_args(sd, argv.data());
  }
  // A null vector reads the same as one with no entries, so both compare equal to an empty list.
  std::vector<std::string> prog_argv() {
    std::vector<std::string> v;
    for (char **p = STATE_PROG_ARGV(sd); p && *p; p++)
      v.push_back(*p);
    return v;
  }

 private:
  std::deque<std::vector<std::string>> kept_;
};

using strings = std::vector<std::string>;

TEST_F(Options, ScanStopsAtTheFirstProgramWord) {
  // The -v before "prog" is an option; the -b after it belongs to the program and is passed on
  // unread.
  ASSERT_EQ(parse({"-v", "prog", "a", "-b"}), SIM_RC_OK);
  EXPECT_EQ(STATE_VERBOSE_P(sd), 1);
  EXPECT_EQ(prog_argv(), (strings{"prog", "a", "-b"}));

  STATE_VERBOSE_P(sd) = 0;
  ASSERT_EQ(parse({"prog", "-v"}), SIM_RC_OK);
  EXPECT_EQ(STATE_VERBOSE_P(sd), 0);
  EXPECT_EQ(prog_argv(), (strings{"prog", "-v"}));

  // The "--" ends the options and is itself dropped, so -v becomes the first program word.
  ASSERT_EQ(parse({"--", "-v"}), SIM_RC_OK);
  EXPECT_EQ(prog_argv(), (strings{"-v"}));
  ASSERT_EQ(parse({}), SIM_RC_OK);
  EXPECT_EQ(prog_argv(), strings{});
}

TEST_F(Options, ArgumentForms) {
  // Required: after '=', as the next word, attached to the letter; optional:
  // only after '=' or attached; unambiguous abbreviations.
  ASSERT_EQ(parse({"--alpha=1", "--alpha", "2", "-a3", "-a", "4", "--opt", "--opt=on", "-o",
                   "-ooff", "--alpha-beta-g"}),
            SIM_RC_OK);
  // Each --opt without '=' logs "-", because an optional argument is not taken from the next word.
  // "--alpha-beta-g" fits only the longest name, so it resolves to row 2.
  EXPECT_EQ(seen, (strings{"3:1:0", "3:2:0", "3:3:0", "3:4:0", "4:-:0", "4:on:0", "4:-:0",
                           "4:off:0", "2:-:0"}));
  EXPECT_EQ(prog_argv(), strings{});
}

TEST_F(Options, ScannerDiagnostics) {
  struct row {
    strings words;
    const char *diagnostic;
  };
  // In the first two rows a good --alpha=9 follows the bad word, so an empty log shows that it was
  // not handled. "--alpha-b" is ambiguous because two names begin with it; "--alpha" also begins
  // longer names, but an exact match wins and only its missing argument is reported.
  const row rows[] = {
      {{"--bogus", "--alpha=9"}, "test: unrecognized option '--bogus'\n"},
      {{"-vq", "--alpha=9"}, "test: invalid option -- 'q'\n"},
      {{"--alpha"}, "test: option '--alpha' requires an argument\n"},
      {{"-a"}, "test: option requires an argument -- 'a'\n"},
      {{"--verbose=yes"}, "test: option '--verbose' doesn't allow an argument\n"},
      {{"--alpha-b"}, "test: option '--alpha-b' is ambiguous; possibilities: "
                          "'--alpha-beta' '--alpha-beta-gamma'\n"},
  };
  for (const row &r : rows) {
    seen.clear();
    // The scanner writes these messages to the process's stderr and not through the host callback,
    // so fixture::err would not hold them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(r.words), SIM_RC_FAIL) << r.words[0];
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.diagnostic);
    EXPECT_TRUE(seen.empty());
  }
}

TEST_F(Options, FailingHandlerEndsTheParse) {
  EXPECT_EQ(parse({"--fail", "--alpha=1"}), SIM_RC_FAIL);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Options, StandardOptionMessages) {
  struct row {
    const char *word;
    SIM_RC rc;
    const char *message;
  };
  // The debugging options are accepted with a notice, while a bad value fails the parse. The
  // alignments strict and forced are known words that this build refuses, so their message differs
  // from the one for the unknown word "loose".
  const row rows[] = {
      {"--endian=middle", SIM_RC_FAIL, "Invalid endian specification `middle'\n"},
      {"--alignment=strict", SIM_RC_FAIL, "Simulator compiled for nonstrict alignment only.\n"},
      {"--alignment=forced", SIM_RC_FAIL, "Simulator compiled for nonstrict alignment only.\n"},
      {"--alignment=loose", SIM_RC_FAIL, "Invalid alignment specification `loose'\n"},
      {"--alignment=nonstrict", SIM_RC_OK, ""},
      {"-D", SIM_RC_OK, "Debugging not compiled in, `-D' ignored\n"},
      {"--debug-insn", SIM_RC_OK, "Debugging not compiled in, `--debug-insn' ignored\n"},
      {"--debug-file=x", SIM_RC_OK, "Debugging not compiled in, `--debug-file' ignored\n"},
      {"--architecture=nonsense", SIM_RC_FAIL, "Architecture `nonsense' unknown\n"},
  };
  for (const row &r : rows) {
    fixture::err.clear();
    EXPECT_EQ(parse({r.word}), r.rc) << r.word;
    EXPECT_EQ(fixture::err, r.message) << r.word;
  }
  // The refused alignments must not have changed the setting on the way.
  EXPECT_EQ(current_alignment, NONSTRICT_ALIGNMENT);
}

TEST_F(Options, StandardOptionSettings) {
  // Byte order and load address are each driven to both values across the two parses, so a default
  // cannot pass for a result.
  ASSERT_EQ(parse({"-E", "little", "--target=srec", "--load-lma"}), SIM_RC_OK);
  EXPECT_EQ(current_target_byte_order, LITTLE_ENDIAN);
  EXPECT_STREQ(STATE_TARGET(sd), "srec");
  EXPECT_EQ(STATE_LOAD_AT_LMA_P(sd), 1);
  ASSERT_EQ(parse({"--endian=big", "--load-vma"}), SIM_RC_OK);
  EXPECT_EQ(current_target_byte_order, BIG_ENDIAN);
  EXPECT_EQ(STATE_LOAD_AT_LMA_P(sd), 0);
}

TEST_F(Options, DoCommandInsideTheScanKeepsTheOuterScan) {
  ASSERT_EQ(parse({"--alpha=1", "--do-command", "-a 2 --opt=x", "-a", "3", "prog", "p1"}),
            SIM_RC_OK);
  // The nested command's two calls land between the outer 3:1:0 and 3:3:0. The outer scan then
  // resumes at "-a 3" and still finds the program words, which needs its position to be saved
  // around the nested scan.
  EXPECT_EQ(seen, (strings{"3:1:0", "3:2:0", "4:x:0", "3:3:0"}));
  EXPECT_EQ(prog_argv(), (strings{"prog", "p1"}));
}

TEST_F(Options, FirstTableInListOrderWinsADuplicateName) {
  // Added later, so ahead in the list: its row and letter win, and the
  // shadowed row's own letter is dropped with it.
  static const OPTION shadow[] = {
      {{"alpha", required_argument, nullptr, 30}, 'z', "N", "shadow", record, nullptr},
      {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
  };
  sim_add_option_table(sd, nullptr, shadow);
  ASSERT_EQ(parse({"--alpha=1", "-z", "2"}), SIM_RC_OK);
  // Both spellings log 30 and not 3, so the long name and the letter lead to the same new row.
  EXPECT_EQ(seen, (strings{"30:1:0", "30:2:0"}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse({"-a", "3"}), SIM_RC_FAIL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "test: invalid option -- 'a'\n");
}

TEST_F(Options, ProcessorTables) {
  static const OPTION cpu_table[] = {
      {{"speed", required_argument, nullptr, 40}, '\0', "HZ", "cpu speed", record, nullptr},
      {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
  };
  sim_cpu *cpu = STATE_CPU(sd, 0);
  // Attaching the table to a processor puts that processor's name before its options, so "speed"
  // is reached as cpu0-speed and the handler receives the cpu.
  sim_add_option_table(sd, cpu, cpu_table);
  ASSERT_EQ(parse({"--cpu0-speed=7"}), SIM_RC_OK);
  // As a command the prefix may be joined by a hyphen or stand as a word of its own, but its case
  // must match, so "CPU0" is refused.
  EXPECT_EQ(sim_args_command(sd, "cpu0-speed 8"), SIM_RC_OK);
  EXPECT_EQ(sim_args_command(sd, "cpu0 speed 9"), SIM_RC_OK);
  EXPECT_EQ(sim_args_command(sd, "CPU0 speed 9"), SIM_RC_FAIL);
  EXPECT_EQ(seen, (strings{"cpu0/40:7:0", "cpu0/40:8:1", "cpu0/40:9:1"}));

  // Listed in a section of their own; the name prefix does not count
  // towards the alignment.
  sim_print_help(sd, 0);
  // Without its prefix the entry reads "  --speed HZ", which is 12 characters; 18 spaces bring
  // that to column 30, and the real text starts further right.
  EXPECT_NE(fixture::out.find("\n\nCPU cpu0 specific options:\n  --cpu0-speed HZ" +
                              std::string(18, ' ') + "cpu speed\n\nNote: "),
            std::string::npos)
      << fixture::out;

  static const OPTION bad_cpu_table[] = {
      {{"letter", no_argument, nullptr, 41}, 'L', nullptr, "bad", record, nullptr},
      {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
  };
  // The short letter in this table is reported by the next parse, even though that parse only uses
  // --alpha.
  sim_add_option_table(sd, cpu, bad_cpu_table);
  fixture::err.clear();
  EXPECT_EQ(parse({"--alpha=1"}), SIM_RC_FAIL);
  EXPECT_EQ(fixture::err, "internal error, short cpu specific option");
}

TEST_F(Options, CommandsMatchWordByWordLongestFirst) {
  struct row {
    const char *command;
    SIM_RC rc;
    const char *call;  // null: no handler call
  };
  // The longest name that matches whole words wins, and what is left becomes the argument: "alpha
  // beta gamma on" uses three words for row 2 and passes "on". In "alpha bet" the second word is
  // no full match, so the command falls back to alpha with the argument "bet". A command starting
  // with a dash goes through the option scan, hence the final 0 for "-a 6".
  const row rows[] = {
      {"alpha beta gamma on", SIM_RC_OK, "2:on:1"},
      {"alpha-beta-gamma on", SIM_RC_OK, "2:on:1"},
      {"alpha-beta gamma", SIM_RC_OK, "2:-:1"},
      {"alpha beta", SIM_RC_OK, "1:-:1"},
      {"alpha 0x7fff8000,0x8000", SIM_RC_OK, "3:0x7fff8000,0x8000:1"},
      {"  alpha   5", SIM_RC_OK, "3:5:1"},
      {"alpha bet", SIM_RC_OK, "3:bet:1"},
      {"alph 5", SIM_RC_FAIL, nullptr},
      {"gamma", SIM_RC_FAIL, nullptr},
      {"", SIM_RC_FAIL, nullptr},
      {"   ", SIM_RC_FAIL, nullptr},
      {"-a 6", SIM_RC_OK, "3:6:0"},
      {"--nonsense", SIM_RC_FAIL, nullptr},
  };
  for (const row &r : rows) {
    seen.clear();
    // Diagnostics are captured and dropped here; only the result and the handler call are
    // compared.
    testing::internal::CaptureStderr();
    EXPECT_EQ(sim_args_command(sd, r.command), r.rc) << r.command;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, r.call ? strings{r.call} : strings{}) << r.command;
  }
  // A null command counts as nothing to do, unlike the empty and blank strings above, which fail.
  EXPECT_EQ(sim_args_command(sd, nullptr), SIM_RC_OK);
}

TEST_F(Options, UnmatchedCommandIsReportedByTheTarget) {
  sim_do_command(sd, "frobnicate now");
  // sim_do_command returns nothing, so this line is the only sign of failure; it quotes the whole
  // command and not just the first word.
  EXPECT_EQ(fixture::out, "Error: \"frobnicate now\" is not a valid MIPS simulator command.\n");
  fixture::out.clear();
  sim_do_command(sd, "alpha-beta");
  EXPECT_EQ(fixture::out, "");
}

TEST_F(Options, CommandArgumentCounts) {
  struct row {
    const char *command;
    const char *message;
  };
  const row rows[] = {
      {"verbose extra", "Command `verbose' takes no arguments\n"},
      {"alpha", "Command `alpha' requires an argument\n"},
      {"alpha 1 2", "Command `alpha' requires only one argument\n"},
      {"opt on off", "Command `opt' requires no more than one argument\n"},
  };
  for (const row &r : rows) {
    fixture::err.clear();
    // A matched command with the wrong number of arguments still returns OK, because the name was
    // recognized. A failure here would make sim_do_command add its own "not a valid" line to the
    // message.
    EXPECT_EQ(sim_args_command(sd, r.command), SIM_RC_OK) << r.command;
    EXPECT_EQ(fixture::err, r.message);
  }
  EXPECT_TRUE(seen.empty());
  // "verbose extra" was refused before its handler ran, so the flag is still clear.
  EXPECT_EQ(STATE_VERBOSE_P(sd), 0);
  EXPECT_EQ(sim_args_command(sd, "-v"), SIM_RC_OK);
  EXPECT_EQ(STATE_VERBOSE_P(sd), 1);
}

TEST_F(Options, CommandInOptionSyntaxLeavesTheProgramArguments) {
  ASSERT_EQ(parse({"prog", "a"}), SIM_RC_OK);
  // On the command line "other" would become the program; in a command it must not replace the
  // words kept from the earlier parse.
  EXPECT_EQ(sim_args_command(sd, "-v other"), SIM_RC_OK);
  EXPECT_EQ(prog_argv(), (strings{"prog", "a"}));
}

// The help entries of the standard options, as laid out at column 30.
const char *const standard_help =
    "  -v, --verbose               Verbose output\n"
    "  -E big|little, --endian big|little\n"
    "                              Set endianness\n"
    "  --alignment strict|nonstrict|forced\n"
    "                              Set memory access alignment\n"
    "  -D, --debug                 Print debugging messages\n"
    "  --debug-insn                Print instruction debugging messages\n"
    "  --debug-file FILE NAME      Specify debugging output file\n"
    "  --do-command COMMAND        \n"
    "  -H, --help                  Print help information\n"
    "  --architecture MACHINE      Specify the architecture to use\n"
    "  --architecture-info, --info-architecture\n"
    "                              List supported architectures\n"
    "  --target KELVNAME           Specify the object-code format for the object\n"
    "                              files\n"
    "  --load-{lma,vma}            Use VMA or LMA addresses when loading image\n"
    "                              (default VMA)\n";

TEST_F(Options, HelpListing) {
  sim_print_help(sd, 0);
  const std::string &out = fixture::out;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(out.rfind("Usage: test [options] program [program args]\nOptions:\n", 0), 0u) << out;
  EXPECT_NE(out.find("  -a N, --alpha N             a\n"), std::string::npos) << out;
  // An optional argument is shown in brackets, joined to the letter directly and to the long name
  // by '='.
  EXPECT_NE(out.find("  -o[on|off], --opt[=on|off]  o\n"), std::string::npos) << out;
  const std::string tail = std::string(standard_help) +
                           "\n"
                           "Note: Depending on the simulator configuration some options\n"
                           "      may not be applicable\n"
                           "\n"
                           "program args    Arguments to pass to simulated program.\n"
                           "                Note: Very few simulators support this.\n";
  // Without this check a short output would make the subtraction below wrap around.
  ASSERT_GE(out.size(), tail.size());
  // Comparing the end of the output also fixes the order: tables added later are listed before the
  // standard options.
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  // The load-vma option has no entry of its own because the --load-{lma,vma} line covers it.
  EXPECT_EQ(out.find("load-vma"), std::string::npos);
}

TEST_F(Options, HelpTextWrapsAtWordsOrColumn49) {
  static const OPTION long_docs[] = {
      {{"wrap", no_argument, nullptr, 50}, '\0', nullptr,
       "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll", record, nullptr},
      {{"nospace", no_argument, nullptr, 51}, '\0', nullptr,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", record, nullptr},
      {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
  };
  sim_add_option_table(sd, nullptr, long_docs);
  sim_print_help(sd, 0);
  const std::string pad(30, ' ');
  // Ten words of four letters and nine spaces make exactly 49 characters, so "jjjj" still fits and
  // the break falls before "kkkk".
  EXPECT_NE(fixture::out.find("  --wrap" + std::string(22, ' ') +
                              "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj\n" + pad +
                              "kkkk llll\n"),
            std::string::npos)
      << fixture::out;
  // With no space to break at, the 60 characters are cut into 49 and 11.
  EXPECT_NE(fixture::out.find("  --nospace" + std::string(19, ' ') + std::string(49, 'x') + "\n" +
                              pad + std::string(11, 'x') + "\n"),
            std::string::npos)
      << fixture::out;
}

TEST_F(Options, HelpAsADebuggerCommand) {
  // Opened as a debugger would, this descriptor lists commands: no usage line, no leading dashes
  // and no note on program arguments.
  SIM_DESC dbg = open({"gdb"}, SIM_OPEN_DEBUG);
  ASSERT_NE(dbg, nullptr);
  fixture::out.clear();
  EXPECT_EQ(sim_args_command(dbg, "help"), SIM_RC_OK);
  const std::string &out = fixture::out;
  EXPECT_EQ(out.rfind("Commands:\n", 0), 0u) << out;
  EXPECT_NE(out.find("  verbose                     Verbose output\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  endian big|little           Set endianness\n"), std::string::npos) << out;
  // Commands are listed without their option dashes (help texts may still
  // mention an option).
  EXPECT_EQ(out.find("\n  --"), std::string::npos) << out;
  EXPECT_NE(out.find("some commands\n      may not be applicable\n"), std::string::npos);
  EXPECT_EQ(out.find("program args"), std::string::npos);
}

TEST_F(Options, NumbersWithTrailingCharactersAreRefused) {
  struct row {
    const char *arg;
    unsigned long value;
    bool ok;
    const char *message;
  };
  // The value is stored even when the trailing text is refused, so "12z" yields 12 together with
  // the error. The leading 0 of "010" selects octal, which gives 8.
  const row rows[] = {
      {"0x1000", 0x1000, true, ""},
      {"010", 8, true, ""},
      {"12", 12, true, ""},
      {"12z", 12, false,
       "Invalid argument `12z' for `--size': unexpected `z' after the number\n"},
      {"0x1000,1M", 0x1000, false,
       "Invalid argument `0x1000,1M' for `--size': unexpected `,1M' after the number\n"},
  };
  for (const row &r : rows) {
    fixture::err.clear();
    unsigned long v = 0;
    const char *rest = sim_option_number(r.arg, &v);
    EXPECT_EQ(v, r.value) << r.arg;
    EXPECT_EQ(sim_option_check_end(sd, "size", r.arg, rest), r.ok) << r.arg;
    EXPECT_EQ(fixture::err, r.message);
  }
  // With no digits at all the returned pointer is the start of the text, and the 5 shows that the
  // value is overwritten with 0.
  unsigned long v = 5;
  const char *none = "zz";
  EXPECT_EQ(sim_option_number(none, &v), none);
  EXPECT_EQ(v, 0u);
}

}  // namespace
