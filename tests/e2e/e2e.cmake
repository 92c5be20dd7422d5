# Shared by the end-to-end and acceptance program sets: reading a line of a
# program list, running a program and comparing its output and status, and
# building a program for Linux to record the expected files under qemu.

set(E2E_DIR ${CMAKE_SOURCE_DIR}/tests/e2e)

# A program list line is "NAME ORDER WORDS...": words starting with "-" are
# compiler flags, "status=N" is an exit status of mipsim's own, the rest are
# sources. Sets e2e_name, e2e_order, e2e_big (BIG or empty), e2e_sources,
# e2e_flags and e2e_status in the caller.
function(e2e_parse_line line)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words name order)
  set(sources)
  set(flags)
  set(status)
  foreach(w ${words})
    if(w MATCHES "^-")
      list(APPEND flags ${w})
    elseif(w MATCHES "^status=(.*)")
      set(status ${CMAKE_MATCH_1})
    else()
      list(APPEND sources ${w})
    endif()
  endforeach()
  set(big)
  if(order STREQUAL "eb")
    set(big BIG)
  endif()
  set(e2e_name ${name} PARENT_SCOPE)
  set(e2e_order ${order} PARENT_SCOPE)
  set(e2e_big ${big} PARENT_SCOPE)
  set(e2e_sources ${sources} PARENT_SCOPE)
  set(e2e_flags ${flags} PARENT_SCOPE)
  set(e2e_status ${status} PARENT_SCOPE)
endfunction()

# Test TEST runs COMMAND... and compares its standard output and exit status
# with the files OUT and STATUS.
function(e2e_compare_test test out status)
  add_test(NAME ${test} COMMAND ${E2E_DIR}/run-program ${out} ${status} ${ARGN})
endfunction()

# Builds program NAME of byte order ORDER for Linux at REF_DIR/NAME with the
# reference runtime, under the target TARGET; sets e2e_ref to the program
# and e2e_qemu to the emulator (QEMU_EL or QEMU_EB) that runs it.
function(e2e_reference_program)
  cmake_parse_arguments(R "" "TARGET;NAME;ORDER;REF_DIR;QEMU_EL;QEMU_EB"
                        "SOURCES;FLAGS;DEPENDS" ${ARGN})
  if(R_ORDER STREQUAL "eb")
    set(triple mips-linux-gnu)
    set(qemu ${R_QEMU_EB})
  else()
    set(triple mipsel-linux-gnu)
    set(qemu ${R_QEMU_EL})
  endif()
  set(runtime ${E2E_DIR}/reference/crt0.S ${E2E_DIR}/reference/linux.c
              ${MIPS_PROGRAM_SRC}/runtime/string.c)
  set(abs_sources)
  foreach(s ${R_SOURCES})
    list(APPEND abs_sources ${MIPS_PROGRAM_SRC}/${s})
  endforeach()
  set(ref ${R_REF_DIR}/${R_NAME})
  add_custom_command(OUTPUT ${ref}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${R_REF_DIR}
    COMMAND ${MIPS_CLANG} --target=${triple} -march=mips2 -mfp32 -mabi=32
            -mno-abicalls -fno-pic -mno-gpopt -ffreestanding -fno-builtin -nostdlib
            -static -fuse-ld=lld -O2 -I${MIPS_PROGRAM_SRC}/runtime ${R_FLAGS}
            ${abs_sources} ${runtime} -o ${ref}
    DEPENDS ${abs_sources} ${runtime} ${MIPS_PROGRAM_SRC}/runtime/runtime.h ${R_DEPENDS}
    VERBATIM)
  add_custom_target(${R_TARGET} ALL DEPENDS ${ref})
  set(e2e_ref ${ref} PARENT_SCOPE)
  set(e2e_qemu ${qemu} PARENT_SCOPE)
endfunction()
