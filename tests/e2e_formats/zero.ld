/* A program placed at address 0, for the formats that carry no start
   address (raw binary, Tektronix hex): it runs from 0 in a memory region
   added there. The stack stays in the default RAM. */
ENTRY(_start)
SECTIONS
{
  . = 0;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.sdata .sdata.*) }
  .bss : { _fbss = .; *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) _end = .; }
  _stack_top = 0x80200000;
}
