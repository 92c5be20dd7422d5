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
# reference runtime (SOURCES as mips_program takes them: in tests/programs,
# or by full path), under the target TARGET; sets e2e_ref to the program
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
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${MIPS_PROGRAM_SRC})
    list(APPEND abs_sources ${abs})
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

# The tests of one program set. For each line of the program list LIST,
# test PREFIX_NAME runs mipsim on MIPS_PROGRAM_DIR/PREFIX_NAME (the bundled
# example under its own name) and compares its output and status with
# EXPECTED/NAME.out and .status; BUILD builds the programs here, NO_RUN
# leaves the mipsim tests out. With REFERENCE each program is also built for
# Linux (REF_DEPENDS further inputs of it), PREFIX_ref_NAME compares the qemu
# run with the files, and the target PREFIX_expected rewrites them from the
# reference runs; a line's "status=N" keeps the expected status mipsim's own.
function(e2e_program_tests)
  cmake_parse_arguments(S "BUILD;NO_RUN;REFERENCE" "PREFIX;LIST;EXPECTED" "REF_DEPENDS" ${ARGN})
  file(STRINGS ${S_LIST} lines REGEX "^[^#]")
  if(S_REFERENCE)
    find_program(E2E_QEMU_EL qemu-mipsel REQUIRED)
    find_program(E2E_QEMU_EB qemu-mips REQUIRED)
    set(ref_dir ${CMAKE_CURRENT_BINARY_DIR}/reference)
    set(record_commands)
    set(ref_targets)
  endif()

  foreach(line ${lines})
    e2e_parse_line("${line}")
    set(name ${e2e_name})
    set(expected_out ${S_EXPECTED}/${name}.out)
    set(expected_status ${S_EXPECTED}/${name}.status)

    if(name STREQUAL "example")
      set(program ${MIPS_PROGRAM_DIR}/example)
    else()
      if(S_BUILD)
        mips_c_program(${S_PREFIX}_${name} ${e2e_big} SOURCES ${e2e_sources} CFLAGS ${e2e_flags})
      endif()
      set(program ${MIPS_PROGRAM_DIR}/${S_PREFIX}_${name})
    endif()

    if(NOT S_NO_RUN)
      e2e_compare_test(${S_PREFIX}_${name} ${expected_out} ${expected_status}
                       $<TARGET_FILE:mipsim> ${program})
      set_tests_properties(${S_PREFIX}_${name} PROPERTIES TIMEOUT 60)
    endif()

    if(S_REFERENCE)
      e2e_reference_program(TARGET ${S_PREFIX}_ref_${name} NAME ${name} ORDER ${e2e_order}
        REF_DIR ${ref_dir} QEMU_EL ${E2E_QEMU_EL} QEMU_EB ${E2E_QEMU_EB}
        SOURCES ${e2e_sources} FLAGS ${e2e_flags} DEPENDS ${S_REF_DEPENDS})
      list(APPEND ref_targets ${S_PREFIX}_ref_${name})
      if("${e2e_status}" STREQUAL "")
        # The emulator's status is the expected one.
        e2e_compare_test(${S_PREFIX}_ref_${name} ${expected_out} ${expected_status}
                         ${e2e_qemu} ${e2e_ref})
        list(APPEND record_commands
          COMMAND ${E2E_DIR}/record ${expected_out} ${expected_status} ${e2e_qemu} ${e2e_ref})
      else()
        # Only the output is the emulator's; the status is mipsim's own.
        set(scratch ${ref_dir}/${name}.status)
        list(APPEND record_commands
          COMMAND ${E2E_DIR}/record ${expected_out} ${scratch} ${e2e_qemu} ${e2e_ref}
          COMMAND ${CMAKE_COMMAND} -E echo ${e2e_status} > ${expected_status})
      endif()
    endif()
  endforeach()

  if(S_REFERENCE)
    # Not VERBATIM: the status line is written by a shell redirection.
    add_custom_target(${S_PREFIX}_expected ${record_commands})
    add_dependencies(${S_PREFIX}_expected ${ref_targets})
  endif()
endfunction()
