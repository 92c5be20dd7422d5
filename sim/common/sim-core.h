// Simulated memory: access maps of attached ranges, and the sized reads and
// writes that search them.
//
// Each access map is a list of mappings sorted by level, then by address; the
// first mapping holding all bytes of an access answers it. The processor keeps
// its own copy of the map heads (`sim_cpu_core`), refreshed on every attach
// and detach, and a last-hit window per map so that repeated accesses to one
// range skip the walk.
#ifndef SIM_COMMON_SIM_CORE_H
#define SIM_COMMON_SIM_CORE_H

#include <cstdint>

#include "sim-config.h"

#include "sim-interface.h"  // SIM_DESC, SIM_RC
#include "sim-types.h"

enum sim_core_map_index {
  read_map = 0,
  write_map = 1,
  exec_map = 2,
  io_map = 3,
  nr_maps = 32,
};

enum access_type {
  access_invalid = 0,
  access_read = 1,
  access_write = 2,
  access_read_write = 3,
  access_exec = 4,
  access_read_exec = 5,
  access_write_exec = 6,
  access_read_write_exec = 7,
  access_io = 8,
  access_read_io = 9,
  access_write_io = 10,
  access_read_write_io = 11,
  access_exec_io = 12,
  access_read_exec_io = 13,
  access_write_exec_io = 14,
  access_read_write_exec_io = 15,
};

enum transfer_type {
  read_transfer = 0,
  write_transfer = 1,
};

enum sim_core_signals {
  sim_core_unmapped_signal = 0,
  sim_core_unaligned_signal = 1,
  nr_sim_core_signals = 2,
};

// The target's fault hook; it ends the access by halting or restarting the
// run and never returns.
typedef void SIM_CORE_SIGNAL_FN(SIM_DESC sd, sim_cpu *cpu, address_word cia, unsigned map,
                                int nr_bytes, address_word addr, transfer_type transfer,
                                sim_core_signals sig);

struct device;

// One attached range in one map.
struct sim_core_mapping {
  int level;
  int space;
  unsigned_word base;
  unsigned_word bound;  // last address, inclusive
  unsigned_word nr_bytes;
  unsigned mask;        // modulo - 1, or all ones
  void *free_buffer;    // allocation owned by this mapping, or null
  void *buffer;         // storage byte of `base`
  struct device *device;
  int trace;
  sim_core_mapping *next;
};

// One map, with a last-hit window: every access inside [hit_lo, hit_hi] is
// answered without a walk, its storage byte at host address hit_bias + addr.
// The window lies inside one mapping (and one repetition of its modulo) and
// no earlier mapping of the list touches it; an empty window (hit_lo >
// hit_hi) matches nothing.
struct sim_core_map {
  sim_core_mapping *first;
  address_word hit_lo;
  address_word hit_hi;
  uintptr_t hit_bias;
};

struct sim_core_common {
  sim_core_map map[nr_maps];
};

// Host storage that holds decoded code, by 4 KB host granule (hashed: a bit
// may stand for several granules), and the hook every write path of the
// core calls for a write touching a marked granule: the target's fast engine
// marks its decoded words there to be decoded again.
inline constexpr unsigned sim_core_code_granule_bits = 12;
inline constexpr unsigned sim_core_code_filter_words = 16;
using sim_core_code_written_fn = void (*)(SIM_DESC sd, const unsigned_1 *host, unsigned nr_bytes);

struct sim_core_code_filter {
  uint64_t granules[sim_core_code_filter_words];
  sim_core_code_written_fn written;

  bool marks(const unsigned_1 *host) const {
    uintptr_t g = reinterpret_cast<uintptr_t>(host) >> sim_core_code_granule_bits;
    return (granules[(g / 64) % sim_core_code_filter_words] >> (g % 64)) & 1;
  }
  void mark(const unsigned_1 *host) {
    uintptr_t g = reinterpret_cast<uintptr_t>(host) >> sim_core_code_granule_bits;
    granules[(g / 64) % sim_core_code_filter_words] |= uint64_t(1) << (g % 64);
  }
  void clear() {
    for (uint64_t &w : granules) w = 0;
  }
  // Tells the hook of a write of nr_bytes at host when it may touch code.
  void note(SIM_DESC sd, const unsigned_1 *host, unsigned nr_bytes) const {
    if ((marks(host) || marks(host + (nr_bytes - 1))) && written) [[unlikely]]
      written(sd, host, nr_bytes);
  }
};

struct sim_core {
  sim_core_common common;
  address_word byte_xor;
  // Counts the changes of the maps, so that a user of host addresses taken
  // from them (the target's fast engine) knows when to drop them.
  unsigned generation;
  sim_core_code_filter code;
};

struct sim_cpu_core {
  sim_core_common common;
  address_word xor_[1];
};

// Module entry points.
SIM_RC sim_core_install(SIM_DESC sd);

// Attaches [addr, addr + nr_bytes - 1] to every map selected by `mapmask`;
// refusals are fatal.
void sim_core_attach(SIM_DESC sd, sim_cpu *cpu, int level, unsigned mapmask, int space,
                     address_word addr, address_word nr_bytes, unsigned modulo,
                     device *client, void *optional_buffer);

void sim_core_detach(SIM_DESC sd, sim_cpu *cpu, int level, int address_space, address_word addr);

// The host storage of [addr, addr + nr_bytes - 1] in the processor's map
// when one plain buffer answers every access inside it (the first mapping
// that touches the range holds all of it, contiguously, with no device), or
// null. Valid until the maps change (sim_core::generation).
unsigned_1 *sim_core_plain_storage(sim_cpu *cpu, unsigned map, address_word addr,
                                   address_word nr_bytes);

// The widest range [lo, hi] around addr whose every access one plain buffer
// answers (the range sim_core_plain_storage would answer for any part of
// it), the storage byte of each address at host bias + address; false when
// no plain buffer holds addr. Valid until the maps change.
bool sim_core_plain_window(sim_cpu *cpu, unsigned map, address_word addr, address_word &lo,
                           address_word &hi, uintptr_t &bias);

// The framework's default fault report (halts with SIGSEGV or SIGBUS).
[[noreturn]] void sim_core_signal(SIM_DESC sd, sim_cpu *cpu, address_word cia, unsigned map,
                                  int nr_bytes, address_word addr, transfer_type transfer,
                                  sim_core_signals sig);

// Copies between host buffers and simulated memory, by mapped region; they
// return the number of bytes moved (short at the first unmapped byte).
unsigned sim_core_read_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, void *buffer,
                              address_word addr, unsigned len);
unsigned sim_core_write_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, const void *buffer,
                               address_word addr, unsigned len);
unsigned sim_core_xor_read_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, void *buffer,
                                  address_word addr, unsigned nr_bytes);
unsigned sim_core_xor_write_buffer(SIM_DESC sd, sim_cpu *cpu, unsigned map, const void *buffer,
                                   address_word addr, unsigned nr_bytes);
void sim_core_set_xor(SIM_DESC sd, sim_cpu *cpu, int is_xor);
void reverse_n(unsigned_1 *dest, const unsigned_1 *src, int nr_bytes);

// Sized accesses: the unaligned and misaligned members, out of line (the
// aligned members follow, inline).
unsigned_2 sim_core_read_unaligned_2(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
unsigned_4 sim_core_read_unaligned_4(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
unsigned_8 sim_core_read_unaligned_8(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
unsigned_16 sim_core_read_unaligned_16(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
void sim_core_write_unaligned_2(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_2 val);
void sim_core_write_unaligned_4(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_4 val);
void sim_core_write_unaligned_8(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val);
void sim_core_write_unaligned_16(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_16 val);

unsigned_4 sim_core_read_misaligned_3(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
unsigned_8 sim_core_read_misaligned_5(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
unsigned_8 sim_core_read_misaligned_6(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
unsigned_8 sim_core_read_misaligned_7(sim_cpu *cpu, address_word cia, unsigned map, address_word addr);
void sim_core_write_misaligned_3(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_4 val);
void sim_core_write_misaligned_5(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val);
void sim_core_write_misaligned_6(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val);
void sim_core_write_misaligned_7(sim_cpu *cpu, address_word cia, unsigned map, address_word addr, unsigned_8 val);

// Trace lines of the sized accesses (also used by target copies of the reads).
void sim_core_trace_1(sim_cpu *cpu, address_word cia, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_1 val, int nr_bytes);
void sim_core_trace_2(sim_cpu *cpu, address_word cia, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_2 val, int nr_bytes);
void sim_core_trace_4(sim_cpu *cpu, address_word cia, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_4 val, int nr_bytes);
void sim_core_trace_8(sim_cpu *cpu, address_word cia, int line_nr, transfer_type type, unsigned map,
                      address_word addr, unsigned_8 val, int nr_bytes);
void sim_core_trace_16(sim_cpu *cpu, address_word cia, int line_nr, transfer_type type, unsigned map,
                       address_word addr, unsigned_16 val, int nr_bytes);

// Aligned reads and writes of 1, 2, 4, 8 and 16 bytes, inline:
//   unsigned_N sim_core_read_aligned_N(cpu, cia, map, xaddr)
//   void sim_core_write_aligned_N(cpu, cia, map, xaddr, val)
// They are templates over the processor type only so that their bodies may
// reach into the processor record, which is complete where they are called
// (after sim-main.h) but not where this header is first read.

namespace sim_core_detail {

// Category indexes of the trace and profile flag arrays read by accesses.
inline constexpr int trace_core_idx = 8;
inline constexpr int trace_debug_idx = 13;
inline constexpr int profile_core_idx = 6;

// Line numbers shown by the trace lines with debug tracing on.
inline constexpr int line_read_aligned = 194;
inline constexpr int line_read_unaligned = 231;
inline constexpr int line_read_misaligned = 270;
inline constexpr int line_write_aligned = 323;
inline constexpr int line_write_unaligned = 360;
inline constexpr int line_write_misaligned = 401;

// The full walk: the first mapping of `map` holding [addr, addr+nr_bytes-1],
// or null; refreshes the map's last-hit window.
sim_core_mapping *find_mapping(sim_core_map *map, address_word addr, unsigned nr_bytes);

// Reports through the target's fault hook; never returns.
[[noreturn]] void fault(sim_cpu *cpu, address_word cia, unsigned map, int nr_bytes,
                        address_word addr, transfer_type transfer, sim_core_signals sig);

// Consistency-check failure of an aligned access (misaligned address or no
// processor); ends the process.
[[noreturn]] void bad_aligned_access(int line, const char *condition);

// Host storage of an N-byte access, or null when unmapped.
template <unsigned N>
inline unsigned_1 *locate(sim_core_map &map, address_word addr) {
  if (addr >= map.hit_lo && addr + (N - 1) <= map.hit_hi) [[likely]]
    return reinterpret_cast<unsigned_1 *>(map.hit_bias + addr);
  sim_core_mapping *m = find_mapping(&map, addr, N);
  if (!m)
    return nullptr;
  return static_cast<unsigned_1 *>(m->buffer) + ((addr - m->base) & m->mask);
}

template <class T>
inline T swap(T v) {
  if constexpr (sizeof(T) == 1)
    return v;
  else if constexpr (sizeof(T) == 2)
    return __builtin_bswap16(v);
  else if constexpr (sizeof(T) == 4)
    return __builtin_bswap32(v);
  else
    return __builtin_bswap64(v);
}

// N storage bytes in target order as a host value (the host is little-endian).
template <class T>
inline T load(const unsigned_1 *p) {
  if constexpr (sizeof(T) == 16) {
    uint64_t lo, hi;
    __builtin_memcpy(&lo, p, 8);
    __builtin_memcpy(&hi, p + 8, 8);
    if (current_target_byte_order == BIG_ENDIAN)
      return T{{swap(lo), swap(hi)}};
    return T{{hi, lo}};
  } else {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return current_target_byte_order == BIG_ENDIAN ? swap(v) : v;
  }
}

template <class T>
inline void store(unsigned_1 *p, T v) {
  if constexpr (sizeof(T) == 16) {
    uint64_t first, second;
    if (current_target_byte_order == BIG_ENDIAN) {
      first = swap(v.a[0]);
      second = swap(v.a[1]);
    } else {
      first = v.a[1];
      second = v.a[0];
    }
    __builtin_memcpy(p, &first, 8);
    __builtin_memcpy(p + 8, &second, 8);
  } else {
    if (current_target_byte_order == BIG_ENDIAN)
      v = swap(v);
    __builtin_memcpy(p, &v, sizeof v);
  }
}

// The trace line of an access of nr_bytes (fewer than the value's size for
// the misaligned odd sizes), by the value's width.
template <class CPU, class T>
inline void trace(CPU *cpu, address_word cia, int line, transfer_type type, unsigned map,
                  address_word addr, T val, int nr_bytes) {
  if constexpr (sizeof(T) == 1)
    sim_core_trace_1(cpu, cia, line, type, map, addr, val, nr_bytes);
  else if constexpr (sizeof(T) == 2)
    sim_core_trace_2(cpu, cia, line, type, map, addr, val, nr_bytes);
  else if constexpr (sizeof(T) == 4)
    sim_core_trace_4(cpu, cia, line, type, map, addr, val, nr_bytes);
  else if constexpr (sizeof(T) == 8)
    sim_core_trace_8(cpu, cia, line, type, map, addr, val, nr_bytes);
  else
    sim_core_trace_16(cpu, cia, line, type, map, addr, val, nr_bytes);
}

// Profile count and trace line of one access.
template <class CPU, class T>
inline void account(CPU *cpu, address_word cia, int line, transfer_type type, unsigned map,
                    address_word addr, T val, int nr_bytes = sizeof(T)) {
  auto &base = cpu->base;
  if (base.profile_data.profile_flags[profile_core_idx]) [[unlikely]]
    base.profile_data.core_count[map]++;
  if (base.trace_data.trace_flags[trace_core_idx]) [[unlikely]]
    trace(cpu, cia, line, type, map, addr, val, nr_bytes);
}

// The host bytes of an aligned access of N bytes; an unmapped address
// raises the core's fault and does not return.
template <unsigned N, class CPU>
inline unsigned_1 *aligned_host(CPU *cpu, address_word cia, unsigned map, address_word addr,
                                transfer_type type) {
  if constexpr (N > 1)
    if (addr & (N - 1)) [[unlikely]]
      bad_aligned_access(475, "(addr & (nr_bytes - 1)) == 0");
  if (!cpu) [[unlikely]]
    bad_aligned_access(477, "!abort || cpu != NULL");
  unsigned_1 *p = locate<N>(cpu->base.core.common.map[map], addr);
  if (!p) [[unlikely]]
    fault(cpu, cia, map, N, addr, type, sim_core_unmapped_signal);
  return p;
}

template <class T, class CPU>
inline T read_aligned(CPU *cpu, address_word cia, unsigned map, address_word addr) {
  T val = load<T>(aligned_host<sizeof(T)>(cpu, cia, map, addr, read_transfer));
  account(cpu, cia, line_read_aligned, read_transfer, map, addr, val);
  return val;
}

template <class T, class CPU>
inline void write_aligned(CPU *cpu, address_word cia, unsigned map, address_word addr, T val) {
  unsigned_1 *p = aligned_host<sizeof(T)>(cpu, cia, map, addr, write_transfer);
  store<T>(p, val);
  cpu->base.state->base.core.code.note(cpu->base.state, p, sizeof(T));
  account(cpu, cia, line_write_aligned, write_transfer, map, addr, val);
}

}  // namespace sim_core_detail

template <class CPU>
inline unsigned_1 sim_core_read_aligned_1(CPU *cpu, address_word cia, unsigned map, address_word xaddr) {
  return sim_core_detail::read_aligned<unsigned_1>(cpu, cia, map, xaddr);
}
template <class CPU>
inline unsigned_2 sim_core_read_aligned_2(CPU *cpu, address_word cia, unsigned map, address_word xaddr) {
  return sim_core_detail::read_aligned<unsigned_2>(cpu, cia, map, xaddr);
}
template <class CPU>
inline unsigned_4 sim_core_read_aligned_4(CPU *cpu, address_word cia, unsigned map, address_word xaddr) {
  return sim_core_detail::read_aligned<unsigned_4>(cpu, cia, map, xaddr);
}
template <class CPU>
inline unsigned_8 sim_core_read_aligned_8(CPU *cpu, address_word cia, unsigned map, address_word xaddr) {
  return sim_core_detail::read_aligned<unsigned_8>(cpu, cia, map, xaddr);
}
template <class CPU>
inline unsigned_16 sim_core_read_aligned_16(CPU *cpu, address_word cia, unsigned map, address_word xaddr) {
  return sim_core_detail::read_aligned<unsigned_16>(cpu, cia, map, xaddr);
}
template <class CPU>
inline void sim_core_write_aligned_1(CPU *cpu, address_word cia, unsigned map, address_word xaddr, unsigned_1 val) {
  sim_core_detail::write_aligned<unsigned_1>(cpu, cia, map, xaddr, val);
}
template <class CPU>
inline void sim_core_write_aligned_2(CPU *cpu, address_word cia, unsigned map, address_word xaddr, unsigned_2 val) {
  sim_core_detail::write_aligned<unsigned_2>(cpu, cia, map, xaddr, val);
}
template <class CPU>
inline void sim_core_write_aligned_4(CPU *cpu, address_word cia, unsigned map, address_word xaddr, unsigned_4 val) {
  sim_core_detail::write_aligned<unsigned_4>(cpu, cia, map, xaddr, val);
}
template <class CPU>
inline void sim_core_write_aligned_8(CPU *cpu, address_word cia, unsigned map, address_word xaddr, unsigned_8 val) {
  sim_core_detail::write_aligned<unsigned_8>(cpu, cia, map, xaddr, val);
}
template <class CPU>
inline void sim_core_write_aligned_16(CPU *cpu, address_word cia, unsigned map, address_word xaddr, unsigned_16 val) {
  sim_core_detail::write_aligned<unsigned_16>(cpu, cia, map, xaddr, val);
}

#endif
