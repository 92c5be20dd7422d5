// ROM-monitor services. A program calls service r by jumping to the monitor
// base + 8r; the reserved-instruction word there reaches sim_monitor through
// the exception entry. Arguments are in A0-A3, the result goes to V0.
#include "monitor.h"

#include <cstring>
#include <string>

#include "sim-config.h"
#include "sim-engine.h"
#include "sim-io.h"

namespace {

enum : int { V0 = 2, A0 = 4, A1 = 5, A2 = 6, A3 = 7 };

// File data moves through a bounded buffer, whatever count the program asks
// for.
constexpr unsigned transfer_chunk = 32 * 1024;

bool read_byte(SIM_DESC sd, address_word addr, unsigned char &c) {
  return sim_read(sd, addr, &c, 1) == 1;
}

// Service 7: read A2 bytes of descriptor A0 into memory at A1. Every one of
// the A2 bytes is written (zeros past the data read) until memory ends; the
// count read goes to V0.
unsigned_word service_read(SIM_DESC sd, int fd, address_word addr, unsigned_word count) {
  static_assert(transfer_chunk <= 0x7fffffff);
  unsigned char buf[transfer_chunk];
  unsigned_word total = 0;
  bool reading = true, failed = false;
  if (count == 0) return unsigned_word(sim_io_read(sd, fd, reinterpret_cast<char *>(buf), 0));
  for (unsigned_word done = 0; done < count;) {
    unsigned n = count - done < transfer_chunk ? unsigned(count - done) : transfer_chunk;
    std::memset(buf, 0, n);
    if (reading) {
      int got = sim_io_read(sd, fd, reinterpret_cast<char *>(buf), int(n));
      if (got < 0) {
        failed = total == 0;
        reading = false;
      } else {
        total += unsigned_word(got);
        if (unsigned(got) < n) reading = false;  // a short read ends the data
      }
    }
    int put = sim_write(sd, addr + done, buf, int(n));
    if (put < int(n)) break;  // memory ends here: nothing further lands
    done += n;
  }
  return failed ? unsigned_word(-1) : total;
}

// Service 8: write A2 bytes of memory at A1 to descriptor A0 (bytes that
// cannot be read go out as zeros); the count written goes to V0.
unsigned_word service_write(SIM_DESC sd, int fd, address_word addr, unsigned_word count) {
  unsigned char buf[transfer_chunk];
  unsigned_word total = 0;
  for (unsigned_word done = 0; done < count;) {
    unsigned n = count - done < transfer_chunk ? unsigned(count - done) : transfer_chunk;
    std::memset(buf, 0, n);
    sim_read(sd, addr + done, buf, int(n));
    int put = sim_io_write(sd, fd, reinterpret_cast<const char *>(buf), int(n));
    if (put < 0) return total == 0 ? unsigned_word(-1) : total;
    total += unsigned_word(put);
    if (unsigned(put) < n) break;
    done += n;
  }
  return total;
}

// Console text of the formatted print, collected in a small buffer so that
// runs of plain characters go out in one piece.
class console_text {
 public:
  explicit console_text(SIM_DESC sd) : sd_(sd) {}
  ~console_text() { flush(); }
  void put(char c) {
    if (c == '\0') {  // "%s" would drop it
      flush();
      sim_io_printf(sd_, "%c", 0);
      return;
    }
    if (len_ == sizeof buf_ - 1) flush();
    buf_[len_++] = c;
  }
  void put(const char *s) {
    while (*s) put(*s++);
  }
  void flush() {
    if (len_ == 0) return;
    buf_[len_] = '\0';
    sim_io_printf(sd_, "%s", buf_);
    len_ = 0;
  }

 private:
  SIM_DESC sd_;
  char buf_[256];
  unsigned len_ = 0;
};

// Reads the format text at A0 and the arguments from A1 onward through the
// register file. Every conversion is bounded: widths and precisions are
// clamped before they reach the host formatter, and a format that ends
// inside a conversion ends the service.
class formatted_print {
 public:
  formatted_print(SIM_DESC sd, sim_cpu *cpu) : sd_(sd), cpu_(cpu), out_(sd) {}

  void run(address_word fmt) {
    addr_ = fmt;
    unsigned char c;
    while (next(c)) {
      if (c != '%') {
        out_.put(char(c));
        continue;
      }
      if (!conversion()) return;
    }
  }

 private:
  // Widths and precisions beyond these are cut: the program controls them
  // and the host formatter must not produce unbounded output.
  static constexpr int max_width = 128;
  static constexpr int max_precision = 64;
  static constexpr int max_digits = 39;
  static constexpr int first_arg = A1;

  bool next(unsigned char &c) {
    if (!read_byte(sd_, addr_, c) || c == 0) return false;
    ++addr_;
    return true;
  }

  // The next argument register; past the register file it reads as 0.
  unsigned_word arg() {
    if (argno_ >= NR_REGISTERS) return 0;
    return cpu_->registers[argno_++];
  }

  static int clamp(long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

  // One conversion after '%'; false when the format ended inside it.
  bool conversion() {
    long width = 0, precision = 0;
    bool dot = false, longlong = false;
    unsigned char c;
    if (!next(c)) return false;
    for (;;) {
      if (c == '*') {
        long v = long(int32_t(arg()));
        (dot ? precision : width) = v;
      } else if (c >= '1' && c <= '9') {
        // A digit run; its value saturates rather than growing without bound.
        long v = 0;
        int digits = 0;
        do {
          if (digits++ < max_digits && v < 1000000) v = v * 10 + (c - '0');
          if (!next(c)) return false;
        } while (c >= '0' && c <= '9');
        (dot ? precision : width) = v;
        continue;  // the byte that ended the run is examined next
      } else if (c == '.') {
        dot = true;
      } else if (c == 'l') {
        if (!next(c)) return false;
        if (c == 'l') {
          longlong = true;
          if (!next(c)) return false;
        }
        // After 'l' only the number conversions remain; any other letter
        // prints nothing and uses no argument.
        if (std::strchr("dobxXuefgEG", c)) return convert(c, longlong, width, precision);
        return true;
      } else if (std::strchr("dobxXucsefg%", c)) {
        return convert(c, longlong, width, precision);
      }
      // '-', '0', '~', 'E', 'G' and any other byte are skipped.
      if (!next(c)) return false;
    }
  }

  bool convert(unsigned char c, bool longlong, long width, long precision) {
    char buf[512];
    switch (c) {
      case 'c':
        out_.put(char(arg()));
        return true;
      case '%':
        out_.put('%');
        return true;
      case 's': {
        address_word s = arg();
        if (s == 0) {
          out_.put("(null)");
          return true;
        }
        unsigned char ch;
        while (read_byte(sd_, s, ch) && ch != 0) {
          out_.put(char(ch));
          ++s;
        }
        return true;
      }
      case 'b':
        arg();
        out_.put("<binary not supported>");
        return true;
      case 'd': case 'o': case 'x': case 'X': case 'u': {
        unsigned_word v = arg();
        char f[8] = {'%', 0};
        int i = 1;
        if (longlong) f[i++] = 'l', f[i++] = 'l';
        f[i++] = char(c);
        f[i] = 0;
        if (longlong)
          std::snprintf(buf, sizeof buf, f, (long long)int32_t(v));
        else if (c == 'd')
          std::snprintf(buf, sizeof buf, f, int(int32_t(v)));
        else
          std::snprintf(buf, sizeof buf, f, unsigned(v));
        out_.put(buf);
        return true;
      }
      case 'e': case 'E': case 'f': case 'g': case 'G': {
        // Low half in this register, high half in the next; the argument
        // position then moves on by one register only.
        unsigned_word lo = arg();
        unsigned_word hi = argno_ < NR_REGISTERS ? cpu_->registers[argno_] : 0;
        uint64_t bits = (uint64_t(hi) << 32) | lo;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        char f[32];
        std::snprintf(f, sizeof f, "%%%d.%d%c", clamp(width, -max_width, max_width),
                      clamp(precision, 0, max_precision), char(c));
        std::snprintf(buf, sizeof buf, f, d);
        out_.put(buf);
        return true;
      }
      default:
        return true;
    }
  }

  SIM_DESC sd_;
  sim_cpu *cpu_;
  console_text out_;
  address_word addr_ = 0;
  int argno_ = first_arg;
};

// Service 55: the memory size and two zero words, in target byte order.
void service_meminfo(SIM_DESC sd, address_word addr) {
  const unsigned_word words[3] = {0x00200000, 0, 0};
  for (int i = 0; i < 3; ++i) {
    unsigned char b[4];
    unsigned_word w = words[i];
    for (int k = 0; k < 4; ++k) {
      int shift = current_target_byte_order == BIG_ENDIAN ? 8 * (3 - k) : 8 * k;
      b[k] = (unsigned char)(w >> shift);
    }
    sim_write(sd, addr + 4 * i, b, 4);
  }
}

}  // namespace

std::string fetch_str(SIM_DESC sd, address_word addr) {
  std::string s;
  unsigned char c;
  while (read_byte(sd, addr, c) && c != 0) {
    s.push_back(char(c));
    ++addr;
  }
  return s;
}

int sim_monitor(SIM_DESC sd, sim_cpu *cpu, address_word, unsigned_word reason) {
  unsigned_word *r = cpu->registers;
  switch (reason >> 1) {
    case 6: {  // open
      std::string path = fetch_str(sd, r[A0]);
      r[V0] = unsigned_word(sim_io_open(sd, path.c_str(), int(r[A1])));
      return 1;
    }
    case 7:  // read
      r[V0] = service_read(sd, int(r[A0]), r[A1], r[A2]);
      return 1;
    case 8:  // write
      r[V0] = service_write(sd, int(r[A0]), r[A1], r[A2]);
      return 1;
    case 10:  // close
      r[V0] = unsigned_word(sim_io_close(sd, int(r[A0])));
      return 1;
    case 2:
    case 11: {  // read a character
      char c;
      sim_io_flush_stdout(sd);
      if (sim_io_read_stdin(sd, &c, 1) != 1) {
        sim_io_error(sd, "Invalid return from character read");
        return 1;
      }
      r[V0] = unsigned_word(int32_t(int8_t(c)));
      return 1;
    }
    case 3:
    case 12: {  // write a character
      char c = char(r[A0] & 0xff);
      sim_io_write_stdout(sd, &c, 1);
      return 1;
    }
    case 17:  // exit
      sim_io_eprintf(sd, "sim_monitor(17): _exit(int reason) to be coded\n");
      sim_engine_halt(sd, cpu, nullptr, 0, sim_exited, int(r[A0]));
    case 28:  // nothing
      return 1;
    case 55:  // memory information
      service_meminfo(sd, r[A0]);
      return 1;
    case 158: {  // formatted print
      formatted_print p(sd, cpu);
      p.run(r[A0]);
      return 1;
    }
    default:
      return 0;
  }
}
