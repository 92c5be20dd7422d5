/* The test programs' layout (as ../link.ld) with an exception handler
   stub at the general exception vector of RAM. */
ENTRY(_start)
SECTIONS
{
  .vector 0x80000180 : { KEEP(*(.vector)) }
  . = 0x80020000;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .MIPS.abiflags : { *(.MIPS.abiflags) }
  .reginfo : { *(.reginfo) }
  .data : { *(.data .data.*) *(.sdata .sdata.*) }
  .bss : { _fbss = .; *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) _end = .; }
  _stack_top = 0x80200000;
}
