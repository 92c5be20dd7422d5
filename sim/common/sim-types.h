// The word types of this 32-bit target, written once: addresses, registers
// and instruction words are 32 bits; the fixed-width helpers name their size
// in bits (unsigned64) or in bytes (unsigned_8, the memory core's sizes).
#ifndef SIM_COMMON_SIM_TYPES_H
#define SIM_COMMON_SIM_TYPES_H

#include <cstdint>

typedef uint32_t address_word;
typedef uint32_t unsigned_word;
typedef int32_t signed_word;
typedef uint32_t instruction_word;

typedef uint8_t unsigned8;
typedef uint16_t unsigned16;
typedef uint32_t unsigned32;
typedef uint64_t unsigned64;
typedef int8_t signed8;
typedef int16_t signed16;
typedef int32_t signed32;
typedef int64_t signed64;

typedef uint8_t unsigned_1;
typedef uint16_t unsigned_2;
typedef uint32_t unsigned_4;
typedef uint64_t unsigned_8;

// A 128-bit value as two 64-bit halves; a[0] is the most significant half.
struct unsigned128 {
  uint64_t a[2];
};
typedef unsigned128 unsigned_16;

typedef struct sim_state *SIM_DESC;
typedef struct _sim_cpu sim_cpu;

#endif
