/* Every section at address 0, as the relocated-contents operation sees an
   object file's sections: each one its own output section at offset 0.
   An overlay keeps their file images apart. */
SECTIONS {
  OVERLAY 0 : AT (0x100000) {
    .text { *(.text) }
    .rodata { *(.rodata .rodata.*) }
    .data { *(.data) }
    .bss { *(.bss) }
  }
}
