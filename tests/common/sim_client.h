// A client of the MIPS simulator's interface for the tests run in process:
// a host callback that captures console and error output, opening a
// simulator for a debugger, and reading and writing words and registers.
#ifndef TESTS_COMMON_SIM_CLIENT_H
#define TESTS_COMMON_SIM_CLIENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "callback.h"
#include "common/host_capture.h"
#include "sim-config.h"
#include "sim-interface.h"
#include "sim-main.h"

namespace sim_client {

// Everything the simulator printed, console and error output together.
inline std::string &captured() { return host_capture::out(); }

// The default host callback, with its printers redirected into captured()
// when `capture` is set.
inline host_callback &client_callback(bool capture) {
  static host_callback cb;
  if (capture) {
    host_capture::capture(cb, true);
  } else {
    cb = default_callback;
    cb.init(&cb);
  }
  return cb;
}

// Opens a simulator for a debugger with the given options, after putting
// the process-wide settings back to their start values.
// With `program`, the simulator takes the program's byte order.
inline SIM_DESC open_debug(const std::vector<std::string> &options, bool capture = true,
                           kelv *program = nullptr) {
  mips_interface_reset();
  sim_config_reset();
  captured().clear();
  std::vector<std::string> words = {"mipsim"};
  words.insert(words.end(), options.begin(), options.end());
  static std::vector<std::string> keep;
  keep = words;
  std::vector<char *> argv;
  for (std::string &w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  return sim_open(SIM_OPEN_DEBUG, &client_callback(capture), program, argv.data());
}

// Closes the simulator and releases its descriptor (a client that opens many
// simulators in one process would otherwise keep every one).
inline void close_sim(SIM_DESC sd) {
  sim_close(sd, 0);
  sim_state_free(sd);
}

// A 32-bit word of simulated memory in the target byte order, or -1 when
// fewer than 4 bytes can be read.
inline int64_t read_word(SIM_DESC sd, uint32_t addr) {
  unsigned char b[4];
  if (sim_read(sd, addr, b, 4) != 4) return -1;
  if (current_target_byte_order == BIG_ENDIAN)
    return (uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  return (uint32_t(b[3]) << 24) | (b[2] << 16) | (b[1] << 8) | b[0];
}

inline bool write_word(SIM_DESC sd, uint32_t addr, uint32_t v) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<unsigned char>(current_target_byte_order == BIG_ENDIAN ? v >> (24 - 8 * i)
                                                                              : v >> (8 * i));
  return sim_write(sd, addr, b, 4) == 4;
}

inline uint32_t fetch_reg(SIM_DESC sd, int rn) {
  unsigned char b[4];
  sim_fetch_register(sd, rn, b, 4);
  if (current_target_byte_order == BIG_ENDIAN)
    return (uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  return (uint32_t(b[3]) << 24) | (b[2] << 16) | (b[1] << 8) | b[0];
}

inline int store_reg(SIM_DESC sd, int rn, uint32_t v) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<unsigned char>(current_target_byte_order == BIG_ENDIAN ? v >> (24 - 8 * i)
                                                                              : v >> (8 * i));
  return sim_store_register(sd, rn, b, 4);
}

}  // namespace sim_client

#endif
