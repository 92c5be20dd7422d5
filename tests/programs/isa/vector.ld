/* The test programs' layout (as ../link.ld) with an exception handler
   stub at the general exception vector of RAM. */
ENTRY(_start)
SECTIONS
{
  . = 0x80000180;
  .vector : { *(.vector) }
  . = 0x80020000;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.sdata .sdata.*) }
  .bss : { _fbss = .; *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) _end = .; }
  _stack_top = 0x80200000;
}
