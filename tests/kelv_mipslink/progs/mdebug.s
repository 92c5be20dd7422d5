# An empty ".mdebug": a symbolic header without tables, so that a link
# writes the merged debug information of its inputs.
        .section .mdebug,"",@0x70000005
        .2byte  0x7009, 0
        .fill   92, 1, 0
