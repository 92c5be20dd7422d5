# Acceptance programs (list in qa/programs.txt); tests/qa runs them under
# mipsim.  Each program NAME is built as qa_NAME with the runtime.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/qa/programs.txt qa_lines REGEX "^[^#]")
include(${CMAKE_SOURCE_DIR}/tests/e2e/e2e.cmake)
foreach(line ${qa_lines})
  e2e_parse_line("${line}")
  mips_c_program(qa_${e2e_name} ${e2e_big} SOURCES ${e2e_sources} CFLAGS ${e2e_flags})
endforeach()
