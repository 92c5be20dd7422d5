// Descriptor allocation and the framework's small utilities.
#include "sim-utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <sys/resource.h>

#include "libtorva.h"
#include "sim-load.h"
#include "sim-main.h"
#include "sim-target.h"

// calloc, so that a large block (simulated memory) comes from fresh zero
// pages that are touched only when the program touches them.
void *zalloc(size_t size) { return xcalloc(1, size); }

void zfree(void *data) { free(data); }

SIM_DESC sim_state_alloc(SIM_OPEN_KIND kind, host_callback *callback) {
  // Zero-filled storage is used as a sim_state with no constructor run, so a member needing
  // construction must stop the build here.
  static_assert(std::is_trivially_default_constructible_v<sim_state>);
  SIM_DESC sd = ZALLOC<sim_state>();
  STATE_OPEN_KIND(sd) = kind;
  STATE_CALLBACK(sd) = callback;
  // sim_state_free refuses a descriptor whose magic differs from this value.
  STATE_MAGIC(sd) = SIM_MAGIC_NUMBER;
  return sd;
}

void sim_state_free(SIM_DESC sd) {
  if (sd->base.magic != SIM_MAGIC_NUMBER)
    sim_assert_fail(nullptr, __FILE__, __LINE__, "sd->base.magic == SIM_MAGIC_NUMBER");
  zfree(sd);
}

// Returns the first processor whose name matches exactly, or nullptr; slots without a name are
// passed over.
sim_cpu *sim_cpu_lookup(SIM_DESC sd, const char *cpu_name) {
  for (int i = 0; i < MAX_NR_PROCESSORS; i++) {
    const char *name = CPU_NAME(STATE_CPU(sd, i));
    if (name && strcmp(cpu_name, name) == 0)
      return STATE_CPU(sd, i);
  }
  return nullptr;
}

const char *sim_cpu_msg_prefix(sim_cpu *) { return ""; }

void sim_io_eprintf_cpu(sim_cpu *cpu, const char *fmt, ...) {
  SIM_DESC sd = CPU_STATE(cpu);
  va_list ap;
  // The prefix goes through "%s" so that a percent sign in it is never read as a format. It is a
  // separate write ahead of the message.
  sim_io_eprintf(sd, "%s", sim_cpu_msg_prefix(cpu));
  va_start(ap, fmt);
  sim_io_evprintf(sd, fmt, ap);
  va_end(ap);
}

// Digits are produced from the least significant end, so the text grows towards the front of BUF
// and the result usually starts inside it, not at BUF. The largest value, 4,294,967,295, takes 13
// characters plus the terminator, and the last byte stays unused, so BUF needs at least 15 bytes.
char *sim_add_commas(char *buf, int sizeof_buf, unsigned long value) {
  value &= 0xffffffffUL;  // an unsigned 32-bit value
  char *endbuf = buf + sizeof_buf - 1;
  *--endbuf = '\0';
  // Counts digits left before a separator. For 1234567, the digits 7, 6, 5 bring it to 0, and a
  // comma precedes the 4; the reset is 2, not 3, because that digit is written in the same pass.
  int comma = 3;
  // The test comes last so that 0 still prints one digit.
  do {
    if (comma-- == 0) {
      *--endbuf = ',';
      comma = 2;
    }
    *--endbuf = static_cast<char>(value % 10 + '0');
  } while ((value /= 10) != 0);
  return endbuf;
}

SIM_RC sim_analyze_program(SIM_DESC sd, const char *prog_name, struct kelv *prog_kelv) {
  sim_check_magic(sd);
  // A handle takes precedence over the name, but only its filename is used: the program is opened
  // afresh. The handle already installed needs no work.
  if (prog_kelv != nullptr) {
    if (prog_kelv == STATE_PROG_KELV(sd))
      return SIM_RC_OK;
    prog_name = prog_kelv->filename;
  }
  if (prog_name == nullptr)
    return SIM_RC_OK;

  kelv *file = sim_open_object(STATE_CALLBACK(sd), STATE_MY_NAME(sd), prog_name, nullptr,
                               STATE_TARGET(sd));
  // Nothing in the descriptor has changed yet, so a failed open keeps the previous program.
  if (file == nullptr)
    return SIM_RC_FAIL;
  // An architecture already set overrides the file's own; otherwise the file's is adopted, but
  // only if it is a definite one.
  if (STATE_ARCHITECTURE(sd) != nullptr) {
    kelv_set_arch_info(file, STATE_ARCHITECTURE(sd));
  } else {
    kelv_architecture arch = kelv_get_arch(file);
    if (arch != kelv_arch_unknown && arch != kelv_arch_obscure)
      STATE_ARCHITECTURE(sd) = kelv_get_arch_info(file);
  }
  if (STATE_PROG_KELV(sd) != nullptr)
    kelv_close(STATE_PROG_KELV(sd));
  STATE_START_ADDR(sd) = static_cast<SIM_ADDR>(file->start_address);
  STATE_PROG_KELV(sd) = file;
  for (asection *s = file->sections; s != nullptr; s = s->next) {
    if (strcmp(s->name, ".text") == 0) {
      STATE_TEXT_SECTION(sd) = s;
      STATE_TEXT_START(sd) = static_cast<SIM_ADDR>(s->vma);
      STATE_TEXT_END(sd) = static_cast<SIM_ADDR>(s->vma + s->_raw_size);
      break;
    }
  }
  kelv_cache_close(file);
  return SIM_RC_OK;
}

SIM_ELAPSED_TIME sim_elapsed_time_get() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0)
    return 1;
  // Adding 500 microseconds before truncation rounds to the nearest millisecond: 2 s and 300600 us
  // give 2301.1, hence 2301, and the final increment returns 2302.
  double ms = static_cast<double>(usage.ru_utime.tv_sec) * 1000.0 +
              (static_cast<double>(usage.ru_utime.tv_usec) + 500.0) / 1000.0;
  return (static_cast<SIM_ELAPSED_TIME>(ms) + 1) & 0xffffffffUL;
}

SIM_ELAPSED_TIME sim_elapsed_time_since(SIM_ELAPSED_TIME start) {
  // The mask keeps the difference correct across a 32-bit wrap: from 0xfffffff0 to 0x10 is 32 ms.
  return (sim_elapsed_time_get() - start) & 0xffffffffUL;
}

void sim_do_commandf(SIM_DESC sd, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The measuring pass consumes ap, so the formatting pass needs its own copy.
  va_copy(ap2, ap);
  int len = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (len < 0) {
    va_end(ap2);
    return;
  }
  auto *buf = static_cast<char *>(xmalloc(static_cast<size_t>(len) + 1));
  vsnprintf(buf, static_cast<size_t>(len) + 1, fmt, ap2);
  va_end(ap2);
  sim_do_command(sd, buf);
  free(buf);
}

const char *map_to_str(unsigned map) {
  static char buf[32];
  switch (map) {
    case read_map: return "read";
    case write_map: return "write";
    case exec_map: return "exec";
    case io_map: return "io";
    default:
      snprintf(buf, sizeof buf, "(%ld)", static_cast<long>(map));
      return buf;
  }
}

const char *access_to_str(unsigned access) {
  // Indexed by the access bits themselves, read 1, write 2, exec 4 and io 8: a mask of 5 gives
  // "read_exec".
  static constexpr const char *names[16] = {
      "invalid",  "read",          "write",          "read_write",
      "exec",     "read_exec",     "write_exec",     "read_write_exec",
      "io",       "read_io",       "write_io",       "read_write_io",
      "exec_io",  "read_exec_io",  "write_exec_io",  "read_write_exec_io",
  };
  // Shared by all calls, so a later out-of-range mask overwrites text returned earlier.
  static char buf[32];
  if (access < 16)
    return names[access];
  snprintf(buf, sizeof buf, "(%ld)", static_cast<long>(access));
  return buf;
}

const char *transfer_to_str(int transfer) {
  switch (transfer) {
    case read_transfer: return "read";
    case write_transfer: return "write";
    default: return "(error)";
  }
}

void sim_assert_fail(SIM_DESC sd, const char *file, int line, const char *text) {
  const char *base = strrchr(file, '/');
  sim_io_error(sd, "%s:%d: assertion failed - %s", base ? base + 1 : file, line, text);
}
