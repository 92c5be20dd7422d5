/* The layout of the relocation tests: text, read-only data, data with the
   small data after it, then bss; _gp in the middle of the small data. */
ENTRY(run)
SECTIONS
{
  . = 0x80020000;
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .sdata : { *(.sdata .sdata.*) }
  _gp = ADDR(.sdata) + 0x7ff0;
  .sbss : { *(.sbss .sbss.*) *(.scommon) }
  .bss : { *(.bss .bss.*) *(COMMON) }
}
