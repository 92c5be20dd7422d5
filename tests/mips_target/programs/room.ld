/* The sections of room.S, each where the default memory map cannot hold it
   (in address order, as the file lays them out), each in a segment of its
   own. */
ENTRY(_start)
PHDRS
{
  far PT_LOAD;
  text PT_LOAD;
  wide PT_LOAD;
  alias PT_LOAD;
}
SECTIONS
{
  .far 0x10000000 : { *(.far) } :far
  .text 0x80020000 : { *(.text.start) } :text
  .MIPS.abiflags : { *(.MIPS.abiflags) } :text
  .reginfo : { *(.reginfo) } :text
  .got : { *(.got) } :text
  .data : { *(.data) } :text
  .bss : { *(.bss) } :text
  .wide 0x90000000 : { *(.wide) } :wide
  .alias 0xa0020000 : { *(.alias) } :alias
}
