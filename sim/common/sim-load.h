// Program loading: copies a program file's loadable sections into simulated
// memory through a target's memory writer.
#ifndef SIM_COMMON_SIM_LOAD_H
#define SIM_COMMON_SIM_LOAD_H

#include "sim-interface.h"

struct kelv;
struct host_callback_struct;

// The writer: (descriptor, target address, host buffer, byte count) -> bytes written.
typedef int sim_write_fn(SIM_DESC sd, SIM_ADDR mem, const unsigned char *buf, int length);

// Loads every loadable section of non-zero size of PROG (or of PROG_KELV
// when given) at its VMA, or its LMA with LMA_P, through DO_WRITE. With
// VERBOSE_P it reports each section, the start address and the transfer
// rate through CALLBACK. Returns the descriptor it loaded from, or null
// after printing why.
struct kelv *sim_load_file(SIM_DESC sd, const char *myname, struct host_callback_struct *callback,
                           const char *prog, struct kelv *prog_kelv, int verbose_p, int lma_p,
                           sim_write_fn *do_write);

#endif
