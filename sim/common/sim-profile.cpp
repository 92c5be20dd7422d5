// Profiling: the profile options, instruction counters, PC sampling, the
// report and the "gmon.out" histogram file.
#include "sim-profile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "sim-main.h"

namespace {

// These values overlap those of the standard options. That works because the parser passes a
// handler the value from its own row. The rows with the letters 'p', 'F' and 'S' use the letter as
// their value, outside this range.
enum {
  OPTION_PROFILE_INSN = 130,
  OPTION_PROFILE_MEMORY = 131,
  OPTION_PROFILE_MODEL = 132,
  OPTION_PROFILE_FILE = 133,
  OPTION_PROFILE_CORE = 134,
  OPTION_PROFILE_CPU_FREQUENCY = 135,
  OPTION_PROFILE_PC = 136,
  OPTION_PROFILE_PC_RANGE = 137,
  OPTION_PROFILE_PC_GRANULARITY = 138,
};

// The most buckets a histogram may have (64 MB of counters, enough for a
// 32 MB range at the finest granularity); the counters are allocated and
// cleared whole, and "gmon.out" holds one 16-bit count per bucket.
constexpr unsigned long long max_pc_buckets = 1ull << 24;

// Turns a profile index into its place in the mask taken by set_profile_option_mask.
constexpr int bit(int idx) { return 1 << idx; }

SIM_RC profile_option_handler(SIM_DESC sd, sim_cpu *cpu, int opt, char *arg, int is_command);

// The on|off rows take an optional argument; left out, it reaches the handler as null and means
// "on". The numeric and file rows require theirs.
constexpr OPTION profile_options[] = {
    {{"profile", optional_argument, nullptr, 'p'}, 'p', "on|off", "Perform profiling",
     profile_option_handler, nullptr},
    {{"profile-insn", optional_argument, nullptr, OPTION_PROFILE_INSN}, '\0', "on|off",
     "Perform instruction profiling", profile_option_handler, nullptr},
    {{"profile-memory", optional_argument, nullptr, OPTION_PROFILE_MEMORY}, '\0', "on|off",
     "Perform memory profiling", profile_option_handler, nullptr},
    {{"profile-core", optional_argument, nullptr, OPTION_PROFILE_CORE}, '\0', "on|off",
     "Perform CORE profiling", profile_option_handler, nullptr},
    {{"profile-model", optional_argument, nullptr, OPTION_PROFILE_MODEL}, '\0', "on|off",
     "Perform model profiling", profile_option_handler, nullptr},
    {{"profile-cpu-frequency", required_argument, nullptr, OPTION_PROFILE_CPU_FREQUENCY}, '\0',
     "CPU FREQUENCY", "Specify the speed of the simulated cpu clock", profile_option_handler,
     nullptr},
    {{"profile-file", required_argument, nullptr, OPTION_PROFILE_FILE}, '\0', "FILE NAME",
     "Specify profile output file", profile_option_handler, nullptr},
    {{"profile-pc", optional_argument, nullptr, OPTION_PROFILE_PC}, '\0', "on|off",
     "Perform PC profiling", profile_option_handler, nullptr},
    {{"profile-pc-frequency", required_argument, nullptr, 'F'}, 'F', "PC PROFILE FREQUENCY",
     "Specified PC profiling frequency", profile_option_handler, nullptr},
    {{"profile-pc-size", required_argument, nullptr, 'S'}, 'S', "PC PROFILE SIZE",
     "Specify PC profiling size", profile_option_handler, nullptr},
    {{"profile-pc-granularity", required_argument, nullptr, OPTION_PROFILE_PC_GRANULARITY},
     '\0', "PC PROFILE GRANULARITY", "Specify PC profiling sample coverage",
     profile_option_handler, nullptr},
    {{"profile-pc-range", required_argument, nullptr, OPTION_PROFILE_PC_RANGE}, '\0',
     "BASE,BOUND", "Specify PC profiling address range", profile_option_handler, nullptr},
    {{nullptr, no_argument, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

// Calls F with each processor and its profile data. The options here set the same value on all
// processors, while counters and histograms are kept per processor.
template <class F> void each_cpu(SIM_DESC sd, F f) {
  for (int i = 0; i < MAX_NR_PROCESSORS; i++)
    f(STATE_CPU(sd, i), CPU_PROFILE_DATA(STATE_CPU(sd, i)));
}

// Giving a PC sampling parameter also switches sampling on. Options are handled in order, so a
// later "--profile-pc=off" can still switch it off.
void set_pc_flag(SIM_DESC sd) {
  each_cpu(sd, [](sim_cpu *, PROFILE_DATA *p) { p->profile_flags[PROFILE_PC_IDX] = 1; });
}

SIM_RC set_pc_size(SIM_DESC sd, const char *arg) {
  // A number too large for long long is clamped by strtoll and so still fails the range test. A
  // size of 0 is allowed and leaves the choice to profile_pc_init.
  long long n = strtoll(arg, nullptr, 10);
  if (n < 0 || static_cast<unsigned long long>(n) > max_pc_buckets) {
    sim_io_eprintf(sd, "PC profiling size `%s' out of range, 0 to %llu buckets allowed\n", arg,
                   max_pc_buckets);
    return SIM_RC_FAIL;
  }
  each_cpu(sd, [n](sim_cpu *, PROFILE_DATA *p) {
    p->profile_pc_nr_buckets = static_cast<unsigned>(n);
  });
  set_pc_flag(sd);
  return SIM_RC_OK;
}

SIM_RC set_pc_granularity(SIM_DESC sd, const char *arg) {
  long g = strtol(arg, nullptr, 10);
  unsigned shift = 0;
  // Finds the least power of two not below G; the test after it accepts G when the two are equal.
  // 16 gives shift 4 and passes, 12 also gives shift 4 but 16 != 12, so it is refused.
  while (shift < 30 && (1L << shift) < g)
    shift++;
  if (g <= 0 || g > (1L << 30) || (1L << shift) != g) {
    sim_io_eprintf(sd, "PC profiling granularity not a power of two\n");
    return SIM_RC_FAIL;
  }
  // A granularity of 1 would give shift 0, which profile_pc_init reads as "not set".
  if (shift == 0) {
    sim_io_eprintf(sd, "PC profiling granularity too small");
    return SIM_RC_FAIL;
  }
  each_cpu(sd, [shift](sim_cpu *, PROFILE_DATA *p) { p->profile_pc_shift = shift; });
  set_pc_flag(sd);
  return SIM_RC_OK;
}

SIM_RC set_pc_range(SIM_DESC sd, const char *arg) {
  char *rest;
  // Both numbers are read with base detection, as in "0x1000,0x2000". A bound of 0 counts as no
  // range, and profile_pc_init then takes the limits of the text section.
  unsigned long base = strtoul(arg, &rest, 0);
  if (*rest != ',') {
    sim_io_eprintf(sd, "--profile-pc-range missing BOUND argument\n");
    return SIM_RC_FAIL;
  }
  unsigned long bound = strtoul(rest + 1, nullptr, 0);
  each_cpu(sd, [base, bound](sim_cpu *, PROFILE_DATA *p) {
    p->profile_pc_start = static_cast<address_word>(base);
    p->profile_pc_end = static_cast<address_word>(bound);
  });
  set_pc_flag(sd);
  return SIM_RC_OK;
}

SIM_RC open_profile_file(SIM_DESC sd, const char *name) {
  // Opened before the earlier stream is closed, so a name that cannot be opened leaves the earlier
  // file in use.
  FILE *f = fopen(name, "w");
  if (f == nullptr) {
    sim_io_eprintf(sd, "Unable to open profile output file `%s'\n", name);
    return SIM_RC_FAIL;
  }
  // A later --profile-file replaces the stream; the earlier one is closed.
  each_cpu(sd, [f](sim_cpu *, PROFILE_DATA *p) {
    if (p->profile_file != nullptr)
      fclose(p->profile_file);
    p->profile_file = f;
  });
  return SIM_RC_OK;
}

SIM_RC profile_option_handler(SIM_DESC sd, sim_cpu *, int opt, char *arg, int) {
  switch (opt) {
    // Plain "--profile" covers four kinds at once but not PC sampling, which has its own option.
    // The empty name makes the error message read "--profile".
    case 'p':
      return set_profile_option_mask(sd, "",
                                     bit(PROFILE_INSN_IDX) | bit(PROFILE_MEMORY_IDX) |
                                         bit(PROFILE_MODEL_IDX) | bit(PROFILE_CORE_IDX),
                                     arg);
    case OPTION_PROFILE_INSN: return sim_profile_set_option(sd, "-insn", PROFILE_INSN_IDX, arg);
    case OPTION_PROFILE_MEMORY:
      sim_io_eprintf(sd, "Memory profiling not compiled in, `--profile-memory' ignored\n");
      return SIM_RC_OK;
    case OPTION_PROFILE_MODEL:
      sim_io_eprintf(sd, "Model profiling not compiled in, `--profile-model' ignored\n");
      return SIM_RC_OK;
    case OPTION_PROFILE_CORE: return sim_profile_set_option(sd, "-core", PROFILE_CORE_IDX, arg);
    case OPTION_PROFILE_CPU_FREQUENCY: {
      // Parsed into a local first, so a malformed argument leaves the processors' frequency
      // unchanged.
      unsigned long freq = 0;
      if (parse_frequency(sd, arg, &freq) != SIM_RC_OK)
        return SIM_RC_FAIL;
      each_cpu(sd, [freq](sim_cpu *, PROFILE_DATA *p) { p->cpu_freq = freq; });
      return SIM_RC_OK;
    }
    case OPTION_PROFILE_FILE: return open_profile_file(sd, arg);
    case OPTION_PROFILE_PC: return sim_profile_set_option(sd, "-pc", PROFILE_PC_IDX, arg);
    case 'F': {
      // The event queue counts at most 2^31 - 1 ticks ahead.
      long long freq = strtoll(arg, nullptr, 10);
      // A frequency of 0 is accepted and replaced by 256 in profile_pc_init.
      if (freq < 0 || freq > INT32_MAX) {
        sim_io_eprintf(sd,
                       "PC profiling frequency `%s' out of range, 0 to %d cycles allowed\n", arg,
                       INT32_MAX);
        return SIM_RC_FAIL;
      }
      each_cpu(sd, [freq](sim_cpu *, PROFILE_DATA *p) {
        p->profile_pc_freq = static_cast<unsigned>(freq);
      });
      set_pc_flag(sd);
      return SIM_RC_OK;
    }
    case 'S': return set_pc_size(sd, arg);
    case OPTION_PROFILE_PC_GRANULARITY: return set_pc_granularity(sd, arg);
    case OPTION_PROFILE_PC_RANGE: return set_pc_range(sd, arg);
    default: return SIM_RC_FAIL;
  }
}

// Instruction counters, one per instruction form.
SIM_RC profile_insn_init(SIM_DESC sd) {
  // Existing counters are kept when init runs again, so counts go on adding up; the PC histogram,
  // in contrast, is thrown away and rebuilt. A processor that reports no instruction forms gets no
  // array.
  each_cpu(sd, [](sim_cpu *cpu, PROFILE_DATA *p) {
    if (CPU_MAX_INSNS(cpu) != 0 && p->insn_count == nullptr)
      p->insn_count = NZALLOC<uint32_t>(CPU_MAX_INSNS(cpu));
  });
  return SIM_RC_OK;
}

// PC sampling.

unsigned pc_bucket_size(const PROFILE_DATA *p) {
  // Returns 0 for a shift that is not set and for one of 32 or more, whose size does not fit in 32
  // bits.
  return p->profile_pc_shift == 0 || p->profile_pc_shift >= 32 ? 0 : 1u << p->profile_pc_shift;
}

// The buckets in use: the current size, never more than were allocated.
unsigned pc_nr_buckets(const PROFILE_DATA *p) {
  // The size can be changed by a run-time command while the array keeps its length. With 16
  // allocated, a new size of 64 still gives 16, and a size of 8 sends samples for buckets 8 to 15
  // to the overflow counter.
  return p->profile_pc_nr_buckets < p->profile_pc_allocated_buckets
             ? p->profile_pc_nr_buckets
             : p->profile_pc_allocated_buckets;
}

// Counter I of the histogram as reported: buckets 0 to nr - 1, then the
// overflow counter.
uint32_t pc_count(const PROFILE_DATA *p, unsigned i) {
  // The overflow counter sits behind the allocated buckets, not behind those in use: with 16
  // allocated and 8 in use, counter 8 is read from element 16.
  return i < pc_nr_buckets(p) ? p->profile_pc_count[i]
                              : p->profile_pc_count[p->profile_pc_allocated_buckets];
}

address_word read_pc(SIM_DESC sd) {
  const sim_watchpoints *w = STATE_WATCHPOINTS(sd);
  // The bytes are copied according to the registered width. A PC of 8 bytes is read through its
  // first four, and other widths give 0.
  if (w->sizeof_pc == 2) {
    uint16_t pc;
    memcpy(&pc, w->pc, 2);
    return pc;
  }
  if (w->sizeof_pc == 4 || w->sizeof_pc == 8) {
    uint32_t pc;
    memcpy(&pc, w->pc, 4);
    return pc;
  }
  return 0;
}

void profile_pc_event(SIM_DESC sd, void *data) {
  sim_cpu *cpu = static_cast<sim_cpu *>(data);
  PROFILE_DATA *p = CPU_PROFILE_DATA(cpu);
  address_word offset = read_pc(sd) - p->profile_pc_start;
  // With start 0x1000 and shift 4, a PC of 0x1234 has offset 0x234 and falls in bucket 0x23 (35).
  // A shift of 32 stands for one bucket over the whole address space and is handled apart, since
  // shifting a 32-bit value that far is undefined.
  uint64_t bucket = p->profile_pc_shift >= 32 ? 0 : offset >> p->profile_pc_shift;
  if (bucket >= pc_nr_buckets(p))
    p->profile_pc_count[p->profile_pc_allocated_buckets]++;
  else
    p->profile_pc_count[bucket]++;
  // An event fires once, so the sampler schedules itself again. The handle is kept for
  // profile_pc_cleanup, and the interval is read anew, so a changed frequency applies from the
  // next sample.
  p->profile_pc_event = sim_events_schedule(sd, p->profile_pc_freq, profile_pc_event, cpu);
}

// Used both before a new setup and at uninstall. The pointers are cleared after release, so a
// second call does nothing. The pending event must go along with the counters, or it would later
// write into freed memory.
void profile_pc_cleanup(SIM_DESC sd) {
  each_cpu(sd, [sd](sim_cpu *, PROFILE_DATA *p) {
    if (p->profile_pc_count != nullptr) {
      zfree(p->profile_pc_count);
      p->profile_pc_count = nullptr;
    }
    p->profile_pc_allocated_buckets = 0;
    if (p->profile_pc_event != nullptr) {
      sim_events_deschedule(sd, p->profile_pc_event);
      p->profile_pc_event = nullptr;
    }
  });
}

void profile_pc_uninstall(SIM_DESC sd) { profile_pc_cleanup(sd); }

// The least s >= 1 with 2^s >= span, 0 for a span of 0.
unsigned shift_for_span(uint64_t span) {
  if (span == 0)
    return 0;
  // Starts at 1 because a shift of 0 means "not set" elsewhere. A span of 100 gives 7 (128 bytes),
  // a span of 1 still gives 1, and 32 is the upper end.
  unsigned s = 1;
  while (s < 32 && (1ull << s) < span)
    s++;
  return s;
}

SIM_RC profile_pc_init(SIM_DESC sd) {
  // Init may run more than once; without this the earlier array and event would be lost and two
  // samplers would run.
  profile_pc_cleanup(sd);
  const sim_watchpoints *w = STATE_WATCHPOINTS(sd);
  // Without a registered PC there is nothing to sample. No histogram is allocated, and
  // profile_print_pc then prints nothing.
  if (w->pc == nullptr)
    return SIM_RC_OK;
  // The PC's width in bits, as far as a 32-bit address goes.
  unsigned pc_bits = w->sizeof_pc >= 4 ? 32 : 8 * static_cast<unsigned>(w->sizeof_pc);
  // A target that gives the address of its PC but no width is treated as having 32 bits.
  if (pc_bits == 0)
    pc_bits = 32;
  bool ok = true;
  each_cpu(sd, [sd, pc_bits, &ok](sim_cpu *cpu, PROFILE_DATA *p) {
    if (!p->profile_flags[PROFILE_PC_IDX])
      return;
    if (p->profile_pc_freq == 0)
      p->profile_pc_freq = 256;
    // An end of 0 means that no range was given, so start and end both come from the text section.
    // If that end is 0 as well, the histogram is laid out over the address space instead.
    if (p->profile_pc_end == 0) {
      p->profile_pc_start = static_cast<address_word>(STATE_TEXT_START(sd));
      p->profile_pc_end = static_cast<address_word>(STATE_TEXT_END(sd));
    }
    bool has_end = p->profile_pc_end != 0;
    uint64_t extent = static_cast<address_word>(p->profile_pc_end - p->profile_pc_start);
    uint64_t size = p->profile_pc_shift != 0 ? 1ull << p->profile_pc_shift : 0;
    uint64_t nr = p->profile_pc_nr_buckets;
    // Without a given size, the number is 16 if the granularity is open too; otherwise it follows
    // from the range, rounded up. A range of 4096 bytes with 16-byte buckets gives 256, one of
    // 4097 bytes gives 257.
    if (nr == 0) {
      if (size == 0)
        nr = 16;
      else if (has_end)
        nr = (extent + size - 1) / size;
      else
        nr = (1ull << (pc_bits * 7 / 8)) / (size / 2);
    }
    // The granularity is still open here, so nr is at least 1 and the divisions are valid. A range
    // of 4096 bytes in 16 buckets gives a span of 256 and shift 8. With no range and a 32-bit PC,
    // the span is 2^31 / 8 = 2^28, and 16 such buckets cover the whole space.
    if (p->profile_pc_shift == 0) {
      uint64_t span;
      if (has_end)
        span = (extent + nr - 1) / nr;
      else if (nr / 2 != 0)
        span = (1ull << (pc_bits - 1)) / (nr / 2);
      else
        span = 1ull << pc_bits;  // one bucket for the whole address space
      p->profile_pc_shift = shift_for_span(span);
    }
    // set_pc_size has limited a number given by the user, but one computed from range and
    // granularity can still be too large. The other processors are set up regardless, and the
    // failure is returned at the end.
    if (nr > max_pc_buckets) {
      sim_io_eprintf(sd, "PC profiling needs %llu buckets for this range, at most %llu allowed\n",
                     static_cast<unsigned long long>(nr), max_pc_buckets);
      ok = false;
      return;
    }
    p->profile_pc_nr_buckets = static_cast<unsigned>(nr);
    // The end moves up to a whole number of buckets: 0x1000 to 0x1fff in 16 buckets of 256 bytes
    // becomes 0x1000 to 0x2000. The computed values stay in the profile data, so a later init
    // finds them as if they had been given.
    if (has_end)
      p->profile_pc_end = static_cast<address_word>(p->profile_pc_start +
                                                    nr * pc_bucket_size(p));
    // One counter more than there are buckets; the last collects samples outside the range.
    p->profile_pc_count = NZALLOC<uint32_t>(nr + 1);
    p->profile_pc_allocated_buckets = static_cast<unsigned>(nr);
    // Schedules the first sample; from then on profile_pc_event keeps itself going.
    p->profile_pc_event = sim_events_schedule(sd, p->profile_pc_freq, profile_pc_event, cpu);
  });
  return ok ? SIM_RC_OK : SIM_RC_FAIL;
}

SIM_RC profile_init(SIM_DESC) { return SIM_RC_OK; }

void profile_uninstall(SIM_DESC sd) {
  each_cpu(sd, [](sim_cpu *, PROFILE_DATA *p) {
    if (p->profile_file != nullptr) {
      fclose(p->profile_file);
      p->profile_file = nullptr;
    }
    if (p->insn_count != nullptr) {
      zfree(p->insn_count);
      p->insn_count = nullptr;
    }
  });
}

// The report.

struct commas {
  // One buffer serves all calls on the object, so a result has to be printed before the next
  // number is formatted.
  char buf[20];
  const char *operator()(unsigned long value) { return sim_add_commas(buf, sizeof buf, value); }
};

void profile_print_insn(sim_cpu *cpu, int verbose) {
  SIM_DESC sd = CPU_STATE(cpu);
  PROFILE_DATA *p = CPU_PROFILE_DATA(cpu);
  unsigned max_insns = CPU_MAX_INSNS(cpu);
  if (max_insns == 0)
    return;
  // Runs before the counters are read, so a processor that supplies this hook can bring them up to
  // date first.
  if (p->insn_count_flush != nullptr)
    p->insn_count_flush(cpu);
  sim_io_printf(sd, "Instruction Statistics");
  sim_io_printf(sd, "\n\n");
  auto name_of = [cpu](unsigned i) -> const char * {
    // Forms without a name, or all of them if the processor has no name function, are left out of
    // both the total and the listing.
    return CPU_INSN_NAME(cpu) ? CPU_INSN_NAME(cpu)(cpu, static_cast<int>(i)) : nullptr;
  };
  auto count_of = [p](unsigned i) -> unsigned long {
    return p->insn_count ? p->insn_count[i] : 0;
  };
  unsigned long total = 0, max_val = 0;
  int max_name_len = 0;
  for (unsigned i = 0; i < max_insns; i++) {
    const char *name = name_of(i);
    if (name == nullptr)
      continue;
    total += count_of(i);
    if (count_of(i) > max_val)
      max_val = count_of(i);
    int n = static_cast<int>(strlen(name));
    if (n > max_name_len)
      max_name_len = n;
  }
  // Fills in the instruction count for profile_print_speed, which runs later in the same report. A
  // count that is already set is kept.
  if (p->total_insn_count == 0)
    p->total_insn_count = total;
  commas c;
  sim_io_printf(sd, "  Total: %s insns\n", c(total));
  if (verbose && max_val != 0) {
    // With commas, 9999 takes 5 columns and 9,999,999 takes 9. Larger numbers are still printed
    // whole, as the width is just a minimum.
    int width = max_val < 10000 ? 5 : 10;
    sim_io_printf(sd, "\n");
    for (unsigned i = 0; i < max_insns; i++) {
      const char *name = name_of(i);
      if (name == nullptr || count_of(i) == 0)
        continue;
      sim_io_printf(sd, "   %*s: %*s: ", max_name_len, name, width, c(count_of(i)));
      sim_profile_print_bar(sd, 40, static_cast<unsigned>(count_of(i)),
                            static_cast<unsigned>(max_val));
      sim_io_printf(sd, "\n");
    }
  }
  sim_io_printf(sd, "\n");
}

void profile_print_core(sim_cpu *cpu, int verbose) {
  SIM_DESC sd = CPU_STATE(cpu);
  PROFILE_DATA *p = CPU_PROFILE_DATA(cpu);
  sim_io_printf(sd, "CORE Statistics\n\n");
  unsigned long total = 0, max_val = 0;
  for (uint32_t count : p->core_count) {
    total += count;
    if (count > max_val)
      max_val = count;
  }
  commas c;
  sim_io_printf(sd, "  Total:  %s accesses\n", c(total));
  // The listing per map needs verbose and at least one access; the test also keeps a zero maximum
  // away from the bars, which are scaled by it.
  if (verbose && max_val != 0) {
    int width = max_val < 10000 ? 5 : 10;
    sim_io_printf(sd, "\n");
    for (unsigned map = 0; map < 32; map++) {
      if (p->core_count[map] == 0)
        continue;
      sim_io_printf(sd, "%10s:", map_to_str(map));
      sim_io_printf(sd, "%*s: ", width, c(p->core_count[map]));
      sim_profile_print_bar(sd, 40, p->core_count[map], static_cast<unsigned>(max_val));
      sim_io_printf(sd, "\n");
    }
  }
  sim_io_printf(sd, "\n");
}

// Writes V byte by byte, independent of the host's byte order: 0x01020304 becomes 01 02 03 04 if
// BIG is set, else 04 03 02 01.
void put32(unsigned char *out, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++)
    out[big ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}

void write_gmon(SIM_DESC sd, const PROFILE_DATA *p) {
  FILE *f = fopen("gmon.out", "wb");
  if (f == nullptr) {
    sim_io_eprintf(sd, "Failed to open \"gmon.out\" profile file\n");
    return;
  }
  unsigned nr = pc_nr_buckets(p);
  bool big = current_target_byte_order != LITTLE_ENDIAN;
  bool has_end = p->profile_pc_end != 0;
  unsigned char header[12];
  put32(header, has_end ? p->profile_pc_start : 0, big);
  put32(header + 4, has_end ? p->profile_pc_end : 0, big);
  // The third word is the length of the whole file in bytes: the 12-byte header and two bytes per
  // bucket, so 44 for 16 buckets.
  put32(header + 8, 12 + 2 * nr, big);
  bool ok = fwrite(header, sizeof header, 1, f) == 1;
  for (unsigned i = 0; ok && i < nr; i++) {
    uint32_t count = p->profile_pc_count[i];
    // Counts beyond 16 bits are held at the maximum instead of wrapping: 70000 is written as
    // 65535. The overflow counter is not part of the file.
    uint16_t sample = count > 0xffff ? 0xffff : static_cast<uint16_t>(count);
    unsigned char bytes[2] = {static_cast<unsigned char>(sample),
                              static_cast<unsigned char>(sample >> 8)};
    ok = fwrite(bytes, sizeof bytes, 1, f) == 1;
  }
  // Output is buffered, so a full disk may show up as late as the close; its result counts like
  // that of a write.
  if (fclose(f) != 0)
    ok = false;
  if (!ok)
    sim_io_eprintf(sd, "Failed to write to \"gmon.out\" profile file\n");
}

void profile_print_pc(sim_cpu *cpu, int verbose) {
  SIM_DESC sd = CPU_STATE(cpu);
  PROFILE_DATA *p = CPU_PROFILE_DATA(cpu);
  // No histogram exists if init did not set one up, for instance when sampling was switched on
  // after init. Then neither the report nor the file is produced.
  if (p->profile_pc_count == nullptr)
    return;
  unsigned nr = pc_nr_buckets(p);
  sim_io_printf(sd, "Program Counter Statistics:\n\n");
  unsigned long total = 0, max_val = 0;
  // The bound is inclusive: counter nr is the overflow counter, which belongs to the total and may
  // also be the largest.
  for (unsigned i = 0; i <= nr; i++) {
    total += pc_count(p, i);
    if (pc_count(p, i) > max_val)
      max_val = pc_count(p, i);
  }
  commas c;
  sim_io_printf(sd, "  Total samples: %s\n", c(total));
  sim_io_printf(sd, "  Granularity: %s bytes per bucket\n", c(pc_bucket_size(p)));
  sim_io_printf(sd, "  Size: %s buckets\n", c(nr));
  sim_io_printf(sd, "  Frequency: %s cycles per sample\n", c(p->profile_pc_freq));
  if (p->profile_pc_end != 0)
    sim_io_printf(sd, "  Range: 0x%lx 0x%lx\n", static_cast<unsigned long>(p->profile_pc_start),
                  static_cast<unsigned long>(p->profile_pc_end));
  if (verbose && max_val != 0) {
    int width = max_val < 10000 ? 5 : 10;
    sim_io_printf(sd, "\n");
    for (unsigned i = 0; i <= nr; i++) {
      uint32_t count = pc_count(p, i);
      if (count == 0)
        continue;
      sim_io_printf(sd, "  ");
      if (i == nr)
        sim_io_printf(sd, "%10s:", "overflow");
      else
        sim_io_printf(sd, "0x%08lx:",
                      static_cast<unsigned long>(static_cast<address_word>(
                          p->profile_pc_start + i * pc_bucket_size(p))));
      sim_io_printf(sd, " %*s", width, c(count));
      // Total cannot be 0 here, because a nonzero max_val was required to enter the listing.
      sim_io_printf(sd, " %4.1f", count * 100.0 / static_cast<double>(total));
      sim_io_printf(sd, ": ");
      sim_profile_print_bar(sd, 40, count, static_cast<unsigned>(max_val));
      sim_io_printf(sd, "\n");
    }
  }
  // The file is written even without verbose and even if no samples were taken.
  write_gmon(sd, p);
  sim_io_printf(sd, "\n");
}

void profile_print_speed(sim_cpu *cpu) {
  SIM_DESC sd = CPU_STATE(cpu);
  PROFILE_DATA *p = CPU_PROFILE_DATA(cpu);
  commas c;
  sim_io_printf(sd, "Simulator Execution Speed\n\n");
  if (p->total_insn_count != 0)
    sim_io_printf(sd, "  Total instructions:      %s\n", c(p->total_insn_count));
  unsigned long ms = sim_events_elapsed_time(sd);
  // Below one second no speed is worked out, which also rules out a division by zero further down.
  if (ms < 1000) {
    sim_io_printf(sd, "  Total execution time:    < 1 second\n\n");
  } else {
    // Rounds to hundredths of a second: 1236 ms gives 123.6 + 0.5, cut to 124, so 1.24. The speed
    // is computed from this rounded value.
    double secs = static_cast<double>(static_cast<unsigned long>(ms / 1000.0 * 100 + 0.5)) / 100;
    sim_io_printf(sd, "  Total execution time   : %.2f seconds\n", secs);
    // Very short runs with few instructions would give a meaningless speed, so the line appears
    // from 2 seconds or from 100000 instructions on.
    if (secs >= 2 || p->total_insn_count > 99999)
      sim_io_printf(sd, "  Simulator speed:         %s insns/second\n",
                    c(static_cast<unsigned long>(static_cast<double>(p->total_insn_count) / secs)));
  }
  if (p->cpu_freq != 0) {
    if (p->cpu_freq >= 1000000)
      sim_io_printf(sd, "  Simulated cpu frequency: %.2f MHz\n",
                    static_cast<double>(p->cpu_freq) / 1000000);
    else
      sim_io_printf(sd, "  Simulated cpu frequency: %.2f Hz\n",
                    static_cast<double>(p->cpu_freq));
  }
}

// The instruction section must come before the speed section, because it may supply the total the
// latter prints. With verbose, the speed is reported even if no kind of profiling is on.
void profile_info(SIM_DESC sd, int verbose) {
  each_cpu(sd, [sd, verbose](sim_cpu *cpu, PROFILE_DATA *p) {
    bool any = false;
    for (char flag : p->profile_flags)
      any = any || flag;
    if (any)
      sim_io_printf(sd, "Summary profiling results:\n\n");
    if (p->profile_flags[PROFILE_INSN_IDX])
      profile_print_insn(cpu, verbose);
    if (p->profile_flags[PROFILE_CORE_IDX])
      profile_print_core(cpu, verbose);
    if (p->profile_flags[PROFILE_PC_IDX])
      profile_print_pc(cpu, verbose);
    if (p->info_cpu_callback != nullptr)
      p->info_cpu_callback(cpu, verbose);
    if (verbose || p->profile_flags[PROFILE_INSN_IDX])
      profile_print_speed(cpu);
    if (p->info_callback != nullptr)
      p->info_callback(sd, verbose);
  });
}

}  // namespace

SIM_RC profile_install(SIM_DESC sd) {
  sim_check_magic(sd);
  sim_add_option_table(sd, nullptr, profile_options);
  // Clears the settings as well as the counters, so this has to happen before the command line is
  // parsed. The zeros serve as "not set" for the size, shift, range and frequency.
  for (int i = 0; i < MAX_NR_PROCESSORS; i++)
    memset(CPU_PROFILE_DATA(STATE_CPU(sd, i)), 0, sizeof(PROFILE_DATA));
  sim_module_add_init_fn(sd, profile_insn_init);
  sim_module_add_uninstall_fn(sd, profile_pc_uninstall);
  sim_module_add_init_fn(sd, profile_pc_init);
  sim_module_add_init_fn(sd, profile_init);
  // Uninstall functions run in reverse order, so this one comes before profile_pc_uninstall. The
  // two release different fields and do not depend on each other.
  sim_module_add_uninstall_fn(sd, profile_uninstall);
  sim_module_add_info_fn(sd, profile_info);
  return SIM_RC_OK;
}

SIM_RC set_profile_option_mask(SIM_DESC sd, const char *name, int mask, const char *arg) {
  int value;
  // A null argument is the option given without a value, which means "on".
  if (arg == nullptr || strcmp(arg, "yes") == 0 || strcmp(arg, "on") == 0 ||
      strcmp(arg, "1") == 0) {
    value = 1;
  } else if (strcmp(arg, "no") == 0 || strcmp(arg, "off") == 0 || strcmp(arg, "0") == 0) {
    value = 0;
  } else {
    sim_io_eprintf(sd,
                   "Argument `%s' for `--profile%s' invalid, one of `on', `off', `yes', `no' "
                   "expected\n",
                   arg, name);
    return SIM_RC_FAIL;
  }
  each_cpu(sd, [mask, value](sim_cpu *, PROFILE_DATA *p) {
    for (int idx = 0; idx < MAX_PROFILE_VALUES; idx++)
      if (static_cast<unsigned>(mask) & (1u << idx))
        p->profile_flags[idx] = static_cast<char>(value);
    // Switching one kind off must not clear the summary flag while another is still on: with
    // instruction and core profiling set, "--profile-core=off" leaves it at 1.
    char any = static_cast<char>(value);
    for (int idx = 0; idx < MAX_PROFILE_VALUES && !any; idx++)
      any = p->profile_flags[idx] ? 1 : 0;
    p->profile_any_p = any;
  });
  return SIM_RC_OK;
}

SIM_RC sim_profile_set_option(SIM_DESC sd, const char *name, int idx, const char *arg) {
  return set_profile_option_mask(sd, name, 1 << idx, arg);
}

// Reads digits, then an optional k or m factor, then an optional "h" or "hz", in either case:
// "20MHz" gives 20000000 and "32k" gives 32000. Text left over, or a first character that is no
// digit, is an error, and FREQ is then not written.
SIM_RC parse_frequency(SIM_DESC sd, const char *arg, unsigned long *freq) {
  const char *ch = arg;
  uint32_t value = 0;
  if (isdigit(static_cast<unsigned char>(*ch))) {
    while (isdigit(static_cast<unsigned char>(*ch)))
      value = value * 10 + static_cast<uint32_t>(*ch++ - '0');
    if (*ch == 'k' || *ch == 'K') {
      value *= 1000;
      ch++;
    } else if (*ch == 'm' || *ch == 'M') {
      value *= 1000000;
      ch++;
    }
    if (*ch == 'h' || *ch == 'H') {
      ch++;
      if (*ch == 'z' || *ch == 'Z')
        ch++;
    }
  }
  if (*ch != '\0') {
    sim_io_eprintf(sd, "Invalid argument for --profile-cpu-frequency: %s\n", arg);
    return SIM_RC_FAIL;
  }
  *freq = value;
  return SIM_RC_OK;
}

void sim_profile_print_bar(SIM_DESC sd, unsigned width, unsigned val, unsigned max_val) {
  if (max_val == 0)
    return;
  // The bar's length is proportional to VAL and cut to a whole number: 50 of 200 at width 40 gives
  // 10 stars, while 1 of 200 gives none.
  unsigned count = static_cast<unsigned>(static_cast<double>(val) / max_val * width);
  for (unsigned i = 0; i < count; i++)
    sim_io_printf(sd, "*");
}

void profile_print_addr_ranges(sim_cpu *cpu) {
  // The ranges form a linked list that ends in null; an empty list prints nothing, not even the
  // heading.
  ADDR_SUBRANGE *asr = CPU_PROFILE_DATA(cpu)->range.ranges;
  SIM_DESC sd = CPU_STATE(cpu);
  if (asr == nullptr)
    return;
  sim_io_printf(sd, "Selected address ranges\n\n");
  for (; asr != nullptr; asr = asr->next)
    sim_io_printf(sd, "  0x%lx - 0x%lx\n", static_cast<unsigned long>(asr->start),
                  static_cast<unsigned long>(asr->end));
  sim_io_printf(sd, "\n");
}
