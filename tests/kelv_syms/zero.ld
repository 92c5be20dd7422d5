/* Every section at address 0, as the relocated-contents operation sees an
   object file's sections: each one its own output section at offset 0. */
SECTIONS {
  .text 0 : { *(.text) }
  .rodata 0 : { *(.rodata .rodata.*) }
  .data 0 : { *(.data) }
  .bss 0 : { *(.bss) }
}
