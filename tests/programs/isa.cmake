# Instruction-set test programs; tests/mips_isa runs them under mipsim.
# Every target made here is listed in the global property
# MIPSIM_ISA_PROGRAMS so that the tests can depend on them.
function(isa_program name)
  mips_program(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY MIPSIM_ISA_PROGRAMS mips_${name})
endfunction()

# Output recorded from an independent emulator (tests/mips_isa/recorded.txt).
isa_program(isa_alu RUNTIME SOURCES isa/alu.c)
isa_program(isa_alu_eb RUNTIME BIG SOURCES isa/alu.c)
isa_program(isa_mem RUNTIME SOURCES isa/mem.c)
isa_program(isa_mem_eb RUNTIME BIG SOURCES isa/mem.c)
isa_program(isa_branch RUNTIME SOURCES isa/branch.S)
isa_program(isa_branch_eb RUNTIME BIG SOURCES isa/branch.S)
isa_program(isa_fpmove RUNTIME SOURCES isa/fpmove.S)
isa_program(isa_fpmove_eb RUNTIME BIG SOURCES isa/fpmove.S)
isa_program(isa_movtf RUNTIME SOURCES isa/movtf.S)
isa_program(isa_mixed RUNTIME SOURCES isa/mixed.c)
isa_program(isa_mixed_eb RUNTIME BIG SOURCES isa/mixed.c)

# Operand text of the instruction trace.
isa_program(isa_trace RUNTIME SOURCES isa/trace.S)

# Delay-slot cases the architecture leaves open.
isa_program(isa_slots RUNTIME SOURCES isa/slots.S)

# Exceptions resumed by a handler of the program's own, coprocessor 0.
isa_program(isa_exc RUNTIME SOURCES isa/exc.S LDSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/isa/vector.ld)
isa_program(isa_exc_eb RUNTIME BIG SOURCES isa/exc.S
            LDSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/isa/vector.ld)

# The monitor services.
isa_program(isa_monitor RUNTIME SOURCES isa/monitor.c)
isa_program(isa_monitor_eb RUNTIME BIG SOURCES isa/monitor.c)
isa_program(isa_getchar RUNTIME SOURCES isa/getchar.S)

# One program per way of ending (isa/stops.S); several break the HI/LO
# rules on purpose.
foreach(n RANGE 1 27)
  if(n EQUAL 18)  # runs from its own first instruction, without the runtime
    isa_program(isa_stop_${n} NO_HILO_CHECK SOURCES isa/stops.S CFLAGS -DCASE=${n})
  else()
    isa_program(isa_stop_${n} RUNTIME NO_HILO_CHECK SOURCES isa/stops.S CFLAGS -DCASE=${n})
  endif()
endforeach()
