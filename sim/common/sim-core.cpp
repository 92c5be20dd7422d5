// Simulated memory: attaching and detaching ranges, the lookup behind every
// access, the byte-wise copies, the out-of-line sized accesses and the core
// trace lines.
#include "sim-main.h"
#include "sim-target.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim-core.h"
#include "sim-engine.h"
#include "sim-io.h"
#include "sim-module.h"
#include "sim-profile.h"
#include "sim-trace.h"
#include "sim-utils.h"

// Holds the lists of attached address ranges and turns simulated addresses into host storage.
// Attaching or detaching edits the descriptor's maps, copies the list heads to the processors and
// steps a generation count, so users of old host addresses can tell that the maps changed. Sized
// accesses search the processor's copy: aligned ones use the header's inline path, the others go
// through a small byte box and the buffer copies. Both routes end in the same list walk, which
// leaves a window in the map so that later lookups can skip it. A lookup that fails in a sized
// access ends in the target's fault hook, while the buffer copies just return a short count.
static_assert(sim_core_detail::trace_core_idx == TRACE_CORE_IDX);
// The header's inline accesses index the flag arrays with their own copies of these numbers. A
// mismatch would test another category's flag, so it stops the build instead.
static_assert(sim_core_detail::trace_debug_idx == TRACE_DEBUG_IDX);
static_assert(sim_core_detail::profile_core_idx == PROFILE_CORE_IDX);

namespace {

// The line reported is the fixed number the caller passes, not the position of the call in the
// source.
void check(SIM_DESC sd, bool ok, int line, const char *text) {
  if (!ok) [[unlikely]]
    sim_assert_fail(sd, __FILE__, line, text);
}

void check_magic(SIM_DESC sd, int line) {
  check(sd, sd->base.magic == SIM_MAGIC_NUMBER, line, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
}

// No address is both at least 1 and at most 0, so the next lookup has to walk the list. An
// all-zero window would not do: it would match a one-byte access at address 0.
void clear_hit(sim_core_map &map) {
  map.hit_lo = 1;
  map.hit_hi = 0;
  map.hit_bias = 0;
}

// The processor's heads follow the descriptor's after every change of the
// maps; every last-hit window is dropped since it may no longer hold.
void refresh_maps(SIM_DESC sd) {
  // Clearing comes before the copy, so the processors receive empty windows along with the new
  // heads. Only heads are copied; the mapping nodes stay shared with the descriptor's lists.
  for (sim_core_map &map : sd->base.core.common.map)
    clear_hit(map);
  for (sim_cpu &cpu : sd->cpu)
    cpu.base.core.common = sd->base.core.common;
}

sim_core_mapping *new_sim_core_mapping(int level, int space, address_word addr,
                                       address_word nr_bytes, unsigned modulo,
                                       struct device *client, void *buffer, void *free_buffer) {
  auto *m = ZALLOC<sim_core_mapping>();
  m->level = level;
  m->space = space;
  m->base = addr;
  // Inclusive bound: 0x100 bytes at 0x1000 end at 0x10ff. This form lets a range reach the very
  // last address without its bound wrapping to 0.
  m->bound = addr + (nr_bytes - 1);
  m->nr_bytes = nr_bytes;
  // The mask folds an offset into the storage: modulo 0x100 gives mask 0xff, so offset 0x123 lands
  // on byte 0x23. Without a modulo the mask is all ones and the offset stays as it is.
  m->mask = modulo ? modulo - 1 : ~0u;
  m->free_buffer = free_buffer;
  m->buffer = buffer;
  m->device = client;
  m->trace = 0;
  return m;
}

// Inserts one mapping into one map, keeping the list sorted by level and then by address. Ranges
// of one level may not overlap; ranges of different levels may, and the lower level then answers
// because the walk meets it first.
void sim_core_map_attach(SIM_DESC sd, sim_core_map *access_map, int level, int space,
                         address_word addr, address_word nr_bytes, unsigned modulo,
                         device *client, void *buffer, void *free_buffer) {
  // A range is served either by a device or by storage: exactly one of the two must be given.
  check(sd, (client == nullptr) != (buffer == nullptr), 193,
        "(client == NULL) != (buffer == NULL)");
  // The comparison reads as an implication: an owned allocation is allowed only when there is no
  // device.
  check(sd, (client == nullptr) >= (free_buffer != nullptr), 194,
        "(client == NULL) >= (free_buffer != NULL)");
  if (nr_bytes == 0) {
    sim_io_error(sd, "called on sim_core_map_attach with size zero");
    return;
  }

  address_word last = addr + (nr_bytes - 1);
  sim_core_mapping **link = &access_map->first;
  // Stops at the first mapping that belongs after the new one or may overlap it. With
  // 0x1000..0x1fff attached, a range at 0x2000 on the same level passes it, while one at 0x1800
  // stops there.
  while (*link && ((*link)->level < level || ((*link)->level == level && (*link)->bound < addr)))
    link = &(*link)->next;
  sim_core_mapping *next = *link;
  // Testing this one neighbour is enough. Mappings passed on this level end below addr, and later
  // ones start beyond the end of this neighbour.
  if (next && next->level == level && next->base <= last) {
    sim_io_error(sd, "memory map %d:0x%lx..0x%lx (%ld bytes) overlaps %d:0x%lx..0x%lx (%ld bytes)",
                 space, (unsigned long)addr, (unsigned long)last, (long)nr_bytes, next->space,
                 (unsigned long)next->base, (unsigned long)next->bound, (long)next->nr_bytes);
    return;
  }

  sim_core_mapping *m =
      new_sim_core_mapping(level, space, addr, nr_bytes, modulo, client, buffer, free_buffer);
  // link is either the list head or the next field of the preceding mapping, so inserting at the
  // front needs no special case.
  m->next = next;
  *link = m;
}

// Releases free_buffer rather than buffer, because buffer may point up to 7 bytes into the
// allocation. Maps sharing one allocation have a single owner; the other mappings hold null here
// and leave the storage alone.
void free_mapping(sim_core_mapping *m) {
  if (m->free_buffer)
    zfree(m->free_buffer);
  zfree(m);
}

// Removes at most one mapping, and only when addr is exactly its base; an address inside the range
// does not match. Finding nothing is not an error.
void sim_core_map_detach(sim_core_map *access_map, int level, int space, address_word addr) {
  for (sim_core_mapping **link = &access_map->first; *link; link = &(*link)->next) {
    sim_core_mapping *m = *link;
    if (m->base == addr && m->level == level && m->space == space) {
      *link = m->next;
      free_mapping(m);
      return;
    }
  }
}

SIM_RC sim_core_init(SIM_DESC) { return SIM_RC_OK; }

// Frees the nodes through the descriptor's lists alone. The processors' heads lead to the same
// nodes, so walking those as well would free them twice.
void sim_core_uninstall(SIM_DESC sd) {
  for (sim_core_map &map : sd->base.core.common.map) {
    for (sim_core_mapping *m = map.first; m;) {
      // The successor must be read before the node holding it is freed.
      sim_core_mapping *next = m->next;
      if (m->free_buffer)
        check(sd, m->buffer != nullptr, 76, "tbd->buffer != NULL");
      free_mapping(m);
      m = next;
    }
    map.first = nullptr;
    clear_hit(map);
  }
}

sim_core_map &cpu_map(sim_cpu *cpu, unsigned map) { return cpu->base.core.common.map[map]; }

// Without a processor the descriptor's own map answers. It leads to the same mappings but keeps a
// separate last-hit window.
sim_core_map &copy_map(SIM_DESC sd, sim_cpu *cpu, unsigned map) {
  return cpu ? cpu_map(cpu, map) : sd->base.core.common.map[map];
}

// A write of n bytes at host storage p told to the code filter one host
// granule at a time (it looks at the first and last byte of what it is told).
void note_written(SIM_DESC sd, unsigned_1 *p, unsigned n) {
  constexpr uintptr_t granule = uintptr_t(1) << sim_core_code_granule_bits;
  while (n > 0) {
    // With p at offset 0xff0 of its granule and n = 0x2020, the pieces are 0x10, 0x1000, 0x1000
    // and 0x10 bytes. A single call would test only the two ends and miss the whole granules
    // between them.
    unsigned piece = unsigned(std::min<uintptr_t>(n, granule - (reinterpret_cast<uintptr_t>(p) & (granule - 1))));
    sd->base.core.code.note(sd, p, piece);
    p += piece;
    n -= piece;
  }
}

// Copies by region: each lookup leaves the window of storage that is
// contiguous around its address, and the copy takes as much of it as it
// can. Short at the first unmapped byte.
unsigned copy_bytes(SIM_DESC sd, sim_core_map &map, unsigned_1 *host, address_word addr,
                    unsigned len, bool to_memory) {
  unsigned done = 0;
  while (done < len) {
    const address_word a = addr + done;
    unsigned_1 *p = sim_core_detail::locate<1>(map, a);
    if (!p)
      return done;
    // For a window of 0x1000..0x1fff and a = 0x1ff0, room is 16 bytes. The sum is made in 64 bits
    // so that a window over a whole 32-bit address space does not wrap to 0. If the window does
    // not hold a, the copy advances by a single byte.
    uint64_t room = a >= map.hit_lo && a <= map.hit_hi ? uint64_t(map.hit_hi) - a + 1 : 1;
    unsigned n = unsigned(std::min<uint64_t>(room, len - done));
    if (to_memory) {
      std::memcpy(p, host + done, n);
      // The filter is told after the copy, so its hook finds the new bytes already in storage.
      note_written(sd, p, n);
    } else {
      std::memcpy(host + done, p, n);
    }
    done += n;
  }
  return len;
}

// Host value of N bytes laid out in target order.
uint64_t bytes_to_value(const unsigned_1 *box, int n) {
  // Bytes 12 34 56 (hex) with n = 3 give 0x123456 for a big-endian target and 0x563412 for a
  // little-endian one. Working byte by byte allows the odd sizes, which have no matching host
  // type.
  uint64_t v = 0;
  if (current_target_byte_order == BIG_ENDIAN)
    for (int i = 0; i < n; i++)
      v = (v << 8) | box[i];
  else
    for (int i = n - 1; i >= 0; i--)
      v = (v << 8) | box[i];
  return v;
}

// The inverse of bytes_to_value: for n = 3 and v = 0x123456 the shifts are 16, 8, 0 in big-endian
// order and 0, 8, 16 in little-endian order. Value bits above n bytes are dropped.
void value_to_bytes(unsigned_1 *box, uint64_t v, int n) {
  for (int i = 0; i < n; i++) {
    int shift = 8 * (current_target_byte_order == BIG_ENDIAN ? n - 1 - i : i);
    box[i] = static_cast<unsigned_1>(v >> shift);
  }
}

// Byte-wise read of N bytes; a short copy reports an unaligned access.
template <int N>
void read_bytes(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_1 *box) {
  // The fault names the start of the access, not the first missing byte. It is the unaligned
  // signal even when no byte of the range is mapped.
  if (sim_core_xor_read_buffer(cpu->base.state, cpu, map, box, addr, N) != N)
    sim_core_detail::fault(cpu, cia, map, N, addr, read_transfer, sim_core_unaligned_signal);
}

template <int N>
void write_bytes(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, const unsigned_1 *box) {
  // Bytes before the first unmapped one are already stored when the fault is raised: a 4-byte
  // write starting 2 bytes before the end of a lone range changes those 2 bytes.
  if (sim_core_xor_write_buffer(cpu->base.state, cpu, map, box, addr, N) != N)
    sim_core_detail::fault(cpu, cia, map, N, addr, write_transfer, sim_core_unaligned_signal);
}

// N bytes at any address, moved byte by byte through a box; T holds them
// (wider than N for the odd sizes).
template <int N, class T>
T read_misaligned(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, int line) {
  unsigned_1 box[N] = {};
  read_bytes<N>(cpu, cia, map, addr, box);
  T val;
  // Sixteen bytes do not fit the 64-bit result of bytes_to_value, so this size uses the header's
  // load on the box.
  if constexpr (N == 16)
    val = sim_core_detail::load<T>(box);
  else
    val = static_cast<T>(bytes_to_value(box, N));
  // Counted and traced once for the whole access, and only after the read succeeded, since a fault
  // does not come back here.
  sim_core_detail::account(cpu, cia, line, read_transfer, map, addr, val, N);
  return val;
}

template <int N, class T>
void write_misaligned(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, T val, int line) {
  unsigned_1 box[N];
  if constexpr (N == 16)
    sim_core_detail::store<T>(box, val);
  else
    value_to_bytes(box, val, N);
  write_bytes<N>(cpu, cia, map, addr, box);
  // The trace shows only the N bytes stored.
  T shown = val;
  // For N = 3 a value of 0xaabbccdd is shown as 0x00bbccdd. The guard also keeps the shift below
  // the width of T.
  if constexpr (N < sizeof(T))
    shown = static_cast<T>(val & ((T(1) << (8 * N)) - 1));
  sim_core_detail::account(cpu, cia, line, write_transfer, map, addr, shown, N);
}

// Accesses at any address: aligned ones take the aligned path, others move
// byte by byte.
template <class T>
T read_unaligned(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  constexpr int N = sizeof(T);
  // For 4 bytes, 0x1004 is aligned and 0x1002 is not. The path taken also decides the signal at an
  // unmapped address: unmapped on the aligned path, unaligned on the byte-wise one.
  if ((addr & (N - 1)) == 0)
    return sim_core_detail::read_aligned<T>(cpu, cia, map, addr);
  return read_misaligned<N, T>(cpu, cia, map, addr, sim_core_detail::line_read_unaligned);
}

template <class T>
void write_unaligned(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, T val) {
  constexpr int N = sizeof(T);
  if ((addr & (N - 1)) == 0)
    return sim_core_detail::write_aligned<T>(cpu, cia, map, addr, val);
  write_misaligned<N, T>(cpu, cia, map, addr, val, sim_core_detail::line_write_unaligned);
}

// Prints no newline: the access line that follows continues on the same line.
void print_debug_prefix(sim_cpu *cpu, int line_nr) {
  if (cpu->base.trace_data.trace_flags[TRACE_DEBUG_IDX])
    trace_printf(cpu->base.state, cpu, "sim-n-core:%d: ", line_nr);
}

const char *transfer_word(transfer_type type) { return type == read_transfer ? "read" : "write"; }
const char *arrow(transfer_type type) { return type == read_transfer ? "->" : "<-"; }

}  // namespace

// Only registers the module's hooks; the maps are filled later by calls to sim_core_attach.
SIM_RC sim_core_install(SIM_DESC sd) {
  check_magic(sd, 49);
  sim_module_add_uninstall_fn(sd, sim_core_uninstall);
  sim_module_add_init_fn(sd, sim_core_init);
  return SIM_RC_OK;
}

// Checks the arguments, picks or allocates the storage, then adds one mapping to every selected
// map. Those mappings all point at the same storage, so what is written through the write map is
// seen through the read and exec maps.
void sim_core_attach(SIM_DESC sd, sim_cpu *cpu, int level, unsigned mapmask, int space,
                     address_word addr, address_word nr_bytes, unsigned modulo, device *client,
                     void *optional_buffer) {
  // Every refusal is fatal; should the client's error entry return, nothing
  // is attached.
  if (cpu) {
    sim_io_error(sd, "sim_core_map_attach - processor specific memory map not yet supported");
    return;
  }
  // A modulo folds offsets into a buffer, which a device range does not have.
  if (client && modulo) {
    sim_io_error(sd, "sim_core_attach - internal error - modulo and callback memory conflict");
    return;
  }
  if (modulo) {
    // Strips low one bits until the mask is below 8, and only a run of ones ends at 7. Modulo
    // 0x100 goes from 0xff down to 7 and passes; 0x18 goes 0x17, 0xb, 5 and is refused. The
    // smallest modulo accepted is 8, so 4 is refused too.
    unsigned long mask = modulo - 1;
    while (mask >= 8)
      mask = (mask & 1) ? mask >> 1 : 0;
    if (mask != 7) {
      sim_io_error(sd, "sim_core_attach - internal error - modulo %lx not power of two",
                   (unsigned long)modulo);
      return;
    }
  }
  // A range must end at or before the last address: its bound would wrap.
  if (nr_bytes != 0 && addr + (nr_bytes - 1) < addr) {
    sim_io_error(sd,
                 "sim_core_attach - range 0x%lx of 0x%lx bytes passes the end of the address space",
                 (unsigned long)addr, (unsigned long)nr_bytes);
    return;
  }

  void *buffer = nullptr;
  void *free_buffer = nullptr;
  if (client) {
    if (optional_buffer) {
      sim_io_error(sd, "sim_core_attach - internal error - conflicting buffer and attach arguments");
      return;
    }
  } else if (optional_buffer) {
    buffer = optional_buffer;
  } else {
    // Host alignment follows the simulated address's alignment modulo 8.
    size_t offset = addr % 8;
    // With a modulo only one repetition is stored: 0x10000 bytes with modulo 0x1000 take 0x1000
    // bytes plus the offset.
    size_t bytes = offset + (modulo ? size_t(modulo) : size_t(nr_bytes));
    free_buffer = zalloc(bytes);
    buffer = static_cast<char *>(free_buffer) + offset;
  }

  for (unsigned i = 0; i < nr_maps; i++) {
    // Bit i selects map i, so access_read_write (3) attaches to read_map and write_map.
    if (!(mapmask & (1u << i)))
      continue;
    sim_core_map_attach(sd, &sd->base.core.common.map[i], level, space, addr, nr_bytes, modulo,
                        client, buffer, free_buffer);
    // The first selected map took ownership of the allocation; passing null to the rest keeps it
    // from being freed more than once.
    free_buffer = nullptr;
  }
  refresh_maps(sd);
  // Host addresses taken from the maps earlier may no longer be right; their users notice by
  // comparing this count.
  sd->base.core.generation++;
  if (free_buffer)  // no map was selected; nothing owns the storage
    zfree(free_buffer);
}

// Applies to every map, whichever of them the range was attached to, and ignores the processor
// argument. The generation steps even when nothing matched.
void sim_core_detach(SIM_DESC sd, sim_cpu *, int level, int address_space, address_word addr) {
  for (sim_core_map &map : sd->base.core.common.map)
    sim_core_map_detach(&map, level, address_space, addr);
  refresh_maps(sd);
  sd->base.core.generation++;
}

unsigned_1 *sim_core_plain_storage(sim_cpu *cpu, unsigned map, address_word addr,
                                   address_word nr_bytes) {
  address_word last = addr + (nr_bytes - 1);
  // An empty range, or one running past the last address, has no plain storage.
  if (nr_bytes == 0 || last < addr)
    return nullptr;
  for (sim_core_mapping *m = cpu->base.core.common.map[map].first; m; m = m->next) {
    if (m->bound < addr || m->base > last)
      continue;
    // The first mapping touching the range settles the answer. If it covers only part, a later
    // mapping cannot stand in for it, because smaller accesses inside the covered part would still
    // go to this one.
    if (m->base > addr || m->bound < last || !m->buffer || m->device)
      return nullptr;
    address_word index = (addr - m->base) & m->mask;
    // With base 0x1000 and modulo 0x100, 0x20 bytes at 0x10f0 start at index 0xf0 and would end at
    // 0x10f, past the mask 0xff, so the storage is not contiguous.
    if (index + (nr_bytes - 1) > m->mask)  // wraps round its modulo
      return nullptr;
    return static_cast<unsigned_1 *>(m->buffer) + index;
  }
  return nullptr;
}

bool sim_core_plain_window(sim_cpu *cpu, unsigned map, address_word addr, address_word &lo,
                           address_word &hi, uintptr_t &bias) {
  // The walk that answers one byte at addr leaves its window in the map.
  sim_core_map &m = cpu->base.core.common.map[map];
  const sim_core_mapping *found = sim_core_detail::find_mapping(&m, addr, 1);
  // A one-byte walk cannot be split between mappings, so a mapping with a buffer has just stored
  // its window. Device ranges store none, and the window may then belong to an older lookup. On
  // false, lo, hi and bias are left untouched.
  if (!found || !found->buffer || found->device)
    return false;
  lo = m.hit_lo;
  hi = m.hit_hi;
  bias = m.hit_bias;
  return true;
}

void sim_core_signal(SIM_DESC sd, sim_cpu *cpu, address_word cia, unsigned, int nr_bytes,
                     address_word addr, transfer_type transfer, sim_core_signals sig) {
  const char *direction = transfer == write_transfer ? "write" : "read";
  // The cases have no break because the engine calls are relied on not to return; the function
  // itself is declared noreturn.
  switch (sig) {
    case sim_core_unmapped_signal:
      sim_io_eprintf(sd, "core: %d byte %s to unmapped address 0x%lx at 0x%lx\n", nr_bytes,
                     direction, (unsigned long)addr, (unsigned long)cia);
      sim_engine_halt(sd, cpu, nullptr, cia, sim_stopped, SIM_SIGSEGV);
    case sim_core_unaligned_signal:
      sim_io_eprintf(sd, "core: %d byte misaligned %s to address 0x%lx at 0x%lx\n", nr_bytes,
                     direction, (unsigned long)addr, (unsigned long)cia);
      sim_engine_halt(sd, cpu, nullptr, cia, sim_stopped, SIM_SIGBUS);
    default:
      sim_engine_abort(sd, cpu, cia, "sim_core_signal - internal error - bad switch");
  }
}

namespace sim_core_detail {

// Returns the first mapping that holds the whole access. One that holds only part of it is passed
// over, so a wider range on a higher level can still answer.
sim_core_mapping *find_mapping(sim_core_map *map, address_word addr, unsigned nr_bytes) {
  address_word last = addr + (nr_bytes - 1);
  // Window of the answer that no earlier mapping touches, narrowed as the
  // walk passes them.
  address_word lo = 0, hi = ~address_word(0);
  bool cacheable = last >= addr;
  for (sim_core_mapping *m = map->first; m; m = m->next) {
    if (m->base <= addr && last <= m->bound) {
      // Device mappings have no buffer and leave the window as it was, so accesses to them walk
      // the list again.
      if (cacheable && m->buffer) {
        // Within the repetition of the modulo that holds addr, storage is
        // contiguous: host = bias + address.
        address_word index = (addr - m->base) & m->mask;
        // With base 0x1000, modulo 0x100 and addr 0x1234 the index is 0x34, and the repetition
        // runs from 0x1200 to 0x12ff. Without a modulo the end can exceed 32 bits, hence the
        // 64-bit sums; the minimum with the bound brings it back.
        uint64_t start = uint64_t(addr) - index;
        uint64_t end = start + m->mask;
        // The window is the overlap of three ranges: the gap between earlier mappings, the mapping
        // itself and the current repetition.
        uint64_t win_lo = std::max<uint64_t>({lo, m->base, start});
        uint64_t win_hi = std::min<uint64_t>({hi, m->bound, end});
        map->hit_lo = static_cast<address_word>(win_lo);
        map->hit_hi = static_cast<address_word>(win_hi);
        // Unsigned arithmetic may wrap here, which does no harm: adding an address of the window
        // wraps back to its storage byte.
        map->hit_bias = reinterpret_cast<uintptr_t>(m->buffer) + index - addr;
      }
      return m;
    }
    // A passed mapping narrows the window on its own side: passing 0x1000..0x1fff with addr 0x3000
    // raises lo to 0x2000. Neither the + 1 nor the - 1 can wrap, as addr lies beyond the bound or
    // below the base.
    if (m->bound < addr) {
      if (m->bound + 1 > lo)
        lo = m->bound + 1;
    } else if (m->base > addr) {
      if (m->base - 1 < hi)
        hi = m->base - 1;
    } else {
      // A shorter access at addr would be answered by this earlier mapping, so no window around
      // addr may send it to a later one.
      cacheable = false;  // holds the first byte but not the last
    }
  }
  return nullptr;
}

void fault(sim_cpu *cpu, address_word cia, unsigned map, int nr_bytes, address_word addr,
           transfer_type transfer, sim_core_signals sig) {
  sim_core_signal_hook(cpu->base.state, cpu, cia, map, nr_bytes, addr, transfer, sig);
  // A hook must not return; should one do so the access cannot go on.
  abort();
}

// Passes a null descriptor because one of the two failures reported here is a missing processor,
// which leaves nothing to take it from.
void bad_aligned_access(int line, const char *condition) {
  sim_assert_fail(nullptr, __FILE__, line, condition);
  abort();
}

}  // namespace sim_core_detail

unsigned sim_core_read_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, void *buffer,
                              address_word addr, unsigned len) {
  return copy_bytes(sd, copy_map(sd, cpu, map), static_cast<unsigned_1 *>(buffer), addr, len,
                    false);
}

unsigned sim_core_write_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, const void *buffer,
                               address_word addr, unsigned len) {
  // copy_bytes takes one host pointer for both directions. With to_memory true it only reads
  // through it, so the caller's const buffer is not modified.
  return copy_bytes(sd, copy_map(sd, cpu, map),
                    const_cast<unsigned_1 *>(static_cast<const unsigned_1 *>(buffer)), addr, len,
                    true);
}

// Xor-endian mode is permanently off: these are the plain copies.
unsigned sim_core_xor_read_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, void *buffer,
                                  address_word addr, unsigned nr_bytes) {
  return sim_core_read_buffer(sd, cpu, map, buffer, addr, nr_bytes);
}

unsigned sim_core_xor_write_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, const void *buffer,
                                   address_word addr, unsigned nr_bytes) {
  return sim_core_write_buffer(sd, cpu, map, buffer, addr, nr_bytes);
}

void sim_core_set_xor(SIM_DESC sd, sim_cpu *, int is_xor) {
  // Asking for the mode to be off is accepted and changes nothing; a nonzero request ends in an
  // engine abort.
  if (is_xor)
    sim_engine_abort(sd, nullptr, 0, "Attempted to enable xor-endian mode when permenantly disabled.");
}

// The two buffers must not overlap. In place, bytes 1 2 3 4 would become 1 2 2 1, because the
// first half is read after the second has been overwritten.
void reverse_n(unsigned_1 *dest, const unsigned_1 *src, int nr_bytes) {
  for (int i = 0; i < nr_bytes; i++)
    dest[nr_bytes - 1 - i] = src[i];
}

unsigned_2 sim_core_read_unaligned_2(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  return read_unaligned<unsigned_2>(cpu, cia, map, addr);
}
unsigned_4 sim_core_read_unaligned_4(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  return read_unaligned<unsigned_4>(cpu, cia, map, addr);
}
unsigned_8 sim_core_read_unaligned_8(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  return read_unaligned<unsigned_8>(cpu, cia, map, addr);
}
unsigned_16 sim_core_read_unaligned_16(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  return read_unaligned<unsigned_16>(cpu, cia, map, addr);
}

void sim_core_write_unaligned_2(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_2 val) {
  write_unaligned<unsigned_2>(cpu, cia, map, addr, val);
}
void sim_core_write_unaligned_4(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_4 val) {
  write_unaligned<unsigned_4>(cpu, cia, map, addr, val);
}
void sim_core_write_unaligned_8(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val) {
  write_unaligned<unsigned_8>(cpu, cia, map, addr, val);
}
void sim_core_write_unaligned_16(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_16 val) {
  write_unaligned<unsigned_16>(cpu, cia, map, addr, val);
}

// Misaligned accesses of odd sizes, in a 4- or 8-byte box.
unsigned_4 sim_core_read_misaligned_3(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  // There is no alignment test for the odd sizes: they take the byte-wise path at any address. The
  // unused top bytes of the result are zero.
  return read_misaligned<3, unsigned_4>(cpu, cia, map, addr, sim_core_detail::line_read_misaligned);
}
unsigned_8 sim_core_read_misaligned_5(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  return read_misaligned<5, unsigned_8>(cpu, cia, map, addr, sim_core_detail::line_read_misaligned);
}
unsigned_8 sim_core_read_misaligned_6(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  return read_misaligned<6, unsigned_8>(cpu, cia, map, addr, sim_core_detail::line_read_misaligned);
}
unsigned_8 sim_core_read_misaligned_7(sim_cpu *cpu, address_word cia, unsigned map, address_word addr) {
  return read_misaligned<7, unsigned_8>(cpu, cia, map, addr, sim_core_detail::line_read_misaligned);
}
void sim_core_write_misaligned_3(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_4 val) {
  write_misaligned<3, unsigned_4>(cpu, cia, map, addr, val, sim_core_detail::line_write_misaligned);
}
// Only the low 5 bytes count: 0x1122334455667788 stores and traces 0x4455667788.
void sim_core_write_misaligned_5(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val) {
  write_misaligned<5, unsigned_8>(cpu, cia, map, addr, val, sim_core_detail::line_write_misaligned);
}
void sim_core_write_misaligned_6(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val) {
  write_misaligned<6, unsigned_8>(cpu, cia, map, addr, val, sim_core_detail::line_write_misaligned);
}
void sim_core_write_misaligned_7(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val) {
  write_misaligned<7, unsigned_8>(cpu, cia, map, addr, val, sim_core_detail::line_write_misaligned);
}

// Trace lines: one line format, the value in as many hex digits as its width
// holds.
namespace {

// nr_bytes is the size of the access while digits follows the width of the value's type, so a
// 3-byte read prints as read-3 with eight digits, the first two zero.
void trace_access(sim_cpu *cpu, int line_nr, transfer_type type, unsigned map, address_word addr,
                  int nr_bytes, const char *digits) {
  print_debug_prefix(cpu, line_nr);
  trace_printf(cpu->base.state, cpu, "%s-%d %s:0x%08lx %s 0x%s\n", transfer_word(type), nr_bytes,
               map_to_str(map), (unsigned long)addr, arrow(type), digits);
}

}  // namespace

void sim_core_trace_1(sim_cpu *cpu, address_word, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_1 val, int nr_bytes) {
  // Two digits and the terminator; the wider variants size their arrays in the same way.
  char digits[3];
  snprintf(digits, sizeof digits, "%02x", unsigned(val));
  trace_access(cpu, line_nr, type, map, addr, nr_bytes, digits);
}

void sim_core_trace_2(sim_cpu *cpu, address_word, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_2 val, int nr_bytes) {
  char digits[5];
  snprintf(digits, sizeof digits, "%04x", unsigned(val));
  trace_access(cpu, line_nr, type, map, addr, nr_bytes, digits);
}

void sim_core_trace_4(sim_cpu *cpu, address_word, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_4 val, int nr_bytes) {
  char digits[9];
  snprintf(digits, sizeof digits, "%08lx", (unsigned long)val);
  trace_access(cpu, line_nr, type, map, addr, nr_bytes, digits);
}

void sim_core_trace_8(sim_cpu *cpu, address_word, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_8 val, int nr_bytes) {
  char digits[17];
  snprintf(digits, sizeof digits, "%016llx", (unsigned long long)val);
  trace_access(cpu, line_nr, type, map, addr, nr_bytes, digits);
}

void sim_core_trace_16(sim_cpu *cpu, address_word, int line_nr, transfer_type type, unsigned map,
                       address_word addr, unsigned_16 val, int nr_bytes) {
  char digits[33];
  // a[0] is the more significant half, which is how load fills the pair in either byte order, so
  // printing it first gives one 32-digit number.
  snprintf(digits, sizeof digits, "%016llx%016llx", (unsigned long long)val.a[0],
           (unsigned long long)val.a[1]);
  trace_access(cpu, line_nr, type, map, addr, nr_bytes, digits);
}
