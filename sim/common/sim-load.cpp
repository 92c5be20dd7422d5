// Program loading: sim_load and the generic section loader.
#include "sim-load.h"

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "callback.h"
#include "kelv.h"
#include "sim-main.h"
#include "sim-target.h"
#include "sim-utils.h"

namespace {

void xprintf(host_callback *callback, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  callback->vprintf_filtered(callback, fmt, ap);
  va_end(ap);
}

void eprintf(host_callback *callback, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  callback->evprintf_filtered(callback, fmt, ap);
  va_end(ap);
}

void xprintf_kelv_vma(host_callback *callback, kelv_vma vma) {
  xprintf(callback, "0x%lx", static_cast<unsigned long>(static_cast<uint32_t>(vma)));
}

void report_transfer_performance(host_callback *callback, unsigned long data_count,
                                 time_t start_time, time_t end_time) {
  xprintf(callback, "Transfer rate: ");
  uint32_t bits = static_cast<uint32_t>(data_count * 8);
  if (start_time == end_time)
    xprintf(callback, "%ld bits in <1 sec", static_cast<long>(bits));
  else
    xprintf(callback, "%ld bits/sec",
            static_cast<long>(bits / static_cast<unsigned long>(end_time - start_time)));
  xprintf(callback, ".\n");
}

// The writer takes an int count; hand it large sections in pieces.
void write_all(SIM_DESC sd, sim_write_fn *do_write, uint32_t addr, const unsigned char *buf,
               kelv_size_type size) {
  constexpr kelv_size_type chunk = 1u << 30;
  while (size > 0) {
    kelv_size_type n = size < chunk ? size : chunk;
    do_write(sd, addr, buf, static_cast<int>(n));
    addr += static_cast<uint32_t>(n);
    buf += n;
    size -= n;
  }
}

}  // namespace

kelv *sim_load_file(SIM_DESC sd, const char *myname, host_callback_struct *callback,
                    const char *prog, kelv *prog_kelv, int verbose_p, int lma_p,
                    sim_write_fn *do_write) {
  kelv *result = prog_kelv;
  bool opened_here = false;
  if (result == nullptr) {
    result = kelv_openr(prog, nullptr);
    if (result == nullptr) {
      eprintf(callback, "%s: can't open \"%s\": %s\n", myname, prog,
              kelv_errmsg(kelv_get_error()));
      return nullptr;
    }
    opened_here = true;
  }
  auto give_up = [&]() -> kelv * {
    if (opened_here) kelv_close(result);
    return nullptr;
  };
  if (!kelv_check_format(result, kelv_object)) {
    eprintf(callback, "%s: \"%s\" is not an object file: %s\n", myname, prog,
            kelv_errmsg(kelv_get_error()));
    return give_up();
  }

  time_t start_time = 0;
  if (verbose_p) start_time = time(nullptr);

  unsigned long data_count = 0;
  bool found_loadable_section = false;
  for (asection *s = result->sections; s != nullptr; s = s->next) {
    if (!(s->flags & KELV_SEC_LOAD)) continue;
    kelv_size_type size = s->_raw_size;
    if (size == 0) continue;
    // A size no larger than the whole file, before it sizes the buffer.
    long file_size = kelv_get_size(result);
    if (file_size > 0 && size > static_cast<kelv_size_type>(file_size)) {
      eprintf(callback, "%s: can't read section %s of \"%s\": %s\n", myname, s->name, prog,
              kelv_errmsg(kelv_error_file_truncated));
      kelv_set_error(kelv_error_file_truncated);
      return give_up();
    }
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size));
    if (buffer == nullptr) {
      eprintf(callback, "%s: insufficient memory to load \"%s\"\n", myname, prog);
      return give_up();
    }
    kelv_vma lma = lma_p ? s->lma : s->vma;
    if (verbose_p) {
      xprintf(callback, "Loading section %s, size 0x%lx %s ", s->name,
              static_cast<unsigned long>(size), lma_p ? "lma" : "vma");
      xprintf_kelv_vma(callback, lma);
      xprintf(callback, "\n");
    }
    // A section whose contents cannot be read is not loaded from a buffer
    // the read did not fill: the load fails with the library's reason.
    if (!kelv_get_section_contents(result, s, buffer, 0, size)) {
      eprintf(callback, "%s: can't read section %s of \"%s\": %s\n", myname, s->name, prog,
              kelv_errmsg(kelv_get_error()));
      std::free(buffer);
      return give_up();
    }
    write_all(sd, do_write, static_cast<uint32_t>(lma), buffer, size);
    data_count += size;
    found_loadable_section = true;
    std::free(buffer);
  }

  if (!found_loadable_section) {
    eprintf(callback, "%s: no loadable sections \"%s\"\n", myname, prog);
    return nullptr;
  }

  if (verbose_p) {
    time_t end_time = time(nullptr);
    xprintf(callback, "Start address ");
    xprintf_kelv_vma(callback, result->start_address);
    xprintf(callback, "\n");
    report_transfer_performance(callback, data_count, start_time, end_time);
  }

  kelv_cache_close(result);
  return result;
}

SIM_RC sim_load(SIM_DESC sd, const char *prog_name, kelv *prog_kelv, int /*from_tty*/) {
  sim_assert(sd, sd->base.magic == SIM_MAGIC_NUMBER, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
  if (sim_analyze_program(sd, prog_name, prog_kelv) != SIM_RC_OK) return SIM_RC_FAIL;
  sim_assert(sd, sd->base.prog_kelv != nullptr, "STATE_PROG_KELV (sd) != NULL");
  const char *name = prog_name ? prog_name : sd->base.prog_kelv->filename;
  kelv *loaded = sim_load_file(sd, sd->base.my_name, sd->base.callback, name,
                               sd->base.prog_kelv, sd->base.open_kind == SIM_OPEN_DEBUG,
                               sd->base.load_at_lma_p, sim_write);
  if (loaded == nullptr) {
    kelv_close(sd->base.prog_kelv);
    sd->base.prog_kelv = nullptr;
    return SIM_RC_FAIL;
  }
  return SIM_RC_OK;
}
