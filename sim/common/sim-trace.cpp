// Tracing: the trace options, the per-instruction prefix, the input/result
// records and the routing of trace text.
#include "sim-trace.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "libtorva.h"
#include "sim-main.h"

namespace {

// Trace options end up as per-processor flags, an "any" summary flag and the output stream that
// trace_vprintf writes to. For an instruction, trace_prefix must run first: it finishes a record
// left open, resets the slot index and stores the text that begins the following lines. A
// trace_input function then opens a record by setting trace_idx and saves its operands in slots;
// the matching trace_result function notes where the operands end, appends the results and has
// trace_print_results write one line and close the record. trace_generic and trace_one_insn print
// whole lines directly, without touching the record.
enum {
  OPTION_TRACE_INSN = 130,
  OPTION_TRACE_DECODE = 131,
  OPTION_TRACE_EXTRACT = 132,
  OPTION_TRACE_LINENUM = 133,
  OPTION_TRACE_MEMORY = 134,
  OPTION_TRACE_MODEL = 135,
  OPTION_TRACE_ALU = 136,
  OPTION_TRACE_CORE = 137,
  OPTION_TRACE_EVENTS = 138,
  OPTION_TRACE_FPU = 139,
  OPTION_TRACE_BRANCH = 140,
  OPTION_TRACE_SEMANTICS = 141,
  OPTION_TRACE_DEBUG = 144,
  OPTION_TRACE_FILE = 145,
  OPTION_TRACE_VPU = 146,
};

constexpr int bit(int idx) { return 1 << idx; }

// Declared ahead of its definition because the option table below stores its address in each real
// entry.
SIM_RC trace_option_handler(SIM_DESC sd, sim_cpu *cpu, int opt, char *arg, int is_command);

// The switch options take an optional argument, so a bare "--trace-insn" reaches the handler with
// a null argument, which on_off reads as on. The entry with the null name ends the table and must
// stay last.
constexpr OPTION trace_options[] = {
    {{"trace", optional_argument, nullptr, 't'}, 't', "on|off", "Trace useful things",
     trace_option_handler, nullptr},
    {{"trace-insn", optional_argument, nullptr, OPTION_TRACE_INSN}, '\0', "on|off",
     "Perform instruction tracing", trace_option_handler, nullptr},
    {{"trace-decode", optional_argument, nullptr, OPTION_TRACE_DECODE}, '\0', "on|off",
     "Trace instruction decoding", trace_option_handler, nullptr},
    {{"trace-extract", optional_argument, nullptr, OPTION_TRACE_EXTRACT}, '\0', "on|off",
     "Trace instruction extraction", trace_option_handler, nullptr},
    {{"trace-linenum", optional_argument, nullptr, OPTION_TRACE_LINENUM}, '\0', "on|off",
     "Perform line number tracing (implies --trace-insn)", trace_option_handler, nullptr},
    {{"trace-memory", optional_argument, nullptr, OPTION_TRACE_MEMORY}, '\0', "on|off",
     "Trace memory operations", trace_option_handler, nullptr},
    {{"trace-alu", optional_argument, nullptr, OPTION_TRACE_ALU}, '\0', "on|off",
     "Trace ALU operations", trace_option_handler, nullptr},
    {{"trace-fpu", optional_argument, nullptr, OPTION_TRACE_FPU}, '\0', "on|off",
     "Trace FPU operations", trace_option_handler, nullptr},
    {{"trace-vpu", optional_argument, nullptr, OPTION_TRACE_VPU}, '\0', "on|off",
     "Trace VPU operations", trace_option_handler, nullptr},
    {{"trace-branch", optional_argument, nullptr, OPTION_TRACE_BRANCH}, '\0', "on|off",
     "Trace branching", trace_option_handler, nullptr},
    {{"trace-semantics", optional_argument, nullptr, OPTION_TRACE_SEMANTICS}, '\0', "on|off",
     "Perform ALU, FPU, MEMORY, and BRANCH tracing", trace_option_handler, nullptr},
    {{"trace-model", optional_argument, nullptr, OPTION_TRACE_MODEL}, '\0', "on|off",
     "Include model performance data", trace_option_handler, nullptr},
    {{"trace-core", optional_argument, nullptr, OPTION_TRACE_CORE}, '\0', "on|off",
     "Trace core operations", trace_option_handler, nullptr},
    {{"trace-events", optional_argument, nullptr, OPTION_TRACE_EVENTS}, '\0', "on|off",
     "Trace events", trace_option_handler, nullptr},
    {{"trace-debug", optional_argument, nullptr, OPTION_TRACE_DEBUG}, '\0', "on|off",
     "Add information useful for debugging the simulator to the tracing output",
     trace_option_handler, nullptr},
    {{"trace-file", required_argument, nullptr, OPTION_TRACE_FILE}, '\0', "FILE NAME",
     "Specify tracing output file", trace_option_handler, nullptr},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

// The on/off argument of a switch option: 1 on, 0 off, -1 refused.
int on_off(const char *arg) {
  // A null argument means the option was given without a value. The comparisons are
  // case-sensitive, so "ON" is refused.
  if (arg == nullptr || strcmp(arg, "yes") == 0 || strcmp(arg, "on") == 0 ||
      strcmp(arg, "1") == 0)
    return 1;
  if (strcmp(arg, "no") == 0 || strcmp(arg, "off") == 0 || strcmp(arg, "0") == 0)
    return 0;
  return -1;
}

// Opens the trace file; the stream it replaces is closed (the descriptor
// and the processors may share it, so each distinct stream once).
SIM_RC open_trace_file(SIM_DESC sd, const char *name) {
  // The new file is opened before any old stream is closed, so a failed open leaves tracing going
  // where it went before.
  FILE *f = fopen(name, "w");
  if (f == nullptr) {
    sim_io_eprintf(sd, "Unable to open trace output file `%s'\n", name);
    return SIM_RC_FAIL;
  }
  // The descriptor's stream is left out of the loop below and closed once after it, however many
  // processors share it.
  FILE *old_sd = STATE_TRACE_DATA(sd)->trace_file;
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    TRACE_DATA *data = CPU_TRACE_DATA(STATE_CPU(sd, i));
    FILE *old_cpu = data->trace_file;
    if (old_cpu != nullptr && old_cpu != old_sd) {
      bool shared = false;
      // A stream already seen on an earlier processor was closed on that turn. With streams A, B,
      // A on processors 0 to 2, the third turn finds A at j = 0 and leaves it alone.
      for (int j = 0; j < i; j++)
        shared = shared || CPU_TRACE_DATA(STATE_CPU(sd, j))->trace_file == old_cpu;
      if (!shared)
        fclose(old_cpu);
    }
  }
  // The fields are replaced in a second loop because the search above compares the old pointers;
  // overwriting them as it went would hide a shared stream and close it twice.
  for (int i = 0; i < MAX_NR_PROCESSORS; i++)
    CPU_TRACE_DATA(STATE_CPU(sd, i))->trace_file = f;
  if (old_sd != nullptr)
    fclose(old_sd);
  STATE_TRACE_DATA(sd)->trace_file = f;
  return SIM_RC_OK;
}

// Applies one argument to several categories in turn. set_trace_option checks the argument before
// it changes a flag, so a refused argument fails on the first category with nothing switched.
SIM_RC set_each(SIM_DESC sd, const char *name, std::initializer_list<int> idxs,
                const char *arg) {
  for (int idx : idxs)
    if (set_trace_option(sd, name, idx, arg) != SIM_RC_OK)
      return SIM_RC_FAIL;
  return SIM_RC_OK;
}

// The name passed on is the option's tail after "--trace" and serves only the error message. The
// switches act on all processors, so the processor argument is ignored.
SIM_RC trace_option_handler(SIM_DESC sd, sim_cpu *, int opt, char *arg, int) {
  switch (opt) {
    // Plain "--trace" switches four categories through one mask, so a bad argument is reported
    // once.
    case 't':
      return set_trace_option_mask(
          sd, "", bit(TRACE_INSN_IDX) | bit(TRACE_LINENUM_IDX) | bit(TRACE_MEMORY_IDX) |
                      bit(TRACE_MODEL_IDX),
          arg);
    case OPTION_TRACE_INSN: return set_trace_option(sd, "-insn", TRACE_INSN_IDX, arg);
    case OPTION_TRACE_DECODE: return set_trace_option(sd, "-decode", TRACE_DECODE_IDX, arg);
    case OPTION_TRACE_EXTRACT: return set_trace_option(sd, "-extract", TRACE_EXTRACT_IDX, arg);
    case OPTION_TRACE_LINENUM:
      // Line numbers appear on instruction lines, so both categories are switched together; "off"
      // therefore turns instruction tracing off as well.
      return set_each(sd, "-linenum", {TRACE_LINENUM_IDX, TRACE_INSN_IDX}, arg);
    case OPTION_TRACE_MEMORY: return set_trace_option(sd, "-memory", TRACE_MEMORY_IDX, arg);
    case OPTION_TRACE_MODEL: return set_trace_option(sd, "-model", TRACE_MODEL_IDX, arg);
    case OPTION_TRACE_ALU: return set_trace_option(sd, "-alu", TRACE_ALU_IDX, arg);
    case OPTION_TRACE_CORE: return set_trace_option(sd, "-core", TRACE_CORE_IDX, arg);
    case OPTION_TRACE_EVENTS: return set_trace_option(sd, "-events", TRACE_EVENTS_IDX, arg);
    case OPTION_TRACE_FPU: return set_trace_option(sd, "-fpu", TRACE_FPU_IDX, arg);
    case OPTION_TRACE_VPU: return set_trace_option(sd, "-vpu", TRACE_VPU_IDX, arg);
    case OPTION_TRACE_BRANCH: return set_trace_option(sd, "-branch", TRACE_BRANCH_IDX, arg);
    case OPTION_TRACE_SEMANTICS:
      return set_each(sd, "-semantics",
                      {TRACE_ALU_IDX, TRACE_FPU_IDX, TRACE_VPU_IDX, TRACE_MEMORY_IDX,
                       TRACE_BRANCH_IDX},
                      arg);
    case OPTION_TRACE_DEBUG: return set_trace_option(sd, "-debug", TRACE_DEBUG_IDX, arg);
    case OPTION_TRACE_FILE: return open_trace_file(sd, arg);
    default: return SIM_RC_FAIL;
  }
}

SIM_RC trace_init(SIM_DESC) { return SIM_RC_OK; }

// Closes the streams and clears the pointers, so later trace text falls back to the simulator's
// own output.
void trace_uninstall(SIM_DESC sd) {
  FILE *sd_file = STATE_TRACE_DATA(sd)->trace_file;
  if (sd_file != nullptr)
    fclose(sd_file);
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    FILE *cpu_file = CPU_TRACE_DATA(STATE_CPU(sd, i))->trace_file;
    // open_trace_file gives the descriptor and the processors the same stream; without the
    // comparison it would be closed a second time here.
    if (cpu_file != nullptr && cpu_file != sd_file)
      fclose(cpu_file);
    CPU_TRACE_DATA(STATE_CPU(sd, i))->trace_file = nullptr;
  }
  STATE_TRACE_DATA(sd)->trace_file = nullptr;
}

// A fixed buffer filled by bounded formatting; text that would reach the
// end of the buffer ends the process before anything is written past it.
struct bounded_text {
  // Storage belongs to the caller and must outlive this object.
  char *buf;
  int size;
  // Characters written so far, without the terminating null; the next piece starts here and
  // overwrites that null.
  int len = 0;

  void vadd(const char *fmt, va_list ap) {
    int n = vsnprintf(buf + len, static_cast<size_t>(size - len), fmt, ap);
    // vsnprintf returns the length the whole text needs, without the null, so a result equal to
    // the room left already means a lost character. With size 10 and len 6, a piece of 3
    // characters fits and one of 4 aborts.
    if (n < 0 || n >= size - len)
      abort();
    len += n;
  }
  // The format attribute counts the implicit object pointer as argument 1, hence 2 and 3.
  void add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    vadd(fmt, ap);
    va_end(ap);
  }
};

// Reads the program's symbol table on first use; the array lives with the
// descriptor.
void read_program_symbols(SIM_DESC sd, address_word cia) {
  kelv *abfd = STATE_PROG_KELV(sd);
  // An upper bound in bytes for the pointer array; a negative value reports failure.
  long size = kelv_get_symtab_upper_bound(abfd);
  if (size < 0)
    sim_engine_abort(sd, nullptr, cia, "could not read symbols");
  // At least one pointer is allocated even when the bound is 0, so that the store to syms[0] below
  // stays inside the array.
  asymbol **syms = static_cast<asymbol **>(
      xmalloc(static_cast<size_t>(size) > sizeof(asymbol *) ? static_cast<size_t>(size)
                                                            : sizeof(asymbol *)));
  syms[0] = nullptr;
  if (kelv_canonicalize_symtab(abfd, syms) < 0) {
    // The descriptor does not hold the array yet, so it has to be freed here before the run is
    // aborted.
    free(syms);
    sim_engine_abort(sd, nullptr, cia, "could not canonicalize symbols");
  }
  // Stored only after a successful read: a null STATE_PROG_SYMS is what tells trace_prefix that
  // the table still has to be read.
  STATE_PROG_SYMS(sd) = syms;
}

// The source position of PC in the text section ("#line " or "---   ",
// then the function or the file's base name), or "" when none is known.
void location_text(SIM_DESC sd, address_word pc, char *out, size_t size) {
  // Set first, so that each early return leaves a valid empty string. The size must be at least 1.
  out[0] = '\0';
  // Symbols are not read here: until trace_prefix has loaded them, the result is empty. The text
  // range is half open, with the end address outside it.
  if (STATE_TEXT_SECTION(sd) == nullptr || STATE_PROG_KELV(sd) == nullptr ||
      STATE_PROG_SYMS(sd) == nullptr || pc < STATE_TEXT_START(sd) || pc >= STATE_TEXT_END(sd))
    return;
  const char *filename = nullptr;
  const char *functionname = nullptr;
  unsigned int linenumber = 0;
  // The lookup wants an offset into the section, so a PC 0x20 past the text start is passed as
  // 0x20.
  if (!kelv_find_nearest_line(STATE_PROG_KELV(sd), STATE_TEXT_SECTION(sd), STATE_PROG_SYMS(sd),
                              pc - STATE_TEXT_START(sd), &filename, &functionname, &linenumber))
    return;
  int n = linenumber != 0 ? snprintf(out, size, "#%-*d ", 4, static_cast<int>(linenumber))
                          : snprintf(out, size, "%-*s ", 5, "---");
  // Without this test, size - n below could wrap round to a huge unsigned value and out + n could
  // point past the buffer.
  if (n < 0 || static_cast<size_t>(n) >= size)
    return;
  // The function name is preferred; the file name stands in only when there is none. A name too
  // long for the buffer is cut by snprintf.
  if (functionname != nullptr) {
    snprintf(out + n, size - static_cast<size_t>(n), "%s ", functionname);
  } else if (filename != nullptr) {
    const char *slash = strrchr(filename, '/');
    snprintf(out + n, size - static_cast<size_t>(n), "%s ", slash ? slash + 1 : filename);
  }
}

// Prints one saved value in the form its format code asks for. A size that the format does not
// handle breaks out of the switch and reaches the abort at the end.
void print_data(SIM_DESC sd, sim_cpu *cpu, int fmt, int size, const void *data) {
  // Copies with memcpy because the data is raw bytes, not an object of the type being read.
  auto word = [data](int i) {
    uint32_t w;
    memcpy(&w, static_cast<const uint8_t *>(data) + 4 * i, 4);
    return static_cast<unsigned long>(w);
  };
  switch (fmt) {
    case trace_fmt_instruction_incomplete:
      trace_printf(sd, cpu, " (instruction incomplete)");
      return;
    case trace_fmt_word:
    case trace_fmt_addr:
      if (size == 4) {
        trace_printf(sd, cpu, " 0x%08lx", word(0));
        return;
      }
      if (size == 8) {
        uint64_t v;
        memcpy(&v, data, 8);
        // Printed as two 32-bit halves, since unsigned long may be only 32 bits wide: the value
        // 0x100000002 comes out as 0x0000000100000002.
        trace_printf(sd, cpu, " 0x%08lx%08lx", static_cast<unsigned long>(v >> 32),
                     static_cast<unsigned long>(v & 0xffffffffu));
        return;
      }
      break;
    case trace_fmt_fp:
      if (size == 4) {
        float f;
        memcpy(&f, data, 4);
        // Shows the number and then its bit pattern, so 0x3f800000 prints as 1 followed by
        // (0x3f800000). The pattern tells apart values that %g rounds to the same text.
        trace_printf(sd, cpu, " %8g", static_cast<double>(f));
        trace_printf(sd, cpu, " (0x%08lx)", word(0));
        return;
      }
      if (size == 8) {
        double d;
        uint64_t v;
        memcpy(&d, data, 8);
        memcpy(&v, data, 8);
        trace_printf(sd, cpu, " %8g", d);
        trace_printf(sd, cpu, " (0x%08lx%08lx)", static_cast<unsigned long>(v >> 32),
                     static_cast<unsigned long>(v & 0xffffffffu));
        return;
      }
      break;
    case trace_fmt_fpu: {
      double d;
      // Reads eight bytes whatever size was recorded, so a value saved with this format must be a
      // double.
      memcpy(&d, data, 8);
      trace_printf(sd, cpu, " %8g", d);
      return;
    }
    case trace_fmt_string:
      // Relies on the terminating null having been saved with the text, as the string result
      // functions do.
      trace_printf(sd, cpu, " %-8s", static_cast<const char *>(data));
      return;
    case trace_fmt_bool: {
      sim_assert(sd, size == sizeof(int), "size == sizeof (int)");
      int b;
      memcpy(&b, data, sizeof b);
      trace_printf(sd, cpu, " %-8s", b ? "true" : "false");
      return;
    }
    default:
      break;
  }
  abort();
}

// Each word takes a slot of its own, so the slot index grows by one per word.
void save_words(SIM_DESC sd, sim_cpu *cpu, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words)
    trace_save_data(sd, cpu, trace_fmt_word, 4, &w);
}

// Takes single-precision values as raw bit patterns; they become floats only when print_data
// formats them.
void save_fps(SIM_DESC sd, sim_cpu *cpu, std::initializer_list<uint32_t> patterns) {
  for (uint32_t f : patterns)
    trace_save_data(sd, cpu, trace_fmt_fp, 4, &f);
}

void input_words(SIM_DESC sd, sim_cpu *cpu, int trace_idx, std::initializer_list<uint32_t> w) {
  // A non-zero trace_idx marks the record as open; if no result follows, the next trace_prefix
  // prints it as incomplete.
  trace_record_start(cpu, trace_idx);
  save_words(sd, cpu, w);
}

// A result completes the record under the category its inputs gave it; a
// record with no inputs has none (0), and its line shows that as the label.
void result_words(SIM_DESC sd, sim_cpu *cpu, std::initializer_list<uint32_t> w) {
  // Must be read before the results are saved, as it marks where the operands end. After two word
  // inputs it is 2, and the first result goes into slot 2.
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  save_words(sd, cpu, w);
  trace_print_results(sd, cpu, last_input);
}

}  // namespace

SIM_RC trace_install(SIM_DESC sd) {
  sim_check_magic(sd);
  sim_add_option_table(sd, nullptr, trace_options);
  // Zeroed data means all categories off, no open record and a null trace_file, which sends text
  // to the simulator's own output.
  memset(STATE_TRACE_DATA(sd), 0, sizeof(TRACE_DATA));
  for (int i = 0; i < MAX_NR_PROCESSORS; i++)
    memset(CPU_TRACE_DATA(STATE_CPU(sd, i)), 0, sizeof(TRACE_DATA));
  sim_module_add_init_fn(sd, trace_init);
  sim_module_add_uninstall_fn(sd, trace_uninstall);
  return SIM_RC_OK;
}

// Checks the argument before changing anything, then sets the flags of the masked categories on
// all processors and recomputes the summary flag.
SIM_RC set_trace_option_mask(SIM_DESC sd, const char *name, int mask, const char *arg) {
  int value = on_off(arg);
  if (value < 0) {
    sim_io_eprintf(sd,
                   "Argument `%s' for `--trace%s' invalid, one of `on', `off', `yes', `no' "
                   "expected\n",
                   arg, name);
    return SIM_RC_FAIL;
  }
  for (int idx = 0; idx < MAX_TRACE_VALUES; idx++) {
    if (!(static_cast<unsigned>(mask) & (1u << idx)))
      continue;
    // The event queue keeps its own trace switch, so it is updated along with the processors'
    // flags.
    if (idx == TRACE_EVENTS_IDX)
      STATE_EVENTS(sd)->trace = value;
    // The debug category is also kept on the descriptor, for code that has no processor at hand.
    if (idx == TRACE_DEBUG_IDX)
      STATE_TRACE_DATA(sd)->trace_flags[TRACE_DEBUG_IDX] = static_cast<char>(value);
    for (int i = 0; i < MAX_NR_PROCESSORS; i++)
      CPU_TRACE_DATA(STATE_CPU(sd, i))->trace_flags[idx] = static_cast<char>(value);
  }
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    TRACE_DATA *data = CPU_TRACE_DATA(STATE_CPU(sd, i));
    // Switching on makes the summary true at once; switching off needs a scan of what remains.
    // With insn and alu on, turning insn off leaves it at 1 because alu is still set.
    char any = static_cast<char>(value);
    for (int idx = 0; idx < MAX_TRACE_VALUES && !any; idx++)
      any = data->trace_flags[idx] ? 1 : 0;
    data->trace_any_p = any;
  }
  return SIM_RC_OK;
}

SIM_RC set_trace_option(SIM_DESC sd, const char *name, int idx, const char *arg) {
  return set_trace_option_mask(sd, name, 1 << idx, arg);
}

// Known labels are padded to nine characters so that the prefixes line up. Other values, such as 0
// for a record without inputs, give text like "?0?" in a static buffer that the next such call
// overwrites.
const char *trace_idx_to_str(int trace_idx) {
  static char num[16];
  switch (trace_idx) {
    case TRACE_INSN_IDX: return "insn:    ";
    case TRACE_DECODE_IDX: return "decode:  ";
    case TRACE_EXTRACT_IDX: return "extract: ";
    case TRACE_MEMORY_IDX: return "memory:  ";
    case TRACE_ALU_IDX: return "alu:     ";
    case TRACE_CORE_IDX: return "core:    ";
    case TRACE_EVENTS_IDX: return "events:  ";
    case TRACE_FPU_IDX: return "fpu:     ";
    case TRACE_VPU_IDX: return "vpu:     ";
    case TRACE_BRANCH_IDX: return "branch:  ";
    default:
      snprintf(num, sizeof num, "?%d?", trace_idx);
      return num;
  }
}

// A null processor selects the descriptor's stream. The argument list is used up here, so a caller
// may not pass it on again.
void trace_vprintf(SIM_DESC sd, sim_cpu *cpu, const char *fmt, va_list ap) {
  FILE *file = cpu ? CPU_TRACE_DATA(cpu)->trace_file : STATE_TRACE_DATA(sd)->trace_file;
  if (file != nullptr)
    vfprintf(file, fmt, ap);
  else
    sim_io_evprintf(sd, fmt, ap);
}

void trace_printf(SIM_DESC sd, sim_cpu *cpu, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  trace_vprintf(sd, cpu, fmt, ap);
  va_end(ap);
}

// Goes to the processor's debug file or else to the host callback, independent of the trace file.
// The processor must not be null, since the descriptor is reached through it.
void debug_printf(sim_cpu *cpu, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (CPU_DEBUG_FILE(cpu) != nullptr) {
    vfprintf(CPU_DEBUG_FILE(cpu), fmt, ap);
  } else {
    host_callback *cb = STATE_CALLBACK(CPU_STATE(cpu));
    cb->evprintf_filtered(cb, fmt, ap);
  }
  va_end(ap);
}

void trace_prefix(SIM_DESC sd, sim_cpu *cpu, address_word cia, address_word pc, int line_p,
                  const char *filename, int linenum, const char *fmt, ...) {
  TRACE_DATA *data = CPU_TRACE_DATA(cpu);
  // The previous instruction's record never got its result.
  if (data->trace_idx != 0) {
    // The marker is saved after this index is taken, so it prints in the place of the results,
    // behind the "::". This has to happen before the new prefix is stored, because the unfinished
    // line belongs to the old one.
    int last_input = data->trace_input_idx;
    char incomplete = 0;
    trace_save_data(sd, cpu, trace_fmt_instruction_incomplete, 1, &incomplete);
    trace_print_results(sd, cpu, last_input);
  }
  // Empties the slots for the new instruction; the trace_input functions append and do not reset
  // the index themselves.
  data->trace_input_idx = 0;
  data->trace_idx = 0;

  char text[TRACE_PREFIX_SIZE];
  bounded_text prefix{text, TRACE_PREFIX_SIZE};
  int pad;
  if (!line_p) {
    if (filename != nullptr) {
      prefix.add("%s:%-*d 0x%.*lx ", filename, 4, linenum, 6, static_cast<unsigned long>(pc));
      pad = 48;
    } else {
      prefix.add("0x%.*lx ", 6, static_cast<unsigned long>(pc));
      pad = 30;
    }
  } else {
    pad = 48;
    char location[TRACE_PREFIX_SIZE];
    location[0] = '\0';
    // Symbols are read only once a PC inside the text section is traced, so other addresses do not
    // cause the table to be loaded.
    if (STATE_TEXT_SECTION(sd) != nullptr && STATE_PROG_KELV(sd) != nullptr &&
        pc >= STATE_TEXT_START(sd) && pc < STATE_TEXT_END(sd)) {
      if (STATE_PROG_SYMS(sd) == nullptr)
        read_program_symbols(sd, cia);
      location_text(sd, pc, location, sizeof location);
    }
    // The location is both padded and cut to 20 characters. With a PC of up to six digits this
    // part is 30 characters long, leaving 18 for the instruction text before the column at 48.
    prefix.add("0x%.*x %-*.*s ", 6, static_cast<unsigned>(pc), 20, 20, location);
  }
  va_list ap;
  va_start(ap, fmt);
  prefix.vadd(fmt, ap);
  va_end(ap);
  // Text shorter than the column is filled with spaces, so 40 characters get 8 more; longer text
  // is kept whole and merely shifts the rest of the line.
  if (prefix.len < pad)
    prefix.add("%*s", pad - prefix.len, "");
  prefix.add(" -");
  // The extra byte copies the terminating null. The text is built locally first and stored only
  // when complete.
  memcpy(data->trace_prefix, text, static_cast<size_t>(prefix.len) + 1);
}

// Writes one line made of the category label, the stored instruction prefix and the caller's text.
// It uses the prefix left by the last trace_prefix call.
void trace_generic(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const char *fmt, ...) {
  trace_printf(sd, cpu, "%s %s", trace_idx_to_str(trace_idx), CPU_TRACE_DATA(cpu)->trace_prefix);
  va_list ap;
  va_start(ap, fmt);
  trace_vprintf(sd, cpu, fmt, ap);
  va_end(ap);
  trace_printf(sd, cpu, "\n");
}

void trace_one_insn(SIM_DESC sd, sim_cpu *cpu, address_word pc, int line_p, const char *filename,
                    int linenum, const char *phase_wo_colon, const char *fmt, ...) {
  // Holds exactly eight characters, the colon and the null; a longer phase is cut, so "extraction"
  // becomes "extracti:".
  char phase[10];
  snprintf(phase, sizeof phase, "%.8s:", phase_wo_colon);
  trace_printf(sd, cpu, "%-9s ", phase);
  if (line_p) {
    char location[TRACE_PREFIX_SIZE];
    // Shows a source position only if the symbols have already been read; otherwise the 20 columns
    // stay blank.
    location_text(sd, pc, location, sizeof location);
    trace_printf(sd, cpu, "0x%.*x %-*.*s ", 6, static_cast<unsigned>(pc), 20, 20, location);
  } else {
    trace_printf(sd, cpu, "%s:%-*d 0x%.*lx ", filename ? filename : "", 4, linenum, 6,
                 static_cast<unsigned long>(pc));
  }
  va_list ap;
  va_start(ap, fmt);
  trace_vprintf(sd, cpu, fmt, ap);
  va_end(ap);
  trace_printf(sd, cpu, "\n");
}

// Records.

void trace_record_start(sim_cpu *cpu, int trace_idx) { CPU_TRACE_DATA(cpu)->trace_idx = trace_idx; }

// Appends one value to the open record. Its format and size are kept at its first slot, and a
// value longer than 8 bytes runs on into the following slots.
void trace_save_data(SIM_DESC sd, sim_cpu *cpu, data_fmt fmt, long size, const void *buf) {
  TRACE_DATA *data = CPU_TRACE_DATA(cpu);
  int i = data->trace_input_idx;
  // Rounds up to whole 8-byte slots: sizes 4 and 8 take one, size 9 takes two.
  long slots = (size + 7) / 8;
  // Checked before anything is stored, so a value that does not fit is reported instead of written
  // past the slots. Long strings can reach this limit.
  if (size < 1 || slots > TRACE_INPUT_SLOTS - i)
    sim_io_error(sd, "trace buffer overflow");
  data->trace_input_fmt[i] = static_cast<uint8_t>(fmt);
  data->trace_input_size[i] = static_cast<uint8_t>(size);
  memcpy(data->trace_input_data[i], buf, static_cast<size_t>(size));
  data->trace_input_idx = i + static_cast<int>(slots);
}

// Prints the record from slot 0; last_input is the slot where the results begin.
void trace_print_results(SIM_DESC sd, sim_cpu *cpu, int last_input) {
  TRACE_DATA *data = CPU_TRACE_DATA(cpu);
  trace_printf(sd, cpu, "%s %s", trace_idx_to_str(data->trace_idx), data->trace_prefix);
  // Closes the record once its label has been printed, so the next trace_prefix does not report it
  // as incomplete.
  data->trace_idx = 0;
  int printed = 0;
  for (int i = 0; i < data->trace_input_idx;) {
    int size = data->trace_input_size[i];
    // Reached only when something was saved after the operands, so a record without results prints
    // no "::".
    if (i == last_input) {
      // A printed word takes 11 columns, and operand space is filled up to three of them. One
      // operand gives a width of 3 + 22 = 25, while three or more give 3, just the separator.
      int pad = 3 + 11 * (printed < 3 ? 3 - printed : 0);
      trace_printf(sd, cpu, "%*s", pad, " ::");
    }
    print_data(sd, cpu, data->trace_input_fmt[i], size, data->trace_input_data[i]);
    printed++;
    // Has to advance by the same rounding as trace_save_data, or it would land on a slot that
    // holds no format and size.
    i += (size + 7) / 8;
  }
  trace_printf(sd, cpu, "\n");
}

// Opens a record with no operands, so that a result saved next still prints under this category.
void trace_input0(SIM_DESC, sim_cpu *cpu, int trace_idx) { trace_record_start(cpu, trace_idx); }
void trace_input_word1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0) {
  input_words(sd, cpu, trace_idx, {d0});
}
void trace_input_word2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0,
                       unsigned_word d1) {
  input_words(sd, cpu, trace_idx, {d0, d1});
}
void trace_input_word3(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0,
                       unsigned_word d1, unsigned_word d2) {
  input_words(sd, cpu, trace_idx, {d0, d1, d2});
}
void trace_input_word4(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0,
                       unsigned_word d1, unsigned_word d2, unsigned_word d3) {
  input_words(sd, cpu, trace_idx, {d0, d1, d2, d3});
}
// Saved at the size of int, which print_data asserts for this format.
void trace_input_bool1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, int d0) {
  trace_record_start(cpu, trace_idx);
  trace_save_data(sd, cpu, trace_fmt_bool, sizeof d0, &d0);
}
void trace_input_addr1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, address_word d0) {
  trace_record_start(cpu, trace_idx);
  // The size follows address_word; print_data accepts both 4 and 8 bytes.
  trace_save_data(sd, cpu, trace_fmt_addr, sizeof d0, &d0);
}
void trace_input_fp1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0) {
  trace_record_start(cpu, trace_idx);
  save_fps(sd, cpu, {f0});
}
void trace_input_fp2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0, uint32_t f1) {
  trace_record_start(cpu, trace_idx);
  save_fps(sd, cpu, {f0, f1});
}
void trace_input_fp3(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0, uint32_t f1,
                     uint32_t f2) {
  trace_record_start(cpu, trace_idx);
  save_fps(sd, cpu, {f0, f1, f2});
}

// Ends a record that has no result values. The category argument is ignored here and in the other
// result functions, because the one set by the inputs is used.
void trace_result0(SIM_DESC sd, sim_cpu *cpu, int) {
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  trace_print_results(sd, cpu, last_input);
}
void trace_result_word1(SIM_DESC sd, sim_cpu *cpu, int, unsigned_word r0) {
  result_words(sd, cpu, {r0});
}
void trace_result_word2(SIM_DESC sd, sim_cpu *cpu, int, unsigned_word r0,
                        unsigned_word r1) {
  result_words(sd, cpu, {r0, r1});
}
void trace_result_word4(SIM_DESC sd, sim_cpu *cpu, int, unsigned_word r0,
                        unsigned_word r1, unsigned_word r2, unsigned_word r3) {
  result_words(sd, cpu, {r0, r1, r2, r3});
}
void trace_result_bool1(SIM_DESC sd, sim_cpu *cpu, int, int r0) {
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  trace_save_data(sd, cpu, trace_fmt_bool, sizeof r0, &r0);
  trace_print_results(sd, cpu, last_input);
}
void trace_result_addr1(SIM_DESC sd, sim_cpu *cpu, int, address_word r0) {
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  trace_save_data(sd, cpu, trace_fmt_addr, sizeof r0, &r0);
  trace_print_results(sd, cpu, last_input);
}
void trace_result_fp1(SIM_DESC sd, sim_cpu *cpu, int, uint32_t f0) {
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  save_fps(sd, cpu, {f0});
  trace_print_results(sd, cpu, last_input);
}
void trace_result_fp2(SIM_DESC sd, sim_cpu *cpu, int, uint32_t f0, uint32_t f1) {
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  save_fps(sd, cpu, {f0, f1});
  trace_print_results(sd, cpu, last_input);
}
void trace_result_string1(SIM_DESC sd, sim_cpu *cpu, int, const char *s0) {
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  // The added 1 saves the terminating null that print_data needs. An 8-character string therefore
  // takes 9 bytes and two slots.
  trace_save_data(sd, cpu, trace_fmt_string, static_cast<long>(strlen(s0)) + 1, s0);
  trace_print_results(sd, cpu, last_input);
}
void trace_result_word1_string1(SIM_DESC sd, sim_cpu *cpu, int, unsigned_word r0,
                                const char *s0) {
  // Taken before both saves, so the word and the string both print behind the separator, in that
  // order.
  int last_input = CPU_TRACE_DATA(cpu)->trace_input_idx;
  trace_save_data(sd, cpu, trace_fmt_word, sizeof r0, &r0);
  trace_save_data(sd, cpu, trace_fmt_string, static_cast<long>(strlen(s0)) + 1, s0);
  trace_print_results(sd, cpu, last_input);
}
