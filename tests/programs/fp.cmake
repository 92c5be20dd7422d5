# Hard-float programs; tests/mips_fp runs them under mipsim. Every target made
# here is listed in the global property MIPSIM_FP_PROGRAMS.
function(fp_program name)
  cmake_parse_arguments(F "BIG" "" "SOURCES;CFLAGS" ${ARGN})
  if(F_BIG)
    set(big BIG)
  endif()
  mips_program(${name} RUNTIME ${big} SOURCES ${F_SOURCES} CFLAGS -mhard-float ${F_CFLAGS})
  set_property(GLOBAL APPEND PROPERTY MIPSIM_FP_PROGRAMS mips_${name})
endfunction()

# Output recorded from an independent emulator (tests/mips_fp/recorded.txt).
fp_program(fp_arith SOURCES fp/arith.c)
fp_program(fp_arith_eb BIG SOURCES fp/arith.c)
fp_program(fp_convert SOURCES fp/convert.c)
fp_program(fp_convert_eb BIG SOURCES fp/convert.c)
fp_program(fp_to_word SOURCES fp/to_word.c)
fp_program(fp_to_word_eb BIG SOURCES fp/to_word.c)

# Enabled exceptions that stop the run.
foreach(n 1 2 3)
  fp_program(fp_stop_${n} SOURCES fp/stops.c CFLAGS -DCASE=${n})
endforeach()
