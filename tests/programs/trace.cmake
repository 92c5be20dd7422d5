# Programs of the trace, profile, watchpoint and cache-trace tests
# (tests/sim_trace); listed in MIPSIM_TRACE_PROGRAMS for the tests' deps.
function(trace_program name)
  mips_program(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY MIPSIM_TRACE_PROGRAMS mips_${name})
endfunction()

trace_program(trace_small SOURCES trace/small.S)
trace_program(trace_hotloop SOURCES trace/hotloop.S CFLAGS -DITERATIONS=100000)
trace_program(trace_hotloop_eb BIG SOURCES trace/hotloop.S CFLAGS -DITERATIONS=100000)
trace_program(trace_hotloop_long SOURCES trace/hotloop.S CFLAGS -DITERATIONS=400000)
# Long enough (200 million instructions) that a fast run still lasts far
# beyond a millisecond of run time.
trace_program(trace_hotloop_longest SOURCES trace/hotloop.S CFLAGS -DITERATIONS=50000000)
# Source lines for --trace-linenum.
trace_program(trace_lines RUNTIME SOURCES trace/lines.c CFLAGS -g)
trace_program(trace_incomplete SOURCES trace/incomplete.S)
