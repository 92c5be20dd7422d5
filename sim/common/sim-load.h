// Program loading: copies a program file's loadable sections into simulated
// memory through a target's memory writer.
#ifndef SIM_COMMON_SIM_LOAD_H
#define SIM_COMMON_SIM_LOAD_H

#include "sim-interface.h"

struct kelv;
struct host_callback_struct;

// The writer: (descriptor, target address, host buffer, byte count) -> bytes written.
typedef int sim_write_fn(SIM_DESC sd, SIM_ADDR mem, const unsigned char *buf, int length);

// The program file PROG as an object file: PROG_KELV when given, else PROG
// opened for TARGET (any target when null). Null after printing why through
// CALLBACK's error printer, with MYNAME; a descriptor opened here is then
// closed.
struct kelv *sim_open_object(struct host_callback_struct *callback, const char *myname,
                             const char *prog, struct kelv *prog_kelv, const char *target);

// Loads every loadable section of non-zero size of PROG (or of PROG_KELV
// when given) at its VMA, or its LMA with LMA_P, through DO_WRITE. With
// VERBOSE_P it reports each section, the start address and the transfer
// rate through CALLBACK. A section whose bytes would land on no memory, or
// on memory that a byte of the program at another address uses, is refused
// before anything is written. Returns the descriptor it loaded from, or null after
// printing why.
struct kelv *sim_load_file(SIM_DESC sd, const char *myname, struct host_callback_struct *callback,
                           const char *prog, struct kelv *prog_kelv, int verbose_p, int lma_p,
                           sim_write_fn *do_write);

#endif
