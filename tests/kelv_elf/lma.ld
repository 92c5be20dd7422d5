/* The fixture layout with .data loaded at a separate address. */
ENTRY(_start)
SECTIONS
{
  . = 0x80020000;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : AT(0x80040000) { *(.data .data.*) *(.sdata .sdata.*) }
  .bss : { *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) }
  _stack_top = 0x80200000;
}
