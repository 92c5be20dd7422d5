// Tracing: per-category diagnostic switches (the trace options), the
// per-instruction prefix, a small per-instruction record of input and result
// values printed as one line, and the routing of all trace text (the trace
// file, else the error output).
#ifndef SIM_COMMON_SIM_TRACE_H
#define SIM_COMMON_SIM_TRACE_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "sim-basics.h"

typedef struct _sim_fpu sim_fpu;

// Trace categories: indexes into the flag arrays.
enum {
  TRACE_INSN_IDX = 1,
  TRACE_DECODE_IDX = 2,
  TRACE_EXTRACT_IDX = 3,
  TRACE_LINENUM_IDX = 4,
  TRACE_MEMORY_IDX = 5,
  TRACE_MODEL_IDX = 6,
  TRACE_ALU_IDX = 7,
  TRACE_CORE_IDX = 8,
  TRACE_EVENTS_IDX = 9,
  TRACE_FPU_IDX = 10,
  TRACE_VPU_IDX = 11,
  TRACE_BRANCH_IDX = 12,
  TRACE_DEBUG_IDX = 13,
  TRACE_NEXT_IDX = 14,
};

inline constexpr int MAX_TRACE_VALUES = 32;
inline constexpr int TRACE_PREFIX_SIZE = 256;
inline constexpr int TRACE_INPUT_SLOTS = 16;

// Format of one saved value.
enum data_fmt {
  trace_fmt_invalid = 0,
  trace_fmt_word = 1,
  trace_fmt_fp = 2,
  trace_fmt_fpu = 3,
  trace_fmt_string = 4,
  trace_fmt_bool = 5,
  trace_fmt_addr = 6,
  trace_fmt_instruction_incomplete = 7,
};

struct TRACE_DATA {
  char trace_any_p;
  char trace_flags[MAX_TRACE_VALUES];
  FILE *trace_file;
  char trace_prefix[TRACE_PREFIX_SIZE];
  uint8_t trace_input_data[TRACE_INPUT_SLOTS][8];
  uint8_t trace_input_fmt[TRACE_INPUT_SLOTS];
  uint8_t trace_input_size[TRACE_INPUT_SLOTS];
  int trace_input_idx;
  int trace_idx;
  ADDR_RANGE range;
};

SIM_RC trace_install(SIM_DESC sd);

// Switch the categories of MASK (or the one category IDX) on or off for
// every processor by an on/off argument; NAME is the option's name after
// "--trace" for the message that refuses a bad argument.
SIM_RC set_trace_option_mask(SIM_DESC sd, const char *name, int mask, const char *arg);
SIM_RC set_trace_option(SIM_DESC sd, const char *name, int idx, const char *arg);

const char *trace_idx_to_str(int trace_idx);

// Formatted trace output: to the processor's (else the descriptor's) trace
// file, else the error output.
void trace_printf(SIM_DESC sd, sim_cpu *cpu, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void trace_vprintf(SIM_DESC sd, sim_cpu *cpu, const char *fmt, va_list ap);
void debug_printf(sim_cpu *cpu, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Per-instruction entry points of the instruction routines.
void trace_prefix(SIM_DESC sd, sim_cpu *cpu, address_word cia, address_word pc, int line_p,
                  const char *filename, int linenum, const char *fmt, ...)
    __attribute__((format(printf, 8, 9)));
void trace_generic(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
// A complete instruction line in one call, with a phase label.
void trace_one_insn(SIM_DESC sd, sim_cpu *cpu, address_word pc, int line_p, const char *filename,
                    int linenum, const char *phase_wo_colon, const char *fmt, ...)
    __attribute__((format(printf, 8, 9)));

void trace_input0(SIM_DESC sd, sim_cpu *cpu, int trace_idx);
void trace_input_word1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0);
void trace_input_word2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0,
                       unsigned_word d1);
void trace_input_word3(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0,
                       unsigned_word d1, unsigned_word d2);
void trace_input_word4(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word d0,
                       unsigned_word d1, unsigned_word d2, unsigned_word d3);
void trace_input_bool1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, int d0);
void trace_input_addr1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, address_word d0);
void trace_input_fp1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0);
void trace_input_fp2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0, uint32_t f1);
void trace_input_fp3(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0, uint32_t f1,
                     uint32_t f2);
// Unpacked floating-point values, recorded as host doubles (sim-fpu-trace.cpp,
// which goes with the soft-float library).
void trace_input_fpu1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const sim_fpu *f0);
void trace_input_fpu2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const sim_fpu *f0,
                      const sim_fpu *f1);
void trace_input_fpu3(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const sim_fpu *f0,
                      const sim_fpu *f1, const sim_fpu *f2);

// Result recorders print the record under the category its inputs set (the
// argument is not consulted): a record without inputs has category 0.
void trace_result0(SIM_DESC sd, sim_cpu *cpu, int trace_idx);
void trace_result_word1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word r0);
void trace_result_word2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word r0,
                        unsigned_word r1);
void trace_result_word4(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word r0,
                        unsigned_word r1, unsigned_word r2, unsigned_word r3);
void trace_result_bool1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, int r0);
void trace_result_addr1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, address_word r0);
void trace_result_fp1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0);
void trace_result_fp2(SIM_DESC sd, sim_cpu *cpu, int trace_idx, uint32_t f0, uint32_t f1);
void trace_result_fpu1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const sim_fpu *f0);
void trace_result_string1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, const char *s0);
void trace_result_word1_string1(SIM_DESC sd, sim_cpu *cpu, int trace_idx, unsigned_word r0,
                                const char *s0);

// The record primitives the recorders share: start a record of category
// TRACE_IDX, save one value, and print the record with its results
// starting at slot LAST_INPUT.
void trace_record_start(sim_cpu *cpu, int trace_idx);
void trace_save_data(SIM_DESC sd, sim_cpu *cpu, data_fmt fmt, long size, const void *buf);
void trace_print_results(SIM_DESC sd, sim_cpu *cpu, int last_input);

#endif
