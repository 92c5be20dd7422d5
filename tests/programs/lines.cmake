# Programs with DWARF 2 line information for the line-lookup tests
# (tests/kelv_lines) and the source-line trace: a linked o32 program in both
# byte orders, its relocatable objects, a 64-bit program and an unoptimised
# build.
set(lines_sources lines/lines.c lines/lines_util.c)
mips_c_program(lines_el SOURCES ${lines_sources} CFLAGS -g -I${CMAKE_CURRENT_SOURCE_DIR}/lines)
mips_c_program(lines_eb BIG SOURCES ${lines_sources} CFLAGS -g -I${CMAKE_CURRENT_SOURCE_DIR}/lines)
mips_c_program(lines_o0 SOURCES ${lines_sources} CFLAGS -g -O0 -I${CMAKE_CURRENT_SOURCE_DIR}/lines)
mips_program(lines_o RELOCATABLE SOURCES ${lines_sources}
             CFLAGS -g -I${CMAKE_CURRENT_SOURCE_DIR}/lines -I${CMAKE_CURRENT_SOURCE_DIR}/runtime)
mips_program(lines_64 ABI 64 LDSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/link64.ld SOURCES ${lines_sources}
             CFLAGS -g -DLINES_NO_RUNTIME -I${CMAKE_CURRENT_SOURCE_DIR}/lines)
