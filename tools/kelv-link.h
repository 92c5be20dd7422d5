// kelv-link's link as a call, for a caller that links many times in one
// process (the fuzz target builds kelv-link.cpp with its main renamed
// kelv_link_main).
#pragma once

int kelv_link_main(int argc, char **argv);

// Closes what the last link left open (its output, link hash table and
// inputs), after a failed link too; the next link does it first itself.
void kelv_link_release();
