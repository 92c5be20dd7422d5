// Cache-trace writer: Dinero text records, one line per traced reference.
#include <cstdarg>
#include <cstdio>

#include "sim-io.h"
#include "support.h"

void open_trace(SIM_DESC sd) {
  tracefh = std::fopen(tracefile, "wb+");
  if (tracefh == nullptr) {
    sim_io_eprintf(sd, "Failed to create file \"%s\", writing trace information to stderr.\n",
                   tracefile);
    tracefh = stderr;
  }
}

void dotrace(SIM_DESC, sim_cpu *cpu, FILE *fh, int type, address_word address, int width,
             const char *comment, ...) {
  // Recording switched on after the open has no stream: drop the record.
  if (!(cpu->state & simDINERO) || fh == nullptr) return;
  std::fprintf(fh, "%d %s ; width %d ; ", type, pr_addr(address), width);
  va_list ap;
  va_start(ap, comment);
  std::vfprintf(fh, comment, ap);
  va_end(ap);
  std::fprintf(fh, "\n");
}
