// Instruction semantics, coprocessor 0 and the ROM-monitor services, checked
// by running MIPS programs under the real mipsim and comparing what they
// print and how they end.
#include <gtest/gtest.h>

#include "common/run_mipsim.h"

#include <string>
#include <vector>

namespace {

// Runs mipsim with `args` then the program, in a fresh directory (the file
// services create files there), with `input` as standard input.
std::string expected(const std::string &name) {
  return read_text(std::string(ISA_EXPECTED_DIR) + "/" + name + ".out");
}

// Programs whose output was recorded from an independent emulator running
// the same source on Linux; mipsim must match it byte for byte.
class Recorded : public testing::TestWithParam<const char *> {};

TEST_P(Recorded, MatchesReferenceEmulator) {
  std::string name = GetParam();
  run_result r = run("isa_" + name);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected(name)) << r.err;
  // Word stores of floating-point registers never warn about formats.
  EXPECT_FALSE(contains(r.err, "FPR")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, Recorded,
                         testing::Values("alu", "alu_eb", "mem", "mem_eb", "branch",
                                         "branch_eb", "fpmove", "fpmove_eb", "movtf", "mixed",
                                         "mixed_eb"));

// The instruction trace shows each instruction's operands as their fields:
// register numbers, raw 16-bit immediates and offsets, the 26-bit index.
TEST(Trace, OperandText) {
  run_result r = run("isa_trace", {"--trace-insn"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char *text : {"addiu r29, r29, 65504", "sw r0, 28(r29)", "lw r2, 65532(r29)",
                           "andi r8, r8, 0 ", "ori r8, r8, 0x1f", "nop", "sll r0, r0, 1",
                           "bne r0, r0, 65533", "teqi r8, 65535", "mfc0 r9, r12 # 0",
                           "lwc1 f4, 28(r29)", "j ", "break 0x3ff"})
    EXPECT_TRUE(contains(r.err, text)) << text << " not in:\n" << r.err;
}

TEST(DelaySlots, OpenCasesAsThisProcessorDefines) {
  run_result r = run("isa_slots");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "link31 2\njalr0 0\nnested 1\nnested 0\n") << r.err;
}

// How a program ends: the exit status (the program's status or the host
// signal of the stop) and a text the error output must hold.
struct stop_case {
  int n;
  int status;
  const char *err;
};

class Stops : public testing::TestWithParam<stop_case> {};

TEST_P(Stops, EndsAsExpected) {
  const stop_case &c = GetParam();
  run_result r = run("isa_stop_" + std::to_string(c.n));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_TRUE(contains(r.err, c.err)) << "error output:\n" << r.err;
}

// The cases of tests/programs/isa/stops.S.
INSTANTIATE_TEST_SUITE_P(
    Programs, Stops,
    testing::Values(
        stop_case{1, 3, ""},                     // BREAK low halt code, A0 = 3
        stop_case{2, 9, ""},                     // BREAK high halt code, A0 = 9
        stop_case{3, 5, ""},                     // other BREAK: SIGTRAP
        stop_case{4, 47, ""},                    // SYSCALL into the halt sequence
        stop_case{5, 47, ""},                    // taken trap likewise
        stop_case{6, 8, ""},                     // ADDI overflow: SIGFPE
        stop_case{7, 7, "mips-core: 4 byte read to unaligned address 0x80020002 at 0x"},
        stop_case{8, 4, "ReservedInstruction at PC = 0x"},
        stop_case{9, 1, "sim_monitor: unhandled reason = 318, pc = 0xbfc004f8"},
        stop_case{10, 6, "TLBWI unimplemented"},
        stop_case{11, 12, "sim_monitor(17): _exit(int reason) to be coded"},
        stop_case{12, 6, "HILO: MULT: OP at 0x"},
        stop_case{13, 6, "HILO: MTLO: MT at 0x"},
        stop_case{14, 0, ""},                    // MFLO then MTHI at once
        stop_case{15, 6, "HILO: MFHI: MF at 0x"},
        stop_case{16, 0, ""},                    // an MF came between OP and MT
        stop_case{17, 7, ""},                    // jump to a misaligned address
        stop_case{18, 4, ""},                    // MULT/MTLO first: no HI/LO stop
        stop_case{19, 7, "mips-core: 8 byte read to unaligned address 0x80020004 at 0x"},
        stop_case{20, 7, "mips-core: 8 byte write to unaligned address 0x8002000c at 0x"},
        stop_case{21, 21, ""},                   // accepted CACHE forms, PREF
        stop_case{22, 4, "ReservedInstruction at PC = 0x800"},
        stop_case{23, 7, "4 byte read to unmapped address 0xc0000000 at 0xc0000000"},
        stop_case{24, 7, "4 byte read to unmapped address 0xc0000004 at 0xc0000004"},
        stop_case{25, 3, ""},                    // MULT, MTHI, MTLO, MFHI
        stop_case{26, 26, ""},                   // MFHI, two others, MULT
        stop_case{27, 27, "sim_monitor(17)"}),   // exit through the PMON table
    [](const testing::TestParamInfo<stop_case> &i) { return "case" + std::to_string(i.param.n); });

TEST(Stops, MessagesNameBothAddresses) {
  // MULT right after MFHI names the MULT and the MFHI, eight digits each.
  run_result r = run("isa_stop_12");
  EXPECT_TRUE(contains(r.err, "too close to MF at 0x800")) << r.err;
  r = run("isa_stop_15");
  EXPECT_TRUE(contains(r.err, "following OP at 0x800")) << r.err;
  EXPECT_TRUE(contains(r.err, "corrupted by MT at 0x800")) << r.err;
  r = run("isa_stop_10");
  EXPECT_TRUE(contains(r.err, "mips.opdl:5173:0x800")) << r.err;
}

// Exceptions that restart at the vector reach the program's own handler
// (the idt firmware plants no halt sequence); coprocessor-0 moves, ERET,
// the load-link bit, reverse-endian mode and the fixed division results.
std::string exc_output(const char *reverse) {
  return std::string("Warning: ERET when SR[ERL] set not supported\n"
                     "status 400004 -> 400000\n"
                     "moves 1 1234\n"
                     "select 77\n"
                     "cause 20 epc 0\n"
                     "cause 34 epc 0\n"
                     "traps not taken\n"
                     "cause 80000034 epc 0\n"
                     "cause 20 epc 0\n"
                     "llsc 2 50\n"
                     "llsc 0 50\n") +
         reverse +
         "div 0 80000000\n"
         "div 0 80000000\n"
         "div 0 80000000\n"
         "div ffffffff fffffffd\n";
}

TEST(Exceptions, HandlerSeesCauseAndEpc) {
  run_result r = run("isa_exc", {"--firmware=idt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, exc_output("reverse 444433 dd332211\n"
                              "reverse unaligned 33221199 low bbbb0002\n"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "Unrecognised COP0 instruction 0x40107801 at PC = 0x800")) << r.err;
  EXPECT_TRUE(contains(r.err, "COP2 instruction 0x4A000123 at PC = 0x800")) << r.err;
}

TEST(Exceptions, BigEndian) {
  run_result r = run("isa_exc_eb", {"--firmware=idt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, exc_output("reverse 443344 88223344\n"
                              "reverse unaligned 99112233 low aaaa0001\n"))
      << r.err;
}

// The monitor services as a program sees them.
const char *monitor_output =
    "console\n"
    "[42] [9] [9] [beef] [BEEF] [10] [4294967295]\n"
    "[A] [%] [text] [(null) 7]\n"
    "[   3.142] [3] [1.50e+03]\n"
    "[1 1072693248]\n"
    "[-1] [ffffffffffffffff] [5]\n"
    "[<binary not supported> 6] [12] [13]\n"
    "[7] [  1.50]\n"
    "[3]\n";

std::string monitor_tail() {
  // Widths and precisions are cut to 128 and 64.
  return "[" + std::string(124, ' ') + "1.50]\n" +
         "[" + std::string(125, ' ') + "1.5]\n" +
         "[1.5" + std::string(63, '0') + "]\n" +
         "[2]\n" +
         [] {
           std::string s;
           for (int i = 0; i < 85; i++) s += "<binary not supported>";
           return s;
         }() +
         "[0]\n"
         "cut|cut|cut|cut\n"
         "Z\n"
         "meminfo 200000 0 0\n"
         "write: fd>2 1, wrote 10, close 0\n"
         "read 10: 30 31 32 33 34 35 36 37 38 39 0 0 0 0 0 0\n"
         "missing -1, bad close -1\n"
         "big: wrote 100000 read 100000 mismatches 0\n"
         "huge read 10: 0123\n"
         "huge write -1\n";
}

class Monitor : public testing::TestWithParam<const char *> {};

TEST_P(Monitor, ServicesAndFormattedPrint) {
  run_result r = run(GetParam());
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, monitor_output + monitor_tail()) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, Monitor, testing::Values("isa_monitor", "isa_monitor_eb"));

TEST(Monitor, ThroughThePmonVectorTable) {
  run_result r = run("isa_stop_27");
  EXPECT_EQ(r.out, "pmon\n");
}

TEST(Monitor, CharacterInput) {
  run_result r = run_mipsim("isa_getchar", program_path("isa_getchar"), {}, "hi there\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hi there\n");
  // At the end of the input the character read is fatal.
  r = run_mipsim("isa_getchar", program_path("isa_getchar"), {}, "x");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "x");
  EXPECT_TRUE(contains(r.err, "Invalid return from character read")) << r.err;
}

}  // namespace
