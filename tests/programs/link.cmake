# Objects for the archive and linker tests (tests/kelv_archive,
# tests/kelv_link): a main program, three members for an archive, the
# runtime as one relocatable object (its start-up clears .bss from
# __bss_start), and the ld.lld-linked twin.
set(link_cflags CFLAGS -I${CMAKE_CURRENT_SOURCE_DIR}/runtime)
mips_program(link_main_o RELOCATABLE SOURCES link/main.c ${link_cflags})
mips_program(link_member_with_a_long_name RELOCATABLE SOURCES link/member_with_a_long_name.c)
mips_program(link_text RELOCATABLE SOURCES link/text.c)
mips_program(link_unused RELOCATABLE SOURCES link/unused.c)
mips_program(link_runtime_o RELOCATABLE SOURCES runtime/crt0.S runtime/monitor.S runtime/string.c
             ${link_cflags} -DBSS_START=__bss_start)
mips_c_program(link_twin SOURCES link/main.c link/member_with_a_long_name.c link/text.c)
# Big-endian objects of the same program, for the ECOFF link test.
mips_program(link_main_eb_o BIG RELOCATABLE SOURCES link/main.c ${link_cflags})
mips_program(link_member_eb_o BIG RELOCATABLE SOURCES link/member_with_a_long_name.c)
mips_program(link_text_eb_o BIG RELOCATABLE SOURCES link/text.c)
mips_program(link_runtime_eb_o BIG RELOCATABLE SOURCES runtime/crt0.S runtime/monitor.S
             runtime/string.c ${link_cflags} -DBSS_START=__bss_start)
