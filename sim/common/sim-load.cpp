// Program loading: sim_load and the generic section loader.
#include "sim-load.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <vector>

#include "callback.h"
#include "kelv.h"
#include "sim-core.h"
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

// A loadable section of non-zero size and the address it goes to.
struct load_item {
  asection *section;
  uint32_t addr;
  kelv_size_type size;
};

// The host storage that the program's bytes land on, as disjoint runs by
// host address, each with the section and the simulated address of its
// first byte.
class storage_claims {
 public:
  struct claim {
    uintptr_t start, end;
    const asection *owner;
    uint32_t addr;
    uint32_t addr_of(uintptr_t host) const { return addr + static_cast<uint32_t>(host - start); }
  };

  // Claims [host, host + n) for owner's bytes from addr on. Storage that a
  // claim already holds for the same addresses stays as it is (sections that
  // overlap in the file: the later one overwrites the earlier); a claim
  // that holds a byte of it for another address is returned (nothing is
  // claimed then), with hit the first host byte that both hold.
  const claim *take(uintptr_t host, uint64_t n, const asection *owner, uint32_t addr,
                    uintptr_t &hit) {
    const uintptr_t end = host + n;
    auto first = runs.upper_bound(host);
    if (first != runs.begin() && std::prev(first)->second.end > host) --first;
    std::vector<claim> gaps;
    uintptr_t from = host;
    for (auto it = first; it != runs.end() && it->first < end; ++it) {
      const claim &c = it->second;
      const uintptr_t at = std::max(host, c.start);
      if (c.addr_of(at) != addr + static_cast<uint32_t>(at - host)) {
        hit = at;
        return &c;
      }
      if (c.start > from) gaps.push_back(part(from, c.start, owner, host, addr));
      from = std::max(from, c.end);
    }
    if (from < end) gaps.push_back(part(from, end, owner, host, addr));
    for (const claim &g : gaps) runs.emplace(g.start, g);
    return nullptr;
  }

 private:
  static claim part(uintptr_t from, uintptr_t to, const asection *owner, uintptr_t host,
                    uint32_t addr) {
    return claim{from, to, owner, addr + static_cast<uint32_t>(from - host)};
  }
  std::map<uintptr_t, claim> runs;
};

// Whether every byte of the item lands on simulated memory that no byte of
// the program at another address uses (the default map repeats a small
// memory through a large window, where a large program would overwrite
// itself); prints why not.
bool has_room(SIM_DESC sd, host_callback *callback, const char *myname, const char *prog,
              const load_item &item, storage_claims &claims) {
  sim_cpu *cpu = STATE_CPU(sd, 0);
  const char *name = item.section->name;
  const unsigned long addr = item.addr;
  const unsigned long size = static_cast<unsigned long>(item.size);
  for (uint64_t done = 0; done < item.size;) {
    const uint32_t a = static_cast<uint32_t>(item.addr + done);
    address_word lo, hi;
    uintptr_t bias;
    if (!sim_core_plain_window(cpu, read_map, a, lo, hi, bias)) {
      eprintf(callback,
              "%s: can't load section %s of \"%s\" (address 0x%lx, size 0x%lx): no memory at "
              "0x%lx; give it room with --memory-region ADDRESS,SIZE\n",
              myname, name, prog, addr, size, static_cast<unsigned long>(a));
      return false;
    }
    const uint64_t n = std::min<uint64_t>(uint64_t(hi) - a + 1, item.size - done);
    uintptr_t hit = 0;
    if (const storage_claims::claim *other = claims.take(bias + a, n, item.section, a, hit)) {
      const unsigned long at = static_cast<unsigned long>(hit - bias);
      const unsigned long there = other->addr_of(hit);
      if (other->owner == item.section)
        eprintf(callback,
                "%s: can't load section %s of \"%s\" (address 0x%lx, size 0x%lx): at 0x%lx it "
                "shares memory with its own bytes at 0x%lx; give it room with --memory-region "
                "ADDRESS,SIZE\n",
                myname, name, prog, addr, size, at, there);
      else
        eprintf(callback,
                "%s: can't load section %s of \"%s\" (address 0x%lx, size 0x%lx): at 0x%lx it "
                "shares memory with section %s at 0x%lx; give it room with --memory-region "
                "ADDRESS,SIZE\n",
                myname, name, prog, addr, size, at, other->owner->name, there);
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

kelv *sim_open_object(host_callback_struct *callback, const char *myname, const char *prog,
                      kelv *prog_kelv, const char *target) {
  kelv *result = prog_kelv;
  if (result == nullptr) {
    result = kelv_openr(prog, target);
    if (result == nullptr) {
      eprintf(callback, "%s: can't open \"%s\": %s\n", myname, prog,
              kelv_errmsg(kelv_get_error()));
      return nullptr;
    }
  }
  if (!kelv_check_format(result, kelv_object)) {
    eprintf(callback, "%s: \"%s\" is not an object file: %s\n", myname, prog,
            kelv_errmsg(kelv_get_error()));
    if (result != prog_kelv) kelv_close(result);
    return nullptr;
  }
  return result;
}

kelv *sim_load_file(SIM_DESC sd, const char *myname, host_callback_struct *callback,
                    const char *prog, kelv *prog_kelv, int verbose_p, int lma_p,
                    sim_write_fn *do_write) {
  kelv *result = sim_open_object(callback, myname, prog, prog_kelv, nullptr);
  if (result == nullptr) return nullptr;
  const bool opened_here = result != prog_kelv;
  auto give_up = [&]() -> kelv * {
    if (opened_here) kelv_close(result);
    return nullptr;
  };

  // Every section is checked before a byte is written: a program that
  // cannot be loaded whole is not loaded at all.
  std::vector<load_item> items;
  storage_claims claims;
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
    load_item item{s, static_cast<uint32_t>(lma_p ? s->lma : s->vma), size};
    if (sd != nullptr && !has_room(sd, callback, myname, prog, item, claims)) return give_up();
    items.push_back(item);
  }
  if (items.empty()) {
    eprintf(callback, "%s: no loadable sections \"%s\"\n", myname, prog);
    return nullptr;
  }

  time_t start_time = 0;
  if (verbose_p) start_time = time(nullptr);

  unsigned long data_count = 0;
  for (const load_item &item : items) {
    asection *s = item.section;
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(item.size));
    if (buffer == nullptr) {
      eprintf(callback, "%s: insufficient memory to load \"%s\"\n", myname, prog);
      return give_up();
    }
    if (verbose_p) {
      xprintf(callback, "Loading section %s, size 0x%lx %s ", s->name,
              static_cast<unsigned long>(item.size), lma_p ? "lma" : "vma");
      xprintf_kelv_vma(callback, item.addr);
      xprintf(callback, "\n");
    }
    // A section whose contents cannot be read is not loaded from a buffer
    // the read did not fill: the load fails with the library's reason.
    if (!kelv_get_section_contents(result, s, buffer, 0, item.size)) {
      eprintf(callback, "%s: can't read section %s of \"%s\": %s\n", myname, s->name, prog,
              kelv_errmsg(kelv_get_error()));
      std::free(buffer);
      return give_up();
    }
    write_all(sd, do_write, item.addr, buffer, item.size);
    data_count += item.size;
    std::free(buffer);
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
