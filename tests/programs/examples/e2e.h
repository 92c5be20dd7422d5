/* Output helpers shared by the end-to-end programs; they print through
   write() only, so the same sources run on any runtime that has it. */
#ifndef E2E_H
#define E2E_H
#include "runtime.h"

void put_str(const char *s);
void put_dec(int v);
void put_hex(unsigned v);
/* "label = 0x%08x\n" */
void put_val(const char *label, unsigned v);

/* Checksum accumulator: mixes each value in so that order matters. */
static inline unsigned mix(unsigned h, unsigned v)
{
  h ^= v;
  h = (h << 5) | (h >> 27);
  return h * 0x9e3779b1u + 0x7f4a7c15u;
}

#endif
