/* Test programs run from the cached kernel window; the stack sits below
   the top of the default 2 MB RAM. */
ENTRY(_start)
SECTIONS
{
  . = 0x80020000;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.sdata .sdata.*) }
  .bss : { _fbss = .; *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) _end = .; }
  _stack_top = 0x80200000;
}
