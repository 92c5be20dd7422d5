// kelv-link's link as a call, for a caller that links many times in one
// process (the fuzz target builds kelv-link.cpp with its main renamed
// kelv_link_main). A link closes what it opened before it returns.
#pragma once

int kelv_link_main(int argc, char **argv);
