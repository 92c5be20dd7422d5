// Option tables, the command-line parser, the help listing and run-time
// commands.
#include "sim-options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kelv.h"
#include "libtorva.h"
#include "sim-main.h"
#include "sim-target.h"

namespace {

// ---------------------------------------------------------------------------
// The duplicate-name table: the first row of a long name (in list order)
// wins, later rows of the same name are skipped.

constexpr int dup_table_size = 97;
// Shared by parse_args and the help listing. The slots hold the callers' pointers, not copies, so
// a name must stay valid until the next dup_reset.
const char *dup_table[dup_table_size];

// Must run before a new pass over the tables; otherwise names left from the last parse or help
// listing would count as duplicates and their rows would be skipped.
void dup_reset() {
  for (const char *&slot : dup_table)
    slot = nullptr;
}

// True when NAME was seen before; otherwise records it. A full table (more
// distinct names than slots) records nothing more and reports every further
// name as new.
bool dup_seen(const char *name) {
  auto byte = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); };
  // The hash uses just the first two characters, so names with a common start probe neighbouring
  // slots. "debug" gives (100 * 256 + 101) % 97 = 93; "debug-insn" starts at 93 too and moves on
  // to 94 if that is free.
  unsigned hash = (byte(name[0]) * 256 + (name[0] ? byte(name[1]) : 0)) % dup_table_size;
  for (int probes = 0; probes < dup_table_size; probes++) {
    const char *&slot = dup_table[(hash + static_cast<unsigned>(probes)) % dup_table_size];
    if (slot == nullptr) {
      slot = name;
      return false;
    }
    // An occupied slot may hold a different name with the same hash, so the text decides; a
    // mismatch goes on to the next slot, wrapping at the end of the table.
    if (strcmp(slot, name) == 0)
      return true;
  }
  return false;
}

// Both tests are needed: a row may have a short letter and no long name, and such a row must not
// end the table.
bool table_end(const OPTION *row) { return row->opt.name == nullptr && row->shortopt == 0; }

// ---------------------------------------------------------------------------
// The option scanner: getopt_long's behaviour for a short-option text that
// starts with '+' (scanning stops at the first word that is not an option),
// with its state in the object so that a parse may run inside another.

struct scanner {
  char *const *argv;
  int argc;
  const char *shortopts;
  // Ends with an entry whose name is null; next_long walks it up to there.
  const struct option *longopts;
  const char *progname;
  // Index of the next word to look at. Starts at 1 to pass over the program name; after the scan
  // it is the index of the first word that was not consumed.
  int optind = 1;
  const char *nextchar = nullptr;  // inside a cluster of short options
  // Argument of the option just returned, or null. It points into argv, so it lives as long as the
  // words do.
  char *optarg = nullptr;

  // The next option's value code, '?' for an error (after its diagnostic
  // on the error stream), -1 at the end of the options.
  int next() {
    optarg = nullptr;
    // A cluster such as "-vE" is handed out one letter per call; a new word is fetched when the
    // current cluster is used up.
    if (nextchar == nullptr || *nextchar == '\0') {
      nextchar = nullptr;
      if (optind >= argc)
        return -1;
      const char *word = argv[optind];
      // The "--" itself is consumed, so the words kept for the simulated program start after it.
      if (strcmp(word, "--") == 0) {
        optind++;
        return -1;
      }
      // A lone "-" is an ordinary word and ends the options like any other. It is not consumed, as
      // optind stays on it.
      if (word[0] != '-' || word[1] == '\0')
        return -1;
      if (word[1] == '-')
        return next_long(word + 2);
      nextchar = word + 1;
    }
    return next_short();
  }

  int next_short() {
    char c = *nextchar++;
    // The last letter of a word moves optind on at once, so a separate argument is then found at
    // argv[optind]. For "-E big" at index 1, optind becomes 2 here and 3 once "big" is taken.
    if (*nextchar == '\0')
      optind++;
    // The search skips the leading '+', and ':' is refused up front because it occurs in the text
    // as an argument marker, not as a letter.
    const char *letter = c == ':' || c == '+' ? nullptr : strchr(shortopts + 1, c);
    if (letter == nullptr) {
      fprintf(stderr, "%s: invalid option -- '%c'\n", progname, c);
      nextchar = nullptr;
      return '?';
    }
    if (letter[1] == ':') {
      bool optional = letter[2] == ':';
      // The rest of the word is the argument: in "-vEbig" the letter E gets "big". The word was
      // not yet counted above because text followed the letter, so optind moves on here.
      if (*nextchar != '\0') {
        optarg = const_cast<char *>(nextchar);
        optind++;
      } else if (!optional) {
        if (optind >= argc) {
          fprintf(stderr, "%s: option requires an argument -- '%c'\n", progname, c);
          nextchar = nullptr;
          return '?';
        }
        // An optional argument does not reach this line: it has to be attached to its letter, and
        // a separate word is left for the next call.
        optarg = argv[optind++];
      }
      nextchar = nullptr;
    }
    return static_cast<unsigned char>(c);
  }

  int next_long(const char *text) {
    // The option word counts as consumed even when an error follows.
    optind++;
    const char *eq = strchr(text, '=');
    // The name to match ends at '=' if there is one: "endian=big" is compared over its first 6
    // characters.
    size_t len = eq ? static_cast<size_t>(eq - text) : strlen(text);
    const struct option *found = nullptr;
    std::vector<const struct option *> candidates;
    for (const struct option *o = longopts; o->name; o++) {
      if (strncmp(o->name, text, len) != 0)
        continue;
      // An exact name wins over longer ones that start with it, so "--debug" is accepted although
      // "--debug-insn" and "--debug-file" match as prefixes.
      if (strlen(o->name) == len) {
        found = o;
        candidates.clear();
        break;
      }
      candidates.push_back(o);
    }
    if (found == nullptr && !candidates.empty()) {
      // Several prefix matches are accepted if they mean the same thing. parse_args gives its long
      // entries distinct codes, so there two matches are ambiguous: "--load" fits both "load-lma"
      // and "load-vma".
      bool same = true;
      for (const struct option *o : candidates)
        same = same && o->has_arg == candidates[0]->has_arg && o->flag == candidates[0]->flag &&
               o->val == candidates[0]->val;
      if (!same) {
        fprintf(stderr, "%s: option '--%s' is ambiguous; possibilities:", progname, text);
        for (const struct option *o : candidates)
          fprintf(stderr, " '--%s'", o->name);
        fprintf(stderr, "\n");
        return '?';
      }
      found = candidates[0];
    }
    if (found == nullptr) {
      fprintf(stderr, "%s: unrecognized option '--%s'\n", progname, text);
      return '?';
    }
    // An optional argument of a long option is taken just in the "--name=value" form. Without '=',
    // optarg stays null and the next word is not touched.
    if (eq) {
      if (found->has_arg == no_argument) {
        fprintf(stderr, "%s: option '--%s' doesn't allow an argument\n", progname, found->name);
        return '?';
      }
      optarg = const_cast<char *>(eq + 1);
    } else if (found->has_arg == required_argument) {
      if (optind >= argc) {
        fprintf(stderr, "%s: option '--%s' requires an argument\n", progname, found->name);
        return '?';
      }
      optarg = argv[optind++];
    }
    // A row with its own flag is finished here. The 0 returned makes parse_args go on without
    // calling a handler.
    if (found->flag) {
      *found->flag = found->val;
      return 0;
    }
    return found->val;
  }
};

// Value codes of long entries count up from here; short letters use their
// own character code.
constexpr int first_long_code = 130;

// Builds the scanner's tables from the registered rows, then scans the words and calls the row's
// handler for each option as it is found. Options before a failing one have therefore already
// taken effect when SIM_RC_FAIL is returned.
SIM_RC parse_args(SIM_DESC sd, char *const *argv, bool set_prog_argv) {
  int argc = 0;
  while (argv[argc])
    argc++;

  // Counts the rows of the simulator and of the processors, duplicates included. That is an upper
  // bound on the long entries, which the sizes below rely on.
  int nr_rows = 0;
  for (option_list *ol = STATE_OPTIONS(sd); ol; ol = ol->next)
    for (const OPTION *row = ol->options; !table_end(row); row++)
      nr_rows++;
  for (int i = 0; i < MAX_NR_PROCESSORS; i++)
    for (option_list *ol = CPU_OPTIONS(STATE_CPU(sd, i)); ol; ol = ol->next)
      for (const OPTION *row = ol->options; !table_end(row); row++)
        nr_rows++;

  // The table of names is used just while the rows are collected, before the first handler runs,
  // so a handler may start another parse or print the help.
  dup_reset();

  std::vector<struct option> long_options;
  long_options.reserve(static_cast<size_t>(nr_rows) + 1);
  std::string short_options = "+";
  // Indexed by value code: every byte value a short letter can have, then
  // one code per long entry.
  size_t nr_codes = std::max<size_t>(256, static_cast<size_t>(first_long_code + nr_rows));
  // These three arrays are indexed by the scanner's code. Different option tables reuse the same
  // row values (130 is both OPTION_DEBUG_INSN and OPTION_PROFILE_INSN), so the scanner works with
  // codes of its own and orig_val gives the handler back the value its row was written with.
  std::vector<OPTION_HANDLER *> handlers(nr_codes, nullptr);
  std::vector<int> orig_val(nr_codes, 0);
  std::vector<sim_cpu *> opt_cpu(nr_codes, nullptr);
  // The names are separate heap blocks, so the pointers stored in long_options stay valid when
  // this vector grows. They must live until the scan is over.
  std::vector<std::unique_ptr<char[]>> cpu_names;  // names of processor entries
  SIM_RC result = SIM_RC_OK;
  int code = first_long_code;

  for (option_list *ol = STATE_OPTIONS(sd); ol; ol = ol->next) {
    for (const OPTION *row = ol->options; !table_end(row); row++) {
      // A duplicate long name drops the whole row, its short letter included. The list starts with
      // the table added last, so later tables override earlier ones.
      if (row->opt.name && dup_seen(row->opt.name))
        continue;
      if (row->shortopt != '\0') {
        // A plain char may be negative, so it has to be converted before it can serve as an index.
        unsigned char c = static_cast<unsigned char>(row->shortopt);
        short_options += row->shortopt;
        if (row->opt.has_arg == required_argument)
          short_options += ':';
        else if (row->opt.has_arg == optional_argument)
          short_options += "::";
        handlers[c] = row->handler;
        // A row with value 0 reports its letter instead, so its handler can still tell it apart.
        orig_val[c] = row->opt.val ? row->opt.val : c;
      }
      if (row->opt.name) {
        long_options.push_back({row->opt.name, row->opt.has_arg, row->opt.flag, code});
        handlers[static_cast<size_t>(code)] = row->handler;
        orig_val[static_cast<size_t>(code)] = row->opt.val;
        code++;
      }
    }
  }

  // Processor rows appear as long options with the processor's name in front, and opt_cpu
  // remembers which processor the handler is to get.
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    sim_cpu *cpu = STATE_CPU(sd, i);
    for (option_list *ol = CPU_OPTIONS(cpu); ol; ol = ol->next) {
      for (const OPTION *row = ol->options; !table_end(row); row++) {
        if (row->shortopt != '\0') {
          // A short letter could not say which processor it means. The rest of this table is
          // skipped, but the scan still runs and the failure is returned at its end.
          sim_io_eprintf(sd, "internal error, short cpu specific option");
          result = SIM_RC_FAIL;
          break;
        }
        if (row->opt.name) {
          // Room for both names, the dash and the terminating zero: "cpu0" with "model" needs 4 +
          // 1 + 5 + 1 = 11 bytes.
          size_t len = strlen(CPU_NAME(cpu)) + 1 + strlen(row->opt.name) + 1;
          cpu_names.emplace_back(new char[len]);
          snprintf(cpu_names.back().get(), len, "%s-%s", CPU_NAME(cpu), row->opt.name);
          long_options.push_back({cpu_names.back().get(), row->opt.has_arg, row->opt.flag, code});
          handlers[static_cast<size_t>(code)] = row->handler;
          orig_val[static_cast<size_t>(code)] = row->opt.val;
          opt_cpu[static_cast<size_t>(code)] = cpu;
          code++;
        }
      }
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  // The scanner borrows the text and the array, so neither may change from here on.
  scanner scan{argv, argc, short_options.c_str(), long_options.data(), argv[0] ? argv[0] : ""};
  // With the default of 1, argv + optind below would point past the terminating null.
  if (argc == 0)
    scan.optind = 0;  // no program name either: nothing to scan
  for (;;) {
    int c = scan.next();
    if (c == -1)
      break;
    if (c == '?')
      return SIM_RC_FAIL;
    if (c <= 0 || static_cast<size_t>(c) >= nr_codes || handlers[static_cast<size_t>(c)] == nullptr)
      continue;  // a row with a flag of its own: the scanner has set it
    size_t k = static_cast<size_t>(c);
    if (handlers[k](sd, opt_cpu[k], orig_val[k], scan.optarg, 0) == SIM_RC_FAIL)
      return SIM_RC_FAIL;
  }

  // The words after the options become the simulated program's arguments, as a copy independent of
  // argv.
  if (set_prog_argv && STATE_OPEN_KIND(sd) == SIM_OPEN_STANDALONE)
    STATE_PROG_ARGV(sd) = dupargv(const_cast<char **>(argv + scan.optind));
  return result;
}

// ---------------------------------------------------------------------------
// The help listing.

void print_help_text(SIM_DESC sd, const char *doc) {
  // The column where help text starts; it has to agree with the 30 used in print_option_entries.
  constexpr int col = 30;
  // Prints lines of at most 49 characters, broken at the last white space up to index 49. A
  // stretch without a break is cut hard at 49, so cut is never 0 and the loop moves on.
  while (strlen(doc) >= 50) {
    int cut = 49;
    if (!isspace(static_cast<unsigned char>(doc[cut]))) {
      while (cut > 0 && !isspace(static_cast<unsigned char>(doc[cut])))
        cut--;
      if (cut == 0)
        cut = 49;
    }
    sim_io_printf(sd, "%.*s\n%*s", cut, doc, col, "");
    doc += cut;
    while (isspace(static_cast<unsigned char>(*doc)))
      doc++;
  }
  sim_io_printf(sd, "%s\n", doc);
}

// The argument of an option name in the help list: `optional_open` opens an
// optional one ("[" after a short letter, "[=" after a long name), a space
// leads a required one. Returns the columns printed.
int print_option_arg(SIM_DESC sd, const OPTION *o, const char *optional_open) {
  if (!o->arg)
    return 0;
  if (o->opt.has_arg == optional_argument) {
    sim_io_printf(sd, "%s%s]", optional_open, o->arg);
    // The 1 stands for the closing bracket: "[=" with "on|off" takes 2 + 6 + 1 = 9 columns.
    return static_cast<int>(strlen(optional_open) + strlen(o->arg)) + 1;
  }
  sim_io_printf(sd, " %s", o->arg);
  return static_cast<int>(strlen(o->arg)) + 1;
}

void print_option_entries(SIM_DESC sd, sim_cpu *cpu, const OPTION *table, int is_command) {
  for (const OPTION *row = table; !table_end(row); row++) {
    if (row->opt.name && dup_seen(row->opt.name))
      continue;
    // An alias was already printed together with the row it follows.
    if (row->doc == nullptr)
      continue;
    // "load-vma" is hidden this way: "load-lma" is shown as "load-{lma,vma}" and stands for both.
    // The empty, non-null help text of "load-vma" also keeps it out of the group before it.
    if (row->doc_name && row->doc_name[0] == '\0')
      continue;

    sim_io_printf(sd, "  ");
    int width = 2;
    bool printed = false;

    // The row and its aliases (the following rows without help text).
    auto group_end = [&](const OPTION *o) {
      // The first test must come first in effect for the last row of a table, as the end row has
      // no help text either and would pass for an alias.
      return table_end(o) || (o != row && o->doc != nullptr);
    };

    // Short letters are left out of the command listing, since commands are written as words.
    if (!is_command) {
      for (const OPTION *o = row; !group_end(o); o++) {
        if (o->shortopt == '\0')
          continue;
        sim_io_printf(sd, "%s-%c", printed ? ", " : "", o->shortopt);
        width += printed ? 4 : 2;
        printed = true;
        width += print_option_arg(sd, o, "[");
      }
    }

    for (const OPTION *o = row; !group_end(o); o++) {
      const char *name = o->doc_name ? o->doc_name : o->opt.name;
      if (name == nullptr)
        continue;
      sim_io_printf(sd, "%s%s%s%s%s", printed ? ", " : "", is_command ? "" : "--",
                    cpu ? CPU_NAME(cpu) : "", cpu ? "-" : "", name);
      width += (printed ? 2 : 0) + (is_command ? 0 : 2) + static_cast<int>(strlen(name));
      printed = true;
      width += print_option_arg(sd, o, "[=");
    }

    // Short entries are padded to the help column, longer ones push the text to a new line. "  -v,
    // --verbose" is 15 wide and gets 15 spaces; "  -E big|little, --endian big|little" is 36 wide
    // and wraps.
    if (width < 30)
      sim_io_printf(sd, "%*s", 30 - width, "");
    else
      sim_io_printf(sd, "\n%*s", 30, "");
    print_help_text(sd, row->doc);
  }
}

// ---------------------------------------------------------------------------
// Run-time commands written as words.

// Number of words of ARGV (from START) that spell NAME, or 0.
int words_matching(const char *name, char *const *argv, int start) {
  // The words must cover the name in whole parts between dashes. "architecture-info" is matched by
  // the words "architecture" "info" (2) or by the one word "architecture-info" (1), while "arch"
  // fails because 'i', not '-', follows it.
  size_t pos = 0;
  for (int i = start; argv[i]; i++) {
    const char *word = argv[i];
    size_t len = strlen(word);
    if (strncmp(name + pos, word, len) != 0)
      return 0;
    pos += len;
    if (name[pos] == '\0')
      return i - start + 1;
    if (name[pos] != '-')
      return 0;
    pos++;
  }
  return 0;
}

// The row whose name the most words spell; *LAST gets its last word.
const OPTION *find_match(option_list *list, char *const *argv, int start, int *last) {
  // The row with the most words wins, so "architecture info" selects "architecture-info" and not
  // "architecture" with the argument "info". On a tie the earlier row stays, in line with the rule
  // for duplicate names.
  const OPTION *best = nullptr;
  int best_words = 0;
  for (option_list *ol = list; ol; ol = ol->next) {
    for (const OPTION *row = ol->options; !table_end(row); row++) {
      if (row->opt.name == nullptr)
        continue;
      int n = words_matching(row->opt.name, argv, start);
      if (n > best_words) {
        best = row;
        best_words = n;
      }
    }
  }
  // LAST is left untouched when nothing matches.
  if (best)
    *last = start + best_words - 1;
  return best;
}

// buildargv's result must be released by freeargv; the default deleter of unique_ptr would use
// delete.
struct argv_deleter {
  void operator()(char **v) const { freeargv(v); }
};
using argv_ptr = std::unique_ptr<char *, argv_deleter>;

// ---------------------------------------------------------------------------
// The standard options.

SIM_RC standard_option_handler(SIM_DESC sd, sim_cpu *, int opt, char *arg, int is_command) {
  switch (opt) {
    case OPTION_VERBOSE:
      STATE_VERBOSE_P(sd) = 1;
      break;
    case OPTION_ENDIAN:
      if (strcmp(arg, "big") == 0)
        current_target_byte_order = BIG_ENDIAN;
      else if (strcmp(arg, "little") == 0)
        current_target_byte_order = LITTLE_ENDIAN;
      else {
        sim_io_eprintf(sd, "Invalid endian specification `%s'\n", arg);
        return SIM_RC_FAIL;
      }
      break;
    case OPTION_ALIGNMENT:
      if (strcmp(arg, "nonstrict") == 0) {
        current_alignment = NONSTRICT_ALIGNMENT;
      } else if (strcmp(arg, "strict") == 0 || strcmp(arg, "forced") == 0) {
        // These two words are known but cannot be honoured, so they fail with a message of their
        // own, apart from misspelt ones.
        sim_io_eprintf(sd, "Simulator compiled for nonstrict alignment only.\n");
        return SIM_RC_FAIL;
      } else {
        sim_io_eprintf(sd, "Invalid alignment specification `%s'\n", arg);
        return SIM_RC_FAIL;
      }
      break;
    case OPTION_DEBUG:
      // The debugging options are accepted with a notice and return SIM_RC_OK, so a command line
      // that holds them still runs.
      sim_io_eprintf(sd, "Debugging not compiled in, `-D' ignored\n");
      break;
    case OPTION_DEBUG_INSN:
      sim_io_eprintf(sd, "Debugging not compiled in, `--debug-insn' ignored\n");
      break;
    case OPTION_DEBUG_FILE:
      sim_io_eprintf(sd, "Debugging not compiled in, `--debug-file' ignored\n");
      break;
    case OPTION_DO_COMMAND:
      // The command runs in the middle of the parse and may itself start another one. The handler
      // returns SIM_RC_OK whatever the command's result.
      sim_do_command(sd, arg);
      break;
    case OPTION_HELP:
      sim_print_help(sd, is_command);
      // On the command line, help ends the process; when the simulator is driven by another
      // program, control returns to the caller.
      if (STATE_OPEN_KIND(sd) == SIM_OPEN_STANDALONE)
        exit(0);
      break;
    case OPTION_ARCHITECTURE: {
      const kelv_arch_info_type *ap = kelv_scan_arch(arg);
      if (ap == nullptr) {
        sim_io_eprintf(sd, "Architecture `%s' unknown\n", arg);
        return SIM_RC_FAIL;
      }
      STATE_ARCHITECTURE(sd) = ap;
      break;
    }
    case OPTION_ARCHITECTURE_INFO: {
      const char **list = kelv_arch_list();
      if (list == nullptr)
        abort();
      sim_io_printf(sd, "Possible architectures:");
      for (const char **lp = list; *lp; lp++)
        sim_io_printf(sd, " %s", *lp);
      sim_io_printf(sd, "\n");
      // Releases the array itself; the name strings are not freed.
      free(list);
      break;
    }
    case OPTION_TARGET:
      // A copy is needed because ARG may point into the words of a run-time command, which
      // sim_args_command frees on return.
      STATE_TARGET(sd) = xstrdup(arg);
      break;
    case OPTION_LOAD_LMA:
      STATE_LOAD_AT_LMA_P(sd) = 1;
      break;
    case OPTION_LOAD_VMA:
      STATE_LOAD_AT_LMA_P(sd) = 0;
      break;
  }
  return SIM_RC_OK;
}

// The order of rows matters: an alias (null help text) must directly follow the row it belongs to,
// as "info-architecture" does after "architecture-info".
const OPTION standard_options[] = {
    {{"verbose", no_argument, nullptr, OPTION_VERBOSE}, 'v', nullptr, "Verbose output",
     standard_option_handler, nullptr},
    {{"endian", required_argument, nullptr, OPTION_ENDIAN}, 'E', "big|little", "Set endianness",
     standard_option_handler, nullptr},
    {{"alignment", required_argument, nullptr, OPTION_ALIGNMENT}, '\0', "strict|nonstrict|forced",
     "Set memory access alignment", standard_option_handler, nullptr},
    {{"debug", no_argument, nullptr, OPTION_DEBUG}, 'D', nullptr, "Print debugging messages",
     standard_option_handler, nullptr},
    {{"debug-insn", no_argument, nullptr, OPTION_DEBUG_INSN}, '\0', nullptr,
     "Print instruction debugging messages", standard_option_handler, nullptr},
    {{"debug-file", required_argument, nullptr, OPTION_DEBUG_FILE}, '\0', "FILE NAME",
     "Specify debugging output file", standard_option_handler, nullptr},
    {{"do-command", required_argument, nullptr, OPTION_DO_COMMAND}, '\0', "COMMAND", "",
     standard_option_handler, nullptr},
    {{"help", no_argument, nullptr, OPTION_HELP}, 'H', nullptr, "Print help information",
     standard_option_handler, nullptr},
    {{"architecture", required_argument, nullptr, OPTION_ARCHITECTURE}, '\0', "MACHINE",
     "Specify the architecture to use", standard_option_handler, nullptr},
    {{"architecture-info", no_argument, nullptr, OPTION_ARCHITECTURE_INFO}, '\0', nullptr,
     "List supported architectures", standard_option_handler, nullptr},
    {{"info-architecture", no_argument, nullptr, OPTION_ARCHITECTURE_INFO}, '\0', nullptr, nullptr,
     standard_option_handler, nullptr},
    {{"target", required_argument, nullptr, OPTION_TARGET}, '\0', "KELVNAME",
     "Specify the object-code format for the object files", standard_option_handler, nullptr},
    {{"load-lma", no_argument, nullptr, OPTION_LOAD_LMA}, '\0', nullptr,
     "Use VMA or LMA addresses when loading image (default VMA)", standard_option_handler,
     "load-{lma,vma}"},
    {{"load-vma", no_argument, nullptr, OPTION_LOAD_VMA}, '\0', nullptr, "", standard_option_handler,
     ""},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};
// Fourteen rows and the end row; adding or removing a row means changing this number too.
static_assert(sizeof(standard_options) / sizeof(standard_options[0]) == 14 + 1);

}  // namespace

// Puts the table at the head of the processor's list, or of the simulator's list if CPU is null.
// Tables added later are thus searched and listed first. The pointer alone is stored, so the table
// must outlive the list.
SIM_RC sim_add_option_table(SIM_DESC sd, sim_cpu *cpu, const OPTION *table) {
  auto *ol = static_cast<option_list *>(xmalloc(sizeof(option_list)));
  option_list *&head = cpu ? CPU_OPTIONS(cpu) : STATE_OPTIONS(sd);
  ol->next = head;
  ol->options = table;
  head = ol;
  return SIM_RC_OK;
}

// Registers the standard rows and makes VMA the default load address, as the help text of
// "load-{lma,vma}" promises.
SIM_RC standard_install(SIM_DESC sd) {
  sim_check_magic(sd);
  SIM_RC rc = sim_add_option_table(sd, nullptr, standard_options);
  STATE_LOAD_AT_LMA_P(sd) = 0;
  return rc;
}

SIM_RC sim_parse_args(SIM_DESC sd, char *const *argv) { return parse_args(sd, argv, true); }

void sim_print_help(SIM_DESC sd, int is_command) {
  bool standalone = STATE_OPEN_KIND(sd) == SIM_OPEN_STANDALONE;
  if (standalone)
    sim_io_printf(sd, "Usage: %s [options] program [program args]\n", STATE_MY_NAME(sd));
  dup_reset();
  sim_io_printf(sd, standalone ? "Options:\n" : "Commands:\n");
  for (option_list *ol = STATE_OPTIONS(sd); ol; ol = ol->next)
    print_option_entries(sd, nullptr, ol->options, is_command);
  sim_io_printf(sd, "\n");

  // Just the first processor's options are listed, under its own name.
  sim_cpu *cpu = STATE_CPU(sd, 0);
  if (CPU_OPTIONS(cpu) != nullptr) {
    sim_io_printf(sd, "CPU %s specific options:\n", CPU_NAME(cpu));
    for (option_list *ol = CPU_OPTIONS(cpu); ol; ol = ol->next)
      print_option_entries(sd, cpu, ol->options, is_command);
    sim_io_printf(sd, "\n");
  }

  sim_io_printf(sd, "Note: Depending on the simulator configuration some %ss\n",
                standalone ? "option" : "command");
  sim_io_printf(sd, "      may not be applicable\n");
  if (standalone) {
    sim_io_printf(sd, "\n");
    sim_io_printf(sd, "program args    Arguments to pass to simulated program.\n");
    sim_io_printf(sd, "                Note: Very few simulators support this.\n");
  }
}

// Runs one command line given as text. For a command written as words, SIM_RC_FAIL means that no
// row matched; with option syntax it is the result of the parse.
SIM_RC sim_args_command(SIM_DESC sd, const char *cmd) {
  if (cmd == nullptr)
    return SIM_RC_OK;

  if (cmd[0] == '-') {
    // Option syntax: every word is an option word, so the scan gets a
    // program name in front; the program's own arguments stay as they are.
    argv_ptr words(buildargv(cmd));
    if (!words)
      return SIM_RC_OK;
    // The vector borrows its strings from words, which keeps them alive until the parse has
    // returned.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(STATE_MY_NAME(sd) ? STATE_MY_NAME(sd) : ""));
    for (char **w = words.get(); *w; w++)
      argv.push_back(*w);
    argv.push_back(nullptr);
    return parse_args(sd, argv.data(), false);
  }

  argv_ptr words(buildargv(cmd));
  if (!words || words.get()[0] == nullptr)
    return SIM_RC_OK;
  char **argv = words.get();

  const OPTION *matching = nullptr;
  sim_cpu *cpu = nullptr;
  int last = 0;

  // A processor prefix: "cpu0-name ..." or "cpu0 name ...".
  {
    // Cut from a copy, because argv[0] is still needed whole if the name turns out not to be a
    // processor's.
    std::string prefix = argv[0];
    size_t dash = prefix.find('-');
    bool has_dash = dash != std::string::npos;
    if (has_dash)
      prefix.resize(dash);
    if (sim_cpu *named = sim_cpu_lookup(sd, prefix.c_str())) {
      // A second word list without the processor's name, used for matching alone. The strings it
      // borrows need to last no longer than this block.
      std::vector<char *> rest;
      std::string first = has_dash ? std::string(argv[0] + dash + 1) : std::string();
      if (has_dash)
        rest.push_back(first.data());
      for (char **w = argv + 1; *w; w++)
        rest.push_back(*w);
      rest.push_back(nullptr);
      int rest_last = 0;
      if (const OPTION *m = find_match(CPU_OPTIONS(named), rest.data(), 0, &rest_last)) {
        matching = m;
        cpu = named;
        // For "cpu0-name 3" the row's last word is index 0 in both lists. For "cpu0 name 3" it is
        // index 0 in rest but 1 in argv, so the argument is read from argv[2].
        last = rest_last + (has_dash ? 0 : 1);  // back to a position in argv
      }
    }
  }
  // The simulator's own rows are tried when the first word names no processor, and also when that
  // processor has no matching row.
  if (matching == nullptr)
    matching = find_match(STATE_OPTIONS(sd), argv, 0, &last);
  if (matching == nullptr)
    return SIM_RC_FAIL;

  int nr_args = 0;
  while (argv[last + 1 + nr_args])
    nr_args++;
  char *first_arg = nr_args ? argv[last + 1] : nullptr;
  const char *name = matching->opt.name;
  // A wrong number of arguments is reported here and the handler is not called, but the command
  // counts as recognised and the result is still SIM_RC_OK.
  switch (matching->opt.has_arg) {
    case no_argument:
      if (nr_args != 0)
        sim_io_eprintf(sd, "Command `%s' takes no arguments\n", name);
      else
        matching->handler(sd, cpu, matching->opt.val, nullptr, 1);
      break;
    case required_argument:
      if (nr_args == 0)
        sim_io_eprintf(sd, "Command `%s' requires an argument\n", name);
      else if (nr_args > 1)
        sim_io_eprintf(sd, "Command `%s' requires only one argument\n", name);
      else
        matching->handler(sd, cpu, matching->opt.val, first_arg, 1);
      break;
    case optional_argument:
      if (nr_args > 1)
        sim_io_eprintf(sd, "Command `%s' requires no more than one argument\n", name);
      else
        matching->handler(sd, cpu, matching->opt.val, first_arg, 1);
      break;
  }
  return SIM_RC_OK;
}

// For "0x10,5" the value is 16 and the returned text is ",5". Without digits the value is 0, so a
// caller has to compare the result with TEXT to notice that.
const char *sim_option_number(const char *text, unsigned long *value) {
  char *end;
  *value = strtoul(text, &end, 0);
  return end;
}

bool sim_option_check_end(SIM_DESC sd, const char *name, const char *arg, const char *rest) {
  if (rest == nullptr || *rest == '\0')
    return true;
  sim_io_eprintf(sd, "Invalid argument `%s' for `--%s': unexpected `%s' after the number\n", arg,
                 name, rest);
  return false;
}
