// The symbols kelv-link enters, defines and checks itself: the command
// line's, the commons' places, the roots of the garbage collection, the
// symbols the layout defines, gp, the start address and the undefined
// references left at the end.
#pragma once

#include "link-session.h"

// The -u symbols, undefined, and the --defsym ones, defined ahead of the
// inputs (a --defsym of a symbol gets its value once the layout is done).
// Null, or the name that could not be entered, with the error set.
const char *enter_command_line_symbols(kelv_link_info *info, const LinkOptions &o);

// Gives the commons their places in their common sections ("COMMON",
// ".scommon"), which the layout then puts in .bss and .sbss. Null, or the
// input whose symbols cannot be read (with the error set).
const char *allocate_commons(kelv_link_info *info);

// Keeps the sections that define the entry and the -u symbols, and the
// MIPS register information, from the garbage collection: what they reach
// stays.
void keep_gc_roots(kelv_link_info *info, const LinkOptions &o);

// Defines the symbols the layout gives values, gp, and the --defsym
// values of symbols; sets the start address (-e, else __start or _start,
// else .text); then reports the undefined references. False after the
// messages.
bool finish_symbols(LinkSession &s);

// In an output of another format than ELF (whose MIPS back end merges it
// itself), the inputs' MIPS register information sections, laid out in one
// room, become one record: the union of their register masks and the gp
// value. False with the error set when an input's record cannot be read.
bool merge_register_information(LinkSession &s);
