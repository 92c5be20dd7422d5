# Writes the C source of an object with more than 0xff00 sections: one
# function and one variable per pair, each in a section of its own, with a
# relocation section per function.
set(text "/* made by many.cmake */\n")
foreach(i RANGE 21999)
  string(APPEND text "int v${i} = ${i};\nint f${i}(void) { return v${i}; }\n")
endforeach()
file(WRITE ${OUT} "${text}")
