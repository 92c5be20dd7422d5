# Acceptance programs (list in acceptance/programs.txt); tests/acceptance
# runs them under mipsim.  Each program NAME is built as acceptance_NAME with
# the runtime.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/acceptance/programs.txt acceptance_lines REGEX "^[^#]")
include(${CMAKE_SOURCE_DIR}/tests/e2e/e2e.cmake)
foreach(line ${acceptance_lines})
  e2e_parse_line("${line}")
  mips_c_program(acceptance_${e2e_name} ${e2e_big} SOURCES ${e2e_sources} CFLAGS ${e2e_flags})
endforeach()
